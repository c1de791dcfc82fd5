#include <gtest/gtest.h>

#include <vector>

#include "platform/FormatSettings.h"
#include "views/core/ReplayPacer.h"

TEST(ReplayPacer, PacingTable) {
  struct Case {
    double speed;
    double elapsed;
    bool heartbeat;
    int64_t buffer;
    PaceAction action;
    bool testStops;
    bool resetMark;
    int32_t waits;
  };
  using A = PaceAction;
  const Case cases[] = {
      // From 40 the stop points are tested only after the pump period: 1 s, from 50 5 s.
      {45, 1.0, false, 0, A::NextLine, false, false, 0},
      {45, 1.001, false, 0, A::Pump, true, true, 0},
      {60, 1.5, true, 0, A::NextLine, false, false, 0},
      {60, 5.0, false, 0, A::NextLine, false, false, 0},
      {60, 5.001, false, 0, A::Pump, true, true, 0},
      // 99 shows its progress instead of pumping.
      {99, 4.0, false, 0, A::NextLine, false, false, 0},
      {99, 5.5, false, 0, A::Progress, true, true, 0},
      // Above 20 every line pumps and the mark stays.
      {30, 0.0, true, 0, A::Pump, true, false, 0},
      {20.5, 3.0, false, 40000, A::Pump, true, false, 0},
      // At 20 a heartbeat waits not, a full buffer does: (1000 - 200) / 20 / 10 = 4 waits.
      {20, 0.2, true, 100, A::Nothing, true, false, 0},
      {20, 0.2, false, 32001, A::Wait, true, true, 4},
      {20, 0.2, false, 32000, A::Nothing, true, false, 0},
      // Below 20 each heartbeat takes about (1000 - time spent) / speed ms.
      {1, 0.25, true, 0, A::Wait, true, true, 75},
      {10, 0.0, true, 0, A::Wait, true, true, 10},
      {0.5, 0.0, true, 0, A::Wait, true, true, 200},
      {1, 1.5, true, 0, A::Wait, true, true, 0},
      {1, 0.25, false, 0, A::Nothing, true, false, 0},
  };
  for (const Case& c : cases) {
    const PaceStep step = DecidePace(c.speed, c.elapsed, c.heartbeat, c.buffer);
    const std::string where = "speed " + std::to_string(c.speed) + " elapsed " + std::to_string(c.elapsed);
    EXPECT_EQ(step.action, c.action) << where;
    EXPECT_EQ(step.testStops, c.testStops) << where;
    EXPECT_EQ(step.resetMark, c.resetMark) << where;
    EXPECT_EQ(step.waits, c.waits) << where;
  }
}

TEST(ReplayPacer, ProgressCaptionCountsBlocksOf128Bytes) {
  struct Case {
    int64_t read, size;
    const char* want;
  };
  const Case cases[] = {
      {0, 0, "Replay (0/0 - 0%)"},           {128, 1280, "Replay (1/10 - 10%)"},    {129, 1280, "Replay (2/10 - 20%)"},
      {1280, 1280, "Replay (10/10 - 100%)"}, {5000, 1280, "Replay (10/10 - 100%)"}, {640, 1281, "Replay (5/11 - 45%)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplayProgressCaption(c.read, c.size), c.want) << c.read << "/" << c.size;
}

TEST(ReplayPacer, SpeedCorrectionAndCaption) {
  const ScopedDecimalSeparator separator(u'.');
  struct Case {
    double typed;
    const char* caption;
  };
  const Case cases[] = {{0, "Speed [1x]"}, {-3, "Speed [1x]"}, {2.5, "Speed [2.5x]"}, {99, "Speed [99x]"}};
  for (const Case& c : cases) EXPECT_EQ(PlaybackSpeedCaption(CorrectedPlaybackSpeed(c.typed)), c.caption) << c.typed;
}

// The pacer carries out the steps on its clock: a wait sleeps in 10 ms steps with a pump after each
// and ends the heartbeat's second; speed 99 shows its caption only after 5 s.
TEST(ReplayPacer, RunOnAnInjectedClock) {
  int64_t now = 1000;
  int pumps = 0, sleptMs = 0;
  std::vector<QString> captions;
  ReplayPacer::Hooks hooks;
  hooks.nowMs = [&] { return now; };
  hooks.processMessages = [&] { ++pumps; };
  hooks.sleep = [&](int32_t ms) {
    sleptMs += ms;
    now += ms;
  };
  hooks.progress = [&](const QString& caption) { captions.push_back(caption); };
  ReplayPacer pacer(hooks);

  now += 250;  // decoding the heartbeat took a quarter of its second
  EXPECT_TRUE(pacer.AfterLine(1, "$F,9999,\"00:10:00\"", 30, 0, 0));
  EXPECT_EQ(sleptMs, 750);
  EXPECT_EQ(pumps, 75);
  EXPECT_EQ(pacer.ElapsedSeconds(), 0.0);
  EXPECT_TRUE(pacer.AfterLine(1, "$H,1,\"7\"", 30, 0, 0));  // no heartbeat: no wait
  EXPECT_EQ(sleptMs, 750);

  pumps = 0;
  pacer.Mark();
  now += 3000;
  EXPECT_FALSE(pacer.AfterLine(99, "$F", 0, 256, 1280));
  EXPECT_TRUE(captions.empty());
  now += 2500;
  EXPECT_TRUE(pacer.AfterLine(99, "$F", 0, 256, 1280));
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0], "Replay (2/10 - 20%)");
  EXPECT_EQ(pumps, 0);
  EXPECT_EQ(pacer.ElapsedSeconds(), 0.0);
}

// A fast replay drains the bursts the headless tool drains, however long it runs: a fast speed
// past its pump period (the 99's progress steps, the 40's pumps) keeps them, a slow one drains each line.
TEST(ReplayPacer, BurstsEndAtANewRunAndAtTheirSizeAtEveryFastSpeed) {
  struct Case {
    double speed;
    const char* line;
    int32_t linesInBurst;
    bool goOn;
  };
  const Case cases[] = {
      {99, "$F,9999,\"00:10:00\"", 10, true},
      {99, "##2025-06-14 18:00:00.125", 10, true},
      {99, "$B,12,\"Race\"", 10, false},
      {99, "$G,3,\"7\",12", kReplayLinesPerDrain - 1, true},
      {99, "$G,3,\"7\",12", kReplayLinesPerDrain, false},
      {45, "$G,3,\"7\",12", 1, true},
      {30, "$G,3,\"7\",12", 1, true},
      {20, "$G,3,\"7\",12", 1, false},
      {1, "$F,9999,\"00:10:00\"", 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ContinueReplayBurst(c.speed, c.line, c.linesInBurst), c.goOn) << c.speed << " " << c.line;
}
