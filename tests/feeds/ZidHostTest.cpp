// The session host's ZID client: each pass over its lines runs the host's drain steps, as a drain of
// the results feed does, so a ZID session is followed alike in the window and teskaro-headless.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "feeds/RaceGenerator.h"
#include "feeds/SessionHost.h"
#include "feeds/ZidClient.h"
#include "model/LapPositionLists.h"
#include "model/ModelSettings.h"
#include "model/ProgramSettings.h"
#include "model/Session.h"
#include "model/SessionChanges.h"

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
  explicit LogsIn(const QTemporaryDir& dir) : previous_(CurrentSettings().LogPath) {
    CurrentSettings().LogPath = dir.path() + u'/';
  }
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
