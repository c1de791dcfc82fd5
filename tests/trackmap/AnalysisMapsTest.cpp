/*
 * Checks how two laps are chosen, compared and turned into the captions, section labels, colours
 * and tables of a track map. CompareLapSectionTimes reduces two laps to a loss and a rank per
 * section, and the label and colour functions read that result next to the laps themselves. Some
 * tests call these steps directly; others run DrawMapOnCanvas on a recording canvas and read back
 * its texts and map.Caption. The tests share the current session and its settings, so cars,
 * orders, best laps and map options must be in place before a chooser or a drawing runs.
 */
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "model/ModelSettings.h"
#include "model/SectionTimes.h"
#include "trackmap/core/AnalysisMaps.h"
#include "trackmap/core/MapRenderer.h"

namespace {

// Builds a lap with one section entry per given time and leaves ranks and names at their defaults.
// LapTime is set apart from the sections and need not be their sum: LapOf({32500, 20000, 0, 0},
// 100000) has 52500 ms of sections in a lap of 100000.
TLapTimes LapOf(std::initializer_list<int32_t> sections, int64_t lapTime = 0) {
  TLapTimes lap;
  for (int32_t t : sections) {
    TSectionTimes s;
    s.SectionTime = t;
    lap.SectionTimes.Append(s);
  }
  lap.LapTime = lapTime;
  return lap;
}

// Sets up a track of one mile, 1609.344 m, cut at 500, 1000, 1500 and 1609 m, so the first three
// sections are 500 m long and the last 109 m. Each section's length is given as a share of the
// mile. Times are milliseconds at scale 1, and the expected texts below depend on that.
class AnalysisMapsTest : public testsupport::TrackMapTest {
 protected:
  AnalysisMapsTest() {
    CurrentSession().TrackData.TrackLength = 1.0;
    CurrentSession().TrackData.Sections = {
        testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 500, 500 / 1609.344),
        testsupport::Section(QStringLiteral("S2"), QStringLiteral("S"), 1000, 500 / 1609.344),
        testsupport::Section(QStringLiteral("S3"), QStringLiteral("S"), 1500, 500 / 1609.344),
        testsupport::Section(QStringLiteral("S4"), QStringLiteral("S"), 1609, 109 / 1609.344)};
    CurrentSession().TrackData.SectionCount = 4;
    CurrentSettings().ReportDigits = 4;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    field.ShareSession();
  }
  // Cars "7", "12" and "3" ranked in that order.
  void ThreeCars() {
    for (const char* n : {"7", "12", "3"}) field.Add(QString::fromLatin1(n), 12);
    // Ranks start at 1: four entries for three cars, with entry 0 unused. Rank 1 is car index 0
    // ("7"), rank 2 index 1 ("12") and rank 3 index 2 ("3"). An order cut to length 2 therefore
    // has one ranked car left.
    CurrentSession().RankOrder.SetLength(4);
    for (int i = 0; i < 3; ++i) CurrentSession().RankOrder[i + 1].CompetitorIndex = i;
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;
    // A separate copy, so that SummaryMap can put another car first by best lap while the race
    // order stays as it is.
    CurrentSession().BestLapOrder = CurrentSession().RankOrder.Copy();
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  }
};

TEST_F(AnalysisMapsTest, LabelLinesShowDifferenceAndPercents) {
  const TLapTimes first = LapOf({32500, 20000, 0, 0}, 100000);
  const TLapTimes second = LapOf({31900, 20000, 0, 0}, 98000);
  TLapTimes a = first, b = second, comparison;
  // Compares copies, so that first and second reach the label calls as they were built. S1 is 600
  // ms slower, and 600 of the second lap's 31900 ms is 1.88 %; a loss is shown with a minus.
  CompareLapSectionTimes(CurrentSession(), a, b, false, comparison);
  const SectionLabelLines lines = AnalysisLabelLines(map, first, second, comparison, 0);
  EXPECT_EQ(lines.Name, QStringLiteral("S1"));
  EXPECT_EQ(lines.Line1, QStringLiteral("S1 -1.88%"));
  EXPECT_EQ(lines.Line2, QStringLiteral("0.600/-30.00%"));  // 600 of a 2000 ms lap difference
  map.Options.HidePercent = true;
  EXPECT_EQ(AnalysisLabelLines(map, first, second, comparison, 0).Line2, QStringLiteral("0.600"));
  // A time scale of 10: the same texts from times ten times larger.
  CurrentSession().DisplaySessionInfo.TimeScale = 10;
  // 6000 units at scale 10 are 600 ms. HidePercent is still set from the check above, so the text
  // has no share of the lap difference and these laps need no lap time.
  EXPECT_EQ(AnalysisLabelLines(map, LapOf({325000}), LapOf({319000}), comparison, 0).Line2, QStringLiteral("0.600"));
  // No difference without both times; the first lap's rank among all cars follows the name.
  TLapTimes ranked = LapOf({0, 20000});
  ranked.SectionTimes[1].Rank = 4;
  const SectionLabelLines partial = AnalysisLabelLines(map, ranked, second, comparison, 1);
  EXPECT_EQ(partial.Line1, QStringLiteral("S2 [4]"));
  EXPECT_TRUE(AnalysisLabelLines(map, ranked, second, comparison, 0).Line2.isEmpty());
}

