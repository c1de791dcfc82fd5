// A race from the generator replayed with the session database open: every lap, pit stop and driver
// change the generator reports is in the model and in the database.

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>
#include <algorithm>

#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "model/BestLaps.h"
#include "model/ModelSettings.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"

namespace {

// Counts per car of one query whose first column is the car number and second the count.
QMap<QString, int64_t> CountsByCar(const QString& sql) {
  QMap<QString, int64_t> counts;
  SqliteStatement st(*SessionDb().TnSDatabase, sql);
  while (st.Step()) counts.insert(st.Text(0), st.Int64(1));
  return counts;
}

// Changes of driver from one stint to the next.
int32_t DriverChanges(const TCompetitorInfo& car) {
  int32_t changes = 0;
  for (int32_t i = 1; i < car.Stints.Length(); ++i)
    if (car.Stints[i].DriverName != car.Stints[i - 1].DriverName) ++changes;
  return changes;
}

}  // namespace

TEST(GeneratedRace, EveryLapStopAndDriverChangeInTheModelAndTheDatabase) {
  RaceOptions options;
  options.Cars = 20;
  options.Classes = 3;
  options.Hours = 1.5;
  options.Seed = 3;
  RaceLogStats generated;
  const QByteArray log = RaceLog(options, &generated);
  ASSERT_EQ(generated.Cars.size(), 20u);

  rmontest::DecoderFixture f;
  f.OpenDatabase();
  InputDrain drain(f.decoder);
  const LogReplayStats stats = ReplayRawLog(log, f.decoder, drain);
  EXPECT_EQ(stats.Lines, generated.Lines);
  EXPECT_EQ(stats.ErrorLogEntries, 0);

  // Per car of the live session: a value of a table's rows, with a further condition.
  const QString code = CurrentSession().LiveSessionInfo.SessionCode;
  auto perCar = [&](const char* value, const char* table, const char* condition = "") {
    return CountsByCar(QStringLiteral("SELECT Number, %1 FROM %2 WHERE SessionCode = '%3'%4 GROUP BY Number")
                           .arg(QLatin1String(value), QLatin1String(table), code, QLatin1String(condition)));
  };
  const QMap<QString, int64_t> lapRows = perCar("COUNT(DISTINCT Laps)", "SessionLog", " AND Laps > 0");
  const QMap<QString, int64_t> lastLapRows = perCar("MAX(Laps)", "SessionLog");
  const QMap<QString, int64_t> stintRows = perCar("COUNT(*)", "Stints");
  const QMap<QString, int64_t> driverRows = perCar("COUNT(DISTINCT DriverName)", "Stints");
  const QMap<QString, int64_t> pitEntries = perCar("COUNT(*)", "LineCrossingLog", " AND TimeLine = 'P7'");
  const QMap<QString, int64_t> pitExits = perCar("COUNT(*)", "LineCrossingLog", " AND TimeLine = 'P2'");

  int64_t stops = 0, changes = 0;
  for (const RaceCarStats& g : generated.Cars) {
    const QString number = QString::fromLatin1(g.Number);
    const std::string n = g.Number.toStdString();
    const TCompetitorInfo& car = f.Car(number);
    // The model: laps, stops (a pit-lane visit of the red flag is none: the field was sent in), one
    // stint more than pit-lane visits and the drivers of the stints.
    EXPECT_EQ(car.Laps, g.Laps) << n;
    EXPECT_EQ(car.PitStops, g.PitStops + (g.Retired ? 1 : 0)) << n;
    EXPECT_EQ(car.Stints.Length(), car.PitStops + g.HeldInPitLane + 1) << n;
    EXPECT_EQ(DriverChanges(car), g.DriverChanges) << n;
    // The database: a SessionLog row for every lap, a Stints row for every stint, and the pit
    // entry and exit of every visit.
    EXPECT_EQ(lapRows.value(number), g.Laps) << n;
    EXPECT_EQ(lastLapRows.value(number), g.Laps) << n;
    EXPECT_EQ(stintRows.value(number), car.Stints.Length()) << n;
    EXPECT_EQ(driverRows.value(number), std::min<int64_t>(g.DriverChanges + 1, 3)) << n;
    EXPECT_EQ(pitEntries.value(number), g.PitStops + g.HeldInPitLane + (g.Retired ? 1 : 0)) << n;
    EXPECT_EQ(pitExits.value(number), g.PitStops + g.HeldInPitLane) << n;
    stops += g.PitStops;
    changes += g.DriverChanges;
  }
  EXPECT_GT(stops, 20);
  EXPECT_GT(changes, 5);
}

