// Each option the main window saves reaches the grids through one function per grid: moved off its
// start value, it moves what a grid reads. A member added to an option struct and forgotten in its
// function keeps its start value and fails here, as does an option read as a constant.

#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "grids/cells/GridOptions.h"
#include "model/DisplayOptions.h"
#include "model/ModelSettings.h"
#include "model/Session.h"

namespace {

// Every grid's options of one set of main options.
struct GridsRead {
  explicit GridsRead(const DisplayOptions& d)
      : results(ResultsGridOptions(d)),
        colours(GridColourOptions(d)),
        live(LiveSectionsGridOptions(d)),
        splits(FastestSplitsGridOptions(d, CurrentSession())),
        status(SessionStatusGridInputs(d)) {}
  bool operator==(const GridsRead&) const = default;
  ResultsOptions results;
  ColourOptions colours;
  LiveSectionsOptions live;
  FastestSplitsOptions splits;
  SessionStatusInputs status;
};

}  // namespace

TEST(GridOptions, EverySavedOptionTheGridsReadMovesTheirOptions) {
  ResetModelGlobals();
  // The marks the four grids and the status panel read, by their saved names.
  const std::set<std::string> read = {"mnuResultsShowAsSpeed",
                                      "mnuFullName",
                                      "mnuIncludeTowCar",
                                      "mnuSortbyQRank",
                                      "mnuSortByQRankPlus",
                                      "mnuSortByNTR",
                                      "mnuSortScoreboard",
                                      "mnuLiveGapOnTrack",
                                      "mnuLTR_BestLap",
                                      "mnuLTR_LastLap",
                                      "mnuLTR_P1AverageLap",
                                      "mnuLTR_P1BestLap",
                                      "mnuLTR_P1LastLap",
                                      "mnuShadeRows",
                                      "mnuCarColorRows",
                                      "mnuGridborders",
                                      "mnuHeatMap",
                                      "mnuVsBS",
                                      "mnuVsBL",
                                      "mnuVsP1",
                                      "mnuVsCarBestSplits",
                                      "mnuvsCarBestLap",
                                      "mnuvsOptimal",
                                      "mnuvsP1Optimal",
                                      "mnuDeltaPercentage",
                                      "mnuSnTn",
                                      "mnuIn",
                                      "mnuLn",
                                      "mnuPn",
                                      "mnuSpeedSections",
                                      "mnuCustomSections",
                                      "mnuBasicFieldsOnly",
                                      "mnuResetonNewSession",
                                      "mnuAllAsSpeed",
                                      "mnuHideDeltas",
                                      "mnuOnlyDeltas",
                                      "mnuShowAllLiveSections",
                                      "mnuLiveSectionsExcludeOtherClasses",
                                      "mnuLiveSectionsByTrackPosition",
                                      "mnuLiveSectionsbyProjRank",
                                      "mnuUseProjTimeForP1",
                                      "mnuIncludeProjTimes",
                                      "mnuClearSectionsonNewLap",
                                      "mnuHideSections",
                                      "mnuShowLoss",
                                      "mnuFLTAsPercentage",
                                      "mnuHideFastestSplits",
                                      "mnuHideTeamCar",
                                      "mnuHideDeltaRank",
                                      "mnuHideLiveTeam",
                                      "mnuQualifyingOval",
                                      "mnuQualifyingRoad",
                                      "mnuUseSystemClock",
                                      "mnuSessionTime",
                                      "mnuTimedRace",
                                      "mnuTimeDistanceRace"};
  // The lap-time-remaining modes are a radio group: a mode checked unchecks the others. "Average
  // Lap" heads it, so that unchecked alone the group still reads as it.
  using O = DisplayOptions;
  bool O::*const ltr[] = {&O::LtrAverageLap,   &O::LtrBestLap,   &O::LtrLastLap,
                          &O::LtrP1AverageLap, &O::LtrP1BestLap, &O::LtrP1LastLap};
  const DisplayOptions start;
  const GridsRead atStart(start);
  std::set<std::string> seen;
  for (const DisplayOptionItem& row : DisplayOptionItems()) {
    DisplayOptions moved;
    if (std::find(std::begin(ltr), std::end(ltr), row.Member) != std::end(ltr))
      for (bool O::*mode : ltr) moved.*mode = false;
    moved.*row.Member = !(start.*row.Member);
    const bool grids = read.count(row.Item) > 0;
    EXPECT_EQ(!(GridsRead(moved) == atStart), grids) << row.Item << (grids ? " is not read" : " is read");
    seen.insert(row.Item);
  }
  for (const std::string& item : read) EXPECT_TRUE(seen.count(item)) << item << " is no saved option";

  // The two numbers beside the marks, and the team-car list.
  DisplayOptions moved;
  moved.QRankLap = 3;
  moved.LTRThreshold = 0.25;
  moved.TeamCars = QStringLiteral("7");
  const GridsRead numbers(moved);
  EXPECT_EQ(numbers.results.QRankLap, 3);
  EXPECT_DOUBLE_EQ(numbers.results.LTRThreshold, 0.25);
  EXPECT_FALSE(numbers.splits.teamCarsEmpty);
  EXPECT_EQ(atStart.results.QRankLap, -1);
  EXPECT_DOUBLE_EQ(atStart.results.LTRThreshold, 0.1);
  EXPECT_TRUE(atStart.splits.teamCarsEmpty);
}
