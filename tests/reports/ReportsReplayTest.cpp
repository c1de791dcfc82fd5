// The reports over whole sessions fed through the decoder with the session database open: the
// Sebring capture and a generated 24-hour race, read against the feed's own records.

#include <QTime>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "model/Ranking.h"
#include "model/Session.h"
#include "reports/ReportsWindows.h"
#include "reports/TfrmTimeCard.h"
#include "reports/core/DriveTimes.h"
#include "reports/core/StintReport.h"
#include "reports/core/TimeCardTable.h"
#include "utils/Colours.h"
#include "widgets/DataGrid.h"
#include "widgets/WindowRegistry.h"

namespace {

constexpr int64_t kHourMs = 3600000;

class ReportsReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentSettings().ReportDigits = 3;
    CurrentSettings().MainOptions.ShowMinutes = false;  // the expected times are written in seconds
    f_.OpenDatabase();
    WindowFactories().clear();
    NumberedWindowMakers().clear();
  }
  void TearDown() override {
    for (ToolWindow* card : windows_.FindAll<TimeCards>()) delete card;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
  }
  void Replay(const QByteArray& log) {
    InputDrain& drain = f_.Drain();
    ASSERT_GT(ReplayRawLog(log, f_.decoder, drain).Packets, 0);
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CurrentSession().DisplaySessionInfo = CurrentSession().LiveSessionInfo;
    ComputeDisplayRanks(CurrentSession());
  }
  // The time card of `cars` from the model or from the session database, in time order, one
  // "car/lap[@time of day][=lap time]" each; a lap without a time has no "=".
  static QString CardRows(const QString& cars, bool database, bool withTimeOfDay) {
    TimeCardOptions options;
    options.IncludeInvalidatedLaps = database;
    TimeCardTable card(CurrentSession());
    card.Ensure(database ? 2 : 1);
    card.Refresh(cars, options, SessionDb().TnSDatabase);
    QStringList rows;
    SqliteStatement st = card.Work().Query(QStringLiteral("ORDER BY ElapsedTime"));
    const int car = st.ColumnIndex(QStringLiteral("Car")), lap = st.ColumnIndex(QStringLiteral("Lap"));
    const int tod = st.ColumnIndex(QStringLiteral("TOD")), time = st.ColumnIndex(QStringLiteral("LapTime"));
    while (st.Step())
      rows << st.Text(car) + u'/' + st.Text(lap) +
                  (withTimeOfDay ? u'@' + QTime::fromMSecsSinceStartOfDay(int(std::lround(st.Double(tod) * 1000)))
                                              .toString(u"hh:mm:ss.zzz")
                                 : QString()) +
                  (st.Double(time) > 0 ? u'=' + st.Text(time) : QString());
    return rows.join(u' ');
  }
  // Every value of one field of a work table, in its active order, by car (NaN for none).
  static std::map<QString, std::vector<double>> ByCar(ReportWorkTable& table, const QString& field) {
    std::map<QString, std::vector<double>> values;
    SqliteStatement st = table.Query(QString());
    const int car = st.ColumnIndex(QStringLiteral("Car")), value = st.ColumnIndex(field);
    while (st.Step()) values[st.Text(car)].push_back(st.IsNull(value) ? std::nan("") : st.Double(value));
    return values;
  }

  // The stint report and the drive times over the session in the model and its database.
  void CheckStintsAndDriveTimes(const RaceLogStats& generated, const QStringList& classed, const char* source) {
    const int32_t scale = TimeScaleOf(CurrentSession().LiveSessionInfo);
    // The stint report of every classed car: a row per stint, the driver changes of the feed.
    StintReportTable report(CurrentSession(), 3);
    report.Refresh(StintReportCars(CurrentSession(), QString(), false, true), 0);
    const auto drivers = [&] {
      std::map<QString, QStringList> byCar;
      SqliteStatement st = report.Work().Query(QString());
      const int car = st.ColumnIndex(QStringLiteral("Car")), driver = st.ColumnIndex(QStringLiteral("Driver"));
      while (st.Step()) byCar[st.Text(car)] << st.Text(driver);
      return byCar;
    }();
    int changes = 0;
    for (const RaceCarStats& g : generated.Cars) {
      const QString number = QString::fromLatin1(g.Number);
      const QStringList names = drivers.count(number) ? drivers.at(number) : QStringList();
      // A stint from the start and one after each visit that ended at the pit exit (a retired car
      // stays in).
      EXPECT_EQ(names.size(), g.PitStops + g.HeldInPitLane + 1) << source << " " << g.Number.toStdString();
      int changed = 0;
      for (int k = 1; k < names.size(); ++k) changed += names[k] != names[k - 1];
      EXPECT_EQ(changed, g.DriverChanges) << source << " " << g.Number.toStdString();
      changes += changed;
    }
    EXPECT_GT(changes, 10) << source;

    // Drive times per driver and car: the total is the sum of his stints, the time in the window
    // [E - W, E] a brute-force overlap of them.
    DriveTimeParams params;
    params.scale = scale;
    params.E = std::nearbyint(CurrentSession().LiveSessionInfo.ElapsedTime * 1000.0) * scale;
    params.D = 24.0 * kHourMs * scale;
    params.W = 6 * kHourMs * scale;
    params.M = 4 * kHourMs * scale;
    DriveTimesOptions driveOptions;
    driveOptions.byCar = true;
    DriveTimesTable drive(CurrentSession(), 3);
    ASSERT_TRUE(drive.Refresh(classed, driveOptions, params, *SessionDb().TnSDatabase));
    SqliteStatement rows = drive.Work().Query(QString());
    const int carField = rows.ColumnIndex(QStringLiteral("Car")),
              driverField = rows.ColumnIndex(QStringLiteral("Driver"));
    const int totalField = rows.ColumnIndex(QStringLiteral("TotalTime"));
    int checked = 0;
    while (rows.Step()) {
      const QString number = rows.Text(carField), driver = rows.Text(driverField);
      const TCompetitorInfo& car = f_.Car(number);
      const double start = params.E - double(params.W);
      double total = 0, overlap = 0;
      std::vector<DriveTimeStint> group;
      for (int32_t k = car.Stints.High(); k >= 0; --k) {  // newest first, as the report reads them
        const TStint& s = car.Stints[k];
        if (s.DriverName != driver) continue;
        const double end = s.EndTime > 0 ? double(s.EndTime) : params.E;
        total += end - double(s.StartTime);
        overlap += std::max(0.0, std::min(end, params.E) - std::max(double(s.StartTime), start));
        DriveTimeStint stint;
        stint.number = number;
        stint.driver = driver;
        stint.start = s.StartTime;
        if (s.EndTime > 0) stint.end = s.EndTime;
        stint.hasStatus = true;
        stint.status = s.EndTime > 0 ? QStringLiteral("COMPLETED") : QStringLiteral("RUNNING");
        group.push_back(stint);
      }
      const std::string who = (number + u' ' + driver).toStdString();
      EXPECT_NEAR(rows.Double(totalField), DriveSeconds(total, scale), 0.0015) << source << " " << who;
      EXPECT_NEAR(ComputeDriveTimes(group, params).windowTime, overlap, 1.0) << source << " " << who;
      ++checked;
    }
    EXPECT_GT(checked, 2 * int(classed.size())) << source;
  }

  rmontest::DecoderFixture f_;
  QWidget main_;
  WindowRegistry windows_;
  ScriptedWindowUi ui_;
  ModelNotifier notifier_;
  WindowContext context_{windows_, ui_, notifier_, &main_, CurrentSession()};
};

