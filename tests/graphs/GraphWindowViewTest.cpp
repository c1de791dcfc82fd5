// The graph window as the program makes it: through its maker, refreshed by the notifier, clicked,
// written by name.

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "common/TestSupport.h"
#include "GapFixture.h"
#include "common/ScriptedWindowUi.h"
#include "graphs/ChartEditor.h"
#include "graphs/ChartWidget.h"
#include "graphs/GraphsWindows.h"
#include "graphs/TfrmGraphAnalysis.h"
#include "model/ModelNotifier.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "widgets/WindowRegistry.h"

namespace {

// A ChartFixture with what a real graph window needs around it: registry, scripted dialogs,
// notifier and a temporary data folder. The context refers to the other members, so it is declared
// last and they exist when it is built.
struct GraphRoad : testsupport::ChartFixture {
  GraphRoad() {
    context.DataFolder = dir.path() + u'/';
    // The list of makers outlives a single test, so it is emptied before registering and again in
    // the destructor.
    NumberedWindowMakers().clear();
    RegisterGraphsWindows();
  }
  ~GraphRoad() {
    // The windows are deleted in the destructor's body, while the registry, notifier and context
    // they were made with still exist. The list holds them as GraphPeer, hence the cast to the
    // window class.
    for (GraphPeer* g : windows.FindAll<GraphPeer>()) delete dynamic_cast<ToolWindow*>(g);
    NumberedWindowMakers().clear();
  }
  // Makes the window through its registered maker, as the program does, and enters it in the peer
  // list that the destructor walks. The static_cast relies on the "Graph" maker producing this
  // class.
  TfrmGraphAnalysis* Add(int32_t number) {
    auto* w = static_cast<TfrmGraphAnalysis*>(windows.CreateNumbered(QStringLiteral("Graph"), number));
    windows.FindAll<GraphPeer>().push_back(w);
    return w;
  }
  QTemporaryDir dir;
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi wui;
  ModelNotifier notifier;
  WindowContext context{windows, wui, notifier, &main, CurrentSession()};
};

}  // namespace

TEST(GraphWindows, NamesSlotFilesAndRefreshByTheNotifier) {
  GraphRoad r;
  // Slot 1's file docks the window into a dock host that does not exist: it stays floating.
  IniFile one(r.context.DataFolder + QStringLiteral("Graph_1.ini"));
  // The file name and the section both carry the slot number. The file has to be written out
  // before Add(1), because the width is expected in the window as soon as it is made.
  one.WriteInteger(QStringLiteral("frmGraphAnalysis_1"), QStringLiteral("GraphLineWidth"), 3);
  one.WriteBool(QStringLiteral("frmGraphAnalysis_1"), QStringLiteral("Docked"), true);
  one.WriteString(QStringLiteral("frmGraphAnalysis_1"), QStringLiteral("DockSite"), QStringLiteral("pgPageControl"));
  one.UpdateFile();
  TfrmGraphAnalysis* a = r.Add(0);
  TfrmGraphAnalysis* b = r.Add(1);
  // Slot 0 has no number in its form name; slot 1 gets the suffix "_1".
  EXPECT_EQ(a->FormName(), QStringLiteral("frmGraphAnalysis"));
  EXPECT_EQ(b->FormName(), QStringLiteral("frmGraphAnalysis_1"));
  EXPECT_EQ(a->Graph.GraphLineWidth, 1);  // no Graph_0.ini: the defaults
  EXPECT_EQ(b->Graph.GraphLineWidth, 3);
  EXPECT_FALSE(b->Docked());
  EXPECT_EQ(a->windowTitle(), QStringLiteral("Laptime Chart"));

  r.AddCar(QStringLiteral("5"), {100000, 99000});
  // The mark is set before the copy to DisplayCompetitors, so the copied car carries it; the check
  // after clearing reads it from there.
  r.field[0].Selected = true;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  // Only the first window is shown, so one signal tests both the refreshed and the skipped case.
  a->show();
  ModelChanges changes;
  // The flag tells listeners what changed; no window is called directly here, the chart fills
  // through the signal alone.
  changes.Flags = ModelChange::LapCharts;
  emit r.notifier.Changed(changes);
  ASSERT_EQ(a->Graph.Chart.Series.size(), 1u);
  EXPECT_EQ(a->Graph.Chart.Series[0].Title, QStringLiteral("5"));
  EXPECT_TRUE(b->Graph.Chart.Series.empty());  // hidden: not refreshed
  // The session cleared: the car's mark goes, the chart empties.
  emit r.notifier.SessionCleared();
  EXPECT_FALSE(CurrentSession().DisplayCompetitors[0].Selected);
  EXPECT_TRUE(a->Graph.Chart.Series.empty());
}

