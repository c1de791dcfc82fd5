// The race information record $G: a car's position, laps and race time. In a race it drives the
// running order (lap times, lap records, lap chart, gaps, laps led, class positions); in other
// sessions it only keeps the car's laps and time. Either way it checks for a car that stopped
// reporting and writes the car's Session row, and a SessionLog row per completed lap.

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "feeds/InputDrain.h"
#include "feeds/RmonCrossingSupport.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RmonRaceSteps.h"
#include "feeds/RmonStandingRows.h"
#include "feeds/RmonSupport.h"
#include "model/DebugLog.h"
#include "model/DerivedOrders.h"
#include "model/LapSpeed.h"
#include "model/DisplaySource.h"
#include "model/ClassRanks.h"
#include "model/FeedErrors.h"
#include "model/FlagStatus.h"
#include "model/GapText.h"
#include "model/ModelSettings.h"
#include "model/LapClaims.h"
#include "model/LapsDown.h"
#include "model/PitLaps.h"
#include "model/RaceProjection.h"
#include "model/Registry.h"
#include "model/SessionLimits.h"
#include "model/SortedOrders.h"
#include "model/StandingsRounds.h"
#include "model/StartRow.h"
#include "model/PitStints.h"
#include "model/Stints.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"
#include "model/SessionChanges.h"
#include "model/TeamCar.h"

