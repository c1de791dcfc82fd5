// The running order, the pit lane monitor and the lap chart follow a race by rewriting and
// repainting the rows a change touched: after each change of a table (a lap, a pit entry, a swap of
// places across classes, a car retired) every cell shows what a window filled from scratch shows,
// and a change to one car repaints that car's row and nothing else.

#include <QAction>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "model/ModelNotifier.h"
#include "model/Lookups.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "views/LapChartWindow.h"
#include "views/PitLaneMonitorWindow.h"
#include "views/RunningOrderWindow.h"
#include "views/core/RunningOrderEngine.h"
#include "views/core/RunningOrderTypes.h"
#include "widgets/CellTable.h"
#include "views/ScoreboardWindow.h"
#include "views/ViewsFixture.h"
#include "views/ViewsShell.h"
#include "widgets/PaintCounter.h"
#include "widgets/StringGrid.h"

using testsupport::ViewField;
using testsupport::ViewsShell;

namespace {

QString LookText(int c, int r, const CellLook& look) {
  return QStringLiteral("%1,%2 %3 %4/%5/%6%7")
      .arg(c)
      .arg(r)
      .arg(look.text)
      .arg(look.background)
      .arg(look.fontColor)
      .arg(look.frame)
      .arg(look.font && look.font->bold() ? QStringLiteral(" bold") : QString());
}

// The looks the cells were last painted with (cells never painted left out).
QStringList Painted(StringGrid& grid) {
  QStringList out;
  for (int r = 0; r < grid.RowCount(); ++r)
    for (int c = 0; c < grid.ColCount(); ++c)
      if (const std::optional<CellLook> look = grid.Table().PaintedLook(c, r); look && grid.ColWidths(c) > 0)
        out << LookText(c, r, *look);
  return out;
}

// Every shown cell as the user sees it: text, background, text colour, frame and boldness
// (paintedOnly: the cells Painted lists).
QStringList Looks(StringGrid& grid, bool paintedOnly = false) {
  QStringList out;
  for (int r = 0; r < grid.RowCount(); ++r)
    for (int c = 0; c < grid.ColCount(); ++c) {
      if (grid.ColWidths(c) <= 0 || (paintedOnly && !grid.Table().PaintedLook(c, r))) continue;
      const CellLook look = grid.LookOf(c, r);
      out << LookText(c, r, look);
    }
  return out;
}

// A display pass's changes: laps completed by these cars.
ModelChanges LapsOf(const QList<int32_t>& cars) {
  ModelChanges changes;
  changes.Flags = ModelChange::LapCharts;
  changes.Cars = cars;
  for (const int32_t car : cars) changes.CarFields << CarChange{car, ModelChange::LapCharts};
  return changes;
}

void Settle(QWidget& window) {
  window.show();
  QCoreApplication::processEvents();
}

// The running order shown at 600 x 300 and filled; its paints are counted from now on.
RunningOrderWindow& ShownOrder(ViewsShell& shell, PaintCounter& paints) {
  auto& order = shell.Window<RunningOrderWindow>("TfrmRunningOrder");
  order.resize(600, 300);
  Settle(order);
  order.RefreshRunningOrder();
  QCoreApplication::processEvents();
  paints.Watch(&order);
  return order;
}

// A race at TimeScale 3 in three classes: 3 (LMP) leads overall; the class leaders 10 (GTP) and
// 20 (GTD) are not the overall leader. On track: 3 10 30 20 50 40.
struct Race {
  Race() : field(QStringLiteral("R"), 3) {
    CurrentSettings().PitInLine = QStringLiteral("PI");
    CurrentSettings().PitOutLine = QStringLiteral("PO");
    GetTimeLineIndex(CurrentSession(), CurrentSettings().PitInLine, true);
    GetTimeLineIndex(CurrentSession(), CurrentSettings().PitOutLine, true);
    struct Row {
      const char* nr;
      const char* cls;
      int32_t rank, classRank, gap, lapTime;
    };
    const Row rows[] = {{"3", "LMP", 1, 1, 2400, 301000},  {"10", "GTP", 2, 1, 4500, 312500},
                        {"30", "GTP", 4, 2, 6600, 313100}, {"20", "GTD", 3, 1, 2700, 325900},
                        {"50", "GTD", 5, 2, 1200, 326300}, {"40", "GTD", 6, 3, 12300, 327700}};
    int place = 0;
    for (const Row& r : rows) {
      const int32_t car = field.Car(QString::fromLatin1(r.nr), QString::fromLatin1(r.cls), r.gap);
      TCompetitorInfo& c = field[car];
      c.Rank = r.rank;
      c.ClassRank = r.classRank;
      c.TrackPosition = ++place;
      c.TrackClassPosition = r.classRank;
      c.LapTime = r.lapTime;
      c.Telemetry.ElapsedTime = 600000 * 3 - place * 1700;
      for (int lap = 0; lap <= c.Laps; ++lap) field.Lap(car, lap).LapStatus = QStringLiteral("T");
      TSectionTimes stop;
      stop.StartTOD = 100000 + place * 1000;
      stop.EndTOD = stop.StartTOD + 61000 * 3;
      c.PitStopTimes.Append(stop);
    }
    // Each class led by its first car listed.
    for (const Row& r : rows)
      if (r.classRank == 1)
        CurrentSession().ClassLeaders[field[field.Index(QString::fromLatin1(r.nr))].ClassNr].LeaderIndex =
            field.Index(QString::fromLatin1(r.nr));
    CurrentSession().TrackClassLeaders = CurrentSession().ClassLeaders;
    CurrentSession().LiveSessionInfo.ElapsedTime = 610.25;
    order = {"3", "10", "30", "20", "50", "40"};
    for (int lap = 0; lap <= 10; ++lap) LapList(lap, order);
    Share();
  }

