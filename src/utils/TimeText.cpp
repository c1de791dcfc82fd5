#include "utils/TimeText.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TextRoutines.h"

namespace {

constexpr int64_t kSecondsPerYear = 31536000;  // 365 days
constexpr int kMaxExactDecimals = 9;
constexpr int64_t kPowersOfTen[kMaxExactDecimals + 1] = {1,      10,      100,      1000,      10000,
                                                         100000, 1000000, 10000000, 100000000, 1000000000};

char16_t* WriteNumber(char16_t* out, uint64_t value) {
  char16_t reversed[20];
  int n = 0;
  do {
    reversed[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = reversed[--n];
  return out;
}

// value in exactly `width` digits, zeros in front.
char16_t* WritePadded(char16_t* out, uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
  return out + width;
}

// H:MM:SS, M:SS or S; HH:MM:SS when `fixed`.
char16_t* WriteClock(char16_t* out, uint64_t hours, uint64_t mins, uint64_t secs, bool fixed) {
  if (fixed) {
    out = WritePadded(out, hours, 2);
    *out++ = u':';
    out = WritePadded(out, mins, 2);
    *out++ = u':';
    return WritePadded(out, secs, 2);
  }
  if (hours > 0) {
    out = WriteNumber(out, hours);
    *out++ = u':';
    out = WritePadded(out, mins, 2);
    *out++ = u':';
    return WritePadded(out, secs, 2);
  }
  if (mins > 0) {
    out = WriteNumber(out, mins);
    *out++ = u':';
    return WritePadded(out, secs, 2);
  }
  return WriteNumber(out, secs);
}

QString FromBuffer(const char16_t* begin, const char16_t* end, qsizetype extraZeros = 0) {
  const qsizetype length = end - begin;
  if (extraZeros <= 0) return QString(reinterpret_cast<const QChar*>(begin), length);
  QString result(length + extraZeros, u'0');
  std::copy(begin, end, reinterpret_cast<char16_t*>(result.data()));
  return result;
}

bool Add(int32_t a, int32_t b, int32_t& out) { return !__builtin_add_overflow(a, b, &out); }
bool Multiply(int32_t a, int32_t b, int32_t& out) { return !__builtin_mul_overflow(a, b, &out); }

// (hours x 60 + minutes) x 60, checked.
bool MinutesToSeconds(int32_t hours, int32_t minutes, int32_t& out) {
  int32_t m = 0;
  return Multiply(hours, 60, m) && Add(m, minutes, m) && Multiply(m, 60, out);
}

// Up to two fields cut at ":": minutes, or hours and minutes. False when one is not an integer.
bool ReadColonFields(QStringView& rest, int32_t& hours, int32_t& minutes) {
  hours = 0;
  minutes = 0;
  constexpr QStringView colon(u":");
  if (!rest.contains(u':')) return true;
  if (!TryTextToInt(NextFieldView(colon, rest), minutes)) return false;
  if (rest.contains(u':')) {
    hours = minutes;
    if (!TryTextToInt(NextFieldView(colon, rest), minutes)) return false;
  }
  return true;
}

// The text without "-" and blanks, "'" read as ":"; returns whether it held a "-".
template <typename Buffer>
bool CleanTimeText(QStringView text, Buffer& out) {
  bool negative = false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'-') {
      negative = true;
    } else if (u != u' ') {
      out.append(u == u'\'' ? u':' : u);
    }
  }
  return negative;
}

// A clock as the feeds send it, "h:mm:ss.fff", "m:ss.f" or "ss": digits only, up to two ":" and
// one separator, every part present. Such a text reads here in one pass; any other goes the long
// way, which gives the same for this one.
struct PlainClock {
  int64_t wholeSeconds = 0;  // hours and minutes as seconds, plus the seconds
  int64_t hourMinuteSeconds = 0;
  int64_t seconds = 0;
  int64_t fraction = 0;  // the digits after the separator as a number
  int fractionDigits = 0;
};

bool ReadPlainClock(QStringView text, char16_t separator, PlainClock& out) {
  // Parts of up to 9 digits and fractions of up to 6: every figure stays exact in a double.
  constexpr int kMostPartDigits = 9;
  constexpr int kMostFractionDigits = 6;
  const char16_t* p = text.utf16();
  const char16_t* const end = p + text.size();
  int64_t parts[3] = {0, 0, 0};
  int count = 0;
  for (;;) {
    int digits = 0;
    int64_t value = 0;
    // A longer run is counted, not read: its value would overflow before the count refuses it.
    for (; p != end && *p >= u'0' && *p <= u'9'; ++p, ++digits)
      if (digits < kMostPartDigits) value = value * 10 + (*p - u'0');
    if (digits == 0 || digits > kMostPartDigits) return false;
    parts[count++] = value;
    if (p == end || *p != u':') break;
    if (count == 3) return false;
    ++p;
  }
  if (p != end) {
    if (*p != separator) return false;
    ++p;
    int digits = 0;
    for (; p != end && *p >= u'0' && *p <= u'9'; ++p, ++digits)
      if (digits < kMostFractionDigits) out.fraction = out.fraction * 10 + (*p - u'0');
    if (digits == 0 || digits > kMostFractionDigits || p != end) return false;
    out.fractionDigits = digits;
  }
  const int64_t hours = count == 3 ? parts[0] : 0;
  const int64_t minutes = count >= 2 ? parts[count - 2] : 0;
  out.seconds = parts[count - 1];
  out.hourMinuteSeconds = (hours * 60 + minutes) * 60;
  out.wholeSeconds = out.hourMinuteSeconds + out.seconds;
  return true;
}

int32_t ReadMSecs(QStringView text) {
  const char16_t separator = DecimalSeparator().unicode();
  if (PlainClock clock; ReadPlainClock(text, separator, clock)) {
    // Milliseconds: tenths and hundredths fill up, more digits are cut.
    int64_t millis = clock.fraction;
    for (int d = clock.fractionDigits; d < 3; ++d) millis *= 10;
    for (int d = clock.fractionDigits; d > 3; --d) millis /= 10;
    const int64_t total = clock.wholeSeconds * 1000 + millis;
    return total <= INT32_MAX ? static_cast<int32_t>(total) : 0;
  }
  QVarLengthArray<char16_t, 64> buffer;
  const bool negative = CleanTimeText(text, buffer);
  if (buffer.isEmpty() || (buffer.size() == 1 && buffer[0] == u'.')) return 0;
  QStringView probe(buffer.constData(), buffer.size());
  if (!probe.contains(QChar(separator))) {
    buffer.append(separator);
    buffer.append(u"000", 3);
  }
  QStringView rest(buffer.constData(), buffer.size());
  int32_t hours = 0, minutes = 0, seconds = 0, millis = 0;
  if (!ReadColonFields(rest, hours, minutes)) return 0;
  if (!TryTextToInt(NextFieldView(QStringView(&separator, 1), rest), seconds)) return 0;
  // The fraction as exactly three digits: tenths and hundredths fill up, more digits are cut.
  char16_t fraction[3] = {u'0', u'0', u'0'};
  std::copy_n(rest.utf16(), std::min<qsizetype>(rest.size(), 3), fraction);
  if (!TryTextToInt(QStringView(fraction, 3), millis)) return 0;
  int32_t total = 0;
  if (!MinutesToSeconds(hours, minutes, total) || !Add(total, seconds, total) || !Multiply(total, 1000, total) ||
      !Add(total, millis, total))
    return 0;
  return negative ? -total : total;
}

bool ToNumber(QStringView text, double& out) { return TryTextToFloat(text, DecimalSeparator(), out); }

// The seconds part after an hour or minute field; base is the seconds read so far.
double ReadSecondsPart(QStringView rest, int32_t base) {
  double value = 0;
  if (rest.contains(u'S')) {
    const QStringView field = TrimView(NextFieldView(u"S", rest));
    return ToNumber(field, value) ? value + base : 0;
  }
  if (!rest.isEmpty()) return ToNumber(rest, value) ? value + base : base;
  return base;
}

double ReadHourForm(QStringView rest) {
  const QStringView hourField = TrimView(NextFieldView(u"H", rest));
  double value = 0;
  if (hourField.contains(u'.')) return ToNumber(hourField, value) ? value * 3600 : 0;
  int32_t hours = 0, seconds = 0;
  if (!TryTextToInt(hourField, hours)) return 0;
  if (!rest.contains(u'M')) return MinutesToSeconds(hours, 0, seconds) ? seconds : 0;
  const QStringView minuteField = TrimView(NextFieldView(u"M", rest));
  if (minuteField.contains(u'.')) {
    int32_t hourMinutes = 0;
    if (!ToNumber(minuteField, value) || !Multiply(hours, 60, hourMinutes)) return 0;
    return (value + hourMinutes) * 60;
  }
  int32_t minutes = 0;
  if (!TryTextToInt(minuteField, minutes) || !MinutesToSeconds(hours, minutes, seconds)) return 0;
  return ReadSecondsPart(rest, seconds);
}

double ReadMinuteForm(QStringView rest) {
  const QStringView minuteField = TrimView(NextFieldView(u"M", rest));
  double value = 0;
  if (minuteField.contains(u'.')) return ToNumber(minuteField, value) ? value * 60 : 0;
  int32_t minutes = 0, seconds = 0;
  if (!TryTextToInt(minuteField, minutes) || !MinutesToSeconds(0, minutes, seconds)) return 0;
  return ReadSecondsPart(rest, seconds);
}

double ReadColonForm(QStringView rest, bool negative) {
  int32_t hours = 0, minutes = 0, seconds = 0;
  double value = 0;
  if (!ReadColonFields(rest, hours, minutes) || !MinutesToSeconds(hours, minutes, seconds) ||
      !ToNumber(TrimView(rest), value))
    return 0;
  const double result = seconds + value;
  return negative ? -result : result;
}

// Whole days, "D" and a clock: the form SecondsToTimeText writes past 24 hours ("2d01:00:44.226"),
// read back by TimeTextToSeconds.
double ReadDayForm(QStringView text, qsizetype d, bool negative) {
  int32_t days = 0;
  const QStringView clock = text.mid(d + 1);
  if (!TryTextToInt(text.left(d), days) || days < 0 || days > 36500 || clock.isEmpty() || clock.contains(u'D'))
    return 0;
  const double result = days * 86400.0 + ReadColonForm(clock, false);
  return negative ? -result : result;
}

}  // namespace

