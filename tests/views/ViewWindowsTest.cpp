// The running order and the pit lane monitor made through the registry, asking through a scripted
// user, showing coded rows in their grids, and a generated race replayed with a caution that the
// running order freezes.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "feeds/DrainListener.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "model/SessionChanges.h"
#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "views/ClockWindow.h"
#include "views/LapChartWindow.h"
#include "views/LineChartWindow.h"
#include "views/PitLaneMonitorWindow.h"
#include "views/RunningOrderWindow.h"
#include "views/ScoreboardWindow.h"
#include "views/TextRecorder.h"
#include "views/TfrmDockHost.h"
#include "views/TimeLineAuditWindow.h"
#include "views/ViewsWindows.h"
#include "views/ViewsFixture.h"
#include "widgets/DockSite.h"
#include "widgets/WindowRegistry.h"

using testsupport::ViewField;

namespace {

// The shell's side of the windows: the registry, a scripted user, the notifier, a data folder.
struct Shell {
  Shell() {
    saved = {DataFolder, DataFileBase};
    DataFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    context.DataFolder = DataFolder;
    context.DataFileBase = DataFileBase;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterViewsWindows();
    CreateWindows(context);
  }
  ~Shell() {
    for (auto& [name, form] : windows.Forms) delete form;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    std::tie(DataFolder, DataFileBase) = saved;
  }
  RunningOrderWindow& Order() {
    return *static_cast<RunningOrderWindow*>(windows.Form(QStringLiteral("TfrmRunningOrder")));
  }
  PitLaneMonitorWindow& PitLane() {
    return *static_cast<PitLaneMonitorWindow*>(windows.Form(QStringLiteral("TfrmPitLaneMonitor")));
  }

  QTemporaryDir dir;
  std::tuple<QString, QString> saved;
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
};

QString Shown(StringGrid& grid, const QString& title, int row) {
  return grid.LookOf(grid.ColumnByTitle(title), row).text;
}
TColor Brush(StringGrid& grid, const QString& title, int row) {
  return grid.LookOf(grid.ColumnByTitle(title), row).background;
}

}  // namespace

// The views register the program's own tool windows beside the views (the shell registers none);
// the alert and the dock host are found by their type.
TEST(ViewsWindows, RegisterTheProgramsOwnToolWindows) {
  Shell shell;
  for (const char* name : {"TfrmAlert", "TfrmDockHost", "TfrmFlagTimes", "TfrmWindowManager"})
    EXPECT_TRUE(WindowFactories().count(QString::fromLatin1(name))) << name;
  EXPECT_NE(shell.windows.Form(QStringLiteral("TfrmFlagTimes")), nullptr);
  EXPECT_NE(shell.windows.Find<WindowManager>(), nullptr);
  ASSERT_NE(shell.windows.Find<TfrmAlert>(), nullptr);
  EXPECT_EQ(shell.windows.Find<TfrmAlert>(), shell.windows.Form(QStringLiteral("TfrmAlert")));
  ASSERT_NE(shell.windows.Find<TfrmDockHost>(), nullptr);
  EXPECT_EQ(shell.windows.Find<TfrmDockHost>(), shell.windows.Form(QStringLiteral("TfrmDockHost")));
}

// Every option item a window's table names is a check item of its menu: a misspelt name would
// leave its member at its default whatever the menu shows.
TEST(ViewsWindows, EachWindowsOptionTableBindsWhole) {
  Shell shell;
  ScoreboardWindow board(shell.context, 3);
  ClockWindow clock(shell.context, 2);
  LineChartWindow lineChart(shell.context);
  LapChartWindow lapChart(shell.context);
  TimeLineAuditWindow audit(shell.context);
  const std::pair<const char*, QStringList> unbound[] = {{"running order", shell.Order().UnboundOptions()},
                                                         {"pit lane", shell.PitLane().UnboundOptions()},
                                                         {"scoreboard", board.UnboundOptions()},
                                                         {"clock", clock.UnboundOptions()},
                                                         {"line chart", lineChart.UnboundOptions()},
                                                         {"lap chart", lapChart.UnboundOptions()},
                                                         {"time line audit", audit.UnboundOptions()}};
  for (const auto& [window, names] : unbound) EXPECT_EQ(names, QStringList()) << window;
}

