/*
 * Checks the spreadsheet reports on sector times by running them into an in-memory workbook and
 * reading back text, fills and column widths. The rules for section types, speed sections and lap
 * counts are tried first, without a session. Two fixtures then fill the shared CurrentSession, one
 * with section times per car and one with an SQLite session log beside it. A test sets
 * report.options, runs a report and looks at cells by sheet from 0 and by row and column from 1.
 * The last test replays a recorded feed and compares the report with the feed's own records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "common/TestSupport.h"
#include "export/core/ReportExport.h"
#include "export/core/Workbook.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonDecoder.h"
#include "model/FieldBuilder.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/SectionTimes.h"
#include "platform/SqliteDatabase.h"

namespace {

// Length is in miles here: the trap's 0.1234 at 2.0 s is expected as 222.12, which is 0.1234 *
// 3600 / 2.
TSectionData Section(const char* name, const char* type, double length) {
  TSectionData section;
  section.Name = QString::fromLatin1(name);
  section.SectionType = QString::fromLatin1(type);
  section.Length = length;
  return section;
}

TEST(SectorRules, FilterSpeedSectionsAndLapsToAverage) {
  struct Filter {
    const char* type;
    SectionChoice choice;
    bool want;
  };
  // The braces fill SectionChoice in field order, so the position of true picks the type: S, SP,
  // T, L, then I. The last entry sets no flag and must refuse even an S section.
  const Filter filters[] = {{"S", {true}, true},
                            {"SP", {true}, false},
                            {"SP", {false, true}, true},
                            {"T", {true}, false},
                            {"T", {false, false, true}, true},
                            {"L", {false, false, false, true}, true},
                            {"I", {false, false, false, false, true}, true},
                            {"S", {}, false}};
  for (const Filter& f : filters) EXPECT_EQ(SectionIncluded(Section("X", f.type, 1), f.choice), f.want) << f.type;

  struct Speed {
    const char* name;
    const char* type;
    bool want;
  };
  // Type T makes a speed section even under the name S1, but TS does not. With type S the name
  // decides: TRAP, SFT and TTT count, S1 and ST2 do not, and an empty name counts.
  const Speed speeds[] = {{"S1", "T", true},   {"TRAP", "S", true}, {"SFT", "S", true}, {"", "S", true},
                          {"ST2", "S", false}, {"S1", "TS", false}, {"TTT", "S", true}, {"S1", "S", false}};
  for (const Speed& s : speeds) EXPECT_EQ(IsSpeedSection(Section(s.name, s.type, 1)), s.want) << s.name << s.type;

  struct Laps {
    const char* text;
    int times;
    int want;
  };
  // A half goes to the even count; never fewer than one lap, so a car with times always shows one.
  const Laps laps[] = {{"10", 4, 10}, {" 3 ", 9, 3},  {"abc", 9, 1}, {"0", 9, 1},  {"50%", 7, 4},
                       {"50%", 5, 2}, {"50 %", 3, 2}, {"10%", 1, 1}, {"x%", 9, 1}, {"25%", 10, 2}};
  // 50% of 7 is 3.5 and gives 4; 50% of 5 is 2.5 and gives 2; 10% of 1 rounds to 0 and is lifted
  // to 1. A plain count is not capped by the times at hand, so 10 with 4 times stays 10. Text
  // without a number gives 1.
  for (const Laps& l : laps)
    EXPECT_EQ(AverageLapCount(QString::fromLatin1(l.text), l.times), l.want) << l.text << l.times;
}

// Three cars at TimeScale 10 on a track of two sectors, a pit section and a speed trap. Each car is
// best somewhere: 7 in S1 and the trap, 3 in S2 and the theoretical lap, 7 again by best lap.
class SectorExports : public ::testing::Test {
 protected:
  // Runs after the members are built, so field and report already exist while the session is being
  // filled. Times are in ten-thousandths of a second, the unit that goes with TimeScale 10 here:
  // 300000 is 30.0 s.
  void SetUp() override {
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.TrackLength = 3.7;
    CurrentSettings().ReportDigits = 1;
    // The order of the four sections matters, because a section's index here is also its index in
    // each car's SectionTimes below: S1 is 0, S2 is 1, the pit section 2 and the trap 3.
    for (const TSectionData& s :
         {Section("S1", "S", 1.2), Section("S2", "S", 2.5), Section("PI", "SP", 0.3), Section("T1", "T", 0.1234)})
      CurrentSession().TrackData.Sections.Append(s);
    struct Car {
      const char* number;
      int32_t bestS1, bestS2, trap;  // best sections
      int32_t lapS1, lapS2;          // inside the best lap
      int64_t bestLap;
      int32_t ntfTime, ntr;
    };
    // The sums of the best sections rank the cars 3, 12, 7 (908000, 910000, 915000), the best laps
    // the other way round: 7, 12, 3. A report that ranks by the wrong figure therefore shows it.
    // Car 3 has 0 for the trap and for ntfTime, which means no time, and has to come last there.
    const Car cars[] = {{"12", 300000, 610000, 20000, 305000, 620000, 925000, 921000, 2},
                        {"7", 295000, 620000, 18000, 300000, 616000, 916000, 917000, 1},
                        {"3", 310000, 598000, 0, 312000, 610000, 930000, 0, 3}};
    for (const Car& c : cars) {
      const int32_t i = field.Add(QString::fromLatin1(c.number), 12, 0);
      TCompetitorInfo& car = field[i];
      car.LastName = QStringLiteral("Last ") + car.RegNr;
      car.Engine = QStringLiteral("E") + car.RegNr;
      car.CarColor = CurrentSettings().DefaultCarColor;
      // Lap 4 is the lap of the best sections set below. Car 7 has a driver there, so Best Sectors
      // names Ann for it; 12 and 3 have none and fall back on LastName, as in "Last 12".
      for (int32_t lap = 1; lap <= 12; ++lap)
        field.Lap(i, lap).Driver = lap == 4 && car.RegNr == u"7" ? QStringLiteral("Ann") : QString();
      car.BestSections.SectionTimes.SetLength(4);
      car.BestLap.SectionTimes.SetLength(4);
      const int32_t best[] = {c.bestS1, c.bestS2, 0, c.trap};
      for (int32_t s = 0; s < 4; ++s) {
        car.BestSections.SectionTimes[s].SectionTime = best[s];
        car.BestSections.SectionTimes[s].Lap = 4;
        car.BestSections.SectionTimes[s].ElapsedTime = 37230000;  // 1:02:03 into the session
      }
      // Car 7 alone keeps a time of day, 14:05:33 in ten-thousandths of a second. With 0 the TIME
      // OUT column uses ElapsedTime instead: 37230000 / 10000 is 3723 s, shown as 1:02:03.
      car.BestSections.SectionTimes[3].TOD = car.RegNr == u"7" ? int64_t(14 * 3600 + 5 * 60 + 33) * 10000 : 0;
      car.BestSections.LapTime = c.bestS1 + c.bestS2;
      car.BestLap.SectionTimes[0].SectionTime = c.lapS1;
      car.BestLap.SectionTimes[1].SectionTime = c.lapS2;
      car.BestLap.LapTime = c.bestLap;
      car.BestLap.Lap = 5;
      car.NTFTime = c.ntfTime;
      car.NTR = c.ntr;
    }
    // Comes after the loop because a rank compares the cars with one another and needs the times
    // of the whole field.
    RankSectionTimes(CurrentSession());
  }
  QString Text(int row, int column) const { return book.CellText(0, row, column); }
  std::optional<uint32_t> Fill(int row, int column) const { return book.Look(0, row, column).fill; }

  testsupport::FieldBuilder field{QStringLiteral("R")};
  MemoryWorkbook book;
  // Built before SetUp has added a section or a car. The tests also change the session between two
  // calls, such as setting TrackLength to 0, and expect the next report to follow the change.
  ReportExport report{CurrentSession()};
};

TEST_F(SectorExports, TheoreticalRanksBySumOfBestSectionsWithTheGapOfTheBestLap) {
  report.options.speed = true;
  report.options.engine = true;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("3,12");
  ASSERT_TRUE(report.Theoretical(&book, {QStringLiteral("Sheet1"), QStringLiteral("B2")}));
  EXPECT_EQ(report.caption, "Spreadsheet Export - Theoretical Lap Report Complete.");
  const char* headers[] = {"P", "Car", "Driver", "Time", "Delta", "\u00B1 FL", "Speed", "Engine"};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Text(2, 2 + k), QString::fromUtf8(headers[k])) << k;
  // 3: 90.8 s, 12: 91.0 s, 7: 91.5 s; "± FL" is the best lap minus that.
  struct Row {
    int row;
    const char* car;
    const char* time;
    const char* fl;
  };
  const Row rows[] = {{3, "3", "90.8", "2.2"}, {4, "12", "91", "1.5"}, {5, "7", "91.5", "0.1"}};
  for (const Row& r : rows) {
    EXPECT_EQ(Text(r.row, 2), QString::number(r.row - 2));
    EXPECT_EQ(Text(r.row, 3), r.car);
    EXPECT_EQ(Text(r.row, 5), r.time);
    // The delta is a formula against the leader's row, which the $ holds fixed: row 4 has =E4-E$3,
    // that is 91 - 90.8.
    EXPECT_EQ(Text(r.row, 6), QStringLiteral("=E%1-E$3").arg(r.row));
    EXPECT_NEAR(Text(r.row, 7).toDouble(), QString::fromLatin1(r.fl).toDouble(), 1e-9) << r.car;
    EXPECT_EQ(Text(r.row, 9), QStringLiteral("E") + r.car);
  }
  EXPECT_NEAR(Text(3, 8).toDouble(), 3.7 * 3600 / 90.8, 1e-9);
  // Of the two team cars, 3 is listed first and gets TeamCarColor, while 12 gets HighlightColor; 7
  // is not listed and stays without a fill. The colour reaches the last column written, here
  // Engine in I. The mask keeps the 24 colour bits that Look reports.
  EXPECT_EQ(Fill(3, 9), uint32_t(CurrentSettings().TeamCarColor) & 0xFFFFFF);
  EXPECT_EQ(Fill(4, 2), uint32_t(CurrentSettings().HighlightColor) & 0xFFFFFF);
  EXPECT_FALSE(Fill(5, 2).has_value());

  // No track length: the Speed column keeps its header and stays empty. "Clear Cells" clears only
  // up to "± FL": the columns after it keep what an earlier export wrote.
  CurrentSession().LiveSessionInfo.TrackLength = 0;
  report.options.clearCells = true;
  report.options.engine = false;
  MemoryWorkbook fresh;
  ASSERT_TRUE(report.Theoretical(&fresh, {QStringLiteral("Sheet1"), QStringLiteral("B2")}));
  EXPECT_EQ(fresh.CellText(0, 2, 8), "Speed");
  EXPECT_EQ(fresh.CellText(0, 3, 8), "");
  const QString oldSpeed = Text(3, 8);
  ASSERT_TRUE(report.Theoretical(&book, {QStringLiteral("Sheet1"), QStringLiteral("B2")}));
  EXPECT_EQ(Text(3, 8), oldSpeed);
  EXPECT_EQ(Text(3, 9), "E3");
}

TEST_F(SectorExports, TowReportRanksByTheLapWithoutTow) {
  report.options.speed = true;
  CurrentSession().LiveSessionInfo.Metric = true;
  ASSERT_TRUE(report.TowReport(&book, {QStringLiteral("Sheet1"), QStringLiteral("A1")}));
  EXPECT_EQ(report.caption, "Spreadsheet Export - Tow Report Complete.");
  EXPECT_EQ(Text(1, 6), "Speed");
  EXPECT_EQ(Text(1, 7), "");
  EXPECT_EQ(Text(2, 2), "7");
  EXPECT_EQ(Text(2, 4), "91.7");
  EXPECT_NEAR(Text(2, 6).toDouble(), 3.7 * 3600 / 91.7 * 1.609344, 1e-9);
  EXPECT_EQ(Text(3, 2), "12");
  EXPECT_EQ(Text(3, 5), "=D3-D$2");
  // A position but no lap without a tow: time 0, no speed.
  EXPECT_EQ(Text(4, 2), "3");
  EXPECT_EQ(Text(4, 4), "0");
  EXPECT_EQ(Text(4, 6), "");
}

TEST_F(SectorExports, BestSectorsWriteABlockPerChosenSectionSideBySide) {
  report.options.sections.physical = true;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("12");
  ASSERT_TRUE(report.BestSectors(&book, {QStringLiteral("Sheet1"), QStringLiteral("B2")}));
  EXPECT_EQ(report.caption, "Spreadsheet Export - Best Sectors Report Complete.");
  // S1 in B..H, S2 in I..O; the pit section and the trap are not physical.
  const char* headers[] = {"P",   "Car",    "Driver", "Lap", "S1",   "Diff", "", "P",
                           "Car", "Driver", "Lap",    "S2",  "Diff", "",     ""};
  for (int k = 0; k < 15; ++k) EXPECT_EQ(Text(2, 2 + k), headers[k]) << k;
  // A block is seven columns wide: rank, car, driver, lap, time, difference and a black separator
  // without a header. From B2 the first block ends at H, so the widths of the second are read from
  // column 9 on.
  const double widths[] = {2, 3, 15, 3, 8, 8, 1};
  for (int k = 0; k < 7; ++k) EXPECT_DOUBLE_EQ(book.ColumnWidth(0, 9 + k), widths[k]) << k;
  for (int row = 2; row <= 5; ++row) {
    EXPECT_EQ(Fill(row, 8), 0u) << row;
    EXPECT_EQ(Fill(row, 15), 0u) << row;
  }
  EXPECT_FALSE(Fill(6, 8).has_value());
  struct Row {
    int row, column;
    const char* car;
    const char* driver;
    const char* value;
  };
  const Row rows[] = {{3, 2, "7", "Ann", "29.5"},    {4, 2, "12", "Last 12", "30"}, {5, 2, "3", "Last 3", "31"},
                      {3, 9, "3", "Last 3", "59.8"}, {4, 9, "12", "Last 12", "61"}, {5, 9, "7", "Ann", "62"}};
  for (const Row& r : rows) {
    EXPECT_EQ(Text(r.row, r.column), QString::number(r.row - 2));
    EXPECT_EQ(Text(r.row, r.column + 1), r.car) << r.row << r.column;
    EXPECT_EQ(Text(r.row, r.column + 2), r.driver) << r.row << r.column;
    EXPECT_EQ(Text(r.row, r.column + 3), "4");
    EXPECT_EQ(Text(r.row, r.column + 4), r.value) << r.row << r.column;
  }
  EXPECT_EQ(Text(5, 14), "=M5-M$3");
  EXPECT_EQ(Fill(4, 2), uint32_t(CurrentSettings().TeamCarColor) & 0xFFFFFF);
  EXPECT_EQ(Fill(4, 7), uint32_t(CurrentSettings().TeamCarColor) & 0xFFFFFF);
  EXPECT_EQ(Fill(4, 8), 0u) << "the separator stays black";

  // The trap alone, with its time of day: speeds as text with at least one decimal (ReportDigits 1), the
  // session time where no time of day was kept, and no figure for a car ranked without a time.
  MemoryWorkbook trap;
  // The third flag chooses sections of type T. includeTOD puts TIME OUT in column 7 and moves the
  // separator to column 8. Car 7's speed is 0.1234 * 3600 / 1.8 = 246.8. Car 3 has a trap time of
  // 0, so its speed stays empty, and so does its TIME OUT although an ElapsedTime is set.
  report.options.sections = SectionChoice{false, false, true};
  report.options.includeTOD = true;
  ASSERT_TRUE(report.BestSectors(&trap, {QStringLiteral("Sheet1"), QStringLiteral("A1")}));
  EXPECT_EQ(trap.CellText(0, 1, 5), "T1");
  EXPECT_EQ(trap.CellText(0, 1, 7), "TIME OUT");
  EXPECT_DOUBLE_EQ(trap.ColumnWidth(0, 7), 10);
  EXPECT_EQ(trap.Look(0, 1, 8).fill, 0u);
  EXPECT_EQ(trap.CellText(0, 2, 2), "7");
  EXPECT_EQ(trap.CellText(0, 2, 5), "246.8");
  EXPECT_EQ(trap.CellText(0, 2, 7), "14:05:33");
  EXPECT_EQ(trap.CellText(0, 3, 5), "222.12");  // a speed of two decimals keeps them
  EXPECT_EQ(trap.CellText(0, 3, 7), "1:02:03");
  EXPECT_EQ(trap.CellText(0, 4, 2), "3");
  EXPECT_EQ(trap.CellText(0, 4, 5), "");
  EXPECT_EQ(trap.CellText(0, 4, 7), "");

  // With no section chosen the report still returns true, but it writes no value, not even a
  // header.
  MemoryWorkbook none;
  report.options.sections = {};
  ASSERT_TRUE(report.BestSectors(&none, {QStringLiteral("Sheet1"), QStringLiteral("A1")}));
  EXPECT_TRUE(none.Values(0).empty());
}

TEST_F(SectorExports, BestLapSectorsMarkTheFastestInGreen) {
  report.options.sections.physical = true;
  report.options.carColors = true;
  field[1].CarColor = 0x123456;  // car 7
  ASSERT_TRUE(report.BestLapSectors(&book, {QStringLiteral("Sheet1"), QStringLiteral("A1")}));
  EXPECT_EQ(report.caption, "") << "this export keeps the caption";
  const char* headers[] = {"P",     "Car", "Driver", "FastTime", "Delta", "FastLap", "S1",
                           "Delta", "RS1", "S2",     "Delta",    "RS2",   "Tire"};
  const double widths[] = {2, 3, 15, 8, 8, 8, 8, 8, 3, 8, 8, 3, 3};
  for (int k = 0; k < 13; ++k) {
    EXPECT_EQ(Text(1, 1 + k), headers[k]) << k;
    EXPECT_DOUBLE_EQ(book.ColumnWidth(0, 1 + k), widths[k]) << k;
    EXPECT_EQ(Fill(1, 1 + k), uint32_t(CurrentSettings().TitleColor) & 0xFFFFFF) << k;
  }
  // 7 has the best lap and the best S1 inside a best lap; 3 the best S2.
  EXPECT_EQ(Text(2, 2), "7");
  EXPECT_EQ(Text(2, 4), "91.6");
  EXPECT_EQ(Text(2, 5), "=D2-D$2");
  EXPECT_EQ(Text(2, 6), "5");
  // The sectors come from the best lap, not from the best sections: car 7 shows 30 although its
  // best S1 is 29.5. Its S2 in that lap, 616000, ranks second to the 610000 of car 3.
  EXPECT_EQ(Text(2, 7), "30");
  EXPECT_EQ(Text(2, 9), "1");
  EXPECT_EQ(Text(2, 11), "=J2-J$2");
  EXPECT_EQ(Text(2, 12), "2");
  EXPECT_EQ(Text(4, 2), "3");
  EXPECT_EQ(Text(4, 10), "61");
  EXPECT_EQ(Text(4, 12), "1");
  for (int c = 1; c <= 13; ++c) {
    const bool green2 = (c >= 4 && c <= 9);
    EXPECT_EQ(Fill(2, c), green2 ? 0x00FF00u : 0x123456u) << c;
    EXPECT_EQ(Fill(4, c) == 0x00FF00u, c >= 10 && c <= 12) << c;
  }
  EXPECT_EQ(Text(2, 13), "") << "Tire carries only its header";
}

// The session database of a short race, TimeScale 10: car 12 driven by Ann and Bo, car 7 by Cy,
// car 8" (a quote in its number) without a green time in S1.
class SessionDbExports : public ::testing::Test {
 protected:
  // TrackData.TrackLength is set here, where the other fixture sets LiveSessionInfo.TrackLength;
  // the lap speeds of the log are expected from this 3.7. S2 has length 0, so no section speed can
  // be worked out for it.
  void SetUp() override {
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().TrackData.TrackLength = 3.7;
    for (const TSectionData& s : {Section("S1", "S", 1.2), Section("S2", "S", 0), Section("PI", "SP", 0.3)})
      CurrentSession().TrackData.Sections.Append(s);
    // An in-memory database lasts as long as its connection, so each test starts from the rows
    // inserted here. LapTime 920000 is 92.0 s and MinGapOnStraights 15000 is a tow of 1.5 s.
    db.Open(QStringLiteral(":memory:"));
    db.Exec(QStringLiteral(
        "CREATE TABLE Competitors (SessionCode TEXT, Number TEXT, Class TEXT, Engine TEXT);"
        "CREATE TABLE SessionLog (SessionCode TEXT, Number TEXT, Class TEXT, Driver TEXT, Laps INTEGER, "
        "LapTime INTEGER, MinGapOnStraights INTEGER);"
        "CREATE TABLE SectionLog (SessionCode TEXT, Number TEXT, Driver TEXT, Section TEXT, SectionTime INTEGER, "
        "Lap INTEGER, TrackStatus TEXT, GapOnTrack INTEGER, ElapsedTime INTEGER);"
        "INSERT INTO Competitors VALUES ('R1','12','GT','V8'), ('R1','7','GT','F6'), ('R1','8\"','P2','H4');"
        "INSERT INTO SessionLog VALUES ('R1','12','GT','Ann',1,925000,12000), ('R1','12','GT','Bo',2,918000,11000),"
        "('R1','7','GT','Cy',1,920000,15000), ('R1','8\"','P2','Di',1,990000,NULL);"
        // S1: 12 by Ann 300.0 310.0 320.0, by Bo 290.0 295.0, a yellow 280.0; 7: 305.0 to 308.0; 8\": yellow only.
        "INSERT INTO SectionLog VALUES "
        "('R1','12','Ann','S1',300000,1,'G',5000,1), ('R1','12','Ann','S1',310000,1,'G',5000,2),"
        "('R1','12','Ann','S1',320000,1,'G',5000,3), ('R1','12','Bo','S1',290000,2,'G',6000,4),"
        "('R1','12','Bo','S1',295000,2,'G',6000,5), ('R1','12','Bo','S1',280000,2,'Y',6000,6),"
        "('R1','7','Cy','S1',305000,1,'G',8000,7), ('R1','7','Cy','S1',306000,1,'G',8000,8),"
        "('R1','7','Cy','S1',307000,1,'G',8000,9), ('R1','7','Cy','S1',308000,1,'G',8000,10),"
        "('R1','8\"','Di','S1',299000,1,'Y',0,11),"
        "('R1','12','Ann','S2',600000,1,'G',0,12), ('R1','7','Cy','S2',590000,1,'G',0,13),"
        "('R1','8\"','Di','S2',610000,1,'G',0,14),"
        // Passes the log leaves out: no lap, lap 0, no time, and one of another session.
        "('R1','7','Cy','S1',200000,NULL,'Y',0,15), ('R1','7','Cy','S1',210000,0,'Y',0,16),"
        "('R1','7','Cy','S1',0,1,'Y',0,17), ('OLD','7','Cy','S1',220000,1,'Y',0,18);"));
  }
  testsupport::FieldBuilder field{QStringLiteral("R")};
  SqliteDatabase db;
  MemoryWorkbook book{QStringLiteral("Book1.xlsx"), {QStringLiteral("Sheet1"), QStringLiteral("S2")}};
  ReportExport report{CurrentSession()};
};

TEST_F(SessionDbExports, SectorTimesLogWritesEveryPassFastestFirstOnItsSectionsSheet) {
  report.options.sections.physical = true;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("12,7");
  ASSERT_TRUE(report.SectorTimesLog(&book, QStringLiteral("B3"), &db));
  EXPECT_EQ(report.caption, "Spreadsheet Export - Sector Times Log Report Complete.");
  ASSERT_EQ(book.SheetNames(), (QStringList{"Sheet1", "S2", "S1"}));
  // The book already has a sheet S2, which is reused at index 1, while S1 is added at index 2.
  // Eleven S1 passes of this session have a lap above 0 and a time; they fill rows 4 to 14 below
  // the headers in row 3.
  const char* headers[] = {"Car", "Lap", "Driver", "Tow", "LapTime", "MPH", "S1", "MPH", "Tow", ""};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(book.CellText(2, 3, 2 + k), headers[k]) << k;
  EXPECT_DOUBLE_EQ(book.ColumnWidth(2, 11), 8);
  // S1, fastest first, whatever the flag.
  struct Row {
    const char* car;
    const char* lap;
    const char* driver;
    const char* time;
  };
  const Row rows[] = {{"12", "2", "Bo", "28"},    {"12", "2", "Bo", "29"},  {"12", "2", "Bo", "29.5"},
                      {"8\"", "1", "Di", "29.9"}, {"12", "1", "Ann", "30"}, {"7", "1", "Cy", "30.5"}};
  for (int k = 0; k < 6; ++k) {
    const int row = 4 + k;
    EXPECT_EQ(book.CellText(2, row, 2), rows[k].car) << row;
    EXPECT_EQ(book.CellText(2, row, 3), rows[k].lap) << row;
    EXPECT_EQ(book.CellText(2, row, 4), rows[k].driver) << row;
    EXPECT_EQ(book.CellText(2, row, 8), rows[k].time) << row;
  }
  EXPECT_EQ(book.CellText(2, 14, 8), "32") << "12's slowest S1 pass";
  EXPECT_EQ(book.CellText(2, 15, 2), "") << "no lap, lap 0, no time and the old session are left out";
  // 7 lap 1: lap tow 1.5, lap 92.0 s at 3.7 miles, S1 30.5 s over 1.2 miles, tow 0.8.
  const int seven = 9;
  EXPECT_EQ(book.CellText(2, seven, 5), "1.5");
  EXPECT_EQ(book.CellText(2, seven, 6), "92");
  EXPECT_EQ(book.CellText(2, seven, 7), "144.783");
  EXPECT_EQ(book.CellText(2, seven, 9), "141.639");
  EXPECT_EQ(book.CellText(2, seven, 10), "0.8");
  EXPECT_EQ(book.CellText(2, 7, 5), "") << "8\" has no lap tow";
  EXPECT_EQ(book.Look(2, seven, 10).fill, uint32_t(CurrentSettings().HighlightColor) & 0xFFFFFF);
  EXPECT_EQ(book.Look(2, 4, 2).fill, uint32_t(CurrentSettings().TeamCarColor) & 0xFFFFFF);
  EXPECT_FALSE(book.Look(2, 4, 11).fill.has_value()) << "coloured up to Tow without Engine";
  // S2 has no length: its MPH is empty, the lap's stays.
  EXPECT_EQ(book.CellText(1, 4, 2), "7");
  EXPECT_EQ(book.CellText(1, 4, 9), "");
  EXPECT_FALSE(book.CellText(1, 4, 7).isEmpty());

  // Abort after the second pass of S1: nothing more, not even S2's headers.
  MemoryWorkbook stopped{QStringLiteral("Book2.xlsx"), {QStringLiteral("Sheet1")}};
  int records = 0;
  QStringList captions;
  // Called after each record, with the caption already naming it; the result decides whether the
  // next one is written. The second call returns false, so rows 2 and 3 are filled and row 4 stays
  // empty. An aborted export still returns true and ends with the "Complete" caption.
  report.keepGoing = [&] {
    captions << report.caption;
    return ++records < 2;
  };
  ASSERT_TRUE(report.SectorTimesLog(&stopped, QStringLiteral("A1"), &db));
  EXPECT_EQ(records, 2);
  EXPECT_EQ(captions, (QStringList{"Spreadsheet Export - Exporting Sector Times Log Report - S1-1/11.",
                                   "Spreadsheet Export - Exporting Sector Times Log Report - S1-2/11."}));
  EXPECT_EQ(stopped.SheetNames(), (QStringList{"Sheet1", "S1"}));
  EXPECT_EQ(stopped.CellText(1, 3, 1), "12");
  EXPECT_EQ(stopped.CellText(1, 4, 1), "");
  EXPECT_EQ(report.caption, "Spreadsheet Export - Sector Times Log Report Complete.");

  // The callback refers to locals of this test and would stop any later export at its first
  // record, so it is removed. Without a database the call returns false and leaves the reason as
  // the last of report.messages.
  report.keepGoing = nullptr;
  EXPECT_FALSE(report.SectorTimesLog(&stopped, QStringLiteral("A1"), nullptr));
  EXPECT_EQ(report.messages.last(), "Could not read the session database: no session database is open");
}

TEST_F(SessionDbExports, SectorAveragesRankEachCarsFastestGreenTimes) {
  report.options.sections.physical = true;
  report.options.engine = true;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7");
  ASSERT_TRUE(report.SectorAverages(&book, {QStringLiteral("Sheet1"), QStringLiteral("B2")}, &db));
  EXPECT_EQ(report.caption, "Spreadsheet Export - Average Sector Times Report Complete.");
  // Blocks B..H (separator H) and I..O.
  const char* headers[] = {"P",   "Car",    "Driver", "Engine", "10L S1", "Diff", "", "P",
                           "Car", "Driver", "Engine", "10L S2", "Diff",   "",     ""};
  for (int k = 0; k < 15; ++k) EXPECT_EQ(book.CellText(0, 2, 2 + k), headers[k]) << k;
  for (int row = 2; row <= 5; ++row) EXPECT_EQ(book.Look(0, row, 8).fill, 0u) << row;
  EXPECT_FALSE(book.Look(0, 6, 8).fill.has_value());
  // S1: 12 all five green times 30.3 (driver: its last record's, Bo), 7 30.65, 8" none (last, empty).
  struct Row {
    int row, column;
    const char* car;
    const char* driver;
    const char* engine;
    const char* value;
  };
  // Car 12 in S1 averages 29.0, 29.5, 30, 31 and 32: 151.5 / 5 is 30.3, without the yellow 28.0.
  // Car 7 has 122.6 / 4, or 30.65. "10L" asks for ten laps, and a car with fewer is averaged over
  // those it has. Ann drove 12's one S2 pass, yet the row names Bo: the driver is the car's, not
  // the pass's.
  const Row rows[] = {{3, 2, "12", "Bo", "V8", "30.3"}, {4, 2, "7", "Cy", "F6", "30.65"},
                      {5, 2, "8\"", "Di", "H4", ""},    {3, 9, "7", "Cy", "F6", "59"},
                      {4, 9, "12", "Bo", "V8", "60"},   {5, 9, "8\"", "Di", "H4", "61"}};
  for (const Row& r : rows) {
    EXPECT_EQ(book.CellText(0, r.row, r.column), QString::number(r.row - 2));
    EXPECT_EQ(book.CellText(0, r.row, r.column + 1), r.car) << r.row << r.column;
    EXPECT_EQ(book.CellText(0, r.row, r.column + 2), r.driver) << r.row << r.column;
    EXPECT_EQ(book.CellText(0, r.row, r.column + 3), r.engine) << r.row << r.column;
    EXPECT_EQ(book.CellText(0, r.row, r.column + 4), r.value) << r.row << r.column;
    // The value stands in column r.column + 4 counted from 1, and as a letter that is 'A' +
    // r.column + 3: F in the first block, M in the second. The formula is written even where a car
    // has no average.
    EXPECT_EQ(book.CellText(0, r.row, r.column + 5),
              QStringLiteral("=%1%2-%1$3").arg(QChar(u'A' + r.column + 3)).arg(r.row));
  }
  EXPECT_EQ(book.Look(0, 4, 7).fill, uint32_t(CurrentSettings().TeamCarColor) & 0xFFFFFF);
  EXPECT_EQ(book.Look(0, 4, 8).fill, 0u) << "the separator is not the row's";

  // By driver, half of each one's times, with "Include TOD": 12/Bo 29.0 (one of two), 12/Ann 30.5
  // (two of three: 1.5 goes to 2), 7 30.55 (two of four).
  MemoryWorkbook byDriver;
  // Fresh options drop the engine column of the first half, so the value moves to D. A block is
  // again seven columns wide, since includeTOD reserves column 6 before the separator in column 7.
  report.options = ReportOptions{};
  report.options.sections.physical = true;
  report.options.byDriver = true;
  report.options.includeTOD = true;
  report.options.lapsToAverage = QStringLiteral(" 50% ");
  ASSERT_TRUE(report.SectorAverages(&byDriver, {QStringLiteral("Sheet1"), QStringLiteral("A1")}, &db));
  EXPECT_EQ(byDriver.CellText(0, 1, 4), "50% S1");
  EXPECT_EQ(byDriver.Look(0, 1, 7).fill, 0u) << "the separator after the reserved column";
  EXPECT_EQ(byDriver.CellText(0, 1, 8), "P");
  struct DriverRow {
    int row;
    const char* car;
    const char* driver;
    const char* value;
  };
  const DriverRow drivers[] = {
      {2, "12", "Bo", "29"}, {3, "12", "Ann", "30.5"}, {4, "7", "Cy", "30.55"}, {5, "8\"", "Di", ""}};
  for (const DriverRow& d : drivers) {
    EXPECT_EQ(byDriver.CellText(0, d.row, 2), d.car) << d.row;
    EXPECT_EQ(byDriver.CellText(0, d.row, 3), d.driver) << d.row;
    EXPECT_EQ(byDriver.CellText(0, d.row, 4), d.value) << d.row;
  }
  EXPECT_EQ(byDriver.CellText(0, 2, 10), "Cy") << "S2: 7 first";
  EXPECT_EQ(byDriver.CellText(0, 5, 10), "Bo") << "Bo has no S2 time";
}

}  // namespace

namespace {

// The capture's own best-lap records ($H: position, car, best lap, best time), the last one of
// each car, read without the decoder.
struct BestLapRecord {
  int lap = 0;
  int64_t ms = 0;
};
// Keeps the lines that start with $H and have at least five fields. A later line for a car
// replaces the earlier one, so the map ends with the last record. A time that does not split into
// hours, minutes and seconds is passed over without an error.
std::map<QString, BestLapRecord> LastBestLapRecords(const QByteArray& capture) {
  std::map<QString, BestLapRecord> records;
  for (const QByteArray& raw : capture.split('\n')) {
    const QStringList f = QString::fromLatin1(raw.trimmed()).split(QLatin1Char(','));
    if (f.size() < 5 || f[0] != u"$H") continue;
    auto unquoted = [](QString text) { return text.remove(QLatin1Char('"')); };
    const QStringList clock = unquoted(f[4]).split(QLatin1Char(':'));
    if (clock.size() != 3) continue;
    // 0:01:32.345 gives 60 * 1000 + 32345 = 92345. The seconds are rounded because a product such
    // as 32.345 * 1000 may fall just below the whole number, and truncation would then lose a
    // millisecond.
    const int64_t ms =
        (clock[0].toLongLong() * 3600 + clock[1].toLongLong() * 60) * 1000 + std::llround(clock[2].toDouble() * 1000);
    records[unquoted(f[2])] = BestLapRecord{f[3].toInt(), ms};
  }
  return records;
}

// The Sebring capture replayed: every car's best lap row shows the best time and lap of its last
// $H record, the rows in the order of those times.
TEST(SectorExportsOnSebring, BestLapRowsMatchTheCapturesBestLapRecords) {
  const QByteArray capture =
      testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4_run32.txt")));
  // The decoder writes into the shared session, which the report reads afterwards; the replay runs
  // between CreateFilters and ReleaseFilters. The same capture is then parsed a second time
  // without the decoder, which makes the records an independent check.
  TRMON decoder{CurrentSession()};
  decoder.CreateFilters();
  InputDrain drain(decoder);
  ReplayRawLog(capture, decoder, drain);
  decoder.ReleaseFilters();
  const std::map<QString, BestLapRecord> records = LastBestLapRecords(capture);
  ASSERT_GT(records.size(), 9u);

  MemoryWorkbook book;
  ReportExport report{CurrentSession()};
  report.options.sections = SectionChoice{true, true, true, true, true};
  ASSERT_TRUE(report.BestLapSectors(&book, {QStringLiteral("Sheet1"), QStringLiteral("A1")}))
      << report.messages.join(u'\n').toStdString();
  int checked = 0;
  double previous = 0;
  // Row 1 holds the headers, so the cars take rows 2 to Length() + 1. Cars without a record, or
  // with one of 59:59.999 or longer, are skipped; the count at the end makes sure that the loop
  // did not pass by skipping nearly everything. Comparing with previous checks the order of the
  // accepted rows.
  for (int row = 2; row <= CurrentSession().LiveCompetitors.Length() + 1; ++row) {
    const QString car = book.CellText(0, row, 2);
    const auto record = records.find(car);
    if (car.isEmpty() || record == records.end() || record->second.ms >= 3599999) continue;
    const double seconds = book.CellText(0, row, 4).toDouble();
    EXPECT_NEAR(seconds, record->second.ms / 1000.0, 1e-9) << car.toStdString();
    EXPECT_EQ(book.CellText(0, row, 6), QString::number(record->second.lap)) << car.toStdString();
    EXPECT_GE(seconds, previous) << car.toStdString();
    previous = seconds;
    ++checked;
  }
  EXPECT_GE(checked, 9);
}

}  // namespace