  void Share() {
    field.Track(order);
    // Ranks follow the places given; RankOrder by rank.
    QList<std::pair<int32_t, int32_t>> byRank;
    for (const QString& nr : order) byRank << std::pair(field[field.Index(nr)].Rank, field.Index(nr));
    std::sort(byRank.begin(), byRank.end());
    CurrentSession().RankOrder.SetLength(1);
    for (const auto& [rank, index] : byRank)
      CurrentSession().RankOrder.Append(TScoreboard{index, CurrentSession().LiveCompetitors[index].Laps});
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    field.ShareSession();
  }

  // The lap chart's list of lap `lap`: the cars in the order they completed it.
  void LapList(int32_t lap, const QStringList& numbers) {
    if (CurrentSession().LapPositionLists.Length() < lap + 1) CurrentSession().LapPositionLists.SetLength(lap + 1);
    auto& list = CurrentSession().LapPositionLists[lap];
    list.SetLength(1);
    for (const QString& nr : numbers) {
      TLapInfo info;
      info.Number = nr;
      info.TrackStatus = CurrentSession().LiveSessionInfo.FlagStatus;
      list.Append(info);
    }
  }

  // A car completes its lap: its lap record, a later crossing, a new lap time.
  void CompleteLap(const QString& nr, int32_t lapTime) {
    TCompetitorInfo& c = field[field.Index(nr)];
    ++c.Laps;
    ++c.CurrentLap;
    c.LapTime = lapTime;
    c.Telemetry.ElapsedTime += lapTime;
    c.Telemetry.LineName = QStringLiteral("SF");
    field.Lap(field.Index(nr), c.Laps).LapStatus = QStringLiteral("T");
    QStringList done;
    if (CurrentSession().LapPositionLists.InRange(c.Laps))
      for (int32_t j = 1; j < CurrentSession().LapPositionLists[c.Laps].Length(); ++j)
        done << CurrentSession().LapPositionLists[c.Laps][j].Number;
    LapList(c.Laps, done << nr);
  }

