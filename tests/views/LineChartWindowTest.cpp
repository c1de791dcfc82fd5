// The line-crossing chart and the start audit made through the registry: the chart read from the
// crossing log, its details panel, a freeze of the running order at a line, and the audit's lanes.

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include "common/ServiceStandIns.h"
#include "common/PassChanges.h"
#include "model/CrossingLogDb.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/ModelNotifier.h"
#include "views/LapChartWindow.h"
#include "views/LineChartWindow.h"
#include "views/RunningOrderWindow.h"
#include "views/StartAuditWindow.h"
#include "views/ViewsFixture.h"
#include "views/ViewsShell.h"
#include "widgets/StringGrid.h"

using testsupport::CrossingLogDb;
using testsupport::ViewField;
using testsupport::ViewsShell;

namespace {

// With three lines per lap, line i of lap n is in chart column 3n + i + 1: SF of lap 1 is column
// 4, T2 of lap 2 is column 8. FL lies on the same track line as SF, and its columns, such as 3 and
// 9, are hidden.
void Lines() {
  CurrentSession().TrackData.TimeLines.SetLength(0);
  for (const char* name : {"SF", "T2", "FL"}) {
    TTimeLine line;
    line.Name = QString::fromLatin1(name);
    // name is a plain char pointer; the QByteArray turns the comparison into one of text instead
    // of addresses.
    line.TrackLine = QString::fromLatin1(name == QByteArray("FL") ? "SF" : name);
    CurrentSession().TrackData.TimeLines.Append(line);
  }
  CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
  CurrentSession().TrackData.SectionCount = 2;
}

// Writes one row to the crossing log and tells nobody: the chart sees it at its next refresh, or
// in a display pass after TellCrossing. Times count in units of 1/TimeScale ms, so at TimeScale 10
// a difference of 1500 is 150 ms. Track status G and crossing status T add no letter, so the cell
// shows the bare car number.
void Log(CrossingLogDb& db, const char* number, const char* line, int64_t elapsed, int32_t lap, int32_t leaderLap) {
  db.Table().Insert({{QStringLiteral("Number"), QString::fromLatin1(number)},
                     {QStringLiteral("TimeLine"), QString::fromLatin1(line)},
                     {QStringLiteral("ElapsedTime"), elapsed},
                     {QStringLiteral("TOD"), 36000000 + elapsed},
                     {QStringLiteral("Lap"), lap},
                     {QStringLiteral("LeaderLap"), leaderLap},
                     {QStringLiteral("TrackStatus"), QStringLiteral("G")},
                     {QStringLiteral("CrossingStatus"), QStringLiteral("T")}});
}

// Cars 7 and 12 on the track, 12 ahead at the end of lap 0.
void TwoCarsOneLap(ViewField& field) {
  // The order of these calls gives the car indices used below: 7 is index 0 and 12 is index 1.
  for (const char* nr : {"7", "12"}) field.Car(QString::fromLatin1(nr));
  CurrentSession().LapPositionLists.SetLength(1);
  // The blank entry 0 makes the index the place: 12 lands at 1 and 7 at 2, which are also their
  // rows in the lap chart grid.
  CurrentSession().LapPositionLists[0].SetLength(1);
  for (const char* nr : {"12", "7"}) {
    TLapInfo info;
    info.Number = QString::fromLatin1(nr);
    CurrentSession().LapPositionLists[0].Append(info);
  }
  for (int32_t car : {0, 1}) field.Lap(car, 0).LapStatus = QStringLiteral("T");
  field.Track({"12", "7"});
}

// A graph window as the graphs' library would make it: the cars it was given.
class FakeGraph : public ToolWindow, public GraphPeer {
 public:
  FakeGraph() : ToolWindow(QStringLiteral("frmGraph_0"), nullptr) {}
  // Follows the real widget, so closing the window also makes the peer report itself as not
  // visible.
  bool Visible() const override { return isVisible(); }
  bool CurrentLapCompared() const override { return false; }
  void RefreshChart() override {}
  void ClearAllCars() override { cars.clear(); }
  // Keeps the cars in the order they were given, which lets a test see both the window chosen and
  // the car passed to it.
  void AddCarToGraph(const QString& car) override { cars << car; }
  QStringList cars;
};

}  // namespace

