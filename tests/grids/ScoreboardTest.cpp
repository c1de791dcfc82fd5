#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <stdexcept>

#include "model/GridSettings.h"
#include "ResultsFixture.h"

using testsupport::ResultsFixture;

namespace {
QStringList Numbers(const CellTable& table) {
  QStringList numbers;
  const int nr = table.ColumnByTitle(QStringLiteral("Nr"));
  for (int row = 1; row < table.RowCount(); ++row) numbers << table.Cell(nr, row);
  return numbers;
}
}  // namespace

TEST(Scoreboard, RowsLeftOverAndSkippedNumbers) {
  ResultsFixture f(QStringLiteral("R"), {"P", "Nr", "Laps"});
  for (const char* number : {"1", "2", "3"}) f.field.Add(QString::fromUtf8(number), 5, 100000);
  f.RankInOrder();
  f.table.SetRowCount(9);
  f.table.SetCell(1, 7, QStringLiteral("stale"));
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.table.RowCount(), 5);
  EXPECT_EQ(Numbers(f.table), QStringList({"1", "2", "3", ""}));

  // SC1 and E2 take no row; PPS and P1 take a row that stays empty.
  ResultsFixture g(QStringLiteral("R"), {"P", "Nr"});
  for (const char* number : {"5", "SC1", "PPS", "E2", "P1", "9"}) g.field.Add(QString::fromUtf8(number), 5, 100000);
  g.RankInOrder();
  g.grid.UpdateScoreboard();
  EXPECT_EQ(Numbers(g.table), QStringList({"5", "", "", "9"}));
}

// The feed writes the order one record at a time: between car 4's record (now third) and car 3's,
// car 4 stands in two entries and car 3 in none. Every car keeps a row, by the place its own record
// gave it; a car the order no longer holds keeps its row after the others, and a field that shrinks
// leaves no stale row.
TEST(Scoreboard, EveryCarKeepsItsRowBetweenTwoRecords) {
  ResultsFixture f(QStringLiteral("R"), {"P", "Nr", "Laps"});
  QList<int> cars;
  for (const char* number : {"1", "2", "3", "4", "5"}) cars << f.field.Add(QString::fromUtf8(number), 5, 100000);
  f.RankInOrder();
  f.grid.UpdateScoreboard();
  EXPECT_EQ(Numbers(f.table), QStringList({"1", "2", "3", "4", "5"}));

  CurrentSession().RankOrder[3].CompetitorIndex = cars[3];
  CurrentSession().LiveCompetitors[cars[3]].Rank = 3;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder = CurrentSession().RankOrder;
  f.grid.UpdateScoreboard();
  EXPECT_EQ(Numbers(f.table), QStringList({"1", "2", "4", "3", "5"}));
  EXPECT_EQ(f.Cell(QStringLiteral("Laps"), 4), QStringLiteral("5"));

  // Car 3's record follows: the order is whole again.
  CurrentSession().RankOrder[4].CompetitorIndex = cars[2];
  CurrentSession().LiveCompetitors[cars[2]].Rank = 4;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder = CurrentSession().RankOrder;
  f.grid.UpdateScoreboard();
  EXPECT_EQ(Numbers(f.table), QStringList({"1", "2", "4", "3", "5"}));

  // The order shrinks by one, the car stays in the session: it keeps its row, with its laps.
  CurrentSession().RankOrder.SetLength(5);
  CurrentSession().LiveCompetitors[cars[4]].Rank = 0;
  CurrentSession().LiveCompetitors[cars[4]].Laps = 4;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder = CurrentSession().RankOrder;
  f.grid.UpdateScoreboard();
  EXPECT_EQ(Numbers(f.table).mid(0, 5), QStringList({"1", "2", "4", "3", "5"}));
  EXPECT_EQ(f.Cell(QStringLiteral("Laps"), 5), QStringLiteral("4"));

  // The field shrinks by one: four rows, no stale fifth.
  CurrentSession().LiveCompetitors.Delete(cars[4]);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.grid.UpdateScoreboard();
  EXPECT_EQ(Numbers(f.table).mid(0, 4), QStringList({"1", "2", "4", "3"}));
  EXPECT_TRUE(Numbers(f.table).mid(4).join(QString()).isEmpty());
}

