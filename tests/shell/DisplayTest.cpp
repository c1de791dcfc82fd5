#include "widgets/StringGrid.h"
#include <gtest/gtest.h>
#include <QListWidget>
#include <QTest>

#include "shell/BasicResults.h"
#include "shell/GridWiring.h"
#include "shell/ShellTestSupport.h"
#include "widgets/PaintCounter.h"

using shelltest::MainFixture;

TEST(Display, FailingStepNamesItselfAndThePassGoesOn) {
  MainFixture f;
  f.Show();
  struct Case {
    const char* failing;
    const char* caption;
  };
  const Case cases[] = {{"UpdateSessionInfo", "Error in UpdateSessionInfo"},
                        {"UpdateScoreboard", "Error in UpdateScoreboard"},
                        {"RefreshLiveSections", "Error in RefreshLiveSections"}};
  for (const Case& c : cases) {
    QStringList ran;
    auto step = [&ran, &c](const char* name) {
      return [&ran, &c, name] {
        ran << QString::fromLatin1(name);
        if (QLatin1String(name) == QLatin1String(c.failing)) throw std::runtime_error("broken");
      };
    };
    f.window->Grids.UpdateSessionInfo = step("UpdateSessionInfo");
    f.window->Grids.UpdateScoreboard = step("UpdateScoreboard");
    f.window->Grids.RefreshLiveSections = step("RefreshLiveSections");
    f.window->UpdateDisplays();
    EXPECT_EQ(f.window->windowTitle(), c.caption) << c.failing;
    EXPECT_EQ(ran, (QStringList{"UpdateSessionInfo", "UpdateScoreboard", "RefreshLiveSections"}))
        << "every step runs: " << c.failing;
    EXPECT_FALSE(f.window->DisplayActive());
  }
  // The next sound pass rebuilds the caption.
  f.window->Grids = MainGrids{};
  f.window->UpdateDisplays();
  EXPECT_TRUE(f.window->windowTitle().startsWith(QStringLiteral("Teskaro (V")));
}

TEST(Display, NewSessionAskedForDuringAPassWaitsForItsEnd) {
  MainFixture f;
  f.Show();
  MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"});
  f.window->ProcessInputTimer();
  int32_t carsSeenAfterClear = -1;
  f.window->Grids.UpdateScoreboard = [&] {
    // A command arriving while the pass runs must not empty the arrays under it.
    f.window->ClearData(f.Item("mnuNewSession"));
    carsSeenAfterClear = CurrentSession().LiveCompetitors.Length();
  };
  f.window->UpdateDisplays();
  EXPECT_EQ(carsSeenAfterClear, 1) << "the pass finished on the arrays it began with";
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 0) << "the clearing ran at the end of the pass";
}

TEST(Display, PlainResultsShowTheFieldInRankOrder) {
  MainFixture f;
  InstallBasicGrids(*f.window);
  f.Show();
  SetClassColor(CurrentSession(), QStringLiteral("GT"), 0x2288DD);
  MainFixture::Feed({"$C,1,\"GT\"", "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",1",
                     "$B,7,\"Race\"", "$G,1,\"8\",3,\"00:05:00.000\"", "$G,2,\"7\",3,\"00:05:01.000\""});
  f.window->ProcessInputTimer();
  f.window->triggerUpdateDisplays();
  StringGrid* grid = f.window->SessionResultsGrid();
  const int nr = grid->ColumnByTitle(QStringLiteral("Nr"));
  ASSERT_GE(nr, 0);
  QStringList numbers;
  for (int r = 1; r < grid->RowCount(); ++r)
    if (!grid->Cells(nr, r).isEmpty()) numbers << grid->Cells(nr, r);
  EXPECT_EQ(numbers, (QStringList{"8", "7"}));
  // The class cell takes its class's colour, with a readable text colour.
  const int cls = grid->ColumnByTitle(QStringLiteral("Class"));
  ASSERT_GE(cls, 0);
  EXPECT_EQ(grid->LookOf(cls, 1).background, 0x2288DD);
  EXPECT_TRUE(f.window->DisplayTimer().isActive()) << "the single-shot timer is armed again after the pass";
}

