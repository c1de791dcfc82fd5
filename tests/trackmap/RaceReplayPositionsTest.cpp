// A short make-race replayed with the log's own clock: every 100 ms of log time the field is placed
// as the map's refresh places it, and every car must stand inside its section, behind the car ahead
// and within 300 mph of where it stood a tick before.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <map>

#include "TrackMapFixture.h"
#include "feeds/InputDrain.h"
#include "feeds/LogClock.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RmonCrossingSupport.h"
#include "feeds/RmonDecoder.h"
#include "model/FeedClock.h"
#include "model/Globals.h"
#include "model/Ranking.h"
#include "model/TrackLayout.h"
#include "platform/Numbers.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/MapFit.h"
#include "trackmap/core/MapRefresh.h"

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kTickMs = 100.0;

struct Findings {
  int64_t Ticks = 0;
  int64_t Placed = 0;  // car positions looked at
  int64_t OutsideSection = 0;
  int64_t PastCarAhead = 0;
  int64_t TooFast = 0;
  QStringList First;  // the first few, for the failure message
  void Note(int64_t& count, const QString& what) {
    ++count;
    if (First.size() < 12) First << what;
  }
};

class RaceReplayPositions : public testsupport::TrackMapTest {
 protected:
  RaceReplayPositions() {
    ResetCarMapViews();
    CompetitorTableChanged();
    // The decoder starts with the program, before the map loads its circuit.
    decoder.CreateFilters();
  }
  ~RaceReplayPositions() override {
    StopFollowingLogClock(drain);
    decoder.ReleaseFilters();
    ResetCarMapViews();
  }

  // make-race's circuit and a race of `minutes` with `cars` cars into dir; false without the tool.
  bool WriteRace(int minutes, int cars, int seed) {
#ifdef TESKARO_MAKE_RACE
    QProcess tool;
    tool.start(QStringLiteral(TESKARO_MAKE_RACE),
               {QStringLiteral("--hours"), QString::number(minutes / 60.0), QStringLiteral("--cars"), QString::number(cars),
                QStringLiteral("--seed"), QString::number(seed), QStringLiteral("--out"), dir.filePath(QStringLiteral("race.log")),
                QStringLiteral("--track-out"), dir.path()});
    return tool.waitForFinished(60000) && tool.exitCode() == 0;
#else
    (void)minutes, (void)cars, (void)seed;
    return false;
#endif
  }

