/*
 * Checks how flag periods are coloured, worded, laid out, saved and printed. The cell rules are
 * tested first as plain functions; the window tests then put rows into the session database, open
 * the window over them and read the grid back by field name. Inserting a row does not refresh an
 * open window, so tests that add rows call FormShow or FollowFlagPeriods before looking at the
 * grid. File and font dialogs are answered from queues filled beforehand, and the files are
 * written to the data folder. Several tests change the shared session or settings and put the
 * changed lists or margins back at their end.
 */
#include <QAbstractItemModelTester>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <deque>
#include <QPrinter>
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "common/ScriptedWindowUi.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "views/FlagTimesCells.h"
#include "views/TfrmFlagTimes.h"
#include "store/CsvTestSupport.h"
#include "utils/TimeText.h"
#include "widgets/DataGrid.h"
#include "widgets/GridPrinting.h"

namespace {

DataGridField Field(const char* name, SqliteFieldType type) { return {QString::fromLatin1(name), type}; }

// Days since 1899-12-30 of a time of day on 2026-12-12.
double Tod(int h, int m, int s) { return 46368.0 + (h * 3600 + m * 60 + s) / 86400.0; }

// The part of a row that varies between tests; greenTime is in milliseconds when the time scale is
// 1.
struct FlagRow {
  const char* status;  // nullptr: null
  double tod;
  int32_t greenTime;
  double averageSpeed;
  const char* comment;
};

// The fixed values are the same for each row, so rows differ just in what FlagRow holds.
void Fill(const std::vector<FlagRow>& rows) {
  for (const FlagRow& r : rows) {
    SqliteRow row = {{"SessionCode", "R1"},
                     {"TOD", r.tod},
                     {"ElapsedTime", 754.0},
                     {"Leader", "7"},
                     {"LeaderLap", int32_t(12)},
                     {"GreenTime", r.greenTime},
                     {"AverageSpeed", r.averageSpeed},
                     {"Comment", r.comment}};
    // Leaving the column out of the insert is what makes the status null.
    if (r.status) row.push_back({"TrackStatus", r.status});
    SessionDb().FlagTimesTable->Insert(row);
  }
}

// Answers the font dialog too.
class FlagTimesUi : public ScriptedWindowUi {
 public:
  // Answers are used up from the front, one per dialog.
  std::deque<QFont> fonts;
  bool ChooseFont(QFont& font) override {
    // An empty queue acts as a cancelled dialog and leaves the caller's font unchanged.
    if (fonts.empty()) return false;
    font = fonts.front();
    fonts.pop_front();
    return true;
  }
};

}  // namespace

