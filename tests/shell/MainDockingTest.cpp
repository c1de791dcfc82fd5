#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

#include "grids/cells/GridOptions.h"
#include "common/ServiceStandIns.h"
#include "platform/IniFile.h"
#include "shell/MainLayout.h"
#include "shell/NullTrackMap.h"
#include "shell/PopupForms.h"
#include "shell/ShellTestSupport.h"
#include "widgets/DockDragSupport.h"
#include "widgets/DockSite.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowPeers.h"

namespace {

// Stand-ins for the views the main window singles out (their classes are named as the views'):
// the main window reaches their menus through their docking menu only.
class TfrmCarTracker : public ToolWindow, public NullTrackMap, public DockMenuPeer {
  Q_OBJECT
 public:
  TfrmCarTracker() : ToolWindow(QStringLiteral("frmCarTracker")) {
    hideBorders = new QAction(QStringLiteral("Hide Borders"), this);
    hideBorders->setObjectName(QStringLiteral("mnuHideBorders"));
    hideBorders->setCheckable(true);
  }
  // Nothing else in this class checks the item, so a checked item proves that the main window made
  // this call.
  void CheckHideBorders() override { hideBorders->setChecked(true); }
  void ShowHideBordersItem(bool shown) override { hideBorders->setVisible(shown); }
  void DrawInto(QLabel* target) override { image = target; }
  QAction* hideBorders;
  // Null is a real argument to DrawInto, so it cannot also mean "not called yet"; the address 1
  // marks that state. It is compared but must never be dereferenced.
  QLabel* image = reinterpret_cast<QLabel*>(1);  // untouched until DrawInto
};

class LinearMapStandIn : public ToolWindow, public DockMenuPeer {
  Q_OBJECT
 public:
  LinearMapStandIn() : ToolWindow(QStringLiteral("frmLinearMap")) {
    undock = new QAction(QStringLiteral("Undock"), this);
    undock->setObjectName(QStringLiteral("mnuUndock"));
    undock->setVisible(false);
  }
  void ShowUndockItem() override { undock->setVisible(true); }
  QAction* undock;
};

// Shows the main window with docking unlocked and at a fixed size, wide enough for the panel
// widths of 140 to 300 that the tests ask for.
struct DockingFixture : shelltest::MainFixture {
  DockingFixture() {
    Show();
    SetDockingLocked(false);
    window->resize(1200, 800);
  }
  // The lock is set through a free function and not on the window, so a test that locks docking
  // would otherwise leave it locked for the next one.
  ~DockingFixture() { SetDockingLocked(false); }
};

}  // namespace

TEST(MainDocking, MainTabShowsOnlyBesideOtherPages) {
  DockingFixture f;
  QTabWidget& master = *f.window->MasterPages();
  EXPECT_FALSE(master.tabBar()->isVisibleTo(&master));
  ToolWindow flags(QStringLiteral("frmFlagTimes"));
  flags.setWindowTitle(QStringLiteral("Flag Times"));
  flags.show();
  // The drop must also bring the new page to the front: Main stays at index 0 and the docked
  // window becomes current at index 1.
  EXPECT_EQ(DragAndDrop(master, flags), std::make_pair(true, true));
  EXPECT_EQ(master.count(), 2);
  EXPECT_TRUE(master.tabBar()->isVisibleTo(&master));
  EXPECT_EQ(master.tabText(0), "Main");
  EXPECT_EQ(master.currentIndex(), 1);
  flags.UnDock();
  EXPECT_EQ(master.count(), 1);
  EXPECT_EQ(master.currentIndex(), 0) << "Main is the page again";
  EXPECT_FALSE(master.tabBar()->isVisibleTo(&master));

  // Its PopUps command brings a window on a page behind "Main" forward (the window's frame is no
  // panel that would flip it away).
  ASSERT_TRUE(flags.DockInto(QStringLiteral("pgMaster")));
  // With Main in front, the docked window is hidden behind its tab; the command must raise its
  // page here, not close it.
  master.setCurrentIndex(0);
  TogglePopupForm(&flags, *f.window, f.window->font());
  EXPECT_TRUE(flags.isVisible());
  EXPECT_EQ(master.currentIndex(), 1);
  flags.UnDock();

  // A track map dropped there hides its borders.
  TfrmCarTracker map;
  map.show();
  ASSERT_TRUE(map.DockInto(QStringLiteral("pgMaster")));
  EXPECT_TRUE(map.hideBorders->isChecked());
}