  struct Step {
    const char* what;
    QStringList cars;  // the cars the change names
    std::function<void(Race&)> change;
  };
  // The table of changes every window goes through.
  static std::vector<Step> Changes() {
    return {
        {"car 10 completes a lap", {"10"}, [](Race& r) { r.CompleteLap(QStringLiteral("10"), 311900); }},
        {"car 40 enters the pit lane",
         {"40"},
         [](Race& r) {
           const int32_t car = r.field.Index(QStringLiteral("40"));
           r.field.InPit(car);
           r.field[car].LastPitLap = r.field[car].Laps;
           r.field.Lap(car, r.field[car].Laps).LapStatus = QStringLiteral("P");
           TSectionTimes stop;
           stop.StartTOD = 600000;
           r.field[car].PitStopTimes.Append(stop);
           r.field[car].Telemetry.ElapsedTime = 605000 * 3;
         }},
        {"30 (GTP) and 50 (GTD) swap places",
         {"30", "50"},
         [](Race& r) {
           TCompetitorInfo& a = r.field[r.field.Index(QStringLiteral("30"))];
           TCompetitorInfo& b = r.field[r.field.Index(QStringLiteral("50"))];
           std::swap(a.TrackPosition, b.TrackPosition);
           std::swap(a.Rank, b.Rank);
           std::swap(a.GapOnTrack, b.GapOnTrack);
           r.order = {"3", "10", "50", "20", "30", "40"};
           r.CompleteLap(QStringLiteral("50"), 318800);
         }},
        {"car 20 retires",
         {"20"},
         [](Race& r) {
           const int32_t car = r.field.Index(QStringLiteral("20"));
           r.field[car].Status = QStringLiteral("Retired");
           r.field[car].Telemetry.LineName = QStringLiteral("PO");
         }},
    };
  }

  // The changes above, then a new class leader, a flag and a car dropping back: what the rows'
  // kept looks must follow.
  static std::vector<Step> StyleChanges() {
    std::vector<Step> steps = Changes();
    steps.push_back({"50 takes the GTD lead from 20", {"50", "20"}, [](Race& r) {
                       const int32_t leader = r.field.Index(QStringLiteral("50"));
                       const int32_t former = r.field.Index(QStringLiteral("20"));
                       std::swap(r.field[leader].ClassRank, r.field[former].ClassRank);
                       std::swap(r.field[leader].TrackClassPosition, r.field[former].TrackClassPosition);
                       CurrentSession().ClassLeaders[r.field[leader].ClassNr].LeaderIndex = leader;
                       CurrentSession().TrackClassLeaders = CurrentSession().ClassLeaders;
                     }});
    steps.push_back({"a caution", {}, [](Race& r) {
                       CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Y");
                       for (const QString& nr : r.order)
                         r.field[r.field.Index(nr)].Telemetry.CrossingTrackStatus = QStringLiteral("Y");
                     }});
    steps.push_back({"10 drops back from second to fifth", {"10"}, [](Race& r) {
                       r.order = {"3", "50", "20", "30", "10", "40"};
                       int place = 0;
                       for (const QString& nr : r.order) {
                         TCompetitorInfo& c = r.field[r.field.Index(nr)];
                         c.Rank = c.TrackPosition = ++place;
                       }
                       r.field[r.field.Index(QStringLiteral("10"))].LapTime = 398700;
                     }});
    return steps;
  }

