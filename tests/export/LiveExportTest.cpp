#include <gtest/gtest.h>

#include <map>

#include "export/core/LiveExport.h"
#include "export/core/Workbook.h"
#include "model/FieldBuilder.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"

namespace {

// Cars of two classes at TimeScale 10; car 45 (GT) is followed. The order at the end of lap 5:
// 12 (GT) 1000 s, 7 (P1) 1004 s, 45 (GT) 1012.5 s, 8 (P1) 1015 s, 9 (GT) 1020 s.
class LiveExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().LiveSessionInfo.TimeOfDayText = QStringLiteral("14:02:11");
    for (const char* number : {"12", "7", "45", "8", "9"}) {
      const int32_t car = field.Add(QString::fromLatin1(number), 0, 0);
      const bool gt = QByteArray(number) == "12" || QByteArray(number) == "45" || QByteArray(number) == "9";
      field.SetClass(car, gt ? 0 : 1, gt ? QStringLiteral("GT") : QStringLiteral("P1"));
    }
    followed = 2;
    live.options.carNumber = QStringLiteral("45");
    live.liveUpdate = true;
    for (LiveCell& cell : live.options.fields) cell.sheet = QStringLiteral("Sheet1");
  }

  // Lap `lap` of every car in the order above, times `shift` seconds later per lap.
  void Laps(int32_t laps) {
    const char* order[] = {"12", "7", "45", "8", "9"};
    const double at[] = {1000, 1004, 1012.5, 1015, 1020};
    CurrentSession().LapPositionLists.SetLength(laps + 1);
    for (int32_t lap = 1; lap <= laps; ++lap) {
      LapPositionList& list = CurrentSession().LapPositionLists[lap];
      list.SetLength(6);
      for (int p = 0; p < 5; ++p) {
        const double elapsed = at[p] + (lap - 5) * 100.0;
        list[p + 1].Number = QString::fromLatin1(order[p]);
        list[p + 1].ElapsedTime = int32_t(elapsed * 10000);
        const int32_t car = GetCompetitorIndex(CurrentSession(), list[p + 1].Number, -1, false);
        TLapTimes& record = field.Lap(car, lap);
        record.LapTime = 1000000 + p * 10;
        record.ElapsedTime = int64_t(elapsed * 10000);
        record.TOD = int64_t((14 * 3600 + lap * 100) * 10000LL);
        record.Rank = p + 1;
        record.ClassRank = p == 0 ? 1 : p == 2 ? 2 : p == 4 ? 3 : p == 1 ? 1 : 2;
        record.ClassLeaderLap = lap;
        record.TrackStatus = lap == 3 ? QStringLiteral("Y") : QStringLiteral("G");
        record.Driver = QStringLiteral("Jan van der Berg");
        field[car].Laps = lap;
      }
    }
  }

  // A car row of every cell at its default place, on a sheet of its own.
  void AddCarRow(const QString& car, const QString& sheet) {
    LapTimeRow row;
    row.enabled = true;
    row.car = car;
    row.sheet = sheet;
    live.rows.push_back(row);
    book.AddSheet(sheet);
  }

  testsupport::FieldBuilder field{QStringLiteral("R")};
  int32_t followed = 0;
  LiveExport live{CurrentSession()};
  MemoryWorkbook book;
};

TEST_F(LiveExportTest, TitlesFillTheFirstRowInTheirColours) {
  Laps(1);
  live.options.fields[size_t(LiveField::PitInTime)].on = true;
  live.UpdateAllLaps(&book, true);
  const std::map<QString, const char*> want = {
      {"A1", "LAP"},       {"B1", "Driver"}, {"C1", "Time"},     {"D1", "Flag"},        {"E1", "Elapsed"},
      {"F1", "TOD"},       {"G1", "P"},      {"H1", "CLS Diff"}, {"I1", "Behind"},      {"J1", "Ahead"},
      {"K1", "Top Speed"}, {"L1", "S/F"},    {"M1", "LD"},       {"N1", "DiffOnTrack"}, {"R1", "Pit In"}};
  std::map<QString, QString> row1;
  for (const auto& [ref, entry] : book.Values(0))
    if (ref.endsWith(QLatin1String("1")) && ref.size() == 2) row1[ref] = entry.text;
  ASSERT_EQ(row1.size(), want.size());
  for (const auto& [ref, title] : want) EXPECT_EQ(row1[ref], title) << ref.toStdString();
  EXPECT_EQ(book.Look(0, 1, 1).fill, 0xC0C0C0u);
  EXPECT_EQ(book.Look(0, 1, 1).fontColor, 0x000000u);

  MemoryWorkbook dark;
  live.options.byClass = false;
  live.options.titleColor = 0x400000;
  live.WriteTitles(dark);
  EXPECT_EQ(dark.CellText(0, 1, 8), "Diff");
  EXPECT_EQ(dark.Look(0, 1, 8).fontColor, 0xFFFFFFu);

  MemoryWorkbook none;
  live.options.carNumber = QStringLiteral("99");
  live.UpdateAllLaps(&none, true);
  EXPECT_TRUE(none.Values(0).empty());
  EXPECT_EQ(live.status, "Enabled (UpdateCar not selected)");
}

