/*
 * Checks how option values move between settings or template files, the program-wide settings and
 * session objects, and the window's menus and grids. Tests with a window write an ini file, drive
 * a menu item or window method with dialog answers queued beforehand, then read the globals back
 * or reopen the file. The settings and session globals outlive a window, so tests that change them
 * without a fixture reset them on entry and on exit. Windows registered by a test are owned by
 * that test, and the lists holding their raw pointers are emptied before those windows are
 * destroyed.
 */
#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

#include "grids/cells/GridOptions.h"
#include "feeds/MainOptions.h"
#include "model/DisplayOptions.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "model/TemplateModelKeys.h"
#include "platform/IniFile.h"
#include "shell/SettingsKeys.h"
#include "shell/ShellTestSupport.h"
#include "shell/StartupSettings.h"
#include "trackmap/core/MapCommands.h"
#include "utils/Colours.h"
#include "widgets/StringGrid.h"

using shelltest::MainFixture;

namespace {

// Used both for a fixture's first window and for windows a test builds by hand afterwards, so that
// a restart sees the same command line.
const QStringList kOffline = {QStringLiteral("teskaro"), QStringLiteral("-offline")};

// A file that cannot be opened gives the same empty array as an empty file, so a caller comparing
// two results must first check that one is not empty. The file is opened without text translation,
// which keeps line endings as they are on disk.
QByteArray ReadBytes(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A tool window that keeps one value in its section and counts its loads.
class FakeWindow : public ToolWindow {
 public:
  // The value to be saved is fixed here and kept apart from what a load returns, so a load can
  // never change what the next save writes.
  explicit FakeWindow(const QString& name, QString value = {}) : ToolWindow(name), value_(std::move(value)) {}
  // The section name is asked for at each call and not kept from the constructor: the tests build
  // scoreboards named TfrmScoreboard and find their values under TimingWindow_0. The count goes up
  // before the throw, so a failing load still counts, and loaded then keeps its previous text.
  void LoadSettings(IniFile& ini) override {
    ++loads;
    if (fail) throw std::runtime_error("damaged section");
    loaded = ini.ReadString(FormName(), QStringLiteral("Value"));
  }
  void SaveSettings(IniFile& ini) override { ini.WriteString(FormName(), QStringLiteral("Value"), value_); }
  int loads = 0;
  bool fail = false;
  QString loaded;

 private:
  QString value_;
};

// A fake window that also notes the order of the loads.
class LoggedWindow : public FakeWindow {
 public:
  // The value to save is derived from the name, so TfrmSample saves "TfrmSample saved", which
  // cannot be mistaken for text read from a file. The log is held by reference and shared by
  // several windows, so it must be declared before them and outlive them.
  LoggedWindow(const QString& name, QStringList& log) : FakeWindow(name, name + QStringLiteral(" saved")), log_(log) {}
  // The name is noted before the base class reads, so the log shows the order of attempts even if
  // a load throws.
  void LoadSettings(IniFile& ini) override {
    log_ << FormName();
    FakeWindow::LoadSettings(ini);
  }

 private:
  QStringList& log_;
};

}  // namespace

// Each number set here is too small to be used. Fuel capacity 2 does not go to a nearest limit but
// back to 18.5, the value a first start has, while speed 0 becomes 1.0, shading 0 becomes 1 row
// and map width 10 becomes the panel's minimum.
TEST(SettingsKeys, ValuesComeIntoRange) {
  ResetModelGlobals();
  // Playback speed and map width live in this separate record and the other values in the current
  // settings, so one call to NormalizeSettings has to correct both places.
  MainSettingsValues v;
  CurrentSettings().FuelCapacity = 2;
  v.PlaybackSpeed = 0;
  CurrentSettings().RowsToShade = 0;
  v.MapWidth = 10;
  // Blanks and commas both separate car numbers, in runs of any mixture, and empty entries at the
  // start, middle and end are dropped, which leaves 7,12,3 in the order typed.
  CurrentSettings().MainOptions.TeamCars = QStringLiteral(" 7 12,, 3 ,");
  NormalizeSettings(v);
  EXPECT_EQ(CurrentSettings().FuelCapacity, 18.5);
  EXPECT_EQ(v.PlaybackSpeed, 1.0);
  EXPECT_EQ(CurrentSettings().RowsToShade, 1);
  EXPECT_EQ(v.MapWidth, kMapPanelMinWidth);
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, "7,12,3");
  ResetModelGlobals();
}

// A key the file lacks takes the program's start value, kept typed beside the key, whatever the
// setting holds now.
TEST(SettingsKeys, AMissingKeyTakesTheStartValue) {
  ResetModelGlobals();
  QTemporaryDir dir;
  // Nothing is ever written to this file, so every key is missing and every value read has to come
  // from the key table's own start value.
  const IniFile ini(dir.path() + QStringLiteral("/empty.ini"));
  // The settings below are first moved away from their start values. A reader that simply left a
  // setting alone when its key was missing would otherwise pass unnoticed.
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("99");
  CurrentSettings().ResultsDigits = 7;
  CurrentSettings().FuelFlowRate = 0.25;
  // Negating the start value keeps this different from it, whichever way the program's default is
  // set.
  CurrentSettings().TeamBoldFont = !ProgramSettings{}.TeamBoldFont;
  CurrentSession().LiveSessionInfo.WarnThresholdLaps = 5;
  CurrentSession().LiveSessionInfo.AlertThresholdLaps = 0;
  MainSettingsValues v;
  for (const SettingsKey& key : MainSettingsKeys(v))
    if (key.Default == kStartValue) {
      // Start has one more alternative in front than Value, so matching types sit one index apart:
      // a Value at index 0 needs a Start at index 1. A row whose Start has index 0, or holds
      // another type, fails here under its section and key name.
      EXPECT_EQ(key.Start.index(), key.Value.index() + 1) << key.Section << '/' << key.Key;
    }
  ReadSettingsKeys(ini, kReadInit, v);
  // Comparing with a freshly built object instead of literals lets these checks follow a change of
  // the program's defaults. The pit thresholds are compared with literals, because they are not
  // part of this object.
  const ProgramSettings start;
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, start.MainOptions.TeamCars);
  EXPECT_EQ(CurrentSettings().ResultsDigits, start.ResultsDigits);
  EXPECT_EQ(CurrentSettings().FuelFlowRate, start.FuelFlowRate);
  EXPECT_EQ(CurrentSettings().TeamBoldFont, start.TeamBoldFont);
  // The pit thresholds live in the session's record, whose fresh values headless starts from.
  EXPECT_EQ(CurrentSession().LiveSessionInfo.WarnThresholdLaps, 32);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.AlertThresholdLaps, 34);
  ResetModelGlobals();
}

