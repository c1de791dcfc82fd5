#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/ModelSettings.h"

#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonTestSupport.h"
#include "model/Lookups.h"
#include "model/Ranking.h"
#include "model/SortedOrders.h"
#include "views/ViewsFixture.h"
#include "views/core/FieldsFiles.h"
#include "views/core/PitLaneEngine.h"

using testsupport::ColumnText;
using testsupport::ViewField;

namespace {

struct Monitor {
  CellTable grid{2, 2};
  PitLaneEngine pl{CurrentSession(), grid};
  Monitor() { pl.SetupColumns(true); }
  QString Col(const QString& title, int rows = -1) const { return ColumnText(grid, title, rows); }
  ViewCellStyle Style(const QString& title, int row) const {
    return pl.CellStyle(grid.ColumnByTitle(title), row, clBlack);
  }
};

// A race with pit lines "PI" and "PO"; cars entering the pit lane with a stamped stop.
struct PitField : ViewField {
  explicit PitField(const QString& runType = QStringLiteral("R"), int32_t scale = 1) : ViewField(runType, scale) {
    CurrentSettings().PitInLine = QStringLiteral("PI");
    CurrentSettings().PitOutLine = QStringLiteral("PO");
    GetTimeLineIndex(CurrentSession(), CurrentSettings().PitInLine, true);
    GetTimeLineIndex(CurrentSession(), CurrentSettings().PitOutLine, true);
    CurrentSession().LiveSessionInfo.StartDateTime = 46000.5;
    ShareSession();
  }
  // A car in the pit lane since `pitIn` seconds of the session.
  int32_t Entering(const QString& nr, double pitIn, const QString& flag = QStringLiteral("G")) {
    const int32_t car = Car(nr);
    InPit(car);
    StampPitIn(car, pitIn, flag);
    (*this)[car].ClassRank = 2;  // no class leader: its row keeps the column colours
    return car;
  }
  // A stop stamped at `pitIn` seconds of the session, not ended yet.
  void StampPitIn(int32_t car, double pitIn, const QString& flag = QStringLiteral("G")) {
    TSectionTimes stop;
    stop.StartDateTime = CurrentSession().LiveSessionInfo.StartDateTime + pitIn / 86400.0;
    stop.StartTOD = 1;
    stop.TrackStatus = flag;
    (*this)[car].PitStopTimes.Append(stop);
  }
  // A car whose last stop ran from pitIn to pitOut seconds (times of day, no stamps).
  int32_t Stopped(const QString& nr, int32_t pitInMs, int32_t pitOutMs) {
    const int32_t car = Car(nr);
    TSectionTimes stop;
    stop.StartTOD = CurrentSession().LiveSessionInfo.StartTime + pitInMs;
    stop.EndTOD = CurrentSession().LiveSessionInfo.StartTime + pitOutMs;
    (*this)[car].PitStopTimes.Append(stop);
    return car;
  }
  void Now(double seconds) {
    CurrentSession().LiveSessionInfo.ElapsedTime = seconds;
    ShareSession();
  }
};

}  // namespace

TEST(PitLane, CountdownColoursAgainstTheLaunchLimit) {
  struct Case {
    double now;
    const char* text;
    TColor brush;
    const char* inLane;
  };
  // Minimum 60 s, launch 20 s, at TimeScale 10; the car entered at 100 s.
  const Case cases[] = {{140.0, "20", clRed, "40"}, {145.0, "15", clYellow, "45"}, {161.0, "-1", clLime, "1:01"}};
  for (const Case& c : cases) {
    PitField field(QStringLiteral("R"), 10);
    field.Entering(QStringLiteral("7"), 100.0);
    field.Track({"7"});
    field.Now(c.now);
    Monitor m;
    CurrentSettings().MinimumRequiredPitTime = 600000;
    CurrentSettings().PitBoxToPitOutTime = 200000;
    m.pl.SetupColumns(true);
    m.pl.RefreshPitLane();
    EXPECT_EQ(m.Col(QStringLiteral("CountDown")), QString::fromLatin1(c.text)) << c.now;
    EXPECT_EQ(m.Style(QStringLiteral("CountDown"), 1).Brush, c.brush) << c.now;
    EXPECT_EQ(m.Col(QStringLiteral("PitLane")), QString::fromLatin1(c.inLane)) << c.now;
  }
}

