// The analysis windows made through the registry, asking through a scripted user: what a user sees
// in their grids, captions and menus after options, sorts, invalidation and the notifier's changes;
// a window followed through a race's passes shows what one opened afresh shows.

#include <QTemporaryDir>
#include <functional>
#include <QTest>
#include <gtest/gtest.h>

#include "common/ServiceStandIns.h"
#include "AnalysisFixture.h"
#include "analysis/AnalysisTables.h"
#include "analysis/AnalysisWindows.h"
#include "analysis/TF3.h"
#include "common/PassChanges.h"
#include "common/ScriptedWindowUi.h"
#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "utils/ProgramLocation.h"
#include "widgets/WindowRegistry.h"

using namespace analysistest;

namespace {

// Stands in for the program's main window: it registers the analysis windows, has them created,
// and gives them scripted answers and a notifier the tests fire by hand. The destructor undoes the
// changes to the global folders and maker lists, so tests do not affect one another.
struct Shell {
  Shell() {
    // Saved before the next lines overwrite them; the destructor puts both back with std::tie.
    saved = {DataFolder, DataFileBase};
    DataFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    context.DataFolder = DataFolder;
    context.DataFileBase = DataFileBase;
    // Records which car's time card was asked for and opens nothing, so a test can read the
    // requests from timeCards.
    testsupport::TimeCardsOf(context.Windows).Open = [this](const QString& car) -> ToolWindow* {
      timeCards << car;
      return nullptr;
    };
    // The maker lists are global, so they are emptied before the analysis windows register.
    // CreateWindows comes last because it needs both the registrations and the folders set above.
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterAnalysisWindows();
    CreateWindows(context);
  }
  ~Shell() {
    // Deleted in the destructor's body, while the notifier, the scripted answers and the context
    // still exist; members are destroyed after it.
    for (auto& [name, form] : windows.Forms) delete form;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    std::tie(DataFolder, DataFileBase) = saved;
  }
  // The casts in these three accessors are unchecked and rely on each name being registered with
  // that class.
  SplitAnalysisWindow& F1() { return *static_cast<SplitAnalysisWindow*>(windows.Form(QStringLiteral("TF1"))); }
  TrapSpeedWindow& F2() { return *static_cast<TrapSpeedWindow*>(windows.Form(QStringLiteral("TF2"))); }
  BestLapWindow& F4() { return *static_cast<BestLapWindow*>(windows.Form(QStringLiteral("TF4"))); }

  QTemporaryDir dir;
  std::tuple<QString, QString> saved;
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  // Stays below windows, ui, notifier and main: members are initialised in the order they are
  // declared, and this one is built from those four.
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
  QStringList timeCards;
};

// Three cars in two classes, with the windows already made. The field is declared before the
// shell, so the session is set up before windows are created on it and the windows go first at the
// end.
class AnalysisWindowsTest : public ::testing::Test {
 protected:
  AnalysisField field{QStringLiteral("R"), 10};
  Shell shell;

  void SetUp() override {
    a = field.Car("7", "GT", 2);
    b = field.Car("12", "GT", 1);
    c = field.Car("31", "P2", 3);
    // Car 7 has laps of 121.500 and 121.700, car 12 one of 120.500 and car 31 one of 125.000. Car
    // 7's second lap is the fallback when its first is invalidated.
    field.SectionLap(a, 1, {30000, 41000, 50500, 2000}, QStringLiteral("Ann"));
    field.SectionLap(a, 2, {30200, 40500, 51000, 2100}, QStringLiteral("Ann"));
    field.SectionLap(b, 1, {29900, 40600, 50000, 2100}, QStringLiteral("Bob"));
    field.SectionLap(c, 1, {31000, 42000, 52000, 2200}, QStringLiteral("Cid"));
    for (int car : {a, b, c}) field.Bests(car);
    field.Order({"12", "7", "31"});
  }
  // Finds a car by the number in column 2, skipping the title row. The tests take -1 as proof that
  // a car is not listed.
  static int Row(StringGrid& grid, const QString& number) {
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.Cells(2, r).trimmed() == number) return r;
    return -1;
  }
  int a = 0, b = 0, c = 0;
};