// The window reads and writes the pit thresholds in the live session's record itself.
TEST(SettingsKeys, PitThresholdsReadAndWriteTheLiveSession) {
  ResetModelGlobals();
  QTemporaryDir dir;
  IniFile ini(dir.path() + QStringLiteral("/t.ini"));
  // The key spelling has to match the key table letter for letter. If it were changed only here,
  // the reader would find no such key and give the start values 32 and 34 instead of 21 and 27.
  ini.WriteInteger(QStringLiteral("PitStops"), QStringLiteral("WarningTheshold"), 21);
  ini.WriteInteger(QStringLiteral("PitStops"), QStringLiteral("AlertTheshold"), 27);
  MainSettingsValues v;
  ReadSettingsKeys(ini, kReadTemplate, v);  // not the window's own template: left alone
  EXPECT_EQ(CurrentSession().LiveSessionInfo.WarnThresholdLaps, 32);
  ReadSettingsKeys(ini, kReadInit, v);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.WarnThresholdLaps, 21);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.AlertThresholdLaps, 27);
  // Only the alert threshold is changed after the read. The write must then give 40 for it and the
  // untouched 21 for the warning, which shows that the writer takes both from the live session and
  // not from what was read earlier.
  CurrentSession().LiveSessionInfo.AlertThresholdLaps = 40;
  WriteSettingsKeys(ini, kWriteSave, v);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("PitStops"), QStringLiteral("WarningTheshold"), 0), 21);
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("PitStops"), QStringLiteral("AlertTheshold"), 0), 40);
  ResetModelGlobals();
}

// Small text and number helpers share one table. Numeric results are turned into text first, so
// that every row can be compared as a pair of strings.
TEST(SettingsKeys, TextsTable) {
  struct Case {
    QString got, want;
  };
  QTemporaryDir dir;
  {
    IniFile points(dir.path() + QStringLiteral("/Points.txt"));
    // P4 is missing, so reading the points stops after P3. The table then has length 4: slot 0,
    // which is no finishing position, and positions 1 to 3.
    for (const char* key : {"P1", "P2", "P3", "P5"})
      points.WriteInteger(QStringLiteral("Points"), QString::fromLatin1(key), 10);
    points.WriteInteger(QStringLiteral("Points"), QStringLiteral("LapLed"), 2);
    points.UpdateFile();
    IniFile floats(dir.path() + QStringLiteral("/f.ini"));
    // The numbers are stored as text so that the separator in the file is exactly the one under
    // test. Both 1.25 and 1,25 must read as the same number.
    floats.WriteString(QStringLiteral("S"), QStringLiteral("Dot"), QStringLiteral("1.25"));
    floats.WriteString(QStringLiteral("S"), QStringLiteral("Comma"), QStringLiteral("1,25"));
    floats.UpdateFile();
  }
  IniFile floats(dir.path() + QStringLiteral("/f.ini"));
  const PointsSettings points = ReadPointsFile(dir.path() + QStringLiteral("/Points.txt"));
  // In FindCarList a plain number goes to the front (9 into 5,7,9 gives 9,5,7), a leading x takes
  // the car out (x7 gives 5,9), a lone X empties the list, and several new numbers go first in the
  // order typed (3 4 into 5 gives 3,4,5). File names lose the item's mnu prefix and a program's
  // .exe ending, and a class name's blanks and hyphens become underscores.
  const Case cases[] = {
      {FindCarList(QStringLiteral("5,7,9"), QStringLiteral("9")), "9,5,7"},
      {FindCarList(QStringLiteral("5,7,9"), QStringLiteral("x7")), "5,9"},
      {FindCarList(QStringLiteral("5,7,9"), QStringLiteral("X")), ""},
      {FindCarList(QStringLiteral("5"), QStringLiteral("3 4")), "3,4,5"},
      {NormalizeTeamCars(QStringLiteral("7 ,12,, 3")), "7,12,3"},
      {TemplateFileName(QStringLiteral("/d/teskaro"), QStringLiteral("mnuRaceOval")), "/d/teskaro_RaceOval.ini"},
      {TemplateFileName(QStringLiteral("/d/teskaro.exe"), QStringLiteral("mnuQualifyingRoad")),
       "/d/teskaro_QualifyingRoad.ini"},
      {ClassItemName(QStringLiteral("GT-3 Pro")), "mnuGT_3_Pro"},
      {QString::number(points.Table.Length()), "4"},  // positions 1 to 3; P5 after a gap is not read
      {QString::number(points.LapLed), "2"},
      {QString::number(ReadSettingsFloat(floats, QStringLiteral("S"), QStringLiteral("Dot"), 0)), "1.25"},
      {QString::number(ReadSettingsFloat(floats, QStringLiteral("S"), QStringLiteral("Comma"), 0)), "1.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ProgramSettings, FirstStartAndFileBesideTheProgram) {
  {
    MainFixture f;
    f.Show();
    // The file is opened while the window is still running and no save has been asked for, so the
    // version key can only be there if the start-up itself wrote it to disk.
    IniFile ini(f.Folder() + QStringLiteral("teskaro.ini"));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Application"), QStringLiteral("Version"))) << "written at once";
    EXPECT_EQ(CurrentSettings().FuelCapacity, 18.5);
    EXPECT_EQ(CurrentSettings().RowsToShade, 1);
    EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, "");
  }
  {
    // Only a file beside the program, and a data folder the user chose: that folder alone holds the
    // settings, so the file beside the program is neither read nor written.
    QTemporaryDir programDir;
    const QString program = programDir.path() + QStringLiteral("/teskaro");
    {
      IniFile beside(program + QStringLiteral(".ini"));
      beside.WriteString(QStringLiteral("Team"), QStringLiteral("TeamCars"), QStringLiteral("44"));
      beside.UpdateFile();
    }
    MainFixture f;
    // Only the window goes; the fixture keeps its data folder and dialog answers for the window
    // built below with another program path.
    f.window.reset();
    QFile::remove(f.Folder() + QStringLiteral("teskaro.ini"));  // the first window's Version line
    MainStart start;
    start.Arguments = kOffline;
    start.ProgramFile = program;
    f.window = std::make_unique<TfrmMain>(f.ui, start);
    f.Show();
    EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, "");
    f.window->SettingsStore().Save();
    IniFile saved(f.Folder() + QStringLiteral("teskaro.ini"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("Team"), QStringLiteral("TeamCars")), "");
    IniFile beside(program + QStringLiteral(".ini"));
    EXPECT_EQ(beside.ReadString(QStringLiteral("Team"), QStringLiteral("TeamCars")), "44");
    // The version key is what a start writes into its settings file, so its absence shows that
    // this file was left alone both at the start and by the save. The unchanged 44 alone would not
    // show that.
    EXPECT_FALSE(beside.ValueExists(QStringLiteral("Application"), QStringLiteral("Version")));
  }
}

