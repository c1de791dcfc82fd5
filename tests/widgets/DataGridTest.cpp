/*
 * Tests DataGrid against a real SQLite table of three rows in a temporary directory. The grid
 * takes its rows from the table's active index and filter and shows table changes after Refresh or
 * RefreshRows, so the tests change the table first, refresh, and then compare cells, widths and
 * model signals. The column tests also send header moves and mouse presses through the widget, as
 * a user would. Several tests attach a model tester in fatal mode, which stops the run if the
 * model breaks Qt's rules for item models.
 */
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "widgets/DataGrid.h"
#include "widgets/HideColumnPick.h"

namespace {

class DataGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_.Open(dir_.filePath("grid.abs"));
    table_ = std::make_unique<SqliteTable>(db_, "FlagTimes");
    table_->Create({{"IDX", SqliteFieldType::AutoInc},
                    {"Status", SqliteFieldType::String, 10},
                    {"Laps", SqliteFieldType::Int32},
                    {"TOD", SqliteFieldType::DateTime},
                    {"AverageSpeed", SqliteFieldType::Float}},
                   {{"Primary", {"IDX"}, {}, true}, {"TOD", {"TOD"}, {}, false}});
    // Written out of time order: the grid shows the active index's order.
    const struct {
      const char* status;
      int laps;
      int h, m;
      double speed;
    } rows[] = {{"Green", 3, 12, 30, 123.4567}, {"Yellow", 1, 11, 0, 0.0}, {"R", 7, 13, 15, 98.5}};
    for (const auto& r : rows)
      table_->Insert(
          {{"Status", r.status}, {"Laps", r.laps}, {"TOD", EncodeTime(r.h, r.m, 0, 0)}, {"AverageSpeed", r.speed}});
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // table goes before its database, and the database before the directory that holds its file.
  QTemporaryDir dir_;
  SqliteDatabase db_;
  std::unique_ptr<SqliteTable> table_;
};

}  // namespace

TEST_F(DataGridTest, ShowsTheRowsInTheActiveOrderWithTypedFields) {
  DataGrid grid;
  QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  // By TOD the rows run Yellow 11:00, Green 12:30, R 13:15, while they were written Green, Yellow,
  // R. The two orders differ, so a grid that ignored the index would fail below.
  table_->SetActiveIndex("TOD");
  grid.SetTable(table_.get());
  ASSERT_EQ(grid.RecordCount(), 3);
  ASSERT_EQ(grid.ColumnCount(), 5);

  struct FieldCase {
    const char* name;
    SqliteFieldType type;
  };
  // IDX is created as AutoInc but the grid reports it as Int32; the other types come back as they
  // were declared.
  const FieldCase fields[] = {{"IDX", SqliteFieldType::Int32},
                              {"Status", SqliteFieldType::String},
                              {"Laps", SqliteFieldType::Int32},
                              {"TOD", SqliteFieldType::DateTime},
                              {"AverageSpeed", SqliteFieldType::Float}};
  for (size_t i = 0; i < std::size(fields); ++i) {
    EXPECT_EQ(grid.Fields()[i].name, fields[i].name);
    EXPECT_EQ(grid.Fields()[i].type, fields[i].type) << fields[i].name;
  }

  const QAbstractItemModel& model = *grid.model();
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Status");
  const QStringList statusInOrder = {model.index(0, 1).data().toString(), model.index(1, 1).data().toString(),
                                     model.index(2, 1).data().toString()};
  EXPECT_EQ(statusInOrder, QStringList({"Yellow", "Green", "R"}));
  EXPECT_EQ(model.index(1, 4).data().toString(), "123.4567");
  EXPECT_EQ(model.index(1, 3).data().toString(), "12:30:00.000");  // a time of day, no date of 1899
  EXPECT_EQ(ValueAsDouble(grid.Value(2, "laps")), 7.0);            // field names match without regard to case

  // A refresh keeps the current record.
  grid.SetCurrentRecord(1);
  grid.Refresh();
  EXPECT_EQ(grid.CurrentRecord(), 1);

  // The other order, and a filter, after a refresh.
  table_->SetActiveIndex("Primary");
  // Laps are 3, 1 and 7, so the filter drops Yellow. What is left stands in the order of writing,
  // Green then R, because the active index is now the primary one.
  table_->SetFilter("\"Laps\" > ?", {int32_t(2)});
  grid.Refresh();
  ASSERT_EQ(grid.RecordCount(), 2);
  EXPECT_EQ(grid.DisplayText(0, 1), "Green");
  EXPECT_EQ(grid.DisplayText(1, 1), "R");
}

