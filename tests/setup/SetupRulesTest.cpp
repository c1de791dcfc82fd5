/*
 * Checks the setup rules as plain function calls, without opening a dialog. Most tests walk a
 * table of inputs and expected results, covering parsing of typed text, time scaling, address
 * history, result codes, opacity, GPS nudging and label colours. Refused input is expected as an
 * empty optional, except where a rule falls back to the current value or returns the code itself.
 * No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include "grids/cells/ResultCodes.h"
#include "setup/core/SetupRules.h"

// A percentage becomes a fraction, so "2.5%" gives 0.025, and other text is read as a time, so
// "1:05.5" gives 60 + 5.5 = 65.5 seconds. A time of 5 seconds is accepted while 4.999 and 1.5 are
// refused.
TEST(SetupRules, PaceThresholdTable) {
  struct Case {
    const char* text;
    std::optional<double> value;
    const char* shown;  // shown again with 3 time digits
  };
  const Case cases[] = {
      {"2%", 0.02, "2.0%"},           {"2.5%", 0.025, "2.5%"},       {" 10 % ", 0.10, "10.0%"},
      {"1:05.5", 65.5, "1:05.500"},   {"5", 5.0, "5.000"},           {"1.5", std::nullopt, nullptr},
      {"abc", std::nullopt, nullptr}, {"x%", std::nullopt, nullptr}, {"4.999", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = ParsePaceThreshold(QString::fromLatin1(c.text));
    // Stops the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (!value) continue;
    EXPECT_DOUBLE_EQ(*value, *c.value);
    EXPECT_EQ(PaceThresholdText(*value, 3), QString::fromLatin1(c.shown));
  }
}

TEST(SetupRules, SecondsToStoredUsesTheTimeScaleAndRefusesOverflow) {
  // Stored units are seconds times 1000 times the scale: 1.2345 * 1000 * 10 = 12345.
  EXPECT_EQ(SecondsToStored(1.2345, 10), 12345);
  EXPECT_EQ(SecondsToStored(120, 1), 120000);
  EXPECT_EQ(SecondsToStored(-0.5, 1), -500);
  // This would be 3e12, beyond a 32-bit integer, so no value comes back.
  EXPECT_FALSE(SecondsToStored(3e6, 1000).has_value());
}

// Empty text, non-numeric text and "0" keep the current count, a negative number becomes 1, and
// surrounding spaces are ignored.
TEST(SetupRules, RowsToGroupTable) {
  struct Case {
    const char* text;
    int32_t current;
    int32_t want;
  };
  const Case cases[] = {{"0", 4, 4}, {"", 4, 4}, {"-3", 4, 1}, {"abc", 4, 4}, {" 3 ", 1, 3}, {"1", 5, 1}};
  for (const Case& c : cases) EXPECT_EQ(RowsToGroup(QString::fromLatin1(c.text), c.current), c.want) << c.text;
}

TEST(SetupRules, AddressHistoryTable) {
  const QStringList history{"10.0.0.1", "10.0.0.2", "", "10.0.0.3"};
  // New on top, the rest kept.
  EXPECT_EQ(UpdateAddressHistory(history, "10.0.0.9"), (QStringList{"10.0.0.9", "10.0.0.1", "10.0.0.2", "10.0.0.3"}));
  // An older copy moves up and is not left twice; empty entries go.
  EXPECT_EQ(UpdateAddressHistory({"a", "b", "c", "b"}, "b"), (QStringList{"b", "a", "c"}));
  // Already on top: unchanged, empties included.
  EXPECT_EQ(UpdateAddressHistory(history, "10.0.0.1"), history);
  EXPECT_EQ(UpdateAddressHistory({}, "x"), QStringList{"x"});
}

// A known code is followed by its description, and codes with a parameter carry it into the text,
// as 5 in TOP_5 or S1 in BS_S1. A code without a description, such as Line or FTime, comes back
// alone.
TEST(SetupRules, ResultCodeHintTable) {
  struct Case {
    const char* code;
    const char* hint;
  };
  const Case cases[] = {
      {"CLSDiff", "CLSDiff - Gap to class leader"},
      {"2ndFTime", "2ndFTime - 2nd fastest lap time"},
      {"BS_S1", "BS_S1 - Best Sector time/speed for S1"},
      {"BSD_S2", "BSD_S2 - Best Sector time/speed delta to leader for S2"},
      {"BLD_T1", "BLD_T1 - Best Lap Sector time/speed delta to leader for T1"},
      {"BL_S3", "BL_S3 - Best Lap Sector time/speed for S3"},
      {"TOP_5", "TOP_5 - Average of top 5 lap"},
      {"Line", "Line"},
      {"LLR", "LLR - Last Lap Rank"},
      {"LSP_MAX", "LSP_MAX - Maximum Laps Since Pit"},
      {"Imp", "Imp - Positions improved since start of race"},
      {"FTime", "FTime"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultCodeHint(QString::fromLatin1(c.code)), QString::fromLatin1(c.hint));
}

TEST(SetupRules, RemovedCodePlacement) {
  const QStringList codes = ResultEditorCodes();
  ASSERT_EQ(codes.size(), 61);
  // "Laps" goes right after "Name" (the nearest earlier code that is available).
  EXPECT_EQ(RemovedCodePlace({"Name", "LapTime", "Gap"}, "Laps", codes), 1);
  // Nothing before "P" is available: on top.
  EXPECT_EQ(RemovedCodePlace({"Name", "LapTime"}, "P", codes), 0);
  // Parameterised and unknown codes are not put back.
  EXPECT_FALSE(RemovedCodePlace({"Name"}, "TOP_5", codes).has_value());
  EXPECT_FALSE(RemovedCodePlace({"Name"}, "BS_S1", codes).has_value());
  EXPECT_FALSE(RemovedCodePlace({"Name"}, "Whatever", codes).has_value());
  // The available list never offers what the grid shows.
  const QStringList available = AvailableCodes({"P", "Nr"}, codes);
  // 61 codes less the two in the grid leave 59, still in the editor's order, so Name now leads.
  EXPECT_EQ(available.size(), 59);
  EXPECT_EQ(available.first(), "Name");
  EXPECT_FALSE(available.contains("Nr"));
}

// Percent maps to 0..255 rounded to the nearest step: 50% is 127.5 and gives 128, and 75% is
// 191.25 and gives 191. Blending is off at both ends, 0 and 100, and values outside that range are
// refused.
TEST(SetupRules, MapOpacityTable) {
  struct Case {
    int32_t percent;
    bool valid;
    int32_t alpha;
    bool blend;
  };
  const Case cases[] = {{100, true, 255, false},
                        {50, true, 128, true},
                        {0, true, 0, false},
                        {101, false, 0, false},
                        {-1, false, 0, false}};
  for (const Case& c : cases) {
    const auto opacity = WindowOpacity(c.percent);
    ASSERT_EQ(opacity.has_value(), c.valid) << c.percent;
    // Refused rows carry filler alpha and blend values that must not be compared.
    if (!opacity) continue;
    EXPECT_EQ(opacity->Alpha, c.alpha);
    EXPECT_EQ(opacity->Blend, c.blend);
  }
  EXPECT_EQ(WindowOpacityPercent(128), 50);
  EXPECT_EQ(CarAlpha(75), 191);
  // 191 / 255 is 74.9%, so the way back must round rather than truncate to return 75.
  EXPECT_EQ(CarOpacityPercent(191), 75);
  EXPECT_FALSE(CarAlpha(150).has_value());
  EXPECT_FALSE(CarAlpha(-5).has_value());
}

// The arrow picks the axis, not the focused field: Left and Right change the longitude of the
// pair, Up and Down the latitude. Steps are 100 for scales, 0.000001 for the start/finish position
// and 0.01 for rotation, each ten times larger with Shift. Rotation answers to Up and Down but
// ignores Left.
TEST(SetupRules, GpsNudgeTable) {
  struct Case {
    GpsEdit edit;
    GpsKey key;
    bool shift;
    // The field that was changed, which may differ from the focused one; empty when the key did
    // nothing.
    std::optional<GpsEdit> changed;
    double lonScale, latScale, sfLon, sfLat, rotation;
  };
  const GpsValues start{-80.0, 27.0, 98000.0, 111000.0, 0.5};
  const Case cases[] = {
      {GpsEdit::LatitudeScale, GpsKey::Right, true, GpsEdit::LongitudeScale, 99000.0, 111000.0, -80.0, 27.0, 0.5},
      {GpsEdit::LongitudeScale, GpsKey::Up, false, GpsEdit::LatitudeScale, 98000.0, 111100.0, -80.0, 27.0, 0.5},
      {GpsEdit::SFLatitude, GpsKey::Left, false, GpsEdit::SFLongitude, 98000.0, 111000.0, -80.000001, 27.0, 0.5},
      {GpsEdit::SFLongitude, GpsKey::Down, true, GpsEdit::SFLatitude, 98000.0, 111000.0, -80.0, 26.99999, 0.5},
      {GpsEdit::RotationAdjustment, GpsKey::Up, false, GpsEdit::RotationAdjustment, 98000.0, 111000.0, -80.0, 27.0,
       0.51},
      {GpsEdit::RotationAdjustment, GpsKey::Down, true, GpsEdit::RotationAdjustment, 98000.0, 111000.0, -80.0, 27.0,
       0.4},
      {GpsEdit::RotationAdjustment, GpsKey::Left, false, std::nullopt, 98000.0, 111000.0, -80.0, 27.0, 0.5},
      {GpsEdit::MapRotation, GpsKey::Up, false, std::nullopt, 98000.0, 111000.0, -80.0, 27.0, 0.5},
  };
  for (const Case& c : cases) {
    // NudgeGps changes its argument in place, so each row needs a fresh copy.
    GpsValues values = start;
    EXPECT_EQ(NudgeGps(values, c.edit, c.key, c.shift), c.changed);
    EXPECT_DOUBLE_EQ(values.LongitudeScale, c.lonScale);
    EXPECT_DOUBLE_EQ(values.LatitudeScale, c.latScale);
    // The tolerance lies far below the smallest step, 1e-6, so a missed nudge still fails.
    EXPECT_NEAR(values.SFLongitude, c.sfLon, 1e-12);
    EXPECT_NEAR(values.SFLatitude, c.sfLat, 1e-12);
    EXPECT_NEAR(values.RotationAdjustment, c.rotation, 1e-12);
  }
}

TEST(SetupRules, LabelContrast) {
  // Black on black becomes white; white on white becomes black; a contrasting text stays.
  EXPECT_EQ(LabelFontColor(0x000000, 0x000000), clWhite);
  EXPECT_EQ(LabelFontColor(0xFFFFFF, 0xFFFFFF), clBlack);
  // The first argument is the background and the second the wanted text colour, which is returned
  // as is when it stands out enough.
  EXPECT_EQ(LabelFontColor(0xFFFFFF, 0x800000), 0x800000u);
  EXPECT_EQ(LabelFontColor(0x000000, 0xC0FFC0), 0xC0FFC0u);
  // Lightness 50 (bright green) against 100 is too close: a light background takes black.
  EXPECT_EQ(LabelFontColor(0xFFFFFF, 0x00FF00), clBlack);
  EXPECT_EQ(MapFontLabelColor(0x000000), clWhite);
  EXPECT_EQ(MapFontLabelColor(0xFFFFFF), clBlack);
}
