/*
 * Checks the behaviour that tool windows share: command-line detaching, item names, screen
 * clamping, docking, saved settings, class menus, printing and popups laid out in columns.
 * Settings are written to an IniFile in a temporary folder, loaded into real widgets, and in the
 * docking test saved to a second IniFile and loaded back. The detach flag, DataFolder and the ini
 * file cache outlive a single window or menu, so a test that changes one of them sets it back for
 * the tests after it.
 */
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "model/DataFiles.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "views/TextRecorder.h"
#include "views/ViewWindowSupport.h"
#include "views/ViewsFixture.h"
#include "widgets/ClassMenus.h"
#include "widgets/DockSite.h"
#include "widgets/StringGrid.h"
#include "widgets/ToolWindow.h"

TEST(ToolWindowProtocol, DetachSwitchClassItemNamesAndPopupColumns) {
  EXPECT_TRUE(ToolWindow::DetachRequested({QStringLiteral("-detach")}));
  // The word is found inside a longer switch too, so even "/nodetachment" detaches; the bare words
  // below, without a leading "-" or "/", do not.
  EXPECT_TRUE(ToolWindow::DetachRequested({QStringLiteral("/nodetachment")}));
  EXPECT_FALSE(ToolWindow::DetachRequested({QStringLiteral("DETACH")}));
  EXPECT_FALSE(ToolWindow::DetachRequested({QStringLiteral("x"), QStringLiteral("detach")}));
  EXPECT_FALSE(ToolWindow::DetachRequested({}));
  // A hyphen or slash becomes an underscore while a space is dropped, so "GT-D Pro" gives
  // "GT_DPro". These names are also ini keys, so changing the rule would orphan saved settings.
  EXPECT_EQ(ToolWindow::ClassItemName(QStringLiteral("GT-D Pro")), u"mnuGT_DPro");
  EXPECT_EQ(ToolWindow::LSPItemName(QStringLiteral("GT-D Pro")), u"mnuLSP_GT_DPro");
  EXPECT_EQ(ToolWindow::ClassItemName(QStringLiteral("P2/Am")), u"mnuP2_Am");
  // The limit is exclusive: 1023 gets columns, 1024 still gets an ordinary menu.
  EXPECT_TRUE(ToolWindow::PopupInColumns(1023));
  EXPECT_FALSE(ToolWindow::PopupInColumns(1024));
}

TEST(ToolWindowProtocol, DetachedWindowsFloatOverNothing) {
  QWidget owner;
  // The flag is read while a window is constructed, so it is set just before the first window and
  // cleared before the second; the first stays detached after the clearing.
  ToolWindow::SetDetached(true);
  ToolWindow detached(QStringLiteral("frmDetached"), &owner);
  ToolWindow::SetDetached(false);
  ToolWindow owned(QStringLiteral("frmOwned"), &owner);
  EXPECT_EQ(detached.windowType(), Qt::Window);
  EXPECT_EQ(detached.parentWidget(), nullptr);
  EXPECT_EQ(owned.windowType(), Qt::Tool);
}

TEST(ToolWindowProtocol, DesktopClamp) {
  const QRect desktop(0, 0, 1920, 1080);
  // The position is limited to the desktop size less the window size: 1920 - 400 = 1520 here, and
  // 1080 - 300 = 780 in the third case.
  EXPECT_EQ(ToolWindow::ClampToDesktop({3000, 100}, {400, 300}, desktop), QPoint(1520, 100));
  EXPECT_EQ(ToolWindow::ClampToDesktop({100, -50}, {400, 300}, desktop), QPoint(100, 0));
  EXPECT_EQ(ToolWindow::ClampToDesktop({-10, 900}, {400, 300}, desktop), QPoint(0, 780));
  // A window wider than the desktop keeps its left edge at the desktop's right less its width.
  EXPECT_EQ(ToolWindow::ClampToDesktop({50, 0}, {2000, 300}, desktop), QPoint(-80, 0));
}