TEST(GraphWindows, MenuClicksAndOutput) {
  GraphRoad r;
  TfrmGraphAnalysis* w = r.Add(0);
  r.AddCar(QStringLiteral("5"), {100000, 99000, 101000});
  r.AddCar(QStringLiteral("7"), {100500, 99500, 101500});
  r.field[0].Selected = r.field[1].Selected = true;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  // A fixed size before the layout is read keeps the click position further down inside a known
  // area.
  w->resize(800, 500);
  w->show();
  // FormShow is called directly; both series are expected afterwards without a signal from the
  // notifier.
  w->FormShow();
  ASSERT_EQ(w->Graph.Chart.Series.size(), 2u);
  // The popup menu shows the table's states.
  QMenu* menu = w->PopupMenu();
  // Menu actions carry the item's name as their object name, which is how the test finds them.
  QAction* sorted = menu->findChild<QAction*>(QStringLiteral("mnuSortByLapTimes"));
  ASSERT_NE(sorted, nullptr);
  EXPECT_FALSE(sorted->isChecked());
  EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("mnuTowAnalysis")), nullptr);  // hidden
  w->ClickItem(QStringLiteral("mnuSortByLapTimes"));
  EXPECT_EQ(w->Graph.Chart.Title, QStringLiteral("Lap Times (s) (Sorted)"));
  // The menu is asked for again so that the check mark is read from its state after the click.
  EXPECT_TRUE(w->PopupMenu()->findChild<QAction*>(QStringLiteral("mnuSortByLapTimes"))->isChecked());
  // A click on car 7's first point highlights it.
  const chart::ChartLayout layout = w->Chart()->Layout();
  // The layout is taken after sorting, since sorting moves the points. Car 7's laps of 100.5, 99.5
  // and 101.5 s now begin with 99.5 at x = 0, which is what the tool tip has to show.
  const QPointF at = layout.ToScreen(w->Graph.Chart.Series[1].Points[0], chart::AxisSide::Left);
  QTest::mouseClick(w->Chart(), Qt::LeftButton, {}, at.toPoint());
  EXPECT_EQ(w->Graph.HighlightedSeries, QStringLiteral("7"));
  EXPECT_EQ(w->Chart()->toolTip(), QStringLiteral("#7 (0,99.5)"));
  // Save CSV through the file dialog, and a picture.
  const QString csv = r.dir.filePath(QStringLiteral("chart.csv"));
  // The scripted dialog hands this path back, so it must be set before the click that opens the
  // dialog.
  r.wui.files = {csv};
  w->ClickItem(QStringLiteral("mnuSaveCSV"));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The header holds the quoted series titles, then comes one row for each x with the values in
  // seconds: at 0 the fastest laps of both cars, 99 and 99.5 s.
  EXPECT_TRUE(file.readAll().startsWith("#,\"5\",\"7\",\n0,99.000,99.500,\n"));
  const QImage picture = w->Chart()->Picture();
  EXPECT_EQ(picture.size(), w->Chart()->size());
  picture.save(testsupport::PicturePath(QStringLiteral("graph-window.png")));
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
  // The order 5, 7, 12 becomes 5, 12, 7. The selection moves along with the series, so the colour
  // and the deletion below still act on car 12, now at index 1.
  editor.MoveSelected(-1);
  EXPECT_EQ(c.Series[1].Title, QStringLiteral("12"));
  ui.colors = {QColor(255, 0, 0)};
  editor.ChooseColour();
  EXPECT_EQ(c.Series[1].Color, clRed);
  // The first answer is no and must leave all three series in place; only the second question's
  // yes deletes.
  ui.yesNo = {false};
  editor.DeleteSelected();
  EXPECT_EQ(c.Series.size(), 3u);
  ui.yesNo = {true};
  editor.DeleteSelected();
  ASSERT_EQ(c.Series.size(), 2u);
  EXPECT_EQ(ui.questions.back(), QStringLiteral("Delete Series 12?"));
  // Car 7 moves up into the freed place.
  EXPECT_EQ(c.Series[1].Title, QStringLiteral("7"));
}

