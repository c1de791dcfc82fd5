#include <gtest/gtest.h>

#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"
#include "reports/core/DriveTimes.h"

namespace {

constexpr int64_t kHour = 3600000;

DriveTimeStint Stint(double fromH, std::optional<double> toH, const char* status = "COMPLETED") {
  DriveTimeStint s;
  s.driver = QStringLiteral("A");
  s.number = QStringLiteral("45");
  s.start = int64_t(fromH * kHour);
  if (toH) s.end = int64_t(*toH * kHour);
  s.status = QString::fromLatin1(status);
  s.hasStatus = true;
  return s;
}

DriveTimeParams Window(double E, double D = 24, double W = 6, double M = 4) {
  DriveTimeParams p;
  p.E = E * kHour;
  p.D = D * kHour;
  p.W = int64_t(W * kHour);
  p.M = int64_t(M * kHour);
  return p;
}

TEST(DriveTimes, WindowFiguresTable) {
  // Newest first, as "Reverse Stints" lists them.
  const std::vector<DriveTimeStint> three = {Stint(7, std::nullopt, "RUNNING"), Stint(3, 5), Stint(0, 2)};
  DriveTimeParams p = Window(10);
  DriveTimeFigures f = ComputeDriveTimes(three, p);
  EXPECT_EQ(f.windowTime, 4.0 * kHour);
  EXPECT_EQ(f.windowStarted, 3.0 * kHour);
  EXPECT_EQ(f.total, 7 * kHour);  // 2 + 2 + 3 running
  EXPECT_EQ(f.status, "RUNNING");
  EXPECT_EQ(f.stints.front(), (std::pair<double, double>{25200, -1}));
  p.project = true;
  f = ComputeDriveTimes(three, p);
  EXPECT_EQ(p.M - f.projected, 1 * kHour);  // TimeInWindow 3600 s both ways

  // Last window: E 20, one stint 17-19 -> 1 h in the last 6 h.
  f = ComputeDriveTimes({Stint(17, 19)}, Window(20));
  EXPECT_EQ(f.lastWindowTime, 1 * kHour);

  // In the car since the start at 7 h: the whole window counts, not nothing.
  f = ComputeDriveTimes({Stint(0, std::nullopt, "RUNNING")}, Window(7));
  EXPECT_EQ(f.windowTime, 6.0 * kHour);
  p = Window(7);
  p.project = true;
  f = ComputeDriveTimes({Stint(0, std::nullopt, "RUNNING")}, p);
  EXPECT_LE(p.M - f.projected, 0);

  // No window when W >= D or W or M is 0.
  for (const DriveTimeParams& none : {Window(10, 6, 6, 4), Window(10, 24, 0, 4), Window(10, 24, 6, 0)})
    EXPECT_FALSE(none.WindowApplies());
}

TEST(DriveTimes, RunningStintStatusTable) {
  DriveTimeParams p = Window(1.5, 24, 0, 0);
  DriveTimeFigures f = ComputeDriveTimes({Stint(1, std::nullopt, "RUNNING")}, p);
  EXPECT_EQ(f.total, kHour / 2);  // 1800 s
  EXPECT_EQ(f.status, "RUNNING");
  DriveTimeStint ended = Stint(1, std::nullopt, "RUNNING");
  ended.end = 4000000;
  f = ComputeDriveTimes({ended}, p);
  EXPECT_EQ(f.total, 400000);
  EXPECT_EQ(f.status, "COMPLETED!");
  f = ComputeDriveTimes({Stint(1, std::nullopt, "COMPLETED")}, p);
  EXPECT_TRUE(f.missingEnd);
  EXPECT_EQ(f.total, 0);
}

class DriveTimesTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    SetWorkTableProcessId(4242);
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().ClassLeaders.SetLength(2);
    CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("GT");
    CurrentSession().ClassLeaders[0].MaximumDriveTime = int32_t(5 * kHour);
    CurrentSession().ClassLeaders[0].MinimumDriveTime = int32_t(4 * kHour);
    CurrentSession().ClassLeaders[1].MinimumDriveTime = int32_t(3 * kHour);
    CurrentSession().ClassLeaders[1].ClassName = QStringLiteral("P2");  // a minimum only
    AddCar("45", 0);
    AddCar("7", 1);
  }
  void TearDown() override {
    ResetModelGlobals();
    SetWorkTableProcessId(0);
  }
  void AddCar(const char* number, int32_t cls) {
    const int32_t i = CurrentSession().LiveCompetitors.Length();
    CurrentSession().LiveCompetitors.SetLength(i + 1);
    CurrentSession().LiveCompetitors[i].RegNr = QString::fromLatin1(number);
    CurrentSession().LiveCompetitors[i].ClassNr = cls;
    CompetitorTableChanged(CurrentSession());
  }
  // A stint of a car of the model; end 0: running.
  static TCompetitorInfo& CarNumbered(const char* car) {
    const int32_t i = GetCompetitorIndex(CurrentSession(), QString::fromLatin1(car), -1, false);
    EXPECT_GE(i, 0) << car;
    return CurrentSession().LiveCompetitors[i];
  }
  static void AddStint(const char* car, const char* driver, int64_t start, int64_t end) {
    TStint stint;
    stint.DriverName = QString::fromLatin1(driver);
    stint.StartTime = int32_t(start);
    stint.EndTime = int32_t(end);
    CarNumbered(car).Stints.Append(stint);
  }
  static void Insert(const char* car, const char* driver, double fromH, double toH) {
    AddStint(car, driver, int64_t(fromH * kHour), int64_t(toH * kHour));
  }
  // The car's stint that started at this time goes.
  static void TakeBack(const char* car, int64_t start) {
    auto& stints = CarNumbered(car).Stints;
    for (int32_t i = stints.High(); i >= 0; --i)
      if (stints[i].StartTime == start) stints.Delete(i);
  }
  QStringList Column(DriveTimesTable& t, const QString& field) {
    QStringList values;
    SqliteStatement st = t.Work().Table().Select({field});
    while (st.Step()) values << (st.IsNull(0) ? QStringLiteral("-") : st.Text(0));
    return values;
  }
  SqliteDatabase db_{QStringLiteral(":memory:")};
};

