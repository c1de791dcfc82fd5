/*
 * Works out a car's live figures when it crosses a timing line: its time to the line, its deltas
 * to its own and the session's best, its rolling lap from line to line, a predicted lap and,
 * outside races, the place that lap would give. UpdatePositionAtLine makes a PositionAtLine for
 * the one crossing, runs it and then rebuilds the track order. Run fills the reference times by
 * section or by crossing, and the later steps read them together with the fields already written
 * to the car, so their order matters. LineCrossingPosition instead finds a car's place at a line
 * from the logged passes in the session database.
 */
#include "model/LinePositions.h"

#include <algorithm>
#include <limits>
#include <variant>

#include "model/DerivedOrders.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/SortedOrders.h"
#include "platform/Errors.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"

namespace {

// Sums are made in 64 bits and stored in 32-bit fields; a value out of range stops at the limit
// instead of wrapping to the other sign.
int32_t Clamp32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t Scale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }

// The car whose best lap is the session's reference: the fastest in races, the leader otherwise.
const TCompetitorInfo* SessionReferenceCar(Session& session) {
  const TArrayOfScoreboard& order =
      session.LiveSessionInfo.RunType == QLatin1String("R") ? session.BestLapOrder : session.RankOrder;
  // The front car is entry 1, so an order with only entry 0 has no reference car.
  if (order.Length() <= 1) return nullptr;
  const int32_t index = order[1].CompetitorIndex;
  return session.LiveCompetitors.InRange(index) ? &session.LiveCompetitors[index] : nullptr;
}

// A crossing time of 0 counts as not crossed, even when the lap has an entry for the line.
bool HasCrossing(const TLapTimes& r, int32_t j) { return r.Crossings.InRange(j) && r.Crossings[j].ElapsedTime > 0; }

// The time into lap `r` at which it crossed line j (the lap began at its end time less its lap time).
int64_t TimeIntoLap(const TLapTimes& r, int32_t j) { return r.Crossings[j].ElapsedTime - (r.ElapsedTime - r.LapTime); }

// A missing section reads as 0, which the callers treat the same as a section without a time.
int32_t SectionTimeOf(const TLapTimes& lap, int32_t i) {
  return lap.SectionTimes.InRange(i) ? lap.SectionTimes[i].SectionTime : 0;
}

// The car's lap `lap`, or null when it has none.
const TLapTimes* LapOf(const TCompetitorInfo& car, int32_t lap) {
  return car.LapTimes.InRange(lap) ? &car.LapTimes[lap] : nullptr;
}

// Serves a single crossing: the reference times start at 0 and SectionMode adds to them, so
// running the same object twice would count sections double. It holds references to the session
// and the car, which must outlive it.
class PositionAtLine {
 public:
  PositionAtLine(Session& session, TCompetitorInfo& car)
      : live_(session),
        car_(car),
        k_(car.Laps < std::numeric_limits<int32_t>::max() ? car.Laps + 1 : car.Laps),
        j_(car.Telemetry.LineIndex),
        scale_(Scale(session)) {}

  void Run();

 private:
  // Valid only after Run has set CurrentDriverIndex. The index is -1 for a car with fewer than two
  // drivers or no driver name, which gives null here and leaves the car's own best lap as the
  // reference.
  const TTeamDriver* Driver() const {
    return car_.Drivers.InRange(car_.CurrentDriverIndex) ? &car_.Drivers[car_.CurrentDriverIndex] : nullptr;
  }
  void SectionMode();
  void CrossingMode();
  void RollingLap();
  void BestRollingLap();
  void Predict();
  void PlaceOutsideRaces();

  Session& live_;
  TCompetitorInfo& car_;
  const int32_t k_;  // the lap in progress
  const int32_t j_;  // the line just crossed
  const int64_t scale_;
  const TCompetitorInfo* reference_ = nullptr;
  // The car's own reference time up to this line; at 0 Run takes no delta from it.
  int64_t own_ = 0;
  // The session reference car's time up to this line, 0 when it has none; Predict uses it only
  // above 0.
  int64_t session_ = 0;
  // The default lap's time up to this line, which Predict takes off that lap's full time to get
  // what remains.
  int64_t default_ = 0;
};