TEST(LineChartWindow, ReadsTheLogAfterADrainAndFreezesTheOrderAtALine) {
  ViewField field(QStringLiteral("R"), 10);
  for (const char* nr : {"4", "8", "15"}) field.Car(QString::fromLatin1(nr));
  field.Track({"4", "8", "15"});
  Lines();
  CrossingLogDb db;
  // Cars 4, 8 and 15 end lap 1 at intervals of 150 ms. The T2 crossing of car 4 then opens lap 2,
  // and that is what brings the chart to three laps including lap 0.
  Log(db, "4", "SF", 90000, 1, 1);
  Log(db, "8", "SF", 91500, 1, 1);
  Log(db, "15", "SF", 93000, 1, 1);
  Log(db, "4", "T2", 120000, 2, 2);
  ViewsShell shell;
  auto& chart = shell.Window<LineChartWindow>("TfrmLineChart");
  ASSERT_EQ(shell.windows.FindWindow<LineChartWindow>(), &chart);
  chart.show();
  chart.Refresh();
  QAbstractItemModel& model = *chart.Grid().model();
  ASSERT_EQ(model.columnCount(), 10);  // laps 0-2 x 3 lines + the place column
  // Model indexes are row first. Row 0 holds the lap title and row 1 the line name, so the first
  // car at a line is in row 2 and the second in row 3.
  EXPECT_EQ(model.index(2, 4).data().toString(), u"4");
  EXPECT_EQ(model.index(3, 4).data().toString(), u"8");
  EXPECT_EQ(model.index(1, 8).data().toString(), u"T2");
  EXPECT_EQ(model.index(2, 8).data().toString(), u"4");
  EXPECT_TRUE(chart.Grid().isColumnHidden(3));  // the lap end line
  EXPECT_TRUE(chart.Grid().isColumnHidden(9));
  EXPECT_FALSE(chart.Grid().isColumnHidden(4));
  // The index grid has one title row and then a row per lap starting with lap 0, so lap 1 is in
  // row 2.
  EXPECT_EQ(chart.IndexGrid().model()->index(2, 0).data().toString(), u"  1");

  // A later crossing arrives with the next drain; the chart follows it only while "Update
  // LineChart" is checked.
  Log(db, "8", "T2", 121000, 2, 2);
  const bool kept = CurrentSettings().MainOptions.UpdateLineChart;
  CurrentSettings().MainOptions.UpdateLineChart = false;
  // The argument is the index of the time line, here 1 for T2. With the option off, even a full
  // display pass leaves the logged crossing of car 8 out of the chart.
  shell.TellCrossing(1);
  emit shell.notifier.DisplayPass();
  EXPECT_EQ(model.index(3, 8).data().toString(), u"");
  CurrentSettings().MainOptions.UpdateLineChart = true;
  // The row passed over before is still in the log, so telling the crossing again with the option
  // on is enough to place it; nothing new is logged.
  shell.TellCrossing(1);
  emit shell.notifier.DisplayPass();
  CurrentSettings().MainOptions.UpdateLineChart = kept;
  EXPECT_EQ(model.index(3, 8).data().toString(), u"8");

  // SelectCell takes the column first, unlike the model's index(row, column). This is car 8 at SF
  // on lap 1, with 4 ahead and 15 behind: 91500 - 93000 is -1500 units, or -0.150 s at TimeScale
  // 10.
  chart.SelectCell(4, 3);
  EXPECT_EQ(chart.DetailLabel(QStringLiteral("labNr"))->text(), u"8");
  EXPECT_EQ(chart.DetailLabel(QStringLiteral("labCarInFront"))->text(), u"# 4");
  EXPECT_EQ(chart.DetailLabel(QStringLiteral("labGapBehind"))->text(), u"-0.150");
  EXPECT_EQ(chart.Engine().HighlightCar, u"8");
  // The corner cell holds no car, so selecting it has to drop the highlight of car 8 and not keep
  // the last one.
  chart.SelectCell(0, 0);
  EXPECT_TRUE(chart.Engine().HighlightCar.isEmpty());

  // A double click on the line name freezes a second running order there and deals it to the audit.
  auto& audit = shell.Window<StartAuditWindow>("TfrmStartAudit");
  // Row 1 is the line name, so the whole order at SF on lap 1 is frozen: 4, 8, 15. The audit was
  // made beforehand and deals it out in turn over its two lanes: 4 to the first, 8 to the second,
  // 15 to the first again in row 2.
  chart.CellDoubleClicked(4, 1, false);
  ASSERT_NE(chart.FreezeOrderWindow(), nullptr);
  EXPECT_EQ(shell.windows.Find<LineChartRunningOrder>(), chart.FreezeOrderWindow());
  EXPECT_TRUE(chart.FreezeOrderWindow()->isVisible());
  EXPECT_EQ(chart.FreezeOrderWindow()->Engine().TimerInterval, 1000);
  EXPECT_TRUE(shell.ui.messages.isEmpty());
  EXPECT_EQ(audit.LaneGrid(0).Cells(1, 1), u"4");
  EXPECT_EQ(audit.LaneGrid(1).Cells(1, 1), u"8");
  EXPECT_EQ(audit.LaneGrid(0).Cells(1, 2), u"15");

  const QString csv = shell.dir.path() + QStringLiteral("/chart.csv");
  ASSERT_TRUE(chart.SaveCsvTo(csv));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList rows = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
  EXPECT_EQ(rows.value(1), u",SF,T2,SF,T2,SF,T2");
  // Place 1 reads as two empty fields for lap 0, then 4 at SF and nothing at T2 on lap 1, then
  // nothing at SF and 4 at T2 on lap 2.
  EXPECT_EQ(rows.value(2), u"1,,,4,,,4");

  // A new session empties the chart and reads the log again.
  emit shell.notifier.SessionCleared();
  EXPECT_EQ(model.columnCount(), 10);
  // The count covers the four rows logged at the start and the later one of car 8, which shows
  // that the reading began again from the first row.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LastLineCrossingIDX, 5);
}

