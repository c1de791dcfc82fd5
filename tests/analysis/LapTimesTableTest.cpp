#include <gtest/gtest.h>

#include "analysis/core/LapTimesTable.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"

namespace {

constexpr int32_t kScale = 10;

struct Lap {
  double seconds;
  const char* status = "T";
  const char* flag = "G";
};

class LapTimesTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    CurrentSettings().MainOptions.ShowMinutes = false;  // the expected times are written in seconds
    SetWorkTableProcessId(4242);
    for (TSessionInfo* s : {&CurrentSession().LiveSessionInfo, &CurrentSession().DisplaySessionInfo}) {
      s->TimeScale = kScale;
      s->TimeDigits = 3;
      s->TrackLength = 3.7;
      s->SessionCode = QStringLiteral("R");
    }
    CurrentSettings().MaxLapTime = 200000 * kScale;
    CurrentSession().DisplayOrder.SetLength(1);
  }
  void TearDown() override {
    ResetModelGlobals();
    SetWorkTableProcessId(0);
  }

  // A car in the display table and order; lap k is laps[k - 1]. Model times are ms x kScale.
  int32_t AddCar(const char* number, const std::vector<Lap>& laps) {
    const int32_t index = CurrentSession().DisplayCompetitors.Length();
    CurrentSession().DisplayCompetitors.SetLength(index + 1);
    TCompetitorInfo& car = CurrentSession().DisplayCompetitors[index];
    car.RegNr = QString::fromLatin1(number);
    car.Laps = int32_t(laps.size());
    car.LapTimes.SetLength(car.Laps + 1);
    int64_t elapsed = 0;
    car.FastTime = INT32_MAX;
    for (int32_t k = 1; k <= car.Laps; ++k) {
      TLapTimes& lap = car.LapTimes[k];
      lap.Lap = k;
      lap.LapTime = std::llround(laps[size_t(k - 1)].seconds * 1000) * kScale;
      elapsed += lap.LapTime;
      lap.ElapsedTime = elapsed;
      lap.LapStatus = QString::fromLatin1(laps[size_t(k - 1)].status);
      lap.TrackStatus = QString::fromLatin1(laps[size_t(k - 1)].flag);
      if (lap.LapTime < car.FastTime) {
        car.FastTime = lap.LapTime;
        car.FastLap = k;
      }
    }
    const int32_t entry = CurrentSession().DisplayOrder.Length();
    CurrentSession().DisplayOrder.SetLength(entry + 1);
    CurrentSession().DisplayOrder[entry].CompetitorIndex = index;
    return index;
  }

  QStringList Column(const CellTable& grid, int col, int from) const {
    QStringList texts;
    for (int r = from; r < grid.RowCount(); ++r) texts << grid.Cell(col, r);
    return texts;
  }

  LapTimesTable table_{CurrentSession()};
  CellTable grid_{1, 1};
  LapTimesOptions options_;
};

TEST_F(LapTimesTableTest, LapCellsCarMarkersAndHundredthsAreCutNotRounded) {
  AddCar("7", {{95.123, "P", "Y"}, {83.456}, {84.0, "T", "R"}});
  options_.ShowAverages = false;
  LapTimesLayout layout = table_.Build(grid_, options_);
  EXPECT_EQ(layout.HeaderRow, 1);
  EXPECT_EQ(grid_.Cell(0, 1), "Lap/Car");
  EXPECT_EQ(grid_.Cell(1, 1), "7");
  EXPECT_EQ(Column(grid_, 1, layout.FirstLapRow), (QStringList{"95.123PY", "83.456", "84.000R"}));
  options_.Hundredths = true;
  table_.Build(grid_, options_);
  EXPECT_EQ(grid_.Cell(1, layout.FirstLapRow + 1), "83.45");
  CurrentSession().DisplaySessionInfo.TimeDigits = 4;
  CurrentSession().DisplayCompetitors[0].LapTimes[2].LapTime = 834567;  // 83.4567 s at scale 10
  table_.Build(grid_, options_);
  EXPECT_EQ(grid_.Cell(1, layout.FirstLapRow + 1), "83.45");
}