TEST(MainDocking, RightPanelTakesOnlyTheLinearMapAtItsWidth) {
  DockingFixture f;
  QWidget& panel = *f.window->RightSidePanel();
  QSplitter& splitter = *f.window->LinearMapSplitter();
  // An empty panel has no width and its splitter no handle, so there is nothing to grab until a
  // window docks there.
  EXPECT_EQ(splitter.sizes().value(1), 0);
  EXPECT_EQ(splitter.handleWidth(), 0);
  ToolWindow order(QStringLiteral("frmRunningOrder")), clock(QStringLiteral("frmClock"));
  TfrmCarTracker trackMap;
  for (ToolWindow* window : {&order, &clock, static_cast<ToolWindow*>(&trackMap)}) {
    window->show();
    EXPECT_EQ(DragAndDrop(panel, *window), std::make_pair(false, false)) << window->objectName().toStdString();
    EXPECT_TRUE(window->isWindow()) << "nor docked into the pages around the panel";
  }
  EXPECT_EQ(splitter.sizes().value(1), 0);

  LinearMapStandIn linear;
  // The width is set before the drop because the panel takes it over: 140 here must come back as
  // RightPanelWidth and as the splitter's second size.
  linear.resize(140, 500);
  linear.show();
  EXPECT_EQ(DragAndDrop(panel, linear), std::make_pair(true, true));
  EXPECT_EQ(f.window->Docks().RightPanelWidth, 140);
  EXPECT_EQ(splitter.sizes().value(1), 140);
  EXPECT_EQ(splitter.handleWidth(), 3);
  EXPECT_TRUE(linear.undock->isVisible());
  linear.UnDock();
  EXPECT_EQ(splitter.sizes().value(1), 0);
  EXPECT_EQ(splitter.handleWidth(), 0);

  // Locked: not even the linear map.
  SetDockingLocked(true);
  // The same window was accepted a few lines up, so the refusal can come from the lock alone.
  EXPECT_EQ(DragAndDrop(panel, linear), std::make_pair(false, false));
}

