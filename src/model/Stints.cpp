#include "model/Stints.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "model/Session.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "platform/SqliteOrderedWrites.h"

namespace {

const QString kRunning = QStringLiteral("RUNNING");
const QString kCompleted = QStringLiteral("COMPLETED");

double Scale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }

// Session time (ms x scale) to a time of day on the session's start date.
double SessionTimeToDateTime(Session& session, int64_t time) {
  return session.LiveSessionInfo.StartDateTime + double(time) / 1000.0 / Scale(session) / 86400.0;
}

// The stints table when rows may be written: bound and open.
SqliteTable* OpenStintsTable() {
  return SessionDb().StintsTable != nullptr && SessionDb().StintsTable->Database().IsOpen() ? SessionDb().StintsTable
                                                                                            : nullptr;
}

// A car's rows within the live session: one file may hold the stints of several sessions, and a
// later session must not take over (and overwrite) an earlier session's rows of the same car.
SqliteRow Key(const SqliteTable& table, const QString& sessionCode, const QString& number, const QString& field,
              const SqliteValue& value) {
  SqliteRow key;
  if (table.HasColumn(QStringLiteral("SessionCode"))) key.emplace_back(QStringLiteral("SessionCode"), sessionCode);
  key.emplace_back(QStringLiteral("Number"), number);
  key.emplace_back(field, value);
  return key;
}

SqliteRow Key(Session& session, const SqliteTable& table, const TCompetitorInfo& car, const QString& field,
              const SqliteValue& value) {
  return Key(table, session.LiveSessionInfo.SessionCode, car.RegNr, field, value);
}

SqliteValue LapKey(int32_t lap) { return lap; }
SqliteValue NullValue() { return SqliteValue(); }

void Append(SqliteRow& row, const SqliteRow& more) { row.insert(row.end(), more.begin(), more.end()); }

SqliteRow EndFields(const QString& className, const TStint& stint) {
  return {{QStringLiteral("Class"), className},       {QStringLiteral("EndTime"), stint.EndTime},
          {QStringLiteral("EndLap"), stint.EndLap},   {QStringLiteral("EndTOD"), stint.EndTOD},
          {QStringLiteral("EndRank"), stint.EndRank}, {QStringLiteral("Status"), kCompleted}};
}

// The columns that open a row. transponder: the one to store.
SqliteRow StartFields(const QString& sessionCode, const QString& number, const QString& className, const TStint& stint,
                      int32_t transponder) {
  return {{QStringLiteral("SessionCode"), sessionCode},
          {QStringLiteral("Number"), number},
          {QStringLiteral("Class"), className},
          {QStringLiteral("TransponderID"), transponder},
          {QStringLiteral("DriverName"), stint.DriverName},
          {QStringLiteral("StartTime"), stint.StartTime},
          {QStringLiteral("StartLap"), stint.StartLap},
          {QStringLiteral("StartTOD"), stint.StartTOD},
          {QStringLiteral("StartRank"), stint.StartRank}};
}

SqliteRow StartFields(Session& session, const TCompetitorInfo& car, const TStint& stint, int32_t transponder) {
  return StartFields(session.LiveSessionInfo.SessionCode, car.RegNr, car.ClassName, stint, transponder);
}

std::optional<int32_t> RowEndLap(SqliteTable& table, int64_t rowId) {
  SqliteStatement& st = table.Database().Cached(QStringLiteral("SELECT EndLap FROM ") + table.QualifiedName() +
                                                QStringLiteral(" WHERE rowid = ?1"));
  st.BindInt64(1, rowId);
  std::optional<int32_t> endLap;
  if (st.Step() && !st.IsNull(0)) endLap = st.Int32(0);
  st.Reset();
  return endLap;
}

using LapFigures = TStintTally;

uint64_t lapRecordsGeneration = 1;

// Laps this far behind the car's count no longer change: their figures are kept.
constexpr int32_t kLapsStillChanging = 3;

// Sums are kept to 32 bits, as the stint report's figures always were.
void AddChecked(int64_t& sum, int64_t value) { sum = CheckedInt32(sum + value); }

