#pragma once

// One printed page of a map: the map laid out for the page below a caption line and an event line,
// drawn by the canvas renderer, then the screen layout is the caller's to restore. And the saved
// picture of a map.

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "trackmap/core/MapCanvas.h"
#include "trackmap/core/MapState.h"

class QImage;

// Lays the map out for `page` (device pixels) less two text lines, draws it one text line below the
// page top and writes the caption line and the event line above it. screenTextHeight: "X" on the
// screen map (pen scaling). PrintTop is set while the page is laid out and 0 afterwards.
bool ComposeMapPage(TrackMapState& map, MapCanvas& canvas, QRect page, int32_t screenTextHeight);

// What the printed page says the map compares; empty for the default kinds. Cars are looked up
// without being created.
QString PrintCaptionLine(const TrackMapState& map);
// Event, track, session, the time of day and the session time of the display session.
QString PrintEventLine(const Session& session);

// The print job's title: "Car #n - First Last (Event Session)" of the team car, or of the first
// car of "Compare 2 cars". When a compared car does not exist the messages are reported through
// the map's message hook, the item is unchecked and the title is empty (nothing is printed).
QString PrintJobTitle(TrackMapState& map);

// Saves a picture as PNG when the name ends in ".png" (any case), else as BMP; false when it
// cannot be written.
bool SaveMapImage(const QImage& image, const QString& fileName);

// A caption cut at blanks into lines no wider than width (a single word longer than that stands
// alone on its line).
QStringList WrapCaption(const QString& text, int32_t width, const std::function<int32_t(const QString&)>& measure);
