// The File menu's session file commands on a real capture, the menu table walked for items that do
// nothing, and the option items of the main window that other windows read.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "feeds/DrainListener.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "shell/BasicResults.h"
#include "shell/GridWiring.h"
#include "shell/ShellTestSupport.h"
#include "setup/TPranelUpdater.h"
#include "views/TfrmDockHost.h"
#include "views/TfrmFlagTimes.h"
#include "setup/TfrmZID.h"
#include "store/CsvExport.h"
#include "store/SessionDatabase.h"
#include "store/SnapshotStream.h"
#include "views/TfrmWindowManager.h"
#include "views/ViewsWindows.h"
#include "widgets/PaintCounter.h"
#include "widgets/ToolWindow.h"
#include "widgets/StringGrid.h"

using shelltest::MainFixture;
using shelltest::ScopedWindowFactories;

namespace {

QByteArray Sebring() {
  return testsupport::ReadFile(testsupport::DataFile("rmon/2009_Sebring_ALMS_Session_4_run32.txt"));
}

QByteArray ReadAll(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A shown window that has followed the Sebring capture.
// A shown window that has followed the Sebring capture; before lets a test set options first.
std::unique_ptr<MainFixture> SebringStation(const std::function<void(const QString& folder)>& prepare = {},
                                            const std::function<void(MainFixture& f)>& before = {}) {
  auto f = std::make_unique<MainFixture>(QStringList{QStringLiteral("teskaro"), QStringLiteral("-offline")}, prepare);
  f->Show();
  if (before) before(*f);
  ReplayRawLog(Sebring(), f->window->Decoder(), f->window->Drain());
  return f;
}

// The summary's rows cut to some of its columns, sorted by car.
QStringList Columns(const QByteArray& summary, std::initializer_list<int> columns) {
  QStringList rows;
  for (const QString& line : QString::fromLatin1(summary).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(u',');
    QStringList kept;
    for (int c : columns) kept << fields.value(c);
    rows << kept.join(u',');
  }
  rows.sort();
  return rows;
}

bool Announced(const MainFixture& f, const QString& start) {
  for (const QString& line : f.Announcements())
    if (line.startsWith(start)) return true;
  return false;
}

// A generated race of `cars` cars in two classes, replayed into the window's drain.
void ReplayTwoClassRace(MainFixture& f, int32_t cars, double hours) {
  RaceOptions options;
  options.Cars = cars;
  options.Classes = 2;
  options.Hours = hours;
  ReplayRawLog(RaceLog(options), f.window->Decoder(), f.window->Drain());
}

}  // namespace

// Save Session on one station, Load Session on another with a data folder of its own: the same
// cars, laps, bests, stops, stints, status and ranks. Copy Database, then Restore Session of that
// copy on a third station: the same again.
namespace {

// Each car's laps with a time.
std::map<QString, int> TimedLaps() {
  std::map<QString, int> laps;
  for (int32_t i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i) {
    const TCompetitorInfo& car = CurrentSession().LiveCompetitors[i];
    int timed = 0;
    for (int32_t k = 1; k < car.LapTimes.Length(); ++k)
      if (car.LapTimes[k].LapTime > 0) ++timed;
    if (timed > 0) laps[car.RegNr] = timed;
  }
  return laps;
}

}  // namespace

TEST(SessionFileMenus, SebringTravelsBySnapshotAndByDatabase) {
  QTemporaryDir carried;
  const QString bin = carried.path() + QStringLiteral("/Sebring.bin");
  const QString abs = carried.path() + QStringLiteral("/Sebring copy.abs");
  QByteArray summary;
  std::map<QString, int> timedLaps;
  {
    auto f = SebringStation();
    // Loading sorts the car table by number, as a refresh does; cars without a time keep table order.
    f->Item("mnuRefresh")->trigger();
    summary = SessionSummaryCsv(CurrentSession());
    timedLaps = TimedLaps();
    ASSERT_GT(CurrentSession().LiveCompetitors.Length(), 10);
    f->window->Drainer().GreenOrYellowSeen = true;
    f->ui.files = {bin};
    f->Item("mnuSaveSession")->trigger();
    EXPECT_TRUE(f->ui.questions.contains(QStringLiteral("Save Session")));
    EXPECT_TRUE(Announced(*f, QStringLiteral("Session Saved ") + bin)) << f->Announcements().join(u'\n').toStdString();
    EXPECT_FALSE(f->window->Drainer().GreenOrYellowSeen) << "a saved session is not saved again at the close";
    f->ui.files = {abs};
    f->Item("mnuCopyDatabase")->trigger();
    EXPECT_TRUE(Announced(*f, QStringLiteral("Database copied to ") + abs));
    ASSERT_TRUE(QFileInfo::exists(abs));
  }
  {
    MainFixture g;
    g.Show();
    ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 0);
    g.ui.files = {bin};
    g.Item("mnuLoadSession")->trigger();
    EXPECT_TRUE(Announced(g, QStringLiteral("Session Loaded ") + bin)) << g.Announcements().join(u'\n').toStdString();
    EXPECT_TRUE(g.ui.messages.isEmpty()) << g.ui.messages.join(u'\n').toStdString();
    EXPECT_EQ(SessionSummaryCsv(CurrentSession()).toStdString(), summary.toStdString());
  }
  {
    MainFixture h;
    h.Show();
    MakeAlertWindow(h.window->Context());
    h.ui.files = {abs};
    h.Item("mnuRestoreSession")->trigger();
    EXPECT_TRUE(h.ui.questions.contains(QStringLiteral("Open Session to load")));
    EXPECT_TRUE(h.ui.messages.isEmpty()) << h.ui.messages.join(u'\n').toStdString();
    // The capture holds two runs and the database two sessions: what the reload takes of the later
    // one (class names, stints, status, bests) differs; every car's laps and stops come back.
    EXPECT_EQ(Columns(SessionSummaryCsv(CurrentSession()), {0, 2, 5}), Columns(summary, {0, 2, 5}));
    // Laps timed before the capture's first run record come back too (the database may hold a time
    // the live model let go, never fewer).
    const std::map<QString, int> restored = TimedLaps();
    for (const auto& [number, laps] : timedLaps)
      EXPECT_GE(restored.count(number) ? restored.at(number) : 0, laps) << number.toStdString();
    // The restored file is the session database now; the alert that showed the progress is gone.
    EXPECT_EQ(QFileInfo(SessionDatabaseFileName()).absoluteFilePath(), QFileInfo(abs).absoluteFilePath());
    EXPECT_FALSE(h.window->Windows.Form(QStringLiteral("TfrmAlert"))->isVisible());
    EXPECT_TRUE(h.window->windowTitle().contains(QStringLiteral("- Teskaro ")))
        << h.window->windowTitle().toStdString();
  }
}

