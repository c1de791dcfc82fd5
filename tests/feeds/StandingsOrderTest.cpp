// The order every screen shows is the timing system's standings: in a race the places of its $G
// records, elsewhere those of its $H records with the cars that have a best lap first. Each feed is
// replayed whole and read back as the summary lists it (order, laps, place), the order the results
// grid, the scoreboards and teskaro-headless walk.

#include <QTime>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonFeeds.h"
#include "feeds/RmonTestSupport.h"
#include "model/Ranking.h"
#include "platform/SqliteTable.h"

namespace {

using rmontest::TwoEveningFeed;

// "car:laps:place car:laps:place ..." in the order shown, each car's class place after a "/".
QString ShownOrder(const QStringList& lines) {
  rmontest::DecoderFixture f;
  CurrentSettings().DatabaseEnabled = false;
  InputDrain drain(f.decoder);
  ReplayRawLog(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n", f.decoder, drain);
  const QStringList rows = QString::fromLatin1(SessionSummaryCsv(CurrentSession())).split(QStringLiteral("\r\n"));
  QStringList shown;
  for (qsizetype i = 1; i < rows.size(); ++i) {
    const QStringList cells = rows[i].split(u',');
    if (cells.size() < 9) continue;
    const TCompetitorInfo& car = f.Car(cells[0]);
    shown << cells[0] + u':' + cells[2] + u':' + cells[8] + u'/' + QString::number(car.ClassRank);
  }
  return shown.join(u' ');
}

QStringList Entries(const QStringList& cars, const QStringList& classes) {
  QStringList lines;
  for (qsizetype i = 0; i < classes.size(); ++i)
    lines << QStringLiteral("$C,%1,\"%2\"").arg(i + 1).arg(classes[static_cast<int>(i)]);
  for (const QString& car : cars) {
    const QStringList parts = car.split(u'=');  // number=class
    lines << QStringLiteral("$A,\"%1\",\"%1\",0,\"First\",\"Driver%1\",\"\",%2").arg(parts[0], parts[1]);
    lines << QStringLiteral("$COMP,\"%1\",\"%1\",%2,\"First\",\"Driver%1\",\"\",\"Team %1\"").arg(parts[0], parts[1]);
  }
  return lines;
}

// The previous day's standings, then today's: car 30's place went to car 40, and the feed scores
// car 30 no more. Cars 10 and 20 run in GP1, 30 and 40 in GP2.
QStringList TwoDayFeed() {
  QStringList feed = {QStringLiteral("$B,36,\"Saturday 8 Hour\"")};
  feed << Entries({"10=1", "20=1", "30=2", "40=2"}, {"GP1", "GP2"});
  feed << QStringList{"$F,9999,\"00:00:00\",\"07:40:00\",\"07:42:50\",\"Green \"",
                      "$G,1,\"10\",240,\"07:42:50.000\"",
                      "$G,2,\"20\",239,\"07:42:52.000\"",
                      "$G,3,\"30\",223,\"07:42:54.169\"",
                      "$G,4,\"40\",222,\"07:42:55.000\"",
                      "$F,9999,\"00:00:00\",\"07:55:20\",\"07:55:20\",\"Green \"",
                      "$G,1,\"20\",218,\"07:55:21.000\"",
                      "$J,\"20\",\"00:02:00.000\",\"07:55:21.000\"",
                      "$G,2,\"10\",217,\"07:55:25.000\"",
                      "$J,\"10\",\"00:02:01.000\",\"07:55:25.000\"",
                      "$G,3,\"40\",210,\"07:55:29.000\"",
                      "$J,\"40\",\"00:02:03.000\",\"07:55:29.000\"",
                      "$F,9999,\"00:00:00\",\"07:55:40\",\"07:55:40\",\"Green \"",
                      "$G,1,\"20\",219,\"07:57:21.000\"",
                      "$J,\"20\",\"00:02:00.000\",\"07:57:21.000\"",
                      "$G,2,\"10\",218,\"07:57:26.000\"",
                      "$J,\"10\",\"00:02:01.000\",\"07:57:26.000\"",
                      "$G,3,\"40\",211,\"07:57:31.000\"",
                      "$J,\"40\",\"00:02:02.000\",\"07:57:31.000\"",
                      "$F,9999,\"00:00:00\",\"07:58:00\",\"07:58:00\",\"Green \""};
  return feed;
}

}  // namespace

TEST(StandingsOrder, ARaceFollowsTheLatestStandingsAndACarNoLongerScoredGoesLast) {
  // Car 30's 223 laps stay, but it follows the three cars the feed scores.
  EXPECT_EQ(ShownOrder(TwoDayFeed()), "20:219:1/1 10:218:2/2 40:211:3/1 30:223:4/2");
}

// The time of day set back live (a clock corrected by five minutes): the lapped car 30, on track
// ahead of the leaders, is scored first since.
QStringList ClockSetBackLiveFeed() {
  QStringList feed = {QStringLiteral("$B,36,\"Saturday 8 Hour\"")};
  feed << Entries({"10=1", "20=2", "30=1"}, {"GP1", "GP2"});
  feed << QStringList{"$F,9999,\"00:00:00\",\"10:00:00\",\"01:00:00\",\"Green \"",
                      "$G,1,\"10\",30,\"00:59:00.000\"",
                      "$G,2,\"20\",30,\"00:59:10.000\"",
                      "$G,3,\"30\",29,\"00:59:50.000\"",
                      "$F,9999,\"00:00:00\",\"09:55:05\",\"01:00:05\",\"Green \"",
                      "$G,3,\"30\",30,\"01:00:20.000\"",
                      "$F,9999,\"00:00:00\",\"09:55:25\",\"01:00:25\",\"Green \""};
  return feed;
}

TEST(StandingsOrder, CarsNotScoredSinceTheClockWentBackFollowTheScoredOnes) {
  EXPECT_EQ(ShownOrder(TwoEveningFeed()), "11:219:1/1 22:218:2/2 33:213:3/3 44:213:4/4 55:25:5/5 66:136:6/6");
}

// A display pass runs after every record, as the window's does: the caution that follows names the
// feed's leader in Flag Times, not the car with the most laps of the day before.
TEST(StandingsOrder, FlagTimesNameTheLeaderOfTheLatestStandings) {
  rmontest::DecoderFixture f;
  f.OpenDatabase();
  const QStringList feed = TwoDayFeed() << QStringLiteral("$F,9999,\"00:00:00\",\"07:58:05\",\"07:58:05\",\"Yellow\"");
  for (const QString& line : feed) {
    f.Feed(line);
    PointDisplayAtLive(CurrentSession());
    RankByStandings(CurrentSession());
  }
  ASSERT_NE(SessionDb().FlagTimesTable, nullptr);
  SqliteStatement& rows =
      SessionDb().TnSDatabase->Cached("SELECT TrackStatus, Leader, LeaderLap FROM FlagTimes ORDER BY IDX DESC LIMIT 1");
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.Text(0), "Yellow");
  EXPECT_EQ(rows.Text(1), "20");
  EXPECT_EQ(rows.Int32(2), 220) << "the leader's lap under way";
  rows.Reset();
}

