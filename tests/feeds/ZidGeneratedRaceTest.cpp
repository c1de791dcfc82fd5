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