// Status letters are one character: compared as characters, not as texts.
bool IsLetter(const QString& status, char16_t letter) { return status.size() == 1 && status.front() == letter; }
bool IsGreenStatus(const QString& status) { return !status.isEmpty() && status.front() == u'G'; }

bool IsStopLap(const TCompetitorInfo& car, int32_t lap) {
  if (lap < 1) return false;
  for (const TSectionTimes& stop : car.PitStopTimes)
    if (stop.Lap == lap) return true;
  return false;
}

// A lap into or out of the pits: a stop's lap or the lap after it, whichever feed marked which of
// them "P" (one marks the in-lap, another the out-lap too); a lap marked "P" without a stop, or the
// lap after one, unless that mark is the out-lap of a stop.
bool IsPitLap(const TCompetitorInfo& car, int32_t m) {
  if (IsStopLap(car, m) || IsStopLap(car, m - 1)) return true;
  const TLapTimes& lap = car.LapTimes[m];
  const TLapTimes& previous = car.LapTimes[m - 1];
  return IsLetter(lap.LapStatus, u'P') || (IsLetter(previous.LapStatus, u'P') && !IsStopLap(car, m - 2));
}

// Lap m of the car into the figures (it reads lap m - 1 too).
void AddLap(LapFigures& f, const TCompetitorInfo& car, int32_t m) {
  const TLapTimes& lap = car.LapTimes[m];
  const TLapTimes& previous = car.LapTimes[m - 1];
  AddChecked(f.total, lap.LapTime);
  if (lap.LapTime <= 0) return;
  const bool green =
      IsGreenStatus(lap.TrackStatus) && (IsLetter(previous.TrackStatus, u'U') || IsGreenStatus(previous.TrackStatus));
  if (green) {
    ++f.green;
    // A lap out of or into the pits is green but not clean.
    if (!IsPitLap(car, m)) {
      ++f.clean;
      AddChecked(f.cleanSum, lap.LapTime);
    }
  } else {
    ++f.yellow;
    AddChecked(f.yellowSum, lap.LapTime);
  }
  if (lap.LapTime < f.best) {
    f.best = lap.LapTime;
    f.bestLap = m;
  }
}

// The figures of laps firstLap .. lastLap: the stint's kept sums of its settled laps, extended to
// the laps that settled since, and the latest laps read afresh.
LapFigures CountLaps(const TCompetitorInfo& car, TStintTally& tally, int32_t firstLap, int32_t lastLap) {
  const int32_t first = std::max(firstLap, 1);
  const int32_t last = std::min(lastLap, car.LapTimes.Length() - 1);
  if (last < first) return LapFigures{};
  const int32_t settleTo = std::min(last, car.Laps - kLapsStillChanging);
  if (tally.first != first || tally.generation != lapRecordsGeneration || tally.settled > settleTo ||
      tally.settled < first - 1) {
    tally = TStintTally{};
    tally.first = first;
    tally.settled = first - 1;
    tally.generation = lapRecordsGeneration;
  }
  if (tally.settled < settleTo) tally.storedScale = 0.0;
  for (int32_t m = tally.settled + 1; m <= settleTo; ++m) AddLap(tally, car, m);
  tally.settled = std::max(tally.settled, settleTo);
  LapFigures f = tally;
  for (int32_t m = tally.settled + 1; m <= last; ++m) AddLap(f, car, m);
  return f;
}

// The ended stint's kept sums cover every lap it has, all settled: CountLaps gives them as they are.
bool SumsCoverStint(const TCompetitorInfo& car, const TStint& stint) {
  const TStintTally& tally = stint.Tally;
  const int32_t first = std::max(stint.StartLap, 1);
  const int32_t last = std::min(stint.EndLap, car.LapTimes.Length() - 1);
  return last >= first && tally.first == first && tally.generation == lapRecordsGeneration && tally.settled == last &&
         last <= car.Laps - kLapsStillChanging;
}

