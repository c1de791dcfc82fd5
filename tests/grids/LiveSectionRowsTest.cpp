#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

#include "LiveSectionsFixture.h"
#include "grids/cells/LiveSectionPaint.h"
#include "grids/cells/ResultCells.h"
#include "utils/ProgramLocation.h"

using namespace testsupport;

namespace {
// A car on lap `laps` + 1 with a best lap, racing at session second `now`.
int32_t RunningCar(LiveFixture& f, const char* number, int32_t laps, double now) {
  const int32_t car = f.field.Add(QString::fromUtf8(number), laps, static_cast<int64_t>(now * 1000) - 20000);
  f.field[car].FastTime = 100000;
  f.field[car].BestLap.LapTime = 100000;
  f.field[car].LapTime = 101000;
  CurrentSession().LiveSessionInfo.ElapsedTime = now;
  return car;
}
}  // namespace

TEST(LiveSectionRows, ListingAndRowOrder) {
  LiveFixture f;
  f.ThreeSections();
  RunningCar(f, "7", 3, 400);
  RunningCar(f, "8", 3, 400);
  f.RankInOrder();
  f.options.ShowAllCars = false;
  f.Refresh();
  EXPECT_TRUE(f.options.ShowAllCars) << "nothing listed: Show All Cars is checked again";
  EXPECT_TRUE(f.Cell(QStringLiteral("Nr"), 1).isEmpty());
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("Nr"), 1), QStringLiteral("7"));
  EXPECT_EQ(f.Cell(QStringLiteral("Nr"), 2), QStringLiteral("8"));
  // The order says 8 is second, its rank says first: the row is kept but cleared.
  CurrentSession().DisplayCompetitors[1].Rank = 1;
  f.Refresh();
  EXPECT_TRUE(f.Cell(QStringLiteral("Nr"), 2).isEmpty());
  EXPECT_TRUE(f.Cell(QStringLiteral("Name"), 2).isEmpty());
  EXPECT_EQ(f.marks.RowCar(2), QStringLiteral("8"));
  // An index outside the table is skipped.
  CurrentSession().DisplayOrder[1].CompetitorIndex = 99;
  CurrentSession().DisplayCompetitors[1].Rank = 2;
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("Nr"), 1), QStringLiteral("8")) << "the bad entry left no row";
}

TEST(LiveSectionRows, SectionCellsAndReferences) {
  LiveFixture f;
  f.ThreeSections();
  const int32_t car = RunningCar(f, "7", 3, 400);
  f.field[car].BestLap.SectionTimes.SetLength(3);
  f.field[car].BestLap.SectionTimes[0].SectionTime = 33000;
  f.field[car].BestLap.SectionTimes[2].SectionTime = 34000;
  f.Section(car, 3, 2, 33500, 380000);  // S3 of the lap just completed: ends at the lap start line
  f.Section(car, 4, 0, 32900, 395000);  // S1 of the lap being run: better than its best
  f.field.Lap(car, 4).SectionTimes[0].TrackStatus = QStringLiteral("Y");
  f.RankInOrder();
  f.options.ClearSectionsOnNewLap = false;
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("S1"), 1), QStringLiteral("Y*32.900")) << "as good as its best lap's";
  EXPECT_EQ(f.Cell(QStringLiteral("DS1"), 1), QStringLiteral("Y*-0.100"));
  EXPECT_EQ(f.Cell(QStringLiteral("S3"), 1), QStringLiteral("*33.500")) << "the lap just completed";
  EXPECT_EQ(f.Cell(QStringLiteral("DS3"), 1), QStringLiteral("*-0.500"));
  EXPECT_TRUE(f.Cell(QStringLiteral("S2"), 1).isEmpty());
  // Fresh times carry the blue bar, whatever the session's time of day.
  const int s1 = f.table.ColumnByTitle(QStringLiteral("S1"));
  for (int32_t start : {0, 36000000}) {
    CurrentSession().LiveSessionInfo.StartTime = start;
    f.Refresh();
    EXPECT_TRUE(f.marks.BlueBar(s1, 1)) << start;
  }
  // Cleared once half a best lap has passed since the section ended and the car is on a new lap.
  f.options.ClearSectionsOnNewLap = true;
  f.field[car].ElapsedTime = 396000;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().LiveSessionInfo.ElapsedTime = 444;
  f.Refresh();
  EXPECT_FALSE(f.Cell(QStringLiteral("S1"), 1).isEmpty());
  EXPECT_FALSE(f.marks.BlueBar(s1, 1));
  CurrentSession().LiveSessionInfo.ElapsedTime = 446;
  f.Refresh();
  EXPECT_TRUE(f.Cell(QStringLiteral("S1"), 1).isEmpty());
}

