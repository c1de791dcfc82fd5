// A finished session's files: the raw log closed and renamed after the session, the snapshot,
// default lap and CSV saved, and the log zipped and uploaded.

#include "shell/SessionClose.h"

#include <QFileInfo>
#include <QThread>
#include <utility>

#include "feeds/LiveFeed.h"
#include "model/DebugLog.h"
#include "model/DefaultLap.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "platform/CaughtFault.h"
#include "platform/IniFile.h"
#include "platform/Zip.h"
#include "shell/FeedDrainer.h"
#include "shell/FileExchange.h"
#include "shell/MainMenus.h"
#include "feeds/SessionEvents.h"
#include "shell/ShellConstants.h"
#include "store/CsvExport.h"
#include "store/SessionDatabase.h"
#include "store/SessionFiles.h"
#include "utils/ProgramLocation.h"

// The two upload steps are public members filled with defaults here. An empty ZipFiles makes
// UploadSessionLog stop before zipping, and an empty UploadFile makes it stop after zipping, with
// the zip left on disk.
SessionClose::SessionClose(Session& session, MainMenus& menus, Hooks hooks)
    : session_(session), menus_(menus), hooks_(std::move(hooks)) {
  ZipFiles = [](const QString& zipPath, const QStringList& files) { CreateZip(zipPath, files); };
  UploadFile = [](const FtpSettings& settings, const QString& localFile, const QString& remoteName) {
    FtpUpload(settings, localFile, remoteName);
  };
}

// Offline, the close marker goes to the input thread, if there is a feed, the session files are
// saved and the method ends. Online, the files are saved first, then the log is renamed, the
// between-sessions log started and the upload tried. The run name is stamped before all this
// because the finished log's name and the intersession marker are built from it.
void SessionClose::CloseSession(bool stampRunName) {
  hooks_.drainer().Follower().SessionClosed = true;
  // Taking the name also empties it, so a later close cannot note its log against this session's
  // database.
  const QString closedDatabase = std::exchange(hooks_.drainer().Follower().ClosedSessionDatabase, QString());
  if (stampRunName)
    session_.LiveSessionInfo.RunName =
        StampedRunName(session_.LiveSessionInfo.RunName, session_.LiveSessionInfo.CurrentDateTime);
  const QString title = QLatin1String(kLogFileTitle);
  const QString closeMarker =
      CloseSessionMarker(session_.LiveSessionInfo.EventName, session_.LiveSessionInfo.SessionCode, title,
                         hooks_.programVersion(), hooks_.now());
  // Asked once, so the whole close follows one path even if the connection changes meanwhile. When
  // this is true, feed() must return a feed, because the online path uses it directly.
  const bool online = hooks_.connected();
  LiveFeed* feed = hooks_.feed();
  // 2: the log is written only by the input thread
  if (feed && !online) feed->Input().FinishSessionLog(closeMarker, {}, {}, {});
  // 3: the files of a session a new run has already cleared were saved as it ended
  if (!hooks_.drainer().FinishedSessionSaved) SaveSessionFiles();
  if (!online) return;
  // 4: rename the log after the session, start the between-sessions log, upload
  const QDate today = hooks_.now().date();
  const QString finalName =
      CurrentSettings().LogPath +
      FinishedSessionLogName(session_.LiveSessionInfo.EventName, session_.LiveSessionInfo.TrackName,
                             session_.LiveSessionInfo.RunName, session_.LiveSessionInfo.Series,
                             session_.LiveSessionInfo.SessionCode, title, today);
  const QString between = CurrentSettings().LogPath + BetweenSessionsLogName(title, today);
  const QString threadId = QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
  const QString intersession = IntersessionMarker(session_.LiveSessionInfo.EventName, session_.LiveSessionInfo.RunName,
                                                  session_.LiveSessionInfo.SessionCode, hooks_.now(), threadId);
  // The returned name decides the rest: when it is empty or equals the between-sessions name,
  // there is no finished log to note or upload.
  const QString finished = feed->Input().FinishSessionLog(closeMarker, finalName, between, intersession);
  // The session's log got its finished name: the way back to the session follows it, beside the
  // file the session was written to (a new run may already have opened the start-up file).
  const QString database = closedDatabase.isEmpty() ? SessionDatabaseFileName() : closedDatabase;
  if (!finished.isEmpty() && finished != between && !database.isEmpty())
    NoteRawLog(database, finished, NotedRawLogShortfall(database));
  // Even with an empty name the call has an effect: a missing config file is still announced
  // before the method stops.
  UploadSessionLog(finished == between ? QString() : finished);
}

