/*
 * Parses JSON text into a value tree by recursive descent. The ParseUtf8 and ParseAnsi entries
 * decode their input and pass it to the virtual Parse, which in TJsonParser resets the shared
 * position through the base class and then calls ParseValue. That method picks a parser by the
 * first character, and arrays and objects call it again for their contents. The methods share
 * FPosition, a 1-based index that moves forward as characters are consumed. A syntax error leaves
 * through Error, which works out row and column only then.
 */
#include "utils/JsonParser.h"

#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <string>

#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/TextEncoding.h"

namespace {

// Every position and column must fit 32 bits, a tab included (up to 8 columns per character).
constexpr qsizetype kMaxTextLength = INT32_MAX / 8;
// An unknown literal is quoted in the message only this far: the text comes from the network.
constexpr qsizetype kMaxShownLiteral = 64;

bool IsWhitespace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// A minus or a quote ends a literal too, so "true-1" reads as true and the "-" is left for the
// caller to refuse.
bool IsLiteralEnd(char16_t c) {
  return IsWhitespace(c) || c == u',' || c == u':' || c == u'[' || c == u']' || c == u'{' || c == u'}' || c == u'-' ||
         c == u'"';
}

}  // namespace

// ---- TJsonCustomParser ----

TJsonCustomParser::TJsonCustomParser() { FStringBuilder.reserve(256); }

JsonPtr TJsonCustomParser::Parse(const QString& text) {
  if (text.size() > kMaxTextLength) throw EJsonError(QStringLiteral("JSON text too long"));
  // FText holds the characters FData points into, so it must stay unchanged while parsing.
  FText = text;
  FData = reinterpret_cast<const char16_t*>(FText.constData());
  FLength = static_cast<int32_t>(FText.size());
  FPosition = 1;
  // Forgets the row and column cached for the previous text, so one parser can read several texts.
  FLastPosition = -1;
  return nullptr;
}

// Parse is virtual, so calling this on a TJsonParser returns the tree, although the base Parse
// returns nothing.
JsonPtr TJsonCustomParser::ParseUtf8(const QByteArray& utf8) {
  QByteArrayView bytes(utf8);
  if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
  const QString text = QString::fromUtf8(bytes);
  if (!bytes.isEmpty() && text.isEmpty()) throw EJsonError(QStringLiteral("Incorrect UTF-8 encoding"));
  return Parse(text);
}

JsonPtr TJsonCustomParser::ParseUtf8(QIODevice& stream) { return ParseUtf8(stream.readAll()); }
// The program's 8-bit code page is Windows-1252 whatever the machine's locale.
JsonPtr TJsonCustomParser::ParseAnsi(const QByteArray& ansi) { return Parse(DecodeWindows1252(ansi)); }
JsonPtr TJsonCustomParser::ParseAnsi(QIODevice& stream) { return ParseAnsi(stream.readAll()); }
JsonPtr TJsonCustomParser::ParseUtf8File(const QString& fileName) { return ParseUtf8(ReadFileBytes(fileName)); }
JsonPtr TJsonCustomParser::ParseAnsiFile(const QString& fileName) { return ParseAnsi(ReadFileBytes(fileName)); }

// Counts rows and columns by walking the text. A position at or after the last one asked for
// continues from that answer; an earlier one starts again at the first character.
void TJsonCustomParser::PositionToRowColumn(int32_t position, int32_t& row, int32_t& column) {
  // FLength + 1, just after the last character, is allowed because errors about text that ends too
  // soon point there.
  position = std::clamp(position, 1, FLength + 1);
  int32_t at = 1;
  row = 1;
  column = 1;
  if (FLastPosition >= 1 && position >= FLastPosition) {  // continue from the last answer
    at = FLastPosition;
    row = FLastRow;
    column = FLastColumn;
  }
  for (; at < position; ++at) {
    const char16_t c = FData[at - 1];
    // CR LF counts once, at the CR. The LF looks back into the text rather than at loop state, so
    // this also holds when counting resumes between the two.
    if (c == u'\r' || (c == u'\n' && !(at >= 2 && FData[at - 2] == u'\r'))) {
      ++row;
      column = 1;
    } else if (c == u'\t') {
      // Moves to the next tab stop: columns 1 to 8 all go to 9, for example 3 - 2 + 8 = 9.
      column = column - (column - 1) % 8 + 8;
    } else if (c != u'\n') {
      ++column;
    }
  }
  FLastPosition = position;
  FLastRow = row;
  FLastColumn = column;
}

