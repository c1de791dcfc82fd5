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

// A point size from a settings file: 0 or less keeps `current`, past the bound takes the bound.
inline int32_t SettingsPointSize(int32_t size, int32_t current) {
  return size > 0 ? std::min(size, kMaxSettingsPointSize) : current;
}
