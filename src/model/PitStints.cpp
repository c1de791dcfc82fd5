#include "model/PitStints.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "model/Crossings.h"
#include "model/LapDetails.h"
#include "model/ModelSettings.h"
#include "model/SafetyCar.h"
#include "model/Stints.h"
#include "platform/Numbers.h"

namespace {

// The running stint began where the car's last stop ended the one before (a driver named in the
// lane opens it there): its driver takes over at the exit.
bool OpenedInTheLane(const TCompetitorInfo& car) {
  if (car.Stints.Length() < 2 || car.PitStopTimes.IsEmpty()) return false;
  const TStint& before = car.Stints[car.Stints.High() - 1];
  const TStint& last = car.Stints.Last();
  return before.EndTime > 0 && last.StartTime == before.EndTime && last.StartLap == before.EndLap &&
         car.PitStopTimes.Last().Lap == before.EndLap;
}

// The lap an event at session time `time` was made in, where the feed sent it on `lap`: an event
// sent after the car's lap line had moved on belongs to the lap whose end came after it.
int32_t LapOfEvent(const TCompetitorInfo& car, int32_t time, int32_t lap) {
  while (lap > 1 && car.LapTimes.InRange(lap - 1) && car.LapTimes[lap - 1].ElapsedTime > time &&
         car.LapTimes[lap - 1].LapTime > 0 && car.LapTimes[lap - 1].ElapsedTime - car.LapTimes[lap - 1].LapTime < time)
    --lap;
  return lap;
}

// The car's usual lap: the median of its timed laps (ms x TimeScale); 0 without any.
int64_t UsualLap(const TCompetitorInfo& car) {
  std::vector<int64_t> laps;
  for (int32_t k = 1; k <= car.Laps && k < car.LapTimes.Length(); ++k)
    if (car.LapTimes[k].LapTime > 0) laps.push_back(car.LapTimes[k].LapTime);
  if (laps.empty()) return 0;
  std::nth_element(laps.begin(), laps.begin() + std::ptrdiff_t(laps.size() / 2), laps.end());
  return laps[laps.size() / 2];
}

// The car's latest crossing of a track line (not the pit lane's) before session time `before`: where
// it was last seen on track. Null when it was never seen there.
const TCrossingInfo* LastOnTrack(const TCompetitorInfo& car, int64_t before) {
  const TLapTimesArray& laps = car.LapTimes;
  for (int32_t lap = laps.High(); lap >= 0; --lap) {
    const TCrossingInfo* latest = nullptr;
    for (const TCrossingInfo& c : laps[lap].Crossings)
      if (c.CrossingStatus == u"T" && c.ElapsedTime > 0 && c.ElapsedTime < before &&
          (latest == nullptr || c.ElapsedTime > latest->ElapsedTime))
        latest = &c;
    if (latest != nullptr) return latest;
  }
  return nullptr;
}

// How a pit exit that closed no stop the feed sent an entry for came about.
enum class UnseenEntry {
  None,   // no visit of the car's: it left its garage, or the exit line saw it on track
  Ended,  // its stint had ended where the car was last seen (the pit lane's lap line reached)
  Visit   // its stint runs on: the car was last seen on track and missed the line it was seen at
};

// A pit exit at `exit` (session time) with no entry the feed sent, judged before the stints change:
// a visit whose entry the feed lost when the car drove the stint it was in on track (a track line
// after its start) and then missed the line it was last seen at: due back there a usual lap later,
// it was neither seen at it nor scored a lap since (it went by in the lane), or it stayed away half
// a usual lap and more beyond that. A car seen on track within a usual lap (an exit line that also
// reads the cars passing on track) or out of its garage made no visit.
struct ExitWithoutEntry {
  UnseenEntry kind = UnseenEntry::None;
  int32_t lap = 0;  // the lap the car went from view in
};
ExitWithoutEntry UnseenEntryAt(const TCompetitorInfo& car, int64_t exit) {
  if (car.Stints.IsEmpty()) return {};
  for (const TSectionTimes& stop : car.PitStopTimes) {
    // The exit closed a stop, or one its entry opened is still open: the feed sent that entry.
    if (stop.ElapsedTime == exit) return {};
    if (stop.ElapsedTime <= 0 && (stop.StartTOD > 0 || stop.StartDateTime > 0) &&
        stop.Lap >= car.Stints.Last().StartLap)
      return {};
  }
  const TStint& last = car.Stints.Last();
  const TCrossingInfo* seen = LastOnTrack(car, exit);
  if (seen == nullptr || seen->ElapsedTime <= last.StartTime) return {};
  // The lap in progress when the car went from view: the one after the last it had completed.
  int32_t lap = 1;
  for (int32_t k = 1; k < car.LapTimes.Length(); ++k)
    if (car.LapTimes[k].ElapsedTime > 0 && car.LapTimes[k].ElapsedTime <= seen->ElapsedTime) lap = k + 1;
  if (last.EndTime > 0) return last.EndTime <= exit ? ExitWithoutEntry{UnseenEntry::Ended, lap} : ExitWithoutEntry{};
  if (car.Status != QLatin1String("Active")) return {};
  const int64_t usual = UsualLap(car);
  const int64_t gone = exit - seen->ElapsedTime;
  if (usual <= 0 || gone <= usual) return {};
  if (2 * gone > 3 * usual) return {UnseenEntry::Visit, lap};
  for (int32_t k = lap; k < car.LapTimes.Length(); ++k)
    if (car.LapTimes[k].ElapsedTime > 0 && car.LapTimes[k].ElapsedTime < exit) return {};
  return {UnseenEntry::Visit, lap};
}

// The stop of a visit whose entry the feed lost: on `lap`, left at `exit`; its entry and lane time
// stay unknown (PitEntryUnknown).
void CountStopWithoutEntry(Session& session, TCompetitorInfo& car, int32_t exit, int32_t lap,
                           const QString& trackStatus) {
  if (lap < 1) return;
  for (const TSectionTimes& stop : car.PitStopTimes)
    if (stop.Lap == lap) return;
  TSectionTimes& stop = car.PitStopTimes[PitStopOfLap(car, lap)];
  stop.Section = CurrentSettings().PitLaneSection;
  stop.Status = QStringLiteral("P");
  stop.TrackStatus = trackStatus;
  stop.ElapsedTime = exit;
  stop.EndDateTime = StintTimeOfDay(session, exit);
  if (const int64_t tod = TimeOfDayAt(session, exit); tod >= 0) {
    stop.TOD = tod;
    stop.EndTOD = CheckedInt32(tod);
  }
  car.PitStops = CountPitStops(car.PitStopTimes);
  if (lap > car.LastPitLap) car.LastPitLap = lap;
}

// The car's last stop ended its stint at the pit entry and no exit came (a pit-out line lost), yet
// the car is back on track and has completed lap `lap`, one after the lap it went in on (which it may
// have completed in the lane).
bool LeftTheLaneUnseen(const TCompetitorInfo& car, int32_t lap) {
  if (car.Stints.IsEmpty() || car.PitStopTimes.IsEmpty() || car.Status != QLatin1String("Active")) return false;
  const TSectionTimes& stop = car.PitStopTimes.Last();
  const TStint& last = car.Stints.Last();
  return stop.StartTOD > 0 && stop.ElapsedTime <= 0 && stop.SectionTime <= 0 && last.EndTime > 0 &&
         last.EndLap >= stop.Lap && lap > stop.Lap;
}

}  // namespace