TEST_F(AnalysisWindowsTest, RegistryListsTheWindowsAsFormsAndPeers) {
  for (const char* name : {"TF1", "TF2", "TF4"})
    EXPECT_NE(shell.windows.Form(QString::fromLatin1(name)), nullptr) << name;
  // Each listed too as the window of its class.
  EXPECT_EQ(shell.windows.FindWindow<SplitAnalysisWindow>(), &shell.F1());
  // These comparisons also back the shell's casts: the lookup by class must give the same object
  // as the lookup by name.
  EXPECT_EQ(shell.windows.FindWindow<TrapSpeedWindow>(), &shell.F2());
  EXPECT_EQ(shell.windows.FindWindow<BestLapWindow>(), &shell.F4());
  EXPECT_EQ(shell.F1().objectName(), "F1");
  // Opening a view that exists gives back the same window rather than a second one.
  EXPECT_EQ(OpenView(shell.context, QStringLiteral("F2")), &shell.F2());
}

// Each window's option table names only check items its popup has, and an option follows a mark
// set without a click (a restored settings file).
TEST_F(AnalysisWindowsTest, EachOptionTableBindsWholeAndFollowsARestoredMark) {
  auto* f3 = static_cast<TF3*>(shell.windows.Form(QStringLiteral("TF3")));
  ASSERT_NE(f3, nullptr);
  EXPECT_EQ(shell.F1().UnboundOptionItems(), QStringList());
  EXPECT_EQ(shell.F2().UnboundOptionItems(), QStringList());
  EXPECT_EQ(shell.F4().UnboundOptionItems(), QStringList());
  EXPECT_EQ(f3->UnboundOptionItems(), QStringList());
  // QAction's setChecked emits toggled but not triggered, so an option bound to clicks alone would
  // miss it.
  shell.F1().Item(QStringLiteral("mnuCarColorRows"))->setChecked(true);
  EXPECT_TRUE(shell.F1().Analysis().options.carColorRows);
  // F1's mark leaves F4's option alone, as each window holds its own options.
  EXPECT_FALSE(shell.F4().Analysis().options.carColorRows);
  shell.F2().Item(QStringLiteral("mnuSortByTime"))->setChecked(true);
  EXPECT_TRUE(shell.F2().Analysis().options.sortByTopSpeed);
  f3->Item(QStringLiteral("mnuManualUpdate"))->setChecked(true);
  EXPECT_TRUE(f3->ManualUpdate());
  EXPECT_FALSE(f3->Options().AutoSize);
}

TEST_F(AnalysisWindowsTest, SplitWindowShowsRowsCaptionAndHonoursExcludeOtherClasses) {
  SplitAnalysisWindow& w = shell.F1();
  w.show();
  w.FormShow();
  StringGrid& grid = w.Grid();
  // No team car: every class, by rank.
  EXPECT_EQ(grid.Cells(2, 1), "12");
  EXPECT_EQ(grid.Cells(2, 3), "31");
  EXPECT_TRUE(w.windowTitle().startsWith("F1 - Best Splits Analysis [R1 at "));
  // A team car of class GT: only GT is listed, and rows shrink.
  CurrentSession().TeamCarInfo = field[a];
  // The filter compares classes with the team car's, so 31 of class P2 goes and the title plus
  // cars 12 and 7 leave three rows.
  w.RefreshCommand();
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(Row(grid, "31"), -1);
  // The session-best cell is painted in its colour, the team car's row in the team colour.
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7");
  // No refresh comes between the setting and this call, so the look must be worked out from the
  // current settings when asked. Car 12's 29900 is the fastest S1 of the field.
  EXPECT_EQ(grid.LookOf(8, Row(grid, "12")).background, CurrentSettings().SessionBestColor);
  EXPECT_EQ(grid.LookOf(5, Row(grid, "7")).background, CurrentSettings().TeamCarColor);
  // Column 3 takes the class colour for car 12, while for car 7 in the next line the team colour
  // wins over it.
  EXPECT_EQ(grid.LookOf(3, Row(grid, "12")).background, LoadClassColors(CurrentSession(), QStringLiteral("GT")));
  EXPECT_EQ(grid.LookOf(3, Row(grid, "7")).background, CurrentSettings().TeamCarColor);
}

