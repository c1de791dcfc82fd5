// The display pass, the status pass and the refreshes the drain asks for.

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMutexLocker>

#include "feeds/GetSessionClient.h"
#include "feeds/LiveFeed.h"
#include "feeds/RelayServer.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RmonDecoder.h"
#include "model/BestLaps.h"
#include "model/ClassRanks.h"
#include "model/DisplaySource.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Ranking.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"
#include "model/DebugLog.h"
#include "platform/CaughtFault.h"
#include "platform/RawLogClaim.h"
#include "platform/WriteProblems.h"
#include "store/DatabaseRetry.h"
#include "store/SessionDatabase.h"
#include "shell/MainCaption.h"
#include "shell/ShellConstants.h"
#include "shell/TfrmMain.h"
#include "store/SessionFiles.h"
#include "utils/ProgramLocation.h"
#include "widgets/StringGrid.h"
#include "model/SessionChanges.h"
#include "widgets/WindowPeers.h"

namespace {

qsizetype BufferedBytes() {
  QMutexLocker locker(&TheRawFeed().Lock);
  return TheRawFeed().Buffer.size();
}

// Counts the key, mouse and wheel input of the whole program: what a user did may change what the
// grids show (an option, a column), so the next pass refills them.
class UserInputCounter : public QObject {
 public:
  using QObject::QObject;
  uint64_t Count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::Drop:
      case QEvent::Shortcut: ++Count; break;
      default: break;
    }
    return false;
  }
};

uint64_t UserInputs() {
  static UserInputCounter* counter = nullptr;
  if (!counter && qApp) {
    counter = new UserInputCounter(qApp);
    qApp->installEventFilter(counter);
    QObject::connect(counter, &QObject::destroyed, [] { counter = nullptr; });
  }
  return counter ? counter->Count : 0;
}

}  // namespace

bool TfrmMain::Guarded(const char* step, const std::function<void()>& run) {
  try {
    run();
    return true;
  } catch (...) {
    const QString line =
        QStringLiteral("*** Error in ") + QLatin1String(step) + QStringLiteral(": ") + CaughtFaultText();
    if (line != lastPassFault_) CurrentSettings().DebugLogFile.WriteLine(line);
    lastPassFault_ = line;
    return false;
  }
}

void TfrmMain::triggerUpdateDisplays() {
  if (!isVisible()) {
    tmrDisplay.start();
    return;
  }
  tmrDisplay.stop();
  try {
    if (QAction* replay = Item(QStringLiteral("mnuReplay"))) {
      const QString text = ReplayMenuCaption(replay_->ReplayLoaded(), replay_->ReplayPlaying(),
                                             replay_->ReplayFilePosition(), replay_->ReplayFileSize());
      if (replay->text() != text) replay->setText(text);
    }
    // The one choice of this pass: the live session or the replay moment.
    SelectDisplaySource(session_);
    quietPass_ = NothingNewForPass();
    UpdateDisplays();
    quietPass_ = false;
    if (getSession_ && getSession_->IsActive() && getSession_->SessionSize() > 0) {
      txtAnnouncements->setText(GetSessionBanner(getSession_->BytesReceived(), getSession_->SessionSize(),
                                                 getSessionStart_.msecsTo(Now()) / 1000.0));
      txtAnnouncements->show();
    }
  } catch (...) {
    LogCaughtFault(QStringLiteral("the display pass"));
    displayActive_ = false;
    if (getSession_ && getSession_->IsActive()) inputBusy_ = false;
  }
  // Single-shot, re-armed after the pass: passes never queue up.
  if (!closing_) tmrDisplay.start();
}

