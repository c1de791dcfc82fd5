/*
 * Turns file bytes into QString and back, with kHighControls as the one table for both directions
 * of Windows-1252. When the encoding is unknown, a byte order mark decides first; without one,
 * strict UTF-8 is tried and Windows-1252 is the fallback. The state of a decoder lives within one
 * call, so the functions share nothing but the constant table.
 */
#include "platform/TextEncoding.h"

#include <QStringDecoder>
#include <cstdint>
#include <cstring>

namespace {

// Bytes 0x80..0x9F of Windows-1252; the others match Latin-1. Unassigned bytes keep their code.
constexpr char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString DecodeWindows1252(const QByteArray& bytes) {
  // Every feed record comes here: read as Latin-1 (vectorised), then the few bytes where the two
  // differ are mended, looked for eight at a time.
  // Empty, never null (a null text is written as NULL).
  if (bytes.isEmpty()) return QStringLiteral("");
  QString text = QString::fromLatin1(bytes);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  qsizetype i = 0;
  // Stops at the first word with a byte of 0x80 or above, leaving i at that word's start. The loop
  // below goes on from there byte by byte, and also takes the last size % 8 bytes.
  for (; i + 8 <= size; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, data + i, sizeof word);
    if (word & 0x8080808080808080ULL) break;
  }
  if (i >= size) return text;
  QChar* out = text.data();
  for (; i < size; ++i)
    if (const unsigned char b = data[i]; b >= 0x80 && b <= 0x9F) out[i] = QChar(kHighControls[b - 0x80]);
  return text;
}

QByteArray EncodeWindows1252(const QString& text) {
  QByteArray bytes(text.size(), '?');
  char* out = bytes.data();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out[i] = static_cast<char>(c);
      continue;
    }
    // U+20AC is found at k = 0 and gives byte 0x80. A character not found keeps the "?" filled in
    // above; one outside the BMP is two QChars and gives two.
    for (int k = 0; k < 32; ++k)
      if (kHighControls[k] == c) {
        out[i] = static_cast<char>(0x80 + k);
        break;
      }
  }
  return bytes;
}

QString DecodeUtf8OrWindows1252(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result becomes a QString, so hasError() must be asked after
    // this line.
    QString text = utf8.decode(QByteArrayView(bytes).sliced(3));
    if (!utf8.hasError()) return text;
    // The mark is skipped here too, or it would show as three characters.
    return DecodeWindows1252(bytes.sliced(3));
  }
  if (bytes.startsWith("\xFF\xFE")) {
    QStringDecoder utf16(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    return utf16.decode(QByteArrayView(bytes).sliced(2));
  }
  if (bytes.startsWith("\xFE\xFF")) {
    QStringDecoder utf16(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
    return utf16.decode(QByteArrayView(bytes).sliced(2));
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return DecodeWindows1252(bytes);
}

QByteArray EncodeCsvText(const QString& text) { return text.toUtf8(); }