void StoreFigures(Session& session, TStint& stint, const LapFigures& f) {
  const double scale = Scale(session);
  stint.GreenLaps = f.green;
  stint.YellowLaps = f.yellow;
  stint.FastLap = f.bestLap;
  if (f.green + f.yellow >= 1) stint.AverageLapTime = double(f.total) / (f.green + f.yellow) / scale / 1000.0;
  stint.GreenLapTime = f.clean > 0 ? double(f.cleanSum) / f.clean / scale / 1000.0 : 0.0;
  stint.YellowLapTime = f.yellow > 0 ? double(f.yellowSum) / f.yellow / scale / 1000.0 : 0.0;
  stint.FastLapTime = double(f.best) / scale / 1000.0;
}

// Stints before `index` that the feed could not name (a car first seen at its pit entry, its driver
// named after it) take the first name the car is known by. True when one did.
bool NameUnnamedStints(TCompetitorInfo& car, int32_t index) {
  if (!car.Stints.InRange(index) || car.Stints[index].DriverName.isEmpty()) return false;
  bool named = false;
  for (int32_t k = 0; k < index; ++k) {
    if (!car.Stints[k].DriverName.isEmpty()) continue;
    car.Stints[k].DriverName = car.Stints[index].DriverName;
    named = true;
  }
  return named;
}

}  // namespace

double StintTimeOfDay(Session& session, int32_t time) {
  double timeOfDay = 0;
  if (session.LiveSessionInfo.StartDateTime > 0) {
    timeOfDay = SessionTimeToDateTime(session, time);
  } else {
    // No session date known: a bare time of day.
    timeOfDay = double(int64_t(session.LiveSessionInfo.StartTime) + time) / 1000.0 / Scale(session) / 86400.0;
  }
  return std::isfinite(timeOfDay) ? timeOfDay : Now();
}

void DateStintTimes(Session& session) {
  if (session.LiveSessionInfo.StartDateTime < 1.0) return;
  // A bare time of day (below a day) goes on the day nearest the one its session time gives.
  const auto dated = [&session](double& timeOfDay, int32_t time) {
    if (timeOfDay <= 0 || timeOfDay >= 1.0) return false;
    const double at = SessionTimeToDateTime(session, time);
    timeOfDay += std::floor(at);
    timeOfDay += std::round(at - timeOfDay);
    return true;
  };
  for (TCompetitorInfo& car : session.LiveCompetitors) {
    bool changed = false;
    for (TStint& stint : car.Stints) {
      changed = dated(stint.StartTOD, stint.StartTime) || changed;
      if (stint.EndTime > 0) changed = dated(stint.EndTOD, stint.EndTime) || changed;
    }
    if (changed) SaveCarStints(session, car);
  }
}

void TakeSessionDate(Session& session, int32_t date) {
  TSessionInfo& info = session.LiveSessionInfo;
  if (date <= 0 || info.StartDate > 0) return;
  info.StartDate = date;
  if (info.StartDateTime > 0 && info.StartDateTime < 1.0) info.StartDateTime += date;
  DateStintTimes(session);
}

