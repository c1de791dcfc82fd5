// Snapshots of a session whose records claim laps far ahead of any other: saved as the laps that
// exist, loaded back as they were, and snapshots of whole lap lists still loaded.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "SnapshotTestSupport.h"
#include "model/Session.h"
#include "platform/Errors.h"
#include "store/BlockCodec.h"
#include "store/SnapshotStream.h"

using namespace snapshottest;

namespace {

const QByteArray kWholeCars = QByteArray::fromHex("01090100");  // the car block's header, version 1
const QByteArray kGapCars = QByteArray::fromHex("01090200");    // and version 2

class SnapshotGapsTest : public ::testing::Test {
 protected:
  // The small session with car "8" of three laps and car "99" whose one record claims lap 9,999
  // at 23:59:59 (its list 10,000 laps long, one block of them stored).
  void SetUp() override {
    BuildSmallSession();
    // Cars like the fixture's car "7" (a complete entry), with laps of their own.
    auto like7 = [](const char* number) {
      TCompetitorInfo car = CurrentSession().LiveCompetitors[0];
      car.Number = car.RegNr = QString::fromLatin1(number);
      car.LapTimes = TLapTimesArray{};
      car.BestLaps = TLapTimesArray{};
      return car;
    };
    TCompetitorInfo eight = like7("8");
    eight.LapTimes.SetLength(4);
    for (int32_t lap = 1; lap <= 3; ++lap) {
      eight.LapTimes[lap].Lap = lap;
      eight.LapTimes[lap].LapTime = 90000 + lap * 7;
      eight.LapTimes[lap].ElapsedTime = lap * 90100;
    }
    TCompetitorInfo far = like7("99");
    far.Laps = 9999;
    far.LapTimes.SetLength(10000);
    TLapTimes& claim = far.LapTimes[9999];
    claim.Lap = 9999;
    claim.LapTime = 61234;
    claim.ElapsedTime = 86399000;
    claim.Driver = QStringLiteral("Z");
    CurrentSession().LiveCompetitors.Append(eight);
    CurrentSession().LiveCompetitors.Append(far);
  }

  static const TCompetitorInfo& Car(const QString& number) {
    for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors)
      if (car.Number == number) return car;
    throw ERangeError(QStringLiteral("no car ") + number);
  }

  static void ExpectLaps(const char* what) {
    const TCompetitorInfo& far = Car(QStringLiteral("99"));
    ASSERT_EQ(far.LapTimes.Length(), 10000) << what;
    EXPECT_EQ(far.LapTimes[9999].LapTime, 61234) << what;
    EXPECT_EQ(far.LapTimes[9999].ElapsedTime, 86399000) << what;
    EXPECT_EQ(far.LapTimes[9999].Driver, "Z") << what;
    EXPECT_EQ(far.LapTimes[5000].LapTime, 0) << what;
    const TCompetitorInfo& eight = Car(QStringLiteral("8"));
    ASSERT_EQ(eight.LapTimes.Length(), 4) << what;
    EXPECT_EQ(eight.LapTimes[3].LapTime, 90021) << what;
    EXPECT_EQ(eight.LapTimes[2].ElapsedTime, 180200) << what;
  }

  ScopedProgramFolders folders_;
};

// Was: every lap of every list written whole, 6.3 GB and 71 s for 999 such cars.
TEST_F(SnapshotGapsTest, LapsClaimedFarAheadSaveAsTheirRunsAndLoadBack) {
  QByteArray bytes;
  QString error;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), bytes, &error)) << error.toStdString();
  EXPECT_LT(bytes.size(), 64 * 1024) << "one stored block of laps, not 10,000 laps";
  EXPECT_TRUE(bytes.contains(kGapCars));

  // Decoded, the list has its length and storage for the one block it brought; encoded again, the
  // same bytes.
  SessionSnapshot decoded;
  qsizetype position = 0;
  ASSERT_TRUE(DecodeSessionSnapshot(bytes, position, decoded, &error)) << error.toStdString();
  EXPECT_EQ(position, bytes.size());
  ASSERT_EQ(decoded.Competitors.Length(), 3);
  const TLapTimesArray& laps = decoded.Competitors[2].LapTimes;
  EXPECT_EQ(laps.Length(), 10000);
  EXPECT_EQ(laps.StoredCount(), 16);
  QByteArray reencoded;
  ASSERT_TRUE(EncodeSessionSnapshot(decoded, reencoded, &error)) << error.toStdString();
  EXPECT_EQ(reencoded, bytes);

  ScriptedUi ui;
  ASSERT_TRUE(ReadSessionSnapshot(CurrentSession(), bytes, ui, &error)) << error.toStdString();
  ExpectLaps("loaded");
  // The rebuild after the load judges the laps that came, not the 9,999 claimed: a file of 999
  // such cars once made ten million laps (9.8 GB).
  const TCompetitorInfo& far = Car(QStringLiteral("99"));
  EXPECT_EQ(far.LapTimes.StoredCount(), 16);
  EXPECT_LE(far.BestLaps.StoredCount(), 16 * 16) << "each stored lap sorted into a block at most";
  for (const TCompetitorInfo& car : CurrentSession().DisplayCompetitors) {
    if (car.Number == u"99") {
      EXPECT_LE(car.LapTimes.StoredCount(), 16) << "display copy";
    }
  }
}

