#pragma once

// What follows one session, built once and the same for the main window and teskaro-headless: the
// decoder that writes the session, the drain that feeds it, the session follower that both programs
// attach before their own listeners, the team car the main window's options name (the options
// themselves are the program settings' one object, read where they are used), the replay of a raw log on the log's own
// clock (one road, its LogFeeder, whether it is played to its end or paced by the window's Play), where a replay stops
// (Play Until) and the import of a session CSV, and the ZID V2 client with the same steps around its passes. The window
// attaches its views and its drain steps to it; the headless tool attaches its printers.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "feeds/InputDrain.h"
#include "feeds/LogClock.h"
#include "feeds/LogReplay.h"
#include "feeds/ProgramStart.h"
#include "feeds/ReplayStopPoints.h"
#include "feeds/SessionFollower.h"
#include "model/LapPositionLists.h"
#include "model/PitStints.h"
#include "store/DatabaseRetry.h"

class CsvImporter;
struct RmonResult;
class DatabaseCommandUi;
struct Session;
class SessionUi;
class TRMON;
class ZidClient;

class SessionHost {
 public:
  // The session starts as a new one does ("Waiting to Begin", no flag), in both programs. `ui`
  // answers the ZID client's questions (the window's own; the headless tool's answers alone).
  explicit SessionHost(Session& session);
  SessionHost(Session& session, SessionUi& ui);
  ~SessionHost();
  SessionHost(const SessionHost&) = delete;
  SessionHost& operator=(const SessionHost&) = delete;

  Session& TheSession() const;

  // A program's start, the window's and teskaro-headless's alike, in this order: the data folder's
  // lock, the folder globals (logs and databases), the session's start-up track lines, the decoder's
  // start (StartDecoder), the settings file's readers (model settings, template keys, map file, the
  // main window's option marks and team-car list; a team car the caller names wins), the session
  // record's options (RecordOptions), the database switch and the start-up database
  // (StartDatabase). A step added here is taken by both programs.
  ProgramStarted StartProgram(const ProgramStart& start);
  TRMON& Decoder() { return *decoder_; }
  const TRMON& Decoder() const { return *decoder_; }
  InputDrain& Drain() { return drain_; }
  const InputDrain& Drain() const { return drain_; }
  SessionFollower& Follower() { return follower_; }

  // The ZID V2 client, made on first use, on the host's session: each pass over its lines starts
  // and ends with the drain's steps (the record's options and the team car; the lap lists and the
  // crossing complaints), so a ZID session is followed as a results-feed one is, in both programs.
  ZidClient& Zid();
  // Replays a raw ZID log to its end through Zid(), as fast as it is read; false when the log
  // cannot be read.
  bool ZidReplayToEnd(const QString& fileName);

  // The session record takes the options it stores (Combine Q and Metric; the one place that
  // writes them from the options): at every drain's start, as the team car the options name, and
  // after a click or a load changed them.
  void RecordOptions();

  // The feed clock is the replayed log's from now on, until StopReplayClock (a live feed's is the
  // computer's); the clock starts again from the log's first stamp.
  void FollowReplayClock();
  void StopReplayClock();
  // The log's clock stands at its last stamp: the log has ended.
  void ReplayClockAtEnd() { replayClock_.StandAtLogEnd(); }
  // Between two stamps the log's clock runs on at this pace (0: stands still).
  void SetReplayClockPace(double pace) { replayClock_.SetPace(pace); }

  // The database a session writes until its own is known: `file` opened empty through the
  // follower, which then replaces it with the session's own. The file opened (given another name
  // when the folder or the file refused it) or the one waiting for the disk stands for it. False
  // when none was opened (databases off, or refused).
  bool StartDatabase(const QString& file);

  // The one reader of a replayed log, for the window's paced Play and ReplayToEnd alike.
  LogFeeder& Feeder() { return feeder_; }
  // A log is opened for replay: the feeder reads it, the stop points hold the session's lap and
  // times until the log moves them, and the clock follows the log's.
  void OpenReplay(std::unique_ptr<QIODevice> device, const QString& name);

  // Where a replay stops (Play Until, Jump To); armed by the caller, each point fires once.
  ReplayStopPoints& ReplayStops() { return stops_; }
  // While held, every drain ends at the line that reaches an armed stop point; the lines after it
  // stay in the feed buffer (TakeBackUndrainedLines gives them back to the log).
  void HoldAtReplayStops(bool hold);
  // Whether an armed stop point is reached now (none fires).
  bool ReplayStopReached();
  // Fires the stop points reached: their messages, ending with `durationMs`; empty when none.
  QStringList FireReplayStops(int64_t durationMs);
  // The lines a stop left in the feed buffer go back to the log, to be read again when it goes on.
  void TakeBackUndrainedLines();