// Crossings of several cars and lines in drains at TimeScale 3: each marks the chart and the next
// display pass places them, as a whole read of the log places them.
TEST(LineChartWindow, CrossingsMarkTheChartAndThePassPlacesThemAsAWholeReadWould) {
  ViewField field(QStringLiteral("R"), 3);
  for (const char* nr : {"4", "8", "15"}) field.Car(QString::fromLatin1(nr));
  field.Track({"4", "8", "15"});
  Lines();
  CrossingLogDb db;
  ViewsShell shell;
  auto& chart = shell.Window<LineChartWindow>("TfrmLineChart");
  chart.show();
  chart.Refresh();
  const bool kept = CurrentSettings().MainOptions.UpdateLineChart;
  CurrentSettings().MainOptions.UpdateLineChart = true;
  QAbstractItemModel& model = *chart.Grid().model();
  // One crossing to log. At TimeScale 3 an elapsed value of 270000 is 90 s, and 4500 between two
  // cars is 1.5 s.
  struct Logged {
    const char* car;
    const char* line;
    int64_t elapsed;
    int32_t lap;
  };
  struct Drain {
    std::vector<Logged> crossings;
    int column;         // the column of the drain's line and lap
    const char* shown;  // its cars from the top, after the pass
    int columns;
  };
  // The first drain ends lap 1 and gives laps 0 and 1, so 2 x 3 + 1 = 7 columns. The second opens
  // lap 2 and adds three. The third fills column 7, left of the column 8 already in use, so the
  // count stays at 10. In the last two the cars cross in a changed order, which the column has to
  // show.
  const Drain drains[] = {
      {{{"4", "SF", 270000, 1}, {"8", "SF", 274500, 1}, {"15", "SF", 279000, 1}}, 4, "4 8 15", 7},
      {{{"4", "T2", 360000, 2}, {"15", "T2", 363000, 2}, {"8", "T2", 367500, 2}}, 8, "4 15 8", 10},
      {{{"15", "SF", 540000, 2}, {"4", "SF", 541500, 2}}, 7, "15 4", 10},
  };
  // Starts below the title and line name rows and skips empty cells, so spare rows at the bottom
  // do not affect the comparison.
  const auto column = [&model](int c) {
    QStringList cars;
    for (int r = 2; r < model.rowCount(); ++r)
      if (const QString car = model.index(r, c).data().toString(); !car.isEmpty()) cars << car;
    return cars.join(u' ');
  };
  for (const Drain& drain : drains) {
    // Taken before the crossings are told: an unchanged count up to the pass shows that
    // TellCrossing by itself places nothing.
    const int before = model.columnCount();
    for (const Logged& c : drain.crossings) {
      // The lap is also passed as the leader's lap, so no car is a lap down and no cell gets the
      // "-" suffix. The row is logged before the chart is told, as the pass takes the crossing
      // from the log.
      Log(db, c.car, c.line, c.elapsed, c.lap, c.lap);
      shell.TellCrossing(GetTimeLineIndex(CurrentSession(), QString::fromLatin1(c.line), false));
    }
    EXPECT_EQ(model.columnCount(), before) << drain.column << ": placed in the pass";
    emit shell.notifier.DisplayPass();
    EXPECT_EQ(model.columnCount(), drain.columns) << drain.column;
    EXPECT_EQ(column(drain.column), QString::fromLatin1(drain.shown)) << drain.column;
  }
  // The chart keeps spare rows (their place numbers only); the rows a whole read fills are the same.
  QStringList placed;
  // Flattens the grid row by row, so the cell at row r and column c is found again at r * columns
  // + c.
  for (int r = 0; r < model.rowCount(); ++r)
    for (int c = 0; c < model.columnCount(); ++c) placed << model.index(r, c).data().toString();
  const int columns = model.columnCount();
  // Empties the chart and reads the whole log in one go, giving the result that the three passes
  // are measured against.
  chart.FullReload();
  // Put back before the ASSERT lines, because a failing ASSERT leaves the test at once and later
  // tests would find the option changed.
  CurrentSettings().MainOptions.UpdateLineChart = kept;
  // The lookup in placed uses this width as its stride; with another number of columns the cells
  // compared would not belong together.
  ASSERT_EQ(model.columnCount(), columns);
  // The whole read may end with fewer rows than the passes left, but not with more, or the lookup
  // would run past the end of placed.
  ASSERT_LE(model.rowCount() * columns, placed.size());
  for (int r = 0; r < model.rowCount(); ++r)
    for (int c = 0; c < columns; ++c)
      EXPECT_EQ(placed[r * columns + c], model.index(r, c).data().toString()) << "row " << r << " column " << c;
}

