#include "feeds/InputDrain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <map>

#include "common/TestSupport.h"
#include "feeds/DrainListener.h"
#include "feeds/RmonTestSupport.h"
#include "model/Registry.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"
#include "store/SessionDatabase.h"
#include "store/SessionReload.h"

using rmontest::DecoderFixture;

namespace {

QByteArray Lines(std::initializer_list<const char*> lines) {
  QByteArray text;
  for (const char* line : lines) text += QByteArray(line) + "\r\n";
  return text;
}

}  // namespace

TEST(InputDrain, NewRunClearsTheSession) {
  DecoderFixture f;
  InputDrain drain(f.decoder);
  DrainHooks hooks(drain);
  int newSessions = 0;
  hooks.OnNewSession = [&] { ++newSessions; };
  QMutex lock;
  QByteArray buffer = Lines({"$B,3,\"Practice 1\"", "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1",
                             "$F,9999,\"00:00:00\",\"08:00:10\",\"00:00:10\",\"Green\"", "$B,95,\"Practice 1\"",
                             "$B,4,\"Qualifying\"", "$A,\"9\",\"9\",2,\"Bo\",\"Ek\",\"\",1", "$G,1,\"9\""});
  EXPECT_EQ(drain.Drain(buffer, lock), 7);
  EXPECT_TRUE(buffer.isEmpty()) << "the drain compacts what it consumed";
  EXPECT_EQ(newSessions, 1) << "run 95 is no new session, run 4 is";
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].RegNr, "9");
  EXPECT_TRUE(CurrentSession().FlagPeriods.IsEmpty());
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Qualifying");
  EXPECT_EQ(f.decoder.LastRunPacket, "$B,4,\"Qualifying\"\r\n") << "the run line is taken afresh once cleared";
}

// Each listener joins and leaves on its own: every one hears every step in the order they joined,
// one leaving (inside a drain or by going out of scope) drops no other, and any one may keep the
// session when a new run comes.
TEST(InputDrain, EveryListenerHearsTheDrainAndOneLeavingKeepsTheOthers) {
  DecoderFixture f;
  InputDrain drain(f.decoder);
  QStringList heard;
  DrainHooks first(drain), leaving(drain), last(drain);
  first.OnPacket = [&](const RmonResult&) {
    heard << QStringLiteral("first");
    return false;
  };
  // Leaves at its first packet, inside the walk over the listeners.
  leaving.OnPacket = [&](const RmonResult&) {
    heard << QStringLiteral("leaving");
    drain.Leave(leaving);
    return false;
  };
  last.OnPacket = [&](const RmonResult&) {
    heard << QStringLiteral("last");
    return false;
  };
  std::vector<bool> newRuns;
  first.OnConfirmNewSession = [&](bool newRun) {
    newRuns.push_back(newRun);
    return true;
  };
  int cleared = 0;
  last.OnNewSession = [&] { ++cleared; };
  {
    // One that is gone before the drain.
    DrainHooks brief(drain);
    brief.OnPacket = [&](const RmonResult&) {
      heard << QStringLiteral("brief");
      return false;
    };
  }
  QMutex lock;
  QByteArray buffer = Lines({"$B,3,\"Practice 1\"", "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$B,4,\"Qualifying\""});
  EXPECT_EQ(drain.Drain(buffer, lock), 3);
  EXPECT_EQ(heard, (QStringList{"first", "leaving", "last", "first", "last", "first", "last"}));
  EXPECT_EQ(newRuns, std::vector<bool>{true}) << "the drain tells its listeners the run it found";
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(drain.Listens(leaving));
  EXPECT_TRUE(drain.Listens(first) && drain.Listens(last));

  // The last listener keeps the session: what is buffered is dropped, the others heard nothing of it.
  last.OnConfirmNewSession = [](bool) { return false; };
  heard.clear();
  buffer = Lines({"$B,5,\"Race\"", "$A,\"9\",\"9\",1,\"Bo\",\"Ek\",\"\",1"});
  drain.Drain(buffer, lock);
  EXPECT_EQ(cleared, 1);
  EXPECT_TRUE(buffer.isEmpty());
  EXPECT_TRUE(heard.isEmpty()) << heard.join(u',').toStdString();
  EXPECT_EQ(newRuns, (std::vector<bool>{true, true}));
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 0) << "the entry behind the refused run is dropped";
}

