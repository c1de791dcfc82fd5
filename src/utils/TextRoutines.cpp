#include "utils/TextRoutines.h"

#include <QCryptographicHash>
#include <algorithm>

#include "platform/Files.h"
#include "platform/FormatSettings.h"

namespace {

// Fill repeated until it covers `count` units.
QString Filler(const QString& fill, qsizetype count) {
  if (count <= 0 || fill.isEmpty()) return {};
  if (fill.size() == 1) return QString(count, fill.at(0));
  return fill.repeated(count);
}

QStringList SplitLines(QStringView text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.append(text.mid(start, i - start).toString());
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // A final line break ends the last line rather than starting an empty one.
  if (start < n) lines.append(text.mid(start).toString());
  return lines;
}

}  // namespace

QString PadLeft(const QString& text, int width, const QString& fill) {
  if (width <= 0) return {};
  const qsizetype missing = width - text.size();
  if (missing <= 0) return text.left(width);
  return (Filler(fill, missing) + text).left(width);
}

QString PadRight(const QString& text, int width, const QString& fill) {
  if (width <= 0) return {};
  const qsizetype missing = width - text.size();
  if (missing <= 0) return text.left(width);
  return (text + Filler(fill, missing)).left(width);
}

QStringView NextFieldView(QStringView delim, QStringView& line) {
  const bool quoted = !line.isEmpty() && line.front() == u'"';
  if (quoted) line = line.mid(1);
  // The separator is the delimiter, or a quote followed by it for a quoted field.
  qsizetype found = -1;
  qsizetype sepLength = delim.size();
  if (!quoted) {
    // A one-character delimiter (all the feeds use) is looked for as a character.
    if (delim.size() == 1)
      found = line.indexOf(delim.front());
    else if (!delim.isEmpty())
      found = line.indexOf(delim);
  } else {
    sepLength = delim.size() + 1;
    const char16_t* text = line.utf16();
    const qsizetype n = line.size();
    for (qsizetype q = 0; q < n; ++q) {
      if (text[q] != u'"') continue;
      const bool ends = delim.size() == 1 ? q + 1 < n && text[q + 1] == delim.front().unicode()
                                          : line.sliced(q + 1).startsWith(delim);
      if (ends) {
        found = q;
        break;
      }
    }
  }
  if (found >= 0) {
    const QStringView field = line.left(found);
    line = line.mid(found + sepLength);
    return field;
  }
  const bool sepIsQuoted = quoted ? !delim.isEmpty() : (delim.size() >= 2 && delim.front() == u'"');
  QStringView field = line;
  if (sepIsQuoted && !line.isEmpty() && line.back() == u'"') field.chop(1);
  line = line.mid(line.size());
  return field;
}

void NextField(const QString& delim, QString& line, QString& field) {
  QStringView rest(line);
  const QStringView cut = NextFieldView(delim, rest);
  if (rest.isEmpty()) {
    // The last field: share the line's buffer when the field is all of it.
    if (cut.size() == line.size()) {
      field = std::move(line);
    } else {
      field = cut.toString();
    }
    line.clear();
    return;
  }
  field = cut.toString();
  line.remove(0, rest.data() - line.constData());
}

QStringView TrimView(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin].unicode() <= 32) ++begin;
  while (end > begin && text[end - 1].unicode() <= 32) --end;
  return text.mid(begin, end - begin);
}

UnicodeTextDecoder::UnicodeTextDecoder(bool bigEndian)
    : decoder_(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE) {}

QString UnicodeTextDecoder::Decode(QByteArrayView piece) {
  if (ended_) return {};
  QString text = decoder_.decode(piece);
  const qsizetype zero = text.indexOf(QChar(u'\0'));
  if (zero >= 0) {
    text.truncate(zero);
    ended_ = true;
  }
  return text;
}

void LoadUnicodeTextFile(const QString& fileName, QStringList& strings) {
  const QByteArray bytes = ReadFileBytes(fileName);
  // The first unit, read little-endian, is a mark when it is FEFF (little-endian) or FFFE (big-endian).
  const bool marked =
      bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
  const bool bigEndian = marked && bytes[0] == '\xFE';
  UnicodeTextDecoder decoder(bigEndian);
  // An odd last byte is not a whole unit and is left out.
  strings = SplitLines(decoder.Decode(QByteArrayView(bytes).sliced(marked ? 2 : 0)));
}

QString IntegerPartText(const QString& text) {
  const qsizetype at = text.indexOf(DecimalSeparator());
  return at <= 0 ? text : text.left(at);
}

QString SafeFileName(const QString& text) {
  QString result = text;
  for (QChar& c : result) {
    switch (c.unicode()) {
      case u'/': c = u'_'; break;
      case u'\\':
      case u':':
      case u'*':
      case u'?':
      case u'<':
      case u'>':
      case u'|':
      case u'"':
      case u' ': c = u'-'; break;
      default: break;
    }
  }
  return result;
}

QString CleanFileName(const QString& text) {
  QString result = TrimView(text).toString();
  for (QChar& c : result) {
    const char16_t u = c.unicode();
    if (u < 32 || u == u'"' || u == u'*' || u == u'/' || u == u':' || u == u'<' || u == u'>' || u == u'?' ||
        u == u'\\' || u == u'|')
      c = u'_';
  }
  if (result.toUtf8().size() <= kMaxCleanFileNameBytes) return result;
  // A name past what a file system takes (a session named with 5,000 characters): the start of the
  // name, a digest of the whole so that two long names stay two files, and the extension.
  const qsizetype dot = result.lastIndexOf(u'.');
  const QString extension = dot > 0 && result.size() - dot <= 16 ? result.mid(dot) : QString();
  const QString digest =
      u'~' + QString::fromLatin1(QCryptographicHash::hash(result.toUtf8(), QCryptographicHash::Md5).toHex().left(8));
  QString stem = result.left(result.size() - extension.size());
  const qsizetype room = kMaxCleanFileNameBytes - (digest + extension).toUtf8().size();
  while (!stem.isEmpty() && stem.toUtf8().size() > room) {
    // Cut by whole characters, a quarter of the excess at a time.
    const qsizetype excess = stem.toUtf8().size() - room;
    qsizetype cut = std::max<qsizetype>(1, std::min<qsizetype>(excess / 4, stem.size() / 2));
    stem.chop(cut);
    if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
  }
  return stem + digest + extension;
}

QString MakeValidIdent(const QString& text) {
  QString result = text;
  for (qsizetype i = 0; i < result.size(); ++i) {
    const char16_t u = result.at(i).unicode();
    const bool letter = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_';
    const bool digit = u >= u'0' && u <= u'9';
    if (!(letter || (i > 0 && digit))) result[i] = u'_';
  }
  return result;
}