TEST_F(AnalysisMapsTest, SectionColoursFollowTheTable) {
  map.TrackColor = 0x010101;
  TLapTimes comparison = LapOf({500, 300, -200, 100});
  // The values are the first lap's loss per section, negative for a gain, with the ranks set by
  // hand. The entry at index 2 has rank 4 but is a gain, so its sign decides and it turns green.
  // The last section is coloured by its rank even though the first lap has no time there.
  comparison.SectionTimes[0].Rank = 1;
  comparison.SectionTimes[1].Rank = 2;
  comparison.SectionTimes[2].Rank = 4;
  comparison.SectionTimes[3].Rank = 3;
  const TLapTimes first = LapOf({20500, 20300, 19800, 0});
  const TLapTimes second = LapOf({20000, 20000, 20000, 20000});
  EXPECT_EQ(SectionDeltaColor(map, first, second, comparison, 0), DeltaR1Color);
  EXPECT_EQ(SectionDeltaColor(map, first, second, comparison, 1), DeltaR2Color);
  EXPECT_EQ(SectionDeltaColor(map, first, second, comparison, 2), DeltaGColor);
  EXPECT_EQ(SectionDeltaColor(map, first, second, comparison, 3), DeltaR3Color);
  comparison.SectionTimes[3].Rank = 7;
  EXPECT_EQ(SectionDeltaColor(map, first, second, comparison, 3), DeltaRColor);
  comparison.SectionTimes[3].SectionTime = 0;  // no gain, a time missing
  EXPECT_EQ(SectionDeltaColor(map, first, second, comparison, 3), 0x010101);
  // Without one comparison entry per section: only red and green, by the two times.
  const TLapTimes partial = LapOf({500});
  // The comparison has one entry for four sections, so its loss and rank are not used. Section 0
  // is 20500 against 20000, a loss, and gets the plain DeltaRColor; section 2 is 19800 against
  // 20000, a gain. LapOf({1}) has no third section at all, which leaves the track colour.
  EXPECT_EQ(SectionDeltaColor(map, first, second, partial, 0), DeltaRColor);
  EXPECT_EQ(SectionDeltaColor(map, first, second, partial, 2), DeltaGColor);
  EXPECT_EQ(SectionDeltaColor(map, LapOf({1}), second, partial, 2), 0x010101);
  // The checks above use the colours by name, so a changed constant would go unnoticed there;
  // these lines pin the values themselves.
  EXPECT_EQ(DeltaR1Color, 0x0000FF);
  EXPECT_EQ(DeltaR2Color, 0x0045FF);
  EXPECT_EQ(DeltaR3Color, 0x00A5FF);
  EXPECT_EQ(DeltaRColor, 0xCBC0FF);
  EXPECT_EQ(DeltaGColor, 0x008000);
}

