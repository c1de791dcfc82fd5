// The window manager's map of the desktop, its thumbnails and its arrange commands.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <functional>
#include <memory>

#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "views/TfrmWindowManager.h"
#include "widgets/PaintCounter.h"
#include "views/core/WindowManagerGeometry.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"

namespace {

// Checks the window manager in two layers: first the pure geometry functions, with numbers worked
// out by hand, then a real TfrmWindowManager drawing a map of test windows. Both use the same
// pretend desktop of two 1920x1080 monitors side by side and a map of 635x337 pixels, so positions
// do not depend on the machine's screens. The window tests share a fixture that feeds the manager
// its monitors and windows through callbacks. They change a window, call RefreshDisplay or send an
// event, and compare the thumbnails in forms with what MapRect gives.
const std::vector<QRect> kTwoMonitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};

TEST(WindowManagerGeometry, TwoMonitorsOnTheMap) {
  const QRect desktop = DesktopRect(kTwoMonitors);
  const double scale = DesktopScale(QSize(635, 337), desktop);
  // The width is the tighter limit: 635 / 3840 = 0.165364, against 337 / 1080 = 0.312.
  EXPECT_NEAR(scale, 0.165364, 1e-6);
  EXPECT_EQ(MapRect(desktop, desktop, scale).size(), QSize(635, 179));
  // The boundary at 1920 maps to 317.5 and rounds to 318. The width is 317, not 318, so that the
  // second monitor ends exactly at the map's edge of 635.
  EXPECT_EQ(MapRect(kTwoMonitors[1], desktop, scale), QRect(318, 0, 317, 179));
  // An empty desktop gives scale 0 instead of a division by zero.
  EXPECT_EQ(DesktopScale(QSize(635, 337), QRect()), 0.0);
}

TEST(WindowManagerGeometry, AMonitorLeftOfThePrimaryStartsTheMap) {
  const QRect desktop = DesktopRect({QRect(-1920, 0, 1920, 1080), QRect(0, 0, 1920, 1080)});
  EXPECT_EQ(WindowManagerCaption(desktop), QStringLiteral("Window Manager (Beta) Desktop:3840x1080 (-1920,0)"));
  const double scale = DesktopScale(QSize(635, 337), desktop);
  // The desktop's own corner is subtracted before scaling, so x = -1920 lands on 0. The next check
  // goes the other way and has to add it back.
  EXPECT_EQ(MapRect(QRect(-1920, 0, 100, 100), desktop, scale).topLeft(), QPoint(0, 0));
  EXPECT_EQ(WindowPosForThumbnail(QPoint(0, 0), desktop, scale), QPoint(-1920, 0));
}

TEST(WindowManagerGeometry, ArrangeCommands) {
  const QRect desktop(0, 0, 1920, 1080);
  std::vector<QRect> seven(7, QRect(300, 500, 400, 200));
  const std::vector<QPoint> stacked = StackPositions(seven, desktop);
  ASSERT_EQ(stacked.size(), 7u);
  // Seven windows share 1080 pixels, so the step is 1080 / 7 cut to 154 and the last one sits at 6
  // * 154 = 924. Each window keeps its x of 300.
  EXPECT_EQ(stacked[1], QPoint(300, 154));
  EXPECT_EQ(stacked[6], QPoint(300, 924));
  EXPECT_TRUE(StackPositions({}, desktop).empty());
  // The third window ends up 100 pixels right of and below the given corner: -100 becomes 0 and 10
  // becomes 110.
  EXPECT_EQ(CascadePositions(3, QRect(-100, 10, 800, 600)).back(), QPoint(0, 110));
  // Odd remainders are cut: (1920 - 401) / 2 = 759.5 gives 759, and (1080 - 201) / 2 = 439.5 gives
  // 439.
  EXPECT_EQ(CenterPositions({QRect(0, 0, 401, 201)}, desktop).front(), QPoint(759, 439));
}

// Two plain windows and a manager that sees only them and itself. Members are destroyed in reverse
// order, so the manager goes first, while the windows and the scripted user it was given still
// exist.
class WindowManagerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      auto window = std::make_unique<QWidget>();
      window->setObjectName(QStringLiteral("frmTest%1").arg(i));
      // The windows start at x = 200 and x = 1160. The second reaches to 1960 and so crosses onto
      // the second monitor.
      window->setGeometry(200 + 960 * i, 100, 800, 600);
      window->show();
      windows_.push_back(std::move(window));
    }
    manager_.Monitors = [] { return kTwoMonitors; };
    manager_.Windows = [this] {
      // The manager is in its own list, yet the tests expect two thumbnails: it must leave itself
      // out. Windows a test has reset are null here and are skipped.
      std::vector<QWidget*> list{&manager_};
      for (const auto& w : windows_)
        if (w) list.push_back(w.get());
      return list;
    };
    manager_.show();
    // The map's size has to be fixed before the refresh, because the scale is derived from it.
    manager_.imgDesktop->setFixedSize(635, 337);
    manager_.RefreshDisplay();
  }

  ScriptedWindowUi ui_;
  std::vector<std::unique_ptr<QWidget>> windows_;
  TfrmWindowManager manager_{ui_};
};

