#pragma once

// The live model of one session: the competitor table, its orders, the session's information, the
// track layout, the flag periods, what changed since the display pass and what the model keeps of
// its last orders and rankings. Everything that works on a session is handed it; tests and
// teskaro-headless may build their own, so two or more can live in one process.

#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/CompetitorRecords.h"
#include "model/DynArray.h"
#include "model/LineCrossingList.h"
#include "model/SessionChanges.h"
#include "model/SessionRecords.h"

// A session's time scale (times are in ms x scale); 1 when unset or not a scale at all.
inline int32_t TimeScaleOf(const TSessionInfo& session) { return session.TimeScale > 0 ? session.TimeScale : 1; }
// A lap or section time (ms x scale) a table shows: from 1 ms up, a red-flag lap of over an hour
// included, but not the two "no time" markers, 3599999 ms and one hour (each x scale).
inline bool IsShownTime(int64_t time, int32_t scale) {
  const int64_t s = scale > 0 ? scale : 1;
  return time >= 1 && time != 3599999 * s && time != 3600000 * s;
}

// What the model keeps between two calls to carry on from its last work instead of redoing it for
// the whole field: the track orders as last sorted and the copy of the cars they read
// (model/SortedOrders.cpp), the section ranks and comparisons (SectionTimes.cpp), the class ranks
// and gaps (ClassRanks.cpp), the fuel windows (FuelWindows.cpp), the car number index
// (Registry.cpp), the cars' average lap sums (LapDetails.cpp) and the laps their section averages may
// take (AverageLaps.cpp). Each file defines its own part
// and makes it on first use; a new session starts without any.
struct TrackOrderState;
struct SectionRankState;
struct ClassRankState;
struct FuelWindowState;
struct CarNumberIndex;
struct LapAverageState;
struct AverageLapState;
struct LapJudgementState;
class LapSummaries;

struct DerivedStateDeleter {
  void operator()(TrackOrderState* state) const;
  void operator()(SectionRankState* state) const;
  void operator()(ClassRankState* state) const;
  void operator()(FuelWindowState* state) const;
  void operator()(CarNumberIndex* state) const;
  void operator()(LapAverageState* state) const;
  void operator()(AverageLapState* state) const;
  void operator()(LapJudgementState* state) const;
  void operator()(LapSummaries* state) const;
};

template <class T>
using DerivedStatePart = std::unique_ptr<T, DerivedStateDeleter>;

struct DerivedState {
  DerivedStatePart<TrackOrderState> TrackOrders;
  DerivedStatePart<SectionRankState> SectionRanks;
  DerivedStatePart<ClassRankState> ClassRanks;
  DerivedStatePart<FuelWindowState> FuelWindows;
  DerivedStatePart<CarNumberIndex> CarNumbers;
  DerivedStatePart<LapAverageState> LapAverages;
  DerivedStatePart<AverageLapState> AverageLaps;
  DerivedStatePart<LapJudgementState> LapJudgements;
  // The cars' laps summed up for the replay moment (views/core/ReplayStateBuilder.cpp, model/LapSummary.h).
  DerivedStatePart<LapSummaries> ReplaySummaries;
  // The decoder's part, of a type the model does not know (the best-lap keys by car index of
  // feeds/RmonRaceLap.cpp): made there on first use, with its own deleter.
  std::shared_ptr<void> BestLapKeys;
};

// The part, made the first time it is asked for (in the file that defines T).
template <class T>
T& DerivedPart(DerivedStatePart<T>& part) {
  if (!part) part.reset(new T);
  return *part;
}

// The GPS calibration of the track's map (its track definition file): where the start/finish line is
// on the globe and on the map's outline, the metres per degree and the map's turn against north.
struct GpsCalibration {
  double SFLongitude = 0.0;
  double SFLatitude = 0.0;
  double LongitudeScale = 111320.0;
  double LatitudeScale = 111320.0;
  double RotationAdjustment = 0.0;
  int32_t SFPointIndex = 0;  // the outline point of the start/finish line
};

struct Session {
  // The live competitor table; every order and lookup indexes it.
  ArrayOfCompetitors LiveCompetitors;
  // The table the views draw from: shares LiveCompetitors, or ReplayState.Competitors during a replay.
  ArrayOfCompetitors DisplayCompetitors;
  // The order beside DisplayCompetitors: shares RankOrder, or the replay's first order.
  TArrayOfScoreboard DisplayOrder;
  TSessionInfo LiveSessionInfo;
  // A copy of LiveSessionInfo (or of the replay's) made at each display pass.
  TSessionInfo DisplaySessionInfo;
  TCompetitorInfo TeamCarInfo;
  int32_t TeamCarIndex = -1;  // -1 = no team car
  TTrackData TrackData;

  // The nine sorted orders, in this order (the replay state keeps its counterparts the same way).
  TArrayOfScoreboard RankOrder;
  TArrayOfScoreboard BestLapOrder;
  TArrayOfScoreboard BestRunOrder;
  TArrayOfScoreboard ValidLapOrder;
  TArrayOfScoreboard TrackPositionOrder;
  TArrayOfScoreboard TimeLimitOrder;
  TArrayOfScoreboard OnTrackOrder;
  TArrayOfScoreboard PitLaneOrder;
  TArrayOfScoreboard TrackAndPitOrder;

