// Raw log replay: Load File, the Play loop with its pacing and stop points, Jump To, the speed and
// Close File. The loop runs inside the Play command on the GUI thread and feeds the same buffer and
// drain as the live feed, so every view follows a replay as it follows a live session.

#include <optional>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>

#include "feeds/LiveFeed.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RelayServer.h"
#include "feeds/ReplayLogs.h"
#include "feeds/SessionHost.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/MemoryRelease.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/Zip.h"
#include "views/core/ReplayPacer.h"
#include "shell/ReplayRunner.h"
#include "shell/ReplayTransaction.h"
#include "shell/ShellConstants.h"
#include "shell/MainCaption.h"
#include "shell/MainMenus.h"
#include "shell/ShellUi.h"
#include "feeds/InputDrain.h"
#include "model/Session.h"
#include "widgets/WindowRegistry.h"
#include "store/SessionDatabaseMemory.h"
#include "utils/TimeText.h"

namespace {

const char* const kReplayItems[] = {"mnuPlay", "mnuCloseFile", "mnuJumpTo", "mnuPlayUntil", "mnuDisableDB"};
constexpr const char* kReplayFilter = "Replay Files|*.log;*.txt;*.zip;*.gz|Zipped Files|*.zip;*.gz|All Files|*.*";

constexpr const char* kStopPointCaption = "Set Replay Stop Point";
constexpr const char* kStopPointPrompt =
    "Enter the Elapsed Time (h:mm:ss), Time of Day (TOD=h:mm:ss), Lap (n), or flag ('G','Y','K','R','C') to pause "
    "replay.";
constexpr const char* kJumpToCaption = "Jump to Point";
constexpr const char* kJumpToPrompt =
    "Enter the Elapsed Time (h:mm:ss), Time of Day (TOD=h:mm:ss), or flag ('G','Y','K','R','C') to start replay.\r\n"
    "NOTE: Jump To ignores any data skipped.";

bool IsPlayCaption(const QString& text) { return text == u"&Play" || text == u"Play"; }
bool IsPauseCaption(const QString& text) { return text == u"&Pause" || text == u"Pause"; }

bool IsArchiveName(const QString& name) {
  return name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) ||
         name.endsWith(QStringLiteral(".gz"), Qt::CaseInsensitive);
}

}  // namespace

ReplayRunner::ReplayRunner(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, SessionHost& host,
                           Hooks hooks)
    : ReplayStop(host.ReplayStops()),
      session_(session),
      ui_(ui),
      menus_(menus),
      windows_(windows),
      host_(host),
      drain_(host.Drain()),
      decoder_(host.Decoder()),
      hooks_(std::move(hooks)),
      feeder_(host.Feeder()) {}

ReplayRunner::~ReplayRunner() = default;

void ReplayRunner::StopFollowingClock() { host_.StopReplayClock(); }

void ReplayRunner::Wire(QObject* context) {
  play_ = menus_.Item(QStringLiteral("mnuPlay"));
  auto on = [this, context](const char* name, auto handler) {
    if (QAction* item = menus_.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, context, handler);
  };
  on("mnuLoadFile", [this] { LoadFile(menus_.Item(QStringLiteral("mnuLoadFile"))); });
  on("mnuPlaybackSpeed", [this] { setPlaybackSpeed(menus_.Item(QStringLiteral("mnuPlaybackSpeed"))); });
  on("mnuPlayUntil", [this] { SetReplayStopPoint(menus_.Item(QStringLiteral("mnuPlayUntil"))); });
  on("mnuJumpTo", [this] { JumpTo(menus_.Item(QStringLiteral("mnuJumpTo"))); });
  static const struct {
    const char* name;
    const char* hint;
  } hints[] = {
      {"mnuPlayUntil", "Process replay file up to defined point."},
      {"mnuJumpTo", "Skip processing of file up to defined point."},
      {"mnuDisableDB", "Speeds up replay function by not logging results to session ABS file."},
  };
  for (const auto& hint : hints)
    if (QAction* item = menus_.Item(QString::fromLatin1(hint.name))) {
      item->setStatusTip(QString::fromLatin1(hint.hint));
      item->setToolTip(QString::fromLatin1(hint.hint));
    }
  if (QMenu* menu = menus_.Menu(QStringLiteral("mnuReplay"))) menu->setToolTipsVisible(true);
}

