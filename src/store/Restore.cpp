#include "store/Restore.h"

#include <algorithm>

#include "model/Globals.h"
#include "model/Lookups.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "store/SessionReload.h"
#include "utils/TimeText.h"

namespace {

int Column(const SqliteStatement& row, const char* name) { return row.ColumnIndex(QLatin1String(name)); }
bool Has(const SqliteStatement& row, int column) { return column >= 0 && !row.IsNull(column); }

void Read(const SqliteStatement& row, int c, int32_t& field) {
  if (Has(row, c)) field = row.Int32(c);
}
void Read(const SqliteStatement& row, int c, int64_t& field) {
  if (Has(row, c)) field = row.Int64(c);
}
void Read(const SqliteStatement& row, int c, double& field) {
  if (Has(row, c)) field = row.Double(c);
}
void Read(const SqliteStatement& row, int c, QString& field) {
  if (Has(row, c)) field = row.Text(c);
}

// Columns of a SessionLog row, found once per query; -1 for a column the table lacks.
struct LapColumns {
  int laps, driver, rank, lapTime, elapsed, tod, lapStatus, trackStatus, gapOnTrack, priorCar, leaderLap,
      minimumGap, minGapOnStraights, trackTemp, ambTemp, humidity, pressure, windSpeed, windDirection, windChill,
      rainToday, rainYesterday;
  explicit LapColumns(const SqliteStatement& r)
      : laps(Column(r, "Laps")), driver(Column(r, "Driver")), rank(Column(r, "Rank")), lapTime(Column(r, "LapTime")),
        elapsed(Column(r, "ElapsedTime")), tod(Column(r, "TOD")), lapStatus(Column(r, "LapStatus")),
        trackStatus(Column(r, "TrackStatus")), gapOnTrack(Column(r, "GapOnTrack")), priorCar(Column(r, "PriorCar")),
        leaderLap(Column(r, "LeaderLap")), minimumGap(Column(r, "MinimumGap")),
        minGapOnStraights(Column(r, "MinGapOnStraights")), trackTemp(Column(r, "TrackTemp")),
        ambTemp(Column(r, "AmbTemp")), humidity(Column(r, "Humidity")), pressure(Column(r, "Pressure")),
        windSpeed(Column(r, "WindSpeed")), windDirection(Column(r, "WindDirection")),
        windChill(Column(r, "WindChill")), rainToday(Column(r, "RainToday")),
        rainYesterday(Column(r, "RainYesterday")) {}
};

void FillLap(const SqliteStatement& r, const LapColumns& c, TLapTimes& lap, int32_t lapNumber) {
  lap.Lap = lapNumber;
  Read(r, c.driver, lap.Driver);
  Read(r, c.rank, lap.Rank);
  Read(r, c.lapTime, lap.LapTime);
  Read(r, c.elapsed, lap.ElapsedTime);
  if (Has(r, c.tod)) {
    lap.TOD = r.Int64(c.tod);
  } else {
    lap.TOD = lap.ElapsedTime + LiveSessionInfo.StartTime;
  }
  Read(r, c.lapStatus, lap.LapStatus);
  Read(r, c.trackStatus, lap.TrackStatus);
  Read(r, c.gapOnTrack, lap.GapOnTrack);
  Read(r, c.priorCar, lap.PriorCar);
  Read(r, c.leaderLap, lap.LeaderLap);
  Read(r, c.minimumGap, lap.MinimumGap);
  Read(r, c.minGapOnStraights, lap.MinGapOnStraights);
  Read(r, c.trackTemp, lap.TrackTemp);
  Read(r, c.ambTemp, lap.AmbTemp);
  Read(r, c.humidity, lap.Humidity);
  Read(r, c.pressure, lap.Pressure);
  Read(r, c.windSpeed, lap.WindSpeed);
  Read(r, c.windDirection, lap.WindDirection);
  Read(r, c.windChill, lap.WindChill);
  Read(r, c.rainToday, lap.RainToday);
  Read(r, c.rainYesterday, lap.RainYesterday);
}

// The lap becomes the car's best without tow when it was run clear of traffic; the session's best
// no-tow car follows.
void CheckNoTowLap(int32_t carIndex, int32_t lapNumber) {
  TCompetitorInfo& car = LiveCompetitors[carIndex];
  const TLapTimes& lap = car.LapTimes[lapNumber];
  const bool clear = lap.GapOnTrack > TowThreshold && lap.MinGapOnStraights > TowThreshold;
  if (!clear || !(car.NTFTime == 0 || car.NTFTime > lap.LapTime) || lap.LapStatus != QLatin1String("T") ||
      !(TrackData.MinLapTime < car.LapTime) || car.LapTime < car.FastTime)
    return;
  car.NTFTime = CheckedInt32(lap.LapTime);
  car.NTFLap = lapNumber;
  car.NTFBestLap = lap;
  const int32_t best = LiveSessionInfo.BestNTFCompetitor;
  // The holder improving its own time keeps the session's figure in step with it.
  if (best >= 0 && best < LiveCompetitors.Length() &&
      (best == carIndex || LiveCompetitors[best].NTFTime == 0 ||
       (car.NTFTime > 0 && car.NTFTime < LiveCompetitors[best].NTFTime))) {
    LiveSessionInfo.BestNTFCompetitor = carIndex;
    LiveSessionInfo.BestNTFTime = car.NTFTime;
  }
}

// Columns of SectionLog and LineCrossingLog rows.
struct SectionColumns {
  int lap, section, sectionTime, elapsed, status, trackStatus, gapOnTrack, priorCar, tod;
  explicit SectionColumns(const SqliteStatement& r)
      : lap(Column(r, "Lap")), section(Column(r, "Section")), sectionTime(Column(r, "SectionTime")),
        elapsed(Column(r, "ElapsedTime")), status(Column(r, "Status")), trackStatus(Column(r, "TrackStatus")),
        gapOnTrack(Column(r, "GapOnTrack")), priorCar(Column(r, "PriorCar")), tod(Column(r, "TOD")) {}
};

struct CrossingColumns {
  int lap, timeLine, elapsed, tod, trackStatus, crossingStatus, gapOnTrack;
  explicit CrossingColumns(const SqliteStatement& r)
      : lap(Column(r, "Lap")), timeLine(Column(r, "TimeLine")), elapsed(Column(r, "ElapsedTime")),
        tod(Column(r, "TOD")), trackStatus(Column(r, "TrackStatus")), crossingStatus(Column(r, "CrossingStatus")),
        gapOnTrack(Column(r, "GapOnTrack")) {}
};

// A query over rows ordered by lap, walked one lap at a time.
template <class Columns>
class LapCursor {
 public:
  explicit LapCursor(SqliteStatement statement) : row_(std::move(statement)), valid_(row_.Step()), columns_(row_) {}
  // True while the current row belongs to `lap`; rows of earlier laps are passed over.
  bool AtLap(int32_t lap) {
    while (valid_ && RowLap() < lap) Next();
    return valid_ && RowLap() == lap;
  }
  void Next() { valid_ = row_.Step(); }
  const SqliteStatement& Row() const { return row_; }
  const Columns& Cols() const { return columns_; }

