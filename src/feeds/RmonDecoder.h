#pragma once

// The decoder of the timing-and-scoring server's results feed (the RMON records). One object lives
// for the whole run; the drain hands it the shared feed buffer again and again, and each call takes
// one record line off it, runs the record's handler over the live model and tells the caller what
// the record did (RmonResult: what happened, to which car, at which line).

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "feeds/RmonResult.h"
#include "model/CompetitorRecords.h"
#include "model/FeedClock.h"
#include "model/Session.h"
#include "platform/DateTime.h"

class QFile;
struct RmonRowWriters;

// The 18 filter switches, by position. Three gates are crossed over on purpose of the captions
// users know: "$C - Class Description" gates $D, "$D - Result Info" gates $E, "$E - Settings" gates $C.
enum RmonFilter : int32_t {
  kFilterNames = 0,               // "$A - Names"
  kFilterRunDescription = 1,      // "$B - Run Description"
  kFilterClassDescription = 2,    // "$C - Class Description" (gates $D)
  kFilterResultInfo = 3,          // "$D - Result Info" (gates $E)
  kFilterSettings = 4,            // "$E - Settings" (gates $C)
  kFilterGeneralInfo = 5,         // "$F - General Info"
  kFilterRaceInfo = 6,            // "$G - Race Info"
  kFilterPracticeQualifying = 7,  // "$H/$Q - Practice/Qualifying Info"
  kFilterInitStart = 8,           // "$I - Init/Start record"
  kFilterPassing = 9,             // "$J/$JQ - Passing Info"
  kFilterCompetitor = 10,         // "$COMP - Competitor Info"
  kFilterUnrelated = 11,          // "Filter --- Unrelated ---"
  kFilterOverrideFlag = 12,       // "OverRide Flag"
  kFilterOverrideSession = 13,    // "OverRide Session"
  kFilterTabDelimiter = 14,       // "tab delimiter"
  kFilterLapRank = 15,            // "Lap Rank"
  kFilterTrackDefinition = 16,    // "$T - Track Definition"
  kFilterLineCrossing = 17,       // "$L - Line Crossing"
  kFilterCount = 18
};

// One filter switch: kept as a named Boolean setting (its caption is its settings key).
struct RmonFilterSwitch {
  QString Caption;
  bool Checked = false;
  bool Default = false;
};

// The settings section of the decoder in the program settings file.
inline constexpr const char* kRmonSettingsSection = "RMON";
inline constexpr const char* kUnnamedSessionTypeKey = "Unnamed Session Type";
// How far (seconds) the feed's session clock may run back under one run before the session clock holds.
inline constexpr double kFeedClockRewindSeconds = 60.0;
// The session code rows carry until the feed's first run record names the session.
inline constexpr const char* kPlaceholderSessionCode = "Quor";
// The session code a run record of the results feed gives (unless overridden).
inline constexpr const char* kFeedSessionCode = "RMON";
// A line that grows past this without a line end is dropped (the raw log keeps every byte).
inline constexpr qsizetype kMaxRmonLineBytes = 64 * 1024;
// Records kept while a reset's run record is awaited, or while its kind is open; past it they are
// taken in as they would have been.
inline constexpr size_t kMaxHeldRmonRecords = 4096;

class TRMON {
 public:
  explicit TRMON(Session& session);
  ~TRMON();
  TRMON(const TRMON&) = delete;
  TRMON& operator=(const TRMON&) = delete;

  // The session the decoder fills: the one it was made for, unless set.
  Session& TheSession() const { return *session_; }
  void SetSession(Session& session) { session_ = &session; }
  // The row writers of this decoder's standing records.
  RmonRowWriters& Rows() { return *rows_; }

  // ---- The decoder's fields ----
  bool validateCompetitors = false;
  QString delimiter = QStringLiteral(",");
  int32_t count = 0;  // error counter of the delimiter check
  QString StatsMessage;
  int32_t RunNr = 0;
  QString LastRunPacket;
  std::array<RmonFilterSwitch, kFilterCount> InputFilters;
  int32_t incount = 0;  // packets seen
  TDateTime CheckeredTime = 0.0;
  int32_t EndOfSessionTimeout = 600000;  // ms

  // The session type of a run whose description names none ("R", "Q", "P" or "T"; "Unnamed Session
  // Type" in section "RMON" of the settings). The feed's race standings or laps to go still make it a race.
  QString UnnamedSessionType = QStringLiteral("T");

