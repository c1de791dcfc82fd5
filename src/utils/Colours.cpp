/*
 * Resolves packed colours to RGB, builds them from HSV, HSL or hexadecimal text, and shifts their
 * brightness. System colours are looked up in one process-wide palette of atomics, which starts
 * from the default table and can be overwritten entry by entry while other threads read it. The
 * brightness functions go through MapChannels, which resolves the colour first and then changes
 * red, green and blue separately. ContrastColor builds on that resolving, on ColorLightness and on
 * the brightness functions.
 */
#include "utils/Colours.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "platform/Errors.h"
#include "platform/Numbers.h"

namespace {

// The usual light desktop scheme, until the GUI tells us the user's.
constexpr std::array<TColor, SystemColorCount> kDefaultPalette = {
    RGBColor(200, 200, 200),  // scroll bar
    RGBColor(0, 0, 0),        // background
    RGBColor(153, 180, 209),  // active caption
    RGBColor(191, 205, 219),  // inactive caption
    RGBColor(240, 240, 240),  // menu
    RGBColor(255, 255, 255),  // window
    RGBColor(100, 100, 100),  // window frame
    RGBColor(0, 0, 0),        // menu text
    RGBColor(0, 0, 0),        // window text
    RGBColor(0, 0, 0),        // caption text
    RGBColor(180, 180, 180),  // active border
    RGBColor(244, 247, 252),  // inactive border
    RGBColor(171, 171, 171),  // app work space
    RGBColor(0, 120, 215),    // highlight
    RGBColor(255, 255, 255),  // highlight text
    RGBColor(240, 240, 240),  // button face
    RGBColor(160, 160, 160),  // button shadow
    RGBColor(109, 109, 109),  // grey text
    RGBColor(0, 0, 0),        // button text
    RGBColor(0, 0, 0),        // inactive caption text
    RGBColor(255, 255, 255),  // button highlight
    RGBColor(105, 105, 105),  // 3D dark shadow
    RGBColor(227, 227, 227),  // 3D light
    RGBColor(0, 0, 0),        // info text
    RGBColor(255, 255, 225),  // info background
    RGBColor(0, 0, 0),        // (unused)
    RGBColor(0, 102, 204),    // hot light
    RGBColor(185, 209, 234),  // gradient active caption
    RGBColor(215, 228, 242),  // gradient inactive caption
    RGBColor(51, 153, 255),   // menu highlight
    RGBColor(240, 240, 240),  // menu bar
};

// Atomics cannot be copied, so the array cannot be initialised from the default table directly;
// the constructor stores the entries one by one.
struct SystemPalette {
  SystemPalette() {
    for (int i = 0; i < SystemColorCount; ++i) colours[i].store(kDefaultPalette[i]);
  }
  std::array<std::atomic<TColor>, SystemColorCount> colours;
};

// A function-local static is built on the first call, so the palette is also ready for code that
// runs during static initialisation.
std::array<std::atomic<TColor>, SystemColorCount>& Palette() {
  static SystemPalette palette;
  return palette.colours;
}

// Clamps while the value is still 64 bits wide, so narrowing to int cannot change it: 275 becomes
// 255 and -10 becomes 0.
int Channel(double value) { return static_cast<int>(std::clamp<int64_t>(Round(value), 0, 255)); }

// Reads up to two digits, high digit first: "1A" gives 1 * 16 + 10 = 26. An empty pair, where the
// text has ended, is an error.
int HexPair(const QString& text, qsizetype position) {
  const QString pair = text.mid(position, 2);
  bool ok = !pair.isEmpty();
  int value = 0;
  for (const QChar c : pair) {
    const int digit = HexDigitValue(c.unicode());
    ok = ok && digit >= 0;
    value = value * 16 + digit;
  }
  // After a bad digit the loop still runs on, but its value is dropped here.
  if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(QLatin1Char('$') + pair));
  return value;
}

// A system colour is changed as the colour it stands for: its raw value's low byte is an index, and
// darkening that gave near-black bands where the form's grey was meant.
template <typename Change>
TColor MapChannels(TColor color, Change change) {
  const TColor rgb = ColorToRGB(color);
  return RGBColor(change(RedOf(rgb)), change(GreenOf(rgb)), change(BlueOf(rgb)));
}

}  // namespace

TColor ColorToRGB(TColor color) {
  if (color >= 0) return color;
  // The low byte is the index: clBtnFace is $FF00000F, so entry 15. Relaxed order is enough
  // because each entry stands alone and publishes no other data.
  const int index = color & 0xFF;
  return index < SystemColorCount ? Palette()[index].load(std::memory_order_relaxed) : clBlack;
}

void SetSystemColorRGB(int index, TColor rgb) {
  // The mask keeps stored values non-negative, so a resolved colour is never taken for a system
  // colour again.
  if (index >= 0 && index < SystemColorCount) Palette()[index].store(rgb & 0xFFFFFF, std::memory_order_relaxed);
}