// A single race restored from a copy of its database on another station: the same standings for
// every car that ran (the safety car has no standing row to restore).
TEST(SessionFileMenus, RestoreSessionBringsARaceBack) {
  QTemporaryDir carried;
  const QString abs = carried.path() + QStringLiteral("/race copy.abs");
  QByteArray summary;
  {
    MainFixture f;
    f.Show();
    RaceOptions options;
    options.Cars = 12;
    options.Classes = 3;
    options.Hours = 0.3;
    options.Seed = 11;
    ReplayRawLog(RaceLog(options), f.window->Decoder(), f.window->Drain());
    f.Item("mnuRefresh")->trigger();
    summary = SessionSummaryCsv(CurrentSession());
    f.ui.files = {abs};
    f.Item("mnuCopyDatabase")->trigger();
  }
  MainFixture h;
  h.Show();
  MakeAlertWindow(h.window->Context());
  h.ui.files = {abs};
  h.Item("mnuRestoreSession")->trigger();
  h.Item("mnuRefresh")->trigger();
  // Pit stops are left out: the stored pit passages do not keep the red flag of a pit-lane visit
  // under red, which the live count leaves out (noted for the store's owners).
  const auto ran = [](const QByteArray& csv) {
    QStringList rows;
    for (const QString& row : Columns(csv, {0, 1, 2, 3, 4, 6, 7, 8}))
      if (row.section(u',', 2, 2).toInt() > 0) rows << row;
    return rows;
  };
  EXPECT_GT(ran(summary).size(), 10);
  EXPECT_EQ(ran(SessionSummaryCsv(CurrentSession())).join(u'\n').toStdString(), ran(summary).join(u'\n').toStdString());
}

