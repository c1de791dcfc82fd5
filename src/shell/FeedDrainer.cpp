// The main window's steps around every packet and what it shows of the session events.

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
#include "feeds/SessionEvents.h"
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
#include "feeds/SessionHost.h"
#include "store/SessionDatabase.h"
#include "widgets/StringGrid.h"
#include "model/SessionChanges.h"

FeedDrainer::FeedDrainer(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, MainGrids& grids,
                         ModelNotifier& notifier, SessionHost& host, ReplayRunner& replay, StringGrid& liveSections,
                         Hooks hooks)
    : session_(session),
      ui_(ui),
      menus_(menus),
      windows_(windows),
      grids_(grids),
      notifier_(notifier),
      decoder_(host.Decoder()),
      drain_(host.Drain()),
      replay_(replay),
      liveSections_(liveSections),
      hooks_(std::move(hooks)),
      host_(host),
      follower_(host.Follower()) {}

FeedDrainer::~FeedDrainer() {
  drain_.Leave(*this);
  decoder_.BeforeNewRun = nullptr;
}

void FeedDrainer::Wire() {
  follower_.Today = [this] { return hooks_.now().date(); };
  // A new run clears the model as its run record is decoded: the session that ended is saved first.
  decoder_.BeforeNewRun = [this] {
    hooks_.saveSessionFiles();
    FinishedSessionSaved = true;
  };
  // The follower hears each packet first: the events it found are this listener's to show.
  follower_.Join();
  drain_.Listen(*this);
}

void FeedDrainer::NewSession() {
  FinishedSessionSaved = false;
  hooks_.clearWindows();
  // Clearing empties the list: the news of the new session goes in after it.
  if (!newSessionAnnouncement_.isEmpty()) hooks_.announce(newSessionAnnouncement_);
  newSessionAnnouncement_.clear();
  ShowSessionEvents();
}

void FeedDrainer::StartDatabase(const QString& file) {
  host_.StartDatabase(file);
  ShowSessionEvents();
}

void FeedDrainer::DrainStarted() {
  follower_.Replaying = replay_.ReplayLoaded() || hooks_.remoteVisible();
  follower_.BetweenSessionsLog = hooks_.rawLogFileName().contains(QLatin1String(kLogFileTitle));
}

bool FeedDrainer::ConfirmNewSession(bool newRun) {
  const QString announcement = ClearDataAnnouncement(hooks_.now().time());
  if (newRun && replay_.ReplayLoaded()) {
    if (replay_.ReplayPlaying()) replay_.ClickPlay();
    if (!menus_.Options().IgnoreNewSessionPrompt) {
      const QString question = QStringLiteral("New Session Starting (") + session_.LiveSessionInfo.SessionCode +
                               QStringLiteral("), okay to clear previous session (") + follower_.SnapshotSessionCode() +
                               QStringLiteral(")?");
      if (!ui_.ConfirmDefault(question, true)) {
        // The old session stays, the replay stays paused and what was buffered is dropped.
        follower_.RestoreSnapshotSessionCode();
        return false;
      }
    }
    resumeReplayAfterClear_ = true;
    newSessionAnnouncement_ = announcement;
    return true;
  }
  // The follower found the session cold as the new run came: its files are closed first. The
  // input thread opens the new run's log itself when it sees the run change (LiveFeed).
  if (newRun) ShowSessionEvents();
  newSessionAnnouncement_ = announcement;
  return true;
}

void FeedDrainer::WriteFinishedMarker(const QString& oldStatus) {
  if (LiveFeed* feed = hooks_.feed())
    feed->Input().WriteLogMarker(SessionFinishedMarker(session_.LiveSessionInfo.EventName,
                                                       session_.LiveSessionInfo.RunName,
                                                       session_.LiveSessionInfo.SessionCode, oldStatus, hooks_.now()));
}