// Sebring restarts its run after the finish: the session clock falls behind every pit entry. The
// cars still in the lane show no time in it rather than a negative one; a car entered before the
// clock still shows its time.
TEST(PitLane, AClockBehindThePitEntryShowsNoTimeInTheLane) {
  PitField field(QStringLiteral("R"), 10);
  field.Entering(QStringLiteral("7"), 2866.0);
  field.Entering(QStringLiteral("9"), 20.0);
  field.Track({"7", "9"});
  field.Now(50.0);
  Monitor m;
  CurrentSettings().MinimumRequiredPitTime = 600000;
  m.pl.SetupColumns(true);
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.Col(QStringLiteral("Nr")), u"P7 P9");
  EXPECT_EQ(m.Col(QStringLiteral("PitLane")), u"_ 30");
  EXPECT_EQ(m.Col(QStringLiteral("CountDown")), u"_ 30");
}

TEST(PitLane, NoMinimumNoCountdown) {
  PitField field;
  field.Entering(QStringLiteral("7"), 100.0);
  field.Track({"7"});
  field.Now(130.0);
  Monitor m;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.grid.ColWidth(m.grid.ColumnByTitle(QStringLiteral("CountDown"))), 0);
  EXPECT_NE(m.Style(QStringLiteral("CountDown"), 1).Brush, clLime);
  EXPECT_NE(m.Style(QStringLiteral("CountDown"), 1).Brush, clRed);
}

TEST(PitLane, PromptedTimes) {
  struct Case {
    const char* answer;
    int32_t scale;
    int32_t want;
  };
  const Case cases[] = {{"1:05.5", 10, 655000}, {"1:05.5", 1, 65500}, {"45", 2, 90000},     {"0", 10, 0},
                        {"abc", 10, 1234},      {"", 10, 1234},       {"1:2:3", 1, 3723000}};
  for (const Case& c : cases)
    EXPECT_EQ(PitLaneEngine::PromptedTime(QString::fromLatin1(c.answer), 1234, c.scale), c.want) << c.answer;
}

TEST(PitLane, InLaneCarsThenCompletedStopsInARace) {
  PitField field;
  field.Stopped(QStringLiteral("3"), 40000, 95000);
  field.Entering(QStringLiteral("7"), 100.0, QStringLiteral("Y"));
  field.Car(QStringLiteral("9"));  // never stopped
  field.Entering(QStringLiteral("12"), 90.0);
  field.Track({"3", "9", "7", "12"});
  field.Now(130.0);
  Monitor m;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.Col(QStringLiteral("Nr")), u"P7 P12 G3");
  EXPECT_EQ(m.Col(QStringLiteral("PitIn")), u"1:40.000 1:30.000 40.000");
  EXPECT_EQ(m.Col(QStringLiteral("PitLane")), u"30 40 55.000");
  // The stop made under yellow shows its PitIn yellow; the pit cars carry a blue frame on Nr.
  EXPECT_EQ(m.Style(QStringLiteral("PitIn"), 1).Brush, clYellow);
  EXPECT_TRUE(m.Style(QStringLiteral("Nr"), 1).PitFrame);
  EXPECT_EQ(m.Style(QStringLiteral("Nr"), 1).Text, u"7");

  // Sorted by pit entry; equal times keep their order.
  m.pl.Checks.SortbyPitInTime = true;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.Col(QStringLiteral("Nr")), u"G3 P12 P7");

  // Practice never lists completed stops.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.Col(QStringLiteral("Nr")), u"P12 P7");
  EXPECT_EQ(m.grid.RowCount(), 3);  // the grid shrinks with the list
}

