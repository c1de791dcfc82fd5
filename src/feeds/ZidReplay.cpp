// The ZID client's refresh, its relay (the switch and the commands peers send back) and the replay
// of recorded streams.

#include "feeds/ZidClient.h"
#include "feeds/ZidRelay.h"
#include "model/DerivedOrders.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "model/SessionReset.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "store/SessionUi.h"

namespace {

// A recorded line longer than this is skipped (the live stream drops such a line too).
constexpr qint64 kMaxReplayLine = qint64(16) << 20;
// Progress is counted in blocks of this many bytes, for the read position as well as for the
// file's size.
constexpr qint64 kProgressBlock = 1024;

}  // namespace

// ---- Refresh ----

void ZidClient::ClearTrackForRefresh() {
  // The channel is left first and joined again last, so the layout and trackcache are emptied
  // between the two commands.
  SendCommand(QStringLiteral("LEAVE:9000:timing.session.track.info:"));
  // The layout is dropped when LastTrackRecord is X; otherwise the known sections stay in place
  // and just trackcache is emptied.
  if (TheSession().TrackData.LastTrackRecord == QLatin1String("X")) {
    TheSession().TrackData.TrackName.clear();
    TheSession().TrackData.Sections.Clear();
    TheSession().TrackData.TimeLines.Clear();
    TheSession().TrackData.SectionCount = 0;
    TheSession().TrackData.TrackSectionCount = 0;
    TheSession().TrackData.SectorCount = 0;
  }
  trackcache.clear();
  SendCommand(QStringLiteral("JOIN:1000:timing.session.track.info:"));
}

// The clearing matters for sessioncache: Guarded in the session decoder fills it while it is empty
// and not otherwise, so without this step the old info message would stay and CacheLines would go
// on returning it. A null cache is allowed, for a channel that keeps none.
void ZidClient::ResubscribeSession(const QString& channel, int32_t leaveId, int32_t joinId, QByteArray* cache) {
  SendCommand(ZidLeaveLine(leaveId, channel));
  if (cache) cache->clear();
  SendCommand(ZidJoinLine(joinId, channel));
}

// Clearing the model needs both the button and a yes; after a no the subscriptions are still
// renewed. The relay passes false, so a peer's Refresh opens no question here and clears no
// competitors.
void ZidClient::RefreshZID(bool fromButton) {
  if (fromButton && ui_.Confirm(QStringLiteral("Clear data?"))) {
    ClearCompetitors(TheSession());
    ResetSessionInfo(TheSession());
  }
  // Taken after the question, so the seconds in the memo leave out the time the user needed to
  // answer.
  const TDateTime start = NowTime();
  ClearTrackForRefresh();
  ResubscribeSession(QStringLiteral("timing.session.info"), 9001, 1001, &sessioncache);
  ResubscribeSession(QStringLiteral("timing.session.classes"), 9001, 1001, &classescache);
  ResubscribeSession(QStringLiteral("timing.session.entry"), 9001, 1001, &entrycache);
  ResubscribeSession(QStringLiteral("timing.session.flags"), 9001, 1001, &flagscache);
  ResubscribeSession(QStringLiteral("timing.analysis"), 9001, 1001, &timingcache);
  ResubscribeSession(QStringLiteral("timing.session.standings"), 9001, 1001, &standingscache);
  ResubscribeSession(QStringLiteral("timing.session.status"), 9001, 1001, nullptr);
  AddMemo(QStringLiteral("Refresh data. ") + FormatFixed(SecondsSince(start), 3, DecimalSeparator()) +
          QStringLiteral("s @") + TimeText(u"h:nn:ss"));
}

// ---- Relay ----

QList<QByteArray> ZidClient::CacheLines() const {
  // The order is fixed, with the track first, and an empty cache gives no line. With just
  // trackcache and flagscache filled, the result is two lines, track then flags. The status
  // channel has no cache and so does not appear.
  QList<QByteArray> lines;
  for (const QByteArray* cache :
       {&trackcache, &sessioncache, &classescache, &entrycache, &flagscache, &timingcache, &standingscache})
    if (!cache->isEmpty()) lines << "JSON:0::" + *cache + "\r\n";
  return lines;
}

