#pragma once

// The analysis maps: which two laps a map compares, the colour of each section by where the first
// lap lost time, the label texts and the captions.

#include <QString>
#include <cstdint>
#include <vector>

#include "model/CompetitorRecords.h"
#include "utils/Colours.h"

struct MapCanvasContext;
struct TrackMapState;
struct Session;

// The five delta colours (the map's colour menu sets them).
extern TColor DeltaR1Color;
extern TColor DeltaR2Color;
extern TColor DeltaR3Color;
extern TColor DeltaRColor;
extern TColor DeltaGColor;
void ResetDeltaColors();

// One lap of "Compare 2 Laps" by its car ("P1" leader, "X" session optimal) and lap code ("BL",
// "OPT", "RL", "CL", "LL" or a lap number); false when there is no such lap. Cars are looked up
// without being created.
bool ChooseCompareLap(const Session& session, const QString& car, const QString& code, TLapTimes& lap);
// The car "Compare 2 cars" and "Compare 2 Laps" mean: the leader for "P1" and "X", else the car of
// that number without creating it; -1 when none.
int32_t CompareCarIndex(const Session& session, const QString& car, bool leaderForOptimal);

// The two laps an analysis map compares, the car the second one belongs to and the caption.
struct AnalysisPair {
  bool Valid = false;
  TLapTimes First;
  TLapTimes Second;
  int32_t Reference = -1;  // competitor index of the second lap's car; -1 for the optimal lap
  QString Caption;         // empty: the caption stays
  // Nothing to compare: the default map is drawn and then the caption (when there is one) is set.
  bool Unavailable = false;
};
AnalysisPair ChooseBestLapPair(const TrackMapState& window);
AnalysisPair ChooseBestSplitsPair(const TrackMapState& window);
AnalysisPair ChooseBestRollingLapPair(const TrackMapState& window);
// "Compare 2 cars": the map's slot of both cars; invalid pairs report their message through the
// window's message hook and uncheck the item.
AnalysisPair ChooseTwoCarsPair(TrackMapState& window);

// Lap time and lap speed texts of the captions; a speed without a lap time or track length is "-".
QString CaptionLapTime(const Session& session, const TLapTimes& lap);
QString CaptionLapSpeed(const Session& session, const TLapTimes& lap);

// The section colour of the comparison table.
TColor SectionDeltaColor(const TrackMapState& window, const TLapTimes& first, const TLapTimes& second,
                         const TLapTimes& comparison, int32_t section);

// The two label lines of a section.
struct SectionLabelLines {
  QString Name;   // the name part of line 1
  QString Line1;  // with rank and percent
  QString Line2;
};
SectionLabelLines AnalysisLabelLines(const TrackMapState& window, const TLapTimes& first, const TLapTimes& second,
                                     const TLapTimes& comparison, int32_t section);

void DrawAnalysisSections(MapCanvasContext& context, const TLapTimes& first, const TLapTimes& second,
                          const TLapTimes& comparison);
void DrawCompareTwoLapsMap(MapCanvasContext& context);
void DrawBestLapMap(MapCanvasContext& context);
void DrawBestSplitsMap(MapCanvasContext& context);
void DrawBestRollingLapMap(MapCanvasContext& context);

// The summary map's laps: the session optimal lap ("Optimal"), P1 (the fastest car in a race, else
// the leader) and the team cars, each titled with its driver; the comparison that colours the
// track and the caption. Not valid without an optimal lap.
struct SummaryLaps {
  bool Valid = false;
  std::vector<TLapTimes> Laps;
  TLapTimes Result;
  QString Caption;
};
SummaryLaps ChooseSummaryLaps(const TrackMapState& window);
TColor SummarySectionColor(const TrackMapState& window, const SummaryLaps& summary, int32_t section);

// One row of a section's table (or a speed trap's: speeds instead of times).
struct SummaryRow {
  QString Name;
  QString Rank;
  QString Time;
  TColor Box = clBlack;
};
std::vector<SummaryRow> SummaryTableRows(const TrackMapState& window, const SummaryLaps& summary, int32_t section,
                                         bool trap);
// The summary map: the default track without an optimal lap.
void DrawSummaryMap(MapCanvasContext& context);
