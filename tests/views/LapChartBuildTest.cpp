// The lap chart's long builds: written in slices between display passes with their progress in
// the caption, equal to a build at once, stopped by closing the window, and missing no lap that
// came meanwhile; and a corrected old lap of a named car redrawn on the next pass.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>

#include "views/LapChartWindow.h"
#include "views/ViewsFixture.h"
#include "views/ViewsShell.h"
#include "views/core/LapChartEngine.h"
#include "widgets/CellTable.h"
#include "widgets/StringGrid.h"

using testsupport::ViewField;
using testsupport::ViewsShell;

namespace {

constexpr int kLaps = 150;

// Laps 0..kLaps of cars 12 and 3 (LMP) and 7 and 44 (GT): the order turns every 9 laps, a yellow
// every 20th lap, car 3 pits every 17th lap, car 44 runs a lap down on its class leader from lap 100.
struct LongRace {
  ViewField field;
  int32_t c12, c3, c7, c44;

  LongRace() {
    c12 = field.Car(QStringLiteral("12"), QStringLiteral("LMP"));
    c3 = field.Car(QStringLiteral("3"), QStringLiteral("LMP"));
    c7 = field.Car(QStringLiteral("7"), QStringLiteral("GT"));
    c44 = field.Car(QStringLiteral("44"), QStringLiteral("GT"));
    for (int lap = 0; lap <= kLaps; ++lap) AddLap(lap);
    for (int32_t car : {c12, c3, c7, c44}) field[car].Laps = kLaps;
    field.Track({"12", "3", "7", "44"});
  }

  void AddLap(int lap) {
    static const char* orders[4][4] = {
        {"12", "3", "7", "44"}, {"3", "12", "44", "7"}, {"12", "7", "3", "44"}, {"7", "12", "3", "44"}};
    auto& lists = CurrentSession().LapPositionLists;
    if (lists.Length() < lap + 1) lists.SetLength(lap + 1);
    auto& list = lists[lap];
    list.SetLength(1);
    int32_t position = 0;
    for (const char* nr : orders[(lap / 9) % 4]) {
      field.Lap(field.Index(QString::fromLatin1(nr)), lap).Rank = ++position;
      TLapInfo info;
      info.Number = QString::fromLatin1(nr);
      info.TrackStatus = lap % 20 == 19 ? QStringLiteral("Y") : QStringLiteral("G");
      list.Append(info);
    }
    for (int32_t car : {c12, c3, c7, c44}) {
      TLapTimes& record = field.Lap(car, lap);
      record.LapStatus = car == c3 && lap % 17 == 16 ? QStringLiteral("P") : QStringLiteral("T");
      record.ClassLeaderLap = car == c44 && lap >= 100 ? lap + 1 : lap;
    }
  }
};

// Every cell of the grid, row by row.
QStringList Cells(const CellTable& grid) {
  QStringList out;
  for (int r = 0; r < grid.RowCount(); ++r) out << grid.Row(r).join(u',');
  return out;
}

// The chart a new engine builds at once from the session as it is now.
QStringList AtOnce() {
  LapChartEngine engine{CurrentSession()};
  CellTable grid(2, 2);
  engine.BuildLapChart(grid);
  return Cells(grid);
}

// Lets the window's slices run until its build is done (a bounded number of turns).
void RunSlices(LapChartWindow& chart) {
  for (int turn = 0; turn < 10000 && chart.Building(); ++turn) QCoreApplication::processEvents();
}

void Open(LapChartWindow& chart) {
  chart.SetSliceTime(std::chrono::nanoseconds(0));  // one column per slice
  chart.show();
  QCoreApplication::processEvents();
  RunSlices(chart);
}

ModelChanges LapsOf(const QList<int32_t>& cars) {
  ModelChanges changes;
  changes.Flags = ModelChange::LapCharts;
  changes.Cars = cars;
  for (const int32_t car : cars) changes.CarFields << CarChange{car, ModelChange::LapCharts};
  return changes;
}

}  // namespace

TEST(LapChartBuild, StepsEqualABuildAtOnce) {
  LongRace race;
  LapChartEngine engine{CurrentSession()};
  CellTable grid(2, 2);
  ASSERT_TRUE(engine.StartBuild(grid));
  std::vector<int> progress;
  while (!engine.BuildColumns(grid, std::chrono::nanoseconds(0))) progress.push_back(engine.Progress());
  EXPECT_EQ(static_cast<int>(progress.size()), kLaps + 1);  // one column a step, the last one ends it
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.front(), 0);
  EXPECT_GE(progress.back(), 99);
  EXPECT_EQ(Cells(grid), AtOnce());
  // Spot checks written by hand: lap 16 (car 3 pits), lap 19 (yellow), lap 120 (car 44 a lap down).
  EXPECT_EQ(grid.Row(0).mid(0, 3).join(u','), u"P,0,1");
  EXPECT_EQ(grid.Col(17).mid(1, 4).join(u' '), u"3P 12 44 7");
  EXPECT_EQ(grid.Col(20).mid(1, 4).join(u' '), u"12Y 7Y 3Y 44Y");
  EXPECT_EQ(grid.Col(121).mid(1, 4).join(u' '), u"3 12 44- 7");
}

