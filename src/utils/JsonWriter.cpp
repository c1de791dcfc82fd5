/*
 * Turns a tree of JSON values into text. Arrays and objects, compact or indented, go through
 * WriteTree, which keeps its own stack of open containers and asks the scalars among their
 * children to write themselves; numbers and strings end in AppendJsonNumber and AppendJsonString.
 * The writers append to a QString passed in by their caller. ToString creates that string, ToUtf8
 * converts the result, and ToUtf8File saves the bytes as a whole file or throws.
 */
#include "utils/JsonWriter.h"

#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/Files.h"
#include "utils/JsonValue.h"

namespace {

constexpr int kSignificantDigits = 15;

void AppendAscii(QString& builder, const char* first, const char* last) {
  builder.append(QLatin1StringView(first, last - first));
}

void AppendIndent(QString& builder, QChar indentChar, int32_t count) {
  if (count > 0) builder.append(QString(count, indentChar));
}

// Containers are written with a list of open containers instead of recursion, so any depth of a
// tree built in code writes without exhausting the stack.
void WriteTree(const TJson& root, QString& builder, bool indented, QChar indentChar, int32_t level, int32_t tabSize) {
  // One open container: next is the child to write next, level the indentation of its closing
  // bracket, in characters. count is read once at opening, so the tree must not change while it is
  // written.
  struct Frame {
    const TJson* container;
    int32_t next;
    int32_t count;
    int32_t level;
  };
  const QLatin1StringView lineBreak("\r\n");
  std::vector<Frame> stack;

  // The container must be an array or an object: whatever is not an array is cast to TJsonObject.
  auto open = [&](const TJson* container, int32_t at) {
    const bool isArray = container->IsArray();
    const int32_t count = isArray ? static_cast<const TJsonArray*>(container)->GetElementCount()
                                  : static_cast<const TJsonObject*>(container)->MemberCount();
    builder += isArray ? QLatin1Char('[') : QLatin1Char('{');
    if (indented) builder += lineBreak;
    stack.push_back({container, 0, count, at});
  };

  open(&root, level);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const bool isArray = frame.container->IsArray();
    // Indented, the closing bracket stands on its own line. open has already ended the line after
    // the opening bracket, so an empty container gets no second break.
    if (frame.next == frame.count) {
      if (indented) {
        if (frame.count > 0) builder += lineBreak;
        AppendIndent(builder, indentChar, frame.level);
      }
      builder += isArray ? QLatin1Char(']') : QLatin1Char('}');
      stack.pop_back();
      continue;
    }
    // Advanced before the child is handled, because open may move the frames in memory and the
    // next round reads the position from the stack.
    const int32_t index = frame.next++;
    if (index > 0) {
      builder += QLatin1Char(',');
      if (indented) builder += lineBreak;
    }
    // tabSize counts indent characters per level: with 2 and a root level of 0, members start at
    // column 2 and their children at 4.
    const int32_t childLevel = frame.level + tabSize;
    if (indented) AppendIndent(builder, indentChar, childLevel);
    const TJson* child;
    if (isArray) {
      child = static_cast<const TJsonArray*>(frame.container)->GetElement(index);
    } else {
      auto* object = static_cast<const TJsonObject*>(frame.container);
      AppendJsonString(builder, object->GetMemberName(index));
      builder += indented ? QLatin1StringView(": ") : QLatin1StringView(":");
      child = object->GetMemberValue(index);
    }
    // A nested container is pushed here instead of being asked to write itself, since its own
    // WriteCompact or WriteIndented would start another WriteTree and so recurse.
    if (child->IsArray() || child->IsObject())
      open(child, childLevel);  // invalidates frame
    else if (indented)
      child->WriteIndented(builder, indentChar, childLevel, tabSize);
    else
      child->WriteCompact(builder);
  }
}

}  // namespace