  // Figures of this run for status displays and the headless tool.
  int64_t ErrorLogEntries = 0;       // lines written to the error log
  int64_t PastSentAgainEntries = 0;  // of them, bursts of records of the past sent again, passed over
  int64_t DroppedLineBytes = 0;      // bytes of over-long lines thrown away
  int64_t StrayBytes = 0;            // control bytes (a NUL, ...) taken out of records, each record logged

  // Runs just before a run record clears the model for a new session, on the session as the old run
  // left it (the program saves it then). Unset: nothing.
  std::function<void()> BeforeNewRun;
  // New sessions the run records have started: the drain follows a change up as a new session.
  int64_t NewRuns = 0;

  // Records that belong to a session a run record started (the entries the timing system sent
  // between its reset and that run record, and what was held while the run record's kind was
  // open): taken in by the drain once it has cleared the model, else before the next record.
  // True when there were any.
  bool ApplyDueRecords();
  // Ends a wait on whether a run record sent after the finish is the finished run sent again: what
  // was held is taken into the session as the finished run's (the end of a replay, of a feed).
  void SettleHeldRecords();

  // The feed clock (checkered flag, end of session, time stamps): a replay's follows its log; tests replace it.
  std::function<TDateTime()> Clock = [] { return FeedNow(); };
  // Whether Clock reads the feed's time (a replay's clock before the log gave one reads the computer's).
  std::function<bool()> ClockKnown = [] { return FeedClockKnown(); };

  // ---- Filters and settings ----

  // Creates the error log (DataFileBase with "_ErrorLog_<time>.log"), reads the switches and
  // "EndOfSessionTimeout" from section "RMON" of the settings file and applies the defaults of a
  // session without $B and $T. settingsFile: empty for the program settings file. A failure to
  // create the error log raises EInOutError, after the switches were set (the decoder then works
  // without the log and counts its lines all the same).
  void CreateFilters(const QString& settingsFile = {});
  // Writes every switch and "EndOfSessionTimeout" to section "RMON" and flushes the file.
  void SaveSettings(const QString& settingsFile = {});
  // Switches back to their defaults, unchecked state applied; the error log is closed.
  void ReleaseFilters();
  // The effect of clicking a switch (its state is already set).
  void ToggleFilters(int32_t index);
  bool Filter(int32_t index) const;
  // Sets a switch and applies its effect.
  void SetFilter(int32_t index, bool checked);
  QString ErrorLogFileName() const;
  // Tells the error log that a run ended with `lines` lines of the feed left undecoded (they are in
  // the raw log): "*** <lines> lines not processed".
  void LogUnprocessedLines(qsizetype lines);
  // One line into the error log (also for what the program's other parts could not do with a feed's data).
  void WriteErrorLog(const QString& line);
  // Takes the control bytes out of a record, counted in StrayBytes and the error log.
  void DropStrayBytes(QString& packet);
  // A word to the official about what the feed sent that could not be read or looks wrong: shown once
  // per `key` this run, in the message list (with the time of day) and in the error log (with the time
  // and `record`). The session goes on as before.
  // `recordMs`: the session time the record carries (ms x time scale), whose time of day the notice
  // takes; -1 for a record without one (the latest clock record's time of day then).
  void Notice(const QString& key, const QString& text, const QString& record, int64_t recordMs = -1);
  // A car's lap count went down from `from` to `to` by `record`: noticed, with the figures, when
  // most of the running field's did at once.
  void NoteLapsTakenAway(const QString& car, int32_t from, int32_t to, const QString& record, int64_t recordMs);
  // A count that jumped past laps never sent names the lap the car's last passing completed: the
  // passing, taken as the lap after the old count `from`, ran lap `to`, and the stop and stint end
  // it made there move with it.
  void MovePassingsLap(TCompetitorInfo& car, int32_t from, int32_t to, int64_t passMs);
  // A splice of two evenings: the flag times and laps counted so far were the evening before's;
  // this session's count from the session clock where its time of day went back.
  void ForgetFlagTotalsOfEveningBefore();
  // A record of the past sent again (a standing with fewer laps than its car has, or an earlier time
  // on the same lap, or no count for a car that ran; an older passing; an earlier, slower best lap),
  // in a race or not: passed over; counted, and told in one line when the burst ends.
  void NotePastSentAgain(const QString& record);
  void TellPastSentAgain();
  // The passing of the lap the car's standing counted without a time (a count that jumped, a car
  // first seen late): the lap takes the passing's time, in the model and in its SessionLog row.
  // False when the car's latest lap is not one ending at `passMs` without a time.
  bool TimeCountedLap(TCompetitorInfo& car, int32_t index, int64_t lapMs, int64_t passMs);
  // The car a scoring record names, made when new. A car new to a run whose feed has sent no entries
  // takes the entry (names, class) last received for its number in an earlier run: a timing system
  // that clears its data with a new run number may go on scoring without sending them again.
  int32_t ScoredCar(const QString& car);
  // Keeps an entry record ($A, $COMP, $C) that was taken, for a later run that sends none.
  void RememberEntry(const QString& command, const QString& packet);
  // Whether a run record, decoded now, names a run that began a session before while the feed is
  // read after a connection was made: the timing system sending its feed again from its beginning.
  bool RunSentAgain(const QString& runLine) const;
  // A connection to the timing system was made (the input's marker in the feed). The clock
  // records that follow with an earlier time of day and session clock are the past sent again.
  void NoteConnected();
  // Default captions and states, in position order.
  static const std::array<RmonFilterSwitch, kFilterCount>& DefaultFilters();
  // The program settings file: DataFileBase with ".ini".
  static QString SettingsFileName();

