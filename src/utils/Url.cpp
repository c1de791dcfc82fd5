#include "utils/Url.h"

#include "platform/Errors.h"

namespace {

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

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
      const bool room = i + 2 < Text.size();
      const int high = room ? HexDigit(Text[i + 1]) : -1;
      const int low = room ? HexDigit(Text[i + 2]) : -1;
      if (high < 0 || low < 0)
        throw EConvertError(
            QStringLiteral("Error decoding URL style (%XX) encoded string at position %1").arg(i + 1));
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
