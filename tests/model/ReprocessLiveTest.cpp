#include <gtest/gtest.h>

#include <QStringList>

#include "model/CrossingScript.h"
#include "model/FieldBuilder.h"
#include "model/ModelSettings.h"
#include "model/Reprocess.h"

using testsupport::CrossingScript;
using testsupport::ScriptStep;

namespace {

// Car 7 on the three-sector track: a rolling start, a pit stop at the end of lap 2 (the pit lane
// crosses the start line as P1), lap 4 without its T2 crossing, stops at the end of laps 6 and 7
// (the second pit-in comes after the first stop's pit-out in the same lap), and lap 8 under way.
const ScriptStep kRace[] = {
    {"7", "T1", 5000, 1, "G"},   {"7", "T2", 35000, 1, "G"},  {"7", "T3", 65000, 1, "G"},  {"7", "T1", 95000, 2, "G"},
    {"7", "T2", 124000, 2, "G"}, {"7", "T3", 154000, 2, "G"}, {"7", "PI", 180000, 2, "G"}, {"7", "P1", 190000, 3, "G"},
    {"7", "PO", 215000, 3, "G"}, {"7", "T2", 240000, 3, "G"}, {"7", "T3", 270000, 3, "G"}, {"7", "T1", 300000, 4, "G"},
    {"7", "T3", 358000, 4, "G"}, {"7", "T1", 388000, 5, "G"}, {"7", "T2", 417000, 5, "G"}, {"7", "T3", 446000, 5, "G"},
    {"7", "T1", 475000, 6, "G"}, {"7", "T2", 504000, 6, "G"}, {"7", "T3", 533000, 6, "G"}, {"7", "PI", 560000, 6, "G"},
    {"7", "P1", 570000, 7, "G"}, {"7", "PO", 595000, 7, "G"}, {"7", "T2", 620000, 7, "G"}, {"7", "T3", 650000, 7, "G"},
    {"7", "PI", 676000, 7, "G"}, {"7", "P1", 686000, 8, "G"}, {"7", "PO", 700000, 8, "G"}, {"7", "T2", 725000, 8, "G"},
};

QString Num(int64_t value) { return QString::number(value); }

// The car's laps, section times and bests, one line per record, so a failed comparison shows the
// record that differs. Left out on purpose: a section entry's TOD (live keeps the time of day of the
// first crossing that touched it, the rebuild that of its end), its date-times and PriorCar (only the
// rebuild copies them), and the Section of a best entry (live writes the car number there, the
// rebuild the whole entry). `timedOnly` leaves out entries without a time: sections under way, and
// ends without a start, are live bookkeeping that a rebuild from the crossings does not recreate.
QStringList Timing(const TCompetitorInfo& car, bool timedOnly = false) {
  QStringList out;
  for (int32_t k = 0; k < car.LapTimes.Length(); ++k) {
    const TLapTimes& lap = car.LapTimes[k];
    out << QStringLiteral("lap %1: #%2 time %3 at %4 %5/%6 fuel %7")
               .arg(k)
               .arg(lap.Lap)
               .arg(Num(lap.LapTime), Num(lap.ElapsedTime), lap.LapStatus, lap.TrackStatus)
               .arg(lap.FuelUsed);
    for (int32_t i = 0; i < lap.SectionTimes.Length(); ++i) {
      const TSectionTimes& s = lap.SectionTimes[i];
      if (s.SectionTime == 0 && (timedOnly || (s.StartTOD == 0 && s.EndTOD == 0))) continue;
      out << QStringLiteral("  lap %1 %2 (#%3): %4 tod %5-%6 at %7 %8/%9")
                 .arg(k)
                 .arg(s.Section)
                 .arg(s.Lap)
                 .arg(Num(s.SectionTime), Num(s.StartTOD), Num(s.EndTOD), Num(s.ElapsedTime), s.Status, s.TrackStatus);
    }
  }
  for (int32_t i = 0; i < car.BestSections.SectionTimes.Length(); ++i) {
    const TSectionTimes& b = car.BestSections.SectionTimes[i];
    out << QStringLiteral("best %1: %2 lap %3 at %4 %5/%6")
               .arg(i)
               .arg(Num(b.SectionTime), Num(b.Lap), Num(b.ElapsedTime), b.Status, b.TrackStatus);
  }
  out << QStringLiteral("optimal %1").arg(car.BestSections.LapTime);
  return out;
}

class ReprocessLive : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::LoadTestTrack(QStringLiteral("ThreeSectors.ini"));
    CurrentSettings().MinimumPitStopTime = 20000;
    car_ = field_.Add(QStringLiteral("7"), 0, -1);
    Car().Rank = 1;
    script_.PlayAll(kRace);
  }

  TCompetitorInfo& Car() { return field_[car_]; }

  testsupport::FieldBuilder field_{QStringLiteral("R")};
  CrossingScript script_;
  int32_t car_ = -1;
};

}  // namespace

// With the in-lap option off and every section green: the rebuild judges in-laps by the lap's own
// status and takes bests under any flag, live by the lap before and under green, yellow, white and
// chequered only, so the two part ways there by design.
TEST_F(ReprocessLive, InPlaceGivesTheLiveTimes) {
  const QStringList live = Timing(Car());
  ReprocessCompetitor(CurrentSession(), Car());
  EXPECT_EQ(Timing(Car()).join(u'\n').toStdString(), live.join(u'\n').toStdString());
}

TEST_F(ReprocessLive, FromTheCrossingsAloneGivesTheLiveTimes) {
  const QStringList live = Timing(Car(), true);
  for (TLapTimes& lap : Car().LapTimes) lap.SectionTimes.Clear();
  Car().BestSections = TLapTimes{};
  ReprocessCompetitor(CurrentSession(), Car());
  EXPECT_EQ(Timing(Car(), true).join(u'\n').toStdString(), live.join(u'\n').toStdString());

  // The sections around the stops, which only the pit-lane crossings time.
  struct Case {
    int32_t lap;
    const char* section;
    int32_t want;
  };
  const Case cases[] = {{2, "S3", 36000},  {2, "PIT", 35000}, {3, "S1", 50000}, {6, "PIT", 35000}, {7, "S1", 50000},
                        {7, "PIT", 24000}, {8, "S1", 39000},  {4, "S1", 0},     {1, "LAP", 0}};
  for (const Case& c : cases) {
    const DynArray<TSectionTimes>& times = Car().LapTimes.at(c.lap).SectionTimes;
    const int32_t i = testsupport::SectionIndex(QString::fromLatin1(c.section));
    EXPECT_EQ(times.InRange(i) ? times[i].SectionTime : -1, c.want) << c.lap << " " << c.section;
  }
}