// Two cars that entered at the same moment keep the order the field gives them when the list is
// sorted by pit entry, whichever of them comes first.
TEST(PitLane, EqualPitEntriesKeepTheirOrderWhenSorted) {
  for (const auto& order : {std::pair{"12", "15"}, std::pair{"15", "12"}}) {
    PitField field(QStringLiteral("R"), 3);
    field.Entering(QStringLiteral("7"), 100.0);
    field.Entering(QStringLiteral("12"), 90.0);
    field.Entering(QStringLiteral("15"), 90.0);
    field.Track({"7", order.first, order.second});
    field.Now(130.0);
    Monitor m;
    m.pl.Checks.SortbyPitInTime = true;
    m.pl.RefreshPitLane();
    EXPECT_EQ(m.Col(QStringLiteral("Nr")),
              QStringLiteral("P%1 P%2 P7").arg(QLatin1String(order.first), QLatin1String(order.second)))
        << order.first;
    EXPECT_EQ(m.Col(QStringLiteral("PitIn")), u"1:30.000 1:30.000 1:40.000") << order.first;
  }
}

TEST(PitLane, FiltersByTeamCarsAndClasses) {
  PitField field;
  for (const char* nr : {"7", "8", "12"}) field.Entering(QString::fromLatin1(nr), 100.0);
  field.SetClass(field.Index(QStringLiteral("8")), 1, QStringLiteral("P2"));
  field.SetClass(field.Index(QStringLiteral("7")), 0, QStringLiteral("GT"));
  field.SetClass(field.Index(QStringLiteral("12")), 0, QStringLiteral("GT"));
  field.Track({"7", "8", "12"});
  Monitor m;
  int rebuilt = 0;
  m.pl.RebuildClassMenu = [&] { ++rebuilt; };
  // Two classes and no class items yet: the menu is built, and every car is listed meanwhile.
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.Col(QStringLiteral("Nr")), u"P7 P8 P12");
  EXPECT_EQ(rebuilt, 1);
  m.pl.Checks.Classes = {{QStringLiteral("GT"), true}, {QStringLiteral("P2"), false}};
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.Col(QStringLiteral("Nr")), u"P7 P12");
  m.pl.Checks.Classes[QStringLiteral("P2")] = true;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7,12");
  m.pl.Checks.ShowAllCars = false;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.Col(QStringLiteral("Nr")), u"P7 P12");
  // Exclude Other Classes with no team car: only cars without a class.
  m.pl.Checks.ShowAllCars = true;
  m.pl.Checks.ExcludeOtherClasses = true;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.pl.RowCount(), 0);
}

TEST(PitLane, OneClassListsEveryPitCarAndNeverMarksPassAround) {
  PitField field;
  const int32_t car = field.Entering(QStringLiteral("7"), 100.0);
  field.SetClass(car, 0, QStringLiteral("GT"));
  field[car].PassAroundEligible = 1;
  field.Track({"7"});
  Monitor m;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.pl.RowCount(), 1);
  EXPECT_EQ(field[car].PassAroundEligible, 1);  // the running order's flag stays
}

TEST(PitLane, UnknownPitLinesLeaveThePitTimesEmpty) {
  PitField field;
  field.Entering(QStringLiteral("7"), 100.0);
  field.Track({"7"});
  field.Now(130.0);
  Monitor m;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.pl.PitLaneRows[1].PitIn, 100000);
  CurrentSettings().PitInLine = QStringLiteral("NOWHERE");
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.pl.PitLaneRows[1].PitIn, 0);
  EXPECT_EQ(m.pl.PitLaneRows[1].PitFlag, u"");
}

TEST(PitLane, PauseAndTheFillGuard) {
  PitField field;
  field.Entering(QStringLiteral("7"), 100.0);
  field.Track({"7"});
  Monitor m;
  m.pl.Checks.Pause = true;
  m.pl.RefreshPitLane();
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.pl.Caption, u"PAUSED - Pit Lane Monitor");
  m.pl.Checks.Pause = false;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.pl.Caption, u"Pit Lane Monitor");
  EXPECT_FALSE(m.pl.Filling);
  // A fill that fails part way releases the guard: the next one runs.
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  m.pl.PitLaneRows.resize(1);
  m.pl.DisplayPitLaneRows();
  EXPECT_FALSE(m.pl.Filling);
  m.pl.Filling = true;
  m.pl.DisplayPitLaneRows();
  EXPECT_EQ(m.pl.Caption, u"?");
}

