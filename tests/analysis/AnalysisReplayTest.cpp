// The analyses over whole sessions fed through the decoder: a generated endurance race and the
// Sebring capture.

#include <gtest/gtest.h>

#include "AnalysisFixture.h"
#include "analysis/core/BestLapAnalysis.h"
#include "analysis/core/SplitAnalysis.h"
#include "analysis/core/TrapSpeeds.h"
#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "model/DisplaySource.h"
#include "model/ModelSettings.h"
#include "model/Ranking.h"
#include "model/Registry.h"

using namespace analysistest;

namespace {

// Feeds a whole log through the decoder into the current session, then runs the analyses on the
// result. The model globals are reset before the filters are created and again after they are
// released, so no test starts from another's session.
class AnalysisReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSettings().MainOptions.ShowMinutes = false;  // the expected times are written in seconds
    CurrentSettings().ReportDigits = 3;
    decoder.CreateFilters();
  }
  void TearDown() override {
    decoder.ReleaseFilters();
    ResetModelGlobals();
  }
  // Returns void because gtest's ASSERT macros need a function without a return value.
  void Replay(const QByteArray& log) {
    InputDrain drain(decoder);
    ASSERT_GT(ReplayRawLog(log, decoder, drain).Packets, 0);
    // Decoding fills the live side of the session while the tests compare with the display side,
    // so both parts are copied first and the ranks computed last, from this replay's data.
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
    ComputeDisplayRanks(CurrentSession());
  }
  TRMON decoder{CurrentSession()};
  CellTable grid;
};

TEST_F(AnalysisReplayTest, GeneratedRaceTheoreticalLapsAndTrapSpeedsFollowTheModel) {
  RaceOptions options;
  options.Cars = 12;
  options.Classes = 3;
  options.Hours = 24.0;
  options.Seed = 3;
  Replay(RaceLog(options));
  SplitAnalysis splits{CurrentSession()};
  splits.options.showAll = true;
  splits.options.excludeOtherClasses = false;
  splits.Refresh(true, grid, TextWidth);
  // Counts the cars that have a best time, so the test cannot pass on rows where both sides are 0.
  int checked = 0;
  for (const SplitRow& row : splits.Rows()) {
    const int car = GetCompetitorIndex(CurrentSession(), row.no, -1, false);
    ASSERT_GE(car, 0);
    EXPECT_EQ(*row.lapTime, CurrentSession().DisplayCompetitors[car].BestSections.LapTime) << row.no.toStdString();
    checked += CurrentSession().DisplayCompetitors[car].BestSections.LapTime > 0;
  }
  EXPECT_GT(checked, 0);
  ASSERT_GT(CurrentSession().TrackData.SpeedTraps.Length(), 0);
  TrapSpeedAnalysis traps{CurrentSession()};
  traps.options.showAll = true;
  traps.options.excludeOtherClasses = false;
  traps.Refresh(true, grid, TextWidth);
  ASSERT_FALSE(traps.Groups().empty());
  const TrapGroup& trap = traps.Groups().front();
  const int col = grid.ColumnByTitle(trap.name);
  ASSERT_GT(col, 0);
  for (int r = 1; r < grid.RowCount(); ++r) {
    const int car = GetCompetitorIndex(CurrentSession(), grid.Cell(2, r), -1, false);
    const int64_t t = CurrentSession().DisplayCompetitors[car].BestSections.SectionTimes[trap.section].SectionTime;
    // A car without a trap time has no speed to compare, and the formula below would divide by
    // zero.
    if (t <= 0) continue;
    // Length over time, brought to an hour of 3600000 ms; the scale turns the stored ticks back
    // into milliseconds. A length of 0.1 in 2.000 s at scale 10 is 0.1 / 20000 * 3600000 * 10 =
    // 180.000.
    EXPECT_EQ(grid.Cell(col, r),
              Fixed7(trap.length / t * 3600000.0 * TimeScaleOf(CurrentSession().LiveSessionInfo), 3));
  }
}

TEST_F(AnalysisReplayTest, SebringBestLaps) {
  Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4_run32.txt"))));
  BestLapAnalysis bestLaps{CurrentSession()};
  bestLaps.options.showAll = true;
  bestLaps.Refresh(true, grid, TextWidth);
  int row = -1;
  // The row is looked up by car number in column 2, since its place depends on the order of the
  // best laps.
  for (int r = 1; r < grid.RowCount(); ++r)
    if (grid.Cell(2, r).trimmed() == u"66") row = r;
  ASSERT_GT(row, 0);
  // Plain seconds, as SetUp turned ShowMinutes off.
  EXPECT_EQ(grid.Cell(5, row), "104.811");
  EXPECT_EQ(grid.Cell(grid.ColumnByTitle("FL"), row), "19");
}

}  // namespace
