#include <gtest/gtest.h>

#include <QStringList>

#include "utils/CsvText.h"

namespace {

// Every field as written: RFC 4180 quoting, and the apostrophe that keeps a spreadsheet from running
// a name from the feed; signed numbers, times and gaps stay numbers.
TEST(CsvText, FieldsAsWrittenTable) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"", ""},
      {"Ann Lee", "Ann Lee"},
      {"Smith, John", "\"Smith, John\""},
      {"Joe \"J\" Smith", "\"Joe \"\"J\"\" Smith\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"=2+3", "'=2+3"},
      {"=WEBSERVICE(\"http://x\")", "\"'=WEBSERVICE(\"\"http://x\"\")\""},
      {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
      {"+A1", "'+A1"},
      {"-2+3", "'-2+3"},
      {"-A1", "'-A1"},
      {"\tcmd", "'\tcmd"},
      {"\rcmd", "\"'\rcmd\""},
      {"-1.234", "-1.234"},
      {"+0:01.500", "+0:01.500"},
      {"-1:23.456", "-1:23.456"},
      {"-1L", "-1L"},
      {"-2 Laps", "-2 Laps"},
      {"-", "-"},
      {"-1E+5", "'-1E+5"},
      {"'t Hoen", "'t Hoen"},
      {"'=x", "''=x"},
      {"''=x", "'''=x"},
      {"1+1", "1+1"},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(QString::fromUtf8(c.text)), QString::fromUtf8(c.want)) << c.text;
  EXPECT_EQ(CsvQuotedField(QStringLiteral("=1")), QStringLiteral("\"'=1\""));
  EXPECT_EQ(CsvQuotedField(QStringLiteral("7")), QStringLiteral("\"7\""));

  // Reading back gives every field as it was, whatever it held.
  QStringList fields;
  for (const Case& c : cases) fields << QString::fromUtf8(c.text);
  const QString record = CsvRecord(fields);
  QStringView rest(record);
  QStringList read;
  for (qsizetype i = 0; i < fields.size(); ++i) read << NextCsvField(rest);
  EXPECT_EQ(read, fields);
  EXPECT_TRUE(rest.isEmpty());
}

TEST(CsvText, ReadingFieldsTable) {
  struct Case {
    const char* line;
    QStringList want;
  };
  const Case cases[] = {
      {"a,b,,c", {"a", "b", "", "c"}},
      {"\"a,b\",\"c\"\"d\",e", {"a,b", "c\"d", "e"}},
      // Older files left inner quotes undoubled: the text reads as it did.
      {"\"Joe \"J\" Smith\",7", {"Joe J Smith", "7"}},
      {"'=1,'-1.5,'x", {"=1", "'-1.5", "'x"}},
      {"\"a\"\"\",\"\"\"\",\"\"", {"a\"", "\"", ""}},
      // A quote never closed holds the rest of the line.
      {"x,\"open,y", {"x", "open,y"}},
  };
  for (const Case& c : cases) {
    const QString line = QString::fromUtf8(c.line);
    QStringView rest(line);
    QStringList read;
    while (!rest.isEmpty() || read.size() < c.want.size()) read << NextCsvField(rest);
    EXPECT_EQ(read, c.want) << c.line;
    // Skipping a field leaves the rest where reading it does.
    QStringView readTo(line), skipped(line);
    while (!readTo.isEmpty()) {
      NextCsvField(readTo);
      SkipCsvField(skipped);
      EXPECT_EQ(skipped.size(), readTo.size()) << c.line;
    }
  }
  EXPECT_TRUE(CsvInsideQuotes(u"\"a,\"\"b"));
  EXPECT_FALSE(CsvInsideQuotes(u"\"a,\"\"b\",c"));
}

}  // namespace