  // Plays a raw log file (plain, gzip or a ZIP archive's log) on its own clock, the road of a
  // replay that is not paced: to its end, or to the line that reaches an armed stop point, whose
  // messages go to `stopMessages` (the rest of the log is left unread).
  LogReplayStats ReplayToEnd(const QString& fileName, QStringList* stopMessages = nullptr);

  // A new import of a session CSV into the session, whose Process File and Apply the caller runs
  // (the window's dialog, or teskaro-headless at once); Apply restores the team car the options
  // name. It lasts until the next one starts.
  CsvImporter& StartCsvImport();

  // The lap position lists and each lap's class positions follow the laps announced since the last
  // call (a race only); every drain ends with it, so both programs read the same lap positions.
  // `always` extends them whatever was announced (a window that asks for them afresh).
  void FollowLapLists(bool always = false);

  // The File menu's session database commands, one road for both programs: each database is
  // switched by the follower's one switch (between two transactions of a drain); questions, dialogs
  // and progress go to `ui`.
  // New > "Database": the open file goes to its archive name and a fresh one takes its place.
  bool NewDatabase(DatabaseCommandUi& ui);
  // "Copy Database": the open database copied to the file the user chooses.
  bool CopyDatabase(DatabaseCommandUi& ui);
  // "Restore Session": the latest session of `file` (asked for when empty) becomes the session
  // followed, and its file the session database; a file that cannot be opened leaves the one open
  // before in place.
  bool RestoreSession(DatabaseCommandUi& ui, const QString& file = {});

  // The decoder's own start, once in both programs and before either sets an option: its error log,
  // its switches from `settingsFile` (the program's own when empty), and the session database
  // writes on at time scale 1, which options set afterwards ("Disable DB", --no-db) then turn off.
  // Raises EInOutError when the error log cannot be made; the switches are set anyway.
  void StartDecoder(const QString& settingsFile = {});

  // "Refresh": the session's orders and ranks built afresh, each builder on its own (a failing one
  // is logged and the others still run), then the car that gained the most places.
  void RefreshOrders();

  // A session database the disk refused at its making is made once the disk takes it (asked every
  // second by both programs, tried every `afterMs`), and the session's track is written into it
  // again. True when made now.
  // The data folder's lock too, when the disk did not take its file at the start: once taken,
  // a later copy on the folder is refused.
  bool RetryDatabase(int afterMs = kDiskRetryMs);

  // What the feed complained of at the last crossing (FeedErrorText, which the host empties after
  // every crossing, in both programs): the window's Monitor Steering shows it. Empty after any
  // other record.
  const QString& CrossingComplaints() const { return crossingComplaints_; }

  // Jump To on the replayed log: its lines are decoded one record at a time and not drained (no
  // listener hears what is skipped) until a record reaches the point `answer` names; what was read
  // stays in the session. `elapsedMs` gives the time since the jump began, for the messages.
  struct ReplayJump {
    bool Found = false;  // the point was reached; Messages say so
    QStringList Messages;
    QStringList Problems;       // why the log could not be read on (the jump ends there)
    bool DecodeFailed = false;  // a record's handler raised (logged)
  };
  ReplayJump JumpToReplayPoint(const QString& answer, const std::function<int64_t()>& elapsedMs);

 private:
  std::unique_ptr<TRMON> decoder_;
  InputDrain drain_;
  SessionFollower follower_;
  LogFeeder feeder_{*decoder_, drain_};
  ReplayStopPoints stops_;
  // Before the follower hears a drain: the record's options and the team car as they stand now.
  DrainHooks steps_{drain_};
  LogClock replayClock_;
  bool followingClock_ = false;
  std::unique_ptr<CsvImporter> csvImport_;
  LapListsFollower lapLists_;
  uint64_t lapsAtLapLists_ = 0;
  // After each record, before the programs' own listeners hear it.
  void AfterRecord(const RmonResult& record);
  // What the session's end was after the last record or message (StintsAtSessionChange).
  SessionEndState sessionEnd_;
  void DrainStarted();
  void ZidPassEnded();
  QString crossingComplaints_;
  SessionUi& ui_;
  std::unique_ptr<ZidClient> zid_;
  int64_t zidCrossingsAtPass_ = 0;
  int64_t zidTracksAtMessage_ = 0;
  // The folder's lock file the disk refused at the start, tried again with the database; the lock
  // once taken.
  void RetryFolderLock();
  QString folderToLock_;
  std::shared_ptr<QLockFile> folderLock_;
};