void TfrmMain::UpdateDisplays() {
  if (!isVisible() || closing_) return;
  const bool fullSpeed = replay_->PlaybackSpeed == 99 && !finalPass_;
  if (displayActive_) return;
  CaptionState state;
  state.Title = QLatin1String(kApplicationTitle);
  state.Version = ProgramVersion;
  state.Venue = session_.TrackData.Venue;
  state.RunName = session_.LiveSessionInfo.RunName;
  state.SessionCode = session_.LiveSessionInfo.SessionCode;
  state.Metric = session_.LiveSessionInfo.Metric;
  state.FeedSocket = Feed() != nullptr;
  state.FeedConnected = FeedConnected();
  state.FeedAddress = Connection.PrimaryAddr;
  const ZidPeer* zid = Windows.Find<ZidPeer>();
  state.ZidConnected = zid && zid->Connected();
  state.SessionFilter = CurrentSettings().SessionFilter;
  state.TowFilter = CurrentSettings().MainOptions.TowFilter;
  state.TowThreshold = CurrentSettings().TowThreshold;
  state.TimeScale = session_.LiveSessionInfo.TimeScale;
  SetCaption(DisplayCaption(state));
  displayActive_ = true;
  if (Grids.UpdateSessionInfo && !Guarded("UpdateSessionInfo", Grids.UpdateSessionInfo))
    SetCaption(QStringLiteral("Error in UpdateSessionInfo"));
  if (replay_->ReplayLoaded() && fullSpeed) {
    displayActive_ = false;
    return;
  }
  if (!quietPass_) {
    lastFullPass_ = PassMarkNow();
    if (Grids.UpdateScoreboard && !Guarded("UpdateScoreboard", Grids.UpdateScoreboard))
      SetCaption(QStringLiteral("Error in UpdateScoreboard"));
    if (Grids.RefreshLiveSections && !Guarded("RefreshLiveSections", Grids.RefreshLiveSections))
      SetCaption(QStringLiteral("Error in RefreshLiveSections"));
    if (PitWindowsPeer* pits = Windows.Find<PitWindowsPeer>();
        pits && !Guarded("RefreshPitStops", [pits] { pits->RefreshPitStops(); }))
      SetCaption(QStringLiteral("Error in RefreshPitStops"));
  }
  popups_->TakeNewLaps(Changes(session_).Pending());
  if (popups_->NewLapsWaiting() && !Guarded("DisplayTimeCard", [this] { popups_->DisplayTimeCard(); }))
    SetCaption(QStringLiteral("Error in DisplayTimeCard"));
  // Follow-ups: what changed outside a drain (the ZID client, commands) or was left for the pass.
  NotifyChanges();
  emit notifier_.DisplayPass();
  displayActive_ = false;
  if (clearDataPending_) {
    clearDataPending_ = false;
    ClearData(Item(QStringLiteral("mnuNewSession")));
  }
}

void TfrmMain::FinalDisplayPass() {
  if (!isVisible()) return;
  SelectDisplaySource(session_);
  finalPass_ = true;
  quietPass_ = false;
  try {
    UpdateDisplays();
  } catch (...) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error in the final display pass: ") +
                                             CaughtFaultText());
    displayActive_ = false;
  }
  finalPass_ = false;
}

TfrmMain::PassMark TfrmMain::PassMarkNow() const {
  PassMark mark;
  mark.Packets = host_.Decoder().incount;
  mark.UserInputs = UserInputs();
  mark.Feed = Feed() != nullptr;
  mark.Connected = FeedConnected();
  return mark;
}

bool TfrmMain::NothingNewForPass() const {
  // A replay, a session being fetched or the ZID client change the session outside the decoder's
  // count; an unconnected feed's status texts blink every second.
  const ZidPeer* zid = Windows.Find<ZidPeer>();
  if (replay_->ReplayLoaded() || (getSession_ && getSession_->IsActive()) || (zid && zid->Connected())) return false;
  if (Feed() && !FeedConnected()) return false;
  const ModelChanges& pending = Changes(session_).Pending();
  if (pending.Flags != 0 || !pending.Cars.isEmpty() || !pending.CarFields.isEmpty() || !pending.Crossings.isEmpty())
    return false;
  return PassMarkNow() == lastFullPass_;
}

void TfrmMain::tmrStatusTimer() {
  try {
    if (!Display().TeamCars.trimmed().isEmpty())
      if (PostPitPeer* postPit = Windows.Find<PostPitPeer>()) postPit->ShowTeamCarNumber(session_.TeamCarInfo.Number);
    if (const ZidPeer* zid = Windows.Find<ZidPeer>(); zid && zid->Enabled())
      SetCaption(windowTitle() + zid->StateText());
    if (drainer_->FixMapRequested) {
      drainer_->FixMapRequested = false;
      FixMap();
    }
    // A session saved at its end is written on a worker: its failure is told once it is known.
    for (const QString& failure : TakeFinishedSaveFailures()) WindowSessionUi().Announce(failure);
    // A session database the disk refused at its making is made once the disk takes it.
    host_.RetryDatabase();
    ShowWriteReports();
    NoteSessionRawLog();
    if (SetupPeer* setup = Windows.Find<SetupPeer>(); setup && setup->Visible()) {
      QMutexLocker locker(&TheRawFeed().Lock);
      setup->ShowBufferLength(TheRawFeed().Buffer.size());
    }
  } catch (...) {
    LogCaughtFault(QStringLiteral("the status tick"));
    SetCaption(QStringLiteral("error StatusTimer"));
  }
}