QString ClockText(int64_t seconds) {
  seconds = std::max<int64_t>(seconds, 0);
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString SecondsToTimeText(bool compact, int decimals, double seconds) {
  if (!std::isfinite(seconds)) return FormatGeneral(seconds, 15, DecimalSeparator());
  if (decimals < 0) decimals = 0;
  const bool negative = seconds < 0;
  double value = std::fabs(seconds);
  const int exactDecimals = decimals < kMaxExactDecimals ? decimals : kMaxExactDecimals;
  const int64_t scale = kPowersOfTen[exactDecimals];
  // Only a value of centuries would overflow the product; its whole years go first then.
  if (value >= 9.0e18 / static_cast<double>(scale)) value = std::fmod(value, static_cast<double>(kSecondsPerYear));
  const auto units = static_cast<uint64_t>(std::nearbyint(value * static_cast<double>(scale)));
  uint64_t whole = units / static_cast<uint64_t>(scale);
  const uint64_t fraction = units % static_cast<uint64_t>(scale);
  if (whole > kSecondsPerYear || (whole == kSecondsPerYear && fraction > 0)) whole %= kSecondsPerYear;

  char16_t buffer[48];
  char16_t* out = buffer;
  if (negative) *out++ = u'-';
  uint64_t hours = whole / 3600;
  const bool days = hours > 24;
  if (days) {
    out = WriteNumber(out, hours / 24);
    *out++ = u'd';
    hours %= 24;
  }
  out = WriteClock(out, hours, whole / 60 % 60, whole % 60, !compact || days);
  if (decimals > 0) {
    *out++ = DecimalSeparator().unicode();
    out = WritePadded(out, fraction, exactDecimals);
  }
  return FromBuffer(buffer, out, decimals - exactDecimals);
}

int32_t TimeTextToMSecs(QStringView text) { return ReadMSecs(text); }

double TimeTextToSeconds(QStringView text) {
  if (PlainClock clock; ReadPlainClock(text, DecimalSeparator().unicode(), clock)) {
    if (clock.hourMinuteSeconds > INT32_MAX) return 0;
    // As the separator's number reads: the digits divided once, rounded once.
    const double value = static_cast<double>(clock.seconds * kPowersOfTen[clock.fractionDigits] + clock.fraction) /
                         static_cast<double>(kPowersOfTen[clock.fractionDigits]);
    return static_cast<double>(static_cast<int32_t>(clock.hourMinuteSeconds)) + value;
  }
  if (text.isEmpty() || text == u"N/A" || text.contains(u'<')) return 0;
  QVarLengthArray<char16_t, 64> buffer;
  const bool negative = CleanTimeText(text, buffer);
  // Lap and clock times are ASCII: they are upper-cased where they lie (this runs for every record).
  bool ascii = true;
  for (char16_t& c : buffer) {
    if (c >= 128) {
      ascii = false;
      break;
    }
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  QString wide;
  if (!ascii) wide = QStringView(buffer.constData(), buffer.size()).toString().toUpper();
  const QStringView upper = ascii ? QStringView(buffer.constData(), buffer.size()) : QStringView(wide);
  if (upper.isEmpty() || upper == QLatin1String(".")) return 0;
  if (upper.contains(u'H')) return ReadHourForm(upper);
  if (upper.contains(u'M')) return ReadMinuteForm(upper);
  if (const qsizetype d = upper.indexOf(u'D'); d >= 0) return ReadDayForm(upper, d, negative);
  return ReadColonForm(upper, negative);
}

QString NormalizeTimeText(QStringView text) {
  const double seconds = TimeTextToSeconds(text);
  // Unreadably large values read as 0 like unreadable text; a negative one keeps its sign in front.
  const double scaled = std::fabs(seconds) * 1000;
  const uint64_t units = scaled < 9.0e18 ? static_cast<uint64_t>(std::nearbyint(scaled)) : 0;
  const uint64_t whole = units / 1000;
  char16_t buffer[48];
  char16_t* out = buffer;
  if (seconds < 0 && units > 0) *out++ = u'-';
  out = WriteClock(out, whole / 3600, whole / 60 % 60, whole % 60, false);
  *out++ = DecimalSeparator().unicode();
  out = WritePadded(out, units % 1000, 3);
  return FromBuffer(buffer, out);
}
