// The user's work on the results grid: team-car clicks, check marks, the column editor, inserted and
// deleted columns, double clicks, Select All, colour clicks and the live sections commands.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

#include "grids/ResultsGridInteraction.h"
#include "grids/cells/ResultsEditing.h"
#include "model/DataFiles.h"
#include "model/FieldBuilder.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "widgets/StringGrid.h"

// ToggleTeamCar takes out a car that is already listed; otherwise it puts the car in front, or at
// the end when alt is set. Numbers are compared whole: 3 is not found inside "35,5", so it is
// added.
TEST(ResultsEditing, TeamCarClicksAndRowNumbers) {
  struct Case {
    const char* list;
    const char* car;
    bool alt;
    const char* want;
  };
  const Case cases[] = {
      {"3,5", "7", false, "7,3,5"}, {"3,5", "7", true, "3,5,7"},    {"3,5,7", "5", false, "3,7"},
      {"", "7", false, "7"},        {"35,5", "3", false, "3,35,5"}, {"7", "7", false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToggleTeamCar(QString::fromLatin1(c.list), QString::fromLatin1(c.car), c.alt),
              QString::fromLatin1(c.want))
        << c.list << " + " << c.car;

  // The Nr column is found by its title in any case, and only the digits of its cell count: " 12K"
  // gives 12 and "C4K" gives 4.
  CellTable table(4, 3);
  table.SetRow(0, {"CK", "P", "nr", "Name"});
  table.SetRow(1, {"", "1", " 12K", "A"});
  table.SetRow(2, {"", "2", "C4K", "B"});
  EXPECT_EQ(RowCarNumber(table, 1), QStringLiteral("12"));
  EXPECT_EQ(RowCarNumber(table, 2), QStringLiteral("4"));
  table.SetCell(2, 0, QStringLiteral("Name"));
  table.SetCell(2, 1, QStringLiteral("9"));
  EXPECT_EQ(RowCarNumber(table, 1), QStringLiteral("9")) << "column 2 without an Nr column";
}

TEST(ResultsEditing, ColumnsInsertedDeletedAndRetitled) {
  CellTable table(3, 2);
  table.SetRow(0, {"CK", "P", "Nr"});
  const int widths[] = {15, 25, 35};
  for (int c = 0; c < 3; ++c) table.SetColWidth(c, widths[c]);
  // The return value is the index of the new column, and widths travel with their columns: the 25
  // of "P" moves from column 1 to column 2, and back again after the delete.
  EXPECT_EQ(InsertResultColumn(table, 1), 1);
  EXPECT_EQ(table.Row(0), (QStringList{"CK", "", "P", "Nr"}));
  EXPECT_EQ(table.ColWidth(2), 25);
  EXPECT_EQ(table.ColWidth(3), 35);
  EXPECT_EQ(InsertResultColumn(table, -1), 4) << "no pressed column: the new last one";
  DeleteResultColumn(table, 1);
  EXPECT_EQ(table.Row(0), (QStringList{"CK", "P", "Nr", ""}));
  EXPECT_EQ(table.ColWidth(1), 25);
  // Only columns 0 to 3 exist here, so deleting column 9 must change nothing.
  DeleteResultColumn(table, 9);
  EXPECT_EQ(table.ColCount(), 4);

  // A typed title that matches a known code apart from its case takes the spelling of the code.
  // Other text is kept as typed.
  const QStringList codes = {"Gap", "Nr", "CK"};
  EXPECT_EQ(EditedColumnTitle(QStringLiteral("gap"), codes), QStringLiteral("Gap"));
  EXPECT_EQ(EditedColumnTitle(QStringLiteral("Gapx"), codes), QStringLiteral("Gapx"));
}

// ShowAsSpeedTitle returns the title to switch to, or no value when the column cannot be switched.
// The predicate passed in can rule a title out, as it does for "T1". The caption is worked out
// from the title alone, so columns that cannot be switched still get one.
TEST(ResultsEditing, ShowColumnAsSpeedTitles) {
  const auto trap = [](const QString& title) { return title == u"T1"; };
  struct Case {
    const char* title;
    const char* want;
    const char* caption;
  };
  // A null want stands for a refusal. The pairs work in both directions, so switching twice brings
  // back the first title.
  const Case cases[] = {
      {"S3", "S3*", "Show Column As Speed"},
      {"S3*", "S3", "Show Column As Time"},
      {"FastTime", "FastSpeed", "Show Column As Speed"},
      {"FastSpeed", "FastTime", "Show Column As Time"},
      {"LapSpeed", "Time", "Show Column As Time"},
      {"Time", "LapSpeed", "Show Column As Speed"},
      {"DS3", nullptr, "Show Column As Speed"},
      {"Gap", nullptr, "Show Column As Speed"},
      {"T1", nullptr, "Show Column As Speed"},
      {"\u00B1 P1", nullptr, "Show Column As Speed"},
  };
  for (const Case& c : cases) {
    const QString title = QString::fromUtf8(c.title);
    const std::optional<QString> got = ShowAsSpeedTitle(title, trap);
    if (c.want) {
      EXPECT_EQ(got, QString::fromLatin1(c.want)) << c.title;
    } else {
      EXPECT_FALSE(got) << c.title;
    }
    EXPECT_EQ(ShowAsSpeedCaption(title), QString::fromLatin1(c.caption)) << c.title;
  }
  // The top row moves by one and stops at both ends: scrolling up from 1 stays at 1, scrolling
  // down from 10 stays at 10, and 4 becomes 5.
  EXPECT_EQ(WheelTopRow(1, 20, 10, false), 1);
  EXPECT_EQ(WheelTopRow(10, 20, 10, true), 10);
  EXPECT_EQ(WheelTopRow(4, 20, 10, true), 5);
}

namespace {

// A results grid of 20 cars, ten rows in sight, with scripted answers in place of the dialogs.
struct EditingFixture {
  EditingFixture() : field(QStringLiteral("R")) {
    // Settings files are redirected to a temporary folder, and cached ones are dropped so that
    // values from an earlier test cannot show up here. The old folder is kept for the destructor.
    savedFolder = DataFolder;
    DataFolder = dir.path() + u'/';
    ForgetCachedIniFiles();
    CurrentSettings().MainOptions.TeamCars.clear();
    results.setObjectName(QStringLiteral("sgdSessionResults"));
    results.SetColCount(6);
    results.SetRowCount(21);
    results.SetFixedRows(1);
    results.SetFixedCols(0);  // as the results grid has it
    results.SetRows(0, {"CK", "P", "Nr", "CLASS", "Status", "Gap"});
    // Car number n sits in grid row n, which lets the tests use one number for both. Car 12 alone
    // has a letter in its Nr cell, so finding it requires more than comparing the cell text.
    for (int i = 0; i < 20; ++i) {
      const QString number = QString::number(i + 1);
      field.Add(number, 10, 100000);
      results.SetRows(i + 1, {"", number, i == 11 ? number + u'K' : number, "GT", "Active", "1.0"});
    }
    live.SetColCount(5);
    live.SetRowCount(3);
    live.SetRows(0, {"P", "Nr", "S3", "FastTime", "DS3"});
    window.resize(700, 600);
    results.setParent(&window);
    live.setParent(&window);
    live.setGeometry(0, 400, 600, 100);
    window.show();
    // The smallest height that shows ten whole rows: the eleventh is out of sight.
    for (int h = 60; h < 600 && results.VisibleRowCount() < 10; ++h) {
      results.setGeometry(0, 0, 600, h);
      // The grid has to handle its resize before VisibleRowCount is read again by the loop
      // condition.
      QApplication::processEvents();
    }
    // The lambdas capture h by reference, and h is bound to the member, so they go on working
    // after the constructor has returned.
    Hooks& h = answers;
    // The request is logged as title|prompt|value before an answer is given. An empty queue acts
    // as a cancelled dialog and leaves the value untouched.
    edit.Hooks.InputBox = [&h](const QString& title, const QString& prompt, QString& value) {
      h.asked << title + u'|' + prompt + u'|' + value;
      if (h.inputs.empty()) return false;
      value = h.inputs.front();
      h.inputs.pop_front();
      return true;
    };
    edit.Hooks.ChooseColor = [&h](QColor& color) {
      h.asked << QStringLiteral("color ") + color.name();
      if (h.colors.empty()) return false;
      color = h.colors.front();
      h.colors.pop_front();
      return true;
    };
    edit.Hooks.SetCaption = [&h](const QString& text) { h.captions << text; };
    edit.Hooks.ApplyTeamCars = [&h] { ++h.applied; };
    edit.Hooks.UpdateScoreboard = [&h] { ++h.scoreboards; };
    edit.Hooks.BuildTimeCard = [&h] { ++h.timeCardTables; };
    edit.Hooks.ShowTimeCard = [&h](const QString& number) {
      h.asked << QStringLiteral("card ") + number;
      return true;
    };
  }
  // This body runs before any member is destroyed, so the temporary folder still exists while the
  // cached files are dropped.
  ~EditingFixture() {
    ForgetCachedIniFiles();
    DataFolder = savedFolder;
    CurrentSettings().MainOptions.TeamCars.clear();
  }
  // CellRect is relative to the grid, but mouse events are sent to its viewport, so the point has
  // to be mapped.
  QPoint At(StringGrid& grid, int col, int row) const {
    return grid.viewport()->mapFrom(&grid, grid.CellRect(col, row).center());
  }
  void Click(int col, int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(results.viewport(), Qt::LeftButton, modifiers, At(results, col, row));
  }
  int Marked() const {
    int n = 0;
    for (int i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i)
      n += CurrentSession().LiveCompetitors[i].Selected ? 1 : 0;
    return n;
  }

  // Scripted answers and a record of the calls made. Each dialog uses up the front entry of its
  // queue, so a test queues one entry for each dialog it wants accepted.
  struct Hooks {
    std::deque<QString> inputs;
    std::deque<QColor> colors;
    QStringList asked, captions;
    int applied = 0, scoreboards = 0, timeCardTables = 0;
  };
  QTemporaryDir dir;
  QString savedFolder;
  testsupport::FieldBuilder field;
  // Must stay declared before the two grids. Members are destroyed in reverse order, so the grids
  // leave their parent first; otherwise the window would delete them as its children, although
  // they are members.
  QWidget window;
  StringGrid results;
  StringGrid live;
  ResultsGridInteraction edit{CurrentSession(), &results, &live, nullptr, &window};
  Hooks answers;
};

}  // namespace

TEST(ResultsGridEditing, CheckMarkClickSavesAndRedraws) {
  EditingFixture f;
  // In Warning mode the tester logs model inconsistencies and does not fail the test.
  QAbstractItemModelTester tester(&f.results.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
  // With the grid scrolled, row 12 is not the twelfth row on screen, so the click also checks that
  // the scroll offset is taken into account.
  f.results.SetTopRow(5);
  QApplication::processEvents();
  f.Click(0, 12);  // the row of car 12, whose Nr cell reads 12K
  const int32_t car = GetCompetitorIndex(CurrentSession(), QStringLiteral("12"), 0, false);
  ASSERT_TRUE(CurrentSession().LiveCompetitors.InRange(car));
  EXPECT_TRUE(CurrentSession().LiveCompetitors[car].Selected);
  EXPECT_EQ(f.Marked(), 1);
  EXPECT_EQ(f.answers.scoreboards, 1);
  // The mark is stored under the plain car number, without the letter shown in the cell.
  IniFile ini(DataFilePath(QStringLiteral("CarColors.ini")));
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("12"), QStringLiteral("Selected"), false));
  // A click elsewhere only refreshes.
  f.Click(1, 12);
  EXPECT_TRUE(CurrentSession().LiveCompetitors[car].Selected);
  EXPECT_EQ(f.answers.scoreboards, 2);
}