TEST(ChartOutput, EditorTitlesRangesAndCancelPutsTheChartBack) {
  chart::ChartModel c;
  c.Title = QStringLiteral("Lap Chart");
  c.Series.resize(2);
  c.Series[0].Title = QStringLiteral("Car_3");
  c.Series[0].Color = clBlue;
  c.Series[0].Add(1, 4);
  c.Series[0].Add(9, 2);
  c.Series[1].Title = QStringLiteral("Car_12");
  ScriptedWindowUi ui;
  {
    // The editor works on the chart it is given. Its scope ends after Apply, so the checks below
    // also show that destroying the editor does not take the applied values back.
    ChartEditor editor(c, ui);
    // The list shows each series in its colour.
    auto* list = editor.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    // Samples the middle of the 12 x 12 icon, away from any border.
    EXPECT_EQ(list->item(0)->icon().pixmap(12, 12).toImage().pixelColor(6, 6), QColor(0, 0, 255));
    editor.findChild<QLineEdit*>(QStringLiteral("edtLeftTitle"))->setText(QStringLiteral("Place"));
    editor.findChild<QLineEdit*>(QStringLiteral("edtBottomTitle"))->setText(QStringLiteral("Lap No"));
    editor.findChild<QLineEdit*>(QStringLiteral("edtSubTitle"))->setText(QStringLiteral("Race"));
    // Typed key by key, as a user would: this appends to the present title and emits textEdited,
    // which setText does not. The list follows before Apply is called, and the edit lands on
    // series 0 although no series was selected here.
    QTest::keyClicks(editor.findChild<QLineEdit*>(QStringLiteral("edtSeriesTitle")), QStringLiteral(" (GT)"));
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Car_3 (GT)"));
    // A fixed bottom range; a reversed one would be refused.
    auto boxes = editor.findChildren<QCheckBox*>();
    // The boxes and spin boxes have no names here and are taken by their order in the editor:
    // check box 1 is the bottom axis's automatic range, spin boxes 2 and 3 its minimum and
    // maximum. A control added before them shifts these indices.
    boxes.at(1)->setChecked(false);
    auto spins = editor.findChildren<QDoubleSpinBox*>();
    ASSERT_EQ(spins.size(), 4);
    spins[2]->setValue(2);
    spins[3]->setValue(8);
    editor.Apply();
  }
  EXPECT_EQ(c.Left.Title, QStringLiteral("Place"));
  EXPECT_EQ(c.Bottom.Title, QStringLiteral("Lap No"));
  EXPECT_EQ(c.SubTitle, QStringLiteral("Race"));
  EXPECT_EQ(c.Series[0].Title, QStringLiteral("Car_3 (GT)"));
  EXPECT_FALSE(c.Bottom.Automatic);
  EXPECT_EQ(c.Bottom.Minimum, 2);
  EXPECT_EQ(c.Bottom.Maximum, 8);

  // Cancel (or Esc) after a colour, a width and a deletion: the chart as it was.
  const QByteArray before = chart::ChartToJson(c);
  ChartEditor editor(c, ui);
  editor.SelectSeries(1);
  ui.colors = {QColor(0, 255, 0)};
  editor.ChooseColour();
  ui.yesNo = {true};
  editor.DeleteSelected();
  // The deletion reaches the chart at once, without Apply, so reject has to bring back a removed
  // series with its points as well as the old colour.
  EXPECT_EQ(c.Series.size(), 1u);
  editor.reject();
  EXPECT_EQ(chart::ChartToJson(c), before);
}

