// The graph window as the program makes it: through its maker, refreshed by the notifier, clicked,
// written by name.

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "common/ScriptedWindowUi.h"
#include "graphs/ChartEditor.h"
#include "graphs/ChartWidget.h"
#include "graphs/GraphsWindows.h"
#include "graphs/TfrmGraphAnalysis.h"
#include "model/ModelNotifier.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "widgets/WindowRegistry.h"

namespace {

struct GraphRoad : testsupport::ChartFixture {
  GraphRoad() {
    context.DataFolder = dir.path() + u'/';
    NumberedWindowMakers().clear();
    RegisterGraphsWindows();
  }
  ~GraphRoad() {
    for (GraphPeer* g : windows.Graphs) delete dynamic_cast<ToolWindow*>(g);
    NumberedWindowMakers().clear();
  }
  TfrmGraphAnalysis* Add(int32_t number) {
    auto* w = static_cast<TfrmGraphAnalysis*>(windows.CreateNumbered(QStringLiteral("Graph"), number));
    windows.Graphs.push_back(w);
    return w;
  }
  QTemporaryDir dir;
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi wui;
  ModelNotifier notifier;
  WindowContext context{windows, wui, notifier, &main};
};

}  // namespace

TEST(GraphWindows, NamesSlotFilesAndRefreshByTheNotifier) {
  GraphRoad r;
  // Slot 1's file docks the window into a dock host that does not exist: it stays floating.
  IniFile one(r.context.DataFolder + QStringLiteral("Graph_1.ini"));
  one.WriteInteger(QStringLiteral("frmGraphAnalysis_1"), QStringLiteral("GraphLineWidth"), 3);
  one.WriteBool(QStringLiteral("frmGraphAnalysis_1"), QStringLiteral("Docked"), true);
  one.WriteString(QStringLiteral("frmGraphAnalysis_1"), QStringLiteral("DockSite"), QStringLiteral("pgPageControl"));
  one.UpdateFile();
  TfrmGraphAnalysis* a = r.Add(0);
  TfrmGraphAnalysis* b = r.Add(1);
  EXPECT_EQ(a->FormName(), QStringLiteral("frmGraphAnalysis"));
  EXPECT_EQ(b->FormName(), QStringLiteral("frmGraphAnalysis_1"));
  EXPECT_EQ(a->Graph.GraphLineWidth, 1);  // no Graph_0.ini: the defaults
  EXPECT_EQ(b->Graph.GraphLineWidth, 3);
  EXPECT_FALSE(b->Docked());
  EXPECT_EQ(a->windowTitle(), QStringLiteral("Laptime Chart"));

  r.AddCar(QStringLiteral("5"), {100000, 99000});
  r.field[0].Selected = true;
  DisplayCompetitors = LiveCompetitors;
  a->show();
  ModelChanges changes;
  changes.Flags = ModelChange::LapCharts;
  emit r.notifier.Changed(changes);
  ASSERT_EQ(a->Graph.Chart.Series.size(), 1u);
  EXPECT_EQ(a->Graph.Chart.Series[0].Title, QStringLiteral("5"));
  EXPECT_TRUE(b->Graph.Chart.Series.empty());  // hidden: not refreshed
  // The session cleared: the car's mark goes, the chart empties.
  emit r.notifier.SessionCleared();
  EXPECT_FALSE(DisplayCompetitors[0].Selected);
  EXPECT_TRUE(a->Graph.Chart.Series.empty());
}

TEST(GraphWindows, MenuClicksAndOutput) {
  GraphRoad r;
  TfrmGraphAnalysis* w = r.Add(0);
  r.AddCar(QStringLiteral("5"), {100000, 99000, 101000});
  r.AddCar(QStringLiteral("7"), {100500, 99500, 101500});
  r.field[0].Selected = r.field[1].Selected = true;
  DisplayCompetitors = LiveCompetitors;
  w->resize(800, 500);
  w->show();
  w->FormShow();
  ASSERT_EQ(w->Graph.Chart.Series.size(), 2u);
  // The popup menu shows the table's states.
  QMenu* menu = w->PopupMenu();
  QAction* sorted = menu->findChild<QAction*>(QStringLiteral("mnuSortByLapTimes"));
  ASSERT_NE(sorted, nullptr);
  EXPECT_FALSE(sorted->isChecked());
  EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("mnuTowAnalysis")), nullptr);  // hidden
  w->ClickItem(QStringLiteral("mnuSortByLapTimes"));
  EXPECT_EQ(w->Graph.Chart.Title, QStringLiteral("Lap Times (s) (Sorted)"));
  EXPECT_TRUE(w->PopupMenu()->findChild<QAction*>(QStringLiteral("mnuSortByLapTimes"))->isChecked());
  // A click on car 7's first point highlights it.
  const chart::ChartLayout layout = w->Chart()->Layout();
  const QPointF at = layout.ToScreen(w->Graph.Chart.Series[1].Points[0], chart::AxisSide::Left);
  QTest::mouseClick(w->Chart(), Qt::LeftButton, {}, at.toPoint());
  EXPECT_EQ(w->Graph.HighlightedSeries, QStringLiteral("7"));
  EXPECT_EQ(w->Chart()->toolTip(), QStringLiteral("#7 (0,99.5)"));
  // Save CSV through the file dialog, and a picture.
  const QString csv = r.dir.filePath(QStringLiteral("chart.csv"));
  r.wui.files = {csv};
  w->ClickItem(QStringLiteral("mnuSaveCSV"));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().startsWith("#,\"5\",\"7\",\n0,99.000,99.500,\n"));
  const QImage picture = w->Chart()->Picture();
  EXPECT_EQ(picture.size(), w->Chart()->size());
  picture.save(QStringLiteral("graph-window.png"));
}

TEST(ChartOutput, EditorChangesSeriesAndAsksBeforeDeleting) {
  chart::ChartModel c;
  c.Series.resize(3);
  c.Series[0].Title = QStringLiteral("5");
  c.Series[1].Title = QStringLiteral("7");
  c.Series[2].Title = QStringLiteral("12");
  ScriptedWindowUi ui;
  ChartEditor editor(c, ui);
  editor.SelectSeries(2);
  editor.MoveSelected(-1);
  EXPECT_EQ(c.Series[1].Title, QStringLiteral("12"));
  ui.colors = {QColor(255, 0, 0)};
  editor.ChooseColour();
  EXPECT_EQ(c.Series[1].Color, clRed);
  ui.yesNo = {false};
  editor.DeleteSelected();
  EXPECT_EQ(c.Series.size(), 3u);
  ui.yesNo = {true};
  editor.DeleteSelected();
  ASSERT_EQ(c.Series.size(), 2u);
  EXPECT_EQ(ui.questions.back(), QStringLiteral("Delete Series 12?"));
  EXPECT_EQ(c.Series[1].Title, QStringLiteral("7"));
}
