// The pit stop analysis window made through the registry: what its grid shows of a small race, the
// commands of its menu through a scripted user, and the stops of the Sebring capture against the
// feed's own pit-lane crossings.

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QPrinter>
#include <QTest>
#include <gtest/gtest.h>

#include "common/ServiceStandIns.h"
#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonDecoder.h"
#include "model/FieldBuilder.h"
#include "model/Session.h"
#include "model/GridSettings.h"
#include "pits/PitsFixture.h"
#include "pits/TfrmPitStopAnalysis.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "widgets/DataGrid.h"
#include "widgets/GridPrinting.h"
#include "widgets/WindowRegistry.h"

namespace {

struct Shell : testsupport::PitsShell {
  TfrmPitStopAnalysis& Analysis() { return Form<TfrmPitStopAnalysis>("TfrmPitStopAnalysis"); }
};

// Two cars at time scale 10, laps of 100 + k seconds; the in-lap section 1 of 30 s and the out-lap
// section 2 of 40 s.
struct Race : testsupport::FieldBuilder {
  Race() {
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.TrackLength = 2.0;
    CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
    CurrentSession().TrackData.LapEndLine = QStringLiteral("SF");
    CurrentSession().TrackData.InLapSectionIndex = 1;
    CurrentSession().TrackData.OutLapSectionIndex = 2;
    CurrentSession().PitInLineIndex = 2;
    CurrentSession().PitOutLineIndex = 1;
    ShareSession();
  }
  static int64_t S(double seconds) { return int64_t(seconds * 10000); }
  int32_t Car(const QString& number, int32_t laps) {
    const int32_t a = Add(number, laps, S(101.0 * laps));
    for (int32_t k = 0; k <= laps; ++k) {
      TLapTimes& lap = Lap(a, k);
      lap.LapTime = S(100 + k);
      lap.ElapsedTime = S(101.0 * k);
      lap.TrackStatus = QStringLiteral("G");
      lap.SectionTimes.SetLength(3);
      lap.SectionTimes[1].SectionTime = int32_t(S(30));
      lap.SectionTimes[2].SectionTime = int32_t(S(40));
    }
    return a;
  }
  void Stop(int32_t a, int32_t lap, double pitSeconds, const QString& flag = QStringLiteral("G")) {
    TSectionTimes stop;
    stop.Lap = lap;
    stop.SectionTime = int32_t(S(pitSeconds));
    stop.ElapsedTime = int32_t(S(101.0 * lap + pitSeconds));
    stop.TrackStatus = flag;
    (*this)[a].PitStopTimes.Append(stop);
  }
};

QString Shown(const DataGrid& grid, const QString& field, int record) {
  return grid.LookOf(record, grid.ColumnOfField(field)).text;
}

int RecordOf(const DataGrid& grid, const QString& car, int lap) {
  for (int r = 0; r < grid.RecordCount(); ++r)
    if (Shown(grid, "Car", r) == car && Shown(grid, "Lap", r) == QString::number(lap)) return r;
  return -1;
}

}  // namespace

