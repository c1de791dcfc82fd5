#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <gtest/gtest.h>

#include "common/PassChanges.h"
#include "common/ScriptedWindowUi.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/SessionDb.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteTable.h"
#include "reports/ReportsWindows.h"
#include "reports/TfrmDriveTimesReport.h"
#include "reports/TfrmDriverPerformance.h"
#include "reports/TfrmStintReport.h"
#include "reports/TfrmTimeCard.h"
#include "reports/core/DriveTimesCells.h"
#include "store/SessionSchema.h"
#include "utils/Colours.h"
#include "utils/ProgramLocation.h"
#include "widgets/DataGrid.h"
#include "widgets/FormLayout.h"
#include "widgets/WindowRegistry.h"

namespace {

TEST(DriveTimesCells, WindowAndMinimumColoursTable) {
  ResetModelGlobals();
  const struct {
    const char* field;
    double value;
    double toGo;
    TColor want;
  } cases[] = {
      {"TimeInWindow", 899, 0, clFuchsia}, {"TimeInWindow", 1500, 0, clYellow}, {"TimeInWindow", -60, 0, clRed},
      {"TimeInWindow", 3600, 0, clLime},   {"TimeToMax", 899, 0, clFuchsia},    {"TimeToMin", 5000, 4000, clRed},
      {"TimeToMin", 5000, 6000, clYellow}, {"TimeToMin", -1, 8000, clLime},
  };
  for (const auto& c : cases) {
    DriveTimesCellContext row;
    row.rowNumber = 1;
    row.timeToGo = c.toGo;
    const CellLook look = DriveTimesCellLook(CurrentSession(), QString::fromLatin1(c.field), c.value, row, CellLook());
    EXPECT_EQ(look.background, c.want) << c.field << " " << c.value;
  }
  DriveTimesCellContext row;
  row.timeToGo = 8000;
  EXPECT_EQ(DriveTimesCellLook(CurrentSession(), "TimeToMin", 5000.0, row, CellLook()).background, clWindow);  // plain
  EXPECT_EQ(DriveTimesCellLook(CurrentSession(), "TimeInWindow", -60.0, row, CellLook()).fontColor, clWhite);
  row.showHours = true;
  EXPECT_EQ(DriveTimesCellText(CurrentSession(), "TotalTime", 5400.0, row), "1.5000");
  EXPECT_EQ(DriveTimeCaptionValue(10800000, 1), "3h");
  EXPECT_EQ(DriveTimeCaptionValue(9000000, 1), "2:30:00h");
}

// The stint columns at odd positions are the row's colour a quarter darker: on an odd row the grid's
// colour, a system colour, as the colour it stands for (its raw value darkened was black).
TEST(DriveTimesCells, OddStintColumnsDarkenTheRowsColour) {
  ResetModelGlobals();
  const TColor saved = ColorToRGB(clWindow);
  SetSystemColorRGB(clWindow & 0xFF, RGBColor(40, 80, 100));
  CurrentSettings().ShadeColor = RGBColor(200, 160, 120);
  const struct {
    int rowNumber, dataColumn;
    TColor want;
  } cases[] = {{1, 3, RGBColor(30, 60, 75)},
               {1, 4, RGBColor(40, 80, 100)},
               {2, 3, RGBColor(150, 120, 90)},
               {2, 4, RGBColor(200, 160, 120)}};
  for (const auto& c : cases) {
    DriveTimesCellContext row;
    row.rowNumber = c.rowNumber;
    row.dataColumn = c.dataColumn;
    const CellLook look = DriveTimesCellLook(CurrentSession(), QStringLiteral("Stint_2_In"), 3600.0, row, CellLook());
    EXPECT_EQ(ColorToRGB(look.background), c.want) << c.rowNumber << " " << c.dataColumn;
  }
  SetSystemColorRGB(clWindow & 0xFF, saved);
  ResetModelGlobals();
}

// A scripted user who notes whether the report's refresh timer ran while a question was open.
struct TimerWatchingUi : ScriptedWindowUi {
  bool InputBox(const QString& title, const QString& prompt, QString& value) override {
    if (timer) timerRanWhileAsking = timerRanWhileAsking || timer->isActive();
    return ScriptedWindowUi::InputBox(title, prompt, value);
  }
  QTimer* timer = nullptr;
  bool timerRanWhileAsking = false;
};

class DriveTimesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSettings().MainOptions.ShowMinutes = false;  // the expected times are written in seconds
    saved_ = DataFolder;
    DataFolder = dir_.path() + u'/';
    context_.DataFolder = DataFolder;
    context_.SettingsFile = DataFolder + QStringLiteral("teskaro.ini");
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
    SqliteTable stints(db_, QStringLiteral("Stints"));
    CreateSessionTable(stints, *FindSessionTableSchema(QStringLiteral("Stints")));
    SessionDb().TnSDatabase = &db_;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterReportsWindows();
    CreateWindows(context_);
    window_ = static_cast<TfrmDriveTimesReport*>(windows_.Form(QStringLiteral("TfrmDriveTimesReport")));
  }
  void TearDown() override {
    delete window_;
    SessionDb().TnSDatabase = nullptr;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    ResetModelGlobals();
    DataFolder = saved_;
  }

  QTemporaryDir dir_;
  QString saved_;
  SqliteDatabase db_{QStringLiteral(":memory:")};
  QWidget main_;
  WindowRegistry windows_;
  TimerWatchingUi ui_;
  ModelNotifier notifier_;
  WindowContext context_{windows_, ui_, notifier_, &main_, CurrentSession()};
  TfrmDriveTimesReport* window_ = nullptr;
};

// A stint of the model's car at this index, the list drive times read (end 0: running).
void AddStint(int32_t car, const char* driver, int32_t start, int32_t end) {
  TStint stint;
  stint.DriverName = QString::fromUtf8(driver);
  stint.StartTime = start;
  stint.EndTime = end;
  CurrentSession().LiveCompetitors[car].Stints.Append(stint);
}