  ViewField field;
  QStringList order;
};

// Runs the table of changes through `follow` (the window's own road), and after each one compares
// the window with a window made, shown and filled now.
template <class W>
void EqualsAFreshWindowAfterEachChange(Race& race, W& window,
                                       const std::function<void(W&, const QList<int32_t>&)>& follow,
                                       const std::function<std::unique_ptr<W>()>& fresh,
                                       const std::vector<Race::Step>& steps = Race::Changes()) {
  for (const Race::Step& step : steps) {
    step.change(race);
    race.Share();
    QList<int32_t> cars;
    for (const QString& nr : step.cars) cars << race.field.Index(nr);
    follow(window, cars);
    QCoreApplication::processEvents();
    std::unique_ptr<W> scratch = fresh();
    Settle(*scratch);
    EXPECT_EQ(Painted(window.Grid()), Looks(window.Grid(), true)) << "on screen after: " << step.what;
    EXPECT_EQ(Looks(window.Grid()), Looks(scratch->Grid())) << "after: " << step.what;
  }
}

// After a change to one car, what was painted lies in that car's row of the scrolling part.
void PaintsOnlyTheRow(StringGrid& grid, PaintCounter& paints, int row) {
  QCoreApplication::processEvents();
  int shown = grid.FixedCols();
  while (shown < grid.ColCount() && grid.ColWidths(shown) <= 0) ++shown;
  const QRect cell = grid.CellRect(shown, row);
  ASSERT_FALSE(cell.isEmpty());
  const PaintCounter::Count port = paints.Of(grid.viewport());
  EXPECT_GE(port.Paints, 1);
  EXPECT_GT(port.Pixels, 0);
  EXPECT_LE(port.Pixels, int64_t(cell.height() + 1) * grid.viewport()->width());
  EXPECT_EQ(paints.Total().Pixels, port.Pixels) << "nothing else of the window repainted";
}

}  // namespace

TEST(RowRedraw, RunningOrderEqualsAFreshWindowAfterEachChange) {
  Race race;
  ViewsShell shell;
  auto& order = shell.Window<RunningOrderWindow>("TfrmRunningOrder");
  Settle(order);
  order.RefreshRunningOrder();
  EqualsAFreshWindowAfterEachChange<RunningOrderWindow>(
      race, order,
      [&](RunningOrderWindow&, const QList<int32_t>& cars) {
        for (const int32_t car : cars) emit shell.notifier.CarCrossed(car, -1);
        emit shell.notifier.DisplayPass();
      },
      [&] {
        auto window = std::make_unique<RunningOrderWindow>(shell.context, QStringLiteral("frmRunningOrder2"));
        Settle(*window);
        window->RefreshRunningOrder();
        return window;
      });
}

// The running order keeps each row's looks between passes: through a new class leader, a caution
// and a car dropping back it shows what a fresh window shows, and a pass with nothing new works
// out no look.
TEST(RowRedraw, RunningOrderKeptLooksEqualAFreshWindowAfterEachChange) {
  Race race;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("30");
  ViewsShell shell;
  auto& order = shell.Window<RunningOrderWindow>("TfrmRunningOrder");
  order.Item(QStringLiteral("mnuHighlightLeadLap"))->setChecked(true);
  order.Item(QStringLiteral("mnuHighlightTeamCars"))->setChecked(true);
  order.ToggleItem(order.Item(QStringLiteral("mnuHighlightTeamCars")));
  Settle(order);
  order.RefreshRunningOrder();
  const auto follow = [&](RunningOrderWindow&, const QList<int32_t>& cars) {
    for (const int32_t car : cars) emit shell.notifier.CarCrossed(car, -1);
    if (cars.isEmpty()) order.RefreshRunningOrder();
    emit shell.notifier.DisplayPass();
  };
  EqualsAFreshWindowAfterEachChange<RunningOrderWindow>(
      race, order, follow,
      [&] {
        auto window = std::make_unique<RunningOrderWindow>(shell.context, QStringLiteral("frmRunningOrder2"));
        window->Item(QStringLiteral("mnuHighlightLeadLap"))->setChecked(true);
        window->Item(QStringLiteral("mnuHighlightTeamCars"))->setChecked(true);
        window->ToggleItem(window->Item(QStringLiteral("mnuHighlightTeamCars")));
        Settle(*window);
        window->RefreshRunningOrder();
        return window;
      },
      Race::StyleChanges());
  order.RefreshRunningOrder();
  EXPECT_EQ(order.Engine().StylesComputed(), 0) << "nothing changed";
}