TEST_F(DataGridTest, ColumnsBindFieldsWithTitlesAndWidths) {
  DataGrid grid;
  grid.resize(500, 200);
  QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  grid.SetTable(table_.get());
  // One column for each rule: a title of its own, an empty title, a width of 0, and a field name
  // that the table does not have.
  grid.SetColumns({{"TOD", "Time", 90}, {"Status", "", 70}, {"IDX", "IDX", 0}, {"Missing", "Gone", 40}});
  grid.show();
  QApplication::processEvents();

  EXPECT_EQ(grid.ColumnTitle(0), "Time");
  EXPECT_EQ(grid.ColumnTitle(1), "Status");  // an empty title shows the field's name
  EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "Time");
  EXPECT_EQ(grid.horizontalHeader()->sectionSize(0), 90);
  EXPECT_TRUE(grid.horizontalHeader()->isSectionHidden(2));  // width 0 hides
  EXPECT_EQ(grid.ColumnOfField("status"), 1);
  EXPECT_EQ(grid.FieldOf(3), nullptr);  // bound to a field the table lacks: an empty column
  EXPECT_EQ(grid.DisplayText(0, 3), "");

  // Numbers stand at the right, strings at the left; the colour rules may change either.
  EXPECT_EQ(grid.LookOf(0, 0).alignment & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(grid.LookOf(0, 1).alignment & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  // The callback gets the look already filled with the defaults and changes just what it wants.
  // With no index chosen, row 0 is Green and turns lime, and row 1 is Yellow and keeps the window
  // colour.
  grid.SetOnDrawColumnCell(
      [](int, int, const DataGridField* field, const SqliteValue& value, const QRect&, GridDrawState, CellLook& look) {
        if (field && field->name == "Status" && value == SqliteValue("Green")) look.background = clLime;
      });
  EXPECT_EQ(grid.LookOf(0, 1).background, clLime);
  EXPECT_EQ(grid.LookOf(1, 1).background, clWindow);

  // A title dragged to another width is the column's width.
  grid.horizontalHeader()->resizeSection(1, 120);
  EXPECT_EQ(grid.ColumnWidth(1), 120);
  grid.SetColumnWidth(0, 0);
  EXPECT_TRUE(grid.horizontalHeader()->isSectionHidden(0));
  EXPECT_EQ(grid.ColumnWidth(0), 0);
}

TEST_F(DataGridTest, TitleDraggedToAnotherPlaceMovesItsColumn) {
  DataGrid grid;
  QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  grid.SetTable(table_.get());
  grid.SetColumns({{"IDX", "", 30}, {"Status", "", 70}, {"TOD", "Time", 90}});
  // Moving section 0 to place 2 turns IDX, Status, TOD into Status, TOD, IDX. The grid reorders
  // its column set and the header's own move is taken back; otherwise the move would count twice.
  // Width 90 at column 1 shows that TOD took its width along.
  grid.horizontalHeader()->moveSection(0, 2);
  QApplication::processEvents();
  EXPECT_EQ(grid.ColumnTitle(0), "Status");
  EXPECT_EQ(grid.ColumnTitle(2), "IDX");
  EXPECT_EQ(grid.ColumnWidth(1), 90);
  EXPECT_EQ(grid.horizontalHeader()->visualIndex(0), 0);  // the header shows the set's order again
  EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), "IDX");
}

