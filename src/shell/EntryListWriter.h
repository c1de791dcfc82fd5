#pragma once

// The entry list the program keeps in memory, written as files other stations load: a text file of
// "|"-separated lines, an ini file with a section per car, and the same two files per class.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "model/CompetitorRecords.h"
#include "model/SessionRecords.h"

class IniFile;

// A value as it stands in a line: a "|" inside it would shift every later field, so it becomes "¦";
// a line break becomes a space.
QString EntryListField(const QString& value);
// The car's class name, empty when its class index is not in the table.
QString EntryListClassName(const TCompetitorInfo& car, const DynArray<TClassLeader>& classes);
// One line: number, class, driver and home town, team, make, sponsor, driver count, 4 fields per driver.
QString EntryListLine(const TCompetitorInfo& car, const DynArray<TClassLeader>& classes);
// The car's section of an entry list ini file (kept sections of other cars stay).
void WriteEntryListSection(IniFile& ini, const TCompetitorInfo& car, const QString& className);
// "Entry List saved at yyyy-mm-dd h:nn:ss".
QString EntryListSavedLine(const QDateTime& now);
// "dir/name.txt" -> "dir/name_yyyy-mm-dd_hhmmss.bak".
QString DatedBackupName(const QString& path, const QDateTime& now);
// The class's files beside the main text file: "<folder>/<SafeFileName(class)>.txt" (and ".ini").
QString ClassEntryListFile(const QString& textFile, const QString& className, const QString& extension);

// The files one save wrote, in upload order: main text, main ini, then per class its text and ini.
struct EntryListFiles {
  QStringList files;
};

// Writes textFile, its ini beside it and the class files. An existing text file and existing class
// ini files are kept as dated ".bak" files first (a rename that fails is ignored). Raises EInOutError
// when a file cannot be written.
EntryListFiles SaveEntryListFiles(const QString& textFile, const ArrayOfCompetitors& cars,
                                  const DynArray<TClassLeader>& classes, const QDateTime& now);