bool FeedDrainer::ShowSessionEvents() {
  bool carsChanged = false;
  // Taken once: closing the session's files may open another database, which the follower tells anew.
  const QList<SessionEvent> events = follower_.TakePacketEvents();
  for (const SessionEvent& event : events) {
    switch (event.Kind) {
      case SessionEventKind::TemplateDue:
        for (const auto kind : kTemplateKinds) {
          if (event.Text != QLatin1String(DisplayOptionItemName(kind)) || menus_.Options().*kind) continue;
          if (QAction* item = menus_.Item(event.Text)) {
            hooks_.loadTemplate(item);
            carsChanged = true;
          }
        }
        break;
      case SessionEventKind::TrackLinesReset:
        if (!event.Text.isEmpty()) {
          const QString warning = QStringLiteral("Warning: SF Track line (") + event.Text +
                                  QStringLiteral(") not found, changing to default SF. Please check SF settings.");
          hooks_.setCaption(warning);
          hooks_.announce(warning);
        }
        // The map's file keeps the lines the layout now has.
        if (TrackMapPeer* map = windows_.Find<TrackMapPeer>()) map->SaveTrackDefinition();
        if (SetupPeer* setup = windows_.Find<SetupPeer>(); setup && setup->Visible()) setup->RefreshTrackEditor();
        break;
      case SessionEventKind::TrackDefinitionFailed:
        hooks_.setCaption(QStringLiteral("Error in UpdateTrackDefintion"));
        break;
      case SessionEventKind::TrackDefinition:
        // The windows hear the new definition and follow it themselves (the main map re-lays, the
        // scoreboards repaint, an open track editor shows it), also when taking it failed.
        try {
          ShowTrackDefinition();
        } catch (const std::exception& error) {
          hooks_.setCaption(QStringLiteral("Error in UpdateTrackDefintion"));
          CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error in UpdateTrackDefinition: ") +
                                                   QString::fromUtf8(error.what()));
        }
        FixMapRequested = true;
        emit notifier_.TrackDefinitionChanged();
        break;
      case SessionEventKind::DatabaseFailed:
        hooks_.announce(QStringLiteral("Cannot open the session database ") + event.Text);
        break;
      case SessionEventKind::TrackInfoNotSaved:
        hooks_.announce(QStringLiteral("Cannot save the session's track: ") + event.Text);
        break;
      case SessionEventKind::CautionBegan: emit notifier_.CautionBegan(); break;
      case SessionEventKind::CheckeredToGreen:
        carsChanged = true;
        hooks_.closeSession(false);
        if (LiveFeed* feed = hooks_.feed()) feed->Input().NewSession(CurrentLogSessionFields(session_));
        break;
      case SessionEventKind::WentCold:
        carsChanged = true;
        WriteFinishedMarker(event.Text);
        hooks_.closeSession(false);
        break;
      case SessionEventKind::DatabaseOpened: break;
    }
  }
  return carsChanged;
}

bool FeedDrainer::AfterPacket(const RmonResult& record) {
  // Whether a step may have written a car: a template, a track definition, a closed session, a
  // replay resumed. The windows that hear the crossings, the caution and the announcements only
  // read the model.
  bool carsChanged = ShowSessionEvents();
  // The lap lines a cold session's track record moved: the main map re-bases its outline on them.
  if (const std::optional<TrackLinesMove> move = follower_.TakeLinesMove()) {
    if (TrackMapPeer* map = windows_.Find<TrackMapPeer>()) map->RebaseOutlines(*move);
    carsChanged = true;
  }
  const QString& status = session_.LiveSessionInfo.FlagStatus;
  if (!GreenOrYellowSeen && (status.startsWith(u'G') || status.startsWith(u'Y'))) GreenOrYellowSeen = true;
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
      if (!fastReplay && session_.LiveCompetitors.InRange(record.Car)) Changes(session_).StandingReported(record.Car);
      break;
    case RmonEvent::Crossing:
      StatusMessage();
      if (!fastReplay && session_.LiveCompetitors.InRange(record.Car)) {
        Changes(session_).CarReported(record.Car);
        // The running order freezes at the pit-in and blend lines here, with the orders as this
        // crossing left them; the crossing itself was announced by the decoder (Changes()).
        hooks_.crossing(record.Car, record.Line);
      }
      // The host took the crossing's complaints out of the session before this listener heard it.
      if (const QString& complaints = host_.CrossingComplaints();
          menus_.Options().MonitorSteering && !TextAfterArrow(complaints).isEmpty() && !hooks_.announced(complaints)) {
        hooks_.announce(complaints);
        hooks_.showBanner(complaints);
      }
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
  follower_.Replaying = replay_.ReplayLoaded() || hooks_.remoteVisible();
  follower_.UpdateTrackDefinition(newSession);
  ShowSessionEvents();
  ShowTrackDefinition();
  FixMapRequested = true;
}

void FeedDrainer::ShowTrackDefinition() {
  if (session_.TrackData.LayoutLocked) return;
  const bool replay = replay_.ReplayLoaded() || hooks_.remoteVisible();
  const QString code = session_.LiveSessionInfo.SessionCode;
  const int32_t wanted = 2 * session_.TrackData.SectionCount + 20;
  if (code.isEmpty() || code == u"new" ||
      session_.TrackData.TrackSectionCount + session_.TrackData.SpeedTrapCount <= 0 ||
      liveSections_.ColCount() == wanted)
    return;
  liveSections_.SetColCount(wanted);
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
