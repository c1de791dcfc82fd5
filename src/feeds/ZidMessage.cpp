/*
 * Cuts received lines into fields, builds the lines to send, and turns JSON values into text,
 * numbers and display nodes. The number readers all convert the text from ZidText, so the string
 * "12" and the number 12 read alike, and the throwing forms are built on the Try forms.
 * ZidJsonNode stands apart: it takes values directly and shows numbers with the user's decimal
 * separator.
 */
#include "feeds/ZidMessage.h"

#include <QRegularExpression>

#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/JsonValue.h"
#include "utils/JsonWriter.h"

// Bytes of Data that are not valid UTF-8 become replacement characters, so the echo can differ
// from what was received.
QString TZidMessage::EchoText() const {
  return CommandID + u':' + MessageID + u':' + Channel + u':' + QString::fromUtf8(Data);
}

QByteArray NextFieldBytes(char delim, QByteArray& line) {
  if (line.isEmpty()) return {};
  QByteArray separator(1, delim);
  qsizetype from = 0;
  const bool quoted = line.startsWith('"');
  // For a quoted field the separator becomes the quote plus delim, so a delim inside the quotes
  // does not cut: "a:b":c yields a:b and leaves c.
  if (quoted) {
    separator.prepend('"');
    from = 1;
  }
  const qsizetype at = line.indexOf(separator, from);
  QByteArray field;
  if (at >= 0) {
    field = line.mid(from, at - from);
    line.remove(0, at + separator.size());
  } else {
    field = line.mid(from);
    // Reached when no separator is left, so a closing quote at the very end has to be dropped
    // here. An opening quote that is never closed makes the field take the whole rest of the line.
    if (quoted && field.endsWith('"')) field.chop(1);
    line.clear();
  }
  return field;
}

// Each call shortens rest, so the order of the calls decides which field is which. JOIN:5:x:a:b
// gives JOIN, 5, x and the Data a:b, whose colons and quotes are left alone. Fields absent from a
// short line come out empty.
TZidMessage SplitZidLine(const QByteArray& line) {
  QByteArray rest = line;
  TZidMessage message;
  message.CommandID = QString::fromUtf8(NextFieldBytes(':', rest));
  message.MessageID = QString::fromUtf8(NextFieldBytes(':', rest));
  message.Channel = QString::fromUtf8(NextFieldBytes(':', rest));
  message.Data = rest;
  return message;
}

// 25569 is the number of days from 1899-12-30 to 1970-01-01. Dividing as doubles keeps the time of
// day: 43200000 ms gives 25569.5, noon on the first day.
TDateTime msecstodatetime(int64_t msecs) { return double(msecs) / double(MSecsPerDay) + 25569.0; }

QByteArray ZidLoginLine(const QString& user, const QString& password) {
  QString json = QStringLiteral("{");
  const auto member = [&json](const char* name, const QString& value) {
    // A size above 1 means a member already follows the opening brace, so a comma is due.
    if (json.size() > 1) json += u',';
    AppendJsonString(json, QLatin1String(name));
    json += u':';
    AppendJsonString(json, value);
  };
  member("user", user);
  member("password", password);
  member("app", QStringLiteral("Dravolin"));
  member("app_ver", QStringLiteral("0.0.1"));
  member("protocol", QStringLiteral("ZID V2 Protocol"));
  member("protocol_ver", QStringLiteral("1.0.5"));
  json += u'}';
  return "LOGIN:::" + json.toUtf8() + "\r\n";
}

// Adds no CR LF, unlike ZidLoginLine, so the line end is left to the caller.
QString ZidJoinLine(int32_t messageId, const QString& channel) {
  return QStringLiteral("JOIN:") + QString::number(messageId) + u':' + channel + u':';
}

QString ZidLeaveLine(int32_t messageId, const QString& channel) {
  return QStringLiteral("LEAVE:") + QString::number(messageId) + u':' + channel + u':';
}

// Nine digits always fit an int32_t, but not every int32_t fits nine digits: a JOIN line with id
// 1000000000 is not matched.
bool IsZidSubscriptionLine(const QString& line) {
  // Channel names are dotted words; the bound keeps a peer from sending the provider a long text.
  static const QRegularExpression pattern(QStringLiteral("^(JOIN|LEAVE):[0-9]{1,9}:[A-Za-z0-9_.-]{1,100}:$"));
  return pattern.match(line).hasMatch();
}