TEST(LapChartBuild, TheWindowBuildsInSlicesWithItsProgressInTheCaption) {
  LongRace race;
  ViewsShell shell;
  auto& chart = shell.Window<LapChartWindow>("TfrmLapChart");
  chart.SetSliceTime(std::chrono::nanoseconds(0));
  chart.show();
  ASSERT_TRUE(chart.Building()) << "a long first fill leaves the display pass";
  QStringList captions;
  for (int turn = 0; turn < 10000 && chart.Building(); ++turn) {
    captions << chart.windowTitle();
    QCoreApplication::processEvents();
  }
  ASSERT_FALSE(chart.Building());
  ASSERT_GE(captions.size(), 3);
  EXPECT_EQ(captions.front(), u"Building lap chart\u2026 0 %");
  EXPECT_TRUE(captions.contains(QStringLiteral("Building lap chart\u2026 50 %")))
      << captions.join(u'|').left(300).toStdString();
  EXPECT_TRUE(chart.windowTitle().startsWith(u"Lap Chart [")) << chart.windowTitle().toStdString();
  EXPECT_EQ(Cells(chart.Grid().Table()), AtOnce());
  EXPECT_EQ(chart.Grid().Cells(0, 4), u"4");
}

// A file written while the build is still in slices holds every lap and the places, not the laps
// built so far.
TEST(LapChartBuild, SaveCsvMidBuildWritesTheWholeChart) {
  LongRace race;
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  ViewsShell shell;
  auto& chart = shell.Window<LapChartWindow>("TfrmLapChart");
  chart.SetSliceTime(std::chrono::nanoseconds(0));
  chart.show();
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  ASSERT_TRUE(chart.Building());
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("chart.csv"));
  ASSERT_TRUE(chart.SaveCsvTo(file));
  EXPECT_FALSE(chart.Building());
  EXPECT_EQ(Cells(chart.Grid().Table()), AtOnce());
  EXPECT_EQ(chart.Grid().Cells(0, 4), u"4");
  EXPECT_EQ(chart.Grid().Cells(kLaps + 1, 0), QString::number(kLaps));
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(saved.readAll()).contains(QString::number(kLaps)));
}

TEST(LapChartBuild, LapsArrivingMidBuildAppear) {
  LongRace race;
  ViewsShell shell;
  auto& chart = shell.Window<LapChartWindow>("TfrmLapChart");
  chart.SetSliceTime(std::chrono::nanoseconds(0));
  chart.show();
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  ASSERT_TRUE(chart.Building());
  // Car 12 runs lap 151 while the build is at lap 20 or so, and lap 5's order is corrected behind it.
  race.AddLap(kLaps + 1);
  race.field[race.c12].Laps = kLaps + 1;
  race.field.Track({"12", "3", "7", "44"});
  std::swap(CurrentSession().LapPositionLists[5][1], CurrentSession().LapPositionLists[5][2]);
  std::swap(race.field.Lap(race.c12, 5).Rank, race.field.Lap(race.c3, 5).Rank);
  emit shell.notifier.Changed(LapsOf({race.c12}));
  RunSlices(chart);
  EXPECT_EQ(chart.Grid().Cols(kLaps + 2).mid(0, 2).join(u','), u"151,12");
  EXPECT_EQ(chart.Grid().Cols(6).mid(1, 2).join(u' '), u"3 12");
  EXPECT_EQ(Cells(chart.Grid().Table()), AtOnce());
}

