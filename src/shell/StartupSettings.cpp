/*
 * Works out what the program starts with: which .ini to read, where logs and session databases go,
 * the playback speed, whether it starts offline, which database file to open and the window's
 * bounds. Folder settings pass through SettingsPath and then SettingsFolder, which falls back
 * until a folder can be made; the results land in CurrentSettings(). PrepareStartupDatabase
 * changes the disk by moving a file, and it joins folder and file name without adding a separator,
 * so its folder must end in a slash.
 */
#include "shell/StartupSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "model/ProgramSettings.h"
#include "platform/IniFile.h"
#include "views/core/ReplayPacer.h"
#include "shell/ShellConstants.h"
#include "store/SessionDatabase.h"
#include "utils/ProgramLocation.h"

QString ChooseSettingsFile(const QString& dataFileBase, const QString& programFile) {
  const QString own = ReplaceExtension(dataFileBase, QStringLiteral(".ini"));
  if (QFile::exists(own)) return own;
  if (!programFile.isEmpty() && SettingsBesideProgramAllowed()) {
    const QString beside = ReplaceExtension(programFile, QStringLiteral(".ini"));
    if (QFile::exists(beside)) return beside;
  }
  return own;
}

namespace {

// An empty folder would turn into "/", the root; SettingsFolder passes only names that MakeFolder
// has accepted, and that refuses an empty one.
QString WithSlash(QString folder) {
  if (!folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += u'/';
  return folder;
}

// mkpath also succeeds when the folder already exists, so false means the name is empty or the
// folder cannot be made.
bool MakeFolder(const QString& folder) { return !folder.isEmpty() && QDir().mkpath(folder); }

}  // namespace

// For example " old\logs " with the data folder "/data/" becomes "/data/old/logs".
QString SettingsPath(const QString& configured, const QString& dataFolder) {
  QString path = configured.trimmed();
  if (path.isEmpty()) return path;
  // Settings files come from Windows as well: "\" separates folders there and must not end up in a
  // file's name here.
  path.replace(u'\\', u'/');
  // An absolute path stays as written (the settings file is saved back byte for byte).
  if (QDir::isRelativePath(path) && !dataFolder.isEmpty()) path = QDir(dataFolder).filePath(path);
  return path;
}

QString SettingsFolder(const QString& configured, const QString& fallback, const QString& dataFolder) {
  const QString folder = SettingsPath(configured, dataFolder);
  if (!folder.isEmpty() && MakeFolder(folder)) return WithSlash(folder);
  if (MakeFolder(fallback)) return WithSlash(fallback);
  // The last resort is returned as it came, neither created nor given a slash, so dataFolder must
  // already end in one. ReadLogAndDatabaseFolders relies on the same when it appends "Logfiles/".
  return dataFolder;
}

void ReadLogAndDatabaseFolders(const IniFile& ini, const QString& dataFolder) {
  CurrentSettings().LogPath = SettingsFolder(ini.ReadString(QStringLiteral("Log"), QStringLiteral("Path")),
                                             dataFolder + QStringLiteral("Logfiles/"), dataFolder);
  CurrentSettings().DatabaseFolder = SettingsFolder(ini.ReadString(QStringLiteral("Database"), QStringLiteral("Path")),
                                                    dataFolder + QStringLiteral("Databases/"), dataFolder);
}

double ReadPlaybackSpeed(const IniFile& ini) {
  return CorrectedPlaybackSpeed(ini.ReadFloat(QStringLiteral("Playback"), QStringLiteral("Speed"), 1.0));
}

bool StartsOffline(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    const QString upper = argument.toUpper();
    // The whole argument has to match: "-offline" counts, "-offline=1" does not.
    if (upper == u"-OFFLINE" || upper == u"-RIS" || upper == u"-ZID") return true;
  }
  return false;
}

StartupDatabase PrepareStartupDatabase(const QString& databaseFolder, const QString& programFileName) {
  StartupDatabase out;
  const QString current = DefaultSessionDatabaseFile(databaseFolder, programFileName);
  out.FileName = current;
  // With no file of that name there is nothing to keep, and the usual name can be used directly.
  if (!QFile::exists(current)) return out;
  const QString backup = databaseFolder + QLatin1String(kStartupDatabaseBackup);
  if (MoveDatabaseFile(current, backup)) return out;
  // Opening the last session's file with empty tables would lose it: start in a free name instead.
  const QString stem = current.left(current.size() - 4);
  // stem is the name without its four characters ".abs", so for teskaro.abs the tries are
  // teskaro_2.abs, teskaro_3.abs and so on until one is not on disk.
  for (int n = 2;; ++n) {
    const QString candidate = stem + u'_' + QString::number(n) + QStringLiteral(".abs");
    if (!QFile::exists(candidate)) {
      out.FileName = candidate;
      break;
    }
  }
  out.Announcement = QStringLiteral("The last session database ") + current +
                     QStringLiteral(" could not be moved aside; this session uses ") + out.FileName;
  return out;
}

MainStartGeometry StartGeometry(const QRect& workArea) {
  constexpr int kTitleBar = 30;
  MainStartGeometry g;
  // Without a usable work area Normal stays a null rectangle and MapWidth 0.
  if (workArea.isEmpty()) return g;
  // Only the top edge moves: a work area of 1920 x 1040 at 0,0 gives 1920 x 1010 starting at y =
  // 30.
  g.Normal = workArea.adjusted(0, kTitleBar, 0, 0);
  // Multiplying before dividing keeps the integer result: 1366 * 3 / 10 is 409, while 3 / 10 taken
  // first would be 0.
  g.MapWidth = workArea.width() * 3 / 10;
  return g;
}
