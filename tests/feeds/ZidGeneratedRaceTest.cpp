// The generated race as a raw ZID log of the session channel: deterministic, and replayed it gives the
// same field as the results-feed log of the same race.

#include <gtest/gtest.h>

#include <QBuffer>

#include "ZidSessionTestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"

namespace {

using zidtest::S;
using zidtest::SessionFixture;

RaceOptions TwoHourRace() {
  RaceOptions options;
  options.Cars = 30;
  options.Classes = 4;
  options.Hours = 2.0;
  options.Seed = 1;
  return options;
}

// Car, class, laps and rank of every line of the summary.
QStringList Field(const QByteArray& summary) {
  QStringList field;
  for (const QByteArray& line : summary.split('\n')) {
    const QList<QByteArray> columns = line.trimmed().split(',');
    if (columns.size() < 9 || columns[0] == "Car") continue;
    field << QString::fromLatin1(columns[0] + ',' + columns[1] + ',' + columns[2] + ',' + columns[8]);
  }
  return field;
}

TEST(ZidGeneratedRace, DeterministicAndBesideTheResultsFeed) {
  RaceOptions options = TwoHourRace();
  options.Hours = 0.5;
  const QByteArray first = ZidRaceLog(options);
  EXPECT_EQ(first, ZidRaceLog(options));
  options.Seed = 2;
  EXPECT_NE(first, ZidRaceLog(options));
  // Written together, the results-feed log is the one written alone.
  QByteArray rmon, zid;
  QBuffer rmonBuffer(&rmon), zidBuffer(&zid);
  rmonBuffer.open(QIODevice::WriteOnly);
  zidBuffer.open(QIODevice::WriteOnly);
  const RaceLogStats stats = WriteRaceLogs(options, &rmonBuffer, &zidBuffer);
  EXPECT_EQ(rmon, RaceLog(options));
  EXPECT_EQ(zid, ZidRaceLog(options));
  EXPECT_EQ(stats.ZidBytes, zid.size());
  EXPECT_EQ(stats.ZidLines, zid.count('\n'));
}

TEST(ZidGeneratedRace, SameFieldAsTheResultsFeed) {
  const RaceOptions options = TwoHourRace();
  QStringList rmonField;
  {
    rmontest::DecoderFixture f;
    InputDrain drain(f.decoder);
    const LogReplayStats stats = ReplayRawLog(RaceLog(options), f.decoder, drain);
    EXPECT_EQ(stats.ErrorLogEntries, 0);
    rmonField = Field(SessionSummaryCsv());
  }
  SessionFixture f;
  for (const QByteArray& line : ZidRaceLog(options).split('\n'))
    if (!line.trimmed().isEmpty()) f.h.client.ProcessZIDMessage(line.trimmed(), false);
  EXPECT_EQ(S(f.errors.Take()), "");
  EXPECT_EQ(S(f.output.Take()), "");
  const QStringList zidField = Field(SessionSummaryCsv());
  ASSERT_EQ(rmonField.size(), 31) << "the cars and the safety car";
  EXPECT_EQ(zidField, rmonField);
  // The track from the loops: seven sectors between the seven lines.
  EXPECT_EQ(TrackData.SectorCount, 7);
}

}  // namespace

namespace {

// The timing channels of a short generated race: the analysis laps, stints and pit lists and the
// live events give every car its laps, its stops and its drivers' stints; the only error lines are
// the live pit events, whose pit lines a session known only from the provider does not have.
TEST(ZidGeneratedRace, TimingChannelsFollowTheRace) {
  RaceOptions options;
  options.Cars = 8;
  options.Classes = 2;
  options.Hours = 2.0;
  options.ZidTiming = true;
  options.ZidGps = true;
  RaceLogStats stats;
  const QByteArray log = ZidRaceLog(options, &stats);
  EXPECT_EQ(log, ZidRaceLog(options));
  zidtest::SessionFixture f;
  for (const QByteArray& line : log.split('\n'))
    if (!line.trimmed().isEmpty()) f.h.client.ProcessZIDMessage(line.trimmed(), false);
  int32_t pitErrors = 0;
  for (const QString& line : f.errors.Take().split(QStringLiteral("\r\n")))
    if (line.startsWith(QLatin1String("ERROR"))) {
      EXPECT_TRUE(line.startsWith(QLatin1String("ERROR processing timing.liveEvents.pit"))) << line.toStdString();
      ++pitErrors;
    }
  int32_t visits = 0;
  for (const RaceCarStats& car : stats.Cars) {
    const TCompetitorInfo& model = LiveCompetitors.at(GetCompetitorIndex(QString::fromLatin1(car.Number), -1, false));
    EXPECT_EQ(model.Laps, car.Laps) << car.Number.constData();
    EXPECT_GE(model.PitStopTimes.Length(), car.PitStops) << car.Number.constData();
    int32_t fed = 0;
    for (const TStint& stint : model.Stints) fed += stint.StartLap > 0 && stint.DriverName.size() > 0;
    EXPECT_GE(fed, car.DriverChanges) << car.Number.constData();
    EXPECT_TRUE(model.Telemetry.HasGps);
    visits += car.PitStops + car.HeldInPitLane;
  }
  EXPECT_GE(pitErrors, 2 * visits - 2 * options.Cars) << "a pit-in and a pit-out error per visit";
  EXPECT_GT(LiveSessionInfo.WeatherDateTime, 0.0);
}

}  // namespace