TEST_F(DriveTimesWindowTest, ShowsTheTeamCarsDriversAndSetsClassLimits) {
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(windows_.FindWindow<TfrmDriveTimesReport>(), window_);
  // A team counts a stop's lane time as driving or not: the window says it does not.
  EXPECT_EQ(window_->windowTitle(), "Drive Times Report - time on track (pit lane not counted)");
  // An import without IL and OL: the times are estimates, and the caption says so.
  CurrentSession().PitTimesEstimated = true;
  window_->RefreshStintTimes();
  EXPECT_EQ(window_->windowTitle(),
            "Drive Times Report - time on track (pit lane not counted) - estimated from lap "
            "times: the file has no IL/OL");
  CurrentSession().PitTimesEstimated = false;
  CurrentSession().ClassLeaders.SetLength(1);
  CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("GT");
  CurrentSession().LiveCompetitors.SetLength(1);
  CurrentSession().LiveCompetitors[0].RegNr = QStringLiteral("45");
  CurrentSession().LiveCompetitors[0].ClassName = QStringLiteral("GT");
  CompetitorTableChanged(CurrentSession());
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("45");
  AddStint(0, "Bob", 0, 3600000);
  AddStint(0, "Al", 3600000, 0);
  CurrentSession().DisplaySessionInfo.ElapsedTime = 5400;
  window_->show();
  DataGrid& grid = *window_->dbgResults;
  ASSERT_EQ(grid.RecordCount(), 2);
  const int total = grid.ColumnOfField(QStringLiteral("TotalTime"));
  EXPECT_EQ(grid.LookOf(0, total).text, "30:00");  // Al, running for 1800 s
  EXPECT_EQ(grid.LookOf(0, total).background, clLime);
  EXPECT_EQ(grid.LookOf(1, total).text, "1:00:00");
  EXPECT_EQ(grid.ColumnWidth(grid.ColumnOfField(QStringLiteral("TimeToMax"))), 0);  // no class limit yet
  // The Status column holds its texts whole.
  const int status = grid.ColumnOfField(QStringLiteral("Status"));
  for (int record : {0, 1})
    EXPECT_GT(grid.ColumnWidth(status),
              QFontMetrics(window_->DialogFont).horizontalAdvance(grid.LookOf(record, status).text))
        << grid.LookOf(record, status).text.toStdString();

  ui_.inputs = {QStringLiteral("3h")};
  ui_.timer = window_->tmrUpdateDisplay;
  ASSERT_TRUE(ui_.timer->isActive());
  window_->SetLimit(true);
  EXPECT_FALSE(ui_.timerRanWhileAsking);
  EXPECT_TRUE(ui_.timer->isActive());
  EXPECT_EQ(CurrentSession().ClassLeaders[0].MaximumDriveTime, 10800000);
  EXPECT_EQ(window_->Item(QStringLiteral("mnuSetMaximumTime"))->text(), "Set Maximum Time (3h)");
  window_->FormShow();
  EXPECT_GT(grid.ColumnWidth(grid.ColumnOfField(QStringLiteral("TimeToMax"))), 0);
  EXPECT_EQ(grid.LookOf(1, grid.ColumnOfField(QStringLiteral("TimeToMax"))).text, "7200");  // 3 h - 1 h

  // 7:30 into a 24-hour race the 6-hour window began at 1:30: Al, in the car since 1:00, has driven
  // all of it, 2 h past the 4 h allowed; Bob's stint ended before it.
  CurrentSession().DisplaySessionInfo.SessionDuration = 86400;
  CurrentSession().DisplaySessionInfo.ElapsedTime = 27000;
  window_->Item(QStringLiteral("mnuRefresh"))->trigger();
  ASSERT_EQ(grid.RecordCount(), 2);
  const int inWindow = grid.ColumnOfField(QStringLiteral("TimeInWindow"));
  EXPECT_EQ(grid.LookOf(0, inWindow).text, "-7200");
  EXPECT_EQ(grid.LookOf(1, inWindow).text, "14400");
}

// A driver's third stint grows the table: the columns as they stood are written to
// "StintReport.dbg" in the data folder before the grid takes the wider table.
TEST_F(DriveTimesWindowTest, AGrowingTableLeavesItsFormerColumnsInAFile) {
  CurrentSession().LiveCompetitors.SetLength(1);
  CurrentSession().LiveCompetitors[0].RegNr = QStringLiteral("45");
  CompetitorTableChanged(CurrentSession());
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("45");
  AddStint(0, "Bob", 0, 3600000);
  AddStint(0, "Al", 3600000, 7200000);
  AddStint(0, "Bob", 7200000, 9000000);
  CurrentSession().DisplaySessionInfo.ElapsedTime = 9000;
  window_->resize(900, 300);
  window_->show();
  DataGrid& grid = *window_->dbgResults;
  ASSERT_GE(grid.ColumnOfField(QStringLiteral("Stint_2_In")), 0);
  const QString file = DataFolder + QStringLiteral("StintReport.dbg");
  QFile::remove(file);  // the first fill grew the table from its one preset column
  AddStint(0, "Bob", 9000000, 0);
  CurrentSession().DisplaySessionInfo.ElapsedTime = 9500;
  window_->FormShow();
  ASSERT_GE(grid.ColumnOfField(QStringLiteral("Stint_3_In")), 0);
  ASSERT_TRUE(QFileInfo::exists(file));
  QStringList fields;
  for (const DataGridColumn& column : LoadDataGridLayout(file)) fields << column.fieldName;
  EXPECT_TRUE(fields.contains(QStringLiteral("Stint_2_Out"))) << fields.join(u',').toStdString();
  EXPECT_FALSE(fields.contains(QStringLiteral("Stint_3_In"))) << fields.join(u',').toStdString();
  // A refresh that does not grow the table writes nothing.
  QFile::remove(file);
  window_->FormShow();
  EXPECT_FALSE(QFileInfo::exists(file));
}

// The driver ratings are the main window's "Drivers.txt"; a report window made while none is open
// keeps them in "DriverClass.txt" of the data folder, and leaves an open one alone.
// Every report of the library binds each row of its option table to a check item of its own menu.
// The members follow the marks (a click, a restored file) and the marks follow a set member.
TEST_F(DriveTimesWindowTest, EveryReportBindsItsWholeOptionTableAndItsMembersFollowTheMarks) {
  auto* performance = static_cast<TfrmDriverPerformance*>(windows_.Form(QStringLiteral("TfrmDriverPerformance")));
  auto* stints = static_cast<TfrmStintReport*>(windows_.Form(QStringLiteral("TfrmStintReport")));
  auto* card = new TfrmTimeCard(context_, 1);  // the main widget's child
  EXPECT_EQ(window_->UnboundOptions(), QStringList());
  EXPECT_EQ(performance->UnboundOptions(), QStringList());
  EXPECT_EQ(stints->UnboundOptions(), QStringList());
  EXPECT_EQ(card->UnboundOptions(), QStringList());

  // Hide Previous Stints needs the stints reversed: its click checks Reverse Stints again.
  window_->Item(QStringLiteral("mnuReverseStints"))->setChecked(false);
  EXPECT_FALSE(window_->Params().reverse);
  window_->Item(QStringLiteral("mnuHidePreviousStints"))->trigger();
  EXPECT_TRUE(window_->MenuOptions().HidePreviousStints);
  EXPECT_TRUE(window_->Item(QStringLiteral("mnuReverseStints"))->isChecked());
  EXPECT_TRUE(window_->Params().reverse);
  // A report's shared marks are its own: the drive times' Show All is not the performance report's.
  window_->Item(QStringLiteral("mnuShowAll"))->setChecked(true);
  performance->Item(QStringLiteral("mnuShowAll"))->setChecked(false);
  EXPECT_TRUE(window_->MenuOptions().ShowAll);
  EXPECT_FALSE(performance->MenuOptions().ShowAll);
  stints->Item(QStringLiteral("mnuIncludeAllCars"))->setChecked(true);
  EXPECT_TRUE(stints->MenuOptions().IncludeAllCars);
  EXPECT_FALSE(stints->MenuOptions().IncludeFollowCars);

  card->SetLiveUpdate(true);
  EXPECT_TRUE(card->Item(QStringLiteral("mnuLiveUpdate"))->isChecked());
  card->Item(QStringLiteral("mnuShowAllCars"))->setChecked(true);
  EXPECT_TRUE(card->ShowAll());
  card->SetMenuOption(&TimeCardMenuOptions::ShowAllCars, false);
  EXPECT_FALSE(card->Item(QStringLiteral("mnuShowAllCars"))->isChecked());
  EXPECT_FALSE(card->ShowAll());
  EXPECT_TRUE(card->LiveUpdate());
  // All Sections checks the section items of every type but the custom ones.
  card->Item(QStringLiteral("mnuAllSections"))->trigger();
  const TimeCardMenuOptions& shown = card->MenuOptions();
  EXPECT_TRUE(shown.TrackSections && shown.TrackTrapSections && shown.PitSections && shown.LogicalSections &&
              shown.IntermediateSections);
  EXPECT_TRUE(card->Item(QStringLiteral("mnuPitSections"))->isChecked());
  EXPECT_FALSE(shown.CustomSections);
}

