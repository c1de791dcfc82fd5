// Whole runs through the live sections and fastest splits grids: a generated one-hour race and the
// Sebring capture, which has no track definition.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/TestSupport.h"
#include "grids/cells/GridOptions.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "grids/cells/FastestSplits.h"
#include "grids/cells/LiveSectionColumns.h"
#include "grids/cells/LiveSectionRows.h"
#include "model/ClassRanks.h"
#include "model/GridSettings.h"
#include "model/Ranking.h"
#include "model/Registry.h"

namespace {
// What the tests read after the pass. The LiveSectionsGrid itself is local to FillAfterReplay, so
// the tables, marks and caption live here and outlast it.
struct Grids {
  CellTable live{20, 1};
  CellTable fastest{20, 8};
  LiveSectionMarks marks;
  QString caption;
};

// One display pass after the replay, sections and deltas of every car shown.
void FillAfterReplay(Grids& g, const QString& teamCar) {
  // The display is pointed at the replayed field first; the ranks that follow are worked out for
  // the display.
  PointDisplayAtLive(CurrentSession());
  ComputeDisplayRanks(CurrentSession());
  UpdateClassRank(CurrentSession());
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  CurrentSettings().LiveSectionDigits = 3;
  // An empty number leaves the team car setting as it is. Otherwise the stored car record is reset
  // too, so nothing of an earlier team car is left for the splits grid.
  if (!teamCar.isEmpty()) {
    CurrentSettings().MainOptions.TeamCars = teamCar;
    CurrentSession().TeamCarInfo = TCompetitorInfo();
  }
  LiveSectionsOptions options = LiveSectionsGridOptions(CurrentSettings().MainOptions);
  options.HideDeltas = false;
  // At the end of a replay many section times are old. With clearing on, their cells could be
  // blank and the check for a filled S01 in each row would fail.
  options.ClearSectionsOnNewLap = false;
  options.ExcludeOtherClasses = false;
  const auto width = [](const QString& text) { return 7 * static_cast<int>(text.size()); };
  SetupLiveSectionColumns(CurrentSession(), g.live, options, true);
  SizeLiveSectionColumns(CurrentSession(), g.live, options, ColumnSender::Application, width, 16);
  // Takes the live grid as an input, so that grid must have its titles and widths before this
  // call.
  LayoutFastestSplitsGrid(CurrentSession(), g.fastest, g.live, options);
  LiveSectionsGrid grid(CurrentSession(), g.live, g.marks);
  grid.Options = options;
  grid.SetCaption = [&g](const QString& text) { g.caption = text; };
  // The fastest splits are filled from inside the refresh through this callback, so it must be set
  // before RefreshLiveSections. It holds its own copy of the options as they stand here.
  grid.UpdateFastestSplits = [&g, options] { updateFastestSplits(CurrentSession(), g.fastest, g.live, options); };
  grid.RefreshLiveSections();
}
}  // namespace

TEST(LiveSectionsReplay, GeneratedRaceFillsBothGrids) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  RaceOptions options;
  options.Cars = 20;
  options.Hours = 1;
  InputDrain& drain = f.Drain();
  ReplayRawLog(RaceLog(options), f.decoder, drain);
  Grids g;
  // Guards the read of index 3 below: a failed ASSERT ends the test before the access.
  ASSERT_GT(CurrentSession().LiveCompetitors.Length(), 3);
  const QString team = CurrentSession().LiveCompetitors[3].RegNr;
  FillAfterReplay(g, team);
  EXPECT_TRUE(g.caption.isEmpty()) << g.caption.toStdString();
  const int nr = g.live.ColumnByTitle(QStringLiteral("Nr"));
  const int s1 = g.live.ColumnByTitle(QStringLiteral("S01"));
  const int d1 = g.live.ColumnByTitle(QStringLiteral("DS01"));
  // A title that is not found gives a negative column, which must not reach the cell reads in the
  // loop.
  ASSERT_GE(s1, 0);
  ASSERT_GE(d1, 0);
  int rows = 0;
  for (int row = 1; row < g.live.RowCount(); ++row) {
    // The safety car is listed too, stationed without laps.
    if (g.live.Cell(nr, row).isEmpty() || g.live.Cell(nr, row) == u"SC") continue;
    // Counts the cars without the safety car, so the total has to equal the 20 cars asked of the
    // generator.
    ++rows;
    EXPECT_FALSE(g.live.Cell(s1, row).isEmpty()) << g.live.Row(row).join(u',').toStdString();
  }
  EXPECT_EQ(rows, 20);
  // The fastest splits: the optimal reference, the team car against it and its ranks.
  const int fnr = g.fastest.ColumnByTitle(QStringLiteral("Nr"));
  const int fs1 = g.fastest.ColumnByTitle(QStringLiteral("S01"));
  EXPECT_FALSE(g.fastest.Cell(fs1, 1).isEmpty());
  // Row 1 holds the optimal reference, row 2 the team car, and row 3 the ranks of that car.
  EXPECT_EQ(g.fastest.Cell(fnr, 2), team);
  EXPECT_FALSE(g.fastest.Cell(fs1, 3).isEmpty()) << "its rank in the section";
  EXPECT_FALSE(g.fastest.Cell(fs1, 4).isEmpty());
}

TEST(LiveSectionsReplay, SebringWithoutTrackDefinitionListsTheCarsAndTheBestLap) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain& drain = f.Drain();
  // cleanPath folds the "..", so the folder golden is looked up beside the data folder.
  const QString folder = QDir::cleanPath(testsupport::DataDir() + QStringLiteral("/../golden/sebring-2009"));
  ReplayRawLogFile(folder + QStringLiteral("/input.log"), f.decoder, drain);
  Grids g;
  FillAfterReplay(g, QString());
  EXPECT_TRUE(g.caption.isEmpty());
  const int nr = g.live.ColumnByTitle(QStringLiteral("Nr"));
  ASSERT_GE(nr, 0);
  int rows = 0;
  // Adds 1 for each row with a car number. A safety car would count here too, so the test asks for
  // more than 10 rows and not for an exact number.
  for (int row = 1; row < g.live.RowCount(); ++row) rows += !g.live.Cell(nr, row).isEmpty();
  EXPECT_GT(rows, 10);
  // The best lap row names the fastest car although no section is known.
  const int fnr = g.fastest.ColumnByTitle(QStringLiteral("Nr"));
  ASSERT_GE(fnr, 0);
  // Row 4 is the best lap row. It is filled through the callback of the refresh, so this also
  // shows that the refresh reaches the splits grid when the track has no sections.
  EXPECT_FALSE(g.fastest.Cell(fnr, 4).isEmpty());
}