// A car no entry of the order holds (the standings never named it, or placed others at its place
// since) has its row after the ordered cars, in table order, with what the feed gave it; a pit-lane
// entry that no entry holds takes no row. Whether the order is whole or broken between two records.
TEST(Scoreboard, CarsTheOrderDoesNotHoldFollowIt) {
  for (const bool broken : {false, true}) {
    ResultsFixture f(QStringLiteral("Q"), {"Nr", "CLASS", "Laps"});
    QList<int> cars;
    for (const char* number : {"12", "3", "45"}) cars << f.field.Add(QString::fromUtf8(number), 6, 100000);
    f.field.SetClass(cars[0], 0, QStringLiteral("GT"));
    f.RankInOrder();
    // Car 70 was placed second once, car 7 never; neither came with an entry.
    const int seventy = f.field.Add(QStringLiteral("70"), 2, 50000);
    const int seven = f.field.Add(QStringLiteral("7"));
    const int pits = f.field.Add(QStringLiteral("PPS"));
    f.field[seventy].Rank = 2;
    f.field[seven].Rank = 0;
    f.field[pits].Rank = 0;
    for (const int c : {seventy, seven}) f.field[c].FirstName.clear(), f.field[c].LastName.clear();
    if (broken) CurrentSession().RankOrder[3].CompetitorIndex = cars[1];  // "3" in two entries, "45" in none
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CurrentSession().DisplayOrder = CurrentSession().RankOrder;
    f.grid.UpdateScoreboard();
    const QStringList want =
        broken ? QStringList({"12", "3", "70", "45", "7"}) : QStringList({"12", "3", "45", "70", "7"});
    EXPECT_EQ(Numbers(f.table).mid(0, 5), want) << broken;
    EXPECT_TRUE(Numbers(f.table).mid(5).join(QString()).isEmpty()) << broken;
    const int row70 = static_cast<int>(want.indexOf(QStringLiteral("70"))) + 1;
    EXPECT_EQ(f.Cell(QStringLiteral("Laps"), row70), QStringLiteral("2")) << broken;
    EXPECT_TRUE(f.Cell(QStringLiteral("CLASS"), row70).isEmpty()) << broken;
  }
}

TEST(Scoreboard, ClassFilterAndPitLine) {
  ResultsFixture f(QStringLiteral("R"), {"P", "Nr", "CLASS"});
  QList<int> cars;
  for (int i = 1; i <= 20; ++i) cars << f.field.Add(QString::number(i), 5, 100000);
  const int p1 = f.field.Add(QStringLiteral("P1"), 5, 100000);
  for (int i = 0; i < cars.size(); ++i)
    f.field.SetClass(cars[i], i % 2, i % 2 ? QStringLiteral("B") : QStringLiteral("A"));
  f.field.SetClass(p1, 0, QStringLiteral("A"));
  f.field[p1].Status = QStringLiteral("In Pit");
  f.RankInOrder();
  CurrentSession().PitLaneOrder.SetLength(4);
  CurrentSession().PitLaneOrder[1].CompetitorIndex = cars[6];
  CurrentSession().PitLaneOrder[2].CompetitorIndex = cars[11];
  CurrentSession().PitLaneOrder[3].CompetitorIndex = p1;
  f.grid.Options.UncheckedClasses = {QStringLiteral("B")};
  f.grid.UpdateScoreboard();
  const QStringList numbers = Numbers(f.table);
  EXPECT_EQ(numbers.mid(0, 3), QStringList({"1", "3", "5"}));
  EXPECT_EQ(f.table.Cell(2, 1), QStringLiteral("A"));
  EXPECT_EQ(f.grid.CarsInPit.Text, QStringLiteral("IN PIT: 7,12 [20 cars on track]"));
  CurrentSession().PitLaneOrder.SetLength(1);
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.grid.CarsInPit.Text, QStringLiteral("IN PIT:  [20 cars on track]"));
}

