#include "model/GridSettings.h"

int32_t TitleColor;
int32_t ShadeColor;
int32_t TeamCarColor;
int32_t HighlightColor;
int32_t SessionBestColor;
int32_t LappedCarColor;
int32_t DeltaColorR1;
int32_t DeltaColorR2;
int32_t DeltaColorR3;
int32_t DeltaColorR;
int32_t DeltaColorG;
int32_t AlternateTireColor;
QString TeamCars;
int32_t TeamGrowFont;
bool TeamBoldFont;
bool UseAlternateSectionNames;
bool UpdateLineChart;
DynArray<int32_t> PointsTable;
int32_t LapLedPoints;
int32_t MostLedPoints;
int32_t MaxStintTime;
int32_t LapFactor;
int32_t CurrentQualifierIndex;
int32_t FastLapMargin;
bool DeltaPercentage;
double BlueFlagThreshold;
bool Gap2UsCompareElapsedTime;
bool Gap2UsLaps;
bool Gap2UsCalculateLaptimes;
std::vector<int32_t> PositionsGained;

void ResetGridSettings() {
  TitleColor = 0xC0C0C0;
  ShadeColor = 0xC0C0C0;
  TeamCarColor = 0x00A5FF;
  HighlightColor = 0x00A5FF;
  SessionBestColor = 0x800080;
  LappedCarColor = 0xC0C0C0;
  DeltaColorR1 = 0x0000FF;
  DeltaColorR2 = 0x0045FF;
  DeltaColorR3 = 0x00A5FF;
  DeltaColorR = 0xCBC0FF;
  DeltaColorG = 0x008000;
  AlternateTireColor = 0x0000FF;
  TeamCars.clear();
  TeamGrowFont = 0;
  TeamBoldFont = false;
  UseAlternateSectionNames = false;
  UpdateLineChart = false;
  PointsTable.Clear();
  LapLedPoints = 0;
  MostLedPoints = 0;
  MaxStintTime = 10800000;
  LapFactor = 5;
  CurrentQualifierIndex = -1;  // no car is on its qualifying run until one is named
  FastLapMargin = 0;
  DeltaPercentage = false;
  BlueFlagThreshold = 0.25;
  Gap2UsCompareElapsedTime = false;
  Gap2UsLaps = false;
  Gap2UsCalculateLaptimes = true;
  PositionsGained.clear();
}

// False until this file's globals are constructed: a reset during another file's start-up skips them.
bool GridSettingsReady = false;

namespace {
[[maybe_unused]] const bool kStarted = (ResetGridSettings(), GridSettingsReady = true);
}  // namespace
