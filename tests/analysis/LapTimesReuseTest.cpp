// The lap times table kept between display passes (only the columns of the cars named built again)
// shows what the same table built from scratch shows.

#include <gtest/gtest.h>

#include "analysis/core/LapTimesTable.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/SqliteDatabase.h"

namespace {

constexpr int32_t kScale = 3;

int64_t Ms(double seconds) { return std::llround(seconds * 1000) * kScale; }

class LapTimesReuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    SetWorkTableProcessId(4343);
    for (TSessionInfo* s : {&CurrentSession().LiveSessionInfo, &CurrentSession().DisplaySessionInfo}) {
      s->TimeScale = kScale;
      s->TimeDigits = 3;
      s->TrackLength = 3.7;
      s->SessionCode = QStringLiteral("R");
    }
    CurrentSettings().MaxLapTime = int32_t(Ms(120));
    // Two classes; the overall leader "3" (P2) leads neither class: "21" leads P2, "45" GT.
    CurrentSession().ClassLeaders.SetLength(2);
    CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("P2");
    CurrentSession().ClassLeaders[1].ClassName = QStringLiteral("GT");
    CurrentSession().DisplayOrder.SetLength(1);
    AddCar("3", 0, {101.5, 99.25, 125.0, 140.5, 138.25, 101.0});
    AddCar("21", 0, {100.25, 98.5, 99.75, 139.0, 141.5});
    AddCar("45", 1, {110.5, 109.75, 111.0, 150.25, 149.5, 112.5});
    AddCar("8", 1, {112.25, 113.5, 112.0, 151.0});
    CurrentSession().ClassLeaders[0].LeaderIndex = 1;
    CurrentSession().ClassLeaders[1].LeaderIndex = 2;
    CurrentSession().ClassLeaders[0].ClassBestTime = Ms(98.5);
    CurrentSession().ClassLeaders[1].ClassBestTime = Ms(109.75);
    CurrentSession().SessionBestLap.LapTime = Ms(98.5);
    CurrentSession().TeamCarInfo.RegNr = QStringLiteral("8");
    CurrentSession().TeamCarInfo.ClassNr = 1;
    CurrentSession().TeamCarInfo.ClassName = QStringLiteral("GT");
    CurrentSession().DisplaySessionInfo.LeaderLap = 7;
  }
  void TearDown() override {
    ResetModelGlobals();
    SetWorkTableProcessId(0);
  }

  void AddCar(const char* number, int32_t cls, const std::vector<double>& seconds) {
    const int32_t index = CurrentSession().DisplayCompetitors.Length();
    CurrentSession().DisplayCompetitors.SetLength(index + 1);
    TCompetitorInfo& car = CurrentSession().DisplayCompetitors[index];
    car.RegNr = QString::fromLatin1(number);
    car.ClassNr = cls;
    car.ClassName = CurrentSession().ClassLeaders[cls].ClassName;
    car.LapTimes.SetLength(1);
    for (double s : seconds) AddLap(index, s);
    const int32_t entry = CurrentSession().DisplayOrder.Length();
    CurrentSession().DisplayOrder.SetLength(entry + 1);
    CurrentSession().DisplayOrder[entry].CompetitorIndex = index;
  }
  // A lap: past 130 s it runs under yellow, every fourth one ends in the pit.
  void AddLap(int32_t index, double seconds) {
    TCompetitorInfo& car = CurrentSession().DisplayCompetitors[index];
    const int32_t k = car.Laps + 1;
    car.LapTimes.SetLength(std::max(car.LapTimes.Length(), k + 1));
    TLapTimes& lap = car.LapTimes[k];
    lap.Lap = k;
    lap.LapTime = Ms(seconds);
    lap.ElapsedTime = car.LapTimes[k - 1].ElapsedTime + lap.LapTime;
    lap.LapStatus = k % 4 == 0 ? QStringLiteral("P") : QStringLiteral("T");
    lap.TrackStatus = seconds > 130 ? QStringLiteral("Y") : QStringLiteral("G");
    car.Laps = k;
    if (car.FastTime == 0 || lap.LapTime < car.FastTime) {
      car.FastTime = lap.LapTime;
      car.FastLap = k;
    }
  }
  int32_t Index(const char* number) const {
    for (int32_t i = 0; i < CurrentSession().DisplayCompetitors.Length(); ++i)
      if (CurrentSession().DisplayCompetitors[i].RegNr == QLatin1String(number)) return i;
    return -1;
  }

  static QStringList Cells(const CellTable& grid) {
    QStringList rows;
    for (int r = 0; r < grid.RowCount(); ++r) rows << grid.Row(r).join(u'|');
    return rows;
  }
  static QStringList Rows(ReportWorkTable& work) {
    QStringList rows;
    SqliteStatement st = work.Query(QStringLiteral("ORDER BY Nr"));
    while (st.Step()) {
      QStringList row;
      for (const char* field : {"Nr", "Name", "BestTime", "NonTow", "AverageTime", "TotalTime", "YellowTime",
                                "ValidLaps", "YellowLaps", "AverageTopTimes"}) {
        const int c = st.ColumnIndex(QString::fromLatin1(field));
        row << (st.IsNull(c) ? QStringLiteral("null") : st.Text(c));
      }
      rows << row.join(u'|');
    }
    return rows;
  }

  // The kept table brought up to date, against a table built afresh in a database of its own.
  void ExpectAsFromScratch(const char* step) {
    LapTimesOptions keptOptions = options_;
    const LapTimesLayout kept = table_.Update(grid_, keptOptions);
    SqliteDatabase db(QStringLiteral(":memory:"));
    LapTimesTable scratch(CurrentSession(), db);
    CellTable grid(1, 1);
    LapTimesOptions scratchOptions = options_;
    const LapTimesLayout fresh = scratch.Build(grid, scratchOptions);
    EXPECT_EQ(Cells(grid_), Cells(grid)) << step << " " << variant_;
    EXPECT_EQ(grid_.FixedRows(), grid.FixedRows()) << step;
    EXPECT_EQ(kept.CarColumns, fresh.CarColumns) << step;
    EXPECT_EQ(kept.AverageCaption, fresh.AverageCaption) << step;
    EXPECT_EQ(keptOptions.AverageLaps, scratchOptions.AverageLaps) << step;
    EXPECT_EQ(Rows(table_.Work()), Rows(scratch.Work())) << step << " " << variant_;
    EXPECT_FALSE(Rows(table_.Work()).isEmpty()) << step;
  }

  LapTimesTable table_{CurrentSession()};
  CellTable grid_{1, 1};
  LapTimesOptions options_;
  const char* variant_ = "";
};