 private:
  int64_t RowLap() const { return row_.Int64(columns_.lap); }
  SqliteStatement row_;
  bool valid_;
  Columns columns_;
};

using SectionCursor = LapCursor<SectionColumns>;
using CrossingCursor = LapCursor<CrossingColumns>;

// The better time of a best-sections table at index s.
void ImproveBest(DynArray<TSectionTimes>& bests, int32_t s, const TSectionTimes& entry, const QString& holder) {
  if (bests.Length() < s + 1) bests.SetLength(s + 1);
  TSectionTimes& best = bests[s];
  if (best.SectionTime != 0 && entry.SectionTime >= best.SectionTime) return;
  best.Lap = entry.Lap;
  best.SectionTime = entry.SectionTime;
  best.ElapsedTime = entry.ElapsedTime;
  best.Section = holder;
}

void AddPitStop(TCompetitorInfo& car, const TSectionTimes& entry, int32_t lapNumber) {
  // The best lap is restored early and again with its lap: one passage is one stop.
  for (int32_t i = 0; i < car.PitStopTimes.Length(); ++i) {
    const TSectionTimes& stop = car.PitStopTimes[i];
    if (stop.Lap == lapNumber && stop.Section == entry.Section && stop.ElapsedTime == entry.ElapsedTime) return;
  }
  TSectionTimes stop;
  stop.Lap = lapNumber;
  stop.Section = entry.Section;
  stop.SectionTime = entry.SectionTime;
  stop.ElapsedTime = entry.ElapsedTime;
  stop.TOD = entry.TOD;
  stop.GapOnTrack = entry.GapOnTrack;
  stop.TrackStatus = entry.TrackStatus;
  car.PitStopTimes.Append(stop);
  car.LastPitLap = lapNumber;
  car.PitStops = car.PitStopTimes.Length();
}

void ApplySectionRow(SessionReloadState& state, TCompetitorInfo& car, int32_t lapNumber, const SqliteStatement& r,
                     const SectionColumns& c) {
  if (!Has(r, c.section)) return;
  const QString name = r.Text(c.section);
  const int32_t s = state.SectionIndex(name);
  // A section the current layout does not know has no place in the lap.
  if (s < 0 || s >= TrackData.Sections.Length()) return;
  TLapTimes& lap = car.LapTimes[lapNumber];
  if (lap.SectionTimes.Length() < s + 1) lap.SectionTimes.SetLength(s + 1);
  TSectionTimes& entry = lap.SectionTimes[s];
  entry.Lap = lapNumber;
  entry.Section = name;
  if (Has(r, c.sectionTime) && r.Int64(c.sectionTime) > 0) entry.SectionTime = r.Int32(c.sectionTime);
  if (Has(r, c.elapsed) && r.Int64(c.elapsed) > 0) entry.ElapsedTime = r.Int32(c.elapsed);
  Read(r, c.status, entry.Status);
  Read(r, c.trackStatus, entry.TrackStatus);
  Read(r, c.gapOnTrack, entry.GapOnTrack);
  Read(r, c.priorCar, entry.PriorCar);
  Read(r, c.tod, entry.TOD);

  if (name == PitLaneSection && lap.TrackStatus != QLatin1String("K")) AddPitStop(car, entry, lapNumber);

  if (entry.SectionTime < 1) return;
  if (!(IgnoreInLapSectionTimes && lap.LapStatus != QLatin1String("T")))
    ImproveBest(car.BestSections.SectionTimes, s, entry, name);
  ImproveBest(SessionBestLap.SectionTimes, s, entry, car.RegNr);
  // A car without a class has no class bests to improve.
  if (ClassLeaders.InRange(car.ClassNr)) ImproveBest(ClassLeaders[car.ClassNr].BestLap.SectionTimes, s, entry, car.RegNr);
}

void ApplyCrossingRow(SessionReloadState& state, TCompetitorInfo& car, int32_t lapNumber, const SqliteStatement& r,
                      const CrossingColumns& c) {
  const QString line = Has(r, c.timeLine) ? r.Text(c.timeLine) : QString();
  const int32_t t = state.LineIndex(line);
  if (t < 0 || t >= TrackData.TimeLines.Length()) return;
  TLapTimes& lap = car.LapTimes[lapNumber];
  if (!lap.Crossings.InRange(t)) lap.Crossings.SetLength(std::max(t + 1, TrackData.TimeLines.Length()));
  TCrossingInfo& x = lap.Crossings[t];
  x.Lap = lapNumber;
  x.Number = car.RegNr;
  Read(r, c.elapsed, x.ElapsedTime);
  Read(r, c.tod, x.TOD);
  Read(r, c.trackStatus, x.TrackStatus);
  Read(r, c.crossingStatus, x.CrossingStatus);
  Read(r, c.gapOnTrack, x.GapOnTrack);
  if (!line.isNull()) x.TimeLine = line;
}

void RestoreLap(SessionReloadState& state, int32_t carIndex, int32_t lapNumber, SectionCursor& sections,
                CrossingCursor* crossings) {
  TCompetitorInfo& car = LiveCompetitors[carIndex];
  if (car.LapTimes.Length() < lapNumber + 1) car.LapTimes.SetLength(lapNumber + 1);
  for (; sections.AtLap(lapNumber) && !AbortSessionRestore; sections.Next())
    ApplySectionRow(state, car, lapNumber, sections.Row(), sections.Cols());
  if (crossings)
    for (; crossings->AtLap(lapNumber); crossings->Next())
      ApplyCrossingRow(state, car, lapNumber, crossings->Row(), crossings->Cols());
}

// The car's rows of a lap log table from lap `first` to `last`, by lap and then as written. For a
// run of laps the car's rows come through its Number index and are sorted; the "+" keeps the
// planner from walking the whole table along its Lap index instead, once per car.
SqliteStatement LapRows(const SessionReloadState& state, SqliteTable& table, const QString& regNr, int32_t first,
                        int32_t last) {
  const bool sections = &table == state.SectionLog.get();
  QString sql = QStringLiteral("SELECT ") +
                (sections ? QStringLiteral("Lap, Section, SectionTime, ElapsedTime, Status, TrackStatus, GapOnTrack, "
                                           "PriorCar, TOD")
                          : QStringLiteral("Lap, TimeLine, ElapsedTime, TOD, TrackStatus, CrossingStatus, GapOnTrack")) +
                QStringLiteral(" FROM ") + table.QualifiedName() + QStringLiteral(" WHERE ");
  if (state.BySession) sql += QStringLiteral("SessionCode IS ?4 AND ");
  sql += first == last ? QStringLiteral("Number = ?1 AND Lap = ?2 AND ?2 = ?3 ORDER BY rowid")
                       : QStringLiteral("Number = ?1 AND +Lap >= ?2 AND +Lap <= ?3 ORDER BY +Lap, rowid");
  SqliteStatement st(table.Database(), sql);
  st.BindText(1, regNr);
  st.BindInt32(2, first);
  st.BindInt32(3, last);
  if (state.BySession) st.BindText(4, state.SessionCode);
  return st;
}

bool HasCrossingLog(const SessionReloadState& state) {
  return state.LineCrossingLog && state.LineCrossingLog->Exists();
}

void RestoreLaps(SessionReloadState& state, int32_t carIndex, int32_t first, int32_t last, bool showProgress) {
  const QString regNr = LiveCompetitors[carIndex].RegNr;
  SectionCursor sections(LapRows(state, *state.SectionLog, regNr, first, last));
  std::unique_ptr<CrossingCursor> crossings;
  if (HasCrossingLog(state))
    crossings = std::make_unique<CrossingCursor>(LapRows(state, *state.LineCrossingLog, regNr, first, last));
  for (int32_t lap = first; lap <= last && !AbortSessionRestore; ++lap) {
    if (showProgress && state.ShowsProgress()) {
      const double p = state.Total < 1 ? 0.0 : double(state.Done) / double(state.Total) * 100.0;
      if (p > 0) {
        const double now = state.Elapsed();
        state.Show(QStringLiteral("Restoring Session\r\n") + state.Name + QLatin1Char(' ') + ReloadPercentText(p) +
                   QStringLiteral("% \r\nPhase 3 - section times \r\nElapsed: ") + ReloadTimeText(now) +
                   QStringLiteral("\r\n Estimated: ") + ReloadTimeText((now - state.T1) * 100.0 / p + state.T1));
      } else {
        state.Show(QStringLiteral("Restoring Session ") + state.Name + QLatin1Char(' ') +
                   FormatGeneral(p, 15, DecimalSeparator()) + QLatin1Char('%'));
      }
    }
    RestoreLap(state, carIndex, lap, sections, crossings.get());
    if (showProgress) ++state.Done;
  }
}

}  // namespace

