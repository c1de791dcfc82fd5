/*
 * Checks colour arithmetic on plain RGB values and on system colours, which are first looked up in
 * a palette. That palette is shared by the whole process, so a test that changes an entry puts a
 * colour back before it ends; otherwise later tests would compute with the changed one.
 */
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "utils/Colours.h"

TEST(Colours, ContrastColor) {
  const TColor darkGrey = RGBColor(51, 51, 51);  // lightness 20
  const TColor lightYellow = RGBColor(255, 255, 224);
  struct Case {
    TColor background;
    TColor font;
    TColor want;
  };
  const Case cases[] = {
      {clBlack, clBlack, clWhite},
      {clWhite, clWhite, clBlack},
      {darkGrey, RGBColor(128, 0, 0), RGBColor(160, 0, 0)},  // lightened by 25 %
      {lightYellow, clYellow, RGBColor(191, 191, 0)},        // darkened by 25 %
      {clYellow, clBlack, clBlack},                          // far enough apart
      {clWindow, clWindowText, clBlack},                     // system colours resolve to RGB
      {clBtnFace, clBtnFace, RGBColor(180, 180, 180)},
  };
  for (const auto& c : cases) EXPECT_EQ(ContrastColor(c.background, c.font), c.want) << std::hex << c.background;
}

TEST(Colours, LightenAddDarken) {
  // The change is a factor: 200 * 1.5 = 300 is capped at 255, and 0 stays 0.
  EXPECT_EQ(LightenColor(RGBColor(200, 0, 100), 50), RGBColor(255, 0, 150));
  // Here 20 % of 255, which is 51, is added to each channel, so black gets brighter too.
  EXPECT_EQ(AddColorBrightness(clBlack, 20), RGBColor(51, 51, 51));
  EXPECT_EQ(AddColorBrightness(RGBColor(250, 0, 0), 20), RGBColor(255, 51, 51));
  EXPECT_EQ(DarkenColor(clWhite, 100), clBlack);
  EXPECT_EQ(DarkenColor(clWhite, 25), RGBColor(191, 191, 191));
  // Halves go to the even neighbour.
  EXPECT_EQ(DarkenColor(RGBColor(2, 6, 10), 25), RGBColor(2, 4, 8));  // 1.5 -> 2, 4.5 -> 4, 7.5 -> 8
}

TEST(Colours, Lightness) {
  EXPECT_DOUBLE_EQ(ColorLightness(clBlack), 0);
  EXPECT_DOUBLE_EQ(ColorLightness(clWhite), 100);
  // Green counts twice as much as red or blue: 25 + 50 + 25 gives white's 100.
  EXPECT_DOUBLE_EQ(ColorLightness(clRed), 25);
  EXPECT_DOUBLE_EQ(ColorLightness(clBlue), 25);
  EXPECT_DOUBLE_EQ(ColorLightness(clLime), 50);
}

TEST(Colours, HueModels) {
  EXPECT_EQ(HSVToColor(0, 1, 100), clRed);
  EXPECT_EQ(HSVToColor(120, 1, 100), clLime);
  EXPECT_EQ(HSVToColor(360, 1, 100), clRed);
  EXPECT_EQ(HSVToColor(240, 1, 100), clBlue);
  EXPECT_EQ(HSVToColor(200, 0, 50), RGBColor(127, 127, 127));  // truncated, not rounded
  // A hue past 360 does not wrap round to 40; the result is black.
  EXPECT_EQ(HSVToColor(400, 1, 100), clBlack);
  EXPECT_EQ(HSLToColor(0, 0, 0.5f), RGBColor(128, 128, 128));
  EXPECT_EQ(HSLToColor(0, 1, 0.5f), clRed);
  // HSL takes the hue as a fraction of a turn, so a third is the 120 degrees used for HSV above.
  EXPECT_EQ(HSLToColor(1.0f / 3, 1, 0.5f), clLime);
  EXPECT_EQ(HSLToColor(0, 1, 0.25f), RGBColor(128, 0, 0));
}

TEST(Colours, HexToColor) {
  EXPECT_EQ(HexToColor("FF8000"), RGBColor(255, 128, 0));
  EXPECT_EQ(HexToColor("00ff7f"), RGBColor(0, 255, 127));
  // The last two of eight digits do not enter the colour.
  EXPECT_EQ(HexToColor("102030FF"), RGBColor(16, 32, 48));
  // A sign, a blank or a 0x prefix would pass a lenient parser such as strtol, so six characters
  // alone are not enough.
  for (const char* bad : {"GG0000", "FF80", "", "+10000", " 10000", "0x1000"})
    EXPECT_THROW(HexToColor(bad), EConvertError) << bad;
}

TEST(Colours, SystemPalette) {
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(240, 240, 240));
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  EXPECT_EQ(ColorToRGB(SystemColor(200)), clBlack);
  // As 32 bits this is 0xFF00000F, with the palette index 15 in the low byte.
  EXPECT_EQ(clBtnFace, -16777201);  // as settings files store it
  SetSystemColorRGB(5, RGBColor(30, 30, 30));
  EXPECT_EQ(ColorToRGB(clWindow), RGBColor(30, 30, 30));
  SetSystemColorRGB(5, clWhite);
}

// The windows darken and lighten the form's and the grid's colours, which are system colours: the
// colour they stand for changes, never the raw value (whose low byte is an index: near-black).
TEST(Colours, SystemColoursChangeAsTheColourTheyStandFor) {
  struct Case {
    TColor system;
    TColor rgb, darker, lighter, brighter;
  };
  const Case cases[] = {
      {clBtnFace, RGBColor(200, 160, 120), RGBColor(150, 120, 90), RGBColor(250, 200, 150), RGBColor(251, 211, 171)},
      {clWindow, RGBColor(40, 80, 100), RGBColor(30, 60, 75), RGBColor(50, 100, 125), RGBColor(91, 131, 151)},
      {clWindowText, RGBColor(8, 0, 4), RGBColor(6, 0, 3), RGBColor(10, 0, 5), RGBColor(59, 51, 55)},
      {clHighlight, RGBColor(0, 120, 216), RGBColor(0, 90, 162), RGBColor(0, 150, 255), RGBColor(51, 171, 255)},
  };
  for (const Case& c : cases) {
    const int index = c.system & 0xFF;
    // Read before the entry is overwritten, as the palette outlives this test.
    const TColor saved = ColorToRGB(c.system);
    SetSystemColorRGB(index, c.rgb);
    EXPECT_EQ(DarkenColor(c.system, 25), c.darker) << index;
    EXPECT_EQ(LightenColor(c.system, 25), c.lighter) << index;
    EXPECT_EQ(AddColorBrightness(c.system, 20), c.brighter) << index;
    SetSystemColorRGB(index, saved);
  }
}
