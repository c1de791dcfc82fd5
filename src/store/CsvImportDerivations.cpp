// "Apply" of the CSV importer: what the file does not carry is derived from the laps that Process
// File put into the model and the session tables. Every table pass reads the imported session's rows
// only, so that other sessions kept in the same database file are left as they were.

#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "model/BestLaps.h"
#include "model/Crossings.h"
#include "model/ClassRanks.h"
#include "model/ModelSettings.h"
#include "model/LapDetails.h"
#include "model/LapPositionLists.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#include "model/Stints.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"
#include "model/TeamCar.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/CsvImport.h"
#include "store/CsvImportSupport.h"
#include "store/RowWriters.h"
#include "store/SessionDatabase.h"
#include "utils/DatabaseTools.h"
#include "utils/ProgramLocation.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

namespace {

// The place a car held at the end of lap `lap`, 0 when the rank pass gave it none.
int32_t PlaceAfterLap(const TCompetitorInfo& car, int32_t lap) {
  return lap >= 1 && car.LapTimes.InRange(lap) && car.LapTimes[lap].Rank > 0 ? car.LapTimes[lap].Rank : 0;
}

bool StopOnLap(const TCompetitorInfo& car, int32_t lap) {
  for (const TSectionTimes& stop : car.PitStopTimes)
    if (stop.Lap == lap) return true;
  return false;
}

// The file gives no positions: a stint takes them from the laps, as the pit stop analysis reads its
// stops. It begins with the place after its first lap (the out-lap), and a stint a stop ends leaves
// with the place before its in-lap; the last stint leaves with the car's place after its last lap.
void StintPlacesFromLaps(TCompetitorInfo& car) {
  for (TStint& stint : car.Stints) {
    if (const int32_t in = PlaceAfterLap(car, std::max(stint.StartLap, 1))) stint.StartRank = in;
    if (stint.EndLap < 1) continue;
    const int32_t outLap = StopOnLap(car, stint.EndLap) ? stint.EndLap - 1 : stint.EndLap;
    if (const int32_t out = PlaceAfterLap(car, outLap)) stint.EndRank = out;
  }
}

// A car that did not take the flag and has not come by for more than three of its best laps while
// the field ran on has stopped: the file holds the whole session, so nothing of it comes later.
bool StoppedRunning(const TCompetitorInfo& car, int64_t fieldLastCrossing) {
  if (car.Laps < 1 || car.ElapsedTime <= 0 || car.TrackStatus == QLatin1String("K")) return false;
  const int64_t lap = car.FastTime > 0 ? car.FastTime : car.LapTime;
  return lap > 0 && fieldLastCrossing - car.ElapsedTime > 3 * lap;
}

QString Seconds(double seconds) { return SecondsToTimeText(true, 0, seconds); }

QString Percent(double part, double whole, int decimals) {
  return FormatFixed(whole > 0 ? part / whole * 100.0 : 100.0, decimals, DecimalSeparator());
}

// One row of a table pass, read before any row is edited.
struct PassRow {
  int64_t rowId = 0;
  std::optional<QString> number;
  std::optional<int32_t> lap;
  int64_t tod = 0;
  std::optional<int64_t> elapsedTime;
  std::optional<int32_t> sectionTime;
  std::optional<QString> trackStatus;
  int32_t gapOnTrack = 0;
};

// What the laps pass writes on a lap row: the gap alone for a row of no known car or lap.
struct LapRowValues {
  int64_t gap = 0;
  bool full = false;
  bool pit = false;
  int64_t pitStops = 0;
  int64_t lastPitLap = 0;
  int64_t minimumGap = 0;
  int64_t rank = 0;
  int64_t fastLap = 0;
  int64_t fastTime = 0;
};

// The columns of the laps pass's values but the rank, in the order SetLapValues sets them.
QStringList LapValueColumns() {
  return {"GapOnTrack", "LapStatus", "Status", "PitStops", "LastPitLap", "MinimumGap", "FastLap", "FastTime"};
}

// Sets the laps pass's values but the rank, the columns of LapValueColumns from `first` on.
void SetLapValues(CsvTableStatement& update, int first, const LapRowValues& row) {
  update.Set(first, row.gap).Set(first + 1, row.pit ? "P" : "T").Set(first + 2, row.pit ? "In Pit" : "Active");
  update.Set(first + 3, row.pitStops).Set(first + 4, row.lastPitLap).Set(first + 5, row.minimumGap);
  update.Set(first + 6, row.fastLap).Set(first + 7, row.fastTime);
}

// The laps pass's two updates of a lap row.
class LapRowWriter {
 public:
  explicit LapRowWriter(SqliteTable& table)
      : gapOnly_(&table, {"GapOnTrack"}, CsvTableStatement::Kind::UpdateByRowId),
        full_(&table, LapValueColumns() << QStringLiteral("Rank"), CsvTableStatement::Kind::UpdateByRowId) {}

  void Write(int64_t rowId, const LapRowValues& row) {
    if (!row.full) {
      gapOnly_.Set(0, row.gap).Run(rowId);
      return;
    }
    SetLapValues(full_, 0, row);
    full_.Set(8, row.rank).Run(rowId);
  }

