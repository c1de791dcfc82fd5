/*
 * Converts between column numbers counted from 1 and spreadsheet letters, and reads the row from a
 * cell reference.
 */
#include "utils/CellNames.h"

#include <cstdint>
#include <limits>

#include "platform/Errors.h"

QString ColumnLetters(int n) {
  QString letters;
  // For 28, rest is 27 and gives B, then 27 / 26 - 1 = 0 gives A: "AB".
  for (int rest = n - 1; rest >= 0; rest = rest / 26 - 1) letters.prepend(QChar('A' + rest % 26));
  return letters;
}

int ColumnNumber(const QString& letters) {
  int64_t number = 0;
  for (const QChar ch : letters.toUpper()) {
    if (ch < QLatin1Char('A') || ch > QLatin1Char('Z')) continue;
    number = number * 26 + (ch.unicode() - 'A' + 1);
    // Checked per letter, before the 64-bit number itself could overflow.
    if (number > std::numeric_limits<int>::max()) throw ERangeError(QStringLiteral("Column out of range: ") + letters);
  }
  return int(number);
}

int CellRow(const QString& cellRef) {
  const QString ref = cellRef.trimmed().toUpper();
  qsizetype at = 0;
  while (at < ref.size() && ref[at] >= QLatin1Char('A') && ref[at] <= QLatin1Char('Z')) ++at;
  bool ok = false;
  const int row = ref.mid(at).toInt(&ok);
  // "AB12" gives 12, "AB" gives 0.
  return ok ? row : 0;
}