TEST(MainDocking, FastestSplitsRowsTable) {
  // The rows as the options and the session say: the team-car list, the hide items, the track and
  // the run type.
  struct Case {
    const char* teamCars;
    // A pointer to a member lets each row name the one hide option it switches on, without a
    // column for every option.
    bool DisplayOptions::*hide;  // null: none hidden
    bool oval;
    const char* runType;
    // One entry for each of the grid's eight rows, from the top; false means a row height of 0.
    std::array<bool, 8> shown;
  };
  const Case cases[] = {
      {"", nullptr, false, "", {true, true, false, false, true, false, false, false}},  // road course, no team car
      {"7", nullptr, false, "", {true, true, true, true, true, true, true, true}},
      {"7", &DisplayOptions::HideDeltaRank, false, "", {true, true, true, false, true, true, false, true}},
      {"7", &DisplayOptions::HideLiveTeam, false, "", {true, true, true, true, true, true, true, false}},
      {"7", &DisplayOptions::HideTeamCar, false, "", {true, true, false, false, true, false, false, true}},
      {"", nullptr, true, "Q", {true, true, false, false, true, false, false, true}},
      {"", nullptr, true, "R", {true, true, false, false, true, false, false, false}},
  };
  int n = 0;
  for (const Case& c : cases) {
    DisplayOptions options;
    options.TeamCars = QString::fromLatin1(c.teamCars);
    if (c.hide) options.*c.hide = true;
    // Track and run type go into the shared current session, which is why both are put back after
    // the loop, before the window's own grid is checked.
    CurrentSession().TrackData.IsOval = c.oval;
    CurrentSession().LiveSessionInfo.RunType = QString::fromLatin1(c.runType);
    const FastestSplitsLayout layout = FastestSplitsRows(FastestSplitsGridOptions(options, CurrentSession()), 15, 1);
    // The expected height is 4 plus, for each row, its height and 1 more, and a hidden row still
    // costs that 1. With rows 0, 1 and 4 shown at 15 it is 4 + 3 * 16 + 5 * 1 = 57; with all eight
    // shown it is 4 + 8 * 16 = 132.
    int height = 4;
    for (int row = 0; row < 8; ++row) {
      EXPECT_EQ(layout.rowHeights[size_t(row)], c.shown[size_t(row)] ? 15 : 0) << "case " << n << " row " << row;
      height += layout.rowHeights[size_t(row)] + 1;
    }
    EXPECT_EQ(layout.height, height);
    EXPECT_TRUE(layout.visible);
    ++n;
  }
  DisplayOptions hidden;
  // Hiding the whole grid is reported through the layout's visible flag, apart from the row
  // heights.
  hidden.HideFastestSplits = true;
  EXPECT_FALSE(FastestSplitsRows(FastestSplitsGridOptions(hidden, CurrentSession()), 15, 1).visible);
  CurrentSession().TrackData.IsOval = false;
  CurrentSession().LiveSessionInfo.RunType.clear();

  // The window's grid follows: no team car on a road course shows rows 0, 1 and 4.
  DockingFixture f;
  f.window->pnlSplitsResize();
  StringGrid& grid = *f.window->FastestSplitsGrid();
  ASSERT_EQ(grid.RowCount(), 8);
  for (int row = 0; row < 8; ++row) EXPECT_EQ(grid.RowHeights(row) > 0, row == 0 || row == 1 || row == 4) << row;
}

TEST(MainDocking, MapPanelGivesItsWidthUpWhileTheMainMapFloats) {
  // Flipping swaps the two panes of the results splitter, so each check runs with the map panel at
  // index 1 and then at index 0.
  for (bool flipped : {false, true}) {
    DockingFixture f;
    f.Item("mnuFlipwithTrackMap")->setChecked(flipped);
    // QAction::setChecked does not emit triggered, so the window's handling of the item is called
    // directly.
    f.window->toggleMenuItem(f.Item("mnuFlipwithTrackMap"));
    SetDockingLocked(false);  // the options put the designed lock back
    QSplitter& results = *qobject_cast<QSplitter*>(f.window->TrackMapPanel()->parentWidget());
    const int at = results.indexOf(f.window->TrackMapPanel());
    EXPECT_EQ(at, flipped ? 0 : 1);
    const int total = results.sizes().value(0) + results.sizes().value(1);
    // Both entries start as the other pane's width, then the map's is overwritten: with a total of
    // 1000 this gives {700, 300}, or {300, 700} when flipped.
    QList<int> sizes = {total - 300, total - 300};
    sizes[at] = 300;
    results.setSizes(sizes);
    TfrmCarTracker map;
    f.window->Windows.Provide<TrackMapPeer>(&map);
    map.show();  // floating and visible
    f.window->pnlTrackMapResize();
    EXPECT_TRUE(f.window->MapPanelGaveUpWidth());
    EXPECT_EQ(results.sizes().value(at), 0) << flipped;
    // The minimum width has to drop along with the size, or it would hold the panel open; docking
    // the map restores it to 100.
    EXPECT_EQ(f.window->TrackMapPanel()->minimumWidth(), 0);

    // Docked back (here into the master pages): the panel takes its stored width again.
    ASSERT_TRUE(map.DockInto(QStringLiteral("pgMaster")));
    EXPECT_FALSE(f.window->MapPanelGaveUpWidth());
    EXPECT_EQ(results.sizes().value(at), 300) << flipped;
    EXPECT_EQ(f.window->TrackMapPanel()->minimumWidth(), 100);
    map.UnDock();
    // The map is a local that dies before the fixture, so the registry must let go of it here.
    f.window->Windows.Provide<TrackMapPeer>(nullptr);

    // The user's splitter move is saved as the map's width on either side.
    sizes[at] = 260;
    sizes[1 - at] = total - 260;
    results.setSizes(sizes);
    // QSplitter::setSizes does not emit splitterMoved, so the signal is sent by hand to stand for
    // the user's drag.
    emit results.splitterMoved(0, 1);
    EXPECT_EQ(f.window->CollectSettingsValues().MapWidth, results.sizes().value(at)) << flipped;
  }
}