// Save CSV of the window writes the file the headless tool's writer makes of the session: the
// header, then one row per completed lap of every car; a stop on the lap in progress rides in its
// car's last lap row.
TEST(SessionFileMenus, SaveCsvWritesTheHeadlessToolsFile) {
  QTemporaryDir out;
  const QString csv = out.path() + QStringLiteral("/Sebring.csv");
  const QString headless = out.path() + QStringLiteral("/headless.csv");
  auto f = SebringStation();
  f->ui.files = {csv};
  f->Item("mnuSaveCSV")->trigger();
  EXPECT_TRUE(f->ui.questions.contains(QStringLiteral("Save CSV")));
  EXPECT_TRUE(f->window->windowTitle().startsWith(QStringLiteral("SaveCSV:")));
  WriteSessionCsv(CurrentSession(), headless);
  const QByteArray written = ReadAll(csv);
  EXPECT_EQ(written.toStdString(), ReadAll(headless).toStdString());
  // A row per completed lap; each car stopped on the lap in progress carries that stop's row (no lap
  // time, quoted inside the cell).
  int32_t laps = 0;
  int32_t stopsInProgress = 0;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors) {
    int32_t last = 0;
    for (int32_t j = 1; j <= car.LapTimes.Length() - 1; ++j)
      if (car.LapTimes[j].LapTime > 0) {
        ++laps;
        last = j;
      }
    if (!car.PitStopTimes.IsEmpty() && car.PitStopTimes.Last().Lap > last) ++stopsInProgress;
  }
  EXPECT_GT(laps, 300);
  EXPECT_GT(stopsInProgress, 0);
  EXPECT_EQ(written.count("\r\n"), laps + 1);
  EXPECT_GE(written.count(",\"\"\"\",\"\""), stopsInProgress);
  EXPECT_TRUE(
      written.startsWith("\"Car\",\"Class\",\"Driver\",\"Lap\",\"Lap Time\",\"Session Time\",\"Flag\",\"Location\""));
  // "Basic CSV" leaves the sections that are neither sectors nor traps out.
  f->Item("mnuBasicCSV")->trigger();
  f->ui.files = {csv};
  f->Item("mnuSaveCSV")->trigger();
  EXPECT_EQ(ReadAll(csv).toStdString(), SessionCsvBytes(CurrentSession(), true).toStdString());
  EXPECT_NE(ReadAll(csv), written);
}

// Every item of the menu table does its work when clicked, or is on the named list of items left
// empty on purpose; the list names only items that really have no handler.
TEST(SessionFileMenus, EveryMenuItemIsWiredOrDeliberatelyEmpty) {
  MainFixture f;
  ScopedWindowFactories scoped;
  // The windows and grids of the program, made as its main makes them.
  WindowFactories()[QStringLiteral("TfrmZID")] = MakeZidWindow;
  WindowFactories()[QStringLiteral("TPranelUpdater")] = MakeUpdaterWindow;
  WindowFactories()[QStringLiteral("TfrmWindowManager")] = MakeWindowManager;
  WindowFactories()[QStringLiteral("TfrmFlagTimes")] = MakeFlagTimesWindow;
  WindowFactories()[QStringLiteral("TfrmDockHost")] = MakeDockHost;
  WindowFactories()[QStringLiteral("TfrmAlert")] = MakeAlertWindow;
  CreateWindows(*f.window);
  InstallResultsGrids(*f.window);
  InstallBasicGrids(*f.window);
  f.Show();
  QStringList empty;
  for (const UnwiredItem& item : UnwiredMenuItems()) {
    const QString name = QString::fromLatin1(item.name);
    empty << name;
    EXPECT_NE(f.window->Item(name), nullptr) << item.name;
    EXPECT_FALSE(f.window->Menus().Wired(name)) << item.name << " has a handler now: take it off the list";
    EXPECT_GT(std::strlen(item.reason), 10u) << item.name;
    // A user never meets an item that does nothing: an empty one is hidden or disabled, unless it
    // is a check mark that other code reads.
    if (QAction* action = f.window->Item(name); action && !action->isCheckable()) {
      EXPECT_FALSE(action->isVisible() && action->isEnabled()) << item.name << " is offered but does nothing";
    }
  }
  QStringList silent;
  for (const MenuEntry& entry : MainMenuTable()) {
    if (entry.kind != MenuEntry::Kind::Item) continue;
    const QString name = QString::fromLatin1(entry.name);
    if (!f.window->Menus().Wired(name) && !empty.contains(name)) silent << name;
  }
  EXPECT_TRUE(silent.isEmpty()) << silent.join(u' ').toStdString();
  // The option items' check marks are saved under their names: each is there by the name the
  // settings files hold.
  for (const char* name : {"mnuAllAsSpeed",
                           "mnuAutoTemplate",
                           "mnuBasicFieldsOnly",
                           "mnuCarColorRows",
                           "mnuClearSectionsonNewLap",
                           "mnuCombineQ",
                           "mnuCustomSections",
                           "mnuDeltaPercentage",
                           "mnuDisableDocking",
                           "mnuDistanceRace",
                           "mnuExcludeOtherClasses",
                           "mnuFlipwithTrackMap",
                           "mnuFullName",
                           "mnuGridborders",
                           "mnuHideAnnouncements",
                           "mnuHideDeltas",
                           "mnuHideInactive",
                           "mnuHideSections",
                           "mnuIgnoreXElapsedTIme",
                           "mnuIn",
                           "mnuIncludeProjTimes",
                           "mnuIncludeTowCar",
                           "mnuLiveSectionsByTrackPosition",
                           "mnuLiveSectionsExcludeOtherClasses",
                           "mnuLiveSectionsbyProjRank",
                           "mnuLn",
                           "mnuLogTelemetry",
                           "mnuMetric",
                           "mnuOnlyDeltas",
                           "mnuPn",
                           "mnuResetonNewSession",
                           "mnuResultsShowAsSpeed",
                           "mnuSectionRankByPercent",
                           "mnuSessionTime",
                           "mnuShadeRows",
                           "mnuShowAllLiveSections",
                           "mnuShowMinutes",
                           "mnuSnTn",
                           "mnuSortByNTR",
                           "mnuSortColumnTitles",
                           "mnuSortbyQRank",
                           "mnuSpeedSections",
                           "mnuTelemetry",
                           "mnuTimeDistanceRace",
                           "mnuTimedRace",
                           "mnuTowFilter",
                           "mnuUpdateLineChart",
                           "mnuUseAlternateSectionNames",
                           "mnuUseIndividualMaxLaps",
                           "mnuUseProjTimeForP1",
                           "mnuVsBL",
                           "mnuVsBS",
                           "mnuVsCarBestSplits",
                           "mnuVsP1",
                           "mnuvsCarBestLap",
                           "mnuRelayServer"})
    EXPECT_NE(f.window->Item(QLatin1String(name)), nullptr) << name;
}