TEST_F(LiveExportTest, ALapRowHoldsItsValuesGapsAndColours) {
  Laps(5);
  live.options.fields[size_t(LiveField::PitStatus)].on = true;
  live.options.driverInitials = true;
  live.UpdateAllLaps(&book, true);
  EXPECT_EQ(live.LastLapUpdated, 5);
  EXPECT_EQ(live.status, "Enabled for UpdateCar #45 Lap 5");
  // Lap 5 is row 6 under titles in row 1.
  EXPECT_EQ(book.CellText(0, 6, 1), "5");
  EXPECT_EQ(book.CellText(0, 6, 2), "Jv");  // first letters of the first two words
  EXPECT_EQ(book.CellText(0, 6, 3), "00:01:40.002");
  EXPECT_EQ(book.CellText(0, 6, 7), "2");     // class position
  EXPECT_EQ(book.CellText(0, 6, 9), "12.5");  // behind the class car ahead (12), not 7
  EXPECT_EQ(book.CellText(0, 6, 8), "12.5");  // to the class leader
  EXPECT_EQ(book.CellText(0, 6, 10), "7.5");  // ahead of 9, not 8
  EXPECT_EQ(book.CellText(0, 4, 4), "Y");
  EXPECT_EQ(book.Look(0, 4, 4).fill, 0x00FFFFu);
  EXPECT_EQ(book.Look(0, 6, 4).fill, 0x00FF00u);
  EXPECT_EQ(book.CellText(0, 6, 17), "");  // no pit lap

  live.options.byClass = false;
  MemoryWorkbook overall;
  live.UpdateAllLaps(&overall, true);
  EXPECT_EQ(overall.CellText(0, 6, 9), "8.5");
  EXPECT_EQ(overall.CellText(0, 6, 8), "12.5");
  EXPECT_EQ(overall.CellText(0, 6, 10), "2.5");
  EXPECT_EQ(overall.CellText(0, 6, 7), "3");
}

TEST_F(LiveExportTest, AheadOfTheLastRowIsCompletedWhenTheNextLapComes) {
  Laps(5);
  for (LiveCell& cell : live.options.fields) cell.on = false;
  live.options.fields[size_t(LiveField::GapAhead)].on = true;
  live.options.byClass = false;
  CurrentSession().LapPositionLists[4][4].ElapsedTime = 0;  // car 8 not through yet at lap 4
  live.UpdateAllLaps(&book, true);
  EXPECT_EQ(book.CellText(0, 5, 10), "-");
  CurrentSession().LapPositionLists[4][4].ElapsedTime = int32_t((1015 - 100) * 10000);
  book.SetCell(0, 4, 10, QStringLiteral("kept"));  // lap 3's cell already holds a value
  live.UpdateAllLaps(&book, false);                // "Update New": from lap 5 again
  EXPECT_EQ(book.CellText(0, 5, 10), "2.5");
  EXPECT_EQ(book.CellText(0, 4, 10), "kept");
}

TEST_F(LiveExportTest, TopSpeedFollowsTheUnitsAndTheLapCellFollowsTheTitleRow) {
  Laps(7);
  CurrentSession().TrackData.Sections.SetLength(2);
  CurrentSession().TrackData.Sections[0].Length = 0.5;
  CurrentSession().TrackData.Sections[0].SectionType = QStringLiteral("T");
  CurrentSession().TrackData.Sections[1].Length = 1.0;
  CurrentSession().TrackData.Sections[1].SectionType = QStringLiteral("S");
  TLapTimes& lap = field.Lap(followed, 7);
  lap.SectionTimes.SetLength(2);
  lap.SectionTimes[0].SectionTime = 18000 * 10;  // 0.5 mile in 18 s: 100 mph
  lap.SectionTimes[1].SectionTime = 1000;        // faster, but not a trap
  CurrentSession().LiveSessionInfo.Metric = true;
  CurrentSession().LiveSessionInfo.TimeDigits = 4;
  for (LiveCell& cell : live.options.fields) cell.on = false;
  live.options.fields[size_t(LiveField::TopSpeed)].on = true;
  live.options.fields[size_t(LiveField::LapTime)] = LiveCell{true, QStringLiteral("C1"), QStringLiteral("sheet1")};
  live.options.lapTimeMinutes = false;
  field.Lap(followed, 6).LapTime = 0;  // not timed: no row
  live.UpdateAllLaps(&book, true);
  EXPECT_EQ(book.CellText(0, 8, 11), "160.9344");
  EXPECT_EQ(book.CellText(0, 8, 3), "100.002");  // plain seconds become a number
  EXPECT_EQ(book.CellText(0, 7, 3), "");
  EXPECT_EQ(book.CellText(0, 6, 3), "100.002");
}

