#pragma once

// The gap analysis's reference for one pass: the mode, titles, green-lap average, caution offsets
// and the average lap. Sums and products of times are 64-bit.

#include <QString>
#include <cstdint>
#include <vector>

struct Session;

namespace chart {

class GraphAnalysis;

enum class GapMode { LapLeader, CurrentLeader, SpecificCar, AverageLap };

struct GapReference {
  GapMode Mode = GapMode::LapLeader;
  QString Title;
  QString SubTitle;
  int32_t CurrentLeader = 0;
  int32_t ReferenceIndex = 0;
  int32_t GreenLapCount = 0;
  int64_t GreenLapSum = 0;
  int64_t GreenLapAverage = 0;
  std::vector<int64_t> CautionOffsets;  // index = lap; empty without position lists
  int64_t AverageLap = 0;
};

// Values of one gap analysis pass the virtual lines read after the car series.
struct GapPass {
  GapReference Ref;
  int32_t MaxLapDrawn = 0;
  int32_t MaxLapsDown = 0;
};

// The class filter: "exclude other classes" with a team car (a number and a class) of a known class.
bool ClassFilter(const Session& session);
// An index of DisplayCompetitors.
bool ValidCar(const Session& session, int32_t index);
// The first car of the team car's class in lap `lap`'s position list; -1 when none.
int32_t FirstOfTeamClass(const Session& session, int32_t lap);

struct ChartSeries;
// A point of the race trace at lap n: the gap signed by "Leader On Top", x and label by the bottom
// axis (the lap, or the given time of day or session time), in the pass's point colour.
void AddGapPoint(GraphAnalysis& g, ChartSeries& s, int32_t n, int64_t gap, int64_t todAt, int64_t elapsedAt);

GapReference ComputeGapReference(const GraphAnalysis& g, int64_t averageLapTime, int32_t extrapolateLaps);

}  // namespace chart