double SessionReloadState::Elapsed() const { return Clock.isValid() ? Clock.nsecsElapsed() / 1e9 : 0.0; }

bool SessionReloadState::ShowsProgress() const {
  return Progress && Progress->ProgressKind() != ReloadProgress::Kind::None;
}

void SessionReloadState::Show(const QString& text) {
  if (!ShowsProgress()) return;
  if (Progress->ProgressKind() == ReloadProgress::Kind::StatusPanel) {
    QString joined = text;
    Progress->ShowText(joined.replace(QStringLiteral("\r\n"), QStringLiteral(" - ")));
  } else {
    Progress->ShowText(text);
  }
}

void SessionReloadState::Filter(SqliteTable& table, const QString& where, std::vector<SqliteValue> params) const {
  if (!BySession) {
    table.SetFilter(where, std::move(params));
    return;
  }
  params.insert(params.begin(), SessionCode);
  table.SetFilter(where.isEmpty() ? QStringLiteral("SessionCode IS ?")
                                  : QStringLiteral("SessionCode IS ? AND ") + where,
                  std::move(params));
}

int32_t SessionReloadState::SectionIndex(const QString& name) {
  const auto found = SectionIndexes.constFind(name);
  if (found != SectionIndexes.constEnd()) return *found;
  return *SectionIndexes.insert(name, FindSection(name));
}