TEST(LiveSectionRows, LiveColumns) {
  LiveFixture f;
  f.ThreeSections();
  const int32_t leader = RunningCar(f, "1", 3, 400);
  const int32_t car = RunningCar(f, "7", 3, 400);
  for (int32_t c : {leader, car}) f.Section(c, 4, 0, 33000, 395000);
  f.field[car].LapTime = 110000;
  f.field[leader].LapTime = 100000;
  f.RankInOrder();
  struct Case {
    int32_t projected;
    int32_t deltaToBest;
    const char* want;
  };
  const Case cases[] = {
      {100000, -100, "*100.000"},  // equal to the leader's fast lap: not "**"
      {99999, -100, "**99.999"},   // strictly below
      {101000, 1000, "101.000"},
  };
  for (const Case& c : cases) {
    CurrentSession().DisplayCompetitors[car].PredictedLapTime = c.projected;
    CurrentSession().DisplayCompetitors[car].DeltaToBest = c.deltaToBest;
    f.Refresh();
    EXPECT_EQ(f.Cell(QStringLiteral("Proj."), 2), QString::fromUtf8(c.want)) << c.projected;
  }
  // A leader still on the feed's 59:59.999 makes no projection a session best, and a car without a
  // best lap of its own gets no personal-best mark.
  CurrentSession().DisplayCompetitors[leader].FastTime = 3599999;
  CurrentSession().DisplayCompetitors[car].PredictedLapTime = 99999;
  CurrentSession().DisplayCompetitors[car].DeltaToBest = -100;
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("Proj."), 2), QStringLiteral("*99.999"));
  const TLapTimes best = CurrentSession().DisplayCompetitors[car].BestLap;
  CurrentSession().DisplayCompetitors[car].BestLap.LapTime = 0;
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("Proj."), 2), QStringLiteral("99.999"));
  CurrentSession().DisplayCompetitors[car].BestLap = best;
  CurrentSession().DisplayCompetitors[leader].FastTime = 100000;
  CurrentSession().DisplayCompetitors[car].PredictedLapTime = 101000;
  CurrentSession().DisplayCompetitors[car].DeltaToBest = 1000;
  // The hold after a line crossing shows the completed lap.
  CurrentSettings().HoldTime = 5000;
  CurrentSession().DisplayCompetitors[car].ElapsedTime = 398000;
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("Proj."), 2), QStringLiteral("110.000"));
  CurrentSettings().HoldTime = 0;
  // Pace: the ratio, none, and a time in seconds.
  struct Pace {
    double threshold;
    const char* want;
  };
  for (const Pace& p : {Pace{0, "10.000"}, Pace{1.05, "*10.000"}, Pace{105, "*10.000"}, Pace{200, "10.000"}}) {
    CurrentSettings().PaceThreshold = p.threshold;
    f.Refresh();
    EXPECT_EQ(f.Cell(QStringLiteral("Pace"), 2), QString::fromUtf8(p.want)) << p.threshold;
  }
  EXPECT_EQ(f.Cell(QStringLiteral("Pace"), 1), QStringLiteral("100.000"));
  // A pit lap (8:01 for a lap of 1:50) gives no pace, the car's own or the leader's.
  CurrentSettings().PaceThreshold = 1.05;
  for (const int32_t pitting : {car, leader}) {
    TCompetitorInfo& shown = CurrentSession().DisplayCompetitors[pitting];
    if (shown.LapTimes.Length() <= shown.Laps) shown.LapTimes.SetLength(shown.Laps + 1);
    shown.LapTimes[shown.Laps].LapStatus = QStringLiteral("P");
    const int64_t lap = shown.LapTime;
    if (pitting == car) shown.LapTime = 481000;
    f.Refresh();
    EXPECT_EQ(f.Cell(QStringLiteral("Pace"), 2), QString()) << (pitting == car ? "the car's pit lap" : "the leader's");
    shown.LapTimes[shown.Laps].LapStatus = QStringLiteral("T");
    shown.LapTime = lap;
  }
  // A car that has run no lap has no pace: an empty cell.
  const int64_t ran = CurrentSession().DisplayCompetitors[car].LapTime;
  CurrentSession().DisplayCompetitors[car].LapTime = 0;
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("Pace"), 2), QString());
  CurrentSession().DisplayCompetitors[car].LapTime = ran;
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("Pace"), 2), QStringLiteral("*10.000"));
  CurrentSettings().PaceThreshold = 0;
  // Two sections: only the fixed columns.
  SetTrack({{"S1", "S", "T1", "I1", 1.0}, {"S2", "S", "I1", "T1", 1.0}});
  f.table = CellTable(20, 1);
  f.Layout();
  f.Refresh();
  EXPECT_TRUE(f.Cell(QStringLiteral("Proj."), 2).isEmpty());
  EXPECT_TRUE(f.Cell(QStringLiteral("S1"), 2).isEmpty());
  EXPECT_EQ(f.Cell(QStringLiteral("P"), 2), QStringLiteral("2"));
}

