#pragma once

// The map options of the settings: the shared section "TrackMap" and each map's own section,
// which overrides it for maps other than the main map.

#include <QString>

#include "model/PassAround.h"
#include "platform/SettingsBounds.h"
#include "trackmap/core/MapState.h"

class IniFile;

// AlternateTireColor (model/GridSettings.h) and PassAroundColor (model/PassAround.h) are the model's.
void ResetMapOptionGlobals();

inline const QString kTrackMapSection = QStringLiteral("TrackMap");

// Reads the options of the map: "TrackMap" first, then, for a map other than the main map, its own
// section with the values just read as defaults. `formFont` gives the defaults of the four fonts and
// `formColour` of BGColor. Clamps SmoothFactor below 10 to 10, a TrackWidth or CautionSpeed of 0 to
// their defaults. When the default car colour changes, the live cars still in the old default take
// the new one.
void ReadMapOptions(const IniFile& ini, const QString& section, TrackMapState& map, const MapFont& formFont,
                    TColor formColour);

// Writes the options, under "TrackMap" for the main map and the map's own section otherwise.
void WriteMapOptions(IniFile& ini, const TrackMapState& map, const QString& mapFileName);

// A font group: <prefix>FontName, FontSize, FontColor, FontStyle; a size past `largest` points
// takes `largest`.
MapFont ReadMapFont(const IniFile& ini, const QString& section, const QString& prefix, const MapFont& defaults,
                    int32_t largest = kMaxSettingsPointSize);

// A custom label's font as chosen in the font dialog, no larger than a map label's bound.
QFont MapLabelFont(QFont font);
void WriteMapFont(IniFile& ini, const QString& section, const QString& prefix, const MapFont& font);