// The background comes from the row's status, not from the cell's own value: an empty comment in a
// "Y" row is yellow. A full word matches in either case ("green", "GREEN"), a single letter only
// as a capital ("G" but not "g"), and longer text such as "Green Flag" does not match.
TEST(FlagTimes, CellRuleTable) {
  // The look handed in as the starting point; its background survives when the status matches no
  // colour.
  CellLook plain;
  plain.background = clWindow;
  plain.fontColor = clWindowText;
  struct Case {
    DataGridField field;
    SqliteValue value;
    SqliteValue status;
    int timeScale;
    QString text;
    TColor background;
    Qt::Alignment align;
  };
  const auto center = Qt::AlignHCenter | Qt::AlignVCenter;
  const auto right = Qt::AlignRight | Qt::AlignVCenter;
  // Times are divided by the scale and then by 1000: 125000 at scale 1 and 250000 at scale 2 both
  // give 125 s. A speed of 0 and a null speed both give an empty cell.
  const Case cases[] = {
      {Field("TrackStatus", SqliteFieldType::String), QString("green"), QString("green"), 1, "green", clLime, center},
      {Field("TrackStatus", SqliteFieldType::String), QString("G"), QString("G"), 1, "G", clLime, center},
      {Field("TrackStatus", SqliteFieldType::String), QString("g"), QString("g"), 1, "g", clWindow, center},
      {Field("TrackStatus", SqliteFieldType::String), QString("Green Flag"), QString("Green Flag"), 1, "Green Flag",
       clWindow, center},
      {Field("TrackStatus", SqliteFieldType::String), QString("Yellow"), QString("Yellow"), 1, "Yellow", clYellow,
       center},
      {Field("TrackStatus", SqliteFieldType::String), QString("R"), QString("R"), 1, "R", clRed, center},
      {Field("Comment", SqliteFieldType::String), SqliteValue(), QString("Y"), 1, " ", clYellow, center},
      {Field("GreenTime", SqliteFieldType::Int32), int32_t(125000), QString("GREEN"), 1,
       SecondsToTimeText(true, 0, 125), clLime, center},
      {Field("GreenTime", SqliteFieldType::Int32), int32_t(250000), QString("GREEN"), 2,
       SecondsToTimeText(true, 0, 125), clLime, center},
      {Field("GreenTime", SqliteFieldType::Int32), int32_t(125000), QString("GREEN"), 0,
       SecondsToTimeText(true, 0, 125), clLime, center},  // no scale yet: counts as 1
      {Field("LeaderLap", SqliteFieldType::Int32), int32_t(12), QString("GREEN"), 1, "12", clLime, center},
      {Field("AverageSpeed", SqliteFieldType::Float), 0.0, QString("GREEN"), 1, "", clLime, right},
      {Field("AverageSpeed", SqliteFieldType::Float), SqliteValue(), QString("GREEN"), 1, "", clLime, right},
      {Field("AverageSpeed", SqliteFieldType::Float), 123.4567, QString("GREEN"), 1, "123.457", clLime, right},
      {Field("ElapsedTime", SqliteFieldType::Float), 754.0, QString("RED"), 1, SecondsToTimeText(true, 0, 754), clRed,
       right},
      {Field("Duration", SqliteFieldType::Float), 61.0, QString("RED"), 1, SecondsToTimeText(true, 0, 61), clRed,
       right},
      // A time of day the feed gave without its date shows no 1899-12-30; nothing at all is empty.
      {Field("TOD", SqliteFieldType::DateTime), 754.0 / 86400.0, QString("GREEN"), 1, "00:12:34.000", clLime, center},
      {Field("TOD", SqliteFieldType::DateTime), 0.0, QString("GREEN"), 1, "", clLime, center},
      {Field("TOD", SqliteFieldType::DateTime), Tod(13, 5, 0), QString("GREEN"), 1, "2026-12-12 13:05:00", clLime,
       center},
  };
  for (const Case& c : cases) {
    const CellLook look = FlagTimesCellLook(c.field, c.value, c.status, plain, c.timeScale);
    // Names the failing row. It reads the status as a QString, so each case in the table needs a
    // text status; the null status is tested separately below.
    const QString what = c.field.name + "/" + std::get<QString>(c.status);
    EXPECT_EQ(look.text, c.text) << what.toStdString();
    EXPECT_EQ(look.background, c.background) << what.toStdString();
    EXPECT_EQ(look.alignment, c.align) << what.toStdString();
    // The font colour is not listed in the table: it has to follow from whatever background was
    // chosen.
    EXPECT_EQ(look.fontColor, ContrastColor(c.background, clBlack)) << what.toStdString();
  }
  // A row without a track status keeps the grid's look.
  const CellLook none =
      FlagTimesCellLook(Field("GreenTime", SqliteFieldType::Int32), int32_t(5), SqliteValue(), plain, 1);
  EXPECT_EQ(none.background, clWindow);
  // The value 5 is not turned into text here; such a cell keeps the text the grid itself gives,
  // which the window test sees as "0".
  EXPECT_EQ(none.text, plain.text);
}