void ReplayRunner::SetReplayItemsEnabled(bool enabled) {
  for (const char* name : kReplayItems)
    if (QAction* item = menus_.Item(QString::fromLatin1(name))) item->setEnabled(enabled);
}

void ReplayRunner::SetMapReplaySpeed(double factor) {
  if (windows_.Find<TrackMapPeer>()) windows_.Find<TrackMapPeer>()->SetReplaySpeedFactor(factor);
  // Between two stamps of the log its clock runs on at the replay's pace while it plays; a fast
  // replay (the map's timer stands still then) and a pause hold it.
  host_.SetReplayClockPace(ReplayPlaying() && factor < 50 ? factor : 0.0);
}

QString ReplayRunner::ReplayFileName() const { return feeder_.IsOpen() ? replayName_ : QString(); }
int64_t ReplayRunner::ReplayFilePosition() const { return feeder_.IsOpen() && replayPosition_ ? replayPosition_() : 0; }
int64_t ReplayRunner::ReplayFileSize() const { return feeder_.IsOpen() ? replaySize_ : 0; }

void ReplayRunner::ClickPlay() {
  QAction* play = menus_.Item(QStringLiteral("mnuPlay"));
  if (play && play->isEnabled()) replay(play);
}

void ReplayRunner::ClickCloseFile() {
  QAction* closeFile = menus_.Item(QStringLiteral("mnuCloseFile"));
  if (closeFile && closeFile->isEnabled()) ClosePlaybackFile(closeFile);
}

bool ReplayRunner::ReplayLoaded() const { return play_ && play_->isEnabled(); }

bool ReplayRunner::ReplayPlaying() const {
  return play_ && play_->isEnabled() && play_->text().contains(QStringLiteral("Pause"));
}

// ---- Load File ----

void ReplayRunner::LoadFile(QObject*) {
  FileChoice choice;
  choice.title = QStringLiteral("Open Replay File");
  choice.filter = QLatin1String(kReplayFilter);
  choice.proposedName = CurrentSettings().PlaybackFolder;
  QString file = ui_.ChooseFile(choice);
  if (file.isEmpty()) return;
  OpenReplayFile(file);
}

bool ReplayRunner::OpenReplayFile(const QString& chosen, QString* why) {
  QString file = chosen;
  // Opened as the headless tool opens it: a zipped log's entry is unpacked next to the archive, a
  // gzip file is read as it inflates. One that cannot be played is told why, and the dialog asks again.
  ReplayLog log;
  for (;;) {
    try {
      log = OpenReplayLog(file);
      for (const QString& refused : log.refused) hooks_.announce(refused);
      if (!log.refused.isEmpty()) hooks_.announce(QStringLiteral("Replaying ") + QFileInfo(log.fileName).fileName());
      break;
    } catch (const Exception& error) {
      if (why) *why = error.Message();
      // A file that is no archive and cannot be read leaves the items as they are.
      if (!IsArchiveName(file)) {
        ui_.ShowMessage(QStringLiteral("Unable to open file:") + file);
        return false;
      }
      hooks_.announce(error.Message());
    }
    FileChoice again;
    again.title = QStringLiteral("Open Replay File");
    again.filter = QLatin1String(kReplayFilter);
    again.proposedName = QFileInfo(file).absolutePath();
    file = ui_.ChooseFile(again);
    if (file.isEmpty()) return false;
  }

  QAction* play = menus_.Item(QStringLiteral("mnuPlay"));
  play->setText(QStringLiteral("Play"));
  CurrentSettings().PlaybackFolder = QFileInfo(file).absolutePath() + u'/';
  if (feeder_.IsOpen()) {
    // A running loop sees the disabled items and ends when it next looks.
    feeder_.Close();
    replayUnrelayed_.clear();
    SetReplayItemsEnabled(false);
    CurrentSettings().DatabaseEnabled = DatabaseAllowed();
  }
  file = log.fileName;
  replayName_ = log.fileName;
  replayPosition_ = std::move(log.Position);
  replaySize_ = log.Size;
  replayUnrelayed_.clear();
  // Crossings of the log are stamped with its own time, which the maps then move the cars by.
  host_.OpenReplay(std::move(log.device), log.fileName);
  ReplayStartTime = QDateTime();
  SetReplayItemsEnabled(true);
  if (menus_.Options().ConnectToTimingScoring)
    if (QAction* connectItem = menus_.Item(QStringLiteral("mnuConnecttoTimingScoring"))) connectItem->trigger();
  hooks_.setCaption(TrackCaption(QLatin1String(kApplicationTitle), session_.TrackData.Venue,
                                 session_.LiveSessionInfo.RunName, session_.LiveSessionInfo.SessionCode, true));
  // The feed stays quiet while a log is loaded; connecting again resumes it.
  LiveFeed* feed = hooks_.feed();
  if (play->isEnabled() && feed && feed->Input().PauseCount() == 0) feed->Input().Pause();
  hooks_.activate();
  return true;
}