int32_t StartNewStint(Session& session, TCompetitorInfo& Competitor, int32_t Time, int32_t Lap, double TimeOfDay,
                      int32_t Rank) {
  // A pit exit from before the stint the car is in (a feed that sends the race again) starts nothing.
  if (!Competitor.Stints.IsEmpty()) {
    const int32_t time = Time < 0 ? Competitor.Telemetry.ElapsedTime : Time;
    const int32_t lap = Lap < 0 ? Competitor.CurrentLap : Lap;
    const TStint& last = Competitor.Stints.Last();
    if (lap > 0 && time > 0 && (lap < last.StartLap || time <= last.StartTime)) return Competitor.Stints.High();
  }
  if (Competitor.StintStartTime < 0 || Time > 0) Competitor.StintStartTime = Time;
  if (Lap == 0) {
    if (!Competitor.Stints.IsEmpty()) return 0;
    if (TimeOfDay < 0) TimeOfDay = session.LiveSessionInfo.StartDateTime;
  }
  if (!Competitor.Stints.IsEmpty() && Competitor.Stints.Last().EndTime == 0)
    UpdateStint(session, Competitor, Time, Lap, TimeOfDay, Rank, -1);

  TStint& stint = Competitor.Stints.Append(TStint{});
  if (Time < 0) Time = Competitor.Telemetry.ElapsedTime;
  stint.StartTime = Time;
  stint.DriverName = Competitor.Driver;
  if (Rank < 1) Rank = Competitor.Rank;
  stint.StartRank = Rank;
  if (TimeOfDay < 0) TimeOfDay = StintTimeOfDay(session, Time);
  stint.StartTOD = TimeOfDay;
  stint.TireType = Competitor.TireType;
  if (Lap < 0) Lap = Competitor.CurrentLap;
  stint.StartLap = Lap;
  const int32_t index = Competitor.Stints.High();

  UpdateStintAverages(session, Competitor);

  if (SqliteTable* table = OpenStintsTable()) {
    const TStint& opened = Competitor.Stints[index];
    // The rows are read and written where the table's writes run (SqliteTable::Write): from copies.
    const SqliteRow openKey = Key(session, *table, Competitor, QStringLiteral("EndLap"), NullValue());
    const SqliteRow ends{{QStringLiteral("EndLap"), Lap},
                         {QStringLiteral("EndTime"), Time},
                         {QStringLiteral("EndTOD"), TimeOfDay},
                         {QStringLiteral("EndRank"), Rank},
                         {QStringLiteral("Status"), QStringLiteral("COMPLETE")},
                         {QStringLiteral("Class"), Competitor.ClassName}};
    const SqliteRow startKey = Key(session, *table, Competitor, QStringLiteral("StartLap"), LapKey(Lap));
    const int32_t transponder = opened.TransponderID > 0 ? opened.TransponderID : Competitor.TransponderID;
    SqliteRow row = StartFields(session, Competitor, opened, transponder);
    row.emplace_back(QStringLiteral("Status"), kRunning);
    table->Write([Lap, openKey, ends, startKey, row](SqliteTable& t) {
      // A row left open (the previous stint seen only by the table) ends where this one starts.
      if (Lap > 0)
        if (const auto rowId = t.Locate(openKey)) t.Update(*rowId, ends);
      if (!t.Locate(startKey)) t.Insert(row);
    });
  }
  if (NameUnnamedStints(Competitor, index)) SaveCarStints(session, Competitor);
  return index;
}

