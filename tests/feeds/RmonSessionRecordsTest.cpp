#include <gtest/gtest.h>

#include <QFile>

#include <vector>

#include "feeds/RmonTestSupport.h"
#include "feeds/RunDescription.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"

using rmontest::Count;
using rmontest::DecoderFixture;

namespace {

// Run 32 with car 21 of class LMGT2; each car of the session a new run hands over goes into ended
// as "number/class".
void StartRun32WithCar21(DecoderFixture& f, QStringList& ended) {
  f.decoder.BeforeNewRun = [&ended] {
    for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) ended << car.RegNr + u'/' + car.ClassName;
  };
  f.Feed("$B,32,\"Test Session 4\"");
  f.Feed("$C,1,\"LMGT2\"");
  f.Feed("$A,\"21\",\"21\",8852130,\"\",\"Ian James\",\"Panoz\",1");
}

}  // namespace

TEST(RmonSessionRecords, RunClassificationTable) {
  struct Case {
    const char* description;
    const char* runName;
    int32_t runNr;
    const char* series;
  };
  const Case cases[] = {
      {"Practice 2", "Practice", 2, "Series"},
      {"Qualifying", "Qualifying", 1, "Series"},
      {"Race", "Race", 1, "Series"},
      {"Friday WARM-UP 3", "Warmup", 3, "Series"},
      {"Saturday Warmup", "Warmup", 1, "Series"},
      {"Session Q2", "Qualifying", 2, "Series"},
      {"Recon R", "Race", 1, "Series"},
      {"Track RECON", "Unknown", 1, "Series"},
      {"Session q2", "Test", 2, "Series"},
      {"ALMS Test Session 4", "Test", 1, "ALMS"},
      {"Rolex Series Practice 1", "Practice", 1, "ROLEX SERIES"},
      {"CTSCC Qual 3", "Qualifying", 3, "CTSCC"},
      {"Practice then RACE", "Race", 1, "Series"},  // a later word wins
  };
  for (const Case& c : cases) {
    const RunDescription run = ClassifyRunDescription(QString::fromLatin1(c.description));
    EXPECT_EQ(run.RunName, c.runName) << c.description;
    EXPECT_EQ(run.RunNr, c.runNr) << c.description;
    EXPECT_EQ(run.Series, c.series) << c.description;
  }
}

TEST(RmonSessionRecords, RunDescriptionSetsTheSession) {
  DecoderFixture f;
  f.Feed("$B,5,\"Friday WARM-UP 3\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Warmup");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "W");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunNr, 3);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, "RMON");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FeedRunNr, 5);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.EventName, "Friday WARM-UP 3");
  EXPECT_EQ(f.decoder.RunNr, 5);
  EXPECT_EQ(f.decoder.LastRunPacket, "$B,5,\"Friday WARM-UP 3\"\r\n");

  // With "Lap Rank" on every run is a race.
  f.decoder.SetFilter(kFilterLapRank, true);
  f.Feed("$B,6,\"Practice 2\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Practice");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");
}

TEST(RmonSessionRecords, NewRunClearsButRepeatsAndRun95DoNot) {
  DecoderFixture f;
  f.Feed("$B,3,\"Practice 1\"");
  f.Feed("$A,\"7\",\"7\",123,\"Ann\",\"Lee\",\"\",1");
  CurrentSession().LiveSessionInfo.SessionCode = "XXXX";
  f.Feed("$B,3,\"Practice 1\"");  // the same line again: only the session code
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, "RMON");
  f.Feed("$B,95,\"Practice 1 again\"");
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1) << "run 95 never clears";
  f.Feed("$B,4,\"Qualifying\"");
  EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());
  EXPECT_EQ(CurrentSession().RankOrder.Length(), 1);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Qualifying");
}