TEST(InputDrain, PartialLineWaitsForTheNextDrain) {
  DecoderFixture f;
  InputDrain drain(f.decoder);
  QMutex lock;
  QByteArray buffer = Lines({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"}) + "$A,\"8\",\"8\",1,\"Bo";
  drain.Drain(buffer, lock);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  EXPECT_EQ(buffer, QByteArray("$A,\"8\",\"8\",1,\"Bo"));
  buffer += "\",\"Ek\",\"\",1\r\n";
  drain.Drain(buffer, lock);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 2);
}

TEST(InputDrain, ChangedOrderGivesBiggestGainerAndTrackOrders) {
  DecoderFixture f;
  InputDrain drain(f.decoder);
  QMutex lock;
  QByteArray setup = Lines({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$A,\"8\",\"8\",2,\"Bo\",\"Ek\",\"\",1"});
  drain.Drain(setup, lock);
  f.Car("7").StartPosition = 1;
  f.Car("7").Rank = 2;
  f.Car("8").StartPosition = 2;
  f.Car("8").Rank = 1;
  // A $D record that is not taken still tells the caller that the order may have changed.
  QByteArray buffer = Lines({"$D,\"Tx1\",\"1\",1,0,\"\",\"\",0,\"\",0,\"\""});
  drain.Drain(buffer, lock);
  EXPECT_EQ(CurrentSession().BiggestGainer, GetCompetitorIndex(CurrentSession(), "8", -1, false));
  EXPECT_GE(CurrentSession().TrackAndPitOrder.Length(), 1);
}

TEST(InputDrain, QualifyingOrder) {
  DecoderFixture f;
  InputDrain drain(f.decoder);
  CurrentSettings().MainOptions.SortByQRank = true;
  QMutex lock;
  QByteArray setup = Lines({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$A,\"8\",\"8\",2,\"Bo\",\"Ek\",\"\",1",
                            "$A,\"9\",\"9\",3,\"Cy\",\"Po\",\"\",1"});
  drain.Drain(setup, lock);
  const int32_t a = GetCompetitorIndex(CurrentSession(), "7", -1, false),
                b = GetCompetitorIndex(CurrentSession(), "8", -1, false),
                c = GetCompetitorIndex(CurrentSession(), "9", -1, false);
  CurrentSession().LiveCompetitors[a].QualifyingPosition = 2;
  CurrentSession().LiveCompetitors[b].QualifyingPosition = 1;
  CurrentSession().LiveCompetitors[c].QualifyingPosition = 2000000000;  // no position: not an order size
  CurrentSession().RankOrder = TArrayOfScoreboard{{}, {a, 0}, {b, 0}, {c, 0}};
  QByteArray buffer = Lines({"$D,\"Tx1\",\"1\",1,0,\"\",\"\",0,\"\",0,\"\""});
  drain.Drain(buffer, lock);
  ASSERT_EQ(CurrentSession().BestLapOrder.Length(), 3);
  EXPECT_EQ(CurrentSession().BestLapOrder[1].CompetitorIndex, b);
  EXPECT_EQ(CurrentSession().BestLapOrder[2].CompetitorIndex, a);
  EXPECT_EQ(CurrentSession().LiveCompetitors[a].OverallRank, 2);
}

TEST(InputDrain, WritesOfADrainCommitTogetherEvenAfterAFailedStep) {
  DecoderFixture f;
  f.OpenDatabase();
  InputDrain drain(f.decoder);
  DrainHooks hooks(drain);
  int calls = 0;
  hooks.OnPacket = [&](const RmonResult&) {
    if (++calls == 1) throw ERangeError("a window failed");
    return false;
  };
  QMutex lock;
  QByteArray buffer = Lines({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$A,\"8\",\"8\",2,\"Bo\",\"Ek\",\"\",1"});
  drain.Drain(buffer, lock);
  EXPECT_EQ(drain.FollowUpErrors(), 1);
  EXPECT_FALSE(SessionDb().TnSDatabase->InTransaction());
  EXPECT_EQ(SessionDb().CompetitorsTable->RecordCount(), 2);
}

TEST(InputDrain, AFailedRowOfTheWriterIsToldByTheNextDrainOnce) {
  DecoderFixture f;
  f.OpenDatabase();
  ASSERT_NE(SessionDb().TnSDatabase->Writer(), nullptr);
  SessionDb().TnSDatabase->Exec("DROP TABLE Competitors");
  CurrentSession().FeedErrorText.clear();
  InputDrain drain(f.decoder);
  QMutex lock;
  QByteArray buffer = Lines({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"});
  drain.Drain(buffer, lock);
  // The drain that queued the row did not wait for it; once the writer is done, a drain tells it.
  SessionDb().TnSDatabase->SyncWrites();
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  const QString told = "*** Error writing the session database: no such table: main.Competitors\r\n";
  QByteArray empty;
  drain.Drain(empty, lock);
  EXPECT_EQ(CurrentSession().FeedErrorText, told);
  drain.Drain(empty, lock);
  CloseSessionDatabase(CurrentSession());
  EXPECT_EQ(CurrentSession().FeedErrorText, told);
}

namespace {

// The child half of the kill test: drains the first half of the Sebring capture 200 lines a drain
// into the session file in TESKARO_DRAIN_KILL_DB, its writer thread taking the rows, and is killed
// outright with batches still on their way. It runs in a copy of this program, not as a test.
int DrainHalfARaceAndDie() {
  const QString folder = qEnvironmentVariable("TESKARO_DRAIN_KILL_DB");
  if (folder.isEmpty()) return 2;
  DecoderFixture f;
  SessionDatabaseSetup setup;
  setup.databaseFolder = folder;
  setup.dataFolder = folder;
  setup.programFileName = QStringLiteral("teskaro");
  if (!OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("test.abs"), true)) return 3;
  if (!SessionDb().TnSDatabase || !SessionDb().TnSDatabase->Writer()) return 3;
  InputDrain drain(f.decoder);
  QMutex lock;
  const QList<QByteArray> lines =
      testsupport::ReadFile(testsupport::DataFile("rmon/2009_Sebring_ALMS_Session_4.txt")).split('\n');
  for (qsizetype i = 0; i < lines.size() / 2; i += 200) {
    QByteArray buffer;
    for (qsizetype k = i; k < std::min(i + 200, lines.size()); ++k) buffer += lines[k] + '\n';
    drain.Drain(buffer, lock);
  }
  ::raise(SIGKILL);
  return 4;
}
const bool kDrainKillRegistered = testsupport::RegisterChildRoutine("DrainHalfARaceAndDie", &DrainHalfARaceAndDie);

}  // namespace

TEST(InputDrain, AKilledProgramReloadsEveryLapItsWriterCommitted) {
  ASSERT_TRUE(kDrainKillRegistered);
  DecoderFixture f;
  QProcess child;
  testsupport::StartChildRoutine(child, "DrainHalfARaceAndDie", {{"TESKARO_DRAIN_KILL_DB", DataFolder}});
  ASSERT_TRUE(child.waitForFinished(120000));
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child was not killed; it ended with " << child.exitCode();

  f.OpenDatabase(false);
  std::map<std::pair<QString, int32_t>, int32_t> committed;  // (car, lap): lap time
  SqliteStatement st(*SessionDb().TnSDatabase, "SELECT Number, Laps, LapTime FROM SessionLog WHERE LapTime > 0");
  while (st.Step()) committed[{st.Text(0), st.Int32(1)}] = st.Int32(2);
  ASSERT_GT(committed.size(), 100u);
  ASSERT_TRUE(LoadSessionFromDatabase(CurrentSession(), NoReloadProgress(), true, 0));
  for (const auto& [key, lapTime] : committed) {
    const int32_t index = GetCompetitorIndex(CurrentSession(), key.first, -1, false);
    ASSERT_GE(index, 0) << key.first.toStdString();
    const TCompetitorInfo& car = CurrentSession().LiveCompetitors[index];
    ASSERT_TRUE(car.LapTimes.InRange(key.second)) << key.first.toStdString() << " lap " << key.second;
    EXPECT_EQ(car.LapTimes[key.second].LapTime, lapTime) << key.first.toStdString() << " lap " << key.second;
  }
}

// A session received while the feed ran gets replayed what the drain decoded meanwhile: the tap
// keeps each record as the decoder took it, nothing before its "$", and stops at its bound.
TEST(InputDrain, TapKeepsTheRecordsDecodedUpToItsBound) {
  DecoderFixture f;
  InputDrain drain(f.decoder);
  QMutex lock;
  QByteArray tap;
  drain.Tap = &tap;
  const QByteArray car7 = "$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1\r\n";
  const QByteArray car8 = "$A,\"8\",\"8\",1,\"Bo\",\"Ek\",\"\",1\r\n";
  QByteArray buffer = "noise " + car7 + car8 + "$A,\"9\",\"9\"";
  drain.Drain(buffer, lock);
  EXPECT_EQ(tap, car7 + car8) << "the unfinished line is not yet a record";
  EXPECT_FALSE(drain.TapOverflow);

  drain.TapLimit = tap.size() + 10;
  buffer += ",1,\"Cy\",\"Oh\",\"\",1\r\n";
  drain.Drain(buffer, lock);
  EXPECT_EQ(tap, car7 + car8);
  EXPECT_TRUE(drain.TapOverflow);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3) << "the live session goes on whatever the tap keeps";
}
