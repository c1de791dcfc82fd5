#include <gtest/gtest.h>

#include "views/ViewsFixture.h"
#include "views/core/RunningOrderStyle.h"

namespace {

struct StyleCase {
  const char* title;
  const char* text;
  int row;
  bool clsColumn;
  TColor brush;
  TColor font;
  const char* shown;
  bool frame;
};

constexpr TColor kClassColour = 0x336699;
constexpr TColor kForm = 0xEEEEEE;

}  // namespace

TEST(RunningOrderStyle, CodedCellsTable) {
  RunningOrderChecks checks;
  checks.ShadedRows = false;
  const StyleCase cases[] = {
      // Y*12 without a CLS column: yellow, the red font darkened against yellow.
      {"Nr", "Y*12", 1, false, clYellow, DarkenColor(clRed, 25), "12", false},
      // The same cell with a CLS column takes the class colour, the font still red.
      {"Nr", "Y*12", 1, true, kClassColour, ContrastColor(kClassColour, clRed), "12", false},
      // In the pit lane after being on track: blue wins over the red of "*P", white text, a frame.
      {"Nr", "*P12", 1, false, clBlue, clWhite, "12", true},
      {"Nr-", "", 1, false, clAqua, clBlack, "", false},
      {"Nr-", "P7", 1, false, clAqua, clBlack, "P7", false},
      {"Lap-", "P*12P", 1, false, clBlue, ContrastColor(clBlue, clBlack), "P*12", true},
      {"Gap", "O1.200", 2, false, clFuchsia, ContrastColor(clFuchsia, clBlack), "1.200", false},
      {"Gap", "R0.500", 2, false, clRed, clWhite, "0.500", false},
      {"Line", "GSFP", 2, false, clBlue, ContrastColor(clBlue, clBlack), "SF", true},
      {"Line", "PIP", 2, false, clBlue, ContrastColor(clBlue, clBlack), "PI", true},
      {"P", "*3", 2, false, kForm, clRed, "3", false},
      {"Gap2Us", "--12.5", 2, false, clRed, ContrastColor(clRed, clBlack), "12.5", false},
      {"Gap2Us", "+3.2", 2, false, clLime, ContrastColor(clLime, clBlack), "3.2", false},
      {"CLS", "LMP2", 2, true, kClassColour, ContrastColor(kClassColour, clBlack), "P2", false},
  };
  const TRunningOrderDetail live{};
  for (const StyleCase& c : cases) {
    RunningOrderCellInput in;
    in.Title = QString::fromUtf8(c.title);
    in.Text = QString::fromUtf8(c.text);
    in.Row = c.row;
    in.Live = &live;
    in.CarKey = QStringLiteral("12");
    if (c.clsColumn) in.ClassCell = QStringLiteral("GT");
    in.ClassColor = [](const QString&) { return kClassColour; };
    in.Checks = &checks;
    in.FormColor = kForm;
    in.FontColor = clBlack;
    const ViewCellStyle s = RunningOrderCellStyle(in);
    EXPECT_EQ(s.Brush, c.brush) << c.title << " " << c.text;
    EXPECT_EQ(s.Font, c.font) << c.title << " " << c.text;
    EXPECT_EQ(s.Text, QString::fromUtf8(c.shown)) << c.title << " " << c.text;
    EXPECT_EQ(s.PitFrame, c.frame) << c.title << " " << c.text;
  }
}

TEST(RunningOrderStyle, RowStates) {
  RunningOrderChecks checks;
  TRunningOrderDetail live;
  RunningOrderCellInput in;
  in.Checks = &checks;
  in.Live = &live;
  in.FormColor = kForm;
  in.FontColor = clBlack;
  in.Title = QStringLiteral("LSP");
  in.Text = QStringLiteral("4");
  in.RowsToShade = 2;
  // Shading in bands of two: rows 3, 4, 7 and 8, never the team car's row.
  for (int row = 1; row <= 8; ++row) {
    in.Row = row;
    const bool shaded = row == 3 || row == 4 || row == 7 || row == 8;
    EXPECT_EQ(RunningOrderCellStyle(in).Brush, shaded ? DarkenColor(kForm, 25) : kForm) << row;
  }
  in.Row = 3;
  in.CarKey = in.TeamCarNumber = QStringLiteral("7");
  EXPECT_EQ(RunningOrderCellStyle(in).Brush, in.TeamCarColor);
  in.TeamCarNumber.clear();
  checks.ShadedRows = false;

  // Laps since pit against the class threshold, in races.
  checks.HighlightLSP = true;
  in.Race = true;
  in.ClassValid = true;
  live.LapsSincePit = 30;
  for (const auto& [threshold, brush] : {std::pair{0, clWhite}, {29, clRed}, {30, clLime}}) {
    in.LSPThreshold = threshold;
    EXPECT_EQ(RunningOrderCellStyle(in).Brush, brush) << threshold;
  }
  checks.HighlightLSP = false;

  // A car numbered 1SC is drawn as a safety car.
  in.CarKey = QStringLiteral("1SC");
  const ViewCellStyle sc = RunningOrderCellStyle(in);
  EXPECT_EQ(sc.Brush, clRed);
  EXPECT_EQ(sc.Font, clYellow);

  // The pass-around colour on "P" and "LD".
  in.CarKey = QStringLiteral("9");
  live.PassAround = true;
  in.PassAroundColor = 0x123456;
  in.Title = QStringLiteral("LD");
  EXPECT_EQ(RunningOrderCellStyle(in).Brush, 0x123456);
  checks.HighlightPassAround = false;
  EXPECT_EQ(RunningOrderCellStyle(in).Brush, kForm);

  // A class leader's row takes its class colour, aqua without a CLS column.
  live.ClassPosition = 1;
  in.Title = QStringLiteral("Lap");
  EXPECT_EQ(RunningOrderCellStyle(in).Brush, clAqua);
  in.ClassCell = QStringLiteral("GT");
  in.ClassColor = [](const QString&) { return kClassColour; };
  EXPECT_EQ(RunningOrderCellStyle(in).Brush, kClassColour);

  // The lead lap under a caution.
  live.ClassPosition = 3;
  checks.HighlightLeadLap = true;
  in.Title = QStringLiteral("LD");
  in.CarFound = true;
  in.DisplayFlag = QStringLiteral("G");
  EXPECT_EQ(RunningOrderCellStyle(in).Brush, kForm);
  in.DisplayFlag = QStringLiteral("Y");
  EXPECT_EQ(RunningOrderCellStyle(in).Brush, clLime);
  in.CarClassLapsDown = 1;
  EXPECT_EQ(RunningOrderCellStyle(in).Brush, kForm);
}
