/*
 * Checks how a track layout is completed and kept consistent when it is loaded. The tests fill the
 * section and timing line tables of the shared session by hand, call a loading routine and then
 * look the results up by name, because a load adds sections and lines and sorts both tables, so an
 * index taken before it may point elsewhere afterwards. Later tests follow the data that hangs on
 * those indices through a load: lap section times, averages and the crossing lists of the lines.
 * Session, settings and data folder are globals, so the fixture resets them around each test.
 */
#include "model/TrackLayout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "common/TestSupport.h"
#include "model/DefaultLap.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"

namespace {

// Metres in a mile. Section and track lengths are given in miles but positions along the lap in
// metres, so a section of 0.5 ends 804.672 m after its start.
constexpr double kMile = 1609.344;

// Builds a section the way it stands before a load: the positions of -1 mean that no extent is
// known yet, and the alias stays empty. Length is in miles. The type is a plain string; these
// tests use "L", "S", "T", "P" and "C".
TSectionData Section(const char* name, const char* start, const char* end, double length, const char* type) {
  TSectionData s;
  s.Name = QString::fromLatin1(name);
  s.StartLine = QString::fromLatin1(start);
  s.EndLine = QString::fromLatin1(end);
  s.Length = length;
  s.SectionType = QString::fromLatin1(type);
  s.StartPosition = -1.0;
  s.EndPosition = -1.0;
  s.Active = true;
  return s;
}

// Appends a line at a position in metres, so lines are indexed in call order until a load sorts
// them. It makes no crossing list; a test that needs one calls MatchLineCrossingsToLines
// afterwards.
void AddLine(const char* name, double position) {
  TTimeLine line;
  line.Name = QString::fromLatin1(name);
  line.Alias = line.Name;
  line.TrackLine = line.Name;
  line.Position = position;
  CurrentSession().TrackData.TimeLines.Append(line);
}

// Looks the index up on each call because loading reorders the table. The reference points into
// the session's own table, so take it after the load whose result is being checked. The name has
// to exist: FindSection answers a missing one with a negative index.
const TSectionData& SectionNamed(const char* name) {
  return CurrentSession().TrackData.Sections.at(FindSection(CurrentSession(), QString::fromLatin1(name)));
}
// The same lookup for timing lines, whose table a load also sorts and extends.
const TTimeLine& LineNamed(const char* name) {
  return CurrentSession().TrackData.TimeLines.at(GetTimeLineIndex(CurrentSession(), QString::fromLatin1(name), false));
}

// Gives each test a freshly reset model, a track one mile long and a data folder of its own, so
// that a lap file or track definition written by one test is not found by the next.
class TrackLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModelGlobals();
    ASSERT_TRUE(dataFolder_.isValid());
    savedDataFolder_ = DataFolder;
    // The trailing slash is needed because file names are appended to DataFolder directly, as in
    // the lap file test below.
    DataFolder = dataFolder_.path() + QLatin1Char('/');
    // The track name is part of the default lap file's name, "Fixture Park_DefaultLap.lap", so
    // changing it here means changing that test too.
    CurrentSession().TrackData.TrackName = QStringLiteral("Fixture Park");
    // One mile makes the lap 1609.344 m long. The wrapped positions and the lap times expected
    // below are worked out from this, except where a test sets its own length.
    CurrentSession().TrackData.TrackLength = 1.0;
  }
  void TearDown() override {
    // DataFolder outlives the fixture, so it must stop pointing at the temporary directory, which
    // is deleted when the fixture's members are destroyed after this method.
    DataFolder = savedDataFolder_;
    ResetModelGlobals();
  }

  QTemporaryDir dataFolder_;
  QString savedDataFolder_;
};

// Three sections listed out of lap order on four lines: the layout sorts them by the positions of
// their start lines.
void AddSectionsOutOfLapOrder() {
  // The sector count equals the three sections S01 to S03; LAP is not counted.
  CurrentSession().TrackData.SectorCount = 3;
  AddLine("T1", 0.0);
  AddLine("T2", 400.0);
  AddLine("T3", 800.0);
  AddLine("T4", 1200.0);
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  // Table indices 1 to 3 thus hold S03, S02 and S01. The tests that move lap entries fill theirs
  // in the same order, so entry 1 belongs to S03 before the load.
  CurrentSession().TrackData.Sections.Append(Section("S03", "T3", "T4", 0.2, "L"));
  CurrentSession().TrackData.Sections.Append(Section("S02", "T2", "T3", 0.2, "L"));
  CurrentSession().TrackData.Sections.Append(Section("S01", "T1", "T2", 0.2, "L"));
}

}  // namespace

// With no sections the load stops early: a time scale of 0 still becomes 1 and old speed traps are
// dropped, but no lines are made. The trap goes into SpeedTraps and not into Sections, which would
// make the layout non-empty.
TEST_F(TrackLayout, EmptyLayoutOnlyResetsScaleAndTraps) {
  CurrentSession().LiveSessionInfo.TimeScale = 0;
  CurrentSession().TrackData.SpeedTraps.Append(Section("SP1", "T1", "T2", 0.1, "T"));
  LoadTrackLayout(CurrentSession());
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TimeScale, 1);
  EXPECT_TRUE(CurrentSession().TrackData.SpeedTraps.IsEmpty());
  EXPECT_TRUE(CurrentSession().TrackData.TimeLines.IsEmpty());
}

