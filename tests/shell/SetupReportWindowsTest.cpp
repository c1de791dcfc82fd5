/*
 * Runs the setup window's Reports tabs against the report windows the program registers. The first
 * test makes the windows through the main window's context, looks up each menu item and number the
 * tab table names, and then drives single tabs both ways: a menu change must show in the tab, and
 * a click or typed value must reach the window. The second test follows typed stint limits into
 * the drive times window, through its refresh and into the class settings file. Both tests
 * register into program-wide tables and put the setup page makers back at their end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest/QTest>

#include "analysis/AnalysisWindows.h"
#include "analysis/TF3.h"
#include "pits/PitsWindows.h"
#include "platform/IniFile.h"
#include "reports/ReportsWindows.h"
#include "reports/TfrmDriveTimesReport.h"
#include "reports/TfrmDriverPerformance.h"
#include "setup/ReportTabs.h"
#include "setup/SetupWindows.h"
#include "setup/TfrmSetup.h"
#include "shell/ShellTestSupport.h"
#include "views/ViewsWindows.h"
#include "widgets/MirrorBinder.h"
#include "widgets/NumericField.h"

namespace {

using namespace shelltest;

// The Reports tabs over the program's own report windows, not over fakes.
TEST(SetupReportWindows, EveryTabReachesItsWindowAndFollowsItsMenu) {
  // Declared before the fixture and so destroyed after it: the old factories return only once the
  // main window is gone.
  ScopedWindowFactories factories;
  // A copy, so the registrations below leave it as it was for the restore at the end.
  const auto savedPages = SetupPageMakers();
  RegisterSetupWindows();
  RegisterAnalysisWindows();
  RegisterReportsWindows();
  RegisterPitsWindows();
  RegisterViewsWindows();
  MainFixture f;
  f.Show();
  // Times are stored in tenths of a millisecond at this scale, which the expected drive window
  // below depends on.
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  WindowContext& context = f.window->Context();
  // The time card factory leaves a service rather than a card. A card exists only once a car is
  // opened, and the F6 tab needs one to talk to.
  WindowFactories()[QStringLiteral("TfrmTimeCard")](context);
  ASSERT_TRUE(context.Windows.Find<TimeCardService>());
  context.Windows.Find<TimeCardService>()->OpenTimeCard(QStringLiteral("7"));
  ASSERT_EQ(context.Windows.FindAll<TimeCards>().size(), 1u);

  // Gaps are collected instead of failing at the first, so one run names every missing item of
  // every tab.
  QStringList missing;
  for (const ReportTabSpec& spec : ReportTabSpecs()) {
    // Options and buttons may belong to different windows. A name that is empty or already made is
    // skipped, so no window is made twice.
    for (const char* form : {spec.Form.Name, spec.ButtonForm.Name}) {
      const QString name = QString::fromLatin1(form);
      if (!name.isEmpty() && !f.window->Windows.Form(name)) WindowFactories()[name](context);
    }
    const QString tab = QString::fromLatin1(spec.Name);
    // Every report window offers its options to the tabs.
    ReportOptionsPort* port = spec.Form.Of ? spec.Form.Of(f.window->Windows)
                                           : dynamic_cast<ReportOptionsPort*>(context.Windows.FindAll<TimeCards>()[0]);
    // A tab without a window lookup of its own uses the card opened above for options and buttons
    // alike; the button lookup is not called then.
    ReportOptionsPort* buttonPort = spec.Form.Of ? spec.ButtonForm.Of(f.window->Windows) : port;
    ASSERT_TRUE(port && buttonPort) << spec.Name;
    for (const ReportControlRow& row : spec.Rows) {
      const QString item = QString::fromLatin1(row.Item);
      // An edit row is found by its number, so it may lack a menu item. A box or list row without
      // one has nothing to look up.
      if (item.isEmpty() && row.Kind != ReportControlKind::Edit) continue;
      const bool found = row.Kind == ReportControlKind::Box    ? port->OptionItem(item) != nullptr
                         : row.Kind == ReportControlKind::List ? port->OptionSubmenu(item) != nullptr
                                                               : port->OptionNumber(row.Number).has_value();
      // An edit is reported by its control's name because its item may be empty.
      if (!found)
        missing << tab + u' ' + QString::fromLatin1(row.Kind == ReportControlKind::Edit ? row.Control : row.Item);
    }
    // An empty name means the tab has no such button; only the named ones must exist.
    for (const char* item : {spec.CsvItem, spec.CopyItem, spec.PrintItem, spec.FontItem})
      if (*item && !buttonPort->OptionItem(QString::fromLatin1(item)))
        missing << tab + QStringLiteral(" button ") + item;
  }
  EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();

  WindowFactories()[QStringLiteral("TfrmSetup")](context);
  ToolWindow* setup = f.window->Windows.Form(QStringLiteral("TfrmSetup"));
  ASSERT_NE(setup, nullptr);
  setup->show();
  auto* pages = setup->findChild<QTabWidget*>(QStringLiteral("pgReports"));
  ASSERT_NE(pages, nullptr);
  // Brings a tab to the front and runs the pending events, so the caller reads it after it has
  // settled. EXPECT is used because an ASSERT cannot return from a lambda that gives back a value.
  const auto show = [&](const char* name) {
    auto* tab = setup->findChild<ReportTab*>(QString::fromLatin1(name));
    EXPECT_NE(tab, nullptr) << name;
    pages->setCurrentWidget(tab);
    QCoreApplication::processEvents();
    return tab;
  };
  static_cast<TfrmSetup*>(setup)->ShowPage(QStringLiteral("tabReports"));

  // F1: the split analysis' own menu shows at once in the open tab, and a box click sets the window.
  ReportTab* f1 = show("tabF1");
  QWidget* split = f.window->Windows.Form(QStringLiteral("TF1"));
  split->show();
  QAction* hideDeltas = FindMenuItem(split, QStringLiteral("mnuHideDeltas"));
  ASSERT_NE(hideDeltas, nullptr);
  // The mark is compared with its own earlier state, so the test does not depend on how the item
  // starts.
  const bool was = hideDeltas->isChecked();
  hideDeltas->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(f1->Box(QStringLiteral("ckF1HideDeltas"))->isChecked(), !was);
  // With the split window shown, the tab has no use for its open button. isVisibleTo judges the
  // button relative to the tab, whether or not the tab itself is on screen.
  EXPECT_FALSE(f1->Button(QStringLiteral("btnOpenWindow"))->isVisibleTo(f1));
  QCheckBox* rank = f1->Box(QStringLiteral("ckF1HideSectionRank"));
  QAction* rankItem = FindMenuItem(split, QStringLiteral("mnuHideSectionRank"));
  const bool rankWas = rankItem->isChecked();
  // Clicks near the left edge, on the check mark: a check box ignores clicks beyond its mark and
  // label, so the middle of a wide one could miss.
  QTest::mouseClick(rank, Qt::LeftButton, {}, QPoint(6, rank->height() / 2));
  EXPECT_EQ(rankItem->isChecked(), !rankWas);

  // Stints: a typed drive window reaches the drive times window at the session's time scale.
  ReportTab* stints = show("tabStints");
  NumericField* window = stints->Edit(QStringLiteral("edtStintsDriveWindow"));
  window->setText(QStringLiteral("1:30:00"));
  QTest::keyClick(window, Qt::Key_Return);
  auto* drive = static_cast<TfrmDriveTimesReport*>(f.window->Windows.Form(QStringLiteral("TfrmDriveTimesReport")));
  // 1:30:00 is 5,400 seconds or 5,400,000 ms; times the scale of 10 that is 54,000,000.
  EXPECT_EQ(drive->DriveTimeWindow, 54000000);
  EXPECT_EQ(window->text(), "1:30:00");

  // Driver performance: laps to compare typed as a share.
  ReportTab* performance = show("tabDriverPerformance");
  NumericField* countA = performance->Edit(QStringLiteral("edtDriverPerformanceLapsToCompareA"));
  countA->setText(QStringLiteral("50%"));
  QTest::keyClick(countA, Qt::Key_Return);
  auto* performanceReport =
      static_cast<TfrmDriverPerformance*>(f.window->Windows.Form(QStringLiteral("TfrmDriverPerformance")));
  // A typed percentage is kept as a fraction: 50% becomes 0.5.
  EXPECT_DOUBLE_EQ(performanceReport->CountA, 0.5);
  EXPECT_EQ(countA->text(), "50%");

  // The window's own prompt: the tab shows the new laps at once.
  QWidget* performanceWindow = f.window->Windows.Form(QStringLiteral("TfrmDriverPerformance"));
  // The prompt asks twice and takes these in order: a plain count for A, a share for B.
  f.ui.inputs = {QStringLiteral("12"), QStringLiteral("40%")};
  FindMenuItem(performanceWindow, QStringLiteral("mnuSetLapsToCompare"))->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(countA->text(), "12");
  EXPECT_EQ(performance->Edit(QStringLiteral("edtDriverPerformanceLapsToCompareB"))->text(), "40%");

  // F3: laps to average typed in the tab reach the lap times window; its own prompt comes back.
  ReportTab* f3 = show("tabF3");
  auto* lapTimes = static_cast<TF3*>(f.window->Windows.Form(QStringLiteral("TF3")));
  NumericField* average = f3->Edit(QStringLiteral("edtF3LapsToAverage"));
  average->setText(QStringLiteral("7"));
  QTest::keyClick(average, Qt::Key_Return);
  // Laps and share are alternatives: a typed count of 7 must leave the share at zero.
  EXPECT_EQ(lapTimes->AverageLaps(), 7);
  EXPECT_EQ(lapTimes->AverageFraction(), 0.0);
  f.ui.inputs = {QStringLiteral("25%")};
  FindMenuItem(lapTimes, QStringLiteral("mnuLapsToAverage"))->trigger();
  QCoreApplication::processEvents();
  // This tab writes a share with two decimals, unlike the driver performance tab, which shows 40%
  // as entered.
  EXPECT_EQ(average->text(), "25.00%");

  // SF2: the tab's Save CSV opens the analysis through the main menu, refills it and saves it.
  ReportTab* sf2 = show("tabSF2");
  const QString csv = f.Folder() + QStringLiteral("stops.csv");
  // The scripted answer to the file question the save asks; the folder is the fixture's temporary
  // one.
  f.ui.files = {csv};
  sf2->Button(QStringLiteral("btnSaveCSV"))->click();
  EXPECT_TRUE(f.window->Windows.Form(QStringLiteral("TfrmPitStopAnalysis"))->isVisible());
  QFile saved(csv);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // Only the start of the heading line is compared, so columns after BaseLap may change freely.
  EXPECT_TRUE(saved.readLine().startsWith("P,Car,Class,Driver,Stop,Lap,BaseLap,"));

  // F6: the card's own menu shows in the tab.
  ReportTab* f6 = show("tabF6");
  QAction* weather = FindMenuItem(context.Windows.FindAll<TimeCards>()[0], QStringLiteral("mnuWeather"));
  ASSERT_NE(weather, nullptr);
  const bool weatherWas = weather->isChecked();
  weather->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(f6->Box(QStringLiteral("ckF6Weather"))->isChecked(), !weatherWas);
  // Its Car Color Rows and Show As Speed boxes set the card's items of those names.
  for (const auto& [box, item] :
       {std::pair{"ckF6CarColorRows", "mnuCarColorRows"}, {"ckF6ShowAsSpeed", "mnuShowSpeed"}}) {
    QAction* action = FindMenuItem(context.Windows.FindAll<TimeCards>()[0], QString::fromLatin1(item));
    ASSERT_NE(action, nullptr) << item;
    QCheckBox* check = f6->Box(QString::fromLatin1(box));
    // A click toggles, so the two checks below also require that both boxes start unchecked.
    check->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(check->isChecked()) << box;
    EXPECT_TRUE(action->isChecked()) << item;
  }

  setup->hide();
  // Empties the window registry while the main window still exists, before the fixture takes it
  // down.
  f.window->Windows = {};
  SetupPageMakers() = savedPages;
}

// A Maximum or Minimum Time typed on the Stints tab is the limit of every class: it survives the
// report's refresh (which works its limits out of the class limits) and a later one.
TEST(SetupReportWindows, StintLimitsTypedOnTheTabLastThroughTheRefresh) {
  ScopedWindowFactories factories;
  const auto savedPages = SetupPageMakers();
  RegisterSetupWindows();
  RegisterReportsWindows();
  MainFixture f;
  f.Show();
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  // Two classes, so that a limit stored for just one of them is noticed. Their names are the keys
  // read back from the class file below.
  CurrentSession().ClassLeaders.SetLength(2);
  CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("GT");
  CurrentSession().ClassLeaders[1].ClassName = QStringLiteral("P1");
  WindowContext& context = f.window->Context();
  // Each window is made only if the registry does not have it yet.
  for (const char* form : {"TfrmDriveTimesReport", "TfrmStintReport", "TfrmSetup"})
    if (!f.window->Windows.Form(QString::fromLatin1(form))) WindowFactories()[QString::fromLatin1(form)](context);
  auto* drive = static_cast<TfrmDriveTimesReport*>(f.window->Windows.Form(QStringLiteral("TfrmDriveTimesReport")));
  ToolWindow* setup = f.window->Windows.Form(QStringLiteral("TfrmSetup"));
  ASSERT_TRUE(drive && setup);
  drive->show();
  setup->show();
  static_cast<TfrmSetup*>(setup)->ShowPage(QStringLiteral("tabReports"));
  auto* stints = setup->findChild<ReportTab*>(QStringLiteral("tabStints"));
  ASSERT_NE(stints, nullptr);
  setup->findChild<QTabWidget*>(QStringLiteral("pgReports"))->setCurrentWidget(stints);
  QCoreApplication::processEvents();

  // The member pointer lets one loop check both limits. 3:00:00 is 10,800 seconds, times 1,000 and
  // the scale of 10: 108,000,000.
  const struct {
    const char* edit;
    int64_t TfrmDriveTimesReport::*limit;
    const char* section;
    const char* text;
    qlonglong stored;
  } cases[] = {{"edtStintsMaxTime", &TfrmDriveTimesReport::MaxTime, "MaximumDriveTimes", "3:00:00", 108000000},
               {"edtStintsMinTime", &TfrmDriveTimesReport::MinTime, "MinimumDriveTimes", "1:30:00", 54000000}};
  for (const auto& c : cases) {
    NumericField* edit = stints->Edit(QString::fromLatin1(c.edit));
    edit->setText(QString::fromLatin1(c.text));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(drive->*c.limit, c.stored) << c.edit;
    EXPECT_EQ(edit->text(), c.text) << c.edit;
    // The refresh works the limits out again from the classes; a value held only in the window
    // would be lost here.
    drive->FormShow();
    EXPECT_EQ(drive->*c.limit, c.stored) << c.edit;
    // Opened anew for each case, after the entry was stored. The default of 0 makes a missing key
    // fail the comparison.
    IniFile colours(DataFolder + QStringLiteral("ClassColors.ini"));
    for (const char* cls : {"GT", "P1"})
      EXPECT_EQ(colours.ReadInteger(QString::fromLatin1(c.section), QString::fromLatin1(cls), 0), c.stored) << cls;
  }
  EXPECT_EQ(drive->MaxTime, 108000000);  // the minimum left it alone
}

}  // namespace