TEST_F(DriveTimesWindowTest, WithoutTheDriverFileTheReportsOpenDriverClass) {
  ASSERT_NE(CurrentSettings().DriversIni, nullptr);  // the windows the fixture made
  EXPECT_EQ(CurrentSettings().DriversIni->FileName(), DataFolder + QStringLiteral("DriverClass.txt"));
  CurrentSettings().DriversIni = std::make_shared<IniFile>(DataFolder + QStringLiteral("Drivers.txt"));
  {
    TfrmDriveTimesReport times(context_);
    EXPECT_EQ(CurrentSettings().DriversIni->FileName(), DataFolder + QStringLiteral("Drivers.txt"));
  }
  CurrentSettings().DriversIni.reset();
  {
    TfrmDriverPerformance performance(context_);
    ASSERT_NE(CurrentSettings().DriversIni, nullptr);
    EXPECT_EQ(CurrentSettings().DriversIni->FileName(), DataFolder + QStringLiteral("DriverClass.txt"));
  }
  CurrentSettings().DriversIni.reset();
}

TEST_F(DriveTimesWindowTest, CtrlClickOnARatingAssignsAClassificationThatOutlivesTheNextRefresh) {
  CurrentSession().LiveCompetitors.SetLength(1);
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  car.RegNr = QStringLiteral("45");
  car.Drivers.SetLength(1);
  car.Drivers[0].FullName = QStringLiteral("Bob");
  car.Drivers[0].License = QStringLiteral("Gold");
  CompetitorTableChanged(CurrentSession());
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("45");
  CurrentSettings().DriversIni = std::make_shared<IniFile>(DataFolder + QStringLiteral("Drivers.txt"));
  AddStint(0, "Bob", 0, 3600000);
  AddStint(0, "Al", 3600000, 0);
  CurrentSession().DisplaySessionInfo.ElapsedTime = 5400;
  window_->resize(900, 300);
  window_->show();
  DataGrid& grid = *window_->dbgResults;
  ASSERT_EQ(grid.RecordCount(), 2);
  const int rating = grid.ColumnOfField(QStringLiteral("Rating"));
  const int driver = grid.ColumnOfField(QStringLiteral("Driver"));
  ASSERT_EQ(grid.LookOf(1, driver).text, "Bob");
  EXPECT_EQ(grid.LookOf(1, rating).text, "Gold");
  ASSERT_GT(grid.ColumnWidth(rating), 0);
  grid.scrollTo(grid.model()->index(1, rating));
  const QPoint cell = grid.visualRect(grid.model()->index(1, rating)).center();

  // A plain click asks nothing.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, cell);
  EXPECT_TRUE(ui_.questions.empty());
  ui_.inputs = {QStringLiteral(" Silver ")};
  ui_.timer = window_->tmrUpdateDisplay;
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, cell);
  EXPECT_FALSE(ui_.timerRanWhileAsking);
  EXPECT_EQ(ui_.questions, QStringList{"Assign Driver Classification: Bob Classification"});
  EXPECT_EQ(grid.LookOf(1, rating).text, "Silver");
  EXPECT_EQ(grid.LookOf(0, rating).text.trimmed(), "");  // Al keeps none
  EXPECT_EQ(CurrentSettings().DriversIni->ReadString(QStringLiteral("Driver Classification"), QStringLiteral("Bob")),
            "Silver");
  EXPECT_TRUE(window_->tmrUpdateDisplay->isActive());
  // The next second's refresh keeps the assigned classification over the entry's licence.
  window_->RefreshStintTimes();
  EXPECT_EQ(grid.LookOf(1, rating).text, "Silver");

  // A right press picks the column "Hide Column" hides; a left press picks none.
  QAction* hide = window_->Item(QStringLiteral("mnuHideColumn"));
  EXPECT_FALSE(hide->isEnabled());
  QTest::mouseClick(grid.viewport(), Qt::RightButton, Qt::NoModifier, cell);
  ASSERT_TRUE(hide->isEnabled());
  hide->trigger();
  EXPECT_EQ(grid.ColumnWidth(rating), 0);
  EXPECT_GT(grid.ColumnWidth(driver), 0);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid.visualRect(grid.model()->index(0, driver)).center());
  EXPECT_FALSE(hide->isEnabled());
  window_->Item(QStringLiteral("LoadLayout1"))->trigger();  // the table built again with its columns
  EXPECT_GT(grid.ColumnWidth(rating), 0);
  CurrentSettings().DriversIni.reset();
}

}  // namespace

