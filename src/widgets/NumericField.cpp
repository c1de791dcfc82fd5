/*
 * Formats and parses numbers for line edits and colours an edit by the outcome. SetNumber and
 * Number pass through FixedText and ParseLocaleNumber with the field's own locale, while integers
 * are written and read without one. Leaving the field or pressing Enter runs OnLeave, and Take
 * turns the result of a parse into the feedback colour.
 */
#include "widgets/NumericField.h"

#include <QKeyEvent>
#include <cmath>

#include "widgets/StringGrid.h"

QString FixedText(double value, int precision, int decimals, const QLocale& locale) {
  if (!std::isfinite(value)) return locale.toString(value);
  // Counts the digits before the decimal point: for 1234.5 the logarithm is about 3.09, giving 3 +
  // 1 = 4, so a precision of 3 switches to the general format. Values below 1 count as one digit,
  // which also keeps zero away from the logarithm.
  const double whole = std::fabs(value) >= 1.0 ? std::floor(std::log10(std::fabs(value))) + 1.0 : 1.0;
  if (precision > 0 && whole > precision) return locale.toString(value, 'g', precision);
  QString text = locale.toString(value, 'f', std::max(0, decimals));
  return text.remove(locale.groupSeparator());
}

std::optional<double> ParseLocaleNumber(const QString& text, const QLocale& locale) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  double value = locale.toDouble(trimmed, &ok);
  // The locale's reading comes first; the C locale is tried only when that fails, so "1.5" is
  // still read where the decimal separator is a comma.
  if (!ok) value = QLocale::c().toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int32_t> ParseLocaleInteger(const QString& text) {
  bool ok = false;
  // toInt also fails on a fraction or a value beyond 32 bits, so "12.5" and "3000000000" both give
  // nullopt.
  const int32_t value = text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

NumericField::NumericField(QWidget* parent) : QLineEdit(parent) {}

void NumericField::SetNumber(double value, int precision, int decimals) {
  setText(FixedText(value, precision, decimals, locale_));
}

void NumericField::SetInteger(int64_t value) { setText(QString::number(value)); }

std::optional<double> NumericField::Number() const { return ParseLocaleNumber(text(), locale_); }
std::optional<int32_t> NumericField::Integer() const { return ParseLocaleInteger(text()); }

TColor NumericField::FeedbackColor() const {
  switch (feedback_) {
    case Feedback::White: return clWhite;
    case Feedback::ButtonFace: return clBtnFace;
    case Feedback::Red: return clRed;
    case Feedback::None: break;
  }
  return clWhite;
}

void NumericField::SetFeedback(Feedback feedback) {
  feedback_ = feedback;
  QPalette look = palette();
  // These two colours come from the default palette, because the field's own may still hold an
  // earlier feedback colour.
  const QColor colour = feedback == Feedback::ButtonFace ? QPalette().color(QPalette::Button)
                        : feedback == Feedback::None     ? QPalette().color(QPalette::Base)
                                                         : ToQColor(FeedbackColor());
  look.setColor(QPalette::Base, colour);
  setPalette(look);
}

bool NumericField::Take(const std::function<bool()>& parse) {
  bool ok = false;
  try {
    ok = parse();
  } catch (const std::exception&) {
    // A parser that throws a std::exception counts as one that returned false, so the field turns
    // red.
    ok = false;
  }
  SetFeedback(ok ? Feedback::ButtonFace : Feedback::Red);
  return ok;
}

void NumericField::keyPressEvent(QKeyEvent* event) {
  // The base class does not get this key, so QLineEdit emits no returnPressed for it.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter applies exactly as leaving does; the dialog gets no default-button press from it.
    if (OnLeave) OnLeave();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void NumericField::focusOutEvent(QFocusEvent* event) {
  // The base class finishes its own focus handling before the handler runs.
  QLineEdit::focusOutEvent(event);
  if (OnLeave) OnLeave();
}