TEST(ProgramSettings, ReadValuesBroughtIntoRange) {
  // The lambda writes the file before the window reads its settings. The folder path already ends
  // in a separator, so the file name is appended directly.
  MainFixture f(kOffline, [](const QString& folder) {
    IniFile ini(folder + QStringLiteral("teskaro.ini"));
    ini.WriteString(QStringLiteral("PitStops"), QStringLiteral("FuelCapacity"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("Playback"), QStringLiteral("Speed"), QStringLiteral("0"));
    ini.WriteInteger(QStringLiteral("Layout"), QStringLiteral("RowsToShade"), 0);
    ini.WriteInteger(QStringLiteral("Layout"), QStringLiteral("MapWidth"), 5);
    ini.WriteString(QStringLiteral("PitStops"), QStringLiteral("FuelFlowRate"), QStringLiteral("2,5"));
    ini.WriteString(QStringLiteral("Team"), QStringLiteral("TeamCars"), QStringLiteral(" 7  12,,3 "));
    ini.UpdateFile();
  });
  f.Show();
  EXPECT_EQ(CurrentSettings().FuelCapacity, 18.5);
  EXPECT_EQ(f.window->Replay().PlaybackSpeed, 1.0);
  EXPECT_EQ(CurrentSettings().RowsToShade, 1);
  EXPECT_EQ(CurrentSettings().FuelFlowRate, 2.5) << "a comma reads as the decimal separator";
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, "7,12,3");
  EXPECT_EQ(f.Item("mnuSetTeamCar")->text(), "Set Team Car [7,12,3]");
  f.window->SettingsStore().Save();
  IniFile ini(f.Folder() + QStringLiteral("teskaro.ini"));
  // The file held 5, below the panel's minimum, so the width saved must have been raised. A
  // missing key would read as 0 and fail as well.
  EXPECT_GE(ini.ReadInteger(QStringLiteral("Layout"), QStringLiteral("MapWidth"), 0), kMapPanelMinWidth);
  EXPECT_EQ(ini.ReadString(QStringLiteral("PitStops"), QStringLiteral("FuelFlowRate")), "2.5") << "written with a dot";
}

TEST(ProgramSettings, SaveWritesResultsSectionScoreboardsAndCaptions) {
  MainFixture f(kOffline, [](const QString& folder) {
    IniFile ini(folder + QStringLiteral("teskaro.ini"));
    // Neither of these two keys is in the list expected after the save, so the save has to replace
    // the whole section. If it only updated the keys it knows, old entries such as the width of
    // column 40 would stay behind.
    ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("MaxTrackTime"), 99);
    ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("ColumnWidth_40"), 99);
    ini.UpdateFile();
  });
  f.Show();
  // Both scoreboards carry the same form name and differ only in their value and in being shown.
  // The visible one is second in the list yet is saved as number 0, since numbers are given to
  // visible scoreboards only.
  FakeWindow hidden(QStringLiteral("TfrmScoreboard"), QStringLiteral("hidden")),
      shown(QStringLiteral("TfrmScoreboard"), QStringLiteral("shown")),
      board(QStringLiteral("TF7"), QStringLiteral("f7"));
  shown.show();
  f.window->Windows.FindAll<TimingWindows>() = {&hidden, &shown};
  f.window->Windows.Forms[QStringLiteral("TF7")] = &board;
  f.window->SettingsStore().Save();
  // These entries point at local objects that are destroyed before the fixture, so they must be
  // gone from the window's lists before the test ends.
  f.window->Windows.FindAll<TimingWindows>().clear();
  f.window->Windows.Forms.clear();

  IniFile ini(f.Folder() + QStringLiteral("teskaro.ini"));
  // The keys are compared as an ordered list. Each column gives its title and then its width, and
  // the seven remaining keys follow in the order they are written, so a reordered save fails here
  // too.
  QStringList want;
  StringGrid* grid = f.window->SessionResultsGrid();
  for (int c = 0; c < grid->ColCount(); ++c)
    want << QStringLiteral("ColumnTitle_") + QString::number(c) << QStringLiteral("ColumnWidth_") + QString::number(c);
  want << "HoldTime"
       << "MaxLapTime"
       << "LapFactor"
       << "Digits"
       << "TowThreshold"
       << "LapsToAverage"
       << "DiffThreshold";
  EXPECT_EQ(ini.Keys(QStringLiteral("SessionResults")), want);
  EXPECT_EQ(ini.ReadString(QStringLiteral("TimingWindow_0"), QStringLiteral("Value")), "shown");
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("TimingWindow_1")));
  // The count is that of the visible scoreboards, so it agrees with the sections written: one
  // section and a count of 1. Counting the hidden one would announce a section that is not there.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Application"), QStringLiteral("TimingWindows"), -1), 1);
  // A named form is saved under its full name, so the shortened section name must hold nothing.
  EXPECT_EQ(ini.ReadString(QStringLiteral("F7"), QStringLiteral("Value")).isEmpty(), true);
  EXPECT_EQ(ini.ReadString(QStringLiteral("TF7"), QStringLiteral("Value")), "f7") << "written into the open file";
  ASSERT_FALSE(f.window->SettingsStore().SaveCaptions.isEmpty());
  EXPECT_TRUE(f.window->SettingsStore().SaveCaptions.last().startsWith(QStringLiteral("Saved Settings: ")));
  EXPECT_TRUE(f.window->SettingsStore().SaveCaptions.filter(QStringLiteral("Saved Scoreboard Settings: ")).size() == 1);
}

TEST(ProgramSettings, SaveStartSaveGivesTheSameBytesAndEveryOptionKeepsItsState) {
  // Items the start-up sets itself, whatever was saved.
  const QStringList setByStartup = {"mnuUseThread",
                                    "mnuLoadTemplate",
                                    "mnuDisableDocking",
                                    "mnuDisableDB",
                                    "mnuShowMinutes",
                                    "mnuConnecttoTimingScoring",
                                    "mnuOpenAllPopups",
                                    "mnuDisplayRenderTimes",
                                    "mnuRISBridge",
                                    "mnuSortByQRankPlus",
                                    "mnuMonitorSteering",
                                    "mnuLogTelemetry",
                                    "mnuCombineQ",
                                    "mnuCalculateQRollingLapAverage",
                                    "mnuUpdateElapsedTime",
                                    "mnuRaceOval",
                                    "mnuPracticeOval",
                                    "mnuQualifyingOval",
                                    "mnuTrackStatus",
                                    "mnuAccLoop",
                                    "mnuRestartAnalysis",
                                    "mnuRelayServer",
                                    "mnuvsCarBestLap",
                                    "mnuVsCarBestSplits",
                                    "mnuRaceRoad",
                                    "mnuPracticeRoad",
                                    "mnuQualifyingRoad",
                                    "mnuGap2UsLaps",
                                    "mnuGap2UsCompareElapsedTime",
                                    "mnuGap2UsCalculateLaptimes",
                                    "mnuUSACWebSocket",
                                    "mnuTelemetry"};
  MainFixture f;
  f.Show();
  std::map<QString, bool> flipped;
  std::set<QActionGroup*> groups;
  for (QAction* item : f.window->Menus().CheckItems()) {
    if (setByStartup.contains(item->objectName())) continue;
    // Items of an exclusive group cannot be flipped one by one, because checking one unchecks
    // another and the states noted earlier would be wrong. Their groups are gathered in a set, so
    // each is handled once after this loop.
    if (item->actionGroup()) {
      groups.insert(item->actionGroup());
      continue;
    }
    item->setChecked(!item->isChecked());
    // The state is read back from the item and not assumed, so the map holds what the save will
    // see even if another item reacted to the change.
    flipped[item->objectName()] = item->isChecked();
  }
  // A choice of one: the last item of each group is chosen, the others come back unchecked.
  for (QActionGroup* group : groups) {
    const QList<QAction*> items = group->actions();
    // Looking at the first item is enough to skip a whole group whose choice the start-up makes
    // itself.
    if (items.isEmpty() || setByStartup.contains(items.first()->objectName())) continue;
    items.last()->setChecked(true);
    for (QAction* item : items) flipped[item->objectName()] = item->isChecked();
  }
  f.window->SettingsStore().Save();
  const QByteArray first = ReadBytes(f.Folder() + QStringLiteral("teskaro.ini"));
  // Unreadable files come back empty, so without this check two failed reads would compare as
  // equal at the end.
  ASSERT_FALSE(first.isEmpty());
  // A restart in the same folder.
  f.window.reset();
  // The settings objects survive the old window. Without this reset the new window could show the
  // flipped options from memory, and the test would pass even if the file had not been read.
  ResetModelGlobals();
  MainStart start;
  start.Arguments = kOffline;
  f.window = std::make_unique<TfrmMain>(f.ui, start);
  f.Show();
  for (const auto& [name, checked] : flipped)
    EXPECT_EQ(f.window->Item(name)->isChecked(), checked) << name.toStdString();
  f.window->SettingsStore().Save();
  // Saving straight after a start must reproduce the file byte for byte, so no key may be added,
  // dropped, reordered or formatted differently on its way through a load. The bytes are converted
  // to text so that a failure is readable.
  EXPECT_EQ(QString::fromUtf8(ReadBytes(f.Folder() + QStringLiteral("teskaro.ini"))), QString::fromUtf8(first));
}