void PositionAtLine::Run() {
  // A car that is not active gets its live figures cleared and no projection, but its fastest lap
  // still stands as its provisional best.
  if (car_.Status != QLatin1String("Active")) {
    car_.LivePosition = 0;
    car_.PredictedLapTime = 0;
    car_.SectionDeltaToBest = 0;
    car_.DeltaToSessionBest = 0;
    car_.DeltaToBest = 0;
    car_.ProvisionalBestTime = Clamp32(car_.FastTime);
    return;
  }
  // Cleared before either mode runs: SectionMode adds to TimeToLine, and it returns early without
  // writing the deltas when the car has no record of the lap in progress.
  car_.DeltaToBest = 0;
  car_.TimeToLine = 0;
  car_.SectionDeltaToBest = 0;
  car_.DeltaToSessionBest = 0;
  car_.CurrentDriverIndex =
      car_.Drivers.Length() >= 2 && !car_.Driver.isEmpty() ? FindTeamDriver(car_.Driver, car_) : -1;
  reference_ = SessionReferenceCar(live_);

  if (CurrentSettings().UseSectionTime)
    SectionMode();
  else
    CrossingMode();

  car_.PredictedLapTime = 0;
  car_.DeltaToBest = own_ > 0 ? Clamp32(car_.TimeToLine - own_) : 0;
  if (car_.DeltaToBest == 0 && car_.SectionDeltaToBest != 0) car_.DeltaToBest = car_.SectionDeltaToBest;

  // The order is needed: BestRollingLap and Predict read the LineLapTime that RollingLap sets, and
  // PlaceOutsideRaces reads the PredictedLapTime that Predict leaves.
  RollingLap();
  BestRollingLap();
  Predict();
  if (live_.LiveSessionInfo.RunType != QLatin1String("R")) PlaceOutsideRaces();
}

// Adds up the sections timed so far in this lap and the matching reference sections. Sections of
// 30000 and 41000 against own bests of 29500 and 41200 give a time to the line of 71000, an own
// reference of 70700 and a section delta of 300.
void PositionAtLine::SectionMode() {
  const TLapTimes* lap = LapOf(car_, k_);
  if (lap == nullptr) return;
  const TTeamDriver* driver = Driver();
  const TLapTimes* driverBest = driver != nullptr && driver->BestLap >= 1 ? LapOf(car_, driver->BestLap) : nullptr;
  int64_t sectionDelta = 0;
  int64_t sessionDelta = 0;
  for (int32_t i = 0; i < live_.TrackData.Sections.Length(); ++i) {
    const TSectionData& section = live_.TrackData.Sections[i];
    if (section.Name.isEmpty() || !lap->SectionTimes.InRange(i)) continue;
    const int32_t t = lap->SectionTimes[i].SectionTime;
    // A section not driven yet has no time and must not count, or its reference would make the car
    // look faster than it is.
    if (t <= 0 || !section.SectionType.contains(QLatin1Char('S'))) continue;
    car_.TimeToLine += t;
    if (live_.DefaultLap.LapTime > 0 && SectionTimeOf(live_.DefaultLap, i) > 0)
      default_ += SectionTimeOf(live_.DefaultLap, i);
    // The reference is chosen for each section by itself: the current driver's best lap first,
    // then the car's best lap where the driver's has no time. One sum can therefore mix both laps.
    int32_t r = driverBest != nullptr ? SectionTimeOf(*driverBest, i) : 0;
    if (r <= 0 && car_.BestLap.Lap >= 1) r = SectionTimeOf(car_.BestLap, i);
    if (r > 0) {
      own_ += r;
      sectionDelta += t - r;
    }
    if (reference_ != nullptr) {
      const int32_t s = SectionTimeOf(reference_->BestLap, i);
      // Both sums take only sections that the reference car has a time for, so a gap in its lap
      // does not shift the delta.
      if (s > 0) {
        session_ += s;
        sessionDelta += t - s;
      }
    }
  }
  car_.SectionDeltaToBest = Clamp32(sectionDelta);
  car_.DeltaToSessionBest = Clamp32(sessionDelta);
}

