// The pit windows window made through the registry: rows of a generated race in running order with
// fuel and next-lap cells, the commands of its menu through a scripted user, the chart image.

#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QTabWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "feeds/DrainListener.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonDecoder.h"
#include "model/FieldBuilder.h"
#include "model/ModelSettings.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "model/Registry.h"
#include "pits/PitsFixture.h"
#include "pits/PitsWindows.h"
#include "pits/TfrmPitWindows.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "widgets/DockSite.h"
#include "widgets/GridPrinting.h"
#include "widgets/WindowRegistry.h"

namespace {

struct Shell : testsupport::PitsShell {
  TfrmPitWindows& Pits() { return Form<TfrmPitWindows>("TfrmPitWindows"); }
};

}  // namespace

TEST(PitWindowsWindow, RegistersAndServesItsCommands) {
  testsupport::FieldBuilder field;
  CurrentSession().LiveSessionInfo.TrackLength = 2.0;
  CurrentSession().LiveSessionInfo.TotalLaps = 100;
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  const int32_t a = field.Add(QStringLiteral("7"), 30, 300000);
  const int32_t pps = field.Add(QStringLiteral("PPS"), 0);
  for (int32_t lap = 0; lap <= 30; ++lap) {
    field.Lap(a, lap).TrackStatus = QStringLiteral("G");
    field.Lap(a, lap).FuelUsed = (lap < 20 ? lap : lap - 20) * 2.0 / 3.25;
  }
  field.Lap(a, 20).TrackStatus = QStringLiteral("Y");
  TSectionTimes stop;
  stop.Lap = 20;
  stop.SectionTime = 600000;
  stop.ElapsedTime = 2000000;
  field[a].PitStopTimes.Append(stop);
  field[a].LastPitLap = 20;
  field[a].FuelCapacity = 18.5;
  field[a].FuelEconomyG = 3.25;
  field[a].FuelEconomyY = 7.0;
  CurrentSession().DisplayOrder = {TScoreboard{}, TScoreboard{a, 30}, TScoreboard{pps, 0}};
  field[a].Rank = 1;
  field[pps].Rank = 2;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  field.ShareSession();
  const int32_t cars = CurrentSession().LiveCompetitors.Length();

  Shell shell;
  CurrentSettings().MainOptions.ShowMinutes = false;  // the expected times are written in seconds
  TfrmPitWindows& pits = shell.Pits();
  EXPECT_EQ(shell.windows.Find<PitWindowsPeer>(), &pits);
  EXPECT_EQ(pits.objectName(), "frmPitWindows");
  EXPECT_EQ(pits.windowTitle(), "Pit Windows");
  EXPECT_FALSE(pits.Item(QStringLiteral("mnuDrawTireType"))->isVisible());
  pits.resize(900, 300);
  pits.show();
  pits.UpdatePitStops();
  StringGrid& grid = pits.Grid();
  EXPECT_EQ(grid.Cells(1, 1), "7");
  EXPECT_EQ(grid.Cells(6, 1), "20(20)");
  EXPECT_EQ(grid.Cells(7, 1), "60.000");  // 60 s at the pit stop digits, no finer than the time digits
  EXPECT_EQ(grid.Cells(4, 1), "12.3 g");
  EXPECT_EQ(grid.Cells(1, 2), "");  // the post-pit car's row stays empty
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), cars);
  EXPECT_EQ(pits.Chart().size(), pits.findChild<QLabel*>(QStringLiteral("imgPitWindows"))->size());

  // Set Fuel In Car: a click on the fuel cell asks with the fuel left.
  shell.ui.inputs = {QStringLiteral("10")};
  pits.setActiveCellFuelInCar(4, 1, Qt::LeftButton);
  EXPECT_EQ(shell.ui.questions.last(), "Set Fuel In Car: #7-7 (gallons)");
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[a].LapTimes[30].FuelUsed, 8.5);
  // A click on another column only records the cell.
  const int asked = shell.ui.questions.size();
  pits.setActiveCellFuelInCar(6, 1, Qt::LeftButton);
  EXPECT_EQ(shell.ui.questions.size(), asked);

  // Delete Pit Stop: Abort keeps the refill, Yes recounts from it.
  shell.ui.yesNo = {false, true};
  pits.DeletePitStop();
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[a].LapTimes[20].FuelUsed, 0.0);
  pits.DeletePitStop();
  EXPECT_EQ(shell.ui.questions.last(), "Delete Pit Stop for #7 Lap 20");
  EXPECT_NEAR(CurrentSession().LiveCompetitors[a].LapTimes[20].FuelUsed, 19 * 2.0 / 3.25 + 2.0 / 3.25, 1e-9);

  // Minimum pit stop time: the shown value in seconds, the answer stored at the time scale.
  CurrentSettings().MinimumPitStopTime = 0;
  shell.ui.inputs = {QStringLiteral("15.5")};
  pits.SetMinimumPitStopTime();
  EXPECT_EQ(CurrentSettings().MinimumPitStopTime, 155000);
  EXPECT_TRUE(shell.ui.questions.last().startsWith(QStringLiteral("Minimum Pit Lane Time for Pit Stop: ")));

  // An option that shrinks the table leaves the title row and one data row.
  pits.Item(QStringLiteral("mnuShowAllPitWindows"))->trigger();
  EXPECT_EQ(grid.RowCount(), 2);
  pits.UpdatePitStops();  // nothing selected or followed: all cars come back on the next pass
  EXPECT_TRUE(pits.Item(QStringLiteral("mnuShowAllPitWindows"))->isChecked());

  const QString csv = shell.dir.filePath(QStringLiteral("pits.csv"));
  ASSERT_TRUE(pits.SaveCsvTo(csv));
  EXPECT_TRUE(testsupport::ReadFile(csv).startsWith(",Nr,Name,Total,Fuel,Next(#Rq),Stop N,Pit Time"));

  // The print: the table on the first page, the chart (grey circles, green marker) on the second.
  ImagePagesJob job(QSize(1240, 1754), 150);
  ASSERT_TRUE(pits.PrintTo(job));
  job.End();
  ASSERT_EQ(job.Pages().size(), 2u);
  const QImage& chartPage = job.Pages()[1];
  int coloured = 0;
  for (int y = 0; y < chartPage.height(); y += 2)
    for (int x = 0; x < chartPage.width(); x += 2)
      if (chartPage.pixel(x, y) != qRgb(255, 255, 255)) ++coloured;
  EXPECT_GT(coloured, 1000);
}

