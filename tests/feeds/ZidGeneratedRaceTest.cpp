// The generated race as a raw ZID log of the session channel: deterministic, and replayed it gives the
// same field as the results-feed log of the same race.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QMap>
#include <algorithm>
#include <vector>

#include "ZidSessionTestSupport.h"
#include "common/FedSession.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "model/PitStints.h"
#include "model/SafetyCar.h"
#include "model/UnsetValues.h"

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

// Car, class, laps and rank of every line of the summary; with `pits` also the best lap, its number,
// the pit stops and the stints of every competitor, the safety car's too: it waits in the lane, which
// only the results feed tells, and makes no stop in either feed.
QStringList Field(const QByteArray& summary, bool pits = false) {
  QStringList field;
  for (const QByteArray& line : summary.split('\n')) {
    const QList<QByteArray> c = line.trimmed().split(',');
    if (c.size() < 9 || c[0] == "Car") continue;
    QByteArray row = c[0] + ',' + c[1] + ',' + c[2] + ',' + c[8];
    if (pits) row += ',' + c[3] + ',' + c[4] + ',' + c[5] + ',' + c[6];
    field << QString::fromLatin1(row);
  }
  return field;
}

// Every line of a ZID log through the client the fixture sends to.
void Play(SessionFixture& f, const QByteArray& log) {
  for (const QByteArray& line : log.split('\n'))
    if (!line.trimmed().isEmpty()) f.client->ProcessZIDMessage(line.trimmed(), false);
}

// Every car's stints, one line each: driver, start and end (ms) and laps. A stint from the start
// begins on lap 0 (the results feed's start-line crossing) or 1: both are the report's lap 1.
QStringList StintLines() {
  QStringList lines;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors)
    for (const TStint& stint : car.Stints)
      lines << car.RegNr + u' ' + stint.DriverName + u' ' + QString::number(stint.StartTime) + u'-' +
                   QString::number(stint.EndTime) + QStringLiteral(" laps ") +
                   QString::number(std::max(stint.StartLap, 1)) + u'-' + QString::number(stint.EndLap);
  return lines;
}

// Every car's stops as the pit stop analysis lists them, one row a stop from its lap on: car, lap,
// the duration (ms) of the stint its pit entry ended ("-" for none) and the time in the lane ("-"
// for a stop never left).
QStringList StopRows() {
  QStringList rows;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    const std::vector<int32_t> ended = StintsEndedAtStops(car);
    for (int32_t j = 0; j < car.PitStopTimes.Length(); ++j) {
      const TSectionTimes& stop = car.PitStopTimes[j];
      if (stop.Lap < 1) continue;
      const int32_t k = ended[size_t(j)];
      rows << car.RegNr + QStringLiteral(" lap ") + QString::number(stop.Lap) + QStringLiteral(" stint ") +
                  (k < 0 ? QStringLiteral("-") : QString::number(car.Stints[k].EndTime - car.Stints[k].StartTime)) +
                  QStringLiteral(" lane ") +
                  (stop.ElapsedTime > 0 ? QString::number(stop.SectionTime) : QStringLiteral("-"));
    }
  }
  return rows;
}

// The summary of the results-feed replay of a generated race (and its stints' and stops' lines).
QByteArray RmonSummary(const RaceOptions& options, QStringList* stints = nullptr, QStringList* stops = nullptr) {
  rmontest::DecoderFixture f;
  InputDrain drain(f.decoder);
  const LogReplayStats stats = ReplayRawLog(RaceLog(options), f.decoder, drain);
  EXPECT_EQ(stats.ErrorLogEntries, 0);
  if (stints) *stints = StintLines();
  if (stops) *stops = StopRows();
  return SessionSummaryCsv(CurrentSession());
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

TEST(ZidGeneratedRace, StreamSentAgainAddsNoStints) {
  // A reconnect makes the server send the session again: every stint is found again, not appended.
  RaceOptions options = TwoHourRace();
  options.Cars = 10;
  options.ZidTiming = true;
  const QList<QByteArray> lines = ZidRaceLog(options).split('\n');
  SessionFixture f;
  const auto play = [&] {
    for (const QByteArray& line : lines)
      if (!line.trimmed().isEmpty()) f.h.client.ProcessZIDMessage(line.trimmed(), false);
  };
  // Stints, laps and pit stops of every car.
  const auto field = [] {
    QList<QList<int64_t>> counts(3);
    for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
      counts[0] << car.Stints.Length();
      counts[1] << car.Laps;
      counts[2] << car.PitStops;
    }
    return counts;
  };
  play();
  const QList<QList<int64_t>> once = field();
  ASSERT_GT(*std::max_element(once[0].begin(), once[0].end()), 1) << "the race has driver changes";
  play();
  EXPECT_EQ(field(), once) << "stints, laps and pit stops as after the first time";
}

