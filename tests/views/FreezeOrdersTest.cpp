#include <gtest/gtest.h>

#include "views/ViewsFixture.h"
#include "views/core/RunningOrderEngine.h"
#include "widgets/CellTable.h"

using testsupport::ViewField;

namespace {

QString Numbers(const TRunningOrderArray& order) {
  QStringList n;
  for (size_t i = 1; i < order.size(); ++i) n << (order[i].Nr.isEmpty() ? QStringLiteral("_") : order[i].Nr);
  return n.join(u' ');
}

struct Engine {
  CellTable grid{2, 2};
  RunningOrderEngine ro{CurrentSession(), grid};
  Engine() { ro.UpdateTitles(true); }
};

void FiveCars(ViewField& field) {
  for (const char* nr : {"1", "2", "3", "4", "5"}) field.Car(QString::fromLatin1(nr));
  field.Track({"1", "2", "3", "4", "5"});
}

}  // namespace

TEST(FreezeOrders, FreezeFieldTakesAllThreeOrdersAndTheLapsDown) {
  ViewField field;
  FiveCars(field);
  field[field.Index(QStringLiteral("5"))].ClassLapsBehindLeader = 2;
  field[field.Index(QStringLiteral("1"))].Laps = 41;
  Engine e;
  e.ro.HiddenCars << QStringLiteral("3");
  e.ro.Checks.StartGrid = true;
  e.ro.FreezeField();
  EXPECT_EQ(Numbers(e.ro.FrozenOrder), u"1 2 3 4 5");
  EXPECT_EQ(Numbers(e.ro.UndoOrder), u"1 2 3 4 5");
  EXPECT_EQ(Numbers(e.ro.WorkingOrder), u"1 2 3 4 5");
  EXPECT_TRUE(e.ro.HiddenCars.isEmpty());
  EXPECT_FALSE(e.ro.Checks.StartGrid);
  EXPECT_EQ(e.ro.Caption, u"Freeze on Lap 42");
  EXPECT_EQ(field[field.Index(QStringLiteral("5"))].FrozenClassLapsBehind, 2);
  EXPECT_TRUE(field[field.Index(QStringLiteral("5"))].FrozenLapped);
  EXPECT_FALSE(field[field.Index(QStringLiteral("4"))].FrozenLapped);

  // Editing the working order leaves the others; Undo brings the frozen order back.
  e.ro.SetLeader(QStringLiteral("3"));
  EXPECT_EQ(Numbers(e.ro.WorkingOrder), u"3 4 5 1 2");
  e.ro.HideCar(QStringLiteral("2"));
  EXPECT_EQ(Numbers(e.ro.FrozenOrder), u"1 3 4 5");
  EXPECT_EQ(field[field.Index(QStringLiteral("2"))].Status, u"(Active)");
  e.ro.Undo();
  EXPECT_EQ(Numbers(e.ro.FrozenOrder), u"1 2 3 4 5");
  EXPECT_TRUE(e.ro.HiddenCars.isEmpty());
}

TEST(FreezeOrders, EmptyTrackOrderGivesNoFrozenOrderAndNoCaption) {
  ViewField field;
  CurrentSession().TrackAndPitOrder.SetLength(1);
  Engine e;
  e.ro.FreezeField();
  EXPECT_FALSE(RunningOrderEngine::HasRows(e.ro.FrozenOrder));
  EXPECT_EQ(e.ro.Caption, u"Running Order");
}

TEST(FreezeOrders, SetLeaderTurnsAtMostOnceRoundTheWorkingOrder) {
  ViewField field;
  FiveCars(field);
  Engine e;
  e.ro.FreezeField();
  // The working order shorter than the on-track order: a missing car leaves it as it was.
  e.ro.WorkingOrder.resize(4);
  e.ro.SetLeader(QStringLiteral("99"));
  EXPECT_EQ(Numbers(e.ro.WorkingOrder), u"1 2 3");
  e.ro.SetLeader(QStringLiteral(" 3 "));
  EXPECT_EQ(Numbers(e.ro.WorkingOrder), u"3 1 2");
  const int nrMinus = e.grid.ColumnByTitle(QStringLiteral("Nr-"));
  EXPECT_EQ(e.ro.SetLeaderDefault(nrMinus, 2), u"2");  // the frozen order's row without BlendLine
  e.ro.Checks.BlendLine = true;
  EXPECT_EQ(e.ro.SetLeaderDefault(nrMinus, 2), u"1");
  EXPECT_EQ(e.ro.SetLeaderDefault(0, 2), u"");
}

