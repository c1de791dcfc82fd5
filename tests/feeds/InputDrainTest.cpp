#include "feeds/InputDrain.h"

#include <gtest/gtest.h>

#include "feeds/RmonTestSupport.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"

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
  int newSessions = 0;
  drain.OnNewSession = [&] { ++newSessions; };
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
  EXPECT_TRUE(f.decoder.LastRunPacket.isEmpty()) << "the next run line is taken afresh";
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
  EXPECT_EQ(CurrentSession().BiggestGainer, GetCompetitorIndex("8", -1, false));
  EXPECT_GE(CurrentSession().TrackAndPitOrder.Length(), 1);
}

TEST(InputDrain, QualifyingOrder) {
  DecoderFixture f;
  InputDrain drain(f.decoder);
  drain.SortByQRank = true;
  QMutex lock;
  QByteArray setup = Lines({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$A,\"8\",\"8\",2,\"Bo\",\"Ek\",\"\",1",
                            "$A,\"9\",\"9\",3,\"Cy\",\"Po\",\"\",1"});
  drain.Drain(setup, lock);
  const int32_t a = GetCompetitorIndex("7", -1, false), b = GetCompetitorIndex("8", -1, false),
                c = GetCompetitorIndex("9", -1, false);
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
  int calls = 0;
  drain.OnPacket = [&](int32_t) {
    if (++calls == 1) throw ERangeError("a window failed");
  };
  QMutex lock;
  QByteArray buffer = Lines({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$A,\"8\",\"8\",2,\"Bo\",\"Ek\",\"\",1"});
  drain.Drain(buffer, lock);
  EXPECT_EQ(drain.FollowUpErrors(), 1);
  EXPECT_FALSE(TnSDatabase->InTransaction());
  EXPECT_EQ(CompetitorsTable->RecordCount(), 2);
}