TEST(ZidGeneratedRace, SameFieldAsTheResultsFeed) {
  const RaceOptions options = TwoHourRace();
  const QStringList rmonField = Field(RmonSummary(options));
  SessionFixture f;
  for (const QByteArray& line : ZidRaceLog(options).split('\n'))
    if (!line.trimmed().isEmpty()) f.h.client.ProcessZIDMessage(line.trimmed(), false);
  EXPECT_EQ(S(f.errors.Take()), "");
  EXPECT_EQ(S(f.output.Take()), "");
  const QStringList zidField = Field(SessionSummaryCsv(CurrentSession()));
  ASSERT_EQ(rmonField.size(), 31) << "the cars and the safety car";
  EXPECT_EQ(zidField, rmonField);
  // The track from the loops: seven sectors between the seven lines.
  EXPECT_EQ(CurrentSession().TrackData.SectorCount, 7);
}

}  // namespace

namespace {

// With every channel, the provider's stream gives each competitor the laps, best lap, pit stops and
// stints of the results feed: the pit loops make the pit lane, every visit of it but the red flag's
// line-up is a stop, and a new driver's stint starts at the pit exit. No line is an error.
TEST(ZidGeneratedRace, PitStopsAndStintsAsTheResultsFeed) {
  RaceOptions options = TwoHourRace();
  options.ZidTiming = true;
  const QStringList rmon = Field(RmonSummary(options), true);
  SessionFixture f;
  // Through the session host, as both programs follow it.
  SessionHost host(CurrentSession());
  f.Through(host);
  Play(f, ZidRaceLog(options));
  EXPECT_EQ(S(f.errors.Take()), "");
  ASSERT_EQ(rmon.size(), 31);
  EXPECT_EQ(Field(SessionSummaryCsv(CurrentSession()), true), rmon);
  EXPECT_EQ(CurrentSession().TrackData.SectorCount, 7) << "the pit loops are no sector ends";
  EXPECT_EQ(S(CurrentSettings().PitInLine), "P7");
  EXPECT_EQ(S(CurrentSettings().PitOutLine), "P2");
}

// The race with pit visits under red through both feeds: the timing feed's chequer and session end
// close every car's last stint where the results feed's do (at its last line, the lane's entry or
// the race's planned end), none left running, and every stint before them is the same. A stop is
// one row of the pit stop analysis, on its entry lap with its stint and its lane time, as the
// results feed gives it: the pit-in and the pit-out the provider sends for it are one stop.
TEST(ZidGeneratedRace, EveryStintEndsWhereTheResultsFeedsDoes) {
  RaceOptions options = RedFlagRace();
  options.ZidTiming = true;
  QStringList rmon, rmonStops;
  RmonSummary(options, &rmon, &rmonStops);
  SessionFixture f;
  // Through the session host, as both programs follow it.
  SessionHost host(CurrentSession());
  f.Through(host);
  Play(f, ZidRaceLog(options));
  EXPECT_EQ(S(f.errors.Take()), "");
  const QStringList zid = StintLines();
  ASSERT_EQ(rmon.size(), 134);
  EXPECT_EQ(zid, rmon);
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors)
    for (const TStint& stint : car.Stints) EXPECT_GT(stint.EndTime, 0) << car.RegNr.toStdString();
  ASSERT_EQ(rmonStops.size(), 104);
  EXPECT_EQ(rmonStops.filter(QStringLiteral(" stint -")), QStringList{}) << "every stop ended a stint";
  EXPECT_EQ(StopRows(), rmonStops);
}

// The timing channels of a short generated race: the analysis laps, stints and pit lists and the
// live events give every car its laps, its stops and its drivers' stints, without an error line.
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
  EXPECT_EQ(S(f.errors.Take()), "");
  for (const RaceCarStats& car : stats.Cars) {
    const TCompetitorInfo& model = CurrentSession().LiveCompetitors.at(
        GetCompetitorIndex(CurrentSession(), QString::fromLatin1(car.Number), -1, false));
    EXPECT_EQ(model.Laps, car.Laps) << car.Number.constData();
    EXPECT_GE(model.PitStopTimes.Length(), car.PitStops) << car.Number.constData();
    EXPECT_GE(model.PitStops, car.PitStops) << car.Number.constData();
    int32_t fed = 0;
    for (const TStint& stint : model.Stints) fed += stint.StartLap > 0 && stint.DriverName.size() > 0;
    EXPECT_GE(fed, car.DriverChanges) << car.Number.constData();
    EXPECT_TRUE(model.Telemetry.HasGps);
  }
  EXPECT_GT(CurrentSession().LiveSessionInfo.WeatherDateTime, 0.0);
}

}  // namespace