// From a layout that has just a LAP section, the load itself adds PIT, IL, OL and ACC and records
// their indices. The in lap ends at the pit entry line and the out lap starts at the pit exit
// line, both named by the settings.
TEST_F(TrackLayout, AddsPitInLapOutLapAndAccelerationSections) {
  CurrentSettings().PitInLine = QStringLiteral("PI");
  CurrentSettings().PitOutLine = QStringLiteral("PO");
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  LoadTrackLayout(CurrentSession());

  const TSectionData& pit = SectionNamed("PIT");
  // This default pit lane length is 200 m written in miles: 200 / 1609.344.
  EXPECT_DOUBLE_EQ(pit.Length, 0.1242742384474668);
  EXPECT_EQ(pit.SectionType, "LP");
  EXPECT_EQ(pit.StartLine, "PI");
  EXPECT_EQ(pit.EndLine, "PO");
  // The stored index must be the one valid after sorting, so it is compared with a fresh lookup
  // instead of a fixed number.
  EXPECT_EQ(CurrentSession().PitSectionIndex, FindSection(CurrentSession(), QStringLiteral("PIT")));
  EXPECT_EQ(SectionNamed("IL").SectionType, "LP");
  EXPECT_EQ(SectionNamed("IL").EndLine, "PI");
  EXPECT_EQ(SectionNamed("OL").SectionType, "LP");
  EXPECT_EQ(SectionNamed("OL").StartLine, "PO");
  EXPECT_EQ(SectionNamed("ACC").SectionType, "SP");
  EXPECT_EQ(CurrentSession().TrackData.InLapSectionIndex, FindSection(CurrentSession(), QStringLiteral("IL")));
  EXPECT_EQ(CurrentSession().TrackData.OutLapSectionIndex, FindSection(CurrentSession(), QStringLiteral("OL")));
  EXPECT_EQ(CurrentSession().TrackData.AccelSectionIndex, FindSection(CurrentSession(), QStringLiteral("ACC")));
  EXPECT_FALSE(CurrentSession().TrackData.SectionsComplete);
  // A lap at 250 mph.
  EXPECT_EQ(CurrentSession().TrackData.MinLapTime, 14400);
}

// A pit section whose lines have no known position is centred on the lap start. Its length of 200
// m puts the entry 100 m before the line, at 1609.344 - 100 = 1509.344, and the exit 100 m after
// it.
TEST_F(TrackLayout, PitLaneWithoutExtentStraddlesTheLapStart) {
  const double lap = kMile;
  CurrentSettings().PitLaneSection = QStringLiteral("PIT");
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  CurrentSession().TrackData.Sections.Append(Section("PIT", "PI", "PO", 0.1242742384474668, "P"));
  LoadTrackLayout(CurrentSession());

  const TSectionData& pit = SectionNamed("PIT");
  EXPECT_NEAR(pit.StartPosition, lap - 100.0, 1e-6);
  EXPECT_NEAR(pit.EndPosition, 100.0, 1e-6);
  EXPECT_NEAR(LineNamed("PI").Position, lap - 100.0, 1e-6);
  EXPECT_NEAR(LineNamed("PO").Position, 100.0, 1e-6);
  EXPECT_TRUE(LineNamed("PI").IsPitLine);
  // The track line beside a pit line is named by putting T in place of the leading P, and the name
  // is set even though no line TI was given.
  EXPECT_EQ(LineNamed("PI").TrackLine, "TI");
  EXPECT_EQ(CurrentSession().PitInLineIndex, GetTimeLineIndex(CurrentSession(), QStringLiteral("PI"), false));
  EXPECT_EQ(CurrentSession().PitOutLineIndex, GetTimeLineIndex(CurrentSession(), QStringLiteral("PO"), false));
  // No track line beside the pit exit: the lane counts as spanning the start.
  EXPECT_TRUE(CurrentSession().TrackData.PitLaneSpansStart);
}

// The lane spans the start when its entry lies further along the lap than its exit. P3 and P4 take
// the positions of T3 and T4, so 1200 to 200 crosses the start line, while 200 to 700 in the
// second half does not.
TEST_F(TrackLayout, PitLaneSpansStartFollowsTheTrackLinesBesideThePitLines) {
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  CurrentSession().TrackData.Sections.Append(Section("PIT", "P3", "P4", 0.2, "P"));
  AddLine("T1", 0.0);
  AddLine("T3", 1200.0);
  AddLine("T4", 200.0);
  LoadTrackLayout(CurrentSession());
  EXPECT_DOUBLE_EQ(LineNamed("P3").Position, 1200.0);
  EXPECT_TRUE(CurrentSession().TrackData.PitLaneSpansStart);

  // Entry before the exit along the lap: the lane does not cross the start line.
  CurrentSession().TrackData.Sections =
      DynArray<TSectionData>{Section("LAP", "T1", "T1", 1.0, "L"), Section("PIT", "P3", "P4", 0.2, "P")};
  // The first load filled the tables with derived entries, P3 among the lines. They are emptied so
  // that the second load derives the pit lines from the new T3 and T4 and not from the earlier
  // positions.
  CurrentSession().TrackData.PitSections.Clear();
  CurrentSession().TrackData.TimeLines.Clear();
  AddLine("T1", 0.0);
  AddLine("T3", 200.0);
  AddLine("T4", 700.0);
  LoadTrackLayout(CurrentSession());
  EXPECT_FALSE(CurrentSession().TrackData.PitLaneSpansStart);
}

TEST_F(TrackLayout, SectorWalkPlacesLinesAlongTheLap) {
  CurrentSession().TrackData.TrackLength = 1.5;
  CurrentSession().TrackData.SectorCount = 2;
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.5, "L"));
  CurrentSession().TrackData.Sections.Append(Section("S01", "T1", "T2", 0.5, "S"));
  CurrentSession().TrackData.Sections.Append(Section("S02", "T2", "T3", 0.7, "S"));
  LoadTrackLayout(CurrentSession());

  EXPECT_DOUBLE_EQ(LineNamed("T1").Position, 0.0);
  EXPECT_NEAR(LineNamed("T2").Position, 804.672, 1e-9);
  EXPECT_NEAR(SectionNamed("S01").EndPosition, 804.672, 1e-9);
  EXPECT_NEAR(SectionNamed("S02").StartPosition, 804.672, 1e-9);
  EXPECT_NEAR(SectionNamed("S02").EndPosition, 1931.2128, 1e-9);
  EXPECT_NEAR(LineNamed("T3").Position, 1931.2128, 1e-9);
  EXPECT_TRUE(LineNamed("T2").Active);
  EXPECT_FALSE(LineNamed("T2").IsPitLine);
}