void TfrmMain::ShowWriteReports() {
  for (const WriteReport& report : TakeWriteReports()) {
    AddAnnouncement(lstAnnouncements, report.Text);
    // The logs may sit on the same full disk: whatever they still take is kept.
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** ") + report.Text);
    host_.Decoder().WriteErrorLog(QStringLiteral("*** ") + report.Text);
    if (report.Failure) SetCaption(report.Text);
  }
}

void TfrmMain::NoteSessionRawLog() {
  const QString log = feedLink_->RawLogFileName();
  const QString database = SessionDatabaseFileName();
  if (log.isEmpty() || database.isEmpty()) return;
  // A live session is received into the log of the program's title until it closes, and the close
  // notes the log under its finished name: only after the close is that log between sessions.
  if (drainer_->Follower().SessionClosed && QFileInfo(log).fileName().startsWith(QLatin1String(kLogFileTitle))) {
    notedRawLog_.clear();
    return;
  }
  if (log != notedRawLog_) lostBeforeNotedLog_ = RawLogLostBytes();
  // Bytes the log could not keep (a full disk past its wait, a flood past its bound) make it less
  // than the session: its note says so, and a restore takes the database's rows instead.
  const int64_t lost = RawLogLostBytes() - lostBeforeNotedLog_;
  const QString shortfall =
      lost > 0 ? QStringLiteral("it could not keep ") + QString::number(lost) + QStringLiteral(" bytes of the feed")
               : QString();
  if (log == notedRawLog_ && database == notedDatabase_ && shortfall == notedShortfall_) return;
  NoteRawLog(database, log, shortfall);
  notedRawLog_ = log;
  notedDatabase_ = database;
  notedShortfall_ = shortfall;
}

void TfrmMain::FixMap() {
  TrackMapPeer* trackMap = Windows.Find<TrackMapPeer>();
  if (!trackMap) return;
  trackMap->LayoutTrackLabels();
  for (TrackMapPeer* map : Windows.FindAll<TrackMapPeer>())
    if (map) map->LayoutTrackLabels();
}

void TfrmMain::refreshGrids(bool all) {
  host_.RefreshOrders();
  if (Grids.UpdateScoreboard) Guarded("UpdateScoreboard", Grids.UpdateScoreboard);
  if (all) {
    for (int c = 1; c < sgdSessionResults->ColCount(); ++c) {
      int widest = 0;
      for (int r = 0; r < sgdSessionResults->RowCount(); ++r)
        widest = std::max(widest, sgdSessionResults->fontMetrics().horizontalAdvance(sgdSessionResults->Cells(c, r)));
      sgdSessionResults->SetColWidths(c, widest + 10);
    }
  }
  // The open windows hear it: the scoreboards lay out again, the track map recomputes its size.
  emit notifier_.RefreshRequested();
}

void TfrmMain::NotifyChanges() {
  // The lap position lists the lap charts draw are the model's, rebuilt before they hear it.
  RebuildLapListsForNewLaps();
  ModelChanges changes = Changes(session_).Take();
  if (changes.Flags == 0 && changes.Cars.isEmpty()) return;
  if (changes.Has(ModelChange::Classes)) ClassesChangedStep();
  emit notifier_.Changed(changes);
}

void TfrmMain::RebuildLapListsForNewLaps() {
  Guarded("the lap position lists", [this] { host_.FollowLapLists(); });
}

namespace {

ModelChanges Request(uint32_t bits) {
  ModelChanges changes;
  changes.From = ModelChanges::Source::Request;
  changes.Flags = bits;
  return changes;
}

}  // namespace

void TfrmMain::RefreshLapCharts() {
  Guarded("the lap position lists", [this] { host_.FollowLapLists(true); });
  emit notifier_.Changed(Request(ModelChange::LapCharts));
}

void TfrmMain::RefreshBestLapWindows() { emit notifier_.Changed(Request(ModelChange::BestLaps)); }

void TfrmMain::RefreshSplitWindows() { emit notifier_.Changed(Request(ModelChange::Splits)); }

void TfrmMain::AnnounceCrossing(int32_t car, int32_t line) {
  // What must be done at the crossing itself (the running order's freeze) is done now; the windows
  // that follow crossings hear them once, in the display pass. A car's crossing the decoder
  // announced itself; a lap record or a request is told here.
  emit notifier_.CarCrossed(car, line);
  if (car < 0) Changes(session_).SessionChanged(ModelChange::Crossing);
}

