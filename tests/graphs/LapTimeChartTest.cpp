/*
 * Drives lap time charts through a ChartFixture: each test fills a field of cars, ticks menu
 * items, refreshes the chart, then reads titles, axes and points back from the chart model. Laps
 * come either from the session held in memory or, with mnuByDriver ticked, from rows of a
 * SessionLog table reached through the global SessionDb(). Menu ticks, limits and session values
 * stay set between refreshes, so the steps inside a test depend on their order, and a later step
 * has to undo what an earlier one switched on.
 */
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"

using namespace chart;
using testsupport::ChartFixture;

namespace {

// A session log in memory, bound to SessionDb().SessionLogTable for the test's life.
class SessionLog {
 public:
  // The table must exist in the in-memory database before a SqliteTable is made on it. SessionDb()
  // then receives a plain pointer, while ownership stays with this object.
  SessionLog() : db(QStringLiteral(":memory:")) {
    db.Exec(
        QStringLiteral("CREATE TABLE SessionLog (Number TEXT, Driver TEXT, Laps INTEGER, LapTime INTEGER, "
                       "ElapsedTime INTEGER, TOD INTEGER, TrackStatus TEXT, LapStatus TEXT, GapOnTrack INTEGER)"));
    table = std::make_unique<SqliteTable>(db, QStringLiteral("SessionLog"));
    SessionDb().SessionLogTable = table.get();
  }
  // Runs before the members are destroyed. Without it the global pointer would outlive the table
  // and dangle into whatever test runs next.
  ~SessionLog() { SessionDb().SessionLogTable = nullptr; }
  // Stores the time unscaled, so a caller must pass it already multiplied by the session's
  // TimeScale. Leaving out tod gives a time of day of 10:00:00 plus 100 s per lap; an empty but
  // non-null string is stored as it is, which makes a lap without a usable time of day.
  void Add(const QString& car, const QString& driver, int lap, int64_t time, QString tod = QString()) {
    SqliteRow row;
    table->Insert(
        {{QStringLiteral("Number"), car},
         {QStringLiteral("Driver"), driver},
         {QStringLiteral("Laps"), lap},
         {QStringLiteral("LapTime"), time},
         {QStringLiteral("ElapsedTime"), int64_t(lap) * 100000},
         {QStringLiteral("TOD"), tod.isNull() ? SqliteValue(int64_t(36000000 + lap * 100000)) : SqliteValue(tod)},
         {QStringLiteral("TrackStatus"), QStringLiteral("G")},
         {QStringLiteral("LapStatus"), QStringLiteral("T")},
         {QStringLiteral("GapOnTrack"), 5000}});
  }
  // Declared before the table so that it is destroyed after it: the table was built on this
  // connection.
  SqliteDatabase db;
  std::unique_ptr<SqliteTable> table;
};

}  // namespace

