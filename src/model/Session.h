#pragma once

// The live model of one session: the competitor table, its orders, the session's information, the
// track layout, the flag periods and what changed since the display pass. The drain, the decoders,
// the store and the windows all work on the current session; tests and teskaro-headless may build
// their own and make it current for a while (SessionScope), so two can live in one process.

#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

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
  TLapTimesArray LeaderLaps;  // index = lap
  QString FeedErrorText;      // one complaint per line, each ending CR LF
  bool ReplayJumping = false;
  ArrayOfTelemLog TelemetryLog;
  ArrayOfHeatMap HeatMap;
  int32_t MostLapsLed = 0;
  int32_t LeaderReferenceLapTime = 0;
  int32_t BiggestGainer = -1;  // index in LiveCompetitors of the car with most places gained; -1 none
  // The pit lines and section of the track layout, resolved from the settings' names.
  int32_t PitInLineIndex = -1;   // -1 = none
  int32_t PitOutLineIndex = -1;  // -1 = none
  int32_t PitSectionIndex = -1;  // -1 = none
  bool AbortSessionRestore = false;

  // What changed since the display pass, announced where it changes (Changes()).
  std::unique_ptr<SessionChanges> ChangeRecord = std::make_unique<SessionChanges>();
};

namespace session_detail {
extern Session* current;
}

// The session the model works on; the program's own unless a SessionScope made another current.
inline Session& CurrentSession() { return *session_detail::current; }

// Makes `session` current until the scope ends (tests, comparisons in teskaro-headless). Caches
// derived from the table (number lookups, section ranks) are forgotten on entry and on exit.
class SessionScope {
 public:
  explicit SessionScope(Session& session);
  ~SessionScope();
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;

 private:
  Session* previous_;
};

// The session a decoder or the drain was given, made current for one call unless it already is
// (the program follows one session, so there is nothing to switch or forget).
class UseSession {
 public:
  explicit UseSession(Session& session) {
    if (&CurrentSession() != &session) scope_.emplace(session);
  }

 private:
  std::optional<SessionScope> scope_;
};

// Puts the session back to its start value.
void ResetSession(Session& session);