int32_t SessionReloadState::LineIndex(const QString& name) {
  const auto found = LineIndexes.constFind(name);
  if (found != LineIndexes.constEnd()) return *found;
  return *LineIndexes.insert(name, GetTimeLineIndex(name, false));
}

QString ReloadPercentText(double percent) { return FormatFixed(percent, 2, DecimalSeparator()); }

QString ReloadTimeText(double seconds) { return SecondsToTimeText(true, 0, seconds); }

const std::vector<int64_t>& SessionReloadState::LapRowIds(const QString& number) {
  if (!LapRowIdsByNumber) {
    LapRowIdsByNumber.emplace();
    SqliteTable& table = *SessionLog;
    Filter(table, QString(), {});
    table.SetActiveIndex(QStringLiteral("Primary"));
    SqliteStatement row = table.Select({QStringLiteral("rowid"), QStringLiteral("Number")});
    // Only a text equals the number a car is looked up by.
    while (row.Step()) {
      const SqliteValue number = row.Value(1);
      if (const QString* text = std::get_if<QString>(&static_cast<const SqliteValue::Variant&>(number)))
        (*LapRowIdsByNumber)[*text].push_back(row.Int64(0));
    }
    table.ClearFilter();
  }
  static const std::vector<int64_t> none;
  const auto found = LapRowIdsByNumber->constFind(number);
  return found != LapRowIdsByNumber->constEnd() ? *found : none;
}

