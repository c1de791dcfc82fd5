/*
 * Checks the colours BuildColorPalette writes into the shared settings against values recomputed
 * here. Hues step by the golden ratio per index, while a lightness passed as 0 is chosen by blocks
 * of 13 indices. The fixture resets the model globals around each test, since the palette outlives
 * a test body.
 */
#include "model/ColorPalette.h"

#include <gtest/gtest.h>

#include <QSet>
#include <cmath>

#include "model/ModelSettings.h"
#include "utils/Colours.h"

namespace {

class ColorPalette : public ::testing::Test {
 protected:
  void SetUp() override { ResetModelGlobals(); }
  void TearDown() override { ResetModelGlobals(); }
};

// Keeps the fraction only: index 1 gives 1.236068, so hue 0.236068.
float GoldenHue(int index) {
  const float h = static_cast<float>((index + 1) * 0.618033988749895);
  return h - std::trunc(h);
}

}  // namespace

TEST_F(ColorPalette, AutomaticHueAndLightnessByBlock) {
  BuildColorPalette(99, 0, 0, 1.0f);
  ASSERT_EQ(CurrentSettings().GraphPalette.Length(), 99);
  // Colour 0: hue 0.618034 at lightness 0.3 is a dark blue ($00BBGGRR).
  EXPECT_EQ(CurrentSettings().GraphPalette[0], RGBColor(0, 45, 153));

  struct Case {
    int index;
    float lightness;
  };
  // Probes block edges: 12 / 13 = 0 stays at 0.3, 13 / 13 = 1 moves to 0.4.
  const Case cases[] = {{0, 0.3f},  {12, 0.3f},  {13, 0.4f},  {25, 0.4f},
                        {26, 0.5f}, {78, 0.55f}, {91, 0.45f}, {98, 0.45f}};
  for (const Case& c : cases)
    EXPECT_EQ(CurrentSettings().GraphPalette[c.index], HSLToColor(GoldenHue(c.index), 1.0f, c.lightness)) << c.index;

  // The graphs tell cars apart by these colours: all 99 differ.
  QSet<int32_t> distinct(CurrentSettings().GraphPalette.begin(), CurrentSettings().GraphPalette.end());
  EXPECT_EQ(distinct.size(), 99);
}

TEST_F(ColorPalette, BlocksPastTheTableAndExplicitArguments) {
  BuildColorPalette(140, 0, 0, 1.0f);
  EXPECT_EQ(CurrentSettings().GraphPalette[130], HSLToColor(GoldenHue(130), 1.0f, 0.5f));
  EXPECT_EQ(CurrentSettings().GraphPalette[104], HSLToColor(GoldenHue(104), 1.0f, 0.65f));
  EXPECT_EQ(CurrentSettings().GraphPalette[120], HSLToColor(GoldenHue(120), 1.0f, 0.35f));

  // A nonzero lightness overrides the block choice for these indices.
  BuildColorPalette(3, 0, 0.6f, 0.5f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CurrentSettings().GraphPalette[i], HSLToColor(GoldenHue(i), 0.5f, 0.6f)) << i;

  // The three colours left by the previous call must be cleared.
  BuildColorPalette(0, 0, 0, 1.0f);
  EXPECT_TRUE(CurrentSettings().GraphPalette.IsEmpty());
  BuildColorPalette(-4, 0, 0, 1.0f);
  EXPECT_TRUE(CurrentSettings().GraphPalette.IsEmpty());
}
