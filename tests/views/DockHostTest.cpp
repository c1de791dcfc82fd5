/*
 * Exercises the window that hosts docked tool windows, and the alert window. The dock tests build
 * a host over ini files in a temporary folder, dock tool windows into it by the name of its site,
 * and check the tab count, the host's visibility and what is written to the ini file. The docking
 * lock is shared state outside the host, so it is released around each of these tests. The alert
 * tests follow one window through show, hide and show again, because hiding must also undo what a
 * caller changed.
 */
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "common/TestSupport.h"
#include "views/TfrmDockHost.h"
#include "utils/Colours.h"
#include "widgets/DockDragSupport.h"
#include "widgets/DockSite.h"
#include "widgets/StringGrid.h"

namespace {

class DockHostTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDockingLocked(false); }
  void TearDown() override { SetDockingLocked(false); }
  // The first path is the one in which the tests look for the host's saved visibility.
  QStringList Files() const { return {dir.filePath("teskaro.ini"), dir.filePath("program.ini")}; }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(DockHostTest, LooksAsDesignedAndHidesWhenItsLastWindowLeaves) {
  struct Case {
    int docked;
    int undocked;
    bool visible;
  };
  // One window in and out hides the host; with two docked, the host stays until the second has
  // left as well.
  const Case cases[] = {{1, 1, false}, {2, 1, true}, {2, 2, false}};
  for (const Case& c : cases) {
    TfrmDockHost host(nullptr, [this] { return Files(); });
    host.show();
    EXPECT_EQ(host.windowTitle(), "Teskaro");
    EXPECT_TRUE(host.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(host.size(), QSize(635, 337));
    EXPECT_EQ(host.pgPageControl->tabPosition(), QTabWidget::South);
    EXPECT_EQ(host.Site, FindDockSite("pgPageControl"));
    // Declared after the host, so the tool windows are destroyed while the host and its site still
    // exist.
    std::vector<std::unique_ptr<ToolWindow>> windows;
    for (int i = 0; i < c.docked; ++i) {
      windows.push_back(std::make_unique<ToolWindow>(QString("frmView%1").arg(i)));
      windows.back()->setWindowTitle(QString("View %1").arg(i));
      ASSERT_TRUE(windows.back()->DockInto("pgPageControl"));
    }
    EXPECT_EQ(host.pgPageControl->count(), c.docked);
    if (c.docked == 2) host.grab().save(testsupport::PicturePath(QStringLiteral("dock-host.png")));
    for (int i = 0; i < c.undocked; ++i) windows[i]->UnDock();
    EXPECT_EQ(host.isVisible(), c.visible) << c.docked << "/" << c.undocked;
  }
}

TEST_F(DockHostTest, DockingLockedKeepsEverythingWhereItIs) {
  TfrmDockHost host(nullptr, [this] { return Files(); });
  host.show();
  ToolWindow inside("frmInside"), outside("frmOutside");
  ASSERT_TRUE(inside.DockInto("pgPageControl"));
  SetDockingLocked(true);
  EXPECT_FALSE(host.Site->DockOver(outside));
  // The same refusal as above, reached by a simulated drag onto the tabs; both parts of the result
  // must be false.
  EXPECT_EQ(DragAndDrop(*host.pgPageControl, outside), std::make_pair(false, false));
  EXPECT_TRUE(outside.isWindow());
  // With the lock on this call has no effect: the window stays docked and the tab remains.
  inside.UnDock();
  EXPECT_TRUE(inside.Docked());
  EXPECT_EQ(host.pgPageControl->count(), 1);
}

TEST_F(DockHostTest, CloseBoxHidesAndTheHostStaysHiddenAtTheNextStart) {
  {
    TfrmDockHost host(nullptr, [this] { return Files(); });
    host.FormCreate();
    host.show();
    // The default passed is the opposite of the expected value, here and after closing, so a
    // missing key fails the check too.
    EXPECT_TRUE(IniFile(Files()[0]).ReadBool("frmDockHost", "Visible", false)) << "a shown host is written visible";
    host.move(40, 50);
    host.close();
    EXPECT_FALSE(host.isVisible());
    EXPECT_FALSE(IniFile(Files()[0]).ReadBool("frmDockHost", "Visible", true));
  }
  // A second host on the same files stands for the next start; FormCreate must respect the saved
  // value and not show it.
  TfrmDockHost next(nullptr, [this] { return Files(); });
  next.FormCreate();
  EXPECT_FALSE(next.isVisible());
}

TEST(Alert, ShowsCentredOverTheMainWindowAndHidesByTimerOrClick) {
  QWidget main;
  main.setGeometry(100, 80, 1000, 800);
  main.show();
  TfrmAlert alert(&main);
  EXPECT_EQ(alert.windowTitle(), "Alert");
  EXPECT_TRUE(alert.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(alert.windowFlags() & Qt::WindowStaysOnTopHint);
  // 200 / 255 is about 0.784; the tolerance allows for rounding of the opacity.
  EXPECT_NEAR(alert.windowOpacity(), 200 / 255.0, 0.01);
  EXPECT_EQ(alert.Timer.interval(), 0);

  alert.AlertText = "CAR 7 PIT NOW!";
  // Long enough not to fire during the test, so the hide below can come only from the click.
  alert.Timer.setInterval(60000);
  alert.Timer.start();
  alert.show();
  const QRect over = main.frameGeometry();
  // The alert is 640 by 640: over a frame of 1000 by 800 it sits 180 to the right of and 80 below
  // the frame's corner.
  EXPECT_EQ(alert.pos(), QPoint(over.left() + (over.width() - 640) / 2, over.top() + (over.height() - 640) / 2));
  EXPECT_EQ(alert.txtAlert->text(), "CAR 7 PIT NOW!");
  alert.grab().save(testsupport::PicturePath(QStringLiteral("alert.png")));
  EXPECT_TRUE(alert.txtAlert->wordWrap());
  EXPECT_TRUE(alert.Timer.isActive());
  EXPECT_EQ(alert.Timer.interval(), 60000) << "it goes by itself after 60 s";
  // A click on the text comes first.
  QTest::mouseClick(alert.txtAlert, Qt::LeftButton);
  EXPECT_FALSE(alert.isVisible());
  EXPECT_FALSE(alert.Timer.isActive());
  // Hiding also clears the interval, so a caller has to set it again before the next timed alert,
  // as done below.
  EXPECT_EQ(alert.Timer.interval(), 0);

  // The timer's tick hides it (a short interval stands for the 60 s).
  alert.Timer.setInterval(5);
  alert.Timer.start();
  alert.show();
  // Runs the event loop, without which the timer could not fire, for at most two seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !alert.isVisible(); }, 2000));
}

// One alert is used for all the colours, so a look left over from one round would show in the
// next.
TEST(Alert, TextStaysReadableAndTheLookIsResetAfterEachHide) {
  QWidget main;
  main.setGeometry(0, 0, 800, 800);
  TfrmAlert alert(&main);
  struct Case {
    QColor window;
    bool lightText;
  };
  const Case cases[] = {{Qt::black, true}, {QColor(0, 0, 128), true}, {Qt::white, false}, {Qt::yellow, false}};
  for (const Case& c : cases) {
    alert.SetColor(c.window);
    alert.AlertText = "Loading Session";
    alert.show();
    // Lightness above 50 counts as light text, expected on black and navy and not on white and
    // yellow.
    const double lightness = ColorLightness(FromQColor(alert.TextColor()));
    EXPECT_EQ(lightness > 50, c.lightText) << c.window.name().toStdString() << " " << lightness;
    // A caller's look for this alert: a picture and a smaller font.
    alert.imgAlert->show();
    QFont font = alert.txtAlert->font();
    font.setPointSize(12);
    alert.txtAlert->setFont(font);
    alert.HideAlert();
    EXPECT_FALSE(alert.imgAlert->isVisibleTo(&alert));
    // 36 points is the alert's own size, restored by HideAlert after the caller's 12.
    EXPECT_EQ(alert.txtAlert->font().pointSize(), 36);
  }
}
