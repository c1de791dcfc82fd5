// Fuzz entry of the views' column files (".fields"): the bytes are a column file as the scoreboards
// (their automatic layout and "Load Fields") and the running order and pit lane monitor read it.
// Whatever it holds, a read ends with a bounded list of titles, and a list written back reads the same.

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "views/core/FieldsFiles.h"

namespace {

std::vector<QByteArray> FieldsSeeds() {
  std::vector<QByteArray> seeds = {
      "P\r\nNr\r\nName\r\nLaps\r\nDiff\r\nGap\r\nLapTime\r\nPits\r\nStatus\r\n",
      "\xEF\xBB\xBFP\nNr\n\nName\n",
      QByteArray("\xFF\xFEP\0\n\0N\0r\0\n\0", 12),
      "CK\nP\nNr\nName\nFastTime\n\xC3\xB1 FLT\n\xB1 PT\n",
  };
  for (const QByteArray& seed : fuzzsupport::ReadDataFolder(QStringLiteral("seeds/fields"), QString()))
    seeds.push_back(seed);
  return seeds;
}

QTemporaryDir* dir = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(FieldsSeeds);
  dir = new QTemporaryDir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString name = dir->filePath(QStringLiteral("R.fields"));
  if (!fuzzsupport::WriteWholeFile(name, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))) return 0;
  // The scoreboard's reader and its automatic layout.
  const QStringList titles = ReadFieldsFile(ScoreboardFieldsFile(dir->path() + u'/', QStringLiteral("R01")));
  const QStringList layout = FieldsFileLayout(titles);
  if (layout.size() > kMaxFieldsColumns) std::abort();
  for (const QString& title : layout)
    if (title.isEmpty() || title.size() > kMaxFieldsTitleLength) std::abort();

  // The running order's reader; what it read is written as the window writes it and reads the same.
  QStringList columns;
  if (LoadColumnTitles(name, columns)) {
    SaveColumnTitles(name, columns);
    QStringList again;
    if (!LoadColumnTitles(name, again)) std::abort();
    // A byte order mark at the start is no part of a title.
    if (!columns.isEmpty() && columns[0].startsWith(QChar(0xFEFF))) columns[0].remove(0, 1);
    if (again != columns) std::abort();
  } else {
    MoveColumnFileAside(name, QStringLiteral("R"), QDate(2026, 12, 13));
  }
  return 0;
}