// A new run number clears the model for the next session: the session that ended is handed over
// as it stood before (the program saves it then); run 95 and a repeat hand over nothing.
TEST(RmonSessionRecords, ANewRunHandsOverTheSessionThatEndedBeforeItIsCleared) {
  DecoderFixture f;
  QStringList ended;
  StartRun32WithCar21(f, ended);
  f.Feed("$B,95,\"Test Session 4\"");
  f.Feed("$A,\"40\",\"40\",9367020,\"\",\"David Robertson\",\"Doran\",1");
  f.Feed("$B,95,\"Test Session 4\"");
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  EXPECT_TRUE(ended.isEmpty());
  EXPECT_EQ(f.decoder.NewRuns, 0);
  f.Feed("$I,\"10:03:08\",\"27 Jan 09\"");
  f.Feed("$B,33,\"Lites Race\"");
  EXPECT_EQ(ended, QStringList({"21/LMGT2", "40/LMGT2"}));
  EXPECT_TRUE(CurrentSession().LiveCompetitors.IsEmpty());
  EXPECT_EQ(f.decoder.NewRuns, 1);
  f.Feed("$C,1,\"L1\"");
  f.Feed("$A,\"21\",\"21\",7072950,\"Charlie\",\"Shears\",\"\",1");
  f.Feed("$B,33,\"Lites Race\"");  // sent again: the same session
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  EXPECT_EQ(f.Car("21").ClassName, "L1");
  EXPECT_EQ(f.decoder.NewRuns, 1);
}

// Run 95 goes on with the session it follows, but after the timing system reset ($I) under or after
// the chequered flag a run record with the next group's field is a new session, and the one that
// ended is handed over.
TEST(RmonSessionRecords, Run95AfterAResetThatFollowedTheFinishStartsTheNextSession) {
  const char* const green = "$F,9999,\"00:00:00\",\"10:01:44\",\"02:01:45\",\"Green \"";
  const char* const finish = "$F,9999,\"00:00:00\",\"10:01:45\",\"02:01:46\",\"Finish\"";
  const char* const cold = "$F,9999,\"00:00:00\",\"10:02:09\",\"00:00:00\",\"      \"";
  const char* const reset = "$I,\"10:03:08\",\"27 Jan 09\"";
  const char* const run95 = "$B,95,\"Test Session 4\"";
  struct Case {
    const char* what;
    // After the session's records, before the run record (run 95 while the session runs is sent
    // again with its entries).
    std::vector<const char*> between;
    const char* run;
    bool newSession;
  };
  const Case cases[] = {
      {"reset under the chequered flag", {run95, finish, reset}, run95, true},
      {"reset once the session went cold after the flag", {run95, finish, cold, reset}, run95, true},
      {"run 95 sent again after the flag, no reset", {run95, finish, cold}, run95, false},
      {"reset under green", {run95, reset}, run95, false},
      // Under the run's own number and name, but with a car and a class the finished run did not have.
      {"the run's own number again after the reset, another field",
       {finish, cold, reset},
       "$B,32,\"Test Session 4\"",
       true},
      {"the next group's own number", {finish, reset}, "$B,33,\"Lites Race\"", true},
  };
  for (const Case& c : cases) {
    DecoderFixture f;
    QStringList ended;
    StartRun32WithCar21(f, ended);
    f.Feed(green);
    f.Feed("$G,1,\"21\",32,\"02:01:09.541\"");
    for (const char* line : c.between) f.Feed(line);
    f.Feed(c.run);
    f.Feed("$C,1,\"L1\"");
    f.Feed("$A,\"9\",\"9\",8353891,\"Jarrett\",\"Boon\",\"\",1");
    f.Feed(c.run);  // sent again: no second session
    EXPECT_EQ(f.decoder.NewRuns, c.newSession ? 1 : 0) << c.what;
    if (c.newSession) {
      EXPECT_EQ(ended, QStringList({"21/LMGT2"})) << c.what;
      EXPECT_LT(GetCompetitorIndex(CurrentSession(), QStringLiteral("21"), -1, false), 0) << c.what;
      EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1) << c.what;
    } else {
      EXPECT_TRUE(ended.isEmpty()) << c.what;
      EXPECT_EQ(f.Car("21").Laps, 32) << c.what;
      EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 2) << c.what;
    }
    EXPECT_EQ(f.Car("9").ClassName, "L1") << c.what;
  }
  // A feed that went quiet is cold, not finished: its reset and run 95 go on with the session.
  DecoderFixture f;
  f.Feed("$B,95,\"Endurance\"");
  f.Feed("$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1");
  f.Feed(green);
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("C");
  f.Feed(reset);
  f.Feed("$B,95,\"Endurance\"");
  EXPECT_EQ(f.decoder.NewRuns, 0);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
}

