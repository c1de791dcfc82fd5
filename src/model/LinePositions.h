#pragma once

// Where a car stands at the timing line it has just crossed: time into the lap against its own best
// and the session's best, the lap time it is heading for, its rolling lap between two passes of the
// same line and the best of those, and outside races the place that lap would give it.

#include <cstdint>

#include <QString>

#include "model/CompetitorRecords.h"
#include "model/Session.h"

// Fills TimeToLine, the deltas, PredictedLapTime, ProvisionalBestTime, LineLapTime, BestLineLap,
// PredictedRunTime, LivePosition, LinePosition and CurrentDriverIndex of the car (an element of
// LiveCompetitors) after a crossing of line Telemetry.LineIndex, then rebuilds TrackPositionOrder.
// Outside races a car without any predicted lap gets LivePosition -1.
void UpdatePositionAtLine(Session& session, TCompetitorInfo& Competitor);

// The car's place among the crossings of the line `lineName` on lap `lap` under the track status
// letter `trackStatus`, ordered by time into the lap (LineCrossingLog); -1 when the car has no such
// crossing or the session database cannot answer.
int32_t LineCrossingPosition(const QString& lineName, int32_t lap, const QString& trackStatus, const QString& number);
