#pragma once

#include <cstdint>
#include "model/Session.h"

struct TCompetitorInfo;

// Finds the car's fastest run of LiveSessionInfo.RunLaps consecutive clean green laps, each out of
// any tow, and keeps it when it beats the run recorded so far (BestRunTime, BestRunStartLap).
// start: the first lap examined; 0, or a lap above Laps - 4, examines only the latest possible run.
// With a recorded run, QualifyingLaps holds the lap before it and its laps, QLaps the run length and
// QStatus "Calc."; otherwise QStatus is "N/A".
void CalculateBestLapRun(Session& session, TCompetitorInfo& competitor, int32_t start);

// Orders LiveCompetitors by their best runs into BestRunOrder (and BestLapOrder with the same
// entries): cars with a complete run by run time, then the others by Rank. Cars that are not yet
// running and cars numbered "P..." are appended once, in table order, behind the sorted cars.
// Each car's QualifyingPosition is its slot.
void BuildBestRunOrder(Session& session);
