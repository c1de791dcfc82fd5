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

namespace {

class CountingWindow : public ToolWindow {
 public:
  using ToolWindow::ToolWindow;
  void FormShow() override { ++shows; }
  int shows = 0;
};

// The main window's two page sites and the dock host's, with a "Main" page each.
struct Sites {
  Sites() {
    for (auto* tabs : {&master, &splits, &host}) {
      tabs->addTab(new QWidget, "Main");
      tabs->resize(600, 400);
      tabs->show();
    }
    master.setObjectName("pgMaster");
    splits.setObjectName("pgMain");
    host.setObjectName("pgPageControl");
    sites = {new DockSite(master), new DockSite(splits), new DockSite(host)};  // owned by their tabs
  }
  QTabWidget master, splits, host;
  std::vector<DockSite*> sites;
};

}  // namespace

TEST(ToolWindow, DocksFloatsWithItsGripAndRefreshesWhenItsTabShows) {
  Sites s;
  QWidget owner;
  auto window = std::make_unique<CountingWindow>("frmFlagTimes", &owner);
  window->setWindowTitle("Flag Times");
  window->setGeometry(100, 120, 635, 336);
  window->show();
  EXPECT_EQ(window->shows, 1) << "a floating window refreshes as it shows";
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->windowType(), Qt::Tool);
  EXPECT_FALSE(window->Docked());
  EXPECT_TRUE(window->Grip()->isVisible()) << "a floating window carries its grip";
  EXPECT_EQ(window->Grip()->geometry(), QRect(0, 0, 635, 8));
  EXPECT_EQ(window->contentsMargins().top(), 8) << "the content starts below the grip";

  ASSERT_TRUE(window->DockInto("pgMaster"));
  EXPECT_TRUE(window->Docked());
  EXPECT_EQ(window->Site(), s.sites[0]);
  EXPECT_FALSE(window->Grip()->isVisible());
  EXPECT_EQ(window->contentsMargins().top(), 0);
  EXPECT_EQ(window->shows, 2) << "the new tab is shown";
  s.master.setCurrentIndex(0);
  s.master.setCurrentIndex(1);
  EXPECT_EQ(window->shows, 3);

  // Moving to another site takes its tab along: no empty tab stays behind.
  ASSERT_TRUE(window->DockInto("pgPageControl"));
  EXPECT_EQ(s.master.count(), 1);
  EXPECT_EQ(s.host.count(), 2);
  EXPECT_EQ(s.host.tabText(1), "Flag Times");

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
  struct Case {
    const char* site;      // where it is docked before the save; "" floating
    const char* written;   // DockSite written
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
    if (*c.site) {
      ASSERT_TRUE(window.DockInto(c.site));
    }
    IniFile ini(dir.filePath(QString("keys-%1.ini").arg(c.site)));
    window.SaveDockKeys(ini);
    EXPECT_EQ(ini.ReadBool("frmFlagTimes", "Docked", false), *c.site != 0) << c.site;
    EXPECT_EQ(ini.ReadString("frmFlagTimes", "DockSite", ""), c.written) << c.site;
    EXPECT_EQ(ini.ReadString("frmFlagTimes", "DockParentClass", ""), c.parentClass) << c.site;
    EXPECT_EQ(ini.ValueExists("frmFlagTimes", "Left"), *c.site == 0) << "bounds only when floating";

    CountingWindow other("frmFlagTimes");
    other.setGeometry(10, 10, 100, 100);
    ini.WriteBool("frmFlagTimes", "Visible", true);
    other.LoadDockKeys(ini, false);
    EXPECT_EQ(other.Docked(), *c.loadedSite != 0) << c.site;
    if (*c.loadedSite) EXPECT_EQ(other.Site()->Name(), c.loadedSite);
    else EXPECT_TRUE(other.isVisible());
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
  s.sites[2]->SetUndockRule([](const QWidget&) { return !DockingLocked(); });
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
  site->SetName("frmMain");
  CountingWindow order("frmRunningOrder");
  ASSERT_TRUE(site->DockDrop(order));
  IniFile ini(dir.filePath("layout.ini"));
  SaveFormLayoutToIniFile(order, ini, false);
  EXPECT_EQ(ini.ReadString("frmRunningOrder", "DockSite", ""), "frmMain");
  EXPECT_EQ(ini.ReadString("frmRunningOrder", "DockParentClass", ""), "TPanel");
  site->Undock(order);
}
