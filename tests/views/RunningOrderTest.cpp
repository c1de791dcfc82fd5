#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "views/ViewsFixture.h"
#include "views/core/RunningOrderEngine.h"
#include "views/core/ViewColumns.h"
#include "widgets/CellTable.h"

using testsupport::ColumnText;
using testsupport::ViewField;

namespace {

struct Engine {
  CellTable grid{2, 2};
  RunningOrderEngine ro{CurrentSession(), grid};
  Engine() {
    ro.TextWidth = [](const QString& s) { return 7 * static_cast<int>(s.size()); };
    ro.UpdateTitles(true);
  }
  QString Col(const QString& title, int rows = -1) const { return ColumnText(grid, title, rows); }
  // The gaps to the team car with its post-pit place, refreshed.
  void ShowGap2Us() {
    ro.Checks.Gap2Us = true;
    ro.Checks.PostPitCar = true;
    ro.UpdateTitles(true);
    ro.RefreshRunningOrder();
  }
  QString LiveNumbers() const {
    QStringList n;
    for (size_t i = 1; i < ro.LiveOrder.size(); ++i) n << ro.LiveOrder[i].Nr;
    return n.join(u' ');
  }
  static QString Numbers(const TRunningOrderArray& order) {
    QStringList n;
    for (size_t i = 1; i < order.size(); ++i) n << (order[i].Nr.isEmpty() ? QStringLiteral("_") : order[i].Nr);
    return n.join(u' ');
  }
};

// A three-class race: cars 1..8, a safety car at track position 5 and two cars in the pit lane.
void CautionField(ViewField& field, bool severalClasses) {
  const QString gt = QStringLiteral("GT");
  const QString p2 = severalClasses ? QStringLiteral("P2") : gt;
  for (const char* nr : {"1", "2", "3", "4"})
    field.Car(QString::fromLatin1(nr), QString::fromLatin1(nr)[0] < u'3' ? p2 : gt);
  field.Car(QStringLiteral("SC1"), severalClasses ? QStringLiteral("Safety") : QString());
  for (const char* nr : {"5", "6", "7", "8"}) field.Car(QString::fromLatin1(nr), gt);
  field.InPit(field.Index(QStringLiteral("7")));
  field.InPit(field.Index(QStringLiteral("8")));
  field.Track({"1", "2", "3", "4", "SC1", "5", "6", "7", "8"});
  field.Flag(QStringLiteral("Y"));
}

}  // namespace

TEST(RunningOrderTitles, FreshInstallWritesTheDefaultsAndAnUnreadableFileMovesAside) {
  ViewField field;
  QTemporaryDir dir;
  Engine e;
  e.ro.FieldsFile = dir.filePath(QStringLiteral("RunningOrder.fields"));
  e.ro.UpdateTitles();
  EXPECT_EQ(e.grid.ColCount(), 22);
  EXPECT_EQ(e.grid.Row(0), RunningOrderEngine::DefaultTitles());
  QStringList written;
  ASSERT_TRUE(LoadColumnTitles(e.ro.FieldsFile, written));
  EXPECT_EQ(written, RunningOrderEngine::DefaultTitles());

  // A user's order is read back; a broken file is moved to its dated name and the titles stay.
  written.move(7, 1);
  SaveColumnTitles(e.ro.FieldsFile, written);
  e.ro.UpdateTitles();
  EXPECT_EQ(e.grid.Cell(1, 0), u"Nr");
  // Titles the file holds already leave it untouched; others are written.
  const QDateTime past(QDate(2020, 1, 2), QTime(3, 4, 5));
  const auto stamp = [&] { return QFileInfo(e.ro.FieldsFile).fileTime(QFileDevice::FileModificationTime); };
  {
    QFile file(e.ro.FieldsFile);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
  }
  SaveColumnTitles(e.ro.FieldsFile, written);
  EXPECT_EQ(stamp(), past);
  QStringList shorter = written;
  shorter.removeLast();
  SaveColumnTitles(e.ro.FieldsFile, shorter);
  EXPECT_NE(stamp(), past);
  QStringList reread;
  ASSERT_TRUE(LoadColumnTitles(e.ro.FieldsFile, reread));
  EXPECT_EQ(reread, shorter);
  SaveColumnTitles(e.ro.FieldsFile, written);
  QFile broken(e.ro.FieldsFile);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("Nr\xff\xfe\0junk", 9);
  broken.close();
  e.ro.UpdateTitles();
  EXPECT_EQ(e.grid.Cell(1, 0), u"Nr");
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("RunningOrder_") +
                                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                         QStringLiteral(".fields"))));
}

