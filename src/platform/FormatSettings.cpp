#include "platform/FormatSettings.h"

#include <QLocale>
#include <atomic>

namespace {

char16_t LocaleSeparator() {
  const QString point = QLocale::system().decimalPoint();
  // A locale with a multi-unit or empty separator would break every time text; fall back to ".".
  return point.size() == 1 ? point.at(0).unicode() : u'.';
}

std::atomic<char16_t>& Separator() {
  static std::atomic<char16_t> separator{LocaleSeparator()};
  return separator;
}

}  // namespace

QChar DecimalSeparator() { return QChar(Separator().load(std::memory_order_relaxed)); }

void SetDecimalSeparator(QChar separator) { Separator().store(separator.unicode(), std::memory_order_relaxed); }

ScopedDecimalSeparator::ScopedDecimalSeparator(QChar separator) : previous_(DecimalSeparator()) {
  SetDecimalSeparator(separator);
}

ScopedDecimalSeparator::~ScopedDecimalSeparator() { SetDecimalSeparator(previous_); }
