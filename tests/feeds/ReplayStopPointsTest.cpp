#include <gtest/gtest.h>

#include "model/Session.h"
#include "feeds/ReplayStopPoints.h"

TEST(ReplayStopPoints, AnswersChangeOnlyTheirOwnStopPoint) {
  struct Case {
    const char* answer;
    StopPointForm form;
    int32_t lap, elapsed, tod;
    const char* flag;
  };
  using F = StopPointForm;
  // Every case starts from lap 3, 0:10:00, TOD=9:00:00 and "K" armed.
  const Case cases[] = {
      {"12", F::Lap, 12, 600, 32400, "K"},
      {" 12 ", F::Lap, 12, 600, 32400, "K"},
      {"g", F::Lap, -1, 600, 32400, "K"},  // not a capital flag letter, and no lap number
      {"", F::Lap, -1, 600, 32400, "K"},
      {"Y", F::Flag, 3, 600, 32400, "Y"},
      {"YELLOW", F::Flag, 3, 600, 32400, "YELLOW"},
      {"Green flag", F::Flag, 3, 600, 32400, "Green flag"},
      {"TOD=14:05:00", F::TimeOfDay, 3, 600, 50700, "K"},
      {"TOD= 14:05:00.6", F::TimeOfDay, 3, 600, 50701, "K"},
      {"TOD=soon", F::TimeOfDay, 3, 600, -1, "K"},
      {"TOD=0:00:00", F::TimeOfDay, 3, 600, 0, "K"},
      {"1:30:00", F::ElapsedTime, 3, 5400, 32400, "K"},
      {"1:xx", F::ElapsedTime, 3, -1, 32400, "K"},
  };
  for (const Case& c : cases) {
    ReplayStopPoints stops{3, 600, 32400, QStringLiteral("K")};
    EXPECT_EQ(SetStopPointFromText(stops, QString::fromUtf8(c.answer)), c.form) << c.answer;
    EXPECT_EQ(stops.StopLap, c.lap) << c.answer;
    EXPECT_EQ(stops.StopElapsedTime, c.elapsed) << c.answer;
    EXPECT_EQ(stops.StopTimeOfDay, c.tod) << c.answer;
    EXPECT_EQ(stops.StopFlag, c.flag) << c.answer;
  }
}

TEST(ReplayStopPoints, DefaultTextIsTheLastSetInOrder) {
  ReplayStopPoints stops;
  EXPECT_EQ(StopPointDefaultText(stops), "");
  stops.StopLap = 5;
  EXPECT_EQ(StopPointDefaultText(stops), "5");
  stops.StopElapsedTime = 3600;
  EXPECT_EQ(StopPointDefaultText(stops), "1:00:00");
  stops.StopTimeOfDay = 600;
  EXPECT_EQ(StopPointDefaultText(stops), "TOD=0:10:00");
  stops.StopFlag = QStringLiteral("Y");
  EXPECT_EQ(StopPointDefaultText(stops), "Y");
}

// A cancelled prompt reads its default text as the answer: the stop shown must stay the same stop.
TEST(ReplayStopPoints, DefaultTextReadsBackAsTheSameStop) {
  const ReplayStopPoints cases[] = {
      {7, -1, -1, {}}, {-1, 11, -1, {}}, {-1, 100, -1, {}},   {-1, 90061, -1, {}},
      {-1, 0, -1, {}}, {-1, -1, 50, {}}, {-1, -1, 50702, {}}, {-1, -1, -1, QStringLiteral("K")},
  };
  for (const ReplayStopPoints& armed : cases) {
    const QString text = StopPointDefaultText(armed);
    ReplayStopPoints again;
    SetStopPointFromText(again, text);
    EXPECT_EQ(again.StopLap, armed.StopLap) << text.toStdString();
    EXPECT_EQ(again.StopElapsedTime, armed.StopElapsedTime) << text.toStdString();
    EXPECT_EQ(again.StopTimeOfDay, armed.StopTimeOfDay) << text.toStdString();
    EXPECT_EQ(again.StopFlag, armed.StopFlag) << text.toStdString();
  }
  // Past a day the hours go on: a 24-hour race's overtime.
  EXPECT_EQ(StopPointDefaultText({-1, 90061, -1, {}}), "25:01:01");
}