// Opens the window over four rows inserted beforehand, with a fixed clock and scripted dialogs.
class FlagTimesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 13:05 row goes in before the 13:00 one, so a grid in insertion order fails the order
    // test. The third row has a null comment and the fourth a null status.
    Fill({{"YELLOW", Tod(13, 5, 0), 0, 0.0, "first yellow"},
          {"green", Tod(13, 0, 0), 125000, 123.4567, "start"},
          {"Green Flag", Tod(13, 10, 0), 250000, 0.0, nullptr},
          {nullptr, Tod(13, 20, 0), 0, 0.0, "no status"}});
    window = std::make_unique<TfrmFlagTimes>(ui, nullptr, [] { return DataFileBase + QStringLiteral(".ini"); });
    // Fixes the time that appears in the print title; otherwise the expected text would change
    // with each run.
    window->Now = [] { return QDateTime(QDate(2026, 12, 12), QTime(14, 0, 0)); };
    window->show();
    window->FormShow();
  }
  // Looks columns up by field, so tests do not depend on where a column stands.
  int Column(const char* field) const { return window->dbgResults->ColumnOfField(field); }
  CellLook Look(int record, const char* field) const { return window->dbgResults->LookOf(record, Column(field)); }

  // Declared first so that it outlives the window and the scripted dialogs, which are destroyed
  // before it.
  csvtest::CleanSession session;
  FlagTimesUi ui;
  std::unique_ptr<TfrmFlagTimes> window;
};

