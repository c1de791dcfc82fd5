#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

// Text of exactly `width` units (or less when Fill is empty): Fill repeated before (PadLeft) or
// after (PadRight) the text, and the joined text cut to its first `width` units. A text longer
// than width is cut: PadLeft("1234", 2, "0") == "12". Width 0 or less gives "".
QString PadLeft(const QString& text, int width, const QString& fill);
QString PadRight(const QString& text, int width, const QString& fill);

// Cuts the first field off `line`: up to the first `delim`, or, when the line starts with a double
// quote, up to the first quote followed by `delim` (doubled quotes stay as they are). The last field
// empties the line. NextField(",", line = "\"a,b\",c", field) gives field "a,b" and line "c".
void NextField(const QString& delim, QString& line, QString& field);
// The same on views, without copying: returns the field and moves `line` past it.
QStringView NextFieldView(QStringView delim, QStringView& line);

// The text without leading and trailing blanks and control characters (codes up to 32).
QStringView TrimView(QStringView text);

// Replaces the whole list by the lines of a UTF-16 file (little-endian unless it starts with a
// big-endian mark; the text ends at the first zero unit). Raises EInOutError when the file cannot be
// read; the list is then unchanged.
void LoadUnicodeTextFile(const QString& fileName, QStringList& strings);

// UTF-16 text as LoadUnicodeTextFile reads it, a piece at a time (a unit split between two pieces
// is joined): the text ends at its first zero unit, and nothing after it is given.
class UnicodeTextDecoder {
 public:
  explicit UnicodeTextDecoder(bool bigEndian);
  QString Decode(QByteArrayView piece);
  bool Ended() const { return ended_; }

 private:
  QStringDecoder decoder_;
  bool ended_ = false;
};

// The text before the first decimal separator; the whole text when it has none or starts with it.
QString IntegerPartText(const QString& text);

// "/" to "_"; \ : * ? < > | " and blank to "-".
QString SafeFileName(const QString& text);
// The longest name CleanFileName gives, in UTF-8 bytes: room below the file systems' 255 for the
// suffixes added to a session's file name ("_Telemetry", "-journal", ".lock").
inline constexpr qsizetype kMaxCleanFileNameBytes = 200;
// Trimmed; " * / : < > ? \ | and control characters to "_". A longer name than
// kMaxCleanFileNameBytes keeps its start, a digest of the whole and its extension.
QString CleanFileName(const QString& text);
// Every character that may not stand there in an identifier becomes "_"; same length.
QString MakeValidIdent(const QString& text);