// A one-hour generated race replayed: a pass half way through shows the cars in running order, the
// fuel left and the next lap with the stops still needed.
TEST(PitWindowsWindow, GeneratedRaceRowsInRunningOrder) {
  ResetModelGlobals();
  Shell shell;
  TfrmPitWindows& pits = shell.Pits();
  pits.resize(1200, 700);
  pits.show();
  RaceOptions options;
  options.Cars = 24;
  options.Classes = 3;
  options.Hours = 1.0;
  options.Seed = 11;
  TRMON decoder{CurrentSession()};
  decoder.CreateFilters();
  InputDrain drain(decoder);
  DrainHooks hooks(drain);
  QStringList order, shown, fuel, next;
  int refills = 0, stints = 0;
  bool sampled = false;
  hooks.OnDrainEnd = [&] {
    if (sampled || CurrentSession().LiveSessionInfo.ElapsedTime < 2400) return;
    sampled = true;
    if (!(CurrentSession().LiveSessionInfo.TrackLength > 0)) CurrentSession().LiveSessionInfo.TrackLength = 2.0;
    // A scheduled length past the leader: each car's final lap (no race projection in this harness).
    CurrentSession().LiveSessionInfo.TotalLaps = CurrentSession().LiveSessionInfo.LeaderLap * 2 + 10;
    pits.Item(QStringLiteral("mnuUseIndividualMaxLaps"))->setChecked(false);
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;
    pits.UpdatePitStops();
    for (int32_t i = 1; i < CurrentSession().DisplayOrder.Length(); ++i)
      order << CurrentSession().DisplayCompetitors[CurrentSession().DisplayOrder[i].CompetitorIndex].RegNr;
    for (const PitTableRow& row : pits.Engine().Rows())
      for (const PitElement& e : row.elements)
        if (e.endLap < 0 && e.currentLap < 0) {
          ++stints;
          refills += e.refuel ? 1 : 0;
        }
    for (int r = 1; r < pits.Grid().RowCount(); ++r) {
      shown << pits.Grid().Cells(1, r);
      fuel << pits.Grid().Cells(4, r);
      next << pits.Grid().Cells(5, r);
    }
  };
  const LogReplayStats stats = ReplayRawLog(RaceLog(options), decoder, drain);
  decoder.ReleaseFilters();
  ASSERT_GT(stats.Packets, 0);
  ASSERT_TRUE(sampled);
  ASSERT_GE(order.size(), 20);
  // Every car in place (a car whose rank is not its place holds an empty row).
  int matched = 0;
  for (int k = 0; k < shown.size() && k < order.size(); ++k) {
    if (shown[k].isEmpty()) continue;
    EXPECT_EQ(shown[k], order[k]) << k;
    ++matched;
  }
  EXPECT_GE(matched, 20);
  const QRegularExpression fuelText(QStringLiteral("^-?\\d+\\.\\d g$"));
  const QRegularExpression nextText(QStringLiteral("^\\d+ \\(\\d+\\)$"));
  EXPECT_GE(fuel.filter(fuelText).size(), 20) << fuel.join(u'|').toStdString();
  EXPECT_GE(next.filter(nextText).size(), 10) << next.join(u'|').toStdString();
  // Past stints end in circles; the generated stops refill (red circle text).
  EXPECT_GT(stints, 0);
  EXPECT_GT(refills, 0);
  QDir().mkpath(testsupport::PicturePath(QStringLiteral("view-grabs")));
  pits.grab().save(testsupport::PicturePath(QStringLiteral("view-grabs/pit-windows-race.png")));
  pits.Chart().save(testsupport::PicturePath(QStringLiteral("view-grabs/pit-windows-chart.png")));
  ResetModelGlobals();
}

