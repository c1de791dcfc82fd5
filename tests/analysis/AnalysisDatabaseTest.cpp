// The analyses' reads of the session database: averaged section times and the database modes.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "AnalysisFixture.h"
#include "analysis/core/BestLapAnalysis.h"
#include "analysis/core/SplitAnalysis.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "store/SessionDatabase.h"

using namespace analysistest;

namespace {

// Gives each test a session database of its own beside the model's field. GreenCar writes the same
// laps to both, so a test can compare what an analysis reads from memory with what it reads from
// the tables.
class AnalysisDatabaseTest : public ::testing::Test {
 protected:
  AnalysisField field;
  QTemporaryDir dir;
  CellTable grid;

  void SetUp() override {
    SessionDatabaseSetup setup;
    setup.databaseFolder = dir.path() + u'/';
    setup.dataFolder = dir.path() + u'/';
    setup.programFileName = QStringLiteral("teskaro");
    setup.inMemory = true;
    // A failed open ends SetUp, and gtest then skips the test body but still runs TearDown.
    ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("analysis.abs"), true));
  }
  void TearDown() override { CloseSessionDatabase(CurrentSession()); }

  // A car's laps with every section green, in the model and the database.
  int GreenCar(const QString& number, const QString& cls, int rank, const std::vector<std::vector<int64_t>>& laps) {
    // The car goes into the model through the field and into the competitors table by hand; the
    // engine is given to the table alone.
    const int car = field.Car(number, cls, rank);
    SessionDb().CompetitorsTable->Insert({{"Number", number}, {"Class", cls}, {"Engine", QStringLiteral("V8")}});
    for (size_t l = 0; l < laps.size(); ++l) {
      const int lap = static_cast<int>(l) + 1;
      // SectionLap multiplies the times by the session's time scale, and the rows below copy its
      // record, so a section given as 30000 is stored as 300000 in both places.
      TLapTimes& record = field.SectionLap(car, lap, laps[l], QStringLiteral("Ann ") + number);
      // Three sections are logged, S1 to S3; the laps in these tests give no trap or pit time,
      // which leaves those two at 0 in the model.
      for (int i = 0; i < 3; ++i)
        SessionDb().SectionLogTable->Insert({{"SessionCode", QStringLiteral("R1")},
                                             {"Number", number},
                                             {"Driver", record.Driver},
                                             {"Section", CurrentSession().TrackData.Sections[i].Name},
                                             {"SectionTime", int64_t{record.SectionTimes[i].SectionTime}},
                                             {"Lap", int64_t{lap}},
                                             {"ElapsedTime", int64_t{record.SectionTimes[i].ElapsedTime}},
                                             {"TOD", record.SectionTimes[i].TOD},
                                             {"TrackStatus", QStringLiteral("G")}});
      SessionDb().SessionLogTable->Insert({{"SessionCode", QStringLiteral("R1")},
                                           {"Number", number},
                                           {"Class", cls},
                                           {"Driver", record.Driver},
                                           {"Laps", int64_t{lap}},
                                           {"LapTime", record.LapTime},
                                           {"FastTime", record.LapTime},
                                           {"ElapsedTime", record.ElapsedTime},
                                           {"TOD", record.TOD}});
    }
    // Runs after the loop because it picks the best lap and best sections out of the laps stored
    // so far.
    field.Bests(car);
    return car;
  }
};

// Each car's best sections come from different laps, so the lap numbers are tested as well as the
// times: car 7 has 30000 and 50500 from lap 1 and 40500 from lap 2, car 12 has 49000 from lap 2
// and the rest from lap 1.
TEST_F(AnalysisDatabaseTest, AllGreenSessionGivesTheSameBestTimesFromMemoryAndDatabase) {
  GreenCar("7", "GT", 1, {{30000, 41000, 50500}, {30200, 40500, 51000}});
  GreenCar("12", "GT", 2, {{29900, 40600, 50000}, {31000, 40700, 49000}});
  SplitAnalysis memory{CurrentSession()};
  memory.options.excludeOtherClasses = false;
  memory.Refresh(true, grid, TextWidth);
  SplitAnalysis database{CurrentSession()};
  database.options.excludeOtherClasses = false;
  database.options.useDatabase = true;
  QStringList progress;
  database.onProgress = [&](const QString& caption) { progress << caption; };
  database.Refresh(true, grid, TextWidth);
  ASSERT_EQ(memory.Rows().size(), 2u);
  ASSERT_EQ(database.Rows().size(), 2u);
  for (size_t r = 0; r < 2; ++r) {
    const SplitRow& m = memory.Rows()[r];
    const SplitRow* d = nullptr;
    // Rows are paired by car number, so the two modes need not list the cars in the same order.
    for (const SplitRow& row : database.Rows())
      if (row.no == m.no) d = &row;
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(*m.sections[static_cast<size_t>(i)].time, *d->sections[static_cast<size_t>(i)].time)
          << m.no.toStdString() << i;
      EXPECT_EQ(*m.sections[static_cast<size_t>(i)].lap, *d->sections[static_cast<size_t>(i)].lap);
    }
    EXPECT_EQ(*m.lapTime, *d->lapTime);
    // GreenCar sets no engine in the model, so this value shows that the row took it from the
    // competitors table.
    EXPECT_EQ(d->engine, "V8");
  }
  EXPECT_EQ(progress.front(), "Updating using database...");
  EXPECT_TRUE(progress.contains("Updating GT Car 12 using database..."));
}