TEST(RunningOrderTitles, WidthsFollowTheFreezeAndTheDetails) {
  ViewField field;
  Engine e;
  const auto width = [&](const char* t) { return e.grid.ColWidth(e.grid.ColumnByTitle(QString::fromUtf8(t))); };
  EXPECT_EQ(width("P-"), 0);
  EXPECT_EQ(width("Nr-"), 0);
  EXPECT_EQ(width("Line"), 7 * 4 + 5);
  EXPECT_EQ(width("Gap2Us"), 0);  // no team car
  e.ro.Checks.ShowDetails = false;
  e.ro.UpdateTitles(true);
  EXPECT_EQ(width("Line"), 0);
  EXPECT_EQ(width("Nr"), 7 * 3 + 5);
  e.ro.FrozenOrder.resize(3);
  e.ro.Checks.ShowDetails = true;
  e.ro.UpdateTitles(true);
  EXPECT_EQ(width("P-"), 7 * 2 + 5);
  EXPECT_EQ(width("Elapsed-"), 7 * 13 + 5);
  EXPECT_EQ(width("LD"), 7 * 3 + 5);  // "-00"
  EXPECT_EQ(width("±"), 7 * 3 + 5);
}

TEST(RunningOrderRefresh, FewCarsStillFillFourRows) {
  ViewField field;
  field.Car(QStringLiteral("7"));
  field.Car(QStringLiteral("12"));
  field.Track({"7", "12"});
  Engine e;
  e.ro.RefreshRunningOrder();
  EXPECT_EQ(e.grid.RowCount(), 4);
  EXPECT_EQ(e.Col(QStringLiteral("#")), u"1 2 3");
  EXPECT_EQ(e.Col(QStringLiteral("Nr")), u"G7 G12 _");
}

TEST(RunningOrderRefresh, ALongClassNameWidensItsShownColumnOnly) {
  ViewField field;
  field.Car(QStringLiteral("7"), QStringLiteral("GTD PRO"));
  field.Car(QStringLiteral("12"), QStringLiteral("P2"));
  field.Track({"7", "12"});
  Engine e;
  const int cls = e.grid.ColumnByTitle(QStringLiteral("CLS"));
  e.ro.Checks.Classes = {{QStringLiteral("GTD PRO"), true}, {QStringLiteral("P2"), true}};
  e.ro.RefreshRunningOrder();
  EXPECT_EQ(e.Col(QStringLiteral("CLS")), u"GTD PRO P2 _");
  EXPECT_EQ(e.grid.ColWidth(cls), 7 * 7 + 5);
  // The car leaves: the column keeps its width (no jumping back and forth between passes).
  field.Track({"12"});
  e.ro.RefreshRunningOrder();
  EXPECT_EQ(e.grid.ColWidth(cls), 7 * 7 + 5);
  e.ro.Checks.ShowDetails = false;
  e.ro.UpdateTitles(true);
  e.ro.RefreshRunningOrder();
  EXPECT_EQ(e.grid.ColWidth(cls), 0);
}

TEST(RunningOrderRefresh, CautionQueueStartsAtTheSafetyCar) {
  ViewField field;
  CautionField(field, true);
  field.SetClass(field.Index(QStringLiteral("1")), 1, QStringLiteral("P2"));
  Engine e;
  for (const char* c : {"GT", "P2", "Safety"}) e.ro.Checks.Classes.insert(QString::fromLatin1(c), true);
  e.ro.RefreshRunningOrder();
  // The queue from the safety car, the cars ahead of it, then the pit lane.
  EXPECT_EQ(e.LiveNumbers(), u"SC1 5 6 1 2 3 4 7 8");

  // A car ahead of the safety car that is not active is left out of the first two parts.
  field.InPit(field.Index(QStringLiteral("2")));
  e.ro.RefreshRunningOrder();
  EXPECT_EQ(e.LiveNumbers(), u"SC1 5 6 1 3 4 2 7 8");
}