// Without sections named S01 and S02 the walk takes IM1 and IM2. A line that already has a
// position keeps it, while the section still gets the walked distance, so T3 stays at 1500
// although IM2 ends at 1931.2128.
TEST_F(TrackLayout, SectorWalkKeepsAnExistingEndLineAndFallsBackToIntermediates) {
  CurrentSession().TrackData.TrackLength = 1.5;
  CurrentSession().TrackData.SectorCount = 2;
  AddLine("T3", 1500.0);
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.5, "L"));
  CurrentSession().TrackData.Sections.Append(Section("IM1", "T1", "T2", 0.5, "S"));
  CurrentSession().TrackData.Sections.Append(Section("IM2", "T2", "T3", 0.7, "S"));
  LoadTrackLayout(CurrentSession());

  EXPECT_NEAR(LineNamed("T2").Position, 804.672, 1e-9);
  EXPECT_DOUBLE_EQ(LineNamed("T3").Position, 1500.0);
  EXPECT_NEAR(SectionNamed("IM2").EndPosition, 1931.2128, 1e-9);
}

// The lookup tries the trap names with a hexadecimal digit, passes over gaps such as SP1, and
// stops once it has found as many as SpeedTrapCount says. With a count of 3 it finds SP0, SP2 and
// SPA, so SPB is left to the general section placement.
TEST_F(TrackLayout, SpeedTrapsAreLookedUpByHexNumberSkippingMissingOnes) {
  CurrentSession().TrackData.SpeedTrapCount = 3;
  CurrentSession().TrackData.SectionCount = 20;
  AddLine("T1", 0.0);
  AddLine("T2", 300.0);
  AddLine("T3", 600.0);
  AddLine("T4", 900.0);
  AddLine("T5", 1200.0);
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  // Each trap ends at the lap start line: found by the lookup it ends at the line's 0, otherwise the
  // section placement ends it at the lap length.
  CurrentSession().TrackData.Sections.Append(Section("SP0", "T2", "T1", 0.0, "T"));
  CurrentSession().TrackData.Sections.Append(Section("SP2", "T3", "T1", 0.0, "T"));
  CurrentSession().TrackData.Sections.Append(Section("SPA", "T4", "T1", 0.0, "T"));
  CurrentSession().TrackData.Sections.Append(Section("SPB", "T5", "T1", 0.0, "T"));
  LoadTrackLayout(CurrentSession());

  EXPECT_DOUBLE_EQ(SectionNamed("SP0").EndPosition, 0.0);
  EXPECT_DOUBLE_EQ(SectionNamed("SP2").EndPosition, 0.0);
  EXPECT_DOUBLE_EQ(SectionNamed("SPA").EndPosition, 0.0);
  // SPB is the fourth trap and beyond the count, so its end at the start line is taken as the full
  // lap and not as 0.
  EXPECT_DOUBLE_EQ(SectionNamed("SPB").EndPosition, kMile);
  // The trap list takes in all four sections of type "T", in lap order, while the given count of 3
  // is left alone.
  ASSERT_EQ(CurrentSession().TrackData.SpeedTraps.Length(), 4);
  const char* order[] = {"SP0", "SP2", "SPA", "SPB"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CurrentSession().TrackData.SpeedTraps[i].Name, order[i]);
  EXPECT_EQ(CurrentSession().TrackData.SpeedTrapCount, 3);
}

// Positions outside the lap are brought back by one lap length: -100 + 1609.344 = 1509.344 and
// 2000 - 1609.344 = 390.656. The table is then sorted by position.
TEST_F(TrackLayout, TimingLinesWrapOntoTheLapAndPitLinesSortFirst) {
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  AddLine("A", -100.0);
  AddLine("B", 2000.0);
  AddLine("T2", 500.0);
  // P2 shares T2's position and is added after it, so finding it first afterwards shows that the
  // tie is decided by the kind of line and not by the order of insertion.
  AddLine("P2", 500.0);
  LoadTrackLayout(CurrentSession());

  EXPECT_NEAR(LineNamed("A").Position, 1509.344, 1e-9);
  EXPECT_NEAR(LineNamed("B").Position, 390.656, 1e-9);
  EXPECT_LT(GetTimeLineIndex(CurrentSession(), QStringLiteral("P2"), false),
            GetTimeLineIndex(CurrentSession(), QStringLiteral("T2"), false));
  for (int32_t i = 1; i < CurrentSession().TrackData.TimeLines.Length(); ++i)
    EXPECT_LE(CurrentSession().TrackData.TimeLines[i - 1].Position, CurrentSession().TrackData.TimeLines[i].Position);
}

// A pit line missing from the table is created at the position of its track line: P5 at T5's 700.
// For P6 the test gives no T6, so P6 still names T6 as its track line but stands at 0.
TEST_F(TrackLayout, PitLinesStandBesideTheirTrackLines) {
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  CurrentSession().TrackData.Sections.Append(Section("PIT", "P5", "P6", 0.1, "P"));
  AddLine("T5", 700.0);
  LoadTrackLayout(CurrentSession());

  EXPECT_EQ(LineNamed("P5").TrackLine, "T5");
  EXPECT_DOUBLE_EQ(LineNamed("P5").Position, 700.0);
  EXPECT_TRUE(LineNamed("P5").IsPitLine);
  EXPECT_TRUE(LineNamed("P5").Active);
  EXPECT_EQ(LineNamed("P6").TrackLine, "T6");
  EXPECT_DOUBLE_EQ(LineNamed("P6").Position, 0.0);
  ASSERT_EQ(CurrentSession().TrackData.PitSections.Length(), 1);
  EXPECT_EQ(CurrentSession().TrackData.PitSections[0].Name, "PIT");
}