// A crossing marks the start audit; the display pass restarts its lanes once.
TEST(StartAuditWindow, ACrossingRestartsTheLanesInTheNextPass) {
  ViewField field(QStringLiteral("R"), 3);
  ViewsShell shell;
  auto& audit = shell.Window<StartAuditWindow>("TfrmStartAudit");
  audit.show();
  audit.Refresh();
  EXPECT_EQ(audit.windowTitle(), u"Start Audit");
  // The title tells whether the lanes were restarted. It stayed "Start Audit" while the clock was
  // at zero; with 30 s on the clock and no restart in the session, the next attempt has to change
  // it. The clock is therefore set after the first Refresh.
  CurrentSession().LiveSessionInfo.ElapsedTime = 30.0;
  shell.TellCrossing(0);
  shell.TellCrossing(1);
  EXPECT_EQ(audit.windowTitle(), u"Start Audit") << "restarted in the pass";
  emit shell.notifier.DisplayPass();
  EXPECT_EQ(audit.windowTitle(), u"Restart not found");
}

TEST(StartAuditWindow, LanesSideBySideAndTheirPrompt) {
  ViewField field;
  ViewsShell shell;
  auto& audit = shell.Window<StartAuditWindow>("TfrmStartAudit");
  EXPECT_EQ(audit.LaneGridCount(), 2);
  // Queued answer for the prompt that SetLanes opens; it has to be in place before the call.
  shell.ui.inputs = {QStringLiteral("3")};
  audit.SetLanes();
  ASSERT_EQ(audit.LaneGridCount(), 3);
  audit.show();
  // The order is built with a blank element 0, so the cars start at index 1. Four cars over three
  // lanes go 1, 2, 3, and car 4 starts the second row of lane 0.
  audit.RestartOrder([] {
    TRunningOrderArray order(1);
    for (const char* nr : {"1", "2", "3", "4"}) {
      TRunningOrderDetail detail;
      detail.Nr = QString::fromLatin1(nr);
      order.push_back(detail);
    }
    return order;
  }());
  // Strictly less means that the lanes stand side by side without sharing a pixel column. The
  // window is shown first so that the layout has given the grids their places.
  EXPECT_LT(audit.LaneGrid(0).geometry().right(), audit.LaneGrid(1).geometry().left());
  EXPECT_LT(audit.LaneGrid(1).geometry().right(), audit.LaneGrid(2).geometry().left());
  EXPECT_EQ(audit.LaneGrid(2).Cells(1, 1), u"3");
  EXPECT_EQ(audit.LaneGrid(0).Cells(1, 2), u"4");
  // Text that is no number takes the audit back to two lanes; it does not keep the three set
  // before.
  shell.ui.inputs = {QStringLiteral("abc")};
  audit.SetLanes();
  EXPECT_EQ(audit.LaneGridCount(), 2);
  audit.Refresh();
  EXPECT_EQ(audit.windowTitle(), u"Start Audit");  // the clock has not run yet
  CurrentSession().LiveSessionInfo.ElapsedTime = 30.0;
  audit.Refresh();
  EXPECT_EQ(audit.windowTitle(), u"Restart not found");
}