TEST(ResultsGridEditing, ShiftClicksEditTheTeamCarList) {
  EditingFixture f;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("3,5");
  f.Click(2, 7, Qt::ShiftModifier);
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, QStringLiteral("7,3,5"));
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("3,5");
  f.Click(2, 7, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, QStringLiteral("3,5,7"));
  f.Click(2, 5, Qt::ShiftModifier);
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, QStringLiteral("3,7"));
  // With Control added the whole list is cleared. Car 5 is no longer in "3,7", so a plain toggle
  // would have given "5,3,7" instead.
  f.Click(2, 5, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, QString());
  // Each of the four clicks applies the list once, and the popup fields keep the cell pressed
  // last.
  EXPECT_EQ(f.answers.applied, 4);
  EXPECT_EQ(f.edit.PopupGrid, &f.results);
  EXPECT_EQ(f.edit.PopupCol, 2);
  EXPECT_EQ(f.edit.PopupRow, 5);
}

TEST(ResultsGridEditing, ColourClicksOnNrAndClass) {
  EditingFixture f;
  // A Control click on Nr opens the colour dialog twice, first for the car and then for its
  // outline, so two answers are queued in that order.
  f.answers.colors = {QColor(10, 20, 30), QColor(40, 50, 60)};
  f.Click(2, 3, Qt::ControlModifier);
  const TCompetitorInfo& car =
      CurrentSession().LiveCompetitors[GetCompetitorIndex(CurrentSession(), QStringLiteral("3"), 0, false)];
  EXPECT_EQ(car.CarColor, RGBColor(10, 20, 30));
  EXPECT_EQ(car.PenColor, RGBColor(40, 50, 60));
  EXPECT_EQ(f.answers.captions, (QStringList{"Change Car Color", "Change Outline Color"}));

  // Only "LMGT" exists: the cell's "GT" names it.
  GetClassIndex(CurrentSession(), QStringLiteral("LMGT"), true);
  f.answers.captions.clear();
  f.answers.colors = {QColor(0, 0, 255)};
  f.Click(3, 2, Qt::ControlModifier);
  ASSERT_FALSE(f.answers.captions.isEmpty());
  EXPECT_EQ(f.answers.captions.first(), QStringLiteral("Set Color for Class: LMGT"));
  EXPECT_EQ(LoadClassColors(CurrentSession(), QStringLiteral("LMGT")), RGBColor(0, 0, 255));

  // On the live sections grid the class is the pressed grid's own cell, its title in any case.
  f.live.SetCells(0, 0, QStringLiteral("Class"));
  f.live.SetCells(0, 1, QStringLiteral("GT"));
  f.answers.captions.clear();
  // The only queued colour was used by the click before, so this dialog counts as cancelled. The
  // caption must name the class all the same.
  f.edit.setPopUpSource(&f.live, 0, 1, Qt::LeftButton, Qt::ControlModifier);
  ASSERT_FALSE(f.answers.captions.isEmpty());
  EXPECT_EQ(f.answers.captions.first(), QStringLiteral("Set Color for Class: LMGT"));
}