TEST_F(AnalysisMapsTest, RankByPercentPutsTheRelativeLossFirst) {
  TLapTimes first = LapOf({20300, 40400, 10000, 10000});
  TLapTimes second = LapOf({20000, 40000, 10000, 10000});
  TLapTimes comparison;
  // With true the ranks go by the share of the section time: S1 loses 300 of 20000 ms, 1.5 %, and
  // S2 400 of 40000, 1 %, so S1 comes first. With false they go by time alone, and the 400 ms of
  // S2 outrank the 300 of S1.
  CompareLapSectionTimes(CurrentSession(), first, second, true, comparison);
  EXPECT_EQ(SectionDeltaColor(map, first, second, comparison, 0), DeltaR1Color);
  EXPECT_EQ(SectionDeltaColor(map, first, second, comparison, 1), DeltaR2Color);
  CompareLapSectionTimes(CurrentSession(), first, second, false, comparison);
  EXPECT_EQ(SectionDeltaColor(map, first, second, comparison, 1), DeltaR1Color);
}

TEST_F(AnalysisMapsTest, CompareLapCodesChooseTheirLaps) {
  ThreeCars();
  // Each lap source gets a value of its own, so the result tells which one was read: 9 for BL, 5
  // for RL, 11 for CL, 77 for the car's OPT and 55 for the session's. The variable is a reference
  // into the session's list, so the change of CurrentLap further down reaches the chooser.
  TCompetitorInfo& car = CurrentSession().LiveCompetitors[1];  // "12": 12 laps, 12 lap records (0 .. 11)
  car.LapTimes.SetLength(12);
  for (int i = 0; i < 12; ++i) car.LapTimes[i].Lap = i;
  car.BestLap.Lap = 9;
  car.BestSections.LapTime = 77;
  car.BestLineLap.Lap = 5;
  car.CurrentLap = 11;
  CurrentSession().SessionBestLap.LapTime = 55;
  CurrentSession().LiveCompetitors[0].BestLap.Lap = 3;
  struct Case {
    const char* car;
    const char* code;
    bool valid;
    int lap;
    int64_t lapTime;
  };
  // A plain number picks a lap record and must lie in 1 to 11 here: "0" is refused, and "12" is
  // one past the last record. "P1" means the first-ranked car, which is "7" with best lap 3, and
  // "X" with OPT takes the session's best lap.
  const Case cases[] = {
      {"12", "BL", true, 9, 0},  {"12", "OPT", true, 0, 77}, {"X", "OPT", true, 0, 55}, {"12", "RL", true, 5, 0},
      {"12", "CL", true, 11, 0}, {"12", "LL", false, 0, 0},  {"12", "7", true, 7, 0},   {"12", "7x", false, 0, 0},
      {"12", "0", false, 0, 0},  {"12", "12", false, 0, 0},  {"12", "", false, 0, 0},   {"P1", "BL", true, 3, 0},
      {"99", "BL", false, 0, 0},
  };
  for (const Case& c : cases) {
    TLapTimes lap;
    // No case expects lap -1, so a call that returns true without filling the lap fails below.
    lap.Lap = -1;
    const bool valid = ChooseCompareLap(CurrentSession(), QString::fromLatin1(c.car), QString::fromLatin1(c.code), lap);
    EXPECT_EQ(valid, c.valid) << c.car << " " << c.code;
    // After a refusal the contents of the lap are not checked; only the return value counts.
    if (!c.valid || !valid) continue;
    EXPECT_EQ(lap.Lap, c.lap) << c.car << " " << c.code;
    EXPECT_EQ(lap.LapTime, c.lapTime) << c.car << " " << c.code;
  }
  // CL at CurrentLap 0 names no lap.
  car.CurrentLap = 0;
  TLapTimes lap;
  EXPECT_FALSE(ChooseCompareLap(CurrentSession(), QStringLiteral("12"), QStringLiteral("CL"), lap));
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3);  // "99" was not created
}

