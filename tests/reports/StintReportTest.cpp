#include <gtest/gtest.h>

#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "model/Stints.h"
#include "reports/core/StintReport.h"

namespace {

constexpr int64_t kHour = 3600000;

TStint Stint(const char* driver, double fromH, double toH, int32_t startLap) {
  TStint s;
  s.DriverName = QString::fromLatin1(driver);
  s.StartTime = int32_t(fromH * kHour);
  s.EndTime = int32_t(toH * kHour);
  s.StartLap = startLap;
  return s;
}

TEST(StintReport, TimeInWindowTable) {
  DynArray<TStint> stints;
  stints.SetLength(4);
  stints[0] = Stint("A", 0, 2, 1);
  stints[1] = Stint("A", 3, 5, 60);
  stints[2] = Stint("B", 5, 7, 120);
  stints[3] = Stint("A", 7, 7.5, 180);
  const int64_t W = 6 * kHour;
  // The window ending at 7.5 h: 0.5 h of this stint, 2 h at 3-5, the last 0.5 h of 0-2; B's not.
  EXPECT_DOUBLE_EQ(StintTimeInWindow(stints, 3, W, 0, 1), 10800);
  EXPECT_DOUBLE_EQ(StintTimeInWindow(stints, 0, W, 0, 1), 7200);
  EXPECT_DOUBLE_EQ(StintTimeInWindow(stints, 3, 0, 0, 1), -1);
  // A stint longer than the window counts the window.
  DynArray<TStint> one;
  one.SetLength(1);
  one[0] = Stint("A", 0, 7, 1);
  EXPECT_DOUBLE_EQ(StintTimeInWindow(one, 0, W, 0, 1), 21600);
  // Running: the window ends now.
  one[0].EndTime = 0;
  EXPECT_DOUBLE_EQ(StintTimeInWindow(one, 0, W * 10, 1.5 * kHour * 10, 10), 5400);
}

TEST(StintReport, CarsComeFromTheSessionTheWindowHands) {
  ResetModelGlobals();
  CurrentSession().LiveCompetitors.SetLength(1);
  CurrentSession().LiveCompetitors[0].RegNr = QStringLiteral("3");
  CurrentSession().LiveCompetitors[0].ClassName = QStringLiteral("GT");
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("3");
  Session shown;
  shown.LiveCompetitors.SetLength(3);
  const char* numbers[] = {"12", "SC1", "8"};
  for (int i = 0; i < 3; ++i) {
    shown.LiveCompetitors[i].RegNr = QString::fromLatin1(numbers[i]);
    shown.LiveCompetitors[i].ClassName = QStringLiteral("P2");
  }
  shown.TeamCarInfo.RegNr = QStringLiteral("8");
  EXPECT_EQ(StintReportCars(shown, QString(), false, true), (QStringList{"12", "8"}));
  EXPECT_EQ(StintReportCars(shown, QString(), false, false), QStringList{"8"});
}

TEST(StintReport, RowsPerStintEvenFromOneLap) {
  ResetModelGlobals();
  SetWorkTableProcessId(4242);
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  CurrentSession().LiveSessionInfo.ElapsedTime = 9 * 3600;
  CurrentSession().LiveSessionInfo.StartTime = 10 * kHour;
  CurrentSession().LiveCompetitors.SetLength(2);
  CurrentSession().LiveCompetitors[0].RegNr = QStringLiteral("45");
  CurrentSession().LiveCompetitors[0].ClassName = QStringLiteral("GT");
  CurrentSession().LiveCompetitors[0].Rank = 3;
  CurrentSession().LiveCompetitors[0].Laps = 200;
  CurrentSession().LiveCompetitors[0].Stints.SetLength(3);
  CurrentSession().LiveCompetitors[0].Stints[0] = Stint("A", 0, 2, 1);
  CurrentSession().LiveCompetitors[0].Stints[1] = Stint("B", 2, 4, 60);
  CurrentSession().LiveCompetitors[0].Stints[2] = Stint("C", 4, 0, 60);  // inserted from the same lap, running
  CurrentSession().LiveCompetitors[1].RegNr = QStringLiteral("E1");
  CurrentSession().LiveCompetitors[1].ClassName = QStringLiteral("GT");
  CompetitorTableChanged(CurrentSession());
  EXPECT_EQ(StintReportCars(CurrentSession(), QString(), false, true), QStringList{"45"});
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("45,7");
  EXPECT_EQ(StintReportCars(CurrentSession(), QString(), true, false), (QStringList{"45", "7"}));

  StintReportTable table(CurrentSession(), -1);
  table.Refresh({"45", "7"}, 6 * kHour);
  EXPECT_EQ(table.Work().Name(), "4242_DriveTimes");
  EXPECT_EQ(table.Work().RecordCount(), 3);
  SqliteStatement st = table.Work().Query(QStringLiteral("ORDER BY rowid"));
  QStringList out;
  while (st.Step())
    out << st.Text(st.ColumnIndex("Driver")) + u'|' + st.Text(st.ColumnIndex("OutRank")) + u'|' +
               st.Text(st.ColumnIndex("Laps")) + u'|' + st.Text(st.ColumnIndex("Duration"));
  // Ended stints without an end lap show no laps; the running one counts to the car's lap.
  EXPECT_EQ(out, (QStringList{"A|||7200.0", "B|||7200.0", "C|3|141|18000.0"}));  // laps 60 to 200
  // The start time of day was worked out and kept in the model.
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[0].Stints[1].StartTOD, 12.0 / 24.0);
  ResetModelGlobals();
  SetWorkTableProcessId(0);
}

