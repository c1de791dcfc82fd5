/*
 * Checks the best-lap averages that DriverPerformanceTable works out for each driver, and its
 * helpers for lap counts, column titles and car lists, against figures worked out by hand. AddCar
 * puts cars straight into the live session, with their laps sorted fastest first and a stint
 * naming the driver. The report tests then call Refresh with car numbers and two sizes of average,
 * each a lap count or a share of the laps, and read the rows back from the SQLite work table. The
 * tests share the global current session, so the fixture resets it before and after each one.
 */
#include <gtest/gtest.h>

#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"
#include "reports/core/DriverPerformance.h"
#include "store/SessionSchema.h"

namespace {

// Lap times are held in tenths of a millisecond here: 100 s is stored as 1,000,000.
constexpr int32_t kScale = 10;

class DriverPerformanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    // The process id becomes the prefix of the work table's name, so a fixed one lets a test
    // expect "4242_DriverPerformance_1".
    SetWorkTableProcessId(4242);
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    SqliteTable stints(db_, QStringLiteral("Stints"));
    CreateSessionTable(stints, *FindSessionTableSchema(QStringLiteral("Stints")));
  }
  void TearDown() override {
    ResetModelGlobals();
    SetWorkTableProcessId(0);
  }
  // A car whose best-ordered laps are these seconds, driven by driver.
  void AddCar(const char* number, const char* cls, const char* driver, std::vector<double> seconds) {
    const int32_t i = CurrentSession().LiveCompetitors.Length();
    CurrentSession().LiveCompetitors.SetLength(i + 1);
    TCompetitorInfo& car = CurrentSession().LiveCompetitors[i];
    car.RegNr = QString::fromLatin1(number);
    car.ClassName = QString::fromLatin1(cls);
    // The first n entries have to be the n fastest laps, whatever order the caller lists them in.
    std::sort(seconds.begin(), seconds.end());
    car.BestLaps.SetLength(int32_t(seconds.size()));
    for (size_t k = 0; k < seconds.size(); ++k) {
      car.BestLaps[int32_t(k)].LapTime = std::llround(seconds[k] * 1000) * kScale;
      car.BestLaps[int32_t(k)].Driver = QString::fromLatin1(driver);
      // The status follows the sorted position, starting with green: 8 laps give 4 green ones and
      // 10 give 5.
      car.BestLaps[int32_t(k)].TrackStatus = k % 2 ? QStringLiteral("Y") : QStringLiteral("G");
    }
    CompetitorTableChanged(CurrentSession());
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    AddStint(number, driver);
  }
  // A stint of the car driven by driver, in the model's list.
  void AddStint(const char* number, const char* driver) {
    // The car must already be in the live list, since its index is looked up by number and used
    // unchecked.
    TCompetitorInfo& car = CurrentSession().LiveCompetitors.at(
        GetCompetitorIndex(CurrentSession(), QString::fromLatin1(number), -1, false));
    car.Stints.Append(TStint{});
    car.Stints.Last().Number = car.RegNr;
    car.Stints.Last().DriverName = QString::fromLatin1(driver);
  }
  // Reads only the first row found for the driver, and gives an empty list when there is none.
  QStringList Row(DriverPerformanceTable& t, const char* driver) {
    SqliteStatement st = t.Work().Query(QStringLiteral("WHERE Driver = ?"), {QString::fromLatin1(driver)});
    QStringList values;
    if (st.Step())
      for (const char* f : {"Car", "Laps", "GL", "FastTime", "Top_A", "Top_B"})
        values << st.Text(st.ColumnIndex(QString::fromLatin1(f)));
    return values;
  }
  SqliteDatabase db_{QStringLiteral(":memory:")};
};