TEST_F(AnalysisMapsTest, CompareTwoLapsDrawsSectionsAndNamesBothLaps) {
  ThreeCars();
  // Keep this order: the outline is set before BuildScreenPoints runs, and the screen points are
  // built before the map is drawn.
  TrackPoints = testsupport::StraightOutline(1610);
  Identity();
  map.Geometry.BuildScreenPoints();
  CurrentSession().LiveCompetitors[0].BestLap = LapOf({30000, 30000, 30000, 9000}, 99000);
  CurrentSession().LiveCompetitors[0].BestLap.Lap = 4;
  // Against this lap car "7" loses 1000 ms in both S1 and S4, gains 500 in S2 and is level in S3.
  // S1 and S4 tie on time, and S1 takes the first rank. The laps differ by 99000 - 97500 = 1500
  // ms, of which 1000 ms is 66.67 %.
  CurrentSession().SessionBestLap = LapOf({29000, 30500, 30000, 8000}, 97500);
  map.Options = {};
  map.Options.Compare2Laps = true;
  map.Options.StandardSections = true;
  map.CompareCar1 = QStringLiteral("7");
  map.CompareLap1Code = QStringLiteral("BL");
  map.CompareCar2 = QStringLiteral("X");
  map.CompareLap2Code = QStringLiteral("OPT");
  RecordingCanvas canvas;
  ASSERT_TRUE(DrawMapOnCanvas(map, canvas, 0, 0, 1000, 800, 13));
  EXPECT_EQ(map.Caption, QStringLiteral("Compare 2 Laps: Car #7 Lap 4 (99.000) vs. Car #X Lap 0 (97.500)"));
  // The loss in S1 is the largest, S4 next; S2 a gain.
  const RecordingCanvas::Call* s1 = canvas.FindText(QStringLiteral("S1 -3.45%"));
  // Percentages are of the second lap's section time: S1 loses 1000 of 29000 ms, 3.45 %, and S2
  // gains 500 of 30500, 1.64 %. A gain has no sign.
  const RecordingCanvas::Call* s2 = canvas.FindText(QStringLiteral("S2 1.64%"));
  ASSERT_NE(s1, nullptr);
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s1->BrushColor, DeltaR1Color);
  EXPECT_EQ(s2->BrushColor, DeltaGColor);
  EXPECT_NE(canvas.FindText(QStringLiteral("1.000/-66.67%")), nullptr);
  ASSERT_EQ(map.SectionLabels.size(), 4u);
  EXPECT_NE(CurrentSession().TrackData.Sections[0].X, 0);
  // A lap that does not exist draws the default track; the caption keeps the last laps.
  map.CompareLap1Code = QStringLiteral("7x");
  // Without this the S1 text of the first drawing would still be found below, and the default
  // track could not be told from a comparison.
  canvas.Calls.clear();
  DrawMapOnCanvas(map, canvas, 0, 0, 1000, 800, 13);
  EXPECT_EQ(map.Caption, QStringLiteral("Compare 2 Laps: Car #7 Lap 4 (99.000) vs. Car #X Lap 0 (97.500)"));
  EXPECT_EQ(canvas.FindText(QStringLiteral("S1 -3.45%")), nullptr);
}

TEST_F(AnalysisMapsTest, CompareTwoCarsNeverCreatesACar) {
  ThreeCars();
  TrackPoints = testsupport::StraightOutline(1610);
  Identity();
  map.Geometry.BuildScreenPoints();
  QStringList messages;
  // Collects what the map reports. The whole list is compared below, so a second message from the
  // same drawing would fail the test too.
  map.Message = [&messages](const QString& text) { messages << text; };
  map.Options = {};
  map.Options.DisplayTypeVsBestLap = true;
  map.Options.Compare2Cars = true;
  map.CompareCar1 = QStringLiteral("7");
  map.CompareCar2 = QStringLiteral("Z9");
  RecordingCanvas canvas;
  DrawMapOnCanvas(map, canvas, 0, 0, 1000, 800, 13);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Car #2:Z9 not valid for comparison")});
  EXPECT_FALSE(map.Options.Compare2Cars);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3);
  // Two known cars: their best laps and the caption of a floating map.
  CurrentSession().LiveCompetitors[0].BestLap = LapOf({30000, 30000, 30000, 9000}, 99000);
  CurrentSession().LiveCompetitors[2].BestLap = LapOf({30000, 30000, 30000, 9000}, 99500);
  // Has to be set again, because the refused drawing switched it off.
  map.Options.Compare2Cars = true;
  map.CompareCar2 = QStringLiteral("3");
  DrawMapOnCanvas(map, canvas, 0, 0, 1000, 800, 13);
  EXPECT_EQ(map.Caption, QStringLiteral("Best LapTimes: Car #7 (99.000) vs. Car #3 (99.500)"));
}