TEST(ProgramSettings, LoadSettingsCancelledOrFailingLeavesTheDataFolder) {
  MainFixture f;
  f.Show();
  FakeWindow window(QStringLiteral("TF1"));
  f.window->Windows.Forms[QStringLiteral("TF1")] = &window;
  // Copies are taken because loading from another folder may change these globals on the way. Both
  // must be back afterwards, whether the load succeeds or a window fails.
  const QString folder = DataFolder, base = DataFileBase;
  f.window->LoadSettings(f.Item("mnuLoadSettings"));  // no answer: cancelled
  EXPECT_EQ(window.loads, 0);
  EXPECT_EQ(DataFolder, folder);
  EXPECT_TRUE(f.ui.questions.contains(QStringLiteral("Load Settings")));

  QTemporaryDir other;
  // The chosen file lies outside the data folder and has another base name, so a folder or base
  // name left pointing at it would differ from the saved copies.
  const QString chosen = other.path() + QStringLiteral("/elsewhere.ini");
  {
    IniFile ini(chosen);
    ini.WriteString(QStringLiteral("TF1"), QStringLiteral("Value"), QStringLiteral("loaded"));
    ini.UpdateFile();
  }
  {
    // Opening the same file again must keep what is already in it, since the TF1 value written in
    // the block above is still expected after the load.
    IniFile ini(chosen);
    ini.WriteString(QStringLiteral("TimingWindow_0"), QStringLiteral("Value"), QStringLiteral("board 0"));
    ini.WriteInteger(QStringLiteral("Application"), QStringLiteral("TimingWindows"), 1);
    ini.UpdateFile();
  }
  // The start-up steps run again and rebuild the scoreboards from the chosen file.
  std::vector<std::unique_ptr<FakeWindow>> boards;
  // The vector owns the scoreboards and the window receives plain pointers. The maker may run more
  // than once during the load, which is why the last scoreboard made is the one checked.
  f.SetNumberedMaker([&boards](const QString&, int32_t) {
    boards.push_back(std::make_unique<FakeWindow>(QStringLiteral("TfrmScoreboard")));
    return boards.back().get();
  });
  // The start-up steps run again over a followed session: its time of day stands.
  CurrentSession().LiveSessionInfo.TimeOfDayText = QStringLiteral("14:02:03");
  f.ui.files = {chosen};
  f.window->LoadSettings(f.Item("mnuLoadSettings"));
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeOfDayText, QStringLiteral("14:02:03"));
  f.window->Windows.FindAll<TimingWindows>().clear();
  // The maker refers to the local vector, which is destroyed before the fixture, so it is taken
  // away once the load that needs it is done.
  f.SetNumberedMaker(nullptr);
  EXPECT_EQ(window.loaded, "loaded");
  ASSERT_FALSE(boards.empty());
  EXPECT_EQ(boards.back()->loaded, "board 0") << "a scoreboard reads the section of its number";
  EXPECT_EQ(DataFolder, folder);
  // The load now throws from inside a window. The exception must not escape the command, and the
  // data folder and base name must be put back on that path too, or later saves would go to the
  // folder of the chosen file.
  window.fail = true;
  f.ui.files = {chosen};
  f.window->LoadSettings(f.Item("mnuLoadSettings"));
  EXPECT_EQ(DataFolder, folder) << "put back after a failing window";
  EXPECT_EQ(DataFileBase, base);
  f.window->Windows.Forms.clear();
}

