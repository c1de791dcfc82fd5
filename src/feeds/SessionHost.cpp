#include "feeds/SessionHost.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <utility>

#include "feeds/RawFeedBuffer.h"
#include "feeds/ReplayLogs.h"
#include "feeds/RmonDecoder.h"
#include "feeds/ZidClient.h"
#include "model/BestLaps.h"
#include "model/ClassRanks.h"
#include "model/DisplayOptions.h"
#include "model/Lookups.h"
#include "model/PitStints.h"
#include "model/ProgramSettings.h"
#include "model/Ranking.h"
#include "model/SectionTimes.h"
#include "model/SessionChanges.h"
#include "model/SessionReset.h"
#include "model/SortedOrders.h"
#include "platform/CaughtFault.h"
#include "platform/Errors.h"
#include "store/CsvImport.h"
#include "store/DatabaseCommands.h"
#include "store/DatabaseRetry.h"
#include "store/SessionDatabase.h"
#include "store/SessionUi.h"

SessionHost::SessionHost(Session& session) : SessionHost(session, HeadlessSessionUi()) {}

SessionHost::SessionHost(Session& session, SessionUi& ui)
    : decoder_(std::make_unique<TRMON>(session)), drain_(*decoder_), follower_(drain_, *decoder_), ui_(ui) {
  // Both programs start from the record a new session starts from: no flag yet, waiting to begin.
  ResetSessionInfo(session);
  session.HeatMap = BuildHeatMap();
  steps_.OnDrainStart = [this] { DrainStarted(); };
  steps_.OnDrainEnd = [this] { FollowLapLists(); };
  steps_.OnPacket = [this](const RmonResult& record) {
    AfterRecord(record);
    return false;
  };
}

SessionHost::~SessionHost() {
  // The client goes first: a window that shows it lets go of it while the host still stands.
  zid_.reset();
  StopReplayClock();
}

Session& SessionHost::TheSession() const { return decoder_->TheSession(); }

void SessionHost::DrainStarted() {
  RecordOptions();
  FollowTeamCar(TheSession(), CurrentSettings().MainOptions.TeamCars);
  sessionEnd_ = SessionEndStateOf(TheSession().LiveSessionInfo);
}

ZidClient& SessionHost::Zid() {
  if (!zid_) {
    zid_ = std::make_unique<ZidClient>(TheSession(), ui_);
    // Each pass is a drain to the drain's listeners (the follower, the programs' own), each JSON
    // line a packet, a session the info names anew a new run.
    zid_->Steps.HoldsWrites = true;
    zid_->Steps.Started = [this] {
      follower_.FeedReplaying = zid_->ReplayRunning();
      drain_.BeginFeedPass();
      zidCrossingsAtPass_ = zid_->CrossingsAnnounced;
    };
    zid_->Steps.MessageDone = [this] {
      const bool track = std::exchange(zidTracksAtMessage_, zid_->TracksLaidOut) != zid_->TracksLaidOut;
      drain_.FeedMessageDone(RmonResult{track ? RmonEvent::FeedTrack : RmonEvent::FeedMessage});
    };
    zid_->Steps.NewSession = [this] { return drain_.FeedNewSession(); };
    zid_->Steps.Ended = [this] {
      ZidPassEnded();
      drain_.EndFeedPass();
    };
  }
  return *zid_;
}

void SessionHost::ZidPassEnded() {
  // As after a results-feed crossing: the complaints are the pass's crossings', else none.
  if (zid_->CrossingsAnnounced != zidCrossingsAtPass_)
    crossingComplaints_ = std::exchange(TheSession().FeedErrorText, QString());
  else
    crossingComplaints_.clear();
}

bool SessionHost::ZidReplayToEnd(const QString& fileName) {
  ZidClient& client = Zid();
  client.ManualTimers = true;
  const bool started = client.StartReplay(fileName);
  // Each step is one pass, as the window's replay timer runs them.
  while (started && client.ReplayCaption() == u"PAUSE") client.ReplayStep(ZidClient::kReplayStepLines);
  client.ManualTimers = false;
  return started;
}