void UpdateStint(Session& session, TCompetitorInfo& Competitor, int32_t Time, int32_t Lap, double TimeOfDay,
                 int32_t Rank, int32_t StintIndex) {
  const double scale = Scale(session);
  if (Time < 0) Time = Competitor.Telemetry.ElapsedTime;
  const double duration = session.LiveSessionInfo.SessionDuration;
  // A lap the car completed is no later than the session's end: a timed race's last laps end after
  // its planned length, when each car takes the flag.
  const TLapTimesArray& laps = Competitor.LapTimes;
  const bool lapEnd = (Time > 0 && Time == Competitor.ElapsedTime) ||
                      (Lap >= 1 && laps.InRange(Lap) && laps.IsStored(Lap) && laps[Lap].ElapsedTime == Time);
  if (duration > 0 && Time / scale / 1000.0 > duration && !lapEnd) {
    // A stint never ends after the planned length of the session.
    Time = CheckedInt32(Round(duration * scale * 1000.0));
    TimeOfDay = session.LiveSessionInfo.StartDateTime + duration / 86400.0;
  }
  if (StintIndex < 0) StintIndex = Competitor.Stints.High();
  if (Lap < 0) Lap = Competitor.CurrentLap;
  if (TimeOfDay < 0) TimeOfDay = SessionTimeToDateTime(session, Time);
  if (Rank < 1) Rank = Competitor.Rank;
  if (Competitor.Stints.IsEmpty()) {
    Competitor.Stints.SetLength(1);
    StintIndex = 0;
  }

  TStint& stint = Competitor.Stints.at(StintIndex);
  // An earlier lap lowers the start, but never back into the stint before (a crossing sent again):
  // the lap the stint before ended in is that stint's.
  const bool afterPrevious = StintIndex == 0 || Lap > Competitor.Stints.at(StintIndex - 1).EndLap;
  if (Lap < stint.StartLap && afterPrevious) stint.StartLap = Lap;
  if (stint.StartTime > Time) return;
  stint.EndLap = Lap;
  stint.EndTime = Time;
  stint.EndTOD = TimeOfDay;
  stint.EndRank = Rank;
  if (Lap <= Competitor.CurrentLap) {
    stint.TireType = Competitor.TireType;
  } else if (stint.TireType.isEmpty() && Competitor.LapTimes.InRange(Lap)) {
    // Read as const: a lap never recorded is not made by looking at it.
    const TLapTimesArray& laps = Competitor.LapTimes;
    if (!laps[Lap].TireType.isEmpty())
      stint.TireType = laps[Lap].TireType;
    else if (laps.InRange(Lap - 1) && !laps[Lap - 1].TireType.isEmpty())
      stint.TireType = laps[Lap - 1].TireType;
  }

  UpdateStintAverages(session, Competitor);

  SqliteTable* table = OpenStintsTable();
  if (table == nullptr) return;
  const bool active = Competitor.Status == QLatin1String("Active");
  // A stint ends again at every lap: its rows are put together where the table's writes run.
  table->Write([sessionCode = session.LiveSessionInfo.SessionCode, number = Competitor.RegNr,
                className = Competitor.ClassName, transponder = Competitor.TransponderID,
                ended = Competitor.Stints[StintIndex], active](SqliteTable& t) {
    SqliteRow openKey = Key(t, sessionCode, number, QStringLiteral("StartLap"), LapKey(ended.StartLap));
    openKey.emplace_back(QStringLiteral("EndLap"), NullValue());
    const SqliteRow startKey = Key(t, sessionCode, number, QStringLiteral("StartLap"), LapKey(ended.StartLap));
    SqliteRow timeKey = Key(t, sessionCode, number, QStringLiteral("StartTime"), ended.StartTime);
    timeKey.emplace_back(QStringLiteral("EndTime"), ended.EndTime);
    const SqliteRow ends = EndFields(className, ended);
    SqliteRow row = StartFields(sessionCode, number, className, ended, transponder);
    Append(row, ends);
    const int32_t endLap = ended.EndLap;
    if (const auto rowId = t.Locate(openKey)) {
      t.Update(*rowId, ends);
    } else if (const auto startRow = t.Locate(startKey)) {
      // A closed row only moves on while the car runs, or to a later end.
      const std::optional<int32_t> rowEndLap = RowEndLap(t, *startRow);
      if (active || (rowEndLap && *rowEndLap < endLap)) t.Update(*startRow, ends);
    } else if (!t.Locate(timeKey)) {
      t.Insert(row);
    }
  });
}