TEST(LapChartWindow, RebuildsOnALapChartChangeInARace) {
  ViewField field;
  for (const char* nr : {"7", "12"}) field.Car(QString::fromLatin1(nr));
  CurrentSession().LapPositionLists.SetLength(1);
  CurrentSession().LapPositionLists[0].SetLength(1);
  for (const char* nr : {"12", "7"}) {
    TLapInfo info;
    info.Number = QString::fromLatin1(nr);
    info.TrackStatus = QStringLiteral("Y");
    CurrentSession().LapPositionLists[0].Append(info);
  }
  for (int32_t car : {0, 1}) field.Lap(car, 0).LapStatus = QStringLiteral("T");
  // Set after the loop, which gives both cars T. Index 0 is car 7, so only its cell gets the P:
  // "7YP" beside "12Y".
  field.Lap(0, 0).LapStatus = QStringLiteral("P");
  field.Track({"12", "7"});
  ViewsShell shell;
  // The registry hands out windows by their form name; the cast gives null if the name leads to
  // another class, and the next line stops the test there.
  auto* chart = dynamic_cast<LapChartWindow*>(shell.windows.Form(QStringLiteral("TfrmLapChart")));
  ASSERT_NE(chart, nullptr);
  chart->show();
  // The chart is not refreshed by hand here: the change notice alone has to fill the grid.
  emit shell.notifier.Changed(testsupport::PassChanges(ModelChange::LapCharts, ModelChanges::Source::Request));
  EXPECT_EQ(chart->Grid().Cells(1, 1), u"12Y");
  EXPECT_EQ(chart->Grid().Cells(1, 2), u"7YP");
  // Asks for the look of the cell without painting it. The letters in "7YP" become colours: only
  // the number is left as text, Y gives the background and P the frame. Colours have red in the
  // lowest byte, so 0x00FFFF is yellow.
  const CellLook look = chart->Grid().LookOf(1, 2, QRect(0, 0, 30, 20), GridDrawState{});
  EXPECT_EQ(look.text, u"7");
  EXPECT_EQ(look.background, 0x00FFFF);
  EXPECT_EQ(look.frame, CurrentSettings().PitCarColor);
  field.Flag(QStringLiteral("G"));
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  chart->Refresh();
  EXPECT_EQ(chart->windowTitle(), u"Lap Chart only valid for Race Sessions");
  // Its Save CSV says so instead of writing an empty grid.
  const QString csv = shell.dir.path() + QStringLiteral("/lapchart.csv");
  // Called directly, the save throws before a file exists at the path. Through the menu below, the
  // same refusal has to arrive as one message to the user and not as an exception.
  EXPECT_THROW(chart->SaveCsvTo(csv), std::runtime_error);
  EXPECT_FALSE(QFile::exists(csv));
  // Queued answer for the file dialog that the menu item may open.
  shell.ui.files = {csv};
  chart->Item(QStringLiteral("mnuSaveCSV"))->trigger();
  EXPECT_EQ(shell.ui.messages, QStringList{QStringLiteral("Lap Chart only valid for Race Sessions")});
}