namespace {

// Per car what the results grid's lap columns read: the last and best lap speeds, the three fastest
// laps (BestSpeed, LastSpeed, FastTime, 2ndFTime, 3rdFTime) and the best rolling lap (BRollLap).
struct LapFigures {
  QStringList speedsAndFastest;
  QMap<QString, int64_t> rollingLap;
};

LapFigures LapFiguresOf(const Session& session) {
  LapFigures figures;
  for (const TCompetitorInfo& car : session.LiveCompetitors) {
    if (IsSafetyCar(car)) continue;
    QString row = car.RegNr + QStringLiteral(" last ") + QString::number(car.LastSpeed, 'f', 3) +
                  QStringLiteral(" best ") + QString::number(car.BestSpeed, 'f', 3) + QStringLiteral(" fastest");
    int32_t taken = 0;
    for (int32_t i = 0; i < car.BestLaps.Length() && taken < 3; ++i)
      if (IsSetTime(car.BestLaps[i].LapTime)) {
        row += u' ' + QString::number(car.BestLaps[i].LapTime);
        ++taken;
      }
    figures.speedsAndFastest << row;
    figures.rollingLap.insert(car.RegNr, car.BestLineLap.LapTime);
  }
  return figures;
}

// The provider's stream carries every lap's time and every loop's crossing: each car's lap speeds and
// fastest laps are the results feed's, and its best rolling lap is there, the results feed's but for
// the few milliseconds the provider's loops between the results feed's lines give.
TEST(ZidGeneratedRace, LapColumnsOfTheResultsGridAsTheResultsFeed) {
  RaceOptions options = TwoHourRace();
  options.Hours = 1.0;
  options.ZidTiming = true;
  LapFigures rmon;
  {
    rmontest::DecoderFixture d;
    InputDrain drain(d.decoder);
    EXPECT_EQ(ReplayRawLog(RaceLog(options), d.decoder, drain).ErrorLogEntries, 0);
    rmon = LapFiguresOf(CurrentSession());
  }
  SessionFixture f;
  SessionHost host(CurrentSession());
  f.Through(host);
  Play(f, ZidRaceLog(options));
  EXPECT_EQ(S(f.errors.Take()), "");
  const LapFigures zid = LapFiguresOf(CurrentSession());
  ASSERT_EQ(rmon.speedsAndFastest.size(), 30);
  EXPECT_EQ(zid.speedsAndFastest, rmon.speedsAndFastest);
  for (auto it = rmon.rollingLap.begin(); it != rmon.rollingLap.end(); ++it) {
    ASSERT_GT(it.value(), 0) << it.key().toStdString();
    EXPECT_NEAR(double(zid.rollingLap.value(it.key())), double(it.value()), 200.0) << it.key().toStdString();
  }
}

}  // namespace

namespace {

// The provider sends no session clock: the time elapsed that the status grid and the summary show is
// the crossings' clock, a little past the chequer once the field has taken it, not the "0:00:00" of a
// session that never started.
TEST(ZidGeneratedRace, TimeElapsedFollowsTheCrossings) {
  RaceOptions options = TwoHourRace();
  options.Cars = 10;
  options.Hours = 0.5;
  options.ZidTiming = true;
  RaceLogStats stats;
  const QByteArray log = ZidRaceLog(options, &stats);
  SessionFixture f;
  SessionHost host(CurrentSession());
  f.Through(host);
  Play(f, log);
  const QString text = CurrentSession().LiveSessionInfo.RaceTimeText;
  double seconds = 0;
  for (const QString& part : text.split(u':')) seconds = seconds * 60 + part.toDouble();
  EXPECT_GE(seconds, stats.CheckeredMs / 1000.0) << text.toStdString();
  // The leader takes the flag up to a lap after it comes out, the last car up to a lap after that.
  EXPECT_LT(seconds, stats.CheckeredMs / 1000.0 + 300) << text.toStdString();
}

}  // namespace

namespace {

// The wall board's flag totals: green and yellow laps, the yellow periods, and the chequer's period
// as Flag Times shows it.
QString FlagTotals(const Session& session) {
  const TSessionInfo& s = session.LiveSessionInfo;
  const TFlagInfo& chequer = session.FlagPeriods.Last();
  return QStringLiteral("green %1 yellow %2 periods %3, chequer green %4 yellow %5 periods %6")
      .arg(s.GreenLaps)
      .arg(s.YellowLaps)
      .arg(s.NumYellows)
      .arg(chequer.GreenLaps)
      .arg(chequer.YellowLaps)
      .arg(chequer.NumYellows);
}

// The race with yellows, a safety car and a red flag through both feeds: the provider's stream gives
// the wall board every yellow period, and the leader's finish lap, completed after the chequer came
// out, counts under the green it was run under, as the results feed counts it.
TEST(ZidGeneratedRace, WallBoardFlagTotalsAsTheResultsFeed) {
  RaceOptions options = RedFlagRace();
  options.ZidTiming = true;
  QString rmon;
  {
    rmontest::DecoderFixture d;
    InputDrain drain(d.decoder);
    ReplayRawLog(RaceLog(options), d.decoder, drain);
    rmon = FlagTotals(CurrentSession());
  }
  EXPECT_EQ(rmon, "green 41 yellow 4 periods 3, chequer green 41 yellow 4 periods 3");
  SessionFixture f;
  SessionHost host(CurrentSession());
  f.Through(host);
  Play(f, ZidRaceLog(options));
  EXPECT_EQ(FlagTotals(CurrentSession()), rmon);
}

}  // namespace