namespace {

// A CSV file as field name -> the texts of its rows.
std::map<QString, QStringList> CsvColumns(const QString& file) {
  const QStringList lines = QString::fromUtf8(ReadFileBytes(file)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  std::map<QString, QStringList> columns;
  if (lines.isEmpty()) return columns;
  const QStringList names = lines[0].split(u',');
  for (int r = 1; r < lines.size(); ++r) {
    const QStringList cells = lines[r].split(u',');
    for (int c = 0; c < names.size() && c < cells.size(); ++c) columns[names[c]] << cells[c];
  }
  return columns;
}

TEST_F(DriveTimesWindowTest, DriverPerformanceWindowListsTheTeamCarsDriversWithTopTitles) {
  auto* window = static_cast<TfrmDriverPerformance*>(windows_.Form(QStringLiteral("TfrmDriverPerformance")));
  ASSERT_NE(window, nullptr);
  CurrentSession().LiveCompetitors.SetLength(1);
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  car.RegNr = QStringLiteral("45");
  car.BestLaps.SetLength(3);
  for (int32_t i = 0; i < 3; ++i) {
    car.BestLaps[i].LapTime = (100000 + i * 1000);
    car.BestLaps[i].Driver = QStringLiteral("Bob");
  }
  CompetitorTableChanged(CurrentSession());
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("45");
  AddStint(0, "Bob", 0, 0);
  window->show();
  DataGrid& grid = *window->dbgResults;
  ASSERT_EQ(grid.RecordCount(), 1);
  EXPECT_EQ(grid.ColumnTitle(grid.ColumnOfField(QStringLiteral("Top_A"))), "Top 3");
  EXPECT_EQ(grid.LookOf(0, grid.ColumnOfField(QStringLiteral("Top_A"))).text, "101");
  EXPECT_EQ(grid.LookOf(0, grid.ColumnOfField(QStringLiteral("P"))).text, "1");
  // Three laps make no average of the ten best: no value on screen, selected or not, nor in CSV.
  GridDrawState selected;
  selected.selected = true;
  const int topB = grid.ColumnOfField(QStringLiteral("Top_B"));
  EXPECT_EQ(grid.LookOf(0, topB).text, "");
  EXPECT_EQ(grid.LookOf(0, topB, {}, selected).text, "");
  EXPECT_EQ(grid.LookOf(0, grid.ColumnOfField(QStringLiteral("Top_A")), {}, selected).text, "101");
  const QString file = dir_.filePath(QStringLiteral("performance.csv"));
  ASSERT_TRUE(window->SaveCsvTo(file));
  EXPECT_EQ(CsvColumns(file)["Top_B"], QStringList{""});
  ui_.inputs = {QStringLiteral("50%"), QStringLiteral("2")};
  window->SetLapsToCompare();
  EXPECT_DOUBLE_EQ(window->CountA, 0.5);
  EXPECT_EQ(grid.ColumnTitle(grid.ColumnOfField(QStringLiteral("Top_A"))), "Top 50%");

  // "Hide Column" on the right-pressed Driver column; the saved layout comes back with "Load Layout".
  const int driver = grid.ColumnOfField(QStringLiteral("Driver"));
  window->resize(900, 300);
  QTest::mouseClick(grid.viewport(), Qt::RightButton, Qt::NoModifier,
                    grid.visualRect(grid.model()->index(0, driver)).center());
  window->Item(QStringLiteral("mnuHideColumn"))->trigger();
  EXPECT_EQ(grid.ColumnWidth(driver), 0);
  window->Item(QStringLiteral("Savelayout1"))->trigger();
  window->Item(QStringLiteral("mnuResetColumns"))->trigger();
  EXPECT_GT(grid.ColumnWidth(driver), 0);
  window->Item(QStringLiteral("LoadLayout1"))->trigger();
  ASSERT_EQ(grid.RecordCount(), 1);
  EXPECT_EQ(grid.ColumnWidth(grid.ColumnOfField(QStringLiteral("Driver"))), 0);
  delete window;
}

}  // namespace

namespace {

TEST_F(DriveTimesWindowTest, StintAndDriveTimesCsvFilesAreUtf8WithUnsetTimesEmpty) {
  // Time scale 10; team car 45 (GT) and its follow car 7 (P2). 45's driver has accents; 7's only
  // stint is running without a lap in a session that has ended.
  const int32_t scale = 10;
  CurrentSession().LiveSessionInfo.TimeScale = scale;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Checkered");
  CurrentSession().LiveSessionInfo.ElapsedTime = 7200;
  CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
  const QString name = QString::fromUtf8("J\u00e9r\u00f4me M\u00fcller");
  CurrentSession().LiveCompetitors.SetLength(2);
  CurrentSession().LiveCompetitors[0].RegNr = QStringLiteral("45");
  CurrentSession().LiveCompetitors[0].ClassName = QStringLiteral("GT");
  CurrentSession().LiveCompetitors[0].Stints.SetLength(1);
  CurrentSession().LiveCompetitors[0].Stints[0].DriverName = name;
  CurrentSession().LiveCompetitors[0].Stints[0].EndLap = 3;
  CurrentSession().LiveCompetitors[0].Stints[0].EndTime = 3600000 * scale;
  CurrentSession().LiveCompetitors[0].Stints[0].FastLap = 2;
  CurrentSession().LiveCompetitors[0].Stints[0].FastLapTime = 101.25;
  CurrentSession().LiveCompetitors[0].Stints[0].EndTOD = 0.5;
  CurrentSession().LiveCompetitors[1].RegNr = QStringLiteral("7");
  CurrentSession().LiveCompetitors[1].ClassName = QStringLiteral("P2");
  CurrentSession().LiveCompetitors[1].Stints.SetLength(1);
  // A name a spreadsheet would run as a sum reaches the file as text.
  CurrentSession().LiveCompetitors[1].Stints[0].DriverName = QStringLiteral("-2+3");
  CurrentSession().LiveCompetitors[1].Stints[0].FastLapTime = 214748.3647;  // the model's "no lap" time
  CompetitorTableChanged(CurrentSession());
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("45,7");
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("45");

  auto* report = static_cast<TfrmStintReport*>(windows_.Form(QStringLiteral("TfrmStintReport")));
  ASSERT_NE(report, nullptr);
  report->Item(QStringLiteral("mnuIncludeFollowCars"))->setChecked(true);
  report->show();
  DataGrid& grid = *report->dbgResults;
  ASSERT_EQ(grid.RecordCount(), 2);
  const int fast = grid.ColumnOfField(QStringLiteral("FLapTime")), out = grid.ColumnOfField(QStringLiteral("TOD_OUT"));
  EXPECT_EQ(grid.LookOf(0, fast).text, "101.250");
  EXPECT_EQ(grid.LookOf(1, fast).text, "");
  EXPECT_EQ(grid.LookOf(0, out).text, "12:00:00.000");
  EXPECT_EQ(grid.LookOf(1, out).text, "");
  const QString stints = dir_.filePath(QStringLiteral("stints.csv"));
  ASSERT_TRUE(report->SaveCsvTo(stints));
  std::map<QString, QStringList> csv = CsvColumns(stints);
  EXPECT_EQ(csv["Driver"], (QStringList{name, "'-2+3"}));
  EXPECT_EQ(csv["FLapTime"], (QStringList{"101.25", ""}));
  EXPECT_EQ(csv["TOD_OUT"][1], "");
  EXPECT_FALSE(csv["TOD_OUT"][0].startsWith(QStringLiteral("1899"))) << csv["TOD_OUT"][0].toStdString();

  // Drive times read the same stints.
  window_->show();
  const QString drives = dir_.filePath(QStringLiteral("drives.csv"));
  ASSERT_TRUE(window_->SaveCsvTo(drives));
  EXPECT_TRUE(CsvColumns(drives)["Driver"].contains(name));

  // A stint a driver has not driven, and the end of a running one, are empty cells, as on screen.
  AddStint(0, "Al", 40000000, 43000000);
  AddStint(0, "Al", 50000000, 0);
  ASSERT_NE(window_->Item(QStringLiteral("mnuRefresh")), nullptr);
  window_->Item(QStringLiteral("mnuRefresh"))->trigger();
  ASSERT_TRUE(window_->SaveCsvTo(drives));
  std::map<QString, QStringList> times = CsvColumns(drives);
  const qsizetype jerome = times["Driver"].indexOf(name), al = times["Driver"].indexOf(QStringLiteral("Al"));
  ASSERT_GE(jerome, 0);
  ASSERT_GE(al, 0);
  ASSERT_TRUE(times.count("Stint_2_Out"));
  EXPECT_EQ(times["Stint_2_In"][jerome], "");
  EXPECT_EQ(times["Stint_2_Out"][jerome], "");
  for (const char* column : {"Stint_1_In", "Stint_1_Out", "Stint_2_In", "Stint_2_Out"})
    EXPECT_FALSE(times[column].contains(QStringLiteral("-1"))) << column;
}

// Car 45 as the team car: Bob's stint from 0 to bobEnd (ms), Al's from a second later for alMs.
TCompetitorInfo& TeamCarWithTwoStints(int64_t bobEnd, int64_t alMs) {
  CurrentSession().LiveCompetitors.SetLength(1);
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  car.RegNr = QStringLiteral("45");
  car.Stints.SetLength(2);
  car.Stints[0].DriverName = QStringLiteral("Bob");
  car.Stints[0].StartTime = 0;
  car.Stints[0].EndTime = bobEnd;
  car.Stints[1].DriverName = QStringLiteral("Al");
  car.Stints[1].StartTime = bobEnd + 1000;
  car.Stints[1].EndTime = bobEnd + 1000 + alMs;
  CompetitorTableChanged(CurrentSession());
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("45");
  return car;
}

// The stint report colours by the drive-time limits of the window that provides them, whatever name
// it is listed under; the main window refreshes the report with the marked cars.
TEST_F(DriveTimesWindowTest, StintReportFindsTheDriveTimeLimitsByType) {
  auto* report = static_cast<TfrmStintReport*>(windows_.Form(QStringLiteral("TfrmStintReport")));
  ASSERT_NE(report, nullptr);
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(windows_.Find<DriveTimesPeer>(), static_cast<DriveTimesPeer*>(window_));
  EXPECT_EQ(windows_.FindAll<MarkedCarViews>(), std::vector<RefreshPeer*>{window_})
      << "the other reports follow no marking";
  window_->DriveTimeWindow = 7200000;
  window_->DriveTimeMax = 3600000;
  windows_.Forms.erase(QStringLiteral("TfrmDriveTimesReport"));
  for (auto& [type, provided] : windows_.Provided) provided.Window = nullptr;  // no window listed by class
  TeamCarWithTwoStints(3601000, 1800000);                                      // Bob one second over the hour
  report->show();
  DataGrid& grid = *report->dbgResults;
  ASSERT_EQ(grid.RecordCount(), 2);
  const int column = grid.ColumnOfField(QStringLiteral("TimeInWindow"));
  EXPECT_EQ(grid.LookOf(0, column).background, clRed);
  EXPECT_NE(grid.LookOf(1, column).background, clRed);
  // Without the drive times window there are no limits: nothing is red.
  windows_.Provide<DriveTimesPeer>(nullptr);
  report->FormShow();
  EXPECT_NE(grid.LookOf(0, column).background, clRed);
  delete report;
}

TEST_F(DriveTimesWindowTest, StintReportShowsTheTeamCarsStintsAndWarnsPastTheMaximum) {
  auto* report = static_cast<TfrmStintReport*>(windows_.Form(QStringLiteral("TfrmStintReport")));
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->objectName(), "frmStintReport");
  TCompetitorInfo& car = TeamCarWithTwoStints(14401000, 14400000);  // Bob one second over 4 h in a window
  report->show();
  DataGrid& grid = *report->dbgResults;
  ASSERT_EQ(grid.RecordCount(), 2);
  const int column = grid.ColumnOfField(QStringLiteral("TimeInWindow"));
  EXPECT_GT(grid.ColumnWidth(column), 0);
  EXPECT_EQ(grid.LookOf(0, column).background, clRed);
  EXPECT_NE(grid.LookOf(1, column).background, clRed);
  // Times of day read "hh:mm:ss.zzz" in a column wide enough for them, on the selected row too.
  car.Stints[1].StartTOD = 46000.0 + 0.5 + 0.25 / 86400.0;  // a date and 12:00:00.250
  report->FormShow();
  const int tod = grid.ColumnOfField(QStringLiteral("TOD_IN"));
  GridDrawState selected;
  selected.selected = true;
  for (const GridDrawState& state : {GridDrawState(), selected}) {
    const CellLook look = grid.LookOf(1, tod, {}, state);
    EXPECT_EQ(look.text, "12:00:00.250");
    EXPECT_GT(grid.ColumnWidth(tod), QFontMetrics(grid.font()).horizontalAdvance(look.text));
  }
  EXPECT_EQ(grid.LookOf(1, grid.ColumnOfField(QStringLiteral("Duration")), {}, selected).text, "14400");