TEST(LapChartWindow, CtrlDoubleClickAddsTheCarToTheOpenTimeCard) {
  ViewField field;
  TwoCarsOneLap(field);
  ViewsShell shell;
  auto* chart = dynamic_cast<LapChartWindow*>(shell.windows.Form(QStringLiteral("TfrmLapChart")));
  ASSERT_NE(chart, nullptr);
  chart->show();
  emit shell.notifier.Changed(testsupport::PassChanges(ModelChange::LapCharts, ModelChanges::Source::Request));
  ASSERT_EQ(chart->Grid().Cells(1, 2), u"7");
  QStringList opened, added;
  bool cardOpen = false;
  // Stands in for opening a time card: the car is noted and no window is returned.
  testsupport::TimeCardsOf(shell.windows).Open = [&](const QString& car) -> ToolWindow* {
    opened << car;
    return nullptr;
  };
  // The return value says whether an open card took the cars. On false the chart has to fall back
  // to Open, so the car is noted as added only when a card is open. cardOpen is captured by
  // reference, which lets the test switch it between clicks.
  testsupport::TimeCardsOf(shell.windows).AddCars = [&](const QString& cars) {
    if (cardOpen) added << cars;
    return cardOpen;
  };
  StringGrid& grid = chart->Grid();
  // visualRect is in viewport coordinates, so the mouse events go to the viewport and not to the
  // grid. Row 2 of column 1 is car 7.
  const QPoint at = grid.visualRect(grid.model()->index(2, 1)).center();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, at);  // the user first picks the car
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_EQ(opened, QStringList{"7"}) << "with no card open, Ctrl opens one";
  cardOpen = true;
  // The same click now ends in AddCars, and opened must not grow: the later check for exactly two
  // entries counts the first click and the one without Ctrl.
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_EQ(added, QStringList{"7"});
  // A card is still open here, so this shows that the key decides and not the presence of a card.
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(opened, (QStringList{"7", "7"})) << "without Ctrl a card of its own";
  EXPECT_EQ(added, QStringList{"7"});
}