// Two cars of two classes at time scale 10: the GT car's first stint from the start (lap 0) to its
// pit lap 13 and its running stint from lap 14; the P2 car's only stint never timed a lap.
class StintReportRowsTest : public ::testing::Test {
 protected:
  static constexpr int32_t kScale = 10;
  void SetUp() override {
    ResetModelGlobals();
    SetWorkTableProcessId(4242);
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().LiveSessionInfo.StartTime = 10 * kHour * kScale;
    CurrentSession().LiveSessionInfo.ElapsedTime = 1900;
    CurrentSession().LiveCompetitors.SetLength(2);
    TCompetitorInfo& gt = CurrentSession().LiveCompetitors[0];
    gt.RegNr = QStringLiteral("45");
    gt.ClassName = QStringLiteral("GT");
    gt.Rank = 2;
    gt.Laps = 20;
    gt.LapTimes.SetLength(21);
    gt.LapTimes[0].TrackStatus = QStringLiteral("U");
    for (int32_t lap = 1; lap <= 20; ++lap) {
      gt.LapTimes[lap].LapTime = (90000 + lap) * kScale;
      gt.LapTimes[lap].TrackStatus = lap == 5 ? QStringLiteral("Y") : QStringLiteral("G");
    }
    gt.LapTimes[13].LapStatus = QStringLiteral("P");
    gt.Stints.SetLength(2);
    gt.Stints[0].DriverName = QStringLiteral("A");
    gt.Stints[0].EndLap = 13;
    gt.Stints[0].EndTime = 1180000 * kScale;
    gt.Stints[1].DriverName = QStringLiteral("B");
    gt.Stints[1].StartLap = 14;
    gt.Stints[1].StartTime = 1200000 * kScale;
    UpdateStintAverages(CurrentSession(), gt);
    TCompetitorInfo& p2 = CurrentSession().LiveCompetitors[1];
    p2.RegNr = QStringLiteral("7");
    p2.ClassName = QStringLiteral("P2");
    p2.Rank = 1;
    p2.LapTimes.SetLength(1);
    p2.Stints.SetLength(1);
    p2.Stints[0].DriverName = QStringLiteral("C");
    UpdateStintAverages(CurrentSession(), p2);
    CompetitorTableChanged(CurrentSession());
  }
  void TearDown() override {
    ResetModelGlobals();
    SetWorkTableProcessId(0);
  }
  static QStringList Rows(StintReportTable& table, const QStringList& fields) {
    QStringList out;
    SqliteStatement st = table.Work().Query(QStringLiteral("ORDER BY rowid"));
    while (st.Step()) {
      QStringList row;
      for (const QString& f : fields)
        row << (st.IsNull(st.ColumnIndex(f)) ? QStringLiteral("-") : st.Text(st.ColumnIndex(f)));
      out << row.join(u'|');
    }
    return out;
  }
};

TEST_F(StintReportRowsTest, LapsAreTheLapsTheStintCountsFromTheStartLapOn) {
  StintReportTable table(CurrentSession(), -1);
  table.Refresh({"45", "7"}, 0);
  // Driver, first lap, laps, green and yellow laps (laps 5 and 6 yellow: 6 follows a yellow lap). A
  // stint from the start (lap 0) has lap 1 as its first.
  EXPECT_EQ(Rows(table, {"Driver", "Lap_IN", "Laps", "GL", "YL"}),
            (QStringList{"A|1|13|11|2", "B|14|7|7|0", "C|1|0|0|0"}));
}

// Each stint's columns beside neighbours that differ: A from 6th to 4th, B from 4th running in the
// car's 2nd place, C (the P2 car's only stint, no lap driven: no place at its start, no fast lap) in
// its car's 1st place; ends and durations in seconds of TimeScale 10 with the session at 1900 s.
TEST_F(StintReportRowsTest, EachColumnHoldsItsOwnValue) {
  CurrentSession().LiveCompetitors[0].Stints[0].StartRank = 6;
  CurrentSession().LiveCompetitors[0].Stints[0].EndRank = 4;
  CurrentSession().LiveCompetitors[0].Stints[1].StartRank = 4;
  StintReportTable table(CurrentSession(), -1);
  table.Refresh({"45", "7"}, 0);
  EXPECT_EQ(Rows(table, {"Car", "Driver", "Lap_IN", "Lap_OUT", "InRank", "OutRank", "Laps", "GL", "YL", "FL",
                         "Elapsed_IN", "Elapsed_OUT", "Duration"}),
            (QStringList{"45|A|1|13|6|4|13|11|2|1|0.0|1180.0|1180.0", "45|B|14|0|4|2|7|7|0|14|1200.0|-|700.0",
                         "7|C|1|0|-|1|0|0|0|-|0.0|-|1900.0"}));
}

