/*
 * Pins percent-decoding and the split of a URL at its last delimiter.
 */
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "utils/Url.h"

TEST(Url, UrlDecode) {
  const struct {
    const char* text;
    QString want;
  } cases[] = {
      {"a%20b+c", "a b c"},
      {"%C3%A9", QString(QChar(0xC3)) + QChar(0xA9)},  // one unit per escape, no UTF-8 decoding
      {"%41%62c", "Abc"},
      {"100%25", "100%"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.text), c.want) << c.text;
  // A "%" needs two hex digits after it; otherwise the call throws and returns no partly decoded
  // text.
  for (const char* bad : {"%", "%4", "ab%4", "%G1", "%1 x", "x%%41"})
    EXPECT_THROW(UrlDecode(bad), EConvertError) << bad;
}

TEST(Url, ExtractUrlPathAndFileName) {
  const struct {
    const char* url;
    const char* path;
    const char* file;
  } cases[] = {
      {"http://host/dir/sub/file%20name.zip", "http://host/dir/sub/", "file name.zip"},
      {"http://host/my%20dir/", "http://host/my dir/", ""},
      {"file.txt", "", "file.txt"},
  };
  // Both parts come back decoded. The path keeps its trailing delimiter and is empty when the URL
  // has none.
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractUrlPath(c.url, "/"), c.path) << c.url;
    EXPECT_EQ(ExtractUrlFileName(c.url, "/"), c.file) << c.url;
  }
}
