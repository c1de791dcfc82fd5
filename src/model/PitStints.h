#pragma once

// The one place where pit events become a car's stops and stints, whatever told of them: the live
// crossings of the pit lines, or an imported file's pit columns and flags. Each source turns what
// it knows (a crossing time, an IL or OL time, a pit lap, a flag) into these events; the rules of
// what a stop is, which stint it ends and where the next one starts live here alone.

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "model/CompetitorRecords.h"
#include "model/Session.h"

// The car's stop on lap `lap` (listed once per lap): its index in PitStopTimes, made when new (with
// its lap set), PitStops counted again either way.
int32_t PitStopOfLap(TCompetitorInfo& car, int32_t lap);

// A stop whose pit entry the feed lost: its exit is timed, where it went in and its lane time are
// unknown (an empty cell, never 0).
inline bool PitEntryUnknown(const TSectionTimes& stop) {
  return stop.ElapsedTime > 0 && stop.StartTOD <= 0 && stop.StartDateTime <= 0 && stop.EndDateTime > 0 &&
         stop.SectionTime <= 0;
}

// The car is in the pit lane on lap `lap`: its last stop, entered on that lap or the one before (the
// lane crosses the lap line), is not left yet, and its last stint ended in that stop's lap. A car
// laps further on left the lane unseen.
bool InPitLane(const TCompetitorInfo& car, int32_t lap);

// A pit entry at session time `time` (ms x TimeScale) on lap `lap` under the flag `trackStatus`:
// the stint running then ends there, in that lap (a car first seen there drove its first stint up
// to it, with its current driver). An entry while the car is in the pit lane (InPitLane) is part
// of that visit and moves no end. An entry after the
// chequered flag ends no stint: the flag ended it, at the car's last lap. The safety car drives none.
void StintAtPitEntry(Session& session, TCompetitorInfo& car, int32_t time, int32_t lap, const QString& trackStatus);

// The chequered flag (or an entry after it) ends the car's running stint at its last lap.
void StintAtFinish(Session& session, TCompetitorInfo& car);

// A pit exit at session time `time` on lap `lap`: the car's next stint starts there (a stint still
// running closes at the exit). A stint the car's lap line opened in the same lap, while it was
// running, really starts at the exit. No stint starts after the chequered flag, nor for the safety
// car. A stint whose start moves to the exit takes the exit's time of day, dated as every stint's
// start is. So does one a driver named in the lane opened at the pit entry. An exit from a stint the
// car drove on track, half a usual lap and more after the car was due back at the track line it was
// last seen at, is a visit whose entry the feed lost: the stint ends at that crossing and the next
// starts here. So does one due back at that line a usual lap after it, neither seen there nor
// scored a lap since: it went by that line in the lane (a drive-through). Either visit, and an exit
// after a stint that ended at the pit
// lane's lap line reached without an entry, is a stop on the lap its stint ended on, its entry
// unknown (PitEntryUnknown). The exit of a car not seen on track in its stint (out of its garage)
// is none.
void StintAtPitExit(Session& session, TCompetitorInfo& car, int32_t time, int32_t lap, const QString& trackStatus);

// The safety car drives no stint: none of these starts, names or ends one for it.

// A lap line crossed: the running stint takes the car's current driver (a stint the feed could not
// name when it started is named once the driver is known).
void StintAtLapLine(Session& session, TCompetitorInfo& car);

// The car's current driver is seen driving (at a line, in an entry record): the running stint takes
// his name (a car without a stint starts its first one at the session's start).
void StintAtDriverSeen(Session& session, TCompetitorInfo& car);

// A driver change the feed names while the car runs: the running stint ends at the car's latest
// crossing (one its pit entry ended keeps that end) and the new driver's starts there. A name sent
// after the car took the flag or retired, or after the session's end with no stint running, starts
// none; nor does the first name of a car without a stint, which only names the one it drives.
void StintAtDriverChange(Session& session, TCompetitorInfo& car);

// A pit entry the feed sent after the car's lap line had moved on, on lap `lap`: the stint running
// then ends at it. When the car has left the lane since (exitTime at or above 0, on exitLap), the
// next stint starts at that exit; a stint the exit already opened leaves the one before ending at
// the entry.
void StintAtLateEntry(Session& session, TCompetitorInfo& car, int32_t entry, int32_t lap, const QString& trackStatus,
                      int32_t exitTime = -1, int32_t exitLap = 0);

// The car reached the pit lane's lap line without a pit entry on its last lap (it came out of its
// garage): the stint ends at `time` on `lap`.
void StintAtPitLaneLapLine(Session& session, TCompetitorInfo& car, int32_t time, int32_t lap, int32_t rank);

// A passing of the lap line at `passMs` (ms x TimeScale) that completed lap `lap`: a car under the
// chequered flag ends its stint there, with that lap (a stint never ends after the planned length),
// and in a race the cars ahead of it that have passed since the flag came out took it too, with
// their last lap; a car running on takes its driver. A car back on track (Active) on the lap after
// the one its last stop began in, with that stop never left (its exit lost), starts its next stint
// where the lap's times place the exit (PitExitFromLapTimes), never before its pit entry.
void StintAtPassing(Session& session, TCompetitorInfo& car, int64_t passMs, int32_t lap);

// Lap `lap` of the car is complete (its record holds its end, and its time where known): a stint
// that ended before the lap began drove none of it. A car first seen at its pit entry, before its
// first crossing of the line, ended its first stint on the lap before, and the stint after the
// visit is the one that drove lap `lap`.
void StintsAtLapCompleted(Session& session, TCompetitorInfo& car, int32_t lap);

