/*
 * Checks the columns built from track sections and speed traps: latest and best times, differences
 * to a leader, trap speeds, the car's place on track, and single laps picked by number. The
 * section tests first lay out the same three-section track, then give laps their section times by
 * position, so entry 0 belongs to S1, 1 to S2 and 2 to T1. Marks depend on two references, the
 * car's BestSections and the session's SessionBestLap, which the tests set by hand.
 */
#include <gtest/gtest.h>

#include "grids/cells/ResultCells.h"
#include "ResultsFixture.h"

using testsupport::ExpectCells;
using testsupport::ResultsFixture;

namespace {
// Two timed sections and a speed trap of a tenth of a mile.
void ThreeSections() {
  // Type "T" makes a section a trap, shown as a speed: 0.1 mile in 2.000 s is 0.1 * 3600 / 2 =
  // 180. The start lines differ so that a car's last line can be checked against its section.
  const struct {
    const char* name;
    const char* type;
    double length;
    const char* start;
  } sections[] = {{"S1", "", 1.0, "SF"}, {"S2", "", 1.0, "L1"}, {"T1", "T", 0.1, "L2"}};
  CurrentSession().TrackData.Sections.SetLength(3);
  for (int s = 0; s < 3; ++s) {
    CurrentSession().TrackData.Sections[s].Name = QString::fromUtf8(sections[s].name);
    CurrentSession().TrackData.Sections[s].SectionType = QString::fromUtf8(sections[s].type);
    CurrentSession().TrackData.Sections[s].Length = sections[s].length;
    CurrentSession().TrackData.Sections[s].StartLine = QString::fromUtf8(sections[s].start);
  }
}

// Sizes the lap's section list to the number of times given, then fills it in track order. A list
// shorter than the track is allowed and leaves the later sections without an entry, as several
// tests need.
void SetTimes(TLapTimes& lap, std::initializer_list<int32_t> times) {
  lap.SectionTimes.SetLength(static_cast<int32_t>(times.size()));
  int32_t s = 0;
  for (int32_t t : times) lap.SectionTimes[s++].SectionTime = t;
}
}  // namespace

// The latest time of a section: the lap in progress once it has one, else the last lap, with the
// flag letter or the best marks in front.
TEST(SectionColumns, LatestTimeAndMarks) {
  ResultsFixture f;
  ThreeSections();
  const int car = f.field.Add(QStringLiteral("1"), 3, 300000);
  SetTimes(f.field.Lap(car, 3), {31000, 32000, 2000});
  // The flag letter stands in front of the time. 31000 is slower than the car's best of 30000, so
  // no star is due here in any case.
  f.field.Lap(car, 3).SectionTimes[0].TrackStatus = QStringLiteral("Y");
  // Lap 4 is in progress but its first section is still 0, so S1 falls back to lap 3.
  SetTimes(f.field.Lap(car, 4), {0});
  // Equalling a best is enough for a mark: 32000 in S2 matches the car's own best for one star,
  // and 2000 in T1 matches the session's for two.
  SetTimes(f.field[car].BestSections, {30000, 32000, 2000});
  SetTimes(CurrentSession().SessionBestLap, {29000, 31000, 2000});
  f.RankInOrder();
  ExpectCells(f, car, {{"S1", "Y31.000"}, {"s2", "*32.000"}, {"T1", "**180.000"}}, "just into a new lap");
  // 28000 beats the session best of 29000, which is left as it was; the two stars come from the
  // comparison, not from an updated record.
  f.field.Lap(car, 4).SectionTimes[0].SectionTime = 28000;
  ExpectCells(f, car, {{"S1", "**28.000"}}, "the new lap's time, a session best");
  // Reference laps shorter than the car's laps give no mark, and the rest of the row still comes.
  CurrentSession().SessionBestLap.SectionTimes.SetLength(1);
  // Both references now end after S1, so T1 has nothing to compare with and loses its stars, and
  // BS_T1 has no time to show.
  f.field[car].BestSections.SectionTimes.SetLength(1);
  f.SetTitles({QStringLiteral("Nr"), QStringLiteral("T1"), QStringLiteral("BS_T1"), QStringLiteral("LastTrap"),
               QStringLiteral("BLD_T1"), QStringLiteral("Laps")});
  f.grid.UpdateResultLine(f.field[car], 1);
  // The Nr cell is skipped. The "3" of the Laps column at the end proves that the row was filled
  // past the cells without data.
  EXPECT_EQ(f.table.Row(1).mid(1), QStringList({"180.000", "", "", "<>", "3"}));
  EXPECT_EQ(f.caption, QString());
}