// When the lap ends on another line than it starts on, both lines mark the same point of the lap.
// P1 is therefore moved from 50 to 0 and tied to T1, in place of the T1-for-P1 pairing by name
// alone.
TEST_F(TrackLayout, LapEndLineStandsAtZeroBesideTheStartLine) {
  AddLine("P1", 50.0);
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "P1", 1.0, "L"));
  LoadTrackLayout(CurrentSession());

  EXPECT_EQ(CurrentSession().TrackData.LapStartLine, "T1");
  EXPECT_EQ(CurrentSession().TrackData.LapEndLine, "P1");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[CurrentSession().TrackData.LapStartLineIndex].Name, "T1");
  const TTimeLine& end = CurrentSession().TrackData.TimeLines[CurrentSession().TrackData.LapEndLineIndex];
  EXPECT_EQ(end.Name, "P1");
  EXPECT_EQ(end.TrackLine, "T1");
  EXPECT_DOUBLE_EQ(end.Position, 0.0);
  EXPECT_TRUE(end.IsPitLine);
}

// With no LAP section the lap line names fall back to T1 and P1. Both indices are 0, so here they
// cannot be relied on to lead to lines of those names.
TEST_F(TrackLayout, MissingLapSectionFallsBackToDefaultLapLines) {
  CurrentSession().TrackData.Sections.Append(Section("S01", "X1", "X2", 0.3, "S"));
  LoadTrackLayout(CurrentSession());
  EXPECT_EQ(CurrentSession().TrackData.LapStartLine, "T1");
  EXPECT_EQ(CurrentSession().TrackData.LapEndLine, "P1");
  EXPECT_EQ(CurrentSession().TrackData.LapStartLineIndex, 0);
  EXPECT_EQ(CurrentSession().TrackData.LapEndLineIndex, 0);
}

// A custom section takes its extent from its two lines, whatever length it was given. C1 ends at
// the start line, which counts as the full lap here, so its length is (1609.344 - 1000) /
// 1609.344, about 0.379 mile.
TEST_F(TrackLayout, CustomSectionsTakeTheirExtentFromTheirLines) {
  AddLine("T1", 0.0);
  AddLine("T2", 1000.0);
  AddLine("T3", 1200.0);
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  CurrentSession().TrackData.Sections.Append(Section("C1", "T2", "T1", 0.0, "C"));
  CurrentSession().TrackData.Sections.Append(Section("C2", "T3", "T2", 0.0, "C"));
  LoadTrackLayout(CurrentSession());

  const TSectionData& c1 = SectionNamed("C1");
  EXPECT_DOUBLE_EQ(c1.StartPosition, 1000.0);
  EXPECT_DOUBLE_EQ(c1.EndPosition, kMile);
  EXPECT_NEAR(c1.Length, (kMile - 1000.0) / kMile, 1e-12);
  // C2 runs backwards, from 1200 to 1000, and gets length 0 from this load. LoadCustomSections
  // treats such a section differently and counts it across the start line.
  EXPECT_DOUBLE_EQ(SectionNamed("C2").Length, 0.0);
}

TEST_F(TrackLayout, CountsDefaultToTheLayout) {
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  CurrentSession().TrackData.Sections.Append(Section("SP1", "T1", "T2", 0.1, "T"));
  LoadTrackLayout(CurrentSession());
  const int32_t sections = CurrentSession().TrackData.Sections.Length();
  EXPECT_EQ(sections, 6);  // LAP, SP1, PIT, IL, OL, ACC
  EXPECT_EQ(CurrentSession().TrackData.TrackSectionCount, sections);
  // Counts left unset take the number of all sections, the four added by the load included, so the
  // sector count is 6 here although the test gives no sectors.
  EXPECT_EQ(CurrentSession().TrackData.SectorCount, sections);
  // Only SP1 has type "T"; the added ACC section has type "SP" and does not count as a trap.
  EXPECT_EQ(CurrentSession().TrackData.SpeedTrapCount, 1);
}

// Without a lap file the reference laps are worked out from section lengths and fixed speeds: 250
// mph for the minimum times, 50 mph for the yellow lap, and the same 50 mph for the default lap.
TEST_F(TrackLayout, ReferenceLapsWithoutADefaultLapFile) {
  CurrentSession().TrackData.SectorCount = 2;
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  CurrentSession().TrackData.Sections.Append(Section("S01", "T1", "T2", 0.5, "S"));
  CurrentSession().TrackData.Sections.Append(Section("S02", "T2", "T1", 0.5, "S"));
  LoadTrackLayout(CurrentSession());

  const int32_t s01 = FindSection(CurrentSession(), QStringLiteral("S01"));
  ASSERT_EQ(CurrentSession().DefaultLap.SectionTimes.Length(), CurrentSession().TrackData.Sections.Length());
  EXPECT_EQ(CurrentSession().MinimumSectionTimes[s01].SectionTime, 7200);  // 0.5 mile at 250 mph
  EXPECT_EQ(CurrentSession().MinimumSectionTimes[s01].Section, "S01");
  EXPECT_EQ(CurrentSession().YellowLap.SectionTimes[s01].SectionTime, 36000);  // at 50 mph
  // Lap -1 marks a time that was calculated and not driven on any lap.
  EXPECT_EQ(CurrentSession().YellowLap.SectionTimes[s01].Lap, -1);
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes[s01].SectionTime, 36000);
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes[s01].Lap, -1);
  // The lap time is the sum of the sectors, 36000 + 36000.
  EXPECT_EQ(CurrentSession().DefaultLap.LapTime, 72000);
  ASSERT_EQ(CurrentSession().DefaultLap.Crossings.Length(), CurrentSession().TrackData.TimeLines.Length());
  // With no times to the lines on file, each line still gets a crossing entry, at 0, so the
  // crossings stay parallel to the line table.
  for (const TCrossingInfo& crossing : CurrentSession().DefaultLap.Crossings) EXPECT_EQ(crossing.ElapsedTime, 0);
}

