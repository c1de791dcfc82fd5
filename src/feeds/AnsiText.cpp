/*
 * Maps each UTF-16 unit to one byte: below 0x80 and from 0xA0 to 0xFF the code is the byte, and
 * the 32 between are searched in a table built once on first use.
 */
#include "feeds/AnsiText.h"

#include "platform/TextEncoding.h"

#include <array>

namespace {

// The characters of the bytes 0x80..0x9F, taken from the decoder so the two never disagree.
const std::array<char16_t, 32>& HighCharacters() {
  static const std::array<char16_t, 32> table = [] {
    std::array<char16_t, 32> t{};
    QByteArray bytes;
    for (int b = 0x80; b < 0xA0; ++b) bytes.append(static_cast<char>(b));
    const QString text = DecodeWindows1252(bytes);
    for (int i = 0; i < 32 && i < text.size(); ++i) t[i] = text.at(i).unicode();
    return t;
  }();
  return table;
}

char ToAnsi(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  const auto& high = HighCharacters();
  // The euro sign stands at index 0 and gives 0x80; a surrogate pair gives two "?".
  for (int i = 0; i < 32; ++i)
    if (high[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

QByteArray AnsiBytes(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (const QChar ch : text) out.append(ToAnsi(ch.unicode()));
  return out;
}
