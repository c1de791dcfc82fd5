#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/CrossingLogDb.h"
#include "model/GridSettings.h"
#include "utils/ProgramLocation.h"
#include "views/ViewsFixture.h"
#include "views/core/LineChartEngine.h"

using testsupport::CrossingLogDb;
using testsupport::ViewField;

namespace {

// Lines SF (the lap start), T2 and T3 on the track, and the lap end line "FL" standing for SF.
void ThreeLines(bool withLapEnd = false) {
  CurrentSession().TrackData.TimeLines.SetLength(0);
  const auto add = [](const char* name, const char* trackLine, double position) {
    TTimeLine line;
    line.Name = QString::fromLatin1(name);
    line.TrackLine = QString::fromLatin1(trackLine);
    line.Position = position;
    CurrentSession().TrackData.TimeLines.Append(line);
  };
  add("SF", "SF", 0);
  add("T2", "T2", 1000);
  add("T3", "T3", 2000);
  if (withLapEnd) {
    add("FL", "SF", 3600);
    add("X9", "X9", -1);
  }
  CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
  CurrentSession().TrackData.LapStartLineIndex = 0;
}

LineCrossingRow Row(const QString& line, const QString& number, int64_t elapsed, int32_t lap, int32_t leaderLap = -1,
                    const QString& status = QStringLiteral("G"), const QString& crossing = QStringLiteral("T")) {
  LineCrossingRow row;
  row.TimeLine = line;
  row.Number = number;
  row.ElapsedTime = elapsed;
  row.TOD = 36000000 + elapsed;
  row.Lap = lap;
  row.LeaderLap = leaderLap;
  row.TrackStatus = status;
  row.CrossingStatus = crossing;
  return row;
}

// Every stored line of LapDetails as "lap/line: cell cell ...".
QString Dump(const LineChartEngine& chart) {
  QStringList out;
  const int32_t n = chart.LineCount();
  for (int32_t c = 1; c < chart.ColCount(); ++c) {
    QStringList cells;
    for (int32_t r = 2; r < chart.RowCount(); ++r)
      if (!chart.CellText(c, r).isEmpty()) cells << chart.CellText(c, r);
    if (!cells.isEmpty())
      out << QString::number((c - 1) / n) + u'/' + chart.CellText(c, 1) + u':' + u' ' + cells.join(u' ');
  }
  return out.join(u'\n');
}

struct Chart {
  LineChartEngine engine{CurrentSession()};
  double clock = 46000.5;
  Chart() {
    engine.Now = [this] { return clock; };
  }
};

void AddLog(CrossingLogDb& db, const LineCrossingRow& row, bool leaderLapNull = false) {
  SqliteRow values{{QStringLiteral("Number"), row.Number},
                   {QStringLiteral("TimeLine"), row.TimeLine},
                   {QStringLiteral("ElapsedTime"), row.ElapsedTime},
                   {QStringLiteral("TOD"), row.TOD},
                   {QStringLiteral("Lap"), row.Lap},
                   {QStringLiteral("TrackStatus"), row.TrackStatus},
                   {QStringLiteral("CrossingStatus"), row.CrossingStatus}};
  if (!leaderLapNull) values.push_back({QStringLiteral("LeaderLap"), row.LeaderLap});
  db.Table().Insert(values);
}

}  // namespace

