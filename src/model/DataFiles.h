#pragma once

// The ini data files of the data folder, read once and kept while the file on disk is unchanged.

#include <memory>

#include <QString>

class IniFile;

// DataFolder + fileName.
QString DataFilePath(const QString& fileName);

// The ini file at `path` (a missing file reads as empty). The same object comes back until the file's
// size or modification time changes, so that creating a field of cars reads each file once.
std::shared_ptr<IniFile> CachedIniFile(const QString& path);

// Writes the file now and keeps the cache in step. On a failure the unsaved changes are dropped and
// the EInOutError is passed on.
void SaveCachedIniFile(IniFile& ini);

// Forgets every kept file (tests; a new data folder).
void ForgetCachedIniFiles();