TEST(Templates, LoadAndSaveCases) {
  MainFixture f;
  f.Show();
  // "Load" cancelled: nothing read, nothing announced.
  const QStringList before = f.Announcements();
  // No file is queued for the dialog, which counts as a cancel. The question must still have been
  // asked, and the announcements must be the same as before.
  f.window->LoadTemplate(f.Item("mnuLoadTemplate"));
  EXPECT_TRUE(f.ui.questions.contains(QStringLiteral("Display Template")));
  EXPECT_EQ(f.Announcements(), before);
  // A missing "Race Road" file: the settings file is read, the item checked, the session type set.
  QAction* road = f.Item("mnuRaceRoad");
  // LoadTemplate is called directly and not through a click, so the check mark a click would have
  // set is set by hand first.
  road->setChecked(true);
  f.window->LoadTemplate(road);
  EXPECT_TRUE(road->isChecked());
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");
  // The newest announcement comes first. It names the settings file because no template file for
  // this item exists yet in the data folder.
  EXPECT_EQ(f.Announcements().first(),
            QStringLiteral("Template ") + f.Folder() + QStringLiteral("teskaro.ini loaded."));

  // Empty titles 0-2 and a set title 3: five columns, the template's first.
  const QString file = TemplateFileName(DataFileBase, QStringLiteral("mnuPracticeRoad"));
  {
    IniFile ini(file);
    // Widths 50 to 53 tell the columns apart. Columns 0 to 2 have no title and are dropped, so
    // column 3 arrives at index 0 with its width of 53, and the grid still ends up with five
    // columns.
    for (int n = 0; n < 4; ++n) {
      ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("ColumnWidth_") + QString::number(n), 50 + n);
      ini.WriteString(QStringLiteral("SessionResults"), QStringLiteral("ColumnTitle_") + QString::number(n),
                      n == 3 ? QStringLiteral("LastTime") : QString());
    }
    for (int n = 0; n < 8; ++n)
      ini.WriteInteger(QStringLiteral("LiveSections"), QStringLiteral("ColumnWidth_") + QString::number(n), 30);
    // Three clocks are announced but only sections 0 and 2 exist. The list must keep a null entry
    // at index 1, because closing the gap would give clock 2 another number and so another
    // section.
    ini.WriteInteger(QStringLiteral("Clock"), QStringLiteral("Number"), 3);
    ini.WriteString(QStringLiteral("Clock_0"), QStringLiteral("Value"), QStringLiteral("zero"));
    ini.WriteString(QStringLiteral("Clock_2"), QStringLiteral("Value"), QStringLiteral("two"));
    ini.UpdateFile();
  }
  std::vector<std::unique_ptr<FakeWindow>> made;
  f.SetNumberedMaker([&made](const QString& kind, int32_t number) {
    made.push_back(std::make_unique<FakeWindow>(kind + QString::number(number)));
    return made.back().get();
  });
  f.window->LoadTemplate(f.Item("mnuPracticeRoad"));
  StringGrid* grid = f.window->SessionResultsGrid();
  EXPECT_EQ(grid->ColCount(), 5);
  // The file says LastTime and the grid shows LapTime, so stored titles are translated on reading
  // and not displayed as they stand.
  EXPECT_EQ(grid->Cells(0, 0), "LapTime");
  EXPECT_EQ(grid->ColWidths(0), 53);
  // Eight widths in the file do not cut this grid down to eight columns, unlike the results grid,
  // whose columns follow the titles.
  EXPECT_EQ(f.window->LiveSectionsGrid()->ColCount(), 20);
  ASSERT_EQ(f.window->Windows.FindAll<ClockWindows>().size(), 3u);
  EXPECT_NE(f.window->Windows.FindAll<ClockWindows>()[0], nullptr);
  EXPECT_EQ(f.window->Windows.FindAll<ClockWindows>()[1], nullptr);
  // The cast holds because the maker above is the only source of these windows and builds nothing
  // but FakeWindow objects.
  EXPECT_EQ(static_cast<FakeWindow*>(f.window->Windows.FindAll<ClockWindows>()[2])->loaded, "two");

  // Save: visible clocks numbered from 0; a hidden scoreboard between two visible ones.
  FakeWindow a(QStringLiteral("B"), QStringLiteral("a")), hidden(QStringLiteral("B"), QStringLiteral("h")),
      c(QStringLiteral("B"), QStringLiteral("c"));
  a.show();
  c.show();
  f.window->Windows.FindAll<TimingWindows>() = {&a, &hidden, &c};
  // The item passed is Race Road, yet the file checked below is the Practice Road one, the
  // template loaded last. The save therefore does not pick its file by the item it is given.
  f.window->SaveTemplate(f.Item("mnuRaceRoad"));
  f.window->Windows.FindAll<TimingWindows>().clear();
  f.window->Windows.FindAll<ClockWindows>().clear();
  f.SetNumberedMaker(nullptr);
  IniFile saved(file);
  // The hidden scoreboard is passed over in the numbering, so a is saved as 0 and c as 1 with a
  // count of 2. The clock count likewise drops from 3 to 2, since the empty slot is not a clock.
  EXPECT_EQ(saved.ReadString(QStringLiteral("TimingWindow_1"), QStringLiteral("Value")), "c");
  EXPECT_EQ(saved.ReadInteger(QStringLiteral("Application"), QStringLiteral("TimingWindows"), 0), 2);
  EXPECT_EQ(saved.ReadInteger(QStringLiteral("Clock"), QStringLiteral("Number"), 0), 2);
  EXPECT_EQ(f.Announcements().first(), QStringLiteral("Template ") + file + QStringLiteral(" saved."));
}

// The model's keys of a template reach the model by the road teskaro-headless takes with the
// settings file; a key the template lacks keeps its value.
TEST(Templates, ModelKeysTakeTheHeadlessRoad) {
  MainFixture f;
  f.Show();
  const QString file = TemplateFileName(DataFileBase, QStringLiteral("mnuQualifyingRoad"));
  {
    IniFile ini(file);
    // Three different numbers are used so that a mix-up of the similarly named keys shows: 25000
    // must reach the minimum pit stop time and 61000 the minimum required pit time.
    ini.WriteInteger(QStringLiteral("SessionResults"), QStringLiteral("TowThreshold"), 45000);
    ini.WriteInteger(QStringLiteral("PitStops"), QStringLiteral("MinimumTime"), 25000);
    ini.WriteInteger(QStringLiteral("PitStops"), QStringLiteral("MinimumRequiredTime"), 61000);
    ini.UpdateFile();
  }
  // The template has no key for this setting, so 1234 must survive both ways of reading it. This
  // differs from the settings file, where a missing key brings back the start value.
  CurrentSettings().PitBoxToPitOutTime = 1234;
  f.window->LoadTemplate(f.Item("mnuQualifyingRoad"));
  EXPECT_EQ(CurrentSettings().TowThreshold, 45000);
  EXPECT_EQ(CurrentSettings().MinimumPitStopTime, 25000);
  EXPECT_EQ(CurrentSettings().MinimumRequiredPitTime, 61000);
  EXPECT_EQ(CurrentSettings().PitBoxToPitOutTime, 1234);
  // The values set by the window's load are spoiled first, so that the 45000 and 25000 checked
  // afterwards can only come from the direct read.
  CurrentSettings().TowThreshold = 9;
  CurrentSettings().MinimumPitStopTime = 8;
  ReadTemplateModelKeys(IniFile(file));
  EXPECT_EQ(CurrentSettings().TowThreshold, 45000);
  EXPECT_EQ(CurrentSettings().MinimumPitStopTime, 25000);
  EXPECT_EQ(CurrentSettings().PitBoxToPitOutTime, 1234);
}

