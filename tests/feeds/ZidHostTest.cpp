// The session host's ZID client: each pass over its lines runs the host's drain steps, as a drain of
// the results feed does, so a ZID session is followed alike in the window and teskaro-headless.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

#include "feeds/RaceGenerator.h"
#include "feeds/RmonTestSupport.h"
#include "feeds/SessionHost.h"
#include "feeds/ZidClient.h"
#include "model/LapPositionLists.h"
#include "model/ModelSettings.h"
#include "model/ProgramSettings.h"
#include "model/Session.h"
#include "model/SessionChanges.h"
#include "platform/SqliteDatabase.h"
#include "platform/SqliteStatement.h"
#include "platform/SqliteTable.h"
#include "store/SessionDatabase.h"

namespace {

// Each lap's list: the cars in their order, and the leader's lap time.
QStringList LapLists(const Session& session) {
  QStringList lines;
  for (int32_t lap = 0; lap < session.LapPositionLists.Length(); ++lap) {
    QString line = QString::number(lap) + u':';
    const LapPositionList& list = session.LapPositionLists[lap];
    for (int32_t k = 0; k < list.Length(); ++k) line += u' ' + list[k].Number;
    if (session.LeaderLaps.InRange(lap))
      line += QStringLiteral(" leader ") + QString::number(session.LeaderLaps[lap].LapTime);
    lines << line;
  }
  return lines;
}

// The client's own logs go to the test's folder, never the working folder.
class LogsIn {
 public:
  explicit LogsIn(const QTemporaryDir& dir) : LogsIn(dir.path() + u'/') {}
  explicit LogsIn(const QString& folder) : previous_(CurrentSettings().LogPath) { CurrentSettings().LogPath = folder; }
  ~LogsIn() { CurrentSettings().LogPath = previous_; }
  LogsIn(const LogsIn&) = delete;
  LogsIn& operator=(const LogsIn&) = delete;