TEST_F(DriverPerformanceTest, BestLapAveragesByCountAndShare) {
  AddCar("7", "GT", "Ann", {102, 100, 101, 105, 106, 107, 108, 109});
  AddCar("9", "GT", "Ben", {100, 101, 102, 103, 104, 105, 106, 107, 108, 109});
  AddCar("3", "P2", "Cy", {90, 91, 92, 93});
  DriverPerformanceTable table(CurrentSession(), 1);
  table.Refresh({"7", "9", "3"}, 3, 10, db_);
  EXPECT_EQ(table.Work().Name(), "4242_DriverPerformance_1");
  EXPECT_EQ(Row(table, "Ann"), (QStringList{"7", "8", "4", "100.0", "101.0", ""}));  // 8 laps: no Top 10, not 0
  // Row reads a missing average as an empty text, so the NULL itself is checked on the statement.
  SqliteStatement ann = table.Work().Query(QStringLiteral("WHERE Driver = 'Ann'"));
  ASSERT_TRUE(ann.Step());
  EXPECT_TRUE(ann.IsNull(ann.ColumnIndex(QStringLiteral("Top_B"))));
  EXPECT_EQ(Row(table, "Ben"), (QStringList{"9", "10", "5", "100.0", "101.0", "104.5"}));
  // 10 % of 4 laps is no lap: no row; of 15 laps two.
  DriverPerformanceTable shares(CurrentSession(), 2);
  AddCar("5", "P2", "Dee", {80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94});
  shares.Refresh({"3", "5"}, 0.1, 0.1, db_);
  EXPECT_TRUE(Row(shares, "Cy").isEmpty());
  // 10 % of 15 laps is 1.5, rounded to 2: 80 and 81 average 80.5.
  EXPECT_EQ(Row(shares, "Dee").mid(3), (QStringList{"80.0", "80.5", "80.5"}));
}

TEST_F(DriverPerformanceTest, CountsTitlesAndClassLists) {
  EXPECT_EQ(BestLapsCount(0.5, 21), 10);  // 10.5 to even
  // A size of 1 is the whole share, not a single lap.
  EXPECT_EQ(BestLapsCount(1, 21), 21);    // all laps
  EXPECT_EQ(BestLapsCount(3, 21), 3);
  EXPECT_EQ(BestLapsTitle(3), "Top 3");
  EXPECT_EQ(BestLapsTitle(0.5), "Top 50%");
  AddCar("7", "GT", "Ann", {100});
  AddCar("8", "gt ", "Bo", {100});
  AddCar("3", "P2", "Cy", {90});
  // The class matches despite the case and trailing space of "gt ", and the car named first stays
  // ahead of the class's cars.
  EXPECT_EQ(DriverPerformanceCars(CurrentSession(), QStringLiteral("3,CLASS=GT")), (QStringList{"3", "7", "8"}));
}

TEST_F(DriverPerformanceTest, UnknownCarsAndUnnamedStintsAddNothing) {
  AddCar("7", "GT", "Ann", {100, 101, 102});
  AddStint("7", "");
  DriverPerformanceTable table(CurrentSession(), 1);
  table.Refresh({"7", "99"}, 3, 10, db_);
  EXPECT_EQ(table.Work().RecordCount(), 1);
  // Looking up the unknown "99" must not add a car to the session.
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
}

// Who drove the car is the car's stint list, the one the stint report and the drive times read,
// not the database's rows: here the rows still name the driver the feed renamed ("Old") and lack
// the second driver's stint.
TEST_F(DriverPerformanceTest, TheDriversAreTheCarsStintsNotTheStoredRows) {
  AddCar("7", "GT", "Ann", {100, 101, 102});
  TCompetitorInfo& car = CurrentSession().LiveCompetitors.at(0);
  car.BestLaps.SetLength(5);
  for (int32_t k : {3, 4}) {
    car.BestLaps[k].LapTime = (103 + k) * 1000 * kScale;
    car.BestLaps[k].Driver = QStringLiteral("Bob");
    car.BestLaps[k].TrackStatus = QStringLiteral("G");
  }
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  AddStint("7", "Bob");
  db_.Exec(
      QStringLiteral("INSERT INTO Stints (SessionCode, Number, DriverName) VALUES ('R1', '7', 'Ann'), "
                     "('R1', '7', 'Old')"));
  DriverPerformanceTable table(CurrentSession(), 1);
  table.Refresh({"7"}, 2, 0.5, db_);
  EXPECT_EQ(table.Work().RecordCount(), 2);
  // Half of Ann's 3 laps is 1.5, rounded to 2, so both averages take 100 and 101; half of Bob's 2
  // laps is just his 106.
  EXPECT_EQ(Row(table, "Ann"), (QStringList{"7", "3", "2", "100.0", "100.5", "100.5"}));
  EXPECT_EQ(Row(table, "Bob"), (QStringList{"7", "2", "2", "106.0", "106.5", "106.0"}));
  EXPECT_TRUE(Row(table, "Old").isEmpty());
}

}  // namespace