void RestoreLapTimes(SessionReloadState& state, int32_t Car) {
  SqliteTable& table = *state.SessionLog;
  const std::vector<int64_t>& rowIds = state.LapRowIds(LiveCompetitors.at(Car).RegNr);
  table.SetFilter(QStringLiteral("rowid = ?"), {int64_t(0)});
  SqliteStatement row = table.Select();
  table.ClearFilter();
  const LapColumns c(row);
  for (size_t r = 0; r < rowIds.size() && !AbortSessionRestore; ++r) {
    row.Reset();
    row.BindInt64(1, rowIds[r]);
    if (!row.Step() || !Has(row, c.laps)) continue;
    const int64_t laps = row.Int64(c.laps);
    if (laps < 0 || laps > kMaxRestoredLap) {
      qWarning("Lap row of car %s skipped: lap %lld", qPrintable(LiveCompetitors[Car].RegNr), qlonglong(laps));
      continue;
    }
    if (state.ShowsProgress()) {
      const double p = state.Total < 1 ? 100.0 : double(state.Done) / double(state.Total) * 100.0;
      if (p > 0) {
        const double now = state.Elapsed();
        state.Show(QStringLiteral("Loading Session\r\n") + state.Name + QStringLiteral("\r\n") + ReloadPercentText(p) +
                   QStringLiteral("%\r\nPhase 2 - Restore LapTimes\r\nElapsed: ") + ReloadTimeText(now) +
                   QStringLiteral("\r\n Estimated: ") + ReloadTimeText((now - state.T1) * 100.0 / p + state.T1));
      } else {
        state.Show(QStringLiteral("Loading Session \r\n") + state.Name + QStringLiteral("\r\n") +
                   FormatGeneral(p, 15, DecimalSeparator()) + QLatin1Char('%'));
      }
    }
    const int32_t lapNumber = int32_t(laps);
    TCompetitorInfo& car = LiveCompetitors[Car];
    if (car.LapTimes.Length() < lapNumber + 1) car.LapTimes.SetLength(lapNumber + 1);
    TLapTimes& lap = car.LapTimes[lapNumber];
    FillLap(row, c, lap, lapNumber);
    // A lap without a position (0) says nothing about the best and worst place.
    if (lap.Rank > 0) {
      if (car.BestPosition == 0 || car.BestPosition > lap.Rank) car.BestPosition = lap.Rank;
      if (car.WorstPosition == 0 || car.WorstPosition < lap.Rank) car.WorstPosition = lap.Rank;
    }
    ++state.Done;
    CheckNoTowLap(Car, lapNumber);
  }

  TCompetitorInfo& car = LiveCompetitors[Car];
  if (car.PrevBestTime > 0 && car.PrevBestTime < car.OverallBestTime) {
    car.OverallBestTime = car.PrevBestTime;
    car.OverallBestLap = -1;
  }
  if (car.FastTime > 0 && car.FastTime < car.OverallBestTime) {
    car.OverallBestTime = car.FastTime;
    car.OverallBestLap = car.FastLap;
  }
}

void RestoreCarSectionTimes(SessionReloadState& state, int32_t Car) {
  const int32_t laps = std::min(LiveCompetitors.at(Car).Laps, kMaxRestoredLap);
  if (laps < 0) return;
  RestoreLaps(state, Car, 0, laps, true);
}

void RestoreLapSectionTimes(SessionReloadState& state, int32_t Car, int32_t Lap) {
  if (Lap < 0 || Lap > kMaxRestoredLap) throw ERangeError(QStringLiteral("Lap %1 out of range").arg(Lap));
  LiveCompetitors.at(Car);
  RestoreLaps(state, Car, Lap, Lap, false);
}
