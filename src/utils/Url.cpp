/*
 * Percent-decodes URL text and splits a URL after its last delimiter into a path and a file name.
 * The split is made on the still encoded text, so an escaped slash ("%2F") does not count as a
 * delimiter.
 */
#include "utils/Url.h"

#include "platform/Errors.h"
#include "platform/Numbers.h"

namespace {

// Number of characters before and including the last one of Url found in Delimiters.
qsizetype LastDelimiterEnd(const QString& url, const QString& delimiters) {
  for (qsizetype i = url.size(); i > 0; --i)
    if (delimiters.contains(url[i - 1])) return i;
  return 0;
}

}  // namespace

QString UrlDecode(const QString& Text) {
  QString result;
  result.reserve(Text.size());
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (c == u'+') {
      result += u' ';
    } else if (c == u'%') {
      // Both hex digits must lie inside the text: in "a%41" the "%" is at 1 and 1 + 2 = 3 is below
      // the size 4, while "a%4" fails.
      const bool room = i + 2 < Text.size();
      const int high = room ? HexDigitValue(Text[i + 1].unicode()) : -1;
      const int low = room ? HexDigitValue(Text[i + 2].unicode()) : -1;
      if (high < 0 || low < 0)
        throw EConvertError(QStringLiteral("Error decoding URL style (%XX) encoded string at position %1").arg(i + 1));
      result += QChar(char16_t(high * 16 + low));
      i += 2;
    } else {
      result += c;
    }
  }
  return result;
}

QString ExtractUrlPath(const QString& Url, const QString& Delimiters) {
  return UrlDecode(Url.first(LastDelimiterEnd(Url, Delimiters)));
}

QString ExtractUrlFileName(const QString& Url, const QString& Delimiters) {
  return UrlDecode(Url.sliced(LastDelimiterEnd(Url, Delimiters)));
}
