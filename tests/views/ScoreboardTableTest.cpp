// The scoreboard table without its window: which cars are listed and how their records are keyed,
// the column catalogue's texts, filters and sorts, the one- and two-grid fills, the column layouts
// and the session panel's texts.

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <vector>
#include <gtest/gtest.h>

#include "feeds/LogReplay.h"
#include "feeds/RmonFeeds.h"
#include "feeds/RmonTestSupport.h"
#include "grids/cells/SessionStatus.h"
#include "model/GridSettings.h"
#include "platform/IniFile.h"
#include "views/ViewsFixture.h"
#include "views/core/ScoreboardStyle.h"
#include "views/core/ScoreboardTable.h"
#include "widgets/CellTable.h"

using testsupport::ViewField;

namespace {

// A board's grid with these titles.
CellTable Grid(const QStringList& titles) {
  CellTable grid(static_cast<int>(titles.size()), 2);
  grid.SetRow(0, titles);
  return grid;
}

QStringList Column(const CellTable& grid, const QString& title) {
  QStringList texts;
  const int col = grid.ColumnByTitle(title);
  for (int r = 1; r < grid.RowCount(); ++r) texts << grid.Cell(col, r);
  return texts;
}

}  // namespace

TEST(ScoreboardTable, ListsRankedCarsByPositionWithTheirCatalogueTexts) {
  ViewField field("R", 10);
  // Times as plain seconds.
  CurrentSettings().MainOptions.ShowMinutes = false;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  field.ShareSession();
  const int32_t a = field.Car("66"), b = field.Car("1234"), c = field.Car("123"), p1 = field.Car("P1"),
                un = field.Car("UN5"), zero = field.Car("9");
  field[a].Rank = 1;
  field[b].Rank = 3;
  field[c].Rank = 2;
  field[p1].Rank = 4;
  field[un].Rank = 5;
  field[zero].Rank = 0;
  field[a].FastTime = 0;        // no best lap: 3599999, an empty cell
  field[b].FastTime = 1015000;  // 101.5 s at scale 10
  field[c].FastTime = 600000;
  field[c].OverallRank = 0;  // OR 99999, empty
  field[b].OverallRank = 4;
  field[a].LapsBehindLeader = 0;
  field[b].LapsBehindLeader = 2;
  field[c].Status = QStringLiteral("In Pit");  // not running: GapOnTrack -1 shows empty
  field[b].LapRank = 5;                        // gained places since the line: "*"
  field[b].Telemetry.ElapsedTime = 0;
  field.Track({"66", "123", "1234"});
  ScoreboardTable table(CurrentSession(), 0);
  ScoreboardOptions options;
  table.Build(options, false);
  EXPECT_EQ(table.RecordCount(), 3);

  CellTable grid = Grid({"P", "Nr", "FastTime", "OR", "LD", "LapsDown", "Tire", "GapOnTrack", "Delta %", "POS"});
  table.FillGrids(options, grid, nullptr, -1);
  EXPECT_EQ(Column(grid, "Nr"), (QStringList{" 66", "123", "1234", ""}));  // padded, never cut
  EXPECT_EQ(Column(grid, "P"), (QStringList{"1", "2", "*3", ""}));
  EXPECT_EQ(Column(grid, "POS"), (QStringList{"1", "2", "*3", ""}));
  EXPECT_EQ(Column(grid, "FastTime"), (QStringList{"", "60.000", "101.500", ""}));
  EXPECT_EQ(Column(grid, "OR"), (QStringList{"", "", "4", ""}));
  EXPECT_EQ(Column(grid, "LD"), (QStringList{"0", "0", "2", ""}));
  EXPECT_EQ(Column(grid, "LapsDown"), Column(grid, "LD"));
  EXPECT_EQ(Column(grid, "Tire"), (QStringList{"", "", "", ""}));
  EXPECT_EQ(Column(grid, "Delta %"), (QStringList{"", "", "", ""}));
  EXPECT_EQ(Column(grid, "GapOnTrack"), (QStringList{"0.100", "", "0.100", ""}));
  EXPECT_EQ(table.LastCrossingCar, u"66");

  // In practice no car is laps down; a refill keeps one record per car.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  field.ShareSession();
  table.Build(options, false);
  EXPECT_EQ(table.RecordCount(), 3);
  table.FillGrids(options, grid, nullptr, -1);
  EXPECT_EQ(Column(grid, "LD"), (QStringList{"0", "0", "0", ""}));
}

