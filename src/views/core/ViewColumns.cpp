/*
 * Free functions without shared state, used when a view fills its titles and draws or filters its
 * cars. A coded cell is reduced to its car key, and the safety car test takes such a key. The
 * class filter works from the checks and class count it is handed.
 */
#include "views/core/ViewColumns.h"

#include <QStringTokenizer>

#include "widgets/CellTable.h"
#include "model/SafetyCar.h"

bool LoadTitleRow(CellTable& grid, const QString& path, const QString& base, int count) {
  QStringList titles;
  if (!LoadColumnTitles(path, titles)) {
    MoveColumnFileAside(path, base, QDate::currentDate());
    return false;
  }
  // A file with fewer titles than count leaves the remaining title cells as they were.
  for (int c = 0; c < count && c < titles.size(); ++c) grid.SetCell(c, 0, titles[c]);
  return true;
}

bool RemoveFirst(QString& text, QStringView what) {
  const qsizetype at = text.indexOf(what);
  if (at < 0) return false;
  text.remove(at, what.size());
  return true;
}

QString CarKeyOf(QString text) {
  // One of each letter goes, not all: "GY*12 " gives "12", but "GG12" gives "G12".
  for (const char16_t c : {u'G', u'Y', u'U', u'K', u'P', u'*'}) {
    const qsizetype at = text.indexOf(QChar(c));
    if (at >= 0) text.remove(at, 1);
  }
  return text.trimmed();
}

bool LooksLikeSafetyCar(const QString& key) {
  return IsSafetyCarNumber(key) || IsSafetyCarNumber(QStringView(key).mid(1));
}

bool ClassItemChecked(const ClassChecks& classes, const QString& className, int32_t classCount) {
  if (classCount < 2) return true;
  // A class the menu does not list yet (or none at all) hides no car: the menu only hides what it offers.
  const auto it = classes.constFind(className);
  return it == classes.constEnd() || it.value();
}

int EstimatedTextWidth(const QString& text) { return 7 * static_cast<int>(text.size()); }