TEST(Options, TogglesAndPrompts) {
  MainFixture f;
  f.Show();
  QAction* hide = f.Item("mnuHideDeltas");
  QAction* only = f.Item("mnuOnlyDeltas");
  only->setChecked(true);
  f.window->toggleMenuItem(only);
  EXPECT_FALSE(hide->isChecked());
  // At this point the other item is still checked, so the handler has to clear it. The two exclude
  // each other in both directions, whichever is checked last.
  hide->setChecked(true);
  f.window->toggleMenuItem(hide);
  EXPECT_FALSE(only->isChecked());

  f.Item("mnuDisableDocking")->setChecked(false);
  f.window->toggleMenuItem(f.Item("mnuDisableDocking"));
  EXPECT_EQ(f.Item("mnuDisableDocking")->text(), "Docking Unlocked");
  EXPECT_FALSE(f.Item("mnuIgnoreXElapsedTIme")->isVisible()) << "the two hidden telemetry items";
  EXPECT_FALSE(f.Item("mnuLogTelemetry")->isVisible());
  // The live sections' "Telemetry Fields" and "Restart Analysis" are not offered.
  EXPECT_FALSE(f.Item("mnuTelemetry")->isVisible());
  EXPECT_FALSE(f.Item("mnuTelemetry")->isChecked());
  EXPECT_FALSE(f.Item("mnuRestartAnalysis")->isVisible());

  struct Case {
    QString answer;
    int32_t lap;
    bool checked;
    QString caption;
  };
  const Case cases[] = {
      {"12", 12, true, "Sort By QRank_12"}, {"-1", -1, false, "Sort By QRank+"}, {"abc", -1, false, "Sort By QRank+"}};
  // The order of the cases matters. The answer abc is reported as invalid and leaves the lap
  // unchanged, so the -1 expected for it is the one set by the case before; placed after 12 it
  // would have to expect other values.
  for (const Case& c : cases) {
    f.ui.inputs = {c.answer};
    f.window->Options().setSortByQRankPlus(f.Item("mnuSortByQRankPlus"));
    EXPECT_EQ(CurrentSettings().MainOptions.QRankLap, c.lap) << c.answer.toStdString();
    // The grid sorts by the lap typed, and unchecks the item itself for a negative one.
    EXPECT_EQ(ResultsGridOptions(CurrentSettings().MainOptions).QRankLap, c.lap) << c.answer.toStdString();
    EXPECT_EQ(f.Item("mnuSortByQRankPlus")->isChecked(), c.checked);
    EXPECT_EQ(f.Item("mnuSortByQRankPlus")->text(), c.caption);
  }
  EXPECT_TRUE(f.ui.messages.contains(QStringLiteral("Invalid Lap Number abc. Lap not changed.")));

  // With an empty team list there is no car to point at, so toggling an unrelated option must
  // leave the index at -1 and not at 0, which is a valid place in the car table.
  CurrentSettings().MainOptions.TeamCars.clear();
  f.window->toggleMenuItem(f.Item("mnuMetric"));
  EXPECT_EQ(CurrentSession().TeamCarIndex, -1) << "no team car";
}

TEST(TeamCar, SetFindHideAndClassMenus) {
  MainFixture f;
  f.Show();
  // Car 7 must be in the table before the team list is set, so that the first number of the list
  // can be found there. Cars 12 and 3 are never added, and the list keeps them all the same.
  const int32_t seven = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), 0, true);
  f.ui.inputs = {QStringLiteral(" 7 12,, 3")};
  f.window->setTeamCar(f.Item("mnuSetTeamCar"));
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, "7,12,3");
  EXPECT_EQ(f.Item("mnuSetTeamCar")->text(), "Set Team Car [7,12,3]");
  EXPECT_EQ(CurrentSession().TeamCarIndex, seven);
  f.ui.inputs = {QStringLiteral("X")};
  f.window->TeamCar().FindCar();
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, "");
  EXPECT_EQ(CurrentSession().TeamCarIndex, -1);

  CurrentSession().LiveCompetitors[seven].Status = QStringLiteral("In Pit");
  f.ui.inputs = {QStringLiteral("7")};
  f.window->TeamCar().HideCompetitor(1, {});
  EXPECT_EQ(CurrentSession().LiveCompetitors[seven].Status, "(Active)");
  // The first call replaced In Pit by the bracketed (Active). This time a second answer is queued,
  // which becomes the new status as typed. The question puts the current status in brackets of its
  // own, which is why the text checked below has them doubled.
  f.ui.inputs = {QStringLiteral("7"), QStringLiteral("Active")};
  f.window->TeamCar().HideCompetitor(1, {});
  EXPECT_EQ(CurrentSession().LiveCompetitors[seven].Status, "Active");
  EXPECT_TRUE(f.ui.questions.contains(QStringLiteral("Change Car Status: Change Car Satus ((Active))")));

  // One class: both Classes items hidden.
  CurrentSession().ClassLeaders.SetLength(2);
  // Slot 0 of this array does not count as a class, so a length of 2 means one class. With a
  // single class there is nothing to choose between, and both menus are hidden.
  CurrentSession().ClassLeaders[1].ClassName = QStringLiteral("GT");
  for (const char* popup : {"popResults", "ppmLiveSections"}) {
    f.window->ClassMenus().FillClassesSubMenu(f.window->Menus().Menu(QString::fromLatin1(popup)));
  }
  EXPECT_FALSE(f.Item("mnuResultsClasses")->isVisible());
  EXPECT_FALSE(f.Item("mnuLiveSectionClasses")->isVisible());
  // Two classes, then one leaves: its item stays, hidden; its unchecked state is kept in the file.
  CurrentSession().ClassLeaders.SetLength(3);
  CurrentSession().ClassLeaders[2].ClassName = QStringLiteral("LMP-2");
  QMenu* popup = f.window->Menus().Menu(QStringLiteral("popResults"));
  f.window->ClassMenus().FillClassesSubMenu(popup);
  QMenu* classes = f.window->Menus().Menu(QStringLiteral("mnuResultsClasses"));
  EXPECT_TRUE(classes->menuAction()->isVisible());
  // findChild looks only among the menu's own child objects, and an action shown in a menu may
  // belong to another parent. The menu's action list is therefore searched when nothing is found
  // this way.
  QAction* lmp = classes->findChild<QAction*>(QStringLiteral("mnuLMP_2"));
  if (!lmp)
    for (QAction* a : classes->actions())
      if (a->objectName() == u"mnuLMP_2") lmp = a;
  ASSERT_NE(lmp, nullptr);
  lmp->setChecked(false);
  f.window->toggleMenuItem(lmp);
  IniFile menus(f.Folder() + QStringLiteral("ClassMenus.ini"));
  // The default is true, so a missing key would fail. The state must have been written by the
  // toggle itself, since nothing has been saved explicitly.
  EXPECT_FALSE(menus.ReadBool(QStringLiteral("frmMain"), QStringLiteral("mnuLMP_2"), true));
  CurrentSession().ClassLeaders.SetLength(4);
  // LMP-2 is overwritten by P, so the classes are now GT, P and GT3. The pointer to the old item
  // is used after the refill, which therefore has to hide that item and not delete it.
  CurrentSession().ClassLeaders[2].ClassName = QStringLiteral("P");
  CurrentSession().ClassLeaders[3].ClassName = QStringLiteral("GT3");
  f.window->ClassMenus().FillClassesSubMenu(popup);
  EXPECT_FALSE(lmp->isVisible()) << "a departed class stays hidden";
  // The last class unchecked: All is clicked, every class checked again.
  for (QAction* a : classes->actions())
    if (a->isCheckable() && a->text() != u"All" && a->text() != u"My Class") a->setChecked(false);
  // With no class left checked the results would have nothing to show, so the handler checks every
  // class again. All and My Class are left out of these loops because they are not classes
  // themselves.
  f.window->toggleMenuItem(classes->actions().last());
  for (QAction* a : classes->actions()) {
    if (a->isCheckable() && a->text() != u"All" && a->text() != u"My Class") {
      EXPECT_TRUE(a->isChecked()) << a->text().toStdString();
    }
  }
}

