// The drain's steps around every packet and the session events they find.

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
#include "feeds/InputDrain.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "shell/FeedDrainer.h"
#include "shell/MainHooks.h"
#include "shell/MainMenus.h"
#include "shell/ReplayRunner.h"
#include "shell/ShellUi.h"
#include "widgets/WindowRegistry.h"
#include "utils/ProgramLocation.h"
#include "store/SessionDatabase.h"
#include "widgets/StringGrid.h"
#include "model/SessionChanges.h"

FeedDrainer::FeedDrainer(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, MainGrids& grids,
                         ModelNotifier& notifier, TRMON& decoder, InputDrain& drain, ReplayRunner& replay,
                         StringGrid& liveSections, Hooks hooks)
    : session_(session),
      ui_(ui),
      menus_(menus),
      windows_(windows),
      grids_(grids),
      notifier_(notifier),
      decoder_(decoder),
      drain_(drain),
      replay_(replay),
      liveSections_(liveSections),
      hooks_(std::move(hooks)) {}

FeedDrainer::~FeedDrainer() {
  drain_.Leave(*this);
  decoder_.BeforeNewRun = nullptr;
}

int32_t FeedDrainer::SectionSum() const {
  return session_.TrackData.TrackSectionCount + session_.TrackData.SpeedTrapCount;
}

void FeedDrainer::Wire() {
  mnuAutoTemplate = menus_.Item(QStringLiteral("mnuAutoTemplate"));
  mnuMonitorSteering = menus_.Item(QStringLiteral("mnuMonitorSteering"));
  // A new run clears the model as its run record is decoded: the session that ended is saved first.
  decoder_.BeforeNewRun = [this] {
    hooks_.saveSessionFiles();
    FinishedSessionSaved = true;
  };
  drain_.Listen(*this);
}

void FeedDrainer::NewSession() {
  SessionClosed = false;
  FinishedSessionSaved = false;
  hooks_.clearWindows();
  // Clearing empties the list: the news of the new session goes in after it.
  if (!newSessionAnnouncement_.isEmpty()) hooks_.announce(newSessionAnnouncement_);
  newSessionAnnouncement_.clear();
}

bool FeedDrainer::ResetDatabase() {
  // The start-up file is reopened empty in place of the drain's own emptying of the tables.
  ResetStartupDatabase();
  return true;
}

void FeedDrainer::ResetStartupDatabase() {
  if (!CurrentSettings().DatabaseEnabled || StartupDatabaseFile.isEmpty()) return;
  try {
    drain_.SwitchDatabase([this] { OpenSessionDatabase(session_, StartupDatabaseFile, true); });
  } catch (const std::exception& error) {
    hooks_.announce(QStringLiteral("Cannot open the session database: ") + QString::fromUtf8(error.what()));
  }
}

void FeedDrainer::DrainStarted() {
  snapshot_.SessionCode = session_.LiveSessionInfo.SessionCode;
  snapshot_.FeedRunNr = session_.LiveSessionInfo.FeedRunNr;
  snapshot_.RunType = session_.LiveSessionInfo.RunType;
  snapshot_.IsOval = session_.TrackData.IsOval;
  snapshot_.LastTrackRecord = session_.TrackData.LastTrackRecord;
  snapshot_.FlagStatus = session_.LiveSessionInfo.FlagStatus;
  snapshot_.SectionSum = SectionSum();
  snapshot_.Classes = session_.ClassLeaders.Length();
  newSessionMark_ = false;
}