void ZidClient::toggleZIDRelayServer() {
  if (options_.ckZIDRelayServer) {
    // A server that already listens is left as it is, so a changed port or address takes effect
    // after switching off and on again.
    if (ZIDRelayServer->IsListening()) return;
    bool ok = false;
    const uint port = options_.edtZIDRelayServerPort.trimmed().toUInt(&ok);
    // The tests run left to right: Listen is reached with a converted number no greater than
    // 65535, so the cast to quint16 loses nothing. Without the range test 70000 would turn into
    // port 4464.
    if (!ok || port > 65535 || !ZIDRelayServer->Listen(quint16(port), options_.RelayServerAddress)) {
      // The switch goes back off before the signal, so a slot that reads the options finds the
      // real state.
      options_.ckZIDRelayServer = false;
      emit OptionsChanged();
      ui_.ShowMessage(
          QStringLiteral("Could not open ZID Relay Server Port, please make sure the port is not "
                         "already used by another application."));
    }
    return;
  }
  ZIDRelayServer->Close();
  ZIDRelayClient->Close();
}

// The whole trimmed text has to match a keyword, case included. Text that is neither a keyword nor
// a subscription line is dropped without an answer.
void ZidClient::ZIDRelayDataAvailable(const QString& received) {
  const QString text = received.trimmed();
  if (text == QLatin1String("Refresh")) {
    RefreshZID(false);
  } else if (text == QLatin1String("Status")) {
    SendCommand(QStringLiteral("LEAVE:9001:timing.session.status:"));
    SendCommand(QStringLiteral("JOIN:1001:timing.session.status:"));
  } else if (text == QLatin1String("Track")) {
    ClearTrackForRefresh();
  } else if (text == QLatin1String("SessionInfo")) {
    ResubscribeSession(QStringLiteral("timing.session.info"), 9001, 1001, &sessioncache);
  } else if (text == QLatin1String("Entries")) {
    ResubscribeSession(QStringLiteral("timing.session.classes"), 9001, 1001, &classescache);
    ResubscribeSession(QStringLiteral("timing.session.entry"), 9001, 1001, &entrycache);
  } else if (text == QLatin1String("Flags")) {
    ResubscribeSession(QStringLiteral("timing.session.flags"), 9001, 1001, &flagscache);
  } else if (text == QLatin1String("Analysis")) {
    ResubscribeSession(QStringLiteral("timing.analysis"), 9001, 1001, &timingcache);
  } else if (text == QLatin1String("Standings")) {
    ResubscribeSession(QStringLiteral("timing.session.standings"), 9001, 1001, &standingscache);
  } else if (IsZidSubscriptionLine(text)) {
    // Peers log in nowhere: only a well-formed subscription line reaches the provider.
    SendCommand(text);
  }
}

// ---- Replay ----

void ZidClient::SetReplayCaption(const QString& caption) {
  // The caption is the replay's state as well as its text: Replay is idle, PAUSE is running,
  // RESUME is paused and STOPPING is waiting for the current step to end. Rewording one of them
  // means changing the comparisons too.
  replayCaption_ = caption;
  emit ReplayCaptionChanged(caption);
}

// The caption names what the next press does. STOPPING matches no branch, so a press then has no
// effect, and a cancelled dialog gives an empty name that leaves the state alone.
void ZidClient::Replay() {
  if (replayCaption_ == QLatin1String("Replay")) {
    FileChoice choice;
    choice.mode = FileChoice::Mode::Open;
    choice.title = QStringLiteral("Open ZID replay file");
    choice.defaultExtension = QStringLiteral(".log");
    choice.filter = QStringLiteral("Log Files|*.log|All Files|*.*");
    const QString fileName = ui_.ChooseFile(choice);
    if (!fileName.isEmpty()) StartReplay(fileName);
  } else if (replayCaption_ == QLatin1String("PAUSE")) {
    // The file stays open at its position, so a resumed replay goes on with the next unread line.
    SetReplayCaption(QStringLiteral("RESUME"));
    replayTimer_.stop();
  } else if (replayCaption_ == QLatin1String("RESUME")) {
    SetReplayCaption(QStringLiteral("PAUSE"));
    if (!ManualTimers) replayTimer_.start();
  }
}

bool ZidClient::StartReplay(const QString& fileName) {
  // The decoders write to the error and output logs during a replay: they must be open. The raw log
  // is left alone: reopening it could append its header to the very file being replayed.
  const TDateTime now = NowTime();
  if (!ErrorFile.IsOpen())
    ErrorFile.Open(CurrentSettings().LogPath, ZidErrorLogName(now), QLatin1String(kZidErrorLogHeader), now);
  if (!OutputFile.IsOpen())
    OutputFile.Open(CurrentSettings().LogPath, ZidOutputLogName(now), QLatin1String(kZidOutputLogHeader), now);
  if (!ActivityLog.IsOpen())
    ActivityLog.Open(CurrentSettings().LogPath, ZidActivityLogName(now), QLatin1String(kZidActivityLogHeader), now);
  // QFile must not be open when its name is set, and a replay still in progress gives up its file
  // here.
  ReplayFile.close();
  ReplayFile.setFileName(fileName);
  if (!ReplayFile.open(QIODevice::ReadOnly)) {
    AddMemo(QStringLiteral("Cannot open ") + fileName + QStringLiteral(": ") + ReplayFile.errorString());
    return false;
  }
  // The caption has to be PAUSE before a step runs, as ReplayStep breaks off at once under another
  // one.
  SetReplayCaption(QStringLiteral("PAUSE"));
  if (!ManualTimers) replayTimer_.start();
  return true;
}

