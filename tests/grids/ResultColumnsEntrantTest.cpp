/*
 * Checks the columns that describe one car: tires, passes, fastest laps and their averages,
 * restarts, drivers, pictures and fuel. The tests fill a car's record through the fixture's field
 * builder, call RankInOrder and compare cells by title, often changing one value between two
 * comparisons to show what a column depends on. A rank the test needs is set after RankInOrder.
 * Where a new car is fetched from the model, LiveCompetitors is copied to DisplayCompetitors
 * afterwards so that both lists hold it. Pictures are looked up below the global DataFolder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "model/Registry.h"
#include "utils/ProgramLocation.h"
#include "ResultsFixture.h"

using testsupport::ExpectCells;
using testsupport::ResultsFixture;

namespace {
// BestLaps as the model keeps them: sorted by time, laps without a time first.
void SetBestLaps(TCompetitorInfo& car, std::initializer_list<int64_t> times) {
  // The times are stored as given, so the caller has to pass them in the model's order.
  car.BestLaps.SetLength(static_cast<int32_t>(times.size()));
  int32_t i = 0;
  for (int64_t t : times) car.BestLaps[i++].LapTime = t;
  // FastTime becomes the first time above 0. Without such a time it keeps its old value, as when a
  // test empties the list.
  for (int64_t t : times)
    if (t > 0) {
      car.FastTime = t;
      break;
    }
}
}  // namespace

TEST(EntrantColumns, TireLapsPassesAndMarker) {
  ResultsFixture f;
  const int car = f.field.Add(QStringLiteral("1"), 39, 3900000);
  f.field[car].CurrentLap = 40;
  f.field[car].TireType = QStringLiteral("W");
  f.field[car].Stints.SetLength(3);
  // An end of 0 marks the stint still running. TireLaps lists the stint lengths with both ends
  // counted: 1 to 20 is 20, 21 to 35 is 15, and 36 up to the 39 laps driven is 4.
  const struct {
    int32_t start, end;
    const char* tire;
  } stints[] = {{1, 20, "P"}, {21, 35, "A"}, {36, 0, "P"}};
  for (int i = 0; i < 3; ++i) {
    f.field[car].Stints[i].StartLap = stints[i].start;
    f.field[car].Stints[i].EndLap = stints[i].end;
    f.field[car].Stints[i].TireType = QString::fromUtf8(stints[i].tire);
  }
  f.RankInOrder();
  ExpectCells(f, car, {{"TireLaps", "20/15/4"}, {"Passes", "0/0"}, {"MKR", ""}}, "no passes");
  // The second number of Passes is the sum over the laps: 2 + 1 = 3.
  f.field.Lap(car, 3).Passes = 2;
  f.field.Lap(car, 7).Passes = 1;
  f.field[car].Marker = 4;
  ExpectCells(f, car, {{"Passes", "*0/3"}, {"MKR", "*\u2B9D"}}, "three passes counted");
  f.field[car].Marker = 5;
  ExpectCells(f, car, {{"MKR", "-\u2B9F"}}, "down arrow");
  // With true as the last argument, a number the model does not know gets a new record.
  const int fresh = GetCompetitorIndex(CurrentSession(), QStringLiteral("77"), -1, true);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  ExpectCells(f, fresh, {{"MKR", "-1"}, {"TireLaps", "0/0/0"}}, "a new car");
}

// The n-th fastest lap counts the fastest as the first and reaches the last entry of BestLaps.
TEST(EntrantColumns, FastestLapsByRank) {
  ResultsFixture f(QStringLiteral("P"));
  const int car = f.field.Add(QStringLiteral("1"), 3, 300000);
  // Entry 0 is the lap without a time, so the n-th fastest lap sits at index n. Index 3 is past
  // the end of these three entries, hence the empty "3rdFTime".
  SetBestLaps(f.field[car], {0, 90000, 91000});
  f.RankInOrder();
  ExpectCells(f, car,
              {{"2ndFTime", "91.000"}, {"1stFTime", "90.000"}, {"3rdFTime", ""}, {"0thFTime", ""}, {"xFTime", ""}},
              "three entries");
  SetBestLaps(f.field[car], {0, 90000, 91000, 92000, 93000});
  ExpectCells(f, car, {{"2ndFTime", "91.000"}, {"3rdFTime", "92.000"}, {"4thFTime", "93.000"}}, "five entries");
  // "1stFTime" still gives 90.000 after this, so it comes from BestLaps and not from FastTime.
  f.field[car].FastTime = 3599999;
  ExpectCells(f, car, {{"1stFTime", "90.000"}, {"2ndFTime", "91.000"}}, "best lap not set yet");
  SetBestLaps(f.field[car], {});
  ExpectCells(f, car, {{"2ndFTime", ""}}, "no laps");  // a lap not driven is no time of 0
}

TEST(EntrantColumns, AveragesOfTheFastestLaps) {
  ResultsFixture f(QStringLiteral("P"));
  // The speeds at the end use this length: 2.5 * 3600 / 91.5 s = 98.361 and 2.5 * 3600 / 91 s =
  // 98.901.
  CurrentSession().LiveSessionInfo.TrackLength = 2.5;
  const int four = f.field.Add(QStringLiteral("1"), 4, 400000);
  const int ten = f.field.Add(QStringLiteral("2"), 10, 1000000);
  SetBestLaps(f.field[four], {0, 90000, 91000, 92000, 93000});
  SetBestLaps(f.field[ten], {0, 90000, 90002, 92000, 93000, 94000, 95000, 96000, 97000, 98000, 99000});
  f.RankInOrder();
  // TOP_n averages the n fastest timed laps: (90 + 91 + 92 + 93) / 4 = 91.5. With fewer than n
  // timed laps the cell stays empty and does not average what there is.
  ExpectCells(f, four, {{"TOP_5", ""}, {"TOP_4", "91.500"}, {"TOP_0", ""}}, "four timed laps");
  // 50% of ten laps is five: 459.002 s / 5 = 91.8004, shown as 91.800.
  ExpectCells(f, ten, {{"TOP_50%", "91.800"}, {"TOP_2", "90.001"}}, "ten laps");
  f.grid.Options.ShowAsSpeed = true;
  ExpectCells(f, four, {{"TOP_4", "98.361"}, {"2ndFTime", "98.901"}}, "as speed");
}

// Places won on restarts, oldest first: the start, then each lap after a caution.
TEST(EntrantColumns, RestartsAndLastStop) {
  ResultsFixture f;
  const int car = f.field.Add(QStringLiteral("1"), 30, 3000000);
  const char* status = "GGGGGGGGGYYYGGGGGGGGGGYYGGGGGGG";  // laps 0..30: cautions on 9-11 and 22-23
  const int32_t ranks[] = {10, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9,
                           9,  9, 9, 9, 9, 9, 9, 9, 9, 6, 6, 6, 6, 6, 6};
  for (int lap = 0; lap <= 30; ++lap) {
    f.field.Lap(car, lap).TrackStatus = QString(QLatin1Char(status[lap]));
    f.field.Lap(car, lap).Rank = ranks[lap];
  }
  f.RankInOrder();
  // The "LastStop" values below are measured against this rank.
  f.field[car].Rank = 6;
  // Each gain compares the lap on which green shows with the lap after it: 0 to 1 goes from 10th
  // to 8th (+2), 12 to 13 from 8th to 9th (-1), 24 to 25 from 9th to 6th (+3), together 4.
  ExpectCells(f, car, {{"\u00B1 Restart+", "2-1+3=4"}, {"\u00B1 Restart", "4"}}, "two restarts");
  // Without a stop the rank on lap 0 is the base: 10 - 6 = 4.
  ExpectCells(f, car, {{"\u00B1 LastStop", "4"}}, "no stop: since the start");
  f.field[car].PitStopTimes.SetLength(2);
  f.field[car].PitStopTimes[0].Lap = 5;
  // The base is now the lap before this stop, lap 24 with rank 9: 9 - 6 = 3.
  f.field[car].PitStopTimes[1].Lap = 25;
  ExpectCells(f, car, {{"\u00B1 LastStop", "3"}}, "9th before the last stop");
  f.field.Lap(car, 24).Rank = 10;
  ExpectCells(f, car, {{"\u00B1 LastStop", "4"}}, "10th before the last stop");
  // Lap 99 has no record, so the stop on lap 5 is the last usable one: rank 8 on lap 4 gives 8 - 6
  // = 2.
  f.field[car].PitStopTimes[1].Lap = 99;
  ExpectCells(f, car, {{"\u00B1 LastStop", "2"}}, "a stop past the laps is left out");
  // Green throughout leaves the start's 10 - 8 = 2, and a single gain is written without a sum.
  for (int lap = 0; lap <= 30; ++lap) f.field.Lap(car, lap).TrackStatus = QStringLiteral("G");
  ExpectCells(f, car, {{"\u00B1 Restart+", "2"}, {"\u00B1 Restart", "2"}}, "the start alone");
}

TEST(EntrantColumns, SharesOfLapsAndAverageRank) {
  ResultsFixture f;
  // A leader on lap 31 has completed 30, the base of both percentages: 15 / 30 is 50% led and 30 /
  // 30 is 100% completed.
  CurrentSession().LiveSessionInfo.LeaderLap = 31;
  const int car = f.field.Add(QStringLiteral("1"), 30, 3000000);
  f.field[car].LapsLed = 15;
  f.field[car].StartPosition = 7;
  // Three of the 30 laps get a rank, and the average is (1 + 2 + 3) / 3 = 2.00: laps without a
  // rank do not count.
  for (int lap = 1; lap <= 3; ++lap) f.field.Lap(car, lap).Rank = lap;
  f.RankInOrder();
  f.field[car].Rank = 3;
  ExpectCells(f, car, {{"%LED", "50"}, {"%COMP", "100"}, {"ARank", "2.00"}, {"Imp", "4"}}, "15 of 30 laps led");
  // On lap 1 the leader has completed no lap, so there is nothing to divide by and the cells stay
  // empty.
  CurrentSession().LiveSessionInfo.LeaderLap = 1;
  ExpectCells(f, car, {{"%LED", ""}, {"%COMP", ""}}, "leader on its first lap");
}

TEST(EntrantColumns, DriverAndEntry) {
  ResultsFixture f;
  const int car = f.field.Add(QStringLiteral("1"), 10, 1000000);
  f.field[car].FastLap = 4;
  f.field[car].FastTime = 88000;
  f.field[car].TeamName = QStringLiteral("  Red Team ");
  f.field[car].Sponsor = QStringLiteral(" Oil ");
  f.field[car].CurrentDriverIndex = 2;
  f.RankInOrder();
  // Without a driver list the car's own FastLap and FastTime fill in, and the driver id is the
  // bare index. Spaces around team and sponsor are cut off.
  ExpectCells(f, car,
              {{"DriverFL", "4"},
               {"DriverFLTime", "88.000"},
               {"License", ""},
               {"Team", "Red Team"},
               {"Sponsor", "Oil"},
               {"DriverID", "2"}},
              "no drivers listed");
  f.field[car].Drivers.SetLength(1);
  f.field[car].Drivers[0].FullName = QStringLiteral("Ann Lee");
  f.field[car].Drivers[0].License = QStringLiteral("Gold");
  f.field[car].Drivers[0].BestLap = 6;
  f.field[car].Drivers[0].BestLapTime = 89000;
  f.field[car].Driver = QStringLiteral("Ann Lee");
  // CurrentDriverIndex counts from 1: 2 picks the second id, and the cell shows id and index as
  // 12/2.
  f.field[car].DriverIDs = {QStringLiteral("11"), QStringLiteral("12")};
  ExpectCells(
      f, car,
      {{"DriverFL", "6"}, {"DriverFLTime", "89.000"}, {"License", "Gold"}, {"Rating", "Gold"}, {"DriverID", "12/2"}},
      "the driver in the car");
  // Once drivers are listed, a name not among them gives empty cells; the car's own best lap no
  // longer fills in, as another driver may have set it.
  f.field[car].Driver = QStringLiteral("Bo Kim");
  ExpectCells(f, car, {{"DriverFL", ""}, {"DriverFLTime", ""}, {"Rating", ""}}, "a driver not listed");
  EXPECT_EQ(f.field[car].Drivers.Length(), 1) << "the car's record is never changed";
}

// Make and Engine show a picture from the data folder's images, found by a name made safe, else the
// text.
TEST(EntrantColumns, MakeAndEnginePictures) {
  ResultsFixture f;
  QTemporaryDir folder;
  // File names are appended directly, so the folder must end in a slash. The global outlives this
  // test, which is why it is cleared at the end, when the temporary folder goes.
  DataFolder = folder.path() + u'/';
  ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("images")));
  QImage logo(12, 8, QImage::Format_ARGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(DataFolder + QStringLiteral("images/Acme_1.png")));
  // A file with the right name that is no image, for the case where a picture is found but cannot
  // be decoded and the text has to show.
  QFile broken(DataFolder + QStringLiteral("images/Bad.png"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  const int car = f.field.Add(QStringLiteral("1"), 1, 100000);
  f.RankInOrder();
  // The slash becomes an underscore, so this make finds Acme_1.png.
  f.field[car].Make = QStringLiteral("Acme/1");
  f.field[car].Engine = QStringLiteral(" V8 ");
  f.SetTitles({QStringLiteral("Nr"), QStringLiteral("Make"), QStringLiteral("Engine")});
  f.grid.UpdateResultLine(f.field[car], 1);
  EXPECT_EQ(f.table.Picture(1, 1).size(), QSize(12, 8));
  EXPECT_EQ(f.table.Cell(1, 1), QString());
  EXPECT_EQ(f.table.Cell(2, 1), QStringLiteral("V8"));
  f.field[car].Make = QStringLiteral("Bad");
  // Joined to the images folder unchanged, this text would lead back to the existing Acme_1.png;
  // the missing picture shows that the name was altered first.
  f.field[car].Engine = QStringLiteral("../images/Acme_1");
  f.grid.UpdateResultLine(f.field[car], 1);
  EXPECT_TRUE(f.table.Picture(1, 1).isNull());
  EXPECT_EQ(f.table.Cell(1, 1), QStringLiteral("Bad"));
  EXPECT_TRUE(f.table.Picture(2, 1).isNull()) << "a feed text never reaches outside the images folder";

  // A make's picture far larger than a cell is decoded to fit, never at its own size (the column
  // widens to the picture).
  QImage wide(2400, 600, QImage::Format_RGB32);
  wide.fill(Qt::blue);
  ASSERT_TRUE(wide.save(DataFolder + QStringLiteral("images/Wide.png")));
  f.field[car].Make = QStringLiteral("Wide");
  f.grid.UpdateResultLine(f.field[car], 1);
  // 2400 by 600 shrunk 7.5 times is 320 by 80, so the 4:1 shape is kept.
  EXPECT_EQ(f.table.Picture(1, 1).size(), QSize(320, 80));
  DataFolder.clear();
}

TEST(EntrantColumns, BestLapsByKind) {
  ResultsFixture f;
  const int car = f.field.Add(QStringLiteral("1"), 3, 300000);
  // FTwoA takes the fastest lap not on tire A (93.000), FTwOT the fastest lap with overtake uses
  // and their number in brackets, and FTwoOT the fastest lap without any (95.000).
  const struct {
    int64_t time;
    const char* tire;
    int32_t uses;
  } laps[] = {{95000, "P", 0}, {91000, "A", 2}, {93000, "P", 1}};
  for (int lap = 1; lap <= 3; ++lap) {
    f.field.Lap(car, lap).LapTime = laps[lap - 1].time;
    f.field.Lap(car, lap).TireType = QString::fromUtf8(laps[lap - 1].tire);
    f.field.Lap(car, lap).OvertakeUses = laps[lap - 1].uses;
  }
  f.field[car].RollingAverage = 94000;
  f.RankInOrder();
  ExpectCells(f, car, {{"FTwoA", "93.000"}, {"FTwOT", "91.000(2)"}, {"FTwoOT", "95.000"}, {"RollAvg", "94.000"}},
              "three laps");
  const int fresh = f.field.Add(QStringLiteral("2"));
  ExpectCells(f, fresh, {{"FTwoA", ""}, {"FTwOT", ""}, {"FTwoOT", ""}}, "no laps");
}

// Fuel in both units from the same data; a car without lap records gets empty cells and the rest
// of its row.
TEST(FuelColumns, UnitsAndMissingLaps) {
  ResultsFixture f;
  // The mileage columns take the length from TrackData, whereas the speeds of the lap columns use
  // the one in LiveSessionInfo.
  CurrentSession().TrackData.TrackLength = 2.0;
  CurrentSession().LiveSessionInfo.LapsToGo = 10;
  const int car = f.field.Add(QStringLiteral("1"), 5, 500000);
  f.field[car].FuelCapacity = 18.5;
  f.field[car].LastPitLap = 1;
  // TotalFuelUsed is held in litres but FuelUsed in gallons, so each is converted in just one of
  // the two modes: 33.785 / 3.785 = 8.93 gallons here, 8.5 * 3.785 = 32.18 litres under Metric.
  f.field.Lap(car, 4).TotalFuelUsed = 30.0;
  f.field.Lap(car, 5).TotalFuelUsed = 33.7854118;  // one gallon in the last lap
  f.field.Lap(car, 5).FuelUsed = 8.5;
  f.RankInOrder();
  // MPG covers the laps since the stop on lap 1: 4 laps of 2 miles on 8.5 gallons make 0.941.
  ExpectCells(f, car,
              {{"TotalFuel", "8.93"},
               {"FuelUsed", "8.50"},
               {"LFuelUsed", "1.00"},
               {"LMPG", "2.000"},
               {"MPG", "0.941"},
               {"TMPG", "2.000"}},
              "gallons");
  // Metric turns miles per gallon into litres per 100 km, which is 235.2146 divided by the
  // mileage: 235.2146 / 2 = 117.607. A higher figure now means more fuel burnt.
  CurrentSession().LiveSessionInfo.Metric = true;
  ExpectCells(f, car,
              {{"TotalFuel", "33.79"},
               {"FuelUsed", "32.18"},
               {"LFuelUsed", "3.79"},
               {"LMPG", "117.607"},
               {"MPG", "249.915"},
               {"TMPG", "117.607"}},
              "litres");
  CurrentSession().TrackData.TrackLength = 0;
  ExpectCells(f, car, {{"LMPG", ""}, {"MPG", ""}, {"TMPG", ""}}, "no track length");

  const int fresh = GetCompetitorIndex(CurrentSession(), QStringLiteral("9"), -1, true);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().LiveCompetitors[fresh].TeamName = QStringLiteral("Blue");
  const QStringList titles = {"Nr",   "TMPG", "TotalFuel",       "FuelUsed",       "LFuelUsed",
                              "LMPG", "MPG",  "\u00B1 Restart+", "\u00B1 Restart", "\u00B1 LastStop",
                              "Team"};
  f.SetTitles(titles);
  // Emptied first, so that the check at the end sees this row's update alone.
  f.caption.clear();
  f.grid.UpdateResultLine(CurrentSession().LiveCompetitors[fresh], 1);
  // The loop leaves out Nr and Team. Team stands last on purpose: its text shows that the columns
  // without data did not stop the rest of the row.
  for (int col = 1; col < titles.size() - 1; ++col)
    EXPECT_EQ(f.table.Cell(col, 1), QString()) << titles[col].toStdString();
  EXPECT_EQ(f.table.Cell(titles.size() - 1, 1), QStringLiteral("Blue"));
  EXPECT_EQ(f.caption, QString());
}