TEST_F(LapTimesReuseTest, NamedCarsLapsCorrectionsAndANewSessionBestShowAsAFreshTable) {
  const struct {
    const char* name;
    bool vsLaps;
    double fraction;
    int32_t averageLaps;
  } variants[] = {
      {"by lap, whole leader's laps", true, 1.0, 0},
      {"by time, three top laps", false, 0, 3},
      {"by lap, green average", true, 0, 0},
  };
  for (const auto& v : variants) {
    SetUp();
    variant_ = v.name;
    options_ = LapTimesOptions();
    options_.VsLaps = v.vsLaps;
    options_.AverageFraction = v.fraction;
    options_.AverageLaps = v.averageLaps;
    table_.Build(grid_, options_);

    // A run of laps, each car named as the display pass names it; a yellow lap of GT "8" sets its
    // class's yellow limit, which the other GT car's column reads.
    const struct {
      const char* car;
      double seconds;
    } laps[] = {{"21", 99.0}, {"3", 100.5}, {"8", 131.25}, {"8", 132.0}, {"45", 111.25}, {"21", 98.75}};
    for (const auto& lap : laps) {
      AddLap(Index(lap.car), lap.seconds);
      table_.CarsChanged({Index(lap.car)});
      ExpectAsFromScratch(lap.car);
    }

    // A correction to an old lap of "45": neither its lap count nor its best change.
    CurrentSession().DisplayCompetitors[Index("45")].LapTimes[3].LapTime = Ms(110.0);
    CurrentSession().DisplayCompetitors[Index("45")].LapTimes[2].TrackStatus = QStringLiteral("Y");
    table_.CarsChanged({Index("45")});
    ExpectAsFromScratch("correction");

    // A new session best (P2 "21"): the time rows move, and P2's slow-lap limit falls below the
    // 125 s green lap of "3", which no longer counts though "3" is not named.
    AddLap(Index("21"), 81.5);
    CurrentSession().SessionBestLap.LapTime = Ms(81.5);
    CurrentSession().ClassLeaders[0].ClassBestTime = Ms(81.5);
    table_.CarsChanged({Index("21")});
    ExpectAsFromScratch("session best");

    // The order changes and a car loses its last lap (a lap taken back), none of them named.
    std::swap(CurrentSession().DisplayOrder[1].CompetitorIndex, CurrentSession().DisplayOrder[3].CompetitorIndex);
    CurrentSession().DisplayCompetitors[Index("3")].Laps -= 1;
    ExpectAsFromScratch("order and a lap taken back");
  }
}

}  // namespace
