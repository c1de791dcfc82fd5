/*
 * Checks how string grids, data grids and database tables become clipboard text or CSV files, and
 * how the grid helpers size, empty and picture a grid. The text tests compare the whole output, so
 * separators, quoting and line ends count as much as the values. The formats differ: string grid
 * text joins its rows with a bare \r, while data grid text and the files use \r\n. Database tables
 * live in a temporary folder; a RecordingUi answers where a user would be asked. Tests that copy
 * share the application's one clipboard and overwrite it before they read it.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <stdexcept>
#include <vector>
#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "platform/Files.h"
#include "store/SessionUi.h"
#include "widgets/DataGrid.h"
#include "widgets/GridUtilities.h"
#include "widgets/StringGrid.h"

namespace {

// Answers in place of a user. Calls are appended in order and never cleared, so a test checks the
// whole history, and ChooseFile returns what file holds at that moment, so a test sets it before
// the call.
class RecordingUi : public SessionUi {
 public:
  void ShowMessage(const QString& text) override { messages << text; }
  QString ChooseFile(const FileChoice& choice) override {
    choices.push_back(choice);
    return file;
  }
  QStringList messages;
  std::vector<FileChoice> choices;
  QString file;  // the answer; empty: cancelled
};

// A results grid: titles, a driver column, time cells with their markers.
void FillResults(StringGrid& grid) {
  // The size comes first because a cell table ignores a text written outside it.
  grid.SetColCount(5);
  grid.SetRowCount(3);
  grid.SetRows(0, {"Pos", "Driver", "Last", "Best", "Gap"});
  grid.SetRows(1, {"1", "T. Smith 2", "1:23.456P", "T2", "Lap 5"});
  grid.SetRows(2, {"2", "Ann, Lee", "ABC", "1:24.000*", "1.5W"});
}

}  // namespace

TEST(GridClipboard, StrippingDelimitersAndRows) {
  StringGrid grid;
  FillResults(grid);
  // Markers leave the time cells; the driver and gap columns and cells without digits at either end stay.
  EXPECT_EQ(GridClipboardText(grid, true, ""),
            "Pos\tDriver\tLast\tBest\tGap\r1\tT. Smith 2\t1:23.456\t2\tLap 5\r2\tAnn, Lee\tABC\t1:24.000\t1.5W");
  // Letters go from both ends until a digit is met: T at the front, W and P at the back.
  EXPECT_EQ(StripCellCodes("T12WP"), "12");
  // Without stripping and with a hidden last column, every row ends with its delimiter.
  grid.SetColWidths(4, 0);
  // A hidden column inside the row takes its delimiter with it, so Pos is followed directly by
  // Last. Only the hidden last column leaves one behind, as the column before it still writes its
  // own.
  grid.SetColWidths(1, 0);
  EXPECT_EQ(GridClipboardText(grid, false, ""), "Pos\tLast\tBest\t\r1\t1:23.456P\tT2\t\r2\tABC\t1:24.000*\t");
  // CSV on the clipboard quotes a cell holding a comma or a quote.
  grid.SetColWidths(1, 64);
  // The cell is column 2 of row 1. Its inner quotes are doubled and the whole is quoted, so say
  // "hi" becomes "say ""hi""".
  grid.SetCells(2, 1, "say \"hi\"");
  EXPECT_EQ(GridClipboardText(grid, false, ","),
            "Pos,Driver,Last,Best,\r1,T. Smith 2,\"say \"\"hi\"\"\",T2,\r2,\"Ann, Lee\",ABC,1:24.000*,");
  CopyGridToClipboard(grid, false, "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), GridClipboardText(grid, false, "\t"));
}

TEST(GridCsv, GridFileQuotesCommasAndWritesUtf8) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  StringGrid grid;
  FillResults(grid);
  grid.SetCells(1, 1, QString::fromUtf8("José"));
  grid.SetColWidths(0, 0);  // column 0 is written even when hidden
  // A hidden column other than the first is left out with its comma: Best is missing from every
  // line. Gap, the last column, is visible, so no line ends with a comma.
  grid.SetColWidths(3, 0);
  const QString file = dir.filePath("results.csv");
  ExportGridToCSV(grid, file);
  // Raw bytes are compared, so a byte order mark, another encoding or a changed line end would
  // fail. Unlike the clipboard text, the file ends its last row too. Markers such as the P in
  // 1:23.456P stay.
  const QByteArray bytes = ReadFileBytes(file);
  EXPECT_EQ(bytes, QByteArray("Pos,Driver,Last,Gap\r\n1,Jos\xC3\xA9,1:23.456P,Lap 5\r\n2,\"Ann, Lee\",ABC,1.5W\r\n"));
  // A folder that does not exist: an error, nothing written.
  EXPECT_THROW(ExportGridToCSV(grid, dir.filePath("missing/results.csv")), Exception);
  EXPECT_FALSE(QFile::exists(dir.filePath("missing/results.csv")));
}

TEST(GridCsv, TableFileWritesTimesOfDay) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Declared after dir, so the database is destroyed before the temporary folder deletes its
  // files.
  SqliteDatabase db(dir.filePath("csv.abs"));
  SqliteTable seconds(db, "Crossings");
  seconds.Create(
      {{"Nr", SqliteFieldType::String, 5}, {"TOD", SqliteFieldType::Float}, {"Lap", SqliteFieldType::Int32}});
  // A float TOD counts seconds since midnight: 45296.5 is 12 * 3600 + 34 * 60 + 56.5, written as
  // 12:34:56.500.
  seconds.Insert({{"Nr", "7"}, {"TOD", 45296.5}, {"Lap", int32_t(3)}});
  seconds.Insert({{"Nr", "8"}, {"Lap", int32_t(4)}});  // no TOD: written as it is
  SqliteTable flags(db, "FlagTimes");
  flags.Create({{"Status", SqliteFieldType::String, 10}, {"TOD", SqliteFieldType::DateTime}});
  flags.Insert({{"Status", "Green"}, {"TOD", EncodeDate(2024, 3, 16) + EncodeTime(10, 5, 7, 250)}});

  const QString file = dir.filePath("crossings.csv");
  // Table files differ from grid files in that each field, the last included, is followed by a
  // comma, in the title line as well.
  ExportTableToCSV(&seconds, file);
  EXPECT_EQ(ReadFileBytes(file), QByteArray("Nr,TOD,Lap,\r\n7,12:34:56.500,3,\r\n8,,4,\r\n"));
  // The flag times hold a date-time: its time of day, not the date's count of days as seconds.
  ExportTableToCSV(&flags, file);
  // The same file name was used before, so this also shows that an export replaces the old content
  // instead of adding to it.
  EXPECT_EQ(ReadFileBytes(file), QByteArray("Status,TOD,\r\nGreen,10:05:07.250,\r\n"));
  // A null table is accepted and does not even create an empty file.
  ExportTableToCSV(nullptr, dir.filePath("none.csv"));
  EXPECT_FALSE(QFile::exists(dir.filePath("none.csv")));
}

TEST(GridCsv, TableFileLeavesNoDateEmptyAndKeepsNames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SqliteDatabase db(dir.filePath("csv.abs"));
  SqliteTable stints(db, "Stints");
  stints.Create({{"Driver", SqliteFieldType::String, 80}, {"TOD_OUT", SqliteFieldType::DateTime}});
  // Each case is a stored TOD_OUT value and the text expected for it. Values count days, so 0.5 is
  // noon and 0.25 / 86400.0 adds a quarter of a second. A value with a date is written with that
  // date and whole seconds, unlike the TOD column of the flag times.
  const struct {
    SqliteValue out;
    const char* want;
  } cases[] = {
      {0.0, ""},  // no time of day: no 1899-12-30
      {-1.0, ""},
      {SqliteValue(), ""},
      {0.5 + 0.25 / 86400.0, "12:00:00.250"},  // a time of day without its date
      {EncodeDate(2024, 3, 16) + EncodeTime(10, 5, 7, 0), "2024-03-16 10:05:07"},
  };
  for (const auto& c : cases) stints.Insert({{"Driver", QString::fromUtf8("S\u00e9bastien")}, {"TOD_OUT", c.out}});
  const QString file = dir.filePath("stints.csv");
  ExportTableToCSV(&stints, file);
  // The split leaves an empty piece after the final line end, which is skipped. No record is lost
  // that way, since even one without a time holds a driver and commas.
  const QStringList lines = QString::fromUtf8(ReadFileBytes(file)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), int(std::size(cases)) + 1);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(lines[int(i) + 1], QString::fromUtf8("S\u00e9bastien,") + QString::fromUtf8(cases[i].want) + u',') << i;
}

TEST(GridClipboard, DataGridRecords) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SqliteDatabase db(dir.filePath("clip.abs"));
  SqliteTable table(db, "Laps");
  table.Create({{"P", SqliteFieldType::String, 3},
                {"Stamp", SqliteFieldType::DateTime},
                {"Laps", SqliteFieldType::Int32},
                {"LapTime", SqliteFieldType::Float},
                {"TopSpeed", SqliteFieldType::Float},
                {"Hidden", SqliteFieldType::String, 3}});
  // P is not given here, yet the expected record begins with 1, so that number does not come from
  // the inserted values.
  table.Insert({{"Stamp", EncodeDate(2024, 3, 16) + EncodeTime(9, 5, 7, 25)},
                {"Laps", int32_t(12)},
                {"LapTime", 83.456},
                {"TopSpeed", 201.5},
                {"Hidden", "x"}});
  DataGrid grid;
  grid.SetTable(&table);
  // Width 0 takes the Hidden column out of the copy, both title and value, and each line then ends
  // with a tab.
  grid.SetColumnWidth(5, 0);
  // With true, LapTime is written as minutes and seconds, 83.456 being 60 + 23.456, or 1:23.456.
  // TopSpeed is a float too but stays 201.5. The stamp's hour has no leading zero, and 25 ms is
  // padded to .025.
  EXPECT_EQ(DBGridClipboardText(grid, true, 3),
            "P\tStamp\tLaps\tLapTime\tTopSpeed\t\r\n1\t03/16/2024 9:05:07.025\t12\t1:23.456\t201.5\t");
  EXPECT_EQ(DBGridClipboardText(grid, false, 3),
            "P\tStamp\tLaps\tLapTime\tTopSpeed\t\r\n1\t03/16/2024 9:05:07.025\t12\t83.456\t201.5\t");
  CopyDBGridToClipboard(grid, false, 3);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), DBGridClipboardText(grid, false, 3));
}

TEST(GridHousekeeping, AutoSizeAndClear) {
  StringGrid grid;
  FillResults(grid);
  grid.SetColWidths(3, 0);
  // The title is emptied as well, because titles are measured in the first call below and would
  // keep the column visible.
  grid.SetCells(4, 0, "");
  grid.SetCells(4, 1, "");
  grid.SetCells(4, 2, "");
  const QFontMetrics metrics(grid.Font());
  AutoSizeStringGridColumns(grid, 10, true, true);
  // The expected width is the given margin of 10 plus the widest text, measured in the grid's own
  // font.
  EXPECT_EQ(grid.ColWidths(1),
            10 + std::max(metrics.horizontalAdvance("T. Smith 2"), metrics.horizontalAdvance("Ann, Lee")));
  EXPECT_EQ(grid.ColWidths(3), 0);  // hidden stays hidden
  EXPECT_EQ(grid.ColWidths(4), 0);  // nothing to show: hidden
  // Without shrinking a column never gets narrower; without titles they are not measured.
  grid.SetColWidths(0, 300);
  AutoSizeStringGridColumns(grid, 4, false, false);
  EXPECT_EQ(grid.ColWidths(0), 300);

  ClearStringGrid(&grid);
  ClearStringGrid(nullptr);
  // Titles survive the clearing; the last one is blank only because this test emptied it above.
  EXPECT_EQ(grid.Rows(0), QStringList({"Pos", "Driver", "Last", "Best", ""}));
  EXPECT_EQ(grid.Rows(2), QStringList({"", "", "", "", ""}));
  EXPECT_EQ(grid.RowCount(), 3);  // emptied, not cut
  StringGrid empty;
  // A grid without columns has no cells to clear and must be accepted as well.
  empty.SetColCount(0);
  ClearStringGrid(&empty);
}

TEST(GridHousekeeping, AutoSizeDataGrid) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SqliteDatabase db(dir.filePath("size.abs"));
  SqliteTable table(db, "T");
  table.Create(
      {{"Name", SqliteFieldType::String, 20}, {"Empty", SqliteFieldType::String, 5}, {"Gone", SqliteFieldType::Int32}});
  table.Insert({{"Name", "A rather long name"}, {"Gone", int32_t(5)}});
  DataGrid grid;
  grid.SetTable(&table);
  grid.SetColumnWidth(2, 0);
  AutoSizeDBGridColumns(grid, 3);
  // The data grid adds a fixed 5 pixels to the margin passed in, which the string grid does not.
  EXPECT_EQ(grid.ColumnWidth(0), 3 + QFontMetrics(grid.font()).horizontalAdvance("A rather long name") + 5);
  // No record has a value here, and the column's title alone does not keep it visible.
  EXPECT_EQ(grid.ColumnWidth(1), 0);
  // Hidden before the call, it stays hidden although its record holds a 5.
  EXPECT_EQ(grid.ColumnWidth(2), 0);
}

TEST(CopyImage, PopupItemCopiesItsSource) {
  RecordingUi ui;
  QMenu menu;
  QAction* item = menu.addAction("Copy Image");
  StringGrid grid;
  grid.resize(200, 100);
  grid.setObjectName("sgdResults");
  QWidget other;
  auto* button = new QWidget(&other);
  button->setObjectName("pnlStatus");

  // Emptied first, so that an image left by something else cannot pass the check.
  QGuiApplication::clipboard()->clear();
  // Only the item is handed to the copy; the widget to picture is the one last set on the item's
  // menu.
  SetPopupComponent(menu, &grid);
  CopyImageToClipboard(*item, ui);
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(200, 100));
  SetPopupComponent(menu, button);
  CopyImageToClipboard(*item, ui);
  // This widget is not a grid: its object name is reported through the ui instead. The single
  // message also shows that copying the grid reported nothing.
  EXPECT_EQ(ui.messages, QStringList({"pnlStatus"}));
}

TEST(VersionInfo, ListsTheProgramsVersion) {
  QStringList list{"old"};
  ASSERT_TRUE(GetVersionInfoList(list));
  // The list is replaced, not added to.
  EXPECT_FALSE(list.contains("old"));
  EXPECT_TRUE(list.contains("ProductName = Teskaro"));
  EXPECT_EQ(list.filter("FileVersion = ").size(), 1);
}

// The save dialog asks for a CSV; a cancel writes nothing, a failed write is told, not thrown.
TEST(GridCsv, SaveCsvAskedChoosesWritesAndReports) {
  RecordingUi ui;
  QStringList written;
  // The name is noted before the throw, so a failed write still appears in written. Nothing
  // touches the disk, and the paths below need not exist.
  const auto write = [&](const QString& name) {
    written << name;
    if (name.endsWith(u"bad.csv")) throw std::runtime_error("Cannot create file bad.csv");
  };
  // ui.file is still empty, which counts as a cancel: the result is false and write is not called.
  EXPECT_FALSE(SaveCsvAsked(ui, "Save CSV File", "CSV files|*.csv|All Files|*.*", write));
  ASSERT_EQ(ui.choices.size(), 1u);
  EXPECT_EQ(ui.choices[0].mode, FileChoice::Mode::Save);
  EXPECT_EQ(ui.choices[0].title, "Save CSV File");
  EXPECT_EQ(ui.choices[0].filter, "CSV files|*.csv|All Files|*.*");
  EXPECT_EQ(ui.choices[0].defaultExtension, "csv");
  EXPECT_TRUE(written.isEmpty());
  ui.file = "/tmp/out/laps.csv";
  EXPECT_TRUE(SaveCsvAsked(ui, "Save LapTimes as CSV file", "CSV file|*.csv", write));
  ui.file = "/tmp/out/bad.csv";
  // True means that a file was chosen, not that it was written: the exception is caught and its
  // text becomes the message.
  EXPECT_TRUE(SaveCsvAsked(ui, "Save LapTimes as CSV file", "CSV file|*.csv", write));
  EXPECT_EQ(written, QStringList({"/tmp/out/laps.csv", "/tmp/out/bad.csv"}));
  EXPECT_EQ(ui.messages, QStringList{"Cannot create file bad.csv"});
}