TEST(PitLane, HideCarAsksOnlyOnTheNrColumn) {
  PitField field;
  const int32_t car = field.Car(QStringLiteral("7"));
  field.Entering(QStringLiteral("8"), 100.0);
  field[car].Status = QStringLiteral("Active");
  field.Track({"7", "8"});
  Monitor m;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.pl.HideCarCandidate(m.grid.ColumnByTitle(QStringLiteral("Nr")), 1), u"8");
  EXPECT_EQ(m.pl.HideCarCandidate(m.grid.ColumnByTitle(QStringLiteral("Gap")), 1), u"");
  EXPECT_EQ(m.pl.HideCarCandidate(m.grid.ColumnByTitle(QStringLiteral("Nr")), 2), u"");
  m.pl.HideCar(QStringLiteral("8"));
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.pl.RowCount(), 0);
}

// Every car is listed: a class the menu does not list yet (or none at all) hides no car; only an
// unchecked class item does. The unknown class shows blank.
TEST(PitLane, CarsOfAClassNotListedYetAreShown) {
  PitField field;
  const int32_t a = field.Entering(QStringLiteral("7"), 100.0);
  const int32_t b = field.Entering(QStringLiteral("9"), 110.0);
  const int32_t c = field.Entering(QStringLiteral("12"), 120.0);
  field[a].ClassName = QStringLiteral("GTP");
  field[b].ClassName = QStringLiteral("GTD");
  field[c].ClassName.clear();
  CurrentSession().ClassLeaders.SetLength(3);
  CurrentSession().ClassLeaders[1].ClassName = QStringLiteral("GTP");
  CurrentSession().ClassLeaders[2].ClassName = QStringLiteral("GTD");
  field.Track({"7", "9", "12"});
  field.Now(130.0);
  Monitor m;
  m.pl.Checks.Classes = {{QStringLiteral("GTP"), true}, {QStringLiteral("GTD"), false}};
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.Col(QStringLiteral("Nr")), u"P7 P12");
  EXPECT_EQ(m.Col(QStringLiteral("CLS")), u"GTP _");
}

TEST(PitLane, RanksClassRanksAndGapsOfTwoClassesAtTimeScaleThree) {
  PitField field;
  field.TwoClasses({QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("40")});
  // In the lane since 100 s.
  for (const char* nr : {"30", "20", "40"}) field.StampPitIn(field.Index(QString::fromLatin1(nr)), 100.0);
  for (const char* nr : {"10", "50"}) {  // a stop from 40 s to 95 s
    TSectionTimes stop;
    stop.StartTOD = CurrentSession().LiveSessionInfo.StartTime + 40000 * 3;
    stop.EndTOD = CurrentSession().LiveSessionInfo.StartTime + 95000 * 3;
    field[field.Index(QString::fromLatin1(nr))].PitStopTimes.Append(stop);
  }
  field.Now(130.0);
  Monitor m;
  m.pl.Checks.Classes = {{QStringLiteral("GTP"), true}, {QStringLiteral("GTD"), true}};
  m.pl.RefreshPitLane();
  // The lane in track order, then the completed stops by rank.
  EXPECT_EQ(m.Col(QStringLiteral("Nr")), u"P30 P20 P40 G10 G50");
  EXPECT_EQ(m.Col(QStringLiteral("P")), u"G3 *2 G4 G1 5");
  EXPECT_EQ(m.Col(QStringLiteral("PIC")), u"2 1 2 1 3");
  EXPECT_EQ(m.Col(QStringLiteral("CLS")), u"GTP GTD GTD GTP GTD");
  EXPECT_EQ(m.Col(QStringLiteral("Gap")), u"2.200 0.900 4.100 1.500 0.400");
  EXPECT_EQ(m.Col(QStringLiteral("PitLane")), u"30 30 30 55.000 55.000");

  // GTD alone: the hidden GTP car's gap goes to the GTD car behind it.
  field.TeamCar(QStringLiteral("40"));
  m.pl.Checks.ExcludeOtherClasses = true;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.Col(QStringLiteral("Nr")), u"P20 P40 G50");
  EXPECT_EQ(m.Col(QStringLiteral("PIC")), u"1 2 3");
  EXPECT_EQ(m.Col(QStringLiteral("Gap")), u"3.100 4.100 0.400");
}