// A new run in the same connection (the Sebring capture): the cars of the earlier run keep their
// places in the table of cars but the order names only the new run's. The board lists the order's
// cars, as the results grid does, not the old ones in their rows.
TEST(ScoreboardTable, ListsTheCarsOfTheDisplayOrderOnly) {
  ViewField field("R", 10);
  field.ShareSession();
  for (const char* nr : {"66", "15", "00", "7", "8"}) field.Car(QString::fromLatin1(nr));
  field[0].Rank = 1;  // 66 and 15 ran the earlier run
  field[1].Rank = 2;
  field[2].Rank = 1;
  field[3].Rank = 2;
  field[4].Rank = 3;
  field.Track({"00", "7", "8"});
  field.ShareSession();
  ScoreboardTable table(CurrentSession(), 0);
  ScoreboardOptions options;
  table.Build(options, false);
  CellTable grid = Grid({"P", "Nr"});
  table.FillGrids(options, grid, nullptr, -1);
  EXPECT_EQ(Column(grid, "Nr"), (QStringList{" 00", "  7", "  8", ""}));
  EXPECT_EQ(Column(grid, "P"), (QStringList{"1", "2", "3", ""}));
  EXPECT_EQ(table.RecordCount(), 3);
}

TEST(ScoreboardTable, ShowAllCarsComesBackOnAnEmptyBoardAndClassesFilterAndNumberTheRows) {
  ViewField field;
  for (const char* nr : {"1", "2", "3", "4", "5", "6"}) field.Car(QString::fromLatin1(nr), "GTD");
  field.Car("7", "GTP");
  for (int32_t i = 0; i < 6; ++i) field[i].ClassRank = i + 1;
  field[6].ClassRank = 1;
  field[6].Rank = 7;
  field.Track({"1", "2", "3", "4", "5", "6", "7"});
  ScoreboardTable table(CurrentSession(), 1);
  ScoreboardOptions options;
  options.ShowAllCars = false;  // nobody selected
  table.Build(options, false);
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_TRUE(options.ShowAllCars);

  // Exclude Other Classes with the team car in GTD, from TopRow 3: class positions 3 to 6.
  field.TeamCar("2");
  options.ExcludeOtherClasses = true;
  options.TopRow = 3;
  table.Build(options, true);
  CellTable grid = Grid({"P", "Nr", "POS", "CLASS"});
  table.FillGrids(options, grid, nullptr, -1);
  EXPECT_EQ(Column(grid, "Nr").mid(0, 5), (QStringList{"  3", "  4", "  5", "  6", ""}));
  EXPECT_EQ(Column(grid, "P").mid(0, 4), (QStringList{"3", "4", "5", "6"}));
  EXPECT_EQ(Column(grid, "POS").mid(0, 4), (QStringList{"3", "4", "5", "6"}));

  // A hidden class is left out of the build.
  options.ExcludeOtherClasses = false;
  options.TopRow = 0;
  options.ClassHidden = [](const QString& name) { return name == u"GTD"; };
  table.Build(options, true);
  EXPECT_EQ(table.RecordCount(), 1);
}

TEST(ScoreboardTable, SortingByTitlesTurnsDescendingAndKeepsThePreviousSortAsSecondKey) {
  ViewField field;
  const int32_t a = field.Car("7"), b = field.Car("12"), c = field.Car("31");
  field[a].Laps = 10;
  field[b].Laps = 12;
  field[c].Laps = 10;
  field.Track({"7", "12", "31"});
  ScoreboardTable table(CurrentSession(), 2);
  ScoreboardOptions options;
  options.AutoDisplayMode = false;
  table.Build(options, false);
  CellTable grid = Grid({"Nr", "Laps"});
  table.SortBy(QStringLiteral("Laps"));
  table.FillGrids(options, grid, nullptr, -1);
  EXPECT_EQ(Column(grid, "Nr").mid(0, 3), (QStringList{"  7", " 31", " 12"}));
  table.SortBy(QStringLiteral("POS"));
  EXPECT_EQ(table.SortField(), u"P");
  EXPECT_EQ(table.PreviousSortField(), u"Laps");
  table.SortBy(QStringLiteral("P"));
  EXPECT_EQ(table.SortField(), u"P DESC");
  table.FillGrids(options, grid, nullptr, -1);
  EXPECT_EQ(Column(grid, "Nr").mid(0, 3), (QStringList{" 31", " 12", "  7"}));
  table.SortBy(QStringLiteral("P"));
  EXPECT_EQ(table.SortField(), u"P");
  EXPECT_EQ(table.PreviousSortField(), u"Laps");
}

