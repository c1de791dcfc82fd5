#include "feeds/LiveFeed.h"

#include <utility>

#include "feeds/InputDrain.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RelayServer.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RmonSupport.h"
#include "model/ProgramSettings.h"
#include "model/Session.h"
#include "model/SessionChanges.h"
#include "model/SessionReset.h"
#include "platform/Errors.h"
#include "platform/TextEncoding.h"
#include "store/SessionFiles.h"
#include "store/SnapshotStream.h"
#include "utils/TextRoutines.h"

void GetRunDescription(TRMON& decoder, const QString& line) {
  const QString trimmed = TrimView(line).toString();
  // The session as the old run left it, before it goes.
  if (decoder.BeforeNewRun) decoder.BeforeNewRun();
  ClearCompetitors(decoder.TheSession());
  ResetSessionInfo(decoder.TheSession());
  // The operator's session type was for the run that ended.
  decoder.SetSessionType({});
  RebuildOrdersAfterRemoval(decoder.TheSession(), CurrentSettings().MainOptions.MergePitLane);
  decoder.TheSession().TrackData.SectionsComplete = false;

  // The $B handler does the classification; with no last packet it clears nothing more, and with
  // its two switches off the run type and session code come out as a new run wants them.
  auto& lapRank = decoder.InputFilters[kFilterLapRank].Checked;
  auto& overrideSession = decoder.InputFilters[kFilterOverrideSession].Checked;
  const bool keptLapRank = lapRank;
  const bool keptOverride = overrideSession;
  lapRank = false;
  overrideSession = false;
  decoder.LastRunPacket.clear();
  try {
    decoder.ProcessRecordB(trimmed);
  } catch (...) {
    lapRank = keptLapRank;
    overrideSession = keptOverride;
    throw;
  }
  lapRank = keptLapRank;
  overrideSession = keptOverride;
}

LogSessionFields CurrentLogSessionFields(Session& session) {
  LogSessionFields fields;
  fields.EventName = session.LiveSessionInfo.EventName;
  fields.SessionCode = session.LiveSessionInfo.SessionCode;
  fields.RunName = session.LiveSessionInfo.RunName;
  fields.TrackName = session.LiveSessionInfo.TrackName;
  fields.Series = session.LiveSessionInfo.Series;
  fields.FlagStatus = session.LiveSessionInfo.FlagStatus;
  return fields;
}

LiveFeed::LiveFeed(TRMON& decoder, InputDrain& drain, Options options, QObject* parent)
    : QObject(parent), decoder_(decoder), drain_(drain), options_(std::move(options)) {
  input_ = std::make_unique<TInputThread>(options_.Input, options_.Thread);
  drainTimer_.setTimerType(Qt::PreciseTimer);
  drainTimer_.setInterval(options_.DrainIntervalMs);
  connect(&drainTimer_, &QTimer::timeout, this, &LiveFeed::DrainNow);
  connect(input_.get(), &TInputThread::NewRunDetected, this, &LiveFeed::OnNewRun);
  connect(input_.get(), &TInputThread::OnlineChanged, this, &LiveFeed::OnOnlineChanged);
  connect(input_.get(), &TInputThread::Announcement, this, &LiveFeed::Announcement);
  connect(input_.get(), &TInputThread::IdleClosed, this, [this](bool) {
    // A feed that went quiet has ended its session as far as we can tell; the windows hear it as
    // they hear the timing system's flag.
    Session& session = decoder_.TheSession();
    if (session.LiveSessionInfo.FlagStatus == u"C") return;
    session.LiveSessionInfo.FlagStatus = QStringLiteral("C");
    Changes(session).SessionChanged(ModelChange::Flag);
  });
  drain_.Listen(*this);
}

LiveFeed::~LiveFeed() {
  Stop();
  drain_.Leave(*this);
}

bool LiveFeed::TakeNewRunPending() {
  const bool pending = input_->TakeNewRunPending();
  if (!pending) return false;
  // The run the input saw was the past sent again: no new session.
  return !std::exchange(swallowNewRun_, false);
}

bool LiveFeed::Start(QString* error) {
  if (options_.RelayPort >= 0) {
    relay_ = std::make_unique<RelayServer>();
    relay_->SetMaxClients(options_.RelayMaxClients);
    relay_->ServeLiveSessionSnapshot(decoder_.TheSession());
    connect(relay_.get(), &RelayServer::Announcement, this, &LiveFeed::Announcement);
    if (!relay_->Listen(options_.RelayAddress, static_cast<quint16>(options_.RelayPort))) {
      if (error) *error = QStringLiteral("Cannot open the relay server on port ") + QString::number(options_.RelayPort);
      relay_.reset();
      return false;
    }
    connect(input_.get(), &TInputThread::LinesReceived, relay_.get(), &RelayServer::Broadcast);
    input_->SetLinesWanted(true);
  }
  PassSessionFields();
  input_->Start();
  if (options_.DrainIntervalMs > 0) drainTimer_.start();
  return true;
}