// After a reset that followed the finish, the finished race sent again from its start (a server
// that sends its whole log to a new connection) is the past: each standing is a lap the car ran at
// that time. The same field's laps at other times are another session.
TEST(RmonSessionRecords, TheFinishedRaceSentAgainFromItsStartKeepsTheSession) {
  const std::vector<const char*> race = {"$F,9999,\"00:00:00\",\"08:00:00\",\"00:00:00\",\"Green \"",
                                         "$G,1,\"21\",,\"00:59:59.999\"",
                                         "$J,\"21\",\"00:02:01.250\",\"00:02:01.250\"",
                                         "$G,1,\"21\",1,\"00:02:01.250\"",
                                         "$J,\"21\",\"00:01:58.500\",\"00:03:59.750\"",
                                         "$G,1,\"21\",2,\"00:03:59.750\"",
                                         "$J,\"21\",\"00:01:59.125\",\"00:05:58.875\"",
                                         "$G,1,\"21\",3,\"00:05:58.875\"",
                                         "$F,9999,\"00:00:00\",\"08:06:00\",\"00:06:00\",\"Finish\""};
  for (const bool sameTimes : {true, false}) {
    DecoderFixture f;
    QStringList ended;
    StartRun32WithCar21(f, ended);
    for (const char* line : race) f.Feed(line);
    f.Feed("$I,\"08:07:00\",\"27 Jan 09\"");
    f.Feed("$B,32,\"Test Session 4\"");
    f.Feed("$C,1,\"LMGT2\"");
    f.Feed("$A,\"21\",\"21\",8852130,\"\",\"Ian James\",\"Panoz\",1");
    for (const char* line : race) {
      QString record = QString::fromLatin1(line);
      if (!sameTimes) record.replace(QStringLiteral(".250\""), QStringLiteral(".750\""));
      f.Feed(record);
    }
    EXPECT_EQ(f.decoder.NewRuns, sameTimes ? 0 : 1) << sameTimes;
    EXPECT_EQ(f.Car("21").Laps, 3) << sameTimes;
    EXPECT_EQ(f.Car("21").LapTimes[1].ElapsedTime, sameTimes ? 121250 : 121750) << sameTimes;
    EXPECT_EQ(ended.isEmpty(), sameTimes) << "the finished session is handed over only when it ended";
  }
}

TEST(RmonSessionRecords, BadRunNumberAndEmptyDescription) {
  DecoderFixture f;
  f.Feed("$B,x1,\"\"");
  EXPECT_TRUE(CurrentSession().FeedErrorText.startsWith("INVALID RunNr:"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.SessionCode, "Quor") << "an empty description changes nothing";
}

TEST(RmonSessionRecords, RunRowInTheDatabase) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed("$B,7,\"Practice 2\"");
  ASSERT_NE(SessionDb().SessionInfoTable, nullptr);
  SqliteStatement rows = SessionDb().SessionInfoTable->Select({"SessionCode", "RunType", "RunName", "RunNr"});
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.Text(0), "RMON");
  EXPECT_EQ(rows.Text(1), "P");
  EXPECT_EQ(rows.Text(2), "Practice 2");
  EXPECT_EQ(rows.Int32(3), 7);
}