bool InPitLane(const TCompetitorInfo& car, int32_t lap) {
  if (car.Stints.IsEmpty() || car.Stints.Last().EndTime <= 0 || car.PitStopTimes.IsEmpty()) return false;
  const TSectionTimes& stop = car.PitStopTimes.Last();
  // The stint ended at this visit's entry (on its lap), not at a lap line before it.
  return stop.StartTOD > 0 && stop.ElapsedTime <= 0 && stop.SectionTime <= 0 && car.Stints.Last().EndLap >= stop.Lap &&
         lap <= stop.Lap + 1;
}

int32_t PitStopOfLap(TCompetitorInfo& car, int32_t lap) {
  DynArray<TSectionTimes>& stops = car.PitStopTimes;
  int32_t index = -1;
  for (int32_t k = 0; k < stops.Length() && index < 0; ++k)
    if (stops[k].Lap == lap) index = k;
  if (index < 0) {
    stops.Append(TSectionTimes{});
    index = stops.High();
    stops[index].Lap = lap;
  }
  car.PitStops = CountPitStops(stops);
  return index;
}

void StintAtFinish(Session& session, TCompetitorInfo& car) {
  const int64_t finish = car.ElapsedTime;
  if (car.Stints.IsEmpty() || car.Laps < 1 || finish <= 0 || finish > std::numeric_limits<int32_t>::max()) return;
  const TStint& stint = car.Stints.Last();
  if (stint.StartTime <= finish && (stint.EndTime == 0 || stint.EndTime > finish))
    UpdateStint(session, car, int32_t(finish), car.Laps, -1.0, -1, -1);
}