// F1 and F4: a chosen font gives rows its height and columns sized to the wider text; a cancelled
// box keeps all as it was.
TEST_F(AnalysisWindowsTest, SetFontResizesRowsAndColumns) {
  for (AnalysisWindow* w : std::initializer_list<AnalysisWindow*>{&shell.F4(), &shell.F1()}) {
    SCOPED_TRACE(w->objectName().toStdString());
    w->show();
    w->FormShow();
    StringGrid& grid = w->Grid();
    const int driver = 4;
    const int before = grid.ColWidths(driver);
    const int rowsBefore = grid.DefaultRowHeight();
    w->Item(QStringLiteral("mnuSetFont"))->trigger();  // cancelled: no font queued
    EXPECT_EQ(grid.ColWidths(driver), before);
    EXPECT_EQ(grid.DefaultRowHeight(), rowsBefore);
    QFont big = grid.font();
    // Three times the size, so that the wider text is sure to need a wider driver column.
    big.setPointSize(big.pointSize() * 3);
    // Queues a single font, which the next trigger uses up; the trigger above found the queue
    // empty and so was cancelled.
    shell.ui.fonts = {big};
    w->Item(QStringLiteral("mnuSetFont"))->trigger();
    EXPECT_EQ(grid.font().pointSize(), big.pointSize());
    EXPECT_EQ(grid.DefaultRowHeight(), QFontMetrics(big).height());
    EXPECT_GT(grid.ColWidths(driver), before);
    EXPECT_GT(grid.RowCount(), 1);
  }
}

TEST_F(AnalysisWindowsTest, AverageTimesAsksForTheAmount) {
  SplitAnalysisWindow& w = shell.F1();
  w.show();
  shell.ui.inputs = {QStringLiteral("50%")};
  w.Item(QStringLiteral("mnuAverageTimes"))->trigger();
  // A percentage becomes a fraction, while the plain 3 entered further down is a count of times.
  EXPECT_DOUBLE_EQ(w.Analysis().averageAmount, 0.5);
  EXPECT_TRUE(w.windowTitle().startsWith("F1 - Average Best 50% Splits Analysis ["));
  // An average has no lap number to include, so the option for it is hidden.
  EXPECT_FALSE(w.Item(QStringLiteral("mnuIncludeLap"))->isVisible());
  EXPECT_EQ(w.Grid().Cells(8 + 3, 0), "Top 5");
  // -2 unchecks the item and leaves 1.
  w.Item(QStringLiteral("mnuAverageTimes"))->setChecked(false);
  shell.ui.inputs = {QStringLiteral("-2")};
  w.Item(QStringLiteral("mnuAverageTimes"))->trigger();
  EXPECT_FALSE(w.Item(QStringLiteral("mnuAverageTimes"))->isChecked());
  EXPECT_DOUBLE_EQ(w.Analysis().averageAmount, 1.0);
  // Best Rolling Lap and Average Times exclude each other.
  shell.ui.inputs = {QStringLiteral("3")};
  w.Item(QStringLiteral("mnuAverageTimes"))->trigger();
  w.Item(QStringLiteral("mnuBestRollingLap"))->trigger();
  EXPECT_FALSE(w.Item(QStringLiteral("mnuAverageTimes"))->isChecked());
}

