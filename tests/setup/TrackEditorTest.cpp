/*
 * Checks track editing without opening a window: cases put timelines and sections straight into
 * the shared session, call the editing functions and read the same session back. A save goes
 * through a text grid: Grid() turns the session into rows, the case edits cells, and
 * SaveTrackEdits() reads them in again. Timeline positions are held in metres but section and
 * track lengths in miles, so expected values are converted with kMetresPerMile. What the lookup
 * helpers return points into live lists and holds only until the list changes.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "model/ModelSettings.h"
#include "model/TrackLayout.h"
#include "platform/IniFile.h"
#include "setup/core/TrackEditor.h"
#include "setup/core/TrackLayoutCommands.h"

namespace {

// Without a trackLine the line stands for itself and is no pit line. Line("P1", 900, "T1") differs
// from its track line, so IsPitLine becomes true.
TTimeLine Line(const char* name, double metres, const char* trackLine = nullptr) {
  TTimeLine line;
  line.Name = QString::fromLatin1(name);
  line.Alias = line.Name;
  line.TrackLine = trackLine ? QString::fromLatin1(trackLine) : line.Name;
  line.IsPitLine = line.Name != line.TrackLine;
  line.Position = metres;
  line.Active = true;
  return line;
}

// Takes metres for easy reading but stores miles, so 800 becomes about 0.4971. Both positions
// start at -1 and are not worked out from the named lines.
TSectionData Section(const char* name, const char* start, const char* end, double metres, const char* type) {
  TSectionData section;
  section.Name = QString::fromLatin1(name);
  section.Alias = section.Name;
  section.StartLine = QString::fromLatin1(start);
  section.EndLine = QString::fromLatin1(end);
  section.Length = metres / kMetresPerMile;
  section.SectionType = QString::fromLatin1(type);
  section.Active = true;
  section.StartPosition = section.EndPosition = -1;
  return section;
}

// A 2000 m lap in three sections and a stop-time section the grid never shows; time scale 10. The
// layout, when laid out, adds its pit lane, in-lap, out-lap and acceleration sections.
void ThreeSectionTrack(bool layout = true) {
  CurrentSession().LiveSessionInfo.TimeScale = 10;
  CurrentSession().TrackData.TrackLength = 2000.0 / kMetresPerMile;
  // The lap length is held twice, in the track data and in the live session info, and the two must
  // agree.
  CurrentSession().LiveSessionInfo.TrackLength = CurrentSession().TrackData.TrackLength;
  CurrentSession().TrackData.LapStartLine = QStringLiteral("SF");
  // The visible lengths add up to the lap, 800 + 700 + 500 = 2000 m, and match the timelines at 0,
  // 800 and 1500 m. STOPTIME names PI and PO, which have no timeline here.
  CurrentSession().TrackData.Sections = {Section("S1", "SF", "T1", 800, "S"), Section("STOPTIME", "PI", "PO", 0, "L"),
                                         Section("S2", "T1", "T2", 700, "S"), Section("S3", "T2", "SF", 500, "ST")};
  // SectionCount is a field of its own, so assigning the list does not update it.
  CurrentSession().TrackData.SectionCount = CurrentSession().TrackData.Sections.Length();
  CurrentSession().TrackData.TimeLines = {Line("SF", 0), Line("T1", 800), Line("T2", 1500)};
  // Passing false keeps exactly the four sections above, for cases that check row counts or fixed
  // indexes.
  if (layout) LoadTrackLayout(CurrentSession());
}

// Puts the header row first, because SaveTrackEdits() is given the grid in this form; data rows
// therefore start at index 1.
std::vector<QStringList> Grid() {
  std::vector<QStringList> grid{SectionHeader()};
  for (const QStringList& row : SectionRows(CurrentSession(), DistanceUnit::Metres, QLocale::c())) grid.push_back(row);
  return grid;
}

// Returns a reference into the grid, so a cell can be edited in place. A push_back on the grid may
// move the rows and leave the reference dangling.
QStringList& RowNamed(std::vector<QStringList>& grid, const char* name) {
  for (QStringList& row : grid)
    if (row[0] == QLatin1String(name)) return row;
  // A missing row is recorded as a failure, and the header row is returned so that the caller
  // still has something valid to write to. Grid() guarantees there is one.
  ADD_FAILURE() << "no row " << name;
  return grid.front();
}

// Searches by Name, not Alias, and gives null when there is no match, so callers assert on the
// pointer before using it.
const TSectionData* Named(const char* name) {
  for (const TSectionData& section : CurrentSession().TrackData.Sections)
    if (section.Name == QLatin1String(name)) return &section;
  return nullptr;
}

// The timeline counterpart of Named(), with the same null result and the same short-lived pointer.
const TTimeLine* LineNamed(const char* name) {
  for (const TTimeLine& line : CurrentSession().TrackData.TimeLines)
    if (line.Name == QLatin1String(name)) return &line;
  return nullptr;
}

// Every case starts from the program's start values and leaves them behind.
class TrackEditorRules : public ::testing::Test {
 protected:
  // The reset runs on both sides because a case that stops at a failed ASSERT skips the rest of
  // its body, while TearDown still runs.
  void SetUp() override { ResetModelGlobals(); }
  void TearDown() override { ResetModelGlobals(); }
};
using TrackLayoutCommands = TrackEditorRules;

// Each row is a round trip: a value is formatted, compared with the exact text, then parsed back
// in the same unit and locale. Distances start as metres and lengths as miles.
TEST_F(TrackEditorRules, UnitTextsAndTheirReadingBack) {
  // German writes a decimal comma, which shows that formatting and parsing both follow the locale
  // passed in.
  const QLocale comma(QLocale::German);
  struct Case {
    DistanceUnit unit;
    bool german;
    double metres;
    const char* distance;
    double miles;
    const char* length;
  };
  // 1609.344 m is one mile, hence 63360 inches, and half a mile gives 31680. Inches appear without
  // decimals, metres with four and miles with six.
  const Case cases[] = {
      {DistanceUnit::Metres, false, 1609.344, "1609.3440", 0.5, "804.6720"},
      {DistanceUnit::Inches, false, 1609.344, "63360", 0.5, "31680"},
      {DistanceUnit::Miles, false, 800.0, "0.497097", 2.5, "2.500000"},
      {DistanceUnit::Metres, true, 1207.008, "1207,0080", 0.25, "402,3360"},
      // Seven significant digits first: 1 234 567.891 m shows no decimals it cannot hold.
      {DistanceUnit::Metres, false, 1234567.891, "1234568.0000", 0.0, "0.0000"},
  };
  for (const Case& c : cases) {
    const QLocale& locale = c.german ? comma : QLocale::c();
    EXPECT_EQ(DistanceText(c.metres, c.unit, locale), c.distance) << c.metres;
    EXPECT_EQ(LengthText(c.miles, c.unit, locale), c.length) << c.miles;
    const auto metres = DistanceFromText(QString::fromLatin1(c.distance), c.unit, locale);
    ASSERT_TRUE(metres.has_value()) << c.distance;
    // The tolerance has to cover the rounded text: 1234567.891 m is shown as 1234568.0000, which
    // reads back 0.109 m off.
    EXPECT_NEAR(*metres, c.metres, 0.2) << c.distance;
    const auto miles = LengthFromText(QString::fromLatin1(c.length), c.unit, locale);
    ASSERT_TRUE(miles.has_value()) << c.length;
    EXPECT_NEAR(*miles, c.miles, 1e-6) << c.length;
  }
  // Trailing letters void the whole text instead of yielding 12, and an empty text is no value
  // rather than zero.
  EXPECT_FALSE(LengthFromText(QStringLiteral("12a"), DistanceUnit::Metres, QLocale::c()).has_value());
  EXPECT_FALSE(LengthFromText(QString(), DistanceUnit::Metres, QLocale::c()).has_value());
}

TEST_F(TrackEditorRules, TypeCodesTowLinesAndMaxTrackTime) {
  const auto cells = [](const char* phy, const char* log, const char* spd, const char* pit, const char* in,
                        const char* cus) {
    return QStringList{QString::fromLatin1(phy), QString::fromLatin1(log), QString::fromLatin1(spd),
                       QString::fromLatin1(pit), QString::fromLatin1(in),  QString::fromLatin1(cus)};
  };
  // A physical mark absorbs the logical one, so the result is S and not SL.
  EXPECT_EQ(SectionTypeFromCells(cells("Y", "Y", "", "", "", "")), "S");
  EXPECT_EQ(SectionTypeFromCells(cells("", "Y", "Y", "Y", "", "")), "LTP");
  EXPECT_EQ(SectionTypeFromCells(cells("y", "N", "", "", "Y", "Y")), "IC");
  EXPECT_EQ(SectionTypeCells(QStringLiteral("LTP")), cells("", "Y", "Y", "Y", "", ""));

  // The stored list has a comma at both ends. One already present is not doubled, and an empty
  // list stays empty instead of becoming a lone comma.
  EXPECT_EQ(NormalisedTowTimeLines(QStringLiteral("T1,T3")), ",T1,T3,");
  EXPECT_EQ(NormalisedTowTimeLines(QStringLiteral(",T1")), ",T1,");
  EXPECT_EQ(NormalisedTowTimeLines(QString()), "");

  struct Case {
    double seconds;
    int32_t scale;
    std::optional<int32_t> want;
  };
  // The stored value is seconds x 1000 x scale, so 180.5 s at scale 10 gives 1805000. A leftover
  // fraction is dropped, 180000.9 becoming 180000. 3e6 s would need 3000000000, more than an
  // int32_t can hold, so there is no value.
  const Case cases[] = {{180.5, 1, 180500},   {180.0009, 1, 180000}, {0.29, 1, 290},
                        {180.5, 10, 1805000}, {-1.5, 1, -1500},      {3e6, 1, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(MaxTrackTimeFromSeconds(c.seconds, c.scale), c.want) << c.seconds;
  // The way back divides by 1000 x 10, giving 180.5, which is then padded to the three decimals
  // asked for.
  EXPECT_EQ(MaxTrackTimeText(1805000, 10, 3, QLocale::c()), "180.500");
}

TEST_F(TrackEditorRules, GridRowsLeaveStopTimeOutAndShowMinTimesAtTheScale) {
  ThreeSectionTrack(false);
  CurrentSession().MinimumSectionTimes.Clear();
  // One entry for four sections: building the rows has to lengthen the list before it can read a
  // time for the later sections.
  CurrentSession().MinimumSectionTimes.SetLength(1);
  CurrentSession().TrackData.Sections[0].Alias.clear();
  CurrentSession().MinimumSectionTimes[0].SectionTime = 254321;  // 25.4321 s at scale 10
  const auto rows = SectionRows(CurrentSession(), DistanceUnit::Metres, QLocale::c());
  ASSERT_EQ(rows.size(), 3u);
  // SectionRows() changes the session as well as reading it. The list of times now has four
  // entries, one for each section including STOPTIME, although only three rows come back.
  EXPECT_EQ(CurrentSession().MinimumSectionTimes.Length(), CurrentSession().TrackData.Sections.Length());
  QStringList names;
  for (const QStringList& row : rows) names << row[0];
  EXPECT_EQ(names, (QStringList{"S1", "S2", "S3"}));
  // The cells are name, alias, start, end, length, minimum time and then the six type marks. The
  // scale of 10 makes 10000 units a second, so 254321 reads 25.4321.
  EXPECT_EQ(rows[0], (QStringList{"S1", "S1", "SF", "T1", "800.0000", "25.4321", "Y", "", "", "", "", ""}));
  // The alias cleared above has been filled with the section's name in the session itself, not
  // just in the row.
  EXPECT_EQ(CurrentSession().TrackData.Sections[0].Alias, "S1");
  EXPECT_EQ(rows[2][8], "Y");  // S3 is a speed trap too
  const auto lines = TimelineRows(CurrentSession(), DistanceUnit::Miles, QLocale::c());
  ASSERT_EQ(lines.size(), 3u);
  // Rows follow the order of the timeline list, so index 1 is T1, and 800 / 1609.344 gives
  // 0.497097 miles.
  EXPECT_EQ(lines[1], (QStringList{"T1", "0.497097", "T1", "N", "Y"}));
}

TEST_F(TrackEditorRules, SaveKeepsTypedDistancesStopTimeTypesAndAddsNewSections) {
  ThreeSectionTrack();
  // Distances typed into the timeline grid (Enter) before the Save.
  ASSERT_TRUE(SetTimelineDistance(CurrentSession(), QStringLiteral("T1"), QStringLiteral("T1"), 810.5));
  // An inactive pit line has no row in the section grid, so its track line and both flags survive
  // only if the save leaves existing timelines alone.
  TTimeLine pit = Line("P2", 1450, "T2");
  pit.Active = false;
  CurrentSession().TrackData.TimeLines.Append(pit);
  auto grid = Grid();
  RowNamed(grid, "S1")[1] = QStringLiteral("Turn 1");
  // This reference must be finished with before the push_back below, which may reallocate the
  // rows.
  QStringList& s2 = RowNamed(grid, "S2");
  s2[6] = QString();  // no longer physical: logical and a speed trap
  s2[7] = QStringLiteral("Y");
  s2[8] = QStringLiteral("Y");
  // The empty alias should fall back to the name, and the single mark in the last column should
  // give type C.
  grid.push_back({"S4", "", "Q1", "Q2", "100.5", "", "", "", "", "", "", "Y"});  // lines not laid yet
  TrackHeaderEdits header;
  header.ControlLine = QStringLiteral("SF");
  // This is read as miles even though the grid is saved in metres; 2000 m is about 1.242742 miles.
  header.Length = QStringLiteral("1.242742");
  header.TowTimeLines = QStringLiteral("T1,T3");
  header.PitLane = QStringLiteral("PIT");
  const TrackSaveResult result =
      SaveTrackEdits(CurrentSession(), grid, header, DistanceUnit::Metres, false, QLocale::c());
  ASSERT_TRUE(result.Saved);
  // Writing aliases is a separate outcome: the edits count as saved even when the aliases could
  // not be stored.
  EXPECT_FALSE(result.AliasesWritten);  // no map file: said so
  EXPECT_FALSE(result.Message.isEmpty());
  EXPECT_EQ(CurrentSettings().TowTimeLines, ",T1,T3,");
  EXPECT_EQ(CurrentSettings().PitLaneSection, "PIT");
  EXPECT_NEAR(CurrentSession().TrackData.TrackLength, 1.242742, 1e-9);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.TrackLength, CurrentSession().TrackData.TrackLength);
  ASSERT_NE(Named("S1"), nullptr);
  EXPECT_EQ(Named("S1")->Alias, "Turn 1");
  ASSERT_NE(Named("S2"), nullptr);
  EXPECT_EQ(Named("S2")->SectionType, "LT");
  ASSERT_NE(Named("STOPTIME"), nullptr);
  // STOPTIME had no row in the grid, yet it must keep its place and its type; absence from the
  // grid does not delete it.
  EXPECT_EQ(Named("STOPTIME")->SectionType, "L");
  ASSERT_NE(Named("S4"), nullptr);
  EXPECT_EQ(Named("S4")->Alias, "S4");
  EXPECT_EQ(Named("S4")->SectionType, "C");
  EXPECT_NEAR(Named("S4")->Length, 100.5 / kMetresPerMile, 1e-12);
  ASSERT_NE(LineNamed("T1"), nullptr);
  EXPECT_DOUBLE_EQ(LineNamed("T1")->Position, 810.5);
  ASSERT_NE(LineNamed("P2"), nullptr);
  EXPECT_DOUBLE_EQ(LineNamed("P2")->Position, 1450);
  EXPECT_EQ(LineNamed("P2")->TrackLine, "T2");
  EXPECT_TRUE(LineNamed("P2")->IsPitLine);
  EXPECT_FALSE(LineNamed("P2")->Active);
}

// A save is all or nothing: the valid alias for S1 sits in the same grid as the bad length for S2,
// and neither it nor the tow lines may be stored.
TEST_F(TrackEditorRules, AnUnreadableLengthSavesNothingAndAliasesGoToTheMapsFile) {
  ThreeSectionTrack();
  const TTrackData before = CurrentSession().TrackData;
  const QString towLines = CurrentSettings().TowTimeLines;
  auto grid = Grid();
  RowNamed(grid, "S1")[1] = QStringLiteral("Turn 1");
  // These are capital letters O, not zeros, so the text is no number.
  RowNamed(grid, "S2")[4] = QStringLiteral("7OO");
  TrackHeaderEdits header;
  header.TowTimeLines = QStringLiteral("T1");
  TrackSaveResult result = SaveTrackEdits(CurrentSession(), grid, header, DistanceUnit::Metres, false, QLocale::c());
  EXPECT_FALSE(result.Saved);
  EXPECT_TRUE(result.Message.contains(QStringLiteral("7OO"))) << result.Message.toStdString();
  ASSERT_NE(Named("S1"), nullptr);
  EXPECT_EQ(Named("S1")->Alias, "S1");
  EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), before.Sections.Length());
  EXPECT_EQ(CurrentSettings().TowTimeLines, towLines);

  QTemporaryDir dir;
  // Only the path matters, as no bitmap is created here. The alias file takes the map's folder and
  // base name with the extension ini.
  CurrentSettings().MapFileName = dir.filePath(QStringLiteral("track.bmp"));
  // The grid still holds the alias edit from the refused save, so repairing this one cell is
  // enough for it to go through.
  RowNamed(grid, "S2")[4] = QStringLiteral("700");
  result = SaveTrackEdits(CurrentSession(), grid, header, DistanceUnit::Metres, false, QLocale::c());
  ASSERT_TRUE(result.Saved);
  EXPECT_TRUE(result.AliasesWritten);
  EXPECT_TRUE(result.Message.isEmpty());
  const IniFile ini(dir.filePath(QStringLiteral("track.ini")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Alias"), QStringLiteral("S1")), "Turn 1");
}

TEST_F(TrackLayoutCommands, ApplyTimelineBuildsPhysicalSectionsAndAPitLane) {
  CurrentSession().TrackData.TrackLength = 2000.0 / kMetresPerMile;
  CurrentSettings().PitLaneSection = QStringLiteral("PIT");
  // Given out of order; the pit line at 900 m bounds nothing.
  CurrentSession().TrackData.TimeLines = {Line("T2", 1500), Line("SF", 0), Line("P1", 900, "T1"), Line("T1", 800)};
  // S09 is physical and must be replaced, while Custom is of another type and must be kept.
  CurrentSession().TrackData.Sections = {Section("S09", "X", "Y", 10, "S"), Section("Custom", "T1", "T2", 700, "C")};
  ASSERT_TRUE(ApplyTimelineToSections(CurrentSession()));
  QStringList order;
  for (const TTimeLine& line : CurrentSession().TrackData.TimeLines) order << line.Name;
  EXPECT_EQ(order, (QStringList{"SF", "T1", "P1", "T2"}));
  // Five is the kept Custom, three new physical sections and the pit lane.
  ASSERT_EQ(CurrentSession().TrackData.Sections.Length(), 5);
  struct Want {
    const char* name;
    const char* start;
    const char* end;
    double metres;
  };
  // Each section runs to the next line that is not a pit line, so S02 passes over P1. The last one
  // wraps to the first line: 2000 - 1500 = 500 m.
  const Want wants[] = {{"S01", "SF", "T1", 800}, {"S02", "T1", "T2", 700}, {"S03", "T2", "SF", 500}};
  EXPECT_EQ(CurrentSession().TrackData.Sections[0].Name, "Custom");
  // Custom stays in front, which puts the new physical sections at indexes 1 to 3.
  for (int i = 0; i < 3; ++i) {
    const TSectionData& s = CurrentSession().TrackData.Sections[i + 1];
    EXPECT_EQ(s.Name, wants[i].name);
    EXPECT_EQ(s.StartLine, wants[i].start);
    EXPECT_EQ(s.EndLine, wants[i].end);
    EXPECT_NEAR(s.Length * kMetresPerMile, wants[i].metres, 1e-9) << wants[i].name;
    EXPECT_EQ(s.SectionType, "S");
  }
  const TSectionData& pit = CurrentSession().TrackData.Sections[4];
  EXPECT_EQ(pit.Name, "PIT");
  EXPECT_EQ(pit.SectionType, "P");
  // The length is 200 m in miles, while the start position is in metres, 100 m before the end of
  // the 2000 m lap.
  EXPECT_DOUBLE_EQ(pit.Length, 0.1242742384474668);
  EXPECT_DOUBLE_EQ(pit.StartPosition, 1900.0);
  EXPECT_EQ(pit.StartLine, "PI");

  // Again: the old S sections go, the pit lane is not doubled.
  ASSERT_TRUE(ApplyTimelineToSections(CurrentSession()));
  EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), 5);

  // No timelines: nothing changes.
  CurrentSession().TrackData.TimeLines.Clear();
  // The refusal has to come before the old physical sections are removed, or the track would lose
  // them with nothing to replace them.
  EXPECT_FALSE(ApplyTimelineToSections(CurrentSession()));
  EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), 5);
  // Numbers are padded to at least two digits, and longer ones are not cut.
  EXPECT_EQ(PhysicalSectionName(7), "S07");
  EXPECT_EQ(PhysicalSectionName(100), "S100");
}

TEST_F(TrackLayoutCommands, CustomSectionsAcrossTheFinishAndTheirQuestions) {
  CurrentSession().LiveSessionInfo.TrackLength = 2.5;
  CurrentSession().TrackData.TimeLines = {Line("T1", 800), Line("T3", 3000)};
  CustomSection across =
      MakeCustomSection(CurrentSession(), QStringLiteral("Back"), QStringLiteral("T3"), QStringLiteral("T1"));
  EXPECT_EQ(across.Lines, SectionLines::Found);
  // T1 lies before T3, so the section runs over the finish: the 2.5 mile lap less the 2200 m
  // between the lines. No timeline at zero is needed for this.
  EXPECT_DOUBLE_EQ(across.Section.Length, 2.5 - 2200 / kMetresPerMile);
  EXPECT_EQ(across.Section.SectionType, "C");
  EXPECT_TRUE(MissingLinesQuestion(across).isEmpty());
  const CustomSection forward =
      MakeCustomSection(CurrentSession(), QStringLiteral("Mid"), QStringLiteral("T1"), QStringLiteral("T3"));
  EXPECT_DOUBLE_EQ(forward.Section.Length, 2200 / kMetresPerMile);

  // The question depends on which ends are missing and quotes the names that were asked for.
  EXPECT_EQ(MissingLinesQuestion(MakeCustomSection(CurrentSession(), "A", "T1", "T9")),
            "Section End Timeline (T9) not found. Please use a valid timeline for the end of the section. Cancel to "
            "Abort, Ignore to Add anyways.");
  EXPECT_EQ(MissingLinesQuestion(MakeCustomSection(CurrentSession(), "A", "T8", "T1")),
            "Section Start Timeline (T8) not found. Please use a valid timeline for the start of the section. Cancel "
            "to Abort, Ignore to Add anyways.");
  EXPECT_EQ(MissingLinesQuestion(MakeCustomSection(CurrentSession(), "A", "T8", "T9")),
            "Section Timelines (T8, T9) not found. Please use valid timelines for the start and end of the section. "
            "Cancel to Abort, Ignore to Add anyways.");

  // Redefined by its alias: the old section takes every field of the new one.
  TSectionData old = Section("S2", "T1", "T2", 700, "S");
  // The alias is the only link to the old section, whose name is S2. The replacement stays at
  // index 1 and the count stays at two.
  old.Alias = QStringLiteral("Esses");
  CurrentSession().TrackData.Sections = {Section("S1", "SF", "T1", 800, "S"), old};
  StoreCustomSection(CurrentSession(), QStringLiteral("Esses"),
                     MakeCustomSection(CurrentSession(), "Esses", "T1", "T3").Section);
  ASSERT_EQ(CurrentSession().TrackData.Sections.Length(), 2);
  EXPECT_EQ(CurrentSession().TrackData.Sections[1].Name, "Esses");
  EXPECT_EQ(CurrentSession().TrackData.Sections[1].SectionType, "C");
}

TEST_F(TrackLayoutCommands, TimelinesRowsResetAndTheCustomRecordHalves) {
  // A negative distance is refused and adds nothing, whereas zero is accepted for the line at the
  // start of the lap.
  EXPECT_FALSE(SetTimeline(CurrentSession(), QStringLiteral("T5"), -5, QStringLiteral("T5")));
  EXPECT_TRUE(CurrentSession().TrackData.TimeLines.IsEmpty());
  EXPECT_TRUE(SetTimeline(CurrentSession(), QStringLiteral("SF"), 0, QStringLiteral("SF")));
  ASSERT_EQ(CurrentSession().TrackData.TimeLines.Length(), 1);
  EXPECT_FALSE(CurrentSession().TrackData.TimeLines[0].IsPitLine);
  EXPECT_TRUE(SetTimeline(CurrentSession(), QStringLiteral("P1"), 120, QStringLiteral("T1")));
  EXPECT_TRUE(CurrentSession().TrackData.TimeLines[1].IsPitLine);
  EXPECT_FALSE(SetTimelineDistance(CurrentSession(), QStringLiteral("P1"), QString(), 130.0));  // no Track cell
  // An empty optional is what DistanceFromText() gives for unreadable text, and it must leave the
  // old position of 120 in place.
  EXPECT_FALSE(SetTimelineDistance(CurrentSession(), QStringLiteral("P1"), QStringLiteral("T1"), std::nullopt));
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.TimeLines[1].Position, 120);
  EXPECT_TRUE(DeleteTimeline(CurrentSession(), QStringLiteral("SF")));
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].Name, "P1");

  // The grid leaves STOPTIME out: a row finds its section by name, not by position.
  CurrentSession().TrackData.Sections = {Section("STOPTIME", "PI", "PO", 0, "L"), Section("S1", "SF", "T1", 800, "S"),
                                         Section("S2", "T1", "SF", 700, "S")};
  // S1 would be the first grid row but is the second section, because STOPTIME comes before it.
  EXPECT_EQ(SectionOfRow(CurrentSession(), QStringLiteral("S1")), 1);
  EXPECT_EQ(SectionOfRow(CurrentSession(), QString()), -1);
  ASSERT_TRUE(DeleteSectionAt(CurrentSession(), SectionOfRow(CurrentSession(), QStringLiteral("S1"))));
  EXPECT_EQ(CurrentSession().TrackData.Sections[1].Name, "S2");
  EXPECT_EQ(CurrentSession().TrackData.SectionCount, 2);
  // Disabling keeps the section in the list, but its type is overwritten with C, so the former S
  // is lost.
  ASSERT_TRUE(DisableSectionAt(CurrentSession(), 1));
  EXPECT_FALSE(CurrentSession().TrackData.Sections[1].Active);
  EXPECT_EQ(CurrentSession().TrackData.Sections[1].SectionType, "C");
  // Two sections remain, so index 5 is out of range and is refused.
  EXPECT_FALSE(DeleteSectionAt(CurrentSession(), 5));

  CurrentSession().TrackData.LastTrackRecord = QStringLiteral("x");
  CurrentSession().TrackData.SpeedTrapCount = 3;
  ResetTrack(CurrentSession());
  EXPECT_TRUE(CurrentSession().TrackData.Sections.IsEmpty());
  EXPECT_TRUE(CurrentSession().TrackData.TimeLines.IsEmpty());
  EXPECT_TRUE(CurrentSession().TrackData.LastTrackRecord.isEmpty());
  EXPECT_EQ(CurrentSession().TrackData.SpeedTrapCount, 0);

  // The first part takes 255 characters, leaving 300 - 255 = 45 of the a's to start the rest. The
  // rest is not capped: it holds 345 characters.
  const QString record = QString(300, u'a') + QString(300, u'b');
  const TrackRecordParts parts = SplitTrackRecord(record);
  EXPECT_EQ(parts.First, QString(255, u'a'));
  EXPECT_EQ(parts.Rest, QString(45, u'a') + QString(300, u'b'));
}

}  // namespace