TEST(PitStopAnalysisWindow, ShowsTheStopsAndServesItsMenu) {
  Race race;
  const int32_t a = race.Car(QStringLiteral("7"), 12);
  race.Stop(a, 3, 80);
  race.Stop(a, 9, 45, QStringLiteral("Y"));
  const int32_t b = race.Car(QStringLiteral("8"), 12);
  race.Stop(b, 5, 60);
  Shell shell;
  shell.context.SettingsFile = shell.context.DataFileBase + QStringLiteral(".ini");
  {
    IniFile ini(shell.context.SettingsFile);
    ini.WriteInteger("PitStops", "MinimumRequiredTime", 600000);  // 60 s at scale 10
    ini.WriteInteger("PitStops", "PitBoxToPitOutTime", 200000);   // 20 s
    ini.UpdateFile();
  }
  TfrmPitStopAnalysis& window = shell.Analysis();
  EXPECT_EQ(window.windowTitle(), "SF2 - Pit Stop Analysis");
  EXPECT_EQ(window.ppmMenu->actions().size() - 3, 28);  // 28 items and three separators
  window.Item("mnuShowAll")->setChecked(true);
  window.resize(1400, 400);
  window.show();
  window.FormShow();
  const DataGrid& grid = *window.dbgResults;
  ASSERT_EQ(grid.RecordCount(), 3);
  EXPECT_EQ(window.windowTitle(), "Pit Stops ");
  // In order of the stops' session times; times in seconds with three digits, the flag coloured.
  EXPECT_EQ(Shown(grid, "Car", 0) + Shown(grid, "Car", 1) + Shown(grid, "Car", 2), "787");
  const int seven3 = RecordOf(grid, "7", 3);
  EXPECT_EQ(Shown(grid, "PitLane", seven3), "80.000");
  EXPECT_EQ(Shown(grid, "BaseLap", seven3), "102.000");
  EXPECT_EQ(Shown(grid, "TimeLost", seven3), "48.000");
  EXPECT_EQ(Shown(grid, "ElapsedTime", seven3), "6:23.000");
  EXPECT_EQ(grid.LookOf(seven3, grid.ColumnOfField("Flag")).background, clLime);
  EXPECT_EQ(grid.LookOf(RecordOf(grid, "7", 9), grid.ColumnOfField("Flag")).background, clYellow);
  // 45 s in the pit lane: short of the 60 s minimum, not of the 40 s without the launch: yellow.
  EXPECT_EQ(grid.LookOf(RecordOf(grid, "7", 9), grid.ColumnOfField("PitLane")).background, clYellow);
  EXPECT_NE(grid.LookOf(seven3, grid.ColumnOfField("PitLane")).background, clYellow);
  // Default columns: Engine and the pit laps shown, narrow rank columns.
  EXPECT_GT(grid.ColumnWidth(grid.ColumnOfField("Pit+1")), 0);
  EXPECT_LT(grid.ColumnWidth(grid.ColumnOfField("Lap")), grid.ColumnWidth(grid.ColumnOfField("Driver")));

  // Title clicks: TimeLost, then descending.
  window.SelectIndex(grid.ColumnOfField("TimeLost"));
  window.SelectIndex(grid.ColumnOfField("TimeLost"));
  EXPECT_EQ(Shown(grid, "TimeLost", 0), "48.000");
  EXPECT_EQ(Shown(grid, "Car", 2), "7");
  EXPECT_EQ(Shown(grid, "Lap", 2), "9");

  // Set Base Laptime on the current row; a bad answer says so and changes nothing.
  window.dbgResults->SetCurrentRecord(0);
  shell.ui.inputs = {QStringLiteral("1:45.5")};
  window.SetBaseLaptime();
  EXPECT_EQ(Shown(grid, "BaseLap", window.dbgResults->CurrentRecord()), "105.500");
  EXPECT_TRUE(shell.ui.questions.contains("Set base laptime: Lap 3")) << shell.ui.questions.join('|').toStdString();
  shell.ui.inputs = {QStringLiteral("soon")};
  window.SetBaseLaptime();
  EXPECT_EQ(shell.ui.messages, QStringList{"invalid laptime"});

  // Hide Column by right click and menu; "Show Post Pit Laptimes" off hides the Pit+ columns.
  window.setActiveCol(grid.ColumnOfField("Engine"), Qt::RightButton);
  window.HideColumn();
  EXPECT_EQ(grid.ColumnWidth(grid.ColumnOfField("Engine")), 0);
  window.Item("mnuShowPostPitLaptimes")->trigger();
  EXPECT_EQ(grid.ColumnWidth(grid.ColumnOfField("Pit+1")), 0);
  EXPECT_GT(grid.ColumnWidth(grid.ColumnOfField("Pit-1")), 0);

  // A custom filter the engine refuses is shown; the rows stay.
  shell.ui.inputs = {QStringLiteral("TimeLost>")};
  window.Item("mnuCustomFilter")->trigger();
  EXPECT_EQ(shell.ui.messages.size(), 2);
  EXPECT_TRUE(shell.ui.messages.back().startsWith("Custom Filter: ")) << shell.ui.messages.back().toStdString();
  EXPECT_EQ(window.dbgResults->RecordCount(), 3);
  window.Item("mnuCustomFilter")->trigger();  // off: no question
  shell.ui.inputs = {QStringLiteral("PitLane<70")};
  window.Item("mnuCustomFilter")->trigger();
  EXPECT_EQ(window.dbgResults->RecordCount(), 2);
  EXPECT_EQ(shell.ui.messages.size(), 2);

  // A double click opens the row's time card.
  QStringList cards;
  testsupport::TimeCardsOf(shell.windows).Open = [&cards](const QString& car) -> ToolWindow* {
    cards << car;
    return nullptr;
  };
  window.dbgResults->SetCurrentRecord(0);
  window.OpenTimeCard();
  EXPECT_EQ(cards, QStringList{Shown(grid, "Car", 0)});

  // Save CSV writes the table; the print has its title and the rows.
  const QString csv = shell.dir.filePath("stops.csv");
  ASSERT_TRUE(window.SaveCsvTo(csv));
  EXPECT_EQ(testsupport::ReadFile(csv), window.Analysis().Csv());
  ImagePagesJob job(QSize(2480, 3508), 300);
  EXPECT_TRUE(window.PrintTo(job));
  job.End();
  ASSERT_EQ(job.Pages().size(), 1u);
  QDir().mkpath(testsupport::PicturePath(QStringLiteral("view-grabs")));
  window.grab().save(testsupport::PicturePath(QStringLiteral("view-grabs/pit-stop-analysis.png")));
  job.Pages().front().save(testsupport::PicturePath(QStringLiteral("view-grabs/pit-stop-analysis-print.png")));

  // The user's way to Hide Column: a left press leaves the item grey, a right press on Driver
  // enables it and the item hides that column.
  const int driver = grid.ColumnOfField("Driver");
  const QPoint at(grid.columnViewportPosition(driver) + 4, grid.rowViewportPosition(0) + 4);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
  EXPECT_FALSE(window.Item("mnuHideColumn")->isEnabled());
  QTest::mousePress(grid.viewport(), Qt::RightButton, {}, at);
  QTest::mouseRelease(grid.viewport(), Qt::RightButton, {}, at);
  EXPECT_EQ(window.ActiveColumn(), driver);
  ASSERT_TRUE(window.Item("mnuHideColumn")->isEnabled());
  window.Item("mnuHideColumn")->trigger();
  EXPECT_EQ(grid.ColumnWidth(driver), 0);
}