TEST_F(AnalysisMapsTest, BestLapReferencesAndCaptions) {
  ThreeCars();
  CurrentSession().LiveCompetitors[0].BestLap = LapOf({30000, 30000, 29000, 1000}, 90000);
  CurrentSession().LiveCompetitors[1].BestLap.LapTime = 91000;
  // Assigned after the best lap is filled in, so that the team car carries its 90000 ms.
  CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[0];
  CurrentSession().TeamCarInfo.OverallRank = 1;
  // The team car holds the best lap of a race: compared with entry 2.
  AnalysisPair pair = ChooseBestLapPair(map);
  // Reference is an index into the competitors, not a rank: index 1 is car "12", which stands at
  // entry 2.
  EXPECT_EQ(pair.Reference, 1);
  EXPECT_EQ(pair.Caption, QStringLiteral("Best LapTimes: Car #7 (90.000) vs. Car #12 (91.000)"));
  // Speeds: a 1-mile lap in 90 s is 40 mph; without a track length a speed has no value.
  map.Options.ShowSpeed = true;
  // The speed is miles times 3600 over seconds, so 91 s gives 3600 / 91 = 39.560 mph.
  EXPECT_EQ(ChooseBestLapPair(map).Caption,
            QStringLiteral("Best Lap Speeds: Car #7 (40.000mph) vs. Car #12 (39.560mph)"));
  CurrentSession().TrackData.TrackLength = 0;
  EXPECT_EQ(CaptionLapSpeed(CurrentSession(), CurrentSession().TeamCarInfo.BestLap), QStringLiteral("-"));
  TLapTimes none;
  CurrentSession().TrackData.TrackLength = 1.0;
  // A lap time of 0 gives the same "-" as a track length of 0, so neither turns into a number in a
  // caption.
  EXPECT_EQ(CaptionLapSpeed(CurrentSession(), none), QStringLiteral("-"));
  map.Options.ShowSpeed = false;
  // Practice: the team car ranked 1 takes entry 2 of the display order.
  CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("P");
  CurrentSession().TeamCarInfo.Rank = 1;
  EXPECT_EQ(ChooseBestLapPair(map).Reference, 1);
  // The choice follows the Rank field: at rank 2 it falls on entry 1, which in this setup is car
  // "7" itself.
  CurrentSession().TeamCarInfo.Rank = 2;
  EXPECT_EQ(ChooseBestLapPair(map).Reference, 0);
  // Too few cars: against the optimal lap; docked: the short title.
  CurrentSession().DisplayOrder.SetLength(2);
  CurrentSession().SessionBestLap.LapTime = 88000;
  pair = ChooseBestLapPair(map);
  // -1 stands for the optimal lap, which is no competitor. Entry 0 of the shortened order is
  // unused, so there is no second ranked car to take.
  EXPECT_EQ(pair.Reference, -1);
  EXPECT_EQ(pair.Caption, QStringLiteral("Best LapTimes: Car #7 (90.000) vs. Optimal Lap (88.000)"));
  // With "Show Speed" the optimal lap is named as a speed.
  map.Options.ShowSpeed = true;
  // 88 s over one mile is 3600 / 88 = 40.909 mph.
  EXPECT_EQ(ChooseBestLapPair(map).Caption,
            QStringLiteral("Best Lap Speeds: Car #7 (40.000mph) vs. Optimal Lap Speed (40.909mph)"));
  map.Options.ShowSpeed = false;
  map.Docked = true;
  EXPECT_EQ(ChooseBestLapPair(map).Caption, QStringLiteral("Best Lap Speeds"));
  // With the full order back, entry 2 exists again and the reference is a car, which changes the
  // docked title as well.
  CurrentSession().DisplayOrder = CurrentSession().RankOrder;
  EXPECT_EQ(ChooseBestLapPair(map).Caption, QStringLiteral("Best LapTimes"));
}

