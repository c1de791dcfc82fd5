#pragma once

// What the start-up reads and prepares before the window is shown: the settings file to use, the
// folders with their fallbacks, the playback speed, the team-car list, the heat map, and the fresh
// start-up session database. Window-free.

#include <QRect>
#include <QString>
#include <QStringList>

#include "model/SessionRecords.h"

class IniFile;

// DataFileBase with ".ini" when it exists, else the program file's ".ini" when that exists and the
// data folder is not one the caller chose (SettingsBesideProgramAllowed), else DataFileBase with
// ".ini" (a new file).
QString ChooseSettingsFile(const QString& dataFileBase, const QString& programFile);

// A path from the settings file: trimmed, "\" read as "/", and a relative one taken inside the data
// folder (not the working folder of whoever started the program). Empty stays empty.
QString SettingsPath(const QString& configured, const QString& dataFolder);
// A folder from the settings: the configured one (SettingsPath, created when missing) with a
// trailing "/", else fallback (created when missing), else the data folder.
QString SettingsFolder(const QString& configured, const QString& fallback, const QString& dataFolder);

// The logs' and the session databases' folders the settings file gives ([Log] Path, [Database]
// Path), else the data folder's "Logfiles/" and "Databases/": into the program settings.
void ReadLogAndDatabaseFolders(const IniFile& ini, const QString& dataFolder);

// [Playback] Speed; 0 or less is 1.
double ReadPlaybackSpeed(const IniFile& ini);

// Any argument (the program path included) equal, upper-cased, to "-OFFLINE", "-RIS" or "-ZID".
bool StartsOffline(const QStringList& arguments);

// Makes room for a fresh start-up database: the last one (programFile with ".abs" in folder) becomes
// "lastdatabase.abs", the older copy of that name going. When the last one cannot be moved away it
// is kept and a free name beside it is given instead, so its session is never emptied.
struct StartupDatabase {
  QString FileName;      // the file to open with empty tables
  QString Announcement;  // empty when all went as usual
};
StartupDatabase PrepareStartupDatabase(const QString& databaseFolder, const QString& programFileName);

// The main window at start: its normal bounds fill the work area of its screen below the title bar
// (it then shows maximised), and the map panel beside the results takes three tenths of the width.
struct MainStartGeometry {
  QRect Normal;
  int32_t MapWidth = 0;
};
MainStartGeometry StartGeometry(const QRect& workArea);