// Measures from the start of the lap to this crossing and compares that with the time at which a
// reference lap reached the same line.
void PositionAtLine::CrossingMode() {
  car_.TimeToLine = car_.CrossingElapsedTime - car_.LapStartTime;
  // The default lap keeps time into the lap at each line.
  if (live_.DefaultLap.Crossings.InRange(j_)) default_ = live_.DefaultLap.Crossings[j_].ElapsedTime;

  const TTeamDriver* driver = Driver();
  const TLapTimes* driverBest = driver != nullptr && driver->BestLap >= 1 ? LapOf(car_, driver->BestLap) : nullptr;
  // TimeIntoLap finds the lap's start from its end and lap time, so both must be set. A lap of
  // 90000 that ended at 500000 began at 410000, and a crossing at 440000 lies 30000 into it.
  auto usable = [this](const TLapTimes* r) {
    return r != nullptr && r->LapTime > 0 && r->ElapsedTime > 0 && HasCrossing(*r, j_);
  };
  if (usable(driverBest))
    own_ = TimeIntoLap(*driverBest, j_);
  else if (usable(&car_.BestLap))
    own_ = TimeIntoLap(car_.BestLap, j_);
  else
    own_ = car_.TimeToLine;  // no own reference at this line: no delta

  // Without a reference crossing here session_ stays 0, and Predict then skips its projection from
  // the leader.
  if (reference_ != nullptr && HasCrossing(reference_->BestLap, j_)) {
    session_ = TimeIntoLap(reference_->BestLap, j_);
    car_.DeltaToSessionBest = Clamp32(car_.TimeToLine - session_);
  }
}

// Sets LineLapTime to the time since the car last crossed this same line, a full lap measured from
// any line and not just the start line. The sources are tried in turn: the lap in progress at the
// lap line, the last completed lap, then the gap of a car that follows itself.
void PositionAtLine::RollingLap() {
  const int64_t t = car_.Telemetry.ElapsedTime;
  // A car alone on track has itself as the car ahead, and its time round the lap as the gap.
  const bool alone = !car_.RegNr.isEmpty() && car_.PriorCar == car_.RegNr;
  const TLapTimes* lastLap = LapOf(car_, car_.Laps);
  // Without a passing time or a last lap that covers this line there is nothing to subtract; a
  // lone car's gap is then its lap time, and other cars get 0.
  if (t < 1 || lastLap == nullptr || !lastLap->Crossings.InRange(j_)) {
    car_.LineLapTime = alone ? car_.GapOnTrack : 0;
    return;
  }
  auto loneCarFallback = [&] {
    if (car_.LineLapTime < 1 && car_.GapOnTrack >= 1 && alone) car_.LineLapTime = car_.GapOnTrack;
  };
  const TLapTimes* current = LapOf(car_, k_);
  // At the lap line the lap in progress may already hold this very crossing (a feed whose passing
  // comes before its lap record): then the line was last crossed a lap before, as on any other line.
  if (j_ == live_.TrackData.LapStartLineIndex && current != nullptr && current->Crossings.InRange(j_) &&
      current->Crossings[j_].ElapsedTime > 0 && t > current->Crossings[j_].ElapsedTime) {
    car_.LineLapTime = Clamp32(t - current->Crossings[j_].ElapsedTime);
    loneCarFallback();
    return;
  }
  // The usual case: a passing at 500000 after one at 410000 on the last lap gives a rolling lap of
  // 90000.
  const TCrossingInfo& x = lastLap->Crossings[j_];
  if (x.ElapsedTime > 0) {
    car_.LineLapTime = Clamp32(t - x.ElapsedTime);
    loneCarFallback();
    return;
  }
  // With no time for this line on the last lap, the gap serves as the lap time only if the
  // crossing itself names this car as the one ahead.
  const TLapTimes* lapNow = LapOf(car_, car_.CurrentLap);
  if (lapNow != nullptr && lapNow->Crossings.InRange(j_) && lapNow->Crossings[j_].PriorCar == car_.RegNr)
    car_.LineLapTime = car_.GapOnTrack;
}

