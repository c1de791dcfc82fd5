#include "widgets/StringGrid.h"
#include <gtest/gtest.h>

#include "shell/BasicResults.h"
#include "shell/ShellTestSupport.h"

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
  SetClassColor(QStringLiteral("GT"), 0x2288DD);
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
