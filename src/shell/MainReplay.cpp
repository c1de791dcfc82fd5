// Raw log replay: Load File, the Play loop with its pacing and stop points, Jump To, the speed and
// Close File. The loop runs inside the Play command on the GUI thread and feeds the same buffer and
// drain as the live feed, so every view follows a replay as it follows a live session.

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
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/MemoryRelease.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/Zip.h"
#include "views/core/ReplayPacer.h"
#include "shell/ReplayTransaction.h"
#include "shell/ShellConstants.h"
#include "shell/MainCaption.h"
#include "shell/TfrmMain.h"
#include "store/SessionDatabaseMemory.h"
#include "views/TfrmReplayRemote.h"
#include "utils/TimeText.h"

namespace {

const char* const kReplayItems[] = {"mnuPlay", "mnuCloseFile", "mnuJumpTo", "mnuPlayUntil", "mnuDisableDB"};
constexpr const char* kReplayFilter = "Replay Files|*.log;*.txt;*.zip|Zipped Files|*.zip|All Files|*.*";
// A 24-hour log of 60 cars is some 70 MB; an entry past this is no log of ours.
constexpr qint64 kMaxReplayEntryBytes = qint64(2) << 30;
// A log line longer than this is handed on in pieces (a damaged file must not fill the memory).
constexpr qint64 kMaxReplayLine = qint64(1) << 20;

bool IsPlayCaption(const QString& text) { return text == u"&Play" || text == u"Play"; }
bool IsPauseCaption(const QString& text) { return text == u"&Pause" || text == u"Pause"; }

bool MatchesExtension(const QString& name, const char* extension) {
  return !name.endsWith(u'/') && name.endsWith(QLatin1String(extension), Qt::CaseInsensitive);
}

}  // namespace

void TfrmMain::WireReplay() {
  auto on = [this](const char* name, auto handler) {
    if (QAction* item = Item(QString::fromLatin1(name))) connect(item, &QAction::triggered, this, handler);
  };
  on("mnuLoadFile", [this] { LoadFile(Item(QStringLiteral("mnuLoadFile"))); });
  on("mnuPlaybackSpeed", [this] { setPlaybackSpeed(Item(QStringLiteral("mnuPlaybackSpeed"))); });
  on("mnuRemoteControl", [this] { mnuRemoteControlClick(); });
  on("mnuPlayUntil", [this] { SetReplayStopPoint(Item(QStringLiteral("mnuPlayUntil"))); });
  on("mnuJumpTo", [this] { JumpTo(Item(QStringLiteral("mnuJumpTo"))); });
  static const struct {
    const char* name;
    const char* hint;
  } hints[] = {
      {"mnuPlayUntil", "Process replay file up to defined point."},
      {"mnuJumpTo", "Skip processing of file up to defined point."},
      {"mnuDisableDB", "Speeds up replay function by not logging results to session ABS file."},
  };
  for (const auto& hint : hints)
    if (QAction* item = Item(QString::fromLatin1(hint.name))) {
      item->setStatusTip(QString::fromLatin1(hint.hint));
      item->setToolTip(QString::fromLatin1(hint.hint));
    }
  if (QMenu* menu = menus_.Menu(QStringLiteral("mnuReplay"))) menu->setToolTipsVisible(true);
  frmReplayRemote_ = new TfrmReplayRemote(ui_, *this, this);
}

void TfrmMain::SetReplayItemsEnabled(bool enabled) {
  for (const char* name : kReplayItems)
    if (QAction* item = Item(QString::fromLatin1(name))) item->setEnabled(enabled);
}

void TfrmMain::SetMapReplaySpeed(double factor) {
  if (Windows.TrackMap) Windows.TrackMap->SetReplaySpeedFactor(factor);
  // Between two stamps of the log its clock runs on at the replay's pace while it plays; a fast
  // replay (the map's timer stands still then) and a pause hold it.
  replayClock_.SetPace(ReplayPlaying() && factor < 50 ? factor : 0.0);
}