// Flag Times as listed (by time of day): "IDX status leader day+hh:mm:ss", the day counted from the
// first row's.
QString ListedFlagTimes(const QStringList& feed) {
  rmontest::DecoderFixture f;
  f.OpenDatabase();
  for (const QString& line : feed) {
    f.Feed(line);
    PointDisplayAtLive(CurrentSession());
    RankByStandings(CurrentSession());
  }
  SqliteTable& table = *SessionDb().FlagTimesTable;
  SqliteStatement& rows =
      SessionDb().TnSDatabase->Cached(QStringLiteral("SELECT IDX, TrackStatus, Leader, TOD FROM ") +
                                      table.QualifiedName() + QStringLiteral(" ORDER BY ") + table.OrderBy());
  QStringList shown;
  std::optional<double> firstDay;
  while (rows.Step()) {
    const double day = std::floor(rows.Double(3));
    if (!firstDay) firstDay = day;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(std::lround((rows.Double(3) - day) * 86400000.0)));
    shown << rows.Text(0) + u' ' + rows.Text(1) + u' ' + rows.Text(2) + u' ' + QString::number(day - *firstDay) + u'+' +
                 time.toString(u"hh:mm:ss");
  }
  rows.Reset();
  return shown.join(u'|');
}

// The evening before, then today's race at an earlier time of day: Flag Times lists them in the order
// the session ran them, today's rows the next day, also those written before a standing showed the
// capture joins two evenings. A clock set back live (five minutes, no car's laps going down) leaves
// its rows on their own day.
TEST(StandingsOrder, FlagTimesDateASpliceTheNextDayAndAClockSetBackLiveOnItsOwn) {
  QStringList yellowFirst = TwoEveningFeed();
  yellowFirst.insert(
      yellowFirst.indexOf(QStringLiteral("$F,9999,\"00:04:03\",\"15:55:56\",\"07:55:56\",\"Green \"")) + 1,
      QStringLiteral("$F,9999,\"00:04:00\",\"15:55:59\",\"07:55:59\",\"Yellow\""));
  const QStringList live =
      ClockSetBackLiveFeed() << QStringList{
          "$G,1,\"10\",31,\"01:01:00.000\"", "$F,9999,\"00:00:00\",\"09:56:00\",\"01:01:00\",\"Yellow\"",
          "$G,2,\"20\",31,\"01:01:12.000\"", "$F,9999,\"00:00:00\",\"09:58:30\",\"01:03:30\",\"Green \""};
  struct Case {
    const char* name;
    QStringList feed;
    const char* listed;
  };
  const Case cases[] = {
      {"a splice", TwoEveningFeed(), "1 Green 11 0+16:43:02|2 Checkered 11 1+16:00:18"},
      {"a splice found after a row", yellowFirst,
       "1 Green 11 0+16:43:02|2 Yellow 11 1+15:55:59|3 Green 11 1+15:58:00|4 Checkered 11 1+16:00:18"},
      {"a clock set back live", live, "2 Yellow 10 0+09:56:00|3 Green 10 0+09:58:30|1 Green 10 0+10:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(ListedFlagTimes(c.feed), c.listed) << c.name;
}

// A capture that begins within a burst of standings: the green comes before the feed placed any car
// first, and the car that heads a display pass of the burst so far never led. A row that names no
// leader has no leader lap either: both cells are empty, not a 0 or the lap of the burst's first car.
TEST(StandingsOrder, FlagTimesNameTheCarTheFeedPlacesFirst) {
  rmontest::DecoderFixture f;
  f.OpenDatabase();
  QStringList feed = {QStringLiteral("$B,36,\"Saturday 8 Hour\"")};
  feed << Entries({"10=1", "20=1", "30=2", "40=2"}, {"GP1", "GP2"});
  feed << QStringList{"$G,3,\"30\",222,\"07:42:54.169\"",
                      "$G,4,\"40\",221,\"07:42:55.000\"",
                      "$F,9999,\"00:16:00\",\"16:43:02\",\"07:43:02\",\"Green \"",
                      "$G,1,\"20\",224,\"07:43:10.000\"",
                      "$G,2,\"10\",223,\"07:43:12.000\"",
                      "$F,9999,\"00:15:50\",\"16:43:12\",\"07:43:12\",\"Yellow\""};
  for (const QString& line : feed) {
    f.Feed(line);
    PointDisplayAtLive(CurrentSession());
    RankByStandings(CurrentSession());
  }
  SqliteStatement& rows =
      SessionDb().TnSDatabase->Cached("SELECT TrackStatus, Leader, LeaderLap FROM FlagTimes ORDER BY IDX");
  QStringList shown;
  const auto cell = [&rows](int column) { return rows.IsNull(column) ? QStringLiteral("null") : rows.Text(column); };
  while (rows.Step()) shown << cell(0) + u':' + cell(1) + u':' + cell(2);
  rows.Reset();
  EXPECT_EQ(shown.join(u' '), "Green:null:null Yellow:20:225");
}

TEST(StandingsOrder, OutsideARaceTheFeedsPlacesHoldAndCarsWithoutABestLapFollow) {
  struct Case {
    const char* name;
    QStringList records;
    const char* shown;
  };
  const QStringList head = QStringList{QStringLiteral("$B,5,\"Practice 1\"")} +
                           Entries({"1=1", "2=2", "3=1", "4=2", "5=1", "6=2", "7=1", "8=2", "9=1"}, {"GTA1", "GTB"});
  const Case cases[] = {
      // Cars that never ran get the timing system's placeholder, a place with no time, on places the
      // timed cars hold.
      {"placeholders",
       {"$H,1,\"1\",3,\"00:01:40.000\"", "$H,2,\"2\",2,\"00:01:41.000\"", "$H,3,\"3\",4,\"00:01:42.000\"",
        "$H,1,\"6\",0,\"00:00:00.000\"", "$H,2,\"5\",0,\"00:00:00.000\""},
       "1:0:1/1 2:0:2/1 3:0:3/2 6:0:4/2 5:0:5/3"},
      // Equal best laps: the feed's order, not the car numbers.
      {"ties",
       {"$H,1,\"9\",3,\"00:01:40.000\"", "$H,2,\"7\",2,\"00:01:40.000\"", "$H,3,\"8\",4,\"00:01:40.000\"",
        "$H,4,\"2\",4,\"00:01:41.500\""},
       "9:0:1/1 7:0:2/2 8:0:3/1 2:0:4/2"},
      // A car that moved up stands in two entries until the car it passed is sent again: the
      // passed car follows it, not the end of the field.
      {"a car moves up",
       {"$H,1,\"1\",3,\"00:01:40.000\"", "$H,2,\"2\",2,\"00:01:41.000\"", "$H,3,\"3\",4,\"00:01:42.000\"",
        "$H,2,\"3\",5,\"00:01:40.500\""},
       "1:0:1/1 3:0:2/2 2:0:3/1"},
  };
  for (const Case& c : cases) {
    const QString shown = ShownOrder(head + c.records);
    // Only the cars the records named: the entries alone list the others after them.
    EXPECT_TRUE(shown.startsWith(QString::fromLatin1(c.shown))) << c.name << ": " << shown.toStdString();
  }
}

// A timing system reset in the race sends its log again from the start: the standings of before the
// first lap put car 30, parked without a lap, ahead of cars that have run one since. It stays behind
// them, where the latest standings of the race left it.
TEST(StandingsOrder, ALogSentAgainAfterAResetLeavesAParkedCarBehindTheCarsThatRanALap) {
  QStringList start = {QStringLiteral("$I, \"00:00:00\", \"0/0/0000\"")};
  start << Entries({"10=1", "20=2", "30=1", "40=2"}, {"GP1", "GP2"});
  start << QStringList{"$B,67,\"Saturday 8 Hour\"",     "$F,9999,\"07:56:38\",\"09:03:21\",\"00:03:21\",\"Green \"",
                       "$G,1,\"10\",,\"00:01:59.000\"", "$G,2,\"30\",,\"00:01:59.500\"",
                       "$G,3,\"20\",,\"00:02:00.000\"", "$G,4,\"40\",,\"00:02:00.400\""};
  QStringList feed = start;
  feed << QStringList{"$F,9999,\"07:54:20\",\"09:05:40\",\"00:05:40\",\"Green \"",
                      "$G,1,\"10\",1,\"00:04:00.000\"",
                      "$G,2,\"20\",1,\"00:04:02.000\"",
                      "$G,3,\"30\",,\"00:01:59.500\"",
                      "$G,3,\"40\",1,\"00:04:03.000\"",
                      "$G,4,\"30\",,\"00:01:59.500\"",
                      "$F,9999,\"07:54:10\",\"09:05:50\",\"00:05:50\",\"Green \""};
  EXPECT_EQ(ShownOrder(feed), "10:1:1/1 20:1:2/1 40:1:3/2 30:0:4/2");
  EXPECT_EQ(ShownOrder(feed + start), "10:1:1/1 20:1:2/1 40:1:3/2 30:0:4/2");
}

// The order stays the feed's while the round goes its first lap.
TEST(StandingsOrder, AClockSetBackLiveKeepsTheOrderWhileTheFieldGoesItsLap) {
  EXPECT_EQ(ShownOrder(ClockSetBackLiveFeed()), "10:30:1/1 20:30:2/1 30:30:3/2");
}

// The time of day set back live, then the field goes its lap: car 40, parked a lap down in P3 with
// no car passing it, keeps its place ahead of car 30 (GP1's second, two laps down). Only a capture
// joined from two evenings (a car scored with fewer laps at a later time) puts a car of before
// behind.
TEST(StandingsOrder, AParkedCarKeepsItsPlaceAfterAClockSetBackLive) {
  QStringList feed = {QStringLiteral("$B,36,\"Saturday 8 Hour\"")};
  feed << Entries({"10=1", "20=2", "30=1", "40=2"}, {"GP1", "GP2"});
  feed << QStringList{"$F,9999,\"00:00:00\",\"10:00:00\",\"01:00:00\",\"Green \"",
                      "$G,1,\"10\",30,\"00:59:00.000\"",
                      "$G,2,\"20\",30,\"00:59:10.000\"",
                      "$G,3,\"40\",29,\"00:55:40.000\"",
                      "$G,4,\"30\",28,\"00:59:50.000\"",
                      "$F,9999,\"00:00:00\",\"09:55:05\",\"01:00:05\",\"Green \"",
                      "$G,1,\"10\",31,\"01:01:00.000\"",
                      "$G,2,\"20\",31,\"01:01:12.000\"",
                      "$G,4,\"30\",29,\"01:01:55.000\"",
                      "$G,1,\"10\",32,\"01:03:00.000\"",
                      "$F,9999,\"00:00:00\",\"09:58:25\",\"01:03:25\",\"Green \""};
  EXPECT_EQ(ShownOrder(feed), "10:32:1/1 20:31:2/1 40:29:3/2 30:29:4/2");
}

// Green laps are the session's own leader laps: a new run counts from nothing, and after a splice of
// two evenings the laps of the evening before's standings (car 11's 239) do not count, nor its lap
// 218, which ended before today's feed began: only lap 219 ran under a green seen. The burst
// of that evening begins with car 55 (P5), which the grid places first: the leader's lap in Flag
// Times is that of the car the feed places first, and a row that names no leader has no leader lap
// (an empty cell, not a 0). Flag Times as "status:leader lap:green laps",
// then the session's green and yellow laps.
TEST(StandingsOrder, GreenLapsCountOnlyThisSessionsLeaderLaps) {
  QStringList twoEvenings = TwoEveningFeed();
  twoEvenings.move(twoEvenings.indexOf(QStringLiteral("$G,5,\"55\",25,\"02:35:47.344\"")),
                   twoEvenings.indexOf(QStringLiteral("$G,1,\"11\",239,\"07:42:55.354\"")));
  twoEvenings.insert(twoEvenings.size() - 1,
                     QStringLiteral("$F,9999,\"00:01:00\",\"15:59:00\",\"07:59:00\",\"Yellow\""));
  twoEvenings.insert(twoEvenings.size() - 1,
                     QStringLiteral("$F,9999,\"00:00:30\",\"15:59:30\",\"07:59:30\",\"Green \""));
  struct Case {
    const char* name;
    QStringList feed;
    const char* rows;
    int32_t greenLaps, yellowLaps;
  };
  const Case cases[] = {
      {"two races in one feed", rmontest::TwoRacesInOneFeed(), "Green::2 Yellow:3:", 2, 0},
      {"two evenings", twoEvenings, "Green:240:1 Yellow:220:1 Green:220:1 Checkered:220:", 1, 0},
  };
  for (const Case& c : cases) {
    rmontest::DecoderFixture f;
    f.OpenDatabase();
    InputDrain drain(f.decoder);
    ReplayRawLog(c.feed.join(QStringLiteral("\r\n")).toLatin1() + "\r\n", f.decoder, drain);
    SqliteStatement& rows =
        SessionDb().TnSDatabase->Cached("SELECT TrackStatus, LeaderLap, GreenLaps FROM FlagTimes ORDER BY IDX");
    QStringList shown;
    while (rows.Step()) shown << rows.Text(0) + u':' + rows.Text(1) + u':' + rows.Text(2);
    rows.Reset();
    EXPECT_EQ(shown.join(u' '), c.rows) << c.name;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.GreenLaps, c.greenLaps) << c.name;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.YellowLaps, c.yellowLaps) << c.name;
  }
}
