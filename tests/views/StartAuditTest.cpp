/*
 * Checks how StartAuditEngine deals cars into starting lanes and how it compares those lanes with
 * the order in which the cars cross the line on a restart lap. The expected order comes from
 * Order() or from the StartPosition values of the field, and RestartLaps() writes the crossings
 * into the same session the engine is given. FreezeLanes holds the expected places, and FillLane()
 * puts expected and actual numbers side by side in a grid. RestartOrder() runs before Restart(),
 * so that there are lanes to compare with.
 */
#include <gtest/gtest.h>

#include "views/ViewsFixture.h"
#include "views/core/StartAuditEngine.h"
#include "widgets/CellTable.h"

using testsupport::ViewField;

namespace {

TRunningOrderArray Order(int cars, const QStringList& inPit = {}) {
  // The array starts with one blank element, so the car with position i stands at index i.
  TRunningOrderArray order(1);
  for (int i = 1; i <= cars; ++i) {
    TRunningOrderDetail row;
    row.Nr = QString::number(i);
    // A car in inPit differs only in its line. The engine keeps its place as a hole instead of
    // closing up the lane: six cars with 3 in the pit give "1 _ 5 _".
    row.Line = inPit.contains(row.Nr) ? QStringLiteral("PI") : QStringLiteral("SF");
    row.Position = i;
    order.push_back(row);
  }
  return order;
}

// The expected numbers of a lane, "_" for an empty place.
QString Lane(const TRunningOrderArray& lane) {
  QStringList out;
  for (const TRunningOrderDetail& d : lane) out << (d.Nr.isEmpty() ? QStringLiteral("_") : d.Nr);
  return out.join(u' ');
}

QString Column(const CellTable& grid, int col) {
  QStringList out;
  // Row 0 holds the headings, so reading starts at row 1.
  for (int r = 1; r < grid.RowCount(); ++r)
    out << (grid.Cell(col, r).isEmpty() ? QStringLiteral("_") : grid.Cell(col, r));
  return out.join(u' ');
}

// Lap entries 0..3 of the start line; lap 2 begins under yellow, lap 3 is the restart lap.
void RestartLaps(ViewField& field, const QStringList& crossingOrder, const QStringList& pitCars = {}) {
  CurrentSession().TrackData.LapStartLineIndex = 0;
  field.LapLine(1, 0, 1).Crossings.Append(ViewField::Crossing(QStringLiteral("1"), 100000, QStringLiteral("G"), 1));
  field.LapLine(2, 0, 1).Crossings.Append(ViewField::Crossing(QStringLiteral("1"), 200000, QStringLiteral("Y"), 2));
  TLineCrossings& restart = field.LapLine(3, 0, 1);
  int64_t t = 300000;
  for (const QString& nr : crossingOrder) {
    TCrossingInfo c = ViewField::Crossing(nr, t, QStringLiteral("G"), 3,
                                          pitCars.contains(nr) ? QStringLiteral("P1") : QStringLiteral("SF"));
    // The gap of car 9 is 2^40, which does not fit in 32 bits.
    c.GapOnTrack = nr == u"9" ? int64_t{1} << 40 : 700;
    restart.Crossings.Append(c);
    // Even steps make the expected times easy to derive: the third car crosses at 300000 + 2 *
    // 1250 = 302500.
    t += 1250;
  }
  CurrentSession().LiveSessionInfo.ElapsedTime = 400.0;
}

}  // namespace

TEST(StartAudit, DealsTheOrderIntoLanesWithPitCarsLeavingHoles) {
  ViewField field;
  StartAuditEngine audit{CurrentSession()};
  audit.RestartOrder(Order(20));
  ASSERT_EQ(audit.LaneCount(), 2);
  // Cars are dealt in turn, so with two lanes the odd positions land in the first. Each lane ends
  // with one blank place after its last car.
  EXPECT_EQ(Lane(audit.FreezeLanes[0]), u"1 3 5 7 9 11 13 15 17 19 _");
  EXPECT_EQ(Lane(audit.FreezeLanes[1]), u"2 4 6 8 10 12 14 16 18 20 _");
  audit.RestartOrder(Order(6, {QStringLiteral("3")}));
  EXPECT_EQ(Lane(audit.FreezeLanes[0]), u"1 _ 5 _");
  EXPECT_EQ(Lane(audit.FreezeLanes[1]), u"2 4 6 _");

  audit.SetLaneCount(StartAuditEngine::LaneCountFrom(QStringLiteral("3")));
  audit.RestartOrder(Order(7));
  EXPECT_EQ(audit.StartLanes.size(), 3u);
  EXPECT_EQ(Lane(audit.FreezeLanes[2]), u"3 6 _");
  // Text that is not a number gives two lanes, while zero and negative numbers are raised to one.
  EXPECT_EQ(StartAuditEngine::LaneCountFrom(QStringLiteral("abc")), 2);
  EXPECT_EQ(StartAuditEngine::LaneCountFrom(QStringLiteral("0")), 1);
  audit.SetLaneCount(StartAuditEngine::LaneCountFrom(QStringLiteral("-4")));
  EXPECT_EQ(audit.LaneCount(), 1);
  // The new lane count resizes StartLanes at once, without another RestartOrder().
  EXPECT_EQ(audit.StartLanes.size(), 1u);
}