// Each save has its own handler, so a snapshot that fails does not cost the default lap or the
// CSV.
void SessionClose::SaveSessionFiles() {
  // Deflated and written on a worker, as at the close: the drain goes on once the model is read.
  try {
    // The flag is cleared just when the save reports true; after false or an exception it keeps
    // its value.
    if (SaveSessionStreamInBackground(session_, hooks_.sessionUi())) hooks_.drainer().GreenOrYellowSeen = false;
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("saving the session"));
    hooks_.announce(QStringLiteral("Cannot save the session: ") + CaughtFaultText());
  }
  WaitForSessionSnapshots();
  try {
    SaveDefaultLap(session_);
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("saving the default lap"));
    hooks_.announce(QStringLiteral("Cannot save the default lap: ") + CaughtFaultText());
  }
  if (menus_.Options().AutoSaveCSV) {
    try {
      SaveCSV(session_, hooks_.sessionUi(), false, menus_.Options().BasicCSV);
    } catch (const std::exception& error) {
      hooks_.announce(QStringLiteral("SaveCSV failed: ") + QString::fromUtf8(error.what()));
    }
  }
}

void SessionClose::UploadSessionLog(const QString& logFile) {
  const QString config = LoggingConfigFile(DataFileBase, DataFolder);
  // Tested before the log name, so the missing config is announced whether or not there is a log
  // to send.
  if (!QFileInfo::exists(config)) {
    hooks_.announce(QStringLiteral("Logging Config File NOT Found: ") + config);
    return;
  }
  if (logFile.isEmpty() || !ZipFiles) return;
  FtpSettings ftp;
  try {
    const IniFile ini(config);
    ftp = ReadFtpSettings(&ini, UploadVariant::SessionEnd, {});
  } catch (const std::exception&) {
    // A config that cannot be read ends the upload without an announcement, and no zip is made.
    return;
  }
  const QString& host = ftp.host;
  const QFileInfo log(logFile);
  // The zip lies beside the log and drops the last suffix alone: "race.heat2.log" gives
  // "race.heat2.zip".
  const QString zip = log.absolutePath() + u'/' + log.completeBaseName() + QStringLiteral(".zip");
  QStringList files{logFile};
  if (menus_.Options().AutoSaveCSV) {
    const QString csv = SessionCsvDefaultFileName(session_);
    // The CSV save may have failed earlier, so a file that is not there is left out and the log is
    // still zipped.
    if (QFileInfo::exists(csv)) files << csv;
  }
  try {
    ZipFiles(zip, files);
  } catch (const std::exception& error) {
    hooks_.announce(QStringLiteral("File ") + zip + QStringLiteral(" NOT Sent. ") + QString::fromUtf8(error.what()));
    return;
  }
  // Without a host the zip has been made and stays in the log folder; nothing is announced.
  if (host.isEmpty() || !UploadFile) return;
  // This path is for the announcements. UploadFile gets the bare file name, with the directory in
  // the settings.
  const QString remote = ftp.remoteDir + u'/' + QFileInfo(zip).fileName();
  // At most two tries, with no pause between them. If the first throws "timeout" and the second
  // succeeds, the outcome is SentOnRetry; if both throw such an error, the loop runs out and
  // Failed is announced below.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      UploadFile(ftp, zip, QFileInfo(zip).fileName());
      hooks_.announce(UploadAnnouncement(attempt == 1 ? UploadOutcome::Sent : UploadOutcome::SentOnRetry, zip, host,
                                         remote, hooks_.now()));
      return;
    } catch (const std::exception& error) {
      const QString why = QString::fromUtf8(error.what());
      // The decision rests on the wording of the error: "Connection refused" contains "connect",
      // so it ends the upload on the first try. Changing the texts that UploadFile throws changes
      // what is retried.
      if (why.contains(QStringLiteral("connect"), Qt::CaseInsensitive) ||
          why.contains(QStringLiteral("resolve"), Qt::CaseInsensitive)) {
        hooks_.announce(UploadAnnouncement(UploadOutcome::NoConnection, zip, host, remote, hooks_.now()));
        return;
      }
    }
  }
  hooks_.announce(UploadAnnouncement(UploadOutcome::Failed, zip, host, remote, hooks_.now()));
}