void LiveFeed::Stop(int32_t finalDrainMs) {
  if (stopped_) return;
  stopped_ = true;
  drainTimer_.stop();
  if (input_) input_->Stop();
  if (finalDrainMs < 0) {
    DrainAll();
  } else {
    Drain(std::max(finalDrainMs, 1));
    // What the bounded drain leaves is in the raw log; the error log tells how much.
    QMutexLocker locker(&TheRawFeed().Lock);
    if (const qsizetype lines = TheRawFeed().Buffer.count('\n'); lines > 0) {
      locker.unlock();
      decoder_.LogUnprocessedLines(lines);
    }
  }
  pendingRun_.reset();
  // The feed ends: what waited to show whose it was stays with the session it came in.
  decoder_.SettleHeldRecords();
  if (relay_) relay_->Close();
}

void LiveFeed::DrainAll() {
  // Everything delivered so far is decoded (a drain leaves only an unfinished line).
  qsizetype left = RawFeedSize();
  while (!drain_.Busy()) {
    Drain(0);
    const qsizetype now = RawFeedSize();
    if (now < 5 || now >= left) break;
    left = now;
  }
}

void LiveFeed::DrainNow() {
  if (pendingRun_)
    ContinueNewRun();
  else
    Drain(options_.DrainSliceMs);
}

void LiveFeed::Drain(int32_t sliceMs) {
  if (drain_.Busy()) return;
  const int32_t packets = decoder_.incount;
  const int32_t kept = drain_.MaxDrainMs;
  drain_.MaxDrainMs = sliceMs;
  calls_ += drain_.DrainRawFeed();
  drain_.MaxDrainMs = kept;
  if (relay_ && decoder_.incount != packets) relay_->ModelChanged();
  PassSessionFields();
}

void LiveFeed::PassSessionFields() {
  // A blocking call into the input thread: only when the log's view of the session changed.
  LogSessionFields fields = CurrentLogSessionFields(decoder_.TheSession());
  if (fields == sentFields_) return;
  sentFields_ = std::move(fields);
  input_->SetSessionFields(sentFields_);
}

void LiveFeed::OnNewRun(const QString& oldRun, const QString& newRun, const QByteArray& runLine) {
  // A run detected while the one before still waits: that one begins on what was decoded.
  if (pendingRun_) BeginNewRun();
  pendingRun_ = PendingRun{oldRun, newRun, runLine};
  ContinueNewRun();
}

void LiveFeed::ContinueNewRun() {
  // What the old run sent is decoded into the old session before the model is reset, however much
  // of it there is; but a slice at a time, as any drain (the input thread holds the new run's lines
  // meanwhile), so a backlog of the old run never stops the owner's timers and windows.
  const qsizetype before = RawFeedSize();
  if (before >= 5 && !drain_.Busy()) {
    Drain(options_.DrainSliceMs);
    const qsizetype after = RawFeedSize();
    if (after >= 5 && after < before) {
      if (options_.DrainIntervalMs > 0 && !drainTimer_.isActive()) drainTimer_.start();
      return;
    }
  }
  BeginNewRun();
}

void LiveFeed::BeginNewRun() {
  if (!pendingRun_) return;
  const PendingRun run = std::move(*pendingRun_);
  pendingRun_.reset();
  const QString& oldRun = run.oldRun;
  const QString& newRun = run.newRun;
  // A run of the past, sent again after a connection was made: the session stays as it is; the
  // decoder skips what the run sends again.
  if (decoder_.RunSentAgain(DecodeWindows1252(run.runLine).trimmed())) {
    swallowNewRun_ = true;
    sentFields_ = CurrentLogSessionFields(decoder_.TheSession());
    input_->NewSession(sentFields_);
    return;
  }
  try {
    GetRunDescription(decoder_, DecodeWindows1252(run.runLine));
  } catch (const std::exception& error) {
    emit Announcement(QStringLiteral("Error in the new run ") + newRun + QStringLiteral(": ") +
                      QString::fromUtf8(error.what()));
  }
  if (relay_) relay_->ModelChanged();
  emit Announcement(QStringLiteral("New RunNr: ") + oldRun + QStringLiteral("->") + newRun);
  sentFields_ = CurrentLogSessionFields(decoder_.TheSession());
  input_->NewSession(sentFields_);
}

void LiveFeed::OnOnlineChanged(bool online) {
  if (online) {
    // A reconnect: the timing system may send its feed again from its beginning, and that is the past.
    if (wasOnline_) decoder_.NoteConnected();
    wasOnline_ = true;
  } else if (wasOnline_) {
    emit FeedClosed();
  }
}