TEST(LapChartWindow, HighlightMouseOverCarFollowsThePointer) {
  ViewField field;
  TwoCarsOneLap(field);
  // A colour of its own, so that a match in the checks below can only come from the highlight.
  CurrentSettings().HighlightColor = 0x80FF80;
  ViewsShell shell;
  auto* chart = dynamic_cast<LapChartWindow*>(shell.windows.Form(QStringLiteral("TfrmLapChart")));
  ASSERT_NE(chart, nullptr);
  chart->resize(400, 300);
  chart->show();
  emit shell.notifier.Changed(testsupport::PassChanges(ModelChange::LapCharts, ModelChanges::Source::Request));
  StringGrid& grid = chart->Grid();
  ASSERT_EQ(grid.Cells(1, 1), u"12");
  // Computes the background afresh at each call, so it gives the state after the latest mouse move
  // without waiting for a repaint.
  const auto background = [&](int row) { return grid.LookOf(1, row, QRect(0, 0, 30, 20), GridDrawState{}).background; };
  const QPoint over12 = grid.visualRect(grid.model()->index(1, 1)).center();
  const QPoint over7 = grid.visualRect(grid.model()->index(2, 1)).center();
  // The pointer is tried over car 7 before the menu item is checked, to show that the option is
  // what turns the highlight on.
  QTest::mouseMove(grid.viewport(), over7);
  EXPECT_NE(background(2), CurrentSettings().HighlightColor) << "unchecked, the pointer highlights nothing";
  chart->Item(QStringLiteral("mnuDynamicHighlight"))->setChecked(true);
  // The pointer already rests on 7, so it goes to 12 first and then back; both moves enter another
  // cell, and the row just left has to lose the colour.
  QTest::mouseMove(grid.viewport(), over12);
  EXPECT_EQ(background(1), CurrentSettings().HighlightColor);
  EXPECT_NE(background(2), CurrentSettings().HighlightColor);
  QTest::mouseMove(grid.viewport(), over7);
  EXPECT_EQ(background(2), CurrentSettings().HighlightColor);
  EXPECT_NE(background(1), CurrentSettings().HighlightColor);
}

TEST(LineChartWindow, CtrlDoubleClickOnACarAddsItToTheOpenTimeCard) {
  ViewField field(QStringLiteral("R"), 10);
  for (const char* nr : {"4", "8"}) field.Car(QString::fromLatin1(nr));
  field.Track({"4", "8"});
  Lines();
  CrossingLogDb db;
  Log(db, "4", "SF", 90000, 1, 1);
  Log(db, "8", "SF", 91500, 1, 1);
  ViewsShell shell;
  auto& chart = shell.Window<LineChartWindow>("TfrmLineChart");
  chart.show();
  chart.Refresh();
  QTableView& grid = chart.Grid();
  // Row 3 of column 4 is the second car at SF on lap 1. The clicks below rely on car 8 being
  // there.
  ASSERT_EQ(grid.model()->index(3, 4).data().toString(), u"8");
  QStringList opened, added;
  testsupport::TimeCardsOf(shell.windows).Open = [&](const QString& car) -> ToolWindow* {
    opened << car;
    return nullptr;
  };
  // Answers as if a card were open, so the Ctrl click must stop at AddCars and leave opened empty.
  testsupport::TimeCardsOf(shell.windows).AddCars = [&](const QString& cars) {
    added << cars;
    return true;
  };
  const QPoint at = grid.visualRect(grid.model()->index(3, 4)).center();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, at);  // the user first picks the car
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_EQ(added, QStringList{"8"});
  EXPECT_TRUE(opened.isEmpty());
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(opened, QStringList{"8"});
}

