#pragma once

#include <QChar>

// The decimal separator of the format settings: what the user sees in times, gaps and numbers.
// It starts as the separator of the user's locale; feed and file numbers never use it ("." always).
QChar DecimalSeparator();
void SetDecimalSeparator(QChar separator);

// Sets the separator for the lifetime of the object and restores the previous one (tests).
class ScopedDecimalSeparator {
 public:
  explicit ScopedDecimalSeparator(QChar separator);
  ~ScopedDecimalSeparator();
  ScopedDecimalSeparator(const ScopedDecimalSeparator&) = delete;
  ScopedDecimalSeparator& operator=(const ScopedDecimalSeparator&) = delete;

 private:
  QChar previous_;
};