// The same gap reads the same in every window: with m:ss chosen, 196.434 s is 3:16.434 here as in
// the running order; at a time scale of three.
TEST(PitLane, AGapFollowsTheMinutesOption) {
  PitField field;
  field.TwoClasses({QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("40")});
  for (const char* nr : {"30", "20", "40"}) field.StampPitIn(field.Index(QString::fromLatin1(nr)), 100.0);
  field.Now(130.0);
  field[field.Index(QStringLiteral("30"))].GapOnTrack = 196434 * 3;
  Monitor m;
  m.pl.Checks.Classes = {{QStringLiteral("GTP"), true}, {QStringLiteral("GTD"), true}};
  const bool minutes = CurrentSettings().MainOptions.ShowMinutes;
  CurrentSettings().MainOptions.ShowMinutes = true;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.Col(QStringLiteral("Gap")), u"3:16.434 0.900 4.100");
  CurrentSettings().MainOptions.ShowMinutes = false;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.Col(QStringLiteral("Gap")), u"196.434 0.900 4.100");
  CurrentSettings().MainOptions.ShowMinutes = minutes;
}

// GTP left out by its class item, without Exclude Other Classes: the GTD cars keep their own gaps,
// their overall places and their class places.
TEST(PitLane, AClassLeftOutPassesNoGapToTheCarsBehind) {
  PitField field;
  field.TwoClasses({QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("40")});
  for (const char* nr : {"30", "20", "40"}) field.StampPitIn(field.Index(QString::fromLatin1(nr)), 100.0);
  field.Now(130.0);
  Monitor m;
  m.pl.Checks.Classes = {{QStringLiteral("GTP"), false}, {QStringLiteral("GTD"), true}};
  m.pl.RefreshPitLane();
  ASSERT_EQ(m.Col(QStringLiteral("Nr")), u"P20 P40");
  EXPECT_EQ(m.Col(QStringLiteral("Gap")), u"0.900 4.100");
  EXPECT_EQ(m.Col(QStringLiteral("P")), u"2 4");
  EXPECT_EQ(m.Col(QStringLiteral("PIC")), u"1 2");
}

// The columns a user adds to the pit lane monitor's set (not in the default one), each read on cars
// whose values differ from their neighbours': laps since the last stop and laps behind the class
// leader. The user's set takes Line and Elapsed out for them.
TEST(PitLane, AddedColumnsShowTheirOwnCarsLapsSincePitAndLapsDown) {
  PitField field;
  field.TwoClasses({QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("40")});
  for (const char* nr : {"30", "20", "40"}) field.StampPitIn(field.Index(QString::fromLatin1(nr)), 100.0);
  struct Laps {
    const char* nr;
    int32_t laps, lastPit, down;
  };
  // Laps since the stop 9, 2, 15 and laps down 0, 1, 3, in lane order 30, 20, 40.
  for (const Laps& l : {Laps{"30", 40, 31, 0}, Laps{"20", 38, 36, 1}, Laps{"40", 35, 20, 3}}) {
    TCompetitorInfo& car = field[field.Index(QString::fromLatin1(l.nr))];
    car.Laps = l.laps;
    car.LastPitLap = l.lastPit;
    car.ClassLapsBehindLeader = l.down;
  }
  field.Now(130.0);
  QTemporaryDir dir;
  Monitor m;
  m.pl.FieldsFile = dir.filePath(QStringLiteral("PitLaneMonitor.fields"));
  SaveColumnTitles(m.pl.FieldsFile, {"#", "Nr", "Driver", "Gap", "Lap", "LSP", "LD", "P", "PIC", "CLS", "PitIn",
                                     "PitLane", "CountDown"});
  m.pl.Checks.Classes = {{QStringLiteral("GTP"), true}, {QStringLiteral("GTD"), true}};
  m.pl.SetupColumns();
  m.pl.RefreshPitLane();
  ASSERT_EQ(m.Col(QStringLiteral("Nr")).left(11), u"P30 P20 P40");
  EXPECT_GT(m.grid.ColWidth(m.grid.ColumnByTitle(QStringLiteral("LSP"))), 0);
  EXPECT_GT(m.grid.ColWidth(m.grid.ColumnByTitle(QStringLiteral("LD"))), 0);
  EXPECT_EQ(m.Col(QStringLiteral("LSP"), 3), u"9 2 15");
  EXPECT_EQ(m.Col(QStringLiteral("LD"), 3), u"0 1 3");
}

