// The timing channels' fixture through the dispatch pass, whole and then damaged: every decoder of
// laps, stints, pits, live crossings, weather, race control and positions meets bad numbers and
// shapes, and nothing grows past the session's bounds.

#include <gtest/gtest.h>

#include <random>

#include "ZidTimingTestSupport.h"
#include "common/TestSupport.h"
#include "model/Crossings.h"
#include "model/SessionLimits.h"

namespace {

using rmontest::Count;
using zidtest::S;
using zidtest::TimingFixture;

QList<QByteArray> FixtureLines() {
  QList<QByteArray> lines;
  for (const QByteArray& line :
       testsupport::ReadFile(testsupport::DataFile(QStringLiteral("zid/timing.log"))).split('\n'))
    if (!line.trimmed().isEmpty()) lines << line.trimmed();
  return lines;
}

void Feed(TimingFixture& f, const QByteArray& line) {
  f.h.client.inputstream.Append(line + "\r\n");
  f.h.client.tmrProcessZIDTimer();
}

TEST(ZidTimingFixture, ReplaysWithoutErrors) {
  TimingFixture f;
  f.Track();
  f.OpenDatabase();
  f.Car("8").Status = QStringLiteral("Active");
  for (const QByteArray& line : FixtureLines()) Feed(f, line);
  EXPECT_EQ(S(f.errors.Take()), "lap topSpeed found 287.5\r\n");
  const TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(car.Laps, 1);
  EXPECT_EQ(car.LapTimes.at(1).LapTime, 98000);
  EXPECT_EQ(car.PitStopTimes.Length(), 1);
  EXPECT_EQ(car.PitStopTimes[0].SectionTime, 40000);
  // The feed's two stints; the crossings at the pit lines keep stints of their own beside them.
  int32_t fed = 0;
  for (const TStint& stint : car.Stints)
    if (stint.StartTOD == msecstodatetime(zidtest::kStart) ||
        stint.StartTOD == msecstodatetime(zidtest::kStart + 220000))
      ++fed;
  EXPECT_EQ(fed, 2);
  EXPECT_EQ(S(car.Status), "Active");
  EXPECT_DOUBLE_EQ(car.Telemetry.Latitude, 37.123456);
  EXPECT_EQ(S(CurrentSession().LiveSessionInfo.FlagStatus), "YELLOW");
  EXPECT_DOUBLE_EQ(CurrentSession().LiveSessionInfo.AmbTemp, 72);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM LineCrossingLog")), 6);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SessionLog")), 1);
  EXPECT_EQ(
      Count(QStringLiteral("SELECT COUNT(*) FROM Stints WHERE Status = 'RUNNING' AND StartLap = 1 AND EndLap = 2")), 1);
}

TEST(ZidTimingFixture, DamagedLinesEndCleanly) {
  const QList<QByteArray> seeds = FixtureLines();
  std::mt19937 random(20261214);
  auto below = [&](qsizetype n) { return qsizetype(random() % uint32_t(std::max<qsizetype>(n, 1))); };
  const char* pieces[] = {"-1",     "0",    "-3",    "2147483648", "99999999999999999999",
                          "100000", "9999", "1e999", "\"x\"",      "{}",
                          "[]",     "null", ":",     "\"",         "{",
                          "}",      "\r\n"};
  TimingFixture f;
  f.Track();
  f.OpenDatabase();
  for (int round = 0; round < 1500; ++round) {
    QByteArray bytes = seeds[below(seeds.size())];
    for (int m = 1 + int(below(3)); m > 0; --m) {
      const qsizetype at = below(bytes.size() + 1);
      switch (below(3)) {
        case 0:
          // A number replaced: the digits after a colon.
          if (const qsizetype colon = bytes.indexOf(':', at); colon >= 0) {
            qsizetype end = colon + 1;
            while (end < bytes.size() && (isdigit(uchar(bytes[end])) || bytes[end] == '-')) ++end;
            bytes.replace(colon + 1, end - colon - 1, pieces[below(qsizetype(std::size(pieces)))]);
          }
          break;
        case 1: bytes.insert(at, pieces[below(qsizetype(std::size(pieces)))]); break;
        default: bytes.remove(at, 1 + below(6));
      }
    }
    Feed(f, bytes);
    // Now and then the session starts over, so damaged lines also meet an empty field.
    if (round % 300 == 299) {
      for (const QByteArray& line : seeds) Feed(f, line);
    }
  }
  EXPECT_EQ(f.h.client.ZIDStartParsingTime, 0.0);
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    EXPECT_LE(car.LapTimes.Length(), kMaxCrossingLap + 1);
    EXPECT_LE(car.PitStopTimes.Length(), kMaxLapsPerCar + 1);
    EXPECT_LE(car.Stints.Length(), kMaxLapsPerCar + 1);
    EXPECT_LE(car.Telemetry.LineIndex, CurrentSession().TrackData.TimeLines.High());
  }
  EXPECT_LE(CurrentSession().LineCrossings.Length(), CurrentSession().TrackData.TimeLines.Length());
}

}  // namespace