TEST(LapChartBuild, ClosingMidBuildStopsItAndReopeningFinishesIt) {
  LongRace race;
  ViewsShell shell;
  auto& chart = shell.Window<LapChartWindow>("TfrmLapChart");
  chart.SetSliceTime(std::chrono::nanoseconds(0));
  chart.show();
  for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
  ASSERT_TRUE(chart.Building());
  chart.close();
  EXPECT_FALSE(chart.Building());
  EXPECT_FALSE(chart.windowTitle().startsWith(u"Building")) << chart.windowTitle().toStdString();
  const QString last = chart.Grid().Cells(kLaps + 1, 1);
  for (int turn = 0; turn < 200; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(chart.Grid().Cells(kLaps + 1, 1), last) << "no slice runs after the close";
  EXPECT_TRUE(last.isEmpty());
  Open(chart);
  EXPECT_EQ(Cells(chart.Grid().Table()), AtOnce());
}

TEST(LapChartBuild, ACorrectedOldLapOfANamedCarIsRedrawn) {
  // Table: what the correction changes on lap 30 of car 7, and the cell it must show.
  struct Case {
    const char* status;
    int32_t classLeaderLap;
    const char* want;
  };
  const Case cases[] = {{"P", 30, "7P"}, {"T", 31, "7-"}, {"P", 31, "7P-"}, {"T", 30, "7"}};
  LongRace race;
  ViewsShell shell;
  auto& chart = shell.Window<LapChartWindow>("TfrmLapChart");
  Open(chart);
  ASSERT_EQ(chart.Grid().Cells(31, 1), u"7");  // lap 30: 7 leads
  for (const Case& c : cases) {
    TLapTimes& lap = race.field.Lap(race.c7, 30);
    lap.LapStatus = QString::fromLatin1(c.status);
    lap.ClassLeaderLap = c.classLeaderLap;
    emit shell.notifier.Changed(LapsOf({race.c7}));
    RunSlices(chart);
    EXPECT_EQ(chart.Grid().Cells(31, 1), QString::fromLatin1(c.want)) << c.status << ' ' << c.classLeaderLap;
    EXPECT_LE(chart.Engine().ColumnsWritten(), 4) << "the corrected lap and the car's last ones";
  }
}

TEST(LapChartBuild, AnOldLapChangedWithoutItsCarNamedShowsWithinAFewPasses) {
  LongRace race;
  ViewsShell shell;
  auto& chart = shell.Window<LapChartWindow>("TfrmLapChart");
  Open(chart);
  ASSERT_EQ(chart.Grid().Cols(141).mid(1, 2).join(u' '), u"7 12");  // lap 140
  // Lap 140's first two swap places, and the passes name only car 3.
  std::swap(CurrentSession().LapPositionLists[140][1], CurrentSession().LapPositionLists[140][2]);
  std::swap(race.field.Lap(race.c7, 140).Rank, race.field.Lap(race.c12, 140).Rank);
  int passes = 0;
  while (passes < 20 && chart.Grid().Cols(141).mid(1, 2).join(u' ') != u"12 7") {
    emit shell.notifier.Changed(LapsOf({race.c3}));
    RunSlices(chart);
    ++passes;
  }
  EXPECT_EQ(chart.Grid().Cols(141).mid(1, 2).join(u' '), u"12 7");
  EXPECT_LE(passes, 8) << "every column is read again within the laps over the columns read a pass";
  EXPECT_GE(passes, 1);
}

TEST(LapChartBuild, ASlicedBuildShowsTheColumnsBuiltSoFar) {
  LongRace race;
  ViewsShell shell;
  auto& chart = shell.Window<LapChartWindow>("TfrmLapChart");
  chart.resize(640, 420);
  chart.SetSliceTime(std::chrono::nanoseconds(0));
  chart.show();
  for (int turn = 0; turn < 12; ++turn) QCoreApplication::processEvents();
  ASSERT_TRUE(chart.Building());
  // The view already holds every lap's column and paints the first laps written.
  StringGrid& grid = chart.Grid();
  EXPECT_EQ(grid.Model().columnCount(), kLaps + 3);  // up to the leader's next lap
  EXPECT_EQ(grid.Model().data(grid.Model().index(1, 1)).toString(), u"12");
  const std::optional<CellLook> painted = grid.Table().PaintedLook(1, 1);
  ASSERT_TRUE(painted.has_value()) << "lap 0 painted before the build ends";
  EXPECT_EQ(painted->text, u"12");
  RunSlices(chart);
  EXPECT_EQ(Cells(grid.Table()), AtOnce());
}

TEST(LapChartBuild, RefreshPlacesTheLapListsAgainBySessionTimeFirst) {
  LongRace race;
  // Each lap's session times as the lists order the cars (lap 30: 7, 12, 3, 44).
  for (int lap = 1; lap <= kLaps; ++lap) {
    const auto& list = CurrentSession().LapPositionLists[lap];
    for (int32_t j = 1; j < list.Length(); ++j)
      race.field.Lap(race.field.Index(list[j].Number), lap).ElapsedTime = lap * 100000 + j * 1000;
  }
  ViewsShell shell;
  auto& chart = shell.Window<LapChartWindow>("TfrmLapChart");
  Open(chart);
  ASSERT_EQ(chart.Grid().Cols(31).mid(1, 4).join(u' '), u"7 12 3 44");
  // The feed left lap 30's list wrong: 44 ahead of 7 although it crossed the line last.
  std::swap(CurrentSession().LapPositionLists[30][1], CurrentSession().LapPositionLists[30][4]);
  // An option's rebuild shows the list as it is.
  chart.Item(QStringLiteral("mnuCarColors"))->trigger();
  RunSlices(chart);
  ASSERT_EQ(chart.Grid().Cols(31).mid(1, 4).join(u' '), u"44 12 3 7");
  chart.Item(QStringLiteral("mnuRefresh"))->trigger();
  RunSlices(chart);
  EXPECT_EQ(chart.Grid().Cols(31).mid(1, 4).join(u' '), u"7 12 3 44");
  EXPECT_EQ(race.field.Lap(race.c44, 30).Rank, 4);
}