TEST_F(DriveTimesTableTest, ThisSessionsStintsPerDriverWithLimitsPerRowAndGrowingColumns) {
  AddCar("7' OR '1'='1", -1);
  Insert("45", "Bob", 0, 1);
  Insert("45", "Bob", 2, 3.5);
  Insert("7", "Al", 0, 2);
  Insert("7' OR '1'='1", "Eve", 0, 1);
  DriveTimesTable table(CurrentSession(), 1);
  bool grew = false;
  ASSERT_TRUE(table.Refresh({"7", "45", "7' OR '1'='1", "99"}, {}, Window(5), db_, &grew));
  EXPECT_TRUE(grew);
  EXPECT_EQ(table.StintColumns(), 2);
  EXPECT_EQ(table.Work().Name(), "Stint42421");
  EXPECT_EQ(Column(table, "Driver"), (QStringList{"Al", "Bob", "Eve"}));
  EXPECT_EQ(Column(table, "TotalTime"), (QStringList{"7200.0", "9000.0", "3600.0"}));
  // Bob's class has a 5 h maximum and a 4 h minimum, Al's class a 3 h minimum only; Eve's unknown car
  // has neither.
  EXPECT_EQ(Column(table, "TimeToMax"), (QStringList{"-", "9000.0", "-"}));
  EXPECT_EQ(Column(table, "TimeToMin"), (QStringList{"3600.0", "5400.0", "-"}));
  // Newest first.
  EXPECT_EQ(Column(table, "Stint_1_In"), (QStringList{"0.0", "7200.0", "0.0"}));
  // No stint is an empty cell.
  EXPECT_EQ(Column(table, "Stint_2_In"), (QStringList{"-", "0.0", "-"}));
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3);  // no car made up for "99"

  // A driver whose stint goes away keeps his row but no stale stint.
  TakeBack("45", 2 * kHour);
  table.Refresh({"7", "45"}, {}, Window(5), db_);
  EXPECT_EQ(Column(table, "Stint_2_In"), (QStringList{"-", "-", "-"}));
}