TEST(LineChartPlacement, PlacesEachCrossingInItsLapAndLineColumn) {
  struct Case {
    const char* name;
    QString runType;
    std::vector<LineCrossingRow> rows;
    QString dump;
  };
  const std::vector<Case> cases = {
      {"pit line P2 counts as T2",
       "R",
       {Row("T2", "1", 30000, 1, 1), Row("P2", "2", 31000, 1, 1, "G", "P")},
       "1/T2: 1 2P"},
      {"unknown line, safety car and emergency vehicle ignored",
       "R",
       {Row("Q7", "1", 30000, 1, 1), Row("T2", "SC1", 30500, 1, 1), Row("T2", "E2", 30600, 1, 1)},
       ""},
      {"the same time of day twice overwrites",
       "R",
       {Row("T2", "1", 30000, 1, 1), Row("T2", "2", 31000, 1, 1), Row("T2", "1", 30000, 1, 1, "Y")},
       "1/T2: 1Y 2"},
      {"lap 1 in time-of-day order",
       "R",
       {[] {
          LineCrossingRow r = Row("T2", "1", 35000, 1, 1);
          r.TOD = 36031000;
          return r;
        }(),
        [] {
          LineCrossingRow r = Row("T2", "2", 31000, 1, 1);
          r.TOD = 36032000;
          return r;
        }()},
       "1/T2: 1 2"},
      {"lap 2 in session-time order",
       "R",
       {[] {
          LineCrossingRow r = Row("T2", "1", 125000, 2, 2);
          r.TOD = 36131000;
          return r;
        }(),
        [] {
          LineCrossingRow r = Row("T2", "2", 121000, 2, 2);
          r.TOD = 36132000;
          return r;
        }()},
       "2/T2: 2 1"},
      {"a lapped car goes into the previous lap until the leader crossed",
       "R",
       {Row("T2", "1", 120000, 2, 2), Row("SF", "5", 125000, 1, 2), Row("SF", "1", 180000, 2, 3),
        Row("SF", "5", 250000, 2, 3)},
       "1/SF: 5\n2/SF: 1 5\n2/T2: 1"},
      {"a crossing that would move before the first lap entry stays in it",
       "R",
       {Row("SF", "1", 90000, 3, 0), Row("SF", "2", 80000, 2, 0)},
       "0/SF: 2 1"},
      {"practice: every car once per round",
       "P",
       {Row("SF", "1", 90000, 1), Row("SF", "2", 91000, 1), Row("SF", "1", 180000, 2), Row("T2", "2", 200000, 2)},
       "0/SF: 1 2\n1/SF: 1\n0/T2: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewField field(c.runType, 10);
    for (const char* nr : {"1", "2", "5"}) field.Car(QString::fromLatin1(nr));
    ThreeLines();
    Chart chart;
    for (const LineCrossingRow& row : c.rows) chart.engine.Place(row);
    QString dump = Dump(chart.engine);
    // Columns run lap by lap; sort the lines for a stable reading.
    QStringList lines = dump.split(u'\n', Qt::SkipEmptyParts);
    QStringList expected = c.dump.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines.join(u'\n'), expected.join(u'\n'));
  }
}

TEST(LineChartPlacement, LapEntriesAreAddedWheneverNeededAndKeepTheirStamp) {
  ViewField field(QStringLiteral("P"));
  field.Car(QStringLiteral("1"));
  ThreeLines();
  Chart chart;  // the clock stands still, as in a replay at full speed
  for (int lap = 1; lap <= 3; ++lap) chart.engine.Place(Row("SF", "1", lap * 90000, lap));
  ASSERT_EQ(CurrentSession().LapDetails.Length(), 3);
  EXPECT_EQ(Dump(chart.engine), u"0/SF: 1\n1/SF: 1\n2/SF: 1");
  EXPECT_DOUBLE_EQ(chart.engine.Created(2), 46000.5);
  EXPECT_EQ(field[0].LineChartColumn, 6);
}

// A line added to the layout after a round was made: that round has no place for it. The caption
// says so and the crossing is kept in its round all the same.
TEST(LineChartPlacement, ALineTheRoundDoesNotHoldIsAnAccessErrorInTheCaption) {
  ViewField field(QStringLiteral("P"));
  field.Car(QStringLiteral("1"));
  ThreeLines();
  Chart chart;
  chart.engine.Place(Row("SF", "1", 90000, 1));
  chart.engine.Place(Row("T2", "1", 120000, 1));
  EXPECT_EQ(chart.engine.Caption, u"Line Chart");
  TTimeLine added;
  added.Name = added.TrackLine = QStringLiteral("T4");
  added.Position = 3000;
  CurrentSession().TrackData.TimeLines.Append(added);
  EXPECT_TRUE(chart.engine.Place(Row("T4", "1", 150000, 1)));
  EXPECT_EQ(chart.engine.Caption, u"Access Error");
  QStringList lines = Dump(chart.engine).split(u'\n');
  lines.sort();
  EXPECT_EQ(lines, (QStringList{"0/SF: 1", "0/T2: 1", "0/T4: 1"}));
}