TEST(RunningOrderRefresh, OneClassRaceKeepsCarsAheadOfTheSafetyCarAndInThePitLane) {
  ViewField field;
  CautionField(field, false);
  Engine e;  // no class items at all, as with a race of one class
  e.ro.RefreshRunningOrder();
  EXPECT_EQ(e.LiveNumbers(), u"SC1 5 6 1 2 3 4 7 8");
}

TEST(RunningOrderRefresh, SafetyCarLeadingShiftsTheFrozenSideOneRowDown) {
  ViewField field;
  CautionField(field, true);
  Engine e;
  for (const char* c : {"GT", "P2", "Safety"}) e.ro.Checks.Classes.insert(QString::fromLatin1(c), true);
  e.ro.FreezeField();
  e.ro.RefreshRunningOrder();
  // Nine live rows, nine frozen rows shifted by one: the grid has a row for the last frozen car.
  EXPECT_EQ(e.grid.RowCount(), 11);
  EXPECT_EQ(e.Col(QStringLiteral("Nr-")), u"_ 1 2 3 4 SC1 5 6 P7 P8");
  EXPECT_EQ(e.grid.Cell(e.grid.ColumnByTitle(QStringLiteral("Nr")), 1), u"G*SC1");
}

TEST(RunningOrderRefresh, EmergencyCarsUnderGreenAndYellow) {
  struct Case {
    const char* flag;
    bool excludeE;
    bool hideInactive;
    bool listed;
  };
  const Case cases[] = {
      {"G", false, true, false}, {"G", false, false, false}, {"Y", false, true, true},
      {"Y", false, false, true}, {"Y", true, false, false},  {"Y", true, true, true},
  };
  for (const Case& c : cases) {
    ViewField field;
    field.Car(QStringLiteral("7"));
    const int32_t e1 = field.Car(QStringLiteral("E1"));
    field[e1].LapTime = 90000;
    field.Track({"7", "E1"});
    field.Flag(QString::fromLatin1(c.flag));
    CurrentSession().LiveSessionInfo.ElapsedTime = 620.0;
    field.ShareSession();
    Engine e;
    e.ro.Checks.ExcludeEmergencyCars = c.excludeE;
    e.ro.Checks.HideInactive = c.hideInactive;
    e.ro.RefreshRunningOrder();
    EXPECT_EQ(e.LiveNumbers().contains(u"E1"), c.listed) << c.flag << c.excludeE << c.hideInactive;
  }
}

// A feed with the lap line alone places a car once a lap, a pause in crossings stops every car's
// clock, and after the finish no car passes again: with "Hide Inactive" on, every car still keeps its
// place whatever the time since its last passing (a car that stopped reporting is marked so).
TEST(RunningOrderRefresh, EveryCarIsListedWhateverTheTimeSinceItsLastPassing) {
  ViewField field;
  CurrentSession().LiveSessionInfo.TimeScale = 3;
  const char* numbers[] = {"7", "12", "3", "44"};
  const int32_t lastPassing[] = {590, 400, 200, 10};  // seconds, at the time scale
  for (int k = 0; k < 4; ++k) {
    const int32_t car = field.Car(QString::fromLatin1(numbers[k]));
    field[car].LapTime = 90000 * 3;
    field[car].Telemetry.ElapsedTime = lastPassing[k] * 1000 * 3;
  }
  field.Track({"7", "12", "3", "44"});
  for (const char* flag : {"G", "K"}) {
    field.Flag(QString::fromLatin1(flag));
    CurrentSession().LiveSessionInfo.ElapsedTime = 3600.0;
    field.ShareSession();
    Engine e;
    ASSERT_TRUE(e.ro.Checks.HideInactive);
    e.ro.RefreshRunningOrder();
    EXPECT_EQ(e.LiveNumbers(), u"7 12 3 44") << flag;
    EXPECT_EQ(e.Col(QStringLiteral("Nr"), 4).count(u'P'), 0) << flag;
  }
}

