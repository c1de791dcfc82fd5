#include "utils/CsvText.h"

namespace {

bool IsAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
bool IsAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// A signed number, time or gap as the grids and reports show them: a sign, digits with separators
// ("-1.234", "+1:02.345"), then at most a word of letters ("-1L", "-2 Laps"). No operator, bracket
// or cell reference can follow, so no spreadsheet runs it.
bool IsSignedValue(QStringView text) {
  if (text.size() < 2 || (text.front() != u'+' && text.front() != u'-')) return false;
  qsizetype i = 1;
  bool digit = false;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (IsAsciiDigit(c))
      digit = true;
    else if (c != u'.' && c != u',' && c != u':' && c != u' ')
      break;
  }
  if (!digit) return false;
  for (; i < text.size(); ++i)
    if (!IsAsciiLetter(text[i])) return false;
  return true;
}

bool StartsFormula(QStringView text) {
  if (text.isEmpty()) return false;
  switch (text.front().unicode()) {
    case u'=':
    case u'@':
    case u'\t':
    case u'\r': return true;
    case u'+':
    case u'-':
      // A lone sign (a dash for "none") is no formula either.
      return text.size() > 1 && !IsSignedValue(text);
    default: return false;
  }
}

bool NeedsQuotes(QStringView text) {
  for (const QChar c : text)
    if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') return true;
  return false;
}

QString Quoted(const QString& text) {
  QString quoted = text;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

}  // namespace

bool CsvNeedsGuard(QStringView text) {
  if (StartsFormula(text)) return true;
  // An apostrophe the writer did not put there must survive the reader taking one off.
  return text.startsWith(u'\'') && CsvNeedsGuard(text.mid(1));
}

QString CsvGuarded(const QString& text) { return CsvNeedsGuard(text) ? u'\'' + text : text; }

QString CsvUnguarded(const QString& text) {
  return text.startsWith(u'\'') && CsvNeedsGuard(QStringView(text).mid(1)) ? text.mid(1) : text;
}

QString CsvField(const QString& text) {
  const QString guarded = CsvGuarded(text);
  return NeedsQuotes(guarded) ? Quoted(guarded) : guarded;
}

QString CsvQuotedField(const QString& text) { return Quoted(CsvGuarded(text)); }

QString CsvRecord(const QStringList& fields) {
  QString record;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    if (i > 0) record += u',';
    record += CsvField(fields[i]);
  }
  return record;
}

namespace {

// Walks the field at the front of rest, its text into field when one is given; rest then starts
// after the field's comma.
void WalkCsvField(QStringView& rest, QString* field) {
  qsizetype i = 0;
  if (!rest.isEmpty() && rest.front() == u'"') {
    i = 1;
    // The text up to each quote goes over whole: a doubled quote inside a field is rare.
    while (i < rest.size()) {
      const qsizetype quote = rest.indexOf(u'"', i);
      const qsizetype stop = quote < 0 ? rest.size() : quote;
      if (field) *field += rest.mid(i, stop - i);
      i = stop + 1;
      if (quote < 0) {
        i = rest.size();
      } else if (i < rest.size() && rest[i] == u'"') {
        if (field) *field += u'"';
        ++i;
      } else {
        break;
      }
    }
  }
  const qsizetype comma = rest.indexOf(u',', i);
  const qsizetype end = comma < 0 ? rest.size() : comma;
  if (field && i == 0) {
    *field = rest.left(end).toString();
  } else if (field) {
    // Text after the closing quote: older files left inner quotes undoubled ("Joe "J" Smith").
    for (const QChar c : rest.mid(i, end - i))
      if (c != u'"') *field += c;
  }
  rest = comma < 0 ? QStringView() : rest.mid(comma + 1);
}

}  // namespace

QString NextCsvField(QStringView& rest) {
  QString field;
  WalkCsvField(rest, &field);
  return CsvUnguarded(field);
}

void SkipCsvField(QStringView& rest) { WalkCsvField(rest, nullptr); }

bool CsvInsideQuotes(QStringView text) {
  // A doubled quote leaves a quoted field and enters it again at once: parity tells.
  bool inside = false;
  for (const QChar c : text)
    if (c == u'"') inside = !inside;
  return inside;
}