// The live feed keeps the red flag's word on its laps: marked as the session file's letter is.
TEST_F(LapTimesTableTest, ARedLapOfTheLiveFeedIsMarkedLikeTheFilesLetter) {
  AddCar("7", {{95.123, "", "Red"}, {83.456, "", "RED"}, {84.0, "", "Yellow"}});
  options_.ShowAverages = false;
  LapTimesLayout layout = table_.Build(grid_, options_);
  EXPECT_EQ(Column(grid_, 1, layout.FirstLapRow), (QStringList{"95.123R", "83.456R", "84.000"}));
}

// "Show as speed" at TimeScale 10 over the 3.7-mile lap: mph, and km/h for a metric session
// (figures worked out by hand: 3.7 x 3600 / seconds).
TEST_F(LapTimesTableTest, SpeedsInMphAndKmhAtAnyScale) {
  AddCar("7", {{95.123, "P", "Y"}, {83.456}, {84.0, "T", "R"}});
  options_.ShowAverages = false;
  options_.ShowAsSpeed = true;
  LapTimesLayout layout = table_.Build(grid_, options_);
  EXPECT_EQ(Column(grid_, 1, layout.FirstLapRow), (QStringList{"140.029PY", "159.605", "158.571R"}));
  CurrentSession().DisplaySessionInfo.Metric = true;
  layout = table_.Build(grid_, options_);
  EXPECT_EQ(Column(grid_, 1, layout.FirstLapRow), (QStringList{"225.355PY", "256.859", "255.196R"}));
}

TEST_F(LapTimesTableTest, GreenLapsNeedAGreenTimedLapBeforeAndTheAverageRanksTheCars) {
  // Lap 1 and the lap after the pit never count green; car 12 is faster on average.
  AddCar("7", {{90}, {88}, {89, "P"}, {120, "T"}, {87}});
  AddCar("12", {{91}, {86}, {85}, {86}});
  options_.AverageFraction = 0;
  options_.AverageLaps = 0;
  LapTimesLayout layout = table_.Build(grid_, options_);
  EXPECT_EQ(layout.HeaderRow, 5);
  EXPECT_EQ(layout.FirstLapRow, 8);
  // Car 7: green laps 2 and 5 ((88 + 87) / 2); car 12: laps 2 to 4.
  EXPECT_EQ(grid_.Cell(1, layout.HeaderRow + 1), "87.500");
  EXPECT_EQ(grid_.Cell(2, layout.HeaderRow + 1), "85.667");
  EXPECT_EQ(grid_.Cell(0, 1), "Car #");
  EXPECT_EQ(grid_.Row(1).mid(1, 2), (QStringList{"12", "7"}));
  EXPECT_EQ(grid_.Row(3).mid(1, 2), (QStringList{"12", "7"}));  // fastest: 85 before 87
  EXPECT_EQ(grid_.Row(4).mid(1, 2), (QStringList{"85.000", "87.000"}));

  // A car that leaves the order leaves no column, row or ranking behind.
  CurrentSession().DisplayOrder.SetLength(2);
  table_.Build(grid_, options_);
  EXPECT_EQ(grid_.ColCount(), 2);
  EXPECT_EQ(grid_.Row(1).mid(1), QStringList{"7"});
  EXPECT_EQ(table_.Work().RecordCount(), 1);
}