TEST(GraphWindows, SettingsDialogPortActsOnTheWindowsMenu) {
  GraphRoad r;
  // Gap analysis is offered for races only, so the run type is set before the window is made.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  TfrmGraphAnalysis* w = r.Add(0);
  r.AddCar(QStringLiteral("5"), {100000, 99000});
  r.field[0].Selected = true;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  w->show();
  // From here the window is driven through the interface that the settings dialog uses; its own
  // members are read only to check the effect.
  SetupGraphPort& port = *w;
  port.GraphClick(QStringLiteral("mnuGapAnalysis"));
  EXPECT_TRUE(port.GraphMarks().GapAnalysis);
  // The kinds of analysis exclude each other: choosing the gap analysis clears the lap time mark.
  EXPECT_FALSE(port.GraphMarks().LapTimeAnalysis);
  EXPECT_TRUE(port.GraphItemVisible(QStringLiteral("mnuLeaderOnTop")));
  EXPECT_FALSE(port.GraphItemVisible(QStringLiteral("mnuTest")));
  port.GraphClick(QStringLiteral("mnuNoSuchItem"));  // ignored
  // Numbers are stored and applied to the series at once.
  port.SetGraphNumber(QStringLiteral("GraphLineWidth"), 4);
  EXPECT_EQ(port.GraphNumber(QStringLiteral("GraphLineWidth")), 4);
  // The series is there because the window is shown and car 5 is marked. Its pen has the new width
  // without a refresh being asked for.
  ASSERT_FALSE(w->Graph.Chart.Series.empty());
  EXPECT_EQ(w->Graph.Chart.Series[0].PenWidth, 4);
  port.SetGraphNumber(QStringLiteral("MaxLapsToGraph"), 12);
  // The item's caption carries the number, so it has to be rewritten whenever the value changes.
  EXPECT_EQ(w->Graph.Menu.Find(QStringLiteral("mnuMaxLaps"))->Caption, QStringLiteral("Max Laps [12]"));
  // The dialog's names of the template commands reach the window's items.
  port.GraphClick(QStringLiteral("mnuSaveChartSettings"));
  // The question proves that the command arrived. value(0) gives an empty string when nothing was
  // asked, so the check fails instead of reading past the end of the list.
  EXPECT_EQ(r.wui.questions.value(0), QStringLiteral("Save Settings"));
  // Sections by caption.
  CurrentSession().TrackData.Sections.SetLength(2);
  CurrentSession().TrackData.Sections[0].Name = QStringLiteral("S1");
  // Name and Alias differ on purpose: the port lists and finds sections by the alias.
  CurrentSession().TrackData.Sections[0].Alias = QStringLiteral("Turn 1");
  CurrentSession().TrackData.Sections[1].Name = QStringLiteral("S2");
  CurrentSession().TrackData.Sections[1].Alias = QStringLiteral("Back");
  port.GraphClick(QStringLiteral("mnuSectionAnalysis"));
  ASSERT_EQ(port.SectionItems(), (QStringList{"Turn 1", "Back"}));
  // The text after "Section:" is the caption from SectionItems, and only that section gets
  // checked.
  port.GraphClick(QStringLiteral("Section:Back"));
  EXPECT_TRUE(port.SectionChecked(QStringLiteral("Back")));
  EXPECT_FALSE(port.SectionChecked(QStringLiteral("Turn 1")));
  // Hidden first, so that the window can only be visible again through ShowGraphWindow.
  w->hide();
  port.ShowGraphWindow();
  EXPECT_TRUE(w->isVisible());
}

