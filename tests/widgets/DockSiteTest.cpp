/*
 * Tests how a DockSite takes floating tool windows into a container and lets them go again. A
 * window enters through DockDrop or through the drag events that DragAndDrop sends; in a tab
 * widget it becomes a page with its own caption, and in a plain panel a child. Undock, or a tab
 * pulled off its bar, makes it a floating tool window again. The global docking lock and the
 * site's accept rule can each refuse a window.
 */
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>

#include "widgets/DockDragSupport.h"
#include "widgets/DockSite.h"

namespace {

// The caller owns the window, but docking also gives it a Qt parent, which deletes its children.
// The pointer must therefore be declared after the container, so that a window still docked is
// deleted first and leaves its parent; the other way round it would be deleted twice.
std::unique_ptr<QWidget> MakeToolWindow(const QString& name, const QString& caption, QRect place) {
  auto window = std::make_unique<QWidget>(nullptr, Qt::Tool);
  window->setObjectName(name);
  window->setWindowTitle(caption);
  window->setGeometry(place);
  window->show();
  return window;
}

class DockSiteTest : public ::testing::Test {
 protected:
  // The lock is shared by all sites and outlives a test, so it is taken off here even when a check
  // fails halfway.
  void TearDown() override { SetDockingLocked(false); }
};

}  // namespace

TEST_F(DockSiteTest, DropTakesAWindowIntoANewTabAndUndockFloatsItBack) {
  QTabWidget master;
  master.setObjectName("pgMaster");
  master.addTab(new QWidget, "Main");
  master.resize(600, 400);
  master.show();
  DockSite site(master);
  QSignalSpy shown(&site, &DockSite::TabShown);
  QSignalSpy undocked(&site, &DockSite::Undocked);
  auto flags = MakeToolWindow("frmFlagTimes", "Flag Times", QRect(100, 120, 635, 336));
  auto order = MakeToolWindow("frmRunningOrder", "Running Order", QRect(30, 40, 300, 500));

  EXPECT_EQ(DragAndDrop(master, *flags), std::make_pair(true, true));
  ASSERT_EQ(master.count(), 2);
  EXPECT_EQ(master.tabText(1), "Flag Times");
  EXPECT_FALSE(flags->isWindow());
  EXPECT_TRUE(site.Holds(*flags));
  ASSERT_EQ(shown.count(), 1);  // the new tab is shown and its window refreshes
  EXPECT_EQ(shown[0][0].value<QWidget*>(), flags.get());
  EXPECT_TRUE(site.DockDrop(*order));
  EXPECT_EQ(site.DockedWindows(), QList<QWidget*>({flags.get(), order.get()}));
  flags->setWindowTitle("Flag Times (2)");
  EXPECT_EQ(master.tabText(1), "Flag Times (2)");

  // Showing a tab again runs its window's refresh.
  master.setCurrentIndex(1);
  EXPECT_EQ(shown.last()[0].value<QWidget*>(), flags.get());

  // Undocked: a tool window of its own at the place it floated before.
  ASSERT_TRUE(site.Undock(*flags));
  EXPECT_TRUE(flags->isWindow());
  EXPECT_EQ(flags->windowType(), Qt::Tool);
  EXPECT_EQ(flags->geometry(), QRect(100, 120, 635, 336));
  // Main and the page of Running Order remain; the page of Flag Times went with its window.
  EXPECT_EQ(master.count(), 2);
  EXPECT_EQ(undocked.count(), 1);
  EXPECT_FALSE(site.Undock(*flags));  // not docked here any more

  // At a given point (a tab pulled off its bar): the corner there, the size kept.
  ASSERT_TRUE(site.Undock(*order, QPoint(200, 210)));
  EXPECT_EQ(order->geometry(), QRect(200, 210, 300, 500));
  EXPECT_EQ(master.count(), 1);
}

TEST_F(DockSiteTest, LockAndAcceptRule) {
  QWidget panel;
  panel.setObjectName("pnlRightSide");
  DockSite site(panel);
  site.SetAcceptRule([](const QWidget& window) { return window.objectName() == "frmLinearMap"; });
  auto map = MakeToolWindow("frmLinearMap", "Linear Map", QRect(10, 10, 120, 600));
  auto clock = MakeToolWindow("frmClock", "Clock", QRect(10, 10, 200, 100));

  struct Case {
    bool locked;
    QWidget* window;
    bool accepted;
  };
  // The clock is refused by the rule and the map by the lock. The accepted case stands last
  // because it docks the map, and the checks below need it docked.
  const Case cases[] = {{false, clock.get(), false}, {true, map.get(), false}, {false, map.get(), true}};
  for (const Case& c : cases) {
    SetDockingLocked(c.locked);
    const auto [entered, dropped] = DragAndDrop(panel, *c.window);
    EXPECT_EQ(entered, c.accepted) << c.window->objectName().toStdString() << " locked " << c.locked;
    EXPECT_EQ(dropped, c.accepted);
  }
  EXPECT_EQ(map->parentWidget(), &panel);
  EXPECT_TRUE(clock->isWindow());
  EXPECT_EQ(site.PageCount(), 1);
  ASSERT_TRUE(site.Undock(*map));
  EXPECT_EQ(site.PageCount(), 0);
  EXPECT_EQ(map->geometry(), QRect(10, 10, 120, 600));
}

TEST_F(DockSiteTest, TabPulledOffItsBarFloatsAtTheCursor) {
  QTabWidget host;
  host.setObjectName("pgPageControl");
  host.resize(635, 337);
  host.show();
  DockSite site(host);
  auto window = MakeToolWindow("frmLapChart", "Lap Chart", QRect(50, 60, 400, 300));
  ASSERT_TRUE(site.DockDrop(*window));
  QTabBar* bar = host.tabBar();
  const QPoint onTab = bar->tabRect(0).center();
  // The press comes first: it tells the site which tab is held and where the pull begins.
  QMouseEvent press(QEvent::MouseButtonPress, onTab, bar->mapToGlobal(onTab), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(bar, &press);
  // A small move along the bar keeps it docked; far below the bar it floats.
  const QPoint near = onTab + QPoint(3, 0);
  QMouseEvent small(QEvent::MouseMove, near, bar->mapToGlobal(near), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &small);
  EXPECT_FALSE(window->isWindow());
  const QPoint away = onTab + QPoint(0, 200);
  // The local position, 200 pixels below the tab, decides that the window leaves the bar. The
  // global position is a made-up point, so the check below proves that the window's corner comes
  // from it.
  QMouseEvent pull(QEvent::MouseMove, away, QPoint(321, 234), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &pull);
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->geometry().topLeft(), QPoint(321, 234));
  EXPECT_EQ(host.count(), 0);
}