namespace {

// The application's grids over a race of three cars in two classes, the leader in the smaller one.
void ShowThreeCars(MainFixture& f) {
  InstallResultsGrids(*f.window);
  f.Show();
  MainFixture::Feed({"$C,1,\"GT\"", "$C,2,\"P\"", "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1",
                     "$A,\"8\",\"8\",2,\"Bo\",\"Ek\",\"\",1", "$A,\"9\",\"9\",1,\"Cy\",\"Ma\",\"\",1", "$B,7,\"Race\"",
                     "$G,1,\"8\",3,\"00:05:00.000\"", "$G,2,\"7\",3,\"00:05:01.000\"",
                     "$G,3,\"9\",2,\"00:04:02.500\""});
  f.window->ProcessInputTimer();
}

}  // namespace

TEST(Display, AnIdlePassPaintsNothing) {
  MainFixture f;
  ShowThreeCars(f);
  // The passes that show the field, and whatever they leave for the event loop.
  for (int pass = 0; pass < 3; ++pass) {
    f.window->triggerUpdateDisplays();
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(
      f.window->SessionResultsGrid()->Cells(f.window->SessionResultsGrid()->ColumnByTitle(QStringLiteral("Nr")), 1),
      QStringLiteral("8"));
  // The grids and the announcements; offscreen, the window's own splitters keep asking each other
  // for layouts, which a real display does not.
  PaintCounter counter;
  for (StringGrid* grid : MainWindowGrids(*f.window)) counter.Watch(grid);
  counter.Watch(f.window->Announcements());
  for (int pass = 0; pass < 6; ++pass) {
    f.window->triggerUpdateDisplays();
    QCoreApplication::processEvents();
  }
  // The cells: the scrolling part of each view (the fixed rows and columns are views of their own).
  QList<QAbstractScrollArea*> views;
  for (StringGrid* grid : MainWindowGrids(*f.window)) views << grid << grid->findChildren<QAbstractScrollArea*>();
  views << f.window->Announcements();
  int64_t cellPaints = 0;
  for (QAbstractScrollArea* view : views) cellPaints += counter.Of(view->viewport()).Paints;
  EXPECT_EQ(cellPaints, 0) << counter.Report().toStdString();
}

TEST(Display, ATimerPassWithNothingNewLeavesTheGridsAlone) {
  MainFixture f;
  ShowThreeCars(f);
  f.window->triggerUpdateDisplays();
  int fills = 0;
  const auto fill = f.window->Grids.UpdateScoreboard;
  f.window->Grids.UpdateScoreboard = [&fills, fill] {
    ++fills;
    fill();
  };
  StringGrid* grid = f.window->SessionResultsGrid();
  const int laps = grid->ColumnByTitle(QStringLiteral("Laps"));
  ASSERT_GE(laps, 0);
  f.window->triggerUpdateDisplays();
  f.window->triggerUpdateDisplays();
  EXPECT_EQ(fills, 0) << "nothing was decoded, announced or typed";

  // An option click's own pass, a decoded packet and a click in the window each refill them.
  f.window->UpdateDisplays();
  EXPECT_EQ(fills, 1);
  MainFixture::Feed({"$G,1,\"7\",4,\"00:06:30.000\""});
  f.window->ProcessInputTimer();
  f.window->triggerUpdateDisplays();
  EXPECT_EQ(fills, 2);
  const int nr = grid->ColumnByTitle(QStringLiteral("Nr"));
  int row = 1;
  while (row < grid->RowCount() && grid->Cells(nr, row) != u"7") ++row;
  EXPECT_EQ(grid->Cells(laps, row), QStringLiteral("4")) << "car 7's fourth lap";
  f.window->triggerUpdateDisplays();
  EXPECT_EQ(fills, 2);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(laps, 1).center() - grid->viewport()->pos());
  fills = 0;
  f.window->triggerUpdateDisplays();
  EXPECT_EQ(fills, 1);
}