TEST(StartAudit, RestartListsEachLaneInCrossingOrderAndMarksCarsOutOfPlace) {
  ViewField field(QStringLiteral("R"), 10);
  StartAuditEngine audit{CurrentSession()};
  audit.RestartOrder(Order(8));  // lane 1: 1 3 5 7, lane 2: 2 4 6 8
  RestartLaps(field,
              {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
               QStringLiteral("6"), QStringLiteral("9"), QStringLiteral("8")},
              {QStringLiteral("6")});
  audit.Restart();
  EXPECT_EQ(audit.Caption, u"Start Audit");
  CellTable grid;
  audit.FillLane(0, grid);
  EXPECT_EQ(grid.Row(0).join(u','), u"Row,Nr,Nr,Elapsed,Gap");
  // Column 1 is the expected order and column 2 the crossing order. Car 7 never crosses, so its
  // row stays blank in column 2; car 9 crosses but is not among the eight cars of the order, so
  // neither lane lists it.
  EXPECT_EQ(Column(grid, 1), u"1 3 5 7 _");
  EXPECT_EQ(Column(grid, 2), u"1 5 3 _ _");
  EXPECT_FALSE(StartAuditEngine::OutOfPlace(grid, 2, 1));
  EXPECT_TRUE(StartAuditEngine::OutOfPlace(grid, 2, 2));
  EXPECT_TRUE(StartAuditEngine::OutOfPlace(grid, 2, 3));
  // Row 4 expects car 7 and has no crossing; an empty cell does not count as out of place.
  EXPECT_FALSE(StartAuditEngine::OutOfPlace(grid, 2, 4));
  EXPECT_EQ(grid.Cell(3, 1), u"30.000");  // 300 000 ms at TimeScale 10
  EXPECT_EQ(grid.Cell(4, 1), u"---");
  EXPECT_EQ(grid.Cell(4, 2), u"0.250");  // 2 500 ms later
  // Car 6 came through the pit lane: out of lane 2, car 8 moves up.
  audit.FillLane(1, grid);
  EXPECT_EQ(Column(grid, 1), u"2 4 8 _ _");
  EXPECT_EQ(Column(grid, 2), u"2 4 8 _ _");
}

TEST(StartAudit, NoRestartFlipsAndTheStartingGrid) {
  ViewField field;
  for (int i = 1; i <= 5; ++i) {
    const int32_t car = field.Car(QString::number(i));
    field[car].StartPosition = 6 - i;
  }
  field[field.Index(QStringLiteral("1"))].StartPosition = 9;  // past the lanes' places
  StartAuditEngine audit{CurrentSession()};
  audit.StartingGrid();
  // Odd positions go to lane 1 and even ones to lane 2. Position 9 is the fifth place of lane 1,
  // so that lane grows to five places and leaves 5 and 7 blank.
  EXPECT_EQ(Lane(audit.FreezeLanes[0]), u"5 3 _ _ 1");
  EXPECT_EQ(Lane(audit.FreezeLanes[1]), u"4 2 _");
  audit.FlipLeaders();
  EXPECT_EQ(Lane(audit.FreezeLanes[0]), u"4 3 _ _ 1");
  EXPECT_EQ(Lane(audit.FreezeLanes[1]), u"5 2 _");
  audit.FlipLanes();  // only as many places as the shorter lane
  EXPECT_EQ(Lane(audit.FreezeLanes[0]), u"5 2 _ _ 1");
  EXPECT_EQ(Lane(audit.FreezeLanes[1]), u"4 3 _");

  // All green after lap 1: no restart.
  CurrentSession().TrackData.LapStartLineIndex = 0;
  // Without a yellow lap before a green one there is nothing to restart from, and only the caption
  // reports it.
  for (int lap = 1; lap <= 3; ++lap)
    field.LapLine(lap, 0, 1).Crossings.Append(
        ViewField::Crossing(QStringLiteral("4"), lap * 1000, QStringLiteral("G"), lap));
  CurrentSession().LiveSessionInfo.ElapsedTime = 10.0;
  audit.Restart();
  EXPECT_EQ(audit.Caption, u"Restart not found");
}