// At the end of an eight-hour race (W 6 h, M 4 h: the last window opens at 2 h) the session time from
// which each driver could still drive to the end within M: Al drove 1 h of the last window (2-3 h)
// and 1 h more (7-8 h), so from 6 h; Eve all of M in it (3-7 h), so from the end; Bob, in car 45
// from the start to 7:59:51, 21 591 s of it: 28 800 - (14 400 - 21 591) s, past the end (his whole
// drive time + W - M, as a driver alone in his car from the start reads). Figures by hand.
TEST_F(DriveTimesTableTest, LastStintIsWhenADriverCouldStillDriveToTheEnd) {
  AddStint("45", "Bob", 0, 28791000);
  Insert("7", "Al", 0, 3);
  Insert("7", "Eve", 3, 7);
  Insert("7", "Al", 7, 8);
  DriveTimesTable table(CurrentSession(), 4);
  table.Drop();
  ASSERT_TRUE(table.Refresh({"45", "7"}, {}, Window(8, 8), db_));
  EXPECT_EQ(Column(table, "Driver"), (QStringList{"Al", "Bob", "Eve"}));
  EXPECT_EQ(Column(table, "TotalTime"), (QStringList{"14400.0", "28791.0", "14400.0"}));
  EXPECT_EQ(Column(table, "LastStint"), (QStringList{"21600.0", "35991.0", "28800.0"}));
  table.Drop();
}

// One name on two cars at the same time (a club feed naming the team as the driver) is two drivers,
// a row per car, and no row drives longer than the race; a driver who moved from one car to the
// other keeps one row. Cars 45 and 7 both name "Team"; "Jo" drove 45 and then 7.
TEST_F(DriveTimesTableTest, OneNameOnTwoCarsAtOnceIsTwoDrivers) {
  Insert("45", "Team", 0, 1.5);
  Insert("45", "Team", 1.75, 3);
  Insert("7", "Team", 0.5, 2.25);
  Insert("45", "Jo", 3, 4);
  Insert("7", "Jo", 4.5, 5);
  struct Case {
    bool reverse;
    bool byCar;
  } cases[] = {{true, false}, {false, false}, {true, true}};
  for (const Case& c : cases) {
    DriveTimesOptions options;
    options.reverse = c.reverse;
    options.byCar = c.byCar;
    DriveTimesTable table(CurrentSession(), 3);
    table.Drop();
    ASSERT_TRUE(table.Refresh({"45", "7"}, options, Window(5), db_));
    QStringList rows;
    SqliteStatement st(table.Work().Table().Database(), QStringLiteral("SELECT Driver, Car, TotalTime FROM ") +
                                                            table.Work().Table().QualifiedName() +
                                                            QStringLiteral(" ORDER BY Driver, Car"));
    while (st.Step()) rows << st.Text(0) + u'|' + st.Text(1) + u'|' + st.Text(2);
    // Jo's one row names the car of his first stint as listed: the newest first when reversed.
    const QStringList expected = c.byCar ? QStringList{"Jo|45|3600.0", "Jo|7|1800.0", "Team|45|9900.0", "Team|7|6300.0"}
                                 : c.reverse ? QStringList{"Jo|7|5400.0", "Team|45|9900.0", "Team|7|6300.0"}
                                             : QStringList{"Jo|45|5400.0", "Team|45|9900.0", "Team|7|6300.0"};
    EXPECT_EQ(rows, expected) << "reverse " << c.reverse << " by car " << c.byCar;
    table.Drop();
  }
}

