// The real capture of a sports-car test session replayed through the whole road of the feed.

#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonTestSupport.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"

namespace {

const QString kCapture = QStringLiteral("rmon/2009_Sebring_ALMS_Session_4.txt");

// The first `lines` lines of the capture.
QByteArray CaptureHead(int lines) {
  const QByteArray all = testsupport::ReadFile(testsupport::DataFile(kCapture));
  qsizetype end = 0;
  for (int i = 0; i < lines && end >= 0; ++i) end = all.indexOf('\n', end) + 1;
  return all.left(end);
}

}  // namespace

TEST(RmonCapture, SebringTestSessionEntries) {
  rmontest::DecoderFixture f;
  f.OpenDatabase();
  InputDrain drain(f.decoder);
  // Up to the line before the feed's run 95, when the next group's entries begin.
  const LogReplayStats stats = ReplayRawLog(CaptureHead(16146), f.decoder, drain);
  EXPECT_EQ(stats.Lines, 16146);
  EXPECT_EQ(stats.Packets, 16146);
  EXPECT_EQ(stats.ErrorLogEntries, 0);

  EXPECT_EQ(LiveSessionInfo.EventName, "Test Session 4");
  EXPECT_EQ(LiveSessionInfo.RunName, "Test");
  EXPECT_EQ(LiveSessionInfo.FeedRunNr, 32);
  EXPECT_EQ(LiveSessionInfo.TrackName, "Sebring International Raceway");
  EXPECT_DOUBLE_EQ(LiveSessionInfo.TrackLength, 3.7);
  ASSERT_EQ(ClassLeaders.Length(), 4);
  EXPECT_EQ(ClassLeaders[1].ClassName, "LMGT2");
  EXPECT_EQ(ClassLeaders[2].ClassName, "LMP2");
  EXPECT_EQ(ClassLeaders[3].ClassName, "LMP1");
  EXPECT_EQ(LiveCompetitors.Length(), 11);
  struct Entry {
    const char* number;
    const char* driver;
    const char* className;
    int32_t transponder;
  };
  const Entry entries[] = {
      {"21", "Ian James", "LMGT2", 8852130},       {"15", "Michel Jourdain", "LMP2", 8911814},
      {"66", "Gil de Ferran", "LMP1", 9320819},    {"9", "David Brabham", "LMP1", 9096804},
      {"28", "Gigliotti / Drissi / Ruhlman / Goossens", "LMGT2", 7347646},
  };
  for (const Entry& e : entries) {
    const TCompetitorInfo& car = f.Car(QLatin1String(e.number));
    EXPECT_EQ(car.Driver, e.driver) << e.number;
    EXPECT_EQ(car.ClassName, e.className) << e.number;
    EXPECT_EQ(car.TransponderID, e.transponder) << e.number;
  }
  // The flags: green from the start, red after the finish, the session ended cold in between.
  ASSERT_FALSE(FlagPeriods.IsEmpty());
  EXPECT_EQ(FlagPeriods[0].TrackStatus, "Green");
  // One row per car under the run's session code (rows written before the run line carry the
  // placeholder code).
  SqliteStatement& count = TnSDatabase->Cached("SELECT COUNT(*) FROM Competitors WHERE SessionCode = 'RMON'");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.Int32(0), 11);
  count.Reset();
}

TEST(RmonCapture, WholeCaptureWithTheNextGroup) {
  rmontest::DecoderFixture f;
  DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  const LogReplayStats stats = ReplayRawLogFile(testsupport::DataFile(kCapture), f.decoder, drain);
  EXPECT_EQ(stats.Lines, 16411);
  EXPECT_EQ(stats.ErrorLogEntries, 0);
  EXPECT_EQ(LiveSessionInfo.FeedRunNr, 95);
  EXPECT_EQ(ClassLeaders.at(1).ClassName, "L1");
  EXPECT_EQ(ClassLeaders.at(2).ClassName, "L3");
  // Run 95 keeps the names a car already had; new cars take theirs.
  EXPECT_EQ(f.Car("21").Driver, "Ian James");
  EXPECT_EQ(f.Car("00").Driver, "Owen Kratz");
  EXPECT_EQ(f.Car("00").Make, "Ferrari of Houston");
  EXPECT_EQ(f.Car("15").ClassName, "L3");
  EXPECT_EQ(LiveCompetitors.Length(), 24);
}
