/*
 * Exercises the pass recalculation on a session built in memory. The fixture puts three timing
 * lines and hand-made cars into the global session, which the recalculation then reads. Each test
 * supplies the clock as a hook that advances a fixed step per reading, so timing results do not
 * depend on the machine.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/ModelSettings.h"
#include "shell/RecalculatePasses.h"

namespace {

class RecalculatePassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session is global, so it is cleared before and after each test to keep cars and lines
    // from leaking between them.
    ResetModelGlobals();
    for (const char* name : {"T1", "T2", "T3"}) {
      TTimeLine line;
      line.Name = QString::fromLatin1(name);
      CurrentSession().TrackData.TimeLines.Append(line);
    }
  }
  void TearDown() override { ResetModelGlobals(); }

  // A car whose lap k (from 1) crossed the three lines at the given session times.
  static void AddCar(const QString& number, const std::vector<std::vector<int64_t>>& laps) {
    TCompetitorInfo car;
    car.RegNr = car.Number = number;
    // Laps count from 1, so one extra slot is needed; slot 0 keeps its defaults.
    car.LapTimes.SetLength(int32_t(laps.size()) + 1);
    for (size_t k = 0; k < laps.size(); ++k) {
      TLapTimes& lap = car.LapTimes[int32_t(k) + 1];
      lap.Crossings.SetLength(3);
      // An inner list may hold at most three times, the length set above.
      for (size_t j = 0; j < laps[k].size(); ++j) {
        lap.Crossings[int32_t(j)].ElapsedTime = laps[k][j];
        lap.Crossings[int32_t(j)].TrackStatus = QStringLiteral("G");
      }
    }
    car.Laps = int32_t(laps.size());
    CurrentSession().LiveCompetitors.Append(car);
  }

  int64_t now_ = 0;
};

}  // namespace

TEST_F(RecalculatePassesTest, WithoutCrossingsReportsZeroIterations) {
  // A time of 0 counts as no crossing, so no pair forms.
  AddCar("7", {{0, 0, 0}});
  RecalculatePassesHooks hooks;
  hooks.nowMs = [&] { return now_ += 0; };
  const RecalculatePassesReport report = RecalculatePassesWithProgress(CurrentSession(), hooks);
  EXPECT_EQ(report.iterations, 0);
  EXPECT_EQ(report.message, "Recalculate Passes (0 iterations) took 0.000 s.");
}

// A crossing time beyond 32 bits is left out; it no longer ends the whole recalculation.
TEST_F(RecalculatePassesTest, CrossingTimesPast32BitsAreSkipped) {
  // Both large times exceed the signed limit of 2,147,483,647, though 3,000,000,000 would still
  // fit unsigned.
  AddCar("7", {{1000, 2000, 3000}, {4000, 3'000'000'000, 5'000'000'000}});
  RecalculatePassesHooks hooks;
  hooks.nowMs = [&] { return now_ += 400; };
  RecalculatePassesReport report;
  ASSERT_NO_THROW(report = RecalculatePassesWithProgress(CurrentSession(), hooks));
  EXPECT_EQ(report.iterations, 3);  // 1000-2000, 2000-3000, 3000-4000
}

// The caption is set at most once per 100 ms of the clock, whatever the number of laps.
TEST_F(RecalculatePassesTest, CaptionAtMostTenTimesASecond) {
  std::vector<std::vector<int64_t>> laps;
  for (int k = 0; k < 200; ++k) laps.push_back({k * 3000 + 1000, k * 3000 + 2000, k * 3000 + 3000});
  AddCar("7", laps);
  AddCar("12", laps);
  std::vector<QString> captions;
  RecalculatePassesHooks hooks;
  hooks.nowMs = [&] { return now_ += 7; };
  hooks.caption = [&](const QString& caption) { captions.push_back(caption); };
  const RecalculatePassesReport report = RecalculatePassesWithProgress(CurrentSession(), hooks);
  // Each car has 200 * 3 = 600 crossings, hence 599 consecutive pairs, and 1198 for both.
  EXPECT_EQ(report.iterations, 2 * (200 * 3 - 1));
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.front(), "Calculating Passes: #7 (1/2) Lap 1");
  // The extra 1 allows for the first caption, which waits for no interval.
  EXPECT_LE(int64_t(captions.size()), now_ / 100 + 1);
  EXPECT_GE(captions.size(), 2u);
  // The lap is left open because the throttle decides which one is shown last.
  EXPECT_TRUE(captions.back().startsWith("Calculating Passes: #12 (2/2) Lap ")) << captions.back().toStdString();
}
