#include <gtest/gtest.h>

#include "model/FieldBuilder.h"
#include "model/GridSettings.h"
#include "pits/PitsFixture.h"
#include "pits/core/PitTable.h"
#include "platform/FormatSettings.h"

namespace {

// A race at time scale 10 on a 2-mile lap; cars in running order in DisplayOrder.
struct TableRace : testsupport::FieldBuilder {
  CellTable table{2, 2};
  PitTableEngine engine{CurrentSession(), table};
  ScopedDecimalSeparator dot{u'.'};

  explicit TableRace(const QString& runType = QStringLiteral("R")) : FieldBuilder(runType) {
    CurrentSession().LiveSessionInfo.TimeScale = 10;
    CurrentSession().LiveSessionInfo.TrackLength = 2.0;
    CurrentSession().LiveSessionInfo.TotalLaps = 150;
    CurrentSession().LiveSessionInfo.PaceLaps = 2;
    CurrentSettings().PitStopDigits = 3;
    ShareSession();
    engine.FuelPlan = [](const TCompetitorInfo& car) { return car; };
    engine.DrawPitStopTitles();
  }
  int32_t Car(const QString& number, int32_t laps) {
    const int32_t a = Add(number, laps, laps * 1000000);
    TCompetitorInfo& car = (*this)[a];
    car.FuelCapacity = 18.5;
    car.FuelEconomyG = 3.25;
    car.FuelEconomyY = 7.0;
    for (int32_t lap = 0; lap <= laps; ++lap) {
      Lap(a, lap).TrackStatus = QStringLiteral("G");
      Lap(a, lap).FuelUsed = lap * 2.0 / 3.25;
    }
    return a;
  }
  void Stop(int32_t a, int32_t lap, int32_t pitLaneMs) {
    TSectionTimes stop;
    stop.Lap = lap;
    stop.SectionTime = pitLaneMs;
    stop.ElapsedTime = lap * 1000000;
    (*this)[a].PitStopTimes.Append(stop);
    for (int32_t k = lap; k < (*this)[a].LapTimes.Length(); ++k)
      (*this)[a].LapTimes[k].FuelUsed = (k - lap) * 2.0 / 3.25;
    (*this)[a].LastPitLap = lap;
  }
  // Running order as given; each car's Rank its place.
  void Order(std::initializer_list<int32_t> cars) {
    CurrentSession().DisplayOrder.SetLength(1);
    for (int32_t a : cars) {
      CurrentSession().DisplayOrder.Append(TScoreboard{a, CurrentSession().LiveCompetitors[a].Laps});
      CurrentSession().LiveCompetitors[a].Rank = CurrentSession().DisplayOrder.High();
    }
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    ShareSession();
  }
  QString Cell(const QString& title, int row) const { return table.Cell(table.ColumnByTitle(title), row); }
};

}  // namespace

