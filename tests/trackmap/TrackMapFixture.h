#pragma once

// A clean model and map for the track map tests: every global reset, a map state with the default
// items, and helpers for outlines, sections and lines.

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/FieldBuilder.h"
#include "model/GridSettings.h"
#include "trackmap/core/AnalysisMaps.h"
#include "trackmap/core/MapState.h"
#include "trackmap/core/TrackDefinition.h"
#include "trackmap/core/TrackPoints.h"

// Texts in failure messages.
inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

namespace testsupport {

// A straight outline of n points, one metre apart along X, or a closed loop of n points (a square
// whose side is n / 4 metres).
inline TrackPointList StraightOutline(int n) {
  TrackPointList points;
  for (int i = 0; i < n; ++i) points.push_back(TTrackArray{double(i), double(i), 0.0, 0.0, false});
  return points;
}
inline TrackPointList SquareOutline(int n) {
  TrackPointList points;
  const int side = n / 4;
  for (int i = 0; i < n; ++i) {
    const int s = i / side, k = i % side;
    const double x = s == 0 ? k : s == 1 ? side : s == 2 ? side - k : 0;
    const double y = s == 0 ? 0 : s == 1 ? k : s == 2 ? side : side - k;
    points.push_back(TTrackArray{double(i), x, y, 0.0, false});
  }
  return points;
}

inline TSectionData Section(const QString& name, const QString& type, double endMetres, double miles) {
  TSectionData s;
  s.Name = name;
  s.SectionType = type;
  s.EndPosition = endMetres;
  s.StartPosition = endMetres - miles * 1609.344;
  s.Length = miles;
  return s;
}

inline TTimeLine TimeLine(const QString& name, double metres, bool pit = false) {
  TTimeLine line;
  line.Name = name;
  line.TrackLine = pit ? QStringLiteral("T") + name.mid(1) : name;
  line.Position = metres;
  line.Active = true;
  line.IsPitLine = pit;
  return line;
}

class TrackMapTest : public ::testing::Test {
 protected:
  TrackMapTest() {
    ResetMapFolder();
    ResetDeltaColors();
    ResetGridSettings();
    CurrentSession().Gps = {};
    SetDefaultChecks(map);
    map.BGColor = clBlack;
  }
  ~TrackMapTest() override {
    ResetMapFolder();
    ResetGridSettings();
  }
  // The outline shown one to one: Scale 1, no offsets, no turn.
  void Identity() {
    map.Geometry.Scale = 1.0;
    map.Geometry.OffsetX = 0;
    map.Geometry.OffsetY = 0;
    map.Geometry.Angle = 0.0;
  }

  // The view record of a car in the map's own views.
  CarMapView& CarViewOf(int32_t car) { return map.CarViews.Of(car); }

  FieldBuilder field{QStringLiteral("R")};
  TrackMapState map{CurrentSession()};
  // The map's own outlines.
  TrackPointList& TrackPoints = map.Geometry.Outlines->TrackPoints;
  TrackPointList& PitPoints = map.Geometry.Outlines->PitPoints;
  TrackPointList& CircleTrackPoints = map.Geometry.Outlines->CircleTrackPoints;
  TrackPointList& CirclePitPoints = map.Geometry.Outlines->CirclePitPoints;
};

}  // namespace testsupport
