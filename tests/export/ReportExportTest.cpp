/*
 * Runs the spreadsheet reports on small made-up fields of cars and compares the cells, fills,
 * captions and messages with literal values. Each test first puts cars, laps and settings into the
 * shared CurrentSession and CurrentSettings, and a report then reads them and writes through a
 * workbook. Direct report calls use an in-memory workbook; the headless entry point writes a real
 * xlsx file in a temporary directory, which is reopened for the checks. Sheet indices count from 0
 * but rows and columns from 1, so C5 on the first sheet is read back as (0, 5, 3).
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "export/core/HeadlessExport.h"
#include "export/core/ReportExport.h"
#include "export/core/XlsxWorkbook.h"
#include "export/core/Workbook.h"
#include "model/FieldBuilder.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"

namespace {

// Four cars at TimeScale 10, their best laps ranked 2, 3, 1 and not yet (car 9).
class FastLapExport : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    const char* numbers[] = {"12", "7", "007", "9"};
    const int ranks[] = {2, 3, 1, 0};
    // At TimeScale 10 a stored time counts tenths of a millisecond: 931000 is 93.1 seconds, the
    // text expected for car 7.
    const int64_t times[] = {923450, 931000, 915000, 0};
    for (int i = 0; i < 4; ++i) {
      const int32_t car = field.Add(QString::fromLatin1(numbers[i]), 20, 0);
      field[car].BestLap.Rank = ranks[i];
      field[car].BestLap.Lap = 10 + i;
      field[car].BestLap.LapTime = times[i];
      field[car].LastName = QStringLiteral("Name %1").arg(i);
      field[car].BestSpeed = 100;
      field[car].Engine = QStringLiteral("V8");
      field[car].CarColor = CurrentSettings().DefaultCarColor;
    }
    // C9 is the row a fourth ranked car would fill when the report starts at C5, so this text
    // shows whether the row was left alone or cleared.
    book.SetCell(0, 9, 3, QStringLiteral("old row"));
  }
  testsupport::FieldBuilder field{QStringLiteral("R")};
  MemoryWorkbook book;
  ReportExport report{CurrentSession()};
};

TEST_F(FastLapExport, HeaderRowsByRankAndTheDeltaFormula) {
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("12,7");
  ASSERT_TRUE(report.FastLap(&book, {QStringLiteral("Sheet1"), QStringLiteral("C5")}));
  EXPECT_EQ(report.caption, "Spreadsheet Export - Fast Lap Report complete.");
  const char* headers[] = {"P", "Car", "Driver", "FLap", "Time", "Delta"};
  const double widths[] = {2, 3, 15, 3, 8, 8};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(book.CellText(0, 5, 3 + k), headers[k]);
    EXPECT_DOUBLE_EQ(book.ColumnWidth(0, 3 + k), widths[k]);
    EXPECT_EQ(book.Look(0, 5, 3 + k).fill, uint32_t(CurrentSettings().TitleColor) & 0xFFFFFF);
    EXPECT_TRUE(book.Look(0, 5, 3 + k).bold);
  }
  // Without options the table ends at Delta in column H; the optional columns would start here, in
  // I.
  EXPECT_EQ(book.CellText(0, 5, 9), "");
  // Row 5 + rank: car 007 first, 12 second, 7 third.
  EXPECT_EQ(book.CellText(0, 6, 4), "007");
  EXPECT_EQ(book.CellText(0, 7, 4), "12");
  EXPECT_EQ(book.CellText(0, 8, 3), "3");
  EXPECT_EQ(book.CellText(0, 8, 4), "7");
  EXPECT_EQ(book.CellText(0, 8, 5), "Name 1");
  EXPECT_EQ(book.CellText(0, 8, 6), "11");
  EXPECT_EQ(book.CellText(0, 8, 7), "93.1");
  // G is the Time column when the table starts at C, and G$6 pins the row of rank 1. The leader's
  // own row carries the same formula instead of a blank.
  EXPECT_EQ(book.CellText(0, 8, 8), "=G8-G$6");
  EXPECT_EQ(book.CellText(0, 6, 8), "=G6-G$6");
  EXPECT_EQ(book.CellText(0, 9, 3), "old row") << "an unranked car writes no row";
  EXPECT_EQ(book.Look(0, 7, 3).fill, uint32_t(CurrentSettings().TeamCarColor) & 0xFFFFFF);
  EXPECT_EQ(book.Look(0, 8, 8).fill, uint32_t(CurrentSettings().HighlightColor) & 0xFFFFFF);
  // TeamCars lists 7 but not 007, and the leader's row must stay unfilled: car numbers match as
  // text, not by numeric value.
  EXPECT_FALSE(book.Look(0, 6, 3).fill.has_value());
}

TEST_F(FastLapExport, OptionsAddColumnsClearAndColourByCar) {
  CurrentSession().LiveSessionInfo.Metric = true;
  report.options.clearCells = true;
  report.options.carColors = true;
  report.options.engine = true;
  field[0].CarColor = 0x123456;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("12");
  ASSERT_TRUE(report.FastLap(&book, {QStringLiteral("Sheet1"), QStringLiteral("C5")}));
  EXPECT_EQ(book.CellText(0, 5, 9), "Engine");
  EXPECT_EQ(book.CellText(0, 7, 9), "V8");
  EXPECT_EQ(book.CellText(0, 9, 3), "") << "cleared";
  EXPECT_EQ(book.Look(0, 7, 9).fill, 0x123456u) << "its own colour before the team car's";
  report.options.speed = true;
  ASSERT_TRUE(report.FastLap(&book, {QStringLiteral("Sheet1"), QStringLiteral("C5")}));
  EXPECT_EQ(book.CellText(0, 5, 9), "Speed");
  EXPECT_EQ(book.CellText(0, 7, 9), "160.9344");
  EXPECT_EQ(book.CellText(0, 5, 10), "Engine");
}

TEST_F(FastLapExport, BadStartCellsMissingSheetsAndRefusals) {
  // A lower-case column, a missing row and a missing column are each refused with one message and
  // no cell written. Every case needs a new workbook, because the fixture's own already holds a
  // cell.
  for (const char* cell : {"c5", "C", "5"}) {
    MemoryWorkbook fresh;
    report.messages.clear();
    EXPECT_FALSE(report.FastLap(&fresh, {QStringLiteral("Sheet1"), QString::fromLatin1(cell)}));
    EXPECT_EQ(report.messages.size(), 1) << cell;
    EXPECT_TRUE(fresh.Values(0).empty()) << cell;
  }
  report.messages.clear();
  int reloads = 0;
  // A sheet name that is not in the workbook does not count as a failure: the call returns true
  // with the usual completion caption and no message, and asks for one reload.
  report.reloadWorkbook = [&] { ++reloads; };
  EXPECT_TRUE(report.FastLap(&book, {QStringLiteral("Nowhere"), QStringLiteral("A1")}));
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(report.caption, "Spreadsheet Export - Fast Lap Report complete.");
  EXPECT_TRUE(report.messages.isEmpty());

  // Export All while the workbook refuses: each of the four rankings says so, then the completion.
  TSectionData sector;
  sector.Name = QStringLiteral("S1");
  sector.SectionType = QStringLiteral("S");
  CurrentSession().TrackData.Sections.Append(sector);
  report.options.sections.physical = true;
  // With 0 not even the first call gets through, so every ranking fails; one refusal must not keep
  // the next ranking from being tried.
  book.RefuseAfter(0);
  const ReportTarget a1{QStringLiteral("Sheet1"), QStringLiteral("A1")};
  report.ExportAll(&book, {a1, a1, a1, a1});
  // This has to be an ASSERT, since the checks below index messages up to 4.
  ASSERT_EQ(report.messages.size(), 5);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(report.messages[k], "Could not write to the workbook: the workbook refused the call");
  EXPECT_EQ(report.messages[4], "Export Complete. Continue.");
  // A refused report does not reach its completion caption, so the progress caption of the last
  // one stays.
  EXPECT_EQ(report.caption, "Spreadsheet Export - Exporting Best Sectors Report.");
}

}  // namespace

namespace {

TEST_F(FastLapExport, TheHeadlessToolWritesIntoAWorkbookMadeWhenMissing) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("race.xlsx"));
  QString error;
  // Only the first of the four items is good. The result is false with one line per bad item, in
  // the order given, yet the file is created and the ranking written.
  EXPECT_FALSE(ExportToWorkbook(CurrentSession(), file,
                                QStringLiteral("fastlap@Ranking!B2,bogus@x!A1,live/99@Team!A1,nocell"), error));
  EXPECT_EQ(error, "no export named bogus\nno car 99\nnot NAME@SHEET!CELL: nocell");
  auto book = XlsxWorkbook::Open(file);
  // Sheets are added after Sheet1 even for items that fail: x for the unknown export, Team for the
  // unknown car. The item without a sheet name adds none.
  EXPECT_EQ(book->SheetNames(), (QStringList{"Sheet1", "Ranking", "x", "Team"}));
  // Starting at B2, the header is in row 2 and the Car column is C, so C3 holds the car of rank 1.
  EXPECT_EQ(book->CellText(1, 3, 3), "007");
  EXPECT_TRUE(ExportToWorkbook(CurrentSession(), file, QStringLiteral("fastlap@Ranking!B2"), error))
      << error.toStdString();
}

// A lap the sheet cannot hold fails the run with its line; the laps that fit are written.
TEST_F(FastLapExport, TheHeadlessToolFailsOnALapPastTheSheetsEnd) {
  // Lap n lands n rows below the start cell: 1048557 + 19 = 1048576 is the sheet's last row, and
  // lap 20 falls one past it.
  for (int32_t lap : {19, 20}) field.Lap(0, lap).LapTime = 923450 + lap;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("race.xlsx"));
  QString error;
  EXPECT_FALSE(ExportToWorkbook(CurrentSession(), file, QStringLiteral("live/12@Team!A1048557"), error));
  EXPECT_EQ(error, "Lap 20 of car 12 not written: row 1048577 is past the sheet's last row 1048576");
  EXPECT_EQ(XlsxWorkbook::Open(file)->CellText(1, 1048576, 1), "19");
}

}  // namespace

namespace {

// Car 45 leads with stops on laps 1 (no stint), 20 and 41 in 60 laps; car 8 follows without a stop;
// car 3 is ranked but has no lap yet; car 5 ended in the pit lane on its last lap.
TEST(StintExport, OneRowPerStintInRaceOrderWithItsLapsSideBySide) {
  testsupport::FieldBuilder field(QStringLiteral("R"));
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  const int32_t leader = field.Add(QStringLiteral("45"), 60, 0);
  const int32_t second = field.Add(QStringLiteral("8"), 5, 0);
  const int32_t pitted = field.Add(QStringLiteral("5"), 3, 0);
  const int32_t third = field.Add(QStringLiteral("3"), 0, 0);
  for (int32_t lap = 1; lap <= 3; ++lap) field.Lap(pitted, lap).LapTime = 1300000;
  TSectionTimes lastStop;
  lastStop.Lap = 3;
  field[pitted].PitStopTimes.Append(lastStop);
  for (int32_t lap = 1; lap <= 60; ++lap) {
    // The lap number is built into the time, lap 21 giving 100.021, so a stint that starts on the
    // wrong lap shows in its first time.
    field.Lap(leader, lap).LapTime = (100000 + lap) * 10;
    // Laps from 41 on have no driver. The stint of laps 21 to 41 still expects Ann although its
    // in-lap is unnamed; the one from lap 42 falls back to "Driver 45".
    field.Lap(leader, lap).Driver = lap < 41 ? QStringLiteral("Ann") : QString();
  }
  for (int32_t lap = 1; lap <= 5; ++lap) field.Lap(second, lap).LapTime = 1200000;
  // These stops give stints of laps 1 to 20, 21 to 41 and 42 to 60, which is 20, 21 and 19 laps.
  // The stop on lap 1 does not split off a stint of its own.
  for (int32_t stop : {1, 20, 41}) {
    TSectionTimes pit;
    pit.Lap = stop;
    field[leader].PitStopTimes.Append(pit);
  }
  // One entry stays ahead of the appended cars, so the leader is the second entry; the leading one
  // must not produce a row.
  CurrentSession().RankOrder.SetLength(1);
  for (int32_t car : {leader, second, pitted, third})
    CurrentSession().RankOrder.Append(TScoreboard{car, field[car].Laps});
  MemoryWorkbook book;
  ReportExport report{CurrentSession()};
  ASSERT_TRUE(report.Stints(&book, {QStringLiteral("Sheet1"), QStringLiteral("B3")}));
  EXPECT_EQ(report.caption, "Spreadsheet Export - Stint LapTimes Report Complete.");
  const char* headers[] = {"P", "Car", "Driver", "Tire", "Lap", "LapTimes", "+1"};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(book.CellText(0, 3, 2 + k), headers[k]);
  EXPECT_EQ(book.CellText(0, 3, 7 + 20), "+20");  // the widest stint: laps 21 to 41
  EXPECT_EQ(book.CellText(0, 3, 7 + 21), "");
  EXPECT_TRUE(book.Look(0, 3, 7 + 20).bold);
  struct Row {
    int row;
    const char* car;
    const char* driver;
    const char* lap;
    const char* firstTime;
    // The stint's times fill columns 7 to 7 + laps - 1, so 20 laps end in column 26 and column 27
    // must be empty.
    int laps;
  };
  // A stint ends with its in-lap and the next starts on the lap after it; the last ends on the
  // car's last lap.
  const Row rows[] = {{4, "45", "Ann", "1", "100.001", 20},
                      {5, "45", "Ann", "21", "100.021", 21},
                      {6, "45", "Driver 45", "42", "100.042", 19},
                      {7, "8", "Driver 8", "1", "120", 5},
                      {8, "5", "Driver 5", "1", "130", 3}};
  for (const Row& r : rows) {
    EXPECT_EQ(book.CellText(0, r.row, 3), r.car) << r.row;
    EXPECT_EQ(book.CellText(0, r.row, 4), r.driver) << r.row;
    EXPECT_EQ(book.CellText(0, r.row, 6), r.lap) << r.row;
    EXPECT_EQ(book.CellText(0, r.row, 7), r.firstTime) << r.row;
    EXPECT_NE(book.CellText(0, r.row, 7 + r.laps - 1), "") << r.row;
    EXPECT_EQ(book.CellText(0, r.row, 7 + r.laps), "") << r.row;
  }
  EXPECT_EQ(book.CellText(0, 9, 3), "") << "car 5 has no lap after its last stop, car 3 no lap yet";
}

}  // namespace
