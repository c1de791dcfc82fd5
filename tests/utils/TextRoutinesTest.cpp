/*
 * Pins the text helpers with tables of input and expected output: padding, splitting a delimited
 * line, making file names and identifiers, and reading UTF-16 text whole or in pieces. Many rows
 * are edge cases whose result is a convention that callers may depend on. The file tests build
 * their contents byte by byte through Utf16 and WriteBytes, which keeps byte order and stray bytes
 * under the test's control.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "utils/TextRoutines.h"

TEST(TextRoutines, PadLeftAndPadRight) {
  struct Case {
    bool left;
    const char* text;
    int width;
    const char* fill;
    const char* want;
  };
  // The result is cut to its first width characters, so "12345" at 3 gives "123" even from
  // PadLeft. "5" at 3 with "ab" comes out as if the fill went in front once per missing character,
  // "abab5", and was then cut to "aba". A width of zero or less gives an empty text, and an empty
  // fill leaves a short text short.
  const Case cases[] = {
      {true, "7", 2, "0", "07"},     {true, "12345", 3, "0", "123"}, {false, "5", 3, "000", "500"},
      {false, "ab", 4, " ", "ab  "}, {true, "5", 3, "ab", "aba"},    {true, "1234", 2, "0", "12"},
      {true, "x", 0, "0", ""},       {false, "x", -3, "0", ""},      {true, "x", 4, "", "x"},
      {false, "xy", 2, "0", "xy"},   {false, "5", 4, "ab", "5aba"},  {true, "", 3, "0", "000"},
  };
  for (const auto& c : cases) {
    const QString got = c.left ? PadLeft(c.text, c.width, c.fill) : PadRight(c.text, c.width, c.fill);
    EXPECT_EQ(got, c.want) << (c.left ? "PadLeft " : "PadRight ") << c.text << " " << c.width << " " << c.fill;
  }
}

TEST(TextRoutines, NextFieldTable) {
  struct Case {
    const char* line;
    const char* field;
    const char* rest;
  };
  // An opening quote is dropped even if nothing closes it, while a quote later in an unquoted
  // field is plain text. Both "a," and a last field without a delimiter leave the rest empty, so a
  // caller cannot tell a trailing empty field from none.
  const Case cases[] = {
      {"abc,def", "abc", "def"},
      {"\"a,b\",c", "a,b", "c"},
      {"\"xyz\"", "xyz", ""},
      {"\"xyz", "xyz", ""},
      {"def", "def", ""},
      {"a\",b", "a\"", "b"},
      {"", "", ""},
      {",x", "", "x"},
      {"a,", "a", ""},
      {"\"a\"\"b\",c", "a\"\"b", "c"},  // doubled quotes stay
      {"\"a\"b,c\",d", "a\"b,c", "d"},  // the quote must be followed by the delimiter
      {"\"a\" ,b", "a\" ,b", ""},       // no quote-delimiter pair: the rest of the line
      {"\"\",x", "", "x"},
  };
  for (const auto& c : cases) {
    QString line = c.line;
    // The stale value shows that an empty field overwrites the output.
    QString field = "old";
    NextField(",", line, field);
    EXPECT_EQ(field, c.field) << c.line;
    EXPECT_EQ(line, c.rest) << c.line;
  }
}

TEST(TextRoutines, NextFieldWalksALine) {
  QString line = "$F,9999,\"00:12:45\",\"Green \",1";
  const QStringList want = {"$F", "9999", "00:12:45", "Green ", "1"};
  QStringList got;
  QString field;
  // The loop relies on NextField consuming the line: the last call finds no delimiter and empties
  // it.
  while (!line.isEmpty()) {
    NextField(",", line, field);
    got.append(field);
  }
  EXPECT_EQ(got, want);

  // Several-character and empty delimiters; an empty one never splits, so a caller's loop ends.
  line = "a::b::c";
  NextField("::", line, field);
  EXPECT_EQ(field, "a");
  EXPECT_EQ(line, "b::c");
  line = "abc";
  NextField("", line, field);
  EXPECT_EQ(field, "abc");
  EXPECT_TRUE(line.isEmpty());
}

TEST(TextRoutines, NextFieldLeavesASharedLineAlone) {
  const QString original = "a,b";
  // Qt strings share their data until one is written, so cutting line has to detach it first or
  // original would change too.
  QString line = original;
  QString field;
  NextField(",", line, field);
  EXPECT_EQ(original, "a,b");
  EXPECT_EQ(line, "b");
}

TEST(TextRoutines, FileNamesAndIdentifiers) {
  // SafeFileName turns blanks and reserved characters into "-" but "/" into "_"; CleanFileName
  // trims the ends and uses "_" throughout.
  EXPECT_EQ(SafeFileName("a b/c"), "a-b_c");
  EXPECT_EQ(SafeFileName("x\\y:z*?<>|\"w"), "x-y-z------w");
  EXPECT_EQ(CleanFileName(" a:b "), "a_b");
  EXPECT_EQ(CleanFileName("\t\"x*/:<>?\\|y\x01z\n"), "_x________y_z");
  EXPECT_EQ(CleanFileName(QString::fromUtf16(u"Nürburgring – 24h")), QString::fromUtf16(u"Nürburgring – 24h"));
  // A session named with 5,000 characters made no file at all ("Could not create database").
  const QString longName = QString(5000, u'x') + QStringLiteral("_Race.abs");
  const QString shortened = CleanFileName(longName);
  EXPECT_LE(shortened.toUtf8().size(), kMaxCleanFileNameBytes);
  EXPECT_TRUE(shortened.startsWith(QStringLiteral("xxxx")));
  EXPECT_TRUE(shortened.endsWith(QStringLiteral(".abs")));
  EXPECT_EQ(CleanFileName(longName), shortened) << "the same name, the same file";
  // Both long names share their first 5,000 characters and their extension, so a plain cut would
  // send two sessions to one file.
  EXPECT_NE(CleanFileName(QString(5000, u'x') + QStringLiteral("_Qual.abs")), shortened);
  // The limit counts UTF-8 bytes: é takes two and the character before ".bin" four, so a cut at a
  // fixed byte could fall inside a character.
  const QString wide = CleanFileName(QString(3000, QChar(0x00E9)) + QString::fromUtf16(u"\U0001F3C1.bin"));
  EXPECT_LE(wide.toUtf8().size(), kMaxCleanFileNameBytes);
  EXPECT_FALSE(wide.contains(QChar::ReplacementCharacter));
  QTemporaryDir dir;
  QFile file(dir.filePath(shortened));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
  // Replacement is one for one, so the length stays; a digit is replaced only in first place.
  EXPECT_EQ(MakeValidIdent("1st Class"), "_st_Class");
  EXPECT_EQ(MakeValidIdent("GT3_Pro2"), "GT3_Pro2");
  EXPECT_EQ(MakeValidIdent(QString::fromUtf16(u"Été")), "_t_");
  EXPECT_EQ(MakeValidIdent(""), "");
}