  // A right click on Lap_IN and "Hide Column"; the layout saved comes back in the next window.
  const int lapIn = grid.ColumnOfField(QStringLiteral("Lap_IN"));
  grid.scrollTo(grid.model()->index(0, lapIn));
  QTest::mouseClick(grid.viewport(), Qt::RightButton, Qt::NoModifier,
                    grid.visualRect(grid.model()->index(0, lapIn)).center());
  report->Item(QStringLiteral("mnuHideColumn"))->trigger();
  EXPECT_EQ(grid.ColumnWidth(lapIn), 0);
  EXPECT_GT(grid.ColumnWidth(tod), 0);
  report->Item(QStringLiteral("mnuSavelayout"))->trigger();
  ASSERT_TRUE(QFileInfo::exists(DataFolder + QStringLiteral("RA2_DriveTimesReport.dbg")));
  delete report;
  TfrmStintReport* again = ShowStintReport(context_, QStringLiteral("45"));
  EXPECT_EQ(again->dbgResults->ColumnWidth(again->dbgResults->ColumnOfField(QStringLiteral("Lap_IN"))), 0);
  EXPECT_GT(again->dbgResults->ColumnWidth(again->dbgResults->ColumnOfField(QStringLiteral("TOD_IN"))), 0);
  // "Reset Columns" shows it again.
  again->Item(QStringLiteral("mnuResetColumns"))->trigger();
  EXPECT_GT(again->dbgResults->ColumnWidth(again->dbgResults->ColumnOfField(QStringLiteral("Lap_IN"))), 0);
  delete again;
}

}  // namespace