void TJsonCustomParser::Error(int32_t position, const QString& message) {
  int32_t row = 1, column = 1;
  PositionToRowColumn(position, row, column);
  throw EJsonError(QStringLiteral("Error at %1, %2: ").arg(row).arg(column) + message);
}

// ---- TJsonParser ----

JsonPtr TJsonParser::Parse(const QString& text) {
  TJsonCustomParser::Parse(text);
  // The tree has an owner before the check for trailing text, which may throw.
  JsonPtr result(ParseValue(0));
  SkipWhitespace();
  if (!AtEnd()) Error(FPosition, QStringLiteral("Unexpected character"));
  return result;
}

void TJsonParser::SkipWhitespace() {
  while (!AtEnd() && IsWhitespace(Current())) ++FPosition;
}

// Consumes c, or raises an error at the current position, also at the end of the text.
void TJsonParser::Require(char16_t c) {
  if (AtEnd() || Current() != c) Error(FPosition, QLatin1Char('\'') + QChar(c) + QStringLiteral("' expected"));
  ++FPosition;
}

// The outermost array or object has depth 1, so 512 nested levels pass and the 513th is refused
// before its contents are read.
void TJsonParser::CheckDepth(int32_t depth) {
  if (depth > MaxDepth) Error(FPosition, QStringLiteral("Nesting too deep (more than %1 levels)").arg(MaxDepth));
}

// depth counts the arrays and objects around this value. The result is a raw pointer, which the
// caller must put under an owner at once.
TJson* TJsonParser::ParseValue(int32_t depth) {
  SkipWhitespace();
  if (AtEnd()) Error(FPosition, QStringLiteral("No JSON value found"));
  const char16_t c = Current();
  if (c == u'"') return new TJsonString(ParseString());
  if (c == u'-' || IsDigit(c)) return new TJsonNumber(ParseNumber());
  if (c == u'[') return ParseArray(depth + 1);
  if (c == u'{') return ParseObject(depth + 1);
  return ParseLiteral();
}

TJson* TJsonParser::ParseLiteral() {
  const int32_t start = FPosition;
  while (!AtEnd() && !IsLiteralEnd(Current())) ++FPosition;
  // FData counts from 0 and positions from 1, hence the - 1. The view is empty when the value
  // starts with an end character: in "[1,]" the "]" lands here and is refused as an incorrect
  // value.
  const QStringView literal(FData + start - 1, FPosition - start);
  if (literal == u"null") return TJsonNull::Instance();
  if (literal == u"false") return TJsonFalse::Instance();
  if (literal == u"true") return TJsonTrue::Instance();
  QString shown = literal.left(kMaxShownLiteral).toString();
  if (literal.size() > kMaxShownLiteral) shown += QStringLiteral("...");
  Error(start, QStringLiteral("Incorrect value ") + shown);
}