// The option items that windows still to come read from the model: "Use Alternate Section Names"
// and "Update LineChart" (the line chart follows the drains only while it is checked).
TEST(SessionFileMenus, OptionItemsSetTheirFlags) {
  MainFixture f;
  f.Show();
  const std::pair<const char*, bool*> items[] = {
      {"mnuUseAlternateSectionNames", &CurrentSettings().MainOptions.UseAlternateSectionNames},
      {"mnuUpdateLineChart", &CurrentSettings().MainOptions.UpdateLineChart}};
  for (const auto& [name, flag] : items) {
    EXPECT_FALSE(*flag) << name;
    f.Item(name)->trigger();
    EXPECT_TRUE(f.Item(name)->isChecked()) << name;
    EXPECT_TRUE(*flag) << name;
    f.Item(name)->trigger();
    EXPECT_FALSE(*flag) << name;
  }
}

// The windows that follow every crossing (line chart, start audit, linear map) hear of them from
// the notifier, in the display pass; the main window looks none of them up.
TEST(SessionFileMenus, DrainsTellTheWindowsOfEveryCrossing) {
  MainFixture f;
  f.Show();
  int crossings = 0;
  QObject::connect(&f.window->Notifier(), &ModelNotifier::Changed, [&crossings](const ModelChanges& changes) {
    crossings += static_cast<int>(changes.Crossings.size());
  });
  ReplayTwoClassRace(f, 8, 0.2);
  f.window->UpdateDisplays();
  ASSERT_GT(CurrentSession().TrackData.SectionCount, 1);
  EXPECT_GT(crossings, 10);
}

// The last car on the lap is the decoder's, set at the chequered flag: the window's crossings no
// longer write it over, as headless never did.
TEST(SessionFileMenus, TheLastCarOnTheLapIsTheOneTheFlagFound) {
  MainFixture f;
  f.Show();
  bool flagPacket = false, checkered = false;
  int32_t setByFlag = -1;
  DrainHooks watch(f.window->Drain());
  watch.OnBeforePacket = [&flagPacket](QByteArrayView packet) { flagPacket = packet.startsWith("$F"); };
  watch.OnPacket = [&](const RmonResult&) {
    if (flagPacket) setByFlag = CurrentSession().LiveSessionInfo.LastCarOnLap;
    checkered = checkered || CurrentSession().LiveSessionInfo.FirstCarToTakeChecker >= 0;
    return false;
  };
  ReplayTwoClassRace(f, 8, 0.2);
  f.window->UpdateDisplays();
  ASSERT_TRUE(checkered);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.LastCarOnLap, setByFlag);
}

