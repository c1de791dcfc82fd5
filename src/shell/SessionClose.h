#pragma once

// A finished session's files: the raw log closed and renamed after the session, the snapshot,
// default lap and CSV saved, and the log zipped and uploaded.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/Ftp.h"

class FeedDrainer;
class LiveFeed;
class MainMenus;
struct Session;
class SessionUi;

class SessionClose {
 public:
  // What the close asks of the main window.
  struct Hooks {
    std::function<FeedDrainer&()> drainer;         // the drain's steps
    std::function<LiveFeed*()> feed;               // the live feed, if any
    std::function<bool()> connected;               // the feed is online
    std::function<SessionUi&()> sessionUi;         // what the store's commands ask
    std::function<void(const QString&)> announce;  // a line in the announcements
    std::function<QString()> programVersion;       // the close marker's version
    std::function<QDateTime()> now;                // the clock of stamps and names
  };
  SessionClose(Session& session, MainMenus& menus, Hooks hooks);

  void CloseSession(bool stampRunName);
  // The session files of CloseSession (snapshot, default lap, CSV) of the session as it stands.
  void SaveSessionFiles();
  // Where CloseSession uploads (the FTP client of the platform); tests replace it.
  std::function<void(const FtpSettings& settings, const QString& localFile, const QString& remoteName)> UploadFile;
  // Zips one log (and the CSV) for the upload; tests may replace it.
  std::function<void(const QString& zipPath, const QStringList& files)> ZipFiles;

 private:
  void UploadSessionLog(const QString& logFile);

  Session& session_;
  MainMenus& menus_;
  Hooks hooks_;
};