// Checks the JSON grammar by hand, noting where the integer and fraction digits lie, and then
// converts the whole span at once. The noted limits serve to tell overflow from underflow.
double TJsonParser::ParseNumber() {
  const int32_t start = FPosition;
  const bool negative = Current() == u'-';
  if (negative) ++FPosition;
  if (AtEnd()) Error(FPosition, QStringLiteral("Number expected"));
  const int32_t integerStart = FPosition;
  if (Current() == u'0') {
    ++FPosition;  // a leading zero stands alone: "01" is 0 followed by 1
  } else if (IsDigit(Current())) {
    while (!AtEnd() && IsDigit(Current())) ++FPosition;
  } else {
    Error(FPosition, QStringLiteral("Number expected"));
  }
  const int32_t integerEnd = FPosition;
  // Without a fraction both stay equal, which makes an empty range for the zero scan below.
  int32_t fractionStart = FPosition, fractionEnd = FPosition;
  if (!AtEnd() && Current() == u'.') {
    ++FPosition;
    if (AtEnd() || !IsDigit(Current())) Error(FPosition, QStringLiteral("Digit expected"));
    fractionStart = FPosition;
    while (!AtEnd() && IsDigit(Current())) ++FPosition;
    fractionEnd = FPosition;
  }
  int64_t exponent = 0;
  if (!AtEnd() && (Current() == u'e' || Current() == u'E')) {
    ++FPosition;
    bool negativeExponent = false;
    if (!AtEnd() && (Current() == u'+' || Current() == u'-')) {
      negativeExponent = Current() == u'-';
      ++FPosition;
    }
    if (AtEnd() || !IsDigit(Current())) Error(FPosition, QStringLiteral("Digit expected"));
    while (!AtEnd() && IsDigit(Current())) {
      exponent = exponent * 10 + (Current() - u'0');
      // Tested after each digit, so the 64-bit exponent cannot overflow however many digits
      // follow.
      if (exponent > INT32_MAX) Error(start, QStringLiteral("Number out of range"));
      ++FPosition;
    }
    if (negativeExponent) exponent = -exponent;
  }

  // The grammar is checked above; the value is read by the correctly rounding, locale-free
  // converter from the same characters (all ASCII by now).
  std::string ascii(static_cast<size_t>(FPosition - start), '\0');
  // Each character was accepted above as a digit, sign, point or exponent letter, so narrowing to
  // char loses nothing.
  for (int32_t i = start; i < FPosition; ++i) ascii[i - start] = static_cast<char>(FData[i - 1]);
  double value = 0;
  const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // from_chars gives the same code for too large and too small, so the decimal exponent of the
  // first non-zero digit decides.
  if (ec == std::errc::result_out_of_range) {
    // Too small to hold reads as zero; too large is refused rather than kept as infinity,
    // which no JSON text could hold again.
    int64_t magnitude = exponent;
    if (integerEnd - integerStart > 1 || FData[integerStart - 1] != u'0') {
      // "123e400" gives 400 + 3 - 1 = 402, which is not negative and so too large.
      magnitude += integerEnd - integerStart - 1;
    } else {
      int32_t firstNonZero = fractionStart;
      while (firstNonZero < fractionEnd && FData[firstNonZero - 1] == u'0') ++firstNonZero;
      // "0.001e-400" has its first non-zero digit two places in: -400 - (2 + 1) = -403, so it
      // reads as zero. A number with only zeros gets -1 and reads as zero too.
      magnitude = firstNonZero == fractionEnd ? -1 : magnitude - (firstNonZero - fractionStart + 1);
    }
    if (magnitude >= 0) Error(start, QStringLiteral("Number out of range"));
    // Keeps the sign of a negative number that underflows.
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != ascii.data() + ascii.size()) {
    Error(start, QStringLiteral("Number expected"));  // cannot happen after the checks above
  }
  return value;
}

