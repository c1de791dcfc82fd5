/*
 * Runs two corrections over the stint list of one car at time scale 1, where model times are plain
 * milliseconds. Each test fills the list, calls a correction that changes it in place and returns
 * a count, then reads the list back as text.
 */
#include <gtest/gtest.h>

#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "reports/core/StintCorrections.h"

namespace {

constexpr int32_t kHour = 3600000;

class StintCorrectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveCompetitors.SetLength(1);
    CurrentSession().LiveCompetitors[0].RegNr = QStringLiteral("45");
    CompetitorTableChanged(CurrentSession());
  }
  void TearDown() override { ResetModelGlobals(); }
  void Stints(std::vector<std::tuple<int32_t, int32_t, const char*>> spans) {
    DynArray<TStint>& stints = CurrentSession().LiveCompetitors[0].Stints;
    stints.SetLength(int32_t(spans.size()));
    for (size_t i = 0; i < spans.size(); ++i) {
      stints[int32_t(i)].StartTime = std::get<0>(spans[i]);
      stints[int32_t(i)].EndTime = std::get<1>(spans[i]);
      stints[int32_t(i)].DriverName = QString::fromLatin1(std::get<2>(spans[i]));
      // End laps of 10, 20, 30 mark the stint a value came from, so a joined stint shows whose end
      // it took.
      stints[int32_t(i)].EndLap = int32_t(i + 1) * 10;
    }
  }
  QStringList Spans() const {
    QStringList spans;
    const DynArray<TStint>& stints = CurrentSession().LiveCompetitors[0].Stints;
    for (int32_t i = 0; i < stints.Length(); ++i)
      spans << QStringLiteral("%1-%2 %3 %4")
                   .arg(stints[i].StartTime)
                   .arg(stints[i].EndTime)
                   .arg(stints[i].DriverName)
                   .arg(stints[i].EndLap);
    return spans;
  }
};

TEST_F(StintCorrectionsTest, BackToBackStintsJoinInAChainButOneMillisecondApartDoNot) {
  Stints({{0, kHour, "A"}, {kHour, 2 * kHour, "B"}, {2 * kHour, 3 * kHour, "C"}, {3 * kHour + 1, 4 * kHour, "D"}});
  // A, B and C touch exactly, so two joins leave one stint with A's start and C's driver and end
  // lap. D begins 1 ms after C ends and stays apart.
  EXPECT_EQ(CleanDuplicateStints(CurrentSession()), 2);
  EXPECT_EQ(Spans(), (QStringList{"0-10800000 C 30", "10800001-14400000 D 40"}));
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Stints[0].DriveTime, 3 * kHour);
  EXPECT_EQ(CleanDuplicateStints(CurrentSession()), 0);
}

TEST_F(StintCorrectionsTest, RedTimeCutsOnlyStintsRunningAcrossIt) {
  Stints({{2000000, 3000000, "A"}, {3000000, 4000000, "B"}, {3700000, 4000000, "C"}, {4000000, 0, "D"}});
  // The red time 3600000 lies inside B alone, which now ends there and drives 3600000 - 3000000 =
  // 600000. C and the running D (end 0) start later.
  EXPECT_EQ(ExcludeRedTimes(CurrentSession(), 3600000), 1);
  EXPECT_EQ(Spans(),
            (QStringList{"2000000-3000000 A 10", "3000000-3600000 B 20", "3700000-4000000 C 30", "4000000-0 D 40"}));
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Stints[1].DriveTime, 600000);
  EXPECT_EQ(ExcludeRedTimes(CurrentSession(), 0), 0);  // no red time: nothing is cut
}

}  // namespace