// Every row of car 7's column and every field of its row of the work table reads its own figure: its
// green laps (2, 3 and 9: lap 8 follows its pit lap) apart from its yellow ones (5 and 6: lap 4
// follows a green lap), its fastest lap (86.5) apart from its fastest without a tow (88.0) and from
// the average of its three fastest (87.0). Car 12 ranks first in the header block, so car 7's figures
// stand second there, apart from its own column's place.
TEST_F(LapTimesTableTest, EveryRowAndFieldReadsItsOwnFigure) {
  const int32_t a =
      AddCar("7", {{90}, {88}, {87.5}, {110, "T", "Y"}, {112, "T", "Y"}, {111, "T", "Y"}, {95, "P"}, {87}, {86.5}});
  const int32_t b = AddCar("12", {{91}, {86}, {85.5}, {86.2}});
  CurrentSession().DisplayCompetitors[a].FirstName = QStringLiteral("Ann");
  CurrentSession().DisplayCompetitors[a].LastName = QStringLiteral("Kyle");
  CurrentSession().DisplayCompetitors[a].NTFTime = 88000 * kScale;
  CurrentSession().DisplayCompetitors[b].NTFTime = 86000 * kScale;
  CurrentSession().TrackData.SectionCount = 6;
  options_.HighlightTow = true;
  options_.AverageFraction = 0;
  options_.AverageLaps = 3;
  const LapTimesLayout layout = table_.Build(grid_, options_);
  ASSERT_EQ(layout.HeaderRow, 7);
  const struct {
    int col, row;
    const char* want;
  } cells[] = {
      {0, 1, "Car #"},     {2, 1, "7 (1.26)"}, {0, 2, "AVERAGE"}, {2, 2, "87.000"},  {0, 3, "CAR #"},
      {2, 3, "7"},         {0, 4, "FASTTIME"}, {2, 4, "86.500"},  {0, 5, "NON-TOW"}, {2, 5, "88.000"},
      {0, 6, "TOW DELTA"}, {2, 6, "-1.500"},   {0, 7, "Lap/Car"}, {1, 7, "7"},       {0, 8, "G Avg"},
      {1, 8, "87.333"},    {0, 9, "Y Avg"},    {1, 9, "111.500"}, {1, 1, "12"},      {1, 2, "85.900"},
  };
  for (const auto& c : cells) EXPECT_EQ(grid_.Cell(c.col, c.row), c.want) << c.col << " " << c.row;
  EXPECT_EQ(Column(grid_, 1, layout.FirstLapRow), (QStringList{"90.000", "88.000", "87.500", "110.000Y", "112.000Y",
                                                               "111.000Y", "95.000P", "87.000", "86.500"}));

  SqliteStatement st = table_.Work().Query(QStringLiteral("WHERE Nr = '7'"));
  ASSERT_TRUE(st.Step());
  const struct {
    const char* field;
    int64_t want;
  } fields[] = {{"BestTime", 86500 * kScale},
                {"NonTow", 88000 * kScale},
                {"AverageTime", 87333 * kScale + 3},
                {"TotalTime", 262000 * kScale},
                {"YellowTime", 223000 * kScale},
                {"ValidLaps", 3},
                {"YellowLaps", 2},
                {"AverageTopTimes", 87000 * kScale}};
  for (const auto& f : fields) EXPECT_EQ(st.Int64(st.ColumnIndex(f.field)), f.want) << f.field;
  EXPECT_EQ(st.Text(st.ColumnIndex("Name")), "Ann Kyle");
}

TEST_F(LapTimesTableTest, FractionOfTheLeaderSetsTheTopLapsCountAndCaption) {
  AddCar("7", {{90}, {88}, {89}});
  const struct {
    double fraction;
    int leaderLap;
    int laps;
    const char* caption;
  } cases[] = {
      {0.5, 20, 9, "# Laps To Average (9Laps, 50%)"},
      {1.0, 20, 19, "# Laps To Average (19Laps, 100%)"},
      {0.5, 22, 10, "# Laps To Average (10Laps, 50%)"},  // 10.5 -> 10
  };
  for (const auto& c : cases) {
    options_.AverageFraction = c.fraction;
    CurrentSession().DisplaySessionInfo.LeaderLap = c.leaderLap;
    const LapTimesLayout layout = table_.Build(grid_, options_);
    EXPECT_EQ(options_.AverageLaps, c.laps) << c.fraction << " " << c.leaderLap;
    EXPECT_EQ(layout.AverageCaption, c.caption);
  }
}

TEST_F(LapTimesTableTest, TopLapsAverageNeverTakesTheSlowestEntry) {
  AddCar("7", {{90}, {80}, {85}, {100}});
  options_.AverageFraction = 0;
  options_.AverageLaps = 10;
  table_.Build(grid_, options_);
  // (80 + 85 + 90) / 3; the slowest 100 is left out; with top laps the ranking is by it.
  SqliteStatement st = table_.Work().Query(QStringLiteral("WHERE Nr = '7'"));
  ASSERT_TRUE(st.Step());
  EXPECT_EQ(st.Int64(st.ColumnIndex("AverageTopTimes")), 85000 * kScale);
  EXPECT_EQ(grid_.Cell(1, 2), "85.000");
}