TEST_F(WindowManagerWindow, MapShowsMonitorsAndOneThumbnailPerWindow) {
  EXPECT_EQ(manager_.windowTitle(), QStringLiteral("Window Manager (Beta) Desktop:3840x1080 (0,0)"));
  // The first window's thumbnail ends near y = 116 and the monitors at 179, so this point shows
  // bare monitor.
  EXPECT_EQ(manager_.DesktopImage.pixelColor(100, 150), QColor(192, 192, 192));
  EXPECT_EQ(manager_.DesktopImage.pixelColor(630, 300).alpha(), 0);  // below the monitors
  ASSERT_EQ(manager_.forms.size(), 2u);
  EXPECT_TRUE(manager_.forms[0]->isVisible());
  EXPECT_EQ(manager_.forms[0]->toolTip(), QStringLiteral("1-frmTest0"));
  const QRect mapped = MapRect(windows_[0]->frameGeometry(), DesktopRect(kTwoMonitors), manager_.Scale);
  EXPECT_EQ(manager_.forms[0]->geometry(), mapped);
  QStringList items;
  for (QAction* item : manager_.mnuWindows->actions()) items << item->text();
  EXPECT_TRUE(items.contains(QStringLiteral("frmTest1")));
  manager_.grab().save(testsupport::PicturePath(QStringLiteral("window-manager.png")));
}

TEST_F(WindowManagerWindow, DraggingAThumbnailMovesItsWindowAndAClosedWindowsSlotHides) {
  QLabel* thumbnail = manager_.forms[0];
  const QPoint before = windows_[0]->pos();
  manager_.DragThumbnail(thumbnail, QPoint(5, 5), QPoint(15, 5), Qt::RightButton);
  EXPECT_EQ(windows_[0]->pos(), before);
  manager_.DragThumbnail(thumbnail, QPoint(5, 5), QPoint(15, 5), Qt::LeftButton);
  // Ten map pixels are 10 / 0.165364, about 60 desktop pixels. One map pixel covers about six,
  // hence the tolerance.
  EXPECT_NEAR(windows_[0]->x(), before.x() + 60, 4);

  windows_[0].reset();
  manager_.RefreshDisplay();
  EXPECT_EQ(manager_.forms.size(), 2u);
  // Slots are filled in list order, so the remaining window moves up to slot 0 and the last slot
  // is hidden and shrunk rather than removed.
  EXPECT_FALSE(manager_.forms[1]->isVisible());
  EXPECT_EQ(manager_.forms[1]->size(), QSize(1, 1));
}

TEST_F(WindowManagerWindow, RefreshRateComesFromItsPrompt) {
  ui_.inputs = {QStringLiteral("250")};
  manager_.mnuRefreshDisplay->setChecked(true);
  manager_.mnuRefreshDisplayClick();
  EXPECT_EQ(manager_.tmrRefreshDisplay.interval(), 250);
  EXPECT_TRUE(ui_.questions.contains(QStringLiteral("Refresh Rate: ms between updates")));
  // A negative rate is refused and the earlier 250 stays.
  ui_.inputs = {QStringLiteral("-5")};
  manager_.mnuRefreshDisplayClick();
  EXPECT_EQ(manager_.tmrRefreshDisplay.interval(), 250);
  manager_.mnuRefreshDisplay->setChecked(false);
  manager_.mnuRefreshDisplayClick();
  EXPECT_FALSE(manager_.tmrRefreshDisplay.isActive());
}