TEST(SectionColumns, BestLapAndBestSectors) {
  ResultsFixture f;
  ThreeSections();
  const int car = f.field.Add(QStringLiteral("1"), 3, 300000);
  SetTimes(f.field[car].BestLap, {31000, 0, 2100});
  // An hour counts as no time, like the 0 in the best lap, so BS_S2 and BL_S2 are both empty.
  SetTimes(f.field[car].BestSections, {30000, 3600000, 2000});
  SetTimes(CurrentSession().SessionBestLap, {29000, 31000, 2000});
  f.RankInOrder();
  // BL_ cells carry no marks, BS_ cells do. The trap of the best lap gives 360 / 2.1 = 171.429.
  // The prefix is case-sensitive: bl_S1 matches no column, although a bare s2 is accepted for S2.
  ExpectCells(f, car,
              {{"BL_S1", "31.000"},
               {"BL_S2", ""},
               {"BL_T1", "171.429"},
               {"BS_S1", "*30.000"},
               {"BS_S2", ""},
               {"BS_T1", "**180.000"},
               {"bl_S1", ""}},
              "own bests");
}

// Differences to the leader: the leader's own time between "<" and ">", a trap in speed (negative
// when slower than the leader), the class leader with Exclude Other Classes.
TEST(SectionColumns, BestDeltasToTheLeader) {
  ResultsFixture f;
  // Compared with the whole field until Exclude Other Classes is switched on below.
  CurrentSettings().MainOptions.ExcludeOtherClasses = false;
  ThreeSections();
  const int leader = f.field.Add(QStringLiteral("1"), 3, 300000);
  const int car = f.field.Add(QStringLiteral("2"), 3, 301000);
  const int none = f.field.Add(QStringLiteral("3"), 0, -1);
  SetTimes(f.field[leader].BestSections, {30000, 0, 1900});
  SetTimes(f.field[car].BestSections, {31000, 0, 2000});
  SetTimes(CurrentSession().SessionBestLap, {30000, 31000, 1900});
  // The best lap's S1 differs from the leader's best S1 of 30000, which keeps BLD_ and BSD_ apart
  // in the expected texts.
  SetTimes(f.field[leader].BestLap, {30500});
  f.RankInOrder();
  ExpectCells(f, leader,
              {{"BLD_S1", "<30.500>"}, {"BSD_S1", "**<30.000>"}, {"BSD_T1", "**<189.474>"}, {"BSD_S2", "<>"}},
              "the leader");
  // The trap difference is taken between speeds: 360 / 2.0 = 180 less 360 / 1.9 = 189.474 gives
  // -9.474. BLD_S1 is empty because this car has no best lap sections.
  ExpectCells(f, car, {{"BSD_S1", "1.000"}, {"BSD_T1", "-9.474"}, {"BLD_S1", ""}}, "behind the leader");
  ExpectCells(f, none, {{"BSD_S1", ""}, {"BSD_S2", "<>"}}, "no time, the leader with one and without");
  CurrentSettings().MainOptions.ExcludeOtherClasses = true;
  // As leader of its own class the car shows its own 31.000 in brackets instead of the 1.000
  // behind the overall leader.
  f.field.SetClass(car, 0, QStringLiteral("GT"));
  CurrentSession().ClassLeaders[0].LeaderIndex = car;
  ExpectCells(f, car, {{"BSD_S1", "<31.000>"}}, "class leader");
  ExpectCells(f, leader, {{"BSD_S1", "**0.000"}}, "no class: no leader to compare with");
}