// A record is written again only when a field a read asks for changed: what any layout or sort shows
// next equals a table built now, however long a field waited unshown (TimeScale 3, a car gaining and
// one dropping back, a field shown only after it changed, a sort by a field never shown).
TEST(ScoreboardTable, FieldsWaitingUnshownEqualAFreshTableOnceAskedFor) {
  ViewField field("R", 3);
  // Times as plain seconds.
  CurrentSettings().MainOptions.ShowMinutes = false;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  field.ShareSession();
  const int32_t a = field.Car("7", "GTP"), b = field.Car("12", "GTD"), c = field.Car("31", "GTD");
  field[a].LapTime = 3 * 101500;
  field[b].LapTime = 3 * 99800;
  field[c].LapTime = 3 * 100200;
  field.Track({"7", "12", "31"});
  const QStringList shown = {"P", "Nr", "Laps"};
  const QStringList more = {"P", "Nr", "Pits", "LapTime", "CLASS"};
  ScoreboardTable table(CurrentSession(), 3);
  ScoreboardOptions options;
  options.AutoDisplayMode = false;
  int32_t tag = 10;
  // The texts of a grid with these titles, by the table followed or by one built now.
  const auto texts = [&](ScoreboardTable& t, const QStringList& titles) {
    CellTable grid = Grid(titles);
    t.FillGrids(options, grid, nullptr, -1);
    QStringList all;
    for (const QString& title : titles) all << Column(grid, title);
    return all;
  };
  const auto fresh = [&](const QStringList& titles, const QString& sort) {
    ScoreboardTable now(CurrentSession(), ++tag);
    now.Build(options, false);
    if (!sort.isEmpty()) now.SortBy(sort);
    return texts(now, titles);
  };
  table.Build(options, false);
  EXPECT_EQ(texts(table, shown), fresh(shown, {}));

  // Unshown fields change: 12 stops twice, 31 sets a slower lap; 31 gains a place and 7 drops back.
  field[b].PitStops = 2;
  field[c].LapTime = 3 * 103900;
  field[a].Rank = 2;
  field[c].Rank = 1;
  field.ShareSession();
  table.Build(options, false);
  EXPECT_EQ(texts(table, shown), fresh(shown, {}));
  EXPECT_EQ(texts(table, shown).mid(0, 3), (QStringList{"2", "2", "1"})) << "7 second, 31 first";
  // Another build with the same layout, then the stops and lap times shown.
  field[b].PitStops = 3;
  field.ShareSession();
  table.Build(options, false);
  EXPECT_EQ(texts(table, shown), fresh(shown, {}));
  table.Build(options, false);
  EXPECT_EQ(texts(table, more), fresh(more, {}));
  EXPECT_EQ(texts(table, more).mid(8, 7), (QStringList{"0", "3", "0", "", "101.500", "99.800", "103.900"}));

  // Back to the narrow layout; a lap time changes unshown, then the board is sorted by it.
  table.Build(options, false);
  EXPECT_EQ(texts(table, shown), fresh(shown, {}));
  field[a].LapTime = 3 * 98700;
  field.ShareSession();
  table.Build(options, false);
  EXPECT_EQ(texts(table, shown), fresh(shown, {}));
  table.SortBy(QStringLiteral("LapTime"));
  EXPECT_EQ(texts(table, shown), fresh(shown, QStringLiteral("LapTime")));
  EXPECT_EQ(texts(table, shown).mid(4, 3), (QStringList{"  7", " 12", " 31"}));
}