  // ---- Session type ----

  // The operator's session type ("R", "Q", "P" or "T", any case) for this run: it sets the type now
  // and holds against the run's name and the feed until a new run replaces this one. Anything else
  // gives the decision back to the feed (from the next run description on).
  void SetSessionType(const QString& type);
  QString SessionTypeOverride() const { return sessionTypeOverride_; }

  // ---- Decoding ----

  // Takes at most one packet off Buffer (the consumed bytes are removed) and processes it.
  RmonResult ProcessInput(QByteArray& Buffer);
  // The same reading from Offset on: Offset moves past what was consumed and the buffer is compacted
  // only now and then, so a long buffer is not copied per packet. Call CompactBuffer when done.
  RmonResult ProcessInput(QByteArray& Buffer, qsizetype& Offset);
  // Removes the consumed bytes before Offset (Offset becomes 0).
  static void CompactBuffer(QByteArray& Buffer, qsizetype& Offset);

  // Cuts one packet ("$" up to and including LF, from its last "$") off Buffer at Offset. Text before
  // the first "$" is dropped; an incomplete line stays unless it ran past kMaxRmonLineBytes.
  bool GetPacket(const QByteArray& Buffer, qsizetype& Offset, QByteArray& Packet);

  // Whether the car's last standing or passing record was one it had, sent again: a slower best lap
  // that follows it is its past too.
  void NoteSentAgain(const QString& car, bool again) {
    if (again)
      sentAgainCars_.insert(car);
    else
      sentAgainCars_.remove(car);
  }
  bool SentAgain(const QString& car) const { return sentAgainCars_.contains(car); }
  // The car of the latest race standing that placed a car first: the leader a flag change names.
  void NoteFeedLeader(const QString& car) { feedLeader_ = car; }

  // Recomputes every live car's session time of its latest passing.
  void UpdateElapsedTime();
  // A key, a lap section and a timing line for a session that began without $B and $T.
  void InitDefaultTrack();

  // ---- Record handlers (each gets the whole trimmed record line) ----
  void ProcessRecordA(const QString& Line);
  void ProcessRecordCOMP(const QString& Line);
  void ProcessRecordC(const QString& Line);
  void ProcessRecordB(const QString& Line);
  void ProcessRecordI(const QString& Line);
  void ProcessRecordStatus(const QString& Line);
  void ProcessRecordF(const QString& Line);
  // A change of the track status: the period that ends takes its length into the totals and its row
  // its duration; a new period named FlagText begins (a period and a Flag Times row), unless
  // beginsPeriod is false (a flag taken in without another: the track has no flag to name).
  void UpdateFlagStatistics(const QString& FlagText, const QString& SessionTimeText, bool beginsPeriod = true);
  int32_t ProcessRecordD(const QString& Line);
  void ProcessRecordE(const QString& Line);
  int32_t ProcessRecordT(const QString& Line);
  int32_t ProcessRecordG(const QString& Line);
  int32_t ProcessRecordH(const QString& Line);
  int32_t ProcessRecordQ(const QString& Line);
  int32_t ProcessRecordJ(const QString& Line);
  int32_t ProcessRecordJQ(const QString& Line);
  // A new crossing of a car gives the car and the line; one the car had made already gives Nothing.
  RmonResult ProcessRecordL(const QString& Line);

 private:
  // The switches and limits of CreateFilters, from the settings file.
  void SetFilters(const QString& settingsFile);
  Session* session_;