TEST(SectionColumns, TrapsPlaceAndSpeed) {
  ResultsFixture f;
  ThreeSections();
  CurrentSession().DisplaySessionInfo.TimeScale = 1;
  const int car = f.field.Add(QStringLiteral("1"), 3, 300000);
  const int slow = f.field.Add(QStringLiteral("2"), 3, 300000);
  // TopSpeed uses the best trap time, 360 / 2.0 = 180, and LastTrap that of the last lap, 360 /
  // 2.25 = 160.
  SetTimes(f.field[car].BestSections, {30000, 30000, 2000});
  SetTimes(f.field.Lap(car, 3), {30000, 30000, 2250});
  SetTimes(f.field[car].AverageSections, {36000});
  // Stands in for a car without section averages: 1 mile in 45 s is 80, shown with "~" to tell it
  // from the car's own average, 3600 / 36 = 100.
  SetTimes(CurrentSession().DefaultLap, {40000, 45000});
  f.field[car].Telemetry.SectionIndex = 0;
  f.field[car].Telemetry.LineName = QStringLiteral("SF");
  f.field[slow].Telemetry.SectionIndex = 1;
  // Section index 1 is S2, which starts at L1, but the last line seen is SF. The two disagree, so
  // the name is shown between question marks.
  f.field[slow].Telemetry.LineName = QStringLiteral("SF");
  f.RankInOrder();
  ExpectCells(f, car,
              {{"TopSpeed", "180.000"},
               {"LastTrap", "160.000"},
               {"Sec", "S1"},
               {"CurrentSection", "S1"},
               {"Line", "SF"},
               {"LastLine", "SF"},
               {"SecSpd", "100.000"},
               {"Hybrid", "0"}},
              "trap and place");
  ExpectCells(f, slow, {{"TopSpeed", "0.000"}, {"LastTrap", ""}, {"Section", "?S2?"}, {"SectionSpeed", "~80.000"}},
              "no trap time, no average yet");
  // The track has indexes 0 to 2, so both columns must give "N/A" rather than read past the end.
  f.field[slow].Telemetry.SectionIndex = 7;
  ExpectCells(f, slow, {{"Sec", "N/A"}, {"SecSpd", "N/A"}}, "no such section");
  // Speeds are converted by 1.609344: 180 becomes 289.682 and 100 becomes 160.934.
  CurrentSession().LiveSessionInfo.Metric = true;
  ExpectCells(f, car, {{"TopSpeed", "289.682"}, {"SecSpd", "160.934"}}, "metric");
}

// LAP_n and LRank_n show every lap up to the last completed one, whether or not a lap is in
// progress.
TEST(SectionColumns, ChosenLaps) {
  ResultsFixture f;
  // Times as plain seconds.
  CurrentSettings().MainOptions.ShowMinutes = false;
  CurrentSession().LiveSessionInfo.TrackLength = 2.5;
  const int done = f.field.Add(QStringLiteral("1"), 3, 300000);
  const int running = f.field.Add(QStringLiteral("2"), 3, 300000);
  // The last digit of each time names its lap. Lap 0 also gets rank 0, which is why LRank_0 reads
  // empty while LAP_0 shows a time.
  for (int lap = 0; lap <= 3; ++lap) {
    f.field.Lap(done, lap).LapTime = 90000 + lap;
    f.field.Lap(done, lap).Rank = lap;
    f.field.Lap(running, lap).LapTime = 91000 + lap;
  }
  // This time must stay hidden: LAP_4 reads 0.000, just as it does for the car without a fourth
  // lap.
  f.field.Lap(running, 4).LapTime = 45000;  // the lap in progress
  f.RankInOrder();
  ExpectCells(f, done,
              {{"LAP_3", "90.003"},
               {"LAP_0", "90.000"},
               {"LAP_4", "0.000"},
               {"LAP_-1", "0.000"},
               {"LRank_3", "3"},
               {"LRank_0", ""},
               {"LRank_4", ""},
               {"LAP_x", ""}},
              "no lap in progress");
  ExpectCells(f, running, {{"LAP_3", "91.003"}, {"LAP_4", "0.000"}}, "a lap in progress");
  f.grid.Options.ShowAsSpeed = true;
  // 2.5 miles in 90.001 s is 99.999, and a lap that is not there stays 0.000 without a division by
  // its time.
  ExpectCells(f, done, {{"LAP_1", "99.999"}, {"LAP_4", "0.000"}}, "as speed");
}