namespace {

const QString kNoGap = QStringLiteral(" - ");
const QString kLeaderPrev = QStringLiteral("---");

QString LapsText(int32_t laps) { return QString::number(laps) + u'L'; }

// A feed time field: double quotes dropped, read with "." whatever the format settings say.
int32_t FeedTotalMs(QStringView field) {
  if (!field.contains(u'"') && DecimalSeparator() == u'.') return TimeTextToMSecs(field);
  QString text = field.toString();
  text.remove(u'"');
  return FeedTimeToMSecs(text);
}

// The session clock in ms.
int64_t SessionMs(Session& live) {
  const TSessionInfo& session = live.LiveSessionInfo;
  const int64_t scale = TimeScaleOf(session);
  // The $F record refuses a clock past 32 bits; a session restored from elsewhere is held to it too.
  const double ms = std::clamp(session.ElapsedTime * 1000.0, -double(INT32_MAX), double(INT32_MAX));
  return static_cast<int64_t>(ms == ms ? ms : 0.0) * scale;
}

// One gap of car j behind a reference car: a time while both are on the same lap on the road, the
// laps down (LapsDown) otherwise; never negative. A car on the reference's lap on the road is measured
// at its own crossing against the reference's previous one. A record that shows j ahead of its
// reference (the two sent in another order, or the field re-sent) has no gap until the records agree.
struct StandingGap {
  int32_t laps = 0;
  int64_t time = 0;
  QString text;
};

StandingGap GapBehind(Session& session, const TCompetitorInfo& j, const TCompetitorInfo& ref, int64_t lapsTime) {
  const bool finish = FinishFlagShown(session.LiveSessionInfo);
  StandingGap gap;
  if (j.Laps == ref.Laps) {
    gap.time = j.ElapsedTime - ref.ElapsedTime;
    gap.text = gap.time >= 0 ? SwitchableGapText(session, gap.time) : kNoGap;
  } else if (j.Laps > ref.Laps) {
    gap.time = j.ElapsedTime - ref.ElapsedTime;
    gap.text = kNoGap;
  } else if (OnLapOnTheRoad(LapsDownOf(j), LapsDownOf(ref), finish)) {
    gap.time = j.ElapsedTime - ref.ElapsedTime + ref.LapTime;
    gap.text = SwitchableGapText(session, gap.time);
  } else {
    gap.laps = std::max(LapsDown(LapsDownOf(j), LapsDownOf(ref), finish), 1);
    gap.time = j.ElapsedTime < ref.ElapsedTime ? lapsTime : j.ElapsedTime - ref.ElapsedTime;
    gap.text = LapsText(gap.laps);
  }
  return gap;
}

void GapToLeader(Session& session, TCompetitorInfo& j, const TCompetitorInfo& leader) {
  const StandingGap gap = GapBehind(session, j, leader, j.ElapsedTime - leader.ElapsedTime - leader.LapTime);
  j.LapsBehindLeader = gap.laps;
  j.TimeBehindLeader = gap.time;
  j.BehindLeader = gap.text;
}

// Gap of car j behind the car ahead P, formed like the gap to the leader.
void GapToPrev(Session& session, TCompetitorInfo& j, const TCompetitorInfo& prev) {
  const StandingGap gap = GapBehind(session, j, prev, j.ElapsedTime + j.LapTime - prev.ElapsedTime - prev.LapTime);
  j.LapsBehindPrev = gap.laps;
  j.TimeBehindPrev = gap.time;
  j.BehindPrev = gap.text;
}

void NoGapToPrev(TCompetitorInfo& car) {
  car.LapsBehindPrev = 0;
  car.TimeBehindPrev = 0;
  car.BehindPrev = kLeaderPrev;
}

// The leader's record: laps led, lead changes, green and yellow laps, the leader's lap record, the
// average speed, and the gaps of every ranked car.
// The car takes entry `record.Pos`; the car that stood there takes the entry the moving car leaves.
// Records come one car at a time, so until the others' records arrive the order still lists every
// car once instead of the moving car twice and the passed car not at all.
void TakeRankEntry(Session& live, const RaceRecord& record) {
  const int32_t pos = record.Pos;
  int32_t from = -1;
  if (record.OldRank != pos && live.RankOrder.InRange(record.OldRank) && record.OldRank >= 1 &&
      live.RankOrder[record.OldRank].CompetitorIndex == record.Index)
    from = record.OldRank;
  for (int32_t k = 1; from < 0 && k < live.RankOrder.Length(); ++k)
    if (k != pos && live.RankOrder[k].CompetitorIndex == record.Index) from = k;
  if (from >= 1 && live.RankOrder[pos].CompetitorIndex != record.Index) live.RankOrder[from] = live.RankOrder[pos];
  live.RankOrder[pos] = TScoreboard{record.Index, record.Laps};
}

// The leader's finish lap, completed after the chequer came out, ran under the flag before: the
// chequer's period starts with it counted, and the row of the period the chequer ended holds it.
void FinishLapBeforeChequer(Session& live) {
  TSessionInfo& session = live.LiveSessionInfo;
  TFlagInfo& chequer = live.FlagPeriods.Last();
  chequer.GreenLaps = session.GreenLaps;
  chequer.YellowLaps = session.YellowLaps;
  if (!SessionDb().FlagTimesTable) return;
  SessionDb().FlagTimesTable->Write([green = session.GreenLaps, yellow = session.YellowLaps](SqliteTable& table) {
    // The row before the chequer's own, the last written.
    SqliteStatement before(table.Database(), QStringLiteral("SELECT IDX FROM ") + table.QualifiedName() +
                                                 QStringLiteral(" ORDER BY IDX DESC LIMIT 1 OFFSET 1"));
    if (!before.Step()) return;
    const int64_t rowId = before.Int64(0);
    before.Reset();
    table.Update(rowId, {{QStringLiteral("GreenLaps"), green}, {QStringLiteral("YellowLaps"), yellow}});
  });
}

void LeaderSteps(Session& live, TCompetitorInfo& car, const RaceRecord& record, QString& stats) {
  TSessionInfo& session = live.LiveSessionInfo;
  if (record.NewLap) {
    // The laps the lead advanced by, as the feed counts them: one a lap, all of them after a gap in
    // the feed, none for a new leader on a lap already counted (one when the count went back).
    const int32_t counted = live.LeaderLaps.Length() - 1;
    const int32_t laps = counted < 1 || car.Laps < counted ? 1 : car.Laps - counted;
    session.LeaderLap = car.CurrentLap;
    ++car.LapsLed;
    live.MostLapsLed = static_cast<int32_t>(std::max<int64_t>(live.MostLapsLed, car.LapsLed));
    // Under the chequer the leader's finish lap counts under the flag before it, in that flag's
    // period of Flag Times as on the wall board.
    const bool chequer = session.FlagStatus == u"K" && !live.FlagPeriods.IsEmpty() &&
                         live.FlagPeriods.Last().TrackStatus == u"Checkered";
    // A lap that ended before today's feed of a capture joined from two evenings began ran under no
    // flag seen.
    const char16_t flag =
        LapEndedBeforeSplicedFeed(live, car.ElapsedTime)
            ? char16_t{0}
            : LeaderLapFlag(session.YellowFlagSeen, car.Laps, chequer ? live.FlagPeriods.Last().LeaderLap : -1);
    if (flag == u'Y')
      session.YellowLaps += laps;
    else if (flag == u'G')
      session.GreenLaps += laps;
    if (flag != 0 && chequer) FinishLapBeforeChequer(live);
    if (car.Laps >= 0 && car.LapTimes.InRange(car.Laps)) {
      if (live.LeaderLaps.Length() < car.Laps + 1) live.LeaderLaps.SetLength(car.Laps + 1);
      live.LeaderLaps[car.Laps] = car.LapTimes[car.Laps];
    }
  }
  car.ClassLapsBehindLeader = 0;
  car.ClassLapsBehindPrev = 0;
  car.ClassTimeBehindLeader = 0;
  car.ClassTimeBehindPrev = 0;
  if (car.Laps > 1 && record.Car != session.Leader) {
    ++session.LeadChanges;
    session.LapLeaderCount =
        static_cast<int32_t>(std::count_if(live.LiveCompetitors.begin(), live.LiveCompetitors.end(),
                                           [](const TCompetitorInfo& c) { return c.LapsLed > 0; }));
    // The change's own session time: the record may come before the clock of a reset session is read.
    stats += QStringLiteral(" New Leader, Car #") + car.Number + QStringLiteral(" on LAP ") + QString::number(car.Laps);
    if (car.ElapsedTime > 0)
      stats += QStringLiteral(" at ") +
               SecondsToTimeText(true, 0, static_cast<double>(car.ElapsedTime) / 1000.0 / TimeScaleOf(session));
  }
  session.Leader = record.Car;
  TakeRankEntry(live, record);
  if (car.ElapsedTime > 0 && session.TrackLength > 0)
    session.AverageSpeed = car.Laps * session.TrackLength / (static_cast<double>(car.ElapsedTime) / 1000.0) * 3600.0;
  if (session.FlagStatus.startsWith(u'Y')) session.YellowFlagSeen = true;

  // Entries that hold no ranked car (zeroed growth, a place a car has left) are passed over; the car
  // ahead of each ranked car is the ranked car before it. Every car's laps behind change: the track
  // orders, which write that word too, read the field again.
  ForgetTrackOrderCars(live);
  const TCompetitorInfo& leader = car;
  const TCompetitorInfo* prev = nullptr;
  for (int32_t k = 1; k < live.RankOrder.Length(); ++k) {
    const int32_t index = RankedCarAt(live, k);
    if (index < 0) continue;
    TCompetitorInfo& j = live.LiveCompetitors[index];
    GapToLeader(live, j, leader);
    if (prev == nullptr)
      NoGapToPrev(j);
    else
      GapToPrev(live, j, *prev);
    prev = &j;
  }
}

// Any other car: its place in the order and its own gaps.
void OtherCarSteps(Session& live, TCompetitorInfo& car, const RaceRecord& record, QString& stats) {
  TSessionInfo& session = live.LiveSessionInfo;
  const int32_t leaderIndex = RankedCarAt(live, 1);
  const TCompetitorInfo* leader = leaderIndex >= 0 ? &live.LiveCompetitors[leaderIndex] : nullptr;
  if (leader != nullptr && car.ElapsedTime >= leader->ElapsedTime) {
    TakeRankEntry(live, record);
    if (session.FlagStatus.startsWith(u'Y') && !session.YellowFlagSeen) {
      session.YellowFlagSeen = true;
      stats += QStringLiteral(" Yellow Flag at lap:") + QString::number(session.LeaderLap);
    }
  }
  // Without a leader in the order there is nothing to measure against yet.
  if (leader != nullptr) GapToLeader(live, car, *leader);
  if (record.Pos == 1) {
    NoGapToPrev(car);
  } else {
    const int32_t prevIndex = RankedCarAt(live, record.Pos - 1);
    if (prevIndex >= 0 && prevIndex != record.Index) GapToPrev(live, car, live.LiveCompetitors[prevIndex]);
  }
}

// On a completed lap: the lap's class rank, the laps behind the class leader frozen on the lap that
// spans the start of a yellow, and the class leader's lap.
void ClassStepsOfLap(Session& live, TCompetitorInfo& car, int32_t laps) {
  const TSessionInfo& session = live.LiveSessionInfo;
  TLapTimes& lap = car.LapTimes[laps];
  lap.ClassRank = car.ClassRank;
  const int64_t yellow = session.YellowStartTime;
  if (yellow > 0 && yellow <= car.ElapsedTime && yellow > car.ElapsedTime - car.LapTime) {
    car.FrozenClassLapsBehind = car.ClassLapsBehindLeader;
    car.FrozenLapped = car.FrozenClassLapsBehind < 0;
  }
  int32_t leaderIndex = -1;
  if (live.ClassLeaders.InRange(car.ClassNr)) leaderIndex = live.ClassLeaders[car.ClassNr].LeaderIndex;
  lap.ClassLeaderLap =
      live.LiveCompetitors.InRange(leaderIndex) ? live.LiveCompetitors[leaderIndex].Laps : session.LeaderLap - 1;
}

// A running car not seen at any line for a leader's lap, nor at the finish line for ten, gets its
// stint ended there (and is marked when inactive cars are hidden).
void CheckAgainstLeader(Session& live, TCompetitorInfo& car) {
  const TSessionInfo& session = live.LiveSessionInfo;
  if (car.TrackStatus == u"K" || session.LeaderLap <= 1 || car.Status != u"Active" || live.RankOrder.Length() <= 1)
    return;
  const int32_t leaderIndex = RankedCarAt(live, 1);
  if (leaderIndex < 0) return;
  const int64_t leaderLapTime = live.LiveCompetitors[leaderIndex].LapTime;
  if (leaderLapTime <= 0) return;
  const int64_t now = SessionMs(live);
  if (now - car.Telemetry.ElapsedTime <= leaderLapTime || now - car.ElapsedTime <= 10 * leaderLapTime) return;
  StintAtLastSeen(live, car);
  if (CurrentSettings().MainOptions.HideInactive) car.Status = QStringLiteral("(Active)");
}

void CopyTeamCar(Session& live, int32_t index, const TCompetitorInfo& car) { TeamCarRecordWritten(live, index, car); }

// The Session row of the car, keyed by session, car number and class.
void WriteSessionRow(TRMON& rmon, TCompetitorInfo& car, const QString& number, bool race, TDateTime stamp) {
  const StandingGaps gaps = CarStandingGaps(rmon.TheSession(), car);
  const QString trackStatus = TrackStatusColumn(rmon.TheSession(), car.TrackStatus);
  const std::array<RowValue, 3> keys = {
      {{"SessionCode", rmon.TheSession().LiveSessionInfo.SessionCode}, {"Number", number}, {"Class", car.ClassName}}};
  // ClassRank comes first so that outside races the rest of the row is written without it.
  const std::array<RowValue, 19> values = {{{"ClassRank", car.ClassRank},
                                            {"TOD", car.TOD},
                                            {"TransponderID", car.TransponderID},
                                            {"Rank", car.Rank},
                                            {"Laps", car.Laps},
                                            {"ElapsedTime", car.ElapsedTime},
                                            {"LapTime", car.LapTime},
                                            {"LapsLed", car.LapsLed},
                                            {"TimeBLeader", gaps.TimeLeader},
                                            {"LapsBLeader", gaps.LapsLeader},
                                            {"TimeBPrec", gaps.TimePrev},
                                            {"LapsBPrec", gaps.LapsPrev},
                                            {"Status", car.Status},
                                            {"LapStatus", car.LapStatus},
                                            {"PitStops", car.PitStops},
                                            {"LastPitLap", car.LastPitLap},
                                            {"TrackStatus", trackStatus},
                                            {"OverallBestTime", car.OverallBestTime},
                                            {"TimeStamp", stamp}}};
  const std::span<const RowValue> written(values);
  if (race)
    rmon.Rows().RaceSession.Post(*SessionDb().SessionTable, keys, written);
  else
    rmon.Rows().OtherSession.Post(*SessionDb().SessionTable, keys, written.subspan(1));
}

// The start row's time once the first lap is counted: a row written while the car had no time
// (a best-lap record before its first standing) takes the start of that lap, as the session has it.
void WriteStartRowTime(TRMON& rmon, const TCompetitorInfo& car, const QString& number) {
  const SqliteRow keys{{QStringLiteral("SessionCode"), rmon.TheSession().LiveSessionInfo.SessionCode},
                       {QStringLiteral("Number"), number},
                       {QStringLiteral("Laps"), 0}};
  const int64_t time = StartRowTime(car);
  SessionDb().SessionLogTable->Write([keys, time](SqliteTable& table) {
    if (const std::optional<int64_t> row = table.Locate(keys))
      table.Update(*row, {{QStringLiteral("ElapsedTime"), time}});
  });
}

// One SessionLog row per completed lap, found by session, car, lap and its time: the same lap sent
// again (a restart after a crash on the same data folder while the server sends the session again)
// edits its row instead of adding another. Lap 0 is one row found without its time, as the best-lap
// records find theirs: a car on the grid has its lap-0 row from its $H before it first crosses the
// line.
void WriteSessionLogRow(TRMON& rmon, TCompetitorInfo& car, const QString& number, bool race, TDateTime stamp) {
  const StandingGaps gaps = CarStandingGaps(rmon.TheSession(), car);
  const QString trackStatus = TrackStatusColumn(rmon.TheSession(), car.TrackStatus);
  const RowCell none{};
  const bool lapKnown = car.Laps >= 0 && car.LapTimes.InRange(car.Laps);
  const TLapTimes* lap = lapKnown ? &car.LapTimes[car.Laps] : nullptr;
  // The row is the lap's: a lap that ended in the pit lane is a pit lap here too.
  const QString lapStatus = lapKnown ? LapStatusOfLap(car, car.Laps) : car.LapStatus;
  // Outside races the position columns stay empty.
  const std::array<RowValue, 4> keys = {{{"SessionCode", rmon.TheSession().LiveSessionInfo.SessionCode},
                                         {"Number", number},
                                         {"Laps", car.Laps},
                                         {"ElapsedTime", car.ElapsedTime}}};
  // The lap's own time of day, which every kind of session keeps on its lap record (the car's is
  // written by race standings alone).
  const std::array<RowValue, 24> values = {{{"Driver", car.Driver},
                                            {"TOD", lap ? lap->TOD : car.TOD},
                                            {"GapOnTrack", car.GapOnTrack},
                                            {"PriorCar", car.PriorCar},
                                            {"MinimumGap", car.MinimumGap},
                                            {"TransponderID", car.TransponderID},
                                            {"Class", car.ClassName},
                                            {"Rank", race ? RowCell(car.Rank) : none},
                                            {"ClassRank", race ? RowCell(car.ClassRank) : none},
                                            {"LapsLed", race ? RowCell(car.LapsLed) : none},
                                            {"LapTime", car.LapTime},
                                            {"TimeBLeader", gaps.TimeLeader},
                                            {"LapsBLeader", gaps.LapsLeader},
                                            {"TimeBPrec", gaps.TimePrev},
                                            {"LapsBPrec", gaps.LapsPrev},
                                            {"Status", car.Status},
                                            {"LapStatus", lapStatus},
                                            {"PitStops", car.PitStops},
                                            {"LastPitLap", car.LastPitLap},
                                            {"TrackStatus", trackStatus},
                                            {"OverallBestTime", car.OverallBestTime},
                                            {"LeaderLap", lap ? RowCell(lap->LeaderLap) : none},
                                            {"ClassLeaderLap", lap ? RowCell(lap->ClassLeaderLap) : none},
                                            {"TimeStamp", stamp}}};
  if (car.Laps != 0) {
    rmon.Rows().LapLog.Post(*SessionDb().SessionLogTable, keys, values);
    if (car.Laps == 1) WriteStartRowTime(rmon, car, number);
    return;
  }
  std::array<RowValue, 25> startValues;
  startValues[0] = {"ElapsedTime", StartRowTime(car)};
  std::copy(values.begin(), values.end(), startValues.begin() + 1);
  rmon.Rows().StartLog.Post(*SessionDb().SessionLogTable, std::span<const RowValue>(keys.data(), 3), startValues);
}

// The last steps of every record that found its car: overdue checks, the team car, the class name,
// the Session row and, on a completed lap, the projection, best laps and the SessionLog row.
int32_t FinishRecord(TRMON& rmon, TCompetitorInfo& car, const RaceRecord& record, bool race) {
  CheckOwnLaps(rmon.TheSession(), car, true);
  CopyTeamCar(rmon.TheSession(), record.Index, car);
  if (car.ClassName.isEmpty() && rmon.TheSession().ClassLeaders.InRange(car.ClassNr))
    car.ClassName = rmon.TheSession().ClassLeaders[car.ClassNr].ClassName;
  // The rows follow the model; the model is the same whether or not a database takes them.
  TakeSessionFlagIfNone(rmon.TheSession(), car);
  const bool rows = CurrentSettings().DatabaseEnabled && SessionDb().SessionTable;
  const TDateTime stamp = rows ? rmon.Clock() : TDateTime{};
  if (rows) WriteSessionRow(rmon, car, record.Car, race, stamp);
  if (record.NewLap) {
    UpdateRaceProjection(rmon.TheSession(), car);
    RefreshBestLaps(rmon.TheSession(), car, record.Index);
    if (rows && SessionDb().SessionLogTable) WriteSessionLogRow(rmon, car, record.Car, race, stamp);
  }
  CopyTeamCar(rmon.TheSession(), record.Index, car);
  try {
    CheckAgainstLeader(rmon.TheSession(), car);
  } catch (const std::exception&) {
    // The record stands as stored; only the car's stint is left open, and that is on record.
    LogCaughtFault(QStringLiteral("the check of car ") + car.RegNr + QStringLiteral(" against the leader"));
  }
  BuildTrackPositionOrder(rmon.TheSession());
  return record.Index;
}

// Whether the record's place would put its car ahead of a car with more laps than it.
bool PassesCarWithMoreLaps(const Session& session, const RaceRecord& r) {
  const ArrayOfCompetitors& cars = session.LiveCompetitors;
  if (!cars.InRange(r.Index)) return false;
  const int32_t from = cars[r.Index].Rank;
  for (int32_t c = 0; c < cars.Length(); ++c)
    if (c != r.Index && cars[c].Rank >= r.Pos && cars[c].Rank < from && cars[c].Laps > r.Laps &&
        !IsPitLaneEntry(cars[c]))
      return true;
  return false;
}

// The car's standing came in the latest round; one with more laps than the car's first of the
// round means the round went a lap.
void NoteStandingRound(Session& session, const RaceRecord& r) {
  session.StandingRounds.insert(r.Car, session.StandingsRound);
  if (session.StandingsRound == 0 || session.StandingsRoundLapped) return;
  const auto first = session.StandingRoundLaps.constFind(r.Car);
  if (first == session.StandingRoundLaps.cend())
    session.StandingRoundLaps.insert(r.Car, r.Laps);
  else if (r.Laps > *first)
    session.StandingsRoundLapped = true;
}

// A splice of two evenings took the car's count back to a lap it ran in this session, ending at
// `elapsed`: the lap's entry is that of this session. The passing that ran it came while the count
// was still the evening before's and lies above the lap: it moves down; an entry of another time
// (the evening before's) goes.
void TakeSplicedLap(TCompetitorInfo& car, int32_t lap, int64_t elapsed) {
  if (lap < 1 || !car.LapTimes.InRange(lap)) return;
  TLapTimes ran;
  for (int32_t i = car.LapTimes.High(); i > lap; --i)
    if (car.LapTimes.IsStored(i) && std::as_const(car.LapTimes)[i].ElapsedTime == elapsed) {
      ran = std::as_const(car.LapTimes)[i];
      ran.Lap = lap;
      break;
    }
  if (std::as_const(car.LapTimes)[lap].ElapsedTime != elapsed) car.LapTimes[lap] = std::move(ran);
}

// A race: position, lap time, lap record and lap chart, gaps and class positions.
int32_t RaceSteps(TRMON& rmon, TCompetitorInfo& car, RaceRecord& r) {
  TSessionInfo& session = rmon.TheSession().LiveSessionInfo;
  if (car.LapTimes.Length() <= r.Laps) car.LapTimes.SetLength(r.Laps + 1);
  if (r.Laps == 0) AddStartingFuel(rmon.TheSession(), car);
  if (r.Pos == 1 && session.FlagStatus != u"U") {
    session.LeaderLap = r.Laps + 1;
    if (session.FlagStatus.startsWith(u'Y') && session.YellowStartTime < 1)
      session.YellowStartTime = CheckedInt32(r.Total);
  }
  if (session.SessionStatus == u"Waiting to Begin") {
    // The starting grid: a car keeps its starting slot, a car without one takes the next free slot.
    if (car.StartPosition > 0 && car.StartPosition <= rmon.TheSession().RankOrder.High()) {
      r.Pos = static_cast<int32_t>(car.StartPosition);
    } else {
      const int32_t n = std::max(rmon.TheSession().RankOrder.Length(), 1);
      r.Pos = n;
      rmon.TheSession().RankOrder.SetLength(n + 1);
      rmon.TheSession().RankOrder[n] = TScoreboard{r.Index, 0};
      car.StartPosition = n;
    }
  }
  if (rmon.TheSession().RankOrder.High() < r.Pos) rmon.TheSession().RankOrder.SetLength(r.Pos + 1);

  const int64_t stored = r.Laps == 0 && r.Total == kNoTime ? -1 : r.Total;
  // A standing without a new lap that takes the car's time back, or puts it ahead of a car with
  // more laps, is the past sent again (a log started over after a reset).
  const bool timed = car.ElapsedTime > 0 && car.ElapsedTime != kNoTime;
  if (r.Laps == car.Laps && stored <= car.ElapsedTime &&
      ((r.NoLapCount && timed && stored < car.ElapsedTime) ||
       (r.Pos < car.Rank && PassesCarWithMoreLaps(rmon.TheSession(), r)))) {
    rmon.NoteSentAgain(r.Car, true);
    rmon.NotePastSentAgain(r.Line);
    return r.Index;
  }
  // Fewer laps than the car has: a record without a count, or of a lap the car has run at that
  // time, is the past sent again and changes nothing; any other is the timing system's word now
  // (a lap taken away, live records after a stale burst), and the count follows it down.
  bool splicedLap = false;
  if (r.Laps < car.Laps) {
    if (r.NoLapCount || LapSentAgain(car, r.Laps, stored)) {
      rmon.NoteSentAgain(r.Car, true);
      rmon.NotePastSentAgain(r.Line);
      return r.Index;
    }
    rmon.NoteLapsTakenAway(r.Car, car.Laps, r.Laps, r.Line, stored);
    // Fewer laps at a later time than the car's: no lap taken away, the standings before were of
    // another evening, and the standing completes a lap of this one.
    if (stored > car.ElapsedTime) {
      const bool splicedBefore = IsStandingsRoundSpliced(rmon.TheSession());
      MarkStandingsRoundSpliced(rmon.TheSession());
      splicedLap = IsStandingsRoundSpliced(rmon.TheSession());
      if (splicedLap) TakeSplicedLap(car, r.Laps, stored);
      // The leader laps and flag times counted so far, and the leader's lap records, were the
      // evening before's: this session counts its own, the next leader lap as one.
      if (splicedLap && !splicedBefore) {
        rmon.ForgetFlagTotalsOfEveningBefore();
        rmon.TheSession().LeaderLaps.Clear();
      }
    }
    TakeLapsAway(car, r.Laps);
    StintsAtLapsTakenBack(rmon.TheSession(), car);
    Changes(rmon.TheSession()).CarChanged(r.Index, ModelChange::LapCharts);
  }

  // A repeat of the car's last record. The stored time is compared in the form it is stored in, so
  // that a repeated "no time" record is a repeat too.
  NoteStandingRound(rmon.TheSession(), r);
  if (car.Laps >= r.Laps && car.ElapsedTime == stored) {
    car.Rank = r.Pos;
    car.Laps = r.Laps;
    car.ElapsedTime = stored;
    UpdateClassRank(rmon.TheSession());
    return FinishRecord(rmon, car, r, true);
  }

  if (car.RegNr != r.Car) car.RegNr = r.Car;
  AddLapTimeAndFuel(rmon.TheSession(), car, r);
  car.ElapsedTime = stored;
  car.TOD = SessionTimeOfDay(rmon.TheSession(), car.ElapsedTime);
  car.ProcessedLaps = car.Laps;
  r.OldRank = car.Rank;
  // The position recorded with the car's last lap.
  if (car.Laps >= 0 && car.Laps < car.LapTimes.Length()) {
    if (car.LapTimes[car.Laps].Rank > 0)
      car.LapRank = car.LapTimes[car.Laps].Rank;
    else if (car.Laps > 0 && car.LapTimes[car.Laps - 1].Rank > 0)
      car.LapRank = car.LapTimes[car.Laps - 1].Rank;
    else
      car.LapRank = car.Rank;
  } else {
    car.LapRank = car.Rank;
  }
  car.Rank = r.Pos;
  if (car.Laps >= r.Laps && r.Laps != 0 && car.Rank >= car.LapRank && !splicedLap) {
    car.ProcessedLaps = car.Laps;
  } else {
    // Also a better place than the lap's recorded one counts as a completed lap.
    r.NewLap = true;
    Changes(rmon.TheSession()).CarChanged(r.Index, ModelChange::LapCharts);
    // A count that jumped over laps the feed never sent (a hole): the passing before it completed
    // the lap after the old count, and is the lap the count names.
    const int32_t provisional = car.Laps + 1;
    if (stored > 0 && provisional >= 1 && r.Laps > provisional && car.LapTimes.InRange(provisional) &&
        car.LapTimes.IsStored(provisional) && std::as_const(car.LapTimes)[provisional].ElapsedTime == stored) {
      TLapTimes moved = std::as_const(car.LapTimes)[provisional];
      moved.Lap = r.Laps;
      if (car.LapTimes.Length() < r.Laps + 3) car.LapTimes.SetLength(r.Laps + 3);
      car.LapTimes[provisional] = TLapTimes{};
      car.LapTimes[r.Laps] = std::move(moved);
      rmon.MovePassingsLap(car, provisional, r.Laps, stored);
    }
    car.Laps = r.Laps;
    CompleteLap(rmon.TheSession(), car, r);
    rmon.NoteSentAgain(r.Car, false);
  }

  if (car.Laps >= 1 && r.Pos < r.OldRank) rmon.TheSession().FeedErrorText.clear();
  if (car.Rank == 1 && r.Laps >= 1)
    LeaderSteps(rmon.TheSession(), car, r, rmon.StatsMessage);
  else
    OtherCarSteps(rmon.TheSession(), car, r, rmon.StatsMessage);
  car.ProcessedLaps = car.Laps;
  TLapTimes& lap = car.LapTimes[r.Laps];
  lap.BehindLeader = car.BehindLeader;
  lap.BehindPrev = car.BehindPrev;
  if (car.Status == u"***" && session.SessionStatus.compare(u"WAITING TO BEGIN", Qt::CaseInsensitive) == 0)
    car.Status = QStringLiteral("GRID");
  UpdateClassRank(rmon.TheSession());
  if (r.NewLap) ClassStepsOfLap(rmon.TheSession(), car, r.Laps);
  return FinishRecord(rmon, car, r, true);
}

void TakeLapSpeed(Session& live, TCompetitorInfo& car) {
  car.LastSpeed = LapSpeed(live.LiveSessionInfo.TrackLength, car.LapTime);
}

// Outside races the lap entries come from the passings. A passing that brought a new lap time with
// the previous lap's total placed no lap: the record that counts the lap gives its end, and the lap
// takes that time when the two agree.
void PlaceCountedLap(Session& live, TCompetitorInfo& car, const RaceRecord& r, int64_t pendingLapMs) {
  if (r.Laps != car.Laps + 1 || car.ElapsedTime <= 0 || pendingLapMs <= 1000 || pendingLapMs >= kNoTime ||
      r.Total - car.ElapsedTime != pendingLapMs)
    return;
  car.LapTime = pendingLapMs;
  TakeLapSpeed(live, car);
  if (car.LapTimes.InRange(r.Laps) && car.LapTimes.IsStored(r.Laps) &&
      std::as_const(car.LapTimes)[r.Laps].ElapsedTime > 0)
    return;
  if (car.LapTimes.Length() < r.Laps + 1) car.LapTimes.SetLength(r.Laps + 1);
  TLapTimes& lap = car.LapTimes[r.Laps];
  lap.Lap = r.Laps;
  lap.Driver = car.Driver;
  lap.LapTime = car.LapTime;
  lap.ElapsedTime = r.Total;
  lap.TrackStatus = live.LiveSessionInfo.FlagStatus;
  lap.TOD = SessionTimeOfDay(live, r.Total);
  lap.LapStatus = car.LapStatus == u"P" || car.Status == u"In Pit" ? QStringLiteral("P") : QStringLiteral("T");
}

}  // namespace

