// The feed drain's window steps and the session events around every packet.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMutexLocker>

#include "feeds/LiveFeed.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RelayServer.h"
#include "feeds/RmonDecoder.h"
#include "model/DefaultLap.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/TrackLayout.h"
#include "shell/MainCaption.h"
#include "shell/SessionEvents.h"
#include "shell/ShellConstants.h"
#include "shell/TfrmMain.h"
#include "utils/ProgramLocation.h"
#include "store/SessionDatabase.h"
#include "views/TfrmReplayRemote.h"
#include "widgets/StringGrid.h"
#include "model/SessionChanges.h"

namespace {

int32_t SectionSum() {
  return CurrentSession().TrackData.TrackSectionCount + CurrentSession().TrackData.SpeedTrapCount;
}

qsizetype BufferedBytes() {
  QMutexLocker locker(&TheRawFeed().Lock);
  return TheRawFeed().Buffer.size();
}

}  // namespace

void TfrmMain::WireDrain() {
  drain_.OnDrainStart = [this] { TakeSnapshot(); };
  drain_.ConfirmNewSession = [this] { return ConfirmNewSessionStep(); };
  // A new run clears the model as its run record is decoded: the session that ended is saved first.
  decoder_->BeforeNewRun = [this] {
    SaveSessionFiles();
    finishedSessionSaved_ = true;
  };
  drain_.OnNewSession = [this] {
    sessionClosed_ = false;
    finishedSessionSaved_ = false;
    ClearDataWindows(QApplication::instance());
    // Clearing empties the list: the news of the new session goes in after it.
    if (!newSessionAnnouncement_.isEmpty()) AddAnnouncement(lstAnnouncements, newSessionAnnouncement_);
    newSessionAnnouncement_.clear();
  };
  drain_.OnPacket = [this](const RmonResult& record) { return AfterPacket(record); };
  drain_.OnDrainEnd = [this] { AfterDrain(); };
  drain_.OnClassesChanged = [this] { ClassesChangedStep(); };
  drain_.ResetDatabase = [this] { ResetStartupDatabase(); };
}

void TfrmMain::ResetStartupDatabase() {
  if (!DatabaseEnabled || StartupDatabaseFile.isEmpty()) return;
  try {
    drain_.SwitchDatabase([this] { OpenSessionDatabase(StartupDatabaseFile, true); });
  } catch (const std::exception& error) {
    AddAnnouncement(lstAnnouncements,
                    QStringLiteral("Cannot open the session database: ") + QString::fromUtf8(error.what()));
  }
}

void TfrmMain::ProcessInputTimer() {
  if (BufferedBytes() <= 5 || InputBusy()) return;
  try {
    // The worker-thread mode stays off (see toggleMenuItem): the drain runs here.
    ProcessInputBuffer();
  } catch (...) {
    // The timer keeps running whatever one drain met.
  }
}

void TfrmMain::ProcessInputBuffer() {
  if (InputBusy()) return;
  ranksChanged_ = false;
  const int32_t packets = decoder_ ? decoder_->incount : 0;
  if (feed_)
    feed_->DrainNow();
  else
    drain_.DrainRawFeed();
  // Stations asking for the session after this drain get a snapshot of the new state.
  if (relay_ && decoder_ && decoder_->incount != packets) relay_->ModelChanged();
}

void TfrmMain::TakeSnapshot() {
  snapshot_.SessionCode = session_.LiveSessionInfo.SessionCode;
  snapshot_.FeedRunNr = session_.LiveSessionInfo.FeedRunNr;
  snapshot_.RunType = session_.LiveSessionInfo.RunType;
  snapshot_.IsOval = session_.TrackData.IsOval;
  snapshot_.LastTrackRecord = session_.TrackData.LastTrackRecord;
  snapshot_.FlagStatus = session_.LiveSessionInfo.FlagStatus;
  snapshot_.SectionSum = SectionSum();
  snapshot_.Classes = session_.ClassLeaders.Length();
  snapshot_.NewRuns = decoder_ ? decoder_->NewRuns : 0;
  newSessionMark_ = false;
}