TEST(RunningOrderRefresh, ExcludeOtherClassesSumsTheGapsOfHiddenCars) {
  ViewField field;
  field.Car(QStringLiteral("7"), QStringLiteral("GT"), 1000);
  field.Car(QStringLiteral("20"), QStringLiteral("P2"), 300);
  field.Car(QStringLiteral("21"), QStringLiteral("P2"), 400);
  field.Car(QStringLiteral("8"), QStringLiteral("GT"), 500);
  field.InPit(field.Car(QStringLiteral("SC"), QStringLiteral("Safety"), 250));
  field.Track({"7", "20", "21", "8", "SC"});
  field.TeamCar(QStringLiteral("7"));
  Engine e;
  e.ro.Checks.ExcludeOtherClasses = true;
  e.ro.Checks.HideInactive = false;
  field.Flag(QStringLiteral("Y"));
  e.ro.RefreshRunningOrder();
  ASSERT_EQ(e.LiveNumbers(), u"7 8 SC");
  EXPECT_EQ(e.ro.LiveOrder[2].Gap, 1200);  // its own 500 and the two hidden cars ahead
  EXPECT_EQ(e.ro.LiveOrder[3].Gap, 250);   // the special car counts its own gap once
}

TEST(RunningOrderRefresh, GapThresholdsCodeTheGapCell) {
  struct Case {
    const char* flag;
    int32_t gap;
    const char* code;
  };
  // GapThreshold 2 s, CautionGapThreshold 4 s, TimeScale 10.
  const Case cases[] = {{"G", 19999, "R"}, {"G", 20000, "Y"}, {"G", 39999, "Y"}, {"G", 40000, ""}, {"G", 0, ""},
                        {"Y", 40000, "O"}, {"Y", 40001, "R"}, {"Y", 20000, ""},  {"Y", 20001, "O"}};
  for (const Case& c : cases) {
    ViewField field(QStringLiteral("R"), 10);
    field.Car(QStringLiteral("7"), {}, c.gap);
    field.Track({"7"});
    field.Flag(QString::fromLatin1(c.flag));
    Engine e;
    e.ro.GapThreshold = 20000;
    e.ro.CautionGapThreshold = 40000;
    e.ro.RefreshRunningOrder();
    const QString cell = e.grid.Cell(e.grid.ColumnByTitle(QStringLiteral("Gap")), 1);
    EXPECT_EQ(cell, QString::fromLatin1(c.code) + QString::number(c.gap / 10000.0, 'f', 3)) << c.flag << c.gap;
  }
}

TEST(RunningOrderRefresh, LastLapIsInSecondsFromEveryPass) {
  ViewField field(QStringLiteral("R"), 10);
  CautionField(field, false);
  for (int32_t i = 0; i < CurrentSession().LiveCompetitors.Length(); ++i)
    field[i].LapTime = 905000;  // 90.5 s at scale 10
  Engine e;
  e.ro.Checks.HideInactive = false;
  e.ro.RefreshRunningOrder();
  ASSERT_EQ(e.LiveNumbers(), u"SC1 5 6 1 2 3 4 7 8");
  for (size_t i = 1; i < e.ro.LiveOrder.size(); ++i) EXPECT_DOUBLE_EQ(e.ro.LiveOrder[i].LastLap, 90.5) << i;
}

TEST(RunningOrderRefresh, PositionHintsAndThePitCodeAgainstTheFrozenOrder) {
  ViewField field;
  for (const char* nr : {"1", "2", "3"}) field.Car(QString::fromLatin1(nr));
  field.Track({"1", "2", "3"});
  field[field.Index(QStringLiteral("1"))].TrackPosition = 2;
  field[field.Index(QStringLiteral("2"))].TrackPosition = 1;
  Engine e;
  e.ro.FreezeField();
  field.InPit(field.Index(QStringLiteral("3")));
  e.ro.RefreshRunningOrder();
  // Car 1 shows P2 with car P1 behind on the same lap: "G"; car 2 passed it: "*" then P1 "G".
  EXPECT_EQ(e.Col(QStringLiteral("P")), u"G2 G1 3");
  EXPECT_EQ(e.Col(QStringLiteral("Nr")), u"G1 G2 *P3");
  EXPECT_EQ(e.Col(QStringLiteral("Line")), u"GSF GSF PIP");
}