  // The log line by line; before a line that is later than the next tick, what came before it is
  // drained and the ticks up to it are placed and looked at.
  Findings Replay() {
    QFile file(dir.filePath(QStringLiteral("race.log")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    FollowLogClock(clock, drain);
    // A new session empties the layout; the main window has the map load its file again.
    drain.OnNewSession = [this] { LoadAndFitMap(map, dir.filePath(QStringLiteral("tir.csv")), 900, 700); };
    ClearRawFeed();
    LogClock lineTimes;
    double nextTick = 0;
    for (QByteArray line : lines) {
      line = line.trimmed();
      if (line.isEmpty()) continue;
      lineTimes.Take(line);
      if (lineTimes.Known()) {
        const double t = lineTimes.Time();
        if (nextTick == 0) nextTick = t;
        if (t > nextTick) {
          drain.DrainRawFeed();
          while (nextTick < t) {
            Tick(nextTick);
            nextTick += kTickMs / kMsPerDay;
          }
        }
      }
      AppendRawFeed(line + "\r\n");
    }
    drain.DrainRawFeed();
    return findings;
  }

  // One refresh's placement, then the checks.
  void Tick(double now) {
    if (LiveCompetitors.IsEmpty() || !TrackData.Sections.InRange(0)) return;
    PointDisplayAtLive();
    CarPositionContext context;
    FillPositionContext(map, context);
    context.Now = now;
    if (PitLaneOrder.Length() > 1) UpdateCarPositions(PitLaneOrder, context);
    UpdateCarPositions(OnTrackOrder, context);
    ++findings.Ticks;
    Check(now);
  }

  void Check(double now) {
    const double lap = TrackData.TrackLength * kMetresPerMile;
    const bool green = DisplaySessionInfo.FlagStatus.startsWith(u'G');
    const auto at = [](double t) { return FormatDateTime(u"h:nn:ss.zzz", t); };
    double ahead = -1;
    QString aheadCar;
    for (int32_t e = 1; e < OnTrackOrder.Length(); ++e) {
      const int32_t k = OnTrackOrder[e].CompetitorIndex;
      if (!DisplayCompetitors.InRange(k)) continue;
      TCompetitorInfo& car = DisplayCompetitors[k];
      const CarMapView& view = CarViewOf(k);
      if (!view.HasDisplay || car.Status.toUpper() == u"IN PIT") continue;
      if (green && (car.RegNr.startsWith(QStringLiteral("SC")) || car.RegNr.startsWith(u'E'))) continue;
      const double d = view.DisplayDistance;
      TTelemetryData& t = car.Telemetry;
      ++findings.Placed;
      // The crossing a car was last seeded at: a new one restarts its steps.
      const std::pair<double, int32_t> crossing{TelemetryTimeOfDay(t), t.LineIndex};
      Last& last = lastOf[k];
      if (last.Seen && last.Crossing == crossing) {
        double step = d - last.Distance;
        if (step < -lap / 2) step += lap;
        if (step > lap / 2) step -= lap;
        const double allowed = kMaxMapSpeed * (now - last.Time) * kMsPerDay + 0.01;
        if (std::fabs(step) > allowed)
          findings.Note(findings.TooFast, at(now) + QStringLiteral(" car ") + car.RegNr + QStringLiteral(" stepped ") +
                                              QString::number(step, 'f', 1) + QStringLiteral(" m in section ") +
                                              QString::number(t.SectionIndex) + QStringLiteral(" free ") +
                                              QString::number(TelemetryTrackDistance(t), 'f', 1) + QStringLiteral(" ahead ") +
                                              aheadCar + u' ' + QString::number(ahead, 'f', 1) + QStringLiteral(" line ") +
                                              QString::number(t.LineIndex) + u' ' + car.Status);
      }
      last = Last{true, d, now, crossing};
      const bool pitExit = t.LineIndex == PitOutLineIndex && PitOutLineIndex >= 0;
      if (pitExit || car.RegNr.contains(u'E')) continue;
      if (const TSectionData* section = SectorOfLine(t.LineIndex)) {
        const double end = Trunc(section->EndPosition) == 0 ? lap : section->EndPosition;
        if (d < std::trunc(section->StartPosition) - 0.01 || d > end + 0.01)
          findings.Note(findings.OutsideSection, at(now) + QStringLiteral(" car ") + car.RegNr + QStringLiteral(" at ") +
                                                     QString::number(d, 'f', 1) + QStringLiteral(" m, sector ") + section->Name +
                                                     QStringLiteral(" ") + QString::number(section->StartPosition, 'f', 0) +
                                                     QStringLiteral("..") + QString::number(end, 'f', 0) +
                                                     QStringLiteral(" behind ") + aheadCar);
      }
      if (ahead >= 0 && d > ahead + 0.01)
        findings.Note(findings.PastCarAhead, at(now) + QStringLiteral(" car ") + car.RegNr + QStringLiteral(" at ") +
                                                 QString::number(d, 'f', 1) + QStringLiteral(" m past ") + aheadCar +
                                                 QStringLiteral(" at ") + QString::number(ahead, 'f', 1));
      ahead = d;
      aheadCar = car.RegNr;
    }
  }

  // The sector a car is in: the one that holds the track line it crossed last.
  static const TSectionData* SectorOfLine(int32_t lineIndex) {
    if (!TrackData.TimeLines.InRange(lineIndex) || TrackData.TimeLines[lineIndex].IsPitLine) return nullptr;
    const double at = TrackData.TimeLines[lineIndex].Position;
    for (const TSectionData& section : TrackData.Sections) {
      const double end = Trunc(section.EndPosition) == 0 ? TrackData.TrackLength * kMetresPerMile : section.EndPosition;
      if (section.SectionType == u"S" && at >= std::trunc(section.StartPosition) && at < end) return &section;
    }
    return nullptr;
  }

  struct Last {
    bool Seen = false;
    double Distance = 0;
    double Time = 0;
    std::pair<double, int32_t> Crossing;
  };
  QTemporaryDir dir;
  TRMON decoder;
  InputDrain drain{decoder};
  LogClock clock;
  Findings findings;
  std::map<int32_t, Last> lastOf;
};

TEST_F(RaceReplayPositions, EveryTenthOfASecondEachCarStandsInItsSectionBehindTheCarAhead) {
  if (!WriteRace(12, 40, 5)) GTEST_SKIP() << "make-race is not built";
  ASSERT_TRUE(LoadAndFitMap(map, dir.filePath(QStringLiteral("tir.csv")), 900, 700).Loaded);
  const Findings found = Replay();
  EXPECT_GT(found.Ticks, 12 * 600 - 100);
  EXPECT_GT(found.Placed, found.Ticks * 20);
  const QString first = found.First.join(u'\n');
  EXPECT_EQ(found.OutsideSection, 0) << first;
  EXPECT_EQ(found.PastCarAhead, 0) << first;
  EXPECT_EQ(found.TooFast, 0) << first;
}

}  // namespace
