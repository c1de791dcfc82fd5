#pragma once

// The track definition file beside a track shape file: the layout (sections, timing lines, lengths),
// the control lines, the map's scale and offsets, the custom labels and the GPS calibration.

#include <QString>

struct TrackMapState;

// GPS calibration of the map.
extern double GpsSFLongitude;
extern double GpsSFLatitude;
extern double GpsLongitudeScale;
extern double GpsLatitudeScale;
extern double GpsRotationAdjustment;
extern int32_t GpsSFPointIndex;

// The definition file of MapFileName: its first "_Pit" removed, the extension ".ini".
QString TrackDefinitionFileFor(const QString& mapFileName);

// Reads the definition into TrackData and the window (its custom labels, scale and offsets; the
// control lines on the main map). The layout itself is read when the model has none yet or the file
// locks it. Counts above 999 are refused with a log line.
void LoadTrackDefinition(TrackMapState& window, bool mainMap);

// Writes the layout, the window's scale, offsets and custom labels into the definition file of
// MapFileName, keeping every other key; nothing when no such map file exists.
void SaveTrackDefinition(const TrackMapState& window);

// A floating value of the file, with "." or "," as its decimal separator; the default otherwise.
double ReadDefinitionFloat(const class IniFile& ini, const QString& section, const QString& key, double defaultValue);