TEST(RunningOrderRefresh, PassAroundIsWrittenIntoTheCarsUnderACaution) {
  ViewField field;
  field.Car(QStringLiteral("SC"), QStringLiteral("Safety"));
  field.Car(QStringLiteral("9"), QStringLiteral("GT"));
  field.Car(QStringLiteral("1"), QStringLiteral("GT"));
  field.Track({"9", "SC", "1"});
  CurrentSession().ClassLeaders[field[field.Index(QStringLiteral("1"))].ClassNr].LeaderIndex =
      field.Index(QStringLiteral("9"));
  CurrentSession().TrackClassLeaders = CurrentSession().ClassLeaders;
  field.Flag(QStringLiteral("Y"));
  Engine e;
  e.ro.Checks.Classes = {{QStringLiteral("GT"), true}, {QStringLiteral("Safety"), true}};
  e.ro.RefreshRunningOrder();
  ASSERT_EQ(e.LiveNumbers(), u"SC 1 9");
  // The class leader is ahead of the safety car: car 1 is to be waved around.
  EXPECT_TRUE(e.ro.LiveOrder[2].PassAround);
  EXPECT_EQ(field[field.Index(QStringLiteral("1"))].PassAroundEligible, 1);
  field.Flag(QStringLiteral("G"));
  e.ro.RefreshRunningOrder();
  EXPECT_EQ(field[field.Index(QStringLiteral("1"))].PassAroundEligible, 0);
}

TEST(RunningOrderRefresh, PauseMarksTheCaptionOnce) {
  ViewField field;
  field.Car(QStringLiteral("7"));
  field.Track({"7"});
  Engine e;
  e.ro.Checks.Pause = true;
  e.ro.RefreshRunningOrder();
  e.ro.RefreshRunningOrder();
  e.ro.FillRunningOrderGrid();
  EXPECT_EQ(e.ro.Caption, u"PAUSED - Running Order");
  e.ro.Checks.Pause = false;
  e.ro.RefreshRunningOrder();
  EXPECT_EQ(e.ro.Caption, u"Running Order");
}

TEST(RunningOrderRefresh, Gap2UsWalksAndMarksTheRejoinPoint) {
  ViewField field;
  for (const char* nr : {"1", "2", "7", "4", "5"}) field.Car(QString::fromLatin1(nr), {}, 10000);
  field.Track({"1", "2", "7", "4", "5"});
  field.TeamCar(QStringLiteral("7"));
  field[CurrentSession().TeamCarIndex].LapTime = 100000;
  field.Lap(CurrentSession().TeamCarIndex, 10);  // the lap being run: the stop puts back no fuel, it costs PitStopTime
  CurrentSettings().PitStopTime = 15000;
  Engine e;
  e.ShowGap2Us();
  // Below the team car the gaps add up; the first one beyond the stop's 15 s is the rejoin point.
  EXPECT_EQ(e.Col(QStringLiteral("Gap2Us"), 5), u"-20.000 -10.000 -.--- +10.000 --20.000");
  EXPECT_EQ(e.Col(QStringLiteral("BehindUs"), 5), u"80.000 90.000 -.--- +10.000 --20.000");
  field.InPit(field.Index(QStringLiteral("4")));
  e.ro.RefreshRunningOrder();
  EXPECT_EQ(e.grid.Cell(e.grid.ColumnByTitle(QStringLiteral("Gap2Us")), 4), u"Pit");
}

