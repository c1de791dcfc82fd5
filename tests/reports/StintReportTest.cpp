#include <gtest/gtest.h>

#include "model/Globals.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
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

TEST(StintReport, RowsPerStintEvenFromOneLap) {
  ResetModelGlobals();
  SetWorkTableProcessId(4242);
  LiveSessionInfo.TimeScale = 1;
  LiveSessionInfo.ElapsedTime = 9 * 3600;
  LiveSessionInfo.StartTime = 10 * kHour;
  LiveCompetitors.SetLength(2);
  LiveCompetitors[0].RegNr = QStringLiteral("45");
  LiveCompetitors[0].ClassName = QStringLiteral("GT");
  LiveCompetitors[0].Rank = 3;
  LiveCompetitors[0].Laps = 200;
  LiveCompetitors[0].Stints.SetLength(3);
  LiveCompetitors[0].Stints[0] = Stint("A", 0, 2, 1);
  LiveCompetitors[0].Stints[1] = Stint("B", 2, 4, 60);
  LiveCompetitors[0].Stints[2] = Stint("C", 4, 0, 60);  // inserted from the same lap, running
  LiveCompetitors[1].RegNr = QStringLiteral("E1");
  LiveCompetitors[1].ClassName = QStringLiteral("GT");
  CompetitorTableChanged();
  EXPECT_EQ(StintReportCars(QString(), false, true), QStringList{"45"});
  TeamCars = QStringLiteral("45,7");
  EXPECT_EQ(StintReportCars(QString(), true, false), (QStringList{"45", "7"}));

  StintReportTable table(-1);
  table.Refresh({"45", "7"}, 6 * kHour);
  EXPECT_EQ(table.Work().Name(), "4242_DriveTimes");
  EXPECT_EQ(table.Work().RecordCount(), 3);
  SqliteStatement st = table.Work().Query(QStringLiteral("ORDER BY rowid"));
  QStringList out;
  while (st.Step())
    out << st.Text(st.ColumnIndex("Driver")) + u'|' + st.Text(st.ColumnIndex("OutRank")) + u'|' +
               st.Text(st.ColumnIndex("Laps")) + u'|' + st.Text(st.ColumnIndex("Duration"));
  // Ended stints without an end lap show no laps; the running one counts to the car's lap.
  EXPECT_EQ(out, (QStringList{"A|||7200.0", "B|||7200.0", "C|3|140|18000.0"}));
  // The start time of day was worked out and kept in the model.
  EXPECT_DOUBLE_EQ(LiveCompetitors[0].Stints[1].StartTOD, 12.0 / 24.0);
  ResetModelGlobals();
  CompetitorTableChanged();
  SetWorkTableProcessId(0);
}

}  // namespace