// ---- Play ----

bool ReplayRunner::ReplayAtEnd() {
  try {
    return feeder_.AtEnd();
  } catch (const Exception& error) {
    // A log that cannot be read on ends where it could.
    hooks_.announce(error.Message());
    return true;
  }
}

bool ReplayRunner::ReadReplayLine(QByteArray& line, bool* fromLog) {
  try {
    if (!feeder_.NextLine(line)) return false;
  } catch (const Exception& error) {
    hooks_.announce(error.Message());
    return false;
  }
  if (fromLog) *fromLog = !feeder_.LastLineTakenBack();
  return true;
}

bool ReplayRunner::DatabaseAllowed() const { return !hooks_.readOnly || !hooks_.readOnly(); }

void ReplayRunner::replay(QObject*) {
  QAction* play = menus_.Item(QStringLiteral("mnuPlay"));
  QAction* closeFile = menus_.Item(QStringLiteral("mnuCloseFile"));
  if (!play || !closeFile) return;
  CurrentSettings().DatabaseEnabled = DatabaseAllowed() && !menus_.Options().DisableDB;
  const bool starting = IsPlayCaption(play->text());
  if (starting) {
    play->setText(QStringLiteral("&Pause"));
    SetMapReplaySpeed(PlaybackSpeed);
    if (!ReplayStartTime.isValid()) ReplayStartTime = hooks_.now();
    // Play clicked while a loop is still on the stack (the resume after a new session's clearing,
    // or a pause and a play within one pump): that loop goes on, none is started inside it.
    if (playLoopDepth_ > 0) return;
    playClicked_ = hooks_.now();
  } else {
    play->setText(QStringLiteral("Play"));
    SetMapReplaySpeed(1.0);
    // The loop below this call sees the caption and ends.
    return;
  }

  ++playLoopDepth_;
  ReplayTransaction transaction;
  ReplayPacer::Hooks hooks;
  hooks.processMessages = [&transaction] {
    transaction.Commit();
    QApplication::processEvents();
  };
  hooks.sleep = [](int32_t ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
  hooks.progress = [this, &transaction](const QString& caption) {
    if (QAction* menu = menus_.Item(QStringLiteral("mnuReplay"))) menu->setText(caption);
    // Shown, not served: the window takes no input until the next pump of a slower speed.
    transaction.Commit();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  // A new session or track switches the session database inside a drain: what the replay wrote
  // until then is committed to the old file first.
  std::optional<DrainHooks> loop(std::in_place, drain_);
  loop->OnCommitOuterTransaction = [&transaction] { transaction.Commit(); };
  ReplayPacer pacer(hooks);
  pacer.Mark();
  // Every drain of the loop (the bursts' and the input timer's in a pump) ends at the line that
  // reaches an armed stop point.
  host_.HoldAtReplayStops(true);
  TInputThread* input = hooks_.feed() ? &hooks_.feed()->Input() : nullptr;
  if (input) input->Pause();
  QTimer* mapTimer = windows_.Find<TrackMapPeer>() ? windows_.Find<TrackMapPeer>()->DisplayTimer() : nullptr;
  const int mapInterval = mapTimer ? mapTimer->interval() : 0;
  if (mapTimer && PlaybackSpeed > 30) mapTimer->stop();

  auto running = [&] {
    return closeFile->isEnabled() && IsPauseCaption(play->text()) && feeder_.IsOpen() && !ReplayAtEnd();
  };
  int32_t burst = 0;
  QByteArray line;
  while (running()) {
    bool fromLog = true;
    if (!ReadReplayLine(line, &fromLog)) break;
    AppendRawFeed(line);
    if (fromLog) replayUnrelayed_.append(line);
    ++burst;
    const double speed = PlaybackSpeed;
    // An armed stop point is tested after every line: the pump period of a fast speed may hold a
    // whole log, and a point passed unseen would play on to the end. The drain tests it line by
    // line inside the burst and stops at the line that reached it.
    const bool armed = ReplayStop.AnyArmed();
    // A fast replay drains the bursts the headless tool drains, whatever the time it takes.
    if (ContinueReplayBurst(speed, line, burst) && !ReplayAtEnd()) continue;
    burst = 0;
    // A new run may reopen the session database: its drain keeps a transaction of its own.
    if (line.contains("$B"))
      transaction.Commit();
    else
      transaction.Begin();
    // Decoding stays on this thread whatever a saved "Use ProcessInputThread" says.
    hooks_.drain();
    // The lines after the stop point go back to the log: the input timer must not decode them
    // while the replay is paused.
    if (armed && host_.ReplayStopReached()) host_.TakeBackUndrainedLines();
    RelayDecodedReplayLines();
    const bool testStops = pacer.AfterLine(speed, line, RawFeedSize(), ReplayFilePosition(), ReplayFileSize());
    if (testStops || armed) TestStopPoints(playClicked_.msecsTo(hooks_.now()));
    RelayDecodedReplayLines();
  }
  transaction.Commit();
  loop.reset();
  --playLoopDepth_;
  if (playLoopDepth_ == 0) host_.HoldAtReplayStops(false);
  if (input && hooks_.feed() && input == &hooks_.feed()->Input()) input->Resume();
  if (mapTimer && windows_.Find<TrackMapPeer>() && mapTimer == windows_.Find<TrackMapPeer>()->DisplayTimer()) {
    mapTimer->setInterval(mapInterval);
    mapTimer->start();
  }

  if (IsPauseCaption(play->text()) && feeder_.IsOpen() && ReplayAtEnd()) {
    // The log ends: what waited to show whose it was stays with the session it came in.
    decoder_.SettleHeldRecords();
    // A read of the clock between the log's last time and here ran it on at the replay's pace.
    host_.ReplayClockAtEnd();
    feeder_.Close();
    replayUnrelayed_.clear();
    if (QAction* menu = menus_.Item(QStringLiteral("mnuReplay"))) menu->setText(QStringLiteral("Replay"));
    play->setText(QStringLiteral("Play"));
    SetReplayItemsEnabled(false);
    CurrentSettings().DatabaseEnabled = DatabaseAllowed();
    const double seconds = static_cast<double>(ReplayStartTime.msecsTo(hooks_.now())) / 1000.0;
    // The records stop coming: what was made ready for them goes back.
    ReleaseSessionDatabaseMemory(session_);
    ReleaseUnusedMemory();
    ui_.ShowMessage(QStringLiteral("Replay took: ") + SecondsToTimeText(true, 0, seconds));
    hooks_.ended();
  }
  play->setText(QStringLiteral("Play"));
  SetMapReplaySpeed(1.0);
}

void ReplayRunner::RelayDecodedReplayLines(bool relay) {
  if (replayUnrelayed_.isEmpty()) return;
  // What waits to be decoded is the end of what was read, and so of what is unsent.
  const qsizetype waiting = std::min<qsizetype>(feeder_.TakenBackSize() + RawFeedSize(), replayUnrelayed_.size());
  const qsizetype decoded = replayUnrelayed_.size() - waiting;
  if (decoded == 0) return;
  RelayServer* server = relay ? hooks_.relay() : nullptr;
  if (server && server->ClientCount() > 0) server->Broadcast(replayUnrelayed_.left(decoded));
  replayUnrelayed_.remove(0, decoded);
}

void ReplayRunner::TestStopPoints(int64_t durationMs) {
  const QStringList messages = host_.FireReplayStops(durationMs);
  if (messages.isEmpty()) return;
  host_.TakeBackUndrainedLines();
  if (ReplayPlaying()) ClickPlay();
  for (const QString& message : messages) ui_.ShowMessage(message);
  hooks_.ended();
}

// ---- Speed, stop point, close ----

void ReplayRunner::setPlaybackSpeed(QObject* sender) {
  if (sender) {
    QString text = FormatGeneral(PlaybackSpeed, 15, DecimalSeparator());
    if (!ui_.InputBox(QStringLiteral("Playback Speed"),
                      QStringLiteral("Rate to playback replay files:\r\n>20, fast as possible\r\n>39, update "
                                     "1/second\r\n>49 update 1/5 seconds."),
                      text))
      return;
    double speed = 0;
    // Not a number: speed and caption stay as they are.
    if (!TryTextToFloat(text.trimmed(), DecimalSeparator(), speed)) return;
    PlaybackSpeed = speed;
  }
  PlaybackSpeed = CorrectedPlaybackSpeed(PlaybackSpeed);
  if (QAction* item = menus_.Item(QStringLiteral("mnuPlaybackSpeed")))
    item->setText(PlaybackSpeedCaption(PlaybackSpeed));
  SetMapReplaySpeed(PlaybackSpeed);
}

void ReplayRunner::SetReplayStopPoint(QObject*) {
  QString text = StopPointDefaultText(ReplayStop);
  // Cancel keeps the default, which is read like an answer.
  ui_.InputBox(QLatin1String(kStopPointCaption), QLatin1String(kStopPointPrompt), text);
  SetStopPointFromText(ReplayStop, text);
}

void ReplayRunner::ClosePlaybackFile(QObject*) {
  if (QAction* play = menus_.Item(QStringLiteral("mnuPlay"))) {
    play->setText(QStringLiteral("Play"));
    play->setEnabled(false);
  }
  SetReplayItemsEnabled(false);
  CurrentSettings().DatabaseEnabled = DatabaseAllowed();
  // A running loop sees the disabled items when it next looks and ends.
  QApplication::processEvents();
  feeder_.Close();
  replayUnrelayed_.clear();
  host_.StopReplayClock();
  hooks_.setCaption(TrackCaption(QLatin1String(kApplicationTitle), session_.TrackData.Venue,
                                 session_.LiveSessionInfo.RunName, session_.LiveSessionInfo.SessionCode, false));
}

// ---- Jump To ----

void ReplayRunner::JumpTo(QObject*) {
  if (!feeder_.IsOpen()) return;
  QString text = StopPointDefaultText(ReplayStop);
  // Skipped data cannot be had back: a cancelled prompt jumps nowhere.
  if (!ui_.InputBox(QLatin1String(kJumpToCaption), QLatin1String(kJumpToPrompt), text)) return;
  if (text.isEmpty()) return;
  if (ReplayPlaying()) ClickPlay();
  const QDateTime start = hooks_.now();
  const SessionHost::ReplayJump jump =
      host_.JumpToReplayPoint(text, [this, &start] { return start.msecsTo(hooks_.now()); });
  for (const QString& problem : jump.Problems) hooks_.announce(problem);
  if (jump.DecodeFailed) hooks_.setCaption(QStringLiteral("Error in ProcessInput"));
  for (const QString& message : jump.Messages) ui_.ShowMessage(message);
  // The lines the jump skipped are not relayed.
  RelayDecodedReplayLines(false);
  if (!jump.Found && (!feeder_.IsOpen() || ReplayAtEnd()))
    ui_.ShowMessage(JumpPointNotFoundText(start.msecsTo(hooks_.now())));
}