// Copies the rolling lap into BestLineLap when it is the first or strictly faster, so an equal lap
// leaves the earlier one in place. A LapTime of 0 means that no best is held yet, and a car needs
// two completed laps first.
void PositionAtLine::BestRollingLap() {
  TLapTimes& best = car_.BestLineLap;
  if (car_.Laps < 2 || car_.LineLapTime < 1 || (best.LapTime != 0 && car_.LineLapTime >= best.LapTime)) return;
  // Pending ranks belong to the best line lap as it stood at the crossing's ranking.
  EnsureDerivedOrders(live_);
  best.Rank = car_.Rank;
  best.ClassRank = car_.ClassRank;
  best.Lap = car_.CurrentLap;
  best.LapTime = car_.LineLapTime;
  best.ElapsedTime = car_.Telemetry.ElapsedTime;
  best.Driver = car_.Driver;
  best.TrackStatus = car_.TrackStatus;
  best.LapStatus = car_.Status;
  best.GapOnTrack = car_.GapOnTrack;
  best.MinimumGap = car_.MinimumGap;
  best.PriorCar = car_.PriorCar;
  // The record is reused, so these are emptied lest they carry over from the previous best.
  best.MinGapOnStraights = 0;
  best.TowCar.clear();

  const TLapTimes* lapNow = LapOf(car_, car_.CurrentLap);
  const TLapTimes* lapBefore = LapOf(car_, car_.CurrentLap - 1);
  const int32_t sections = live_.TrackData.Sections.Length();
  if (best.SectionTimes.Length() < sections) best.SectionTimes.SetLength(sections);
  // A rolling lap usually spans two lap records: sections already timed come from the current lap,
  // the others from the lap before.
  for (int32_t i = 0; i < sections; ++i) {
    if (lapNow != nullptr && lapNow->SectionTimes.InRange(i) && lapNow->SectionTimes[i].SectionTime >= 1)
      best.SectionTimes[i] = lapNow->SectionTimes[i];
    else if (lapBefore != nullptr && lapBefore->SectionTimes.InRange(i))
      best.SectionTimes[i] = lapBefore->SectionTimes[i];
  }
  const int32_t lines = live_.TrackData.TimeLines.Length();
  if (best.Crossings.Length() < lines) best.Crossings.SetLength(lines);
  for (int32_t m = 0; m < lines; ++m) {
    // Lines still ahead in this lap were last crossed in the lap before.
    const TLapTimes* source = m > j_ ? lapBefore : lapNow;
    if (source != nullptr && source->Crossings.InRange(m)) best.Crossings[m] = source->Crossings[m];
  }
}

