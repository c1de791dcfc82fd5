#pragma once

#include <cstdint>
#include "model/Session.h"

// Fills GraphPalette with count distinct colours ($00BBGGRR), one per car series of the graphs.
// hue 0: consecutive colours step round the colour wheel by the golden-ratio conjugate; any other
// hue shifts that walk's start. lightness 0: blocks of 13 colours share a lightness from a fixed
// table; any other lightness holds for every colour. saturation holds for every colour.
void BuildColorPalette(int32_t count, float hue, float lightness, float saturation);

// The program's palette: 99 colours at full saturation with the automatic hue and lightness, each
// lightened by half on the dark theme.
void BuildProgramPalette(bool darkTheme);

struct TCompetitorInfo;

// The palette colour of a car's series: by the car's place in the competitor table, so that no two
// of the first palette-size cars share a colour and a car keeps it in every window. clBlack while
// the palette is empty.
int32_t PaletteColorOf(Session& session, const TCompetitorInfo& car);