namespace {

// The stint commands of the report's menu on the selected row, asked through the window's prompts.
TEST_F(DriveTimesWindowTest, StintReportMenuEditsInsertsAndDeletesTheSelectedStint) {
  auto* report = static_cast<TfrmStintReport*>(windows_.Form(QStringLiteral("TfrmStintReport")));
  ASSERT_NE(report, nullptr);
  CurrentSession().LiveSessionInfo.TimeScale = 4;
  CurrentSession().LiveCompetitors.SetLength(1);
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[0];
  car.RegNr = QStringLiteral("45");
  car.Stints.SetLength(2);
  car.Stints[0].DriverName = QStringLiteral("Bob");
  car.Stints[0].StartLap = 1;
  car.Stints[0].EndLap = 20;
  car.Stints[0].EndTime = 4 * 5000000;
  car.Stints[1].DriverName = QStringLiteral("Al");
  car.Stints[1].StartLap = 21;
  car.Stints[1].EndLap = 29;
  car.Stints[1].StartTime = 4 * 5100000;
  car.Stints[1].EndTime = 4 * 7000000;
  car.PitStopTimes.SetLength(2);
  car.PitStopTimes[1].SectionTime = 4 * 35000;
  CompetitorTableChanged(CurrentSession());
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("45");
  report->show();
  DataGrid& grid = *report->dbgResults;
  ASSERT_EQ(grid.RecordCount(), 2);
  const int driver = grid.ColumnOfField(QStringLiteral("Driver"));
  const auto drivers = [&] {
    QStringList names;
    for (int r = 0; r < grid.RecordCount(); ++r) names << grid.LookOf(r, driver).text;
    return names;
  };

  grid.SetCurrentRecord(0);
  ui_.inputs = {"1", "12", "1:20:00", "Cy"};  // lap 1 is asked again; the end keeps its default
  report->Item(QStringLiteral("mnuInsertStint"))->trigger();
  EXPECT_EQ(drivers(), (QStringList{"Bob", "Cy", "Al"}));
  EXPECT_EQ(car.Stints[0].EndLap, 11);
  EXPECT_EQ(car.Stints[0].EndTime, 4 * 4800000);
  EXPECT_TRUE(ui_.questions.contains("Insert Stint: StartLap (>1)"));

  grid.SetCurrentRecord(1);
  ui_.inputs = {"", "no time", "Dee"};  // no lap and no time: both kept
  report->Item(QStringLiteral("mnuEditStint"))->trigger();
  EXPECT_EQ(drivers(), (QStringList{"Bob", "Dee", "Al"}));
  EXPECT_EQ(car.Stints[1].StartTime, 4 * 4800000);

  grid.SetCurrentRecord(1);
  ui_.yesNo = {true};
  report->Item(QStringLiteral("mnuDeleteStint"))->trigger();
  EXPECT_EQ(ui_.questions.last(), "Delete Stint for Car #45 from Lap 12 to Lap 20.");
  EXPECT_EQ(drivers(), (QStringList{"Dee", "Al"}));
  EXPECT_EQ(car.Stints[0].EndLap, 20);

  // A double click on Lap_OUT asks only the end: its lap and time of day.
  ui_.questions.clear();
  ui_.inputs = {"25"};
  emit grid.doubleClicked(grid.model()->index(1, grid.ColumnOfField(QStringLiteral("Lap_OUT"))));
  EXPECT_EQ(ui_.questions, (QStringList{"Edit Stint: EndLap", "Edit Stint: TOD End Time (Pit In for Lap 25)"}));
  EXPECT_EQ(car.Stints[1].EndLap, 25);

  report->Item(QStringLiteral("mnuExcludeEmptyPitStops"))->trigger();
  EXPECT_EQ(car.PitStopTimes.Length(), 1);
  EXPECT_EQ(grid.RecordCount(), 2);
  delete report;
}

}  // namespace

namespace {

// While it works the driver performance window names the car and driver it is on, one by one,
// and ends on its own caption.
TEST_F(DriveTimesWindowTest, DriverPerformanceCaptionFollowsTheCarItWorksOn) {
  auto* window = static_cast<TfrmDriverPerformance*>(windows_.Form(QStringLiteral("TfrmDriverPerformance")));
  ASSERT_NE(window, nullptr);
  CurrentSession().LiveCompetitors.SetLength(2);
  CurrentSession().LiveCompetitors[0].RegNr = QStringLiteral("45");
  CurrentSession().LiveCompetitors[1].RegNr = QStringLiteral("7");
  CompetitorTableChanged(CurrentSession());
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("45,7");
  window->Item(QStringLiteral("mnuShowAll"))->setChecked(true);
  AddStint(0, "Bob", 0, 3600000);
  AddStint(1, "Al", 0, 0);
  AddStint(0, "Cy", 3600000, 0);
  QStringList titles;
  QObject::connect(window, &QWidget::windowTitleChanged, [&titles](const QString& title) { titles << title; });
  window->show();
  EXPECT_EQ(titles, QStringList({"Driver Performance - calculating", "Driver Performance - calculating Car#7 - Al",
                                 "Driver Performance - calculating Car#45 - Bob",
                                 "Driver Performance - calculating Car#45 - Cy", "Driver Performance"}));
  delete window;
}

// Every record as the grid shows it: each column's text and background.
QStringList ShownCells(DataGrid& grid) {
  QStringList rows;
  for (int r = 0; r < grid.RecordCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < grid.ColumnCount(); ++c) {
      const CellLook look = grid.LookOf(r, c);
      cells << look.text + u'/' + QString::number(look.background);
    }
    rows << cells.join(u' ');
  }
  return rows;
}

// The reports' window tests at TimeScale 10, times shown to the thousandth.
class ScaledReportWindowTest : public DriveTimesWindowTest {
 protected:
  static constexpr int32_t kScale = 10;
  void SetUp() override {
    DriveTimesWindowTest::SetUp();
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
  }
};

// The driver performance window followed through a race's display passes: after every pass it
// shows what the same report filled anew shows, row by row, in text and colour.
class DriverPerformanceRefreshTest : public ScaledReportWindowTest {
 protected:
  void SetUp() override {
    ScaledReportWindowTest::SetUp();
    report_ = static_cast<TfrmDriverPerformance*>(windows_.Form(QStringLiteral("TfrmDriverPerformance")));
  }
  void TearDown() override {
    delete report_;
    DriveTimesWindowTest::TearDown();
  }
  int32_t AddCar(const char* number, const char* cls) {
    const int32_t i = CurrentSession().LiveCompetitors.Length();
    CurrentSession().LiveCompetitors.SetLength(i + 1);
    CurrentSession().LiveCompetitors[i].RegNr = QString::fromLatin1(number);
    CurrentSession().LiveCompetitors[i].ClassName = QString::fromLatin1(cls);
    CompetitorTableChanged(CurrentSession());
    return i;
  }
  // A stint of the car in the model's list.
  void Stint(const char* number, const char* driver) {
    TCompetitorInfo& car = CurrentSession().LiveCompetitors.at(
        GetCompetitorIndex(CurrentSession(), QString::fromLatin1(number), -1, false));
    car.Stints.Append(TStint{});
    car.Stints.Last().Number = car.RegNr;
    car.Stints.Last().DriverName = QString::fromLatin1(driver);
  }
  // The car's laps as (seconds, driver), kept best first as the model keeps them.
  void Laps(int32_t car, std::vector<std::pair<double, const char*>> laps) {
    std::sort(laps.begin(), laps.end());
    auto& best = CurrentSession().LiveCompetitors[car].BestLaps;
    best.SetLength(int32_t(laps.size()));
    for (size_t k = 0; k < laps.size(); ++k) {
      best[int32_t(k)].LapTime = std::llround(laps[k].first * 1000) * kScale;
      best[int32_t(k)].Driver = QString::fromLatin1(laps[k].second);
      best[int32_t(k)].TrackStatus = QStringLiteral("G");
    }
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  }
  QStringList Shown() { return ShownCells(*report_->dbgResults); }
  // What the report shows when filled anew.
  QStringList Fresh() {
    report_->DropTables();
    report_->FormShow();
    return Shown();
  }

