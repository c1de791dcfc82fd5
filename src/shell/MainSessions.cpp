// New and finished sessions: emptying the model and the views, and closing a session's files.

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QThread>

#include "feeds/LiveFeed.h"
#include "model/DefaultLap.h"
#include "model/ModelSettings.h"
#include "platform/IniFile.h"
#include "shell/FileExchange.h"
#include "shell/SessionEvents.h"
#include "shell/ShellConstants.h"
#include "shell/TfrmMain.h"
#include "utils/ProgramLocation.h"
#include "store/CsvExport.h"
#include "store/SessionFiles.h"
#include "widgets/StringGrid.h"
#include "model/SessionChanges.h"

void TfrmMain::ClearData(QObject* sender) {
  // A pass running now finishes on the arrays it started with; the clearing follows at its end.
  if (displayActive_) {
    clearDataPending_ = true;
    return;
  }
  inputBusy_ = true;
  drain_.ClearSessionModel();
  inputBusy_ = false;
  ClearDataWindows(sender);
}

void TfrmMain::ClearDataWindows(QObject* sender) {
  const bool wasActive = displayActive_;
  displayActive_ = true;
  inputBusy_ = true;
  if (Windows.TrackMap) Windows.TrackMap->SuspendDrawing(true);
  sgdSessionResults->SetRowCount(5);
  sgdSessionResults->ClearBelowTitles();
  sgdLiveSections->ClearBelowTitles();
  sgdFastestSplits->ClearBelowTitles();
  if (sender && Windows.TrackMap) Windows.TrackMap->LoadTrackPoints();
  sgdLiveSections->SetRowCount(5);
  if (menus_.Checked(QStringLiteral("mnuResetonNewSession"))) sgdLiveSections->SetColCount(20);
  lstAnnouncements->clear();
  popups_->NewLapCars.clear();
  inputBusy_ = false;
  displayActive_ = wasActive;
  if (Windows.TrackMap) {
    Windows.TrackMap->SuspendDrawing(false);
    Windows.TrackMap->Relayout();
  }
  // Graphs drop their cars, analysis tables their tables, spreadsheets their last laps.
  // What the old session's cars changed means nothing to the new one's.
  Changes().Clear();
  Changes().SessionChanged(ModelChange::Cleared);
  emit notifier_.SessionCleared();
}

void TfrmMain::CloseSession(bool stampRunName) {
  drainer_->SessionClosed = true;
  if (stampRunName)
    session_.LiveSessionInfo.RunName =
        StampedRunName(session_.LiveSessionInfo.RunName, session_.LiveSessionInfo.CurrentDateTime);
  const QString title = QLatin1String(kLogFileTitle);
  const QString closeMarker = CloseSessionMarker(session_.LiveSessionInfo.EventName,
                                                 session_.LiveSessionInfo.SessionCode, title, ProgramVersion, Now());
  const bool online = FeedConnected();
  // 2: the log is written only by the input thread
  if (feed_ && !online) feed_->Input().FinishSessionLog(closeMarker, {}, {}, {});
  // 3: the files of a session a new run has already cleared were saved as it ended
  if (!drainer_->FinishedSessionSaved) SaveSessionFiles();
  if (!online) return;
  // 4: rename the log after the session, start the between-sessions log, upload
  const QDate today = Now().date();
  const QString finalName =
      CurrentSettings().LogPath +
      FinishedSessionLogName(session_.LiveSessionInfo.EventName, session_.LiveSessionInfo.TrackName,
                             session_.LiveSessionInfo.RunName, session_.LiveSessionInfo.Series,
                             session_.LiveSessionInfo.SessionCode, title, today);
  const QString between = CurrentSettings().LogPath + BetweenSessionsLogName(title, today);
  const QString threadId = QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
  const QString intersession = IntersessionMarker(session_.LiveSessionInfo.EventName, session_.LiveSessionInfo.RunName,
                                                  session_.LiveSessionInfo.SessionCode, Now(), threadId);
  const QString finished = feed_->Input().FinishSessionLog(closeMarker, finalName, between, intersession);
  UploadSessionLog(finished == between ? QString() : finished);
}

void TfrmMain::SaveSessionFiles() {
  // Deflated and written on a worker, as at the close: the drain goes on once the model is read.
  try {
    if (SaveSessionStreamInBackground(WindowSessionUi())) drainer_->GreenOrYellowSeen = false;
  } catch (const std::exception&) {}
  WaitForSessionSnapshots();
  try {
    SaveDefaultLap(session_);
  } catch (const std::exception&) {}
  if (menus_.Checked(QStringLiteral("mnuAutoSaveCSV"))) {
    try {
      SaveCSV(WindowSessionUi(), false, menus_.Checked(QStringLiteral("mnuBasicCSV")));
    } catch (const std::exception& error) {
      AddAnnouncement(lstAnnouncements, QStringLiteral("SaveCSV failed: ") + QString::fromUtf8(error.what()));
    }
  }
}

void TfrmMain::UploadSessionLog(const QString& logFile) {
  const QString config = LoggingConfigFile(DataFileBase, DataFolder);
  if (!QFileInfo::exists(config)) {
    AddAnnouncement(lstAnnouncements, QStringLiteral("Logging Config File NOT Found: ") + config);
    return;
  }
  if (logFile.isEmpty() || !ZipFiles) return;
  FtpSettings ftp;
  try {
    const IniFile ini(config);
    ftp = ReadFtpSettings(&ini, UploadVariant::SessionEnd, {});
  } catch (const std::exception&) {
    return;
  }
  const QString& host = ftp.host;
  const QFileInfo log(logFile);
  const QString zip = log.absolutePath() + u'/' + log.completeBaseName() + QStringLiteral(".zip");
  QStringList files{logFile};
  if (menus_.Checked(QStringLiteral("mnuAutoSaveCSV"))) {
    const QString csv = SessionCsvDefaultFileName();
    if (QFileInfo::exists(csv)) files << csv;
  }
  try {
    ZipFiles(zip, files);
  } catch (const std::exception& error) {
    AddAnnouncement(lstAnnouncements,
                    QStringLiteral("File ") + zip + QStringLiteral(" NOT Sent. ") + QString::fromUtf8(error.what()));
    return;
  }
  if (host.isEmpty() || !UploadFile) return;
  const QString remote = ftp.remoteDir + u'/' + QFileInfo(zip).fileName();
  for (int attempt = 1; attempt <= 2; ++attempt) {
    try {
      UploadFile(ftp, zip, QFileInfo(zip).fileName());
      AddAnnouncement(lstAnnouncements,
                      UploadAnnouncement(attempt == 1 ? UploadOutcome::Sent : UploadOutcome::SentOnRetry, zip, host,
                                         remote, Now()));
      return;
    } catch (const std::exception& error) {
      const QString why = QString::fromUtf8(error.what());
      if (why.contains(QStringLiteral("connect"), Qt::CaseInsensitive) ||
          why.contains(QStringLiteral("resolve"), Qt::CaseInsensitive)) {
        AddAnnouncement(lstAnnouncements, UploadAnnouncement(UploadOutcome::NoConnection, zip, host, remote, Now()));
        return;
      }
    }
  }
  AddAnnouncement(lstAnnouncements, UploadAnnouncement(UploadOutcome::Failed, zip, host, remote, Now()));
}