// "frmPitStopAnalysis/<cars>" of --export-view: no followed car lists nothing; a part lists its cars
// or, with "all", every car.
TEST(PitStopAnalysisWindow, AViewNameListsItsCarsOrAll) {
  Race race;
  race.Stop(race.Car(QStringLiteral("7"), 8), 3, 80);
  race.Stop(race.Car(QStringLiteral("8"), 8), 5, 60);
  const int32_t c = race.Car(QStringLiteral("9"), 8);
  race.Stop(c, 2, 70);
  race.Stop(c, 6, 75);
  Shell shell;
  TfrmPitStopAnalysis& window = shell.Analysis();
  window.FormShow();
  EXPECT_EQ(window.dbgResults->RecordCount(), 0);
  const auto cars = [&window] {
    QStringList shown;
    for (int r = 0; r < window.dbgResults->RecordCount(); ++r) shown << Shown(*window.dbgResults, "Car", r);
    return shown.join(u',');
  };
  struct Case {
    const char* name;
    const char* cars;
  };
  const Case cases[] = {
      {"frmPitStopAnalysis/7, 9", "9,7,9"}, {"frmPitStopAnalysis/8", "8"}, {"frmPitStopAnalysis/ALL", "9,7,8,9"}};
  for (const Case& k : cases) {
    EXPECT_EQ(OpenView(shell.context, QString::fromLatin1(k.name)), &window) << k.name;
    EXPECT_EQ(cars(), k.cars) << k.name;
  }
  EXPECT_TRUE(window.Item("mnuShowAll")->isChecked());
  EXPECT_FALSE(window.ShowPart(QStringLiteral(" ")));
  EXPECT_EQ(CurrentSession().LiveCompetitors[c].Selected, false) << "the selection is left alone";
}