// Find Car's Ctrl+F works from the results grid: the key of a closed popup menu's item belongs to
// the window.
TEST(TeamCars, CtrlFFindsACarFromTheGrid) {
  MainFixture f;
  f.Show();
  // Qt delivers keyboard focus and shortcuts only within the active window, so the window is
  // activated before the grid takes the focus.
  QApplication::setActiveWindow(f.window.get());
  f.window->SessionResultsGrid()->setFocus();
  f.ui.inputs = {QStringLiteral("7")};
  // A shortcut works only while its action belongs to a widget that can receive it. The popup menu
  // is closed, so the action must also be added to the window itself, or the key press below would
  // do nothing.
  ASSERT_TRUE(f.window->actions().contains(f.Item("mnuFindCar")));
  QTest::keyClick(f.window->SessionResultsGrid(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_FALSE(f.ui.questions.isEmpty());
  EXPECT_TRUE(f.ui.questions.last().startsWith(QStringLiteral("Find Car (): "))) << f.ui.questions.last().toStdString();
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, "7");
}

// The team-car list has one home: a list another window sets (the track map's Highlight Car) is the
// one the menu's caption shows and the one the next drain follows, not the list set before it.
TEST(TeamCars, AListSetOutsideTheMenuIsTheOneTheDrainFollows) {
  MainFixture f;
  f.Show();
  // Two cars are fed and the input timer is run by hand, so that both are in the session before
  // either is chosen as the team car.
  MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$A,\"8\",\"8\",2,\"Bo\",\"Ek\",\"\",1"});
  f.window->ProcessInputTimer();
  f.ui.inputs = {QStringLiteral("7")};
  f.Item("mnuSetTeamCar")->trigger();
  EXPECT_EQ(f.Item("mnuSetTeamCar")->text(), "Set Team Car [7]");
  // The list is changed without going through the menu, and the caption is checked before anything
  // else runs, so it must follow the shared setting directly.
  SetTeamCar(CurrentSession(), QStringLiteral("8"));
  EXPECT_EQ(f.Item("mnuSetTeamCar")->text(), "Set Team Car [8]");
  // One more car gives the next pass something to process. If the window kept a copy of the list
  // set through the menu, this pass would bring car 7 back.
  MainFixture::Feed({"$A,\"9\",\"9\",3,\"Cy\",\"Po\",\"\",1"});
  f.window->ProcessInputTimer();
  EXPECT_EQ(CurrentSession().TeamCarInfo.Number, "8");
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, "8");
}

TEST(ProgramSettings, DarkThemeTurnsTheGridsAndColoursAndIsWrittenAtOnce) {
  MainFixture f(kOffline);
  f.Show();
  // The palette is copied because the theme changes it in place, and the original colours are
  // needed to check both the lightening and the return.
  std::vector<int32_t> light;
  for (int32_t color : CurrentSettings().GraphPalette) light.push_back(color);
  ASSERT_FALSE(light.empty());
  // The graph colours at start: every car's its own full colour, none grey.
  for (size_t i = 0; i < 20 && i < light.size(); ++i)
    EXPECT_FALSE(RedOf(light[i]) == GreenOf(light[i]) && GreenOf(light[i]) == BlueOf(light[i])) << i;
  // A set drops duplicates, so a size of 20 means that the first 20 graph colours all differ from
  // each other.
  EXPECT_EQ(std::set<int32_t>(light.begin(), light.begin() + std::min<size_t>(20, light.size())).size(), 20u);
  StringGrid* grid = f.window->SessionResultsGrid();
  const TColor plainLight = ColorToRGB(grid->LookOf(1, 3).background);

  f.Item("mnuDarkTheme")->trigger();
  EXPECT_EQ(ColorToRGB(clWindow), 0x1E1E1E);
  EXPECT_EQ(ColorToRGB(clWindowText), 0xF0F0F0);
  EXPECT_NE(ColorToRGB(grid->LookOf(1, 3).background), plainLight) << "a plain results cell darkens too";
  EXPECT_EQ(CurrentSettings().ShadeColor, 0x202020);
  EXPECT_EQ(CurrentSettings().TitleColor, 0);
  ASSERT_EQ(static_cast<size_t>(CurrentSettings().GraphPalette.Length()), light.size());
  EXPECT_EQ(CurrentSettings().GraphPalette[3], LightenColor(light[3], 50));
  {
    IniFile ini(f.Folder() + QStringLiteral("teskaro.ini"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Colors"), QStringLiteral("Shaded"), -1), 0x202020);
    // The dark application colour is itself 0, so the value for a missing key is -1 to tell a
    // written black from a key that was never written.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Colors"), QStringLiteral("Application"), -1), 0);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("frmMain"), QStringLiteral("mnuDarkTheme"), false));
  }

  f.Item("mnuDarkTheme")->trigger();
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
  EXPECT_EQ(ColorToRGB(grid->LookOf(1, 3).background), plainLight);
  EXPECT_EQ(CurrentSettings().ShadeColor, 0xC0C0C0);
  EXPECT_EQ(CurrentSettings().TitleColor, 0x808080);
  // Switching back must give exactly the original colour, not merely one close to it, so that
  // repeated switching does not make the palette drift.
  EXPECT_EQ(CurrentSettings().GraphPalette[3], light[3]);
  IniFile ini(f.Folder() + QStringLiteral("teskaro.ini"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Colors"), QStringLiteral("Shaded"), -1), 0xC0C0C0);
  EXPECT_FALSE(ini.ReadBool(QStringLiteral("frmMain"), QStringLiteral("mnuDarkTheme"), true));
}

// The settings dialog's colour labels read these by name, and its "Column Title Color" label runs
// the title colour item.
TEST(ProgramSettings, ColourItemsTheSettingsDialogReads) {
  MainFixture f;
  f.Show();
  f.window->SettingsStore().FlashColor = 0x0000FF;
  f.window->AnnouncementColor = 0x00FF00;
  const LayoutService& layout = *f.window;
  EXPECT_EQ(layout.SectionColour(QStringLiteral("FlashColor")), 0x0000FF);
  EXPECT_EQ(layout.SectionColour(QStringLiteral("AnnouncementHighlightColor")), 0x00FF00);
  // An unknown name gives -1, which cannot be confused with a colour because colours run from 0 to
  // 0xFFFFFF.
  EXPECT_EQ(layout.SectionColour(QStringLiteral("Unknown")), -1);
  QAction* title = f.window->Item(QStringLiteral("mnuTitleColor"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Column Title");
  f.ui.colors = {QColor(0x10, 0x20, 0x30)};
  title->trigger();
  // The stored number has red in its lowest byte and blue in its highest, so red 0x10, green 0x20
  // and blue 0x30 become 0x302010.
  EXPECT_EQ(CurrentSettings().TitleColor, 0x302010);
}

// A settings file of an earlier version holds five items under former names: they are read from
// there while the file has no key of the item's own name, and saved under their own names.
TEST(ProgramSettings, FormerItemNamesAreReadUntilTheOwnNameIsSaved) {
  MainFixture f;
  f.Show();
  const QString file = f.Folder() + QStringLiteral("former.ini");
  {
    IniFile ini(file);
    ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuDockingLocked"), false);
    ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuDeltaVsCarBestLap"), true);
    ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuDeltaVsCarBestSplits"), false);
    ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuCombineQSessions"), true);
    ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuResetFlagTimes"), true);
    ini.UpdateFile();
  }
  // These three items are first set to the opposite of what the file holds under the former names,
  // so the load itself must change them.
  f.Item("mnuDisableDocking")->setChecked(true);
  f.Item("mnuvsCarBestLap")->setChecked(false);
  f.Item("mnuCombineQ")->setChecked(false);
  f.window->LoadFormLayout(file);
  EXPECT_FALSE(f.Item("mnuDisableDocking")->isChecked());
  EXPECT_TRUE(f.Item("mnuvsCarBestLap")->isChecked());
  EXPECT_FALSE(f.Item("mnuVsCarBestSplits")->isChecked());
  EXPECT_TRUE(f.Item("mnuCombineQ")->isChecked());
  EXPECT_TRUE(f.Item("mnuResetFlagTimesonFirstFlag")->isChecked());
  f.window->SaveFormLayout(file);
  {
    IniFile ini(file);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("frmMain"), QStringLiteral("mnuCombineQ"), false));
    // Each check passes the opposite of the expected state as its default, so a key that was not
    // saved under the item's own name fails instead of passing by luck.
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("frmMain"), QStringLiteral("mnuDisableDocking"), true));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("frmMain"), QStringLiteral("mnuvsCarBestLap"), false));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("frmMain"), QStringLiteral("mnuResetFlagTimesonFirstFlag"), false));
    // The item's own key now wins over the former one.
    ini.WriteBool(QStringLiteral("frmMain"), QStringLiteral("mnuDisableDocking"), true);
    ini.UpdateFile();
  }
  // The former docking key was written as false at the start and the item's own key is now true,
  // so the result shows which of the two the load prefers.
  f.window->LoadFormLayout(file);
  EXPECT_TRUE(f.Item("mnuDisableDocking")->isChecked());
}