TEST(ToolWindowProtocol, CommonKeysRestoreTheDockAndTheFont) {
  QTemporaryDir dir;
  QTabWidget master, host;
  master.setObjectName(QStringLiteral("pgMaster"));
  host.setObjectName(QStringLiteral("pgPageControl"));
  master.addTab(new QWidget, QStringLiteral("Main"));
  host.addTab(new QWidget, QStringLiteral("Main"));
  new DockSite(master);
  new DockSite(host);
  master.show();
  host.show();
  QWidget owner;
  auto window = std::make_unique<ToolWindow>(QStringLiteral("frmRunningOrder"), &owner);
  // The grid is a child of the window but lives on the stack. Declared after the window, it is
  // destroyed first and leaves its parent's child list, so the window does not delete it a second
  // time.
  StringGrid grid(window.get());
  QMenu menu;
  QAction* check = menu.addAction(QStringLiteral("Live Rank"));
  // The object name, not the caption, is the key under which the check state is stored in the
  // window's section.
  check->setObjectName(QStringLiteral("mnuLiveRank"));
  check->setCheckable(true);

  IniFile ini(dir.filePath(QStringLiteral("t.ini")));
  ini.WriteBool(QStringLiteral("frmRunningOrder"), QStringLiteral("Docked"), true);
  ini.WriteString(QStringLiteral("frmRunningOrder"), QStringLiteral("DockSite"), QString());
  ini.WriteString(QStringLiteral("frmRunningOrder"), QStringLiteral("Font"), QStringLiteral("Courier"));
  ini.WriteInteger(QStringLiteral("frmRunningOrder"), QStringLiteral("FontSize"), 13);
  ini.WriteBool(QStringLiteral("frmRunningOrder"), QStringLiteral("mnuLiveRank"), true);
  QStringList order;
  // The two callbacks run at different stages: the first before the second, and the second only
  // once the window is docked, which is why it records "docked".
  window->LoadCommonKeys(
      ini, &grid, &menu, [&] { order << QStringLiteral("own"); },
      [&] { order << (window->Docked() ? QStringLiteral("docked") : QStringLiteral("floating")); });
  EXPECT_EQ(order, (QStringList{QStringLiteral("own"), QStringLiteral("docked")}));
  EXPECT_EQ(window->Site()->Name(), u"pgMaster");  // an empty DockSite docks into pgMaster
  EXPECT_EQ(grid.font().pointSize(), 13);
  EXPECT_EQ(grid.font().family(), u"Courier");
  EXPECT_TRUE(check->isChecked());

  // Saved docked in the dock host, it comes back there.
  window->UnDock();
  ASSERT_TRUE(window->DockInto(QStringLiteral("pgPageControl")));
  IniFile saved(dir.filePath(QStringLiteral("s.ini")));
  // The same IniFile object is read back below, so no UpdateFile is needed in between.
  window->SaveCommonKeys(saved, &grid, &menu, true);
  EXPECT_EQ(saved.ReadString(QStringLiteral("frmRunningOrder"), QStringLiteral("DockSite")), u"pgPageControl");
  window->UnDock();
  window->LoadCommonKeys(saved, &grid, &menu);
  ASSERT_NE(window->Site(), nullptr);
  EXPECT_EQ(window->Site()->Name(), u"pgPageControl");

  // A hidden tab is no place to refresh in.
  EXPECT_TRUE(window->ShowingInItsDock());
  // Page 0 is the "Main" page added at the start; bringing it to the front hides the window's tab
  // while the window stays docked.
  host.setCurrentIndex(0);
  EXPECT_FALSE(window->ShowingInItsDock());
}

