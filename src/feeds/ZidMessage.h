#pragma once

// The ZID V2 protocol's lines and the way every ZID decoder reads a JSON value.
//
// A line is four colon-separated fields, CommandID:MessageID:Channel:Data; only the first three
// colons cut, so Data keeps its own. Lines end with CR LF in both directions.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "platform/DateTime.h"

class TJson;
class TJsonObject;

struct TZidMessage {
  QString CommandID;
  QString MessageID;
  QString Channel;
  QByteArray Data;  // the 8-bit text as received (UTF-8 JSON for JSON and LOGIN lines)

  // The line rebuilt with its three colons, so a line with fewer colons is echoed with them added.
  QString EchoText() const;
};

// Cuts the first field off line up to delim, as NextField does on text: a line that begins with a
// double quote ends its field at the first quote followed by delim. The last field empties line.
QByteArray NextFieldBytes(char delim, QByteArray& line);

// The four fields of one line (without its CR LF).
TZidMessage SplitZidLine(const QByteArray& line);

// Milliseconds since 1970-01-01 UTC as a date-time (days since 1899-12-30), still in UTC.
TDateTime msecstodatetime(int64_t msecs);

// "LOGIN:::" + the login object on one line + CR LF; user and password are JSON-escaped, so a quote
// or a backslash in them cannot break the object.
QByteArray ZidLoginLine(const QString& user, const QString& password);

// "JOIN:<id>:<channel>:" and "LEAVE:<id>:<channel>:".
QString ZidJoinLine(int32_t messageId, const QString& channel);
QString ZidLeaveLine(int32_t messageId, const QString& channel);

// True for exactly "JOIN" or "LEAVE", ":", digits, ":", a channel name, ":" (nothing after): the one
// kind of line a relay peer may have sent on to the provider.
bool IsZidSubscriptionLine(const QString& line);

// ---- Reading a member's value ----
//
// Every decoder reads a value as the text of its indented JSON form with every double quote
// removed: a string reads without its quotes but in its escaped form (an escaped quote keeps its
// backslash), a number in JSON form with "." whatever the user's separator, null as "null", true and
// false as "true" and "false", and an object or array as its indented text without quotes. The
// accessors below give that text, and the numbers converted from it, without printing whole
// documents for scalars.

// The member's value by exact name (of duplicates the last); nullptr when absent.
const TJson* ZidMember(const TJsonObject& object, const QString& name);

// The reading text.
QString ZidText(const TJson& value);
// The same text with the quotes kept (the form the path trace writes).
QString ZidRawText(const TJson& value);
// The reading text is "null" (a JSON null, or the string "null", which reads the same).
bool ZidIsNull(const TJson& value);

// Numbers from the reading text. The raising forms throw EConvertError for a text that is not such a
// number; the Try forms leave out unchanged and return false.
int32_t ZidInt32(const TJson& value);
int64_t ZidInt64(const TJson& value);
double ZidDouble(const TJson& value);
// A time stamp: the text read as 64-bit milliseconds and converted with msecstodatetime.
TDateTime ZidStamp(const TJson& value);
bool TryZidInt32(const TJson& value, int32_t& out);
bool TryZidInt64(const TJson& value, int64_t& out);
bool TryZidDouble(const TJson& value, double& out);
bool TryZidStamp(const TJson& value, TDateTime& out);

// ---- The JSON tree display ----

// One node of the JSON tree: its caption and children, built by ZidJsonNode.
struct ZidTreeNode {
  QString Caption;
  std::vector<ZidTreeNode> Children;
};

// The node of value captioned caption plus its suffix ("null", "false", "true", the number in the
// user's format, the string in quotes, "[]" with "[i] " children, "{}" with "name: " children).
ZidTreeNode ZidJsonNode(const QString& caption, const TJson& value);