// Projects the full lap by adding the delta so far to a reference lap, so a car 300 behind a best
// of 90000 is predicted at 90300. DeltaToBest must already be set for this crossing.
void PositionAtLine::Predict() {
  const int64_t delta = car_.DeltaToBest;
  const TTeamDriver* driver = Driver();
  const TLapTimes* driverBest = driver != nullptr ? LapOf(car_, driver->BestLap) : nullptr;
  const TLapTimes* fastLap = LapOf(car_, car_.FastLap);
  const TCompetitorInfo* leader = nullptr;
  if (live_.RankOrder.Length() > 1 && live_.LiveCompetitors.InRange(live_.RankOrder[1].CompetitorIndex))
    leader = &live_.LiveCompetitors[live_.RankOrder[1].CompetitorIndex];

  // The first source that fits wins: the driver's best lap, the car's fastest lap, its best lap
  // record if under an hour, the leader's fastest lap, the rolling lap and last the default lap.
  // If none fits, -1 remains and stands for no prediction.
  int64_t predicted = -1;
  // Before its first completed lap a car has nothing to project from: its time into the lap still
  // counts from the start of the session, not from a line it crossed at speed.
  if (car_.Laps < 1)
    predicted = -1;
  else if (driverBest != nullptr && driverBest->LapTime > 0)
    predicted = delta + driverBest->LapTime;
  else if (fastLap != nullptr && fastLap->LapTime > 0)
    predicted = delta + fastLap->LapTime;
  else if (car_.BestLap.LapTime > 0 && car_.BestLap.LapTime < scale_ * 3600000)
    predicted = delta + car_.BestLap.LapTime;
  else if (session_ > 0 && car_.ElapsedTime > 0 && car_.TimeToLine > 0 && leader != nullptr)
    predicted = leader->FastTime + car_.TimeToLine - session_;
  else if (car_.LineLapTime > 0)
    predicted = car_.LineLapTime;
  else if (live_.DefaultLap.LapTime > 0 && car_.TimeToLine > 0)
    predicted = car_.TimeToLine + live_.DefaultLap.LapTime - default_;
  car_.PredictedLapTime = Clamp32(predicted);

  const int32_t fastTime = Clamp32(car_.FastTime);
  // The prediction can only improve on the fastest lap here, never worsen it; a fastest lap of 0
  // means none, so it must not win the minimum.
  if (car_.PredictedLapTime > 0 && fastTime > 0)
    car_.ProvisionalBestTime = std::min(car_.PredictedLapTime, fastTime);
  else if (car_.PredictedLapTime > 0)
    car_.ProvisionalBestTime = car_.PredictedLapTime;
  else
    car_.ProvisionalBestTime = fastTime;
}

// Finds the place the car would take if its projection held: by run time in oval qualifying, by
// lap time in the other sessions outside races.
void PositionAtLine::PlaceOutsideRaces() {
  car_.LivePosition = 0;
  const int64_t tenMinutes = scale_ * 600000;
  // On an oval a rolling lap under ten minutes replaces the projection; a longer one would include
  // a stop or a slow lap.
  if (live_.TrackData.IsOval && car_.LineLapTime > 0 && car_.LineLapTime < tenMinutes)
    car_.PredictedLapTime = car_.LineLapTime;

  if (live_.TrackData.IsOval && live_.LiveSessionInfo.RunType == QLatin1String("Q")) {
    if (car_.PredictedLapTime >= tenMinutes) {
      car_.PredictedRunTime = 0;
    } else {
      // The laps still to run are filled in at the rolling lap's pace, or the predicted one
      // without it. With 2 of 4 laps done in 80500 and a pace of 40000, the run comes to 160500.
      const int64_t lap = car_.LineLapTime >= 1 ? car_.LineLapTime : car_.PredictedLapTime;
      car_.PredictedRunTime = Clamp32(int64_t(live_.LiveSessionInfo.RunLaps - car_.QLaps) * lap + car_.BestRunTime);
    }
    if (car_.PredictedRunTime > 0) {
      int32_t slot = 1;
      // Walks down the run order past cars of an earlier qualifying day, the car's own entry and
      // complete runs that beat the projection, and stops at the first entry that is none of
      // these.
      while (slot < live_.BestRunOrder.High() &&
             live_.LiveCompetitors.InRange(live_.BestRunOrder[slot].CompetitorIndex)) {
        const TCompetitorInfo& other = live_.LiveCompetitors[live_.BestRunOrder[slot].CompetitorIndex];
        const bool passed = other.QDay < car_.QDay || slot == car_.QualifyingPosition ||
                            (other.QLaps == live_.LiveSessionInfo.RunLaps && other.BestRunTime < car_.PredictedRunTime);
        if (!passed) break;
        ++slot;
      }
      // The car's own old entry was counted on the way and has to come off: a car now third whose
      // walk stops at slot 6 would be fifth.
      car_.LivePosition = car_.QualifyingPosition > 0 && car_.QualifyingPosition < slot ? slot - 1 : slot;
    } else {
      car_.LivePosition = -1;
    }
    // Only the first letter of the flag is looked up in the log, and an empty flag is taken as G.
    const QString flag =
        live_.LiveSessionInfo.FlagStatus.isEmpty() ? QStringLiteral("G") : live_.LiveSessionInfo.FlagStatus.left(1);
    car_.LinePosition = LineCrossingPosition(car_.Telemetry.LineName, k_, flag, car_.RegNr);
    return;
  }

  if (car_.PredictedLapTime < 1) {
    // Without a predicted lap there is no place to show.
    car_.LivePosition = -1;
  } else if (car_.PredictedLapTime < car_.FastTime || car_.FastTime == 0) {
    // Climbs from the place just ahead while the cars there have slower best laps. From rank 5,
    // with cars 4 and 3 slower and car 2 faster, it stops at 2 and gives place 3. An equal time
    // does not pass.
    int32_t i = car_.Rank - 1;
    while (i >= 1 && live_.RankOrder.InRange(i) && live_.LiveCompetitors.InRange(live_.RankOrder[i].CompetitorIndex) &&
           live_.LiveCompetitors[live_.RankOrder[i].CompetitorIndex].FastTime > car_.PredictedLapTime)
      --i;
    car_.LivePosition = i + 1;
  } else {
    // A prediction no faster than the car's best lap would not improve it, so its rank stands.
    car_.LivePosition = car_.Rank;
  }
}

}  // namespace