bool FeedDrainer::ConfirmNewSession(bool newRun) {
  const QString announcement = ClearDataAnnouncement(hooks_.now().time());
  if (newRun && replay_.ReplayLoaded()) {
    if (replay_.ReplayPlaying()) replay_.ClickPlay();
    if (!menus_.Options().IgnoreNewSessionPrompt) {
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
    if (SessionWentCold(snapshot_.FlagStatus, session_.LiveSessionInfo.FlagStatus) && !SessionClosed) {
      if (LiveFeed* feed = hooks_.feed())
        feed->Input().WriteLogMarker(
            SessionFinishedMarker(session_.LiveSessionInfo.EventName, session_.LiveSessionInfo.RunName,
                                  session_.LiveSessionInfo.SessionCode, snapshot_.FlagStatus, hooks_.now()));
      snapshot_.FlagStatus = session_.LiveSessionInfo.FlagStatus;
      hooks_.closeSession(false);
    }
    // The input thread opens the new run's log itself when it sees the run change (LiveFeed).
  }
  newSessionAnnouncement_ = announcement;
  return true;
}

bool FeedDrainer::AfterPacket(const RmonResult& record) {
  // Whether a step may have written a car: a template, a track definition, a closed session, a
  // replay resumed. The windows that hear the crossings, the caution and the announcements only
  // read the model.
  bool carsChanged = false;
  // Automatic template
  if (mnuAutoTemplate->isChecked() && AutoTemplateChanged(session_.LiveSessionInfo.RunType, snapshot_.RunType,
                                                          session_.TrackData.IsOval, snapshot_.IsOval)) {
    if (session_.TrackData.IsOval) {
      if (session_.LiveSessionInfo.Series == u"PRO") session_.LiveSessionInfo.RunLaps = 2;
      if (session_.LiveSessionInfo.Series == u"INDY") session_.LiveSessionInfo.RunLaps = 4;
    }
    const QString name = AutoTemplateItem(session_.LiveSessionInfo.RunType, session_.TrackData.IsOval);
    if (QAction* item = name.isEmpty() ? nullptr : menus_.Item(name); item && !item->isChecked()) {
      hooks_.loadTemplate(item);
      carsChanged = true;
    }
  }
  snapshot_.SessionCode = session_.LiveSessionInfo.SessionCode;
  snapshot_.FeedRunNr = session_.LiveSessionInfo.FeedRunNr;
  snapshot_.RunType = session_.LiveSessionInfo.RunType;
  snapshot_.IsOval = session_.TrackData.IsOval;
  // Track definition. The shell adapts its own grids and database; the windows hear the new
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
    } catch (const std::exception& error) {
      hooks_.setCaption(QStringLiteral("Error in UpdateTrackDefintion"));
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error in UpdateTrackDefinition: ") +
                                               QString::fromUtf8(error.what()));
    }
    emit notifier_.TrackDefinitionChanged();
  }
  // A new track record in a cold session re-bases the map on the record's control lines.
  if (record.What == RmonEvent::TrackRecord && windows_.Find<TrackMapPeer>() &&
      TrackRecordValidatesMap(session_.LiveSessionInfo.FlagStatus, session_.LiveSessionInfo.SessionStatus,
                              CurrentSettings().MapFileName)) {
    QString controlLine, pitControlLine;
    if (TrackRecordControlLines(session_.TrackData.LastTrackRecord, controlLine, pitControlLine)) {
      windows_.Find<TrackMapPeer>()->ValidateTrack(controlLine, pitControlLine);
      carsChanged = true;
    }
  }
  // Caution freeze
  const QString status = session_.LiveSessionInfo.FlagStatus;
  if (CautionBegins(status, session_.LiveSessionInfo.RunType, snapshot_.FlagStatus,
                    session_.TrackAndPitOrder.Length())) {
    snapshot_.FlagStatus = status;
    emit notifier_.CautionBegan();
  }
  if (!GreenOrYellowSeen && (status.startsWith(u'G') || status.startsWith(u'Y'))) GreenOrYellowSeen = true;
  // Checkered to green while the between-sessions log is written
  if (snapshot_.FlagStatus == u"K" &&
      CheckeredToGreen(hooks_.rawLogFileName().contains(QLatin1String(kLogFileTitle)), snapshot_.FlagStatus, status)) {
    carsChanged = true;
    hooks_.closeSession(false);
    if (LiveFeed* feed = hooks_.feed()) feed->Input().NewSession(CurrentLogSessionFields(session_));
  }
  if (status.startsWith(u'G') || status.startsWith(u'Y')) SessionClosed = false;
  // The session went cold
  if (SessionWentCold(snapshot_.FlagStatus, status) && !SessionClosed) {
    if (LiveFeed* feed = hooks_.feed())
      feed->Input().WriteLogMarker(
          SessionFinishedMarker(session_.LiveSessionInfo.EventName, session_.LiveSessionInfo.RunName,
                                session_.LiveSessionInfo.SessionCode, snapshot_.FlagStatus, hooks_.now()));
    snapshot_.FlagStatus = status;
    carsChanged = true;
    hooks_.closeSession(false);
  }
  if (!status.isEmpty() && status != snapshot_.FlagStatus && !status.startsWith(u'Y')) snapshot_.FlagStatus = status;
  // Follow-up of what the record did, to the car and the line the decoder found
  const bool fastReplay = replay_.ReplayLoaded() && replay_.PlaybackSpeed == 99;
  switch (record.What) {
    case RmonEvent::Nothing:
    case RmonEvent::Start: StatusMessage(); break;
    case RmonEvent::Ranks:
      hooks_.crossing(-1, -1);
      StatusMessage();
      break;
    case RmonEvent::Standing:
      // A lead change and a word about the feed come with standings too.
      StatusMessage();
      if (fastReplay) break;
      if (session_.LiveCompetitors.InRange(record.Car)) {
        const TCompetitorInfo& car = session_.LiveCompetitors[record.Car];
        Changes(session_).StandingReported(record.Car);
        if (const SpreadsheetLapsService* spreadsheet = windows_.Find<SpreadsheetLapsService>()) {
          const bool teamCar = !session_.TeamCarInfo.Number.isEmpty() && car.Number == session_.TeamCarInfo.Number;
          const bool ahead = spreadsheet->GapAhead() && car.ClassNr == session_.TeamCarInfo.ClassNr &&
                             car.ClassRank == session_.TeamCarInfo.ClassRank + 1;
          if (teamCar || ahead) Changes(session_).CarChanged(record.Car, ModelChange::TeamCarNewLap);
        }
      }
      break;
    case RmonEvent::Crossing:
      StatusMessage();
      if (!fastReplay && session_.LiveCompetitors.InRange(record.Car)) {
        Changes(session_).CarReported(record.Car);
        // The running order freezes at the pit-in and blend lines here, with the orders as this
        // crossing left them; the crossing itself was announced by the decoder (Changes()).
        hooks_.crossing(record.Car, record.Line);
      }
      if (mnuMonitorSteering->isChecked() && !TextAfterArrow(session_.FeedErrorText).isEmpty() &&
          !hooks_.announced(session_.FeedErrorText)) {
        hooks_.announce(session_.FeedErrorText);
        hooks_.showBanner(session_.FeedErrorText);
      }
      session_.FeedErrorText.clear();
      break;
    default: break;
  }
  if (resumeReplayAfterClear_) {
    resumeReplayAfterClear_ = false;
    carsChanged = true;
    if (!replay_.ReplayPlaying()) replay_.ClickPlay();
  }
  return carsChanged;
}