TEST(Scoreboard, IdleFeedTextsBlink) {
  ResultsFixture f(QStringLiteral("R"), {"Nr"});
  FeedConnection feed;
  feed.RemoteAbsentOrShown = false;
  feed.SocketExists = true;
  feed.SocketConnected = true;
  feed.IdleCount = 3;
  feed.Address = QStringLiteral("10.0.0.5");
  feed.Port = 50000;
  int64_t now = 11;
  f.grid.Connection = [&] { return feed; };
  f.grid.NowSeconds = [&] { return now; };
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.grid.AnnouncementsText.Text, QStringLiteral("NO DATA FEED (10.0.0.5:50000)"));
  EXPECT_EQ(f.grid.CarsInPit.Text, QStringLiteral("IN PIT:  [0 cars on track]"));
  EXPECT_EQ(f.grid.CarsInPit.Background, clYellow);
  now = 12;
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.grid.CarsInPit.Background, clRed);
  feed.SocketConnected = false;
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.grid.AnnouncementsText.Text, QStringLiteral("NOT CONNECTED"));
  EXPECT_EQ(f.grid.CarsInPit.Text, QStringLiteral("NOT CONNECTED"));
  feed.SocketConnected = true;
  feed.IdleCount = 0;
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.grid.AnnouncementsText.Text, QString());
}

TEST(Scoreboard, QRankPlusWritesOnlyItsLap) {
  ResultsFixture f(QStringLiteral("Q"), {"Nr", "Laps"});
  const int a = f.field.Add(QStringLiteral("4"), 3, 100000);
  const int b = f.field.Add(QStringLiteral("5"), 3, 100000);
  f.RankInOrder();
  f.field[a].QualifyingLaps.SetLength(2);
  f.field[a].QualifyingLaps[1].Rank = 3;
  f.table.SetRowCount(5);
  f.table.SetCell(0, 1, QStringLiteral("earlier"));
  f.grid.Options.SortByQRankPlus = true;
  f.grid.Options.QRankLap = 1;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.table.Cell(0, 3), QStringLiteral("4"));
  EXPECT_EQ(f.table.Cell(0, 1), QStringLiteral("earlier"));
  (void)b;
  f.grid.Options.QRankLap = -1;
  f.grid.UpdateScoreboard();
  EXPECT_FALSE(f.grid.Options.SortByQRankPlus);
}

TEST(Scoreboard, DefaultsSizesAndImprovements) {
  ResultsFixture f(QStringLiteral("R"));
  // Three decimals: the default width is that of "0:00.000".
  CurrentSettings().ResultsDigits = 3;
  CellTable status(4, 2);
  f.grid.StatusGrid = &status;
  int repaints = 0;
  f.grid.Repaint = [&] { ++repaints; };
  f.grid.RefreshResultsGrid(true);
  EXPECT_EQ(f.table.Row(0), DefaultResultColumns(QStringLiteral("R")));
  EXPECT_EQ(status.Cell(2, 0), QStringLiteral("Laps To Go"));
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("Q");
  f.grid.RefreshResultsGrid(false);
  EXPECT_EQ(status.Cell(2, 0), QStringLiteral("Laps To Go"));
  EXPECT_EQ(repaints, 2);

  const auto width = [](const QString& text) { return int(text.size()) * 10; };
  f.table.SetColWidth(5, 0);  // "Name" hidden
  f.grid.SizeResultColumns(false, width, 20);
  EXPECT_EQ(f.table.DefaultRowHeight(), 18);
  EXPECT_EQ(f.table.ColWidth(4), 35);  // "Nr": "XXX"
  EXPECT_EQ(f.table.ColWidth(5), 0);
  f.grid.SizeResultColumns(true, width, 20);
  EXPECT_EQ(f.table.ColWidth(5), 205);
  EXPECT_EQ(f.table.DefaultColWidth(), 85);

  f.SetTitles({"Nr", "Imp"});
  for (int i = 0; i < 3; ++i) f.field.Add(QString::number(i + 1), 5, 100000);
  f.RankInOrder();
  f.field[0].StartPosition = 3;
  f.field[2].StartPosition = 1;
  f.field[1].StartPosition = 2;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  f.grid.UpdateScoreboard();
  EXPECT_EQ(CurrentSettings().PositionsGained, (std::vector<int32_t>{-2, 0, 2}));
}