TEST(LiveSectionPaint, MarkersColoursAndTeamCars) {
  // The colour a new class is given is kept in the data folder's class colours: a folder of its own.
  const QTemporaryDir data;
  const QString savedDataFolder = std::exchange(DataFolder, data.path() + u'/');
  const auto restore = qScopeGuard([&savedDataFolder] { DataFolder = savedDataFolder; });
  FieldBuilder field;
  const int32_t car = field.Add(QStringLiteral("12"));
  CurrentSession().LiveCompetitors[car].RegNr = QStringLiteral("12");
  CurrentSession().LiveCompetitors[car].ClassName = QStringLiteral("GTP");
  CurrentSettings().DefaultCarColor = CurrentSession().LiveCompetitors[car].CarColor;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CompetitorTableChanged(CurrentSession());
  const auto paint = [](const char* title, const char* text, const char* carNumber = "12") {
    LiveCellRequest r;
    r.Title = QString::fromUtf8(title);
    r.Text = QString::fromUtf8(text);
    r.CarNumber = QString::fromUtf8(carNumber);
    r.GridColor = clWhite;
    r.GridFontColor = clBlack;
    return DrawLiveSectionCell(CurrentSession(), r);
  };
  CellPaint p = paint("Proj.", "**+101.000");
  EXPECT_EQ(p.Text, QStringLiteral("101.000"));
  EXPECT_EQ(p.Background, CurrentSettings().SessionBestColor);
  EXPECT_EQ(p.FontColor, ContrastColor(ColorToRGB(CurrentSettings().SessionBestColor), clRed));
  p = paint("Nr", "12K");
  EXPECT_EQ(p.Text, QStringLiteral("12"));
  EXPECT_EQ(p.Background, clBlack);
  EXPECT_EQ(p.FontColor, clWhite);
  p = paint("S1", "   ");
  EXPECT_TRUE(p.Text.isEmpty());
  EXPECT_EQ(p.Background, clWhite);
  p = paint("S1", "Y*33.000");
  EXPECT_EQ(p.Text, QStringLiteral("33.000"));
  EXPECT_EQ(p.Background, clYellow);
  EXPECT_EQ(p.FontColor, ContrastColor(clYellow, clRed));
  SetClassColor(CurrentSession(), QStringLiteral("GTP"), 0x3366CC);
  p = paint("Name", "Smith");
  EXPECT_EQ(p.Background, 0x3366CC);
  EXPECT_EQ(p.Placement, CellPlacement::Left);
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("12,5");
  for (const char* title : {"P", "Nr", "Name"})
    EXPECT_EQ(paint(title, "1").Background, CurrentSettings().TeamCarColor) << title;
  EXPECT_EQ(paint("Pace", "*1.000", "").Background, clYellow);
}

TEST(LiveSectionRows, NumberTextsMatchTheResultColumns) {
  FieldBuilder field;
  for (int digits : {0, 1, 2, 3, 4}) {
    CurrentSettings().LiveSectionDigits = digits;
    for (double v : {0.0, 0.0004, -0.0004, 0.5, 1.25, -1.25, 33.0005, 99.9995, 150.0, 241.40208, 12345.6789, 9999999.0,
                     -123.456, 1e9})
      EXPECT_EQ(LiveSpeedText(v), FormatResultNumber(v, std::min(digits, 3))) << v << " " << digits;
  }
}

TEST(LiveSectionRows, WithoutTrackDefinitionTheCarsKeepTheirFixedColumns) {
  LiveFixture f;
  SetTrack({{"LAP", "S", "T1", "T1", 3.0}});
  f.Layout();
  RunningCar(f, "7", 3, 400);
  f.RankInOrder();
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("Nr"), 1), QStringLiteral("7"));
  EXPECT_EQ(f.Cell(QStringLiteral("P"), 1), QStringLiteral("1"));
  // A track with sections, then none again: the section cells go, the car stays.
  f.ThreeSections();
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("Nr"), 1), QStringLiteral("7"));
  SetTrack({{"LAP", "S", "T1", "T1", 3.0}});
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("Nr"), 1), QStringLiteral("7"));
  // The car leaving the order keeps its row while it is in the session; leaving the session, it
  // takes its row with it.
  CurrentSession().DisplayOrder.SetLength(1);
  f.Refresh();
  EXPECT_EQ(f.Cell(QStringLiteral("Nr"), 1), QStringLiteral("7"));
  CurrentSession().LiveCompetitors.SetLength(0);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.Refresh();
  EXPECT_TRUE(f.Cell(QStringLiteral("Nr"), 1).isEmpty());
}