// A feed that sends the whole race again (a server that starts its log over under the same run)
// repeats passings, pit visits and names the model has: every car keeps the stops and stints of the
// race, retired cars and the safety car too. A 24-hour race ends at the time of day it started, so
// the passings sent again match the finish by their time of day.
TEST(GeneratedRace, ARaceSentAgainAddsNoStintOrStop) {
  RaceOptions options;
  options.Cars = 8;
  options.Classes = 2;
  options.Hours = 24.0;
  options.Retirements = 2;
  options.Seed = 5;
  RaceLogStats generated;
  const QByteArray log = RaceLog(options, &generated);
  rmontest::DecoderFixture f;
  InputDrain drain(f.decoder);
  ReplayRawLog(log, f.decoder, drain);
  struct Seen {
    int64_t stops;
    std::string stints;  // start lap and driver of each
  };
  auto seen = [](const TCompetitorInfo& car) {
    QStringList stints;
    for (const TStint& stint : car.Stints)
      stints.append(QStringLiteral("%1 %2").arg(stint.StartLap).arg(stint.DriverName));
    return Seen{car.PitStops, stints.join(QStringLiteral("; ")).toStdString()};
  };
  QMap<QString, Seen> once;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) once.insert(car.RegNr, seen(car));
  ASSERT_EQ(once.size(), 9) << "eight cars and the safety car";
  EXPECT_EQ(once.value(QStringLiteral("SC")).stops, 0) << "the safety car waits in the lane and makes no stop";

  // The counts of the race: those of the generator, for the cars that finished and those that retired.
  auto expectRaceCounts = [&](const char* when) {
    int32_t retired = 0;
    for (const RaceCarStats& g : generated.Cars) {
      const TCompetitorInfo& car = f.Car(QString::fromLatin1(g.Number));
      const std::string n = g.Number.toStdString() + " " + when;
      // A retiring car's last visit ends its stint and starts none.
      EXPECT_EQ(car.PitStops, g.PitStops + (g.Retired ? 1 : 0)) << n;
      EXPECT_EQ(car.Stints.Length(), g.PitStops + g.HeldInPitLane + 1) << n;
      EXPECT_EQ(DriverChanges(car), g.DriverChanges) << n;
      if (g.Retired) ++retired;
    }
    EXPECT_EQ(retired, 2) << when;
  };
  expectRaceCounts("once");

  ReplayRawLog(log, f.decoder, drain);
  expectRaceCounts("twice");
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    const Seen s = once.value(car.RegNr);
    const Seen again = seen(car);
    EXPECT_EQ(again.stops, s.stops) << car.RegNr.toStdString();
    EXPECT_EQ(again.stints, s.stints) << car.RegNr.toStdString();
  }
}

// Each lap is judged as it completes: its gaps, the car's best lap without tow, its best lap record
// and its average are those a judgement of the whole race afterwards gives (a snapshot's load, a
// refresh), also when a stretch of the feed is sent again and laps are written a second time.
TEST(GeneratedRace, LapsAreJudgedLiveAsTheWholeRaceIsAfterwards) {
  RaceOptions options;
  options.Cars = 12;
  options.Classes = 3;
  options.Hours = 1.0;
  options.Seed = 9;
  const QList<QByteArray> lines = RaceLog(options).split('\n');
  const qsizetype n = lines.size();
  const QByteArray race = lines.join('\n');
  const QByteArray sentAgain = (lines.mid(0, 2 * n / 3) + lines.mid(n / 3)).join('\n');

  for (const auto& [name, log] : {std::pair{"the race", race}, std::pair{"a stretch sent again", sentAgain}}) {
    rmontest::DecoderFixture f;
    // Some laps are run in a tow at this threshold and some are not.
    CurrentSettings().TowThreshold = 1500;
    InputDrain drain(f.decoder);
    ReplayRawLog(log, f.decoder, drain);

    auto judged = [] {
      QStringList cars;
      for (const TCompetitorInfo& car : std::as_const(CurrentSession().LiveCompetitors)) {
        QStringList laps;
        for (int32_t k = 1; k <= std::min(car.Laps, car.LapTimes.High()); ++k) {
          const TLapTimes& lap = car.LapTimes[k];
          laps.append(QStringLiteral("%1/%2").arg(lap.MinimumGap).arg(lap.MinGapOnStraights));
        }
        const TLapTimes& best = FastLapRecord(car);
        cars.append(QStringLiteral("%1: NTF %2 lap %3, best %4 lap %5 (%6 sections), average %7, gaps %8")
                        .arg(car.RegNr)
                        .arg(car.NTFTime)
                        .arg(car.NTFLap)
                        .arg(best.LapTime)
                        .arg(best.Lap)
                        .arg(best.SectionTimes.Length())
                        .arg(car.AverageLapTime)
                        .arg(laps.join(u' ')));
      }
      return cars;
    };
    const QStringList live = judged();
    int32_t measured = 0, towFree = 0, towed = 0;
    for (const TCompetitorInfo& car : std::as_const(CurrentSession().LiveCompetitors)) {
      for (int32_t k = 1; k <= std::min(car.Laps, car.LapTimes.High()); ++k) {
        const TLapTimes& lap = car.LapTimes[k];
        if (lap.MinGapOnStraights > 0 && lap.MinGapOnStraights < lap.LapTime) ++measured;
      }
      if (car.Laps > 0) ++(car.NTFLap > 0 ? towFree : towed);
    }
    EXPECT_GT(measured, 100) << name;
    EXPECT_GT(towFree, 0) << name;

    RecalculateBestLaps(CurrentSession());
    const QStringList afterwards = judged();
    ASSERT_EQ(live.size(), afterwards.size()) << name;
    for (qsizetype c = 0; c < live.size(); ++c) EXPECT_EQ(live[c].toStdString(), afterwards[c].toStdString()) << name;
  }
}