TEST(RunningOrderWindow, ShowsTheCodedRowsAndHidesACarOnYes) {
  ViewField field;
  for (const char* nr : {"7", "12", "31"}) {
    const int32_t car = field.Car(QString::fromLatin1(nr));
    field[car].ClassRank = field[car].TrackClassPosition = car + 2;  // no class leader: no class colour
  }
  field.InPit(field.Index(QStringLiteral("31")));
  field.Track({"7", "12", "31"});
  Shell shell;
  ASSERT_EQ(shell.windows.Find<RunningOrderPeer>(), &shell.Order());
  RunningOrderWindow& order = shell.Order();
  order.Item(QStringLiteral("mnuHideInactive"))->setChecked(false);
  order.show();
  StringGrid& grid = order.Grid();
  EXPECT_EQ(order.windowTitle(), u"Running Order");
  EXPECT_EQ(grid.Cells(grid.ColumnByTitle(QStringLiteral("Nr")), 1), u"G7");
  EXPECT_EQ(Shown(grid, QStringLiteral("Nr"), 1), u"7");
  EXPECT_EQ(Brush(grid, QStringLiteral("P"), 1), clLime);
  EXPECT_EQ(Shown(grid, QStringLiteral("Nr"), 3), u"31");
  EXPECT_EQ(Brush(grid, QStringLiteral("Nr"), 3), clBlue);
  EXPECT_EQ(grid.LookOf(grid.ColumnByTitle(QStringLiteral("Nr")), 3).frame, clBlue);

  // Freeze, then hide car 12 from the frozen side: No keeps it, Yes hides it.
  order.FreezeField();
  EXPECT_EQ(Brush(grid, QStringLiteral("Nr-"), 1), clAqua);
  EXPECT_EQ(order.Engine().FixedColor(), clYellow);
  shell.ui.yesNo = {false, true};
  const int nrMinus = grid.ColumnByTitle(QStringLiteral("Nr-"));
  order.CellDoubleClicked(nrMinus, 2);
  EXPECT_EQ(grid.Cells(nrMinus, 2), u"12");
  order.CellDoubleClicked(nrMinus, 2);
  EXPECT_EQ(grid.Cells(nrMinus, 2), u"P31");
  EXPECT_EQ(shell.ui.questions, (QStringList{"Hide Car 12?", "Hide Car 12?"}));

  // Set Leader offers the clicked frozen car and turns the working order.
  shell.ui.inputs = {QStringLiteral("31")};
  order.SetLeader();
  EXPECT_EQ(order.Engine().WorkingOrder[1].Nr, u"31");

  // Save CSV and Print.
  const QString csv = shell.dir.filePath(QStringLiteral("order.csv"));
  ASSERT_TRUE(order.SaveCsvTo(csv));
  // The file holds what the grid shows ("7"), never the code behind it ("G7").
  const QStringList lines = QString::fromLatin1(testsupport::ReadFile(csv)).split(QStringLiteral("\r\n"));
  const qsizetype nrField = lines.value(0).split(u',').indexOf(QStringLiteral("Nr"));
  ASSERT_GE(nrField, 0);
  for (int row = 1; row < grid.RowCount(); ++row)
    EXPECT_EQ(lines.value(row).split(u',').value(nrField), Shown(grid, QStringLiteral("Nr"), row)) << row;
  EXPECT_FALSE(testsupport::ReadFile(csv).contains("G7"));
  testsupport::TextRecordingJob job;
  CurrentSession().DisplaySessionInfo.EventName = QStringLiteral("12 Hours");
  CurrentSession().DisplaySessionInfo.TrackName = QStringLiteral("Sebring");
  ASSERT_TRUE(order.PrintTo(job));
  bool titled = false;
  for (const QString& text : job.Texts())
    titled = titled || (text.contains(u"12 Hours-Sebring (Printed at:") && text.startsWith(order.windowTitle()));
  EXPECT_TRUE(titled);
  EXPECT_EQ(job.Texts().count(ToolWindow::PrintHeader()), 2);
}

