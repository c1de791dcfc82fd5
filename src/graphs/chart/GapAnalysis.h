#pragma once

// The gap analysis's reference for one pass: the mode, titles, green-lap average, caution offsets
// and the average lap. Sums and products of times are 64-bit.

#include <QString>
#include <cstdint>
#include <vector>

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

GapReference ComputeGapReference(const GraphAnalysis& g, int64_t averageLapTime, int32_t extrapolateLaps);

}  // namespace chart
