#pragma once

#include <QString>
#include <cstring>

// Whether two texts are equal, for the loops that compare line and section names on every crossing:
// a text shared with the other is equal at once, and two short names are compared in place rather
// than through the general comparison.
inline bool SameText(const QString& a, const QString& b) {
  const qsizetype size = a.size();
  if (size != b.size()) return false;
  const QChar* left = a.constData();
  const QChar* right = b.constData();
  if (left == right) return true;
  // Line and section names are a few characters: compared here, a call to memcmp costs more.
  if (size <= 8) {
    for (qsizetype i = 0; i < size; ++i)
      if (left[i] != right[i]) return false;
    return true;
  }
  return std::memcmp(left, right, static_cast<size_t>(size) * sizeof(QChar)) == 0;
}