  TfrmDriverPerformance* report_ = nullptr;
};

TEST_F(DriverPerformanceRefreshTest, FollowedReportShowsWhatAFreshOneShows) {
  ASSERT_NE(report_, nullptr);
  CurrentSession().ClassLeaders.SetLength(2);
  CurrentSession().ClassLeaders[0].ClassName = QStringLiteral("GTP");
  CurrentSession().ClassLeaders[1].ClassName = QStringLiteral("GTD");
  const int32_t car12 = AddCar("12", "GTP");
  const int32_t car7 = AddCar("7", "GTD");
  const int32_t car31 = AddCar("31", "GTP");
  Laps(car12, {{100.5, "Ann"}, {101.0, "Ann"}, {102.0, "Bea"}, {103.5, "Bea"}});
  Laps(car7, {{104.0, "Cid"}, {104.5, "Cid"}});
  Laps(car31, {{101.5, "Dan"}, {105.0, "Dan"}});
  for (auto [car, driver] : {std::pair{"12", "Ann"}, {"12", "Bea"}, {"7", "Cid"}, {"31", "Dan"}}) Stint(car, driver);
  report_->Item(QStringLiteral("mnuShowAll"))->setChecked(true);
  report_->show();
  report_->FormShow();
  const auto pass = [&](int32_t car, uint32_t fields) {
    ModelChanges changes =
        testsupport::PassChanges(ModelChange::LapCharts | fields, ModelChanges::Source::DisplayPass, {car});
    changes.CarFields = {CarChange{car, ModelChange::LapCharts | fields}};
    emit notifier_.Changed(changes);
  };
  const auto fastTime = [&](const char* driver) {
    DataGrid& grid = *report_->dbgResults;
    for (int r = 0; r < grid.RecordCount(); ++r)
      if (grid.LookOf(r, grid.ColumnOfField(QStringLiteral("Driver"))).text == QLatin1String(driver))
        return grid.LookOf(r, grid.ColumnOfField(QStringLiteral("FastTime"))).text;
    return QStringLiteral("(none)");
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    int32_t car;
    uint32_t fields;
    // A driver's fast time the step must show, written by hand ("(none)": no row).
    const char* driver;
    const char* fast;
  };
  const std::vector<Step> steps{
      // Bea gains: a lap faster than anyone's.
      {"Bea gains",
       [&] {
         Laps(car12, {{100.5, "Ann"}, {101.0, "Ann"}, {99.0, "Bea"}, {103.5, "Bea"}});
       },
       car12, 0, "Bea", "99.000"},
      // The lap is corrected away: Bea's fast time drops back.
      {"Bea corrected",
       [&] {
         Laps(car12, {{100.5, "Ann"}, {101.0, "Ann"}, {102.0, "Bea"}, {103.5, "Bea"}});
       },
       car12, 0, "Bea", "102.000"},
      // 7 moves to GTP: its row's class follows.
      {"7 to GTP", [&] { CurrentSession().LiveCompetitors[car7].ClassName = QStringLiteral("GTP"); }, car7,
       ModelChange::CarClass, "Cid", "104.000"},
      // A new driver on 31 with one lap: a row more.
      {"Eve drives",
       [&] {
         Stint("31", "Eve");
         Laps(car31, {{101.5, "Dan"}, {105.0, "Dan"}, {103.0, "Eve"}});
       },
       car31, ModelChange::Driver, "Eve", "103.000"},
      // Her only lap is deleted: her row goes.
      {"Eve's lap deleted",
       [&] {
         Laps(car31, {{101.5, "Dan"}, {105.0, "Dan"}});
       },
       car31, 0, "Eve", "(none)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    pass(step.car, step.fields);
    EXPECT_EQ(fastTime(step.driver), QLatin1String(step.fast));
    const QStringList followed = Shown();
    EXPECT_EQ(followed, Fresh());
  }
}

}  // namespace