TEST(ResultsGridEditing, ColumnEditorRetitlesAndDeletes) {
  EditingFixture f;
  f.edit.PopupCol = 5;
  f.edit.EditColumn();
  QComboBox* box = f.edit.FieldList();
  ASSERT_TRUE(box->isVisible());
  EXPECT_EQ(box->currentText(), QStringLiteral("Gap"));
  // The number of entries in the list changes with the titles on offer, so this value has to
  // follow them.
  EXPECT_EQ(box->count(), 61);
  const QRect cell = f.results.CellRect(5, 0);
  const QRect shown = box->geometry();
  EXPECT_EQ(shown.top(), f.results.mapTo(&f.window, cell.topLeft()).y());
  EXPECT_GE(shown.width(), cell.width());
  // The box may be wider than its column, but must not reach past the right edge of the grid, even
  // on the last column.
  EXPECT_LE(shown.right(), f.results.mapTo(&f.window, QPoint(f.results.width(), 0)).x());

  struct Case {
    const char* typed;
    const char* want;
    int cols;
  };
  // An empty text deletes the column, taking the count from 6 to 5. That case has to come last
  // because the others need column 5.
  const Case cases[] = {{"gap", "Gap", 6}, {"Gapx", "Gapx", 6}, {"", nullptr, 5}};
  for (const Case& c : cases) {
    f.edit.PopupCol = 5;
    f.edit.EditColumn();
    box->setEditText(QString::fromLatin1(c.typed));
    f.results.setFocus();  // leaving the box applies it
    QApplication::processEvents();
    EXPECT_FALSE(box->isVisible()) << c.typed;
    EXPECT_EQ(f.results.ColCount(), c.cols) << c.typed;
    if (c.want) {
      EXPECT_EQ(f.results.Cells(5, 0), QString::fromLatin1(c.want)) << c.typed;
    }
  }
}

