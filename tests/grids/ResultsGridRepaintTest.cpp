// The results grid on screen repaints what a pass changed and nothing else.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>

#include "grids/ResultsGridController.h"
#include "model/ClassRanks.h"
#include "model/GridSettings.h"
#include "ResultsFixture.h"

namespace {

// The region every widget inside a grid was asked to paint.
class PaintRegions : public QObject {
 public:
  explicit PaintRegions(StringGrid& grid) : grid_(grid) {
    for (QWidget* child : grid.findChildren<QWidget*>()) child->installEventFilter(this);
  }
  // In the grid's coordinates.
  QRegion Painted() const { return painted_; }
  int Events() const { return events_; }
  void Reset() {
    painted_ = {};
    events_ = 0;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      const auto* widget = static_cast<QWidget*>(watched);
      ++events_;
      painted_ += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(&grid_, QPoint(0, 0)));
    }
    return false;
  }

 private:
  StringGrid& grid_;
  QRegion painted_;
  int events_ = 0;
};

// Three classes; the overall leader is a prototype, and neither GT class is led by it. Times are in
// thousandths of the feed's unit (TimeScale 3).
struct RaceView {
  RaceView() : field(QStringLiteral("R")) {
    CurrentSession().LiveSessionInfo.TimeScale = 3;
    const char* classes[] = {"P", "GTLM", "GTD", "GTLM", "P", "GTD", "GTD", "GTLM", "P"};
    for (int i = 0; i < 9; ++i) {
      const int car = field.Add(QString::number(10 + i * 7), 30 - i, 3000000 + i * 9000);
      field[car].LapTime = 100000 + i * 1700;
      field[car].Rank = i + 1;
      const int classNr = classes[i][1] == 'T' ? (classes[i][2] == 'L' ? 2 : 3) : 1;
      field.SetClass(car, classNr, QString::fromLatin1(classes[i]));
    }
    CurrentSession().RankOrder.SetLength(10);
    for (int i = 0; i < 9; ++i) CurrentSession().RankOrder[i + 1].CompetitorIndex = i;
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;
    Publish();
  }
  static void Publish() {
    UpdateClassRank(CurrentSession());
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CompetitorTableChanged(CurrentSession());
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  }
  testsupport::FieldBuilder field;
};

struct ShownGrid {
  ShownGrid() {
    grid.setObjectName(QStringLiteral("sgdSessionResults"));
    grid.resize(1400, 400);  // every row and column in sight
    controller.RefreshResultsGrid(true);
    grid.show();
    controller.SizeResultColumns(true);
    controller.UpdateScoreboard();
    QApplication::processEvents();
  }
  int RowOfCar(const QString& number) const {
    const int nr = grid.ColumnByTitle(QStringLiteral("Nr"));
    for (int row = 1; row < grid.RowCount(); ++row)
      if (grid.Cells(nr, row) == number) return row;
    return -1;
  }
  QRect RowRect(int row) const {
    QRect rect;
    for (int col = 0; col < grid.ColCount(); ++col) rect |= grid.CellRect(col, row);
    return rect;
  }
  StringGrid grid;
  ResultsGridController controller{CurrentSession(), &grid, nullptr, nullptr, nullptr};
};

}  // namespace

TEST(ResultsGridRepaint, OneCarsChangeRepaintsItsRowAndMatchesAFreshGrid) {
  RaceView race;
  ShownGrid shown;
  const int row = shown.RowOfCar(QStringLiteral("38"));  // the fifth car: a prototype, third in its class
  ASSERT_GT(row, 0);
  const QRect rowRect = shown.RowRect(row);
  ASSERT_FALSE(rowRect.isEmpty());
  PaintRegions regions(shown.grid);

  // A pass with nothing new paints nothing.
  shown.controller.UpdateScoreboard();
  QApplication::processEvents();
  EXPECT_EQ(regions.Events(), 0) << "an idle pass repainted " << regions.Painted().boundingRect().width() << "x"
                                 << regions.Painted().boundingRect().height();

  // The car completes a slower lap and goes into the pit lane: its row alone is painted again.
  race.field[4].LapTime = 131337;
  race.field[4].Status = QStringLiteral("In Pit");
  RaceView::Publish();
  shown.controller.UpdateScoreboard();
  QApplication::processEvents();
  const QRegion painted = regions.Painted();
  EXPECT_FALSE(painted.isEmpty()) << "the changed row was not repainted";
  EXPECT_EQ(painted - rowRect, QRegion())
      << "painted beyond the car's row: " << (painted - rowRect).rectCount() << " rectangles";

  // What the view shows equals a grid filled from scratch over the same session.
  ShownGrid fresh;
  ASSERT_EQ(fresh.grid.RowCount(), shown.grid.RowCount());
  ASSERT_EQ(fresh.grid.ColCount(), shown.grid.ColCount());
  for (int r = 0; r < shown.grid.RowCount(); ++r) {
    for (int c = 0; c < shown.grid.ColCount(); ++c) {
      const CellLook want = fresh.grid.LookOf(c, r);
      const std::optional<CellLook> painted = shown.grid.Table().PaintedLook(c, r);
      ASSERT_TRUE(painted.has_value()) << c << "," << r;
      EXPECT_EQ(painted->text, want.text) << c << "," << r;
      EXPECT_EQ(painted->background, want.background) << c << "," << r;
      EXPECT_EQ(painted->fontColor, want.fontColor) << c << "," << r;
    }
  }
  const int status = shown.grid.ColumnByTitle(QStringLiteral("Status"));
  if (status >= 0) {
    EXPECT_EQ(shown.grid.Table().PaintedLook(status, row)->background, clRed);
  }
}