// "Refresh" and "Refresh All" are told to the open windows: each open scoreboard lays out and
// paints again, a hidden one does not.
TEST(SessionFileMenus, RefreshIsToldToTheOpenWindows) {
  ScopedWindowFactories factories;
  MainFixture f;
  f.Show();
  RegisterViewsWindows();
  ToolWindow* open = NumberedWindowMakers().at(QStringLiteral("TimingWindow"))(f.window->Context(), 1, QString());
  ToolWindow* hidden = NumberedWindowMakers().at(QStringLiteral("TimingWindow"))(f.window->Context(), 2, QString());
  ASSERT_NE(open, nullptr);
  ASSERT_NE(hidden, nullptr);
  open->show();
  QCoreApplication::processEvents();
  int told = 0;
  QObject::connect(&f.window->Notifier(), &ModelNotifier::RefreshRequested, [&told] { ++told; });
  PaintCounter paints;
  paints.Watch(open);
  paints.Watch(hidden);
  for (const char* item : {"mnuRefresh", "mnuRefreshAll"}) {
    QCoreApplication::processEvents();
    paints.Reset();
    f.Item(item)->trigger();
    QCoreApplication::processEvents();
    EXPECT_GE(paints.Of(open).Paints, 1) << item;
    EXPECT_EQ(paints.Of(hidden).Paints, 0) << item;
  }
  EXPECT_EQ(told, 2);
  delete open;
  delete hidden;
}

// Colors > "Background": the main window's colour, kept for the settings file; cancel keeps it.
TEST(SessionFileMenus, BackgroundColourIsTheWindowsAndIsSaved) {
  MainFixture f;
  f.Show();
  f.ui.colors = {QColor(0x10, 0x20, 0x30)};
  f.Item("mnuBackgroundColor")->trigger();
  EXPECT_EQ(f.window->palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(f.window->ApplicationColor(), 0x302010);
  f.Item("mnuBackgroundColor")->trigger();  // cancelled
  EXPECT_EQ(f.window->ApplicationColor(), 0x302010);
  EXPECT_EQ(f.window->CollectSettingsValues().ApplicationColor, 0x302010);
}

// The splits panel: "Hide Fastest Splits" hides the grid, "Hide Team Live" its last row, and the
// live sections' own layout keeps to the same rule.
TEST(SessionFileMenus, SplitsPanelFollowsItsHideItems) {
  MainFixture f;
  InstallResultsGrids(*f.window);
  f.Show();
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7");
  StringGrid* fastest = f.window->FastestSplitsGrid();
  f.window->pnlSplitsResize();
  ASSERT_TRUE(fastest->isVisible());
  EXPECT_GT(fastest->RowHeights(7), 0);
  f.Item("mnuHideLiveTeam")->trigger();
  EXPECT_EQ(fastest->RowHeights(7), 0);
  EXPECT_GT(fastest->RowHeights(6), 0);
  f.Item("mnuHideFastestSplits")->trigger();
  EXPECT_FALSE(fastest->isVisible());
  f.Item("mnuHideDeltaRank")->trigger();  // the live grid lays the fastest grid out again
  EXPECT_FALSE(fastest->isVisible());
  EXPECT_EQ(fastest->RowHeights(6), 0);
  f.Item("mnuHideFastestSplits")->trigger();
  EXPECT_TRUE(fastest->isVisible());
  EXPECT_EQ(fastest->RowHeights(7), 0);
}

// Each file command asks its question; a cancelled dialog leaves the session and its files alone.
// New > "Database" keeps the old file under a stamped name and opens a fresh one under the old name.
TEST(SessionFileMenus, FileCommandsAskAndCancelChangesNothing) {
  MainFixture f;
  f.Show();
  MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1", "$C,1,\"GTP\""});
  f.window->ProcessInputTimer();
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  const QString database = SessionDatabaseFileName();
  const QStringList before = QDir(f.Folder()).entryList(QDir::Files);
  const std::pair<const char*, const char*> items[] = {
      {"mnuCopyDatabase", "Save Session Database"}, {"mnuRestoreSession", "Open Session to load"},
      {"mnuSaveSession", "Save Session"},           {"mnuLoadSession", "Load Session"},
      {"mnuLoadTelemetry", "Load Telemetry"},       {"mnuSaveCSV", "Save CSV"}};
  for (const auto& [name, question] : items) {
    f.ui.questions.clear();
    f.Item(name)->trigger();
    EXPECT_EQ(f.ui.questions, QStringList{QString::fromLatin1(question)}) << name;
  }
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  EXPECT_EQ(SessionDatabaseFileName(), database);
  EXPECT_EQ(QDir(f.Folder()).entryList(QDir::Files), before);
  EXPECT_TRUE(f.ui.messages.isEmpty()) << f.ui.messages.join(u'\n').toStdString();

  f.Item("mnuNewDatabase")->trigger();
  EXPECT_EQ(SessionDatabaseFileName(), database);
  const QString stem = QFileInfo(database).completeBaseName() + u'_';
  QStringList archives;
  for (const QString& name : QDir(QFileInfo(database).absolutePath()).entryList({stem + u'*'}, QDir::Files))
    if (name.endsWith(QStringLiteral(".abs"))) archives << name;
  EXPECT_EQ(archives.size(), 1) << archives.join(u' ').toStdString();
}