TEST(ResultsGridEditing, InsertOpensTheEditorOnThePressedColumn) {
  EditingFixture f;
  f.results.SetColCount(3);
  f.results.SetColWidths(1, 33);
  f.edit.PopupCol = 1;
  // The new column takes the pressed position, pushing "P" and its width of 33 from column 1 to
  // column 2.
  f.edit.InsertColumn();
  EXPECT_EQ(f.results.Rows(0), (QStringList{"CK", "", "P", "Nr"}));
  EXPECT_EQ(f.results.ColWidths(2), 33);
  EXPECT_TRUE(f.edit.FieldList()->isVisible());
  f.edit.FieldList()->setEditText(QStringLiteral("nr"));
  // Applies the text directly, without moving the focus. "nr" becomes "Nr" even though another
  // column already has that title.
  f.edit.changeResultsField();
  EXPECT_EQ(f.results.Rows(0), (QStringList{"CK", "Nr", "P", "Nr"}));
}

TEST(ResultsGridEditing, DoubleClicksOpenTimeCardsOrChangeTheStatus) {
  EditingFixture f;
  // The arguments are column and row, and row 4 belongs to car 4.
  f.edit.LaunchTimeCardFromResults(0, 4);
  EXPECT_EQ(f.answers.timeCardTables, 1);
  EXPECT_TRUE(f.answers.asked.isEmpty()) << "the first column only builds the table";
  // The view takes a double click as the second press of a click.
  QTest::mouseClick(f.results.viewport(), Qt::LeftButton, {}, f.At(f.results, 5, 4));
  QTest::mouseDClick(f.results.viewport(), Qt::LeftButton, {}, f.At(f.results, 5, 4));
  EXPECT_EQ(f.answers.asked, QStringList{"card 4"});

  TCompetitorInfo& car =
      CurrentSession().LiveCompetitors[GetCompetitorIndex(CurrentSession(), QStringLiteral("4"), 0, false)];
  car.Status = QStringLiteral("In Pit");
  // Column 4 is Status. No answer is queued, so the change from "In Pit" to "(Active)" does not
  // come from a dialog; the next call, starting from "(Active)", does ask and offers the current
  // status as the preset value.
  f.edit.LaunchTimeCardFromResults(4, 4);
  EXPECT_EQ(car.Status, QStringLiteral("(Active)"));
  f.answers.inputs = {QStringLiteral("DNF")};
  f.edit.LaunchTimeCardFromResults(4, 4);
  EXPECT_EQ(f.answers.asked.last(), QStringLiteral("Change Car #4 Status|Change Car Satus ((Active))|(Active)"));
  EXPECT_EQ(car.Status, QStringLiteral("DNF"));
  // "DNF" used up the only queued answer, so the dialog is cancelled and the status has to stay.
  f.edit.LaunchTimeCardFromResults(4, 4);  // cancelled
  EXPECT_EQ(car.Status, QStringLiteral("DNF"));
}