// A scoreboard repaints the cells whose look changed from the looks it keeps per row: through laps,
// a pit stop, a new class leader, a caution and a car dropping back it shows what a board made now
// shows, the markers included, and a pass with nothing new works out no look.
TEST(RowRedraw, ScoreboardKeptLooksEqualAFreshBoardAfterEachChange) {
  Race race;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("30");
  ViewsShell shell;
  const auto show = [](ScoreboardWindow& board) {
    board.resize(900, 500);
    Settle(board);
    board.FormShow();
  };
  // The one the shell follows the race with (its display pass wired), and boards made after each change.
  auto* board = qobject_cast<ScoreboardWindow*>(OpenView(shell.context, QStringLiteral("TimingWindow_0")));
  ASSERT_NE(board, nullptr);
  show(*board);
  const auto markers = [](ScoreboardWindow& w) {
    QStringList out;
    const int col = w.Grid().ColumnByTitle(QStringLiteral("P"));
    for (int r = 1; col >= 0 && r < w.Grid().RowCount(); ++r)
      out << QString::number(w.Grid().Table().Picture(col, r).isNull());
    return out;
  };
  int32_t number = 100;
  for (const Race::Step& step : Race::StyleChanges()) {
    step.change(race);
    race.Share();
    for (const QString& nr : step.cars) emit shell.notifier.CarCrossed(race.field.Index(nr), -1);
    emit shell.notifier.DisplayPass();
    QCoreApplication::processEvents();
    auto scratch = std::make_unique<ScoreboardWindow>(shell.context, ++number);
    show(*scratch);
    EXPECT_EQ(Painted(board->Grid()), Looks(board->Grid(), true)) << "on screen after: " << step.what;
    EXPECT_EQ(Looks(board->Grid()), Looks(scratch->Grid())) << "after: " << step.what;
    EXPECT_EQ(markers(*board), markers(*scratch)) << "after: " << step.what;
  }
  emit shell.notifier.DisplayPass();
  QCoreApplication::processEvents();
  EXPECT_EQ(board->LooksComputed(board->Grid()), 0) << "nothing changed";
  delete board;
}

TEST(RowRedraw, PitLaneEqualsAFreshWindowAfterEachChange) {
  Race race;
  CurrentSettings().MinimumRequiredPitTime = 60000 * 3;
  ViewsShell shell;
  auto& monitor = shell.Window<PitLaneMonitorWindow>("TfrmPitLaneMonitor");
  Settle(monitor);
  monitor.Timer().stop();
  monitor.RefreshPitLane();
  EqualsAFreshWindowAfterEachChange<PitLaneMonitorWindow>(
      race, monitor, [](PitLaneMonitorWindow& w, const QList<int32_t>&) { w.RefreshPitLane(); },
      [&] {
        auto window = std::make_unique<PitLaneMonitorWindow>(shell.context);
        window->Timer().stop();
        Settle(*window);
        window->RefreshPitLane();
        return window;
      });
}

TEST(RowRedraw, LapChartEqualsAFreshWindowAfterEachChange) {
  Race race;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("30");
  ViewsShell shell;
  auto& chart = shell.Window<LapChartWindow>("TfrmLapChart");
  Settle(chart);
  chart.Refresh();
  EqualsAFreshWindowAfterEachChange<LapChartWindow>(
      race, chart, [&](LapChartWindow&, const QList<int32_t>& cars) { emit shell.notifier.Changed(LapsOf(cars)); },
      [&] {
        auto window = std::make_unique<LapChartWindow>(shell.context);
        Settle(*window);
        window->Refresh();
        return window;
      });
}

TEST(RowRedraw, ACrossingOfOneCarRepaintsItsRunningOrderRowOnly) {
  Race race;
  ViewsShell shell;
  PaintCounter paints;
  RunningOrderWindow& order = ShownOrder(shell, paints);

  // Car 30, third on track, crosses the first section line.
  TCompetitorInfo& car = race.field[race.field.Index(QStringLiteral("30"))];
  car.Telemetry.LineName = QStringLiteral("T1");
  car.Telemetry.ElapsedTime += 41300;
  race.Share();
  emit shell.notifier.CarCrossed(race.field.Index(QStringLiteral("30")), -1);
  emit shell.notifier.DisplayPass();
  EXPECT_EQ(order.Engine().RowsWritten(), 1);
  const int row = 3;
  EXPECT_EQ(order.Grid().Cells(order.Grid().ColumnByTitle(QStringLiteral("Nr")), row), u"G30");
  PaintsOnlyTheRow(order.Grid(), paints, row);
}