// The main window's options have one home, the program settings' object: the window's menus are
// bound to it, and a settings file's marks come out the same, option by option, whether the window
// loads the file or teskaro-headless reads it.
TEST(ProgramSettings, TheWindowAndHeadlessReadASettingsFilesMarksAlike) {
  MainFixture f;
  f.Show();
  // The rest of the test relies on both names meaning one object, not two equal copies, so it
  // stops here if they differ.
  ASSERT_EQ(&f.window->Display(), &CurrentSettings().MainOptions);
  const QString file = f.Folder() + QStringLiteral("marks.ini");
  {
    IniFile ini(file);
    const QString section = QStringLiteral("frmMain");
    ini.WriteBool(section, QStringLiteral("mnuShowMinutes"), false);
    ini.WriteBool(section, QStringLiteral("mnuMergePitLane"), false);
    ini.WriteBool(section, QStringLiteral("mnuTowFilter"), true);
    ini.WriteBool(section, QStringLiteral("mnuResetFlagTimesonFirstFlag"), true);
    ini.WriteBool(section, QStringLiteral("mnuCombineQSessions"), true);  // a former name
    ini.WriteBool(section, QStringLiteral("mnuGap2UsLaps"), true);
    ini.WriteBool(section, QStringLiteral("mnuGap2UsCalculateLaptimes"), false);
    ini.UpdateFile();
  }
  f.window->LoadFormLayout(file);
  // This is a reference to the live options and not a copy, so the comparisons below see what the
  // window's load has set.
  const DisplayOptions& options = CurrentSettings().MainOptions;
  EXPECT_FALSE(options.ShowMinutes);
  EXPECT_FALSE(options.MergePitLane);
  EXPECT_TRUE(options.TowFilter);
  EXPECT_TRUE(options.ResetFlagTimes);
  EXPECT_TRUE(options.CombineQ);
  EXPECT_EQ(Gap2UsModeOf(options), Gap2UsMode::Laps);
  EXPECT_FALSE(f.Item("mnuShowMinutes")->isChecked());
  DisplayOptions headless;
  ReadMainOptionMarks(IniFile(file), headless);
  // The loop goes through the option table by member pointer, so a new row is compared without
  // touching this test. Options the file does not mention must also agree, which means both
  // readers have to leave them at the same value.
  for (const DisplayOptionItem& row : DisplayOptionItems())
    EXPECT_EQ(headless.*row.Member, options.*row.Member) << row.Item;
  // Set from code, the option moves its mark.
  CurrentSettings().MainOptions.Set(&DisplayOptions::ShowMinutes, true);
  EXPECT_TRUE(f.Item("mnuShowMinutes")->isChecked());
}

// A window a library added beside the program's own: Load Settings, a template and Save Settings
// reach it after their own lists; a program window their lists leave out stays left out.
TEST(ProgramSettings, SettingsCommandsReachAWindowALibraryAdded) {
  MainFixture f;
  f.Show();
  QStringList log;
  LoggedWindow f1(QStringLiteral("TF1"), log), map(QStringLiteral("TfrmCarTracker"), log),
      flags(QStringLiteral("TfrmFlagTimes"), log), added(QStringLiteral("TfrmSample"), log);
  // Each window is registered under its own form name. TfrmFlagTimes is here as a program window
  // that the commands leave out, so its name must never appear in the log.
  for (LoggedWindow* window : {&f1, &map, &flags, &added}) f.window->Windows.Forms[window->FormName()] = window;
  QTemporaryDir other;
  const QString chosen = other.path() + QStringLiteral("/chosen.ini");
  {
    IniFile ini(chosen);
    ini.WriteString(QStringLiteral("TfrmSample"), QStringLiteral("Value"), QStringLiteral("from the file"));
    ini.UpdateFile();
  }
  f.ui.files = {chosen};
  f.window->LoadSettings(f.Item("mnuLoadSettings"));
  // The start-up steps that run again read the file as a template (the map, then the rest), then
  // the order list, then the rest.
  EXPECT_EQ(log.join(u' ').toStdString(), "TfrmCarTracker TfrmSample TF1 TfrmSample");
  EXPECT_EQ(added.loaded, "from the file");

  log.clear();
  f.window->LoadTemplate(f.Item("mnuPracticeRoad"));
  // A template load leaves TF1 out although it is registered, while the added window is reached
  // after the map.
  EXPECT_EQ(log.join(u' ').toStdString(), "TfrmCarTracker TfrmSample") << "after the main map";

  f.window->SettingsStore().Save();
  IniFile saved(f.window->SaveSettingsFile());
  // The window saves its own fixed value, not the text it loaded from the chosen file, so this
  // shows that the save called it and did not just carry the old section over.
  EXPECT_EQ(saved.ReadString(QStringLiteral("TfrmSample"), QStringLiteral("Value")), "TfrmSample saved");
  EXPECT_FALSE(saved.SectionExists(QStringLiteral("TfrmFlagTimes")));
  f.window->Windows.Forms.clear();
}