TEST(ResultsGridEditing, SelectAllFlipsTheRowsInSightAndClearAllClears) {
  EditingFixture f;
  // The counts below rely on exactly rows 1 to 10 being in sight, so the test stops here if the
  // fixture could not arrange that.
  ASSERT_EQ(f.results.VisibleRowCount(), 10);
  ASSERT_TRUE(f.results.CellRect(0, 11).isEmpty());
  // The command flips marks, and no car is marked at the start, so the ten visible ones become
  // marked and the other ten stay unmarked.
  f.edit.SelectAllResults();
  EXPECT_EQ(f.Marked(), 10);
  for (int row = 1; row <= 10; ++row)
    EXPECT_TRUE(
        CurrentSession().LiveCompetitors[GetCompetitorIndex(CurrentSession(), QString::number(row), 0, false)].Selected)
        << row;

  // Ranks count from 1, so 20 cars need a length of 21, with entry 1 holding competitor index 0.
  CurrentSession().RankOrder.SetLength(21);
  for (int i = 0; i < 20; ++i) CurrentSession().RankOrder[i + 1].CompetitorIndex = i;
  f.edit.DeselectAllResults();
  EXPECT_EQ(f.Marked(), 0);

  // The wheel scrolls one row, the digit keys open Find Car.
  int finds = 0;
  f.edit.Hooks.FindCar = [&finds] { ++finds; };
  // A vertical angle delta of -120 is one standard wheel notch downwards, which must move the top
  // row from 1 to 2.
  QWheelEvent wheel(QPointF(10, 10), f.results.viewport()->mapToGlobal(QPoint(10, 10)), {}, QPoint(0, -120),
                    Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(f.results.viewport(), &wheel);
  EXPECT_EQ(f.results.TopRow(), 2);
  QTest::keyClick(&f.results, Qt::Key_7);
  EXPECT_EQ(finds, 1);
}

TEST(ResultsGridEditing, LiveSectionsFreezeAndSpeedColumns) {
  EditingFixture f;
  QString speedCaption, freezeCaption;
  f.edit.Hooks.SetShowAsSpeedCaption = [&](const QString& text) { speedCaption = text; };
  f.edit.Hooks.SetFreezeCaption = [&](const QString& text) { freezeCaption = text; };
  // A right press records the grid and column that the following commands work on, and updates the
  // menu caption to suit that column's title.
  f.edit.setPopUpSource(&f.live, 2, 1, Qt::RightButton, {});
  EXPECT_EQ(speedCaption, QStringLiteral("Show Column As Speed"));
  f.edit.ShowAsSpeed(true);
  EXPECT_EQ(f.live.Cells(2, 0), QStringLiteral("S3*"));
  f.edit.setPopUpSource(&f.live, 3, 1, Qt::RightButton, {});
  f.edit.ShowAsSpeed(true);
  EXPECT_EQ(f.live.Cells(3, 0), QStringLiteral("FastSpeed"));
  // "DS3" has no speed form, so the command must leave the title as it is.
  f.edit.setPopUpSource(&f.live, 4, 1, Qt::RightButton, {});
  f.edit.ShowAsSpeed(true);
  EXPECT_EQ(f.live.Cells(4, 0), QStringLiteral("DS3"));
  // Freezing works from the pressed column: with column 4 pressed, the four columns 0 to 3 become
  // fixed.
  f.edit.FreezeColumns();
  EXPECT_EQ(f.live.FixedCols(), 4);
  EXPECT_EQ(freezeCaption, QStringLiteral("Freeze Columns [4]"));
  // A press on the results grid leaves the live commands alone.
  f.edit.setPopUpSource(&f.results, 2, 1, Qt::RightButton, {});
  // Had the press on column 2 been applied to the live grid, "S3*" would have switched back to
  // "S3".
  f.edit.ShowAsSpeed(true);
  EXPECT_EQ(f.live.Cells(2, 0), QStringLiteral("S3*"));
}
