#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include "TrackMapFixture.h"
#include "common/TestSupport.h"
#include "feeds/DrainListener.h"
#include "feeds/InputDrain.h"
#include "feeds/LogClock.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonDecoder.h"
#include "model/FeedClock.h"
#include "model/ModelSettings.h"
#include "model/Ranking.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/MapRefresh.h"
#include "trackmap/core/StaticMap.h"

namespace {

// The Sebring capture has no shape file: its cars go round the circle of its track length, every
// 100 packets, with every option that draws more checked.
TEST(TrackMapCapture, SebringOnACircleTrackDrawsEveryFrameWithoutErrors) {
  testsupport::FieldBuilder reset;
  CompetitorTableChanged(CurrentSession());
  ResetMapFolder();
  QTemporaryDir dir;
  ASSERT_TRUE(CurrentSettings().DebugLogFile.Open(dir.filePath(QStringLiteral("debug.log"))));
  TRMON decoder{CurrentSession()};
  decoder.CreateFilters();
  InputDrain drain(decoder);
  DrainHooks hooks(drain);
  // Crossings stamped and cars moved by the capture's own clock.
  LogClock clock;
  FollowLogClock(clock, drain);
  TrackMapState map{CurrentSession()};
  SetDefaultChecks(map);
  for (bool TrackMapOptions::*item :
       {&TrackMapOptions::CircleTrack, &TrackMapOptions::SideBySide, &TrackMapOptions::HighlightSlowCars,
        &TrackMapOptions::HighlightSlowCarsinSection, &TrackMapOptions::DisplayPostPitCar, &TrackMapOptions::TireType,
        &TrackMapOptions::HighlightLeaders, &TrackMapOptions::FlashTeamCar})
    map.Options.*item = true;
  map.Geometry.CircleTrack = true;
  StaticMapCache cache;
  // Colours apart from black, so a car in the pit lane and a car on track look different.
  CurrentSettings().DefaultCarColor = 0x808080;
  CurrentSettings().PitCarColor = 0x0000A0;
  std::map<int, std::vector<CarMarker>> kept;  // the markers of chosen frames, by packet
  QImage frame, busiest;
  KeptMapFrame keptFrames[2];
  QPixmap shown;
  int differing = 0;
  double circleMiles = 0;
  int packets = 0, frames = 0, cars = 0;
  QStringList errors;
  hooks.OnPacket = [&](const RmonResult&) {
    if (++packets % 100 != 0 || CurrentSession().LiveCompetitors.IsEmpty() ||
        !(CurrentSession().LiveSessionInfo.TrackLength > 0 || CurrentSession().TrackData.TrackLength > 0))
      return false;
    // Ranks the field: the track orders and section ranks read it again.
    ComputeDisplayRanks(CurrentSession());
    if (!(CurrentSession().TrackData.TrackLength > 0))
      CurrentSession().TrackData.TrackLength = CurrentSession().LiveSessionInfo.TrackLength;
    if (CurrentSession().TrackData.TrackLength != circleMiles) {
      circleMiles = CurrentSession().TrackData.TrackLength;
      BuildCircleTrack(*map.Geometry.Outlines, circleMiles);
      map.Geometry.FitTrackToWindow(900, 700);
      map.TrackChanged = true;
    }
    if (CurrentSession().TeamCarInfo.RegNr.isEmpty() && CurrentSession().DisplayOrder.Length() > 3)
      CurrentSession().TeamCarInfo.RegNr =
          CurrentSession().DisplayCompetitors[CurrentSession().DisplayOrder[3].CompetitorIndex].RegNr;
    FrameContext context;
    std::vector<CarMarker> drawn;
    context.Drawn = &drawn;
    context.Positions.Now = FeedNow();
    context.MillisecondOfSecond = (packets / 100 % 10) * 100;
    map.Caption.clear();
    // Now and then the layer is drawn anew (a flag, a new track) under cars already painted.
    if (frames % 37 == 36) cache.Redraw = true;
    const MapFramePlan plan = PlanMapFrame(map, QSize(900, 700), context);
    PaintMapFrame(map, cache, frame, QSize(900, 700), plan, context);
    // A frame kept between ticks, with only the areas its last cars covered put back, shows what the
    // frame drawn whole from the layer shows; two are painted in turn, as the window shows them.
    // Each is shown as the window shows it, through the picture it hands the screen.
    KeptMapFrame& keptFrame = keptFrames[frames % 2];
    PaintMapFrame(map, cache, keptFrame, QSize(900, 700), plan, context);
    shown = ShowMapFrame(keptFrame);
    if (keptFrame.Image != frame) ++differing;
    if (map.Caption.startsWith(QStringLiteral("Error"))) errors << map.Caption;
    ++frames;
    if (packets == 15700 || packets == 16100) kept[packets] = drawn;
    if (CurrentSession().OnTrackOrder.Length() - 1 >= cars) busiest = frame.copy();
    cars = std::max(cars, CurrentSession().OnTrackOrder.Length() - 1);
    return true;
  };
  const LogReplayStats stats =
      ReplayRawLog(testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4.txt"))),
                   decoder, drain);
  StopFollowingLogClock(clock, drain);
  decoder.ReleaseFilters();
  const QString logName = CurrentSettings().DebugLogFile.FileName();
  CurrentSettings().DebugLogFile.Close();
  ASSERT_GT(stats.Packets, 0);
  EXPECT_GT(frames, 50);
  EXPECT_GE(cars, 10);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n');
  EXPECT_EQ(differing, 0) << "of " << frames << " frames";
  // Only a new layer makes a kept frame start again from the whole of it, once for each of the two.
  EXPECT_LE(keptFrames[0].WholePaints + keptFrames[1].WholePaints, 2 * cache.Rebuilds) << "of " << frames << " frames";
  QFile log(logName);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // The decoder notes how it sorts the track; the map writes nothing there unless a step failed.
  const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
  for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("Error"))) << line.toStdString();
  // Two frames near the end of the first group, each far from any line crossing of the capture.
  // Its 11 entries are all drawn; its best laps make 66 (LMP1, 1:44.811), 15 (LMP2, 1:46.542) and
  // 45 (LMGT2, 2:01.866) the class leaders, drawn as diamonds; its $L records put 66 (pit in
  // 08:47:44), 15 (09:55:30) and 46 (09:59:02) in the pit lane at the first frame, 45 as well
  // (10:01:12) at the second. The pit lane is drawn first, in the pit car colour, over the leader's.
  struct Frame {
    int packet;
    QStringList pitLane;
  };
  const QStringList entries = {"15", "21", "28", "40", "44", "45", "46", "66", "87", "9", "92"};
  for (const Frame& f : {Frame{15700, {"15", "46", "66"}}, Frame{16100, {"15", "45", "46", "66"}}}) {
    ASSERT_EQ(kept.count(f.packet), 1u) << f.packet;
    const std::vector<CarMarker>& markers = kept[f.packet];
    QStringList numbers, diamonds, pitColoured, firstDrawn, blinking;
    for (const CarMarker& m : markers) {
      numbers << m.Number;
      if (m.Kind == CarMarker::Shape::Diamond) diamonds << m.Number;
      if (m.Fill == TColor(CurrentSettings().PitCarColor)) pitColoured << m.Number;
      if (m.Blink) blinking << m.Number;
      EXPECT_NE(m.Fill, map.LeaderColor) << f.packet << " " << m.Number.toStdString();
    }
    for (int i = 0; i < f.pitLane.size() && size_t(i) < markers.size(); ++i) firstDrawn << markers[size_t(i)].Number;
    for (QStringList* list : {&numbers, &diamonds, &pitColoured, &firstDrawn}) list->sort();
    EXPECT_EQ(numbers, entries) << f.packet;
    EXPECT_EQ(diamonds, (QStringList{"15", "45", "66"})) << f.packet;
    EXPECT_EQ(pitColoured, f.pitLane) << f.packet;
    EXPECT_EQ(firstDrawn, f.pitLane) << f.packet;
    EXPECT_EQ(blinking, QStringList{CurrentSession().TeamCarInfo.RegNr}) << f.packet;  // the flashing team car only
  }
  // The last frame shows the field on the circle.
  frame.save(testsupport::PicturePath(QStringLiteral("trackmap-sebring-circle.png")));
  busiest.save(testsupport::PicturePath(QStringLiteral("trackmap-sebring-busiest.png")));
  ResetMapFolder();
}

}  // namespace