TEST(ToolWindowProtocol, ClassMenusFromTheClassTableAndTheirFile) {
  testsupport::ViewField field;
  QTemporaryDir dir;
  const QString oldFolder = DataFolder;
  DataFolder = dir.path() + u'/';
  // Files cached from the previous DataFolder must be dropped, or the menus could read those
  // instead of the ones in the temporary folder.
  ForgetCachedIniFiles();
  {
    IniFile file(DataFilePath(QStringLiteral("ClassMenus.ini")));
    file.WriteBool(QStringLiteral("frmRunningOrder"), QStringLiteral("mnuGT_DPro"), false);
    // Thresholds are keyed by the plain class name, whereas the check states above use the menu
    // item's name.
    file.WriteInteger(QStringLiteral("LSP Threshold"), QStringLiteral("P2"), 28);
    file.UpdateFile();
  }
  ForgetCachedIniFiles();
  QMenu classes, lsp;
  ClassMenus menus(classes, &lsp, QStringLiteral("frmRunningOrder"), CurrentSession());
  field.SetClass(field.Car(QStringLiteral("7")), 0, QStringLiteral("GT-D Pro"));
  menus.Rebuild();
  EXPECT_FALSE(classes.menuAction()->isVisible());  // one class
  EXPECT_TRUE(lsp.actions().isEmpty());
  field.SetClass(field.Car(QStringLiteral("8")), 1, QStringLiteral("P2"));
  menus.Rebuild();
  EXPECT_TRUE(classes.menuAction()->isVisible());
  QHash<QString, bool> checks = menus.Checks();
  // The fallback is the opposite of the expected value, so a class missing from the result fails
  // the test instead of passing by default.
  EXPECT_EQ(checks.value(QStringLiteral("GT-D Pro"), true), false);
  EXPECT_EQ(checks.value(QStringLiteral("P2"), false), true);
  ASSERT_EQ(lsp.actions().size(), 2);
  EXPECT_EQ(lsp.actions()[0]->objectName(), u"mnuLSP_GT_DPro");
  EXPECT_EQ(CurrentSession().ClassLeaders[1].LSPThreshold, 28);
  int toggles = 0;
  menus.OnToggled = [&] { ++toggles; };
  // Choosing the "all" item checks each class but reports a single toggle, and the item itself
  // does not stay checked.
  menus.AllItem()->trigger();
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(menus.Checks().value(QStringLiteral("GT-D Pro")));
  EXPECT_FALSE(menus.AllItem()->isChecked());

  // A threshold that is no number leaves it; the file is written all the same.
  menus.Ask = [](const QString&, const QString&, QString& value) {
    value = QStringLiteral("abc");
    return true;
  };
  menus.SetLSPThreshold(*lsp.actions()[1]);
  EXPECT_EQ(CurrentSession().ClassLeaders[1].LSPThreshold, 28);
  menus.Ask = [](const QString& title, const QString&, QString& value) {
    EXPECT_EQ(title, u"LSP Threshold for P2");
    value = QStringLiteral("30");
    return true;
  };
  menus.SetLSPThreshold(*lsp.actions()[1]);
  // Without this the value could come from the cache, which would not prove that 30 reached the
  // disk.
  ForgetCachedIniFiles();
  IniFile reread(DataFilePath(QStringLiteral("ClassMenus.ini")));
  EXPECT_EQ(reread.ReadInteger(QStringLiteral("LSP Threshold"), QStringLiteral("P2")), 30);
  DataFolder = oldFolder;
  ForgetCachedIniFiles();
}