void SessionHost::RecordOptions() {
  // The session record stores these two (session files keep them); the options are their one source.
  const DisplayOptions& options = CurrentSettings().MainOptions;
  TSessionInfo& info = TheSession().LiveSessionInfo;
  info.CombineQSessions = options.CombineQ;
  info.Metric = options.Metric;
}

void SessionHost::FollowLapLists(bool always) {
  Session& session = TheSession();
  const uint64_t announced = Changes(session).LapsAnnounced();
  if (!always && announced == lapsAtLapLists_) return;
  lapsAtLapLists_ = announced;
  if (session.LiveSessionInfo.RunType == u"R") lapLists_.Extend(session);
}

void SessionHost::FollowReplayClock() {
  StopReplayClock();
  replayClock_.Reset();
  FollowLogClock(replayClock_, drain_);
  followingClock_ = true;
}

void SessionHost::StopReplayClock() {
  if (!followingClock_) return;
  followingClock_ = false;
  StopFollowingLogClock(replayClock_, drain_);
}

bool SessionHost::StartDatabase(const QString& file) {
  follower_.StartupDatabaseFile = file;
  if (!CurrentSettings().DatabaseEnabled || file.isEmpty()) return false;
  const bool opened = follower_.OpenDatabase(file, true);
  // The follower knows the start-up file by the name it is open under.
  const QString standing = opened ? SessionDatabaseFileName() : SessionDatabaseWaitingFile();
  if (!standing.isEmpty()) follower_.StartupDatabaseFile = standing;
  return opened;
}

void SessionHost::HoldAtReplayStops(bool hold) {
  if (hold)
    steps_.OnStopAfterLine = [this] { return ReplayStopReached(); };
  else
    steps_.OnStopAfterLine = nullptr;
}

bool SessionHost::ReplayStopReached() { return StopPointReached(stops_, TheSession().LiveSessionInfo); }

QStringList SessionHost::FireReplayStops(int64_t durationMs) {
  return TestReplayStopPoints(stops_, TheSession().LiveSessionInfo, durationMs);
}

void SessionHost::TakeBackUndrainedLines() {
  // Only the log feeds the buffer while it plays: what is left in it is the log's.
  QMutexLocker locker(&TheRawFeed().Lock);
  if (TheRawFeed().Buffer.isEmpty()) return;
  feeder_.TakeBack(TheRawFeed().Buffer);
  TheRawFeed().Buffer.clear();
}

void SessionHost::OpenReplay(std::unique_ptr<QIODevice> device, const QString& name) {
  feeder_.Open(std::move(device), name);
  StartReplayLog(stops_, TheSession().LiveSessionInfo);
  FollowReplayClock();
}

LogReplayStats SessionHost::ReplayToEnd(const QString& fileName, QStringList* stopMessages) {
  // An archive's log is unpacked into a folder of its own for the replay's time.
  QTemporaryDir unpack;
  ReplayLog log = OpenReplayLog(fileName, unpack.isValid() ? unpack.path() : QString());
  OpenReplay(std::move(log.device), fileName);
  QElapsedTimer clock;
  clock.start();
  const bool armed = stops_.AnyArmed();
  HoldAtReplayStops(armed);
  QStringList fired;
  LogReplayStats stats;
  try {
    stats = feeder_.FeedToEnd([&] {
      if (armed) fired = FireReplayStops(clock.elapsed());
      return !fired.isEmpty();
    });
  } catch (...) {
    HoldAtReplayStops(false);
    feeder_.Close();
    throw;
  }
  HoldAtReplayStops(false);
  // The lines after the stop are never decoded: nothing plays on from here.
  ClearRawFeed();
  feeder_.Close();
  if (stopMessages) *stopMessages = fired;
  return stats;
}

CsvImporter& SessionHost::StartCsvImport() {
  csvImport_ = std::make_unique<CsvImporter>(TheSession());
  csvImport_->TeamCars = CurrentSettings().MainOptions.TeamCars;
  return *csvImport_;
}