TEST(LineChartPlacement, HiddenColumnsTitlesAndIndex) {
  ViewField field(QStringLiteral("R"), 10);
  field.Car(QStringLiteral("1"));
  ThreeLines(true);
  Chart chart;
  chart.engine.Place(Row("SF", "1", 900000, 1, 0));
  EXPECT_FALSE(chart.engine.ColumnHidden(1));
  EXPECT_TRUE(chart.engine.ColumnHidden(4));  // the lap end line
  EXPECT_TRUE(chart.engine.ColumnHidden(5));  // made on the fly, no distance
  EXPECT_TRUE(chart.engine.ColumnHidden(9));
  EXPECT_EQ(chart.engine.CellText(1, 0), u"1 L (1:01:30.0000)");  // 36 900 000 ms at TimeScale 10
  EXPECT_EQ(chart.engine.IndexText(0, 1), u"  1");
  EXPECT_EQ(chart.engine.IndexText(1, 1), u"01:01:30");
  EXPECT_EQ(chart.engine.IndexText(0, 0), u"LAP");
  EXPECT_EQ(chart.engine.CellText(0, 2), u"1");
  EXPECT_EQ(chart.engine.LapColumn(1), 1);
  EXPECT_EQ(chart.engine.LapColumn(7), chart.engine.ColCount());
}

TEST(LineChartLog, ReadsTheScriptedRaceOnceAndOnlyOnce) {
  ViewField field(QStringLiteral("R"));
  for (const char* nr : {"1", "2", "3", "4", "5"}) field.Car(QString::fromLatin1(nr));
  field.Track({"1", "2", "3", "4", "5"});
  ThreeLines();
  CrossingLogDb db;
  // Cars 1-4 lap in 90 s, one second apart; car 5 in 150 s. Car 3 takes the pit lane past T2 on
  // lap 2; the lap 2 finish is under red.
  std::vector<LineCrossingRow> rows;
  const char* names[] = {"SF", "T2", "T3"};
  for (int lap = 1; lap <= 3; ++lap)
    for (int j = 1; j <= 3; ++j)
      for (int car = 1; car <= 5; ++car) {
        const int64_t t =
            car < 5 ? (lap - 1) * 90000 + j * 30000 + (car - 1) * 1000 : (lap - 1) * 150000 + j * 50000 + 4000;
        if (t > 285000) continue;
        const int64_t leaderTime = (lap - 1) * 90000 + j * 30000;
        const int32_t leaderLap = static_cast<int32_t>(t <= leaderTime && car == 1 ? lap : (t - 1) / 90000 + 1);
        const bool pit = car == 3 && lap == 2 && j == 1;
        const bool red = lap == 2 && j == 3;
        rows.push_back(Row(QString::fromLatin1(pit ? "P2" : names[j % 3]), QString::number(car), t, lap, leaderLap,
                           red ? QStringLiteral("R") : QStringLiteral("G"),
                           pit ? QStringLiteral("P") : QStringLiteral("T")));
      }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.TOD < b.TOD; });
  // The log arrives out of order of time; the reading sorts it.
  std::reverse(rows.begin(), rows.end());
  for (const LineCrossingRow& row : rows) AddLog(db, row);
  AddLog(db, Row("T2", "", 1, 1, 1));  // a row without a car number is skipped
  Chart chart;

  // No leader yet: nothing is read.
  const TArrayOfScoreboard order = CurrentSession().RankOrder;
  CurrentSession().RankOrder.SetLength(1);
  EXPECT_EQ(chart.engine.LoadNewCrossings(), 0);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LastLineCrossingIDX, 0);
  CurrentSession().RankOrder = order;

  EXPECT_EQ(chart.engine.LoadNewCrossings(), static_cast<int32_t>(rows.size()));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LastLineCrossingIDX, static_cast<int32_t>(rows.size()) + 1);
  const QString expected = QStringLiteral(
      "1/SF: 1 2 3 4 5\n"
      "1/T2: 1 2 3 4 5\n"
      "1/T3: 1 2 3 4 5\n"
      "2/SF: 1R 2R 3R 4R\n"
      "2/T2: 1 2 3P 4 5\n"
      "2/T3: 1 2 3 4\n"
      "3/SF: 1 2 3 4\n"
      "3/T2: 1 2 3 4\n"
      "3/T3: 1 2 3 4 5-");
  const QString dump = Dump(chart.engine);
  EXPECT_EQ(dump, expected);
  EXPECT_EQ(chart.engine.LoadNewCrossings(), 0);
  EXPECT_EQ(Dump(chart.engine), dump);

  // A full reload gives the same chart.
  chart.engine.FullReload();
  EXPECT_EQ(Dump(chart.engine), dump);
}