// Times from the lap file win over calculated ones, section by section. S01 takes 40000 from the
// file; S02 is not in it and gets 0.7 mile at 50 mph = 50400 ms; together 90400.
TEST_F(TrackLayout, ReferenceLapsFromTheDefaultLapFileAndTrackDefinition) {
  // The map's name leads to the track definition beside it, which supplies the alias, the
  // coordinates of S01 and the location of T2.
  CurrentSettings().MapFileName = testsupport::DataFile(QStringLiteral("tracks/Fixture.png"));
  {
    // The file object lives in a block of its own so that it is closed, and its text written out,
    // before LoadTrackLayout reads it.
    QFile file(DataFolder + QStringLiteral("Fixture Park_DefaultLap.lap"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[S01]\r\nName=S01\r\nSectionTime=40000\r\n[T2]\r\nName=T2\r\nTimeToLine=41000\r\n");
  }
  CurrentSession().TrackData.SectorCount = 2;
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  CurrentSession().TrackData.Sections.Append(Section("S01", "T1", "T2", 0.5, "S"));
  CurrentSession().TrackData.Sections.Append(Section("S02", "T2", "T1", 0.7, "S"));
  LoadTrackLayout(CurrentSession());

  const TSectionData& s01 = SectionNamed("S01");
  EXPECT_EQ(s01.Alias, "Turn One");
  EXPECT_EQ(s01.X, 120);
  EXPECT_EQ(s01.Y, -45);
  // A section the definition gives no alias for is shown under its own name.
  EXPECT_EQ(SectionNamed("S02").Alias, "S02");
  EXPECT_EQ(LineNamed("T2").TempLocationX, 310);
  EXPECT_EQ(LineNamed("T2").TempLocationY, 77);

  const int32_t i1 = FindSection(CurrentSession(), QStringLiteral("S01"));
  const int32_t i2 = FindSection(CurrentSession(), QStringLiteral("S02"));
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes[i1].SectionTime, 40000);
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes[i2].SectionTime, 50400);
  EXPECT_EQ(CurrentSession().DefaultLap.LapTime, 90400);
  // Running time to the end of each sector, in section order.
  EXPECT_EQ(CurrentSession().DefaultLap.SectionTimes[std::max(i1, i2)].ElapsedTime, 90400);
  // The file's time to T2 is used as it stands, although S01, which ends at T2, adds up to 40000.
  EXPECT_EQ(CurrentSession()
                .DefaultLap.Crossings[GetTimeLineIndex(CurrentSession(), QStringLiteral("T2"), false)]
                .ElapsedTime,
            41000);
}

// A track name can hold path separators. They must not survive in the file name, or "../.." would
// lead out of the data folder.
TEST_F(TrackLayout, DefaultLapFileNameStaysInTheDataFolder) {
  CurrentSession().TrackData.TrackName = QStringLiteral("../..\\x:y");
  const QString name = DefaultLapFileName(CurrentSession());
  EXPECT_TRUE(name.startsWith(DataFolder));
  EXPECT_FALSE(name.mid(DataFolder.size()).contains(u'/'));
  EXPECT_FALSE(name.mid(DataFolder.size()).contains(u'\\'));
  EXPECT_TRUE(name.endsWith(QStringLiteral("_DefaultLap.lap")));

  // The extension is looked for in the last path part alone: the dot in "some.track" must not be
  // cut at, and a map name without an extension simply gets ".ini" added.
  CurrentSettings().MapFileName = QStringLiteral("C:/maps/some.track/Circuit.png");
  EXPECT_EQ(TrackDefinitionFileName(), "C:/maps/some.track/Circuit.ini");
  CurrentSettings().MapFileName = QStringLiteral("C:/maps/some.track/Circuit");
  EXPECT_EQ(TrackDefinitionFileName(), "C:/maps/some.track/Circuit.ini");
}