TEST(PitTable, RowsStopsFuelAndNext) {
  TableRace race;
  const int32_t a = race.Car(QStringLiteral("7"), 100);
  const int32_t b = race.Car(QStringLiteral("12"), 99);
  race.Stop(a, 20, 325000);
  race.Stop(a, 48, 300000);
  race.Stop(a, 77, 310000);
  race[a].FuelWindowLaps = {38, 68, 98, 128};
  race[a].LapsToGo = 50;
  race[b].LastName = QStringLiteral("Second");
  race.Order({a, b});
  ASSERT_TRUE(race.engine.UpdatePitStops());
  const CellTable& t = race.table;
  EXPECT_EQ(t.Row(0).mid(0, 10),
            QStringList({"", "Nr", "Name", "Total", "Fuel", "Next(#Rq)", "Stop N", "Pit Time", "Stop -1", "Pit Time"}));
  EXPECT_EQ(t.Cell(0, 1), "1");
  EXPECT_EQ(t.Cell(1, 1), "7");
  EXPECT_EQ(t.Cell(2, 1), "Driver 7");
  EXPECT_EQ(t.Cell(2, 2), "Driver Second");
  EXPECT_EQ(t.Cell(6, 1), "77(29)");
  EXPECT_EQ(t.Cell(7, 1), "31.000");
  EXPECT_EQ(t.Cell(8, 1), "48(28)");
  EXPECT_EQ(t.Cell(9, 1), "30.000");
  EXPECT_EQ(t.Cell(10, 1), "20(20)");
  EXPECT_EQ(t.Cell(11, 1), "32.500");
  EXPECT_EQ(t.Cell(3, 1), "1:33.500");
  // 23 laps since lap 77: 18.5 - 14.15 gallons left; it reaches lap 100 + 7; its windows from lap
  // 98 on still ahead of its final lap 150.
  EXPECT_EQ(t.Cell(4, 1), "4.3 g");
  EXPECT_EQ(t.Cell(5, 1), "107 (2)");
  EXPECT_EQ(race[a].GreenFlagStops, 107);
  ASSERT_EQ(race.engine.Rows().size(), 2u);
  EXPECT_EQ(race.engine.Rows()[0].elements.size(), 3u + 2u + 1u);  // stints, next and later window, current
  // The second car has no stops: its stop cells stay empty.
  EXPECT_EQ(t.Cell(6, 2), "");

  // Without the stint length; under metric units; the checkered flag shows the laps since the stop.
  race.engine.Options.chart.includeStintLength = false;
  CurrentSession().DisplaySessionInfo.Metric = true;
  ASSERT_TRUE(race.engine.UpdatePitStops());
  EXPECT_EQ(t.Cell(6, 1), "77");
  EXPECT_EQ(t.Cell(4, 1), "16.5 L");
  race.engine.Options.chart.includeStintLength = true;
  race[a].Laps = 120;
  race[a].LastPitLap = 85;
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("K");
  ASSERT_TRUE(race.engine.UpdatePitStops());
  EXPECT_EQ(t.Cell(5, 1), "120 (35)");
  // Without the stint length nothing is still required after the flag: no next lap, no stop count.
  race.engine.Options.chart.includeStintLength = false;
  for (const char* flag : {"K", "C"}) {
    CurrentSession().DisplaySessionInfo.FlagStatus = QString::fromLatin1(flag);
    ASSERT_TRUE(race.engine.UpdatePitStops());
    EXPECT_EQ(t.Cell(5, 1), "") << flag;
  }
}

TEST(PitTable, InPitLaneSecondsAndMinutesForm) {
  TableRace race;
  const int32_t a = race.Car(QStringLiteral("3"), 50);
  race.Stop(a, 30, 325000);
  TSectionTimes entering;
  entering.Lap = 50;
  entering.StartTOD = 36000000 + 1000 * 10 * 4990;  // 10:00 start + 4990 s, at scale 10
  entering.ElapsedTime = 50 * 1000000;
  race[a].PitStopTimes.Append(entering);
  race[a].Status = QStringLiteral("In Pit");
  CurrentSession().LiveSessionInfo.StartTime = 36000000;
  CurrentSession().LiveSessionInfo.ElapsedTime = 5000.4;
  CurrentSettings().MainOptions.ShowMinutes = true;
  race.Order({a});
  ASSERT_TRUE(race.engine.UpdatePitStops());
  EXPECT_EQ(race.table.Cell(6, 1), "50");
  EXPECT_EQ(race.table.Cell(7, 1), "10");
  EXPECT_EQ(race.table.Cell(9, 1), "32.500");  // compact time text of 32.5 s
  CurrentSettings().MainOptions.ShowMinutes = false;
}