void SetStintDriver(Session& session, TCompetitorInfo& Competitor, const QString& Driver, int32_t StintIndex,
                    int32_t Time, int32_t Lap, int32_t Rank, double TimeOfDay) {
  if (StintIndex < 0 && Driver.isEmpty() && !Competitor.Stints.IsEmpty()) {
    // The car's new driver, named after the pit entry ended the last stint, takes over at the pit
    // exit: the stint he did not drive keeps its driver and its end.
    const TStint& last = Competitor.Stints.Last();
    if (last.EndTime > 0 && !last.DriverName.isEmpty() && !Competitor.Driver.contains(QLatin1Char('/')) &&
        Competitor.Driver != last.DriverName)
      return;
  }
  if (StintIndex < 0) StintIndex = Competitor.Stints.High();
  if (Competitor.Stints.IsEmpty()) {
    StintIndex = StartNewStint(session, Competitor, 0, 1, -1.0, -1);
    Time = 0;
    if (TimeOfDay < 0) TimeOfDay = session.LiveSessionInfo.StartDateTime;
  } else if (Time < 0) {
    Time = Competitor.Telemetry.ElapsedTime;
  }

  TStint& stint = Competitor.Stints.at(StintIndex);
  const QString driver = Driver.isEmpty() ? Competitor.Driver : Driver;
  // A pair of names ("A/B") says less than a single name already recorded.
  if (!driver.contains(QLatin1Char('/')) || stint.DriverName.isEmpty()) stint.DriverName = driver;
  if (stint.StartTime < 0) stint.StartTime = Time;
  const int32_t rowLap = stint.StartLap;
  if (Lap >= 0) stint.StartLap = Lap;
  if (Rank > 0) stint.StartRank = Rank;
  if (TimeOfDay > 0) stint.StartTOD = TimeOfDay;
  stint.TireType = Competitor.TireType;

  UpdateStintAverages(session, Competitor);
  const bool namedBefore = NameUnnamedStints(Competitor, StintIndex);

  SqliteTable* table = OpenStintsTable();
  if (table == nullptr) return;
  const TStint& started = Competitor.Stints[StintIndex];
  const int32_t transponder = started.TransponderID > 0 ? started.TransponderID : Competitor.TransponderID;
  // A car past the checkered flag gets no new row; a car in the pit lane (its last stop not left
  // yet), whose pit entry ended the stint, does not run it again: its row keeps the entry's end.
  const bool finished = Competitor.TrackStatus == QLatin1String("K");
  const bool inPit = Competitor.Stints[StintIndex].EndTime > 0 && !Competitor.PitStopTimes.IsEmpty() &&
                     Competitor.PitStopTimes.Last().SectionTime <= 0 && Competitor.PitStopTimes.Last().ElapsedTime <= 0;
  // A stint starts again at every lap: its rows are put together where the table's writes run.
  table->Write([sessionCode = session.LiveSessionInfo.SessionCode, number = Competitor.RegNr,
                className = Competitor.ClassName, carTransponder = Competitor.TransponderID, started, transponder,
                rowLap, finished, inPit](SqliteTable& t) {
    SqliteRow start = StartFields(sessionCode, number, className, started, transponder);
    start.emplace_back(QStringLiteral("Status"), kRunning);
    SqliteRow openKey = Key(t, sessionCode, number, QStringLiteral("StartLap"), LapKey(rowLap));
    openKey.emplace_back(QStringLiteral("EndLap"), NullValue());
    if (const auto rowId = t.Locate(openKey)) {
      // The row found holds the key's values already: set again, they would rewrite the indexes
      // on them at every lap of every car for nothing.
      SqliteRow changed;
      for (auto& value : start)
        if (!std::any_of(openKey.begin(), openKey.end(),
                         [&value](const auto& key) { return key.first == value.first && key.second == value.second; }))
          changed.push_back(std::move(value));
      t.Update(*rowId, changed);
      return;
    }
    if (finished) return;
    const SqliteRow startKey = Key(t, sessionCode, number, QStringLiteral("StartLap"), LapKey(rowLap));
    if (const auto startRow = t.Locate(startKey)) {
      if (inPit) return;
      SqliteRow reopen = start;
      Append(reopen, {{QStringLiteral("EndTime"), NullValue()},
                      {QStringLiteral("EndLap"), NullValue()},
                      {QStringLiteral("EndTOD"), NullValue()},
                      {QStringLiteral("EndRank"), NullValue()}});
      t.Update(*startRow, reopen);
    } else {
      SqliteRow row = StartFields(sessionCode, number, className, started, carTransponder);
      row.emplace_back(QStringLiteral("Status"), kRunning);
      t.Insert(row);
    }
  });
  if (namedBefore) SaveCarStints(session, Competitor);
}

void SetDriverAfterLastPit(Session& session, TCompetitorInfo& Competitor) {
  // A stint the pit entry ended keeps that end: the new driver takes over in the pit lane.
  if (Competitor.Stints.IsEmpty() || Competitor.Stints.Last().EndTime == 0)
    UpdateStint(session, Competitor, -1, -1, -1.0, -1, -1);
  StartNewStint(session, Competitor, -1, -1, -1.0, -1);
}