namespace {

// Adds no behaviour to ToolWindow; what sets it apart is its object name and the class name that
// Q_OBJECT records.
class TfrmRunningOrder : public ToolWindow {
  Q_OBJECT
 public:
  TfrmRunningOrder() : ToolWindow(QStringLiteral("frmRunningOrder")) {}
};

}  // namespace

// Takes the running order through its two homes, the window's right edge and the place beside the
// results. Each has its own splitter, which must open when the window arrives and fold to width 0
// with no handle when it leaves.
TEST(MainDocking, RunningOrderStandsAtTheRightEdgeBehindItsSplitter) {
  DockingFixture f;
  QSplitter& splitter = *f.window->RunningOrderSplitter();
  EXPECT_EQ(splitter.sizes().value(1), 0);
  EXPECT_EQ(splitter.handleWidth(), 0);
  ToolWindow clock(QStringLiteral("frmClock"));
  clock.show();
  EXPECT_FALSE(clock.DockInto(QStringLiteral("frmMain"))) << "the window's edge takes the running order only";
  TfrmRunningOrder order;
  order.resize(260, 600);
  order.show();
  ASSERT_TRUE(order.DockInto(QStringLiteral("frmMain")));
  EXPECT_EQ(order.Site(), f.window->Docks().FormSite());
  EXPECT_EQ(splitter.sizes().value(1), 260);
  EXPECT_EQ(splitter.handleWidth(), 3);
  // Its splitter moved: the running order takes the width right of it.
  splitter.setSizes({splitter.sizes().value(0) + 60, 200});
  f.window->Docks().splRunningOrderMoved();
  EXPECT_EQ(order.width(), 200);
  // Saved as docked to the main window, and docked there again by its keys.
  IniFile ini(f.Folder() + "order.ini");
  order.SaveDockKeys(ini);
  EXPECT_EQ(ini.ReadString("frmRunningOrder", "DockSite", ""), "frmMain");
  // Undocked first, so that finding the window in its site after the keys are loaded proves that
  // the loading docked it.
  order.UnDock();
  EXPECT_EQ(splitter.sizes().value(1), 0);
  EXPECT_EQ(splitter.handleWidth(), 0);
  order.LoadDockKeys(ini, false);
  EXPECT_EQ(order.Site(), f.window->Docks().FormSite());

  // Docked to the results ("pnlTop"): beside the results grid behind its own splitter.
  QSplitter& beside = *f.window->ResultsOrderSplitter();
  EXPECT_EQ(beside.handleWidth(), 0);
  // This goes straight from one site to the other with no UnDock between, so the first site has to
  // notice the departure and fold its splitter itself.
  ASSERT_TRUE(order.DockInto(QStringLiteral("pnlTop")));
  EXPECT_EQ(order.Site(), f.window->Docks().ResultsSite());
  EXPECT_EQ(splitter.sizes().value(1), 0) << "it left the window's edge";
  EXPECT_EQ(beside.handleWidth(), 3);
  EXPECT_GT(beside.sizes().value(1), 0);
  order.SaveDockKeys(ini);
  EXPECT_EQ(ini.ReadString("frmRunningOrder", "DockSite", ""), "pnlTop");
  order.UnDock();
  EXPECT_EQ(beside.sizes().value(1), 0);
  EXPECT_EQ(beside.handleWidth(), 0);
  order.LoadDockKeys(ini, false);
  EXPECT_EQ(order.Site(), f.window->Docks().ResultsSite());
  order.UnDock();
}

