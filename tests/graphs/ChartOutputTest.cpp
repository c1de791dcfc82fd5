#include <QTemporaryDir>
#include <QTime>
#include <algorithm>
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"

using namespace chart;
using testsupport::ChartFixture;

TEST(ChartOutput, HighlightByPointAndLegend) {
  ChartFixture f;
  f.AddCar(QStringLiteral("5"), std::vector<int64_t>(12, 100000));
  f.AddCar(QStringLiteral("7"), std::vector<int64_t>(12, 101500));
  f.Custom({QStringLiteral("5"), QStringLiteral("7")});
  f.graph.GraphLineWidth = 1;
  f.graph.RefreshChart(sender::Timer);
  f.graph.HighlightSeries(0, 11, false);
  EXPECT_EQ(f.graph.Hint, QStringLiteral("#5 (12,100)"));
  EXPECT_EQ(f.graph.Chart.Series[0].PenWidth, 4);
  EXPECT_EQ(f.graph.Chart.Series[0].PointerSize, 6);
  f.graph.HighlightSeries(1, 0, false);  // resets car 5
  EXPECT_EQ(f.graph.Chart.Series[0].PenWidth, 1);
  EXPECT_EQ(f.graph.HighlightedSeries, QStringLiteral("7"));
  EXPECT_EQ(f.graph.Hint, QStringLiteral("#7 (1,101.5)"));
  f.graph.HighlightSeries(0, 0, true);  // Shift adds car 5
  EXPECT_EQ(f.graph.Chart.Series[1].PenWidth, 4);
  f.graph.HighlightSeries(0, 0, true);  // Shift on a highlighted line returns it to normal
  EXPECT_EQ(f.graph.Chart.Series[0].PenWidth, 1);
  EXPECT_TRUE(f.graph.HighlightedSeries.isEmpty());
  EXPECT_TRUE(f.graph.ClickLegend(1, false, true));
  EXPECT_EQ(f.graph.Hint, QStringLiteral("#7"));
  EXPECT_TRUE(f.graph.PopupIsCarMenu);
}

// Loading its settings leaves the chart's hint waiting, unseen; a highlighted line shows its own,
// and un-highlighting hides it again.
TEST(ChartOutput, TheHintWaitsUntilALineIsHighlighted) {
  ChartFixture f;
  f.AddCar(QStringLiteral("5"), std::vector<int64_t>(4, 100000));
  f.Custom({QStringLiteral("5")});
  QTemporaryDir dir;
  IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
  f.graph.LoadSettings(ini, QStringLiteral("Graph"), dir.path() + u'/');
  EXPECT_EQ(f.graph.Hint, QStringLiteral("Select Line to highlight."));
  EXPECT_FALSE(f.graph.ShowHint);
  f.graph.RefreshChart(sender::Timer);
  f.graph.HighlightSeries(0, 1, false);
  EXPECT_EQ(f.graph.Hint, QStringLiteral("#5 (2,100)"));
  EXPECT_TRUE(f.graph.ShowHint);
  f.graph.HighlightSeries(0, 1, true);
  EXPECT_FALSE(f.graph.ShowHint);
}

// The tyre channels sit one submenu below "Tire Temperatures" and "Tire Pressures"; a click only
// marks them, and the mark is kept in the settings.
TEST(ChartOutput, TyreChannelItemsOnlyCarryTheirMark) {
  ChartFixture f;
  const struct {
    const char* menu;
    QStringList items;
  } menus[] = {{"mnuTelemTireTemperatures", {"FLT", "FRT", "RLT", "RRT"}},
               {"mnuTelemTirePressures", {"FLP", "FRP", "RLP", "RRP"}}};
  for (const auto& m : menus) {
    const ChartMenuItem* menu = f.graph.Menu.Find(QLatin1String(m.menu));
    ASSERT_NE(menu, nullptr) << m.menu;
    EXPECT_EQ(menu->Kind, MenuKind::Submenu) << m.menu;
    EXPECT_EQ(menu->Parent, QStringLiteral("mnuTelemetryChannels")) << m.menu;
    QStringList captions;
    for (const ChartMenuItem* item : f.graph.Menu.Children(QLatin1String(m.menu))) {
      captions << item->Caption;
      EXPECT_TRUE(item->AutoCheck) << item->Caption.toStdString();
    }
    EXPECT_EQ(captions, m.items) << m.menu;
  }
  const QString caption = f.graph.Caption;
  f.graph.ClickItem(QStringLiteral("mnuTelemRLP"));
  EXPECT_TRUE(f.graph.Menu.Checked(QStringLiteral("mnuTelemRLP")));
  EXPECT_EQ(f.graph.Caption, caption);
  QTemporaryDir dir;
  IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
  f.graph.Menu.SaveStates(ini, QStringLiteral("Graph"));
  ChartMenu again;
  again.LoadStates(ini, QStringLiteral("Graph"));
  EXPECT_TRUE(again.Checked(QStringLiteral("mnuTelemRLP")));
  EXPECT_FALSE(again.Checked(QStringLiteral("mnuTelemFLT")));
}