// A map shipped beside the program (the "Maps" folder the map folder falls back to) is read from
// there, but the definition the program writes (the section aliases) goes to the data folder, which
// starts from the shipped file's keys and is what is read from then on. A map of the data folder
// keeps its definition beside it.
TEST_F(TrackLayout, TheDefinitionOfAShippedMapIsWrittenToTheDataFolderNeverBesideTheProgram) {
  QTemporaryDir install;
  // Puts the program identity back however the test ends, also when an ASSERT returns early. Being
  // declared after the install folder, it is destroyed first, so the identity no longer names that
  // folder when it is deleted.
  const struct Restore {
    ProgramIdentity saved = CurrentProgramIdentity();
    ~Restore() { SetProgramIdentity(saved); }
  } restore;
  ProgramIdentity identity = restore.saved;
  // The program's folder is taken from this path, which makes the Maps folder created below the
  // one shipped beside the program. The file itself need not exist.
  identity.ProgramFile = install.filePath(QStringLiteral("teskaro"));
  SetProgramIdentity(identity);
  ASSERT_TRUE(QDir().mkpath(install.filePath(QStringLiteral("Maps"))));
  const QString shipped = install.filePath(QStringLiteral("Maps/map.ini"));
  {
    QFile file(shipped);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Track]\r\nVenue=Fixture Park\r\n[Alias]\r\nS01=Shipped\r\n");
  }
  // Kept as raw bytes, so that even a rewrite with the same keys but other formatting would be
  // noticed.
  const QByteArray shippedBytes = testsupport::ReadFile(shipped);
  CurrentSettings().MapFileName = install.filePath(QStringLiteral("Maps/map.csv"));
  EXPECT_EQ(TrackDefinitionFileName(), shipped) << "read beside the program until the program writes its own";
  AddSectionsOutOfLapOrder();
  // Index 1 is S03 in the unsorted table, which is why the alias is read back under S03 below.
  CurrentSession().TrackData.Sections[1].Alias = QStringLiteral("Esses");

  SaveSessionTrackInfo(CurrentSession());

  const QString own = DataFolder + QStringLiteral("Maps/map.ini");
  EXPECT_EQ(testsupport::ReadFile(shipped), shippedBytes);
  // The whole folder is listed, not just the definition, so that a stray file or folder left
  // beside the program fails the test as well.
  EXPECT_EQ(QDir(install.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Maps"});
  EXPECT_EQ(QDir(install.filePath(QStringLiteral("Maps"))).entryList(QDir::Files), QStringList{"map.ini"});
  // Once the data folder holds its own copy, the same map setting leads to that copy instead of
  // the shipped file.
  EXPECT_EQ(TrackDefinitionFileName(), own);
  const IniFile written(own);
  EXPECT_EQ(written.ReadString(QStringLiteral("Alias"), QStringLiteral("S03")), QStringLiteral("Esses"));
  // The saved session sets no venue through this test; finding the shipped one shows that the copy
  // began from the shipped file's keys.
  EXPECT_EQ(written.ReadString(QStringLiteral("Track"), QStringLiteral("Venue")), QStringLiteral("Fixture Park"));

  CurrentSettings().MapFileName = DataFolder + QStringLiteral("Circuits/ring.csv");
  EXPECT_EQ(TrackDefinitionFileToWrite(), DataFolder + QStringLiteral("Circuits/ring.ini"));
}

// Lap entries are matched to sections by the name stored in them. Each must end up at its
// section's new index with its time, and S09, which the layout does not have, must be gone.
TEST_F(TrackLayout, ReindexesLapSectionTimesToTheNewSectionOrder) {
  AddSectionsOutOfLapOrder();

  TCompetitorInfo car;
  car.RegNr = QStringLiteral("7");
  car.CurrentLap = 1;
  car.LapTimes.SetLength(2);
  DynArray<TSectionTimes>& entries = car.LapTimes[1].SectionTimes;
  entries.SetLength(5);
  const char* names[] = {"", "S03", "S02", "S01", "S09"};
  for (int i = 0; i < 5; ++i) {
    entries[i].Section = QString::fromLatin1(names[i]);
    // A different time per entry, 30001 for S03 up to 30003 for S01, shows whether a time moved
    // together with its name.
    entries[i].SectionTime = 30000 + i;
  }
  car.BestSections.SectionTimes.SetLength(5);
  // A stale best of 99 at S02's old index: it beats any lap time here, so a best list that was
  // merely moved and not rebuilt would still show it.
  car.BestSections.SectionTimes[2].SectionTime = 99;
  CurrentSession().LiveCompetitors.Append(car);
  LoadTrackLayout(CurrentSession());

  const DynArray<TSectionTimes>& after = CurrentSession().LiveCompetitors[0].LapTimes[1].SectionTimes;
  for (int i = 1; i <= 3; ++i) {
    const int32_t k = FindSection(CurrentSession(), QString::fromLatin1(names[i]));
    ASSERT_TRUE(after.InRange(k)) << names[i];
    EXPECT_EQ(after[k].Section, names[i]);
    EXPECT_EQ(after[k].SectionTime, 30000 + i) << names[i];
  }
  // Checks the other direction: any entry with a name stands at the index of the section of that
  // name, so no old copy is left at its former place.
  for (int32_t j = 0; j < after.Length(); ++j) {
    EXPECT_NE(after[j].Section, "S09");
    if (!after[j].Section.isEmpty()) {
      EXPECT_EQ(after[j].Section, CurrentSession().TrackData.Sections[j].Name) << j;
    }
  }

  // The best times are rebuilt in the new order.
  const TCompetitorInfo& again = CurrentSession().LiveCompetitors[0];
  EXPECT_EQ(again.BestSections.SectionTimes[FindSection(CurrentSession(), QStringLiteral("S02"))].SectionTime, 30002);
  EXPECT_EQ(
      CurrentSession().SessionBestLap.SectionTimes[FindSection(CurrentSession(), QStringLiteral("S01"))].SectionTime,
      30003);

  // A second load over the same layout leaves everything where it is.
  const QString before = [&] {
    QString text;
    for (const TSectionTimes& e : after) text += e.Section + QLatin1Char(',');
    return text;
  }();
  LoadTrackLayout(CurrentSession());
  QString text;
  for (const TSectionTimes& e : CurrentSession().LiveCompetitors[0].LapTimes[1].SectionTimes)
    text += e.Section + QLatin1Char(',');
  EXPECT_EQ(text, before);
}

// Average entries carry no section names, so the load has to learn from the car's laps which
// section each old index meant before it can move them.
TEST_F(TrackLayout, SectionAveragesMoveWithTheirSectionsToTheNewOrder) {
  AddSectionsOutOfLapOrder();

  // Lap 2 names only S03 and S02 (the car is on its way): S01's name comes from lap 1. Index 4 is
  // named by no lap, so its average has no section to go with.
  TCompetitorInfo car;
  car.RegNr = QStringLiteral("7");
  car.CurrentLap = 2;
  car.LapTimes.SetLength(3);
  const char* names[] = {"", "S03", "S02", "S01"};
  for (int lap = 1; lap <= 2; ++lap) {
    DynArray<TSectionTimes>& entries = car.LapTimes[lap].SectionTimes;
    entries.SetLength(4);
    // Lap 1 names all three sections, lap 2 only the first two. Looking at the newest lap alone
    // would lose S01's average.
    for (int i = 1; i <= (lap == 1 ? 3 : 2); ++i) {
      entries[i].Section = QString::fromLatin1(names[i]);
      entries[i].SectionTime = 20000 + 1000 * i + lap;
    }
  }
  car.AverageSections.SectionTimes.SetLength(5);
  // Indexed like the names above: 33100 is S03's average, 22100 S02's and 11100 S01's. 44100 at
  // index 4 has no name in any lap.
  const int32_t averages[] = {0, 33100, 22100, 11100, 44100};
  for (int i = 0; i < 5; ++i) car.AverageSections.SectionTimes[i].SectionTime = averages[i];
  CurrentSession().LiveCompetitors.Append(car);
  LoadTrackLayout(CurrentSession());

  const DynArray<TSectionTimes>& after = CurrentSession().LiveCompetitors[0].AverageSections.SectionTimes;
  // Makes sure the sort really moved S01 away from index 3; otherwise the checks below would also
  // pass if nothing had been moved.
  ASSERT_NE(FindSection(CurrentSession(), QStringLiteral("S01")), 3);
  for (int i = 1; i <= 3; ++i) {
    const int32_t k = FindSection(CurrentSession(), QString::fromLatin1(names[i]));
    ASSERT_TRUE(after.InRange(k)) << names[i];
    EXPECT_EQ(after[k].SectionTime, averages[i]) << names[i];
    EXPECT_EQ(after[k].Section, "") << names[i];
  }
  // Counts the averages that are not zero: the three named ones remain, and 44100 must not turn up
  // at some other index.
  int32_t kept = 0;
  for (const TSectionTimes& average : after) kept += average.SectionTime != 0 ? 1 : 0;
  EXPECT_EQ(kept, 3);
}

// Sections from the track definition are added to the table and placed by their lines. Unlike in
// LoadTrackLayout, one that ends before it starts is taken to cross the start line: 1200 to 300
// gives 1 - 900 / 1609.344, about 0.441 mile.
TEST_F(TrackLayout, LoadCustomSectionsReadsTheTrackDefinition) {
  CurrentSettings().MapFileName = testsupport::DataFile(QStringLiteral("tracks/Fixture.png"));
  CurrentSession().TrackData.LayoutLocked = true;  // keeps the positions as this routine computes them
  AddLine("T1", 0.0);
  AddLine("T2", 300.0);
  AddLine("T3", 1200.0);
  CurrentSession().TrackData.Sections.Append(Section("S01", "T1", "T2", 0.2, "S"));
  CurrentSession().TrackData.Sections.Append(Section("B1", "T2", "T3", 0.3, "L"));
  LoadCustomSections(CurrentSession());

  ASSERT_GE(FindSection(CurrentSession(), QStringLiteral("CX")), 0);
  const TSectionData& cx = SectionNamed("CX");
  EXPECT_EQ(cx.Alias, "Corner X");
  EXPECT_EQ(cx.SectionType, "C");
  EXPECT_DOUBLE_EQ(cx.StartPosition, 1200.0);
  EXPECT_DOUBLE_EQ(cx.EndPosition, 300.0);
  // Ends before it starts: runs across the lap start line.
  EXPECT_NEAR(cx.Length, 1.0 - 900.0 / kMile, 1e-12);

  const TSectionData& cy = SectionNamed("CY");
  EXPECT_EQ(cy.Alias, "CY");
  EXPECT_DOUBLE_EQ(cy.StartPosition, 300.0);
  // An end line that cannot be placed leaves the position at -1 and the length at 0, but the
  // section is still added.
  EXPECT_DOUBLE_EQ(cy.EndPosition, -1.0);
  EXPECT_DOUBLE_EQ(cy.Length, 0.0);

  // B1 was put in as type "L" and is turned into a custom section, while S01 keeps its type.
  EXPECT_EQ(SectionNamed("B1").SectionType, "C");
  EXPECT_EQ(SectionNamed("S01").SectionType, "S");
  EXPECT_LT(FindSection(CurrentSession(), QStringLiteral("ZZ")), 0);
  // S01, B1, CX and CY.
  EXPECT_EQ(CurrentSession().TrackData.SectionCount, 4);
  // Locked with timing lines: the layout was not rebuilt.
  EXPECT_LT(FindSection(CurrentSession(), QStringLiteral("PIT")), 0);

  // Unlocked, the same call goes on to rebuild the layout, which adds PIT. The count still reads
  // 4: the sections added by the rebuild are not in it, and CX and CY are not counted twice.
  CurrentSession().TrackData.LayoutLocked = false;
  LoadCustomSections(CurrentSession());
  EXPECT_GE(FindSection(CurrentSession(), QStringLiteral("PIT")), 0);
  EXPECT_EQ(CurrentSession().TrackData.SectionCount, 4);
}

// Works out which section a car is in from the last line it is known to have passed. S1 and S2
// both start at X, so a car seen at Y, where no section starts, is put back to X and into S2, the
// other way on from there.
TEST_F(TrackLayout, UpdateCurrentSectionTable) {
  CurrentSession().TrackData.Sections.Append(Section("PIT", "PI", "PO", 0.1, "P"));
  CurrentSession().TrackData.Sections.Append(Section("S1", "X", "Y", 0.3, "S"));
  CurrentSession().TrackData.Sections.Append(Section("S2", "X", "Z", 0.5, "S"));
  CurrentSession().TrackData.Sections.Append(Section("S3", "Z", "W", 0.5, "S"));
  CurrentSession().TrackData.Sections.Append(Section("S4", "Q", "W", 0.5, "S"));
  CurrentSession().TrackData.Sections[4].Active = false;
  AddLine("X", 0.0);
  AddLine("Y", 100.0);
  AddLine("Z", 200.0);
  AddLine("W", 300.0);

  struct Case {
    const char* line;
    int32_t wantSection;
    const char* wantLine;
    int64_t wantCrossing;
  };
  const Case cases[] = {
      {"", 0, "", -5},      // no line yet: in the pit lane
      {"Z", 3, "Z", -5},    // at a section's start line
      {"Y", 2, "X", 1000},  // at S1's end: back to X, into the section from X that does not end at Y
      {"Q2", 7, "Q2", -5},  // nothing starts or ends there: unchanged
  };
  for (const Case& c : cases) {
    TCompetitorInfo car;
    car.Telemetry.LineName = QString::fromLatin1(c.line);
    // The 7 and the -5 below are values the lookup would not give, so they show in the results
    // when a field was left untouched.
    car.Telemetry.SectionIndex = 7;
    car.CrossingElapsedTime = -5;
    car.CurrentLap = 1;
    car.LapTimes.SetLength(2);
    car.LapTimes[1].SectionTimes.SetLength(3);
    // S1 was finished at 31000 and took 30000, so the car passed X at 1000. That becomes the
    // crossing time when the car is put back to X.
    car.LapTimes[1].SectionTimes[1].ElapsedTime = 31000;
    car.LapTimes[1].SectionTimes[1].SectionTime = 30000;
    UpdateCurrentSection(CurrentSession(), car);
    EXPECT_EQ(car.Telemetry.SectionIndex, c.wantSection) << c.line;
    EXPECT_EQ(car.Telemetry.LineName, c.wantLine) << c.line;
    EXPECT_EQ(car.CrossingElapsedTime, c.wantCrossing) << c.line;
  }
}

namespace {

// Adds a crossing to the line at this index. The line's list must exist already, so
// MatchLineCrossingsToLines has to run after the lines are added and before this. Insert keeps the
// list in time order, whatever the order of the calls.
void AddCrossing(int32_t line, const char* number, int64_t ms) {
  TCrossingInfo crossing;
  crossing.Number = QString::fromLatin1(number);
  crossing.ElapsedTime = ms;
  crossing.TimeLine = CurrentSession().TrackData.TimeLines.at(line).Name;
  CurrentSession().LineCrossings.at(line).Crossings.Insert(crossing);
}

// The cars of a line's crossings in time order, the line's name first.
QStringList CrossingCars(int32_t line) {
  // The name comes from the list itself and not from the line table, so comparing the result also
  // shows that the list moved together with its name.
  QStringList cars{CurrentSession().LineCrossings.at(line).TimeLine};
  for (const TLineCrossing& crossing : CurrentSession().LineCrossings.at(line).Crossings) cars.append(crossing.Number);
  return cars;
}

}  // namespace

// A replaced line table: each list follows its line by name, a new line starts empty, a removed
// line's list goes, and a shrinking table drops the lists past its end.
TEST_F(TrackLayout, CrossingListsFollowTheirLinesByName) {
  CurrentSession().LiveSessionInfo.TimeScale = 4;
  AddLine("T1", 0.0);
  AddLine("P1", 0.0);
  AddLine("T3", 900.0);
  MatchLineCrossingsToLines(CurrentSession());
  ASSERT_EQ(CurrentSession().LineCrossings.Length(), 3);
  AddCrossing(0, "7", 4000);
  AddCrossing(0, "12", 9000);
  // Inserted last but the earliest in time, so car 3 is expected first in T1's list.
  AddCrossing(0, "3", 2000);
  AddCrossing(1, "12", 5000);
  AddCrossing(2, "3", 7000);
  AddCrossing(2, "7", 6000);

  CurrentSession().TrackData.TimeLines.Clear();
  // P1 and T1 change places and FS takes the index of the removed T3. Matching by index would give
  // FS the crossings of cars 3 and 7.
  AddLine("P1", 0.0);
  AddLine("T1", 0.0);
  AddLine("FS", 1400.0);
  MatchLineCrossingsToLines(CurrentSession());
  ASSERT_EQ(CurrentSession().LineCrossings.Length(), 3);
  EXPECT_EQ(CrossingCars(0), (QStringList{"P1", "12"}));
  EXPECT_EQ(CrossingCars(1), (QStringList{"T1", "3", "7", "12"}));
  EXPECT_EQ(CrossingCars(2), (QStringList{"FS"}));

  // The table shrinks from three lines to one while T1's list still sits at index 1, so the list
  // has to be moved to index 0 before the end is cut off.
  CurrentSession().TrackData.TimeLines.Clear();
  AddLine("T1", 0.0);
  MatchLineCrossingsToLines(CurrentSession());
  ASSERT_EQ(CurrentSession().LineCrossings.Length(), 1);
  EXPECT_EQ(CrossingCars(0), (QStringList{"T1", "3", "7", "12"}));
}

// A layout reload that sorts the lines along the lap moves their crossing lists with them.
TEST_F(TrackLayout, LayoutSortKeepsEachLineItsCrossings) {
  CurrentSession().TrackData.Sections.Append(Section("LAP", "T1", "T1", 1.0, "L"));
  // Added out of lap order on purpose: T3 starts at index 0 and must end up behind T1 and T2.
  AddLine("T3", 1200.0);
  AddLine("T1", 0.0);
  AddLine("T2", 600.0);
  MatchLineCrossingsToLines(CurrentSession());
  AddCrossing(0, "44", 8000);
  AddCrossing(0, "5", 3000);
  AddCrossing(1, "5", 1000);
  LoadTrackLayout(CurrentSession());
  const int32_t t1 = GetTimeLineIndex(CurrentSession(), QStringLiteral("T1"), false);
  const int32_t t3 = GetTimeLineIndex(CurrentSession(), QStringLiteral("T3"), false);
  const int32_t t2 = GetTimeLineIndex(CurrentSession(), QStringLiteral("T2"), false);
  // Confirms that the load really swapped the two lines, without which the checks below would
  // prove nothing.
  ASSERT_LT(t1, t3);
  ASSERT_EQ(CurrentSession().LineCrossings.Length(), CurrentSession().TrackData.TimeLines.Length());
  EXPECT_EQ(CrossingCars(t1), (QStringList{"T1", "5"}));
  EXPECT_EQ(CrossingCars(t3), (QStringList{"T3", "5", "44"}));
  EXPECT_EQ(CrossingCars(t2), (QStringList{"T2"}));
}

// Before the lists are moved, a reader still finds each line's own list by the line's name.
TEST_F(TrackLayout, ReaderFindsALinesListBeforeTheListsMove) {
  AddLine("T1", 0.0);
  AddLine("T3", 900.0);
  MatchLineCrossingsToLines(CurrentSession());
  AddCrossing(0, "8", 3000);
  AddCrossing(1, "21", 5000);
  AddCrossing(1, "8", 4000);
  CurrentSession().TrackData.TimeLines.Clear();
  AddLine("P2", 0.0);
  AddLine("T3", 900.0);
  AddLine("T1", 0.0);
  const TCrossingList* t1 = LineCrossingsOf(CurrentSession(), 2);
  ASSERT_NE(t1, nullptr);
  ASSERT_EQ(t1->Length(), 1);
  EXPECT_EQ(t1->begin()->Number, "8");
  const TCrossingList* t3 = LineCrossingsOf(CurrentSession(), 1);
  ASSERT_NE(t3, nullptr);
  EXPECT_EQ(t3->Length(), 2);
  // A line that has no list yet and an index outside the line table, on either side, both give a
  // null pointer, which callers must check for.
  EXPECT_EQ(LineCrossingsOf(CurrentSession(), 0), nullptr);
  EXPECT_EQ(LineCrossingsOf(CurrentSession(), 3), nullptr);
  EXPECT_EQ(LineCrossingsOf(CurrentSession(), -1), nullptr);
}
