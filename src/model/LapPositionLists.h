#pragma once

// The order of the field at the end of every lap (LapPositionLists, indexed by lap and position,
// entry 0 holding no car), for the lap chart, the graphs and the spreadsheet export.

#include <cstdint>

// Builds the list of one lap from the cars' session times at the end of that lap and writes each
// car's position into that lap record's Rank. A negative Lap rebuilds every lap from 1.
void BuildLapPositionList(int32_t Lap);

// Races only: sizes the lists to the race's laps and fills them, by session time (ByElapsedTime) or
// from the positions stored in the lap records (then with class positions and the leader's laps).
void RebuildLapPositionLists(bool ByElapsedTime);

// Class positions of every car at the end of lap Lap (the lap records' ClassRank), counted along
// the lap's list.
void UpdateLapClassPositions(int32_t Lap);
