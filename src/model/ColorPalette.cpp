#include "model/ColorPalette.h"

#include <algorithm>
#include <cmath>

#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "utils/Colours.h"

namespace {

constexpr double kGoldenRatioConjugate = 0.618033988749895;
constexpr int32_t kColoursPerBlock = 13;

// Blocks of 13 hues each get their own lightness, so that a colour 13 places on is still told apart.
float BlockLightness(int32_t index) {
  static constexpr float kBlocks[] = {0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.55f, 0.45f, 0.65f, 0.35f};
  const int32_t block = index / kColoursPerBlock;
  return block < static_cast<int32_t>(std::size(kBlocks)) ? kBlocks[block] : 0.5f;
}

}  // namespace

void BuildColorPalette(int32_t count, float hue, float lightness, float saturation) {
  count = std::max(count, 0);
  CurrentSettings().GraphPalette.SetLength(count);
  for (int32_t i = 0; i < count; ++i) {
    // The hue is kept in single precision, as the colour routine takes it.
    float h = static_cast<float>((i + 1) * kGoldenRatioConjugate);
    if (hue != 0.0f) h += hue;
    h -= std::trunc(h);
    if (h < 0.0f) h += 1.0f;
    const float l = lightness != 0.0f ? lightness : BlockLightness(i);
    CurrentSettings().GraphPalette[i] = HSLToColor(h, saturation, l);
  }
}

void BuildProgramPalette(bool darkTheme) {
  BuildColorPalette(99, 0.0f, 0.0f, 1.0f);
  if (darkTheme)
    for (int32_t& color : CurrentSettings().GraphPalette) color = LightenColor(color, 50);
}

int32_t PaletteColorOf(Session& session, const TCompetitorInfo& car) {
  const int32_t n = CurrentSettings().GraphPalette.Length();
  if (n == 0) return clBlack;
  // Transponder numbers are far apart and collide at random modulo the palette; a car's index does not.
  int32_t index = GetCompetitorIndex(session, car.Number, -1, false);
  if (index < 0) index = car.TransponderID;
  return CurrentSettings().GraphPalette[((index % n) + n) % n];
}
