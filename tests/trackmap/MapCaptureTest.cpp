#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "common/TestSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/LogClock.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonDecoder.h"
#include "model/FeedClock.h"
#include "model/Globals.h"
#include "model/Ranking.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/MapRefresh.h"
#include "trackmap/core/StaticMap.h"

namespace {

// The Sebring capture has no shape file: its cars go round the circle of its track length, every
// 100 packets, with every option that draws more checked.
TEST(TrackMapCapture, SebringOnACircleTrackDrawsEveryFrameWithoutErrors) {
  testsupport::FieldBuilder reset;
  CompetitorTableChanged();
  ResetTrackPoints();
  ResetCarMapViews();
  QTemporaryDir dir;
  ASSERT_TRUE(DebugLogFile.Open(dir.filePath(QStringLiteral("debug.log"))));
  TRMON decoder;
  decoder.CreateFilters();
  InputDrain drain(decoder);
  // Crossings stamped and cars moved by the capture's own clock.
  LogClock clock;
  FollowLogClock(clock, drain);
  TrackMapState map;
  SetDefaultChecks(map);
  for (const char* item : {"mnuCircleTrack", "mnuSideBySide", "mnuHighlightSlowCars", "mnuHighlightSlowCarsinSection",
                           "mnuDisplayPostPitCar", "mnuTireType", "mnuHighlightLeaders", "mnuFlashTeamCar"})
    map.SetChecked(QString::fromLatin1(item), true);
  map.Geometry.CircleTrack = true;
  StaticMapCache cache;
  QImage frame, busiest;
  double circleMiles = 0;
  int packets = 0, frames = 0, cars = 0;
  QStringList errors;
  drain.OnPacket = [&](int32_t) {
    if (++packets % 100 != 0 || LiveCompetitors.IsEmpty() || !(LiveSessionInfo.TrackLength > 0 || TrackData.TrackLength > 0))
      return;
    ComputeDisplayRanks();
    if (!(TrackData.TrackLength > 0)) TrackData.TrackLength = LiveSessionInfo.TrackLength;
    if (TrackData.TrackLength != circleMiles) {
      circleMiles = TrackData.TrackLength;
      BuildCircleTrack(circleMiles);
      map.Geometry.FitTrackToWindow(900, 700);
      map.TrackChanged = true;
    }
    if (TeamCarInfo.RegNr.isEmpty() && DisplayOrder.Length() > 3)
      TeamCarInfo.RegNr = DisplayCompetitors[DisplayOrder[3].CompetitorIndex].RegNr;
    FrameContext context;
    context.Positions.Now = FeedNow();
    context.MillisecondOfSecond = (packets / 100 % 10) * 100;
    map.Caption.clear();
    DrawMapFrame(map, cache, frame, QSize(900, 700), context);
    if (map.Caption.startsWith(QStringLiteral("Error"))) errors << map.Caption;
    ++frames;
    if (OnTrackOrder.Length() - 1 >= cars) busiest = frame.copy();
    cars = std::max(cars, OnTrackOrder.Length() - 1);
  };
  const LogReplayStats stats = ReplayRawLog(
      testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4.txt"))), decoder, drain);
  StopFollowingLogClock(drain);
  decoder.ReleaseFilters();
  const QString logName = DebugLogFile.FileName();
  DebugLogFile.Close();
  ASSERT_GT(stats.Packets, 0);
  EXPECT_GT(frames, 50);
  EXPECT_GE(cars, 10);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n');
  QFile log(logName);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // The decoder notes how it sorts the track; the map writes nothing there unless a step failed.
  const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
  for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("Error"))) << line.toStdString();
  // The last frame shows the field on the circle.
  frame.save(QCoreApplication::applicationDirPath() + QStringLiteral("/trackmap-sebring-circle.png"));
  busiest.save(QCoreApplication::applicationDirPath() + QStringLiteral("/trackmap-sebring-busiest.png"));
  ResetCarMapViews();
  ResetTrackPoints();
}

}  // namespace
