#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cstdint>

// What a window can show, for the numbers and texts a settings file gives: a value past these is
// no layout anyone made, and taken as it stands it costs minutes of drawing at every start.

// The largest font a settings file sets, in points; larger takes the bound.
inline constexpr int32_t kMaxSettingsPointSize = 200;
// The longest caption a settings file gives a label drawn on a window; the rest is cut off.
inline constexpr qsizetype kMaxSettingsCaptionLength = 256;

// The largest font of a label on the track map, in points: up to it (64 pixels on the map's
// picture) the painter keeps each glyph as a picture; past it every glyph is filled from its outline
// at each drawing, and a track file of large labels took seconds to start on a large screen.
inline constexpr int32_t kMaxMapLabelPointSize = 48;

// A point size from a settings file: 0 or less keeps `current`, past `largest` takes `largest`.
inline int32_t SettingsPointSize(int32_t size, int32_t current, int32_t largest = kMaxSettingsPointSize) {
  return size > 0 ? std::min(size, largest) : current;
}
