// A short make-race replayed with the log's own clock: every 100 ms of log time the field is placed
// as the map's refresh places it, and every car must stand inside its sector, behind the car ahead
// and within 300 mph of where it stood a tick before.

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "feeds/RmonDecoder.h"
#include "feeds/SessionHost.h"
#include "model/FeedClock.h"
#include "model/Session.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/MapFit.h"
#include "trackmap/core/MapPositionCheck.h"

namespace {

class RaceReplayPositions : public testsupport::TrackMapTest {
 protected:
  RaceReplayPositions() {
    map.CarViews.Clear();
    CompetitorTableChanged(CurrentSession());
    // The decoder starts with the program, before the map loads its circuit.
    host.StartDecoder();
  }
  ~RaceReplayPositions() override {
    host.Decoder().ReleaseFilters();
    map.CarViews.Clear();
  }

  // make-race's circuit and a race of `minutes` with `cars` cars into dir; false without the tool.
  bool WriteRace(int minutes, int cars, int seed) {
#ifdef TESKARO_MAKE_RACE
    QProcess tool;
    tool.start(QStringLiteral(TESKARO_MAKE_RACE),
               {QStringLiteral("--hours"), QString::number(minutes / 60.0), QStringLiteral("--cars"),
                QString::number(cars), QStringLiteral("--seed"), QString::number(seed), QStringLiteral("--out"),
                dir.filePath(QStringLiteral("race.log")), QStringLiteral("--track-out"), dir.path()});
    return tool.waitForFinished(60000) && tool.exitCode() == 0;
#else
    (void)minutes, (void)cars, (void)seed;
    return false;
#endif
  }

  MapPositionFindings Replay() {
    MapPositionCheckOptions options;
    options.OnNewSession = [this] { LoadAndFitMap(map, dir.filePath(QStringLiteral("tir.csv")), 900, 700); };
    return CheckMapPositions(host, dir.filePath(QStringLiteral("race.log")), map, options);
  }

  QTemporaryDir dir;
  SessionHost host{CurrentSession()};
};

TEST_F(RaceReplayPositions, EveryTenthOfASecondEachCarStandsInItsSectionBehindTheCarAhead) {
#ifndef TESKARO_MAKE_RACE
  GTEST_SKIP() << "make-race is not built";
#endif
  ASSERT_TRUE(WriteRace(12, 40, 5)) << "make-race did not write its files";
  ASSERT_TRUE(LoadAndFitMap(map, dir.filePath(QStringLiteral("tir.csv")), 900, 700).Loaded);
  const MapPositionFindings found = Replay();
  EXPECT_FALSE(FeedClockFollowsLog()) << "the computer's clock again after the check";
  EXPECT_GT(found.Ticks, 12 * 600 - 100);
  EXPECT_GT(found.Placed, found.Ticks * 20);
  const std::string first = found.First.join(u'\n').toStdString();
  EXPECT_EQ(found.OutsideSection, 0) << first;
  EXPECT_EQ(found.PastCarAhead, 0) << first;
  EXPECT_EQ(found.TooFast, 0) << first;
}

}  // namespace
