#pragma once

// Where a car would rejoin if it stopped in the pit lane now: its place walked back (or ahead) along
// the track by the pit loss over reference section times, drawn as a stroke along the track; and
// which cars report GPS fixes to be drawn at them.

#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "trackmap/core/MapState.h"
#include "trackmap/core/TrackStretch.h"

class QPainter;

// The projection of a car (empty number: the team car). pitLoss and range in ms x TimeScale, -1 for
// PitStopTime / PitStopRange; colour -1 for the map's post-pit colour. Nothing when the flag, the
// car, its section or the reference times do not allow one, or when the walk finds no section.
std::optional<TrackStretch> ProjectPostPit(const TrackMapState& map, const QString& carNumber, int32_t pitLoss,
                                           int32_t range, TColor colour);

// The car number the second projection names: "P1" the overall leader, "CP1" the leader of the
// team car's class, else the text itself; empty when no such car is known.
QString PostPitCarNumber(const Session& session, const QString& field);

// The track point indices of a stretch on an outline of n points: one or two open pieces (two
// when it crosses the lap line backwards), a point every `smooth` metres; or a disc at one point
// when the stretch is no longer than `smooth`.
struct StretchPath {
  bool Disc = false;
  int32_t DiscIndex = 0;
  std::vector<std::vector<int32_t>> Pieces;
};
StretchPath TrackStretchIndices(int32_t n, double start, double length, int32_t smooth);

// Strokes the stretch on the screen points at opacity 191 (`width` px, round joins and ends), or
// an opaque disc of radius `width` with a black edge.
void PaintTrackStretch(QPainter& painter, const std::vector<TPoint>& track, const TrackStretch& stretch, int32_t width,
                       int32_t smooth);
// The area PaintTrackStretch may paint, with a margin for antialiased edges; empty when none.
QRect TrackStretchCover(const std::vector<TPoint>& track, const TrackStretch& stretch, int32_t width, int32_t smooth);

// The competitor indices of the cars drawn at their GPS fixes, in index order: a car faster than
// the threshold is left out unless GPS All Cars is checked, the live track is cold or the car has
// no transponder; a car without a fix is left out.
std::vector<int32_t> GpsCarsToDraw(const TrackMapState& map);