// Scoreboard windows follow in the same pass, with no other event let through in between.
TEST(Scoreboard, TimingWindowsWithoutEventPumping) {
  ResultsFixture f(QStringLiteral("R"), {"Nr"});
  bool timerRan = false;
  QTimer::singleShot(0, [&timerRan] { timerRan = true; });
  QStringList seen;
  f.grid.TimingWindows.push_back([&] { seen << (timerRan ? "late" : "first"); });
  f.grid.TimingWindows.push_back([&] {
    seen << (timerRan ? "late" : "second");
    throw std::runtime_error("window gone");
  });
  f.grid.UpdateScoreboard();
  EXPECT_EQ(seen, QStringList({"first", "second"}));
  EXPECT_EQ(f.caption, QStringLiteral("Error: Update TimingWindow"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(timerRan);
}

// Titles are matched once a pass: a renamed column, and a section that appears between passes,
// show their content on the next pass; TOP_ with "%" still counts each car's own laps.
TEST(Scoreboard, TitlesMatchedAfreshEachPass) {
  ResultsFixture f(QStringLiteral("P"), {"Nr", "Laps", "TOP_50%", "S9"});
  // Times as plain seconds.
  CurrentSettings().MainOptions.ShowMinutes = false;
  const int two = f.field.Add(QStringLiteral("1"), 2, 200000);
  const int four = f.field.Add(QStringLiteral("2"), 4, 400000);
  for (int car : {two, four}) {
    f.field[car].BestLaps.SetLength(4);
    for (int i = 0; i < 4; ++i) f.field[car].BestLaps[i].LapTime = 90000 + 1000 * i + 100 * car;
    f.field.Lap(car, 2).SectionTimes.SetLength(1);
    f.field.Lap(car, 2).SectionTimes[0].SectionTime = 30000;
  }
  f.RankInOrder();
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.table.Row(1), QStringList({"1", "2", "90.000", ""}));
  EXPECT_EQ(f.table.Row(2), QStringList({"2", "4", "90.600", ""}));  // the two fastest of four laps
  f.table.SetCell(1, 0, QStringLiteral("LAP_2"));
  CurrentSession().TrackData.Sections.SetLength(1);
  CurrentSession().TrackData.Sections[0].Name = QStringLiteral("S9");
  f.field.Lap(two, 2).LapTime = 91000;
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.table.Row(1), QStringList({"1", "91.000", "90.000", "30.000"}));
}

// Green laps come from the leader's lap chart; a pass reads it once for the whole field and
// counts what a single row counts.
TEST(Scoreboard, GreenLapsFromTheLapChart) {
  ResultsFixture f(QStringLiteral("R"), {"Nr", "GLSP", "LST"});
  const char* leader = "GGYYGGG";  // leader laps 0..6
  CurrentSession().LapPositionLists.SetLength(7);
  for (int L = 0; L < 7; ++L) {
    CurrentSession().LapPositionLists[L].SetLength(2);
    CurrentSession().LapPositionLists[L][1].TrackStatus = QString(QLatin1Char(leader[L]));
  }
  const int a = f.field.Add(QStringLiteral("1"), 6, 600000);
  const int b = f.field.Add(QStringLiteral("2"), 6, 601000);
  for (int car : {a, b})
    for (int lap = 0; lap <= 6; ++lap) f.field.Lap(car, lap).LeaderLap = lap;
  f.field[b].LastPitLap = 4;
  f.field[b].TCLLap = 4;
  f.RankInOrder();
  f.grid.UpdateScoreboard();
  EXPECT_EQ(f.table.Row(1), QStringList({"1", "3", "3"}));
  EXPECT_EQ(f.table.Row(2), QStringList({"2", "2", "2"}));
  f.grid.UpdateResultLine(f.field[b], 3);
  EXPECT_EQ(f.table.Row(3), f.table.Row(2));
}