// ---- Reading a member's value ----

const TJson* ZidMember(const TJsonObject& object, const QString& name) { return object.GetMember(name); }

QString ZidRawText(const TJson& value) {
  QString text;
  if (value.IsString()) {
    AppendJsonString(text, static_cast<const TJsonString&>(value).Value());
  } else if (value.IsNumber()) {
    AppendJsonNumber(text, value.AsNumber());
  } else if (value.IsArray() || value.IsObject()) {
    text = value.ToString(true, false, 2);
  } else {
    value.WriteCompact(text);
  }
  return text;
}

QString ZidText(const TJson& value) {
  QString text = ZidRawText(value);
  // Removes the quotes within the text as well as the outer pair, so the string a"b, escaped as
  // "a\"b", reads as a\b.
  text.remove(u'"');
  return text;
}

bool ZidIsNull(const TJson& value) {
  if (value.IsNull()) return true;
  return value.IsString() && static_cast<const TJsonString&>(value).Value() == QLatin1String("null");
}

namespace {

// Declared noreturn because it always throws, so the readers below reach their return only after a
// successful conversion.
[[noreturn]] void NotA(const char* what, const QString& text) {
  throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid ") + QLatin1String(what));
}

}  // namespace

bool TryZidInt32(const TJson& value, int32_t& out) { return TryTextToInt(ZidText(value), out); }
bool TryZidInt64(const TJson& value, int64_t& out) { return TryTextToInt(ZidText(value), out); }
bool TryZidDouble(const TJson& value, double& out) { return TryTextToFloat(ZidText(value), u'.', out); }

bool TryZidStamp(const TJson& value, TDateTime& out) {
  // Parsed into a local first, so out keeps its old value when the text is not an integer.
  int64_t msecs = 0;
  if (!TryZidInt64(value, msecs)) return false;
  out = msecstodatetime(msecs);
  return true;
}

int32_t ZidInt32(const TJson& value) {
  int32_t out = 0;
  if (!TryZidInt32(value, out)) NotA("integer value", ZidText(value));
  return out;
}

int64_t ZidInt64(const TJson& value) {
  int64_t out = 0;
  if (!TryZidInt64(value, out)) NotA("integer value", ZidText(value));
  return out;
}

double ZidDouble(const TJson& value) {
  double out = 0;
  if (!TryZidDouble(value, out)) NotA("floating point value", ZidText(value));
  return out;
}

TDateTime ZidStamp(const TJson& value) { return msecstodatetime(ZidInt64(value)); }

// ---- The JSON tree display ----

ZidTreeNode ZidJsonNode(const QString& caption, const TJson& value) {
  // Recurses into arrays and objects, passing each child's label as its caption. With an empty
  // caption, {"a":[1]} becomes "{}" with the child "a: []", which holds "[0] 1".
  ZidTreeNode node;
  if (value.IsNull()) {
    node.Caption = caption + QStringLiteral("null");
  } else if (value.IsBoolean()) {
    node.Caption = caption + (value.AsBoolean() ? QStringLiteral("true") : QStringLiteral("false"));
  } else if (value.IsNumber()) {
    node.Caption = caption + FormatGeneral(value.AsNumber(), 15, DecimalSeparator());
  } else if (value.IsString()) {
    node.Caption = caption + u'"' + value.AsString() + u'"';
  } else if (value.IsArray()) {
    const auto& array = static_cast<const TJsonArray&>(value);
    node.Caption = caption + QStringLiteral("[]");
    for (int32_t i = 0; i < array.GetElementCount(); ++i)
      node.Children.push_back(ZidJsonNode(u'[' + QString::number(i) + QStringLiteral("] "), *array.GetElement(i)));
  } else if (value.IsObject()) {
    const auto& object = static_cast<const TJsonObject&>(value);
    node.Caption = caption + QStringLiteral("{}");
    for (int32_t i = 0; i < object.MemberCount(); ++i)
      node.Children.push_back(ZidJsonNode(object.GetMemberName(i) + QStringLiteral(": "), *object.GetMemberValue(i)));
  }
  return node;
}