QString TfrmMain::ReplayFileName() const { return replayFile_ ? replayFile_->fileName() : QString(); }
int64_t TfrmMain::ReplayFilePosition() const { return replayFile_ ? replayFile_->pos() : 0; }
int64_t TfrmMain::ReplayFileSize() const { return replayFile_ ? replayFile_->size() : 0; }

void TfrmMain::ClickPlay() {
  QAction* play = Item(QStringLiteral("mnuPlay"));
  if (play && play->isEnabled()) replay(play);
}

void TfrmMain::ClickCloseFile() {
  QAction* closeFile = Item(QStringLiteral("mnuCloseFile"));
  if (closeFile && closeFile->isEnabled()) ClosePlaybackFile(closeFile);
}

void TfrmMain::mnuRemoteControlClick() {
  frmReplayRemote_->show();
  frmReplayRemote_->raise();
}

// ---- Load File ----

void TfrmMain::LoadFile(QObject*) {
  FileChoice choice;
  choice.title = QStringLiteral("Open Replay File");
  choice.filter = QLatin1String(kReplayFilter);
  choice.proposedName = PlaybackFolder;
  QString file = ui_.ChooseFile(choice);
  if (file.isEmpty()) return;
  OpenReplayFile(file);
}

bool TfrmMain::OpenReplayFile(const QString& chosen) {
  QString file = chosen;
  // A zipped log: its first ".log" entry, else its first ".txt", unpacked next to the archive (an
  // entry that would land outside the folder or past the bound is refused with its reason).
  while (file.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) {
    const QString folder = QFileInfo(file).absolutePath();
    QString log;
    try {
      // Every ".log" entry in the archive's order, then every ".txt": the first that passes is played.
      const std::vector<ZipEntry> entries = ListZipEntries(file);
      QStringList candidates;
      for (const char* extension : {".log", ".txt"})
        for (const ZipEntry& entry : entries)
          if (MatchesExtension(entry.name, extension)) candidates << entry.name;
      // Only the entry to play is unpacked, streamed and within its bound: an archive of twenty
      // thousand entries or one of gigabytes of zeros beside the log writes nothing else.
      QStringList refused;
      log = ExtractFirstSafeEntry(file, candidates, folder, kMaxReplayEntryBytes, refused);
      for (const QString& why : refused) AddAnnouncement(lstAnnouncements, why);
      if (!log.isEmpty() && !refused.isEmpty())
        AddAnnouncement(lstAnnouncements, QStringLiteral("Replaying ") + QFileInfo(log).fileName());
    } catch (const EZipError& error) {
      AddAnnouncement(lstAnnouncements, error.Message());
    }
    if (!log.isEmpty()) {
      file = log;
      break;
    }
    FileChoice again;
    again.title = QStringLiteral("Open Replay File");
    again.filter = QLatin1String(kReplayFilter);
    again.proposedName = folder;
    file = ui_.ChooseFile(again);
    if (file.isEmpty()) return false;
  }

  QAction* play = Item(QStringLiteral("mnuPlay"));
  play->setText(QStringLiteral("Play"));
  PlaybackFolder = QFileInfo(file).absolutePath() + u'/';
  if (replayFile_) {
    // A running loop sees the disabled items and ends when it next looks.
    replayFile_.reset();
    replayPending_.clear();
    replayUnrelayed_.clear();
    SetReplayItemsEnabled(false);
    DatabaseEnabled = true;
  }
  auto opened = std::make_unique<QFile>(file);
  if (!opened->open(QIODevice::ReadOnly)) {
    ui_.ShowMessage(QStringLiteral("Unable to open file:") + file);
    return false;
  }
  replayFile_ = std::move(opened);
  replayPending_.clear();
  replayUnrelayed_.clear();
  StartReplayLog(ReplayStop, session_.LiveSessionInfo);
  // Crossings of the log are stamped with its own time, which the maps then move the cars by.
  replayClock_.Reset();
  FollowLogClock(replayClock_, drain_);
  ReplayStartTime = QDateTime();
  SetReplayItemsEnabled(true);
  if (menus_.Checked(QStringLiteral("mnuConnecttoTimingScoring")))
    if (QAction* connectItem = Item(QStringLiteral("mnuConnecttoTimingScoring"))) connectItem->trigger();
  SetCaption(TrackCaption(QLatin1String(kApplicationTitle), session_.TrackData.Venue, session_.LiveSessionInfo.RunName,
                          session_.LiveSessionInfo.SessionCode, true));
  // The feed stays quiet while a log is loaded; connecting again resumes it.
  if (play->isEnabled() && feed_ && feed_->Input().PauseCount() == 0) feed_->Input().Pause();
  activateWindow();
  return true;
}