// Every column of a row reads its own field: car 40, in the lane, has a value in each that no other
// column has, its class figures differing from their overall twins (class place 2 beside place 4,
// class laps down 5 beside overall 6), the clock of its line crossing and its pit entry apart, at a
// time scale of three.
TEST(PitLane, EveryColumnReadsItsOwnField) {
  PitField field;
  field.TwoClasses({QStringLiteral("40")});
  const int32_t index = field.Index(QStringLiteral("40"));
  field.StampPitIn(index, 100.0);
  TCompetitorInfo& car = field[index];
  car.Driver = QStringLiteral("Ann Kyle");
  car.Laps = 22;
  car.LastPitLap = 15;
  car.ClassLapsBehindLeader = 5;
  car.LapsBehindLeader = 6;
  car.Telemetry.LineName = QStringLiteral("S2");
  car.Telemetry.ElapsedTime = 3 * 1234567;
  field.Now(130.0);
  const int32_t minimum = CurrentSettings().MinimumRequiredPitTime;
  CurrentSettings().MinimumRequiredPitTime = 3 * 45000;
  const struct {
    const char* title;
    const char* want;
  } cells[] = {{"#", "1"},
               {"Nr", "P40"},
               {"Driver", "Ann Kyle"},
               {"Gap", "4.100"},
               {"Lap", "23"},
               {"Line", "PS2"},
               {"Elapsed", "20:34.567"},
               {"P", "4"},
               {"PIC", "2"},
               {"CLS", "GTD"},
               {"PitIn", "1:40.000"},
               {"PitLane", "30"},
               {"CountDown", "15"},
               {"LSP", "7"},
               {"LD", "5"}};
  // The grid holds thirteen columns: the default set with the driver shown, then a user's set with
  // the laps since the stop and the laps down in place of the line and its time.
  const std::vector<QStringList> sets = {
      {"#", "Nr", "Driver", "Gap", "Lap", "Line", "Elapsed", "P", "PIC", "CLS", "PitIn", "PitLane", "CountDown"},
      {"#", "Nr", "Driver", "Gap", "Lap", "LSP", "LD", "P", "PIC", "CLS", "PitIn", "PitLane", "CountDown"}};
  int checked = 0;
  for (const QStringList& titles : sets) {
    QTemporaryDir dir;
    Monitor m;
    m.pl.FieldsFile = dir.filePath(QStringLiteral("PitLaneMonitor.fields"));
    SaveColumnTitles(m.pl.FieldsFile, titles);
    m.pl.Checks.Classes = {{QStringLiteral("GTP"), true}, {QStringLiteral("GTD"), true}};
    m.pl.Checks.ShowDriver = true;
    m.pl.Checks.ShowDetails = true;
    m.pl.SetupColumns();
    m.pl.RefreshPitLane();
    for (const auto& c : cells) {
      if (!titles.contains(QLatin1String(c.title))) continue;
      EXPECT_GT(m.grid.ColWidth(m.grid.ColumnByTitle(QLatin1String(c.title))), 0) << c.title;
      EXPECT_EQ(m.Col(QLatin1String(c.title), 1), QLatin1String(c.want)) << c.title;
      ++checked;
    }
  }
  CurrentSettings().MinimumRequiredPitTime = minimum;
  EXPECT_EQ(checked, 26);
}

