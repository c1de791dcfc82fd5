/*
 * Loads a shape file into the map's outlines, fits them to the given size and reports the counts
 * and the loader's messages. The hooks collect in the result what would otherwise need a window.
 */
#include "trackmap/core/MapFit.h"

#include <QFileInfo>

#include "trackmap/core/ShapeFiles.h"
#include "trackmap/core/TrackDefinition.h"

MapFitResult LoadAndFitMap(TrackMapState& map, const QString& fileName, int32_t w, int32_t h) {
  MapFitResult result;
  // Shared beyond this call: the map folder stays changed after the return.
  MapFolder = QFileInfo(fileName).absolutePath() + u'/';
  ShapeLoadHooks hooks;
  hooks.ShowMessage = [&result](const QString& text) { result.Messages << text; };
  hooks.OpenLoadMapDialog = [&result, fileName] { result.Messages << (QStringLiteral("No map file ") + fileName); };
  hooks.LoadTrackDefinition = [&map] { LoadTrackDefinition(map, true); };
  result.Loaded = LoadTrackPoints(*map.Geometry.Outlines, map.BoundSession(), QFileInfo(fileName).absoluteFilePath(),
                                  hooks) == ShapeLoadResult::Loaded;
  // Runs after a failed load too, so the counts below describe whatever the outlines then hold,
  // and Loaded alone tells success.
  map.Geometry.FitTrackToWindow(w, h);
  result.Points = static_cast<int32_t>(map.Geometry.Outlines->TrackPoints.size());
  result.PitPoints = static_cast<int32_t>(map.Geometry.Outlines->PitPoints.size());
  return result;
}

QString MapFitLine(const TrackMapState& map, const MapFitResult& result) {
  return QStringLiteral("points=%1 pit=%2 scale=%3 offsetX=%4 offsetY=%5")
      .arg(result.Points)
      .arg(result.PitPoints)
      .arg(QString::number(map.Geometry.Scale, 'g', 6))
      .arg(map.Geometry.OffsetX)
      .arg(map.Geometry.OffsetY);
}