// Its section: saved docked in the dock host it comes back there, its checks with it; stored
// floating and not visible it stays hidden. The class submenu lists the classes from two on.
TEST(PitWindowsWindow, SettingsDockHostAndClasses) {
  testsupport::FieldBuilder field;
  QTabWidget master, host;
  master.setObjectName(QStringLiteral("pgMaster"));
  host.setObjectName(QStringLiteral("pgPageControl"));
  master.addTab(new QWidget, QStringLiteral("Main"));
  host.addTab(new QWidget, QStringLiteral("Main"));
  new DockSite(master);
  new DockSite(host);
  master.show();
  host.show();
  Shell shell;
  TfrmPitWindows& pits = shell.Pits();
  pits.Item(QStringLiteral("mnuZoomInPitWindows"))->setChecked(true);
  pits.Item(QStringLiteral("mnuFullName"))->setChecked(false);
  ASSERT_TRUE(pits.DockInto(QStringLiteral("pgPageControl")));
  IniFile saved(shell.dir.filePath(QStringLiteral("layout.ini")));
  pits.SaveSettings(saved);
  EXPECT_EQ(saved.ReadString(QStringLiteral("frmPitWindows"), QStringLiteral("DockSite")), "pgPageControl");
  pits.UnDock();
  pits.Item(QStringLiteral("mnuZoomInPitWindows"))->setChecked(false);
  pits.Item(QStringLiteral("mnuFullName"))->setChecked(true);
  pits.LoadSettings(saved);
  ASSERT_NE(pits.Site(), nullptr);
  EXPECT_EQ(pits.Site()->Name(), "pgPageControl");
  EXPECT_TRUE(pits.Item(QStringLiteral("mnuZoomInPitWindows"))->isChecked());
  EXPECT_FALSE(pits.Item(QStringLiteral("mnuFullName"))->isChecked());
  EXPECT_FALSE(pits.Item(QStringLiteral("mnuDrawTireType"))->isVisible());

  IniFile floating(shell.dir.filePath(QStringLiteral("floating.ini")));
  floating.WriteBool(QStringLiteral("frmPitWindows"), QStringLiteral("Docked"), false);
  floating.WriteBool(QStringLiteral("frmPitWindows"), QStringLiteral("Visible"), false);
  pits.LoadSettings(floating);
  EXPECT_FALSE(pits.Docked());
  EXPECT_FALSE(pits.isVisible());

  // One class: no "Classes"; two: every class, checked.
  const int32_t a = field.Add(QStringLiteral("7"), 1);
  field.SetClass(a, 0, QStringLiteral("GT"));
  pits.RebuildClassMenu();
  QMenu* submenu = pits.Menu().findChild<QMenu*>();
  ASSERT_NE(submenu, nullptr);
  EXPECT_FALSE(submenu->menuAction()->isVisible());
  const int32_t b = field.Add(QStringLiteral("12"), 1);
  field.SetClass(b, 1, QStringLiteral("P2"));
  pits.RebuildClassMenu();
  EXPECT_TRUE(submenu->menuAction()->isVisible());
  QStringList captions;
  for (QAction* item : submenu->actions())
    if (item->isVisible()) captions << item->text() + (item->isChecked() ? u'+' : u'-');
  EXPECT_EQ(captions, QStringList({"All-", "GT+", "P2+"}));
  // "My Class" heads the list, hidden: no class bears its name.
  const QAction* myClass = submenu->actions().value(0);
  ASSERT_NE(myClass, nullptr);
  EXPECT_EQ(myClass->objectName(), "mnuPitStopsMyClass");
  EXPECT_EQ(myClass->text(), "My Class");
  EXPECT_FALSE(myClass->isVisible());
}
