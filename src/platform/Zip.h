#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "platform/Errors.h"

// ZIP archives through libzip. Every routine raises EZipError naming the archive and the cause.
class EZipError : public EInOutError {
 public:
  using EInOutError::EInOutError;
};

struct ZipEntry {
  QString name;
  qint64 size;  // uncompressed bytes as the archive declares them
};

// The archive's entries in their stored order, folders included (their names end in "/").
std::vector<ZipEntry> ListZipEntries(const QString& zipPath);

// Writes one entry's bytes to destFile (through a temporary, renamed when whole). The entry is
// found by its exact stored name; destFile is replaced when it exists.
void ExtractZipEntry(const QString& zipPath, const QString& entryName, const QString& destFile);

// A new archive (replacing zipPath) holding each file under its file name, without folders. Two
// files of the same name are refused before anything is written.
void CreateZip(const QString& zipPath, const QStringList& files);
// The same with each file under its own entry name ("logs/race.log"), compressed at the highest level.
void CreateZipEntries(const QString& zipPath, const std::vector<std::pair<QString, QString>>& entries);

// The path inside folder where an entry of this name belongs, or an empty string when the name
// would leave the folder (absolute, a drive, "..", empty, a folder entry). Pure text: no file access.
QString ZipEntryTargetPath(const QString& folder, const QString& entryName);

// Extracts one entry of an archive someone else made into folder and returns the path written.
// A name that would leave folder (also through a linked folder) is refused; an existing file with
// other bytes is never
// overwritten: the entry goes to the first free numbered name ("race (1).log"), and an existing
// file with the same bytes is reused as it is.
// With maxBytes >= 0, an entry that declares more than maxBytes, or more than the folder's disk has
// free, is refused before anything is written.
// replaceExisting: an existing plain file of the target name is replaced (a file the caller knows
// to be its own kind), never a link or a folder.
QString ExtractZipEntrySafely(const QString& zipPath, const QString& entryName, const QString& folder,
                              qint64 maxBytes = -1, bool replaceExisting = false,
                              const QString& targetName = QString());

// The first entry of `candidates` (names of zipPath's entries, in the order to try) that extracts
// safely into folder within maxBytes; empty when none does. The reason each one before it was
// refused is added to `refused`.
QString ExtractFirstSafeEntry(const QString& zipPath, const QStringList& candidates, const QString& folder,
                              qint64 maxBytes, QStringList& refused);

// The numbered variant n of a path: "dir/race.log", 2 -> "dir/race (2).log".
QString NumberedFileName(const QString& path, int n);