TEST(PitStopAnalysisWindow, EmptyStopsGoAndSettingsComeBack) {
  Race race;
  const int32_t a = race.Car(QStringLiteral("7"), 12);
  race.Stop(a, 3, 80);
  race.Stop(a, 6, 0);
  Shell shell;
  shell.context.SettingsFile = shell.context.DataFileBase + QStringLiteral(".ini");
  TfrmPitStopAnalysis& window = shell.Analysis();
  window.Item("mnuShowAll")->setChecked(true);
  window.show();
  window.FormShow();
  ASSERT_EQ(window.dbgResults->RecordCount(), 2);
  window.DeleteEmptyPitStops();
  EXPECT_EQ(window.dbgResults->RecordCount(), 1);
  EXPECT_EQ(race[a].PitStopTimes.Length(), 1);

  // Its options and filter come back from its section.
  window.Item("mnuTimelostvsLeader")->setChecked(true);
  window.Analysis().options.customFilter = QStringLiteral("Lap>2");
  window.SaveSettings(shell.context.SettingsFile);
  Shell again;
  TfrmPitStopAnalysis& restored = again.Analysis();
  restored.LoadSettings(shell.context.SettingsFile);
  EXPECT_TRUE(restored.MenuOptions().TimeLostVsLeader);
  EXPECT_TRUE(restored.MenuOptions().ShowAll);
  EXPECT_EQ(restored.Analysis().options.customFilter, "Lap>2");
}

// The capture's stops against its own pit entry and exit crossings: car 92 entered the pit lane at
// 08:13:03.820, 08:30:05.901 and 08:46:03.039 and left it at 08:17:18.616, 08:33:08.150 and
// 08:50:02.476.
TEST(PitStopAnalysisWindow, SebringStopsMatchTheFeedsCrossings) {
  testsupport::FieldBuilder field(QStringLiteral("P"));
  ScopedDecimalSeparator dot{u'.'};
  TRMON decoder{CurrentSession()};
  decoder.CreateFilters();
  InputDrain drain(decoder);
  const LogReplayStats stats = ReplayRawLog(
      testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4_run32.txt"))),
      decoder, drain);
  decoder.ReleaseFilters();
  ASSERT_GT(stats.Packets, 0);
  PitStopAnalysis analysis{CurrentSession()};
  analysis.options.showAll = true;
  analysis.RefreshPitStops();
  ASSERT_TRUE(analysis.HasTable());
  EXPECT_TRUE(analysis.FailedCars().isEmpty()) << analysis.FailedCars().join('|').toStdString();
  std::vector<double> pitLane;
  SqliteStatement st(analysis.Table()->Database(), QStringLiteral("SELECT PitLane FROM ") +
                                                       analysis.Table()->QualifiedName() +
                                                       QStringLiteral(" WHERE Car='92' ORDER BY ElapsedTime"));
  while (st.Step()) pitLane.push_back(st.Double(0));
  const std::vector<double> feed = {254.796, 182.249, 239.437};
  ASSERT_GE(pitLane.size(), feed.size());
  for (size_t k = 0; k < feed.size(); ++k) EXPECT_NEAR(pitLane[k], feed[k], 0.0015) << k;
  EXPECT_GT(analysis.Table()->RecordCount(), 20);
}