namespace {

QString WriteBytes(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

// Writes each unit as two bytes, "7" as 37 00 or, big-endian, 00 37, and stops at the first zero
// unit.
QByteArray Utf16(const char16_t* text, bool bigEndian) {
  QByteArray bytes;
  for (const char16_t* p = text; *p; ++p) {
    const char lo = static_cast<char>(*p & 0xFF), hi = static_cast<char>(*p >> 8);
    bytes.append(bigEndian ? hi : lo);
    bytes.append(bigEndian ? lo : hi);
  }
  return bytes;
}

}  // namespace

TEST(TextRoutines, LoadUnicodeTextFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QStringList want = {QString::fromUtf16(u"Car,Driver"), QString::fromUtf16(u"7,Zoë"), "", "9,X"};
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList want;
  };
  // Without a byte order mark the bytes are read as little-endian. "\n\r" counts as two line ends,
  // hence the empty third line in be.txt, while a final "\r\n" adds no line. A lone last byte is
  // dropped.
  const Case cases[] = {
      {"le.txt", Utf16(u"\uFEFFCar,Driver\r\n7,Zoë\r\n\r\n9,X\r\n", false), want},
      {"be.txt", Utf16(u"\uFEFFCar,Driver\r\n7,Zoë\n\r9,X", true), want},
      {"nomark.txt", Utf16(u"Car,Driver\n7,Zoë\r\r9,X", false), want},
      {"zero.txt", Utf16(u"\uFEFFCar,Driver\r\n7,Zoë\r\n\r\n9,X\0tail", false), want},
      {"empty.txt", QByteArray(), QStringList()},
      {"odd.txt", Utf16(u"\uFEFFab", false) + QByteArray(1, 'c'), QStringList{"ab"}},
  };
  for (const auto& c : cases) {
    QStringList lines = {"old"};
    LoadUnicodeTextFile(WriteBytes(dir, c.name, c.bytes), lines);
    EXPECT_EQ(lines, c.want) << c.name;
  }
  // A successful load replaces the list, but a failed one must leave it untouched.
  QStringList kept = {"kept"};
  EXPECT_THROW(LoadUnicodeTextFile(dir.filePath("missing.txt"), kept), EInOutError);
  EXPECT_EQ(kept, QStringList{"kept"});
}

// The whole part of a time text as the clocks show it, with the locale's separator.
TEST(TextRoutines, IntegerPartText) {
  struct Case {
    QChar separator;
    const char* text;
    const char* want;
  };
  // A separator in first place is no cut point, so ".5" stays whole.
  const Case cases[] = {
      {u'.', "1:23.456", "1:23"},     {u'.', "12", "12"}, {u'.', ".5", ".5"}, {u',', "1:23,456", "1:23"},
      {u',', "1:23.456", "1:23.456"}, {u'.', "", ""},
  };
  for (const Case& c : cases) {
    const ScopedDecimalSeparator separator(c.separator);
    EXPECT_EQ(IntegerPartText(c.text), c.want) << c.text << " with " << QString(c.separator).toStdString();
  }
}

// A UTF-16 file read a piece at a time gives what it gives whole, a unit split between two pieces
// included; nothing after its zero.
TEST(TextRoutines, UnicodeTextDecoderInPieces) {
  const QByteArray le = Utf16(u"Zoë 7\r\n9", false) + QByteArray(2, '\0') + Utf16(u"tail", false);
  // The text fills bytes 0 to 15 and the zero 16 and 17, so cut 17 splits the zero itself, and
  // from 18 on the second call must yield nothing.
  for (qsizetype cut = 0; cut <= le.size(); ++cut) {
    UnicodeTextDecoder decoder(false);
    QString text = decoder.Decode(QByteArrayView(le).first(cut));
    text += decoder.Decode(QByteArrayView(le).sliced(cut));
    EXPECT_EQ(text, QString::fromUtf16(u"Zoë 7\r\n9")) << cut;
    EXPECT_TRUE(decoder.Ended());
  }
  UnicodeTextDecoder big(true);
  EXPECT_EQ(big.Decode(Utf16(u"ab", true)), "ab");
  // Running out of bytes is not the end, since another piece may follow.
  EXPECT_FALSE(big.Ended());
}