TEST_F(AnalysisMapsTest, BestSplitsAndRollingLapReferences) {
  ThreeCars();
  // The section times of 1 just mark each section as present. The captions come from the lap
  // times, which all differ, so a caption shows which lap was read.
  CurrentSession().LiveCompetitors[2].BestSections = LapOf({1, 1, 1, 1}, 96000);
  CurrentSession().LiveCompetitors[2].BestLineLap = LapOf({1, 1, 1, 1}, 97000);
  CurrentSession().LiveCompetitors[0].BestLineLap = LapOf({1, 1, 1, 1}, 96500);
  CurrentSession().LiveCompetitors[1].BestLineLap = LapOf({1, 1, 1, 1}, 96600);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[2];
  CurrentSession().TeamCarInfo.Rank = 3;
  CurrentSession().LiveCompetitors[0].BestSections = LapOf({1, 1, 1, 1}, 95000);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  // Without "vs P1" and without a full optimal lap nothing is compared.
  EXPECT_FALSE(ChooseBestSplitsPair(map).Valid);
  CurrentSession().SessionBestLap = LapOf({1, 1, 1, 1}, 94000);
  AnalysisPair pair = ChooseBestSplitsPair(map);
  ASSERT_TRUE(pair.Valid);
  EXPECT_EQ(pair.Caption, QStringLiteral("Best Splits: Car #3 (96.000) vs. Optimal Lap (94.000)"));
  map.Options.VsP1 = true;
  pair = ChooseBestSplitsPair(map);
  // The reference is "7", the first in the order, and its best sections of 95000 are used, not its
  // rolling lap of 96500.
  EXPECT_EQ(pair.Reference, 0);
  EXPECT_EQ(pair.Caption, QStringLiteral("Best Splits: Car #3 (96.000) vs. P1 - #7 (95.000)"));
  pair = ChooseBestRollingLapPair(map);
  EXPECT_EQ(pair.Reference, 0);
  CurrentSession().TeamCarInfo.Rank = 1;
  // At rank 1 the team car is compared with entry 2. Once the order is cut to one ranked car that
  // entry is gone, and unlike the best-lap choice this one does not turn to the optimal lap, so
  // the pair is invalid.
  EXPECT_EQ(ChooseBestRollingLapPair(map).Reference, 1);
  CurrentSession().DisplayOrder.SetLength(2);
  EXPECT_FALSE(ChooseBestRollingLapPair(map).Valid);
}

// The team car without a lap to show: the default map with a caption that says so; its class's
// optimal lap as the splits reference when other classes are left out.
TEST_F(AnalysisMapsTest, TeamMapsWithoutDataDrawTheDefaultMapAndClassOptimalIsTheSplitsReference) {
  ThreeCars();
  TrackPoints = testsupport::StraightOutline(1610);
  Identity();
  map.Geometry.BuildScreenPoints();
  CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[2];
  map.Options = {};
  map.Options.StandardSections = true;
  map.Options.SectionLabels = true;
  struct Case {
    // A pointer to member, so that one loop can switch each display type on and off.
    bool TrackMapOptions::*type;
    const char* caption;
  };
  const Case cases[] = {
      {&TrackMapOptions::DisplayTypeVsBestLap, "Best LapTimes: Car #3 data not available."},
      {&TrackMapOptions::DisplayTypeVsBestSplits, "Best Splits: Car #3 data not available."},
      {&TrackMapOptions::DisplayTypeVsBestRollingLap, "Best Rolling Lap: Car #3 data not available."}};
  for (const Case& c : cases) {
    // The map lives through all rounds, so the three types are cleared before one is set;
    // otherwise the type of an earlier round would still be on.
    for (const Case& other : cases) map.Options.*other.type = false;
    map.Options.*c.type = true;
    map.Docked = false;
    // A new canvas each round, so that "S1" can come from this round's drawing alone.
    RecordingCanvas canvas;
    ASSERT_TRUE(DrawMapOnCanvas(map, canvas, 0, 0, 1000, 800, 13));
    EXPECT_EQ(map.Caption, QLatin1String(c.caption));
    EXPECT_NE(canvas.FindText(QStringLiteral("S1")), nullptr) << "the default map's section labels";
    map.Docked = true;
    DrawMapOnCanvas(map, canvas, 0, 0, 1000, 800, 13);
    EXPECT_FALSE(map.Caption.contains(QStringLiteral("not available"))) << c.caption;
  }
  map.Docked = false;
  // The team car's splits against its class's best sections, not the session's.
  CurrentSession().TeamCarInfo.BestSections = LapOf({30000, 30000, 30000, 9000}, 99000);
  // The class number is the index into ClassLeaders, so class 1 needs a length of 2. The class lap
  // of 98500 and the session lap of 95000 differ, so the caption shows which one
  // ExcludeOtherClasses selected.
  CurrentSession().TeamCarInfo.ClassNr = 1;
  CurrentSession().ClassLeaders.SetLength(2);
  CurrentSession().ClassLeaders[1].BestLap = LapOf({29500, 30000, 30000, 9000}, 98500);
  CurrentSession().SessionBestLap = LapOf({29000, 29000, 29000, 8000}, 95000);
  CurrentSettings().MainOptions.ExcludeOtherClasses = true;
  AnalysisPair pair = ChooseBestSplitsPair(map);
  ASSERT_TRUE(pair.Valid);
  EXPECT_EQ(pair.Second.LapTime, 98500);
  EXPECT_EQ(pair.Caption, QStringLiteral("Best Splits: Car #3 (99.000) vs. Optimal Lap (98.500)"));
  CurrentSettings().MainOptions.ExcludeOtherClasses = false;
  EXPECT_EQ(ChooseBestSplitsPair(map).Caption, QStringLiteral("Best Splits: Car #3 (99.000) vs. Optimal Lap (95.000)"));
  // Docked, a comparison of two laps is the "Compare Map".
  CurrentSession().LiveCompetitors[0].BestLap = LapOf({30000, 30000, 30000, 9000}, 99000);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  map.Options = {};
  map.Options.Compare2Laps = true;
  map.Options.StandardSections = true;
  map.CompareCar1 = QStringLiteral("7");
  map.CompareLap1Code = QStringLiteral("BL");
  map.CompareCar2 = QStringLiteral("X");
  map.CompareLap2Code = QStringLiteral("OPT");
  map.Docked = true;
  RecordingCanvas canvas;
  DrawMapOnCanvas(map, canvas, 0, 0, 1000, 800, 13);
  EXPECT_EQ(map.Caption, QStringLiteral("Compare Map"));
  map.Docked = false;
}

}  // namespace