TEST_F(AnalysisWindowsTest, ShowByDriversDisablesRollingLapAndVsP1) {
  SplitAnalysisWindow& w = shell.F1();
  w.show();
  // Shown by driver, the window cannot offer a rolling lap, a comparison with P1 or averages, so
  // their items are disabled; the averages return once the database is used.
  w.Item(QStringLiteral("mnuShowbyDrivers"))->trigger();
  EXPECT_FALSE(w.Item(QStringLiteral("mnuBestRollingLap"))->isEnabled());
  EXPECT_FALSE(w.Item(QStringLiteral("mnuVsP1"))->isEnabled());
  EXPECT_FALSE(w.Item(QStringLiteral("mnuAverageTimes"))->isEnabled());
  EXPECT_TRUE(w.RatingsMenu()->menuAction()->isVisible());
  // The expected text is 36 characters long, so the part of the title after it is left out of the
  // comparison.
  EXPECT_EQ(w.windowTitle().left(36), "F1 - Driver Best Splits Lap Analysis");
  // Row 1 is car 12, the leader, and Bob drove its lap.
  EXPECT_EQ(w.Grid().Cells(4, 1), "Bob");
  w.Item(QStringLiteral("mnuUseDatabase"))->trigger();
  EXPECT_TRUE(w.Item(QStringLiteral("mnuAverageTimes"))->isEnabled());
}

TEST_F(AnalysisWindowsTest, UncheckingTheLastClassChecksThemAll) {
  SplitAnalysisWindow& w = shell.F1();
  w.show();
  // Called before the items are looked up, as a user would open the popup before choosing a class.
  w.MenuPopup();
  QAction* gt = nullptr;
  QAction* p2 = nullptr;
  for (QAction* item : w.ClassesMenu()->actions()) {
    if (item->text() == u"GT") gt = item;
    if (item->text() == u"P2") p2 = item;
  }
  ASSERT_TRUE(gt && p2);
  // Unchecks P2, which takes car 31 out of the grid and leaves GT as the last class checked.
  p2->trigger();
  EXPECT_EQ(Row(w.Grid(), "31"), -1);
  // This would leave no class at all, so the window checks both again and car 31 comes back.
  gt->trigger();
  EXPECT_TRUE(gt->isChecked());
  EXPECT_TRUE(p2->isChecked());
  EXPECT_NE(Row(w.Grid(), "31"), -1);
}

TEST_F(AnalysisWindowsTest, TitleDoubleClickSortsAndARowOpensItsTimeCard) {
  TrapSpeedWindow& w = shell.F2();
  w.show();
  w.FormShow();
  StringGrid& grid = w.Grid();
  EXPECT_EQ(grid.Cells(6, 0), "SP1");
  w.CellDoubleClicked(6, 0);  // by the trap's time: 7 (2.0 s) first
  EXPECT_EQ(grid.Cells(2, 1), "7");
  // A second double-click on the same title reverses the order, which puts 31 with its 2.200 s
  // first.
  w.CellDoubleClicked(6, 0);
  EXPECT_EQ(grid.Cells(2, 1), "31");
  // A double-click below the title row asks for that row's time card. Row 2 holds car 12, whose
  // 2.100 s lies in the middle in either direction.
  w.CellDoubleClicked(3, 2);
  EXPECT_EQ(shell.timeCards, QStringList{grid.Cells(2, 2)});
}

TEST_F(AnalysisWindowsTest, NotifierRefreshesVisibleWindowsOnTheirBits) {
  BestLapWindow& w = shell.F4();
  w.show();
  w.FormShow();
  EXPECT_EQ(Row(w.Grid(), "31"), 3);
  // A lap of 119.000, faster than the 125.000 on show; the grid must not pick it up until the
  // right change is announced.
  field.SectionLap(c, 2, {29000, 40000, 50000, 2000}, QStringLiteral("Cid"));
  field.Bests(c);
  // Splits is not a change this window follows, so the old time stays; the BestLaps change after
  // it brings the new one. The row is looked up each time because a faster lap can move the car.
  emit shell.notifier.Changed(testsupport::PassChanges(ModelChange::Splits));
  EXPECT_EQ(w.Grid().Cells(5, Row(w.Grid(), "31")), "125.000");
  emit shell.notifier.Changed(testsupport::PassChanges(ModelChange::BestLaps));
  EXPECT_EQ(w.Grid().Cells(5, Row(w.Grid(), "31")), "119.000");
}