TEST_F(LiveExportTest, ARefusedWriteStopsTheRowAndKeepsTheLastLap) {
  Laps(3);
  live.UpdateAllLaps(&book, true);
  ASSERT_EQ(live.LastLapUpdated, 3);
  Laps(4);
  book.RefuseAfter(3);
  live.updateNewLaps = true;
  live.Tick(&book);
  EXPECT_EQ(live.LastLapUpdated, 3);
  EXPECT_EQ(live.caption, "Lap 4 of car 45 not written: Could not write to the workbook: the workbook refused the call")
      << "a lap that could not be written is told";
  live.options.teamLaps = LiveCell{true, QStringLiteral("Z2"), QStringLiteral("Sheet1")};
  book.RefuseAfter(0);  // the summary cell is refused: the tick ends there
  live.updateNewLaps = true;
  live.Tick(&book);
  EXPECT_EQ(live.caption, "Could not write to the workbook: the workbook refused the call");
  EXPECT_EQ(live.LastLapUpdated, 3);
  book.Accept();
  live.updateNewLaps = true;
  live.Tick(&book);
  EXPECT_EQ(live.LastLapUpdated, 4);
  EXPECT_EQ(book.CellText(0, 5, 1), "4");
}

TEST_F(LiveExportTest, TheIntervalCountsTheCarsLapsNowAndTakesZeroAsOne) {
  Laps(2);
  live.options.teamLaps = LiveCell{true, QStringLiteral("Z2"), QStringLiteral("Sheet1")};
  for (const char* interval : {"0", "x", ""}) {
    live.options.updateInterval = QString::fromLatin1(interval);
    live.LastLapUpdated = 0;
    MemoryWorkbook fresh;
    live.updateNewLaps = true;
    live.Tick(&fresh);
    EXPECT_EQ(live.LastLapUpdated, 2) << interval;
  }
  live.options.updateInterval = QStringLiteral("2");
  Laps(3);  // 3 - 2 is odd: not yet
  live.updateNewLaps = true;
  live.Tick(&book);
  EXPECT_EQ(live.LastLapUpdated, 2);
  EXPECT_EQ(book.CellText(0, 2, 26), "2");  // the summary from the last copy
  Laps(4);
  live.updateNewLaps = true;
  live.Tick(&book);
  EXPECT_EQ(live.LastLapUpdated, 4);
}

TEST_F(LiveExportTest, CarRowsWriteTheirOwnCellsAndLaps) {
  Laps(12);
  const int32_t seven = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false);
  field[seven].RegNr = QStringLiteral("007");
  field[seven].Number = QStringLiteral("007");
  CompetitorTableChanged(CurrentSession());
  LapTimeRow only;
  only.enabled = true;
  only.car = QStringLiteral("45");
  only.sheet = QStringLiteral("Sheet1");
  for (QString* cell : {&only.carNrCell, &only.lapCell, &only.flagCell, &only.crossingCell, &only.driverCell,
                        &only.elapsedTimeCell, &only.diffCell, &only.gapCell, &only.rankCell})
    cell->clear();
  only.lapTimeCell = QStringLiteral("C3");
  live.rows.push_back(only);
  AddCarRow(QStringLiteral("007"), QStringLiteral("Seven"));
  field.Lap(followed, 5).LapTime = 0;
  live.Tick(&book);
  EXPECT_EQ(book.CellText(0, 15, 3), "00:01:40.002");
  EXPECT_EQ(book.CellText(0, 8, 3), "");  // lap 5 untimed
  EXPECT_EQ(book.Values(0).size(), 11u);
  EXPECT_EQ(live.rows[0].lastLapUpdated, 12);
  EXPECT_EQ(book.CellText(1, 2, 1), "007");
  EXPECT_TRUE(book.Values(1).at("A2").quotePrefix);
  EXPECT_EQ(book.CellText(1, 13, 2), "12");
  EXPECT_EQ(book.CellText(1, 13, 8), "2");
  EXPECT_EQ(live.rows[1].lastLapUpdated, 12);
}