bool TfrmMain::ConfirmNewSessionStep() {
  // The run number tells most new sessions; the decoder also starts one for the next group's run 95.
  const bool newRun = IsNewRun(snapshot_.FeedRunNr, session_.LiveSessionInfo.FeedRunNr) ||
                      (decoder_ && decoder_->NewRuns != snapshot_.NewRuns);
  if (decoder_) snapshot_.NewRuns = decoder_->NewRuns;
  const QString announcement = ClearDataAnnouncement(Now().time());
  if (newRun && ReplayLoaded()) {
    if (ReplayPlaying()) ClickPlay();
    if (!menus_.Checked(QStringLiteral("mnuIgnoreNewSessionPrompt"))) {
      const QString question = QStringLiteral("New Session Starting (") + session_.LiveSessionInfo.SessionCode +
                               QStringLiteral("), okay to clear previous session (") + snapshot_.SessionCode +
                               QStringLiteral(")?");
      if (!ui_.ConfirmDefault(question, true)) {
        // The old session stays, the replay stays paused and what was buffered is dropped.
        session_.LiveSessionInfo.SessionCode = snapshot_.SessionCode;
        return false;
      }
    }
    newSessionMark_ = true;
    resumeReplayAfterClear_ = true;
    newSessionAnnouncement_ = announcement;
    return true;
  }
  if (newRun) {
    newSessionMark_ = true;
    if (SessionWentCold(snapshot_.FlagStatus, session_.LiveSessionInfo.FlagStatus) && !sessionClosed_) {
      if (feed_)
        feed_->Input().WriteLogMarker(
            SessionFinishedMarker(session_.LiveSessionInfo.EventName, session_.LiveSessionInfo.RunName,
                                  session_.LiveSessionInfo.SessionCode, snapshot_.FlagStatus, Now()));
      snapshot_.FlagStatus = session_.LiveSessionInfo.FlagStatus;
      CloseSession(false);
    }
    // The input thread opens the new run's log itself when it sees the run change (LiveFeed).
  }
  newSessionAnnouncement_ = announcement;
  return true;
}