// Returns the car's place, counted from 1, among the logged passes of one line on one lap under
// one track status, fastest time to the line first. It gives -1 when there is no log table, the
// database is closed, the car is not found or the query fails.
int32_t LineCrossingPosition(const QString& lineName, int32_t lap, const QString& trackStatus, const QString& number) {
  if (SessionDb().LineCrossingLogTable == nullptr) return -1;
  SqliteTable& table = *SessionDb().LineCrossingLogTable;
  try {
    SqliteDatabase& db = table.Database();
    if (!db.IsOpen()) return -1;
    EnsureSessionIndex(db, &table, QStringLiteral("Passes"));
    // Rows written cut to their columns are found by the same cut values.
    auto cut = [&](const QString& column, const QString& text) {
      const SqliteValue value = table.CutToField(column, text);
      const QString* cutText = std::get_if<QString>(&value);
      return cutText != nullptr ? *cutText : text;
    };
    // IDX settles equal times, so that cars level at the line keep the same order from one query
    // to the next.
    SqliteStatement& st = db.Cached(QStringLiteral("SELECT Number FROM ") + table.QualifiedName() +
                                    QStringLiteral(" WHERE TimeLine = ?1 AND Lap = ?2 AND TrackStatus = ?3"
                                                   " ORDER BY TimeToLine ASC, IDX ASC"));
    st.BindText(1, cut(QStringLiteral("TimeLine"), lineName));
    st.BindInt32(2, lap);
    st.BindText(3, cut(QStringLiteral("TrackStatus"), trackStatus));
    const QString wanted = cut(QStringLiteral("Number"), number);
    int32_t row = 0;
    int32_t found = -1;
    while (st.Step()) {
      ++row;
      if (st.Text(0) == wanted) {
        found = row;
        break;
      }
    }
    // The statement is cached and the loop may leave it in the middle of its rows; without a reset
    // it would hold its read open.
    st.Reset();
    return found;
  } catch (const Exception& e) {
    // A failed query is logged and costs only this position; the rest of the crossing's update
    // goes on.
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("LinePosition query: ") + e.Message());
    return -1;
  }
}

// The track order is rebuilt after Run has written the car's figures, and also for a car that is
// not active, since Run's early return ends only Run.
void UpdatePositionAtLine(Session& session, TCompetitorInfo& Competitor) {
  PositionAtLine(session, Competitor).Run();
  BuildTrackPositionOrder(session);
}