// Hide Column's press as each data grid window has it: real presses on the viewport.
TEST_F(DataGridTest, HideColumnPicksTheColumnUnderTheWindowsButton) {
  struct Case {
    const char* what;
    // The first value is the button that enables the action. The second decides whether the last
    // column may be picked: the two cases that press column 3 differ in that flag alone, and one
    // picks 3 while the other picks -1.
    HideColumnPick::Rule rule;
    int column;  // pressed on, 3 = the last
    bool belowRows;
    Qt::MouseButton button;
    int picked;
    bool enabled;
  };
  const Case cases[] = {
      {"left rule, left press", {Qt::LeftButton, true, false, false}, 1, false, Qt::LeftButton, 1, true},
      {"left rule, right press", {Qt::LeftButton, true, false, false}, 1, false, Qt::RightButton, -1, false},
      {"right rule, the last column", {Qt::RightButton, true, false, false}, 3, false, Qt::RightButton, 3, true},
      {"right rule without the last", {Qt::RightButton, false, false, false}, 3, false, Qt::RightButton, -1, false},
      {"right rule without the last, column 2",
       {Qt::RightButton, false, false, false},
       2,
       false,
       Qt::RightButton,
       2,
       true},
      {"rows only, below the rows", {Qt::RightButton, true, true, true}, 1, true, Qt::RightButton, -1, false},
      {"any button picks, left press", {Qt::RightButton, true, true, true}, 2, false, Qt::LeftButton, 2, false},
  };
  for (const Case& c : cases) {
    DataGrid grid;
    grid.resize(400, 300);
    grid.SetTable(table_.get());
    grid.SetColumns({{"IDX", "", 40}, {"Status", "", 70}, {"Laps", "", 50}, {"TOD", "", 90}});
    grid.show();
    QAction hide(QStringLiteral("Hide Column"));
    auto* pick = new HideColumnPick(grid, hide, c.rule);
    QObject::connect(&hide, &QAction::triggered, pick, &HideColumnPick::Hide);
    EXPECT_FALSE(hide.isEnabled()) << c.what;
    // The press lands 5 pixels inside the column, and either 3 pixels into row 1 or 5 pixels above
    // the viewport's bottom, where a grid 300 high with three rows has no row. The grid must be
    // shown before this, so that its positions are laid out.
    const int x = grid.columnViewportPosition(c.column) + 5;
    const int y = c.belowRows ? grid.viewport()->height() - 5 : grid.rowViewportPosition(1) + 3;
    QTest::mousePress(grid.viewport(), c.button, {}, QPoint(x, y));
    QTest::mouseRelease(grid.viewport(), c.button, {}, QPoint(x, y));
    EXPECT_EQ(pick->Column(), c.picked) << c.what;
    EXPECT_EQ(hide.isEnabled(), c.enabled) << c.what;
    hide.trigger();  // a grey item does nothing
    // A column ends at width 0 just when the action was enabled and the column was picked. In the
    // last case column 2 is picked but the action stays grey, so trigger does nothing and all four
    // columns keep their widths.
    for (int col = 0; col < 4; ++col)
      EXPECT_EQ(grid.ColumnWidth(col) == 0, c.enabled && col == c.picked) << c.what << " column " << col;
  }

  // Columns rebuilt with fewer of them after the press: Hide Column hides nothing.
  DataGrid grid;
  grid.SetTable(table_.get());
  grid.SetColumns({{"IDX", "", 40}, {"Status", "", 70}, {"Laps", "", 50}, {"TOD", "", 90}});
  QAction hide(QStringLiteral("Hide Column"));
  HideColumnPick pick(grid, hide, {Qt::RightButton, true, false, false});
  // Column 3 is picked while there are four columns. After the rebuild the columns are 0 and 1, so
  // the remembered index points past the end and Hide must leave both widths alone.
  pick.Press(3, 0, Qt::RightButton);
  grid.SetColumns({{"IDX", "", 40}, {"Status", "", 70}});
  pick.Hide();
  EXPECT_EQ(grid.ColumnWidth(0), 40);
  EXPECT_EQ(grid.ColumnWidth(1), 70);
}

TEST_F(DataGridTest, NoTableShowsNothing) {
  DataGrid grid;
  grid.SetTable(nullptr);
  EXPECT_EQ(grid.RecordCount(), 0);
  // The table object exists but its name is not in the database. The grid treats that like no
  // table, and a cell outside its range reads as empty text.
  SqliteTable missing(db_, "NotThere");
  grid.SetTable(&missing);
  EXPECT_EQ(grid.RecordCount(), 0);
  EXPECT_EQ(grid.DisplayText(5, 5), "");
}