// A stint that ended before the car's first lap (a car first seen at its pit entry): it drove no
// lap, and stays on lap 0 in every report.
inline bool StintDroveNoLap(const TStint& stint) { return stint.EndTime > 0 && stint.EndLap < 1; }

// The car was last seen at its lap line and is gone from view (overdue, hidden): its running stint
// ends there. A stint started after that line (at a pit exit) ends at its start.
void StintAtLastSeen(Session& session, TCompetitorInfo& car);

// The chequered flag came out (sessionEnded false) or the session ended (true). A car parked before
// the flag (not running, or no crossing for three of its usual laps) ends its running stint where it
// was last seen, as StintAtLastSeen does; once the session has ended every stint still running ends
// so, at the car's last lap line, as a saved file read back ends it. A car in the lane ended its
// stint at its pit entry; a car still running takes the flag at the line. The safety car drives none.
void StintsAtChequer(Session& session, bool sessionEnded);

// A track status under the chequered flag: the results feed's "K", the timing feed's "CHECKERED".
bool UnderChequer(const QString& trackStatus);

// What a feed's record found of the session's end before it changed the flag or the status.
struct SessionEndState {
  bool chequer = false;  // the chequered flag out
  bool ended = false;    // the session finished or closed
  bool dated = false;    // the session's start holds its date
};
SessionEndState SessionEndStateOf(const TSessionInfo& info);

// Every feed's one road to StintsAtChequer: after a record changed the session from `before`, the
// session's end (finished, closed) ends every running stint; a chequer just out ends those of the
// parked cars, and a car whose last passing was at the flag's moment (sent before the flag) took
// the flag there. A start that came to hold its date dates the stint times taken before
// (DateStintTimes), whichever record set it.
void StintsAtSessionChange(Session& session, SessionEndState before);

// The car retired: a stint its pit entry ended (it stopped in the lane) keeps that end and counts
// its in-lap; otherwise the stint ends at the car's last lap line.
void StintAtRetirement(Session& session, TCompetitorInfo& car);

// The feed took the car's laps back to its count now, or ran its last lap again to a later end: a
// stint that started or ended past that count did so on the last lap when before its end, else on
// the lap in progress.
void StintsAtLapsTakenBack(Session& session, TCompetitorInfo& car);

// The feed corrected the end of lap `lap` from `before` to `after` (a few ms): a stint that ended or
// started at that end moves with it.
void StintsAtLapRetimed(Session& session, TCompetitorInfo& car, int32_t lap, int32_t before, int32_t after);

// The green flag: a car without a stint starts its first one at the session's start, lap 0, with
// its current driver; a car with one keeps it.
void StintAtGreenFlag(Session& session, TCompetitorInfo& car);

// A stop seen from an overlong lap `lap` that ended at `passMs` (the feed has no pit lines, or a file
// no pit times): the stint running then ends with that lap, as at a pit entry there.
void StintAtLongLapStop(Session& session, TCompetitorInfo& car, int32_t passMs, int32_t lap,
                        const QString& trackStatus);

// The lap `n` after a stop whose pit exit nobody timed (an overlong lap, a pit lap without its OL)
// was completed: the next stint starts at the exit its lap times give (PitExitFromLapTimes), also
// when the lap ended under the chequer but that exit came before the flag.
void StintAtUntimedPitExit(Session& session, TCompetitorInfo& car, int32_t n, const QString& trackStatus);

// The pit exit of an out lap `n` whose sections do not tell it: the lap's crossing less the car's
// usual lap (the median of its green laps on track before the stop, out laps aside), so that the stop
// holds what the out lap lost; no earlier green lap: the out lap's start. Never before the lap's
// start nor past its end.
int32_t PitExitFromLapTimes(const TCompetitorInfo& car, int32_t n);

// A stop that ended its stint at `entry` turned out to be none: that stint runs on, through the one
// started after it when there is one.
void StintAtStopWithdrawn(Session& session, TCompetitorInfo& car, int32_t entry);

// The standings credit the car with laps it was never seen passing the line for: it drove them, in
// a first stint from the session's start, or in the stint that ended where it went from view.
void StintAtLapsCounted(Session& session, TCompetitorInfo& car);

// For each entry of the car's PitStopTimes, the index in its Stints of the stint that stop's pit entry
// ended (-1: none, a visit the stint ran on through). A stint ends at one stop at most: the one on
// its last lap whose entry it ended at (a stop never left, or an entry after the chequer, on its lap
// or the lap after it). The stint report, the drive times and the pit stop analysis read the stints
// of the stops from here.
std::vector<int32_t> StintsEndedAtStops(const TCompetitorInfo& car);

// The stint a car drove into stop `index` of its PitStopTimes, as the pit stop analysis lists it: from
// the exit of its last counted stop before (the session's start without one; a visit under red or
// after the chequer runs through the stint; one whose exit was lost: the start of the stint after the
// one it ended) to the stop's pit entry. A stop never left takes the
// end of the stint its entry closed, or for an entry after the chequer the stint the flag ended.
struct StintIntoStop {
  std::optional<int64_t> driven;  // ms x TimeScale; unset when unknown or when the entry comes before that exit
  int64_t entry = 0;              // the pit entry's session time of a stop never left, where known
};
StintIntoStop StintBeforeStop(const TCompetitorInfo& car, int32_t index);
