/*
 * Drives the graph window's GraphAnalysis without a screen: ChartFixture supplies the session, the
 * cars and a scripted user interface, and the tests then check menu items and call RefreshChart or
 * ClickItem. A refresh first settles CarList from the checked car mode, then lets the chosen
 * analysis fill Chart.Series, so the expectations read the list, the series titles and the
 * captions. The tests work through the shared CurrentSession(), whose display table has to be
 * assigned from the live one before a refresh can see selections. The last two tests cover saving
 * and loading through an IniFile and a chart template file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ChartFixture.h"
#include "platform/IniFile.h"
#include "platform/Errors.h"

using namespace chart;
using testsupport::ChartFixture;

TEST(GraphWindows, CarSelectionModes) {
  ChartFixture f;
  const int32_t a = f.AddCar(QStringLiteral("5"), {100000});
  const int32_t b = f.AddCar(QStringLiteral("7"), {101000});
  // Has no laps but a class and no pit status, so "Cars On Track" lists it while "Select All"
  // drops it for its class.
  const int32_t sc = f.AddCar(QStringLiteral("SC"), {});
  const int32_t c = f.AddCar(QStringLiteral("12"), {102000});
  f.field.SetClass(a, 0, QStringLiteral("GTP"));
  f.field.SetClass(b, 1, QStringLiteral("GTD"));
  f.field.SetClass(sc, 2, QStringLiteral("Safety"));
  f.field.SetClass(c, 1, QStringLiteral("GTD"));
  // Keeps car 12 out of "Cars On Track", which therefore gives 5,7,SC.
  f.field[c].Status = QStringLiteral("Pit");
  f.field[b].Selected = true;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  // `checkedAfter` differs from `mode` where the refresh falls back and moves the check mark to
  // the mode it really used.
  struct Case {
    const char* mode;
    const char* team;
    const char* want;
    const char* checkedAfter;
  };
  const Case cases[] = {
      {"mnuSynchronizeCarList", "", "7", "mnuSynchronizeCarList"},
      {"mnuSelectAllCars", "", "5,7,12", "mnuSelectAllCars"},  // no "Safety", none without a class
      {"mnuCarsOnTrack", "", "5,7,SC", "mnuCarsOnTrack"},
      {"mnuMyClass", "12", "7,12", "mnuMyClass"},
      {"mnuMyClass", "", "7", "mnuSynchronizeCarList"},        // no team car: the selected cars
      {"mnuCustomCarList", "", "7", "mnuSynchronizeCarList"},  // an empty custom list falls back
  };
  for (const Case& k : cases) {
    // Reset for every case, or the team car of the "12" row would carry over into the "no team
    // car" row.
    CurrentSession().TeamCarInfo = TCompetitorInfo{};
    if (*k.team) CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[c];
    f.graph.Menu.SetChecked(QLatin1String(k.mode), true);
    // Whatever is found afterwards was put there by this refresh; for the custom mode it is also
    // what makes the list empty.
    f.graph.CarList.clear();
    f.graph.RefreshChart(sender::Timer);
    EXPECT_EQ(f.graph.CarList.join(QLatin1Char(',')), QLatin1String(k.want)) << k.mode;
    EXPECT_TRUE(f.graph.Menu.Checked(QLatin1String(k.checkedAfter))) << k.mode;
  }
  // "My Class" reads the classes of the table it walks.
  CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[c];
  // Checked again because the last case fell back to mnuSynchronizeCarList.
  f.graph.Menu.SetChecked(QStringLiteral("mnuMyClass"), true);
  // The copy lets the two tables disagree: car 5 gets class 1 in the display table and keeps class
  // 0 in the live one. With team car 12 in class 1, live classes would give 7,12 instead of
  // 5,7,12.
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors.Copy();
  CurrentSession().DisplayCompetitors[a].ClassNr = 1;
  f.graph.RefreshChart(sender::Timer);
  EXPECT_EQ(f.graph.CarList.join(QLatin1Char(',')), QStringLiteral("5,7,12"));
}

TEST(GraphWindows, CustomListKeepsTypedOrderAndUnknownCarsAreNotCreated) {
  ChartFixture f;
  f.AddCar(QStringLiteral("5"), {100000});
  f.AddCar(QStringLiteral("7"), {101000});
  f.AddCar(QStringLiteral("12"), {102000});
  // Commas and blanks both separate, and the empty field between the two commas is dropped.
  f.ui.answers = {QStringLiteral("5, 12,,7 99")};
  f.graph.ClickItem(QStringLiteral("mnuCustomCarList"));
  // 99 stays in the list as typed although it gets no series.
  EXPECT_EQ(f.graph.CarList, (QStringList{"5", "12", "7", "99"}));
  EXPECT_EQ(f.Titles(), (QStringList{"5", "12", "7"}));
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3);  // 99 is no car: nothing was added to the session
  EXPECT_EQ(f.ui.asked.at(0), QStringLiteral("Edit List of Cars to Graph"));
  // Surplus series go when the list shrinks.
  f.ui.answers = {QStringLiteral("7")};
  f.graph.ClickItem(QStringLiteral("mnuCustomCarList"));
  EXPECT_EQ(f.Titles(), (QStringList{"7"}));
  // The second prompt offers the current list, joined by commas and still with the unknown 99.
  EXPECT_EQ(f.ui.defaults.at(1), QStringLiteral("5,12,7,99"));
}

TEST(GraphWindows, NoCarsTitlesPauseAndSenders) {
  ChartFixture f(QStringLiteral("Q"));
  f.AddCar(QStringLiteral("5"), {100000});
  // Leftover series, so that an empty chart proves the refresh removed them.
  f.graph.Chart.Series.resize(3);
  struct Case {
    const char* analysis;
    const char* title;
  };
  const Case cases[] = {
      {"mnuGapAnalysis", "Gap Analysis - no cars selected."},
      {"mnuLapTimeAnalysis", "Lap Time Analysis - no cars selected."},
      {"mnuAverageLaptimes", "No cars selected."},
      {"mnuGapOnTrackAnalysis", "Gap On Track Analysis - no cars selected."},
  };
  for (const Case& c : cases) {
    f.graph.Menu.SetChecked(QLatin1String(c.analysis), true);
    f.graph.RefreshChart(sender::None);
    EXPECT_EQ(f.graph.Chart.Title, QLatin1String(c.title));
    EXPECT_TRUE(f.graph.Chart.Series.empty());
  }
  // Gap Analysis in qualifying: a car but no builder, so nothing is drawn.
  f.graph.Menu.SetChecked(QStringLiteral("mnuGapAnalysis"), true);
  f.graph.Chart.Series.resize(2);
  f.field[0].Selected = true;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.graph.RefreshChart(sender::None);
  EXPECT_EQ(f.graph.CarList, QStringList{"5"});
  EXPECT_TRUE(f.graph.Chart.Series.empty());
  // Paused: a pass without a sender only marks the caption; any sender draws.
  f.graph.Menu.SetChecked(QStringLiteral("mnuLapTimeAnalysis"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuPause"), true);
  f.graph.RefreshChart(sender::None);
  // A second paused pass must not append the marker to the caption again.
  f.graph.RefreshChart(sender::None);
  EXPECT_EQ(f.graph.Caption, QStringLiteral("Graphing Analysis (PAUSED)"));
  EXPECT_TRUE(f.graph.Chart.Series.empty());
  for (const QString& s : {sender::Timer, sender::Show, QStringLiteral("mnuYellowLaps")}) {
    // Emptied each time, so the one series has to come from this sender's own refresh.
    f.graph.Chart.Series.clear();
    f.graph.RefreshChart(s);
    EXPECT_EQ(f.graph.Chart.Series.size(), 1u) << s.toStdString();
  }
}

TEST(GraphWindows, PaintingComesBackWhenABuilderFails) {
  ChartFixture f;
  f.AddCar(QStringLiteral("5"), {100000});
  f.field[0].Selected = true;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  // Registered without the "mnu" prefix of its menu item. The builder changes the chart before it
  // throws, which shows whether the refresh cleans up on the failure path too.
  GraphAnalysis::Builders()[QStringLiteral("Telemetry")] = [](GraphAnalysis& g) {
    EXPECT_TRUE(g.Refreshing);
    g.Chart.LegendSymbolWidth = 3;
    throw ERangeError(QStringLiteral("boom"));
  };
  f.graph.Menu.SetChecked(QStringLiteral("mnuTelemetry"), true);
  EXPECT_THROW(f.graph.RefreshChart(sender::Timer), ERangeError);
  EXPECT_FALSE(f.graph.Refreshing);
  EXPECT_EQ(f.graph.Chart.LegendSymbolWidth, 20);
  // The registry is reached without an object and outlives this test, so the throwing builder is
  // replaced by one that does nothing.
  GraphAnalysis::Builders()[QStringLiteral("Telemetry")] = [](GraphAnalysis&) {};
}

TEST(GraphWindows, SettingsAndTemplateRoundTrip) {
  ChartFixture f;
  QTemporaryDir dir;
  const QString folder = dir.path() + QLatin1Char('/');
  IniFile ini(folder + QStringLiteral("Teskaro.ini"));
  f.graph.GraphLineWidth = 2;
  f.graph.MaxLapsToGraph = 15;
  f.graph.Menu.SetChecked(QStringLiteral("mnuSectionAnalysis"), true);
  f.graph.Menu.SetChecked(QStringLiteral("mnuYellowLaps"), true);
  f.graph.Chart.Title = QStringLiteral("saved");
  // Options go under the section name, but the template's file name does not contain it, so
  // windows with other sections share the template in that folder.
  f.graph.SaveSettings(ini, QStringLiteral("frmGraphAnalysis_1"), folder);
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("PopupGraph.tee")));

  // A new object, so the values below can only come from the files.
  GraphAnalysis other{CurrentSession()};
  other.LoadSettings(ini, QStringLiteral("frmGraphAnalysis_1"), folder);
  EXPECT_EQ(other.GraphLineWidth, 2);
  EXPECT_EQ(other.MaxLapsToGraph, 15);
  EXPECT_TRUE(other.Menu.Checked(QStringLiteral("mnuSectionAnalysis")));
  EXPECT_FALSE(other.Menu.Checked(QStringLiteral("mnuLapTimeAnalysis")));
  EXPECT_TRUE(other.Menu.Checked(QStringLiteral("mnuYellowLaps")));
  EXPECT_EQ(other.Chart.Title, QStringLiteral("saved"));
  // A missing section gives the defaults; a broken template is ignored.
  QFile tee(folder + QStringLiteral("PopupGraph.tee"));
  // Opening for writing alone truncates the template saved above.
  ASSERT_TRUE(tee.open(QIODevice::WriteOnly));
  tee.write("{broken");
  tee.close();
  GraphAnalysis fresh{CurrentSession()};
  // Nothing was written under this section, yet the load still meets the broken template; the
  // title stays "Lap Times" rather than "saved".
  fresh.LoadSettings(ini, QStringLiteral("frmGraphAnalysis_9"), folder);
  EXPECT_EQ(fresh.GraphLineWidth, 1);
  EXPECT_EQ(fresh.GraphPointSize, 3);
  EXPECT_EQ(fresh.BaseLapColor, 0x808080);
  EXPECT_TRUE(fresh.Menu.Checked(QStringLiteral("mnuLapTimeAnalysis")));
  EXPECT_EQ(fresh.Chart.Title, QStringLiteral("Lap Times"));
}

TEST(GraphWindows, BarometricPressureIsSavedAsPressureAndAnEarlierFileStillReads) {
  QTemporaryDir dir;
  IniFile ini(dir.path() + QStringLiteral("/Teskaro.ini"));
  GraphAnalysis saved{CurrentSession()};
  saved.Menu.SetChecked(QStringLiteral("mnuPressure"), true);
  saved.SaveSettings(ini, QStringLiteral("frmGraphAnalysis"), QString());
  // The default passed is false, so true means the key was really written.
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("frmGraphAnalysis"), QStringLiteral("mnuPressure"), false));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("frmGraphAnalysis"), QStringLiteral("mnuBarometricPressure")));
  // A file of the earlier name: its state is read, and the new name wins once written.
  ini.WriteBool(QStringLiteral("old"), QStringLiteral("mnuBarometricPressure"), true);
  GraphAnalysis earlier{CurrentSession()};
  earlier.LoadSettings(ini, QStringLiteral("old"), QString());
  EXPECT_TRUE(earlier.Menu.Checked(QStringLiteral("mnuPressure")));
  // Both names are now present and disagree. The new one decides by being there, even when it is
  // false, and the reload clears an item that was checked.
  ini.WriteBool(QStringLiteral("old"), QStringLiteral("mnuPressure"), false);
  earlier.LoadSettings(ini, QStringLiteral("old"), QString());
  EXPECT_FALSE(earlier.Menu.Checked(QStringLiteral("mnuPressure")));
}