  ArrayOfLeaders ClassLeaders;                 // index = ClassNr
  ArrayOfLeaders TrackClassLeaders;            // per class the first car in TrackPositionOrder
  DynArray<LapPositionList> LapPositionLists;  // per lap, per position (model/SessionRecords.h)
  DynArray<TAnnouncements> Announcements;
  TLapTimes SessionBestLap;
  TLapTimes DefaultLap;
  TLapTimes YellowLap;
  ArrayOfFlagInfo FlagPeriods;
  DynArray<TLapDetails> LapDetails;
  DynArray<TLineCrossingList> LineCrossings;  // index = timing-line index
  TReplayState ReplayState;
  DynArray<TSectionTimes> MinimumSectionTimes;  // index = section index
  // Sections a loader gave a stand-in length because it knew none (the columns of an imported
  // file), by name: no speed is derived from that length, so they get no minimum section time and
  // their times are never dropped as too fast. Emptied with the layout.
  QSet<QString> SectionsOfUnknownLength;
  // An imported file without pit lane columns (IL, OL): its pit entries and exits, and so the stints'
  // durations and the drive times, are estimates from the lap times.
  bool PitTimesEstimated = false;
  TLapTimesArray LeaderLaps;  // index = lap
  QString FeedErrorText;      // one complaint per line, each ending CR LF
  bool ReplayJumping = false;
  ArrayOfTelemLog TelemetryLog;
  ArrayOfHeatMap HeatMap;
  int32_t MostLapsLed = 0;
  int32_t LeaderReferenceLapTime = 0;
  int32_t BiggestGainer = -1;  // index in LiveCompetitors of the car with most places gained; -1 none
  // The latest clock record's time of day less its session time (ms): a lap's time of day is its
  // session time plus this, so a feed whose time of day jumps (a clock set, a capture joined from
  // two days) times its laps by the clock of their own hour. None until a clock record under a flag.
  std::optional<int64_t> FeedDayOffset;
  // The latest clock record's own offset, in the whole seconds it sends: a jump of its clock is
  // measured between two of these, which a start known to the millisecond is not.
  std::optional<int64_t> ClockRecordOffset;
  // The race standings the feed gives since its time of day last went back while its session clock
  // ran on (a capture joined from two evenings): StandingsRound counts those times, and a car's
  // round is the one its latest standing came in (by RegNr). A car the feed has not scored in the
  // round stands after the cars it has once the round went a lap: a car it scored was scored again
  // with more laps (StandingRoundLaps holds each car's laps at its first standing of the round).
  // Until then every car keeps its place, so that a clock set back live reorders nothing; and only
  // a round that is spliced (SplicedRound, the latest: a car it scored came with fewer laps at a
  // later session time than it had) puts the cars of before behind, where a clock corrected live
  // leaves a parked car in its place.
  int32_t StandingsRound = 0;
  QHash<QString, int32_t> StandingRounds;
  QHash<QString, int32_t> StandingRoundLaps;
  bool StandingsRoundLapped = false;
  int32_t SplicedRound = 0;
  // The session time (ms x time scale) today's feed began at, once a round was spliced: a leader's
  // lap that ended before it ended before any flag of today was seen, and counts under none.
  int64_t SplicedFeedBegan = 0;
  // Each car's lap entries when the round began (session time by lap number, 0 for none, by RegNr),
  // and those when the spliced round began: an entry that still holds that time is a lap of the
  // evening before, not of this session.
  QHash<QString, std::vector<int64_t>> RoundStartLaps;
  QHash<QString, std::vector<int64_t>> EveningBeforeLaps;
  // The pit lines and section of the track layout, resolved from the settings' names.
  int32_t PitInLineIndex = -1;   // -1 = none
  int32_t PitOutLineIndex = -1;  // -1 = none
  int32_t PitSectionIndex = -1;  // -1 = none
  bool AbortSessionRestore = false;
  // The map's GPS calibration, read with the track definition.
  GpsCalibration Gps;

  // What changed since the display pass, announced where it changes (Changes()).
  std::unique_ptr<SessionChanges> ChangeRecord = std::make_unique<SessionChanges>();
  // What the orders, rankings and lookups keep of this session between calls (DerivedState).
  DerivedState Derived;
};

namespace session_detail {
extern Session* current;
}

// The session the shell follows; the program's own unless a SessionScope made another current.
inline Session& CurrentSession() { return *session_detail::current; }

// Makes `session` current until the scope ends (tests, comparisons in teskaro-headless). Each
// session keeps its own derived state, so nothing is forgotten on entry or on exit.
class SessionScope {
 public:
  explicit SessionScope(Session& session);
  ~SessionScope();
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;

 private:
  Session* previous_;
};

// Puts the session back to its start value.
void ResetSession(Session& session);