// When every row changes at once (the car at the head of the order goes to the end, the others
// move up, and back) the grid in sight is painted as one area; it shows what a fresh window shows,
// every cell in sight painted with the look it has now.
TEST(RowRedraw, RowsMovingUpTogetherShowWhatAFreshWindowShows) {
  Race race;
  ViewsShell shell;
  PaintCounter paints;
  RunningOrderWindow& order = ShownOrder(shell, paints);
  const auto move = [](Race& r, bool up) {
    if (up)
      r.order.append(r.order.takeFirst());
    else
      r.order.prepend(r.order.takeLast());
    int place = 0;
    for (const QString& nr : r.order) r.field[r.field.Index(nr)].TrackPosition = ++place;
  };
  const auto moveUp = [&](Race& r) { move(r, true); };
  const auto moveDown = [&](Race& r) { move(r, false); };
  const std::vector<Race::Step> steps = {
      {"3 goes from first to last", {"3"}, moveUp},
      {"10 goes from first to last", {"10"}, moveUp},
      {"10 comes back to the head", {"10"}, moveDown},
  };
  EqualsAFreshWindowAfterEachChange<RunningOrderWindow>(
      race, order,
      [&](RunningOrderWindow&, const QList<int32_t>& cars) {
        paints.Reset();
        for (const int32_t car : cars) emit shell.notifier.CarCrossed(car, -1);
        emit shell.notifier.DisplayPass();
        QCoreApplication::processEvents();
        const int nr = order.Grid().ColumnByTitle(QStringLiteral("Nr"));
        for (int row = 1; row <= race.order.size(); ++row)
          EXPECT_TRUE(order.Grid().Cells(nr, row).endsWith(race.order[row - 1])) << "row " << row;
        const QWidget* port = order.Grid().viewport();
        EXPECT_EQ(paints.Of(port).Paints, 1);
        EXPECT_EQ(paints.Of(port).Pixels, int64_t(port->width()) * port->height()) << "the grid in sight, at once";
      },
      [&] {
        auto window = std::make_unique<RunningOrderWindow>(shell.context, QStringLiteral("frmRunningOrder2"));
        window->resize(600, 300);
        Settle(*window);
        window->RefreshRunningOrder();
        return window;
      },
      steps);
}

TEST(RowRedraw, AStopOfOneCarRepaintsItsPitLaneRowOnly) {
  Race race;
  ViewsShell shell;
  auto& monitor = shell.Window<PitLaneMonitorWindow>("TfrmPitLaneMonitor");
  monitor.resize(700, 300);
  Settle(monitor);
  monitor.Timer().stop();
  monitor.RefreshPitLane();
  QCoreApplication::processEvents();
  PaintCounter paints;
  paints.Watch(&monitor);

  // Car 20's last stop ended two seconds later than recorded.
  TCompetitorInfo& car = race.field[race.field.Index(QStringLiteral("20"))];
  car.PitStopTimes.Last().EndTOD += 2000 * 3;
  race.Share();
  monitor.RefreshPitLane();
  EXPECT_EQ(monitor.Engine().RowsWritten(), 1);
  StringGrid& grid = monitor.Grid();
  int row = -1;
  for (int r = 1; r < grid.RowCount(); ++r)
    if (grid.Cells(grid.ColumnByTitle(QStringLiteral("Nr")), r).endsWith(u"20")) row = r;
  ASSERT_GE(row, 1);
  PaintsOnlyTheRow(grid, paints, row);
}