TEST(ToolWindowProtocol, PrintPutsTheHeaderAndTheTitle) {
  StringGrid grid;
  grid.SetColCount(2);
  grid.SetRowCount(2);
  grid.SetRows(0, {QStringLiteral("#"), QStringLiteral("Nr")});
  grid.SetRows(1, {QStringLiteral("1"), QStringLiteral("77")});
  testsupport::TextRecordingJob job;
  // The time is passed in, so the whole title can be compared; month 3, minute 5 and second 9 come
  // out padded as 03, 05 and 09.
  const QString title =
      ToolWindow::PrintTitle(QStringLiteral("Running Order"), QStringLiteral("12 Hours"), QStringLiteral("Sebring"),
                             QDateTime(QDate(2026, 3, 20), QTime(14, 5, 9)));
  EXPECT_EQ(title, u"Running Order 12 Hours-Sebring (Printed at:2026-03-20 14:05:09)");
  ToolWindow::PrintGridWithHeader(job, grid, title);
  const QStringList texts = job.Texts();
  EXPECT_EQ(texts.count(ToolWindow::PrintHeader()), 2);
  EXPECT_TRUE(texts.contains(title));
  EXPECT_TRUE(texts.contains(QStringLiteral("77")));
  // The header at the top and once more at the page's foot.
  EXPECT_LT(job.Drawn().front().at.y(), 300);
  // This relies on drawing order: the header has to be the first text drawn and also the last.
  EXPECT_GT(job.Drawn().back().at.y(), 3000);
}

TEST(ToolWindowProtocol, APopupOnALowWorkAreaIsLaidOutInColumnsAtItsBreaks) {
  QMenu menu;
  menu.setObjectName(QStringLiteral("ppmMenu"));
  const auto items = AddPopupItems(menu, {{"Freeze Field", "mnuFreeze", "", false, false},
                                          {"Clear Freeze", "mnuClear", "", false, false},
                                          {"-", "N1", "", false, false},
                                          {"Show Gaps", "mnuGaps", "", true, true},
                                          {"-", "N9", "", false, false},
                                          {"Print", "mnuPrint", "", false, false},
                                          {"-", "N2", "", false, false},
                                          {"Close", "mnuClose", "", false, false}});
  // The break separators belong to no column, so the eight items leave 2 + 3 + 1 = 6.
  const auto columns = MenuColumns(menu, {QStringLiteral("N1"), QStringLiteral("N2")});
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].size(), 2u);
  EXPECT_EQ(columns[1].size(), 3u) << "a separator that is no break stays in its column";
  EXPECT_EQ(columns[2].size(), 1u);

  // At 1024 the ordinary menu is used and no panel is returned; it is hidden again before the
  // second popup.
  EXPECT_EQ(PopupMenuWithBreaks(menu, QPoint(10, 10), {QStringLiteral("N1"), QStringLiteral("N2")}, 1024), nullptr);
  menu.hide();
  QPointer<QWidget> panel =
      PopupMenuWithBreaks(menu, QPoint(10, 10), {QStringLiteral("N1"), QStringLiteral("N2")}, 1023);
  ASSERT_FALSE(panel.isNull());
  const QList<QToolButton*> buttons = panel->findChildren<QToolButton*>();
  // Only the five captioned items become buttons; N9 is in a column but gets none.
  ASSERT_EQ(buttons.size(), 5);
  // Columns side by side: "Show Gaps" right of "Freeze Field", "Close" right of both.
  panel->adjustSize();
  const auto x = [&](const char* caption) {
    for (QToolButton* b : buttons)
      if (b->text() == QString::fromLatin1(caption)) return b->geometry().x();
    return -1;
  };
  EXPECT_LT(x("Freeze Field"), x("Show Gaps"));
  EXPECT_LT(x("Show Gaps"), x("Close"));
  EXPECT_EQ(x("Show Gaps"), x("Print"));
  // Running an item closes the panel, as choosing it closes a menu.
  bool cleared = false;
  QObject::connect(items.at(QStringLiteral("mnuClear")), &QAction::triggered, [&cleared] { cleared = true; });
  for (QToolButton* b : buttons)
    if (b->text() == u"Clear Freeze") b->click();
  EXPECT_TRUE(cleared);
  // No event loop runs here, so the panel's deferred deletion has to be delivered by hand before
  // the QPointer turns null. The pointers in buttons dangle from here on.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(panel.isNull());
}
