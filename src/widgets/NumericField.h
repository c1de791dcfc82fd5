#pragma once

// An edit of the settings dialogs: it shows a number in fixed notation, reads it back with the
// locale's decimal separator, tells with its colour whether its text was taken, and runs its leave
// handler both when it loses the focus and when Enter is pressed in it.

#include <QLineEdit>
#include <QLocale>
#include <functional>
#include <optional>

#include "utils/Colours.h"

class NumericField : public QLineEdit {
  Q_OBJECT

 public:
  // White: just left; ButtonFace: taken by Apply; Red: the text did not parse.
  enum class Feedback { None, White, ButtonFace, Red };

  explicit NumericField(QWidget* parent = nullptr);

  // Runs when the edit is left and when Enter is pressed; an edit without one ignores Enter.
  std::function<void()> OnLeave;

  // Fixed notation: `decimals` places; past `precision` significant digits in the whole part the
  // general format is used, as the fixed format of the settings files does.
  void SetNumber(double value, int precision, int decimals);
  void SetInteger(int64_t value);
  // The trimmed text as a number with the locale's separator ("." too); nullopt when it is none.
  std::optional<double> Number() const;
  std::optional<int32_t> Integer() const;
  void SetLocale(const QLocale& locale) { locale_ = locale; }
  const QLocale& Locale() const { return locale_; }

  void SetFeedback(Feedback feedback);
  Feedback CurrentFeedback() const { return feedback_; }
  // The colour the feedback shows ($BBGGRR).
  TColor FeedbackColor() const;
  // Parses with `parse`; success gives the button face, failure red. The result of `parse`.
  bool Take(const std::function<bool()>& parse);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QLocale locale_;
  Feedback feedback_ = Feedback::None;
};

// A number in fixed notation with `decimals` places in the locale's form.
QString FixedText(double value, int precision, int decimals, const QLocale& locale = QLocale());
// A number read with the locale's decimal separator, or with "."; nullopt when the text is none.
std::optional<double> ParseLocaleNumber(const QString& text, const QLocale& locale = QLocale());
std::optional<int32_t> ParseLocaleInteger(const QString& text);