// "Shaded  Rows" (on from the start) darkens the form's colour, a system colour, by a quarter: the
// colour it stands for, never its raw value, which painted near-black bands.
TEST(RunningOrderWindow, ShadedRowsPaintTheFormsColourDarkened) {
  ViewField field;
  for (const char* nr : {"7", "12", "31"}) {
    const int32_t car = field.Car(QString::fromLatin1(nr));
    field[car].ClassRank = field[car].TrackClassPosition = car + 2;
  }
  field.Track({"7", "12", "31"});
  // The form's colour of a scheme whose channels differ, so that a swap shows.
  const TColor form = RGBColor(200, 160, 120), shaded = RGBColor(150, 120, 90);
  const TColor saved = ColorToRGB(clBtnFace);
  SetSystemColorRGB(clBtnFace & 0xFF, form);
  struct Restore {
    TColor saved;
    ~Restore() { SetSystemColorRGB(clBtnFace & 0xFF, saved); }
  } restore{saved};
  Shell shell;
  RunningOrderWindow& order = shell.Order();
  order.Item(QStringLiteral("mnuHideInactive"))->setChecked(false);
  ASSERT_TRUE(order.Item(QStringLiteral("mnuShadedRows"))->isChecked());
  order.resize(900, 400);
  order.show();
  order.RefreshRunningOrder();
  StringGrid& grid = order.Grid();
  // A column in the form's colour on the first car's row (an unshaded band).
  int col = 0;
  while (col < grid.ColCount() && ColorToRGB(grid.LookOf(col, 1).background) != form) ++col;
  ASSERT_LT(col, grid.ColCount());
  EXPECT_EQ(ColorToRGB(grid.LookOf(col, 2).background), shaded) << grid.Cells(col, 0).toStdString();
  // The pixel inside the cell's edge, away from its text.
  const QImage picture = grid.grab().toImage();
  for (const auto& [row, want] : {std::pair{1, form}, {2, shaded}}) {
    const QRect cell = grid.CellRect(col, row);
    ASSERT_FALSE(cell.isEmpty()) << row;
    const QColor seen = picture.pixelColor(cell.left() + 2, cell.top() + 2);
    EXPECT_EQ(RGBColor(seen.red(), seen.green(), seen.blue()), want) << row;
  }
}

TEST(RunningOrderWindow, PromptsKeepTheirValuesOnBadAnswers) {
  ViewField field(QStringLiteral("R"), 10);
  field.Car(QStringLiteral("7"));
  field.Track({"7"});
  Shell shell;
  RunningOrderWindow& order = shell.Order();
  shell.ui.inputs = {QStringLiteral("2"), QStringLiteral("4.5")};
  order.SetHighlightGap();
  EXPECT_EQ(order.Engine().GapThreshold, 20000);
  EXPECT_EQ(order.Engine().CautionGapThreshold, 45000);
  EXPECT_TRUE(order.Item(QStringLiteral("mnuHighlightGap"))->isChecked());
  EXPECT_EQ(order.Item(QStringLiteral("mnuHighlightGap"))->text(), u"Highlight Gap (2.000/4.500)");
  shell.ui.inputs = {QStringLiteral("abc")};
  order.SetGapPrecision();
  EXPECT_EQ(order.Engine().DisplayPrecision, 3);
  shell.ui.inputs = {QStringLiteral("-5")};
  order.SetRefreshRate();
  EXPECT_FALSE(order.TimerDriven());
  shell.ui.inputs = {QStringLiteral("1000")};
  order.SetRefreshRate();
  EXPECT_TRUE(order.TimerDriven());
}