// A refresh by rows reads the written rows and the table's order again, keeps every other row as
// read, and repaints only the rows whose values changed: after each write it shows what a grid
// reading the whole table shows.
TEST_F(DataGridTest, RefreshByRowsShowsWhatAWholeReadShows) {
  table_->SetActiveIndex("TOD");
  DataGrid grid;
  QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  grid.SetTable(table_.get());
  // Flattens a grid to one string per row, so that the refreshed grid and a freshly read one can
  // be compared in a single check.
  const auto texts = [](const DataGrid& g) {
    QStringList rows;
    for (int r = 0; r < g.RecordCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < g.ColumnCount(); ++c) cells << g.DisplayText(r, c);
      rows << cells.join(u'|');
    }
    return rows;
  };
  // Finds a row's id by its status. The result is dereferenced unchecked, so the status must be in
  // the table at the time of the call.
  const auto rowIdOf = [&](const char* status) { return *table_->Locate({{"Status", QString::fromLatin1(status)}}); };
  struct Step {
    const char* name;
    std::function<std::vector<int64_t>()> write;
    const char* statuses;  // in the grid's order, written by hand
    int repainted;         // rows told as changed, when the count stays (-1: reset)
  };
  // The steps share one table and one grid, and each starts from what the step before left.
  // Changing their order or dropping one changes the statuses expected after it.
  const std::vector<Step> steps{
      {"a value in place",
       [&] {
         table_->Update(rowIdOf("Green"), {{"Laps", 4}});
         return std::vector<int64_t>{rowIdOf("Green")};
       },
       "Yellow,Green,R", 1},
      {"a row moves to the front",
       [&] {
         // R moves from 13:15 to 10:00, ahead of Yellow at 11:00 and Green at 12:30. Each of the
         // three positions now shows another row, hence three changed rows although one was
         // written.
         table_->Update(rowIdOf("R"), {{"TOD", EncodeTime(10, 0, 0, 0)}});
         return std::vector<int64_t>{rowIdOf("R")};
       },
       "R,Yellow,Green", 3},
      {"a row added",
       [&] {
         // 11:30 falls between Yellow and Green. No Laps are given, so that cell stays empty,
         // which the check at the end of this test relies on.
         return std::vector<int64_t>{table_->Insert({{"Status", "SC"}, {"TOD", EncodeTime(11, 30, 0, 0)}})};
       },
       "R,Yellow,SC,Green", -1},
      {"a row deleted",
       [&] {
         // The id is fetched before the delete, as Locate could not find the row afterwards.
         const int64_t id = rowIdOf("Yellow");
         SqliteStatement remove(db_, "DELETE FROM FlagTimes WHERE rowid = ?1");
         remove.BindInt64(1, id);
         remove.Execute();
         return std::vector<int64_t>{id};
       },
       "R,SC,Green", -1},
      {"nothing written", [] { return std::vector<int64_t>{}; }, "R,SC,Green", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::vector<int64_t> written = step.write();
    int changed = 0, resets = 0;
    const auto counting = QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, [&] { ++changed; });
    const auto resetting = QObject::connect(grid.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    grid.RefreshRows(written);
    // The two lambdas hold references to counters that live for this pass of the loop. Left
    // connected, they would write to dead variables during the next step.
    QObject::disconnect(counting);
    QObject::disconnect(resetting);
    QStringList statuses;
    for (int r = 0; r < grid.RecordCount(); ++r) statuses << grid.DisplayText(r, 1);
    EXPECT_EQ(statuses.join(u','), QLatin1String(step.statuses));
    if (step.repainted >= 0) {
      EXPECT_EQ(resets, 0);
      EXPECT_EQ(changed, step.repainted);
    } else {
      EXPECT_EQ(resets, 1);
    }
    // A new grid reads the whole table and serves as the reference, so the other columns are
    // checked as well as the statuses.
    DataGrid whole;
    whole.SetTable(table_.get());
    EXPECT_EQ(texts(grid), texts(whole));
  }
  // A row written but not named stays as read until the next whole read.
  table_->Update(rowIdOf("SC"), {{"Laps", 9}});
  // No row id is passed, so the grid does not learn of the new Laps value. Row 1 is SC, in the
  // order R, SC, Green, and column 2 is Laps.
  grid.RefreshRows({});
  EXPECT_EQ(grid.DisplayText(1, 2), "");
  grid.Refresh();
  EXPECT_EQ(grid.DisplayText(1, 2), "9");
}
