// The results grid on screen (offscreen): the cell table behind the view, the delegate's colours.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "grids/ResultsGridController.h"
#include "model/GridSettings.h"
#include "ResultsFixture.h"

namespace {
struct ViewFixture {
  ViewFixture() : field(QStringLiteral("R")) {
    grid.setObjectName(QStringLiteral("sgdSessionResults"));
    grid.resize(600, 160);  // a few rows in sight, the rest below
    for (int i = 0; i < 20; ++i) {
      const int car = field.Add(QString::number(i + 1), 20 - i, 1000000 + i * 1000);
      field[car].LapTime = 100000;
      field[car].Rank = i + 1;
      field[car].PitStops = i % 3;
    }
    CurrentSession().RankOrder.SetLength(21);
    for (int i = 0; i < 20; ++i) CurrentSession().RankOrder[i + 1].CompetitorIndex = i;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CompetitorTableChanged(CurrentSession());
    field.ShareSession();
  }
  testsupport::FieldBuilder field;
  StringGrid grid;
  ResultsGridController controller{CurrentSession(), &grid, nullptr, nullptr, nullptr};
};
}  // namespace

TEST(ResultsGridView, RowsOutOfViewKeepTextsAndColours) {
  ViewFixture f;
  QAbstractItemModelTester tester(&f.grid.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
  QString caption;
  f.controller.SetCaption = [&caption](const QString& text) { caption = text; };
  f.controller.RefreshResultsGrid(true);
  f.grid.show();
  f.controller.SizeResultColumns(true);
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("3,20");
  f.controller.UpdateScoreboard();
  QApplication::processEvents();
  ASSERT_EQ(f.grid.RowCount(), 21);
  const int nr = f.grid.ColumnByTitle(QStringLiteral("Nr"));
  const int status = f.grid.ColumnByTitle(QStringLiteral("Status"));
  EXPECT_TRUE(f.grid.CellRect(nr, 20).isEmpty()) << "row 20 should be out of sight";
  EXPECT_EQ(f.grid.Cells(nr, 20), QStringLiteral("20"));
  EXPECT_EQ(f.grid.Cells(f.grid.ColumnByTitle(QStringLiteral("Laps")), 20), QStringLiteral("1"));

  // Colours the delegate chose, probed per cell: the team car, a follow car out of sight, a pit car.
  CurrentSession().LiveCompetitors[4].Status = QStringLiteral("In Pit");
  f.controller.UpdateScoreboard();
  QApplication::processEvents();
  const QImage shot = f.grid.grab().toImage();
  EXPECT_EQ(f.grid.LookOf(nr, 3).background, CurrentSettings().TeamCarColor);
  EXPECT_EQ(f.grid.LookOf(nr, 20).background, CurrentSettings().HighlightColor);
  EXPECT_EQ(f.grid.LookOf(status, 5).background, clRed);
  EXPECT_EQ(f.grid.LookOf(status, 5).text, QStringLiteral("In Pit"));
  const QRect pitCell = f.grid.CellRect(status, 5);
  if (!pitCell.isEmpty()) {
    EXPECT_EQ(shot.pixelColor(pitCell.topLeft() + QPoint(2, 2)), ToQColor(clRed));
  }
  const QRect titleCell = f.grid.CellRect(nr, 0);
  EXPECT_EQ(shot.pixelColor(titleCell.topLeft() + QPoint(2, 2)), ToQColor(CurrentSettings().TitleColor));
  QDir().mkpath(testsupport::PicturePath(QStringLiteral("grids-pictures")));
  shot.save(testsupport::PicturePath(QStringLiteral("grids-pictures/results-20-cars.png")));

  // A renamed title acts on the next pass.
  const int laps = f.grid.ColumnByTitle(QStringLiteral("Laps"));
  f.grid.SetCells(laps, 0, QStringLiteral("Pits"));
  f.controller.UpdateScoreboard();
  EXPECT_EQ(f.grid.Cells(laps, 2), QStringLiteral("1"));
  EXPECT_EQ(f.grid.Cells(laps, 20), QStringLiteral("1"));
  EXPECT_EQ(caption, QString());

  // The check files: texts as shown, and each cell's colours.
  QTemporaryDir dir;
  QString error;
  ASSERT_TRUE(WriteGridCheckFiles({&f.grid}, dir.path(), &error)) << error.toStdString();
  const QByteArray texts = testsupport::ReadFile(dir.filePath(QStringLiteral("sgdSessionResults.csv")));
  EXPECT_TRUE(texts.startsWith("CK,P,CLASS,PIC,Nr,Name,Pits,LapTime")) << texts.left(80).toStdString();
  const QByteArray colours = testsupport::ReadFile(dir.filePath(QStringLiteral("sgdSessionResults.colours.csv")));
  EXPECT_EQ(colours.split('\n').size(), 22);
  EXPECT_TRUE(colours.contains("#FF0000/")) << "the pit car's status cell";
}

// Picture columns on screen: the cell table's pictures are what the view paints, at the cell's size.
TEST(ResultsGridView, PictureColumnsPaintTheirPictures) {
  ViewFixture f;
  f.controller.RefreshResultsGrid(true);
  f.grid.show();
  f.controller.SizeResultColumns(true);
  const QStringList titles = {"P", "Nr", "Name", "HybridG", "FireBottle", "TireLaps", "Passes", "MKR"};
  f.grid.SetColCount(static_cast<int>(titles.size()));
  for (int col = 0; col < titles.size(); ++col) f.grid.SetCells(col, 0, titles[col]);
  const int gauge = f.grid.ColumnByTitle(QStringLiteral("HybridG"));
  const int bottle = f.grid.ColumnByTitle(QStringLiteral("FireBottle"));
  f.grid.SetColWidths(gauge, 65);
  f.grid.SetColWidths(bottle, 45);
  f.controller.UpdateScoreboard();
  QApplication::processEvents();
  const QImage shot = f.grid.grab().toImage();
  QDir().mkpath(testsupport::PicturePath(QStringLiteral("grids-pictures")));
  shot.save(testsupport::PicturePath(QStringLiteral("grids-pictures/results-picture-columns.png")));
  const QRect cell = f.grid.CellRect(bottle, 1);
  ASSERT_FALSE(cell.isEmpty());
  EXPECT_EQ(f.grid.Table().Picture(bottle, 1).size(), QSize(45, f.grid.Table().RowHeight(1)));
  // Until telemetry arrives the bottle is not armed: its red frame shows at the cell's left edge.
  EXPECT_EQ(shot.pixelColor(cell.left(), cell.center().y()), QColor(Qt::red));
  EXPECT_EQ(f.grid.Cells(f.grid.ColumnByTitle(QStringLiteral("TireLaps")), 1), QStringLiteral("0/0/0"));
}

// A cell asked for at a rectangle starting left of or above the grid is none of its cells: the
// caption says so and the cell keeps the look it had; a column of no width paints nothing, silently.
TEST(ResultsGridView, ACellRectangleOffTheGridSaysInvalidRect) {
  ViewFixture f;
  QString caption;
  f.controller.SetCaption = [&caption](const QString& text) { caption = text; };
  f.controller.RefreshResultsGrid(true);
  const int nr = f.grid.ColumnByTitle(QStringLiteral("Nr"));
  const CellLook plain = f.grid.DefaultLook(nr, 3, GridDrawState{});
  struct Case {
    QRect rect;
    const char* caption;
  };
  const Case cases[] = {{QRect(-5, 20, 60, 20), "Invalid RECT"},
                        {QRect(10, -1, 60, 20), "Invalid RECT"},
                        {QRect(0, 20, 0, 20), ""},
                        {QRect(0, 20, 60, 20), ""}};
  for (const Case& c : cases) {
    caption.clear();
    const CellLook look = f.grid.LookOf(nr, 3, c.rect, GridDrawState{});
    EXPECT_EQ(caption, QString::fromLatin1(c.caption)) << c.rect.x() << "," << c.rect.y();
    if (*c.caption) {
      EXPECT_EQ(look.background, plain.background);
    }
  }
}
