#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "widgets/TextWidths.h"
#include "common/TestSupport.h"
#include "widgets/StringGrid.h"

namespace {

// A grid with titles in row 0 and "c,r" texts below, shown at a fixed size.
void Fill(StringGrid& grid, int cols, int rows) {
  grid.SetColCount(cols);
  grid.SetRowCount(rows);
  for (int c = 0; c < cols; ++c) {
    grid.SetCells(c, 0, QStringLiteral("T%1").arg(c));
    for (int r = 1; r < rows; ++r) grid.SetCells(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
  }
  grid.Model().Flush();
}

QColor ProbeCentre(StringGrid& grid, int col, int row) {
  const QImage image = grid.grab().toImage();
  const QRect rect = grid.CellRect(col, row);
  return image.pixelColor(rect.center());
}

}  // namespace

TEST(CellTable, SizeTextsAndTitles) {
  CellTable table(3, 3);
  table.SetCell(0, 0, "Pos");
  table.SetCell(1, 0, "Nr");
  table.SetCell(1, 2, "7");
  table.SetCell(5, 5, "outside");  // ignored
  EXPECT_EQ(table.Cell(5, 5), "");
  EXPECT_EQ(table.ColumnByTitle("Nr"), 1);
  EXPECT_EQ(table.ColumnByTitle("Driver"), -1);

  // Growing keeps every text; shrinking drops only the cut cells.
  table.SetRowCount(10);
  table.SetColCount(6);
  EXPECT_EQ(table.Cell(1, 2), "7");
  EXPECT_EQ(table.ColWidth(5), 64);
  table.SetColCount(2);
  EXPECT_EQ(table.Row(0), QStringList({"Pos", "Nr"}));
  EXPECT_EQ(table.Col(1).size(), 10);

  table.ClearBelowTitles();
  EXPECT_EQ(table.Cell(1, 2), "");
  EXPECT_EQ(table.Cell(1, 0), "Nr");

  // A damaged count from a file raises and leaves the table as it was.
  EXPECT_THROW(table.SetRowCount(1'000'000'000), ERangeError);
  EXPECT_THROW(table.SetColCount(20'000), ERangeError);
  EXPECT_EQ(table.RowCount(), 10);

  // Fixed counts stay below the size, as the grid always kept one scrollable row and column.
  table.SetRowCount(1);
  EXPECT_EQ(table.FixedRows(), 0);
  table.SetFixedCols(5);
  EXPECT_EQ(table.FixedCols(), 1);
}

// A table that gains a column at a time (a lap chart's new lap) keeps every cell where it was, and a
// column cut and grown again comes back empty, whatever room the table kept behind its last column.
TEST(CellTable, ColumnsAddedOneAtATimeShrinkAndGrowAgain) {
  CellTable table(2, 4);
  QImage dot(2, 2, QImage::Format_RGB32);
  dot.fill(Qt::red);
  CellLook look;
  look.background = clYellow;
  for (int cols = 2; cols <= 40; ++cols) {
    table.SetColCount(cols);
    const int c = cols - 1;
    for (int r = 0; r < 4; ++r) table.SetCell(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
    table.SetPicture(c, 3, dot);
    table.KeepPaintedLook(c, 2, look);
  }
  table.SetRowCount(6);
  table.SetCell(39, 5, "last");
  for (int c = 1; c < 40; ++c) {
    EXPECT_EQ(table.Cell(c, 0), QStringLiteral("%1,0").arg(c));
    EXPECT_EQ(table.Cell(c, 3), QStringLiteral("%1,3").arg(c));
    EXPECT_EQ(table.Picture(c, 3).cacheKey(), dot.cacheKey()) << c;
    EXPECT_EQ(table.PaintedLook(c, 2), look) << c;
    EXPECT_EQ(table.Cell(c, 4), "") << c;
  }
  EXPECT_EQ(table.Row(5).size(), 40);
  EXPECT_EQ(table.Row(5).last(), "last");

  // Cut to 30 columns and grown one again: the cells of the cut columns are gone.
  table.SetColCount(30);
  EXPECT_EQ(table.Cell(30, 0), "");
  table.SetColCount(31);
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(table.Cell(30, r), "") << r;
    EXPECT_TRUE(table.Picture(30, r).isNull()) << r;
    EXPECT_FALSE(table.PaintedLook(30, r).has_value()) << r;
  }
  EXPECT_EQ(table.Cell(29, 4), "") << "row 4 was never written";
  EXPECT_EQ(table.Cell(29, 3), "29,3");

  // Marks and moved columns read the cells of their own row.
  table.ClearMarks();
  table.MarkRow(2);
  EXPECT_TRUE(table.Marked(30, 2));
  EXPECT_FALSE(table.Marked(0, 3));
  EXPECT_FALSE(table.Marked(30, 1));
  table.MoveColumn(29, 1);
  EXPECT_EQ(table.Row(3).mid(0, 4), QStringList({"", "29,3", "1,3", "2,3"}));
  EXPECT_EQ(table.Cell(29, 3), "28,3");
  EXPECT_EQ(table.Cell(30, 3), "");

  // Far fewer columns: the table gives its room back and keeps what stays.
  table.SetColCount(3);
  table.SetColCount(4);
  EXPECT_EQ(table.Row(3), QStringList({"", "29,3", "1,3", ""}));
}

// A writer learns whether the table is the one it wrote and untouched since, and a repaint which
// cells to look at: those whose text or picture changed and the rows the writer marked.
TEST(CellTable, IdentityEditsAndMarks) {
  CellTable table(3, 4);
  EXPECT_TRUE(table.AllMarked()) << "a new table";
  table.ClearMarks();
  const uint64_t edits = table.Edits();
  table.SetCell(1, 2, "12");
  table.SetCell(1, 2, "12");  // the same text again: no change
  table.SetCell(0, 3, "");    // empty already
  QImage dot(2, 2, QImage::Format_RGB32);
  dot.fill(Qt::red);
  table.SetPicture(2, 1, dot);
  table.MarkRow(3);
  struct Case {
    int col, row;
    bool marked;
  };
  const Case cases[] = {{1, 2, true}, {0, 2, false}, {2, 1, true}, {2, 2, false},
                        {0, 3, true}, {2, 3, true},  {0, 1, false}};
  for (const Case& c : cases) EXPECT_EQ(table.Marked(c.col, c.row), c.marked) << c.col << "," << c.row;
  EXPECT_EQ(table.Edits(), edits + 1) << "one text changed; a picture is not a text";
  table.ClearMarks();
  EXPECT_FALSE(table.Marked(1, 2));
  table.SetRowCount(3);
  EXPECT_TRUE(table.AllMarked()) << "a new size";
  EXPECT_EQ(table.Edits(), edits + 2);
  table.ClearMarks();
  table.MoveColumn(0, 2);
  EXPECT_TRUE(table.AllMarked()) << "columns moved";

  const CellTable copy = table;
  EXPECT_NE(copy.Identity(), table.Identity());
  CellTable assigned;
  const uint64_t before = assigned.Identity();
  assigned = table;
  EXPECT_NE(assigned.Identity(), before);
  EXPECT_NE(assigned.Identity(), table.Identity());
}

TEST(StringGrid, ModelFollowsTheCellTable) {
  StringGrid grid;
  QAbstractItemModelTester tester(&grid.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  Fill(grid, 4, 6);
  EXPECT_EQ(grid.Model().rowCount(), 6);
  EXPECT_EQ(grid.Model().columnCount(), 4);
  EXPECT_EQ(grid.Model().index(2, 3).data().toString(), "3,2");
  EXPECT_EQ(grid.Cols(1), QStringList({"T1", "1,1", "1,2", "1,3", "1,4", "1,5"}));
  grid.SetRows(2, {"a", "b"});
  EXPECT_EQ(grid.Rows(2), QStringList({"a", "b", "2,2", "3,2"}));
  grid.SetRowCount(3);
  grid.SetColCount(8);
  grid.SetCells(7, 2, "last");
  grid.Model().Flush();
  EXPECT_EQ(grid.Model().index(2, 7).data().toString(), "last");
  grid.ClearBelowTitles();
  grid.Model().Flush();
  EXPECT_EQ(grid.Model().index(2, 7).data().toString(), "");
  EXPECT_EQ(grid.Model().index(0, 2).data().toString(), "T2");
  // Fixed cells are never selectable.
  EXPECT_FALSE(grid.Model().flags(grid.Model().index(0, 2)) & Qt::ItemIsSelectable);
  EXPECT_TRUE(grid.Model().flags(grid.Model().index(1, 2)) & Qt::ItemIsSelectable);
}

TEST(StringGrid, OneNotificationPerPass) {
  StringGrid grid;
  QAbstractItemModelTester tester(&grid.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  Fill(grid, 5, 5);
  QSignalSpy changed(&grid.Model(), &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&grid.Model(), &QAbstractItemModel::modelReset);

  // A pass that writes many cells: one dataChanged over the cells written.
  grid.BeginUpdate();
  for (int r = 1; r < 5; ++r)
    for (int c = 1; c < 4; ++c) grid.SetCells(c, r, "x");
  EXPECT_EQ(changed.count(), 0);
  grid.EndUpdate();
  ASSERT_EQ(changed.count(), 1);
  const auto top = changed[0][0].value<QModelIndex>(), bottom = changed[0][1].value<QModelIndex>();
  EXPECT_EQ(QPoint(top.column(), top.row()), QPoint(1, 1));
  EXPECT_EQ(QPoint(bottom.column(), bottom.row()), QPoint(3, 4));
  EXPECT_EQ(reset.count(), 0);

  // A pass that grows the rows as it writes: one reset, the new rows readable after it.
  changed.clear();
  grid.BeginUpdate();
  for (int r = 5; r < 40; ++r) {
    grid.SetRowCount(r + 1);
    grid.SetCells(0, r, QString::number(r));
  }
  grid.EndUpdate();
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(grid.Model().index(39, 0).data().toString(), "39");

  // Writes outside a pass reach the view once control returns to the event loop.
  changed.clear();
  grid.SetCells(1, 1, "a");
  grid.SetCells(2, 2, "b");
  EXPECT_EQ(changed.count(), 0);
  QApplication::processEvents();
  EXPECT_EQ(changed.count(), 1);
}

TEST(StringGrid, HiddenColumnsFixedRowsAndScrolling) {
  StringGrid grid;
  grid.resize(300, 200);
  Fill(grid, 20, 40);
  grid.SetColWidths(2, 0);
  grid.SetRowHeights(3, 0);
  grid.show();
  QApplication::processEvents();

  // Width 0 hides a column and height 0 a row.
  EXPECT_TRUE(grid.CellRect(2, 1).isEmpty());
  EXPECT_TRUE(grid.CellRect(1, 3).isEmpty());
  EXPECT_EQ(grid.CellRect(3, 1).left(), grid.CellRect(1, 1).right() + 1 + 64 + 1 - 64);
  EXPECT_EQ(grid.CellRect(1, 1).width(), 64);
  EXPECT_EQ(grid.CellRect(1, 1).height(), 24);

  // The title row and first column stay in place while the rest scrolls.
  const QRect title = grid.CellRect(4, 0);
  const QRect firstCol = grid.CellRect(0, 0);
  grid.SetTopRow(20);
  QApplication::processEvents();
  EXPECT_EQ(grid.TopRow(), 20);
  EXPECT_EQ(grid.CellRect(4, 0), title);
  EXPECT_TRUE(grid.CellRect(4, 5).isEmpty());
  EXPECT_EQ(grid.CellRect(0, 20).top(), grid.CellRect(4, 20).top());
  EXPECT_EQ(grid.CellRect(0, 20).top(), title.bottom() + 2);
  grid.SetLeftCol(5);
  QApplication::processEvents();
  EXPECT_EQ(grid.LeftCol(), 5);
  EXPECT_EQ(grid.CellRect(0, 0), firstCol);
  EXPECT_EQ(grid.CellRect(5, 20).left(), firstCol.right() + 2);
  EXPECT_GT(grid.VisibleRowCount(), 3);

  // Without grid lines the cells touch; the fixed parts follow.
  grid.SetGridLines(false);
  grid.SetLeftCol(5);
  QApplication::processEvents();
  EXPECT_EQ(grid.CellRect(5, 20).left(), grid.CellRect(0, 20).right() + 1);
  EXPECT_EQ(grid.CellRect(5, 20).width(), 64);
  grid.SetGridLines(true);
  QApplication::processEvents();

  // The cell under a point, fixed and scrolled alike.
  int col = -1, row = -1;
  grid.MouseToCell(grid.CellRect(5, 21).center(), col, row);
  EXPECT_EQ(QPoint(col, row), QPoint(5, 21));
  grid.MouseToCell(title.center(), col, row);
  EXPECT_EQ(row, 0);
  grid.MouseToCell(grid.CellRect(0, 22).center(), col, row);
  EXPECT_EQ(QPoint(col, row), QPoint(0, 22));
}

TEST(StringGrid, ResetKeepsTheCurrentCellAndPlace) {
  StringGrid grid;
  grid.resize(300, 200);
  Fill(grid, 6, 50);
  grid.SetRowSelect(true);
  grid.show();
  QApplication::processEvents();
  grid.SetTopRow(20);
  grid.SetCurrentCell(2, 25);
  // A pass whose rows change: the view is reset, the user's row and place stay.
  grid.BeginUpdate();
  grid.SetRowCount(60);
  grid.SetCells(1, 59, "new");
  grid.EndUpdate();
  QApplication::processEvents();
  EXPECT_EQ(grid.Row(), 25);
  EXPECT_EQ(grid.Col(), 2);
  EXPECT_EQ(grid.TopRow(), 20);
}

TEST(StringGrid, DrawCellHookChoosesTheLookAndItIsKept) {
  StringGrid grid;
  grid.resize(400, 150);
  Fill(grid, 4, 30);
  int calls = 0;
  grid.SetOnDrawCell([&](int col, int row, const QRect&, GridDrawState state, CellLook& look) {
    ++calls;
    if (state.fixed) return;
    if (col == 2) {
      look.background = clYellow;
      look.fontColor = clBlue;
      look.alignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    if (row % 2 == 0 && col == 3) look.background = clBlack;
  });
  grid.show();
  QApplication::processEvents();

  grid.grab().save(testsupport::PicturePath(QStringLiteral("string-grid.png")));
  struct Case {
    int col, row;
    QColor want;
  };
  const Case cases[] = {{2, 1, QColor(255, 255, 0)},
                        {3, 2, QColor(0, 0, 0)},
                        {3, 1, QColor(255, 255, 255)},
                        {1, 0, QColor(240, 240, 240)}};
  for (const Case& c : cases) EXPECT_EQ(ProbeCentre(grid, c.col, c.row), c.want) << c.col << "," << c.row;
  ASSERT_GT(calls, 0);

  // Painted looks are kept per cell; a row never shown gets its look from the rules on demand.
  ASSERT_TRUE(grid.Table().PaintedLook(2, 1).has_value());
  EXPECT_EQ(grid.Table().PaintedLook(2, 1)->background, clYellow);
  EXPECT_EQ(grid.Table().PaintedLook(2, 1)->fontColor, clBlue);
  EXPECT_FALSE(grid.Table().PaintedLook(3, 28).has_value());
  EXPECT_EQ(grid.LookOf(3, 28).background, clBlack);
  EXPECT_EQ(grid.Table().PaintedLook(3, 28)->background, clBlack);
  EXPECT_EQ(grid.LookOf(0, 28).background, clBtnFace);
  EXPECT_EQ(grid.LookOf(2, 28).alignment, Qt::AlignRight | Qt::AlignVCenter);
}

TEST(StringGrid, MouseOnFixedAndScrollingCells) {
  StringGrid grid;
  grid.resize(400, 200);
  Fill(grid, 6, 20);
  grid.setContextMenuPolicy(Qt::CustomContextMenu);
  grid.show();
  QApplication::processEvents();
  QSignalSpy clicked(&grid, &StringGrid::CellClicked);
  QSignalSpy menu(&grid, &QWidget::customContextMenuRequested);

  // A click where the user sees a cell reports that cell, in the titles as in the rows.
  const std::pair<int, int> cells[] = {{3, 0}, {0, 5}, {2, 4}};
  for (const auto& [col, row] : cells) {
    const QPoint at = grid.CellRect(col, row).center();
    QWidget* surface = grid.childAt(at);
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, surface->mapFrom(&grid, at));
    ASSERT_FALSE(clicked.isEmpty());
    EXPECT_EQ(clicked.last()[0].toInt(), col);
    EXPECT_EQ(clicked.last()[1].toInt(), row);
  }

  // A right click on a title opens the grid's own menu, at that place.
  const QPoint title = grid.CellRect(2, 0).center();
  QWidget* surface = grid.childAt(title);
  const QPoint local = surface->mapFrom(&grid, title);
  QContextMenuEvent event(QContextMenuEvent::Mouse, local, surface->mapToGlobal(local));
  QApplication::sendEvent(surface, &event);
  ASSERT_EQ(menu.count(), 1);
  int col = -1, row = -1;
  grid.MouseToCell(grid.viewport()->mapTo(&grid, menu[0][0].toPoint()), col, row);
  EXPECT_EQ(QPoint(col, row), QPoint(2, 0));
}

// Typing goes only into the cells the grid's owner lets edit; Escape keeps the old text.
TEST(StringGrid, TypingIntoEditableCells) {
  StringGrid grid;
  grid.resize(400, 200);
  Fill(grid, 4, 5);
  grid.SetFixedCols(1);
  QAbstractItemModelTester tester(&grid.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
  grid.show();
  QApplication::processEvents();
  QSignalSpy edited(&grid, &StringGrid::CellEdited);
  const auto type = [&grid](int col, int row, const QString& text, Qt::Key end) {
    grid.SetCurrentCell(col, row);
    QWidget* view = grid.viewport();
    QTest::keyClick(&grid, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    if (!editor || editor == &grid || editor == view) return false;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, end);
    QApplication::processEvents();
    return true;
  };
  // Off by default: F2 opens nothing.
  EXPECT_FALSE(type(2, 2, QStringLiteral("9.5"), Qt::Key_Return));
  EXPECT_EQ(grid.Cells(2, 2), "2,2");

  grid.SetEditing(true, [](int col, int) { return col >= 2; });
  EXPECT_TRUE(grid.Editing());
  ASSERT_TRUE(type(2, 3, QStringLiteral("4.75"), Qt::Key_Return));
  EXPECT_EQ(grid.Cells(2, 3), "4.75");
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited[0][0].toInt(), 2);
  EXPECT_EQ(edited[0][1].toInt(), 3);
  ASSERT_TRUE(type(3, 1, QStringLiteral("dropped"), Qt::Key_Escape));
  EXPECT_EQ(grid.Cells(3, 1), "3,1");
  // A column the owner keeps, a fixed column and the titles never edit.
  EXPECT_FALSE(type(1, 2, QStringLiteral("x"), Qt::Key_Return));
  EXPECT_EQ(grid.Cells(1, 2), "1,2");
  EXPECT_FALSE(grid.Model().flags(grid.Model().index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(grid.Model().setData(grid.Model().index(0, 3), QStringLiteral("T")));
  EXPECT_EQ(grid.Cells(3, 0), "T3");
  EXPECT_EQ(edited.count(), 1);

  grid.SetEditing(false);
  EXPECT_FALSE(grid.Model().flags(grid.Model().index(2, 2)) & Qt::ItemIsEditable);
}

// A grid shown without fixed columns that is given one later (and gives it back) keeps it at the
// left edge while the rest scrolls, and a press on it names its cell.
TEST(StringGrid, AFixedColumnGivenAfterTheShowStaysAtTheLeftWhileTheGridScrolls) {
  StringGrid grid;
  grid.resize(300, 160);
  Fill(grid, 12, 6);
  grid.SetFixedCols(0);
  grid.show();
  QApplication::processEvents();
  const auto scroll = [&grid] {
    grid.SetLeftCol(6);
    QApplication::processEvents();
  };
  scroll();
  ASSERT_EQ(grid.LeftCol(), 6);
  EXPECT_TRUE(grid.CellRect(0, 2).isEmpty()) << "no fixed column yet: the first one scrolled away";
  for (const int fixed : {1, 2}) {
    grid.SetFixedCols(fixed);
    scroll();
    for (int c = 0; c < fixed; ++c) {
      for (const int row : {0, 2}) {
        const QRect cell = grid.CellRect(c, row);
        ASSERT_FALSE(cell.isEmpty()) << fixed << " " << c << " " << row;
        EXPECT_EQ(cell.left(), grid.CellRect(0, row).left() + c * 65) << "at the left edge";
        int col = -1, at = -1;
        grid.MouseToCell(cell.center(), col, at);
        EXPECT_EQ(QPoint(col, at), QPoint(c, row)) << fixed;
      }
    }
    EXPECT_EQ(grid.CellRect(6, 2).left(), grid.CellRect(fixed - 1, 2).right() + 2) << fixed;
    EXPECT_TRUE(grid.CellRect(fixed, 2).isEmpty()) << fixed << ": the first free column scrolled away";
  }
  grid.SetFixedCols(0);
  scroll();
  EXPECT_TRUE(grid.CellRect(0, 2).isEmpty()) << "given back, it scrolls with the rest";
}

TEST(StringGrid, TitleBorderSizesItsColumn) {
  StringGrid grid;
  grid.resize(500, 200);
  Fill(grid, 6, 5);
  grid.show();
  QApplication::processEvents();
  QSignalSpy resized(&grid, &StringGrid::ColumnResized);
  // The right border of column 2's title, where the user grips it.
  const QRect title = grid.CellRect(2, 0);
  const QPoint border(title.right() + 1, title.center().y());
  QWidget* surface = grid.childAt(title.center());
  ASSERT_NE(surface, nullptr);
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPoint local = surface->mapFrom(&grid, at);
    QMouseEvent event(type, local, surface->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(surface, &event);
  };
  struct Case {
    bool sizing;
    int want;
  };
  for (const Case& c : {Case{false, 64}, Case{true, 64 + 30}}) {
    grid.SetColSizing(c.sizing);
    grid.SetColWidths(2, 64);
    send(QEvent::MouseButtonPress, border, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, border + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, border + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(grid.ColWidths(2), c.want) << c.sizing;
  }
  ASSERT_EQ(resized.count(), 1);
  EXPECT_EQ(resized[0][0].toInt(), 2);
  EXPECT_EQ(resized[0][1].toInt(), 94);
}

TEST(StringGrid, TitleDraggedOntoAnotherMovesItsColumn) {
  StringGrid grid;
  grid.resize(500, 200);
  Fill(grid, 6, 5);
  grid.SetColWidths(4, 90);
  grid.show();
  QApplication::processEvents();
  QSignalSpy moved(&grid, &StringGrid::ColumnMoved);
  const QStringList before = grid.Table().Col(4);
  QWidget* surface = grid.childAt(grid.CellRect(2, 0).center());
  ASSERT_NE(surface, nullptr);
  auto drag = [&](int from, int to) {
    const QPoint start = surface->mapFrom(&grid, grid.CellRect(from, 0).center());
    const QPoint end = surface->mapFrom(&grid, grid.CellRect(to, 0).center());
    QMouseEvent press(QEvent::MouseButtonPress, start, surface->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(surface, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, end, surface->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(surface, &release);
  };
  drag(4, 2);  // moving is off: nothing moves
  EXPECT_EQ(grid.Table().Col(4), before);
  grid.SetColMoving(true);
  drag(4, 2);
  ASSERT_EQ(moved.count(), 1);
  EXPECT_EQ(moved[0][0].toInt(), 4);
  EXPECT_EQ(moved[0][1].toInt(), 2);
  EXPECT_EQ(grid.Table().Col(2), before);  // texts and width travel together
  EXPECT_EQ(grid.ColWidths(2), 90);
  drag(2, 0);  // onto a fixed column: refused
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(grid.Table().Col(2), before);
}

// A grid that fills its width gives a column too narrow for its longest text what it lacks first,
// measured in the font it shows now, and gives it back once the text is short again.
TEST(StringGrid, FillingTheWidthFollowsTheTextsAndTheFontShownNow) {
  StringGrid grid;
  grid.resize(460, 200);
  Fill(grid, 3, 3);
  grid.SetFixedCols(0);
  for (int c = 0; c < 3; ++c) grid.SetColWidths(c, 40);
  QFont small = grid.Font();
  small.setPixelSize(11);
  grid.SetFont(small);
  grid.show();
  grid.SetFillsWidth(true);
  const int even = grid.ShownColWidth(0);
  EXPECT_GT(even, 40) << "the spare width is shared";
  EXPECT_LE(std::abs(grid.ShownColWidth(1) - even), 1);

  const QString name = QStringLiteral("Wagner / Drissi / Ruhlman");
  grid.SetCells(1, 1, name);
  EXPECT_TRUE(grid.FillWidth());
  EXPECT_GE(grid.ShownColWidth(1), QFontMetrics(small).horizontalAdvance(name) + 8);
  EXPECT_EQ(GridTextWidth(small, name), QFontMetrics(small).horizontalAdvance(name));

  QFont large = small;
  large.setPixelSize(15);
  grid.SetFont(large);
  grid.FillWidth();
  EXPECT_GE(grid.ShownColWidth(1), QFontMetrics(large).horizontalAdvance(name) + 8) << "measured in the new font";
  EXPECT_LT(grid.ShownColWidth(0), even);

  grid.SetCells(1, 1, QStringLiteral("1,1"));
  EXPECT_TRUE(grid.FillWidth());
  EXPECT_LE(std::abs(grid.ShownColWidth(1) - grid.ShownColWidth(0)), 1) << "short again: an even share";
  EXPECT_FALSE(grid.FillWidth()) << "nothing changed";
}

TEST(StringGridPaint, TextAboutAsLightAsItsCellTurnsBlackOrWhite) {
  struct Case {
    TColor background, font, want;
  };
  const Case cases[] = {
      {clWhite, 0xF0F0F0, clBlack},   // dark-scheme text on a white class colour
      {0xB4B4B4, 0xC0C0C0, clBlack},  // grey on silver
      {0x202020, clBlack, clWhite},   // light-scheme text on a dark cell
      {clWhite, clBlack, clBlack},    // readable colours stay as they are
      {clYellow, clRed, clRed},      {clGreen, clWhite, clWhite},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CellTextColor(c.background, c.font), c.want) << std::hex << c.background << " " << c.font;
}

namespace {

// A cell of 80 pixels' width painted black on white in a font of that pixel size.
QImage PaintedCell(const QString& text, int pixels, Qt::Alignment alignment, int height = 20) {
  QFont font;
  font.setPixelSize(pixels);
  QImage image(80, height, QImage::Format_RGB32);
  QPainter painter(&image);
  CellLook look;
  look.background = clWhite;
  look.fontColor = clBlack;
  look.text = text;
  look.alignment = alignment | Qt::AlignVCenter;
  PaintCellLook(painter, image.rect(), look, font);
  painter.end();
  return image;
}

}  // namespace

// A centred or right-aligned text wider than its cell shows its beginning, drawn as a left-aligned
// one is; one that fits keeps its place.
TEST(PaintCellLook, ATextWiderThanItsCellShowsItsBeginning) {
  const auto paint = [](const QString& text, Qt::Alignment alignment) { return PaintedCell(text, 12, alignment); };
  const QString wide = QStringLiteral("Wagner / Drissi / Ruhlman / Goossens");
  const QImage left = paint(wide, Qt::AlignLeft);
  EXPECT_TRUE(paint(wide, Qt::AlignHCenter) == left);
  EXPECT_TRUE(paint(wide, Qt::AlignRight) == left);
  const QImage seven = paint(QStringLiteral("7"), Qt::AlignLeft);
  EXPECT_FALSE(paint(QStringLiteral("7"), Qt::AlignRight) == seven);
  EXPECT_FALSE(paint(QStringLiteral("7"), Qt::AlignHCenter) == seven);
}

// A text's width is its width in the font it is painted with: the same text in a small font that
// fits and in a large one that does not, in either order.
TEST(PaintCellLook, ATextFitsOrNotByTheFontItIsPaintedIn) {
  const auto paint = [](const QString& text, int pixels, Qt::Alignment alignment) {
    return PaintedCell(text, pixels, alignment, 40);
  };
  for (const int first : {9, 30}) {
    const QString text = QStringLiteral("1:23.%1").arg(first);
    SCOPED_TRACE(first);
    paint(text, first, Qt::AlignRight);
    EXPECT_TRUE(paint(text, 30, Qt::AlignRight) == paint(text, 30, Qt::AlignLeft)) << "too wide: from the left";
    EXPECT_FALSE(paint(text, 9, Qt::AlignRight) == paint(text, 9, Qt::AlignLeft)) << "fits: at the right";
  }
}

// A cell's text keeps its layout between paints: every text, font, alignment and cell size paints
// the pixels drawText paints, the first time and from what was kept.
TEST(PaintCellLook, AKeptTextPaintsWhatDrawTextPaints) {
  struct Case {
    const char* text;
    int pixels;
    bool bold;
    bool italic;
    Qt::Alignment alignment;
    int width;
    int height;
  };
  const Case cases[] = {
      {"1:23.456", 12, false, false, Qt::AlignRight | Qt::AlignVCenter, 80, 18},
      {"1:23.456", 12, true, false, Qt::AlignRight | Qt::AlignVCenter, 80, 18},
      {"1:23.456", 13, false, true, Qt::AlignHCenter | Qt::AlignVCenter, 81, 17},
      {"Jos\u00e9 M\u00fcller  ", 11, false, false, Qt::AlignRight | Qt::AlignVCenter, 90, 19},
      {"  +3 L", 12, false, false, Qt::AlignHCenter | Qt::AlignVCenter, 33, 18},
      {"12   ", 12, false, false, Qt::AlignRight | Qt::AlignVCenter, 60, 18},
      {"Wagner / Drissi / Ruhlman / Goossens", 12, false, false, Qt::AlignLeft | Qt::AlignVCenter, 70, 18},
      {"\u05D3\u05E0\u05D9 12", 12, false, false, Qt::AlignRight | Qt::AlignVCenter, 60, 18},
      {"Ta\u0308st \u0645\u0631\u062D\u0628\u0627", 14, true, false, Qt::AlignLeft | Qt::AlignVCenter, 90, 20},
      {"Pit In", 20, false, false, Qt::AlignHCenter | Qt::AlignVCenter, 60, 11},
      {"Pit In", 12, false, false, Qt::AlignRight | Qt::AlignBottom, 61, 25},
      {"Pit In", 12, false, false, Qt::AlignLeft | Qt::AlignTop, 61, 25},
      {"two\nlines", 12, false, false, Qt::AlignLeft | Qt::AlignVCenter, 60, 30},
      {"tab\there", 12, false, false, Qt::AlignLeft | Qt::AlignVCenter, 80, 18},
  };
  const auto paint = [](const Case& c, bool kept, QImage::Format format) {
    QFont font;
    font.setPixelSize(c.pixels);
    font.setBold(c.bold);
    font.setItalic(c.italic);
    QImage image(c.width + 10, c.height + 6, format);
    image.fill(Qt::gray);
    QPainter painter(&image);
    const QRect rect(5, 3, c.width, c.height);
    const QString text = QString::fromUtf8(c.text);
    if (kept) {
      CellLook look;
      look.background = clWhite;
      look.fontColor = clNavy;
      look.text = text;
      look.alignment = c.alignment;
      PaintCellLook(painter, rect, look, font);
    } else {
      // What a cell painted before its texts were kept.
      painter.fillRect(rect, ToQColor(clWhite));
      painter.setClipRect(rect);
      painter.setFont(font);
      painter.setPen(ToQColor(clNavy));
      const QRect inner = rect.adjusted(2, 0, -2, 0);
      Qt::Alignment alignment = c.alignment;
      if (!(alignment & Qt::AlignLeft) && painter.fontMetrics().horizontalAdvance(text) > inner.width())
        alignment = (alignment & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
      painter.drawText(inner, int(alignment), text);
    }
    painter.end();
    return image;
  };
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      const QImage want = paint(c, false, format);
      EXPECT_TRUE(paint(c, true, format) == want) << "first paint";
      EXPECT_TRUE(paint(c, true, format) == want) << "from what was kept";
    }
  }
  // A right-aligned text exactly as wide as its cell's inside, and a pixel wider.
  for (const Case& c : cases) {
    QFont font;
    font.setPixelSize(c.pixels);
    font.setBold(c.bold);
    font.setItalic(c.italic);
    const int advance = QFontMetrics(font).horizontalAdvance(QString::fromUtf8(c.text));
    for (const int width : {advance + 4, advance + 3}) {
      SCOPED_TRACE(testing::Message() << c.text << " in " << width);
      Case edge = c;
      edge.alignment = Qt::AlignRight | Qt::AlignVCenter;
      edge.width = width;
      EXPECT_TRUE(paint(edge, true, QImage::Format_RGB32) == paint(edge, false, QImage::Format_RGB32));
    }
  }
}