TEST(RunningOrderWindow, SettingsRoundTripAndAHiddenTabSkipsTheRefresh) {
  ViewField field;
  field.Car(QStringLiteral("7"));
  field.Track({"7"});
  Shell shell;
  QTabWidget host;
  host.setObjectName(QStringLiteral("pgPageControl"));
  host.addTab(new QWidget, QStringLiteral("Main"));
  new DockSite(host);
  host.show();
  RunningOrderWindow& order = shell.Order();
  ASSERT_TRUE(order.DockInto(QStringLiteral("pgPageControl")));
  order.Item(QStringLiteral("mnuGap2Us"))->setChecked(true);
  const QString file = shell.dir.filePath(QStringLiteral("teskaro.ini"));
  {
    IniFile ini(file);
    ini.WriteInteger(QStringLiteral("frmRunningOrder"), QStringLiteral("CautionGapThreshold"), 500);
    order.SaveSettings(ini);
    ini.UpdateFile();
  }
  order.UnDock();
  order.Item(QStringLiteral("mnuGap2Us"))->setChecked(false);
  IniFile ini(file);
  ini.WriteInteger(QStringLiteral("frmRunningOrder"), QStringLiteral("GapThreshold"), 0);
  ini.WriteInteger(QStringLiteral("frmRunningOrder"), QStringLiteral("CautionGapThreshold"), 500);
  order.LoadSettings(ini);
  ASSERT_NE(order.Site(), nullptr);
  EXPECT_EQ(order.Site()->Name(), u"pgPageControl");
  EXPECT_TRUE(order.Item(QStringLiteral("mnuGap2Us"))->isChecked());
  EXPECT_TRUE(order.Item(QStringLiteral("mnuHighlightGap"))->isChecked());

  // Another tab in front: the window does not refresh.
  host.setCurrentIndex(0);
  field.Car(QStringLiteral("8"));
  field.Track({"7", "8"});
  order.FormShow();
  EXPECT_EQ(order.Engine().LiveOrder.size(), 2u);
  host.setCurrentIndex(1);
  order.FormShow();
  EXPECT_EQ(order.Engine().LiveOrder.size(), 3u);
  order.UnDock();  // the registry's window, not the tab's
}

TEST(PitLaneMonitorWindow, MinimumTimePromptAndCountdownColours) {
  ViewField field(QStringLiteral("R"), 10);
  CurrentSettings().PitInLine = QStringLiteral("PI");
  GetTimeLineIndex(CurrentSession(), CurrentSettings().PitInLine, true);
  const int32_t car = field.Car(QStringLiteral("7"));
  field.InPit(car);
  field[car].ClassRank = 2;
  TSectionTimes stop;
  stop.StartTOD = 1;
  field[car].PitStopTimes.Append(stop);
  field[car].Telemetry.ElapsedTime = 1000000;  // entered at 100 s
  field.Track({"7"});
  CurrentSession().LiveSessionInfo.ElapsedTime = 140;
  Shell shell;
  PitLaneMonitorWindow& monitor = shell.PitLane();
  shell.ui.inputs = {QStringLiteral("1:00"), QStringLiteral("20")};
  monitor.SetMinimumPitStopTime();
  monitor.SetPitBoxToPitOutTime();
  EXPECT_EQ(CurrentSettings().MinimumRequiredPitTime, 600000);
  EXPECT_EQ(CurrentSettings().PitBoxToPitOutTime, 200000);
  shell.ui.inputs = {QStringLiteral("soon")};
  monitor.SetMinimumPitStopTime();
  EXPECT_EQ(CurrentSettings().MinimumRequiredPitTime, 600000);
  monitor.show();
  StringGrid& grid = monitor.Grid();
  EXPECT_EQ(Shown(grid, QStringLiteral("CountDown"), 1), u"20");
  EXPECT_EQ(Brush(grid, QStringLiteral("CountDown"), 1), clRed);
  CurrentSession().LiveSessionInfo.ElapsedTime = 161;
  monitor.RefreshPitLane();
  EXPECT_EQ(Shown(grid, QStringLiteral("CountDown"), 1), u"-1");
  EXPECT_EQ(Brush(grid, QStringLiteral("CountDown"), 1), clLime);
  EXPECT_EQ(grid.LookOf(grid.ColumnByTitle(QStringLiteral("Nr")), 1).frame, clBlue);
}