void StintAtPitEntry(Session& session, TCompetitorInfo& car, int32_t time, int32_t lap, const QString& trackStatus) {
  if (IsSafetyCar(car)) return;
  if (UnderChequer(trackStatus)) {
    StintAtFinish(session, car);
    return;
  }
  // A second entry before the car left the lane is the same visit: the stint ended at the first,
  // and the car drove none of the time in between.
  if (InPitLane(car, lap) && time >= car.Stints.Last().EndTime) return;
  // A car first seen at its pit entry drove its first stint there, with its driver.
  if (car.Stints.IsEmpty()) SetStintDriver(session, car, QString(), -1, -1, -1, -1, -1.0);
  UpdateStint(session, car, time, lap, -1.0, -1, -1);
}

void StintAtPitExit(Session& session, TCompetitorInfo& car, int32_t time, int32_t lap, const QString& trackStatus) {
  if (IsSafetyCar(car) || UnderChequer(trackStatus)) return;
  lap = LapOfEvent(car, time, lap);
  const ExitWithoutEntry unseen = UnseenEntryAt(car, time);
  if (car.Stints.IsEmpty() || car.Stints.Last().EndTime > 0 || car.Status != QLatin1String("Active")) {
    StartNewStint(session, car, time, lap, -1.0, -1);
  } else if (car.Stints.Last().StartLap == lap || OpenedInTheLane(car)) {
    TStint& stint = car.Stints.Last();
    stint.StartTime = time;
    stint.StartLap = lap;
    stint.StartTOD = StintTimeOfDay(session, time);
    SetStintDriver(session, car, QString(), -1, -1, -1, -1, -1.0);
    return;
  } else if (unseen.kind == UnseenEntry::Visit) {
    // As at a pit-lane lap line reached without an entry, the stint ends where the car was last seen
    // on track: it went in some time after, unseen, and drove none of the lane.
    const TCrossingInfo* seen = LastOnTrack(car, time);
    StintAtPitLaneLapLine(session, car, CheckedInt32(seen->ElapsedTime), seen->Lap, car.Rank);
    StartNewStint(session, car, time, lap, -1.0, -1);
  } else {
    return;
  }
  // The visit is a stop on the lap the car went from view in, whatever lines of it the feed lost.
  if (unseen.kind != UnseenEntry::None && car.Stints.Last().StartTime == time)
    CountStopWithoutEntry(session, car, time, unseen.lap, trackStatus);
}

void StintAtLapLine(Session& session, TCompetitorInfo& car) {
  if (IsSafetyCar(car)) return;
  StintAtDriverSeen(session, car);
}

void StintAtDriverSeen(Session& session, TCompetitorInfo& car) {
  if (IsSafetyCar(car)) return;
  SetStintDriver(session, car, QString(), -1, -1, -1, -1, -1.0);
}