void FeedDrainer::StatusMessage() {
  if (decoder_.StatsMessage.isEmpty()) return;
  hooks_.announce(decoder_.StatsMessage);
  hooks_.showBanner(decoder_.StatsMessage);
}

void FeedDrainer::UpdateTrackDefinition(bool newSession) {
  if (session_.TrackData.LayoutLocked) return;
  if (session_.LiveSessionInfo.SessionCode.isEmpty() && session_.LiveSessionInfo.Series != u"Series")
    session_.LiveSessionInfo.SessionCode = session_.LiveSessionInfo.Series + u'_' + session_.LiveSessionInfo.RunName;
  const bool replay = replay_.ReplayLoaded() || hooks_.remoteVisible();
  const QString code = session_.LiveSessionInfo.SessionCode;
  const int32_t wanted = 2 * session_.TrackData.SectionCount + 20;
  if (!code.isEmpty() && code != u"new" &&
      session_.TrackData.TrackSectionCount + session_.TrackData.SpeedTrapCount > 0 &&
      liveSections_.ColCount() != wanted) {
    liveSections_.SetColCount(wanted);
    if (windows_.Find<TrackMapPeer>()) {
      QString missing;
      if (GetTimeLineIndex(session_, session_.TrackData.LapStartLine, false) < 0) {
        missing = session_.TrackData.LapStartLine;
        hooks_.setCaption(QStringLiteral("Warning: SF Track line (") + missing +
                          QStringLiteral(") not found, changing to default SF. Please check SF settings."));
      }
      if (GetTimeLineIndex(session_, session_.TrackData.LapEndLine, false) < 0) missing = session_.TrackData.LapEndLine;
      session_.TrackData.LapStartLine = QStringLiteral("T1");
      session_.TrackData.LapEndLine = QStringLiteral("P1");
      session_.TrackData.StartFinishLine = QStringLiteral("T1");
      session_.TrackData.InLapSection = QStringLiteral("IL");
      session_.TrackData.OutLapSection = QStringLiteral("OL");
      if (!missing.isEmpty()) {
        windows_.Find<TrackMapPeer>()->SaveTrackDefinition();
        LoadTrackLayout(session_);
        if (SetupPeer* setup = windows_.Find<SetupPeer>(); setup && setup->Visible()) setup->RefreshTrackEditor();
      }
    }
    if (menus_.Options().ResetOnNewSession) {
      liveSections_.SetColCount(std::max(20, 2 * session_.TrackData.SectionCount + 20));
      if (grids_.SetupLiveSectionColumns) grids_.SetupLiveSectionColumns(true);
      if (grids_.SizeLiveSectionColumns) grids_.SizeLiveSectionColumns();
    } else if (grids_.LoadLiveSectionsLayout) {
      grids_.LoadLiveSectionsLayout();
    }
    if (grids_.SetupLiveSectionColumns) grids_.SetupLiveSectionColumns(false);
    hooks_.setCaption(TrackCaption(QLatin1String(kApplicationTitle), session_.TrackData.Venue,
                                   session_.LiveSessionInfo.RunName, code, replay));
  }
  // The session's own database, while the start-up file is still open
  const QString name = CurrentSettings().DatabaseFolder +
                       SessionDatabaseName(session_.TrackData.Venue, session_.LiveSessionInfo.EventName,
                                           session_.LiveSessionInfo.RunName, hooks_.now().date());
  const bool onStartupFile = SessionDatabaseFileName() == StartupDatabaseFile;
  if (CurrentSettings().DatabaseEnabled && onStartupFile) {
    try {
      // A drain's writes so far belong to the start-up file; the rest go to the session's own.
      drain_.SwitchDatabase([&] {
        if (replay && QFile::exists(name))
          OpenSessionDatabase(
              session_,
              CurrentSettings().DatabaseFolder +
                  ReplayDatabaseName(session_.TrackData.Venue, session_.LiveSessionInfo.EventName, code),
              true);
        else
          OpenSessionDatabase(session_, name, newSession);
      });
    } catch (const std::exception& error) {
      hooks_.announce(QStringLiteral("Cannot open the session database ") + name + QStringLiteral(": ") +
                      QString::fromUtf8(error.what()));
    }
  }
  if (!session_.TrackData.SectionsComplete) {
    try {
      SaveSessionTrackInfo(session_);
    } catch (const std::exception& error) {
      // The track is saved again with the next definition; the user may fix the folder meanwhile.
      const QString text = QStringLiteral("Cannot save the session's track: ") + QString::fromUtf8(error.what());
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** ") + text);
      hooks_.announce(text);
    }
  }
  FixMapRequested = true;
}