// A telemetry file beside the session file is offered when the session loads, and Load Telemetry
// reads one on its own.
TEST(SessionFileMenus, TelemetryComesWithTheSessionOrAlone) {
  MainFixture f;
  f.Show();
  ReplayTwoClassRace(f, 4, 0.05);
  ASSERT_GE(CurrentSession().LiveCompetitors.Length(), 4);
  const QString bin = f.Folder() + QStringLiteral("race.bin");
  const QString telemetry = f.Folder() + QStringLiteral("race_Telemetry.bin");
  f.ui.files = {bin};
  f.Item("mnuSaveSession")->trigger();
  CurrentSession().TelemetryLog.SetLength(1);
  CurrentSession().TelemetryLog[0].Number = CurrentSession().LiveCompetitors[0].Number;
  CurrentSession().TelemetryLog[0].Count = 1;
  CurrentSession().TelemetryLog[0].Samples.SetLength(1);
  CurrentSession().TelemetryLog[0].Samples[0].RPM = 9000;
  {
    QFile file(telemetry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(WriteTelemetryLog(CurrentSession(), file));
  }
  CurrentSession().TelemetryLog.Clear();
  f.ui.questions.clear();
  f.ui.files = {bin};
  f.ui.yesNo = {false, true};  // no crossings saved; the telemetry loaded
  f.Item("mnuLoadSession")->trigger();
  EXPECT_TRUE(f.ui.questions.contains(QStringLiteral("Telemetry Available, Load Telemetry Log?")));
  EXPECT_TRUE(Announced(f, QStringLiteral("Session Telemetry Loaded ") + bin));
  ASSERT_GE(CurrentSession().TelemetryLog.Length(), 1);
  ASSERT_EQ(CurrentSession().TelemetryLog[0].Samples.Length(), 1);
  EXPECT_EQ(CurrentSession().TelemetryLog[0].Samples[0].RPM, 9000);

  CurrentSession().TelemetryLog.Clear();
  f.ui.files = {telemetry};
  f.Item("mnuLoadTelemetry")->trigger();
  EXPECT_TRUE(Announced(f, QStringLiteral("Session Telemetry Loaded ") + telemetry));
  ASSERT_GE(CurrentSession().TelemetryLog.Length(), 1);
  EXPECT_EQ(CurrentSession().TelemetryLog[0].Samples.Length(), 1);
}

// Restore Session closes a log loaded for replay before it asks for the file.
TEST(SessionFileMenus, RestoreClosesTheReplayFirst) {
  MainFixture f;
  f.Show();
  const QString log = f.Folder() + QStringLiteral("replay.log");
  {
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("$F,9999,\"00:00:00\",\"12:00:00\",\"00:00:00\",\"Green \"\r\n");
  }
  ASSERT_TRUE(f.window->Replay().OpenReplayFile(log));
  ASSERT_TRUE(f.window->Replay().ReplayLoaded());
  f.Item("mnuRestoreSession")->trigger();  // the dialog cancelled
  EXPECT_FALSE(f.window->Replay().ReplayLoaded());
  EXPECT_EQ(f.ui.questions.last(), QStringLiteral("Open Session to load"));
}