namespace {

// Three cars with a summary display. The best-lap order becomes "3", "12", "7" while the race
// order stays "7", "12", "3", so the two can be told apart. Drivers are named by car index:
// Driver1 is "12" and Driver2 is "3". Both best laps add up to 99300 ms but are spread differently
// over the sections.
class SummaryMap : public AnalysisMapsTest {
 protected:
  SummaryMap() {
    ThreeCars();
    for (int i = 0; i < 3; ++i) CurrentSession().LiveCompetitors[i].LastName = QStringLiteral("Driver%1").arg(i);
    // The fastest car of the race is "3" (entry 1 of the best-lap order); "7" leads the race.
    CurrentSession().BestLapOrder[1].CompetitorIndex = 2;
    CurrentSession().BestLapOrder[3].CompetitorIndex = 0;
    CurrentSession().LiveCompetitors[2].BestLap = LapOf({30000, 30300, 30000, 9000}, 99300);
    CurrentSession().LiveCompetitors[1].BestLap = LapOf({30500, 30000, 29000, 9800}, 99300);
    map.Options = {};
    map.Options.DisplayTypeSummary = true;
    map.Options.StandardSections = true;
    map.LeaderColor = 0x00FF00;
  }
};

TEST_F(SummaryMap, LapsRowsAndCaptions) {
  // Without an optimal lap: the default map.
  EXPECT_FALSE(ChooseSummaryLaps(map).Valid);
  CurrentSession().SessionBestLap = LapOf({29800, 30000, 29000, 9000}, 97800);
  // Here Section holds the number of the car that set the time, not the name of a section: "3"
  // leads to Driver2 in the table. The last two sections are left without a holder.
  CurrentSession().SessionBestLap.SectionTimes[0].Section = QStringLiteral("3");
  CurrentSession().SessionBestLap.SectionTimes[1].Section = QStringLiteral("12");
  // Optimal and P1 only: compared with the optimal lap whatever the check says.
  SummaryLaps summary = ChooseSummaryLaps(map);
  ASSERT_EQ(summary.Laps.size(), 2u);
  EXPECT_EQ(summary.Caption, QStringLiteral("Summary vs Best Splits"));
  EXPECT_EQ(summary.Laps[1].Driver, QStringLiteral("Driver2"));  // the fastest car, not the leader
  // P1 lost 0.2, 0.3, 1.0 and 0 s.
  EXPECT_EQ(SummarySectionColor(map, summary, 0), DeltaR3Color);
  EXPECT_EQ(SummarySectionColor(map, summary, 1), DeltaR2Color);
  EXPECT_EQ(SummarySectionColor(map, summary, 2), DeltaR1Color);
  // A section level with the optimal lap is green and does not fall back to the track colour.
  EXPECT_EQ(SummarySectionColor(map, summary, 3), DeltaGColor);

  // Team cars: an unknown one skipped, the P1 car twice.
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("12,99,3");
  // The four laps are the optimal one, P1 ("3") and the team cars "12" and "3" in the order of the
  // setting.
  summary = ChooseSummaryLaps(map);
  ASSERT_EQ(summary.Laps.size(), 4u);
  EXPECT_EQ(summary.Caption, QStringLiteral("Summary vs Best Lap"));
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 3);
  const std::vector<SummaryRow> rows = SummaryTableRows(map, summary, 0, false);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Name, QStringLiteral("Driver2"));  // holder of the best first section
  EXPECT_EQ(rows[0].Box, map.LeaderColor);
  EXPECT_EQ(rows[0].Time, QStringLiteral("29.800"));
  EXPECT_EQ(rows[1].Time, QStringLiteral("30.000"));  // P1's own time
  EXPECT_EQ(rows[2].Name, QStringLiteral("Driver1"));
  // Car "12" took 30500 ms in S1 against the optimal 29800, a loss of 700. Its 800 ms in S4 are
  // more, so S1 gets the second colour.
  EXPECT_EQ(rows[2].Time, QStringLiteral("0.700"));  // the team car's loss to the optimal lap
  EXPECT_EQ(rows[2].Box, DeltaR2Color);              // its losses: 0.7, 0, 0, 0.8 s
  // A section without a holder keeps the title; a time scale of 10 reads the same.
  EXPECT_EQ(SummaryTableRows(map, summary, 2, false)[0].Name, QStringLiteral("Optimal"));
  CurrentSession().DisplaySessionInfo.TimeScale = 10;
  // The stored times have to grow with the scale: 298000 at scale 10 still reads 29.800.
  for (TLapTimes& lap : summary.Laps)
    for (int32_t i = 0; i < lap.SectionTimes.Length(); ++i) lap.SectionTimes[i].SectionTime *= 10;
  EXPECT_EQ(SummaryTableRows(map, summary, 0, false)[0].Time, QStringLiteral("29.800"));
  // Trap tables: speeds, empty without a time.
  summary.Laps[3].SectionTimes[3].SectionTime = 0;
  // With true as the last argument the first row shows a speed and no rank. The zero set above
  // belongs to the last team car, so its row has an empty text.
  const std::vector<SummaryRow> trap = SummaryTableRows(map, summary, 3, true);
  EXPECT_FALSE(trap[0].Time.isEmpty());
  EXPECT_TRUE(trap[0].Rank.isEmpty());
  EXPECT_TRUE(trap[3].Time.isEmpty());
}

