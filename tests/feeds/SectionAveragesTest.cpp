// The section averages walk only the laps kept as counting for each car and section; they must be
// those of walking every lap back, whatever happens to the laps between two records.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <vector>

#include "feeds/DrainListener.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonRaceSteps.h"
#include "feeds/RmonTestSupport.h"
#include "model/ModelSettings.h"
#include "model/ModelTuning.h"

namespace {

QByteArray Race(int32_t cars, int32_t classes, double hours, uint64_t seed) {
  RaceOptions options;
  options.Cars = cars;
  options.Classes = classes;
  options.Hours = hours;
  options.Seed = seed;
  return RaceLog(options);
}

void AddTimes(QByteArray& bytes, const DynArray<TSectionTimes>& times) {
  for (const TSectionTimes& t : times)
    bytes += QByteArray::number(t.SectionTime) + '/' + QByteArray::number(t.Lap) + ',';
  bytes += '|';
}

// Every car's section averages and the green and yellow reference laps.
QByteArray AveragesDigest(int32_t& averaged, int32_t& yellow) {
  QByteArray bytes;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    AddTimes(bytes, car.AverageSections.SectionTimes);
    for (const TSectionTimes& t : car.AverageSections.SectionTimes) averaged += t.SectionTime > 0 ? 1 : 0;
  }
  AddTimes(bytes, CurrentSession().DefaultLap.SectionTimes);
  AddTimes(bytes, CurrentSession().YellowLap.SectionTimes);
  for (const TSectionTimes& t : CurrentSession().YellowLap.SectionTimes) yellow += t.SectionTime > 0 ? 1 : 0;
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Changes to a car's older laps between records, the same in both runs: a lap turned into a pit
// lap and back, a section retimed under yellow or to no time, a lap's section list cut, and the car's
// spare laps cut and its last laps taken back (the list shrinks). Returns whether it changed anything.
bool CorrectLaps(int64_t packet) {
  if (packet % 37 != 0) return false;
  ArrayOfCompetitors& cars = CurrentSession().LiveCompetitors;
  if (cars.IsEmpty()) return false;
  TCompetitorInfo& car = cars[static_cast<int32_t>(packet / 37 % cars.Length())];
  if (car.Laps < 6 || car.LapTimes.Length() <= car.Laps) return false;
  const int32_t old = car.Laps - 1 - static_cast<int32_t>(packet / 37 % 4);
  TLapTimes& lap = car.LapTimes[old];
  switch (packet / 37 % 6) {
    case 0: lap.LapStatus = lap.LapStatus == u"P" ? QStringLiteral("T") : QStringLiteral("P"); break;
    case 1:
      if (lap.SectionTimes.IsEmpty()) return false;
      lap.SectionTimes[0].TrackStatus = QStringLiteral("Y");
      lap.SectionTimes[0].Status = QStringLiteral("T");
      break;
    case 2:
      if (lap.SectionTimes.Length() < 2) return false;
      lap.SectionTimes[1].SectionTime = 0;
      break;
    case 3:
      if (lap.SectionTimes.Length() < 2) return false;
      lap.SectionTimes.SetLength(lap.SectionTimes.Length() / 2);
      break;
    case 4: car.LapTimes.SetLength(car.Laps + 1); break;
    default: TakeLapsAway(car, car.Laps - 3); break;
  }
  return true;
}

struct AverageRun {
  std::vector<QByteArray> digests;
  int32_t corrections = 0;
  int32_t averaged = 0;
  int32_t yellow = 0;
};

AverageRun AverageDigests(const QByteArray& log, bool kept, bool verify, int32_t timeScale) {
  Tuning().KeptAverageLaps = kept;
  Tuning().VerifyAverageLaps = verify;
  AverageRun run;
  {
    rmontest::DecoderFixture f;
    CurrentSettings().DatabaseEnabled = false;
    InputDrain drain(f.decoder);
    DrainHooks hooks(drain);
    int64_t packet = 0;
    hooks.OnBeforePacket = [&](QByteArrayView) {
      if (timeScale > 1) CurrentSession().LiveSessionInfo.TimeScale = timeScale;
      // Fewer laps averaged in the second half: the walks stop at other laps.
      CurrentSettings().LapsToAverage = packet > 6000 ? 2 : 3;
      run.corrections += CorrectLaps(++packet);
      run.digests.push_back(AveragesDigest(run.averaged, run.yellow));
    };
    const LogReplayStats stats = ReplayRawLog(log, f.decoder, drain);
    EXPECT_EQ(stats.ErrorLogEntries, 0);
    run.digests.push_back(AveragesDigest(run.averaged, run.yellow));
  }
  Tuning().KeptAverageLaps = true;
  Tuning().VerifyAverageLaps = false;
  ResetModelSettings();
  return run;
}

}  // namespace

// Two and four classes, cautions, TimeScale 3, laps turned into pit laps and back, sections retimed
// under yellow or to nothing, lap lists cut and taken back: the averages walked over the kept laps
// are those walked over every lap, before every record, and no kept step finds another lap than the
// whole walk.
TEST(SectionAverages, KeptLapsMatchAWalkOverEveryLapAtEveryRecord) {
  const struct {
    const char* name;
    QByteArray log;
    int32_t timeScale;
  } cases[] = {
      {"two classes", Race(12, 2, 0.5, 9), 1},
      {"four classes, TimeScale 3", Race(16, 4, 0.4, 4), 3},
  };
  for (const auto& c : cases) {
    const AverageRun whole = AverageDigests(c.log, false, false, c.timeScale);
    const AverageRun kept = AverageDigests(c.log, true, false, c.timeScale);
    ASSERT_EQ(whole.digests.size(), kept.digests.size()) << c.name;
    ASSERT_GT(whole.digests.size(), 100u) << c.name;
    EXPECT_GT(whole.corrections, 20) << c.name;
    EXPECT_GT(whole.averaged, 1000) << c.name << ": no car had section averages";
    EXPECT_GT(whole.yellow, 100) << c.name << ": no yellow reference";
    for (size_t k = 0; k < whole.digests.size(); ++k)
      ASSERT_EQ(whole.digests[k], kept.digests[k]) << c.name << ": first difference at " << k;

    Tuning().AverageLapMisses = 0;
    AverageDigests(c.log, true, true, c.timeScale);
    EXPECT_EQ(Tuning().AverageLapMisses, 0) << c.name;
  }
}