TEST(LineChartLog, RedToGreenStartsANewRound) {
  ViewField field(QStringLiteral("P"));
  field.Car(QStringLiteral("1"));
  field.Car(QStringLiteral("2"));
  field.Car(QStringLiteral("3"));
  ThreeLines();
  CrossingLogDb db;
  Chart chart;
  AddLog(db, Row("SF", "1", 90000, 1), true);
  AddLog(db, Row("T2", "2", 95000, 1), true);
  field.Flag(QStringLiteral("R"));
  EXPECT_EQ(chart.engine.LoadNewCrossings(), 2);
  field.Flag(QStringLiteral("G"));
  // Car 3 has crossed nothing yet: without the restart it would join round 0.
  AddLog(db, Row("SF", "3", 99000, 1), true);
  EXPECT_EQ(chart.engine.LoadNewCrossings(), 1);
  EXPECT_EQ(Dump(chart.engine), u"0/SF: 1\n0/T2: 2\n1/SF: 3");
  // A new session reads the whole table again.
  chart.engine.ClearLineChart();
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LastLineCrossingIDX, 3);
  EXPECT_EQ(Dump(chart.engine), u"0/SF: 1 3\n0/T2: 2");
}

TEST(LineChartDrawing, CellColoursMarkersAndDetails) {
  ViewField field(QStringLiteral("R"));
  for (const char* nr : {"12", "7", "9"}) field.Car(QString::fromLatin1(nr), QStringLiteral("GT"));
  ThreeLines();
  Chart chart;
  chart.engine.FormColor = 0xFFFFFF;
  chart.engine.Place(Row("SF", "12", 90000, 2, 1, "Y", "P"));
  chart.engine.Place(Row("SF", "7", 95000, 1, 1, "R"));
  chart.engine.Place(Row("SF", "9", 99000, 1, 1));
  chart.engine.Place(Row("SF", "12", 180000, 3, 2));
  ASSERT_EQ(chart.engine.CellText(1 + 3, 2), u"12YP");
  LineChartCellStyle s = chart.engine.CellStyle(4, 2);
  EXPECT_EQ(s.Text, u"12");
  EXPECT_EQ(s.Brush, 0x00FFFF);
  EXPECT_TRUE(s.PitFrame);
  EXPECT_TRUE(s.Bold);
  ASSERT_EQ(chart.engine.CellText(4, 3), u"7R-");
  s = chart.engine.CellStyle(4, 3);
  EXPECT_EQ(s.Text, u"7");
  EXPECT_EQ(s.Brush, 0x0000FF);
  EXPECT_EQ(s.Font, 0x00FFFF);
  // Lapped on a white class colour: dark grey with a yellow number.
  QTemporaryDir dir;
  const QString savedFolder = DataFolder;
  DataFolder = dir.path() + u'/';
  SetClassColor(CurrentSession(), QStringLiteral("GT"), 0xFFFFFF);
  chart.engine.UseClassColors = true;
  s = chart.engine.CellStyle(4, 4);
  EXPECT_EQ(s.Text, u"9");
  EXPECT_EQ(s.Brush, 0xA9A9A9);
  EXPECT_EQ(s.Font, 0x00FFFF);
  DataFolder = savedFolder;
  s = chart.engine.CellStyle(4, 1);
  EXPECT_EQ(s.Text, u"S/F");
  EXPECT_TRUE(s.Bold);
  EXPECT_EQ(s.Brush, 0x00FFFF);  // the first crossing's status

  // The last car at a line: the car behind is the next lap's first there.
  const LineChartDetails d = chart.engine.Details(4, 4);
  EXPECT_EQ(d.Nr, u"9");
  EXPECT_EQ(d.CarInFront, u"# 7");
  EXPECT_EQ(d.GapBehind, u"-4.000");
  EXPECT_EQ(d.CarBehind, u"# 12");
  EXPECT_EQ(d.GapLead, u"+1:21.000");
  EXPECT_EQ(LineChartEngine::CarOfCell(QStringLiteral("7R-")), u"7");
  EXPECT_TRUE(LineChartEngine::CarOfCell(QStringLiteral("PC1")).isEmpty());
}