TEST_F(StintReportRowsTest, AStintWithoutALapOrAnEndLeavesItsTimesEmpty) {
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Checkered");
  StintReportTable table(CurrentSession(), -1);
  // No time of day of a last passing yet: the running stint has no end of day.
  table.Refresh({"45", "7"}, 0);
  EXPECT_EQ(Rows(table, {"Driver", "TOD_OUT"})[1], "B|-");
  CurrentSession().LiveCompetitors[0].TOD = (11 * kHour + 1800000) * kScale;
  table.Refresh({"45", "7"}, 0);
  const char* fields[] = {"FL", "FLapTime", "Average", "GLapTime", "YLapTime", "TOD_OUT"};
  constexpr double kNone = -1;
  const struct {
    const char* driver;
    double want[6];
  } cases[] = {
      // Pit lap 13 and lap 14 after it are not clean laps.
      {"A", {1, 90.001, 90.007, 90.0067, 90.0055, (1180000.0 + 36000000.0) / 86400000.0}},
      {"B", {14, 90.014, 90.017, 90.0175, kNone, 11.5 / 24.0}},
      {"C", {kNone, kNone, kNone, kNone, kNone, kNone}},
  };
  SqliteStatement st = table.Work().Query(QStringLiteral("ORDER BY rowid"));
  for (const auto& c : cases) {
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Text(st.ColumnIndex("Driver")), c.driver);
    for (int f = 0; f < 6; ++f) {
      const int column = st.ColumnIndex(fields[f]);
      if (c.want[f] == kNone)
        EXPECT_TRUE(st.IsNull(column)) << c.driver << " " << fields[f] << " " << st.Text(column).toStdString();
      else
        EXPECT_NEAR(st.IsNull(column) ? kNone : st.Double(column), c.want[f], 1e-9) << c.driver << " " << fields[f];
    }
  }
}

}  // namespace

// Times of day are the feed's clock (the session's start plus the session time) in one form with
// milliseconds, whatever the stint kept: a date and time, a bare time or the car's elapsed time.
// Time scale 2; the session started at 16:00:18.250 on day 46000.
TEST(StintReport, TimesOfDayAreTheFeedsClockInOneForm) {
  ResetModelGlobals();
  SetWorkTableProcessId(4242);
  constexpr int32_t kScale = 2;
  TSessionInfo& info = CurrentSession().LiveSessionInfo;
  info.TimeScale = kScale;
  info.ElapsedTime = 5 * 3600;
  info.StartTime = int32_t((16 * kHour + 18250) * kScale);
  info.StartDateTime = 46000.0 + (16 * kHour + 18250) / 86400000.0;
  CurrentSession().LiveCompetitors.SetLength(1);
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  car.RegNr = QStringLiteral("22");
  car.Stints.SetLength(3);
  const auto at = [](double hours) { return int32_t(hours * kHour * kScale); };
  // Kept with a date, kept as the car's elapsed time (04:30:24.179), none kept.
  car.Stints[0] = {};
  car.Stints[0].StartTime = 0;
  car.Stints[0].EndTime = at(1.5);
  car.Stints[0].StartTOD = 46000.0 + 8.5 / 24.0;
  car.Stints[0].EndTOD = 46000.0 + 10.0 / 24.0;
  car.Stints[1] = {};
  car.Stints[1].StartTime = at(1.5);
  car.Stints[1].EndTime = at(4.5) + 24179 * kScale;
  car.Stints[1].EndTOD = (4.5 * kHour + 24179) / 86400000.0;
  car.Stints[2] = {};
  car.Stints[2].StartTime = at(4.5) + 24179 * kScale;
  CompetitorTableChanged(CurrentSession());
  StintReportTable table(CurrentSession(), -1);
  table.Refresh({"22"}, 0);
  const QStringList lines = QString::fromUtf8(WorkTableCsv(table.Work().Table())).split(QStringLiteral("\r\n"));
  ASSERT_GE(lines.size(), 4);
  QStringList times;
  for (int k = 1; k <= 3; ++k) times << lines[k].section(u',', 2, 3);
  EXPECT_EQ(times, (QStringList{"16:00:18.250,17:30:18.250", "17:30:18.250,20:30:42.429", "20:30:42.429,"}));
  ResetModelGlobals();
  SetWorkTableProcessId(0);
}