void StintAtDriverChange(Session& session, TCompetitorInfo& car) {
  if (IsSafetyCar(car)) return;
  // A name sent once the car's driving is over (its flag taken, retired, or the session at its end
  // with no stint running) starts no stint: nobody drove one.
  const SessionEndState end = SessionEndStateOf(session.LiveSessionInfo);
  const bool running = !car.Stints.IsEmpty() && car.Stints.Last().EndTime == 0;
  if (UnderChequer(car.TrackStatus) || car.Status == QLatin1String("Retired") ||
      ((end.chequer || end.ended) && !running))
    return;
  // A car without a stint has no driver to hand over from: its first name (an entry record lost,
  // its name sent first in another) is the driver of the stint it starts when seen driving.
  if (car.Stints.IsEmpty()) {
    if (car.Status == QLatin1String("Active")) StintAtDriverSeen(session, car);
    return;
  }
  SetDriverAfterLastPit(session, car);
}

void StintAtLateEntry(Session& session, TCompetitorInfo& car, int32_t entry, int32_t lap, const QString& trackStatus,
                      int32_t exitTime, int32_t exitLap) {
  // A stint opened after this entry (at the exit, the stint before closed at the lap line): the
  // stint before ends at the entry.
  const int32_t opened = car.Stints.Length() >= 2 && car.Stints.Last().StartTime > entry ? car.Stints.High() : -1;
  if (opened >= 0) {
    const TStint& before = car.Stints[opened - 1];
    if (exitTime >= 0 && before.EndTime > entry && before.StartTime <= entry)
      UpdateStint(session, car, entry, lap, -1.0, -1, opened - 1);
    return;
  }
  StintAtDriverSeen(session, car);
  StintAtPitEntry(session, car, entry, lap, trackStatus);
  if (exitTime >= 0) StartNewStint(session, car, exitTime, std::max(exitLap, 1), -1.0, -1);
}

void StintAtPitLaneLapLine(Session& session, TCompetitorInfo& car, int32_t time, int32_t lap, int32_t rank) {
  UpdateStint(session, car, time, lap, -1.0, rank, -1);
}

void StintsAtLapCompleted(Session& session, TCompetitorInfo& car, int32_t lap) {
  if (lap < 1 || !car.LapTimes.InRange(lap)) return;
  const TLapTimesArray& laps = car.LapTimes;
  const int64_t lapStart = laps[lap].LapTime > 0 && laps[lap].ElapsedTime > laps[lap].LapTime
                               ? int64_t(laps[lap].ElapsedTime) - laps[lap].LapTime
                               : laps[lap - 1].ElapsedTime;
  if (lapStart <= 0) return;
  std::vector<int32_t> movedFrom;
  bool moved = false;
  for (TStint& stint : car.Stints) {
    if (stint.EndLap != lap || stint.EndTime <= 0 || stint.EndTime >= lapStart) continue;
    stint.EndLap = lap - 1;
    moved = true;
    if (stint.StartLap > stint.EndLap) {
      movedFrom.push_back(stint.StartLap);
      stint.StartLap = stint.EndLap;
    }
  }
  if (!moved) return;
  UpdateStintAverages(session, car);
  SaveCarStints(session, car, movedFrom);
}