TEST(ScoreboardTable, TwoGridKnockoutQualifyingShowsSevenRowsPerGrid) {
  ViewField field("Q");
  CurrentSession().LiveSessionInfo.Series = QStringLiteral("INDY");
  CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("IQ01");
  field.ShareSession();
  QStringList order;
  for (int i = 1; i <= 15; ++i) {
    field.Car(QString::number(i));
    order << QString::number(i);
  }
  field.Track(order);
  ScoreboardTable table(CurrentSession(), 0);
  ScoreboardOptions options;
  table.Build(options, false);
  CellTable left = Grid({"P", "Nr"}), right = Grid({"P", "Nr"});
  table.FillGrids(options, left, &right, 7);
  ASSERT_EQ(left.RowCount(), 8);
  EXPECT_EQ(Column(left, "P"), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(Column(right, "P"), (QStringList{"8", "9", "10", "11", "12", "13", "14"}));
}

TEST(ScoreboardTable, OvalQualifyingComparesRuns) {
  ViewField field("Q", 10);
  CurrentSession().TrackData.IsOval = true;
  CurrentSession().TrackData.TrackLength = 2.5;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  field.ShareSession();
  const int32_t a = field.Car("3"), b = field.Car("4"), c = field.Car("5");
  field[a].QLaps = field[b].QLaps = 2;
  field[a].BestRunTime = 900000;  // 90 s of run at scale 10
  field[b].BestRunTime = 905000;
  field[a].QualifyingPosition = 1;
  field[b].QualifyingPosition = 2;
  field[c].AverageLapTime = 44000;
  field.Track({"3", "4", "5"});
  CurrentSession().BestLapOrder = CurrentSession().DisplayOrder;
  ScoreboardTable table(CurrentSession(), 0);
  ScoreboardOptions options;
  table.Build(options, false);
  CellTable grid = Grid({"Nr", "Diff", "Gap", "Gap SPD", "Diff SPD", "Average"});
  table.FillGrids(options, grid, nullptr, -1);
  EXPECT_EQ(Column(grid, "Diff").mid(0, 3), (QStringList{"", "0.500", "---"}));  // "0.000" shows empty
  EXPECT_EQ(Column(grid, "Gap").mid(0, 3), (QStringList{"", "0.500", ""}));
  EXPECT_EQ(Column(grid, "Gap SPD")[2], u"");
  EXPECT_EQ(Column(grid, "Diff SPD")[2], u"");
  EXPECT_EQ(Column(grid, "Diff SPD")[1], u"1.105");                     // 200 - 198.895 mph
  EXPECT_EQ(CurrentSession().DisplayCompetitors[c].AverageLapTime, 0);  // no run: no average
  EXPECT_EQ(Column(grid, "Average")[2], u"");
}

TEST(ScoreboardLayouts, ColumnFilesByShortenedSessionCodeAndStoredTitles) {
  QTemporaryDir dir;
  const QString folder = dir.path() + u'/';
  EXPECT_EQ(ScoreboardFieldsFile(folder, QStringLiteral("AB03")), folder + QStringLiteral(".fields"));
  ASSERT_TRUE(WriteFieldsFile(folder + QStringLiteral("AB.fields"), {"P", "Nr", "Name"}));
  EXPECT_EQ(ScoreboardFieldsFile(folder, QStringLiteral("AB03")), folder + QStringLiteral("AB.fields"));
  EXPECT_EQ(ScoreboardFieldsFile(folder, QStringLiteral("AB")), folder + QStringLiteral("AB.fields"));
  EXPECT_EQ(ScoreboardFieldsFile(folder, QStringLiteral("X1")), folder + QStringLiteral(".fields"));
  EXPECT_EQ(ReadFieldsFile(folder + QStringLiteral("AB.fields")), (QStringList{"P", "Nr", "Name"}));

  IniFile ini(folder + QStringLiteral("t.ini"));
  ini.WriteInteger("SessionResults", "ColCount", 4);
  ini.WriteString("SessionResults", "ColumnTitle_0", "P");
  ini.WriteString("SessionResults", "ColumnTitle_1", "");
  ini.WriteString("SessionResults", "ColumnTitle_2", "LastTime");
  ini.WriteString("SessionResults", "ColumnTitle_3", "TOD");
  // No numbered section: the results grid's columns, the empty title dropped.
  EXPECT_EQ(StoredColumnTitles(ini, "TimingWindow_0", ManualLayoutTitles(0, false)),
            (QStringList{"P", "LapTime", "ElapsedTime"}));
  ini.WriteInteger("TimingWindow_0", "ColCount", 1);
  ini.WriteString("TimingWindow_0", "ColumnTitle_0", "Nr");
  EXPECT_EQ(StoredColumnTitles(ini, "TimingWindow_0", {}), QStringList{"Nr"});
  EXPECT_EQ(ManualLayoutTitles(0, true).size(), 19);
  EXPECT_EQ(ManualLayoutTitles(0, true)[5], u"Delta %");
  EXPECT_EQ(ManualLayoutTitles(3, false).size(), 15);

  TSessionInfo race;
  race.RunType = QStringLiteral("R");
  EXPECT_EQ(BuiltInLayout(race, false).last(2), (QStringList{"Tire", "Status"}));
  TSessionInfo q;
  q.RunType = QStringLiteral("Q");
  EXPECT_EQ(BuiltInLayout(q, true).mid(7, 2), (QStringList{"QL1", "QL2"}));
  EXPECT_EQ(ShownTitle("QRank", false), u"P");
  EXPECT_EQ(ShownTitle("QTotal", true), u"Avg. SPD");
}

TEST(ScoreboardPanel, RaceCaptionsLapsToGoFlagsAndTotals) {
  struct Case {
    const char* timeToGo;
    int32_t laps;
    const char* shown;
    const char* caption;
  };
  const Case cases[] = {{"0", 12, "12", "Laps To Go"},
                        {"0:15:00", 12, "12/0:15:00", "Laps/Time To Go"},
                        {"0:15:00", 90000, "0:15:00", "Time To Go"}};
  for (const Case& c : cases) {
    TSessionInfo s;
    s.RunType = QStringLiteral("R");
    s.TimeToGoText = QString::fromLatin1(c.timeToGo);
    s.LapsToGo = c.laps;
    s.TotalLaps = 80;
    TSessionInfo display = s;
    const SessionPanelTexts p = SessionPanel(display, s, false);
    EXPECT_EQ(p.TimeToGo, QString::fromLatin1(c.shown));
    EXPECT_EQ(p.TimeToGoCaption, QString::fromLatin1(c.caption));
    EXPECT_TRUE(p.TotalLapsShown);
    EXPECT_EQ(p.TotalLaps, u"80");
    EXPECT_EQ(p.Flag, FlagPicture::Unflagged);
    EXPECT_EQ(display.FlagStatus, u"U");
  }
  // Green runs on between feed updates; practice hides Total Laps; checkered and "K".
  TSessionInfo practice;
  practice.RunType = QStringLiteral("P");
  practice.FlagStatus = QStringLiteral("G");
  practice.GreenTime = 100;
  practice.ElapsedTime = 700;
  practice.FlagStartTime = 600;
  SessionPanelTexts p = SessionPanel(practice, practice, false);
  EXPECT_EQ(p.Flag, FlagPicture::Green);
  EXPECT_EQ(p.GreenTime, u"3:19");
  EXPECT_FALSE(p.TotalLapsShown);
  practice.FlagStatus = QStringLiteral("CHECKERED");
  EXPECT_EQ(SessionPanel(practice, practice, false).Flag, FlagPicture::Checkered);
  // The chequered flag shown by its letter draws the chequered flag too.
  practice.FlagStatus = QStringLiteral("K");
  EXPECT_EQ(SessionPanel(practice, practice, false).Flag, FlagPicture::Checkered);
  // Red time: none before a red flag; its total after one, running on under it.
  EXPECT_EQ(SessionPanel(practice, practice, false).RedTime, u"");
  practice.RedTime = 198;
  EXPECT_EQ(SessionPanel(practice, practice, false).RedTime, u"3:18");
  practice.FlagStatus = QStringLiteral("Red");
  EXPECT_EQ(SessionPanel(practice, practice, false).Flag, FlagPicture::Red);
  EXPECT_EQ(SessionPanel(practice, practice, false).RedTime, u"4:58") << "198 s and 100 s of this red flag";
  practice.RunType = QStringLiteral("Q");
  p = SessionPanel(practice, practice, true);
  EXPECT_EQ(p.GreenTime, u"");
  EXPECT_EQ(p.GreenCaption, u"");
}

// The board's green laps are the session's own leader laps: a new run counts from nothing, and after
// a splice of two evenings the evening before's standings do not count, nor the leader's lap that
// ended before today's feed began (lap 218 at 7:55:30.914, today's first record at 7:55:56): only
// lap 219 ran under a green seen.
TEST(ScoreboardPanel, GreenLapsAreThoseOfTheSessionShown) {
  QStringList twoEvenings = rmontest::TwoEveningFeed();
  twoEvenings.insert(twoEvenings.size() - 1,
                     QStringLiteral("$F,9999,\"00:01:00\",\"15:59:00\",\"07:59:00\",\"Yellow\""));
  struct Case {
    const char* name;
    QStringList feed;
    const char* green;
  };
  const Case feeds[] = {{"two races in one feed", rmontest::TwoRacesInOneFeed(), "2/"},
                        {"two evenings", twoEvenings, "1/"}};
  for (const auto& [name, feed, laps] : feeds) {
    rmontest::DecoderFixture f;
    InputDrain drain(f.decoder);
    ReplayRawLog(feed.join(QStringLiteral("\r\n")).toLatin1() + "\r\n", f.decoder, drain);
    TSessionInfo shown = CurrentSession().LiveSessionInfo;
    const QString green = SessionPanel(shown, CurrentSession().LiveSessionInfo, false).GreenTime;
    EXPECT_TRUE(green.startsWith(QLatin1String(laps))) << name << ": " << green.toStdString();
    // Reset Lap Counts counts the laps again from the leader's lists: the same laps.
    TSessionInfo recounted;
    RecountFlagLaps(CurrentSession(), recounted);
    EXPECT_EQ(recounted.GreenLaps, CurrentSession().LiveSessionInfo.GreenLaps) << name;
  }
}

TEST(ScoreboardPanel, ATimedRaceAfterTheFlagShowsNoLapPlaceholders) {
  // A race run to time: the feed gives no total laps and the "no lap limit" laps to go.
  struct Case {
    int32_t totalLaps;
    int32_t lapsToGo;
    const char* timeToGo;
    const char* total;
  };
  const Case cases[] = {{0, 99999, "", ""}, {59, 0, "0", "59"}, {59, 3, "3", "59"}};
  for (const Case& c : cases) {
    TSessionInfo s;
    s.RunType = QStringLiteral("R");
    s.FlagStatus = QStringLiteral("C");
    s.TimeToGoText = QStringLiteral("0");
    s.TotalLaps = c.totalLaps;
    s.LapsToGo = c.lapsToGo;
    TSessionInfo display = s;
    const SessionPanelTexts p = SessionPanel(display, s, false);
    EXPECT_EQ(p.TimeToGo, QString::fromLatin1(c.timeToGo)) << c.totalLaps;
    EXPECT_EQ(p.TotalLaps, QString::fromLatin1(c.total)) << c.totalLaps;
  }
}

TEST(ScoreboardStyle, RowColoursMarkersAndColumnRules) {
  ViewField field("R", 10);
  const int32_t seven = field.Car("7"), twelve = field.Car("12"), three = field.Car("3");
  field.Track({"7", "12", "3"});
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7,12");
  CurrentSettings().TeamCarColor = 0x0080FF;
  CurrentSettings().HighlightColor = 0xFFCC00;
  CurrentSettings().DefaultCarColor = clWhite;
  for (int32_t car : {seven, twelve, three}) field[car].CarColor = clWhite;
  ScoreboardStyleInput in;
  in.ShadeRows = false;
  EXPECT_EQ(ScoreboardDataCell(CurrentSession(), in, "Name", "A", 1, &field[seven]).Brush,
            CurrentSettings().TeamCarColor);
  EXPECT_EQ(ScoreboardDataCell(CurrentSession(), in, "Name", "B", 2, &field[twelve]).Brush,
            CurrentSettings().HighlightColor);
  field[seven].CarColor = 0x112233;  // its own colour wins
  field[seven].PenColor = clWhite;
  const ScoreboardCellLook own = ScoreboardDataCell(CurrentSession(), in, "Name", "A", 1, &field[seven]);
  EXPECT_EQ(own.Brush, 0x112233);
  EXPECT_EQ(own.Font, clWhite);
  in.HasNrColumn = false;
  EXPECT_FALSE(ScoreboardDataCell(CurrentSession(), in, "Name", "A", 1, &field[seven]).Painted);
  in.HasNrColumn = true;
  EXPECT_EQ(ScoreboardDataCell(CurrentSession(), in, "Tire", "W", 3, &field[three]).Brush, clBlue);
  EXPECT_EQ(ScoreboardDataCell(CurrentSession(), in, "Tire", "W", 3, &field[three]).Font, clWhite);
  EXPECT_EQ(ScoreboardDataCell(CurrentSession(), in, "LD", "2", 3, &field[three]).Brush, clYellow);
  EXPECT_EQ(ScoreboardDataCell(CurrentSession(), in, "LD", "0", 3, &field[three]).Brush, clWhite);

  // A race: the leader crossed at 600 s; car 3 last crossed at 400 s with 100 s laps (scale 10).
  field[seven].ElapsedTime = 6000000;
  field[three].LapTime = 1000000;
  field[three].TrackStatus = QStringLiteral("Y");
  struct Case {
    int64_t crossed;  // ms x scale
    double now;       // session seconds
    ScoreboardMarker marker;
  };
  const Case cases[] = {{6000000, 610, ScoreboardMarker::FlagDot},  // on the leader's lap
                        {4000000, 540, ScoreboardMarker::None},     // 1.4 laps ago
                        {4000000, 560, ScoreboardMarker::SilverSquare},
                        {4000000, 610, ScoreboardMarker::BlackSquare}};
  for (const Case& c : cases) {
    field[three].ElapsedTime = c.crossed;
    CurrentSession().DisplaySessionInfo.ElapsedTime = c.now;
    const ScoreboardCellLook look = ScoreboardDataCell(CurrentSession(), in, "P", "3", 3, &field[three]);
    EXPECT_EQ(look.Marker, c.marker) << c.crossed << " " << c.now;
  }
  field[three].ElapsedTime = 6000000;
  EXPECT_EQ(ScoreboardDataCell(CurrentSession(), in, "P", "3", 3, &field[three]).MarkerColour, clYellow);
  const ScoreboardCellLook gained = ScoreboardDataCell(CurrentSession(), in, "P", "*3", 3, &field[three]);
  EXPECT_EQ(gained.Marker, ScoreboardMarker::GainArrow);
  EXPECT_EQ(gained.Text, u"3");

  // Practice: the dot only within the hold time after the crossing.
  CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("P");
  CurrentSettings().HoldTime = 50000;  // 5 s at scale 10
  field[three].ElapsedTime = 6000000;
  CurrentSession().DisplaySessionInfo.ElapsedTime = 603;
  EXPECT_EQ(ScoreboardDataCell(CurrentSession(), in, "POS", "3", 3, &field[three]).Marker, ScoreboardMarker::FlagDot);
  CurrentSession().DisplaySessionInfo.ElapsedTime = 606;
  EXPECT_EQ(ScoreboardDataCell(CurrentSession(), in, "POS", "3", 3, &field[three]).Marker, ScoreboardMarker::None);
  field[three].Status = QStringLiteral("IN PIT");
  EXPECT_TRUE(ScoreboardDataCell(CurrentSession(), in, "POS", "3", 3, &field[three]).InPit);

  int mark = 0;
  EXPECT_EQ(ScoreboardTitleCell("OR", "P", false, &mark).Text, u"P");
  EXPECT_EQ(mark, 0);
  ScoreboardTitleCell("POS", "P DESC", false, &mark);
  EXPECT_EQ(mark, -1);
}

TEST(ScoreboardTable, RaceColumnsOfTwoClassesAtTimeScaleThree) {
  // GTD's leader runs second overall; times are ms x 3.
  ViewField field("R", 3);
  // Times as plain seconds.
  CurrentSettings().MainOptions.ShowMinutes = false;
  CurrentSession().LiveSessionInfo.ElapsedTime = 1800;
  field.ShareSession();
  CurrentSession().TrackData.TrackLength = 2.5;
  CurrentSettings().PointsTable.SetLength(6);
  const int32_t positionPoints[] = {0, 50, 40, 32, 26, 22};
  for (int32_t p = 0; p < 6; ++p) CurrentSettings().PointsTable[p] = positionPoints[p];
  const auto scaled = [](double seconds) { return static_cast<int32_t>(std::llround(seconds * 3000)); };
  struct Entry {
    const char* nr;
    const char* cls;
    int32_t rank, classRank, start, lastPitLap, points, led, trackPosition;
    double stintStart, gapOnTrack, lapTime, crossed;
    std::vector<double> stops;
    const char *behindPrev, *behindLeader, *classBehindLeader, *classBehindPrev;
  };
  // Added out of running order, on track as 10 30 20 40 50.
  const Entry cars[] = {
      {"40",
       "GTD",
       4,
       2,
       6,
       12,
       0,
       0,
       4,
       437,
       4.1,
       96.0,
       1797.125,
       {33.0, 31.5, 30.75},
       "3.125",
       "10.125",
       "5.875",
       "5.875"},
      {"10", "GTP", 1, 1, 4, 22, 12, 20, 1, 1512.4, 1.5, 95.25, 1795.5, {35.5, 28.25}, "", "", "", ""},
      {"50", "GTD", 5, 3, 5, 20, 18, 0, 5, 1195.75, 0.4, 99.875, 1793.0, {29.5}, "2.500", "12.625", "8.375", "2.500"},
      {"30", "GTP", 3, 2, 1, 30, 5, 0, 2, 1791, 2.2, 101.125, 1790.0, {}, "2.750", "7.000", "7.000", "7.000"},
      {"20", "GTD", 2, 1, 7, 25, 30, 10, 3, 1650, 0.9, 97.5, 1799.75, {41.125}, "4.250", "4.250", "", ""},
  };
  for (const Entry& in : cars) {
    TCompetitorInfo& c = field[field.Car(QString::fromLatin1(in.nr), QString::fromLatin1(in.cls))];
    c.Rank = in.rank;
    c.ClassRank = in.classRank;
    c.StartPosition = in.start;
    c.Laps = 30;
    c.LastPitLap = in.lastPitLap;
    c.Points = in.points;
    c.LapsLed = in.led;
    c.TrackPosition = in.trackPosition;
    c.StintStartTime = scaled(in.stintStart);
    c.GapOnTrack = scaled(in.gapOnTrack);
    c.LapTime = scaled(in.lapTime);
    c.ElapsedTime = scaled(in.crossed);
    c.PitStops = static_cast<int64_t>(in.stops.size());
    for (double stop : in.stops) {
      TSectionTimes pit;
      pit.SectionTime = scaled(stop);
      c.PitStopTimes.Append(pit);
    }
    c.BehindPrev = QString::fromLatin1(in.behindPrev);
    c.BehindLeader = QString::fromLatin1(in.behindLeader);
    c.ClassBehindLeader = QString::fromLatin1(in.classBehindLeader);
    c.ClassBehindPrev = QString::fromLatin1(in.classBehindPrev);
  }
  field.Track({"10", "30", "20", "40", "50"});
  CurrentSession().DisplayOrder.SetLength(1);
  for (const char* nr : {"10", "20", "30", "40", "50"})
    CurrentSession().DisplayOrder.Append(TScoreboard{field.Index(QString::fromLatin1(nr)), 30});
  CurrentSession().RankOrder = CurrentSession().DisplayOrder;

  ScoreboardTable table(CurrentSession(), 0);
  ScoreboardOptions options;
  table.Build(options, false);
  EXPECT_EQ(table.LastCrossingCar, QStringLiteral("20"));
  struct Shown {
    const char* title;
    const char* shown;  // rows by position: 10 20 30 40 50
  };
  const Shown columns[] = {
      {"Nr", " 10  20  30  40  50"},
      {"P", "1 2 3 4 5"},
      {"POS", "1 2 3 4 5"},
      {"PIC", "1 1 2 2 3"},
      {"CLASS", "GTP GTD GTP GTD GTD"},
      {"St", "4 7 1 6 5"},
      {"Imp", "3 5 -2 2 0"},      // start - overall position
      {"PTS", "62 70 37 26 40"},  // own points + the table's points of the overall position
      {"Led", "20 10 0 0 0"},
      {"Pits", "2 1 0 3 1"},
      {"LPit", "22 25 30 12 20"},
      {"LSP", "8 5 0 18 10"},
      {"OutingLaps", "8 5 0 18 10"},
      {"MSP", "20000 12500 0 45000 25000"},  // 2.5 mi x laps since the stop, in thousandths
      {"STINT", "4:48 2:30 9 22:43 10:04"},  // 1800 s - the stint's start
      {"ThisPit", "28.250 41.125 _ 30.750 29.500"},
      {"LastPit", "35.500 _ _ 31.500 _"},
      {"LapTime", "95.250 97.500 101.125 96.000 99.875"},
      {"ElapsedTime", "29:55.500 29:59.750 29:50.000 29:57.125 29:53.000"},
      {"GapOnTrack", "1.500 0.900 2.200 4.100 0.400"},
      {"GapToNext", "2.200 4.100 0.900 0.400 1.500"},  // the car behind on track; the last one's is the first car's
      {"P+", "1 3 2 4 5"},
      {"Gap", "_ 4.250 2.750 3.125 2.500"},
      {"Diff", "_ 4.250 7.000 10.125 12.625"},
      {"CLSDiff", "_ _ 7.000 5.875 8.375"},
      {"CLSGap", "_ _ 7.000 5.875 2.500"},
  };
  QStringList titles;
  for (const Shown& column : columns) titles << QString::fromLatin1(column.title);
  CellTable grid = Grid(titles);
  table.FillGrids(options, grid, nullptr, -1);
  for (const Shown& column : columns)
    EXPECT_EQ(testsupport::ColumnText(grid, QString::fromLatin1(column.title), 5), QString::fromLatin1(column.shown))
        << column.title;

  // In km: 2.5 mi are 4.02336 km.
  CurrentSession().LiveSessionInfo.Metric = true;
  field.ShareSession();
  table.Build(options, false);
  table.FillGrids(options, grid, nullptr, -1);
  EXPECT_EQ(testsupport::ColumnText(grid, QStringLiteral("MSP"), 5), QStringLiteral("32187 20117 0 72420 40234"));

  // Only the team car's class, numbered by class position; points stay those of the overall position.
  CurrentSession().LiveSessionInfo.Metric = false;
  field.ShareSession();
  field.TeamCar(QStringLiteral("40"));
  options.ExcludeOtherClasses = true;
  table.Build(options, true);
  table.FillGrids(options, grid, nullptr, -1);
  EXPECT_EQ(testsupport::ColumnText(grid, QStringLiteral("Nr"), 3), QStringLiteral(" 20  40  50"));
  EXPECT_EQ(testsupport::ColumnText(grid, QStringLiteral("P"), 3), QStringLiteral("1 2 3"));
  EXPECT_EQ(testsupport::ColumnText(grid, QStringLiteral("PIC"), 3), QStringLiteral("1 2 3"));
  EXPECT_EQ(testsupport::ColumnText(grid, QStringLiteral("PTS"), 3), QStringLiteral("70 26 40"));
  EXPECT_EQ(testsupport::ColumnText(grid, QStringLiteral("Imp"), 3), QStringLiteral("5 2 0"));
}

// The tow columns read the lap list of the car: a board's build reads it without writing it, so the
// lap lists' follower is not told of laps that never changed, and no storage is made for laps
// never stored.
TEST(ScoreboardTable, ABuildReadsTheLapListsWithoutMarkingTheirLapsWritten) {
  ViewField field("R", 3);
  const int32_t car = field.Car(QStringLiteral("8"), QStringLiteral("GTP"));
  field.Car(QStringLiteral("9"), QStringLiteral("GTD"));
  field.Track({"8", "9"});
  TCompetitorInfo& c = field[car];
  c.Laps = 40;
  c.FastLap = 5;
  c.LapTimes.SetLength(40);
  c.LapTimes[4].MinimumGap = 3 * 400;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  const int32_t stored = c.LapTimes.StoredCount();
  c.LapTimes.TakeWritten();
  ScoreboardTable table(CurrentSession(), 0);
  ScoreboardOptions options;
  table.Build(options, false);
  CellTable grid = Grid({"Nr", "TowFL", "TowLL"});
  table.FillGrids(options, grid, nullptr, -1);
  EXPECT_EQ(Column(grid, "TowFL").first(), u"0.400");
  EXPECT_EQ(Column(grid, "TowLL").first(), u"");
  const auto [low, high] = c.LapTimes.TakeWritten();
  EXPECT_GT(low, high) << "laps " << low << " to " << high << " marked written";
  EXPECT_EQ(c.LapTimes.StoredCount(), stored);
}