namespace {

// A map peer that is no window at all, so a test can say directly whether it draws into the main
// image, without showing or docking anything.
class MapPeer : public NullTrackMap {
 public:
  bool ownWindow = false;
  QLabel* image = reinterpret_cast<QLabel*>(1);  // untouched until DrawInto
  void DrawInto(QLabel* target) override { image = target; }
  bool DrawsIntoMainImage() const override { return !ownWindow; }
};

}  // namespace

TEST(MainDocking, LinkedClocksFollowAMoveOnlyWhileTheMapDrawsHere) {
  struct Case {
    bool mapOwnWindow;
    // Used as a yes or no: 1 means moved at least once, since one move of the window may be
    // reported more than once.
    int moved;
  };
  for (const Case c : {Case{false, 1}, Case{true, 0}}) {
    DockingFixture f;
    MapPeer map;
    map.ownWindow = c.mapOwnWindow;
    f.window->Windows.Provide<TrackMapPeer>(&map);
    ToolWindow shown(QStringLiteral("Clock_0")), hidden(QStringLiteral("Clock_1"));
    shown.show();
    // The hidden clock must be left where it is, and the null entry must be passed over without
    // being used.
    f.window->Windows.FindAll<ClockWindows>() = {&shown, &hidden, nullptr};
    QList<ToolWindow*> moved;
    // Replaces the real move with a record of which clocks were asked to follow.
    testsupport::NumberedWindowsOf(f.window->Windows).MoveLinked = [&moved](ToolWindow& clock) { moved << &clock; };
    f.window->move(f.window->pos() + QPoint(30, 20));
    EXPECT_EQ(moved.count(&shown) > 0, c.moved > 0) << c.mapOwnWindow;
    // Help > "Test" does what a move does.
    moved.clear();
    ASSERT_NE(f.window->Item(QStringLiteral("est1")), nullptr);
    EXPECT_TRUE(f.window->Item(QStringLiteral("est1"))->isVisible());
    f.window->Item(QStringLiteral("est1"))->trigger();
    EXPECT_EQ(moved.count(&shown) > 0, c.moved > 0) << c.mapOwnWindow;
    EXPECT_FALSE(moved.contains(&hidden));
    // The list holds plain pointers to the two local clocks, so it is emptied before they are
    // destroyed.
    f.window->Windows.FindAll<ClockWindows>().clear();
    f.window->Windows.Provide<TrackMapPeer>(nullptr);
  }
}

TEST(MainDocking, EnableTrackMapDrawsIntoTheMainImageAndHidesHideBorders) {
  DockingFixture f;
  TfrmCarTracker map;
  f.window->Windows.Provide<TrackMapPeer>(&map);
  // The map has not been shown yet, so it is given the main window's own image label, and its Hide
  // Borders item is hidden.
  f.window->EnableTrackMap();
  EXPECT_EQ(map.image, f.window->findChild<QLabel*>(QStringLiteral("imgTrackmap")));
  EXPECT_FALSE(map.hideBorders->isVisible());
  map.show();  // a map window of its own that is shown draws there
  f.window->EnableTrackMap();
  // Null is passed on purpose, to take the main image away from a map that has its own visible
  // window; the marker value 1 would mean that no call came.
  EXPECT_EQ(map.image, nullptr);
  f.window->Windows.Provide<TrackMapPeer>(nullptr);
}

#include "MainDockingTest.moc"