TEST(RowRedraw, ALapOfOneCarRepaintsItsLapChartCellOnly) {
  Race race;
  ViewsShell shell;
  auto& chart = shell.Window<LapChartWindow>("TfrmLapChart");
  chart.resize(700, 300);
  // The leader is on lap 12: its column is there before the others reach it.
  race.CompleteLap(QStringLiteral("3"), 300400);
  race.Share();
  Settle(chart);
  chart.Refresh();
  StringGrid& grid = chart.Grid();
  grid.SetLeftCol(grid.ColCount() - 4);
  QCoreApplication::processEvents();
  PaintCounter paints;
  paints.Watch(&chart);

  race.CompleteLap(QStringLiteral("10"), 311900);
  race.Share();
  emit shell.notifier.Changed(LapsOf({race.field.Index(QStringLiteral("10"))}));
  EXPECT_LE(chart.Engine().ColumnsWritten(), 3) << "the laps car 10 ran lately, not the race";
  QCoreApplication::processEvents();
  const int col = grid.ColumnByTitle(QStringLiteral("11"));
  ASSERT_GE(col, 1);
  EXPECT_EQ(grid.Cells(col, 2), u"10");
  const QRect cell = grid.CellRect(col, 2);
  ASSERT_FALSE(cell.isEmpty());
  const PaintCounter::Count port = paints.Of(grid.viewport());
  EXPECT_GT(port.Pixels, 0);
  EXPECT_LE(port.Pixels, int64_t(cell.width() + 1) * (cell.height() + 1));
  EXPECT_EQ(paints.Total().Pixels, port.Pixels);
}

// Under a caution the frozen field takes each pit entry at its crossing and the rows are rewritten
// car by car; what shows equals the same window emptied and refilled from scratch.
TEST(RowRedraw, UnderACautionRowRedrawsShowWhatAFullRefillShows) {
  Race race;
  race.field.Flag(QStringLiteral("Y"));
  ViewsShell shell;
  auto& order = shell.Window<RunningOrderWindow>("TfrmRunningOrder");
  order.resize(700, 300);
  Settle(order);
  order.FreezeField();
  StringGrid& grid = order.Grid();
  const auto cross = [&](const char* nr, const std::function<void(TCompetitorInfo&)>& change) {
    const int32_t car = race.field.Index(QString::fromLatin1(nr));
    change(race.field[car]);
    race.Share();
    emit shell.notifier.CarCrossed(car, -1);
    emit shell.notifier.DisplayPass();
  };
  const auto pitEntry = [&](TCompetitorInfo& c) {
    c.Status = QStringLiteral("In Pit");
    c.Telemetry.LineName = QStringLiteral("PI");
    c.Telemetry.ElapsedTime += 9100;
  };
  struct Crossing {
    const char* nr;
    std::function<void(TCompetitorInfo&)> change;
  };
  const Crossing crossings[] = {
      {"30", pitEntry},
      {"10", [](TCompetitorInfo& c) { c.Telemetry.LineName = QStringLiteral("T1"), c.Telemetry.ElapsedTime += 40700; }},
      {"50", pitEntry},
      {"3",
       [](TCompetitorInfo& c) {
         ++c.Laps, ++c.CurrentLap;
         c.Telemetry.LineName = QStringLiteral("SF");
         c.Telemetry.ElapsedTime += 300400;
       }},
      {"40", [](TCompetitorInfo& c) { c.Telemetry.LineName = QStringLiteral("T2"), c.Telemetry.ElapsedTime += 81100; }},
  };
  int fewerRows = 0;
  for (const Crossing& c : crossings) {
    cross(c.nr, c.change);
    if (order.Engine().RowsWritten() < grid.RowCount() - 1) ++fewerRows;
    const QStringList shown = Looks(grid);
    order.Engine().ForgetFilledRows();
    grid.ClearBelowTitles();
    order.RefreshRunningOrder();
    EXPECT_EQ(shown, Looks(grid)) << "after the crossing of " << c.nr;
  }
  EXPECT_GE(fewerRows, 2) << "crossings that move nobody rewrite their rows only";
}