QString TJsonParser::ParseString() {
  // ParseObject calls this for a member name without looking at the character first, so the
  // opening quote is checked here.
  if (AtEnd() || Current() != u'"') Error(FPosition, QStringLiteral("String expected"));
  ++FPosition;
  const int32_t start = FPosition;
  while (!AtEnd() && Current() != u'"' && Current() != u'\\') ++FPosition;
  if (AtEnd()) Error(FPosition, QStringLiteral("Unterminated string"));
  if (Current() == u'"') {  // no escapes: one copy straight from the text
    ++FPosition;
    // FPosition is already past the closing quote: for "ab" at the start of the text, start is 2
    // and FPosition 5, so the length is 5 - 1 - 2 = 2.
    return QString(reinterpret_cast<const QChar*>(FData + start - 1), FPosition - 1 - start);
  }

  FStringBuilder.resize(0);  // keeps its capacity
  // Takes over the stretch before the first backslash in one piece; the loop then adds one unit at
  // a time.
  FStringBuilder.append(reinterpret_cast<const QChar*>(FData + start - 1), FPosition - start);
  for (;;) {
    if (AtEnd()) Error(FPosition, QStringLiteral("Unterminated string"));
    char16_t c = Current();
    if (c == u'"') break;
    if (c == u'\\') {
      // Kept so that an unknown escape is reported at its backslash, not at the letter after it.
      const int32_t backslash = FPosition;
      ++FPosition;
      if (AtEnd()) Error(FPosition, QStringLiteral("Unterminated string"));
      switch (Current()) {
        case u'"':
        case u'/':
        case u'\\': c = Current(); break;
        case u'b': c = 8; break;
        case u'f': c = 12; break;
        case u'n': c = 10; break;
        case u'r': c = 13; break;
        case u't': c = 9; break;
        case u'u': {
          // One UTF-16 unit per escape: a surrogate pair arrives as two escapes and stays two units.
          int code = 0;
          for (int i = 0; i < 4; ++i) {
            ++FPosition;
            const int digit = AtEnd() ? -1 : HexDigitValue(Current());
            if (digit < 0) Error(FPosition, QStringLiteral("Hexadecimal digit expected"));
            code = code * 16 + digit;
          }
          c = static_cast<char16_t>(code);
          break;
        }
        default: Error(backslash, QStringLiteral("Incorrect escape sequence"));
      }
    }
    FStringBuilder.append(QChar(c));
    ++FPosition;
  }
  ++FPosition;
  return QString(FStringBuilder.constData(), FStringBuilder.size());  // a copy: the builder is reused
}

// Expects FPosition on the "[", which ParseValue has seen, and leaves it after the "]".
TJson* TJsonParser::ParseArray(int32_t depth) {
  CheckDepth(depth);
  ++FPosition;
  SkipWhitespace();
  // Owns the array until release(), so an error in an element does not leak it.
  JsonOwner<TJsonArray> array(new TJsonArray);
  auto& elements = array->FElements;
  // Text that ends after "[" also enters the branch, where ParseValue reports that no value was
  // found.
  if (AtEnd() || Current() != u']') {
    elements.reserve(16);
    for (;;) {
      elements.push_back(nullptr);  // the slot exists before its value, so nothing leaks on errors
      elements.back() = ParseValue(depth);
      SkipWhitespace();
      // Leaves at anything but a comma; Require then accepts "]" or reports it as expected.
      if (AtEnd() || Current() != u',') break;
      ++FPosition;
      SkipWhitespace();
    }
  }
  Require(u']');
  return array.release();
}

// Works as ParseArray does, with a name and a colon before each value.
TJson* TJsonParser::ParseObject(int32_t depth) {
  CheckDepth(depth);
  ++FPosition;
  SkipWhitespace();
  JsonOwner<TJsonObject> object(new TJsonObject);
  auto& members = object->FMembers;
  if (AtEnd() || Current() != u'}') {
    members.reserve(16);
    for (;;) {
      // A name must follow the brace or comma, so "{"a":1,}" fails at the closing brace with
      // "String expected".
      QString name = ParseString();
      SkipWhitespace();
      Require(u':');
      SkipWhitespace();
      // The member is stored before its value is parsed, so the tree's owner covers it if
      // ParseValue throws.
      members.push_back({std::move(name), nullptr});  // duplicates are all kept, in order
      members.back().FValue = ParseValue(depth);
      SkipWhitespace();
      if (AtEnd() || Current() != u',') break;
      ++FPosition;
      SkipWhitespace();
    }
  }
  Require(u'}');
  return object.release();
}
