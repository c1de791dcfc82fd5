#pragma once

#include <QString>
#include <functional>

// Where the program keeps its data and settings files, always ending in "/". Empty until
// RegisterProgramLocation runs; unchanged after that.
extern QString DataFolder;
// Full path of a file in DataFolder named like the program file; other files derive from it.
extern QString DataFileBase;

// The data folder the caller chose (--data): DataFolder and DataFileBase (the folder and
// programName) set, and no settings file beside the program ever stands in for the folder's own.
void UseChosenDataFolder(const QString& folder, const QString& programName);
// Why the program cannot keep its files in folder (the folder missing and not creatable, or a test
// file not writable there), as a sentence; empty when it can. diskFull (optional) tells a disk that
// had no room for the test file: a folder that may take the files once room frees.
QString DataFolderWriteProblem(const QString& folder, bool* diskFull = nullptr);
// Whether a settings file beside the program file may stand in while the data folder holds none:
// only when RegisterProgramLocation chose the data folder, never for one the caller chose.
bool SettingsBesideProgramAllowed();

// A file the program writes that belongs beside a file it reads (a track definition beside its map):
// there, unless that folder lies in the program's own folder and not in the data folder (an
// installed program's folder takes no files), then the same name in the data folder's `subfolder`;
// empty when no data folder is set to take it. The data folder's copy starts as a copy of the file
// beside the read one, so keys the program does not write are kept.
QString WrittenFileBeside(const QString& besideRead, const QString& subfolder);
// The file to read for it: the copy the program wrote into the data folder when there is one, else
// the file beside the read one.
QString FileToReadBeside(const QString& besideRead, const QString& subfolder);

// What counts as "this program" for the data folder and the record of installed versions. The real
// values are the defaults; tests point every path into a temporary folder.
struct ProgramIdentity {
  QString ProgramFile;    // default: the running program's file
  QString Version;        // default: the application version as four numbers, "1.2.0.0"
  QString AppDataFolder;  // per-user data root; default: $APPDATA, else the user's data location
  QString RegistryFile;   // record of versions; default: <user config>/Teskaro/registry.ini
};
// The identity in force: the one given to SetProgramIdentity, empty fields filled by defaults.
ProgramIdentity CurrentProgramIdentity();
void SetProgramIdentity(const ProgramIdentity& identity);

// The record of versions is an ini file standing for the per-user registry key of the program:
// one section per version that ever ran (named by its version text) with "FileLocation" (path of
// that version's program file) and "LastUsed" (local date-time of its last start, days since
// 30 December 1899 as a float). The section "Application" holds other settings ("MapPath") and is
// never a version.
inline constexpr const char* kApplicationSubkey = "Application";

// The track maps' folder the record of versions names ([Application] MapPath), else "Maps" beside the
// program; ends in "/".
QString RecordedMapFolder();

// The window that runs the start-up check: message boxes, the Yes/No question and the way the
// program ends after starting an updated copy. Unset parts: messages are logged, questions answered
// No, the copy is started with QProcess and the application asked to quit.
struct ProgramLocationHost {
  std::function<void(const QString& text)> ShowMessage;
  std::function<bool(const QString& text)> Confirm;  // true for Yes
  std::function<bool(const QString& program)> StartProgram;
  std::function<void()> Quit;  // clear the window's close handlers and end the application
};

// Chooses DataFolder and DataFileBase (beside the program; under the user's data folder when the
// program sits in a "Desktop" folder or its folder is not writable), records this version's
// location, and on this version's first start offers to take the place of an older version
// recorded elsewhere. False when start-up must stop (the update was started, or it failed).
bool RegisterProgramLocation(const ProgramLocationHost& host = {});

// Erases every version from the record except "Application", deleting their program files when
// DeleteFiles, but never the running program's own file; then records this version again.
// Always true.
bool ClearVersionRegistry(bool DeleteFiles);

// The four parts of the file's version joined by "."; empty for a file without one. The running
// program answers with its own version; any other file with the version mark built into it (see
// FileVersionMark), so an older copy of the program elsewhere tells its version too.
QString GetFileVersionText(const QString& FileName);

// What a program file carries to name its version: the prefix, the four numbers, a NUL. The
// program keeps one such text in its file; GetFileVersionText finds the first valid one.
inline constexpr const char kFileVersionPrefix[] = "TESKARO-FILE-VERSION=";