TEST(FreezeOrders, PitInHandsTheLeadToTheCarMostAdvancedOnTrack) {
  ViewField field;
  FiveCars(field);
  Engine e;
  e.ro.FreezeField();
  e.ro.RefreshRunningOrder();
  // Car 3 is furthest round: same laps as 2 and 4, a later line.
  field[field.Index(QStringLiteral("3"))].Telemetry.LineIndex = 2;
  field[field.Index(QStringLiteral("4"))].Telemetry.LineIndex = 2;
  field[field.Index(QStringLiteral("4"))].Telemetry.ElapsedTime = 600500;
  field.InPit(field.Index(QStringLiteral("1")));
  field.Track({"2", "3", "4", "5", "1"});
  e.ro.PitInFreeze(field[field.Index(QStringLiteral("1"))]);
  EXPECT_EQ(Numbers(e.ro.WorkingOrder), u"3 4 5 2 1");
  EXPECT_EQ(e.ro.WorkingOrder.back().State, u"P");
  // From any other row the car only goes to the end; a car not frozen is appended.
  e.ro.PitInFreeze(field[field.Index(QStringLiteral("4"))]);
  EXPECT_EQ(Numbers(e.ro.WorkingOrder), u"3 5 2 1 4");
  const int32_t late = field.Car(QStringLiteral("77"));
  e.ro.PitInFreeze(field[late]);
  EXPECT_EQ(Numbers(e.ro.WorkingOrder), u"3 5 2 1 4 77");
}

TEST(FreezeOrders, BlendLineSlotsTheCarBehindItsPriorCar) {
  ViewField field;
  for (const char* nr : {"1", "2", "3", "4", "5", "6", "7"}) field.Car(QString::fromLatin1(nr));
  field.Track({"1", "2", "3", "4", "5", "6", "7"});
  Engine e;
  e.ro.FreezeField();
  // Car 2 rejoins behind car 5 (row 5 of the working order): it goes to row 6.
  field.Track({"1", "3", "4", "5", "2", "6", "7"});
  e.ro.BlendedFreeze(field[field.Index(QStringLiteral("2"))]);
  EXPECT_EQ(Numbers(e.ro.WorkingOrder), u"1 3 4 5 6 2 7");
  EXPECT_EQ(e.ro.WorkingOrder[6].Nr, u"2");
  // Leading the track order it takes row 1.
  field.Track({"7", "1", "3", "4", "5", "2", "6"});
  e.ro.BlendedFreeze(field[field.Index(QStringLiteral("7"))]);
  EXPECT_EQ(Numbers(e.ro.WorkingOrder), u"7 1 3 4 5 6 2");
  // A prior car missing from the working order: nothing moves.
  e.ro.WorkingOrder.erase(e.ro.WorkingOrder.begin() + 2);
  field.Track({"1", "7", "3", "4", "5", "2", "6"});
  e.ro.BlendedFreeze(field[field.Index(QStringLiteral("7"))]);
  EXPECT_EQ(e.ro.Caption, u"Could not find prior Car");
}