 private:
  QString previous_;
};

QString WriteZidRace(const QTemporaryDir& dir, const RaceOptions& options) {
  const QString path = dir.filePath(QStringLiteral("race.zid"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(ZidRaceLog(options));
  return path;
}

}  // namespace

// The lap lists follow the laps at the end of every replay step, as a drain's end follows them:
// a whole build afterwards finds nothing to change, and the laps went into the session's change
// record with their cars.
TEST(ZidHost, AReplayFollowsTheLapListsAtEveryPassEnd) {
  RaceOptions options;
  options.Cars = 12;
  options.Classes = 3;
  options.Hours = 0.5;
  options.Seed = 5;
  options.ZidTiming = true;
  QTemporaryDir dir;
  const LogsIn logs(dir);
  const QString log = WriteZidRace(dir, options);
  Session session;
  const SessionScope use(session);
  SessionHost host(session);
  const uint64_t before = Changes(session).LapsAnnounced();
  ASSERT_TRUE(host.ZidReplayToEnd(log));
  EXPECT_FALSE(host.Zid().ReplayRunning());
  ASSERT_EQ(session.LiveSessionInfo.RunType, u"R");
  int32_t most = 0;
  for (const TCompetitorInfo& car : session.LiveCompetitors) most = std::max(most, car.Laps);
  ASSERT_GT(most, 10);
  EXPECT_GE(Changes(session).LapsAnnounced() - before, uint64_t(most)) << "each lap announced";
  bool carsNamed = false;
  for (const CarChange& car : Changes(session).Pending().CarFields)
    carsNamed = carsNamed || (session.LiveCompetitors.InRange(car.Car) && (car.Fields & ModelChange::LapCharts));
  EXPECT_TRUE(carsNamed) << "the laps name their cars";
  const QStringList followed = LapLists(session);
  ASSERT_GT(followed.size(), most);
  RebuildLapPositionLists(session, false);
  EXPECT_EQ(followed, LapLists(session));
}

// A replay that cannot be read says so and leaves the client ready for the next one.
TEST(ZidHost, AMissingLogIsRefused) {
  QTemporaryDir dir;
  const LogsIn logs(dir);
  Session session;
  const SessionScope use(session);
  SessionHost host(session);
  EXPECT_FALSE(host.ZidReplayToEnd(dir.filePath(QStringLiteral("none.zid"))));
  EXPECT_FALSE(host.Zid().ReplayRunning());
  EXPECT_FALSE(host.Zid().ManualTimers);
}

namespace {

// The first value of a query on a closed session file, as text; empty without a row.
QString Scalar(const QString& file, const QString& sql) {
  SqliteDatabase db(file, SqliteDatabase::OpenMode::ReadOnly);
  SqliteStatement statement(db, sql);
  return statement.Step() ? statement.Text(0) : QString();
}

}  // namespace

// A day's stream with two sessions in it: the second session's info names another run, which ends
// the first and starts the second from nothing, as a new run of the results feed does, through the
// same session follower. Each session's rows go to a database of its own, named after its track,
// event and run, none stay in the start-up file; the first session's end ended every one of its
// stints (before the close was told, in its own file), and the second session holds only its own cars.
TEST(ZidHost, TwoSessionsOfOneLogGetADatabaseEach) {
  rmontest::DecoderFixture f;
  const LogsIn logs(DataFolder);
  RaceOptions first;
  first.Cars = 6;
  first.Classes = 2;
  first.Hours = 0.25;
  first.Seed = 4;
  first.ZidTiming = true;
  RaceOptions second = first;
  second.Cars = 4;
  second.Classes = 1;
  second.Hours = 0.2;
  second.Seed = 9;
  // The first session is closed (twice: told once) before the second begins.
  const QByteArray closed = "JSON:0:timing.session:{\"timing\":{\"session\":{\"status\":{\"isClosed\":true}}}}\r\n";
  QByteArray day =
      ZidRaceLog(first) + closed + closed + ZidRaceLog(second).replace("\"type\":\"RACE\"", "\"type\":\"RACE 2\"");
  const QString log = DataFolder + QStringLiteral("day.zid");
  {
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(day);
  }
  SessionHost host(CurrentSession());
  host.StartDecoder();
  CurrentSettings().DatabaseEnabled = true;
  host.Follower().Today = [] { return QDate(2025, 6, 14); };
  host.Follower().Join();
  const QString startup = DataFolder + QStringLiteral("start.abs");
  ASSERT_TRUE(host.StartDatabase(startup));
  int newSessions = 0;
  QStringList wentCold;     // the database of each session that went cold
  int runningAtClose = -1;  // the stints still running when the close was told
  DrainHooks told(host.Drain());
  told.OnNewSession = [&newSessions] { ++newSessions; };
  told.OnPacket = [&](const RmonResult&) {
    for (const SessionEvent& event : host.Follower().TakePacketEvents()) {
      if (event.Kind != SessionEventKind::WentCold) continue;
      wentCold << QFileInfo(host.Follower().ClosedSessionDatabase).fileName();
      runningAtClose = 0;
      for (const TCompetitorInfo& car : std::as_const(CurrentSession().LiveCompetitors))
        if (!car.Stints.IsEmpty() && car.Stints.Last().EndTime <= 0) ++runningAtClose;
    }
    return false;
  };
  ASSERT_TRUE(host.ZidReplayToEnd(log));
  EXPECT_EQ(newSessions, 1);
  EXPECT_EQ(wentCold, QStringList{QStringLiteral("TIR_Endurance Race_RACE_2025-06-14.abs")});
  EXPECT_EQ(runningAtClose, 0) << "the files a close saves hold the stints its end ended";
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "RACE 2");
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 5) << "the second session's four cars and its safety car";
  CloseSessionDatabase(CurrentSession());
  const QString one = QStringLiteral("TIR_Endurance Race_RACE_2025-06-14.abs");
  const QString two = QStringLiteral("TIR_Endurance Race_RACE 2_2025-06-14.abs");
  EXPECT_EQ(QDir(DataFolder).entryList({QStringLiteral("TIR_*.abs")}, QDir::Files, QDir::Name),
            (QStringList{two, one}));
  const struct {
    QString file;
    int64_t cars;
    const char* runName;
  } sessions[] = {{one, 7, "RACE"}, {two, 5, "RACE 2"}, {QStringLiteral("start.abs"), 0, nullptr}};
  for (const auto& s : sessions) {
    SCOPED_TRACE(s.file.toStdString());
    const QString file = DataFolder + s.file;
    EXPECT_EQ(Scalar(file, QStringLiteral("SELECT COUNT(*) FROM Competitors")), QString::number(s.cars));
    EXPECT_EQ(Scalar(file, QStringLiteral("SELECT COUNT(*) FROM SessionInfo")), s.runName ? "1" : "0");
    if (!s.runName) {
      EXPECT_EQ(Scalar(file, QStringLiteral("SELECT COUNT(*) FROM Stints")), "0");
      continue;
    }
    EXPECT_EQ(Scalar(file, QStringLiteral("SELECT RunName FROM SessionInfo")), s.runName);
    EXPECT_GE(Scalar(file, QStringLiteral("SELECT COUNT(DISTINCT Number) FROM Stints")).toLongLong(), s.cars - 1)
        << "each race car's stints";
  }
  EXPECT_EQ(Scalar(DataFolder + one, QStringLiteral("SELECT COUNT(*) FROM Stints WHERE EndTime IS NULL")), "0")
      << "the first session's end ended every stint";
  host.Decoder().ReleaseFilters();
}