TColor HSVToColor(double h, double s, double v) {
  double r = 0, g = 0, b = 0;
  if (s == 0) {
    r = g = b = v;
  } else {
    // 360 degrees is the same hue as 0; left alone it would give sector 6, which no case handles,
    // and come out black.
    if (h == 360) h = 0;
    // The hue circle has six sectors of 60 degrees, and f is the position inside one. For h = 90,
    // s = 1, v = 100: i = 1, f = 0.5, p = 0 and q = 50, so r, g, b are 50, 100, 0 and the channels
    // 127, 255, 0.
    const double sector = h / 60;
    const int64_t i = Trunc(sector);
    const double f = sector - static_cast<double>(i);
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (i) {
      case 0:
        r = v;
        g = t;
        b = p;
        break;
      case 1:
        r = q;
        g = v;
        b = p;
        break;
      case 2:
        r = p;
        g = v;
        b = t;
        break;
      case 3:
        r = p;
        g = q;
        b = v;
        break;
      case 4:
        r = t;
        g = p;
        b = v;
        break;
      case 5:
        r = v;
        g = p;
        b = q;
        break;
      default: break;
    }
  }
  // The mask wraps instead of clamping, so v has to stay within 100: 101 would give 257 and wrap
  // to 1.
  auto channel = [](double x) { return static_cast<int>(Trunc(x / 100 * 255) & 0xFF); };
  return RGBColor(channel(r), channel(g), channel(b));
}

TColor HSLToColor(float h, float s, float l) {
  if (s == 0) {
    const int grey = static_cast<int>(Round(static_cast<double>(l) * 255) & 0xFF);
    return RGBColor(grey, grey, grey);
  }
  const double hue = h, sat = s, light = l;
  // m2 is the highest and m1 the lowest value a channel can take; sat = 1 and light = 0.5 give 1
  // and 0.
  const double m2 = light <= 0.5 ? light * (1 + sat) : light + sat - light * sat;
  const double m1 = 2 * light - m2;
  auto channel = [m1, m2](double x) {
    // Brings the shifted hues back into 0..1. A channel then rises over the first sixth, stays at
    // m2 up to one half, falls until two thirds and rests at m1.
    x -= std::floor(x);
    double value = m1;
    if (6 * x < 1)
      value = m1 + (m2 - m1) * 6 * x;
    else if (2 * x < 1)
      value = m2;
    else if (3 * x < 2)
      value = m1 + (m2 - m1) * (2.0 / 3 - x) * 6;
    return static_cast<int>(Round(255 * value) & 0xFF);
  };
  return RGBColor(channel(hue + 1.0 / 3), channel(hue), channel(hue - 1.0 / 3));
}

// The text has red first while the packed value has it lowest: "FF8000" becomes $000080FF.
TColor HexToColor(const QString& text) { return RGBColor(HexPair(text, 0), HexPair(text, 2), HexPair(text, 4)); }

// The change is proportional, so black stays black; 25 percent takes 200 to 250, and 220 to 275,
// cut to 255.
TColor LightenColor(TColor color, int percent) {
  return MapChannels(color, [percent](int c) { return std::min(Channel(c + c * percent / 100.0), 255); });
}

// Adds the same amount to each channel, so black brightens too: 20 percent adds 51.
TColor AddColorBrightness(TColor color, int percent) {
  return MapChannels(color, [percent](int c) { return std::min(Channel(c + percent / 100.0 * 255), 255); });
}

TColor DarkenColor(TColor color, int percent) {
  return MapChannels(color, [percent](int c) { return Channel(c - c * percent / 100.0); });
}

// Reads the channel bytes as they are, so a system colour must go through ColorToRGB first. Pure
// red gives 25, pure green 50.
double ColorLightness(TColor color) { return (RedOf(color) + 2 * GreenOf(color) + BlueOf(color)) / 4.0 * 100 / 255; }

TColor ContrastColor(TColor background, TColor font) {
  // Masked to 24 bits so that the comparisons with clBlack and clWhite below hold.
  const TColor bg = ColorToRGB(background) & 0xFFFFFF;
  const TColor fg = ColorToRGB(font) & 0xFFFFFF;
  const double bgLight = ColorLightness(bg);
  const double fgLight = ColorLightness(fg);
  // Grey 128 on white has lightness 50.2 against 100, a gap below 51, so it is darkened to 96. The
  // adjusted colour is not compared again.
  if (std::fabs(bgLight - fgLight) >= 51) return fg;
  // Black needs its own case because lightening by a percentage leaves it black.
  if (bgLight < 50) return fg == clBlack ? clWhite : LightenColor(fg, 25);
  return fg == clWhite ? clBlack : DarkenColor(fg, 25);
}
