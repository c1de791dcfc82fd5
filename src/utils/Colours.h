#pragma once

#include <QString>
#include <cstdint>

// A colour as stored everywhere: $00BBGGRR (red in the low byte). Negative values are system
// colours ($FF0000nn, nn = the index of the desktop scheme's colour), resolved by ColorToRGB.
using TColor = int32_t;

constexpr TColor RGBColor(int r, int g, int b) {
  return TColor(r & 0xFF) | TColor(g & 0xFF) << 8 | TColor(b & 0xFF) << 16;
}
constexpr int RedOf(TColor c) { return c & 0xFF; }
constexpr int GreenOf(TColor c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

// System colours: the desktop scheme's colour with that index.
constexpr TColor SystemColor(int index) { return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index)); }
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clGradientActiveCaption = SystemColor(27);
constexpr TColor clGradientInactiveCaption = SystemColor(28);
constexpr TColor clMenuHighlight = SystemColor(29);
constexpr TColor clMenuBar = SystemColor(30);
constexpr int SystemColorCount = 31;

// An RGB colour for any colour: system colours through the palette below, others as they are.
TColor ColorToRGB(TColor color);
// The palette of system colours; the GUI puts the desktop's colours in at start. An index outside
// 0..SystemColorCount-1 is ignored; unknown indices resolve to black.
void SetSystemColorRGB(int index, TColor rgb);

// H in degrees 0..360, S 0..1, V 0..100; channels truncated.
TColor HSVToColor(double h, double s, double v);
// H, S, L each 0..1; channels rounded half to even.
TColor HSLToColor(float h, float s, float l);
// Six hexadecimal digits RRGGBB; raises EConvertError when a pair is not hexadecimal.
TColor HexToColor(const QString& text);
// The three below change a system colour as the RGB colour it stands for (ColorToRGB).
// Each channel c to c + c x percent / 100, at most 255.
TColor LightenColor(TColor color, int percent);
// Each channel c to c + percent / 100 x 255, at most 255.
TColor AddColorBrightness(TColor color, int percent);
// Each channel c to c - c x percent / 100, at least 0.
TColor DarkenColor(TColor color, int percent);
// (R + 2G + B) / 4 scaled to 0..100.
double ColorLightness(TColor color);
// A font colour that reads on the background: the font itself when it differs enough in lightness,
// else lightened on a dark background (white for black) or darkened on a light one (black for white).
TColor ContrastColor(TColor background, TColor font);