bool TfrmMain::AfterPacket(const RmonResult& record) {
  // Whether a step may have written a car: a template, a track definition, a closed session, a
  // replay resumed. The windows that hear the crossings, the caution and the announcements only
  // read the model.
  bool carsChanged = false;
  // 4: automatic template
  if (mnuAutoTemplate->isChecked() && AutoTemplateChanged(session_.LiveSessionInfo.RunType, snapshot_.RunType,
                                                          session_.TrackData.IsOval, snapshot_.IsOval)) {
    if (session_.TrackData.IsOval) {
      if (session_.LiveSessionInfo.Series == u"PRO") session_.LiveSessionInfo.RunLaps = 2;
      if (session_.LiveSessionInfo.Series == u"INDY") session_.LiveSessionInfo.RunLaps = 4;
    }
    const QString name = AutoTemplateItem(session_.LiveSessionInfo.RunType, session_.TrackData.IsOval);
    if (QAction* item = name.isEmpty() ? nullptr : Item(name); item && !item->isChecked()) {
      LoadTemplate(item);
      carsChanged = true;
    }
  }
  // 5
  snapshot_.SessionCode = session_.LiveSessionInfo.SessionCode;
  snapshot_.FeedRunNr = session_.LiveSessionInfo.FeedRunNr;
  snapshot_.RunType = session_.LiveSessionInfo.RunType;
  snapshot_.IsOval = session_.TrackData.IsOval;
  // 6: track definition. The shell adapts its own grids and database; the windows hear the new
  // definition and follow it themselves (the main map re-lays, the scoreboards repaint, an open
  // track editor shows it), also when the shell's part failed.
  if (session_.TrackData.LastTrackRecord != snapshot_.LastTrackRecord &&
      !session_.LiveSessionInfo.EventName.isEmpty() &&
      (SectionSum() != snapshot_.SectionSum || !session_.TrackData.SectionsComplete)) {
    carsChanged = true;
    try {
      UpdateTrackDefinition(newSessionMark_);
      snapshot_.LastTrackRecord = session_.TrackData.LastTrackRecord;
      snapshot_.SectionSum = SectionSum();
    } catch (const std::exception&) {
      SetCaption(QStringLiteral("Error in UpdateTrackDefintion"));
      DebugLogFile.WriteLine(QStringLiteral("*** Error in UpdateTrackDefinition"));
    }
    emit notifier_.TrackDefinitionChanged();
  }
  // A new track record in a cold session re-bases the map on the record's control lines.
  if (record.What == RmonEvent::TrackRecord && Windows.TrackMap &&
      TrackRecordValidatesMap(session_.LiveSessionInfo.FlagStatus, session_.LiveSessionInfo.SessionStatus,
                              MapFileName)) {
    QString controlLine, pitControlLine;
    if (TrackRecordControlLines(session_.TrackData.LastTrackRecord, controlLine, pitControlLine)) {
      Windows.TrackMap->ValidateTrack(controlLine, pitControlLine);
      carsChanged = true;
    }
  }
  // 7: caution freeze
  const QString status = session_.LiveSessionInfo.FlagStatus;
  if (CautionBegins(status, session_.LiveSessionInfo.RunType, snapshot_.FlagStatus,
                    session_.TrackAndPitOrder.Length())) {
    snapshot_.FlagStatus = status;
    emit notifier_.CautionBegan();
  }
  // 8
  if (!GreenOrYellowSeen && (status.startsWith(u'G') || status.startsWith(u'Y'))) GreenOrYellowSeen = true;
  // 9: checkered to green while the between-sessions log is written
  if (snapshot_.FlagStatus == u"K" &&
      CheckeredToGreen(RawLogFileName().contains(QLatin1String(kLogFileTitle)), snapshot_.FlagStatus, status)) {
    carsChanged = true;
    CloseSession(false);
    if (feed_) feed_->Input().NewSession(CurrentLogSessionFields(CurrentSession()));
  }
  if (status.startsWith(u'G') || status.startsWith(u'Y')) sessionClosed_ = false;
  // 10: the session went cold
  if (SessionWentCold(snapshot_.FlagStatus, status) && !sessionClosed_) {
    if (feed_)
      feed_->Input().WriteLogMarker(
          SessionFinishedMarker(session_.LiveSessionInfo.EventName, session_.LiveSessionInfo.RunName,
                                session_.LiveSessionInfo.SessionCode, snapshot_.FlagStatus, Now()));
    snapshot_.FlagStatus = status;
    carsChanged = true;
    CloseSession(false);
  }
  if (!status.isEmpty() && status != snapshot_.FlagStatus && !status.startsWith(u'Y')) snapshot_.FlagStatus = status;
  // 11: follow-up of what the record did, to the car and the line the decoder found
  const bool fastReplay = ReplayLoaded() && PlaybackSpeed == 99;
  switch (record.What) {
    case RmonEvent::Nothing: StatusMessage(); break;
    case RmonEvent::Ranks:
      ranksChanged_ = true;
      AnnounceCrossing(-1, -1);
      StatusMessage();
      break;
    case RmonEvent::Standing:
      if (fastReplay) break;
      if (session_.LiveCompetitors.InRange(record.Car)) {
        const TCompetitorInfo& car = session_.LiveCompetitors[record.Car];
        if (!NewLapCars.contains(car.Number)) NewLapCars << car.Number;
        Changes().CarReported(record.Car);
        if (Windows.Spreadsheet) {
          const bool teamCar = !session_.TeamCarInfo.Number.isEmpty() && car.Number == session_.TeamCarInfo.Number;
          const bool ahead = Windows.Spreadsheet->GapAhead() && car.ClassNr == session_.TeamCarInfo.ClassNr &&
                             car.ClassRank == session_.TeamCarInfo.ClassRank + 1;
          if (teamCar || ahead) Changes().CarChanged(record.Car, ModelChange::TeamCarNewLap);
        }
      }
      ranksChanged_ = true;
      break;
    case RmonEvent::Crossing:
      StatusMessage();
      if (!fastReplay && session_.LiveCompetitors.InRange(record.Car)) {
        Changes().CarReported(record.Car);
        // The running order freezes at the pit-in and blend lines here, with the orders as this
        // crossing left them; the crossing itself was announced by the decoder (Changes()).
        AnnounceCrossing(record.Car, record.Line);
      }
      if (mnuMonitorSteering->isChecked() && !TextAfterArrow(session_.FeedErrorText).isEmpty() &&
          lstAnnouncements->findItems(session_.FeedErrorText, Qt::MatchExactly).isEmpty()) {
        AddAnnouncement(lstAnnouncements, session_.FeedErrorText);
        txtAnnouncements->setText(session_.FeedErrorText);
        txtAnnouncements->show();
      }
      session_.FeedErrorText.clear();
      break;
    default: break;
  }
  if (resumeReplayAfterClear_) {
    resumeReplayAfterClear_ = false;
    carsChanged = true;
    if (!ReplayPlaying()) ClickPlay();
  }
  return carsChanged;
}