  // GetPacket without the copy: the packet is Buffer[Start, End).
  bool FindPacket(const QByteArray& Buffer, qsizetype& Offset, qsizetype& Start, qsizetype& End);
  RmonResult Dispatch(const QString& commandText, const QString& packet);
  // Dispatch of a whole trimmed record line.
  RmonResult DispatchLine(const QString& packet);
  // The records after a reset: entries wait for the run record, a run record after the finish
  // waits for what shows whose it is.
  RmonResult Take(const QString& command, const QString& packet);
  enum class Verdict { Open, Past, Next };
  // Whether a record sent after a reset that followed the finish shows the finished field (its
  // entries, its laps) or another one.
  Verdict Judge(const QString& command, const QString& packet) const;
  RmonResult Decide(const QString& command, const QString& packet, Verdict verdict);
  // The entries kept since the reset go to the session as it stands.
  void ReleaseStartRecords();
  // Held records were taken in out of the drain's sight: the orders read the field again.
  void FieldChangedUnseen();
  // Shared steps of $A and $COMP.
  bool IgnoredRegistration(const QString& regNr) const;
  void LookUpPreviousBest(TCompetitorInfo& car, const QString& className, const QString& regNr) const;
  void EndOfSessionRules(QString& flag, const QString& sessionTimeText);
  void EndSession(QString& flag, const QString& sessionTimeText);
  void ApplyFlagChange(QString& flag, const QString& sessionTimeText);

  // True while the feed's session clock has run back under the same run (its clock records are held);
  // a change in or out of that state is logged. flag and sessionTime are the $F fields as cut;
  // sessionClock is sessionTime read as seconds, unset when it does not read as a time.
  bool FeedClockRewound(const QString& flag, const QString& sessionTime, std::optional<double> sessionClock);
  // After a connection was made: whether a clock record is of the past the timing system sends
  // again (its time of day and its session clock behind those of the session); the first one
  // that is not ends the past, and the skipped ones are counted in the error log.
  bool PastClockRecord(const QString& timeOfDay, const QString& sessionTime, const QString& record);
  // Takes the time of day less the session time of a clock record under a flag as the offset of the
  // laps that follow, when it moved by more than the clocks' rounding; a time of day that went back
  // is noticed.
  // timeOfDaySeconds: the session's time of day text read as seconds.
  void FollowFeedDayOffset(const QString& record, double timeOfDaySeconds);
  // The session row of the run in the database.
  void PostRunRow();
  // Sets the run name and type of a type letter, logs a change with its reason.
  void ApplySessionType(const QString& type, const QString& reason);
  // The feed shows a race (standings with laps, laps to go): a run whose name said nothing becomes one.
  // afterDescription: a sign that counts only once a run description has come (a test session sends
  // standings with laps too, and its name, sent now and then, may not have come yet).
  void ShowsRace(const char* sign, bool afterDescription);

  std::unique_ptr<QFile> errorLog_;
  std::unique_ptr<RmonRowWriters> rows_;
  bool runTypeNamed_ = false;  // the run description named its kind
  // The timing system was reset ($I) after the session's chequered flag: the next run record is
  // the next group's, whatever its number.
  bool resetAfterFinish_ = false;
  // Entry records ($A, $COMP, $C, $E) sent since the last reset: they belong to the session the
  // next run record names, so they wait for it.
  bool keepingStart_ = false;
  std::vector<QString> startRecords_;
  // A run record after the finish with the finished run's name and number (or 95): it and what
  // follows wait until a record shows the finished field sent again or another field.
  bool deciding_ = false;
  std::vector<QString> held_;
  bool forceNextSession_ = false;  // the held run record starts the next session
  std::vector<QString> due_;       // records of the new session, taken in after the clear
  // Standings whose laps fell below what the feed had sent for the car (not a lap of its own sent
  // again): once most of the field's have, what came before is the past, and the official is told.
  double rewoundFrom_ = 0;       // the session clock (s) the feed ran back from; 0: it runs on
  int64_t rewoundRefused_ = 0;   // clock records held since
  QString sessionTypeOverride_;  // the operator's type, empty when the feed decides
  // Cars whose negative lap count has been logged this session: a penalised car sends one with
  // every record, and the log tells it once.
  QSet<QString> negativeLapCars_;
  QString feedLeader_;
  // The Flag Times rows of the standings round so far, and the splice of two evenings the last row
  // was dated under: the rows of a round found spliced only after them move to the next day. The
  // days every later row moves by, kept where the table's writes run.
  int32_t flagRowsInRound_ = 0;
  int32_t datedSplice_ = 0;
  std::shared_ptr<double> flagDays_ = std::make_shared<double>(0.0);
  QSet<QString> sentAgainCars_;  // cars whose last standing or passing record was sent again
  // Slower bests refused after the finish ("car|lap|time"), logged once each.
  QSet<QString> keptBests_;
  // The feed sent "Finish" with a running session clock in this run: a session joined without a
  // flag stays unflagged by the end-of-session rules, but its best laps are those of a finished run.
  bool finishSent_ = false;
  // A passing with the car's last total and a new lap time times the lap a standing may count next;
  // until one does, the car keeps its last lap's time (after a reset or the finish the timing system
  // sends the time since the car's last passing so, for a lap it never counts).
  QHash<QString, int64_t> pendingLapTimes_;