TEST(LineChartWindow, AddToLapTimeChartGivesTheCarToTheFirstGraphOrOpensOne) {
  ViewField field(QStringLiteral("R"), 10);
  for (const char* nr : {"4", "8"}) field.Car(QString::fromLatin1(nr));
  field.Track({"4", "8"});
  Lines();
  CrossingLogDb db;
  Log(db, "4", "SF", 90000, 1, 1);
  Log(db, "8", "SF", 91500, 1, 1);
  ViewsShell shell;
  // The test owns the windows and the maker hands out plain pointers. The size of the list tells
  // how many windows were made, so an unchanged 1 means that the open one was used again.
  std::vector<std::unique_ptr<FakeGraph>> made;
  NumberedWindowMakers()[QStringLiteral("Graph")] = [&](WindowContext&, int32_t, const QString&) -> ToolWindow* {
    made.push_back(std::make_unique<FakeGraph>());
    return made.back().get();
  };
  auto& chart = shell.Window<LineChartWindow>("TfrmLineChart");
  chart.show();
  chart.Refresh();
  QTableView& grid = chart.Grid();
  ASSERT_EQ(grid.model()->index(3, 4).data().toString(), u"8");
  // The menu item works on the car picked in the grid, so a click has to come before the trigger.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid.visualRect(grid.model()->index(3, 4)).center());
  chart.Item(QStringLiteral("mnuAddToLapTimeChart"))->trigger();
  ASSERT_EQ(made.size(), 1u) << "with no graph window, one opens";
  ASSERT_EQ(shell.windows.FindAll<GraphPeer>().size(), 1u);
  EXPECT_TRUE(made[0]->isVisible());
  EXPECT_EQ(made[0]->cars, QStringList{"8"});
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid.visualRect(grid.model()->index(2, 4)).center());
  chart.Item(QStringLiteral("mnuAddToLapTimeChart"))->trigger();
  EXPECT_EQ(made.size(), 1u) << "the open graph takes the next car";
  EXPECT_EQ(made[0]->cars, (QStringList{"8", "4"}));
  // The user closes the only graph window: the next car shows it again with the car.
  made[0]->close();
  ASSERT_FALSE(made[0]->isVisible());
  // Emptied so that the 4 found afterwards is from this trigger and not from the earlier one. No
  // new click is needed, as car 4 is still the one picked.
  made[0]->cars.clear();
  chart.Item(QStringLiteral("mnuAddToLapTimeChart"))->trigger();
  EXPECT_EQ(made.size(), 1u);
  EXPECT_TRUE(made[0]->isVisible()) << "the car goes where the user sees it";
  EXPECT_EQ(made[0]->cars, QStringList{"4"});
  shell.windows.FindAll<GraphPeer>().clear();
}

TEST(LineChartWindow, DoubleClickOnTodTitleReReadsTheFlagsOfCrossingsAlreadyPlaced) {
  ViewField field(QStringLiteral("R"), 10);
  for (const char* nr : {"4", "8", "15"}) field.Car(QString::fromLatin1(nr));
  field.Track({"4", "8", "15"});
  Lines();
  CrossingLogDb db;
  Log(db, "4", "SF", 90000, 1, 1);
  Log(db, "8", "SF", 91500, 1, 1);
  Log(db, "15", "SF", 93000, 1, 1);
  ViewsShell shell;
  auto& chart = shell.Window<LineChartWindow>("TfrmLineChart");
  chart.show();
  chart.Refresh();
  QAbstractItemModel& model = *chart.Grid().model();
  ASSERT_EQ(model.index(3, 4).data().toString(), u"8");
  // The caution is put in afterwards: it began between the first and the second car.
  CurrentSession().FlagPeriods.SetLength(0);
  // A period lasts until the next one starts. With yellow from 91000, car 4 at 90000 stays under
  // green, while 8 at 91500 and 15 at 93000 fall under yellow and get the Y.
  for (const auto& [status, start] : {std::pair{"G", 0}, std::pair{"Y", 91000}}) {
    TFlagInfo period;
    period.TrackStatus = QString::fromLatin1(status);
    period.ElapsedTime = start;
    CurrentSession().FlagPeriods.Append(period);
  }
  chart.Refresh();
  EXPECT_EQ(model.index(3, 4).data().toString(), u"8") << "a plain refresh keeps the letters placed";
  QTableView& index = chart.IndexGrid();
  ASSERT_EQ(index.model()->index(0, 1).data().toString(), u"TOD");
  const QPoint tod = index.visualRect(index.model()->index(0, 1)).center();
  // A single press on the title must not read the flags again, which the check after it makes sure
  // of.
  QTest::mouseClick(index.viewport(), Qt::LeftButton, Qt::NoModifier, tod);  // the first press of the double click
  EXPECT_EQ(model.index(3, 4).data().toString(), u"8");
  QTest::mouseDClick(index.viewport(), Qt::LeftButton, Qt::NoModifier, tod);
  EXPECT_EQ(model.index(2, 4).data().toString(), u"4");
  EXPECT_EQ(model.index(3, 4).data().toString(), u"8Y");
  EXPECT_EQ(model.index(4, 4).data().toString(), u"15Y");
  // The session is shared, so the periods are taken out again for the tests that follow.
  CurrentSession().FlagPeriods.SetLength(0);
}