void TfrmMain::StatusMessage() {
  if (decoder_->StatsMessage.isEmpty()) return;
  AddAnnouncement(lstAnnouncements, decoder_->StatsMessage);
  txtAnnouncements->setText(decoder_->StatsMessage);
  txtAnnouncements->show();
}

void TfrmMain::AfterDrain() {
  // 7, 8, 9: what the drain changed waits in Changes() for the display pass; the lap position
  // lists, which the grids and the crossing windows read, follow the drain's laps at once.
  RebuildLapListsForNewLaps();
  // 10
  if (Windows.Setup && Windows.Setup->Visible()) Windows.Setup->ShowInputCount(decoder_->incount);
}

void TfrmMain::ClassesChangedStep() {
  // A visible CLASS column is widened to the longest class name, so "GTD PRO" is read whole.
  int widest = 0;
  for (int32_t i = 0; i < session_.ClassLeaders.Length(); ++i)
    widest = std::max(widest, sgdSessionResults->fontMetrics().horizontalAdvance(session_.ClassLeaders[i].ClassName));
  for (int c = 0; c < sgdSessionResults->ColCount(); ++c)
    if (sgdSessionResults->Cells(c, 0) == u"CLASS" && sgdSessionResults->ColWidths(c) > 0 &&
        sgdSessionResults->ColWidths(c) < widest + 6)
      sgdSessionResults->SetColWidths(c, widest + 6);
  FillClassesSubMenu(menus_.Menu(QStringLiteral("mnuResultsClasses")));
  FillClassesSubMenu(menus_.Menu(QStringLiteral("mnuLiveSectionsClasses")));
  // The windows with a "Classes" menu rebuild it; the others do nothing.
  for (ToolWindow* window : Windows.AllWindows()) window->RebuildClassMenu();
}

void TfrmMain::InjectCommand(const QString& line) {
  auto& filter = decoder_->InputFilters[kFilterTrackDefinition].Checked;
  const bool kept = filter;
  filter = true;
  QByteArray buffer = line.toLatin1() + "\r\n";
  try {
    decoder_->ProcessInput(buffer);
  } catch (...) {
    filter = kept;
    throw;
  }
  filter = kept;
  emit notifier_.TrackDefinitionChanged();
}