// The expected order follows the times 13:00, 13:05, 13:10 and 13:20. The third comment is null:
// its display text is empty, while its look holds a single space.
TEST_F(FlagTimesWindow, RowsInTimeOfDayOrderColouredByStatus) {
  // Watches the model for inconsistent behaviour while the test uses it, and reports problems as
  // warnings.
  QAbstractItemModelTester tester(window->dbgResults->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
  DataGrid& grid = *window->dbgResults;
  EXPECT_EQ(window->windowTitle(), "Flag Times");
  ASSERT_EQ(grid.RecordCount(), 4);
  ASSERT_EQ(grid.ColumnCount(), 17);
  const QStringList comments = {"start", "first yellow", "", "no status"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(grid.DisplayText(r, Column("Comment")), comments[r]) << r;
  EXPECT_EQ(Look(0, "TrackStatus").background, clLime);
  EXPECT_EQ(Look(0, "GreenTime").text, SecondsToTimeText(true, 0, 125));
  EXPECT_EQ(Look(0, "AverageSpeed").text, "123.457");
  EXPECT_EQ(Look(1, "TrackStatus").background, clYellow);
  EXPECT_EQ(Look(1, "AverageSpeed").text, "");
  EXPECT_EQ(Look(2, "TrackStatus").background, clWindow) << "a longer text beginning with Green";
  EXPECT_EQ(Look(2, "Comment").text, " ");
  EXPECT_EQ(Look(3, "GreenTime").text, "0") << "a row without status keeps the plain look";
  window->grab().save(testsupport::PicturePath(QStringLiteral("flag-times-window.png")));
}

// At its first look no title and no text is cut: TrackStatus and YellowTime were.
TEST_F(FlagTimesWindow, EveryTitleAndTextFitsItsColumnAtTheFirstLook) {
  DataGrid& grid = *window->dbgResults;
  const QFontMetrics cells(grid.font());
  QFont bold = grid.horizontalHeader()->font();
  // Titles are measured in bold, which usually needs more room than the header's normal font.
  bold.setBold(true);
  const QFontMetrics titles(bold);
  for (int c = 0; c < grid.ColumnCount(); ++c) {
    const int width = grid.columnWidth(c);
    // Width 0 means a hidden column, which has nothing to fit.
    if (width == 0) continue;
    EXPECT_GE(width, titles.horizontalAdvance(grid.ColumnTitle(c)) + 6) << grid.ColumnTitle(c).toStdString();
    for (int r = 0; r < grid.RecordCount(); ++r)
      EXPECT_GE(width, cells.horizontalAdvance(grid.LookOf(r, c).text) + 4)
          << grid.ColumnTitle(c).toStdString() << " " << grid.LookOf(r, c).text.toStdString();
  }
  window->resize(window->sizeHint());
  window->grab().save(testsupport::PicturePath(QStringLiteral("flag-times-first-look.png")));
}

// Follows one grid through hiding, resetting, saving and loading. Hiding sets a column's width to
// 0 and leaves the column in place, so the column count stays 17.
TEST_F(FlagTimesWindow, ColumnsHideResetAndTheirLayoutFile) {
  DataGrid& grid = *window->dbgResults;
  QAction* hide = window->findChild<QAction*>("mnuHideColumn");
  ASSERT_NE(hide, nullptr);
  // A right click must not pick a column: the active column stays -1 and Hide Column stays
  // disabled.
  window->setActiveCol(Column("Leader"), Qt::RightButton);
  EXPECT_FALSE(hide->isEnabled());
  EXPECT_EQ(window->ActiveCol(), -1);
  window->setActiveCol(Column("Leader"), Qt::LeftButton);
  EXPECT_TRUE(hide->isEnabled());
  window->HideColumn();
  EXPECT_EQ(grid.ColumnWidth(Column("Leader")), 0);

  // No layout file: Load Layout changes nothing and says nothing.
  window->LoadLayout();
  EXPECT_EQ(grid.ColumnWidth(Column("Leader")), 0);
  EXPECT_TRUE(ui.messages.isEmpty());

  window->ResetColumns(true);
  // The expected widths are measured in the window's own dialog font, so they hold whatever font
  // the machine provides.
  const QFontMetrics metrics(window->DialogFont);
  EXPECT_EQ(grid.ColumnWidth(Column("IDX")), 0);
  EXPECT_EQ(grid.ColumnWidth(Column("SessionCode")), 0);
  EXPECT_EQ(grid.ColumnWidth(Column("TOD")), metrics.horizontalAdvance("mm/dd/yyy hh:mm:ss AM") + 10);
  // A time's column is as wide as its longest time or its title, whichever is wider.
  EXPECT_EQ(grid.ColumnWidth(Column("ElapsedTime")), std::max(metrics.horizontalAdvance("00:00:00.000") + 10,
                                                              metrics.horizontalAdvance("ElapsedTime") * 6 / 5 + 16));
  // A comment gets room for 25 capital X's plus 10 pixels, however long the texts are.
  EXPECT_EQ(grid.ColumnWidth(Column("Comment")), metrics.horizontalAdvance(QString(25, 'X')) + 10);
  EXPECT_EQ(grid.ColumnWidth(Column("Leader")), metrics.horizontalAdvance("000.0000") + 10);
  // Reset saves the settings, and the columns beside the settings file, where Load Layout reads them.
  EXPECT_TRUE(QFile::exists(DataFileBase + ".ini"));
  EXPECT_EQ(window->LayoutFile(), DataFolder + "FlagTimes.dbg");
  ASSERT_TRUE(QFile::exists(window->LayoutFile()));
  // Changes the grid after the file was saved, so the width found after loading can come only from
  // the file.
  grid.SetColumnWidth(Column("Comment"), 0);
  window->LoadLayout();
  EXPECT_EQ(grid.ColumnWidth(Column("Comment")), metrics.horizontalAdvance(QString(25, 'X')) + 10);

  // A damaged layout file leaves the columns as they are, without a word.
  csvtest::PutFile(window->LayoutFile(), "[DataGridLayout]\r\nCount=999999999\r\nColumn0=\x01\x02\r\n");
  // Set to 0 again first: if the damaged file were partly applied or the widths reset, this would
  // no longer be 0.
  grid.SetColumnWidth(Column("Comment"), 0);
  window->LoadLayout();
  EXPECT_EQ(grid.ColumnWidth(Column("Comment")), 0);
  EXPECT_EQ(grid.ColumnCount(), 17);
  EXPECT_TRUE(ui.messages.isEmpty());
}

// Saves to a file of its own and loads it into a second window, so the values are seen to come
// from the file and not from the first window.
TEST_F(FlagTimesWindow, SettingsKeepFontAndPlace) {
  QFont font("Sans", 13);
  // Queued before SetFont, which takes it as the dialog's answer.
  ui.fonts.push_back(font);
  window->SetFont();
  EXPECT_EQ(window->dbgResults->font().pointSize(), 13);
  window->setGeometry(60, 70, 500, 300);
  IniFile ini(DataFolder + "window.ini");
  window->SaveSettings(ini);
  EXPECT_EQ(ini.ReadString("frmFlagTimes", "Docked", ""), "0");
  EXPECT_EQ(ini.ReadInteger("frmFlagTimes", "FontSize", 0), 13);
  EXPECT_EQ(ini.ReadInteger("frmFlagTimes", "Width", 0), 500);
  EXPECT_TRUE(ini.ReadBool("frmFlagTimes", "Visible", false));

  TfrmFlagTimes other(ui, nullptr, [] { return DataFileBase + QStringLiteral(".ini"); });
  other.LoadSettings(ini);
  EXPECT_EQ(other.dbgResults->font().pointSize(), 13);
  EXPECT_EQ(other.size(), QSize(500, 300));
  // The test never calls show on this window; loading the saved "Visible" has to do it.
  EXPECT_TRUE(other.isVisible());
  other.Close();
  EXPECT_FALSE(other.isVisible()) << "Close hides a floating window";
}

// The open window follows the feed: a flag change (a new period and its row) shows at the next
// display pass, without closing and opening the window.
TEST_F(FlagTimesWindow, AYellowShowsWhileTheWindowIsOpen) {
  ASSERT_EQ(window->dbgResults->RecordCount(), 4);
  // With no new period the call must leave the rows as they are.
  window->FollowFlagPeriods();
  EXPECT_EQ(window->dbgResults->RecordCount(), 4) << "nothing new";
  Fill({{"Yellow", Tod(13, 25, 38), 1538000, 120.944000189979, nullptr}});
  // The blank period is just the sign that something changed; the text and colour shown come from
  // the row inserted above.
  CurrentSession().FlagPeriods.Append(TFlagInfo{});
  window->FollowFlagPeriods();
  ASSERT_EQ(window->dbgResults->RecordCount(), 5);
  EXPECT_EQ(Look(4, "TrackStatus").background, clYellow);
  // The session is shared with other tests, so the added period is taken out again.
  CurrentSession().FlagPeriods.Clear();
}

// Printed and saved, the texts are those of the window: times as times (never raw milliseconds),
// speeds with three decimals.
TEST_F(FlagTimesWindow, PrintAndCsvTextsAreReadable) {
  // 1538000 ms is 1538 s, or 25 min 38 s. In the next line the scale of 10 comes in first: 2210000
  // / 10 is 221000 ms, or 3 min 41 s.
  EXPECT_EQ(FlagTimesCellText(Field("GreenTime", SqliteFieldType::Int32), int32_t(1538000), 1), "25:38");
  EXPECT_EQ(FlagTimesCellText(Field("RedTime", SqliteFieldType::Int32), int32_t(2210000), 10), "3:41");
  EXPECT_EQ(FlagTimesCellText(Field("AverageSpeed", SqliteFieldType::Float), 120.944000189979, 1), "120.944");
  Fill({{"Yellow", Tod(13, 25, 38), 1538000, 120.944000189979, nullptr}});
  ui.files.push_back(DataFolder + "speeds.csv");
  window->SaveCSV();
  const QByteArray csv = csvtest::FileBytes(DataFolder + "speeds.csv");
  // The commas on both sides make this a check of the whole cell, not of the beginning of a longer
  // number.
  EXPECT_TRUE(csv.contains(",120.944,")) << csv.toStdString();
  EXPECT_FALSE(csv.contains("120.944000")) << csv.toStdString();
}

// The file gives the time of day alone, with milliseconds, even for rows whose date is shown on
// screen. Rows come out in time order, as in the grid.
TEST_F(FlagTimesWindow, SaveCsvWritesTimesOfDay) {
  ui.files.push_back(DataFolder + "flags.csv");
  window->SaveCSV();
  EXPECT_EQ(ui.questions.last(), "Save CSV");
  const QList<QByteArray> lines = csvtest::FileBytes(DataFolder + "flags.csv").split('\n');
  // A title line and four rows; a line break at the end of the file adds one more, empty, part.
  ASSERT_GE(lines.size(), 5);
  EXPECT_TRUE(lines[0].startsWith("IDX,SessionCode,TrackStatus,TOD,ElapsedTime,")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains(",green,13:00:00.000,")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].contains(",YELLOW,13:05:00.000,")) << lines[2].toStdString();
}

// A period whose time of day came without a date: the time alone on screen and in the file, and
// a period without any time of day an empty cell.
TEST_F(FlagTimesWindow, AnUndatedTimeOfDayShowsNoPlaceholderDate) {
  // 754 s after midnight is 00:12:34. The second row's 0.0 counts as no time at all, not as
  // midnight.
  Fill({{"RED", 754.0 / 86400.0, 0, 0.0, "no date"}, {"Checkered", 0.0, 0, 0.0, "no time"}});
  // Loads the rows again, since the window was opened before these two were added.
  window->FormShow();
  // The row is found by its status, so the test does not depend on where undated rows are sorted.
  int red = -1;
  for (int r = 0; r < window->dbgResults->RecordCount(); ++r)
    if (window->dbgResults->Value(r, "TrackStatus") == SqliteValue(QString("RED"))) red = r;
  ASSERT_GE(red, 0);
  EXPECT_EQ(window->dbgResults->DisplayText(red, Column("TOD")), "00:12:34.000");
  for (int r = 0; r < window->dbgResults->RecordCount(); ++r)
    if (window->dbgResults->Value(r, "TrackStatus") == SqliteValue(QString("Checkered"))) {
      EXPECT_EQ(window->dbgResults->DisplayText(r, Column("TOD")), "");
    }
  ui.files.push_back(DataFolder + "flags.csv");
  window->SaveCSV();
  bool found = false;
  for (const QByteArray& line : csvtest::FileBytes(DataFolder + "flags.csv").split('\n'))
    if (line.contains(",RED,")) {
      found = true;
      EXPECT_TRUE(line.contains(",RED,00:12:34.000,")) << line.toStdString();
    } else if (line.contains(",Checkered,")) {
      // Two commas in a row: the time of day after the status is an empty field.
      EXPECT_TRUE(line.contains(",Checkered,,")) << line.toStdString();
    }
  EXPECT_TRUE(found);
}

// Times of day without their date on two days (a capture joined from two evenings): each shows its
// session day; the dated rows keep their dates.
TEST_F(FlagTimesWindow, UndatedRowsOnTwoDaysShowTheirDay) {
  // The whole part of an undated value counts the days: 0.6966 is day 1 at 16:43:02, and 1 plus a
  // fraction is day 2.
  Fill({{"GREEN", (16 * 3600 + 43 * 60 + 2) / 86400.0, 0, 0.0, "evening before"},
        {"Checkered", 1.0 + (16 * 3600 + 13) / 86400.0, 0, 0.0, "today"}});
  window->FormShow();
  QStringList shown;
  for (int r = 0; r < window->dbgResults->RecordCount(); ++r) shown << Look(r, "TOD").text;
  // Undated values are small numbers, so they sort before the dated rows.
  EXPECT_EQ(shown.join(u'|'),
            "Day 1 16:43:02.000|Day 2 16:00:13.000|2026-12-12 13:00:00|2026-12-12 13:05:00|"
            "2026-12-12 13:10:00|2026-12-12 13:20:00");
  // The saved file reads each time of day as the window shows it.
  ui.files.push_back(DataFolder + "two-days.csv");
  window->SaveCSV();
  const QByteArray csv = csvtest::FileBytes(DataFolder + "two-days.csv");
  EXPECT_TRUE(csv.contains(",Day 1 16:43:02.000,")) << csv.toStdString();
  EXPECT_TRUE(csv.contains(",Day 2 16:00:13.000,")) << csv.toStdString();
  EXPECT_TRUE(FlagTimesSpanDays({0.5, 1.2}));
  EXPECT_FALSE(FlagTimesSpanDays({0.5, 0.9, Tod(13, 0, 0), 0.0}));
  // The last argument turns the day label on. 1.5 is noon of the second day; without the label the
  // same value reads as the time alone.
  EXPECT_EQ(FlagTimesCellText(Field("TOD", SqliteFieldType::DateTime), 1.5, 1, true), "Day 2 12:00:00.000");
  EXPECT_EQ(FlagTimesCellText(Field("TOD", SqliteFieldType::DateTime), 1.5, 1, false), "12:00:00.000");
}

// Prints the same window twice, to an image whose pixels can be checked and to a PDF file.
TEST_F(FlagTimesWindow, PrintsHeaderTitledTableAndFooter) {
  CurrentSession().LiveSessionInfo.EventName = "12 Hours";
  CurrentSession().LiveSessionInfo.TrackName = "Sebring";
  EXPECT_EQ(window->PrintTitle(), "Flag Times 12 Hours-Sebring (Printed at:2026-12-12 14:00:00)");
  // A margin of 0.5 at the job's 100 is 50 pixels, which is where the header check starts.
  CurrentSettings().PrintMarginLeft = 0.5;
  CurrentSettings().PrintMarginTop = 0.5;
  ImagePagesJob pages(QSize(850, 1100), 100);
  // PrintTo is handed its job directly, so the window's own way of opening one is replaced by one
  // that gives none.
  window->OpenPrintJob = [] { return std::unique_ptr<PrintJob>(); };
  window->PrintTo(pages);
  pages.End();
  ASSERT_EQ(pages.Pages().size(), 1u);
  const QImage& page = pages.Pages().front();
  page.save(testsupport::PicturePath(QStringLiteral("flag-times-print.png")));
  // True if a pixel in columns 50 to 399 of the given rows is not white; the bottom row is
  // excluded.
  const auto inked = [&page](int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = 50; x < 400; ++x)
        if (page.pixelColor(x, y) != Qt::white) return true;
    return false;
  };
  EXPECT_TRUE(inked(50, 65)) << "the header at the margins";
  // The footer is looked for in the last 20 pixel rows, below where a 50 pixel margin would end.
  EXPECT_TRUE(inked(1100 - 20, 1100)) << "the footer on the page's last line";
  EXPECT_FALSE(inked(700, 1000)) << "four rows leave the page's lower part empty";
  // The settings are shared, so the margins go back to 0; the PDF below is printed without them.
  CurrentSettings().PrintMarginLeft = CurrentSettings().PrintMarginTop = 0;
  // A PDF of it, beside the pictures.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(testsupport::PicturePath(QStringLiteral("flag-times-print.pdf")));
  PrinterJob pdf(printer);
  window->PrintTo(pdf);
  pdf.End();
  // The size is read after End, when the document is complete; more than 1000 bytes is a rough
  // sign that a page was written.
  EXPECT_GT(QFileInfo(testsupport::PicturePath(QStringLiteral("flag-times-print.pdf"))).size(), 1000);
}