// A settings file is anyone's: its widths, sizes and counts stay within what the chart draws and a
// template keeps (a width of 2147483647 once made a highlighted line's width overflow).
TEST(ChartOutput, SavedSettingsOutOfRangeAreBounded) {
  const struct {
    const char* width;
    const char* size;
    const char* laps;
    const char* telemLaps;
    const char* duration;
    int wantWidth, wantSize, wantLaps, wantTelemLaps;
    double wantDuration;
  } cases[] = {
      {"2147483647", "2147483647", "2147483647", "2147483647", "1e308", 25, 50, 100000, 1000, 300000},
      {"-2147483648", "-7", "-2147483648", "0", "nan", 0, 0, 0, 1, 300000},
      {"3", "5", "40", "4", "120000", 3, 5, 40, 4, 120000},
  };
  for (const auto& c : cases) {
    ChartFixture f;
    f.AddCar(QStringLiteral("5"), std::vector<int64_t>(4, 100000));
    f.Custom({QStringLiteral("5")});
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("settings.ini")));
    ini.WriteString(QStringLiteral("Graph"), QStringLiteral("GraphLineWidth"), QLatin1String(c.width));
    ini.WriteString(QStringLiteral("Graph"), QStringLiteral("GraphPointSize"), QLatin1String(c.size));
    ini.WriteString(QStringLiteral("Graph"), QStringLiteral("MaxLapsToGraph"), QLatin1String(c.laps));
    ini.WriteString(QStringLiteral("Telemetry"), QStringLiteral("TelemLaps"), QLatin1String(c.telemLaps));
    ini.WriteString(QStringLiteral("Telemetry"), QStringLiteral("DisplayDuration"), QLatin1String(c.duration));
    f.graph.LoadSettings(ini, QStringLiteral("Graph"), dir.path() + u'/');
    EXPECT_EQ(f.graph.GraphLineWidth, c.wantWidth) << c.width;
    EXPECT_EQ(f.graph.GraphPointSize, c.wantSize) << c.size;
    EXPECT_EQ(f.graph.MaxLapsToGraph, c.wantLaps) << c.laps;
    EXPECT_EQ(f.graph.TelemLaps, c.wantTelemLaps) << c.telemLaps;
    EXPECT_EQ(f.graph.DisplayDuration, c.wantDuration) << c.duration;
    f.graph.RefreshChart(sender::Timer);
    ASSERT_EQ(f.graph.Chart.Series.size(), 1u);
    f.graph.HighlightSeries(0, 0, false);
    EXPECT_EQ(f.graph.Chart.Series[0].PenWidth, 4 * c.wantWidth) << c.width;
    EXPECT_EQ(f.graph.Chart.Series[0].PointerSize, 2 * c.wantSize) << c.size;
  }
}

TEST(ChartOutput, DataTableRowsPerLap) {
  ChartFixture f;
  f.AddCar(QStringLiteral("5"), std::vector<int64_t>(10, 100000));
  f.AddCar(QStringLiteral("7"), std::vector<int64_t>(12, 101500));
  f.Custom({QStringLiteral("5"), QStringLiteral("7")});
  f.graph.RefreshChart(sender::Timer);
  QString want = QStringLiteral("#\t\"5\"\t\"7\"\t\r");
  for (int lap = 1; lap <= 12; ++lap)
    want += QString::number(lap) + (lap <= 10 ? QStringLiteral("\t100.000") : QStringLiteral("\t ")) +
            QStringLiteral("\t101.500\t\r");
  EXPECT_EQ(f.graph.DataTableText(), want);
  const QString csv = f.graph.DataTableCsv();
  EXPECT_TRUE(csv.startsWith(QStringLiteral("#,\"5\",\"7\",\n1,100.000,101.500,\n")));
  EXPECT_TRUE(csv.endsWith(QStringLiteral("12, ,101.500,\n")));
  // On a time axis each point has the row of its time: car 7, slower by 1.5 s a lap, ends its laps
  // later each time, so no row holds both cars, and the rows run in time.
  f.graph.Menu.SetChecked(QStringLiteral("mnuvsTimeOfDay"), true);
  f.graph.RefreshChart(sender::Timer);
  const QStringList rows = f.graph.DataTableText().split(QLatin1Char('\r'), Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 23);
  QStringList times;
  for (qsizetype r = 1; r < rows.size(); ++r) {
    const QStringList cells = rows[r].split(u'\t');
    ASSERT_EQ(cells.size(), 4) << rows[r].toStdString();
    EXPECT_NE(cells[1] == u" ", cells[2] == u" ") << rows[r].toStdString();
    times << cells[0];
  }
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << times.join(u' ').toStdString();
  // Car 5's laps end 100 s apart, car 7's 101.5 s: the second and fourth rows.
  EXPECT_EQ(rows[1].section(u'\t', 1), QStringLiteral("100.000\t \t"));
  EXPECT_EQ(rows[2].section(u'\t', 1), QStringLiteral(" \t101.500\t"));
  EXPECT_EQ(QTime::fromString(rows[2].section(u'\t', 0, 0), QStringLiteral("h:mm:ss.zzz"))
                .msecsTo(QTime::fromString(rows[4].section(u'\t', 0, 0), QStringLiteral("h:mm:ss.zzz"))),
            101500);
}

