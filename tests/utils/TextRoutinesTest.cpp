#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/Errors.h"
#include "utils/TextRoutines.h"

TEST(TextRoutines, PadLeftAndPadRight) {
  struct Case {
    bool left;
    const char* text;
    int width;
    const char* fill;
    const char* want;
  };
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
  QString line = original;
  QString field;
  NextField(",", line, field);
  EXPECT_EQ(original, "a,b");
  EXPECT_EQ(line, "b");
}

TEST(TextRoutines, FileNamesAndIdentifiers) {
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
  EXPECT_NE(CleanFileName(QString(5000, u'x') + QStringLiteral("_Qual.abs")), shortened);
  const QString wide = CleanFileName(QString(3000, QChar(0x00E9)) + QString::fromUtf16(u"\U0001F3C1.bin"));
  EXPECT_LE(wide.toUtf8().size(), kMaxCleanFileNameBytes);
  EXPECT_FALSE(wide.contains(QChar::ReplacementCharacter));
  QTemporaryDir dir;
  QFile file(dir.filePath(shortened));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
  EXPECT_EQ(MakeValidIdent("1st Class"), "_st_Class");
  EXPECT_EQ(MakeValidIdent("GT3_Pro2"), "GT3_Pro2");
  EXPECT_EQ(MakeValidIdent(QString::fromUtf16(u"Été")), "_t_");
  EXPECT_EQ(MakeValidIdent(""), "");
}