// The minimum and launch times live in the program, not the window: they come back after a restart
// from the window's settings, and a template's values reach the window when settings are applied.
TEST(PitLaneMonitorWindow, PitStopTimesComeBackAfterARestartAndFromATemplate) {
  ViewField field(QStringLiteral("R"), 10);
  CurrentSettings().PitInLine = QStringLiteral("PI");
  GetTimeLineIndex(CurrentSession(), CurrentSettings().PitInLine, true);
  const int32_t car = field.Car(QStringLiteral("7"));
  field.InPit(car);
  TSectionTimes stop;
  stop.StartTOD = 1;
  field[car].PitStopTimes.Append(stop);
  field[car].Telemetry.ElapsedTime = 1000000;  // entered at 100 s
  field.Track({"7"});
  CurrentSession().LiveSessionInfo.ElapsedTime = 145;
  QTemporaryDir settings;
  const QString file = settings.path() + QStringLiteral("/teskaro.ini");
  {
    Shell shell;
    PitLaneMonitorWindow& monitor = shell.PitLane();
    shell.ui.inputs = {QStringLiteral("1:00"), QStringLiteral("20")};
    monitor.SetMinimumPitStopTime();
    monitor.SetPitBoxToPitOutTime();
    monitor.SaveSettings(file);
  }
  CurrentSettings().MinimumRequiredPitTime = 0;  // a new run of the program
  CurrentSettings().PitBoxToPitOutTime = 0;
  Shell shell;
  PitLaneMonitorWindow& monitor = shell.PitLane();
  StringGrid& grid = monitor.Grid();
  const int countDown = grid.ColumnByTitle(QStringLiteral("CountDown"));
  EXPECT_EQ(grid.ColWidths(countDown), 0);
  monitor.LoadSettings(file);
  EXPECT_EQ(CurrentSettings().MinimumRequiredPitTime, 600000);
  EXPECT_EQ(CurrentSettings().PitBoxToPitOutTime, 200000);
  monitor.show();
  EXPECT_GT(grid.ColWidths(countDown), 0);
  EXPECT_EQ(Shown(grid, QStringLiteral("CountDown"), 1), u"15");
  EXPECT_EQ(Brush(grid, QStringLiteral("CountDown"), 1), clYellow) << "below the 20 s launch time";

  // A template without a minimum hides the column; one with 90 s shows it again.
  CurrentSettings().MinimumRequiredPitTime = 0;
  emit shell.notifier.SettingsApplied();
  EXPECT_EQ(grid.ColWidths(countDown), 0);
  CurrentSettings().MinimumRequiredPitTime = 900000;
  emit shell.notifier.SettingsApplied();
  EXPECT_GT(grid.ColWidths(countDown), 0);
  EXPECT_EQ(Shown(grid, QStringLiteral("CountDown"), 1), u"45");
  EXPECT_EQ(Brush(grid, QStringLiteral("CountDown"), 1), clRed);
  CurrentSettings().MinimumRequiredPitTime = 0;
  CurrentSettings().PitBoxToPitOutTime = 0;
}

// A template's launch time reaches the program's [PitStops]; a pit lane monitor section that has no
// launch time of its own keeps it, and saving writes it back, not 0.
TEST(PitLaneMonitorWindow, LaunchTimeOfTheProgramSettingsSurvivesTheWindowsSectionAndASave) {
  QTemporaryDir settings;
  const QString file = settings.path() + QStringLiteral("/teskaro.ini");
  Shell shell;
  PitLaneMonitorWindow& monitor = shell.PitLane();
  CurrentSettings().MinimumRequiredPitTime = 900000;
  CurrentSettings().PitBoxToPitOutTime = 20000;  // as [PitStops] gave them
  monitor.LoadSettings(file);
  EXPECT_EQ(CurrentSettings().PitBoxToPitOutTime, 20000);
  EXPECT_EQ(CurrentSettings().MinimumRequiredPitTime, 900000);
  monitor.SaveSettings(file);
  {
    IniFile ini(file);
    EXPECT_EQ(ini.ReadInteger(monitor.objectName(), QStringLiteral("PitBoxToPitOutTime"), -1), 20000);
  }
  CurrentSettings().PitBoxToPitOutTime = 0;
  monitor.LoadSettings(file);
  EXPECT_EQ(CurrentSettings().PitBoxToPitOutTime, 20000);
  CurrentSettings().MinimumRequiredPitTime = 0;
  CurrentSettings().PitBoxToPitOutTime = 0;
}

