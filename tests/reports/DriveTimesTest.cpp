#include <gtest/gtest.h>

#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"
#include "reports/core/DriveTimes.h"
#include "store/SessionSchema.h"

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
    SqliteTable table(db_, QStringLiteral("Stints"));
    CreateSessionTable(table, *FindSessionTableSchema(QStringLiteral("Stints")));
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
    CompetitorTableChanged();
    SetWorkTableProcessId(0);
  }
  void AddCar(const char* number, int32_t cls) {
    const int32_t i = CurrentSession().LiveCompetitors.Length();
    CurrentSession().LiveCompetitors.SetLength(i + 1);
    CurrentSession().LiveCompetitors[i].RegNr = QString::fromLatin1(number);
    CurrentSession().LiveCompetitors[i].ClassNr = cls;
    CompetitorTableChanged();
  }
  void Insert(const char* session, const char* car, const char* driver, double fromH, double toH) {
    SqliteStatement st(db_, QStringLiteral("INSERT INTO Stints (SessionCode, Number, DriverName, StartTime, EndTime, "
                                           "Status) VALUES (?, ?, ?, ?, ?, 'COMPLETED')"));
    st.BindText(1, QString::fromLatin1(session));
    st.BindText(2, QString::fromLatin1(car));
    st.BindText(3, QString::fromLatin1(driver));
    st.BindInt64(4, int64_t(fromH * kHour));
    st.BindInt64(5, int64_t(toH * kHour));
    st.Execute();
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
  Insert("R1", "45", "Bob", 0, 1);
  Insert("R1", "45", "Bob", 2, 3.5);
  Insert("R1", "7", "Al", 0, 2);
  Insert("Q1", "45", "Bob", 0, 9);  // practice: not counted
  Insert("R1", "7' OR '1'='1", "Eve", 0, 1);
  DriveTimesTable table(1);
  bool grew = false;
  ASSERT_TRUE(table.Refresh({"7", "45", "7' OR '1'='1"}, {}, Window(5), db_, &grew));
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
  EXPECT_EQ(Column(table, "Stint_2_In"), (QStringList{"-1.0", "0.0", "-1.0"}));
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 2);  // no car made up

  // A driver whose stint goes away keeps his row but no stale stint.
  db_.Exec(QStringLiteral("DELETE FROM Stints WHERE DriverName = 'Bob' AND StartTime = 7200000"));
  table.Refresh({"7", "45"}, {}, Window(5), db_);
  EXPECT_EQ(Column(table, "Stint_2_In"), (QStringList{"-1.0", "-1.0", "-1.0"}));
}

}  // namespace