void ZidClient::ReplayAbortRequest() {
  if (!ReplayRunning() || !ui_.Confirm(QStringLiteral("Abort Replay?"))) return;
  // A step under way sees this caption before its next line, leaves its loop and calls EndReplay
  // itself.
  SetReplayCaption(QStringLiteral("STOPPING"));
  // A paused replay has no step to come that would end it.
  if (!replayTimer_.isActive()) EndReplay();
}

void ZidClient::EndReplay() {
  replayTimer_.stop();
  ReplayFile.close();
  // Assigning an empty array releases the line buffer of about 16 MiB; ReplayStep allocates it
  // again when needed.
  replayLineBuffer_ = QByteArray();
  SetReplayCaption(QStringLiteral("Replay"));
}

void ZidClient::ReplayStep(int32_t maxLines) {
  bool ended = false;
  PassStarted();
  {
    // The inner block bounds the deferral's life: it is destroyed after the step's last line and
    // before PassEnded runs.
    DerivedOrdersDeferral deferral(*session_);
    for (int32_t n = 0; n < maxLines; ++n) {
      // Checked before every line, so a pause or an abort that comes in while a line is handled
      // takes effect after that line.
      if (replayCaption_ != QLatin1String("PAUSE")) break;
      if (!ReplayFile.isOpen() || ReplayFile.atEnd()) {
        ended = true;
        break;
      }
      // The extra byte is for the terminating zero that readLine writes, so up to kMaxReplayLine
      // bytes of text fit. The buffer keeps its size from line to line.
      if (replayLineBuffer_.size() != kMaxReplayLine + 1) replayLineBuffer_.resize(kMaxReplayLine + 1);
      const qint64 length = ReplayFile.readLine(replayLineBuffer_.data(), replayLineBuffer_.size());
      QByteArray line = length > 0 ? QByteArray(replayLineBuffer_.constData(), length) : QByteArray();
      // No newline although the file goes on means that the limit cut the line. A last line
      // without a newline is at the file's end and is processed as usual.
      if (!line.endsWith('\n') && !ReplayFile.atEnd()) {
        // Too long for a line: skip to its end.
        qint64 skipped = line.size();
        char c = 0;
        while (ReplayFile.getChar(&c) && c != '\n') ++skipped;
        const QString text =
            QStringLiteral("Replay line skipped: ") + QString::number(skipped) + QStringLiteral(" bytes");
        WriteError(text);
        AddMemo(text);
        continue;
      }
      while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
      try {
        ++incount;
        emit StatusPanel(0, QString::number(incount));
        const qint64 position = ReplayFile.pos() / kProgressBlock;
        // At least 1, as a file under 1024 bytes would otherwise divide by zero. At byte 2500 of
        // 5000 the text is 2/4 with 50 percent.
        const qint64 size = std::max<qint64>(1, ReplayFile.size() / kProgressBlock);
        const QString progress = QString::number(position) + u'/' + QString::number(size) + QStringLiteral(" (") +
                                 FormatFixed(double(position) / double(size) * 100.0, 2, DecimalSeparator()) +
                                 QStringLiteral("%)");
        emit StatusPanel(2, progress);
        emit ReplayProgress(progress);
        // A line that throws costs a memo entry and the loop goes on with the next; it has been
        // counted in incount already.
        ProcessZIDMessage(line, false);
      } catch (const std::exception&) {
        AddMemo(QStringLiteral("*** ERROR ProcessPacket *** ") + QString::fromUtf8(line));
      }
    }
    // A file used up exactly at maxLines ends in this step, not in an extra empty one. A paused
    // replay does not end here unless its file is used up.
    ended = ended || replayCaption_ == QLatin1String("STOPPING") || (ReplayFile.isOpen() && ReplayFile.atEnd());
  }
  // The step's lines are followed up before the end of the replay is told.
  PassEnded();
  if (ended) EndReplay();
}