void CheckOwnLaps(Session& session, TCompetitorInfo& car, bool byBestLapToo) {
  // A car that took the chequered flag has finished: it is not overdue, however long it stands.
  if (car.Status != u"Active" || car.Laps <= car.LastPitLap || car.TrackStatus.startsWith(u'K')) return;
  const int64_t since = SessionMs(session) - car.ElapsedTime;
  const bool overdue =
      (car.LapTime > 0 && since > 3 * car.LapTime) || (byBestLapToo && car.FastTime > 0 && since > 3 * car.FastTime);
  if (!overdue) return;
  car.Status = QStringLiteral("(Active)");
  StintAtLastSeen(session, car);
}

void TRMON::NoteLapsTakenAway(const QString& car, int32_t from, int32_t to, const QString& record, int64_t recordMs) {
  // Records within a minute of the feed clock are one burst of the timing system.
  constexpr TDateTime kAtOnce = 60.0 / 86400.0;
  Notice(QStringLiteral("laps down car ") + car,
         QStringLiteral("Laps of car #%1 went down from %2 to %3").arg(car).arg(from).arg(to), record, recordMs);
  const TDateTime now = Clock();
  lapsDownCars_.insert(car, now);
  for (auto it = lapsDownCars_.begin(); it != lapsDownCars_.end();)
    it = now - it.value() > kAtOnce ? lapsDownCars_.erase(it) : std::next(it);
  const auto went = static_cast<int32_t>(lapsDownCars_.size());
  if (went < 3) return;
  int32_t running = 0;
  for (const TCompetitorInfo& c : TheSession().LiveCompetitors)
    if (c.Laps >= 1) ++running;
  if (went * 2 <= running) return;
  Notice(QStringLiteral("laps down ") + QString::number(static_cast<int64_t>(now * 1440.0)),
         QStringLiteral("Lap counts went down for %1 of %2 cars at once (car #%3: %4 to %5)")
             .arg(went)
             .arg(running)
             .arg(car)
             .arg(from)
             .arg(to),
         record, recordMs);
  lapsDownCars_.clear();
}