// The table kept between refreshes (the stints of the named cars read again, the others' rows
// worked out again from the stints kept) shows what a refill shows: after stints, a pit stop, a
// driver change, a driver moving to another car, a stint taken back and clock ticks, by driver and
// by driver and car, at TimeScale 3.
TEST_F(DriveTimesTableTest, KeptRowsFollowNamedCarsAndTheClockAsARefillShowsThem) {
  constexpr int32_t kScale = 3;
  CurrentSession().LiveSessionInfo.TimeScale = kScale;
  AddCar("12", 1);
  const auto at = [](double hours) { return int64_t(std::llround(hours * kHour)) * kScale; };
  const auto begin = [&](const char* car, const char* driver, double fromH) { AddStint(car, driver, at(fromH), 0); };
  const auto end = [&](const char* car, double toH) {
    for (TStint& stint : CarNumbered(car).Stints)
      if (stint.EndTime == 0) stint.EndTime = int32_t(at(toH));
  };
  const auto params = [&](double E, bool project) {
    DriveTimeParams p;
    p.scale = kScale;
    p.E = double(at(E));
    p.D = double(at(10));
    p.W = at(6);
    p.M = at(4);
    p.project = project;
    return p;
  };
  const auto rows = [&](DriveTimesTable& table, int columns) {
    QStringList fields = {"Driver",    "Car",       "Class",        "Rating",    "TotalTime",
                          "TimeToMax", "TimeToMin", "TimeInWindow", "LastStint", "Status"};
    for (int i = 1; i <= columns; ++i)
      fields << QStringLiteral("Stint_%1_In").arg(i) << QStringLiteral("Stint_%1_Out").arg(i);
    QStringList texts;
    SqliteStatement st(table.Work().Table().Database(),
                       QStringLiteral("SELECT ") + fields.join(u',') + QStringLiteral(" FROM ") +
                           table.Work().Table().QualifiedName() + QStringLiteral(" ORDER BY Driver, Car"));
    while (st.Step()) {
      QStringList row;
      for (int c = 0; c < fields.size(); ++c) row << (st.IsNull(c) ? QStringLiteral("-") : st.Text(c));
      texts << row.join(u'|');
    }
    return texts;
  };
  const QStringList cars = {"45", "7", "12"};
  const struct {
    bool byCar;
    bool reverse;
    bool project;
  } variants[] = {{false, true, true}, {true, true, false}, {false, false, false}};
  for (const auto& v : variants) {
    for (const QString& car : cars) CarNumbered(car.toLatin1().constData()).Stints.SetLength(0);
    begin("45", "Bob", 0);
    begin("7", "Al", 0);
    begin("12", "Dee", 0.25);
    end("45", 1.5);
    begin("45", "Ann", 1.5);
    DriveTimesOptions options;
    options.byCar = v.byCar;
    options.reverse = v.reverse;
    DriveTimesTable kept(CurrentSession(), 1);
    kept.Drop();
    kept.Refresh(cars, options, params(2.5, v.project), db_);
    double clock = 2.5;
    const auto expectAsRefill = [&](const QStringList& named, double E, const char* step) {
      clock = E;
      ASSERT_TRUE(kept.RefreshChanged(named, cars, options, params(clock, v.project), db_));
      DriveTimesTable fresh(CurrentSession(), 2);
      fresh.Drop();
      ASSERT_TRUE(fresh.Refresh(cars, options, params(clock, v.project), db_));
      EXPECT_EQ(rows(kept, fresh.StintColumns()).join(u'\n'), rows(fresh, fresh.StintColumns()).join(u'\n'))
          << step << " by car " << v.byCar << " reverse " << v.reverse;
      EXPECT_EQ(kept.Caption(), fresh.Caption()) << step;
      fresh.Drop();
    };
    // A driver change of "45": Ann out, Bob in again.
    end("45", 3.0);
    begin("45", "Bob", 3.0);
    expectAsRefill({"45"}, clock, "driver change");
    // A pit stop of "7" without a change.
    end("7", 3.2);
    begin("7", "Al", 3.3);
    expectAsRefill({"7"}, clock, "pit stop");
    expectAsRefill({}, 4.5, "tick");
    // Nothing moved: nothing is written.
    ASSERT_TRUE(kept.RefreshChanged({"7"}, cars, options, params(clock, v.project), db_));
    EXPECT_TRUE(kept.Written().empty());
    // Ann takes over "12": her stints in "45" count with it when the rows are by driver.
    end("12", 4.75);
    begin("12", "Ann", 4.8);
    expectAsRefill({"12", "99"}, clock, "driver to another car");
    expectAsRefill({}, 7.25, "tick past the last window's start");
    // Bob's first stint is taken back.
    TakeBack("45", 0);
    expectAsRefill({"45"}, clock, "stint taken back");
    expectAsRefill({}, 7.5, "tick");
    kept.Drop();
  }
}

}  // namespace