// A car row's cells of one lap, each beside a neighbour that differs: car 7's lap 12 at TimeScale
// 10 is 100.001 s long and ends 1704 s in; 4.200 s behind the leader and 1.500 s behind the car
// ahead (typed into the book, which keeps them as numbers).
TEST_F(LiveExportTest, ACarRowsLapCellsHoldTheirOwnValues) {
  Laps(12);
  const int32_t seven = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false);
  TLapTimes& lap = field.Lap(seven, 12);
  lap.BehindLeader = QStringLiteral("4.200");
  lap.BehindPrev = QStringLiteral("1.500");
  lap.LapStatus = QStringLiteral("T");
  lap.Driver = QStringLiteral("Ann Lee");
  AddCarRow(QStringLiteral("7"), QStringLiteral("Seven"));
  live.Tick(&book);
  ASSERT_EQ(live.rows[0].lastLapUpdated, 12);
  struct Case {
    int column;
    const char* want;
  };
  const Case cases[] = {{1, "7"},   {2, "12"},      {3, "00:01:40.001"}, {4, "T"},
                        {5, "G"},   {6, "Ann Lee"}, {7, "00:28:24.000"}, {8, "2"},
                        {9, "4.2"}, {10, "1.5"}};
  for (const Case& c : cases) EXPECT_EQ(book.CellText(1, 13, c.column), c.want) << c.column;
  EXPECT_EQ(book.CellText(1, 12, 9), "");  // lap 11 has no gaps
}

// Names, statuses and gaps come from the feed: whatever they begin with, they reach the book as
// text (or a plain number), never as a formula that would compute or call out.
TEST_F(LiveExportTest, FeedTextReachesTheBookAsTextNeverAsAFormula) {
  Laps(12);
  live.options.fields[size_t(LiveField::Status)].on = true;
  const int32_t seven = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false);
  for (int32_t car : {followed, seven}) {
    TLapTimes& lap = field.Lap(car, 12);
    lap.Driver = QStringLiteral("=2+3");
    lap.TrackStatus = QStringLiteral("=WEBSERVICE(\"http://127.0.0.1/\")");
    lap.LapStatus = QStringLiteral("=A1");
    lap.BehindLeader = QStringLiteral("=HYPERLINK(\"x\")");
    lap.BehindPrev = QStringLiteral("1.500");
  }
  AddCarRow(QStringLiteral("7"), QStringLiteral("Seven"));
  live.Tick(&book);
  live.UpdateAllLaps(&book, true);
  ASSERT_EQ(live.rows[0].lastLapUpdated, 12);
  ASSERT_EQ(live.LastLapUpdated, 12);
  for (int sheet : {0, 1})
    for (const auto& [ref, entry] : book.Values(sheet))
      EXPECT_NE(entry.kind, CellEntry::Kind::Formula)
          << sheet << ' ' << ref.toStdString() << ' ' << entry.text.toStdString();
  EXPECT_EQ(book.CellText(0, 13, 2), "=2+3");
  EXPECT_EQ(book.CellText(0, 13, 4), "=WEBSERVICE(\"http://127.0.0.1/\")");
  EXPECT_EQ(book.CellText(1, 13, 6), "=2+3");
  EXPECT_EQ(book.CellText(1, 13, 4), "=A1");
  EXPECT_EQ(book.CellText(1, 13, 9), "=HYPERLINK(\"x\")");
  EXPECT_EQ(book.Values(1).at("J13").kind, CellEntry::Kind::Number);  // a plain gap stays a number
}

}  // namespace