  // A lap long against its car's own pace on a track without pit lines is judged against the field's
  // laps known when it comes, and again once the field has run the same minutes: a lap the whole
  // field ran slowly (a yellow, a red) is no stop.
  struct LongLap {
    QString Car;
    int32_t Lap = 0;
    int64_t LapMs = 0;
    int64_t PassMs = 0;
    bool Counted = false;          // counted as a stop when it came
    int64_t LastPitLapBefore = 0;  // the car's LastPitLap before it
  };
  std::vector<LongLap> longLaps_;
  // Drops the waiting long lap of this car that began at startMs and ended on another lap.
  void WithdrawSameLongLap(TCompetitorInfo& car, int32_t lap, int64_t startMs);
  // Judges the waiting laps whose minutes the feed has passed by nowMs.
  void JudgeLongLaps(int64_t nowMs);
  // The entry records last taken, by registration ($A and $COMP, in the order received) and by class
  // number ($C), kept across runs.
  QHash<QString, QStringList> entryRecords_;
  QHash<int32_t, QString> classRecords_;
  // A feed sent again from its beginning after a connection was made: the runs that began sessions
  // ("number|description", not 95), the current session's, and whether a run of the past is being
  // sent again (its records are skipped, counted).
  bool afterConnect_ = false;
  QSet<QString> runsSeen_;
  QString sessionRun_;
  bool pastRun_ = false;
  int64_t pastRecords_ = 0;
  // The time of day (ms into the day) when the connection was made, while clock records of the
  // past may come; -1 otherwise. pastClockRecords_ counts those skipped.
  int64_t connectedAtTod_ = -1;
  int64_t pastClockRecords_ = 0;
  // The latest session clock (s) a clock record of the run gave, under a flag or not, and its value
  // when the connection was made.
  double latestFeedClock_ = 0;
  double connectedAtClock_ = 0;
  void EndPastRun(const QString& record);
  // What a connection that sends the run again is told in the error log: the first of each `kind`
  // this run as `line`; later ones (a link that reconnects every second) are counted, with their
  // `records`, and told in one line when the run ends (TellRepeatedNotes).
  void TellOncePerRun(const QString& kind, const QString& line, int64_t records);
  void TellRepeatedNotes();
  struct RepeatedNote {
    int64_t times = 0;
    int64_t records = 0;
  };
  QHash<QString, RepeatedNote> repeatedNotes_;
  // The feed clock of the last packet, and the notice of hours between two packets.
  TDateTime lastPacketAt_ = 0;
  bool holeByCapture_ = false;   // lastPacketAt_ is a capture-time line's
  bool packetHoleTold_ = false;  // this packet came after a hole, told: the session clock's hole is the same
  void NoteHoleBetweenPackets(const QString& packet);
  // A capture's time of day less the feed's at the last heartbeat (ms), and whether the feed's time
  // of day is stale: a hole between packets came since that heartbeat.
  std::optional<int64_t> captureLeadMs_;
  double roundClock_ = 0;  // the session clock when the latest standings round began
  bool feedTimeOfDayStale_ = false;
  void NoteCaptureLead();
  QSet<QString> noticed_;     // the keys of this run's notices
  bool entriesSent_ = false;  // this run's feed sends entries: a car scored without one is noticed
  // Cars whose lap count went down, with the feed clock of the record: most of the field at once is
  // the timing system sending other laps, not a lap taken away.
  QHash<QString, TDateTime> lapsDownCars_;
  // The time of day a notice is stamped with: of the session time `recordMs` when the session's
  // clock is known and it is given, else the latest clock record's, else the feed clock's.
  QString NoticeTime(int64_t recordMs = -1);
  // The last flag period was closed by records that took the flag in: its row has its duration, and
  // the next flag begins a period of its own.
  bool flagTakenIn_ = false;
  // Records of the past passed over in the burst under way, and the first of them.
  int64_t staleStandings_ = 0;
  QString firstStaleStanding_;
};

// The one decoder of the program; the main window creates it.
TRMON* ProgramDecoder();
void SetProgramDecoder(TRMON* decoder);

// Feed times are always written with "."; these read them whatever the decimal separator of the
// format settings is.
int32_t FeedTimeToMSecs(const QString& text);
double FeedTimeToSeconds(const QString& text);
