/*
 * Tests the setup window's report tabs, which mirror the menu items and numbers of the report
 * windows and pass edits back to them. Fake report windows stand in for the real ones: they are
 * registered in a window registry, and a tab finds its window there and then the items by object
 * name. The text rules for laps, times and captions are tested first on their own. The later tests
 * drive clicks, typed text and menu changes, and check both sides, the tab and its window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest/QTest>

#include "common/TestSupport.h"
#include "common/ScriptedWindowUi.h"
#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "setup/ReportTabs.h"
#include "setup/SetupFakes.h"
#include "setup/TfrmSetup.h"
#include "setup/core/ReportRules.h"
#include "widgets/NumericField.h"
#include "widgets/ReportOptionsPort.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowPeers.h"

namespace {

// Makes an item as the tabs look it up, by object name. The owner becomes its parent, so the item
// is deleted with the window.
QAction* AddItem(QObject* owner, const char* name, bool checked, bool checkable = true) {
  auto* item = new QAction(QString::fromLatin1(name), owner);
  item->setObjectName(QString::fromLatin1(name));
  item->setCheckable(checkable);
  item->setChecked(checked);
  return item;
}

// A report window as the pages see it: auto-check items, submenus and the numbers it keeps.
class FakeReportWindow : public ToolWindow, public ReportOptionsPort {
 public:
  explicit FakeReportWindow(const char* form) : ToolWindow(QString::fromLatin1(form)) {}
  // Returns itself, since this fake is both the window and the port to its options.
  ToolWindow& OptionsWindow() override { return *this; }
  // A number the test did not put into the map counts as one this window does not have, which is
  // told apart from a stored 0.
  std::optional<double> OptionNumber(ReportNumber number) const override {
    const auto it = numbers.find(number);
    return it == numbers.end() ? std::nullopt : std::optional<double>(it->second);
  }
  // Changes known numbers only; a write to any other is dropped, so the map keeps the keys the
  // test gave it.
  void SetOptionNumber(ReportNumber number, double value) override {
    if (numbers.count(number)) numbers[number] = value;
  }
  // Records commands instead of running them, so a test can compare how many arrived and in what
  // order.
  void RunOptionCommand(ReportCommand command) override { commands << command; }
  std::map<ReportNumber, double> numbers;
  QList<ReportCommand> commands;
};

// Pairs a fake window with a builder for its submenus. The menus are children of the window and
// are deleted with it.
struct FakeReport {
  explicit FakeReport(const char* form) : window(form) {}
  QMenu* Submenu(const char* name, const QStringList& captions, const QList<bool>& checked) {
    auto* menu = new QMenu(&window);
    menu->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < captions.size(); ++i) {
      QAction* item = menu->addAction(captions[i]);
      item->setCheckable(true);
      // value(i) gives false beyond the end of the list, so trailing unchecked items may be left
      // out.
      item->setChecked(checked.value(i));
    }
    return menu;
  }
  FakeReportWindow window;
};

// Covers the conversions between typed text, stored numbers and shown captions without any window.
TEST(ReportRules, LapsToCompareStintsTimesAndCaptions) {
  struct Laps {
    const char* text;
    std::optional<double> stored;
    const char* shown;
  };
  // Each row gives typed text, stored value and text shown back. Values up to 1 are fractions, so
  // "1" is stored as 1.0 and shown as "100%", not as one lap, while "10" stays a count. Text that
  // is no number yields no value and has nothing to show back.
  const Laps laps[] = {{"10", 10.0, "10"}, {"50%", 0.5, "50%"},       {"0.5", 0.5, "50%"},
                       {"1", 1.0, "100%"}, {"abc", std::nullopt, ""}, {"", std::nullopt, ""}};
  for (const Laps& c : laps) {
    EXPECT_EQ(LapsToCompareFromText(c.text), c.stored) << c.text;
    if (c.stored) {
      EXPECT_EQ(LapsToCompareText(*c.stored), c.shown) << c.text;
    }
  }
  EXPECT_EQ(LapsToCompareText(10.5), "10");  // half to even
  // Three hours are 10,800 seconds or 10,800,000 milliseconds; the second argument multiplies
  // that, so a scale of 10 gives 108,000,000.
  EXPECT_EQ(StintsTimeFromText("3:00:00", 1), 10800000);
  EXPECT_EQ(StintsTimeFromText("3:00:00", 10), 108000000);
  // A number without colons is read as seconds: 90 becomes 90,000 and is shown back as "1:30".
  EXPECT_EQ(StintsTimeFromText("90", 1), 90000);
  EXPECT_EQ(StintsTimeFromText("", 1), std::nullopt);
  // This would come to 99,999,990,000 units, more than a 32-bit integer holds, and is refused
  // instead of wrapped.
  EXPECT_EQ(StintsTimeFromText("9999999", 10), std::nullopt);
  EXPECT_EQ(StintsTimeText(90000, 1), "1:30");
  EXPECT_EQ(StintsTimeText(108000000, 10), "3:00:00");
  EXPECT_EQ(StintsTimeText(0, 10), "0");
  // A fraction other than 0 takes precedence over the count; at 0 the count of 5 is shown.
  EXPECT_EQ(LapsToAverageText(5, 0.5), "50.00%");
  EXPECT_EQ(LapsToAverageText(5, 0.0), "5");
  EXPECT_EQ(ListCaption("", ReportList::Classes), "N/A");
  EXPECT_EQ(ListCaption(" ", ReportList::TrimmedRatings), "Not Rated");
  // For ratings the shown text is turned back into the empty caption. For classes "N/A" stays as
  // it is, so a class without a caption cannot be found again from its list text.
  EXPECT_EQ(CaptionOfListItem("Not Rated", ReportList::Ratings), "");
  EXPECT_EQ(CaptionOfListItem("N/A", ReportList::Classes), "N/A");
  // Menu captions compare without the "&" of their shortcut and without regard to case.
  EXPECT_TRUE(SameCaption("&Gold", "gold"));
}

// Registers three fake report windows and opens the setup window on its reports page. A fourth,
// laps, is created but left unregistered until the test that needs it.
class ReportTabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session and settings are global, so they are reset before each test and again after it
    // to keep tests independent.
    ResetModelGlobals();
    // Times in the session count ten units to the millisecond, which the stints figures in these
    // tests rely on.
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    hideDeltas = AddItem(&f1.window, "mnuHideDeltas", false);
    AddItem(&f1.window, "mnuExcludeOtherClasses", false);
    AddItem(&f1.window, "mnuAllRatings", true);
    rolling = AddItem(&f1.window, "mnuBestRollingLap", true);
    // Checked and disabled at once, so a tab has to mirror the two states separately.
    rolling->setEnabled(false);
    // The class menu switches its classes on and off itself.
    classes = f1.Submenu("mnuClasses", {"GTP", ""}, {true, false});
    f1.Submenu("mnuRatings", {"Gold", ""}, {false, true});
    // Each fake is registered under the type and name of the real window, which is how its tab
    // finds it.
    windows.Register<SplitAnalysisWindow>(QStringLiteral("TF1"), &f1.window);
    drive.window.numbers = {{ReportNumber::MaxTime, 0}, {ReportNumber::MinTime, 600000}};
    // Being checked, this item switches off the filter boxes of the stints tab.
    AddItem(&drive.window, "mnuShowAll", true);
    windows.Register<TfrmDriveTimesReport>(QStringLiteral("TfrmDriveTimesReport"), &drive.window);
    performance.window.numbers = {{ReportNumber::LapsToCompareA, 5.0}};
    windows.Register<TfrmDriverPerformance>(QStringLiteral("TfrmDriverPerformance"), &performance.window);
    frame = std::make_unique<TfrmSetup>(context, std::make_unique<FakeMain>());
    frame->show();
    page = qobject_cast<ReportsPage*>(frame->Page(QStringLiteral("tabReports")));
    ASSERT_NE(page, nullptr);
    frame->ShowPage(QStringLiteral("tabReports"));
  }
  void TearDown() override {
    // The tabs go first, while the fake windows they refer to still exist as members.
    frame.reset();
    ResetModelGlobals();
  }
  ReportTab* Show(const char* name) {
    ReportTab* tab = page->Tab(QString::fromLatin1(name));
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(tab, nullptr) << name;
    page->pgReports->setCurrentWidget(tab);
    return tab;
  }
  // Writes each list item as its text plus "+" for checked or "-" for unchecked, so one comparison
  // covers order, captions and checks.
  static QStringList Items(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
      texts << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "+" : "-");
    return texts;
  }

  FakeReport f1{"TF1"};
  FakeReport drive{"TfrmDriveTimesReport"};
  FakeReport performance{"TfrmDriverPerformance"};
  FakeReport laps{"TF3"};
  QAction* hideDeltas = nullptr;
  QAction* rolling = nullptr;
  QMenu* classes = nullptr;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, nullptr, CurrentSession()};
  std::unique_ptr<TfrmSetup> frame;
  ReportsPage* page = nullptr;
};

TEST_F(ReportTabsTest, F1MirrorsItsWindowAndAClickTogglesTheItemOnce) {
  EXPECT_EQ(page->pgReports->count(), 10);
  ReportTab* tab = Show("tabF1");
  EXPECT_EQ(frame->windowTitle(), "Settings - F1 - Best Splits");
  EXPECT_TRUE(tab->Button("btnOpenWindow")->isVisibleTo(tab));  // the window is hidden
  QCheckBox* box = tab->Box("ckF1HideDeltas");
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(tab->Box("ckF1BestRollingLap")->isChecked());
  // The window's disabled item disables its box, without losing the check.
  EXPECT_FALSE(tab->Box("ckF1BestRollingLap")->isEnabled());
  // The class without a caption appears as "N/A" and the rating without one as "Not Rated".
  EXPECT_EQ(Items(tab->List("lstF1Classes")), (QStringList{"GTP+", "N/A-"}));
  EXPECT_EQ(Items(tab->List("lstF1DriverRatings")), (QStringList{"Gold-", "Not Rated+"}));
  EXPECT_FALSE(tab->List("lstF1DriverRatings")->isEnabled());  // all ratings included
  EXPECT_TRUE(tab->List("lstF1Classes")->isEnabled());

  EXPECT_TRUE(frame->grab().toImage().save(testsupport::PicturePath(QStringLiteral("setup-reports-f1.png"))));
  QSignalSpy triggered(hideDeltas, &QAction::triggered);
  // The point lies on the box's indicator, 6 pixels in at half its height; the middle of a wide
  // box could miss both mark and text.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  // Mirroring sets the box from the item, and a click sets the item from the box. One trigger
  // shows that the two do not set each other off again.
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_TRUE(hideDeltas->isChecked());
  EXPECT_TRUE(box->isChecked());

  // The window's own menu changes: the next mirror shows it.
  hideDeltas->setChecked(false);
  // The change above was made with setChecked, which does not emit triggered, so the test asks for
  // the mirror itself.
  frame->RefreshSettings();
  EXPECT_FALSE(box->isChecked());

  // A class without caption shows "N/A" and finds no item.
  QListWidget* list = tab->List("lstF1Classes");
  list->setCurrentRow(1);
  emit list->itemClicked(list->item(1));
  EXPECT_EQ(ui.messages, QStringList{"Class not found."});
  list->setCurrentRow(0);
  QSignalSpy gtp(classes->actions().at(0), &QAction::triggered);
  // The signal is emitted directly, so no position in the list has to be worked out. The tab must
  // trigger the matching menu item, whose check then comes back as "GTP-".
  emit list->itemClicked(list->item(0));
  EXPECT_EQ(gtp.count(), 1);
  EXPECT_EQ(Items(list), (QStringList{"GTP-", "N/A-"}));
}

// The opposite direction: changes that start in the report window must reach the open tab without
// a refresh being asked for.
TEST_F(ReportTabsTest, AWindowsOwnMenuShowsInTheOpenTabAtOnce) {
  ReportTab* tab = Show("tabF1");
  f1.window.show();  // from the main menu, with the tab open
  // Lets pending events run first, so that an update the tab has put off is done before the
  // checks.
  QCoreApplication::processEvents();
  QCheckBox* box = tab->Box("ckF1HideDeltas");
  QCheckBox* rollingBox = tab->Box("ckF1BestRollingLap");
  EXPECT_FALSE(tab->Button("btnOpenWindow")->isVisibleTo(tab));
  // The window's handler of Hide Deltas enables Best Rolling Lap after the item has changed.
  QObject::connect(hideDeltas, &QAction::triggered, rolling, [this] { rolling->setEnabled(true); });
  hideDeltas->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(rollingBox->isEnabled());

  // Its class menu: a check, then a rebuild with fewer classes.
  classes->actions().at(1)->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(Items(tab->List("lstF1Classes")), (QStringList{"GTP+", "N/A+"}));
  // Clearing the menu deletes the items it owns, so the tab must not go on using those it knew.
  classes->clear();
  QAction* lmp = classes->addAction(QStringLiteral("LMP"));
  lmp->setCheckable(true);
  tab->Mirror();  // the rebuilt item is new; the next mirror listens to it
  EXPECT_EQ(Items(tab->List("lstF1Classes")), (QStringList{"LMP-"}));
  lmp->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(Items(tab->List("lstF1Classes")), (QStringList{"LMP+"}));

  // Hidden from the main menu: Open Window comes back.
  f1.window.hide();
  QCoreApplication::processEvents();
  EXPECT_TRUE(tab->Button("btnOpenWindow")->isVisibleTo(tab));

  // The tab's own click still toggles the item once.
  QSignalSpy triggered(hideDeltas, &QAction::triggered);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  QCoreApplication::processEvents();
  EXPECT_EQ(triggered.count(), 1);
  // The earlier trigger had checked the item, so one click brings it back to unchecked; a double
  // toggle would leave it checked.
  EXPECT_FALSE(hideDeltas->isChecked());
  EXPECT_FALSE(box->isChecked());

  // F6: a card's own menu shows at once; a closed card leaves the tab as it was.
  ReportTab* f6 = Show("tabF6");
  auto card = std::make_unique<FakeReportWindow>("TfrmTimeCard");
  QAction* weather = AddItem(card.get(), "mnuWeather", false);
  // Time cards are kept in a list of plain pointers, since several can be open at once. The mirror
  // that follows makes the tab listen to this card's items.
  windows.FindAll<TimeCards>().push_back(card.get());
  f6->Mirror();
  weather->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(f6->Box("ckF6Weather")->isChecked());
  // The pointer leaves the list before the card is destroyed; otherwise the refresh below would
  // reach a deleted window.
  windows.FindAll<TimeCards>().clear();
  card.reset();
  QCoreApplication::processEvents();
  frame->RefreshSettings();
  EXPECT_TRUE(f6->Box("ckF6Weather")->isChecked());
}

// Typed text is taken over on Return, stored in the report window and written back to the edit in
// its normal form.
TEST_F(ReportTabsTest, TypedLapsAndTimesAreStoredAndShownBack) {
  ReportTab* tab = Show("tabDriverPerformance");
  NumericField* edit = tab->Edit("edtDriverPerformanceLapsToCompareA");
  EXPECT_EQ(edit->text(), "5");
  struct Case {
    const char* text;
    double stored;
    const char* shown;
  };
  // The rows run in order on the same edit. "many" is no number, so the 1 stored by the row before
  // it stays, and here the typed text is left standing.
  for (const Case& c : {Case{"10", 10, "10"}, Case{"50%", 0.5, "50%"}, Case{"0.5", 0.5, "50%"}, Case{"1", 1, "100%"},
                        Case{"many", 1, "many"}}) {
    edit->setText(c.text);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(performance.window.numbers[ReportNumber::LapsToCompareA], c.stored) << c.text;
    EXPECT_EQ(edit->text(), c.shown) << c.text;
  }

  tab = Show("tabStints");
  NumericField* maxTime = tab->Edit("edtStintsMaxTime");
  EXPECT_EQ(maxTime->text(), "0");
  EXPECT_EQ(tab->Edit("edtStintsMinTime")->text(), "1:00");  // 600 000 at time scale 10
  maxTime->setText("3:00:00");
  QTest::keyClick(maxTime, Qt::Key_Return);
  // 10,800 seconds times 1000 times the scale of 10.
  EXPECT_EQ(drive.window.numbers[ReportNumber::MaxTime], 108000000);
  EXPECT_EQ(maxTime->text(), "3:00:00");
  maxTime->setText("90");
  QTest::keyClick(maxTime, Qt::Key_Return);
  EXPECT_EQ(drive.window.numbers[ReportNumber::MaxTime], 900000);
  EXPECT_EQ(maxTime->text(), "1:30");
  maxTime->setText("");
  QTest::keyClick(maxTime, Qt::Key_Return);
  // Empty text is refused: the 900,000 from "90" stays stored, and unlike the laps edit this one
  // puts the stored time back.
  EXPECT_EQ(drive.window.numbers[ReportNumber::MaxTime], 900000);
  EXPECT_EQ(maxTime->text(), "1:30");
  // Show All checked: the filters are off.
  EXPECT_FALSE(tab->Box("ckStintsExcludeOtherClasses")->isEnabled());
}

// Tabs whose report window is not registered must accept clicks and commands without effect.
TEST_F(ReportTabsTest, TabsWithoutTheirWindowStayIdle) {
  ReportTab* f2 = Show("tabF2");
  QCheckBox* box = f2->Box("ckF2ShowPitTraps");
  box->setChecked(true);
  frame->RefreshSettings();
  EXPECT_TRUE(box->isChecked());  // nothing mirrored over it
  // No checks follow these three calls; the test passes if they return normally.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  f2->SaveReportToCSV();
  f2->PrintReport();

  // No time card: F6 does nothing; with one, Apply To All sets its items.
  ReportTab* f6 = Show("tabF6");
  f6->Box("ckF6Weather")->setChecked(true);
  // With no card in the list there is nothing to set, and the box keeps its check for the second
  // attempt.
  f6->ApplyToAllTimeCards();
  FakeReportWindow card("TfrmTimeCard");
  QAction* weather = AddItem(&card, "mnuWeather", false);
  // Starts checked while its box is not, to show that applying also clears items and does not
  // merely set them.
  QAction* live = AddItem(&card, "mnuLiveUpdate", true);
  windows.FindAll<TimeCards>().push_back(&card);
  f6->ApplyToAllTimeCards();
  EXPECT_TRUE(weather->isChecked());
  EXPECT_FALSE(live->isChecked());  // the box showed unchecked
  f6->Mirror();
  EXPECT_TRUE(f6->Box("ckF6Weather")->isChecked());
  // The card is local to this test and dies before TearDown, so its pointer is removed from the
  // registry here.
  windows.FindAll<TimeCards>().clear();
}

// Two report windows with unequal numbers: each tab shows its own window's, writes to it alone and
// asks it alone to rebuild.
TEST_F(ReportTabsTest, EachTabReadsAndWritesItsOwnWindowsOptions) {
  // All starting values differ between the windows, so a value read from or written to the wrong
  // one shows up.
  laps.window.numbers = {{ReportNumber::LapsToAverage, 7}, {ReportNumber::LapsToAverageFraction, 0}};
  // The setup window already exists at this point; the tab finds the newly registered window when
  // it is shown.
  windows.Register<TF3>(QStringLiteral("TF3"), &laps.window);
  performance.window.numbers = {{ReportNumber::LapsToCompareA, 12}, {ReportNumber::LapsToCompareB, 0.4}};

  ReportTab* f3 = Show("tabF3");
  NumericField* average = f3->Edit("edtF3LapsToAverage");
  EXPECT_EQ(average->text(), "7");
  ReportTab* dp = Show("tabDriverPerformance");
  NumericField* countA = dp->Edit("edtDriverPerformanceLapsToCompareA");
  NumericField* countB = dp->Edit("edtDriverPerformanceLapsToCompareB");
  EXPECT_EQ(countA->text(), "12");
  EXPECT_EQ(countB->text(), "40%");

  // The rows build on each other: each gives the complete numbers of both windows after its edit,
  // including what earlier rows changed. Typing "25%" sets the fraction to 0.25 and keeps the
  // count of 7; typing "9" sets the count and puts the fraction back to 0, which would otherwise
  // still take precedence.
  const struct {
    const char* tab;
    NumericField* edit;
    const char* text;
    const char* shown;
    std::map<ReportNumber, double> lapTimes;
    std::map<ReportNumber, double> performance;
  } cases[] = {
      {"tabF3",
       average,
       "25%",
       "25.00%",
       {{ReportNumber::LapsToAverage, 7}, {ReportNumber::LapsToAverageFraction, 0.25}},
       {{ReportNumber::LapsToCompareA, 12}, {ReportNumber::LapsToCompareB, 0.4}}},
      {"tabF3",
       average,
       "9",
       "9",
       {{ReportNumber::LapsToAverage, 9}, {ReportNumber::LapsToAverageFraction, 0}},
       {{ReportNumber::LapsToCompareA, 12}, {ReportNumber::LapsToCompareB, 0.4}}},
      {"tabDriverPerformance",
       countB,
       "3",
       "3",
       {{ReportNumber::LapsToAverage, 9}, {ReportNumber::LapsToAverageFraction, 0}},
       {{ReportNumber::LapsToCompareA, 12}, {ReportNumber::LapsToCompareB, 3}}},
      {"tabDriverPerformance",
       countA,
       "75%",
       "75%",
       {{ReportNumber::LapsToAverage, 9}, {ReportNumber::LapsToAverageFraction, 0}},
       {{ReportNumber::LapsToCompareA, 0.75}, {ReportNumber::LapsToCompareB, 3}}},
  };
  // Count the edits made so far for each window, which is how many rebuilds it should have been
  // asked for.
  int lapTimesRebuilds = 0, performanceRebuilds = 0;
  for (const auto& c : cases) {
    Show(c.tab);
    c.edit->setText(c.text);
    QTest::keyClick(c.edit, Qt::Key_Return);
    (QString::fromLatin1(c.tab) == u"tabF3" ? lapTimesRebuilds : performanceRebuilds)++;
    EXPECT_EQ(c.edit->text(), c.shown) << c.text;
    EXPECT_EQ(laps.window.numbers, c.lapTimes) << c.text;
    EXPECT_EQ(performance.window.numbers, c.performance) << c.text;
    // Expects exactly that many Rebuild commands and no others. After the first row this window
    // has one and the other has none, so a rebuild sent to both would fail at once.
    EXPECT_EQ(laps.window.commands, QList<ReportCommand>(lapTimesRebuilds, ReportCommand::Rebuild)) << c.text;
    EXPECT_EQ(performance.window.commands, QList<ReportCommand>(performanceRebuilds, ReportCommand::Rebuild)) << c.text;
  }
}

}  // namespace
