#pragma once

// Settings and shared values of the main window's grids that the model keeps for every window:
// colours of the grid rules, points, stint and lap-bar limits.
// Every value holds its start value (ResetGridSettings, called by ResetModelGlobals). They are one
// group of the program's settings object (model/ProgramSettings.h).

#include <cstdint>
#include <vector>

#include <QString>

#include "model/DynArray.h"

struct GridSettings {
  // Colours, $00BBGGRR.
  int32_t TitleColor = 0xC0C0C0;
  int32_t ShadeColor = 0xC0C0C0;
  int32_t TeamCarColor = 0x00A5FF;
  int32_t HighlightColor = 0x00A5FF;
  int32_t SessionBestColor = 0x800080;
  int32_t LappedCarColor = 0xC0C0C0;
  int32_t DeltaColorR1 = 0x0000FF;
  int32_t DeltaColorR2 = 0x0045FF;
  int32_t DeltaColorR3 = 0x00A5FF;
  int32_t DeltaColorR = 0xCBC0FF;
  int32_t DeltaColorG = 0x008000;
  int32_t AlternateTireColor = 0x0000FF;

  int32_t TeamGrowFont = 0;  // points added to the team car's font
  bool TeamBoldFont = false;

  // Points per finishing position (entry 0: no position), for a lap led, for the most laps led.
  DynArray<int32_t> PointsTable;
  int32_t LapLedPoints = 0;
  int32_t MostLedPoints = 0;
  // The longest stint a driver may run, ms (three hours).
  int32_t MaxStintTime = 10800000;
  // Laps per bar of the "Outing Laps" column.
  int32_t LapFactor = 5;
  int32_t CurrentQualifierIndex = -1;  // no car is on its qualifying run until one is named
  int32_t FastLapMargin = 0;           // ms
  // A follower closer than this (seconds) counts for the blue flag.
  double BlueFlagThreshold = 0.25;

  // Per car of DisplayCompetitors: start position minus rank, sorted ascending. Rebuilt by the results
  // refresh while an "Imp" column is shown; read by the colour rules.
  std::vector<int32_t> PositionsGained;
};

void ResetGridSettings();

#include "model/ProgramSettings.h"  // the object that holds these
