#pragma once

// How a program starts following sessions from its data folder: what the caller gives the session
// host's start (SessionHost::StartProgram) and what comes of it. The steps and their order are the
// host's; what a program does its own way comes in here.

#include <QString>
#include <functional>
#include <memory>

class IniFile;
class QLockFile;

struct ProgramStart {
  QString Folder;               // the data folder, ending in "/"
  QString SettingsFile;         // the program settings file; empty: the folder's "teskaro.ini"
  bool DatabaseEnabled = true;  // false: no session database is written (--no-db)
  QString TeamCars;             // named by the caller (--team-car): wins over the settings file's
  // The folders the settings file gives for the logs and databases, over the data folder's, which
  // the host sets first.
  std::function<void(const IniFile&)> ReadFolders;
  // The folder of a map file the settings file names without a folder that has it; empty: the data
  // folder's "Maps/".
  std::function<QString(const IniFile&)> MapFolder;
  // The start-up database's file, asked once the folders stand; empty: the folder's "session.abs".
  std::function<QString()> DatabaseFile;
};

struct ProgramStarted {
  // Another copy holds the folder: the start stopped there, nothing was read or opened.
  bool Refused = false;
  // Why the folder is not held: refused, or its lock file could not be made (the start went on).
  QString FolderProblem;
  std::shared_ptr<QLockFile> FolderLock;  // held while the program runs
  QString DecoderProblem;                 // the decoder's error log could not be made (it runs)
  QString SettingsProblem;                // the settings file could not be read (start values kept)
  bool DatabaseOpened = false;
};