TEST(RmonSessionRecords, InitRecordDates) {
  struct Case {
    const char* date;
    int year, month, day;
  };
  const Case cases[] = {{"10 Dec 26", 2026, 12, 10}, {"10/12/2026", 2026, 12, 10}, {"27 Jan 09", 2009, 1, 27}};
  for (const Case& c : cases) {
    DecoderFixture f;
    EXPECT_EQ(f.Feed(QStringLiteral("$I,\"10:03:08\",\"%1\"").arg(QLatin1String(c.date))).What, RmonEvent::Start);
    EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, static_cast<int32_t>(EncodeDate(c.year, c.month, c.day)))
        << c.date;
    EXPECT_TRUE(f.decoder.validateCompetitors);
    EXPECT_TRUE(CurrentSession().FeedErrorText.contains("Init/Start Message Received"));
  }
  DecoderFixture f;
  f.Feed("$I,\"10:03:08\",\"not a date\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartDate, 0);
  EXPECT_EQ(ReplaceMonthNames("1 Jan Feb Jan"), "1 1 2 Jan");
}

TEST(RmonSessionRecords, StatusWords) {
  DecoderFixture f;
  f.decoder.SetFilter(kFilterLapRank, true);
  f.Feed("$STATUS,\"7\",\"run\"");
  f.Feed("$STAT,\"8\",\"FIN\"");
  f.Feed("$STATUS,\"9\",\"DNF\"");
  EXPECT_EQ(f.Car("7").Status, "Active");
  EXPECT_EQ(f.Car("8").Status, "Active");
  EXPECT_EQ(f.Car("9").Status, "DNF");
}

TEST(RmonSessionRecords, RowsStoredBeforeTheFirstRunRecordJoinItsSession) {
  DecoderFixture f;
  f.OpenDatabase();
  f.Feed("$A,\"21\",\"21\",8852130,\"Farnbacher /\",\"James\",\"Panoz Esperante\",1");
  f.Feed("$A,\"45\",\"45\",8852131,\"Bergmeister\",\"Jorg\",\"Porsche RSR\",2");
  f.Feed("$F,9999,\"00:00:00\",\"07:59:36\",\"00:59:59\",\"Green \"");
  f.Feed("$J,\"21\",\"00:00:00.000\",\"00:00:56.665\"");
  const int64_t before = Count(QStringLiteral("SELECT COUNT(*) FROM Competitors WHERE SessionCode = 'Quor'"));
  ASSERT_EQ(before, 2) << "the cars are stored under the placeholder before the run is named";

  f.Feed("$B,32,\"Test Session 4\"");
  for (const char* table :
       {"Competitors", "Session", "SessionLog", "SessionInfo", "SectionLog", "LineCrossingLog", "Stints", "FlagTimes"})
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SessionCode = 'Quor'").arg(QLatin1String(table))), 0)
        << table;
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Competitors WHERE SessionCode = 'RMON'")), 2);

  // A second run clears the model: its rows are its own, nothing is carried again.
  f.Feed("$A,\"7\",\"7\",8852132,\"Other\",\"Driver\",\"Audi R15\",1");
  f.Feed("$B,33,\"Test Session 5\"");
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Competitors WHERE SessionCode = 'Quor'")), 0);
}

// A run whose name does not say what it is takes its type from the feed: standings with laps, or
// laps to go, make it a race; a named run keeps its name's type whatever the feed sends.
TEST(RmonSessionRecords, SessionTypeFromTheFeedWhenTheNameSaysNothing) {
  struct Case {
    const char* description;
    const char* record;  // the feed's sign, after a pre-race grid $G without laps
    const char* runType;
    const char* runName;
  };
  const Case cases[] = {
      {"Barber - Saturday - 8 Hour", "$G,3,\"12\",1,\"00:01:41.250\"", "R", "Race"},
      {"Barber - Saturday - 8 Hour", "$F,25,\"00:00:00\",\"14:02:00\",\"00:02:00\",\"Green \"", "R", "Race"},
      {"Barber - Saturday - 8 Hour", "$F,9999,\"01:58:00\",\"14:02:00\",\"00:02:00\",\"Green \"", "T", "Test"},
      {"Barber - Saturday - 8 Hour", "$G,3,\"12\",0,\"00:00:01.250\"", "T", "Test"},
      {"Track RECON", "$G,1,\"12\",2,\"00:03:21.250\"", "R", "Race"},
      {"ALMS Test Session 4", "$G,1,\"12\",2,\"00:03:21.250\"", "T", "Test"},
      {"Friday Practice 2", "$F,25,\"00:00:00\",\"14:02:00\",\"00:02:00\",\"Green \"", "P", "Practice"},
      {"Session Q2", "$G,1,\"12\",2,\"00:03:21.250\"", "Q", "Qualifying"},
  };
  for (const Case& c : cases) {
    DecoderFixture f;
    f.Feed(QStringLiteral("$B,7,\"%1\"").arg(QLatin1String(c.description)));
    f.Feed("$G,3,\"12\",,\"00:59:59.999\"");
    f.Feed(QString::fromLatin1(c.record));
    EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, c.runType) << c.description << " " << c.record;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, c.runName) << c.description << " " << c.record;
  }
}

