#pragma once

// The settings dialog's rules without its windows: how typed settings are read and shown again,
// the server address history, the column editor's descriptions and placement, the track map's
// opacity numbers, GPS nudging and the colour labels' readable text.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "utils/Colours.h"

// ---- Times and thresholds ----

// Seconds as stored milliseconds x timeScale, rounded; nullopt outside the Integer range.
std::optional<int32_t> SecondsToStored(double seconds, int32_t timeScale);

// "Diff/Pace Threshold": "2.5%" is the fraction 0.025; otherwise time text in seconds. A time under
// 5 s would be shown back as a percentage and stored as one at the next Apply, so it is refused
// (nullopt), as is text that reads as no time at all.
std::optional<double> ParsePaceThreshold(const QString& text);
// Below 5: a percentage with one decimal ("2.0%"); else compact time text with timeDigits decimals.
QString PaceThresholdText(double value, int32_t timeDigits);

// "Rows to Group": "" and "0" keep `current`; a number below 1 gives 1; other text keeps current.
int32_t RowsToGroup(const QString& text, int32_t current);

// The server address history after `address` was applied: on top, with no other copy and no empty
// entry after the top; unchanged when already on top.
QStringList UpdateAddressHistory(const QStringList& history, const QString& address);

// ---- Session Results column editor ----

// The description a code shows as the list's tool tip.
QString ResultCodeHint(const QString& code);
// Codes made by the editor with a parameter ("TOP_5", "BS_S1"): never put back in the available list.
bool IsParameterisedCode(const QString& code);
// Where a removed code goes back into the available list: after the nearest code that precedes it
// in `codeList` and is available, or at 0; nullopt when it is not a code of the list or is
// parameterised.
std::optional<int> RemovedCodePlace(const QStringList& available, const QString& code, const QStringList& codeList);
// The available list: every code of codeList, in its order, that `shown` does not hold.
QStringList AvailableCodes(const QStringList& shown, const QStringList& codeList);

// ---- Track map numbers ----

struct MapOpacity {
  int32_t Alpha = 255;
  bool Blend = false;
};
// "Window Opacity" percent: round(p x 255 / 100), which must be 0..255; blending on unless 0 or 255.
std::optional<MapOpacity> WindowOpacity(int32_t percent);
// Shown back: the whole part of alpha x 100 / 255.
int32_t WindowOpacityPercent(int32_t alpha);
// "Car Opacity" percent: round(p / 100 x 255); a percentage outside 0..100 is refused.
std::optional<int32_t> CarAlpha(double percent);
int32_t CarOpacityPercent(int32_t alpha);

// ---- GPS calibration ----

struct GpsValues {
  double SFLongitude = 0.0;
  double SFLatitude = 0.0;
  double LongitudeScale = 0.0;
  double LatitudeScale = 0.0;
  double RotationAdjustment = 0.0;  // radians
};
enum class GpsEdit { SFLongitude, SFLatitude, LongitudeScale, LatitudeScale, RotationAdjustment, MapRotation };
enum class GpsKey { Left, Right, Up, Down };
// Ctrl+arrow in an edit (shift: ten times the step). The value changed, or nullopt when none.
std::optional<GpsEdit> NudgeGps(GpsValues& values, GpsEdit edit, GpsKey key, bool shift);
// A latitude scale of 0 or less stands for the metres of one degree.
constexpr double kDefaultLatitudeScale = 111320.0;
QString GpsNumberText(double value);

// ---- Colour labels ----

// A General page label's text colour: when its lightness and the background's differ by less than
// 51, white on a dark background and black on a light one; else `font` as it is.
TColor LabelFontColor(TColor background, TColor font);
// The Map Font and Car Font labels: white on a dark background, black otherwise.
TColor MapFontLabelColor(TColor background);