TEST_F(SummaryMap, DrawsTablesUnderTheLabelsOrTheDefaultTrack) {
  TrackPoints = testsupport::StraightOutline(1610);
  Identity();
  map.Geometry.BuildScreenPoints();
  RecordingCanvas canvas;
  ASSERT_TRUE(DrawMapOnCanvas(map, canvas, 0, 0, 1000, 800, 13));
  // No optimal lap is set yet, so the default track is drawn and the summary tables must be
  // absent.
  EXPECT_EQ(canvas.FindText(QStringLiteral("Optimal")), nullptr);
  CurrentSession().SessionBestLap = LapOf({29800, 30000, 29000, 9000}, 97800);
  canvas.Calls.clear();
  ASSERT_TRUE(DrawMapOnCanvas(map, canvas, 0, 0, 1000, 800, 13));
  EXPECT_EQ(map.Caption, QStringLiteral("Summary vs Best Splits"));
  EXPECT_NE(canvas.FindText(QStringLiteral("Optimal")), nullptr);
  EXPECT_NE(canvas.FindText(QStringLiteral("Driver2")), nullptr);
  ASSERT_EQ(map.SectionLabels.size(), 4u);
  // A second pass reuses the labels where they stand.
  const TPoint first = map.SectionLabels[0].Position;
  // The position was copied before this call, so the check compares the old place with whatever
  // the new drawing leaves in the labels.
  DrawMapOnCanvas(map, canvas, 0, 0, 1000, 800, 13);
  EXPECT_EQ(map.SectionLabels[0].Position.X, first.X);
}

}  // namespace