TEST(PitTable, PostPitRowsFiltersAndPractice) {
  TableRace practice(QStringLiteral("P"));
  const int32_t a = practice.Car(QStringLiteral("7"), 10);
  const int32_t pps = practice.Car(QStringLiteral("PPS"), 0);
  practice.Stop(a, 5, 40000);
  practice.Order({pps, a});
  const int32_t cars = CurrentSession().LiveCompetitors.Length();
  ASSERT_TRUE(practice.engine.UpdatePitStops());
  EXPECT_EQ(practice.table.Row(1).join(QString()), "");  // the post-pit car holds an empty row
  EXPECT_EQ(practice.table.Cell(1, 2), "7");
  EXPECT_EQ(practice.table.Cell(6, 2), "5(5)");
  EXPECT_EQ(practice.table.Cell(3, 2), "");  // no total, fuel or next outside races
  EXPECT_EQ(practice.table.Cell(4, 2), "");
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), cars);

  // "Show All Cars" off and no car selected or followed: nothing shown, and the option comes back.
  practice.engine.ResetRows();
  practice.engine.Options.showAllCars = false;
  ASSERT_TRUE(practice.engine.UpdatePitStops());
  EXPECT_TRUE(practice.engine.Rows().empty());
  EXPECT_TRUE(practice.engine.ShowAllSwitchedOn);
  EXPECT_TRUE(practice.engine.Options.showAllCars);
  ASSERT_TRUE(practice.engine.UpdatePitStops());
  EXPECT_EQ(practice.engine.Rows().size(), 1u);
  // Followed cars only.
  practice.engine.Options.showAllCars = false;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("12,7");
  ASSERT_TRUE(practice.engine.UpdatePitStops());
  EXPECT_EQ(practice.table.Cell(1, 1), "7");

  // No track length (an imported session): the cars are still listed, and outside a race nothing
  // lacks.
  CurrentSession().DisplaySessionInfo.TrackLength = 0;
  ASSERT_TRUE(practice.engine.UpdatePitStops());
  EXPECT_EQ(practice.table.Cell(1, 1), "7");
  EXPECT_TRUE(practice.engine.Lacking().isEmpty());
  EXPECT_EQ(practice.engine.Caption(), "Pit Windows");
}

TEST(PitTable, CellColours) {
  TableRace race;
  const int32_t a = race.Car(QStringLiteral("7"), 10);
  const int32_t b = race.Car(QStringLiteral("12"), 10);
  const int32_t c = race.Car(QStringLiteral("5"), 10);
  race.Order({a, b, c});
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("12,5");
  CurrentSettings().RowsToShade = 1;
  ASSERT_TRUE(race.engine.UpdatePitStops());
  const QFont font;
  const int fuel = race.table.ColumnByTitle(QStringLiteral("Fuel"));
  EXPECT_EQ(race.engine.CellStyle(fuel, 0, font, clBlack, clWhite).background, CurrentSettings().TitleColor);
  EXPECT_EQ(race.engine.CellStyle(fuel, 1, font, clBlack, clWhite).background, clWhite);
  EXPECT_EQ(race.engine.CellStyle(fuel, 2, font, clBlack, clWhite).background, CurrentSettings().TeamCarColor);
  EXPECT_EQ(race.engine.CellStyle(fuel, 3, font, clBlack, clWhite).background, CurrentSettings().HighlightColor);
  race.engine.Options.shadeRows = true;
  CurrentSettings().MainOptions.TeamCars.clear();
  EXPECT_EQ(race.engine.CellStyle(fuel, 2, font, clBlack, clWhite).background, CurrentSettings().ShadeColor);
  race[b].CarColor = 0x123456;
  race[b].PenColor = clWhite;
  const CellLook nr = race.engine.CellStyle(1, 2, font, clBlack, clWhite);
  EXPECT_EQ(nr.background, 0x123456);
  EXPECT_EQ(nr.fontColor, clWhite);
}

TEST(PitTable, TitlesAreNeverCut) {
  TableRace race;
  // One pixel a character: a title of n characters needs n pixels plus the grid's air at its sides.
  race.engine.TextWidth = [](const QString& text) { return int(text.size()); };
  race.table.SetColCount(12);
  race.engine.DrawPitStopTitles();
  for (int c = 1; c < race.table.ColCount(); ++c) {
    const QString title = race.table.Cell(c, 0);
    EXPECT_GE(race.table.ColWidth(c), int(title.size()) + 4) << title.toStdString();
  }
}

// A visit under a red flag is listed with the stops, marked, as the pit stop analysis lists it.
TEST(PitTable, ARedFlagVisitIsMarked) {
  TableRace race;
  const int32_t a = race.Car(QStringLiteral("7"), 100);
  race.Stop(a, 20, 325000);
  race.Stop(a, 48, 900000);
  race[a].PitStopTimes.Last().TrackStatus = QStringLiteral("Red");
  race.Order({a});
  ASSERT_TRUE(race.engine.UpdatePitStops());
  EXPECT_EQ(race.table.Cell(6, 1), "48(28) Red");
  EXPECT_EQ(race.table.Cell(8, 1), "20(20)");
}