void TfrmMain::UpdateTrackDefinition(bool newSession) {
  if (session_.TrackData.LayoutLocked) return;
  if (session_.LiveSessionInfo.SessionCode.isEmpty() && session_.LiveSessionInfo.Series != u"Series")
    session_.LiveSessionInfo.SessionCode = session_.LiveSessionInfo.Series + u'_' + session_.LiveSessionInfo.RunName;
  const bool replay = ReplayLoaded() || (frmReplayRemote_ && frmReplayRemote_->Visible());
  const QString code = session_.LiveSessionInfo.SessionCode;
  const int32_t wanted = 2 * session_.TrackData.SectionCount + 20;
  if (!code.isEmpty() && code != u"new" &&
      session_.TrackData.TrackSectionCount + session_.TrackData.SpeedTrapCount > 0 &&
      sgdLiveSections->ColCount() != wanted) {
    sgdLiveSections->SetColCount(wanted);
    if (Windows.TrackMap) {
      QString missing;
      if (GetTimeLineIndex(session_.TrackData.LapStartLine, false) < 0) {
        missing = session_.TrackData.LapStartLine;
        SetCaption(QStringLiteral("Warning: SF Track line (") + missing +
                   QStringLiteral(") not found, changing to default SF. Please check SF settings."));
      }
      if (GetTimeLineIndex(session_.TrackData.LapEndLine, false) < 0) missing = session_.TrackData.LapEndLine;
      session_.TrackData.LapStartLine = QStringLiteral("T1");
      session_.TrackData.LapEndLine = QStringLiteral("P1");
      session_.TrackData.StartFinishLine = QStringLiteral("T1");
      session_.TrackData.InLapSection = QStringLiteral("IL");
      session_.TrackData.OutLapSection = QStringLiteral("OL");
      if (!missing.isEmpty()) {
        Windows.TrackMap->SaveTrackDefinition();
        LoadTrackLayout();
        if (Windows.Setup && Windows.Setup->Visible()) Windows.Setup->RefreshTrackEditor();
      }
    }
    if (menus_.Checked(QStringLiteral("mnuResetonNewSession"))) {
      sgdLiveSections->SetColCount(std::max(20, 2 * session_.TrackData.SectionCount + 20));
      if (Grids.SetupLiveSectionColumns) Grids.SetupLiveSectionColumns(true);
      if (Grids.SizeLiveSectionColumns) Grids.SizeLiveSectionColumns();
    } else if (Grids.LoadLiveSectionsLayout) {
      Grids.LoadLiveSectionsLayout();
    }
    if (Grids.SetupLiveSectionColumns) Grids.SetupLiveSectionColumns(false);
    SetCaption(TrackCaption(QLatin1String(kApplicationTitle), session_.TrackData.Venue,
                            session_.LiveSessionInfo.RunName, code, replay));
  }
  // 4: the session's own database, while the start-up file is still open
  const QString name =
      DatabaseFolder + SessionDatabaseName(session_.TrackData.Venue, session_.LiveSessionInfo.EventName,
                                           session_.LiveSessionInfo.RunName, Now().date());
  const bool onStartupFile = SessionDatabaseFileName() == StartupDatabaseFile;
  if (DatabaseEnabled && onStartupFile) {
    try {
      // A drain's writes so far belong to the start-up file; the rest go to the session's own.
      drain_.SwitchDatabase([&] {
        if (replay && QFile::exists(name))
          OpenSessionDatabase(
              DatabaseFolder + ReplayDatabaseName(session_.TrackData.Venue, session_.LiveSessionInfo.EventName, code),
              true);
        else
          OpenSessionDatabase(name, newSession);
      });
    } catch (const std::exception& error) {
      AddAnnouncement(lstAnnouncements, QStringLiteral("Cannot open the session database ") + name +
                                            QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
  }
  // 5
  if (!session_.TrackData.SectionsComplete) {
    try {
      SaveSessionTrackInfo();
    } catch (const std::exception&) {}
  }
  FixMapRequested = true;
}
