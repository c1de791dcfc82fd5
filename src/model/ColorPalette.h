#pragma once

#include <cstdint>

// Fills GraphPalette with count distinct colours ($00BBGGRR), one per car series of the graphs.
// hue 0: consecutive colours step round the colour wheel by the golden-ratio conjugate; any other
// hue shifts that walk's start. lightness 0: blocks of 13 colours share a lightness from a fixed
// table; any other lightness holds for every colour. saturation holds for every colour.
void BuildColorPalette(int32_t count, float hue, float lightness, float saturation);