// Times of day (ms) of one car's crossings of a timing line, as the capture's $L lines give them.
std::vector<int64_t> CrossingsOf(const QByteArray& log, const QByteArray& car, const QByteArray& line) {
  std::vector<int64_t> times;
  const QByteArray head = "$L,\"" + car + "\",\"" + line + "\",";
  for (const QByteArray& raw : log.split('\n')) {
    const QByteArray text = raw.trimmed();
    if (!text.startsWith(head)) continue;
    const QList<QByteArray> fields = text.split(',');
    const QTime at = QTime::fromString(QString::fromLatin1(fields.last()).remove(u'"'), QStringLiteral("hh:mm:ss.zzz"));
    if (at.isValid()) times.push_back(at.msecsSinceStartOfDay());
  }
  return times;
}

// The time of day (ms) of a date-time in days.
int64_t TimeOfDayMs(double dateTime) { return std::llround((dateTime - std::floor(dateTime)) * 86400000.0); }

TEST_F(ReportsReplayTest, SebringCardOf66AndStintsOf45FollowTheCapture) {
  const QByteArray log =
      testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4_run32.txt")));
  Replay(log);
  RegisterReportsWindows();
  CreateWindows(context_);

  // Car 66: 21 laps, the fastest lap 19 in lime.
  auto* card = static_cast<TfrmTimeCard*>(windows_.Find<TimeCardService>()->OpenTimeCard(QStringLiteral("66")));
  ASSERT_NE(card, nullptr);
  DataGrid& grid = *card->dbgResults;
  const int lap = grid.ColumnOfField(QStringLiteral("Lap")), lapTime = grid.ColumnOfField(QStringLiteral("LapTime"));
  int lapRows = 0, fastest = -1;
  for (int r = 0; r < grid.RecordCount(); ++r) {
    if (grid.Value(r, QStringLiteral("Lap")).IsNull()) continue;
    ++lapRows;
    if (grid.LookOf(r, lap).text == u"19") fastest = r;
  }
  EXPECT_EQ(lapRows, 21);
  ASSERT_GE(fastest, 0);
  EXPECT_EQ(grid.LookOf(fastest, lapTime).text, "104.811");
  EXPECT_EQ(grid.LookOf(fastest, lapTime).background, clLime);

  // Car 45: a stint from each pit exit to the next pit entry. The first one opened before the
  // session's start time settled, so its start is read from the model's own clock only. Its last
  // pit entry comes after the chequered flag, which ended the last stint at the car's last crossing
  // of the lap line.
  const std::vector<int64_t> exits = CrossingsOf(log, "45", "P2");
  std::vector<int64_t> entries = CrossingsOf(log, "45", "P3");
  const std::vector<int64_t> laps = CrossingsOf(log, "45", "T1");
  ASSERT_EQ(exits.size(), 10u);
  ASSERT_EQ(entries.size(), 10u);
  ASSERT_FALSE(laps.empty());
  ASSERT_GT(entries.back(), laps.back());
  entries.back() = laps.back();
  StintReportTable stints(CurrentSession(), 7);
  stints.Refresh({QStringLiteral("45")}, 0);
  const std::vector<double> in = ByCar(stints.Work(), QStringLiteral("TOD_IN"))[QStringLiteral("45")];
  const std::vector<double> out = ByCar(stints.Work(), QStringLiteral("TOD_OUT"))[QStringLiteral("45")];
  const std::vector<double> durations = ByCar(stints.Work(), QStringLiteral("Duration"))[QStringLiteral("45")];
  const QStringList names = [&] {
    QStringList list;
    SqliteStatement st = stints.Work().Query(QString());
    const int driver = st.ColumnIndex(QStringLiteral("Driver"));
    while (st.Step()) list << st.Text(driver);
    return list;
  }();
  ASSERT_EQ(in.size(), 10u);
  ASSERT_EQ(names.size(), 10);
  const QString driver = names.back();
  EXPECT_TRUE(driver.startsWith(u"Bergmeister")) << driver.toStdString();
  double sum = 0;
  for (size_t k = 0; k < in.size(); ++k) {
    EXPECT_EQ(TimeOfDayMs(out[k]), entries[k]) << k;
    if (k > 0) {
      EXPECT_EQ(TimeOfDayMs(in[k]), exits[k]) << k;
      EXPECT_NEAR(durations[k], double(entries[k] - exits[k]) / 1000.0, 0.0015) << k;
    }
    // The capture names the driver only from its first entry record on: the stints before have none.
    if (names[int(k)] == driver) sum += durations[k];
  }
  EXPECT_GT(sum, 3000.0);
  DriveTimesTable drive(CurrentSession(), 7);
  DriveTimeParams params;
  params.scale = TimeScaleOf(CurrentSession().LiveSessionInfo);
  params.E = std::nearbyint(CurrentSession().LiveSessionInfo.ElapsedTime * 1000.0) * params.scale;
  ASSERT_TRUE(drive.Refresh({QStringLiteral("45")}, {}, params, *SessionDb().TnSDatabase));
  const std::vector<double> totals = ByCar(drive.Work(), QStringLiteral("TotalTime"))[QStringLiteral("45")];
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_NEAR(totals[0], sum, 0.001);
}