// One field of four laps goes through several refreshes, so each block sees the ticks and limits
// left by the one before.
TEST(LapTimeChart, MemoryPointsColoursAndRules) {
  ChartFixture f;
  CurrentSession().LiveSessionInfo.TimeScale = 2;  // stored times are ms x 2
  const int32_t car = f.AddCar(QStringLiteral("5"), {200000, 180000, 190000, 300000});
  // The status written out as a word has to colour the point just as the short "Y" of lap 3 counts
  // as yellow.
  f.field.Lap(car, 2).TrackStatus = QStringLiteral("Yellow");
  f.field.Lap(car, 3).LapStatus = QStringLiteral("P");
  f.field.Lap(car, 3).TrackStatus = QStringLiteral("Y");
  f.field.Lap(car, 4).GapOnTrack = 2000;  // exactly the tow threshold
  f.field.Lap(car, 1).GapOnTrack = 0;
  CurrentSettings().TowThreshold = 2000;
  f.Custom({QStringLiteral("5")});
  f.graph.Menu.SetChecked(QStringLiteral("mnuYellowLaps"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuPitStops"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Lap Times (s)"));
  EXPECT_EQ(f.graph.Chart.Left.Title, QStringLiteral("Lap Time (s)"));
  EXPECT_EQ(f.graph.Chart.Bottom.Title, QStringLiteral("Lap"));
  // Stored times are divided by the scale of 2: 200000 becomes 100.000 s and 300000 becomes
  // 150.000 s.
  EXPECT_EQ(f.Points(0), (QStringList{"1:100.000", "2:90.000", "3:95.000", "4:150.000"}));
  const auto& pts = f.graph.Chart.Series[0].Points;
  EXPECT_EQ(pts[0].Color, kSeriesColor);
  EXPECT_EQ(pts[1].Color, clYellow);
  EXPECT_EQ(pts[2].Color, clRed);  // a pit lap under yellow is red
  EXPECT_EQ(pts[3].Label, QStringLiteral("4"));
  // Exclude Tow: a gap equal to the threshold and no gap are left out.
  f.graph.Menu.SetChecked(QStringLiteral("mnuExcludeTow"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(0), (QStringList{"2:90.000", "3:95.000"}));
  // A fixed left axis keeps values equal to its limits.
  f.graph.Menu.SetChecked(QStringLiteral("mnuExcludeTow"), false);
  // With limits of 90 and 100, lap 4 at 150 s falls out, while laps 1 and 2 lie exactly on the
  // limits and stay.
  f.graph.Chart.Left.SetMinMax(90, 100);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(0), (QStringList{"1:100.000", "2:90.000", "3:95.000"}));
  // The axis is still fixed at 90 to 100, so the return of lap 4 comes from this item alone.
  f.graph.Menu.SetChecked(QStringLiteral("mnuIncludeOutOfRange"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(0).size(), 4);
}

// Runs the same four laps through speed, sorting, lap limit and elapsed time in turn.
TEST(LapTimeChart, SpeedsLimitsSortingAndTimeRange) {
  ChartFixture f;
  const int32_t car = f.AddCar(QStringLiteral("7"), {100000, 90000, 95000, 120000});
  (void)car;
  f.Custom({QStringLiteral("7")});
  // Graph Speed without a track length: lap times under the speed titles.
  f.graph.Menu.SetChecked(QStringLiteral("mnuGraphAsSpeed"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Lap Speed (mph)"));
  EXPECT_EQ(f.Points(0).at(0), QStringLiteral("1:100.000"));
  CurrentSession().LiveSessionInfo.TrackLength = 2.5;
  CurrentSession().LiveSessionInfo.Metric = true;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Lap Speed (Kph)"));
  // A 100 s lap is 36 laps an hour; the track length is in miles, so Metric brings in the factor
  // 1.609344, giving about 144.84 km/h.
  EXPECT_NEAR(f.graph.Chart.Series[0].Points[0].Y, 2.5 * 1.609344 * 36, 1e-9);
  // Sorted speeds: highest first at X 0.
  f.graph.Menu.SetChecked(QStringLiteral("mnuSortByLapTimes"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Lap Speed (Kph) (Sorted)"));
  EXPECT_DOUBLE_EQ(f.graph.Chart.Series[0].Points[0].X, 0);
  // The best lap, 90 s, is 40 laps an hour, about 160.93 km/h.
  EXPECT_NEAR(f.graph.Chart.Series[0].Points[0].Y, 2.5 * 1.609344 * 40, 1e-9);
  // Sorted times with Max Laps: best first, bottom axis 0 .. limit, the latest 3 laps only.
  f.graph.Menu.SetChecked(QStringLiteral("mnuGraphAsSpeed"), false);
  f.graph.Menu.SetChecked(QStringLiteral("mnuMaxLaps"), true);
  f.graph.MaxLapsToGraph = 3;
  f.graph.RefreshChart(sender::Timer);
  // The limit is applied before the sort: lap 1 at 100 s is already gone, otherwise it would stand
  // third in place of 120 s.
  EXPECT_EQ(f.Points(0), (QStringList{"0:90.000", "1:95.000", "2:120.000"}));
  EXPECT_DOUBLE_EQ(f.graph.Chart.Bottom.Maximum, 3);
  EXPECT_FALSE(f.graph.Chart.Bottom.MaximumIsAutomatic());
  // A negative limit draws nothing from memory.
  f.graph.MaxLapsToGraph = -1;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_TRUE(f.graph.Chart.Series[0].Points.empty());
  // Elapsed time with a range of 14:00 to 15:00 and a start at 13:30: 30 to 90 minutes.
  f.graph.MaxLapsToGraph = 0;
  f.graph.Menu.SetChecked(QStringLiteral("mnuSortByLapTimes"), false);
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsElapsedTime"), true);
  CurrentSession().LiveSessionInfo.StartTime = 13 * 3600000 + 1800000;
  // The range is in seconds of the day, while StartTime above is in milliseconds: 50400 s less
  // 48600 s is 1800 s, the 30 minutes expected below.
  f.graph.TimeRangeMin = 14 * 3600;
  f.graph.TimeRangeMax = 15 * 3600;
  f.graph.RefreshChart(sender::Timer);
  // The axis counts in days, so multiplying by 1440 gives minutes.
  EXPECT_NEAR(f.graph.Chart.Bottom.Minimum * 1440, 30, 1e-9);
  EXPECT_NEAR(f.graph.Chart.Bottom.Maximum * 1440, 90, 1e-9);
  EXPECT_EQ(f.graph.Chart.Bottom.Title, QStringLiteral("Elapsed Time"));
  EXPECT_EQ(f.graph.Chart.Series[0].Points[0].Label, QStringLiteral("1:40"));
  EXPECT_TRUE(f.graph.Chart.Series[0].XDateTime);
}

// Speeds of stored times at TimeScale 3: 300000 is 100 s, 90 mph on a 2.5-mile lap.
TEST(LapTimeChart, SpeedsAtAnotherTimeScale) {
  ChartFixture f;
  CurrentSession().LiveSessionInfo.TimeScale = 3;
  f.AddCar(QStringLiteral("7"), {300000, 270000});
  f.Custom({QStringLiteral("7")});
  CurrentSession().LiveSessionInfo.TrackLength = 2.5;
  f.graph.Menu.SetChecked(QStringLiteral("mnuGraphAsSpeed"), true);
  f.graph.RefreshChart(sender::Timer);
  // Both sizes are asserted first, because the indexing below would otherwise read past the end on
  // a failure.
  ASSERT_EQ(f.graph.Chart.Series.size(), 1u);
  ASSERT_EQ(f.graph.Chart.Series[0].Points.size(), 2u);
  EXPECT_NEAR(f.graph.Chart.Series[0].Points[0].Y, 90.0, 1e-9);
  // 270000 at scale 3 is 90 s, 40 laps an hour over 2.5 miles.
  EXPECT_NEAR(f.graph.Chart.Series[0].Points[1].Y, 100.0, 1e-9);
}

// X counts laps since the last stop. A pit lap closes its own stint, so it still carries the full
// count and the lap after it restarts at 1.
TEST(LapTimeChart, LapsSincePit) {
  ChartFixture f;
  std::vector<int64_t> laps(27, 100000);
  const int32_t car = f.AddCar(QStringLiteral("9"), laps);
  f.field.Lap(car, 10).LapStatus = QStringLiteral("P");
  f.field.Lap(car, 25).LapStatus = QStringLiteral("P");
  f.Custom({QStringLiteral("9")});
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsLSP"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.Chart.Title, QStringLiteral("Lap Times (s) (vs LSP)"));
  const ChartSeries& s = f.graph.Chart.Series.at(0);
  EXPECT_EQ(s.Kind, SeriesKind::Point);
  EXPECT_TRUE(s.LineVisible);
  ASSERT_EQ(s.Points.size(), 27u);
  EXPECT_DOUBLE_EQ(s.Points[9].X, 10);   // lap 10
  EXPECT_DOUBLE_EQ(s.Points[10].X, 1);   // lap 11
  // Lap 25 is itself a pit lap and counts from the stop on lap 10: 25 - 10 = 15.
  EXPECT_DOUBLE_EQ(s.Points[24].X, 15);  // lap 25
  EXPECT_DOUBLE_EQ(s.Points[25].X, 1);   // lap 26
  // Only X restarts; the label keeps the real lap number.
  EXPECT_EQ(s.Points[25].Label, QStringLiteral("26"));
}

TEST(LapTimeChart, ByDriverKeepsEachDriversLatestLapsWithBoundParameters) {
  ChartFixture f;
  f.AddCar(QStringLiteral("5"), {100000});
  // Spliced into the query text, this number would close its quotes and match every row. As a
  // bound parameter it is merely a number that no row has.
  f.AddCar(QStringLiteral("7\") OR (1=1"), {100000});
  SessionLog log;
  for (int lap = 1; lap <= 12; ++lap) log.Add(QStringLiteral("5"), QStringLiteral("Adams"), lap, 100000 + lap);
  for (int lap = 13; lap <= 20; ++lap) log.Add(QStringLiteral("5"), QStringLiteral("Baker"), lap, 200000 + lap);
  log.Add(QStringLiteral("5"), QString(), 21, 100000);  // no driver: not read
  f.Custom({QStringLiteral("5"), QStringLiteral("7\") OR (1=1")});
  f.graph.Menu.SetChecked(QStringLiteral("mnuByDriver"), true);
  // The limit holds for each driver separately. Taken over the whole car, the latest five laps
  // would all be Baker's and Adams would have none.
  f.graph.MaxLapsToGraph = 5;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Titles(), (QStringList{"5-Adams", "5-Baker"}));  // the quoted number finds no rows
  QStringList adams, baker;
  for (const ChartPoint& p : f.graph.Chart.Series[0].Points) adams << p.Label;
  for (const ChartPoint& p : f.graph.Chart.Series[1].Points) baker << p.Label;
  EXPECT_EQ(adams.join(','), QStringLiteral("8,9,10,11,12"));
  EXPECT_EQ(baker.join(','), QStringLiteral("16,17,18,19,20"));
  // Titles stay over refreshes; a lap without a time of day sits at its lap number.
  log.Add(QStringLiteral("5"), QStringLiteral("Baker"), 22, 200000, QStringLiteral(""));
  f.graph.MaxLapsToGraph = 0;
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsTimeOfDay"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Titles(), (QStringList{"5-Adams", "5-Baker"}));
  EXPECT_DOUBLE_EQ(f.graph.Chart.Series[1].Points.back().X, 22);
  // With the limit back at 0, Baker's first point is lap 13 again: 37300000 ms is 10:21:40,
  // plotted as a fraction of a day.
  EXPECT_NEAR(f.graph.Chart.Series[1].Points.front().X, (36000000 + 1300000) / 86400000.0, 1e-12);
}

// At TimeScale 2: the stored 202000 is a lap of 101 s, from memory and from the session log alike.
TEST(LapTimeChart, MemoryAndByDriverAgreeOnTheSamePoints) {
  ChartFixture f;
  CurrentSession().LiveSessionInfo.TimeScale = 2;
  const int32_t car = f.AddCar(QStringLiteral("3"), {202000, 198000, 205000});
  SessionLog log;
  // The log rows take their times from the in-memory laps, so both sources hold the same scaled
  // numbers and a difference can only come from how each is read.
  for (int lap = 1; lap <= 3; ++lap)
    log.Add(QStringLiteral("3"), QStringLiteral("Solo"), lap,
            CurrentSession().LiveCompetitors[car].LapTimes[lap].LapTime);
  f.Custom({QStringLiteral("3")});
  f.graph.RefreshChart(sender::Timer);
  // Kept before the switch to the log, since the next refresh replaces the points.
  const QStringList memory = f.Points(0);
  EXPECT_EQ(memory, (QStringList{"1:101.000", "2:99.000", "3:102.500"}));
  f.graph.Menu.SetChecked(QStringLiteral("mnuByDriver"), true);
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.Points(0), (QStringList{"1:101.000", "2:99.000", "3:102.500"}));
  EXPECT_EQ(f.Points(0), memory);
}
