// A session saved, loaded on another station and saved again is the same session every time: the
// first load already gives what every later load gives, with or without a display pass between.

#include <gtest/gtest.h>

#include <QDir>
#include <QMap>

#include "RecordDiff.h"
#include "SnapshotTestSupport.h"
#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "model/Registry.h"
#include "store/SnapshotStream.h"

namespace {

// What a complete car must keep through saves and loads.
struct CarFacts {
  int32_t laps, fastLap, pitStops, stints;
  int64_t fastTime;
  QString status;
  bool operator==(const CarFacts&) const = default;
};

QMap<QString, CarFacts> CompleteCars() {
  QMap<QString, CarFacts> cars;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors)
    if (car.Laps > 0)
      cars.insert(car.Number,
                  {car.Laps, car.FastLap, int32_t(car.PitStops), car.Stints.Length(), car.FastTime, car.Status});
  return cars;
}

// A generated race replayed into the live model, with the fixture's database.
void ReplayRace(rmontest::DecoderFixture& f, const RaceOptions& options) {
  f.OpenDatabase();
  InputDrain drain(f.decoder);
  ReplayRawLog(RaceLog(options, nullptr), f.decoder, drain);
}

QByteArray Save() {
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(WriteSessionSnapshot(CurrentSession(), bytes, &error)) << error.toStdString();
  return bytes;
}

// Another station: a model in its start state, a database folder of its own, then the load, an
// optional display pass (what the main window and the headless summary run) and the save.
QByteArray LoadAndSave(const QByteArray& snapshot, const QString& folder, bool displayPass,
                       QByteArray* summary = nullptr) {
  QString error;
  EXPECT_TRUE(snapshottest::LoadOnAnotherStation(snapshot, folder, error)) << error.toStdString();
  if (displayPass) {
    const QByteArray csv = SessionSummaryCsv(CurrentSession());
    if (summary) *summary = csv;
  }
  return Save();
}

}  // namespace

TEST(SnapshotLoadAgain, RealCaptureGivesTheSameSnapshotAfterEveryLoad) {
  rmontest::DecoderFixture f;
  f.OpenDatabase();
  InputDrain drain(f.decoder);
  ReplayRawLog(testsupport::ReadFile(testsupport::DataFile("rmon/2009_Sebring_ALMS_Session_4_run32.txt")), f.decoder,
               drain);
  const QMap<QString, CarFacts> replayed = CompleteCars();
  ASSERT_GT(replayed.size(), 10);
  // Saved as the window shows it: a load gives the session saved, and a display pass over it then
  // does what one does over the live session.
  SessionSummaryCsv(CurrentSession());
  const QByteArray saved = Save();

  const QByteArray first = LoadAndSave(saved, f.Folder() + "station1", false);
  const QByteArray second = LoadAndSave(first, f.Folder() + "station2", false);
  const QByteArray third = LoadAndSave(second, f.Folder() + "station3", true);
  EXPECT_TRUE(first == second) << "a load without a display pass is not at its fixed point";
  EXPECT_TRUE(second == third) << "a display pass changes what a load gave";
  EXPECT_EQ(CompleteCars(), replayed);
  // Gap texts keep the session's decimals and the race keeps its leader.
  EXPECT_EQ(CurrentSession().DisplaySessionInfo.TimeDigits, CurrentSession().LiveSessionInfo.TimeDigits);
}

TEST(SnapshotLoadAgain, GeneratedRaceSettlesOnTheFirstLoad) {
  RaceOptions options;
  options.Hours = 1;
  options.Seed = 3;
  rmontest::DecoderFixture f;
  ReplayRace(f, options);
  const QByteArray replaySummary = SessionSummaryCsv(CurrentSession());
  const QString leader = CurrentSession().LiveSessionInfo.Leader;
  const QByteArray saved = Save();

  QByteArray summary;
  const QByteArray first = LoadAndSave(saved, f.Folder() + "station1", false);
  const QByteArray second = LoadAndSave(first, f.Folder() + "station2", true, &summary);
  EXPECT_TRUE(first == second) << "the layout or the cars moved again on the second load";
  EXPECT_EQ(summary, replaySummary);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.Leader, leader);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");
}

namespace {

// Each line's last crossing, which the next crossing there reads for its gap on track and the car
// ahead, by line.
QMap<QString, QString> LastCrossings(const QByteArray& snapshot) {
  SessionSnapshot decoded;
  qsizetype position = 0;
  EXPECT_TRUE(DecodeSessionSnapshot(snapshot, position, decoded));
  QMap<QString, QString> crossings;
  for (const TTimeLine& line : decoded.TrackData.TimeLines)
    crossings.insert(
        line.Name, QStringLiteral("%1 at %2 (%3)").arg(line.LastCarNumber).arg(line.LastTOD).arg(line.LastElapsedTime));
  return crossings;
}

}  // namespace

// A small race loaded and saved again keeps the session record, the flag periods and the last
// crossing at every line: the layout placed again on load must not forget them. A second load then
// gives back the very bytes of the first.
TEST(SnapshotLoadAgain, LoadKeepsTheSessionAndEachLineLastCrossing) {
  rmontest::DecoderFixture f;
  ReplayRace(f, RaceOptions{.Cars = 3, .Classes = 2, .Hours = 0.1, .Seed = 7});
  const QByteArray saved = Save();
  const QMap<QString, QString> replayed = LastCrossings(saved);
  int32_t crossed = 0;
  for (const QString& crossing : replayed)
    if (!crossing.startsWith(u' ')) ++crossed;
  ASSERT_GE(crossed, 2) << "the race should leave cars at its lines";

  const QByteArray first = LoadAndSave(saved, f.Folder() + "station1", false);
  EXPECT_EQ(LastCrossings(first), replayed);
  SessionSnapshot before, after;
  qsizetype position = 0;
  ASSERT_TRUE(DecodeSessionSnapshot(saved, position, before));
  position = 0;
  ASSERT_TRUE(DecodeSessionSnapshot(first, position, after));
  EXPECT_EQ(recorddiff::FirstDifferenceOf(before.SessionInfo, after.SessionInfo, "SessionInfo").value_or(QString()),
            QString());
  EXPECT_EQ(recorddiff::FirstDifferenceOf(before.FlagPeriods, after.FlagPeriods, "FlagPeriods").value_or(QString()),
            QString());

  const QByteArray second = LoadAndSave(first, f.Folder() + "station2", false);
  EXPECT_TRUE(second == first) << "a second load changed what the first gave";
}
