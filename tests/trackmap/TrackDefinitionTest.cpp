/*
 * Checks how a track's definition survives a trip through the INI file beside its map file, and
 * how a lap outline is shifted to a new start line. The load and save calls take no path: the
 * fixture sets MapFileName to ring.csv in a temporary folder, and the tests write or read ring.ini
 * there. Results land in two places, track data in the current session and labels in the map
 * state, so the tests inspect both. The later fixture adds hooks that record questions and
 * injected lines instead of reaching a user or a feed.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "platform/IniFile.h"
#include "trackmap/core/TrackDefinition.h"

namespace {

class TrackDefinitionTest : public testsupport::TrackMapTest {
 protected:
  // Members are built before this body runs, so dir already exists when the path is made. The map
  // file is created empty, since these tests need its name and not its points.
  TrackDefinitionTest() {
    CurrentSettings().MapFileName = dir.filePath(QStringLiteral("ring.csv"));
    QFile file(CurrentSettings().MapFileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QTemporaryDir dir;
};

TEST_F(TrackDefinitionTest, RoundTripKeepsUnknownKeysAndLabelsWithCaptions) {
  // The foreign key has to be on disk before the save. If SaveTrackDefinition rewrote the file
  // from the model alone, this key would be gone afterwards.
  IniFile before(dir.filePath(QStringLiteral("ring.ini")));
  before.WriteString(QStringLiteral("Mine"), QStringLiteral("Kept"), QStringLiteral("yes"));
  before.UpdateFile();
  CurrentSession().TrackData.TrackLength = 2.5;
  CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 1000, 0.5)};
  CurrentSession().TrackData.Sections[0].X = 12;
  CurrentSession().TrackData.Sections[0].Y = -7;
  CurrentSession().TrackData.SectionCount = 1;
  // The middle label has no caption and must not be written. The saved ones are numbered without a
  // gap: three labels give Count 2, and "Turn 1" moves from index 2 to CustomLabel_1.
  map.LabelLocations = {TLabelLocations{5, 6, QStringLiteral("Pits"), false, {}},
                        TLabelLocations{1, 1, QString(), false, {}},
                        TLabelLocations{7, 8, QStringLiteral("Turn 1"), false, {}}};
  SaveTrackDefinition(map);
  IniFile after(dir.filePath(QStringLiteral("ring.ini")));
  EXPECT_EQ(after.ReadString(QStringLiteral("Mine"), QStringLiteral("Kept")), QStringLiteral("yes"));
  EXPECT_EQ(after.ReadInteger(QStringLiteral("CustomLabels"), QStringLiteral("Count")), 2);
  EXPECT_EQ(after.ReadString(QStringLiteral("CustomLabel_1"), QStringLiteral("Caption")), QStringLiteral("Turn 1"));

  // Read back into an empty model: the file is the layout.
  const QString mapFile = CurrentSettings().MapFileName;
  // The reset comes between save and load so that no value can pass the checks by being left over
  // in the session. The path is copied first and put back, because the load finds ring.ini through
  // it.
  ResetModelGlobals();
  CurrentSettings().MapFileName = mapFile;
  // A second map state starts without the labels still held by map, so those found in it came from
  // the file.
  TrackMapState other{CurrentSession()};
  LoadTrackDefinition(other, true);
  // The layout completes the file's section with the pit and lap sections of its own.
  const int32_t s1 = FindSection(CurrentSession(), QStringLiteral("S1"));
  // Stops the test here if S1 is missing, because the index is used to read the section below.
  ASSERT_GE(s1, 0);
  EXPECT_EQ(CurrentSession().TrackData.Sections[s1].X, 12);
  EXPECT_EQ(CurrentSession().TrackData.Sections[s1].Y, -7);
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.TrackLength, 2.5);
  ASSERT_EQ(other.LabelLocations.size(), 2u);
  EXPECT_EQ(other.LabelLocations[1].Caption, QStringLiteral("Turn 1"));
  EXPECT_EQ(other.LabelLocations[1].X, 7);
}

TEST_F(TrackDefinitionTest, ReadsCommaDecimalsAndRefusesHugeCounts) {
  IniFile ini(dir.filePath(QStringLiteral("ring.ini")));
  ini.WriteString(QStringLiteral("Track"), QStringLiteral("Length"), QStringLiteral("3,5"));
  // Neither count has entries behind it. The expected result is an empty list, not one cut down to
  // some limit or filled with blank entries.
  ini.WriteInteger(QStringLiteral("Track"), QStringLiteral("Sections"), 2000000);
  ini.WriteInteger(QStringLiteral("CustomLabels"), QStringLiteral("Count"), 100000);
  // A negative scale must not reach the session, which is expected to hold 111320 after the load.
  ini.WriteString(QStringLiteral("GPS"), QStringLiteral("LatitudeScale"), QStringLiteral("-5"));
  ini.UpdateFile();
  LoadTrackDefinition(map, true);
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.TrackLength, 3.5);
  EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), 0);
  EXPECT_TRUE(map.LabelLocations.empty());
  EXPECT_EQ(CurrentSession().Gps.LatitudeScale, 111320.0);
}

TEST_F(TrackDefinitionTest, LabelsAreBoundedToWhatTheMapShows) {
  // 999 labels of 3,800 characters at 399 pt took nearly three minutes to start.
  IniFile ini(dir.filePath(QStringLiteral("ring.ini")));
  ini.WriteInteger(QStringLiteral("CustomLabels"), QStringLiteral("Count"), 3);
  ini.WriteString(QStringLiteral("CustomLabel_0"), QStringLiteral("Caption"), QString(3800, u'W'));
  ini.WriteInteger(QStringLiteral("CustomLabel_0"), QStringLiteral("FontSize"), 399);
  ini.WriteString(QStringLiteral("CustomLabel_1"), QStringLiteral("Caption"), QStringLiteral("Pits"));
  ini.WriteInteger(QStringLiteral("CustomLabel_1"), QStringLiteral("FontSize"), 13);
  // This label has no Caption key. It still counts as a label and comes back with a caption of one
  // character, while its size is cut to 48.
  ini.WriteInteger(QStringLiteral("CustomLabel_2"), QStringLiteral("FontSize"), 200000000);
  ini.UpdateFile();
  LoadTrackDefinition(map, true);
  ASSERT_EQ(map.LabelLocations.size(), 3u);
  struct Case {
    qsizetype captionLength;
    int pointSize;
  };
  // Past 48 pt each glyph was filled from its outline at every drawing of the map.
  const Case cases[] = {{256, 48}, {4, 13}, {1, 48}};
  // Label 0 exceeds both bounds, so 3800 characters become 256 and 399 pt becomes 48. Label 1 lies
  // within them and must come back unchanged as 4 characters at 13 pt.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(map.LabelLocations[i].Caption.size(), cases[i].captionLength) << i;
    EXPECT_EQ(map.LabelLocations[i].Font.Font.pointSize(), cases[i].pointSize) << i;
  }
}

TEST_F(TrackDefinitionTest, ValidateTrackShiftsAClosedOutline) {
  // 11 points, the last repeating the first; a new control line 3 metres on.
  TrackPoints.clear();
  // Distance runs from 0 to 10 while X wraps at 10, so point 10 has the X of point 0 but its own
  // distance. That tells the two apart after the shift.
  for (int i = 0; i <= 10; ++i) TrackPoints.push_back(TTrackArray{double(i), double(i % 10), 0, 0, false});
  CurrentSession().TrackData.LapStartLine = QStringLiteral("T1");
  CurrentSession().TrackData.LapEndLine = QStringLiteral("P1");
  CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 0),
                                          testsupport::TimeLine(QStringLiteral("T3"), 3)};
  QStringList messages;
  // P1 is not among the TimeLines, yet no message is expected: it is already the lap's end line,
  // and just the start line changes.
  ValidateTrack(CurrentSession(), *map.Geometry.Outlines, QStringLiteral("T3"), QStringLiteral("P1"),
                [&messages](const QString& m) { messages << m; });
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(CurrentSession().TrackData.LapStartLine, QStringLiteral("T3"));
  // Old point 3 becomes the first. Old points 3 to 10 fill places 0 to 7, old 1 and 2 follow at 8
  // and 9, and old 3 is repeated at 10 to close the loop. Old point 0 is dropped, as point 10
  // already stands for it.
  EXPECT_EQ(TrackPoints[0].X, 3.0);
  EXPECT_EQ(TrackPoints[7].X, 0.0);  // old point 10, the closing point
  EXPECT_EQ(TrackPoints[8].X, 1.0);
  EXPECT_EQ(TrackPoints[10].X, 3.0);
  EXPECT_EQ(TrackPoints[0].Distance, 0.0);
  EXPECT_EQ(TrackPoints[8].Distance, 8.0);  // 1 - 3 + 10
  EXPECT_EQ(CurrentSession().TrackData.LastTrackRecord, QStringLiteral("X"));
  // T9 is in no time line. The list was empty until now, so the comparison also proves that
  // exactly one message was sent.
  ValidateTrack(CurrentSession(), *map.Geometry.Outlines, QStringLiteral("T9"), QStringLiteral("P1"),
                [&messages](const QString& m) { messages << m; });
  EXPECT_EQ(messages, QStringList{QStringLiteral("Track Control Line (T9) not found.")});
}

}  // namespace

namespace {

// A model with a layout of its own and a definition file that supplies another track record.
class SuppliedDefinitionTest : public TrackDefinitionTest {
 protected:
  // The base constructor has already set up the folder and map file. S2 exists in the model but
  // not in the file, so finding it after a load shows that the model's layout was kept.
  SuppliedDefinitionTest() {
    CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 800, 0.5),
                                           testsupport::Section(QStringLiteral("S2"), QStringLiteral("S"), 1600, 0.5)};
    IniFile ini(dir.filePath(QStringLiteral("ring.ini")));
    ini.WriteString(QStringLiteral("Track"), QStringLiteral("TrackDefinition"), QStringLiteral("$TRACK,supplied"));
    ini.UpdateFile();
    hooks.InjectCommand = [this](const QString& line) { injected << line; };
  }
  TrackDefinitionHooks hooks;
  QStringList injected;
  QStringList asked;
};

TEST_F(SuppliedDefinitionTest, OnlyAYesAppliesTheSuppliedTrackRecord) {
  // No, or the question closing by itself, keeps the feed's layout.
  hooks.ConfirmTimed = [this](const QString& question) {
    asked << question;
    return false;
  };
  LoadTrackDefinition(map, true, hooks);
  EXPECT_EQ(asked, QStringList{kUseSuppliedDefinition});
  EXPECT_TRUE(injected.isEmpty());
  EXPECT_TRUE(CurrentSettings().CustomTrackInfo.isEmpty());
  EXPECT_GE(FindSection(CurrentSession(), QStringLiteral("S2")), 0);
  // Yes feeds the record to the decoder once; the same record is not asked about again.
  hooks.ConfirmTimed = [this](const QString& question) {
    asked << question;
    return true;
  };
  // Asks again because the earlier No stored nothing in CustomTrackInfo.
  LoadTrackDefinition(map, true, hooks);
  EXPECT_EQ(injected, QStringList{QStringLiteral("$TRACK,supplied")});
  EXPECT_EQ(CurrentSettings().CustomTrackInfo, QStringLiteral("$TRACK,supplied"));
  CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 800, 0.5)};
  LoadTrackDefinition(map, true, hooks);
  // The two questions are the No and the Yes. The third load adds none, although the sections were
  // changed before it, because CustomTrackInfo now equals the file's record.
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(injected.size(), 1);
}

}  // namespace

namespace {

TEST_F(TrackDefinitionTest, AnOpaqueLabelKeepsItsBox) {
  // The second label leaves out the box fields, so it checks that a label without a box does not
  // pick one up from its neighbour on the way through the file.
  map.LabelLocations = {TLabelLocations{5, 6, QStringLiteral("Pits"), false, {}, true, 0x123456},
                        TLabelLocations{7, 8, QStringLiteral("Media"), false, {}}};
  SaveTrackDefinition(map);
  TrackMapState other{CurrentSession()};
  // Labels must come back with false as the second argument too; the other tests pass true.
  LoadTrackDefinition(other, false);
  ASSERT_EQ(other.LabelLocations.size(), 2u);
  EXPECT_TRUE(other.LabelLocations[0].Opaque);
  EXPECT_EQ(other.LabelLocations[0].BoxColor, 0x123456);
  EXPECT_FALSE(other.LabelLocations[1].Opaque);
}

}  // namespace