 private:
  CsvTableStatement gapOnly_;
  CsvTableStatement full_;
};

// The imported session's rows of `table` where `where` holds, in the given order.
std::vector<PassRow> ReadPassRows(Session& session, SqliteTable& table, const QString& where,
                                  const std::vector<SqliteValue>& params, const QString& order,
                                  const QString& lapColumn, bool withSectionColumns) {
  QString sql = QStringLiteral("SELECT rowid, Number, %1, TOD, ElapsedTime, GapOnTrack%2 FROM ")
                    .arg(lapColumn, withSectionColumns ? QStringLiteral(", SectionTime, TrackStatus") : QString()) +
                table.QualifiedName() + QStringLiteral(" WHERE SessionCode IS ?1");
  if (!where.isEmpty()) sql += QStringLiteral(" AND (") + where + u')';
  sql += QStringLiteral(" ORDER BY ") + order + QStringLiteral(", rowid");
  SqliteStatement st(table.Database(), sql);
  st.BindText(1, session.LiveSessionInfo.SessionCode);
  for (size_t i = 0; i < params.size(); ++i) st.Bind(int(i) + 2, params[i]);
  std::vector<PassRow> rows;
  while (st.Step()) {
    PassRow row;
    row.rowId = st.Int64(0);
    if (!st.IsNull(1)) row.number = st.Text(1);
    if (!st.IsNull(2)) row.lap = int32_t(std::clamp<int64_t>(st.Int64(2), INT32_MIN, INT32_MAX));
    row.tod = st.Int64(3);
    if (!st.IsNull(4)) row.elapsedTime = st.Int64(4);
    row.gapOnTrack = int32_t(std::clamp<int64_t>(st.Int64(5), INT32_MIN, INT32_MAX));
    if (withSectionColumns) {
      if (!st.IsNull(6)) row.sectionTime = int32_t(std::clamp<int64_t>(st.Int64(6), INT32_MIN, INT32_MAX));
      if (!st.IsNull(7)) row.trackStatus = st.Text(7);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The car of a row, or null; never creates one.
TCompetitorInfo* CarOf(Session& session, const std::optional<QString>& number) {
  if (!number) return nullptr;
  const int32_t index = GetCompetitorIndex(session, *number, -1, false);
  return session.LiveCompetitors.InRange(index) ? &session.LiveCompetitors[index] : nullptr;
}

// The car's lap record `lap`, the list grown to reach it; null for a lap no list may hold.
TLapTimes* LapOf(TCompetitorInfo& car, int32_t lap) {
  if (lap < 0 || lap > 100000) return nullptr;
  if (car.LapTimes.Length() < lap + 1) car.LapTimes.SetLength(lap + 1);
  return &car.LapTimes[lap];
}

// The fields of a car that the laps pass changes and the ranking's gaps and leader fields read.
struct RankedFields {
  int32_t laps;
  int64_t lapTime;
  int64_t elapsedTime;
  int64_t fastTime;
};

RankedFields RankedFieldsOf(const TCompetitorInfo& car) {
  return {car.Laps, car.LapTime, car.ElapsedTime, car.FastTime};
}

void SetRankedFields(TCompetitorInfo& car, const RankedFields& fields) {
  car.Laps = fields.laps;
  car.LapTime = fields.lapTime;
  car.ElapsedTime = fields.elapsedTime;
  car.FastTime = fields.fastTime;
}

int32_t Gap32(int64_t gap) { return int32_t(std::clamp<int64_t>(gap, INT32_MIN, INT32_MAX)); }

void NoteMinimumGap(TLapTimes& lap, int32_t gap) {
  if (gap > 0 && (lap.MinimumGap == 0 || lap.MinimumGap > gap)) lap.MinimumGap = gap;
}

// Orders the table by the index the pass reads it in; a failure only costs speed.
void EnsureIndex(SqliteTable& table, const QString& field1, const QString& field2) {
  try {
    CreateTableIndex(field1, field2, table.Database().Handle(), table.TableName());
  } catch (const Exception&) {}
}

}  // namespace

double CsvImporter::Elapsed() const { return clock_.isValid() ? double(clock_.elapsed()) / 1000.0 : 0.0; }

void CsvImporter::ApplyImport() {
  clock_.start();
  Output(QStringLiteral("Finalizing Import..."));
  Caption(QStringLiteral("Finalizing Import."));

  BoundSession().DisplayCompetitors = BoundSession().LiveCompetitors;
  BoundSession().DisplaySessionInfo = BoundSession().LiveSessionInfo;
  RebuildRankOrders(BoundSession());
  // Dropping a car gives the live table elements of its own: the display table follows it.
  BoundSession().DisplayCompetitors = BoundSession().LiveCompetitors;
  ComputeDisplayRanks(BoundSession());
  BuildBestLapOrder(BoundSession());

  {
    const LoadPageCache cache(SessionDb().TnSDatabase);
    std::optional<SqliteTransaction> transaction;
    if (SessionDb().TnSDatabase && SessionDb().TnSDatabase->IsOpen()) transaction.emplace(*SessionDb().TnSDatabase);
    {
      // The passes rewrite the rank of every lap row: its indexes are built once afterwards.
      std::optional<DeferredIndexes> deferred;
      if (transaction && RowsImported >= DeferredIndexes::kMinimumRows && (Options.Laps || Options.RaceRank))
        deferred.emplace(*SessionDb().TnSDatabase,
                         std::vector<DeferredIndexes::Load>{{SessionDb().SessionLogTable, RowsImported}});
      ApplyCalculations();
      if (deferred) deferred->Restore();
    }
    int64_t fieldLastCrossing = 0;
    for (const TCompetitorInfo& car : BoundSession().LiveCompetitors)
      fieldLastCrossing = std::max(fieldLastCrossing, car.ElapsedTime);
    for (TCompetitorInfo& car : BoundSession().LiveCompetitors) {
      if (car.Stints.IsEmpty()) continue;
      // A car that stopped running is shown so: its stint ended with its last lap, as a feed's
      // retirement ends it.
      // The program's own file tells the status as live.
      if (!CarriesStatuses() && StoppedRunning(car, fieldLastCrossing)) car.Status = QStringLiteral("Retired");
      StintPlacesFromLaps(car);
      try {
        SaveCarStints(BoundSession(), car);
      } catch (const std::exception& e) {
        Problems
            << QStringLiteral("Car %1: its stints could not be saved: %2").arg(car.RegNr, QString::fromUtf8(e.what()));
      }
    }
    Output(QStringLiteral("Finalize Import. (") + Seconds(Elapsed()) + QStringLiteral(" s.)"));

    BoundSession().DisplayCompetitors = BoundSession().LiveCompetitors;
    ComputeDisplayRanks(BoundSession());
    PlaceCarsWithoutLaps();
    BuildBestLapOrder(BoundSession());
    SaveSessionRows(BoundSession());
    KeepFlagsWithoutLaps();

    const int32_t teamCar = GetCompetitorIndex(BoundSession(), TeamCars.section(u',', 0, 0).trimmed(), -1, false);
    SetTeamCarIndex(BoundSession(), teamCar);

    if (SessionDb().SessionInfoTable) {
      try {
        const TSessionInfo& s = BoundSession().LiveSessionInfo;
        SessionDb().SessionInfoTable->Post({{QStringLiteral("SessionCode"), s.SessionCode}},
                                           {{QStringLiteral("EventName"), s.EventName},
                                            {QStringLiteral("EventShortName"), s.EventName},
                                            {QStringLiteral("RunName"), s.RunName},
                                            {QStringLiteral("RunType"), s.RunType},
                                            {QStringLiteral("StartTime"), s.StartTime}});
      } catch (const Exception&) {
        // The session row is a convenience for the session list; the import stands without it.
      }
    }
    if (transaction) transaction->Commit();
  }

  RenameDatabase();

  RebuildLapPositionLists(BoundSession(), false);
  for (int32_t lap = 0; lap < BoundSession().LapPositionLists.Length(); ++lap)
    UpdateLapClassPositions(BoundSession(), lap);
  // The gap charts and the time cards read each lap's leader lap, which the file does not give.
  DeriveAllLeaderLaps(BoundSession());
  UpdateClassRank(BoundSession());
  // The best laps without tow and their order, which the feed's crossings keep up to date, for the
  // tow ranking; then the section and best-lap ranks, for the other rankings.
  RecalculateBestLaps(BoundSession());
  UpdateAllSectionRanks(BoundSession());

  const QString done = QStringLiteral("Import applied. Close window to continue.");
  Caption(done);
  Output(QStringLiteral("-----------------------------------------"));
  Output(done);
}

struct CsvImporter::HeldLapRows : std::unordered_map<int64_t, LapRowValues> {};

void CsvImporter::ApplyCalculations() {
  QElapsedTimer clock;
  clock.start();
  const auto elapsed = [&clock] { return Seconds(double(clock.elapsed()) / 1000.0); };

  BestSectionsPass();
  Output(QStringLiteral("Competitor BestSplits populated. (") + elapsed() + QStringLiteral(" s.)"));

  // The session's optimal lap counts the summing sections only.
  BoundSession().SessionBestLap.LapTime = OptimalLapTime(BoundSession(), BoundSession().SessionBestLap.SectionTimes);
  Output(QStringLiteral("OptimalLap populated. (") + elapsed() + QStringLiteral(" s.)"));

  if (Options.Crossings && SessionDb().LineCrossingLogTable) {
    const int64_t records = GapAtTimeLinesPass();
    Caption(QStringLiteral("GapOnTrack applied to TimeLines"));
    Output(QStringLiteral("GapOnTrack applied to %1 Timelines, %2 records. (")
               .arg(BoundSession().TrackData.TimeLines.Length())
               .arg(records) +
           elapsed() + QStringLiteral(" s.)"));
  }
  if (Options.Sections && SessionDb().SectionLogTable) {
    const int64_t records = GapInSectionsPass(elapsed);
    Caption(QStringLiteral("GapOnTrack applied to Sections"));
    Output(QStringLiteral("GapOnTrack applied to %1 Sections, %2 records. (")
               .arg(BoundSession().TrackData.Sections.Length())
               .arg(records) +
           elapsed() + QStringLiteral(" s.)"));
  }
  // A lap row is rewritten once: the laps pass's values wait for the race rank pass when it follows.
  HeldLapRows held;
  const bool rankFollows = Options.RaceRank && SessionDb().SessionLogTable;
  if (Options.Laps && SessionDb().SessionLogTable) {
    const int64_t records = LapsPass(rankFollows ? &held : nullptr);
    Caption(QStringLiteral("GapOnTrack applied to Lap Crossings"));
    Output(QStringLiteral("GapOnTrack applied to %1 Lap Crossings. (").arg(records) + elapsed() +
           QStringLiteral(" s.)"));
  }
  if (Options.RaceRank && !SessionDb().SessionLogTable) {
    // Without a database the laps are ranked from the model, so that every lap has its leader.
    const int64_t records = RaceRankFromLaps();
    Output(QStringLiteral("Rank applied to %1 Laps. (").arg(records) + elapsed() + QStringLiteral(" s.)"));
  }
  if (rankFollows) {
    const int64_t records = RaceRankPass(&held);
    Caption(QStringLiteral("Rank applied to Lap Crossings"));
    Output(QStringLiteral("Rank applied to %1 Lap Crossings. (").arg(records) + elapsed() + QStringLiteral(" s.)"));
  }
  WriteHeldLapRows(held);
}

void CsvImporter::WriteHeldLapRows(HeldLapRows& held) {
  if (held.empty()) return;
  LapRowWriter writer(*SessionDb().SessionLogTable);
  for (const auto& [rowId, row] : held) writer.Write(rowId, row);
  held.clear();
}

void CsvImporter::BestSectionsPass() {
  Output(QStringLiteral("Calculate BestSplits."));
  const DynArray<TSectionData>& sections = BoundSession().TrackData.Sections;
  const int32_t sectionCount = sections.Length();
  const QString sessionCode = BoundSession().LiveSessionInfo.SessionCode;
  for (int32_t c = 0; c < BoundSession().LiveCompetitors.Length(); ++c) {
    TCompetitorInfo& car = BoundSession().LiveCompetitors[c];
    if (SessionDb().CompetitorsTable) {
      try {
        const QString fullName = (car.FirstName + u' ' + car.LastName).trimmed();
        SessionDb().CompetitorsTable->Post(
            {{QStringLiteral("SessionCode"), sessionCode}, {QStringLiteral("Number"), car.RegNr}},
            {{QStringLiteral("ShortName"), car.FirstName.isEmpty() ? car.LastName.trimmed() : fullName},
             {QStringLiteral("FullName"), fullName},
             {QStringLiteral("FirstName"), car.FirstName},
             {QStringLiteral("LastName"), car.LastName},
             {QStringLiteral("StartPosition"), car.StartPosition},
             {QStringLiteral("TeamName"), car.TeamName}});
      } catch (const Exception&) {
        // The car's row is refreshed by the session rows at the end of Apply.
      }
    }

    car.BestSections.SectionTimes.SetLength(sectionCount);
    // Laps without records have no sections or crossings: the walk leaves them without storage.
    car.LapTimes.ForEachStored([&](int32_t j, TLapTimes& lap) {
      for (int32_t k = 0; k < lap.SectionTimes.Length(); ++k) {
        try {
          const TSectionTimes& entry = lap.SectionTimes[k];
          TSectionTimes& best = car.BestSections.SectionTimes.at(k);
          if (!(best.SectionTime == 0 || (entry.SectionTime >= 1 && entry.SectionTime < best.SectionTime))) continue;
          if (BoundSession().SessionBestLap.SectionTimes.Length() < k + 1)
            BoundSession().SessionBestLap.SectionTimes.SetLength(k + 1);
          auto take = [&](TSectionTimes& target) {
            target.SectionTime = entry.SectionTime;
            target.ElapsedTime = entry.ElapsedTime;
            target.TOD = entry.TOD;
            target.StartTOD = entry.StartTOD;
            target.EndTOD = entry.EndTOD;
            target.TrackStatus = entry.TrackStatus;
            target.Lap = j;
            target.Section = sections.at(k).Name;
          };
          take(best);
          TSectionTimes& sessionBest = BoundSession().SessionBestLap.SectionTimes[k];
          // An untimed entry never replaces the session's best.
          if (entry.SectionTime >= 1 && (sessionBest.SectionTime == 0 || entry.SectionTime < sessionBest.SectionTime))
            take(sessionBest);
        } catch (const Exception&) {
          ShowMessage(QStringLiteral("ID:%1 LapID:%2 SectionID:%3").arg(c).arg(j).arg(k));
        }
      }
      // Crossings without a time of day keep the session time they were imported with.
      if (BoundSession().LiveSessionInfo.StartTime > 0)
        for (TCrossingInfo& crossing : lap.Crossings)
          if (crossing.TOD > 0) crossing.ElapsedTime = crossing.TOD - BoundSession().LiveSessionInfo.StartTime;
    });

    if (car.Laps > 0 && car.Laps < car.LapTimes.Length()) {
      car.LastName = car.LapTimes[car.Laps].Driver;
      car.BestSections.LapTime = OptimalLapTime(BoundSession(), car.BestSections.SectionTimes);
      car.BestLaps = car.LapTimes.Copy();
      SortLapsByTime(car.BestLaps);
      // The sorted list starts with the records that have no time: the best lap is the first timed one.
      int32_t first = 0;
      const BestLapList& best = car.BestLaps;
      // A struck lap counts in no best lap.
      const auto counted = [&best](int32_t k) {
        return best[k].LapTime > 0 && best[k].LapStatus != QLatin1String("INVALIDATED");
      };
      while (first < best.Length() && !counted(first)) ++first;
      if (first < car.BestLaps.Length()) {
        car.FastLap = car.BestLaps[first].Lap;
        car.FastTime = car.BestLaps[first].LapTime;
        if (car.LapTimes.InRange(car.FastLap)) car.BestLap = car.LapTimes[car.FastLap];
      }
      int32_t second = first + 1;
      while (second < best.Length() && !counted(second)) ++second;
      if (second < car.BestLaps.Length()) {
        car.SecondBestLap = car.BestLaps[second].Lap;
        car.SecondBestTime = car.BestLaps[second].LapTime;
      }
    }
    ApplyCarriedBestLap(car);
  }
}

int64_t CsvImporter::GapAtTimeLinesPass() {
  SqliteTable& table = *SessionDb().LineCrossingLogTable;
  EnsureIndex(table, QStringLiteral("TimeLine"), QStringLiteral("TOD"));
  CsvTableStatement update(&table, {"GapOnTrack"}, CsvTableStatement::Kind::UpdateByRowId);
  const int32_t lineCount = BoundSession().TrackData.TimeLines.Length();
  int64_t records = 0;
  for (int32_t t = 0; t < lineCount && Options.Crossings; ++t) {
    const QString name = BoundSession().TrackData.TimeLines[t].Name;
    Caption(QStringLiteral("Applying GapOnTrack to ") + name);
    const std::vector<PassRow> rows = ReadPassRows(BoundSession(), table, QStringLiteral("TimeLine = ?2"),
                                                   {table.CutToField(QStringLiteral("TimeLine"), name)},
                                                   QStringLiteral("TOD"), QStringLiteral("Lap"), false);
    records = int64_t(rows.size());
    const size_t step = std::max<size_t>(size_t(Round(double(rows.size()) / 100.0)), 1);
    int64_t previous = 0;
    for (size_t r = 0; r < rows.size() && Options.Crossings; ++r) {
      const PassRow& row = rows[r];
      const int32_t gap = Gap32(row.tod - previous);
      update.Set(0, gap).Run(row.rowId);
      if (TCompetitorInfo* car = row.lap ? CarOf(BoundSession(), row.number) : nullptr) {
        if (TLapTimes* lap = LapOf(*car, *row.lap)) {
          if (!lap->Crossings.InRange(t)) lap->Crossings.SetLength(lineCount);
          lap->Crossings[t].GapOnTrack = gap;
          NoteMinimumGap(*lap, gap);
        }
      }
      previous = row.tod;
      if ((r + 1) % step == 0) {
        Caption(QStringLiteral("Applying GapOnTrack to TL: %1 (%2/%3) [").arg(name).arg(t + 1).arg(lineCount) +
                Percent(double(r + 1), double(rows.size()), 0) + QStringLiteral("%]"));
        ProcessMessages();
      }
    }
    Output(QStringLiteral("GapOnTrack for TimeLine: %1 complete, %2 crossings.").arg(name).arg(rows.size()));
  }
  return records;
}

int64_t CsvImporter::GapInSectionsPass(const std::function<QString()>& elapsed) {
  SqliteTable& table = *SessionDb().SectionLogTable;
  EnsureIndex(table, QStringLiteral("Section"), QStringLiteral("TOD"));
  CsvTableStatement update(&table, {"GapOnTrack"}, CsvTableStatement::Kind::UpdateByRowId);
  const int32_t sectionCount = BoundSession().TrackData.Sections.Length();
  int64_t records = 0;
  QString trackStatus;
  for (int32_t k = 0; k < sectionCount && Options.Sections; ++k) {
    const QString name = BoundSession().TrackData.Sections[k].Name;
    Caption(QStringLiteral("Applying GapOnTrack to ") + name);
    const std::vector<PassRow> rows = ReadPassRows(BoundSession(), table, QStringLiteral("Section = ?2"),
                                                   {table.CutToField(QStringLiteral("Section"), name)},
                                                   QStringLiteral("TOD"), QStringLiteral("Lap"), true);
    records = int64_t(rows.size());
    const size_t step = std::max<size_t>(size_t(Round(double(rows.size()) / 100.0)), 1);
    int64_t previous = 0;
    for (size_t r = 0; r < rows.size() && Options.Sections; ++r) {
      const PassRow& row = rows[r];
      const int32_t gap = Gap32(row.tod - previous);
      update.Set(0, gap).Run(row.rowId);
      previous = row.tod;
      TCompetitorInfo* car = row.lap ? CarOf(BoundSession(), row.number) : nullptr;
      if (car) {
        if (TLapTimes* lap = LapOf(*car, *row.lap)) {
          if (lap->SectionTimes.Length() < sectionCount) lap->SectionTimes.SetLength(sectionCount);
          lap->SectionTimes[k].GapOnTrack = gap;
          NoteMinimumGap(*lap, gap);
        }
      }

      // A stop seen in the pit-lane section under a running flag.
      if (Options.PitStops) {
        if (row.trackStatus) trackStatus = *row.trackStatus;
        const bool running =
            trackStatus.startsWith(u'G') || trackStatus.startsWith(u'R') || trackStatus.startsWith(u'Y');
        if (car && running && name == CurrentSettings().PitLaneSection) {
          const int32_t pitLap = BoundSession().TrackData.PitLaneSpansStart ? *row.lap - 1 : *row.lap;
          if (pitLap > 0 && pitLap < car->LapTimes.Length()) {
            car->LapTimes[pitLap].LapStatus = QStringLiteral("P");
            car->LapTimes[pitLap].FuelUsed = 0.0;
            LapRecordsEdited();
          }
          bool known = false;
          for (const TSectionTimes& stop : car->PitStopTimes)
            if (stop.Lap == pitLap) known = true;
          if (!known) {
            TSectionTimes stop;
            stop.Lap = pitLap;
            stop.Section = CurrentSettings().PitLaneSection;
            if (row.sectionTime) stop.SectionTime = *row.sectionTime;
            if (row.elapsedTime) {
              stop.ElapsedTime = Gap32(*row.elapsedTime);
              stop.EndTOD = stop.ElapsedTime;
              if (row.sectionTime) stop.StartTOD = Gap32(*row.elapsedTime - *row.sectionTime);
            }
            stop.TOD = row.tod;
            stop.Status = QStringLiteral("In Pit");
            if (row.trackStatus) stop.TrackStatus = *row.trackStatus;
            car->PitStopTimes.Append(stop);
          }
        }
      }
      if ((r + 1) % step == 0) {
        Caption(QStringLiteral("Applying GapOnTrack to SECT: %1 (%2/%3) [").arg(name).arg(k + 1).arg(sectionCount) +
                Percent(double(r + 1), double(rows.size()), 0) + QStringLiteral("%]"));
        ProcessMessages();
      }
    }
    Output(QStringLiteral("GapOnTrack for Section: %1 complete, %2 sections. (").arg(name).arg(rows.size()) +
           elapsed() + QStringLiteral(" s.)"));
  }
  return records;
}

int64_t CsvImporter::LapsPass(HeldLapRows* held) {
  Caption(QStringLiteral("Applying GapOnTrack to Lap Crossings"));
  SqliteTable& table = *SessionDb().SessionLogTable;
  for (TCompetitorInfo& car : BoundSession().LiveCompetitors) {
    car.PitStops = 0;
    car.LastPitLap = 0;
    car.FastLap = 0;
    car.FastTime = 0;
    car.Laps = 0;
    car.ElapsedTime = 0;
    car.LapTime = 0;
    car.SecondBestTime = 0;
    car.SecondBestLap = 0;
    // A best lap the file gave apart from its laps stands from the start: no lap replaces it.
    ApplyCarriedBestLap(car);
  }
  EnsureIndex(table, QStringLiteral("TOD"), QStringLiteral("ElapsedTime"));
  const std::vector<PassRow> rows = ReadPassRows(BoundSession(), table, QString(), {},
                                                 QStringLiteral("TOD, ElapsedTime"), QStringLiteral("Laps"), false);
  LapRowWriter writer(table);
  const auto write = [&](int64_t rowId, const LapRowValues& values) {
    if (held)
      held->insert_or_assign(rowId, values);
    else
      writer.Write(rowId, values);
  };
  const size_t step = std::max<size_t>(size_t(Round(double(rows.size()) / 100.0)), 1);
  int64_t previous = 0;
  // Every lap takes the car's rank after it, but the gaps and texts of the ranking are only needed
  // as the last ranking leaves them: they are made once, for the state that ranking saw.
  bool gapsPending = false;
  for (size_t r = 0; r < rows.size() && Options.Laps; ++r) {
    const PassRow& row = rows[r];
    const int32_t gap = Gap32(row.tod - previous);
    TCompetitorInfo* car = CarOf(BoundSession(), row.number);
    if (car && row.lap && *row.lap >= 0 && *row.lap < car->LapTimes.Length()) {
      const int32_t lapNumber = *row.lap;
      TLapTimes& lap = car->LapTimes[lapNumber];
      // What the gaps read of this car, as the last ranking saw it.
      const RankedFields before = RankedFieldsOf(*car);
      const bool pit = lap.LapStatus == QLatin1String("P");
      if (pit) {
        // A visit under a red flag or after the chequer is listed and not counted, as in the live session;
        // the out lap of a lane across the lap line is a pit lap of the stop before, no stop of its own.
        bool listed = false, visit = false;
        for (const TSectionTimes& stop : car->PitStopTimes)
          if (stop.Lap == lapNumber) {
            listed = true;
            visit = IsUncountedPitVisit(stop);
          }
        if (listed && !visit) ++car->PitStops;
        if (listed) car->LastPitLap = lapNumber;
      }
      car->Laps = lapNumber;
      car->LapTime = lap.LapTime;
      car->ElapsedTime = lap.ElapsedTime;
      if (car->LapTime >= car->PrevBestTime && lap.LapStatus != QLatin1String("INVALIDATED") &&
          !carriedBest_.contains(car->RegNr) && car->LapTime > 0 &&
          (car->FastTime == 0 || car->FastTime > car->LapTime)) {
        car->SecondBestLap = car->FastLap;
        car->SecondBestTime = car->FastTime;
        car->FastLap = car->Laps;
        car->FastTime = car->LapTime;
      }
      const DisplayRanking ranking = RankDisplayCompetitors(BoundSession());
      if (ranking == DisplayRanking::Ranked) {
        gapsPending = true;
      } else if (gapsPending) {
        // The order stands now: the gaps are those of the last ranking.
        const RankedFields after = RankedFieldsOf(*car);
        SetRankedFields(*car, before);
        FinishDisplayRanks(BoundSession());
        SetRankedFields(*car, after);
        gapsPending = false;
      }
      lap.Rank = car->Rank;
      lap.GapOnTrack = gap;
      write(row.rowId, LapRowValues{.gap = gap,
                                    .full = true,
                                    .pit = pit,
                                    .pitStops = car->PitStops,
                                    .lastPitLap = car->LastPitLap,
                                    .minimumGap = lap.MinimumGap >= 1 ? lap.MinimumGap : lap.GapOnTrack,
                                    .rank = car->Rank,
                                    .fastLap = car->FastLap,
                                    .fastTime = car->FastTime});
    } else {
      write(row.rowId, LapRowValues{.gap = gap});
    }
    previous = row.tod;
    if ((r + 1) % step == 0) {
      Caption(QStringLiteral("Applying GapOnTrack to Lap Crossings [") +
              Percent(double(r + 1), double(rows.size()), 0) + QStringLiteral("%]"));
      ProcessMessages();
    }
  }
  if (gapsPending) FinishDisplayRanks(BoundSession());
  // A stop on the lap in progress has no lap row: it counts after the car's laps.
  for (TCompetitorInfo& car : BoundSession().LiveCompetitors) {
    if (!Options.Laps) break;
    for (const TSectionTimes& stop : car.PitStopTimes) {
      if (stop.Lap <= car.Laps) continue;
      if (!IsUncountedPitVisit(stop)) ++car.PitStops;
      car.LastPitLap = stop.Lap;
    }
  }
  return int64_t(rows.size());
}

int64_t CsvImporter::RaceRankPass(HeldLapRows* held) {
  Caption(QStringLiteral("Calculating Race Rank for each completed lap"));
  SqliteTable& table = *SessionDb().SessionLogTable;
  for (TCompetitorInfo& car : BoundSession().LiveCompetitors) car.LapsLed = 0;
  EnsureIndex(table, QStringLiteral("TOD"), QStringLiteral("ElapsedTime"));

  int32_t laps = 0;
  if (BoundSession().RankOrder.Length() > 1 &&
      BoundSession().LiveCompetitors.InRange(BoundSession().RankOrder[1].CompetitorIndex))
    laps = BoundSession().LiveCompetitors[BoundSession().RankOrder[1].CompetitorIndex].Laps;

  // Every lap's rows in one read: by lap, then time of day and session time, as lap by lap.
  QString sql = QStringLiteral("SELECT rowid, Number, Laps, ElapsedTime, GapOnTrack FROM ") + table.QualifiedName() +
                QStringLiteral(
                    " WHERE SessionCode IS ?1 AND Laps BETWEEN 1 AND ?2 AND ElapsedTime >= LapTime "
                    "ORDER BY Laps, TOD, ElapsedTime, rowid");
  struct RankRow {
    int64_t rowId;
    std::optional<QString> number;
    int32_t lap;
    int64_t elapsedTime;
    int64_t gapOnTrack;
  };
  std::vector<RankRow> rows;
  {
    SqliteStatement st(table.Database(), sql);
    st.BindText(1, BoundSession().LiveSessionInfo.SessionCode);
    st.BindInt32(2, laps);
    while (st.Step()) {
      const int64_t rowId = st.Int64(0);
      const auto waiting = held ? held->find(rowId) : HeldLapRows::iterator();
      const int64_t gap = held && waiting != held->end() ? waiting->second.gap : st.Int64(4);
      rows.push_back(
          {rowId, st.IsNull(1) ? std::nullopt : std::optional<QString>(st.Text(1)), st.Int32(2), st.Int64(3), gap});
    }
  }

  CsvTableStatement plain(&table, {"Rank", "TimeBPrec", "TimeBLeader"}, CsvTableStatement::Kind::UpdateByRowId);
  CsvTableStatement withCar(&table, {"Rank", "TimeBPrec", "TimeBLeader", "ClassRank", "LapsLed", "StartPosition"},
                            CsvTableStatement::Kind::UpdateByRowId);
  // A row with the laps pass's values waiting takes them in the same update (its rank is this pass's).
  CsvTableStatement withLap(
      &table,
      QStringList{"Rank", "TimeBPrec", "TimeBLeader", "ClassRank", "LapsLed", "StartPosition"} + LapValueColumns(),
      CsvTableStatement::Kind::UpdateByRowId);
  std::vector<int32_t> classCounters;
  size_t r = 0;
  for (int32_t lapNumber = 1; lapNumber <= laps && Options.RaceRank; ++lapNumber) {
    classCounters.assign(size_t(BoundSession().ClassLeaders.Length()), 0);
    while (r < rows.size() && rows[r].lap < lapNumber) ++r;
    const int64_t leader = r < rows.size() && rows[r].lap == lapNumber ? rows[r].elapsedTime : 0;
    for (int32_t place = 1; r < rows.size() && rows[r].lap == lapNumber; ++r, ++place) {
      const RankRow& row = rows[r];
      const int64_t behindLeader = row.elapsedTime - leader;
      TCompetitorInfo* car = CarOf(BoundSession(), row.number);
      if (!car) {
        plain.Set(0, place).Set(1, row.gapOnTrack).Set(2, behindLeader).Run(row.rowId);
        continue;
      }
      TLapTimes* lap = car->LapTimes.InRange(lapNumber) ? &car->LapTimes[lapNumber] : nullptr;
      if (lap) lap->Rank = place;
      SqliteValue classRank;
      if (car->ClassNr >= 0 && car->ClassNr < int32_t(classCounters.size())) {
        const int32_t classPlace = ++classCounters[size_t(car->ClassNr)];
        if (lap) lap->ClassRank = classPlace;
        classRank = classPlace;
      }
      if (place == 1) ++car->LapsLed;
      const auto waiting = held ? held->find(row.rowId) : HeldLapRows::iterator();
      if (held && waiting != held->end() && waiting->second.full) {
        const LapRowValues& values = waiting->second;
        withLap.Set(0, place).Set(1, row.gapOnTrack).Set(2, behindLeader).Set(3, classRank).Set(4, car->LapsLed);
        withLap.Set(5, car->StartPosition);
        SetLapValues(withLap, 6, values);
        withLap.Run(row.rowId);
        held->erase(waiting);
        continue;
      }
      withCar.Set(0, place).Set(1, row.gapOnTrack).Set(2, behindLeader).Set(3, classRank).Set(4, car->LapsLed);
      withCar.Set(5, car->StartPosition).Run(row.rowId);
    }
    Caption(QStringLiteral("Applying Rank to Lap Crossings [") + Percent(lapNumber, laps, 1) + QStringLiteral("%]"));
    ProcessMessages();
  }
  return int64_t(rows.size());
}

int64_t CsvImporter::RaceRankFromLaps() {
  Session& session = BoundSession();
  for (TCompetitorInfo& car : session.LiveCompetitors) car.LapsLed = 0;
  int32_t laps = 0;
  if (session.RankOrder.Length() > 1 && session.LiveCompetitors.InRange(session.RankOrder[1].CompetitorIndex))
    laps = session.LiveCompetitors[session.RankOrder[1].CompetitorIndex].Laps;
  // As the database pass: each lap's crossings in the order of their session times, the file's order
  // between equal ones.
  struct Crossing {
    int64_t elapsedTime;
    int32_t car;
  };
  std::vector<Crossing> crossings;
  std::vector<int32_t> classCounters;
  int64_t ranked = 0;
  for (int32_t lapNumber = 1; lapNumber <= laps && Options.RaceRank; ++lapNumber) {
    crossings.clear();
    for (int32_t c = 0; c < session.LiveCompetitors.Length(); ++c) {
      const TCompetitorInfo& car = session.LiveCompetitors[c];
      if (!car.LapTimes.InRange(lapNumber)) continue;
      const TLapTimes& lap = car.LapTimes[lapNumber];
      if (lap.Lap != lapNumber || lap.ElapsedTime <= 0 || lap.ElapsedTime < lap.LapTime) continue;
      crossings.push_back({lap.ElapsedTime, c});
    }
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const Crossing& a, const Crossing& b) { return a.elapsedTime < b.elapsedTime; });
    classCounters.assign(size_t(session.ClassLeaders.Length()), 0);
    int32_t place = 0;
    for (const Crossing& crossing : crossings) {
      TCompetitorInfo& car = session.LiveCompetitors[crossing.car];
      TLapTimes& lap = car.LapTimes[lapNumber];
      lap.Rank = ++place;
      if (car.ClassNr >= 0 && car.ClassNr < int32_t(classCounters.size()))
        lap.ClassRank = ++classCounters[size_t(car.ClassNr)];
      if (place == 1) ++car.LapsLed;
    }
    ranked += int64_t(crossings.size());
  }
  return ranked;
}

void CsvImporter::RenameDatabase() {
  const QString file = SessionDatabaseFileName();
  if (file.isEmpty()) return;
  const QString bare = QFileInfo(file).fileName();
  const QString programDatabase =
      QFileInfo(DefaultSessionDatabaseFile(QString(), QFileInfo(CurrentProgramIdentity().ProgramFile).fileName()))
          .fileName();
  if (bare.compare(QLatin1String("database.abs"), Qt::CaseInsensitive) != 0 &&
      bare.compare(programDatabase, Qt::CaseInsensitive) != 0)
    return;

  const TSessionInfo& s = BoundSession().LiveSessionInfo;
  const QString folder = CurrentSettings().DatabaseFolder.isEmpty() ? QFileInfo(file).absolutePath() + u'/'
                                                                    : CurrentSettings().DatabaseFolder;
  const QString base = s.EventName + u'_' + s.RunName + u'_' + s.SessionCode;
  const QString target = folder + CleanFileName(base + QStringLiteral(".abs"));
  const QString backup = folder + CleanFileName(base + QStringLiteral("_bak.abs"));
  CloseSessionDatabase(BoundSession());
  // An older session of that name is kept once, as the backup.
  if (QFileInfo::exists(target)) MoveDatabaseFile(target, backup);
  const QString reopen = MoveDatabaseFile(file, target) ? target : file;
  const bool opened =
      Host.ReopenDatabase ? Host.ReopenDatabase(reopen) : OpenSessionDatabase(BoundSession(), reopen, false);
  if (!opened) ShowMessage(QStringLiteral("Could not open the session database ") + reopen);
}