namespace {

// The stint report and drive times followed through display passes over three cars of three
// classes (TimeScale 10): after every pass each shows what the same report filled anew shows, row
// by row, in text and colour.
class FollowedReportsTest : public ScaledReportWindowTest {
 protected:
  void SetUp() override {
    ScaledReportWindowTest::SetUp();
    CurrentSession().LiveSessionInfo.ElapsedTime = 7200;
    CurrentSession().LiveSessionInfo.SessionDuration = 86400;
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
    CurrentSession().ClassLeaders.SetLength(3);
    const char* classes[] = {"GTP", "GTD", "LMP2"};
    for (int32_t k = 0; k < 3; ++k) CurrentSession().ClassLeaders[k].ClassName = QString::fromLatin1(classes[k]);
    // 12 leads overall in GTP; 7 leads GTD and 31 LMP2 from behind it.
    const char* cars[][2] = {{"12", "GTP"}, {"7", "GTD"}, {"31", "LMP2"}};
    CurrentSession().LiveCompetitors.SetLength(3);
    for (int32_t i = 0; i < 3; ++i) {
      TCompetitorInfo& car = CurrentSession().LiveCompetitors[i];
      car.RegNr = QString::fromLatin1(cars[i][0]);
      car.ClassName = QString::fromLatin1(cars[i][1]);
      car.ClassNr = i;
      car.Rank = i + 1;
      car.Laps = 40 - 3 * i;
    }
    CompetitorTableChanged(CurrentSession());
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  }
  static TCompetitorInfo& Car(int32_t i) { return CurrentSession().LiveCompetitors[i]; }
  // A stint of the car in the model (ms of the race, unscaled; end 0: running).
  static void ModelStint(int32_t car, const char* driver, int32_t startLap, int64_t startMs, int32_t endLap,
                         int64_t endMs) {
    auto& stints = Car(car).Stints;
    stints.SetLength(stints.Length() + 1);
    TStint& stint = stints[stints.High()];
    stint.DriverName = QString::fromLatin1(driver);
    stint.StartLap = startLap;
    stint.StartTime = int32_t(startMs * kScale);
    stint.StartRank = car + 1;
    stint.EndLap = endLap;
    stint.EndTime = int32_t(endMs * kScale);
    stint.EndRank = endMs > 0 ? car + 2 : 0;
  }
  // A display pass naming these cars.
  void Pass(QList<int32_t> cars, uint32_t fields) {
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    ModelChanges changes =
        testsupport::PassChanges(ModelChange::LapCharts | fields, ModelChanges::Source::DisplayPass, cars);
    for (const int32_t car : cars) changes.CarFields << CarChange{car, ModelChange::LapCharts | fields};
    emit notifier_.Changed(changes);
  }
  static QStringList Column(DataGrid& grid, const char* field) {
    QStringList texts;
    const int column = grid.ColumnOfField(QString::fromLatin1(field));
    for (int r = 0; r < grid.RecordCount(); ++r) texts << grid.LookOf(r, column).text;
    return texts;
  }
};

TEST_F(FollowedReportsTest, StintReportFollowedShowsWhatAFreshOneShows) {
  auto* report = static_cast<TfrmStintReport*>(windows_.Form(QStringLiteral("TfrmStintReport")));
  ASSERT_NE(report, nullptr);
  ModelStint(0, "Ann", 0, 0, 20, 3000000);
  ModelStint(0, "Bea", 21, 3050000, 0, 0);
  ModelStint(1, "Cid", 0, 0, 0, 0);
  ModelStint(2, "Dan", 0, 0, 15, 2500000);
  ModelStint(2, "Eve", 16, 2560000, 0, 0);
  report->Item(QStringLiteral("mnuIncludeAllCars"))->setChecked(true);
  report->show();
  DataGrid& grid = *report->dbgResults;
  struct Step {
    const char* name;
    std::function<void()> change;
    int32_t car;
    const char* drivers;  // the report's drivers in its order, written by hand
  };
  const std::vector<Step> steps{
      {"time passes", [] { CurrentSession().LiveSessionInfo.ElapsedTime = 7260; }, 0, "Ann,Cid,Dan,Eve,Bea"},
      {"7 hands over to Fay",
       [] {
         Car(1).Stints[0].EndLap = 30;
         Car(1).Stints[0].EndTime = 7000000 * kScale;
         Car(1).Stints[0].EndRank = 2;
         ModelStint(1, "Fay", 31, 7050000, 0, 0);
       },
       1, "Ann,Cid,Dan,Eve,Bea,Fay"},
      {"12's first stint deleted",
       [] {
         auto& stints = Car(0).Stints;
         stints[0] = stints[1];
         stints.SetLength(1);
       },
       0, "Cid,Dan,Eve,Bea,Fay"},
      {"31 leaves the classes", [] { Car(2).ClassName.clear(); }, 2, "Cid,Bea,Fay"},
      {"31 back in GTD, its lap corrected",
       [] {
         Car(2).ClassName = QStringLiteral("GTD");
         Car(2).Stints[0].EndLap = 14;
         Car(2).Stints[1].StartLap = 15;
       },
       2, "Cid,Dan,Eve,Bea,Fay"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    Pass({step.car}, 0);
    EXPECT_EQ(Column(grid, "Driver").join(u','), QLatin1String(step.drivers));
    const QStringList followed = ShownCells(grid);
    report->DropTables();
    report->FormShow();
    EXPECT_EQ(followed, ShownCells(grid));
  }
  // Bea's running stint, 7260 s into the race from 3050 s: 4210 s.
  EXPECT_EQ(grid.LookOf(3, grid.ColumnOfField(QStringLiteral("Duration"))).text, "4210.000");
  delete report;
}

TEST_F(FollowedReportsTest, DriveTimesFollowedShowsWhatAFreshOneShows) {
  ASSERT_NE(window_, nullptr);
  ModelStint(0, "Ann", 0, 0, 20, 3000000);
  ModelStint(0, "Bea", 21, 3050000, 0, 0);
  ModelStint(1, "Cid", 0, 0, 0, 0);
  ModelStint(2, "Dan", 0, 0, 15, 2500000);
  ModelStint(2, "Eve", 16, 2560000, 0, 0);
  window_->Item(QStringLiteral("mnuShowAll"))->setChecked(true);
  window_->show();
  window_->tmrUpdateDisplay->stop();
  DataGrid& grid = *window_->dbgResults;
  struct Step {
    const char* name;
    std::function<void()> change;
    QList<int32_t> cars;
    uint32_t fields;
    const char* drivers;  // the report's drivers in its order, written by hand
  };
  const std::vector<Step> steps{
      {"7 hands over to Fay",
       [&] {
         Car(1).Stints[0].EndLap = 30;
         Car(1).Stints[0].EndTime = 7000000 * kScale;
         ModelStint(1, "Fay", 31, 7050000, 0, 0);
       },
       {1},
       ModelChange::Driver,
       "Ann,Bea,Cid,Dan,Eve,Fay"},
      {"Fay stops and goes on",
       [&] {
         Car(1).Stints[1].EndLap = 31;
         Car(1).Stints[1].EndTime = 7080000 * kScale;
         ModelStint(1, "Fay", 32, 7090000, 0, 0);
       },
       {1},
       ModelChange::Pit,
       "Ann,Bea,Cid,Dan,Eve,Fay"},
      {"Fay's stop taken back",
       [&] {
         Car(1).Stints.SetLength(2);
         Car(1).Stints[1].EndLap = 0;
         Car(1).Stints[1].EndTime = 0;
       },
       {1},
       ModelChange::Pit,
       "Ann,Bea,Cid,Dan,Eve,Fay"},
      {"7 moves to GTP",
       [&] {
         Car(1).ClassName = QStringLiteral("GTP");
         Car(1).ClassNr = 0;
       },
       {1},
       ModelChange::CarClass,
       "Ann,Bea,Cid,Dan,Eve,Fay"},
      {"31's stints corrected: Eve's start moves",
       [&] { Car(2).Stints[1].StartTime = 2520000 * kScale; },
       {2},
       ModelChange::LapCharts,
       "Ann,Bea,Cid,Dan,Eve,Fay"},
      {"Eve drives 7 too",
       [&] {
         Car(1).Stints[1].EndTime = 7100000 * kScale;
         Car(2).Stints[1].EndTime = 7120000 * kScale;
         ModelStint(1, "Eve", 32, 7150000, 0, 0);
       },
       {1, 2},
       ModelChange::Driver,
       "Ann,Bea,Cid,Dan,Eve,Fay"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    Pass(step.cars, step.fields);
    EXPECT_EQ(Column(grid, "Driver").join(u','), QLatin1String(step.drivers));
    const QStringList followed = ShownCells(grid);
    window_->DropTables();
    window_->FormShow();
    window_->tmrUpdateDisplay->stop();
    EXPECT_EQ(followed, ShownCells(grid));
  }
  // Fay drove 7050 s to 7100 s; Eve 2520 s to 7120 s in 31 and from 7150 s to now, 7200 s, in 7.
  const QStringList drivers = Column(grid, "Driver"), totals = Column(grid, "TotalTime");
  EXPECT_EQ(totals[drivers.indexOf(QStringLiteral("Fay"))], "50");
  EXPECT_EQ(totals[drivers.indexOf(QStringLiteral("Eve"))], "1:17:30");
  delete window_;
  window_ = nullptr;
}

}  // namespace