TEST_F(AnalysisWindowsTest, InvalidateFastLapAsksAndShowsTheNewFastLap) {
  BestLapWindow& w = shell.F4();
  w.show();
  w.FormShow();
  const int row = Row(w.Grid(), "7");
  // Releasing the mouse on the row makes car 7 the one the command acts on.
  w.CellReleased(3, row);
  // Queued before the command, which asks at once and takes this as the answer Yes.
  shell.ui.yesNo = {true};
  w.InvalidateFastLap();
  EXPECT_EQ(shell.ui.questions, QStringList{"Invalidate Lap #1 for Car #7?"});
  EXPECT_EQ(shell.ui.messages, QStringList{"Refresh displays for updated Fast Lap for Car #7. Changed from 1 to 2."});
  EXPECT_EQ(w.Grid().Cells(w.Grid().ColumnByTitle("FL"), Row(w.Grid(), "7")), "2");
  // Gives lap 1 back, and as 121.500 beats 121.700 it is the fast lap again.
  w.ResetInvalidatedLaps();
  EXPECT_EQ(w.Grid().Cells(w.Grid().ColumnByTitle("FL"), Row(w.Grid(), "7")), "1");
}

TEST_F(AnalysisWindowsTest, BestLapFixedColumnsFloatUnderTheMouse) {
  BestLapWindow& w = shell.F4();
  w.show();
  w.FormShow();
  EXPECT_EQ(w.Grid().FixedCols(), 5);
  // Pointing at the title of a fixed column leaves just column 0 fixed; a cell below the titles,
  // or a title further right, brings all five back.
  w.MouseOver(2, 0);
  EXPECT_EQ(w.Grid().FixedCols(), 1);
  w.MouseOver(8, 2);
  EXPECT_EQ(w.Grid().FixedCols(), 5);
  w.MouseOver(6, 0);  // the title just past the fixed ones
  EXPECT_EQ(w.Grid().FixedCols(), 1);
  w.MouseOver(9, 0);
  EXPECT_EQ(w.Grid().FixedCols(), 5);
}

TEST_F(AnalysisWindowsTest, HideColumnAndSettingsRoundTrip) {
  SplitAnalysisWindow& w = shell.F1();
  w.show();
  w.FormShow();
  // The released cell sets the column that the hide command works on.
  w.CellReleased(5, 1);
  w.Item(QStringLiteral("mnuHideColumn"))->trigger();
  // A hidden column stays in the grid with width 0, so the numbers of the columns after it do not
  // shift.
  EXPECT_EQ(w.Grid().ColWidths(5), 0);
  w.Item(QStringLiteral("mnuHideDeltas"))->trigger();
  const QString file = shell.dir.path() + QStringLiteral("/settings.ini");
  w.SaveSettings(file);
  // Cleared after saving, so the check at the end can pass only if loading restores the mark.
  w.Item(QStringLiteral("mnuHideDeltas"))->setChecked(false);
  w.LoadSettings(file);
  EXPECT_TRUE(w.Item(QStringLiteral("mnuHideDeltas"))->isChecked());
}

// Each cell in sight as last painted: text, background and font colour; "?" where none was painted.
QStringList Seen(StringGrid& grid) {
  // Lets pending paint events run, since the looks read below are those of the last painting.
  QCoreApplication::processEvents();
  QStringList cells;
  for (int r = 0; r < grid.RowCount(); ++r)
    for (int c = 0; c < grid.ColCount(); ++c) {
      // Hidden columns and cells scrolled out of sight are not painted, and would otherwise show
      // up as "?".
      if (grid.ColWidths(c) <= 0 || grid.CellRect(c, r).isEmpty()) continue;
      const std::optional<CellLook> look = grid.Table().PaintedLook(c, r);
      // Position first, so a text in the wrong cell counts as a difference: 12 in column 2 of row
      // 1 starts as "2,1 12|".
      cells << QStringLiteral("%1,%2 ").arg(c).arg(r) + (look ? look->text + u'|' + QString::number(look->background) +
                                                                    u'|' + QString::number(look->fontColor)
                                                              : QStringLiteral("?"));
    }
  return cells;
}

// What a window made now on the same session shows.
QStringList Fresh(Shell& shell, QSize size) {
  // A local window, gone again on return, so it does not stay behind to follow later changes. It
  // takes the other window's size before it is shown, because the size decides which cells are in
  // sight.
  BestLapWindow fresh(shell.context);
  fresh.resize(size);
  fresh.show();
  fresh.FormShow();
  return Seen(fresh.Grid());
}

