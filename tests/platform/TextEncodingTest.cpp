#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

// Every byte goes through text and back unchanged, so a raw log or a CSV file written here reads
// back as it was, the five unassigned bytes included.
TEST(TextEncoding, Windows1252RoundTripsEveryByte) {
  QByteArray all(256, '\0');
  for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
  const QString text = DecodeWindows1252(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(text.at(0x80), QChar(0x20AC));
  EXPECT_EQ(text.at(0x81), QChar(0x81));
  EXPECT_EQ(EncodeWindows1252(text), all);
}

TEST(TextEncoding, Windows1252MarksWhatTheCodePageLacks) {
  struct Case {
    const char16_t* text;
    const char* want;
  };
  const Case cases[] = {
      {u"", ""},
      {u"Car 7", "Car 7"},
      {u"\u00a6 \u00e9\u20ac\u4e2d", "\xA6 \xE9\x80?"},
      {u"\u2013\u0178\u017e", "\x96\x9F\x9E"},
      {u"\u0100\U0001F600", "???"},  // a character beyond the code page; a surrogate pair is two
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(EncodeWindows1252(text), QByteArray(c.want)) << text.toStdString();
  }
}

// A CSV file keeps every name whole, whatever its script, and reads back as it was written.
TEST(TextEncoding, CsvTextIsUtf8AndReadsBack) {
  const QString text = QString::fromUtf16(u"7,J\u00e9r\u00f4me M\u00fcller \u20ac \u4e2d \U0001F600\r\n");
  const QByteArray bytes = EncodeCsvText(text);
  EXPECT_TRUE(bytes.startsWith("7,J\xC3\xA9r\xC3\xB4me M\xC3\xBCller \xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80"));
  EXPECT_EQ(DecodeUtf8OrWindows1252(bytes), text);
}