namespace {

// The host's database commands open their files by the follower's switch.
SessionDatabaseOpener SwitchedBy(SessionFollower& follower) {
  return [&follower](const QString& file, bool empty) { return follower.SwitchDatabase(file, empty); };
}

}  // namespace

bool SessionHost::NewDatabase(DatabaseCommandUi& ui) { return ::NewDatabase(TheSession(), ui, SwitchedBy(follower_)); }

bool SessionHost::CopyDatabase(DatabaseCommandUi& ui) { return CopySessionDatabase(ui); }

bool SessionHost::RestoreSession(DatabaseCommandUi& ui, const QString& file) {
  return ::RestoreSession(TheSession(), ui, SwitchedBy(follower_), file);
}

void SessionHost::StartDecoder(const QString& settingsFile) { decoder_->CreateFilters(settingsFile); }

void SessionHost::RefreshOrders() {
  Session& session = TheSession();
  const struct {
    const char* name;
    void (*build)(Session&);
  } steps[] = {{"RebuildRankOrders", RebuildRankOrders},     {"ComputeDisplayRanks", ComputeDisplayRanks},
               {"BuildBestLapOrder", BuildBestLapOrder},     {"UpdateClassRank", UpdateClassRank},
               {"RecalculateBestLaps", RecalculateBestLaps}, {"UpdateAllSectionRanks", UpdateAllSectionRanks},
               {"BuildTimeLimitOrder", BuildTimeLimitOrder}};
  for (const auto& step : steps) {
    try {
      step.build(session);
    } catch (...) {
      CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error in ") + QLatin1String(step.name) +
                                               QStringLiteral(": ") + CaughtFaultText());
    }
  }
  session.BiggestGainer = FindBiggestGainer(session);
}

bool SessionHost::RetryDatabase(int afterMs) {
  RetryFolderLock();
  if (!RetrySessionDatabase(TheSession(), afterMs)) return false;
  TheSession().TrackData.SectionsComplete = false;
  return true;
}

SessionHost::ReplayJump SessionHost::JumpToReplayPoint(const QString& answer,
                                                       const std::function<int64_t()>& elapsedMs) {
  ReplayJump jump;
  Session& session = TheSession();
  SetJumpPointFromText(stops_, answer, session.LiveSessionInfo);
  // The decoder writes no rows and announces nothing of the lines it skips.
  session.ReplayJumping = true;
  struct Jumping {
    Session& session;
    ~Jumping() { session.ReplayJumping = false; }
  } jumping{session};
  const auto readable = [&](auto&& read) {
    try {
      return read();
    } catch (const Exception& error) {
      // A log that cannot be read on ends where it could.
      jump.Problems << error.Message();
      return false;
    }
  };
  QByteArray line;
  while (!jump.Found && feeder_.IsOpen() && readable([&] { return !feeder_.AtEnd(); })) {
    if (!readable([&] { return feeder_.NextLine(line); })) break;
    AppendRawFeed(line);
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
          jump.DecodeFailed = true;
          CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** Error in ProcessInput"));
        }
        took = TheRawFeed().Buffer.size() < before;
      }
      if (record.What == RmonEvent::Nothing) {
        jump.Messages = FireReplayStops(elapsedMs());
        if (!jump.Messages.isEmpty()) {
          jump.Found = true;
          break;
        }
      }
      if (!took || RawFeedSize() < 5) break;
    }
  }
  return jump;
}

void SessionHost::AfterRecord(const RmonResult& record) {
  // The chequer or the session's end, whichever record or message told it (a flag, a status, the
  // session's info, a live flag): one road for both feeds.
  StintsAtSessionChange(TheSession(), std::exchange(sessionEnd_, SessionEndStateOf(TheSession().LiveSessionInfo)));
  // A crossing's complaints are that crossing's: the session's text starts empty for the next one.
  if (record.What == RmonEvent::Crossing)
    crossingComplaints_ = std::exchange(TheSession().FeedErrorText, QString());
  else
    crossingComplaints_.clear();
}