// Has no cars of its own; the test fills the field after the windows exist, so F4 must pick them
// up when shown.
class BestLapRefreshTest : public ::testing::Test {
 protected:
  AnalysisField field{QStringLiteral("R"), 10};
  Shell windows;
};

// Changes the model step by step and compares the window that followed with one opened on the same
// state. Each step also names a cell written by hand, because two windows that are wrong in the
// same way would still match.
TEST_F(BestLapRefreshTest, FollowedWindowShowsWhatAFreshOneShows) {
  // GTP 12 leads overall; GTD's leader 7 is second, so neither class's leader is the other's.
  field.TwoClasses();
  const int32_t car7 = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false);
  const int32_t car31 = GetCompetitorIndex(CurrentSession(), QStringLiteral("31"), -1, false);
  const int32_t car44 = GetCompetitorIndex(CurrentSession(), QStringLiteral("44"), -1, false);
  BestLapWindow& w = windows.F4();
  w.resize(1400, 300);
  w.show();
  w.FormShow();
  // A step changes the model alone; the window learns of it through this signal.
  const auto pass = [&] { emit windows.notifier.Changed(testsupport::PassChanges(ModelChange::BestLaps)); };
  const auto expectFresh = [&](const char* step) {
    SCOPED_TRACE(step);
    const QStringList seen = Seen(w.Grid());
    EXPECT_EQ(seen, Fresh(windows, w.size()));
    // Any "?" means a cell in sight was never painted, which the comparison would miss if both
    // windows had it.
    EXPECT_FALSE(seen.join(u' ').contains(u'?')) << seen.join(u';').toStdString();
  };
  expectFresh("opened");
  struct Step {
    const char* name;
    std::function<void()> change;
    // A cell the step must show (car number, column title, text), written by hand.
    const char* car;
    const char* title;
    const char* text;
  };
  // The steps build on each other and must keep their order: each works on the state the one
  // before left, and the last one restores the rank that the fourth takes away.
  const std::vector<Step> steps{
      // 44 gains: its lap 2 beats everyone's best, it moves to the top and every delta changes.
      {"44 gains",
       [&] {
         // 29000 + 39000 + 49000 gives the 117.000 expected below.
         field.SectionLap(car44, 2, {29000, 39000, 49000, 2000});
         field.Bests(car44);
       },
       "44", "BestTime", "117.000"},
      // The lap is corrected: slower again, 44 drops back to the bottom.
      {"44 corrected",
       [&] {
         // Lap 2 now takes 127.000. Bests starts from nothing each time, so the best can also get
         // worse and falls back to lap 1's 125.000.
         field.SectionLap(car44, 2, {32000, 42000, 53000, 2300});
         field.Bests(car44);
       },
       "44", "BestTime", "125.000"},
      // 31 changes class to GTD: its class cell and colours follow.
      {"31 to GTD",
       [&] {
         field[car31].ClassName = QStringLiteral("GTD");
         // The number is copied from car 7, already in GTD, so that it agrees with the new name.
         field[car31].ClassNr = field[car7].ClassNr;
       },
       "31", "Class", "GTD"},
      // 7 leaves the classification: one row fewer, the last row's old texts gone.
      {"7 unranked", [&] { field[car7].Rank = 0; }, "12", "BestTime", "120.000"},
      {"7 back", [&] { field[car7].Rank = 2; }, "7", "BestTime", "123.000"},
  };
  for (const Step& step : steps) {
    step.change();
    pass();
    expectFresh(step.name);
    StringGrid& grid = w.Grid();
    // Searched again after each step, since the rows change places.
    int row = -1;
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.Cells(2, r).trimmed() == QLatin1String(step.car)) row = r;
    ASSERT_GT(row, 0) << step.name;
    EXPECT_EQ(grid.Cells(grid.ColumnByTitle(QLatin1String(step.title)), row), QLatin1String(step.text)) << step.name;
  }
  // The title and four cars, now that 7 is ranked again.
  EXPECT_EQ(w.Grid().RowCount(), 5);
}

}  // namespace