void UpdateStintAverages(Session& session, TCompetitorInfo& Competitor) {
  if (Competitor.Stints.IsEmpty()) return;
  const double scale = Scale(session);
  const int32_t count = Competitor.Stints.Length();
  for (int32_t k = 0; k < count; ++k) {
    TStint& stint = Competitor.Stints[k];
    // The running stint (the last, without an end) counts up to the car's laps; so does the last
    // stint ended with the car's last lap (a file's last row, a retirement), a one-lap one included.
    const bool endedWithTheCar =
        stint.EndLap == Competitor.Laps && Competitor.ElapsedTime > 0 && stint.EndTime >= Competitor.ElapsedTime;
    const bool running = k == count - 1 && (stint.EndLap == 0 || endedWithTheCar);
    if (running) {
      StoreFigures(session, stint, CountLaps(Competitor, stint.Tally, stint.StartLap, Competitor.Laps));
      stint.Tally.storedScale = 0.0;
    } else if (stint.EndLap >= std::max(stint.StartLap, 1)) {
      // An ended stint counts its laps from the first to the last, both included: a stint of one
      // lap (a drive-through, stops on two laps in a row) has that lap's figures.
      // Every call walks the car's stints, which grow with the race: an ended stint whose laps have
      // all settled is skipped once its figures are stored.
      const bool covered = SumsCoverStint(Competitor, stint);
      if (covered && stint.Tally.storedScale == scale) continue;
      StoreFigures(session, stint, CountLaps(Competitor, stint.Tally, stint.StartLap, stint.EndLap));
      if (SumsCoverStint(Competitor, stint)) stint.Tally.storedScale = scale;
    } else {
      StoreFigures(session, stint, LapFigures{});
      stint.Tally.storedScale = 0.0;
    }
  }
}

void LapRecordsEdited() { ++lapRecordsGeneration; }

namespace {

// Every stint of the car into its row, found by car and StartLap.
void PostCarStints(Session& session, SqliteTable& table, const TCompetitorInfo& car) {
  for (const TStint& stint : car.Stints) {
    SqliteRow values = StartFields(session, car, stint, car.TransponderID);
    if (stint.EndTime < 1) {
      values.emplace_back(QStringLiteral("Status"), kRunning);
    } else {
      values.emplace_back(QStringLiteral("EndTime"), stint.EndTime);
      values.emplace_back(QStringLiteral("EndLap"), stint.EndLap);
      values.emplace_back(QStringLiteral("EndTOD"), stint.EndTOD);
      values.emplace_back(QStringLiteral("EndRank"), stint.EndRank);
      values.emplace_back(QStringLiteral("Status"), kCompleted);
    }
    table.Post(Key(session, table, car, QStringLiteral("StartLap"), LapKey(stint.StartLap)), values);
  }
}

}  // namespace

void SaveAllStints(Session& session, bool EmptyFirst) {
  if (SessionDb().StintsTable == nullptr || !SessionDb().StintsTable->Database().IsOpen()) return;
  SqliteTable& table = *SessionDb().StintsTable;
  // One transaction for the whole rewrite (a savepoint inside the caller's).
  SqliteTransaction transaction(table.Database());
  if (EmptyFirst) {
    // The file keeps the stints of its other sessions: only this session's rows are written anew.
    if (table.HasColumn(QStringLiteral("SessionCode")))
      table.DeleteMatching({{QStringLiteral("SessionCode"), session.LiveSessionInfo.SessionCode}});
    else
      table.Empty();
  }
  for (const TCompetitorInfo& car : session.LiveCompetitors) PostCarStints(session, table, car);
  transaction.Commit();
}

void SaveCarStints(Session& session, const TCompetitorInfo& Competitor, const std::vector<int32_t>& movedFrom) {
  if (SessionDb().StintsTable == nullptr || !SessionDb().StintsTable->Database().IsOpen()) return;
  SqliteTable& table = *SessionDb().StintsTable;
  SqliteOrderedWrites transaction(table.Database());
  for (int32_t lap : movedFrom)
    table.DeleteMatching(Key(session, table, Competitor, QStringLiteral("StartLap"), LapKey(lap)));
  PostCarStints(session, table, Competitor);
  transaction.Commit();
}