void AppendJsonNumber(QString& builder, double value) {
  if (!std::isfinite(value)) {
    builder += QLatin1StringView("null");
    return;
  }
  // Catches -0.0 as well, which is therefore written without its sign.
  if (value == 0) {
    builder += QLatin1Char('0');
    return;
  }
  // Round to 15 significant digits, then lay the digits out by hand: fixed while the decimal
  // exponent lies in -5 .. 14, exponent form otherwise.
  char scientific[40];
  // One digit before the point and 14 after it make 15: 1234.5 becomes 1.23450000000000e+03,
  // giving the digits 123450000000000 and the exponent 3. Once the trailing zeros are cut, 12345
  // is left.
  const auto result = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific,
                                    kSignificantDigits - 1);
  const char* p = scientific;
  const char* end = result.ptr;
  char digits[kSignificantDigits];
  int digitCount = 0;
  const bool negative = *p == '-';
  if (negative) ++p;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[digitCount++] = *p;
  int exponent = 0;
  // std::from_chars takes a minus but no plus sign, so a plus after the e is skipped.
  std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  while (digitCount > 1 && digits[digitCount - 1] == '0') --digitCount;

  char text[48];
  char* out = text;
  if (negative) *out++ = '-';
  if (exponent >= kSignificantDigits || exponent < -5) {
    *out++ = digits[0];
    if (digitCount > 1) {
      *out++ = '.';
      for (int i = 1; i < digitCount; ++i) *out++ = digits[i];
    }
    *out++ = 'E';
    out = std::to_chars(out, text + sizeof text, exponent).ptr;
  } else if (exponent >= 0) {
    // Places beyond the kept digits are zeros: 1200 has the digits 12 and the exponent 3, so two
    // zeros follow. 1234.5 takes four digits here and the 5 after the point.
    for (int i = 0; i <= exponent; ++i) *out++ = i < digitCount ? digits[i] : '0';
    if (digitCount > exponent + 1) {
      *out++ = '.';
      for (int i = exponent + 1; i < digitCount; ++i) *out++ = digits[i];
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    // 0.00015 has the exponent -4, so three zeros go between the point and the digits 15.
    for (int i = -1; i > exponent; --i) *out++ = '0';
    for (int i = 0; i < digitCount; ++i) *out++ = digits[i];
  }
  AppendAscii(builder, text, out);
}

void AppendJsonString(QString& builder, const QString& text) {
  static const char hex[] = "0123456789ABCDEF";
  builder += QLatin1Char('"');
  const QChar* data = text.constData();
  const qsizetype size = text.size();
  qsizetype plainFrom = 0;  // runs of characters that need no escape are appended in one step
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = data[i].unicode();
    if (c >= 32 && c != u'"' && c != u'\\') continue;
    builder.append(data + plainFrom, i - plainFrom);
    plainFrom = i + 1;
    switch (c) {
      case u'"': builder += QLatin1StringView("\\\""); break;
      case u'\\': builder += QLatin1StringView("\\\\"); break;
      case 8: builder += QLatin1StringView("\\b"); break;
      case 9: builder += QLatin1StringView("\\t"); break;
      case 10: builder += QLatin1StringView("\\n"); break;
      case 12: builder += QLatin1StringView("\\f"); break;
      case 13: builder += QLatin1StringView("\\r"); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        AppendAscii(builder, escape, escape + sizeof escape);
      }
    }
  }
  builder.append(data + plainFrom, size - plainFrom);
  builder += QLatin1Char('"');
}

void TJsonNull::WriteCompact(QString& builder) const { builder += QLatin1StringView("null"); }
void TJsonFalse::WriteCompact(QString& builder) const { builder += QLatin1StringView("false"); }
void TJsonTrue::WriteCompact(QString& builder) const { builder += QLatin1StringView("true"); }
void TJsonNumber::WriteCompact(QString& builder) const { AppendJsonNumber(builder, FValue); }
void TJsonString::WriteCompact(QString& builder) const { AppendJsonString(builder, FValue); }

void TJsonArray::WriteCompact(QString& builder) const { WriteTree(*this, builder, false, QChar(), 0, 0); }
void TJsonArray::WriteIndented(QString& builder, QChar indentChar, int32_t level, int32_t tabSize) const {
  WriteTree(*this, builder, true, indentChar, level, tabSize);
}
void TJsonObject::WriteCompact(QString& builder) const { WriteTree(*this, builder, false, QChar(), 0, 0); }
void TJsonObject::WriteIndented(QString& builder, QChar indentChar, int32_t level, int32_t tabSize) const {
  WriteTree(*this, builder, true, indentChar, level, tabSize);
}

QString TJson::ToString(bool prettyPrint, bool useTabChar, int32_t tabSize) const {
  QString builder;
  // Only documents need the large start; the live-timing decoders read every scalar through here.
  if (IsArray() || IsObject()) builder.reserve(65536);
  if (prettyPrint)
    WriteIndented(builder, useTabChar ? QLatin1Char('\t') : QLatin1Char(' '), 0, tabSize);
  else
    WriteCompact(builder);
  builder.squeeze();  // the text handed out must not keep the builder's 128 KiB
  return builder;
}

QByteArray TJson::ToUtf8(bool prettyPrint, bool useTabChar, int32_t tabSize) const {
  return ToString(prettyPrint, useTabChar, tabSize).toUtf8();
}

void TJson::ToUtf8File(const QString& fileName, bool prettyPrint, bool useTabChar, int32_t tabSize) const {
  const QByteArray bytes = ToUtf8(prettyPrint, useTabChar, tabSize);
  QSaveFile file(fileName);
  // QSaveFile collects the bytes in a temporary file and replaces the target only on commit. A
  // failed open or a short write throws before the commit, so an existing file keeps its old
  // content.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitSaveFile(file))
    throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(fileName, file.errorString()));
}
