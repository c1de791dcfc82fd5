#pragma once

// The texts and timings of a map's refresh: the window caption with the track length, the
// cars-in-pit strip, the timer interval during fast replays, and one whole frame drawn.

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "trackmap/core/CarMarkers.h"
#include "trackmap/core/CarPositions.h"
#include "trackmap/core/MapState.h"
#include "trackmap/core/StaticMap.h"
#include "trackmap/core/TrackStretch.h"

// "Teskaro International Raceway (5.955 Km)", "... (3.700 miles)", or "(Track Map)" without a length.
QString MapCaptionText(const Session& session);
// "IN PIT: 5,12 [3 cars on track]": pit cars whose numbers have at most 4 characters and begin with a
// digit, then the active cars of the display order outside the class "Safety".
QString CarsInPitText(const Session& session);
// "LAPPED CARS: 31,7": the cars of the display order a lap or more behind their class leader, running
// or in the pit lane; empty when there are none or the live session is no race.
QString LappedCarsText(const Session& session);
// The refresh period: 100 x TimeFactor ms from 50x on, else the chosen interval (below 1: 100).
int32_t RefreshPeriod(double timeFactor, int32_t refreshInterval);
// The flag picture file for a flag status, under images/ of the data folder.
QString FlagImageFile(const QString& flagStatus);

// One refresh of a map into frame: the cached static layer, then the cars moved and drawn (pit
// lane, then the field). Failures of a step are logged; the frame keeps what was drawn.
// The post pit car window's second projection: a car field ("P1", "CP1" or a number; empty: none),
// loss and range in ms x TimeScale, colour.
struct SecondPostPit {
  QString Car;
  int32_t PitLoss = 0;
  int32_t Range = 0;
  TColor Colour = clBlack;
};
struct FrameContext {
  CarPositionContext Positions;
  std::vector<CarMarker>* Drawn = nullptr;  // when set: every marker painted, in drawing order
  SecondPostPit Second;
  int32_t MillisecondOfSecond = 0;
  const QImage* Background = nullptr;
};
// The placement's settings and sizes as the map has them; the clock and the replay factor are the
// caller's.
void FillPositionContext(const TrackMapState& map, CarPositionContext& positions);
void DrawMapFrame(TrackMapState& map, StaticMapCache& cache, QImage& frame, QSize size, FrameContext context);

// One thing a frame draws over the static layer, in drawing order: a car's marker or a projected
// stretch of track.
struct MapFrameStep {
  std::optional<CarMarker> Marker;
  std::optional<TrackStretch> Stretch;
  bool operator==(const MapFrameStep&) const = default;
};
// What a frame draws over the static layer. Two equal plans give the same picture, unless a marker
// blinks or flashes (its look then follows the wall clock's millisecond).
struct MapFramePlan {
  bool HideAllCars = false;
  std::vector<MapFrameStep> Steps;
  bool operator==(const MapFramePlan&) const = default;
  bool Animated() const;
};
// The cars moved to where they stand at context's clock (the placement's state advances) and the
// frame's steps decided; nothing is painted. context.Drawn is not written.
MapFramePlan PlanMapFrame(TrackMapState& map, QSize size, FrameContext context);
// Paints a plan over the static layer into frame; context.Drawn, when set, gets its markers.
void PaintMapFrame(TrackMapState& map, StaticMapCache& cache, QImage& frame, QSize size, const MapFramePlan& plan,
                   const FrameContext& context);

// A frame kept between ticks: the static layer with the cars of its last paint over it, and the
// areas those cars covered, so that the next paint puts back only those areas of the layer instead
// of copying the whole layer. The image must not be shared when it is painted (a picture still
// showing it would make the painter copy it whole): a window keeps two and shows them in turn.
struct KeptMapFrame {
  QImage Image;
  qint64 LayerKey = 0;         // the layer the image was restored from
  std::vector<QRect> Covered;  // what the last paint drew over the layer
  bool Whole = true;           // the whole image must come from the layer again
  int64_t WholePaints = 0;     // the paints that began from a copy of the whole layer
};
// As PaintMapFrame, into a kept frame.
void PaintMapFrame(TrackMapState& map, StaticMapCache& cache, KeptMapFrame& frame, QSize size, const MapFramePlan& plan,
                   const FrameContext& context);
// The picture to show of a kept frame: it takes the frame's pixels as they are (no copy of the
// whole map at every tick), and the frame reads them back from it in the layer's format, so that
// its next paint still puts back only what its cars covered.
QPixmap ShowMapFrame(KeptMapFrame& frame);

// The markers of a frame as CSV: "Car,X,Y,Shape,Fill,Edge,Label", one line per marker drawn.
QString MarkersCsv(const std::vector<CarMarker>& markers);