TEST_F(AnalysisDatabaseTest, AveragesUseTheBestGreenTimesAndNamesAreBoundNotSpliced) {
  // The second-best time of every section is in lap 4, so averaging the first two laps instead of
  // the best two would give 30500 rather than 30250 for S1.
  GreenCar("7", "GT", 1, {{30000, 40000, 50000}, {31000, 41000, 51000}, {32000, 42000, 52000}, {30500, 40500, 50500}});
  // A driver and section name holding quotes reach SQL as values.
  SessionDb().SectionLogTable->Insert({{"Number", QStringLiteral("7")},
                                       {"Section", QStringLiteral("S1\" OR \"1\"=\"1")},
                                       {"SectionTime", int64_t{1}},
                                       {"TrackStatus", QStringLiteral("G")}});
  SplitAnalysis analysis{CurrentSession()};
  analysis.options.excludeOtherClasses = false;
  analysis.options.averageTimes = true;
  analysis.averageAmount = 2;
  analysis.Refresh(true, grid, TextWidth);
  ASSERT_EQ(analysis.Rows().size(), 1u);
  const SplitCell& s1 = analysis.Rows()[0].sections[0];
  // The extra row's time of 1 would pull this far below 302500 if its section name were taken as
  // part of the query.
  EXPECT_EQ(*s1.time, (30000 + 30500) * 10 / 2);
  EXPECT_EQ(*s1.median, (30000 + 30500) * 10 / 2);
  // An average belongs to no single lap.
  EXPECT_FALSE(s1.lap.has_value());
  // The theoretical lap of the averages and FL-OL against the car's best lap.
  EXPECT_EQ(*analysis.Rows()[0].lapTime, (30250 + 40250 + 50250) * 10);
  // The car's best lap is lap 1, 30000 + 40000 + 50000 = 120000; the averaged sections add up to
  // 120750, so the difference is negative, -7500 at scale 10.
  EXPECT_EQ(*analysis.Rows()[0].deltaFL2OL, (120000 - 120750) * 10);
  // Two times would average to 302500 again, so the 305000 below tells this share apart from the
  // amount of 2 above.
  analysis.averageAmount = 0.5;
  analysis.Refresh(true, grid, TextWidth);
  EXPECT_EQ(*analysis.Rows()[0].sections[0].time, 305000);  // 3 of 4 times: 30000, 30500, 31000
}

// Car 7 is ranked first in the model but its best lap is 121500 against 120500 for car 12, so
// ordering by time puts 12 on top with a gap of 1.000 to the next row.
TEST_F(AnalysisDatabaseTest, BestLapDatabaseModeRanksByBestTime) {
  GreenCar("7", "GT", 1, {{30000, 41000, 50500}, {30200, 40500, 51000}});
  GreenCar("12", "GT", 2, {{29900, 40600, 50000}});
  BestLapAnalysis analysis{CurrentSession()};
  analysis.options.excludeOtherClasses = false;
  analysis.options.useDatabase = true;
  analysis.Refresh(true, grid, TextWidth);
  ASSERT_EQ(analysis.Rows().size(), 2u);
  EXPECT_EQ(grid.Cell(2, 1), "12");
  EXPECT_EQ(grid.Cell(1, 1), "1");
  EXPECT_EQ(grid.Cell(1, 2), "2");
  EXPECT_EQ(grid.Cell(6, 2), "1.000");
  // The sections are those of the best lap, not the best sections: car 7 shows 41000 from its lap
  // 1 although it ran 40500 in the slower lap 2.
  for (const BestLapRow& row : analysis.Rows()) EXPECT_EQ(*row.sections[1].time, row.no == u"7" ? 410000 : 406000);
  // A car of the file the live session lacks stays unknown to it.
  SessionDb().CompetitorsTable->Insert({{"Number", QStringLiteral("99")}, {"Class", QStringLiteral("GT")}});
  // Counted before the refresh, to show that reading car 99 from the table adds no competitor to
  // the live session.
  const int cars = CurrentSession().LiveCompetitors.Length();
  analysis.options.showAll = true;
  analysis.Refresh(false, grid, TextWidth);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), cars);
}

}  // namespace