// A lap axis whose series have several points a lap (the lines of a lap, two laps on one leader
// lap): every point has its row, in the order of the points, beside the other series' points at
// the same lap.
TEST(ChartOutput, DataTableKeepsEveryPointOfALapAxis) {
  ChartFixture f;
  f.AddCar(QStringLiteral("5"), std::vector<int64_t>(3, 100000));
  f.AddCar(QStringLiteral("7"), std::vector<int64_t>(3, 101500));
  f.Custom({QStringLiteral("5"), QStringLiteral("7")});
  f.graph.RefreshChart(sender::Timer);
  ASSERT_EQ(f.graph.Chart.Series.size(), 2u);
  ChartSeries& five = f.graph.Chart.Series[0];
  ChartSeries& seven = f.graph.Chart.Series[1];
  five.Points.clear();
  seven.Points.clear();
  for (const auto& [x, y] : {std::pair{1.0, 4.0}, {1.0, 3.0}, {1.25, 2.0}, {1.5, 1.0}, {2.0, 5.0}}) five.Add(x, y);
  for (const auto& [x, y] : {std::pair{1.0, 9.0}, {1.5, 8.0}, {2.0, 7.0}, {2.0, 6.0}}) seven.Add(x, y);
  ScopedDecimalSeparator dot{u'.'};
  const QString want = QStringLiteral(
      "#,\"5\",\"7\",\n"
      "1,4.000,9.000,\n"
      "1,3.000, ,\n"
      "1.25,2.000, ,\n"
      "1.5,1.000,8.000,\n"
      "2,5.000,7.000,\n"
      "2, ,6.000,\n");
  EXPECT_EQ(f.graph.DataTableCsv(), want);
  const QStringList rows = f.graph.DataTableText().split(QLatin1Char('\r'), Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 7);
  EXPECT_EQ(rows[2], QStringLiteral("1\t3.000\t \t"));
}

TEST(ChartOutput, FixedValueText) {
  const struct {
    double value;
    int digits;
    const char* want;
  } cases[] = {
      {101.23456789, 3, "101.235"},  {1493.618, 3, "1493.618"},  // a lap of over 1000 s keeps its milliseconds
      {86399.9995, 4, "86399.9995"}, {1.23456789, 8, "1.23456789"},
      {-2.5, 1, "-2.500"},  // never fewer than the milliseconds
      {4093.618, 0, "4093.618"},
  };
  for (const auto& c : cases) EXPECT_EQ(FixedValueText(c.value, c.digits), QString::fromLatin1(c.want)) << c.value;
}

TEST(ChartOutput, CsvOfLongLapsAtATimeScaleKeepsTheMilliseconds) {
  ChartFixture f;
  CurrentSession().LiveSessionInfo.TimeScale = CurrentSession().DisplaySessionInfo.TimeScale = 10;
  f.AddCar(QStringLiteral("5"), {14936180, 14938880, 14931230});
  f.AddCar(QStringLiteral("7"), {14950010, 14940000, 14944440});
  f.Custom({QStringLiteral("5"), QStringLiteral("7")});
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.DataTableCsv(), QStringLiteral("#,\"5\",\"7\",\n1,1493.618,1495.001,\n2,1493.888,1494.000,\n"
                                                   "3,1493.123,1494.444,\n"));
}

TEST(ChartOutput, HiddenTestItemReadsTheTelemetryTableOrRefreshes) {
  ChartFixture f;
  SqliteDatabase db(QStringLiteral(":memory:"));
  SessionDb().TnSDatabase = &db;
  struct Unset {
    ~Unset() { SessionDb().TnSDatabase = nullptr; }
  } unset;
  // No such table: an empty series with its title.
  f.graph.TestItem();
  ASSERT_EQ(f.Titles(), QStringList{"Telemetry Test"});
  EXPECT_TRUE(f.graph.Chart.Series[0].Points.empty());
  db.Exec(QStringLiteral("CREATE TABLE Telemetry (TOD TEXT, LapDistance REAL)"));
  db.Exec(QStringLiteral("INSERT INTO Telemetry VALUES ('10:00:01', 120.5), ('10:00:02', 310.25)"));
  f.graph.Chart.Series.clear();
  f.graph.TestItem();
  EXPECT_EQ(f.Points(0), (QStringList{"0:120.500", "1:310.250"}));
  EXPECT_EQ(f.graph.Chart.Series[0].Points[1].Label, QStringLiteral("10:00:02"));
  // With series the pass reads the cars again.
  const int32_t car = f.AddCar(QStringLiteral("5"), {100000, 99000});
  f.Custom({QStringLiteral("5")});
  f.graph.RefreshChart(sender::Timer);
  f.field.Lap(car, 2).LapTime = 98000;
  f.graph.TestItem();
  EXPECT_EQ(f.Titles(), QStringList{"5"});
  EXPECT_EQ(f.Points(0).value(1), QStringLiteral("2:98.000"));
}