void StintAtPassing(Session& session, TCompetitorInfo& car, int64_t passMs, int32_t lap) {
  if (IsSafetyCar(car)) return;
  StintsAtLapCompleted(session, car, lap);
  // A stint that started at a pit exit inside the lap just completed starts on that lap, whatever lap
  // the feed counted when the exit came (a pit lane's lap line crossed under red counts one).
  if (!car.Stints.IsEmpty() && lap >= 1 && car.LapTimes.InRange(lap - 1)) {
    TStint& running = car.Stints.Last();
    const int64_t lapStart = car.LapTimes[lap - 1].ElapsedTime;
    if (running.StartLap > lap && running.EndTime <= 0 && lapStart > 0 && running.StartTime > lapStart &&
        running.StartTime < passMs)
      running.StartLap = lap;
  }
  const TSessionInfo& info = session.LiveSessionInfo;
  const int32_t ts = TimeScaleOf(info);
  const bool capped = info.SessionDuration > 0;
  // UpdateStint holds a stint to the session's planned length, but for the lap ends cars take the flag at.
  auto clamped = [](int64_t t) {
    return int32_t(std::clamp<int64_t>(t, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  };
  if (car.TrackStatus == u"K") {
    // The flag record's clock counts whole seconds: the flag may have come out up to a second before it.
    const int64_t flagStart = Round((info.FlagStartTime - 1.0) * 1000.0 * ts);
    // The stint ends with the lap the passing completed, not the one it began; one a pit entry ended
    // before the flag (the car left the lane after it) keeps that end.
    bool endedBefore = false;
    if (!car.Stints.IsEmpty() && car.Stints.Last().EndTime > 0 && car.Stints.Last().EndTime < flagStart) {
      const std::vector<int32_t> ended = StintsEndedAtStops(car);
      endedBefore = std::find(ended.begin(), ended.end(), car.Stints.High()) != ended.end();
    }
    if ((capped || car.Status == u"Active") && !endedBefore)
      UpdateStint(session, car, clamped(passMs), lap, -1.0, -1, -1);
    if (info.RunType != u"R") return;
    // The cars ahead have taken the flag too, whether they have passed since or not.
    for (int32_t position = std::min<int32_t>(car.Rank, session.RankOrder.Length()) - 1; position >= 1; --position) {
      const int32_t other = session.RankOrder[position].CompetitorIndex;
      if (!session.LiveCompetitors.InRange(other)) continue;
      TCompetitorInfo& ahead = session.LiveCompetitors[other];
      if (ahead.TrackStatus == u"K" || ahead.ElapsedTime < flagStart) continue;
      ahead.TrackStatus = QStringLiteral("K");
      if (!IsSafetyCar(ahead)) UpdateStint(session, ahead, clamped(ahead.ElapsedTime), ahead.Laps, -1.0, -1, -1);
    }
  } else if (car.Status == u"Active" && car.TrackStatus != u"C") {
    // Back on track after a stop whose exit was lost: the next stint starts where the lap's times
    // place the exit, as for any exit nobody timed, and never before the pit entry.
    if (LeftTheLaneUnseen(car, lap))
      StintAtPitExit(session, car, std::max(PitExitFromLapTimes(car, lap), car.Stints.Last().EndTime), lap,
                     car.TrackStatus);
    StintAtDriverSeen(session, car);
  }
}

void StintAtLastSeen(Session& session, TCompetitorInfo& car) {
  // A car without any stint has none to end.
  if (car.Stints.IsEmpty() || car.Stints.Last().EndTime > 0) return;
  // At its last lap line the car had completed its laps; a stint begun after it ends on the lap in
  // progress.
  const bool atLine = car.ElapsedTime >= car.Stints.Last().StartTime;
  UpdateStint(session, car, CheckedInt32(std::max<int64_t>(car.Stints.Last().StartTime, car.ElapsedTime)),
              atLine ? car.Laps : -1, -1.0, -1, -1);
}

void StintsAtChequer(Session& session, bool sessionEnded) {
  const TSessionInfo& info = session.LiveSessionInfo;
  const double now = info.ElapsedTime * 1000.0 * TimeScaleOf(info);
  constexpr int64_t kParkedLaps = 3;
  for (TCompetitorInfo& car : session.LiveCompetitors) {
    if (IsSafetyCar(car) || car.Stints.IsEmpty() || car.Stints.Last().EndTime > 0 || car.ElapsedTime <= 0) continue;
    const int64_t usual = UsualLap(car);
    const bool parked = car.Status != QLatin1String("Active") ||
                        (usual > 0 && now - double(car.ElapsedTime) > double(kParkedLaps * usual));
    if (sessionEnded || parked) StintAtLastSeen(session, car);
  }
}

bool UnderChequer(const QString& trackStatus) {
  return trackStatus.startsWith(u'K') || trackStatus == QLatin1String("CHECKERED");
}

SessionEndState SessionEndStateOf(const TSessionInfo& info) {
  return {UnderChequer(info.FlagStatus),
          info.SessionStatus == QLatin1String("Finished") || info.SessionStatus == QLatin1String("COLD"),
          info.StartDateTime >= 1.0};
}

namespace {

// The chequer just came out: a car whose last passing of the line is the flag's own moment (the
// leader's, sent before the flag) took it there. Its stint ends with that lap.
void CarsAtTheFlag(Session& session) {
  const TSessionInfo& info = session.LiveSessionInfo;
  const int32_t ts = TimeScaleOf(info);
  const int64_t flagStart = Round(info.FlagStartTime * 1000.0 * ts);
  if (flagStart <= 0) return;
  for (TCompetitorInfo& car : session.LiveCompetitors) {
    if (IsSafetyCar(car) || UnderChequer(car.TrackStatus) || car.Laps < 1 || car.ElapsedTime + ts < flagStart) continue;
    car.TrackStatus = info.FlagStatus;
    StintAtFinish(session, car);
  }
}

}  // namespace

void StintsAtSessionChange(Session& session, SessionEndState before) {
  const SessionEndState now = SessionEndStateOf(session.LiveSessionInfo);
  if (now.dated && !before.dated) DateStintTimes(session);
  if (now.chequer && !before.chequer) CarsAtTheFlag(session);
  if (now.ended && !before.ended)
    StintsAtChequer(session, true);
  else if (now.chequer && !before.chequer)
    StintsAtChequer(session, false);
}

void StintAtRetirement(Session& session, TCompetitorInfo& car) {
  // A car retired into the pits stopped driving at its pit entry: its last crossing (in the lane, or
  // the lap before on track) would move that end.
  const bool stoppedInTheLane = !car.Stints.IsEmpty() && car.Stints.Last().EndTime > 0 && !car.PitStopTimes.IsEmpty() &&
                                car.PitStopTimes.Last().ElapsedTime <= 0;
  if (stoppedInTheLane)
    UpdateStintAverages(session, car);
  else
    UpdateStint(session, car, CheckedInt32(car.ElapsedTime), -1, -1.0, -1, -1);
}

void StintsAtLapsTakenBack(Session& session, TCompetitorInfo& car) {
  const int32_t last = car.Laps;
  const TLapTimesArray& laps = car.LapTimes;
  const int64_t lastEnd = laps.InRange(last) ? laps[last].ElapsedTime : 0;
  // The lap a time past the car's laps falls in: its last lap up to that lap's end, else the one in
  // progress.
  const auto lapAt = [&](int64_t time, bool end) {
    return lastEnd > 0 && time > 0 && (end ? time <= lastEnd : time < lastEnd) ? last : last + 1;
  };
  std::vector<int32_t> movedFrom;
  bool moved = false;
  for (TStint& stint : car.Stints) {
    if (stint.StartLap > last && lapAt(stint.StartTime, false) != stint.StartLap) {
      movedFrom.push_back(stint.StartLap);
      stint.StartLap = lapAt(stint.StartTime, false);
      moved = true;
    }
    if (stint.EndLap > last && lapAt(stint.EndTime, true) != stint.EndLap) {
      stint.EndLap = lapAt(stint.EndTime, true);
      moved = true;
    }
  }
  if (moved) SaveCarStints(session, car, movedFrom);
}

void StintsAtLapRetimed(Session& session, TCompetitorInfo& car, int32_t lap, int32_t before, int32_t after) {
  if (before <= 0 || before == after) return;
  bool moved = false;
  for (TStint& stint : car.Stints) {
    if (stint.EndLap == lap && stint.EndTime == before) {
      stint.EndTime = after;
      moved = true;
    }
    if (stint.StartLap == lap + 1 && stint.StartTime == before) {
      stint.StartTime = after;
      moved = true;
    }
  }
  if (moved) SaveCarStints(session, car);
}

void StintAtGreenFlag(Session& session, TCompetitorInfo& car) {
  if (IsSafetyCar(car)) return;
  StartNewStint(session, car, 0, 0, -1.0, -1);
}

void StintAtLongLapStop(Session& session, TCompetitorInfo& car, int32_t passMs, int32_t lap,
                        const QString& trackStatus) {
  StintAtDriverSeen(session, car);
  // Under the chequer the long lap's passing is where the car took the flag: a stint that passing
  // ended keeps that end, though the car's standing (its finish) has not come yet.
  if (UnderChequer(trackStatus) && !car.Stints.IsEmpty() && car.Stints.Last().EndTime == passMs) return;
  StintAtPitEntry(session, car, passMs, lap, trackStatus);
}

int32_t PitExitFromLapTimes(const TCompetitorInfo& car, int32_t n) {
  if (!car.LapTimes.InRange(n)) return 0;
  const TLapTimes& lap = car.LapTimes[n];
  const int64_t start = int64_t(lap.ElapsedTime) - lap.LapTime;
  std::vector<int64_t> green;
  for (int32_t k = 1; k < n - 1 && k < car.LapTimes.Length(); ++k) {
    const TLapTimes& before = car.LapTimes[k];
    const bool outLap = car.LapTimes[k - 1].LapStatus == QLatin1String("P");
    if (before.LapTime > 0 && before.LapStatus == QLatin1String("T") && !outLap && before.TrackStatus.startsWith(u'G'))
      green.push_back(before.LapTime);
  }
  if (green.empty()) return int32_t(start);
  std::nth_element(green.begin(), green.begin() + std::ptrdiff_t(green.size() / 2), green.end());
  const int64_t usual = green[green.size() / 2];
  return int32_t(std::clamp<int64_t>(int64_t(lap.ElapsedTime) - usual, start, lap.ElapsedTime));
}

void StintAtUntimedPitExit(Session& session, TCompetitorInfo& car, int32_t n, const QString& trackStatus) {
  const int32_t exit = PitExitFromLapTimes(car, n);
  // An out lap completed under the chequer began before it: an exit its lap times place before the
  // flag came out starts the stint that took the flag, the car's last.
  const TSessionInfo& info = session.LiveSessionInfo;
  const bool beforeFlag = UnderChequer(trackStatus) && UnderChequer(info.FlagStatus) && info.FlagStartTime > 0 &&
                          exit > 0 && exit < Round(info.FlagStartTime * 1000.0 * TimeScaleOf(info));
  StintAtPitExit(session, car, exit, n, beforeFlag ? QString() : trackStatus);
}

void StintAtStopWithdrawn(Session& session, TCompetitorInfo& car, int32_t entry) {
  for (int32_t k = car.Stints.High(); k >= 0; --k) {
    TStint& stint = car.Stints[k];
    if (stint.EndTime != entry || entry <= 0) continue;
    std::vector<int32_t> movedFrom;
    if (k < car.Stints.High()) {
      const TStint next = car.Stints[k + 1];
      stint.EndTime = next.EndTime;
      stint.EndLap = next.EndLap;
      stint.EndTOD = next.EndTOD;
      stint.EndRank = next.EndRank;
      movedFrom.push_back(next.StartLap);
      car.Stints.Delete(k + 1);
    } else {
      stint.EndTime = 0;
      stint.EndLap = 0;
      stint.EndTOD = 0.0;
      stint.EndRank = 0;
    }
    UpdateStintAverages(session, car);
    SaveCarStints(session, car, movedFrom);
    return;
  }
}

void StintAtLapsCounted(Session& session, TCompetitorInfo& car) {
  if (IsSafetyCar(car) || car.Laps < 1) return;
  if (car.Stints.IsEmpty()) {
    StintAtDriverSeen(session, car);
    return;
  }
  // A car gone from view (its stint ended where it was last seen) that the standings place further
  // on without a stop drove on in that stint.
  const TStint& last = car.Stints.Last();
  const bool stopSince = !car.PitStopTimes.IsEmpty() && car.PitStopTimes.Last().Lap >= last.EndLap;
  if (car.Status == u"(Active)" && last.EndTime > 0 && last.EndLap < car.Laps && car.ElapsedTime > last.EndTime &&
      !stopSince)
    UpdateStint(session, car, CheckedInt32(car.ElapsedTime), car.Laps, -1.0, -1, -1);
}

StintIntoStop StintBeforeStop(const TCompetitorInfo& car, int32_t index) {
  StintIntoStop stint;
  if (!car.PitStopTimes.InRange(index)) return stint;
  const TSectionTimes& stop = car.PitStopTimes[index];
  int64_t previousExit = 0;
  for (int32_t k = index - 1; k >= 0; --k) {
    const TSectionTimes& before = car.PitStopTimes[k];
    if (!IsUncountedPitVisit(before) && before.Lap >= 1) {
      previousExit = before.ElapsedTime;
      // A stop left unseen (its exit lost): the stint after the one it ended started at the exit.
      if (previousExit <= 0)
        if (const int32_t ended = StintsEndedAtStops(car)[size_t(k)]; ended >= 0 && car.Stints.InRange(ended + 1))
          previousExit = car.Stints[ended + 1].StartTime;
      break;
    }
  }
  if (stop.ElapsedTime > 0) {
    const int64_t driven = int64_t(stop.ElapsedTime) - stop.SectionTime - previousExit;
    if (driven >= 0) stint.driven = driven;
    return stint;
  }
  const bool afterFlag = stop.TrackStatus.startsWith(u'K');
  for (const TStint& s : car.Stints) {
    if ((s.EndLap == stop.Lap || (afterFlag && s.EndLap == stop.Lap - 1)) && s.EndTime > 0 &&
        s.EndTime > previousExit) {
      stint.driven = int64_t(s.EndTime) - previousExit;
      stint.entry = s.EndTime;
      break;
    }
  }
  return stint;
}

std::vector<int32_t> StintsEndedAtStops(const TCompetitorInfo& car) {
  std::vector<int32_t> ended(size_t(std::max(car.PitStopTimes.Length(), 0)), -1);
  std::vector<bool> taken(size_t(std::max(car.Stints.Length(), 0)), false);
  for (int32_t j = 0; j < car.PitStopTimes.Length(); ++j) {
    const TSectionTimes& stop = car.PitStopTimes[j];
    if (stop.Lap < 1) continue;
    const bool afterFlag = stop.TrackStatus.startsWith(u'K');
    // A stop left has its entry where its lane time began; a stint ended there, or in the lane.
    const bool left = stop.ElapsedTime > 0;
    const int64_t entry = left ? int64_t(stop.ElapsedTime) - stop.SectionTime : 0;
    const bool entryUnknown = PitEntryUnknown(stop);
    int32_t best = -1;
    int64_t bestGap = std::numeric_limits<int64_t>::max();
    for (int32_t k = 0; k < car.Stints.Length(); ++k) {
      const TStint& s = car.Stints[k];
      if (taken[size_t(k)] || s.EndTime <= 0) continue;
      int64_t gap = 0;
      if (entryUnknown) {
        // Its entry lost: the stint that ended before its exit, the next one starting there.
        if (s.EndTime > stop.ElapsedTime || k == car.Stints.High() || car.Stints[k + 1].StartTime != stop.ElapsedTime)
          continue;
      } else if (left) {
        // Its entry timed: the stint ended there or in the lane, on the stop's lap or one beside it
        // (a lane across the lap line).
        gap = s.EndTime >= entry ? s.EndTime - entry : entry - s.EndTime;
        if (gap > std::max<int64_t>(stop.SectionTime, 0) || std::abs(s.EndLap - stop.Lap) > 1) continue;
        gap = gap * 2 + (s.EndLap == stop.Lap ? 0 : 1);
      } else if (s.EndLap != stop.Lap && !(afterFlag && s.EndLap == stop.Lap - 1)) {
        continue;
      }
      if (gap < bestGap) {
        best = k;
        bestGap = gap;
      }
    }
    if (best >= 0) {
      ended[size_t(j)] = best;
      taken[size_t(best)] = true;
    }
  }
  return ended;
}
