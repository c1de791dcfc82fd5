/*
 * Checks how shape text, its files and archives become TrackPoints and PitPoints: first
 * ParseShapeText and FillToBezierCount alone, then LoadTrackPoints, and last LoadMapCommand with
 * its dialog and retries. The tests write small files into a temporary folder, run the load and
 * compare the result code, the point lists, the session's TrackData and the collected messages.
 * Hooks take the place of dialogs, message boxes and the track definition, so no window is needed.
 * Loads within one test share this state, so a test resets what the next load must not inherit.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "model/ModelSettings.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Zip.h"
#include "trackmap/core/ShapeFiles.h"

namespace {

// The hooks add to messages and dialogs for the whole length of a test, so a test clears messages
// before it compares the text of a later load. They capture the fixture itself and are valid only
// as long as it lives.
class ShapeFilesTest : public testsupport::TrackMapTest {
 protected:
  ShapeFilesTest() {
    // The slash belongs to the value: the folder passed to StoreMapFolder and the Path in the
    // settings file are expected to end in one too.
    MapFolder = dir.path() + u'/';
    hooks.ShowMessage = [this](const QString& text) { messages << text; };
    hooks.OpenLoadMapDialog = [this] { ++dialogs; };
  }
  // Returns the full path because the tests compare it with MapFileName and the message texts. The
  // QFile closes when the method returns, which flushes the bytes before a loader opens the file.
  // WriteOnly truncates, so a repeated name replaces the old content.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // Removes itself and its content when the fixture is destroyed, so files do not carry over to
  // the next test.
  QTemporaryDir dir;
  ShapeLoadHooks hooks;
  QStringList messages;
  int dialogs = 0;
};

// ParseShapeText returns 0 when no line is bad. The fill brings a list that is not empty to 3n + 1
// points, the count a chain of cubic Bezier curves needs: one start and three more for each curve.
// So 3 points become 4, while 4 and 1 already fit and an empty list stays empty.
TEST_F(ShapeFilesTest, ParsesColumnsAndFillsToBezierCount) {
  struct Case {
    const char* text;
    size_t points;  // after the fill
  };
  const Case cases[] = {
      {"a,1,2,3\na,1,2,3\na,1,2,3\na,1,2,3\n", 4},    // 3 read, one fill point
      {"a,1,2,3\na,1,2,3\na,1,2,3\na,1,2,3\n\n", 4},  // a final empty line keeps the fourth: 4 read
      {"a,1,2,3\na,1,2,3", 1},                        // the last line is never a point
      {"a,1,2,3", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    TrackPointList points;
    EXPECT_EQ(ParseShapeText(QString::fromLatin1(c.text), true, points), 0) << c.text;
    FillToBezierCount(points);
    EXPECT_EQ(points.size(), c.points) << c.text;
  }
  TrackPointList points;
  // Four lines give three points, as line d is the last one. The fourth point is the fill: its
  // distance 9 comes from the last point c, its X 2 and Y 3 from the first point a, so the outline
  // closes where it began.
  ParseShapeText(QStringLiteral("a,1,2,3\nb,5,6,7\nc,9,10,11\nd,0,0,0\n"), true, points);
  FillToBezierCount(points);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[3].Distance, 9.0);
  EXPECT_EQ(points[3].X, 2.0);
  EXPECT_EQ(points[3].Y, 3.0);

  // The list still holds four points, which the parse replaces rather than extends. The first
  // column is skipped, and the quotes make q,x a single column; split at its comma, the numbers
  // would shift by one. A capital T in the sixth column sets Flagged, a small t does not.
  ParseShapeText(QStringLiteral("p,10.5,20,30,7,T\np,10.5,20,30,7,t\n\"q,x\",1,2,3\nend"), true, points);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].Distance, 10.5);
  EXPECT_EQ(points[0].X, 20.0);
  EXPECT_EQ(points[0].Y, 30.0);
  EXPECT_EQ(points[0].Extra, 7.0);
  EXPECT_TRUE(points[0].Flagged);
  EXPECT_FALSE(points[1].Flagged);
  // A pit file reads columns 2 to 4 only.
  ParseShapeText(QStringLiteral("p,10.5,20,30,x,T\nend"), false, points);
  // With false, the x in the fifth column is no error and the T in the sixth sets no flag.
  ASSERT_EQ(points.size(), 1u);
  EXPECT_FALSE(points[0].Flagged);
}

// A coordinate the map cannot draw with (it once aborted every start that loaded the file) is a bad
// line; so is any point past the bound, and the list is left empty.
TEST_F(ShapeFilesTest, NumbersAndPointsBeyondTheBoundsAreBadLines) {
  TrackPointList points;
  EXPECT_EQ(ParseShapeText(QStringLiteral("a,1,2,3\nb,2,1e19,3\nc,3,4,5\nend"), true, points), 2);
  EXPECT_TRUE(points.empty());
  // The bound also holds for pit files and for negative values.
  EXPECT_EQ(ParseShapeText(QStringLiteral("a,1,2,3\nb,2,3,-2e9\nend"), false, points), 2);
  // -5e8 still passes while 1e9 below fails, so the bound on the magnitude lies between the two or
  // at 5e8 itself.
  EXPECT_EQ(ParseShapeText(QStringLiteral("a,1,499999999,-5e8\nend"), true, points), 0);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].Y, -5e8);
  EXPECT_EQ(ParseShapeText(QStringLiteral("a,1,2,3\nb,2,3,1e9\nend"), true, points), 2);
  QString many;
  // The loop runs up to and including kMaxShapePoints, so it writes one point too many. That extra
  // line is the bad one, which gives kMaxShapePoints + 1 as the result. The closing "end" is
  // needed because the last line is not read as a point.
  for (size_t i = 0; i <= kMaxShapePoints; ++i) many += QStringLiteral("p,1,2,3\n");
  many += QStringLiteral("end");
  EXPECT_EQ(ParseShapeText(many, true, points), int32_t(kMaxShapePoints) + 1);
  EXPECT_TRUE(points.empty());
}

// Shape files use a decimal point whatever the locale. In German the comma is the decimal sign, so
// a reader that followed QLocale or LC_NUMERIC would misread 1.5 or 2.25.
TEST_F(ShapeFilesTest, CommaLocaleStillReadsPoints) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Returns null where this locale is not installed. LC_NUMERIC is then unchanged and the test
  // covers the QLocale default only.
  const char* c = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  TrackPointList points;
  ParseShapeText(QStringLiteral("a,1.5,2.25,-3.5\nend"), true, points);
  // Both locales go back before the assertions: a failing ASSERT_EQ leaves the test at once, and
  // the German settings would then stay in force for the tests after it.
  if (c) std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(previous);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].Distance, 1.5);
  EXPECT_EQ(points[0].X, 2.25);
  EXPECT_EQ(points[0].Y, -3.5);
}

TEST_F(ShapeFilesTest, BadLinesReportNonEmptyLinesAndKeepTheMapFileName) {
  CurrentSettings().MapFileName = Write(QStringLiteral("old.csv"), "a,0,0,0\na,1,1,1\nend\n");
  const QString bad = Write(QStringLiteral("bad.csv"), "a,1,2,3\n\nb,x,2,3\nend\n");
  // Points of an earlier map, so that the empty list below shows the failed load removed them.
  TrackPoints = testsupport::StraightOutline(4);
  EXPECT_EQ(LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), bad, hooks), ShapeLoadResult::BadTrackLine);
  EXPECT_EQ(messages, QStringList{QStringLiteral("error in trackmap:") + bad + QStringLiteral(" on line 2")});
  EXPECT_TRUE(TrackPoints.empty());
  EXPECT_TRUE(PitPoints.empty());
  EXPECT_EQ(CurrentSettings().MapFileName, dir.filePath(QStringLiteral("old.csv")));

  // A bad pit line names the pit file.
  const QString track = Write(QStringLiteral("ring.csv"), "a,0,0,0\na,1,1,1\nend\n");
  // The loader finds this file by its name alone: the track's name with _Pit before the extension.
  // The y in the X column makes its second line bad.
  const QString pit = Write(QStringLiteral("ring_Pit.csv"), "a,0,0,0\na,1,y,1\nend\n");
  messages.clear();
  EXPECT_EQ(LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), track, hooks), ShapeLoadResult::BadPitLine);
  EXPECT_EQ(messages, QStringList{QStringLiteral("error in Pitmap:") + pit + QStringLiteral(" on line 2")});

  messages.clear();
  EXPECT_EQ(LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), dir.filePath(QStringLiteral("none.csv")), hooks),
            ShapeLoadResult::NotFound);
  // The count runs from the start of the test, so 1 also shows that the two files with bad lines
  // opened no dialog.
  EXPECT_EQ(dialogs, 1);
}

// The three files belong to one map. Whichever of them is chosen, MapFileName must end up at
// oval.csv and both point lists must be filled.
TEST_F(ShapeFilesTest, PitAndIniNamesLeadToTheTrackFile) {
  const QString oval = Write(QStringLiteral("oval.csv"), "a,0,0,0\na,1,10,0\na,2,10,10\na,3,0,10\nend\n");
  Write(QStringLiteral("oval_Pit.csv"), "p,0,1,1\np,1,9,1\nend\n");
  Write(QStringLiteral("oval.ini"), "[Track]\r\n");
  for (const QString& chosen :
       {QStringLiteral("oval_Pit.csv"), QStringLiteral("oval.ini"), QStringLiteral("oval.csv")}) {
    // Each round starts afresh. With MapFileName still at oval.csv from the round before, the
    // check below could pass without the chosen name having been resolved.
    ResetMapFolder();
    MapFolder = dir.path() + u'/';
    CurrentSettings().MapFileName.clear();
    ASSERT_EQ(LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), dir.filePath(chosen), hooks),
              ShapeLoadResult::Loaded)
        << chosen;
    EXPECT_EQ(CurrentSettings().MapFileName, oval) << chosen;
    EXPECT_EQ(TrackPoints.size(), 4u) << chosen;
    EXPECT_EQ(PitPoints.size(), 4u) << chosen;  // 2 read, filled to 4
    // The pit file's first row has X 1 and the track file's has X 0, so this value tells which of
    // the two was read.
    EXPECT_EQ(PitPoints[0].X, 1.0) << chosen;
  }
  // Without its own pit file the track file is read again as the pit lane.
  const QString lone = Write(QStringLiteral("lone.csv"), "a,0,0,0\na,1,10,0\na,2,10,10\na,3,0,10\nend\n");
  ASSERT_EQ(LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), lone, hooks), ShapeLoadResult::Loaded);
  EXPECT_EQ(PitPoints.size(), 4u);
  // The third row of lone.csv has X 10, so the pit list holds the track's own points.
  EXPECT_EQ(PitPoints[2].X, 10.0);
  // One metre per point when the track has no length.
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.TrackLength, 4 / 1609.344);
}

// The text file comes first in the archive and is passed over; b.csv becomes the map. MapFileName
// then names the unpacked copy in the map folder, not the archive.
TEST_F(ShapeFilesTest, ArchivesLoadTheirFirstCsvAndWriteNothingOutside) {
  const QString a = Write(QStringLiteral("a.txt"), "hello\n");
  const QString b = Write(QStringLiteral("b.csv"), "a,0,0,0\na,1,10,0\na,2,10,10\na,3,0,10\nend\n");
  // A folder of its own, because dir already holds a.txt and b.csv and finding them there would
  // prove nothing about the unpacking.
  QTemporaryDir maps;
  MapFolder = maps.path() + u'/';
  const QString zip = dir.filePath(QStringLiteral("track.zip"));
  CreateZipEntries(zip, {{QStringLiteral("a.txt"), a}, {QStringLiteral("b.csv"), b}});
  ASSERT_EQ(LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), zip, hooks), ShapeLoadResult::Loaded);
  EXPECT_EQ(CurrentSettings().MapFileName, maps.filePath(QStringLiteral("b.csv")));
  EXPECT_FALSE(QFile::exists(maps.filePath(QStringLiteral("a.txt")))) << "only the map's own files are unpacked";
  EXPECT_EQ(TrackPoints.size(), 4u);

  // An entry that would leave the map folder is refused; with nothing else the archive has no map.
  QTemporaryDir outer;
  // The map folder lies one level down, so ../x.csv would land in outer, where the test can look
  // for it.
  QDir(outer.path()).mkdir(QStringLiteral("maps"));
  MapFolder = outer.path() + QStringLiteral("/maps/");
  const QString evil = dir.filePath(QStringLiteral("evil.zip"));
  CreateZipEntries(evil, {{QStringLiteral("../x.csv"), b}});
  messages.clear();
  EXPECT_EQ(LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), evil, hooks), ShapeLoadResult::NoMapInArchive);
  EXPECT_EQ(messages, QStringList{QStringLiteral("No mapfile in archive. Please select another file.")});
  EXPECT_FALSE(QFile::exists(outer.filePath(QStringLiteral("x.csv"))));
  // The archive without a map leaves the name of the map loaded before.
  EXPECT_EQ(CurrentSettings().MapFileName, maps.filePath(QStringLiteral("b.csv")));
}

// With the map folder set to the data folder an archive once replaced the settings, the colours and
// the session database: only the track file and the pit file, definition and default lap of its
// name leave the archive, flat into the map folder, and a settings file of that name is kept.
TEST_F(ShapeFilesTest, ArchivesWriteOnlyTheMapsOwnFiles) {
  const QString track = Write(QStringLiteral("t.csv"), "a,0,0,0\na,1,10,0\na,2,10,10\na,3,0,10\nend\n");
  const QString hostile = Write(QStringLiteral("h.ini"), "[Application]\nhostile=1\n");
  const QString definition = Write(QStringLiteral("d.ini"), "[Timelines]\nLine_0=SF\n");
  QTemporaryDir data;
  MapFolder = data.path() + u'/';
  // The text of a track definition's section inside a value does not make the settings one.
  const QByteArray settings = "[Application]\nmine=1\nnote=[Sections]\r\n[TrackMap]\nPath=[Timelines]\n";
  // The settings file has the same base name as the archive's map, so the archive's own .ini would
  // unpack to exactly this path.
  QFile own(data.filePath(QStringLiteral("teskaro.ini")));
  ASSERT_TRUE(own.open(QIODevice::WriteOnly));
  own.write(settings);
  own.close();
  const QString zip = dir.filePath(QStringLiteral("hostile.zip"));
  // The first three entries carry the map's name, the last two do not and must stay in the
  // archive. The leading maps/ is dropped on the way out: maps/teskaro.csv becomes teskaro.csv in
  // the map folder, and no folder maps appears there.
  CreateZipEntries(zip, {{QStringLiteral("maps/teskaro.csv"), track},
                         {QStringLiteral("maps/teskaro.ini"), hostile},
                         {QStringLiteral("maps/teskaro_Pit.csv"), track},
                         {QStringLiteral("CarColors.ini"), hostile},
                         {QStringLiteral("TnS.db"), hostile}});
  ASSERT_EQ(LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), zip, hooks), ShapeLoadResult::Loaded);
  EXPECT_EQ(CurrentSettings().MapFileName, data.filePath(QStringLiteral("teskaro.csv")));
  EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("teskaro_Pit.csv"))));
  ASSERT_TRUE(own.open(QIODevice::ReadOnly));
  // Compared byte for byte, with its mixed line ends, so a rewrite with the same keys would fail
  // as well.
  EXPECT_EQ(own.readAll(), settings) << "a settings file is no track definition";
  own.close();
  for (const char* name : {"CarColors.ini", "TnS.db", "maps"})
    EXPECT_FALSE(QFileInfo::exists(data.filePath(QLatin1String(name)))) << name;

  // A track definition of the same name is the map's own: the archive's replaces it.
  QFile::remove(data.filePath(QStringLiteral("teskaro.ini")));
  // QFile::copy does not overwrite, so oval.ini must not exist yet. This older definition has only
  // Line_0; finding Line_1=T1 after the load shows that the archive's file took its place.
  QFile::copy(definition, data.filePath(QStringLiteral("oval.ini")));
  const QString oval = dir.filePath(QStringLiteral("oval.zip"));
  const QString newer = Write(QStringLiteral("d2.ini"), "[Timelines]\nLine_0=SF\nLine_1=T1\n");
  CreateZipEntries(oval, {{QStringLiteral("oval.csv"), track}, {QStringLiteral("oval.ini"), newer}});
  ASSERT_EQ(LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), oval, hooks), ShapeLoadResult::Loaded);
  QFile replaced(data.filePath(QStringLiteral("oval.ini")));
  ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
  EXPECT_TRUE(replaced.readAll().contains("Line_1=T1"));
}

// With a locked layout, a section's positions and length come from the time lines it names. From
// T5 at 5000 m to T1 at 200 m the section crosses the lap line: (200 - 5000) / 1609.344 is about
// -2.983 miles, and adding the lap of 3.5 miles gives about 0.517.
TEST_F(ShapeFilesTest, LockedLayoutTakesSectionDistancesFromItsLines) {
  const QString file = Write(QStringLiteral("t.csv"), "a,0,0,0\na,1,10,0\na,2,10,10\na,3,0,10\nend\n");
  // Runs inside LoadTrackPoints in place of reading a definition file. What it puts into TrackData
  // is what the rest of the load works with.
  hooks.LoadTrackDefinition = [] {
    CurrentSession().TrackData.LayoutLocked = true;
    CurrentSession().TrackData.TrackLength = 3.5;
    CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T5"), 5000),
                                            testsupport::TimeLine(QStringLiteral("T1"), 200)};
    TSectionData s;
    s.Name = QStringLiteral("S9");
    s.StartLine = QStringLiteral("T5");
    s.EndLine = QStringLiteral("T1");
    TSectionData unknown;
    unknown.Name = QStringLiteral("S0");
    unknown.StartLine = QStringLiteral("Q1");
    unknown.EndLine = QStringLiteral("Q2");
    CurrentSession().TrackData.Sections = {s, unknown};
  };
  ASSERT_EQ(LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), file, hooks), ShapeLoadResult::Loaded);
  EXPECT_DOUBLE_EQ(CurrentSession().TrackData.Sections[0].Length, (200 - 5000) / 1609.344 + 3.5);
  EXPECT_EQ(CurrentSession().TrackData.Sections[0].StartPosition, 5000.0);
  EXPECT_EQ(CurrentSession().TrackData.Sections[0].EndPosition, 200.0);
  // Lines it cannot find leave the distances unknown.
  EXPECT_EQ(CurrentSession().TrackData.Sections[1].EndPosition, -1.0);
  // One point for each metre of the lap: 3.5 miles are 5632.704 m, rounded to 5633. The length is
  // the definition's, not one taken from the four points in the file.
  EXPECT_EQ(CircleTrackPoints.size(), static_cast<size_t>(std::llround(3.5 * 1609.344)));
}

// The layout is set up for a lap that starts at T1, and the definition hook moves that start to SF
// during the load. Positions measured from the old line no longer hold, so time lines and sections
// are emptied and SectionCount goes back to 0 with them.
TEST_F(ShapeFilesTest, AChangedLapLineEmptiesTheLayout) {
  const QString file = Write(QStringLiteral("t.csv"), "a,0,0,0\na,1,10,0\na,2,10,10\na,3,0,10\nend\n");
  CurrentSession().TrackData.LapStartLine = QStringLiteral("T1");
  CurrentSession().TrackData.LapEndLine = QStringLiteral("P1");
  CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 0)};
  CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 100, 0.1)};
  CurrentSession().TrackData.SectionCount = 1;
  hooks.LoadTrackDefinition = [] { CurrentSession().TrackData.LapStartLine = QStringLiteral("SF"); };
  ASSERT_EQ(LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), file, hooks), ShapeLoadResult::Loaded);
  EXPECT_TRUE(CurrentSession().TrackData.TimeLines.IsEmpty());
  EXPECT_TRUE(CurrentSession().TrackData.Sections.IsEmpty());
  EXPECT_EQ(CurrentSession().TrackData.SectionCount, 0);
  EXPECT_EQ(CurrentSession().TrackData.LastTrackRecord, QStringLiteral("X"));
}

// "Load Map" with a scripted dialog and the shape reader as the window's load.
class MapLoading : public ShapeFilesTest {
 protected:
  MapLoading() {
    // Plays the file dialog: each call takes the next name off choices, and an empty queue returns
    // an empty string, which counts as Cancel. The folder is noted on each call, so the size of
    // folders tells how often the dialog came up.
    load.ChooseFile = [this](const QString& folder) {
      folders << folder;
      if (choices.isEmpty()) return QString();
      return choices.takeFirst();
    };
    load.ShowMessage = [this](const QString& text) { messages << text; };
    // Counts attempts, failed ones included, which is how the retry becomes visible.
    load.LoadPoints = [this](const QString& file) {
      ++loads;
      // As the window counts it: a file without a single point is no map.
      return LoadTrackPoints(*map.Geometry.Outlines, CurrentSession(), file, hooks) == ShapeLoadResult::Loaded &&
             !TrackPoints.empty();
    };
    load.StoreMapFolder = [this](const QString& folder) { stored = folder; };
    load.SettingsFile = dir.filePath(QStringLiteral("teskaro.ini"));
  }
  LoadMapHooks load;
  QStringList choices, folders;
  QString stored;
  int loads = 0;
};

TEST_F(MapLoading, ArchivesWithAndWithoutAMapAndTheRetries) {
  const QString track = Write(QStringLiteral("b.csv"), "a,0,0,0\na,1,10,0\na,2,10,10\na,3,0,10\nend\n");
  const QString note = Write(QStringLiteral("note.txt"), "hello\n");
  QTemporaryDir maps;
  // The archive lies in maps while MapFolder is still dir. The command takes the folder of the
  // chosen file as the new map folder, so the map is unpacked beside its archive.
  const QString zip = maps.filePath(QStringLiteral("track.zip"));
  CreateZipEntries(zip, {{QStringLiteral("note.txt"), note}, {QStringLiteral("oval.csv"), track}});
  choices = {zip};
  EXPECT_EQ(LoadMapCommand(CurrentSession(), load), maps.filePath(QStringLiteral("oval.csv")));
  EXPECT_EQ(stored, maps.path() + u'/');
  EXPECT_EQ(TrackPoints.size(), 4u);
  EXPECT_FALSE(QFile::exists(maps.filePath(QStringLiteral("note.txt"))));
  {
    IniFile ini(load.SettingsFile);
    // The name is stored without its folder; Path holds that, slash included, so the two join to
    // the full name.
    EXPECT_EQ(ini.ReadString(QStringLiteral("TrackMap"), QStringLiteral("filename")), QStringLiteral("oval.csv"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("TrackMap"), QStringLiteral("Path")), maps.path() + u'/');
  }

  // Without a map the dialog comes again; cancelled: nothing.
  const QString bare = maps.filePath(QStringLiteral("bare.zip"));
  CreateZipEntries(bare, {{QStringLiteral("readme.txt"), note}, {QStringLiteral("../escape.csv"), track}});
  // Only one choice: the first dialog returns bare.zip, the second finds the queue empty and is
  // cancelled, hence two folders below.
  choices = {bare};
  folders.clear();
  EXPECT_TRUE(LoadMapCommand(CurrentSession(), load).isEmpty());
  EXPECT_EQ(folders.size(), 2);
  EXPECT_FALSE(QFile::exists(maps.filePath(QStringLiteral("readme.txt"))));
  // Seen from maps, ../escape.csv would lie in the folder that holds maps.
  EXPECT_FALSE(QFile::exists(QFileInfo(maps.path()).absolutePath() + QStringLiteral("/escape.csv")));

  // ".ZIP" is no archive to the dialog: the reader fails twice and the map file is forgotten.
  const QString shouting = maps.filePath(QStringLiteral("TRACK2.ZIP"));
  CreateZipEntries(shouting, {{QStringLiteral("note.txt"), note}});
  choices = {shouting};
  messages.clear();
  loads = 0;
  EXPECT_TRUE(LoadMapCommand(CurrentSession(), load).isEmpty());
  // One load and one retry, matching the "retrying." and "failed." messages below.
  EXPECT_EQ(loads, 2);
  // Between them the reader may add its own word on the archive's bytes (they hold its date).
  const QStringList retries = messages.filter(QStringLiteral("Could not get map file:"));
  EXPECT_EQ(retries, QStringList({QStringLiteral("Could not get map file:") + shouting + QStringLiteral(", retrying."),
                                  QStringLiteral("Could not get map file:") + shouting + QStringLiteral(", failed.")}));
  // The filter above leaves other messages out, so this checks separately that the command has the
  // last word.
  EXPECT_TRUE(messages.back().startsWith(QStringLiteral("Could not get map file:"))) << messages.back().toStdString();
  EXPECT_TRUE(CurrentSettings().MapFileName.isEmpty());
}

TEST_F(MapLoading, AnExtraMapLoadsTheMainMapToo) {
  const QString track = Write(QStringLiteral("c.csv"), "a,0,0,0\na,1,10,0\na,2,10,10\na,3,0,10\nend\n");
  int mainLoads = 0;
  // With LoadMainPoints set, the command loads the chosen file into the main map as well. The
  // counter is a local captured by reference, so the hook must not run after this test body ends.
  load.LoadMainPoints = [&mainLoads](const QString&) {
    ++mainLoads;
    return true;
  };
  choices = {track};
  EXPECT_EQ(LoadMapCommand(CurrentSession(), load), track);
  EXPECT_EQ(mainLoads, 1);
  // Cancelled at once: nothing loads.
  choices.clear();
  EXPECT_TRUE(LoadMapCommand(CurrentSession(), load).isEmpty());
  EXPECT_EQ(mainLoads, 1);
}

}  // namespace

// A failure nothing on the way catches (here the window's load throws) names the chosen file.
TEST_F(MapLoading, AFailureOnTheWayNamesTheChosenFile) {
  const QString track = Write(QStringLiteral("d.csv"), "a,0,0,0\na,1,10,0\na,2,10,10\na,3,0,10\nend\n");
  // The exception leaves the hook and ends inside LoadMapCommand, which returns an empty name.
  // Exactly one message is expected, so no retry is announced, and its text says "find" where a
  // load that returns false says "get".
  load.LoadPoints = [](const QString&) -> bool { throw Exception(QStringLiteral("the map window is gone")); };
  choices = {track};
  messages.clear();
  EXPECT_TRUE(LoadMapCommand(CurrentSession(), load).isEmpty());
  EXPECT_EQ(messages, QStringList{QStringLiteral("Could not find map file:") + track});
}