// Gap Analysis of All Cars as the official opens it, with "Exclude Other Classes" on (the program's
// default) and no team car chosen: every car is measured from the leader of each lap, as the
// headless tool measures it, never from the first class's leader (car 1, a GTD car running last).
TEST(GraphWindows, GapAnalysisOfAllCarsMeasuresFromTheLapLeaderAsTheHeadlessToolDoes) {
  GraphRoad r;
  // The GTD car is added first and so stands first in the table, ahead of the faster cars. Were it
  // the reference, car 7 would show 1000 - 1020 = -20 s at lap 10 instead of 0.
  const int32_t gtd = r.AddCar(QStringLiteral("1"), std::vector<int64_t>(10, 102000));
  const int32_t leader = r.AddCar(QStringLiteral("7"), std::vector<int64_t>(12, 100000));
  const int32_t second = r.AddCar(QStringLiteral("9"), std::vector<int64_t>(12, 101000));
  r.field.SetClass(gtd, 0, QStringLiteral("GTD"));
  r.field.SetClass(leader, 1, QStringLiteral("GTP"));
  r.field.SetClass(second, 1, QStringLiteral("GTP"));
  CurrentSession().ClassLeaders[0].LeaderIndex = gtd;
  CurrentSession().ClassLeaders[1].LeaderIndex = leader;
  for (int32_t car : {gtd, leader, second})
    for (int lap = 1; lap <= r.field[car].Laps; ++lap) r.field.Lap(car, lap).ClassLeaderLap = lap;
  // Thirteen lists let the index be the lap number, with lap 0 left empty. Car 1 completes only 10
  // laps, so it is missing from the lists of laps 11 and 12.
  std::vector<QStringList> lists(13, QStringList{"7", "9", "1"});
  lists[0].clear();
  for (int lap = 11; lap <= 12; ++lap) lists[size_t(lap)] = QStringList{"7", "9"};
  testsupport::PositionLists(lists);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  // The display order is filled from index 1, so three cars need four entries.
  CurrentSession().DisplayOrder.SetLength(4);
  CurrentSession().DisplayOrder[1].CompetitorIndex = leader;
  CurrentSession().DisplayOrder[2].CompetitorIndex = second;
  CurrentSession().DisplayOrder[3].CompetitorIndex = gtd;
  CurrentSettings().MainOptions.ExcludeOtherClasses = true;

  TfrmGraphAnalysis* w = r.Add(0);
  w->show();
  w->ClickItem(QStringLiteral("mnuGapAnalysis"));
  w->ClickItem(QStringLiteral("mnuSelectAllCars"));
  const chart::ChartModel& shown = w->Graph.Chart;
  EXPECT_EQ(shown.Title, QStringLiteral("Gap Analysis vs. Lap Leader"));
  ASSERT_EQ(shown.Series.size(), 3u);
  // Turns the points into "x:y" text, with whole laps printed without decimals and gaps to a
  // thousandth, so that both charts can be compared as string lists.
  auto points = [](const chart::ChartSeries& s) {
    QStringList out;
    for (const chart::ChartPoint& p : s.Points)
      out << QString::number(p.X, 'g', 10) + QLatin1Char(':') + QString::number(p.Y, 'f', 3);
    return out;
  };
  // The series follow the table's order 1, 7, 9, not the order of the race.
  EXPECT_EQ(shown.Series[0].Title, QStringLiteral("1"));
  EXPECT_EQ(points(shown.Series[0]).size(), 10);
  EXPECT_EQ(points(shown.Series[0]).last(), QStringLiteral("10:20.000"));  // 1020 s against 1000 s
  ASSERT_EQ(points(shown.Series[1]).size(), 12) << "the axis reaches the last lap";
  for (const QString& p : points(shown.Series[1])) EXPECT_TRUE(p.endsWith(QLatin1String(":0.000"))) << p.toStdString();
  // Car 9 loses 1 s a lap: 12 * 101 - 12 * 100 = 12 s at lap 12.
  EXPECT_EQ(points(shown.Series[2]).last(), QStringLiteral("12:12.000"));

  // The headless tool's pass over the same cars gives the same series.
  chart::GraphAnalysis headless{CurrentSession()};
  // The cars are named one by one here instead of through the All Cars item, in the table's order,
  // so that the series can be compared index by index.
  headless.Menu.SetChecked(QStringLiteral("mnuCustomCarList"), true);
  headless.CarList = QStringList{"1", "7", "9"};
  headless.Menu.SetChecked(QStringLiteral("mnuGapAnalysis"), true);
  // The item is checked first; this call then builds the series that are compared below.
  headless.toggleChartMenuItem(QStringLiteral("mnuGapAnalysis"));
  ASSERT_EQ(headless.Chart.Series.size(), shown.Series.size());
  for (size_t s = 0; s < shown.Series.size(); ++s)
    EXPECT_EQ(points(headless.Chart.Series[s]), points(shown.Series[s])) << s;
  // The settings are shared beyond this test, so the option is switched off again, and only after
  // the second pass has used it.
  CurrentSettings().MainOptions.ExcludeOtherClasses = false;
}