// Before any run description the standings prove nothing (a test session sends laps too, and its
// name comes now and then); laps to go do.
TEST(RmonSessionRecords, StandingsBeforeTheRunDescriptionLeaveTheTypeOpen) {
  DecoderFixture f;
  f.Feed("$G,1,\"12\",2,\"00:03:21.250\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "U");
  f.Feed("$B,32,\"Test Session 4\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "T");

  DecoderFixture g;
  g.Feed("$F,25,\"00:00:00\",\"14:02:00\",\"00:02:00\",\"Green \"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");
}

TEST(RmonSessionRecords, SettingsTypeForUnnamedRunsAndTheOperatorsType) {
  DecoderFixture f;
  f.decoder.UnnamedSessionType = QStringLiteral("P");
  f.Feed("$B,7,\"Barber - Saturday - 8 Hour\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "P");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Practice");
  f.Feed("$G,3,\"12\",1,\"00:01:41.250\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");  // the standings still show a race

  // The operator's type holds against the name and the feed's signs; the run description repeats.
  f.decoder.SetSessionType(QStringLiteral("q"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "Q");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Qualifying");
  f.Feed("$F,25,\"00:00:00\",\"14:02:00\",\"00:02:00\",\"Green \"");
  f.Feed("$B,7,\"Barber - Saturday - 8 Hour\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "Q");

  // A new run takes its type from its own name again.
  f.Feed("$B,8,\"Saturday Practice 3\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "P");
  EXPECT_TRUE(f.decoder.SessionTypeOverride().isEmpty());

  // Set before the first run description, the type holds for that run.
  DecoderFixture g;
  g.decoder.SetSessionType(QStringLiteral("R"));
  g.Feed("$B,7,\"ALMS Test Session 4\"");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Race");
}

// A timing system that sends its feed again from its beginning on every connection (two runs of a
// day): after the input's marker of a reconnect, what it sends again is the past. The session it
// was on stays as it was, no run starts a session anew, nothing is counted twice.
TEST(RmonSessionRecords, AFeedSentAgainFromItsStartAfterAReconnectIsThePast) {
  DecoderFixture f;
  const QStringList day = {
      "$B,55,\"Practice 1\"",
      "$A,\"7\",\"7\",123,\"Ann\",\"Lee\",\"\",1",
      "$F,9999,\"00:10:00\",\"09:00:05\",\"00:00:05\",\"Green \"",
      "$J,\"7\",\"00:01:30.000\",\"00:01:30.000\"",
      "$G,1,\"7\",1,\"00:01:30.000\"",
      "$F,9999,\"00:00:00\",\"09:05:00\",\"00:05:00\",\"Finish\"",
      "$B,56,\"Race\"",
      "$A,\"7\",\"7\",123,\"Ann\",\"Lee\",\"\",1",
      "$A,\"8\",\"8\",124,\"Bo\",\"Ek\",\"\",1",
      "$F,9999,\"00:30:00\",\"10:00:05\",\"00:00:05\",\"Green \"",
      "$G,1,\"7\",1,\"00:01:40.000\"",
      "$G,2,\"8\",1,\"00:01:42.000\"",
      "$G,1,\"7\",2,\"00:03:20.000\"",
      "$G,2,\"8\",2,\"00:03:25.000\"",
      "$F,9999,\"00:26:30\",\"10:03:35\",\"00:03:35\",\"Yellow\"",
      "$G,1,\"7\",3,\"00:05:10.000\"",
      "$F,9999,\"00:25:00\",\"10:05:05\",\"00:05:05\",\"Yellow\"",
  };
  for (const QString& line : day) f.Feed(line);
  const int64_t runs = f.decoder.NewRuns;
  const TSessionInfo before = CurrentSession().LiveSessionInfo;
  const int32_t periods = CurrentSession().FlagPeriods.Length();
  ASSERT_EQ(before.FeedRunNr, 56);
  ASSERT_EQ(f.Car("7").Laps, 3);

  f.Feed("$V|N|1|RMON|0|0|Connected (127.0.0.1:50000) Teskaro 1.0 @2009-01-27 10:05:06");
  for (const QString& line : day) f.Feed(line);
  f.Feed("$F,9999,\"00:24:59\",\"10:05:06\",\"00:05:06\",\"Yellow\"");
  const TSessionInfo& after = CurrentSession().LiveSessionInfo;
  EXPECT_EQ(f.decoder.NewRuns, runs) << "no run started a session anew";
  EXPECT_EQ(after.FeedRunNr, 56);
  EXPECT_EQ(after.RunName, "Race");
  EXPECT_DOUBLE_EQ(after.ElapsedTime, 306.0);
  EXPECT_EQ(after.GreenLaps, before.GreenLaps);
  EXPECT_EQ(after.YellowLaps, before.YellowLaps);
  EXPECT_EQ(after.NumYellows, before.NumYellows);
  EXPECT_EQ(CurrentSession().FlagPeriods.Length(), periods);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
  EXPECT_EQ(f.Car("7").Laps, 3);
  EXPECT_EQ(f.Car("7").LapTimes.at(2).LapTime, 100000);
  EXPECT_EQ(f.Car("8").Laps, 2);
  // The run record sent again is still the program's: the session's own run after the past.
  EXPECT_TRUE(f.decoder.RunSentAgain(QStringLiteral("$B,55,\"Practice 1\"")));
  EXPECT_FALSE(f.decoder.RunSentAgain(QStringLiteral("$B,57,\"Race 2\"")));
}

// A link that reconnects every few seconds, the feed sent again from its start each time: the error
// log tells each kind of what was skipped once, with its count, and sums the later connections up
// in one line when the run ends.
TEST(RmonSessionRecords, AFeedSentAgainOnEveryReconnectIsToldOnce) {
  DecoderFixture f;
  const QStringList day = {
      "$B,56,\"Race\"",
      "$A,\"7\",\"7\",123,\"Ann\",\"Lee\",\"\",1",
      "$F,9999,\"00:30:00\",\"10:00:05\",\"00:00:05\",\"Green \"",
      "$G,1,\"7\",1,\"00:01:40.000\"",
      "$F,9999,\"00:28:20\",\"10:01:45\",\"00:01:45\",\"Green \"",
      "$G,1,\"7\",2,\"00:03:20.000\"",
      "$F,9999,\"00:26:30\",\"10:03:35\",\"00:03:35\",\"Green \"",
  };
  for (const QString& line : day) f.Feed(line);
  for (int connection = 0; connection < 5; ++connection) {
    f.Feed("$V|N|1|RMON|0|0|Connected (127.0.0.1:50000) Teskaro 1.0 @2009-01-27 10:05:06");
    for (const QString& line : day) f.Feed(line);
  }
  f.Feed("$F,9999,\"00:26:29\",\"10:03:36\",\"00:03:36\",\"Green \"");
  EXPECT_EQ(f.Car("7").Laps, 2);
  f.Feed("$B,57,\"Race 2\"");
  QFile file(f.decoder.ErrorLogFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString log = QString::fromLatin1(file.readAll());
  EXPECT_EQ(log.count(QStringLiteral("clock records of the past sent again after a connection was made skipped")), 1)
      << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("*** 3 clock records of the past sent again after a connection was made")))
      << log.toStdString();
  EXPECT_TRUE(
      log.contains(QStringLiteral("*** clock records of the past skipped: told once, then 4 more time(s) "
                                  "(12 records)")))
      << log.toStdString();
}