TEST_F(LapTimesTableTest, StintAverageCountsThePitLapOnceAndShortStintsEmpty) {
  AddCar("7", {{90}, {91}, {92}, {93, "P"}, {100}, {80}, {81}, {85, "P"}, {90}});
  options_.ShowAverages = false;
  options_.StintAverages = true;
  LapTimesLayout layout = table_.Build(grid_, options_);
  // Laps 5 to 8, the pit lap once: (100 + 80 + 81 + 85) / 4.
  EXPECT_EQ(grid_.Cell(1, layout.FirstLapRow + 7), "86.500P");
  options_.StintAverages = false;
  options_.ExcludeShortStint = true;
  options_.MinStintLaps = 4;
  table_.Build(grid_, options_);
  // Laps 5 to 8 are a stint of four: kept; laps 1 to 4 too.
  EXPECT_EQ(grid_.Cell(1, layout.FirstLapRow + 5), "80.000");
  options_.MinStintLaps = 5;
  table_.Build(grid_, options_);
  EXPECT_EQ(Column(grid_, 1, layout.FirstLapRow), (QStringList{"", "", "", "P", "", "", "", "P", "90.000"}));
}

TEST_F(LapTimesTableTest, SlowLapLimitRisesToOneAndAHalfSessionBests) {
  AddCar("7", {{90}});
  CurrentSession().SessionBestLap.LapTime = 90000 * kScale;
  CurrentSettings().MaxLapTime = 80000 * kScale;
  table_.Build(grid_, options_);
  EXPECT_EQ(CurrentSettings().MaxLapTime, 135000 * kScale);
  CurrentSettings().MaxLapTime = 200000 * kScale;
  table_.Build(grid_, options_);
  EXPECT_EQ(CurrentSettings().MaxLapTime, 200000 * kScale);
}

// The 120 s default fits the prototypes but none of the GT laps, and no lap under yellow: each
// class's averages count its own laps, green ones up to half again its best lap, yellow ones up to
// half again its fastest lap under yellow.
TEST_F(LapTimesTableTest, AveragesOfAClassSlowerThanTheLimitCountItsOwnLaps) {
  CurrentSettings().MaxLapTime = 120000 * kScale;
  CurrentSession().SessionBestLap.LapTime = 100000 * kScale;
  CurrentSession().ClassLeaders.SetLength(2);
  CurrentSession().ClassLeaders[0].ClassBestTime = 100000 * kScale;
  CurrentSession().ClassLeaders[1].ClassBestTime = 125000 * kScale;
  const int32_t proto = AddCar("7", {{105}, {100}, {102}, {150, "T", "Y"}, {152, "T", "Y"}});
  const int32_t gt = AddCar("44", {{130}, {125}, {127}, {200}, {160, "T", "Y"}, {170, "T", "Y"}});
  CurrentSession().DisplayCompetitors[proto].ClassNr = 0;
  CurrentSession().DisplayCompetitors[gt].ClassNr = 1;
  options_.AverageFraction = 0;
  options_.AverageLaps = 0;
  const LapTimesLayout layout = table_.Build(grid_, options_);
  EXPECT_EQ(CurrentSettings().MaxLapTime, 120000 * kScale);  // the session-wide limit itself is left as it was
  const int g = layout.HeaderRow + 1, y = layout.HeaderRow + 2;
  // Car 7: green laps 2 and 3, yellow lap 5 (lap 4 follows a green lap).
  // Car 44: green 2 and 3 (lap 4, 200 s, is past its 187.5 s); yellow lap 6.
  const struct {
    int32_t index;
    const char* green;
    const char* yellow;
  } cases[] = {{proto, "101.000", "152.000"}, {gt, "126.000", "170.000"}};
  for (const auto& c : cases) {
    const int col = grid_.Row(layout.HeaderRow).indexOf(CurrentSession().DisplayCompetitors[c.index].RegNr);
    ASSERT_GT(col, 0);
    EXPECT_EQ(grid_.Cell(col, g), c.green) << c.index;
    EXPECT_EQ(grid_.Cell(col, y), c.yellow) << c.index;
  }
}