void TRMON::MovePassingsLap(TCompetitorInfo& car, int32_t from, int32_t to, int64_t passMs) {
  bool stopMoved = false;
  for (TSectionTimes& stop : car.PitStopTimes)
    if (stop.Lap == from && stop.ElapsedTime == passMs) {
      stop.Lap = to;
      stopMoved = true;
    }
  if (stopMoved && car.LastPitLap == from - 1) car.LastPitLap = to - 1;
  for (LongLap& lap : longLaps_)
    if (lap.Car == car.RegNr && lap.Lap == from && lap.PassMs == passMs) lap.Lap = to;
  bool stintMoved = false;
  for (TStint& stint : car.Stints)
    if (stint.EndLap == from && stint.EndTime == passMs) {
      stint.EndLap = to;
      stintMoved = true;
    }
  if (stintMoved) SaveCarStints(TheSession(), car);
}

bool TRMON::TimeCountedLap(TCompetitorInfo& car, int32_t index, int64_t lapMs, int64_t passMs) {
  const int32_t lap = car.Laps;
  if (lapMs <= 1000 || lapMs >= kNoTime || lap < 1 || !car.LapTimes.InRange(lap) || !car.LapTimes.IsStored(lap))
    return false;
  const TLapTimes& kept = std::as_const(car.LapTimes)[lap];
  if (kept.ElapsedTime != passMs || kept.LapTime > 0) return false;
  // A lap counted before the car passed the line under a flag ran under the flag out now.
  const auto unflagged = [](const QString& status) {
    return status.isEmpty() || status == u"U" || status == u"UNFLAGGED";
  };
  const QString& flag = TheSession().LiveSessionInfo.FlagStatus;
  const bool flagged = unflagged(kept.TrackStatus) && !unflagged(flag);
  TLapTimes& entry = car.LapTimes[lap];
  entry.LapTime = lapMs;
  if (flagged) {
    entry.TrackStatus = flag;
    car.TrackStatus = flag;
  }
  car.LapTime = lapMs;
  TakeLapSpeed(TheSession(), car);
  RefreshBestLaps(TheSession(), car, index);
  if (CurrentSettings().DatabaseEnabled && SessionDb().SessionLogTable)
    WriteSessionLogRow(*this, car, car.RegNr, TheSession().LiveSessionInfo.RunType == u"R", Clock());
  return true;
}