namespace {

// A book that holds its writes back until Flush, as the one in Calc does; `refuse` makes the
// flush fail as a lost office does.
class HeldBook : public MemoryWorkbook {
 public:
  using MemoryWorkbook::MemoryWorkbook;
  void Flush() override {
    ++flushes;
    if (refuse) throw EWorkbookError(QStringLiteral("LibreOffice Calc no longer answers"));
  }
  bool refuse = false;
  int flushes = 0;
};

TEST_F(LiveExportTest, ALapCountsOnlyOnceAHoldingBookHasSentIt) {
  Laps(3);
  LapTimeRow row;
  row.enabled = true;
  row.car = QStringLiteral("12");
  row.sheet = QStringLiteral("Rows");
  live.rows.push_back(row);
  const QStringList sheets = {QStringLiteral("Sheet1"), QStringLiteral("Rows")};
  HeldBook held(QStringLiteral("Book1.xlsx"), sheets);
  held.refuse = true;
  live.updateNewLaps = true;
  live.Tick(&held);
  EXPECT_EQ(live.LastLapUpdated, 0);
  EXPECT_EQ(live.rows[0].lastLapUpdated, 0);
  EXPECT_EQ(live.caption, "Could not write to the workbook: LibreOffice Calc no longer answers");
  held.refuse = false;
  live.updateNewLaps = true;
  live.Tick(&held);
  EXPECT_EQ(live.LastLapUpdated, 3);
  EXPECT_EQ(live.rows[0].lastLapUpdated, 3);
  EXPECT_GE(held.flushes, 1 + 3 + 1);  // the titles, each lap of the car, the car rows together

  // Written somewhere new: everything goes again, the titles first.
  MemoryWorkbook fresh(QStringLiteral("Book1.xlsx"), sheets);
  live.RewriteAll();
  EXPECT_TRUE(live.updateNewLaps);
  live.Tick(&fresh);
  EXPECT_EQ(live.LastLapUpdated, 3);
  EXPECT_EQ(fresh.CellText(0, 1, 1), "LAP");
  EXPECT_EQ(fresh.CellText(0, 2, 1), "1");
  EXPECT_EQ(live.rows[0].lastLapUpdated, 3);
  EXPECT_EQ(fresh.CellText(1, 4, 1), "12");
}

// A sheet renamed in the workbook since it was chosen: its cells are not written, and the caption
// names it; a box left at "Select" is no sheet chosen and says nothing.
TEST_F(LiveExportTest, ASheetMissingFromTheWorkbookIsNamed) {
  Laps(2);
  live.options.fields[size_t(LiveField::Lap)].sheet = QStringLiteral("Laps");
  live.options.fields[size_t(LiveField::Driver)].sheet = QStringLiteral("Select");
  LapTimeRow row;
  row.enabled = true;
  row.car = QStringLiteral("12");
  row.sheet = QStringLiteral("Cars");
  live.rows.push_back(row);
  live.updateNewLaps = true;
  live.Tick(&book);
  EXPECT_TRUE(live.caption.endsWith(" - not in the workbook, not written: Laps, Cars")) << live.caption.toStdString();
  EXPECT_EQ(live.LastLapUpdated, 2);
  EXPECT_EQ(book.CellText(0, 3, 1), "");
  EXPECT_EQ(book.CellText(0, 3, 3), "00:01:40.002");
  live.caption.clear();
  live.Tick(&book);
  EXPECT_EQ(live.caption, "not in the workbook, not written: Cars") << "the car row tries again each tick";
}

// A workbook that refuses every write into one row, as a spreadsheet does with a cell being edited.
struct RowRefusingWorkbook : MemoryWorkbook {
  int refusedRow = 0;
  void SetCell(int sheet, int row, int column, const QString& typed) override {
    if (row == refusedRow) throw EWorkbookError(QStringLiteral("the cell is being edited"));
    MemoryWorkbook::SetCell(sheet, row, column, typed);
  }
  void SetNumber(int sheet, int row, int column, double value) override {
    if (row == refusedRow) throw EWorkbookError(QStringLiteral("the cell is being edited"));
    MemoryWorkbook::SetNumber(sheet, row, column, value);
  }
};

// "Update All Laps" writes the laps after a refused one and leaves the refused lap on the caption.
TEST_F(LiveExportTest, UpdateAllLapsNamesTheLapItCouldNotWrite) {
  Laps(4);
  // Only the lap number: no cell of a later lap reaches back into the refused row.
  for (LiveCell& cell : live.options.fields) cell.on = false;
  live.options.fields[size_t(LiveField::Lap)].on = true;
  RowRefusingWorkbook refusing;
  refusing.refusedRow = 3;  // lap 2 under the titles
  live.UpdateAllLaps(&refusing, true);
  EXPECT_EQ(live.caption, "Error updating lap 2");
  EXPECT_EQ(refusing.CellText(0, 5, 1), "4");
  EXPECT_EQ(refusing.CellText(0, 2, 1), "1");
  live.UpdateAllLaps(&book, true);
  EXPECT_TRUE(live.caption.startsWith(QStringLiteral("Update took "))) << live.caption.toStdString();
}

}  // namespace