TEST(LineChartPlacement, LapIndexNamesALapWhoseFirstLineNobodyCrossed) {
  ViewField field(QStringLiteral("R"), 10);
  field.Car(QStringLiteral("1"));
  ThreeLines();
  Chart chart;
  // Only the second line was crossed on this lap (a feed that joined mid-lap).
  chart.engine.Place(Row("T2", "1", 1000000, 1, 0));
  EXPECT_EQ(chart.engine.IndexText(0, 1), u"  1");
  EXPECT_EQ(chart.engine.IndexText(1, 1), u"01:01:40");
  // A row past the laps has no text and no colour.
  EXPECT_TRUE(chart.engine.IndexText(0, chart.engine.IndexRowCount() - 1).isEmpty());
  EXPECT_EQ(chart.engine.IndexBrush(chart.engine.IndexRowCount() - 1, clWindow), -1);
}

TEST(LineChartPlacement, APracticeRoundIsNamedAfterTheMostLapsDrivenNotTheFirstCarThrough) {
  ViewField field(QStringLiteral("P"), 10);
  field.Car(QStringLiteral("66"));
  field.Car(QStringLiteral("45"));
  ThreeLines();
  Chart chart;
  // Car 66 leads on lap 21 and 22; then it stops in the pits, and car 45, seven laps behind, is the
  // first through the line in the next round, with car 66 following once more in that round.
  chart.engine.Place(Row("SF", "66", 1000000, 21));
  chart.engine.Place(Row("SF", "45", 1100000, 14));
  chart.clock += 1;
  chart.engine.Place(Row("SF", "66", 2000000, 22));
  chart.engine.Place(Row("SF", "45", 2200000, 15));
  chart.clock += 1;
  chart.engine.Place(Row("SF", "45", 3300000, 16));
  chart.engine.Place(Row("SF", "66", 3500000, 23));
  ASSERT_EQ(CurrentSession().LapDetails.Length(), 3);
  const int32_t n = chart.engine.LineCount();
  QStringList titles, index;
  for (int32_t lap = 0; lap < 3; ++lap) {
    titles << chart.engine.CellText(lap * n + 1, 0).section(u' ', 0, 0);
    index << chart.engine.IndexText(0, lap + 1).trimmed();
  }
  EXPECT_EQ(titles.join(u' '), u"21 22 23");
  EXPECT_EQ(index.join(u' '), u"21 22 23");
  EXPECT_EQ(chart.engine.CellText(2 * n + 1, 0), u"23 L (1:05:50.0000)") << "the time of car 66's crossing";

  // In a race the lap stays the first crossing's (the leader's).
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  EXPECT_EQ(chart.engine.CellText(2 * n + 1, 0).section(u' ', 0, 0), u"16");
}