// ---- Play ----

bool TfrmMain::ReplayAtEnd() const { return replayPending_.isEmpty() && (!replayFile_ || replayFile_->atEnd()); }

QByteArray TfrmMain::ReadReplayLine(bool* fromLog) {
  if (fromLog) *fromLog = replayPending_.isEmpty();
  if (!replayPending_.isEmpty()) {
    const qsizetype end = replayPending_.indexOf('\n');
    const qsizetype length = end < 0 ? replayPending_.size() : end + 1;
    QByteArray line = replayPending_.left(length);
    replayPending_.remove(0, length);
    return line;
  }
  // One buffer for every line: asking the file for a line of at most n bytes would allocate n
  // bytes per line.
  static QByteArray buffer(kMaxReplayLine + 1, Qt::Uninitialized);
  const qint64 length = replayFile_->readLine(buffer.data(), buffer.size());
  QByteArray line = length > 0 ? QByteArray(buffer.constData(), length) : QByteArray();
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  line.append("\r\n", 2);
  return line;
}

void TfrmMain::replay(QObject*) {
  QAction* play = Item(QStringLiteral("mnuPlay"));
  QAction* closeFile = Item(QStringLiteral("mnuCloseFile"));
  if (!play || !closeFile) return;
  DatabaseEnabled = !menus_.Checked(QStringLiteral("mnuDisableDB"));
  const bool starting = IsPlayCaption(play->text());
  if (starting) {
    play->setText(QStringLiteral("&Pause"));
    SetMapReplaySpeed(PlaybackSpeed);
    if (!ReplayStartTime.isValid()) ReplayStartTime = Now();
    // Play clicked while a loop is still on the stack (the resume after a new session's clearing,
    // or a pause and a play within one pump): that loop goes on, none is started inside it.
    if (playLoopDepth_ > 0) return;
    playClicked_ = Now();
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
    if (QAction* menu = Item(QStringLiteral("mnuReplay"))) menu->setText(caption);
    // Shown, not served: the window takes no input until the next pump of a slower speed.
    transaction.Commit();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  // A new session or track switches the session database inside a drain: what the replay wrote
  // until then is committed to the old file first.
  drain_.CommitOuterTransaction = [&transaction] { transaction.Commit(); };
  ReplayPacer pacer(hooks);
  pacer.Mark();
  // Every drain of the loop (the bursts' and the input timer's in a pump) ends at the line that
  // reaches an armed stop point.
  drain_.StopAfterLine = [this] { return StopPointReached(ReplayStop, session_.LiveSessionInfo); };
  TInputThread* input = feed_ ? &feed_->Input() : nullptr;
  if (input) input->Pause();
  QTimer* mapTimer = Windows.TrackMap ? Windows.TrackMap->DisplayTimer() : nullptr;
  const int mapInterval = mapTimer ? mapTimer->interval() : 0;
  if (mapTimer && PlaybackSpeed > 30) mapTimer->stop();

  auto running = [&] {
    return closeFile->isEnabled() && IsPauseCaption(play->text()) && replayFile_ && !ReplayAtEnd();
  };
  int32_t burst = 0;
  while (running()) {
    bool fromLog = true;
    const QByteArray line = ReadReplayLine(&fromLog);
    AppendRawFeed(line);
    if (fromLog) replayUnrelayed_.append(line);
    ++burst;
    const double speed = PlaybackSpeed;
    // Within a "next line at once" step the lines reach the drain in bursts; a new run's line ends
    // its burst, so the new-session question finds nothing of the new run behind it.
    const PaceStep step = DecidePace(speed, pacer.ElapsedSeconds(), LineHasHeartbeat(line), RawFeedSize());
    // An armed stop point is tested after every line: the pump period of a fast speed may hold a
    // whole log, and a point passed unseen would play on to the end. The drain tests it line by
    // line inside the burst and stops at the line that reached it.
    const bool armed = ReplayStop.AnyArmed();
    if (ContinueReplayBurst(step, line, burst) && !ReplayAtEnd()) continue;
    burst = 0;
    // A new run may reopen the session database: its drain keeps a transaction of its own.
    if (line.contains("$B"))
      transaction.Commit();
    else
      transaction.Begin();
    // Decoding stays on this thread whatever a saved "Use ProcessInputThread" says.
    ProcessInputBuffer();
    // The lines after the stop point go back to the log: the input timer must not decode them
    // while the replay is paused.
    if (armed && StopPointReached(ReplayStop, session_.LiveSessionInfo)) TakeBackReplayLines();
    RelayDecodedReplayLines();
    const bool testStops = pacer.AfterLine(speed, line, RawFeedSize(), ReplayFilePosition(), ReplayFileSize());
    if (testStops || armed) TestStopPoints(playClicked_.msecsTo(Now()));
    RelayDecodedReplayLines();
  }
  transaction.Commit();
  drain_.CommitOuterTransaction = nullptr;
  drain_.StopAfterLine = nullptr;
  --playLoopDepth_;
  if (input && feed_ && input == &feed_->Input()) input->Resume();
  if (mapTimer && Windows.TrackMap && mapTimer == Windows.TrackMap->DisplayTimer()) {
    mapTimer->setInterval(mapInterval);
    mapTimer->start();
  }

  if (IsPauseCaption(play->text()) && replayFile_ && ReplayAtEnd()) {
    replayFile_.reset();
    replayPending_.clear();
    replayUnrelayed_.clear();
    if (QAction* menu = Item(QStringLiteral("mnuReplay"))) menu->setText(QStringLiteral("Replay"));
    play->setText(QStringLiteral("Play"));
    SetReplayItemsEnabled(false);
    DatabaseEnabled = true;
    const double seconds = static_cast<double>(ReplayStartTime.msecsTo(Now())) / 1000.0;
    // The records stop coming: what was made ready for them goes back.
    ReleaseSessionDatabaseMemory();
    ReleaseUnusedMemory();
    ui_.ShowMessage(QStringLiteral("Replay took: ") + SecondsToTimeText(true, 0, seconds));
    emit ReplayEnded();
  }
  play->setText(QStringLiteral("Play"));
  SetMapReplaySpeed(1.0);
}

void TfrmMain::RelayDecodedReplayLines(bool relay) {
  if (replayUnrelayed_.isEmpty()) return;
  // What waits to be decoded is the end of what was read, and so of what is unsent.
  const qsizetype waiting = std::min<qsizetype>(replayPending_.size() + RawFeedSize(), replayUnrelayed_.size());
  const qsizetype decoded = replayUnrelayed_.size() - waiting;
  if (decoded == 0) return;
  if (relay && relay_ && relay_->ClientCount() > 0) relay_->Broadcast(replayUnrelayed_.left(decoded));
  replayUnrelayed_.remove(0, decoded);
}

void TfrmMain::TakeBackReplayLines() {
  // The input thread is paused while a log plays: the buffer holds nothing but the log's lines.
  QMutexLocker locker(&TheRawFeed().Lock);
  if (TheRawFeed().Buffer.isEmpty()) return;
  replayPending_.prepend(TheRawFeed().Buffer);
  TheRawFeed().Buffer.clear();
}

void TfrmMain::TestStopPoints(int64_t durationMs) {
  const QStringList messages = TestReplayStopPoints(ReplayStop, session_.LiveSessionInfo, durationMs);
  if (messages.isEmpty()) return;
  TakeBackReplayLines();
  if (ReplayPlaying()) ClickPlay();
  for (const QString& message : messages) ui_.ShowMessage(message);
  emit ReplayEnded();
}

// ---- Speed, stop point, close ----

void TfrmMain::setPlaybackSpeed(QObject* sender) {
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
  if (QAction* item = Item(QStringLiteral("mnuPlaybackSpeed"))) item->setText(PlaybackSpeedCaption(PlaybackSpeed));
  SetMapReplaySpeed(PlaybackSpeed);
}

void TfrmMain::SetReplayStopPoint(QObject*) {
  QString text = StopPointDefaultText(ReplayStop);
  // Cancel keeps the default, which is read like an answer.
  ui_.InputBox(QLatin1String(kStopPointCaption), QLatin1String(kStopPointPrompt), text);
  SetStopPointFromText(ReplayStop, text);
}

void TfrmMain::ClosePlaybackFile(QObject*) {
  if (QAction* play = Item(QStringLiteral("mnuPlay"))) {
    play->setText(QStringLiteral("Play"));
    play->setEnabled(false);
  }
  SetReplayItemsEnabled(false);
  DatabaseEnabled = true;
  // A running loop sees the disabled items when it next looks and ends.
  QApplication::processEvents();
  replayFile_.reset();
  replayPending_.clear();
  replayUnrelayed_.clear();
  StopFollowingLogClock(drain_);
  SetCaption(TrackCaption(QLatin1String(kApplicationTitle), session_.TrackData.Venue, session_.LiveSessionInfo.RunName,
                          session_.LiveSessionInfo.SessionCode, false));
}

// ---- Jump To ----

void TfrmMain::JumpTo(QObject*) {
  if (!replayFile_) return;
  QString text = StopPointDefaultText(ReplayStop);
  // Skipped data cannot be had back: a cancelled prompt jumps nowhere.
  if (!ui_.InputBox(QLatin1String(kJumpToCaption), QLatin1String(kJumpToPrompt), text)) return;
  if (text.isEmpty()) return;
  if (ReplayPlaying()) ClickPlay();
  SetJumpPointFromText(ReplayStop, text, session_.LiveSessionInfo);
  session_.ReplayJumping = true;
  const QDateTime start = Now();
  bool found = false;
  while (!found && replayFile_ && !ReplayAtEnd()) {
    AppendRawFeed(ReadReplayLine());
    // One packet per call; a line's record is taken before the next line is read.
    for (;;) {
      RmonResult record{RmonEvent::NoRecord};
      bool took = false;
      {
        QMutexLocker locker(&TheRawFeed().Lock);
        const qsizetype before = TheRawFeed().Buffer.size();
        try {
          record = decoder_->ProcessInput(TheRawFeed().Buffer);
        } catch (const std::exception&) {
          record = RmonResult{RmonEvent::NoRecord};
          SetCaption(QStringLiteral("Error in ProcessInput"));
          DebugLogFile.WriteLine(QStringLiteral("*** Error in ProcessInput"));
        }
        took = TheRawFeed().Buffer.size() < before;
      }
      if (record.What == RmonEvent::Nothing) {
        const QStringList messages = TestReplayStopPoints(ReplayStop, session_.LiveSessionInfo, start.msecsTo(Now()));
        if (!messages.isEmpty()) {
          for (const QString& message : messages) ui_.ShowMessage(message);
          found = true;
          break;
        }
      }
      if (!took || RawFeedSize() < 5) break;
    }
  }
  session_.ReplayJumping = false;
  // The lines the jump skipped are not relayed.
  RelayDecodedReplayLines(false);
  if (!found && (!replayFile_ || ReplayAtEnd())) ui_.ShowMessage(JumpPointNotFoundText(start.msecsTo(Now())));
}