TEST(RunningOrderRefresh, PlacesClassPlacesAndGapsOfTwoClassesAtTimeScaleThree) {
  ViewField field;
  field.TwoClasses();
  Engine e;
  e.ro.Checks.Classes = {{QStringLiteral("GTP"), true}, {QStringLiteral("GTD"), true}};
  e.ro.RefreshRunningOrder();
  ASSERT_EQ(e.LiveNumbers(), u"10 30 20 40 50");
  EXPECT_EQ(e.Col(QStringLiteral("Gap"), 5), u"1.500 2.200 0.900 4.100 0.400");
  EXPECT_EQ(e.Col(QStringLiteral("CLS"), 5), u"GTP GTP GTD GTD GTD");
  // Live rank: places on track ("G" before a better-placed car on the same lap, "*" after a worse one).
  EXPECT_EQ(e.Col(QStringLiteral("P"), 5), u"G1 2 3 G5 *4");
  EXPECT_EQ(e.Col(QStringLiteral("PIC"), 5), u"1 2 1 3 2");
  // The official ranks.
  e.ro.Checks.LiveRank = false;
  e.ro.RefreshRunningOrder();
  EXPECT_EQ(e.Col(QStringLiteral("P"), 5), u"G1 G3 *2 4 5");
  EXPECT_EQ(e.Col(QStringLiteral("PIC"), 5), u"1 2 1 2 3");
  EXPECT_EQ(e.Col(QStringLiteral("Gap"), 5), u"1.500 2.200 0.900 4.100 0.400");
}

// The team car in GTP with the class leaders included: GTD's leader (20, second overall) is shown,
// GTD's other cars are not, and each car keeps its own gap.
TEST(RunningOrderRefresh, IncludeClassLeadersShowsTheOtherClassLeaderWhoDoesNotLeadOverall) {
  ViewField field;
  field.TwoClasses();
  field.TeamCar(QStringLiteral("30"));
  Engine e;
  e.ro.Checks.Classes = {{QStringLiteral("GTP"), true}, {QStringLiteral("GTD"), true}};
  e.ro.Checks.ExcludeOtherClasses = true;
  e.ro.Checks.IncludeClassLeaders = true;
  e.ro.RefreshRunningOrder();
  ASSERT_EQ(e.LiveNumbers(), u"10 30 20");
  EXPECT_EQ(e.Col(QStringLiteral("CLS"), 3), u"GTP GTP GTD");
  EXPECT_EQ(e.Col(QStringLiteral("Gap"), 3), u"1.500 2.200 0.900");
}

// At TimeScale 3 with refuelling: 12 gallons at 2 a second (6 s) and the 15 s stop put the team
// car out 21 s later: between the cars 20 s ("+") and 30 s ("--") behind, not ahead of the one 20 s behind.
TEST(RunningOrderRefresh, Gap2UsCountsTheRefuellingAtTheTimeScale) {
  ViewField field(QStringLiteral("R"), 3);
  for (const char* nr : {"1", "7", "4", "5", "6"}) field.Car(QString::fromLatin1(nr), {}, 30000);
  field.Track({"1", "7", "4", "5", "6"});
  field.TeamCar(QStringLiteral("7"));
  field[CurrentSession().TeamCarIndex].LapTime = 300000;
  field[CurrentSession().TeamCarIndex].FuelCapacity = 18.0;
  field.Lap(CurrentSession().TeamCarIndex, 10).FuelUsed = 12.0;
  CurrentSettings().PitStopTime = 15000 * 3;
  CurrentSettings().FuelFlowRate = 2.0;
  Engine e;
  e.ShowGap2Us();
  EXPECT_EQ(e.Col(QStringLiteral("Gap2Us"), 5), u"-10.000 -.--- 10.000 +20.000 --30.000");
}