TEST(FreezeOrders, CrossingFreezeSkipsSpecialAndHiddenCarsAndCaptionsItsLap) {
  ViewField field(QStringLiteral("R"), 10);
  FiveCars(field);
  TLineCrossings& line = field.LapLine(4, 1);
  line.TimeLine = QStringLiteral("T2");
  for (const char* nr : {"SC", "2", "E1", "3", "1"})
    line.Crossings.Append(
        ViewField::Crossing(QString::fromLatin1(nr), 500000, QStringLiteral("Y"), 4, QStringLiteral("T2")));
  Engine e;
  e.ro.HiddenCars << QStringLiteral("3");
  e.ro.FreezeAtCrossing(TLineCrossings{}, 4, 1, 1234560);
  EXPECT_EQ(Numbers(e.ro.FrozenOrder), u"2 1");
  EXPECT_EQ(e.ro.FrozenOrder[2].Position, 2);
  EXPECT_EQ(e.ro.Caption, u"Freeze @ Lap 5 Line:T2 at: 2:03.4560");
  EXPECT_EQ(e.ro.TimerInterval, 1000);
  EXPECT_EQ(e.ro.FixedColor(), clSilver);

  // Only safety and emergency cars: no row, the lap from the crossing all the same.
  TLineCrossings special;
  special.TimeLine = QStringLiteral("T2");
  special.Crossings.Append(ViewField::Crossing(QStringLiteral("SC"), 500000, QStringLiteral("Y"), 7));
  e.ro.FreezeAtCrossing(special, 9, 9, 0);
  EXPECT_FALSE(RunningOrderEngine::HasRows(e.ro.FrozenOrder));
  EXPECT_EQ(e.ro.Caption, u"Freeze @ Lap 8 Line:T2 at: 0.0000");

  // The timer retakes it while the crossing exists and forgets it when it does not.
  e.ro.FreezeAtCrossing(TLineCrossings{}, 4, 1, 0);
  CurrentSession().LapDetails.SetLength(2);
  e.ro.TimerTick();
  EXPECT_EQ(e.ro.CrossingLap, -1);
  EXPECT_EQ(e.ro.CrossingLine, -1);
}

TEST(FreezeOrders, StartGridFreezesStartPositionsAndSkipsMisfits) {
  ViewField field;
  FiveCars(field);
  const int64_t start[] = {2, 1, 3, 99, 5};
  for (int32_t i = 0; i < 5; ++i) field[i].StartPosition = start[i];
  Engine e;
  e.ro.Checks.StartGrid = true;
  e.ro.ToggleMenuItem(QStringLiteral("mnuStartGrid"));
  // Car 4's start position does not fit: only it has no row, car 5 keeps its own.
  EXPECT_EQ(Numbers(e.ro.FrozenOrder), u"2 1 3 _ 5");
  EXPECT_EQ(e.ro.FrozenOrder[1].Line, u"ST");
  EXPECT_EQ(e.ro.FrozenOrder[1].Lap, -1);
  EXPECT_EQ(e.ro.FrozenOrder[1].LineFlag, u"U");
  EXPECT_TRUE(e.ro.Caption.endsWith(u" Start Grid"));
  EXPECT_EQ(e.ro.TimerInterval, 1000);
  EXPECT_EQ(e.ro.LiveLap, -1);  // the clock has not run yet

  // Lap 0 crossed under "U" (the parade), lap 1 under green: the start.
  CurrentSession().LiveSessionInfo.ElapsedTime = 100;
  field.ShareSession();
  TLineCrossings& parade = field.LapLine(0, 0);
  parade.Crossings.Append(ViewField::Crossing(QStringLiteral("2"), 1000, QStringLiteral("U"), 0));
  TLineCrossings& green = field.LapLine(1, 0);
  green.TimeLine = QStringLiteral("SF");
  for (int k = 0; k < 3; ++k)
    green.Crossings.Append(ViewField::Crossing(QString::fromLatin1(k == 0   ? "1"
                                                                   : k == 1 ? "2"
                                                                            : "3"),
                                               50000 + 400 * k, QStringLiteral("G"), 1));
  green.LastCrossingTime = 50800;
  e.ro.RefreshRunningOrder();
  EXPECT_EQ(e.ro.LiveLap, 1);
  ASSERT_EQ(Numbers(e.ro.LiveOrder), u"1 2 3");
  EXPECT_EQ(e.ro.LiveOrder[3].Gap, 800);
  EXPECT_EQ(e.ro.LiveOrder[1].PositionChange, -1);  // started second, crossed first
  EXPECT_EQ(e.ro.Caption, u"Start of Race:SF at: 50.8000");

  // Unchecking the start grid hands the live rows back to the track order.
  e.ro.Checks.StartGrid = false;
  e.ro.ToggleMenuItem(QStringLiteral("mnuStartGrid"));
  EXPECT_EQ(e.ro.LiveLap, -1);
  EXPECT_EQ(Numbers(e.ro.LiveOrder), u"1 2 3 4 5");
}