// Car 11 is first seen at its pit entry (317.6 s), before its first crossing of the lap line (in the
// lane, lap 0), and named only after it; it leaves the lane within its lap 1 and hands over in its
// stop on lap 3. The stint before the first visit drove no lap and is the named driver's, so the
// stint report lists its laps apart from the next stint's and the drive time is the sum of both.
TEST_F(ReportsReplayTest, AStintBeforeTheFirstLapIsNamedAndDrivesNoLapOfTheNext) {
  Replay(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/first-seen-in-lane.txt"))));
  StintReportTable stints(CurrentSession(), 7);
  stints.Refresh({QStringLiteral("11")}, 0);
  QStringList rows;
  SqliteStatement st = stints.Work().Query(QStringLiteral("ORDER BY Elapsed_IN"));
  while (st.Step()) {
    QStringList cells;
    for (const char* field : {"Driver", "Lap_IN", "Lap_OUT", "Laps", "Elapsed_IN", "Elapsed_OUT", "YL"})
      cells << st.Text(st.ColumnIndex(QString::fromLatin1(field)));
    rows << cells.join(u',');
  }
  // Lap 1 (159 s, from the lane) is the out lap of the second stint alone.
  EXPECT_EQ(rows.join(u' '), "Ann Arlt,0,0,,0.0,317.6,0 Ann Arlt,1,3,3,350.0,720.0,1 Cy Cole,4,0,2,760.0,,0");

  DriveTimesTable drive(CurrentSession(), 7);
  DriveTimeParams params;
  params.scale = TimeScaleOf(CurrentSession().LiveSessionInfo);
  params.E = std::nearbyint(CurrentSession().LiveSessionInfo.ElapsedTime * 1000.0) * params.scale;
  ASSERT_TRUE(drive.Refresh({QStringLiteral("11")}, {}, params, *SessionDb().TnSDatabase));
  std::map<QString, double> totals;
  SqliteStatement dt = drive.Work().Query(QString());
  while (dt.Step())
    totals[dt.Text(dt.ColumnIndex(QStringLiteral("Driver")))] = dt.Double(dt.ColumnIndex(QStringLiteral("TotalTime")));
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_NEAR(totals[QStringLiteral("Ann Arlt")], 317.6 + 370.0, 0.0005);
}

// A capture joined from two evenings: the evening before's standings (car 44 on lap 140 and car 77
// on lap 110, laps each runs again today, car 11 on laps 218 and 239), the time of day set back 47
// minutes, then the live end of today's race, car 77 parked since lap 162, car 11 taken back to its
// lap 218 of today. A card lists the laps each car ran today, in the order it ran them, each with
// the time of the passing that ran it, from the model and from the session database alike.
TEST_F(ReportsReplayTest, ACardListsOnlyTheLapsOfThisSessionWhenTheCaptureJoinsTwoEvenings) {
  const QStringList feed = {"$B,36,\"Saturday 8 Hour\"",
                            "$C,1,\"GTU\"",
                            "$C,2,\"GTO\"",
                            "$A,\"11\",\"11\",1001,\"Ann\",\"Arlt\",\"\",1",
                            "$A,\"44\",\"44\",1004,\"Di\",\"Dorn\",\"\",2",
                            "$A,\"77\",\"77\",1007,\"Gil\",\"Gray\",\"\",2",
                            "$F,9999,\"00:17:00\",\"16:43:00\",\"07:43:00\",\"Green \"",
                            "$G,1,\"11\",218,\"06:55:00.000\"",
                            "$G,1,\"11\",239,\"07:42:55.354\"",
                            "$G,2,\"44\",140,\"07:32:14.000\"",
                            "$G,3,\"77\",110,\"07:40:02.802\"",
                            "$F,9999,\"00:16:57\",\"16:43:03\",\"07:43:03\",\"Green \"",
                            "$F,9999,\"00:04:03\",\"15:55:56\",\"07:55:56\",\"Green \"",
                            "$J,\"11\",\"00:01:35.668\",\"07:55:30.914\"",
                            "$G,1,\"11\",218,\"07:55:30.914\"",
                            "$G,2,\"77\",162,\"06:26:31.780\"",
                            "$J,\"44\",\"00:01:40.000\",\"07:56:55.000\"",
                            "$G,3,\"44\",209,\"07:56:55.000\"",
                            "$F,9999,\"00:02:00\",\"15:58:00\",\"07:58:00\",\"Green \"",
                            "$J,\"11\",\"00:01:35.000\",\"07:57:05.914\"",
                            "$G,1,\"11\",219,\"07:57:05.914\"",
                            "$J,\"44\",\"00:01:39.000\",\"07:58:34.000\"",
                            "$G,2,\"44\",210,\"07:58:34.000\"",
                            "$F,9999,\"00:00:00\",\"16:00:18\",\"08:00:18\",\"Finish\""};
  Replay(feed.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
  for (const bool database : {false, true})
    EXPECT_EQ(CardRows(QStringLiteral("11 44 77"), database, true).replace(QStringLiteral(".000"), QString()),
              "77/162@14:26:31.780 11/218@15:55:30.914=95.668 44/209@15:56:55=100.0 11/219@15:57:05.914=95.0 "
              "44/210@15:58:34=99.0")
        << (database ? "database" : "model");
}

// A car's first lap after a splice of two evenings, its standing sent before its passing, and the
// car never passed the line on the evening before (car 29): the card shows the passing's time, as on
// the car's next lap, from the model and from the session database.
TEST_F(ReportsReplayTest, ACardTimesTheFirstLapAfterASpliceWhoseStandingCameFirst) {
  const QStringList feed = {"$B,36,\"Saturday 8 Hour\"",
                            "$C,1,\"GTU\"",
                            "$A,\"11\",\"11\",1001,\"Ann\",\"Arlt\",\"\",1",
                            "$A,\"29\",\"29\",1029,\"Mo\",\"Moss\",\"\",1",
                            "$G,1,\"11\",239,\"07:42:55.354\"",
                            "$G,2,\"29\",234,\"07:42:54.056\"",
                            "$F,9999,\"00:16:57\",\"16:43:03\",\"07:43:03\",\"Green \"",
                            "$F,9999,\"00:04:03\",\"15:55:56\",\"07:55:56\",\"Green \"",
                            "$J,\"11\",\"00:01:35.668\",\"07:55:30.914\"",
                            "$G,1,\"11\",218,\"07:55:30.914\"",
                            "$G,2,\"29\",213,\"07:56:30.323\"",
                            "$H,13,\"29\",44,\"00:01:32.153\"",
                            "$F,9999,\"00:03:29\",\"15:56:30\",\"07:56:30\",\"Green \"",
                            "$J,\"29\",\"00:01:38.103\",\"07:56:30.323\"",
                            "$J,\"29\",\"00:01:36.583\",\"07:58:06.906\"",
                            "$G,2,\"29\",214,\"07:58:06.906\"",
                            "$F,9999,\"00:00:00\",\"16:00:18\",\"08:00:18\",\"Finish\""};
  Replay(feed.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
  for (const bool database : {false, true})
    EXPECT_EQ(CardRows(QStringLiteral("11 29"), database, true),
              "11/218@15:55:30.914=95.668 29/213@15:56:30.323=98.103 29/214@15:58:06.906=96.583")
        << (database ? "database" : "model");
}

// A standing that counts a lap it cannot time (car 1 first seen on lap 227, car 44's count jumping
// from 200 to 202) and the passing with the lap's time lines later: the card shows the feed's time,
// from the model and from the session database, as it does for a passing sent before its standing
// (car 1's lap 228).
TEST_F(ReportsReplayTest, ACardTakesTheTimeOfAPassingThatFollowsItsStanding) {
  const QStringList feed = {"$B,36,\"Saturday 8 Hour\"",
                            "$C,1,\"GTU\"",
                            "$A,\"1\",\"1\",1001,\"Ann\",\"Arlt\",\"\",1",
                            "$A,\"44\",\"44\",1004,\"Di\",\"Dorn\",\"\",1",
                            "$F,9999,\"00:30:00\",\"15:50:00\",\"07:50:00\",\"Green \"",
                            "$G,2,\"44\",200,\"07:49:30.000\"",
                            "$G,1,\"1\",227,\"07:50:35.540\"",
                            "$F,9999,\"00:29:00\",\"15:51:00\",\"07:51:00\",\"Green \"",
                            "$J,\"1\",\"00:01:35.540\",\"07:50:35.540\"",
                            "$J,\"1\",\"00:01:36.100\",\"07:52:11.640\"",
                            "$G,1,\"1\",228,\"07:52:11.640\"",
                            "$G,2,\"44\",202,\"07:52:50.000\"",
                            "$F,9999,\"00:27:00\",\"15:53:00\",\"07:53:00\",\"Green \"",
                            "$J,\"44\",\"00:01:39.000\",\"07:52:50.000\"",
                            "$F,9999,\"00:26:00\",\"15:54:00\",\"07:54:00\",\"Green \""};
  Replay(feed.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
  for (const bool database : {false, true})
    EXPECT_EQ(CardRows(QStringLiteral("1 44"), database, false), "44/200 1/227=95.54 1/228=96.1 44/202=99.0")
        << (database ? "database" : "model");
  EXPECT_EQ(f_.Car(QStringLiteral("44")).LapTime, 99000);
}

TEST_F(ReportsReplayTest, TwentyFourHourRaceCardsStintsAndDriveTimesFollowTheFeed) {
  RaceOptions options;
  options.Cars = 9;
  options.Classes = 3;
  options.Hours = 24.0;
  options.Seed = 11;
  RaceLogStats generated;
  Replay(RaceLog(options, &generated));
  const int32_t scale = TimeScaleOf(CurrentSession().LiveSessionInfo);

  // Every card, one all-cars table: a row for each lap of the car, with its time and elapsed time.
  TimeCardTable cards{CurrentSession()};
  cards.Ensure(1);
  TimeCardOptions cardOptions;
  cardOptions.ShowAllCars = true;
  cards.Refresh(QString(), cardOptions, nullptr);
  const auto lapNumbers = ByCar(cards.Work(), QStringLiteral("Lap"));
  const auto lapTimes = ByCar(cards.Work(), QStringLiteral("LapTime"));
  const auto elapsed = ByCar(cards.Work(), QStringLiteral("ElapsedTime"));
  QStringList classed;
  for (const RaceCarStats& g : generated.Cars) {
    const QString number = QString::fromLatin1(g.Number);
    const std::string n = g.Number.toStdString();
    const TCompetitorInfo& car = f_.Car(number);
    if (!car.ClassName.isEmpty()) classed << number;
    std::map<int, std::pair<double, double>> rows;
    const auto& laps = lapNumbers.at(number);
    for (size_t k = 0; k < laps.size(); ++k) rows[int(laps[k])] = {lapTimes.at(number)[k], elapsed.at(number)[k]};
    EXPECT_EQ(int(laps.size()), g.Laps) << n;
    EXPECT_EQ(rows.size(), laps.size()) << n;
    for (int32_t l = 1; l < car.LapTimes.Length(); ++l) {
      const TLapTimes& want = car.LapTimes[l];
      if (want.Lap < 1) continue;
      ASSERT_TRUE(rows.count(l)) << n << " lap " << l;
      // Worked out here, not by the conversion the cards use.
      ASSERT_GE(scale, 1);
      EXPECT_DOUBLE_EQ(rows[l].first, double(want.LapTime) / 1000.0 / scale) << n << " lap " << l;
      EXPECT_DOUBLE_EQ(rows[l].second, double(want.ElapsedTime) / 1000.0 / scale) << n << " lap " << l;
    }
  }

  CheckStintsAndDriveTimes(generated, classed, "replay");
}

}  // namespace