// A refresh grabs again only the windows that changed: each thumbnail then shows what a manager
// opened afresh shows, and a window that did not change is not drawn again for its thumbnail.
TEST_F(WindowManagerWindow, ThumbnailsFollowChangedWindowsOnly) {
  auto* label = new QLabel(QStringLiteral("lap 1"), windows_[1].get());
  label->setGeometry(10, 10, 700, 500);
  // The large font keeps the text legible after shrinking to about a sixth, so a changed text
  // changes thumbnail pixels.
  label->setStyleSheet(QStringLiteral("font-size: 120px; background: white"));
  label->show();
  QCoreApplication::processEvents();
  manager_.RefreshDisplay();
  struct Case {
    const char* name;
    std::function<void()> change;
    int grabbed;  // windows drawn again for the refresh (of two)
  };
  // The cases run in order on the same windows: the last one is a change only because the second
  // left "lap 22" behind.
  const Case cases[] = {
      {"nothing changed", [] {}, 0},
      {"a child's text", [label] { label->setText(QStringLiteral("lap 22")); }, 1},
      {"a window resized", [this] { windows_[0]->resize(500, 300); }, 1},
      {"text, then back", [label] { label->setText(QStringLiteral("lap 1")); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage before = manager_.forms[1]->pixmap().toImage();
    c.change();
    // Lets the windows do their own repainting before counting starts, so that only paints caused
    // by the refresh are counted.
    QCoreApplication::processEvents();
    PaintCounter paints;
    for (const auto& window : windows_) paints.Watch(window.get());
    manager_.RefreshDisplay();
    int grabbed = 0;
    // A window counts once, however often it was painted.
    for (const auto& window : windows_) grabbed += paints.Of(window.get()).Paints > 0;
    EXPECT_EQ(grabbed, c.grabbed);

    // Created after the count is taken, since its own grabs paint the windows too.
    TfrmWindowManager fresh(ui_);
    fresh.Monitors = manager_.Monitors;
    fresh.Windows = [this, &fresh] {
      std::vector<QWidget*> list{&fresh};
      for (const auto& w : windows_) list.push_back(w.get());
      return list;
    };
    fresh.show();
    fresh.imgDesktop->setFixedSize(635, 337);
    fresh.RefreshDisplay();
    ASSERT_EQ(fresh.forms.size(), manager_.forms.size());
    for (size_t i = 0; i < fresh.forms.size(); ++i) {
      EXPECT_EQ(manager_.forms[i]->geometry(), fresh.forms[i]->geometry());
      EXPECT_EQ(manager_.forms[i]->pixmap().toImage(), fresh.forms[i]->pixmap().toImage()) << i;
    }
    // Picks out "a child's text" by its letters, so renaming the cases can switch this check off.
    // The resize case touches the other window, whose thumbnail is not the one held in before.
    if (c.grabbed && c.name[0] == 'a' && c.name[2] == 'c') {
      EXPECT_NE(manager_.forms[1]->pixmap().toImage(), before);  // the text shows in the thumbnail
    }
  }
}

// A thumbnail's popup: the window's own, else its first grid's (as the scoreboard, Flag Times and
// the time cards keep theirs), else the window's actions. Pressing a thumbnail hands its popup to
// the map; a right click on the thumbnail opens it.
TEST_F(WindowManagerWindow, ThumbnailsShowTheirWindowsPopup) {
  QMenu gridMenu, ownMenu;
  gridMenu.addAction(QStringLiteral("Refresh"));
  ownMenu.addAction(QStringLiteral("Close"));
  auto* grid = new StringGrid(windows_[0].get());
  SetPopupComponent(gridMenu, grid);
  auto* other = new StringGrid(windows_[1].get());
  SetPopupComponent(gridMenu, other);
  SetPopupComponent(ownMenu, windows_[1].get());
  manager_.RefreshDisplay();
  ASSERT_EQ(manager_.forms.size(), 2u);
  EXPECT_EQ(manager_.ThumbnailPopup(manager_.forms[0]), &gridMenu);
  EXPECT_EQ(manager_.ThumbnailPopup(manager_.forms[1]), &ownMenu) << "the window's own comes first";

  QTest::mousePress(manager_.forms[0], Qt::RightButton, {}, QPoint(3, 3));
  EXPECT_EQ(manager_.CurrentPopup(), &gridMenu);
  QTest::mouseRelease(manager_.forms[0], Qt::RightButton, {}, QPoint(3, 3));
  // The context menu event is sent by hand. The popup has to open without blocking, or the checks
  // after it would not be reached.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(3, 3), manager_.forms[0]->mapToGlobal(QPoint(3, 3)));
  QCoreApplication::sendEvent(manager_.forms[0], &click);
  EXPECT_TRUE(gridMenu.isVisible());
  gridMenu.hide();

  // A window with neither: its actions; with nothing at all, no popup.
  windows_[1].reset();
  // With its grid gone the window has no popup left to offer, which leaves its actions as the last
  // choice.
  delete grid;
  auto* action = new QAction(QStringLiteral("Print"), windows_[0].get());
  windows_[0]->addAction(action);
  manager_.RefreshDisplay();
  QMenu* actions = manager_.ThumbnailPopup(manager_.forms[0]);
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->actions(), QList<QAction*>{action});
  windows_[0]->removeAction(action);
  manager_.RefreshDisplay();
  EXPECT_EQ(manager_.ThumbnailPopup(manager_.forms[0]), nullptr);
}

// The map follows the windows when the window manager is activated, not only on its timer.
TEST_F(WindowManagerWindow, ActivationRefreshesTheMap) {
  windows_[0]->move(windows_[0]->pos() + QPoint(400, 0));
  QEvent activate(QEvent::WindowActivate);
  // Sent directly, so the test does not depend on the desktop granting focus. With no
  // RefreshDisplay call and no event loop to run the timer, only the activation can have updated
  // the thumbnail.
  QCoreApplication::sendEvent(&manager_, &activate);
  EXPECT_EQ(manager_.forms[0]->geometry(),
            MapRect(windows_[0]->frameGeometry(), DesktopRect(kTwoMonitors), manager_.Scale));
}

}  // namespace