void TfrmMain::GetSession() {
  if (!getSession_) {
    getSession_ = std::make_unique<GetSessionClient>();
    getSession_->SetSaveCopyPath(DataFolder + QStringLiteral("instream.bin"));
    getSession_->SetLoader([this](const QByteArray& compressed, QString* error) {
      return LoadCompressedSessionSnapshot(session_, compressed, ui_, error);
    });
    connect(getSession_.get(), &GetSessionClient::InputBusyChanged, this, [this](bool busy) { inputBusy_ = busy; });
    connect(getSession_.get(), &GetSessionClient::Status, this, [this](const QString& text) {
      txtAnnouncements->setText(text);
      txtAnnouncements->show();
    });
    connect(getSession_.get(), &GetSessionClient::Announcement, this,
            [this](const QString& text) { AddAnnouncement(lstAnnouncements, text); });
    connect(getSession_.get(), &GetSessionClient::SessionLoaded, this, [this] {
      // The received session was made when it was asked for; what the feed brought since, which
      // the drain decoded into the session it replaced, is decoded again onto it, before the rest.
      {
        QMutexLocker locker(&TheRawFeed().Lock);
        TheRawFeed().Buffer.prepend(getSessionCatchUp_);
      }
      if (host_.Drain().TapOverflow)
        AddAnnouncement(lstAnnouncements,
                        QStringLiteral("Get Session: the feed since the request ran past %1 MB; the received "
                                       "session lacks the rest of it (the raw log has it)")
                            .arg(host_.Drain().TapLimit >> 20));
      host_.Drain().Tap = nullptr;
      getSessionCatchUp_.clear();
      toggleMenuItem(nullptr);
    });
    connect(getSession_.get(), &GetSessionClient::Finished, this, [this] {
      host_.Drain().Tap = nullptr;
      getSessionCatchUp_ = QByteArray();
    });
  }
  if (getSession_->IsActive()) {
    if (!ui_.AskOkAbort(QStringLiteral("Get Session in progress. Downloading current session from server: ") +
                        ClientAddr + QStringLiteral("\r\nOK to continue download, ABORT to stop download.")))
      getSession_->Abort();
    return;
  }
  QString addr = ClientAddr;
  QString port = ClientPort;
  if (!ui_.InputBox(QStringLiteral("Get Session"), QStringLiteral("Session Server IP Address"), addr)) return;
  if (!ui_.InputBox(QStringLiteral("Get Session"), QStringLiteral("Session Server Port"), port)) return;
  bool ok = false;
  const int number = port.toInt(&ok);
  if (!ok || number <= 0 || number > 65535) {
    ui_.ShowMessage(QStringLiteral("Not a port number: ") + port);
    return;
  }
  ClientAddr = addr;
  ClientPort = port;
  getSessionStart_ = Now();
  if (getSession_->Start(addr, static_cast<quint16>(number))) {
    getSessionCatchUp_.clear();
    host_.Drain().TapOverflow = false;
    host_.Drain().Tap = &getSessionCatchUp_;
  }
}

// ---- The drain ----

void TfrmMain::ProcessInputTimer() {
  if (BufferedBytes() <= 5 || InputBusy()) return;
  try {
    // The worker-thread mode stays off (see toggleMenuItem): the drain runs here.
    ProcessInputBuffer();
  } catch (...) {
    // The timer keeps running whatever one drain met.
    LogCaughtFault(QStringLiteral("the input timer"));
  }
}

void TfrmMain::ProcessInputBuffer() {
  if (InputBusy()) return;
  const int32_t packets = host_.Decoder().incount;
  if (Feed())
    Feed()->DrainNow();
  else
    host_.Drain().DrainRawFeed();
  // Stations asking for the session after this drain get a snapshot of the new state.
  if (Relay() && host_.Decoder().incount != packets) Relay()->ModelChanged();
}

void TfrmMain::AfterDrain() {
  // 7, 8, 9: what the drain changed waits in Changes() for the display pass; the lap position
  // lists, which the grids and the crossing windows read, followed the drain's laps as it ended
  // (the session host's drain step).
  if (SetupPeer* setup = Windows.Find<SetupPeer>(); setup && setup->Visible())
    setup->ShowInputCount(host_.Decoder().incount);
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
  classMenus_.FillClassesSubMenu(menus_.Menu(QStringLiteral("mnuResultsClasses")));
  classMenus_.FillClassesSubMenu(menus_.Menu(QStringLiteral("mnuLiveSectionClasses")));
  // The windows with a "Classes" menu rebuild it; the others do nothing.
  for (ToolWindow* window : Windows.AllWindows()) window->RebuildClassMenu();
}

void TfrmMain::InjectCommand(const QString& line) {
  auto& filter = host_.Decoder().InputFilters[kFilterTrackDefinition].Checked;
  const bool kept = filter;
  filter = true;
  QByteArray buffer = line.toLatin1() + "\r\n";
  try {
    host_.Decoder().ProcessInput(buffer);
  } catch (...) {
    filter = kept;
    throw;
  }
  filter = kept;
  emit notifier_.TrackDefinitionChanged();
}