int32_t TRMON::ProcessRecordG(const QString& Line) {
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  bool race = session.RunType == u"R";
  RaceRecord r;

  QStringView line(Line);
  const QStringView delim(delimiter);
  NextFieldView(delim, line);  // the command
  const QStringView posField = NextFieldView(delim, line);
  if (!TrimView(posField).isEmpty() && !TryTextToInt(TrimView(posField), r.Pos)) {
    NoteFeedError(TheSession(), QStringLiteral("INVALID Message:") + posField.toString());
    return -1;
  }
  r.Car = NextFieldView(delim, line).toString();
  if (TrimView(r.Car).isEmpty()) {
    // A short record ("$G", "$G,1") names no car: on record, and the feed goes on.
    WriteErrorLog(Line);
    return -1;
  }
  if (r.Car.startsWith(QLatin1String("Tx"))) return -1;
  const QStringView lapsField = NextFieldView(delim, line);
  if (lapsField.isEmpty())
    r.Laps = -1;
  else if (!TryTextToInt(TrimView(lapsField), r.Laps))
    r.Laps = 0;
  // A car that was penalised or not yet counted is sent with a negative count: it has no laps yet,
  // and its position and time still count.
  const int32_t negativeLaps = r.Laps < -1 || (r.Laps == -1 && !lapsField.isEmpty()) ? r.Laps : 0;
  if (negativeLaps < 0) r.Laps = -1;
  r.Total = FeedTotalMs(NextFieldView(delim, line));

  // Positions size the orders and lap numbers the lap lists: values past any session are damage.
  if (r.Pos < 0 || r.Pos > kMaxOrderPosition)
    throw ERangeError(QStringLiteral("$G position out of range: ") + QString::number(r.Pos));
  if (r.Laps < -1 || r.Laps > kMaxRaceLap)
    throw ERangeError(QStringLiteral("$G laps out of range: ") + QString::number(r.Laps));
  const bool waiting = session.SessionStatus == u"Waiting to Begin";
  if (race && !waiting && r.Pos < 1) throw ERangeError(QStringLiteral("$G without a position in a race"));

  if (IsSystemEntry(r.Car)) return -1;
  r.Line = Line;
  const int32_t entries = TheSession().LiveCompetitors.Length();
  r.Index = ScoredCar(r.Car);
  if (!TheSession().LiveCompetitors.InRange(r.Index)) return -1;
  if (r.Index >= entries && entriesSent_)
    Notice(QStringLiteral("no entry ") + r.Car,
           QStringLiteral("Car #") + r.Car + QStringLiteral(" scored with no entry"), Line);
  NoteCrossingCar(TheSession(), r.Index);
  if (negativeLaps < 0 && !negativeLapCars_.contains(r.Car)) {
    negativeLapCars_.insert(r.Car);
    WriteErrorLog(QStringLiteral("$G lap count ") + QString::number(negativeLaps) + QStringLiteral(" of car ") + r.Car +
                  QStringLiteral(" read as 0 laps (further ones of this car not logged): ") + Line);
  }
  TCompetitorInfo& car = TheSession().LiveCompetitors[r.Index];
  if (Filter(kFilterUnrelated) && IsUnrelatedEntry(car)) return r.Index;
  // The count sizes the car's lap list: a jump no car could have run is damage.
  if (!LapClaimPlausible(TheSession(), car, r.Laps, r.Total))
    throw ESessionLimit(QStringLiteral("$G: ") + LapClaimRefusal(car, r.Laps));
  if (r.Laps == -1) {
    if (r.Total == kNoTime && car.ElapsedTime != kNoTime && car.ElapsedTime > 0) {
      // Replaces the complaints so far: the record holds no lap to complain about.
      TheSession().FeedErrorText = QStringLiteral("null lap");
      // The standing of before its first lap, for a car that has run: the past sent again, and the
      // "no time" best lap that comes with it is too.
      NoteSentAgain(r.Car, true);
      NotePastSentAgain(Line);
      return r.Index;
    }
    r.Laps = 0;
    r.NoLapCount = lapsField.isEmpty();
  }

  if (r.Pos == 1) NoteFeedLeader(r.Car);
  // A placed car with laps run: the standings of a race, whatever the run's name left open.
  if (!race && r.Pos >= 1 && r.Laps >= 1) {
    ShowsRace("race standings", true);
    race = session.RunType == u"R";
  }
  // The race time is a time from the session start and is stored as sent: the hour offset of the
  // provider's clock belongs to times of day, and the totals it is compared with are raw too.
  if (!race) {
    if (r.Laps < car.Laps && (r.NoLapCount || LapSentAgain(car, r.Laps, r.Total))) {
      NoteSentAgain(r.Car, true);
      NotePastSentAgain(Line);
      return r.Index;
    }
    if (r.Laps < car.Laps) NoteLapsTakenAway(r.Car, car.Laps, r.Laps, Line, r.Total);
    if (car.Laps < r.Laps) {
      r.NewLap = true;
      Changes(TheSession()).CarChanged(r.Index, ModelChange::LapCharts);
      PlaceCountedLap(TheSession(), car, r, pendingLapTimes_.take(r.Car));
    }
    car.RegNr = r.Car;
    car.Laps = r.Laps;
    car.CurrentLap = car.Laps + 1;
    car.ElapsedTime = r.Total;
    if (car.Laps == 0 && car.ElapsedTime == kNoTime) car.ElapsedTime = -1;
    if (car.CurrentLap > TheSession().LiveSessionInfo.LeaderLap)
      TheSession().LiveSessionInfo.LeaderLap = car.CurrentLap;
    return FinishRecord(*this, car, r, false);
  }
  // A lap the race counts from the totals: a passing that timed it with the car's last total gave
  // it no speed yet.
  const int64_t pendingLapMs = pendingLapTimes_.value(r.Car, 0);
  const int32_t result = RaceSteps(*this, car, r);
  if (r.NewLap && pendingLapMs > 0) {
    pendingLapTimes_.remove(r.Car);
    if (car.LapTime == pendingLapMs) TakeLapSpeed(TheSession(), car);
  }
  StintAtLapsCounted(TheSession(), car);
  return result;
}