TEST_F(LapTimesTableTest, TimeRowsUseTheStepAndSectionPlaceholdersStayEmptyAtAnyScale) {
  AddCar("7", {{90}, {95}});
  CurrentSession().TrackData.Sections.SetLength(2);
  CurrentSession().TrackData.Sections[1].Name = QStringLiteral("S2");
  CurrentSession().DisplayCompetitors[0].LapTimes[1].SectionTimes.SetLength(2);
  CurrentSession().DisplayCompetitors[0].LapTimes[1].SectionTimes[1].SectionTime = 40000 * kScale;
  options_.ShowAverages = false;
  options_.SectionAnalysis = true;
  options_.SectionIndex = 1;
  LapTimesLayout layout = table_.Build(grid_, options_);
  EXPECT_EQ(Column(grid_, 1, layout.FirstLapRow), (QStringList{"40.000", ""}));
  EXPECT_TRUE(layout.Caption.startsWith("F3 - Section Analysis (S2) [R at "));

  options_.SectionAnalysis = false;
  options_.VsLaps = false;  // one-minute steps without a best lap
  layout = table_.Build(grid_, options_);
  EXPECT_EQ(grid_.Cell(0, layout.HeaderRow), "Time/Car");
  EXPECT_EQ(grid_.Cell(0, layout.FirstLapRow), "00:01:00");
  // 90 s ends in the second minute (row 1 + 1), 185 s in the fourth.
  EXPECT_EQ(grid_.Cell(1, layout.FirstLapRow + 2), "90.000");
  EXPECT_EQ(grid_.Cell(1, layout.FirstLapRow + 4), "95.000");
}

TEST_F(LapTimesTableTest, ARedFlagLapOverAnHourIsATimeLikeAnyOther) {
  // Car 7's lap 2 stood under the red flag; car 12 (another class) ran a lap of the hour exactly,
  // the "no time" a lap holds when it has none.
  AddCar("7", {{90}, {4093.618, "T", "R"}, {91}});
  AddCar("12", {{89}, {3600}, {3599.999}});
  CurrentSettings().MaxLapTime = 5000000 * kScale;
  options_.ShowAverages = false;
  LapTimesLayout layout = table_.Build(grid_, options_);
  EXPECT_EQ(Column(grid_, 1, layout.FirstLapRow), (QStringList{"90.000", "4093.618R", "91.000"}));
  EXPECT_EQ(Column(grid_, 2, layout.FirstLapRow), (QStringList{"89.000", "", ""}));
  options_.SortByLapTimes = true;
  layout = table_.Build(grid_, options_);
  EXPECT_EQ(Column(grid_, 1, layout.FirstLapRow).mid(1, 3), (QStringList{"90.000", "91.000", "4093.618R"}));

  // A section of over an hour too; a lap without the section stays empty and sorts last.
  options_.SortByLapTimes = false;
  CurrentSession().TrackData.Sections.SetLength(2);
  CurrentSession().TrackData.Sections[1].Name = QStringLiteral("S2");
  for (int32_t k = 1; k <= 2; ++k) CurrentSession().DisplayCompetitors[0].LapTimes[k].SectionTimes.SetLength(2);
  CurrentSession().DisplayCompetitors[0].LapTimes[1].SectionTimes[1].SectionTime = 50000 * kScale;
  CurrentSession().DisplayCompetitors[0].LapTimes[2].SectionTimes[1].SectionTime = 4050000 * kScale;
  options_.SectionAnalysis = true;
  options_.SectionIndex = 1;
  layout = table_.Build(grid_, options_);
  EXPECT_EQ(Column(grid_, 1, layout.FirstLapRow), (QStringList{"50.000", "4050.000", ""}));
  options_.SortByLapTimes = true;
  layout = table_.Build(grid_, options_);
  EXPECT_EQ(Column(grid_, 1, layout.FirstLapRow).mid(0, 4), (QStringList{"50.000", "4050.000", "", ""}));
}

}  // namespace