// A race fed without line crossings: the entries that never passed read IN PIT and stand in the pit
// lane's order, but have made no stop; car 20's lap 4 (250 s against its 101 s laps and car 10's
// 100 s) is counted as a stop, with no pit-lane times the feed never sent. The monitor lists a car in
// the lane only with a stop, and a completed stop only with its pit-in and pit-out times: none here,
// with every car and the last stops shown.
TEST(PitLane, AFeedWithoutLineCrossingsListsNoCarWithoutAStopOrItsTimes) {
  rmontest::DecoderFixture f;
  QStringList feed = {QStringLiteral("$B,36,\"Saturday Race\"")};
  for (const char* car : {"10", "20", "30", "40"})
    feed << QStringLiteral("$A,\"%1\",\"%1\",1%1,\"Ann\",\"Lee\",\"\",1").arg(QLatin1String(car));
  feed << QStringLiteral("$F,9999,\"00:59:59\",\"10:00:01\",\"00:00:01\",\"Green \"");
  // (session seconds, car, lap, lap seconds), in the order of the clock.
  struct Pass {
    int at;
    const char* car;
    int lap, lapSeconds;
  };
  const Pass passes[] = {{100, "10", 1, 100}, {101, "20", 1, 101}, {200, "10", 2, 100}, {202, "20", 2, 101},
                         {300, "10", 3, 100}, {303, "20", 3, 101}, {400, "10", 4, 100}, {500, "10", 5, 100},
                         {553, "20", 4, 250}, {600, "10", 6, 100}, {654, "20", 5, 101}, {700, "10", 7, 100}};
  const auto time = [](int seconds) {
    return QStringLiteral("%1:%2:%3.000")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  };
  for (const Pass& p : passes) {
    feed << QStringLiteral("$F,9999,\"00:50:00\",\"%1\",\"%2\",\"Green \"")
                .arg(time(36000 + p.at).left(8), time(p.at).left(8));
    feed << QStringLiteral("$J,\"%1\",\"%2\",\"%3\"").arg(QLatin1String(p.car), time(p.lapSeconds), time(p.at));
    feed << QStringLiteral("$G,%1,\"%2\",%3,\"%4\"")
                .arg(QLatin1String(p.car) == QLatin1String("10") ? 1 : 2)
                .arg(QLatin1String(p.car))
                .arg(p.lap)
                .arg(time(p.at));
  }
  InputDrain drain(f.decoder);
  ReplayRawLog(feed.join(QStringLiteral("\r\n")).toLatin1() + "\r\n", f.decoder, drain);
  PointDisplayAtLive(CurrentSession());
  ComputeDisplayRanks(CurrentSession());
  BuildTrackOrders(CurrentSession(), true);

  ASSERT_EQ(f.Car(QStringLiteral("20")).PitStops, 1);
  EXPECT_EQ(f.Car(QStringLiteral("20")).Status, "Active");
  EXPECT_EQ(f.Car(QStringLiteral("30")).Status, "IN PIT");
  QStringList inLane;
  for (int32_t k = 1; k < CurrentSession().PitLaneOrder.Length(); ++k)
    inLane << CurrentSession().LiveCompetitors[CurrentSession().PitLaneOrder[k].CompetitorIndex].RegNr;
  EXPECT_EQ(inLane.join(u' '), "30 40");

  Monitor m;
  m.pl.Checks.ShowAllCars = true;
  m.pl.Checks.ShowLastStop = true;
  m.pl.RefreshPitLane();
  EXPECT_EQ(m.pl.PitLaneRows.size(), 1u) << "no row past the title's";
  EXPECT_EQ(m.Col(QStringLiteral("Nr")), u"_") << "one blank row";
}