TEST(ReplayStopPoints, FlagMatching) {
  struct Case {
    const char* stop;
    const char* status;
    bool fires;
  };
  const Case cases[] = {
      {"Y", "YELLOW", true},      {"Y", "yellow", true}, {"Y", "Y", true}, {"YELLOW", "Y", false},
      {"YELLOW", "yellow", true}, {"Y", "GREEN", false}, {"G", "", false}, {"", "G", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StopFlagMatches(QString::fromUtf8(c.stop), QString::fromUtf8(c.status)), c.fires)
        << c.stop << " against " << c.status;
}

TEST(ReplayStopPoints, EachFiresOnceWithItsMessage) {
  TSessionInfo session;
  session.TimeScale = 10;

  // A stop lap fires on that lap only: 11 then 13 passes it by.
  ReplayStopPoints stops;
  stops.StopLap = 12;
  for (int32_t lap : {11, 13}) {
    session.LeaderLap = lap;
    EXPECT_TRUE(TestReplayStopPoints(stops, session, 0).isEmpty()) << lap;
  }
  EXPECT_EQ(stops.StopLap, 12);

  // The time of day is compared in ms x the session's time scale: 50 700 s x 1000 x 10.
  ASSERT_EQ(SetStopPointFromText(stops, QStringLiteral("TOD=14:05:00")), StopPointForm::TimeOfDay);
  session.TimeOfDay = int64_t(50700) * 1000 * 10 - 1;
  EXPECT_TRUE(TestReplayStopPoints(stops, session, 0).isEmpty());
  session.TimeOfDay += 1;
  EXPECT_EQ(TestReplayStopPoints(stops, session, 1500), QStringList{"Replay paused at 14:05:00. 0:00:01.500."});
  EXPECT_EQ(stops.StopTimeOfDay, -1);

  // Several armed at once fire after the same line, in order, and then never again.
  stops.StopElapsedTime = 100;
  stops.StopFlag = QStringLiteral("Y");
  session.LeaderLap = 12;
  session.ElapsedTime = 100.5;
  session.FlagStatus = QStringLiteral("Yellow");
  const QStringList want = {"Replay paused on Lap 12. 1:02:03.004.", "Replay paused at 0:01:40. 1:02:03.004.",
                            "Replay paused at Flag=Y. 1:02:03.004."};
  EXPECT_EQ(TestReplayStopPoints(stops, session, 3723004), want);
  EXPECT_FALSE(stops.AnyArmed());
  EXPECT_TRUE(TestReplayStopPoints(stops, session, 0).isEmpty());
}

TEST(ReplayStopPoints, JumpToSearchesItsPointAfresh) {
  struct Case {
    const char* answer;
    int64_t tod;
    double elapsed;
    const char* flag;
  };
  const Case cases[] = {
      {"TOD=15:00:00", 0, 700, "G"}, {"0:20:00", 99, 0, "G"},
      {"0:xx", 99, 0, "G"},  // not a time, the session time is cleared all the same
      {"G", 99, 700, "U"},           {"7", 99, 700, "G"},
  };
  for (const Case& c : cases) {
    TSessionInfo live;
    live.TimeOfDay = 99;
    live.ElapsedTime = 700;
    live.FlagStatus = QStringLiteral("G");
    ReplayStopPoints stops;
    SetJumpPointFromText(stops, QString::fromUtf8(c.answer), live);
    EXPECT_EQ(live.TimeOfDay, c.tod) << c.answer;
    EXPECT_EQ(live.ElapsedTime, c.elapsed) << c.answer;
    EXPECT_EQ(live.FlagStatus, c.flag) << c.answer;
  }
  EXPECT_EQ(JumpPointNotFoundText(61000), "Jump To Point not found. 0:01:01.000.");
}

// A log opened after another session: its lap, session time and time of day are that session's until
// the log's own lines move them, so a stop point already passed by them waits for the log.
TEST(ReplayStopPoints, ValuesLeftFromTheSessionBeforeTheLogDoNotStopIt) {
  TSessionInfo session;
  session.TimeScale = 10;
  session.LeaderLap = 20;
  session.ElapsedTime = 7200;
  session.TimeOfDay = int64_t(15 * 3600) * 1000 * 10;
  ReplayStopPoints stops;
  StartReplayLog(stops, session);
  SetStopPointFromText(stops, QStringLiteral("20"));
  SetStopPointFromText(stops, QStringLiteral("TOD=9:00:00"));
  SetStopPointFromText(stops, QStringLiteral("1:00:00"));
  EXPECT_TRUE(TestReplayStopPoints(stops, session, 0).isEmpty()) << "nothing of the log played yet";

  // The log begins before each point: nothing fires, the points stay armed.
  session.LeaderLap = 1;
  session.ElapsedTime = 26;
  session.TimeOfDay = int64_t(8 * 3600) * 1000 * 10;
  EXPECT_TRUE(TestReplayStopPoints(stops, session, 0).isEmpty());
  EXPECT_EQ(stops.StopLap, 20);
  EXPECT_EQ(stops.StopTimeOfDay, 32400);

  // ... and each fires when the log reaches it.
  session.LeaderLap = 20;
  EXPECT_EQ(TestReplayStopPoints(stops, session, 0), QStringList{"Replay paused on Lap 20. 0:00:00.000."});
  session.ElapsedTime = 3600;
  session.TimeOfDay = int64_t(9 * 3600) * 1000 * 10;
  const QStringList both = {"Replay paused at 1:00:00. 0:00:00.000.", "Replay paused at 9:00:00. 0:00:00.000."};
  EXPECT_EQ(TestReplayStopPoints(stops, session, 0), both);
  EXPECT_FALSE(stops.AnyArmed());

  // Jump To searches its lap afresh from where the session stands.
  ReplayStopPoints jump;
  StartReplayLog(jump, session);
  SetJumpPointFromText(jump, QStringLiteral("20"), session);
  EXPECT_EQ(TestReplayStopPoints(jump, session, 0), QStringList{"Replay paused on Lap 20. 0:00:00.000."});
}