// A car that has crossed no line yet (entered, never out of the garage) has no place, gap, elapsed
// time or last lap: its cells are empty, never zeros, while the cars that ran keep theirs.
TEST(RunningOrderRefresh, ACarThatHasCrossedNoLineShowsEmptyTimesAndPlace) {
  ViewField field;
  field.TwoClasses();
  TCompetitorInfo& idle = field[field.Car(QStringLiteral("60"), QStringLiteral("GTD"), 0)];
  idle.Telemetry.LineName.clear();
  idle.Telemetry.ElapsedTime = 0;
  idle.LapTime = 0;
  idle.Rank = 0;
  idle.TrackPosition = 0;
  idle.TrackClassPosition = 0;
  field.Track({QStringLiteral("10"), QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("40"),
               QStringLiteral("50"), QStringLiteral("60")});
  Engine e;
  e.ro.Checks.Classes = {{QStringLiteral("GTP"), true}, {QStringLiteral("GTD"), true}};
  e.ro.Checks.HideInactive = false;
  e.ro.RefreshRunningOrder();
  ASSERT_EQ(e.LiveNumbers(), u"10 30 20 40 50 60");
  EXPECT_EQ(e.Col(QStringLiteral("Gap"), 6), u"1.500 2.200 0.900 4.100 0.400 _");
  EXPECT_EQ(e.Col(QStringLiteral("Elapsed"), 6).section(u' ', 5), u"_");
  EXPECT_EQ(e.Col(QStringLiteral("LastLap"), 6).section(u' ', 5), u"_");
  EXPECT_EQ(e.Col(QStringLiteral("P"), 6).section(u' ', 5), u"_");
  EXPECT_NE(e.Col(QStringLiteral("Elapsed"), 6).section(u' ', 0, 0), u"_");
}

// Every live column of a row reads its own field: car 40 has a value in each that no other column
// (and no other car) has, its class figures differing from their overall twins.
TEST(RunningOrderRefresh, EveryColumnReadsItsOwnField) {
  ViewField field;
  field.TwoClasses();
  TCompetitorInfo& car = field[field.Index(QStringLiteral("40"))];
  car.Laps = 22;
  car.CurrentLap = 23;
  car.LastPitLap = 15;                      // 7 laps since the pit
  car.ClassLapsBehindLeader = 4;            // class laps down
  car.LapsBehindLeader = 6;                 // overall laps down: not shown here
  car.LapTime = 3 * 95400;                  // 95.4 s at TimeScale 3
  car.Telemetry.ElapsedTime = 3 * 1234567;  // 20:34.567
  car.Telemetry.LineName = QStringLiteral("S2");
  field.ShareSession();
  CurrentSettings().ResultsDigits = 3;
  Engine e;
  e.ro.Checks.Classes = {{QStringLiteral("GTP"), true}, {QStringLiteral("GTD"), true}};
  e.ro.RefreshRunningOrder();
  ASSERT_EQ(e.LiveNumbers(), u"10 30 20 40 50");
  EXPECT_EQ(e.Col(QStringLiteral("Lap"), 5), u"11 11 11 23 11");
  EXPECT_EQ(e.Col(QStringLiteral("LSP"), 5), u"10 10 10 7 10");
  EXPECT_EQ(e.Col(QStringLiteral("LD"), 5), u"0 0 0 4 0");
  // Places on track, car 40 now laps ahead of the cars around it (no hint); its class place differs.
  EXPECT_EQ(e.Col(QStringLiteral("P"), 5), u"G1 2 3 5 4");
  EXPECT_EQ(e.Col(QStringLiteral("PIC"), 5), u"1 2 1 3 2");
  EXPECT_EQ(e.Col(QStringLiteral("Gap"), 5), u"1.500 2.200 0.900 4.100 0.400");
  EXPECT_EQ(e.Col(QStringLiteral("CLS"), 5), u"GTP GTP GTD GTD GTD");
  const int row = 4;
  const auto cell = [&](const char* title) { return e.grid.Cell(e.grid.ColumnByTitle(QLatin1String(title)), row); };
  EXPECT_TRUE(cell("Elapsed").endsWith(QStringLiteral("20:34.567"))) << cell("Elapsed").toStdString();
  EXPECT_TRUE(cell("Line").contains(QStringLiteral("S2"))) << cell("Line").toStdString();
  EXPECT_EQ(cell("LastLap"), u"95.400");
  EXPECT_EQ(e.ro.LiveOrder[row].ClassLapsDown, 4);
  EXPECT_EQ(e.ro.LiveOrder[row].Lap, 23);
}
