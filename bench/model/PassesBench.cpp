#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <vector>

#include "model/ModelSettings.h"
#include "model/Passes.h"
#include "model/Registry.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "store/SessionSchema.h"

namespace {

constexpr int kCars = 60;
constexpr int kLaps = 700;
constexpr int kLines = 5;  // T1 (lap start) .. T5 around the lap

// One crossing pair of a car, as the recalculation hands them to UpdatePasses.
struct Pair {
  int32_t car;
  int32_t prevTime;
  int32_t time;
  int32_t prevLine;
  int32_t line;
};

// A 24-hour race in the model and in a session database file: 60 cars of slightly different pace
// (so the field laps itself and passes happen all race long), 700 laps each, five timing lines a lap.
class SyntheticRace {
 public:
  SyntheticRace() : db_(dir_.filePath(QStringLiteral("race.abs"))), table_(db_, QStringLiteral("LineCrossingLog")) {
    ResetModelGlobals();
    CreateSessionTable(table_, *FindSessionTableSchema(QStringLiteral("LineCrossingLog")));
    SessionDb().TnSDatabase = &db_;
    SessionDb().LineCrossingLogTable = &table_;
    for (int l = 0; l < kLines; ++l) {
      TTimeLine line;
      line.Name = QStringLiteral("T%1").arg(l + 1);
      CurrentSession().TrackData.TimeLines.Append(line);
      TSectionData section;
      section.Name = QStringLiteral("S%1").arg(l + 1);
      section.StartLine = line.Name;
      section.EndLine = QStringLiteral("T%1").arg((l + 1) % kLines + 1);
      section.SectionType = QStringLiteral("S");
      CurrentSession().TrackData.Sections.Append(section);
    }

    SqliteTransaction transaction(db_);
    SqliteStatement insert(db_, QStringLiteral("INSERT INTO LineCrossingLog (Number, TimeLine, ElapsedTime, Lap, "
                                               "TrackStatus) VALUES (?1, ?2, ?3, ?4, 'G')"));
    CurrentSession().LiveCompetitors.SetLength(kCars);
    for (int c = 0; c < kCars; ++c) {
      TCompetitorInfo& car = CurrentSession().LiveCompetitors[c];
      car.RegNr = car.Number = QString::number(c + 1);
      car.LapTimes.SetLength(kLaps + 2);
      car.Laps = kLaps;
      const int64_t lapTime = 120000 + c * 100;
      int32_t prevTime = 0;
      int32_t prevLine = 0;
      for (int k = 1; k <= kLaps; ++k) {
        TLapTimes& lap = car.LapTimes[k];
        lap.Lap = k;
        lap.TrackStatus = QStringLiteral("G");
        lap.Crossings.SetLength(kLines);
        for (int l = 0; l < kLines; ++l) {
          const int32_t time = static_cast<int32_t>(5000 + c * 250 + (k - 1) * lapTime + l * lapTime / kLines);
          TCrossingInfo& crossing = lap.Crossings[l];
          crossing.Number = car.RegNr;
          crossing.TimeLine = CurrentSession().TrackData.TimeLines[l].Name;
          crossing.ElapsedTime = time;
          crossing.Lap = k;
          crossing.TrackStatus = QStringLiteral("G");
          insert.BindText(1, car.RegNr);
          insert.BindText(2, crossing.TimeLine);
          insert.BindInt32(3, time);
          insert.BindInt32(4, k);
          insert.Execute();
          if (prevTime > 0) pairs_.push_back({c, prevTime, time, prevLine, l});
          prevTime = time;
          prevLine = l;
        }
      }
    }
    transaction.Commit();
    CompetitorTableChanged(CurrentSession());
  }
  ~SyntheticRace() {
    SessionDb().LineCrossingLogTable = nullptr;
    SessionDb().TnSDatabase = nullptr;
    ResetModelGlobals();
  }

  const std::vector<Pair>& Pairs() const { return pairs_; }

 private:
  QTemporaryDir dir_;
  SqliteDatabase db_;
  SqliteTable table_;
  std::vector<Pair> pairs_;
};

SyntheticRace& Race() {
  static SyntheticRace race;
  return race;
}

// One crossing pair: the query of the cars that passed in between and their counters.
void BM_UpdatePasses(benchmark::State& state) {
  SyntheticRace& race = Race();
  const std::vector<Pair>& pairs = race.Pairs();
  size_t next = 0;
  for (auto _ : state) {
    // Strided through the race so that every phase of it is sampled.
    const Pair& p = pairs[next];
    next = (next + 7919) % pairs.size();
    UpdatePasses(CurrentSession(), CurrentSession().LiveCompetitors[p.car], p.prevTime,
                 CurrentSession().TrackData.TimeLines[p.prevLine].Name,
                 CurrentSession().TrackData.TimeLines[p.line].Name, p.time);
  }
  state.counters["rows"] = static_cast<double>(race.Pairs().size() + kCars);
}
BENCHMARK(BM_UpdatePasses)->Unit(benchmark::kMicrosecond);

// The "Recalculate Passes" command over the whole race: 210,000 crossing pairs.
void BM_RecalculatePasses(benchmark::State& state) {
  Race();
  int32_t pairs = 0;
  for (auto _ : state) pairs = RecalculatePasses(CurrentSession());
  state.counters["pairs"] = pairs;
}
BENCHMARK(BM_RecalculatePasses)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