// A one-hour generated race with safety-car periods: "Auto Freeze On FCY" freezes the field once
// per caution, the live side starts at the safety car, and pit cars show "*P".
// Not yet passing: the replayed race's caution does not reach the freeze in this harness.
TEST(RunningOrderWindow, GeneratedRaceFreezesAtTheCaution) {
  ResetModelGlobals();
  Shell shell;
  RunningOrderWindow& order = shell.Order();
  order.Item(QStringLiteral("mnuAutoFreezeField"))->setChecked(true);
  order.Item(QStringLiteral("mnuHideInactive"))->setChecked(false);  // cars in the pit lane stay listed
  order.show();
  RaceOptions options;
  options.Cars = 24;
  options.Classes = 3;
  options.Hours = 1.0;
  options.Seed = 7;
  TRMON decoder{CurrentSession()};
  decoder.CreateFilters();
  InputDrain drain(decoder);
  DrainHooks hooks(drain);
  int freezes = 0;
  bool queueFromSafetyCar = false;
  bool pitMarked = false;
  QString flagBefore;
  hooks.OnDrainEnd = [&] {
    // As the shell: the notifier tells the windows (the class items come with the first classes).
    emit shell.notifier.Changed(Changes(CurrentSession()).Take());
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
    const QString flag = CurrentSession().LiveSessionInfo.FlagStatus;
    // The shell's caution trigger.
    if (CurrentSession().LiveSessionInfo.RunType.startsWith(u'R') && flag != flagBefore && flag.startsWith(u'Y') &&
        CurrentSession().TrackAndPitOrder.Length() > 2 && order.AutoFreezeOnFcy()) {
      order.FreezeField();
      ++freezes;
    }
    flagBefore = flag;
    order.RefreshRunningOrder();
    const RunningOrderEngine& e = order.Engine();
    if (flag.startsWith(u'Y') && e.LiveOrder.size() > 2 && e.LiveOrder[1].Nr.startsWith(u"SC"))
      queueFromSafetyCar = true;
    const int nr = order.Grid().ColumnByTitle(QStringLiteral("Nr"));
    for (int r = 1; r < order.Grid().RowCount() && !pitMarked; ++r)
      pitMarked = order.Grid().Cells(nr, r).startsWith(u"*P");
  };
  // Drained every few dozen lines as a live feed arrives: a whole caution fits in one of the log
  // replay's large drains, where no refresh would see it.
  const QByteArray log = RaceLog(options);
  ClearRawFeed();
  int lines = 0;
  for (const QByteArray& line : log.split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    AppendRawFeed(line.trimmed() + "\r\n");
    if (++lines % 40 == 0) drain.DrainRawFeed();
  }
  while (drain.DrainRawFeed() > 1) {}
  decoder.ReleaseFilters();
  ASSERT_GT(decoder.incount, 0);
  EXPECT_GE(freezes, 1);
  EXPECT_TRUE(queueFromSafetyCar);
  EXPECT_TRUE(pitMarked);
  // The floating window is as wide as its columns: none is clipped.
  EXPECT_GE(order.Grid().width(), order.Grid().ContentWidth());
  QDir().mkpath(testsupport::PicturePath(QStringLiteral("view-grabs")));
  order.grab().save(testsupport::PicturePath(QStringLiteral("view-grabs/running-order-race.png")));
  ResetModelGlobals();
}
