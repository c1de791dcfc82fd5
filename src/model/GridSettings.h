#pragma once

// Settings and shared values of the main window's grids that the model keeps for every window:
// colours of the grid rules, the team-car list, points, stint and lap-bar limits, the Gap2Us modes.
// Every value holds its start value (ResetGridSettings, called by ResetModelGlobals).

#include <cstdint>
#include <vector>

#include <QString>

#include "model/DynArray.h"

// Colours, $00BBGGRR.
extern int32_t TitleColor;
extern int32_t ShadeColor;
extern int32_t TeamCarColor;
extern int32_t HighlightColor;
extern int32_t SessionBestColor;
extern int32_t LappedCarColor;
extern int32_t DeltaColorR1;
extern int32_t DeltaColorR2;
extern int32_t DeltaColorR3;
extern int32_t DeltaColorR;
extern int32_t DeltaColorG;
extern int32_t AlternateTireColor;

// The team-car list: car numbers joined by single commas; the first is the team car.
extern QString TeamCars;
extern int32_t TeamGrowFont;  // points added to the team car's font
extern bool TeamBoldFont;
extern bool UseAlternateSectionNames;
// The main window's "Update LineChart": the line-crossing chart follows each drain only while set.
extern bool UpdateLineChart;

// Points per finishing position (entry 0: no position), for a lap led, for the most laps led.
extern DynArray<int32_t> PointsTable;
extern int32_t LapLedPoints;
extern int32_t MostLedPoints;
// The longest stint a driver may run, ms (three hours).
extern int32_t MaxStintTime;
// Laps per bar of the "Outing Laps" column.
extern int32_t LapFactor;
extern int32_t CurrentQualifierIndex;
extern int32_t FastLapMargin;  // ms
// Section deltas of the live sections grid as a percentage of the reference ("Delta %").
extern bool DeltaPercentage;
// A follower closer than this (seconds) counts for the blue flag.
extern double BlueFlagThreshold;

// How the gap to the team car is formed in a race; CompareElapsedTime wins over Laps, and
// CalculateLaptimes is taken whenever the other two are off.
extern bool Gap2UsCompareElapsedTime;
extern bool Gap2UsLaps;
extern bool Gap2UsCalculateLaptimes;

// Per car of DisplayCompetitors: start position minus rank, sorted ascending. Rebuilt by the results
// refresh while an "Imp" column is shown; read by the colour rules.
extern std::vector<int32_t> PositionsGained;

void ResetGridSettings();
extern bool GridSettingsReady;