TEST(FreezeOrders, RestartFindsTheFirstLapAfterTheCaution) {
  ViewField field;
  FiveCars(field);
  CurrentSession().LiveSessionInfo.ElapsedTime = 100;
  field.ShareSession();
  const char* flags[] = {"G", "G", "Y", "Y", "G", "G"};
  for (int32_t lap = 0; lap < 6; ++lap) {
    TLineCrossings& line = field.LapLine(lap, 0);
    line.TimeLine = QStringLiteral("SF");
    line.Crossings.Append(ViewField::Crossing(QStringLiteral("2"), 10000 * lap, QString::fromLatin1(flags[lap]), lap));
    line.Crossings.Append(
        ViewField::Crossing(QStringLiteral("1"), 10000 * lap + 500, QString::fromLatin1(flags[lap]), lap));
  }
  Engine e;
  e.ro.Checks.Restart = true;
  e.ro.ToggleMenuItem(QStringLiteral("mnuRestart"));
  EXPECT_EQ(e.ro.LiveLap, 4);
  EXPECT_EQ(Numbers(e.ro.LiveOrder), u"2 1");
  EXPECT_EQ(e.ro.Caption, u"Race Restart:SF on Lap 4 at 40.0000");

  // No caution in the whole race: nothing to show.
  Engine none;
  for (int32_t lap = 0; lap < 6; ++lap)
    CurrentSession().LapDetails[lap].Lines[0].Crossings[0].TrackStatus = QStringLiteral("G");
  none.ro.Checks.Restart = true;
  none.ro.ToggleMenuItem(QStringLiteral("mnuRestart"));
  EXPECT_EQ(none.ro.Caption, u"Restart not found");
}

TEST(FreezeOrders, ToggleCaptionsAndClearFreeze) {
  ViewField field(QStringLiteral("R"), 10);
  FiveCars(field);
  Engine e;
  e.ro.FreezeField();
  e.ro.FrozenOrder[1].ElapsedTime = 6000000;
  e.ro.Checks.LiveRank = true;
  e.ro.Checks.ExcludeOtherClasses = true;
  e.ro.Checks.BlendLine = true;
  e.ro.ToggleMenuItem(QStringLiteral("mnuBlendLine"));
  EXPECT_EQ(e.ro.Caption, u"Freeze on Lap 11 at 10:00.0000 (Live Rank) BlendLine included - Exclude Other Classes");
  EXPECT_EQ(e.ro.FormColor, clBlue);
  EXPECT_EQ(e.ro.FixedColor(), clAqua);
  e.ro.ClearFreeze();
  EXPECT_EQ(e.ro.Caption, u"Running Order");
  EXPECT_EQ(e.ro.FixedColor(), CurrentSettings().TitleColor);
  EXPECT_EQ(e.ro.TimerInterval, 0);
  EXPECT_EQ(e.grid.ColWidth(e.grid.ColumnByTitle(QStringLiteral("P-"))), 0);
}

// Frozen rows of two classes at TimeScale 3: each car keeps its own gap and official place, in
// track order (10 30 20 40 50, ranked 1 3 2 4 5).
TEST(FreezeOrders, FrozenRowsKeepEachCarsGapAndPlace) {
  ViewField field;
  field.TwoClasses();
  Engine e;
  e.ro.FreezeField();
  ASSERT_EQ(Numbers(e.ro.FrozenOrder), u"10 30 20 40 50");
  const int32_t gaps[] = {4500, 6600, 2700, 12300, 1200};
  const int32_t places[] = {1, 3, 2, 4, 5};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(e.ro.FrozenOrder[i + 1].Gap, gaps[i]) << i;
    EXPECT_EQ(e.ro.FrozenOrder[i + 1].Position, places[i]) << i;
  }
}