// The program's running order hidden under a yellow rebuilds its order once per display pass, after
// the crossings since the last one, for the pass-around marks it writes into the cars, and fills its
// rows only when they are read: the order, the marks, the column widths (a class name seen once
// widens its column for good) and, once read, the rows are those of an order filled at every pass.
TEST(RowRedraw, AHiddenOrderUnderAYellowIsFilledWhenReadAsIfAtEachPass) {
  Race race;
  race.field.Flag(QStringLiteral("Y"));
  race.Share();
  ViewsShell shell;
  auto& hidden = shell.Window<RunningOrderWindow>("TfrmRunningOrder");
  ASSERT_FALSE(hidden.isVisible());
  CellTable table(2, 2);
  RunningOrderEngine filled(CurrentSession(), table);
  filled.TextWidth = hidden.Engine().TextWidth;
  filled.FieldsFile = hidden.Engine().FieldsFile;
  filled.Floating = hidden.Engine().Floating;

  const auto marks = [] {
    QList<int> out;
    for (TCompetitorInfo& car : CurrentSession().DisplayCompetitors) out << car.PassAroundEligible;
    return out;
  };
  const auto unmark = [] {
    for (TCompetitorInfo& car : CurrentSession().DisplayCompetitors) car.PassAroundEligible = 7;
  };
  const auto widths = [](const CellTable& grid) {
    QList<int> out;
    for (int c = 0; c < grid.ColCount(); ++c) out << grid.ColWidth(c);
    return out;
  };
  std::vector<Race::Step> steps = Race::Changes();
  steps.push_back({"40 (GTD) runs ahead of its class leader", {"40"}, [](Race& r) {
                     r.order = {"3", "40", "10", "50", "20", "30"};
                     r.field[r.field.Index(QStringLiteral("40"))].Status = QStringLiteral("Active");
                     r.field[r.field.Index(QStringLiteral("40"))].Telemetry.LineName = QStringLiteral("T1");
                   }});
  steps.push_back({"30 shows a long class name", {"30"}, [](Race& r) {
                     r.field[r.field.Index(QStringLiteral("30"))].ClassName = QStringLiteral("GTP PRO-AM CUP");
                   }});
  steps.push_back({"and its own again", {"30"}, [](Race& r) {
                     r.field[r.field.Index(QStringLiteral("30"))].ClassName = QStringLiteral("GTP");
                   }});
  bool marked = false;
  bool synced = false;
  for (const Race::Step& step : steps) {
    step.change(race);
    race.Share();
    unmark();
    for (const QString& nr : step.cars) emit shell.notifier.CarCrossed(race.field.Index(nr), -1);
    EXPECT_FALSE(marks().contains(0) || marks().contains(1)) << step.what << ": a crossing waits for the pass";
    emit shell.notifier.DisplayPass();
    const QList<int> hiddenMarks = marks();
    if (!synced) {
      synced = true;
      filled.Checks = hidden.Engine().Checks;
      filled.Visible = false;
      filled.UpdateTitles();
    }
    unmark();
    filled.RefreshRunningOrder();
    EXPECT_EQ(hiddenMarks, marks()) << step.what;
    marked = marked || marks().contains(1);
    EXPECT_TRUE(hidden.Engine().LiveOrder == filled.LiveOrder) << step.what;
    EXPECT_EQ(widths(hidden.Grid().Table()), widths(table)) << step.what;
  }
  EXPECT_TRUE(marked) << "a car to be waved around";
  EXPECT_GT(table.ColWidth(table.ColumnByTitle(QStringLiteral("CLS"))), filled.TextWidth(QStringLiteral("GTP")) + 5);
  EXPECT_TRUE(hidden.Engine().FillDue);
  ASSERT_TRUE(hidden.SaveCsvTo(shell.dir.filePath(QStringLiteral("order.csv"))));
  EXPECT_FALSE(hidden.Engine().FillDue);
  const CellTable& shown = hidden.Grid().Table();
  ASSERT_EQ(shown.RowCount(), table.RowCount());
  for (int r = 0; r < table.RowCount(); ++r)
    for (int c = 0; c < table.ColCount(); ++c) EXPECT_EQ(shown.Cell(c, r), table.Cell(c, r)) << c << ',' << r;
}