// A snapshot of a track with sections, its claimant's fastest lap the one claimed far ahead: the
// layout's reload and the walk to the second-best lap at the load touch the laps that came, not the
// 9,999 claimed (999 such cars, saved from an import, once took 3.7 GB and ended in bad_alloc).
TEST_F(SnapshotGapsTest, TheLayoutReloadTouchesOnlyTheLapsThatCame) {
  TSectionData section;
  section.Name = QStringLiteral("S1");
  section.SectionType = QStringLiteral("S");
  section.StartLine = section.EndLine = CurrentSession().TrackData.TimeLines[0].Name;
  CurrentSession().TrackData.Sections = {section};
  CurrentSession().TrackData.SectionCount = 1;
  // As an import leaves it: the claimed lap is the car's fastest, so the walk to the second best
  // passes every place before it.
  TCompetitorInfo& claimant = CurrentSession().LiveCompetitors[CurrentSession().LiveCompetitors.High()];
  claimant.FastTime = 61234;
  claimant.FastLap = 9999;
  QByteArray bytes;
  QString error;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), bytes, &error)) << error.toStdString();
  ScriptedUi ui;
  ASSERT_TRUE(ReadSessionSnapshot(CurrentSession(), bytes, ui, &error)) << error.toStdString();
  ASSERT_FALSE(CurrentSession().TrackData.Sections.IsEmpty()) << "the load must reload a layout";
  ExpectLaps("loaded with a section");
  const TCompetitorInfo& far = Car(QStringLiteral("99"));
  EXPECT_LE(far.LapTimes.StoredCount(), 16);
  EXPECT_LE(far.BestLaps.StoredCount(), 16 * 16);
  for (const TCompetitorInfo& car : CurrentSession().DisplayCompetitors)
    if (car.Number == u"99") {
      EXPECT_LE(car.LapTimes.StoredCount(), 16) << "display copy";
    }
}

// The format stored files have: every lap in the stream, gaps as zero laps. The same session
// written that way (its laps all stored) keeps version 1 and loads with the same laps.
TEST_F(SnapshotGapsTest, SnapshotsOfWholeListsStillLoad) {
  TLapTimesArray& laps = CurrentSession().LiveCompetitors[CurrentSession().LiveCompetitors.High()].LapTimes;
  for (int32_t lap = 0; lap < laps.Length(); ++lap) laps[lap].Lap = lap;
  QByteArray bytes;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), bytes));
  EXPECT_FALSE(bytes.contains(kGapCars));
  EXPECT_GT(bytes.size(), 10000 * 100);

  ScriptedUi ui;
  QString error;
  ASSERT_TRUE(ReadSessionSnapshot(CurrentSession(), bytes, ui, &error)) << error.toStdString();
  ExpectLaps("version 1");
  EXPECT_EQ(Car(QStringLiteral("99")).LapTimes[5000].Lap, 5000);
}

// Runs come from a file: a length past the lap bound, a run outside the list or before the one
// ahead of it, or more runs than bytes, fail the read.
TEST_F(SnapshotGapsTest, DamagedRunsFailTheRead) {
  QByteArray good;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), good));
  // Car "99"'s lap list: 10,000 laps, one run of 16 from lap 9,984.
  const qsizetype list =
      good.indexOf(QByteArray::fromHex("10270000"
                                       "01000000"
                                       "00270000"
                                       "10000000"));
  ASSERT_GT(list, 0);
  auto put = [](QByteArray& b, qsizetype at, int32_t value) { std::memcpy(b.data() + at, &value, 4); };
  struct Case {
    const char* what;
    std::function<void(QByteArray&)> damage;
  };
  const Case cases[] = {
      {"length 2^31-1", [&](QByteArray& b) { put(b, list, 0x7FFFFFFF); }},
      {"length past the lap bound", [&](QByteArray& b) { put(b, list, 10003); }},
      {"length negative", [&](QByteArray& b) { put(b, list, -1); }},
      {"runs 2^24", [&](QByteArray& b) { put(b, list + 4, 1 << 24); }},
      {"run past the end", [&](QByteArray& b) { put(b, list + 8, 9990); }},
      {"run starting before lap 0", [&](QByteArray& b) { put(b, list + 8, -16); }},
      {"run of no laps", [&](QByteArray& b) { put(b, list + 12, 0); }},
      {"run of more laps than bytes", [&](QByteArray& b) { put(b, list + 12, 1 << 20); }},
  };
  for (const Case& c : cases) {
    QByteArray damaged = good;
    c.damage(damaged);
    SessionSnapshot snapshot;
    qsizetype position = 0;
    QString error;
    EXPECT_FALSE(DecodeSessionSnapshot(damaged, position, snapshot, &error)) << c.what;
    EXPECT_FALSE(error.isEmpty()) << c.what;
  }
  SessionSnapshot snapshot;
  qsizetype position = 0;
  EXPECT_TRUE(DecodeSessionSnapshot(good, position, snapshot));
}

}  // namespace
