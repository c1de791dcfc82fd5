/*
 * Exercises dockable tool windows against real Qt tab widgets, settings files and screen
 * rectangles. The docking tests build named sites, move a window between them by name or by drop,
 * and check its parent, tab counts, grip and show count. The settings tests save a window's dock
 * keys to a file in a temporary folder and load them into a second window of the same name. The
 * placement tests first feed plain rectangles to the placing function, then show real windows over
 * an owner. Sites are found by name and the docking lock is shared, so each test builds its own
 * sites and the lock is released after use.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "platform/IniFile.h"
#include "widgets/DockSite.h"
#include "widgets/FormLayout.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowPlacement.h"

namespace {

// Counts the FormShow calls, so a test can tell a refresh from a mere change of parent or
// visibility.
class CountingWindow : public ToolWindow {
 public:
  using ToolWindow::ToolWindow;
  void FormShow() override { ++shows; }
  int shows = 0;
};

// The main window's two page sites and the dock host's, with a "Main" page each.
struct Sites {
  // Each tab widget starts with one page, so a docked window lands at index 1 and a count of 1
  // means that no window is left there. The tabs are shown because a docked window can only become
  // visible inside a visible parent.
  Sites() {
    for (auto* tabs : {&master, &splits, &host}) {
      tabs->addTab(new QWidget, "Main");
      tabs->resize(600, 400);
      tabs->show();
    }
    master.setObjectName("pgMaster");
    splits.setObjectName("pgMain");
    host.setObjectName("pgPageControl");
    // The order matters to the tests: index 0 is pgMaster, 1 is pgMain and 2 is pgPageControl.
    sites = {new DockSite(master), new DockSite(splits), new DockSite(host)};  // owned by their tabs
  }
  QTabWidget master, splits, host;
  std::vector<DockSite*> sites;
};

}  // namespace

TEST(ToolWindow, DocksFloatsWithItsGripAndRefreshesWhenItsTabShows) {
  Sites s;
  QWidget owner;
  // Declared after the sites and the owner, so it is destroyed before them. A parent that still
  // held it as a child would delete it a second time.
  auto window = std::make_unique<CountingWindow>("frmFlagTimes", &owner);
  window->setWindowTitle("Flag Times");
  window->setGeometry(100, 120, 635, 336);
  window->show();
  EXPECT_EQ(window->shows, 1) << "a floating window refreshes as it shows";
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->windowType(), Qt::Tool);
  EXPECT_FALSE(window->Docked());
  EXPECT_TRUE(window->Grip()->isVisible()) << "a floating window carries its grip";
  // The grip spans the full window width of 635 and is 8 high; the top margin below equals that
  // height and drops to 0 once docked.
  EXPECT_EQ(window->Grip()->geometry(), QRect(0, 0, 635, 8));
  EXPECT_EQ(window->contentsMargins().top(), 8) << "the content starts below the grip";

  ASSERT_TRUE(window->DockInto("pgMaster"));
  EXPECT_TRUE(window->Docked());
  EXPECT_EQ(window->Site(), s.sites[0]);
  EXPECT_FALSE(window->Grip()->isVisible());
  EXPECT_EQ(window->contentsMargins().top(), 0);
  EXPECT_EQ(window->shows, 2) << "the new tab is shown";
  // Going to page 0 hides the docked window and coming back to page 1 shows it again, which takes
  // the count from 2 to 3.
  s.master.setCurrentIndex(0);
  s.master.setCurrentIndex(1);
  EXPECT_EQ(window->shows, 3);

  // Moving to another site takes its tab along: no empty tab stays behind.
  ASSERT_TRUE(window->DockInto("pgPageControl"));
  EXPECT_EQ(s.master.count(), 1);
  EXPECT_EQ(s.host.count(), 2);
  EXPECT_EQ(s.host.tabText(1), "Flag Times");

  // The rectangle expected below was set before the first docking; two dockings into tabs of 600
  // by 400 must not overwrite it.
  window->UnDock();
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->windowType(), Qt::Tool);
  EXPECT_EQ(window->parentWidget(), &owner) << "floats over its owner";
  EXPECT_EQ(window->geometry(), QRect(100, 120, 635, 336)) << "at its last floating rectangle";
  EXPECT_EQ(window->WindowPosition(), QRect(100, 120, 635, 336));
  EXPECT_EQ(s.host.count(), 1);
  window->UnDock();  // floating already: nothing
  EXPECT_EQ(window->geometry(), QRect(100, 120, 635, 336));
}

TEST(ToolWindow, DockKeysRoundTrip) {
  QTemporaryDir dir;
  // One docking state, the keys it must write and the site a load of those keys must give. An
  // empty string stands for floating.
  struct Case {
    const char* site;     // where it is docked before the save; "" floating
    const char* written;  // DockSite written
    const char* parentClass;
    const char* loadedSite;  // where the load docks it; "" floating
  };
  const Case cases[] = {{"pgMain", "pgMain", "TTabSheet", "pgMain"},
                        {"pgPageControl", "pgPageControl", "TTabSheet", "pgPageControl"},
                        {"pgMaster", "pgMaster", "TTabSheet", "pgMaster"},
                        {"", "", "", ""}};
  for (const Case& c : cases) {
    Sites s;
    CountingWindow window("frmFlagTimes");
    window.setGeometry(40, 50, 300, 200);
    window.show();
    // The first character of an empty string is zero, so this test is false for the floating case
    // and the window stays where it was shown.
    if (*c.site) {
      ASSERT_TRUE(window.DockInto(c.site));
    }
    // A file per case, such as keys-pgMain.ini, keeps the keys of one case from being read in the
    // next.
    IniFile ini(dir.filePath(QString("keys-%1.ini").arg(c.site)));
    window.SaveDockKeys(ini);
    EXPECT_EQ(ini.ReadBool("frmFlagTimes", "Docked", false), *c.site != 0) << c.site;
    EXPECT_EQ(ini.ReadString("frmFlagTimes", "DockSite", ""), c.written) << c.site;
    EXPECT_EQ(ini.ReadString("frmFlagTimes", "DockParentClass", ""), c.parentClass) << c.site;
    EXPECT_EQ(ini.ValueExists("frmFlagTimes", "Left"), *c.site == 0) << "bounds only when floating";

    // It bears the same name as the saved window and so reads the same section, but starts with
    // another rectangle and floating.
    CountingWindow other("frmFlagTimes");
    other.setGeometry(10, 10, 100, 100);
    // The test never calls show on the second window, so in the floating case its visibility has
    // to come from the load.
    ini.WriteBool("frmFlagTimes", "Visible", true);
    other.LoadDockKeys(ini, false);
    EXPECT_EQ(other.Docked(), *c.loadedSite != 0) << c.site;
    if (*c.loadedSite)
      EXPECT_EQ(other.Site()->Name(), c.loadedSite);
    else
      EXPECT_TRUE(other.isVisible());
  }
  // An unknown site name docks into the master pages.
  Sites s;
  IniFile ini(dir.filePath("unknown.ini"));
  ini.WriteBool("frmX", "Docked", true);
  ini.WriteString("frmX", "DockSite", "frmSomething");
  CountingWindow window("frmX");
  window.LoadDockKeys(ini, false);
  EXPECT_EQ(window.Site(), s.sites[0]);
}

TEST(ToolWindow, UndockRuleAndLockKeepTheWindowDocked) {
  Sites s;
  CountingWindow window("frmLapChart");
  ASSERT_TRUE(window.DockInto("pgPageControl"));
  // The rule is asked when the window wants to leave this site. It reads the lock at that moment,
  // so the same UnDock call is refused first and succeeds once the lock is off.
  s.sites[2]->SetUndockRule([](const QWidget&) { return !DockingLocked(); });
  // The lock outlives this test's objects. Up to its last release only EXPECT checks are used,
  // since a failed ASSERT would return early and leave it on for the tests that follow.
  SetDockingLocked(true);
  window.UnDock();
  EXPECT_TRUE(window.Docked());
  EXPECT_EQ(window.Site(), s.sites[2]);
  SetDockingLocked(false);
  window.UnDock();
  EXPECT_FALSE(window.Docked());
  // The lock stops the user's drags, not the settings: a saved place is taken all the same.
  SetDockingLocked(true);
  EXPECT_FALSE(s.sites[0]->DockOver(window));
  EXPECT_TRUE(window.DockInto("pgMaster"));
  SetDockingLocked(false);
}

TEST(ToolWindow, FormLayoutNamesTheSiteThatHoldsTheWindow) {
  QTemporaryDir dir;
  QWidget main;
  auto* edge = new QWidget(&main);  // a plain panel, deep in its window
  edge->setObjectName("pnlRunningOrder");
  auto* site = new DockSite(*edge);
  // The site's name differs from the panel's object name, so the check below proves that the
  // site's own name is the one written.
  site->SetName("frmMain");
  CountingWindow order("frmRunningOrder");
  ASSERT_TRUE(site->DockDrop(order));
  IniFile ini(dir.filePath("layout.ini"));
  SaveFormLayoutToIniFile(order, ini, false);
  EXPECT_EQ(ini.ReadString("frmRunningOrder", "DockSite", ""), "frmMain");
  // A site on a plain panel is saved with another parent class than a tab page, which gives
  // TTabSheet.
  EXPECT_EQ(ini.ReadString("frmRunningOrder", "DockParentClass", ""), "TPanel");
  site->Undock(order);
}

TEST(WindowPlacement, UnplacedWindowsCascadeAndLostOnesComeBack) {
  const QRect home(0, 0, 1920, 1040);
  const QRect right(1920, 0, 1280, 1024), left(-1280, 0, 1280, 1024);
  // The client rectangle asked for, whether it counts as unplaced, its number in the cascade, the
  // screens' work areas and the rectangle wanted.
  struct Case {
    const char* what;
    QRect client;
    bool noPlace;
    int index;
    QList<QRect> areas;
    QRect want;
  };
  // Each cascade step adds 32 both ways: index 1 gives 320 + 32 = 352 and 160 + 32 = 192, and
  // index 8 is back at the start. At index 7 the large window would pass the corner, so it is held
  // at 1920 - 1800 = 120 and 1040 - 900 = 140. Tops stay at 30 or lower on the screen, leaving
  // room for the title bar.
  const Case cases[] = {
      {"first unplaced", {0, 0, 640, 480}, true, 0, {home}, {320, 160, 640, 480}},
      {"second unplaced steps on", {0, 0, 640, 480}, true, 1, {home}, {352, 192, 640, 480}},
      {"ninth starts over", {0, 0, 640, 480}, true, 8, {home}, {320, 160, 640, 480}},
      {"larger than the screen", {0, 0, 2500, 1200}, true, 0, {home}, {0, 30, 1920, 1010}},
      {"cascade near the corner stays inside", {0, 0, 1800, 900}, true, 7, {home}, {120, 140, 1800, 900}},
      {"placed and reachable", {500, 400, 640, 480}, false, 0, {home}, {500, 400, 640, 480}},
      {"off every screen", {3000, 200, 640, 480}, false, 0, {home}, {1280, 200, 640, 480}},
      {"title bar above the top", {100, 5, 640, 480}, false, 0, {home}, {100, 30, 640, 480}},
      {"on the second screen", {2000, 100, 640, 480}, false, 0, {home, right}, {2000, 100, 640, 480}},
      {"on a screen left of the first", {-1000, 100, 640, 480}, false, 0, {left, home}, {-1000, 100, 640, 480}},
      {"left screen gone", {-1000, 100, 640, 480}, false, 0, {home}, {0, 100, 640, 480}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceFloatingWindow(c.client, c.noPlace, c.areas, home, c.index), c.want) << c.what;
  // The second rectangle is the frame. A window counts as unplaced while its frame is at the
  // origin, even if the client area inside starts at 4, 26.
  EXPECT_TRUE(WindowHasNoPlace({0, 0, 400, 300}, {0, 0, 400, 330}));
  EXPECT_TRUE(WindowHasNoPlace({4, 26, 400, 300}, {0, 0, 408, 330})) << "its frame at the origin";
  EXPECT_FALSE(WindowHasNoPlace({10, 40, 400, 300}, {6, 14, 408, 330}));
}

// A tool window nobody placed opens inside the work area of its owner's screen, clear of the
// owner's top-left corner; the next one cascades; one placed off the screens comes back.
TEST(WindowPlacement, ToolWindowsOpenOnTheirOwnersScreen) {
  QWidget owner;
  owner.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  owner.show();
  const QRect area = owner.screen()->availableGeometry();
  CountingWindow first(QStringLiteral("First"), &owner), second(QStringLiteral("Second"), &owner),
      lost(QStringLiteral("Lost"), &owner);
  // A rectangle at the origin is what an unplaced window looks like, so showing it has to pick a
  // place.
  first.setGeometry(0, 0, 300, 200);
  second.setGeometry(0, 0, 300, 200);
  first.show();
  second.show();
  for (const CountingWindow* window : {&first, &second}) {
    EXPECT_TRUE(area.contains(window->geometry())) << window->objectName().toStdString();
    EXPECT_GE(window->geometry().top(), area.top() + kTitleBarAllowance) << window->objectName().toStdString();
    EXPECT_GE(window->geometry().left(), area.left() + area.width() / 8) << window->objectName().toStdString();
  }
  EXPECT_NE(first.geometry().topLeft(), second.geometry().topLeft()) << "cascaded";
  // Hidden and shown again, a window keeps the place it was given.
  const QRect given = first.geometry();
  first.hide();
  first.show();
  EXPECT_EQ(first.geometry(), given);
  // Starts 3000 pixels beyond the right edge of the work area, so no part of it lies on the
  // owner's screen.
  lost.setGeometry(area.right() + 3000, area.top() + 50, 300, 200);
  lost.show();
  EXPECT_TRUE(area.contains(lost.geometry()));
}
