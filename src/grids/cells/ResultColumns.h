#pragma once

// The results grid's column renderers, one per column code ("± " is Delta, "%" Pct, "+" Plus, "."
// and blanks dropped). Each formats one value of a car and writes it with SetResultCell; none
// changes the model.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "model/CompetitorRecords.h"
#include "model/SessionRecords.h"
#include "widgets/CellTable.h"

// The results popup's and the options' check states that the results grid reads on every pass.
struct ResultsOptions {
  bool ShowAsSpeed = false;     // "Show As Speed"
  bool FullName = true;         // "Full Name", checked in the form
  bool IncludeTowCar = false;   // "Include Tow Car"
  bool SortByQRank = false;     // "Sort by QRank"
  bool SortByQRankPlus = false; // "Sort by QRank+"
  int32_t QRankLap = 0;
  bool SortByNTR = false;       // "Sort By Non-Tow Rank"
  bool SortScoreboard = false;  // "Sort Scoreboard"
  bool LiveGapOnTrack = false;  // "LiveGapOnTrack"
  int LTRMode = 0;              // "Lap Time Remaining": 0 Average .. 5 P1 Last Lap
  double LTRThreshold = 0.1;
  bool GridBorders = false;     // "Grid borders"
  QStringList UncheckedClasses; // class names unchecked in the "Classes" submenu
};

// One cell to render: where, for which car (a copy), with which session copy and options.
struct ResultCell {
  int ACol = 0;
  int ARow = 0;
  const TCompetitorInfo& Competitor;
  const TSessionInfo& Session;
  CellTable& Grid;
  const ResultsOptions& Options;
  int32_t N = 0;  // the number read from a prefix title, or a section index
};

using ResultRenderer = void (*)(const ResultCell&);

// The leader: entry 1 of RankOrder in LiveCompetitors; null when there is none.
const TCompetitorInfo* ResultLeader();
// "*" when the car's time X is past the pace threshold P against reference R.
QString PaceMark(double P, int64_t X, int64_t R, bool referenceExists);

// Times, gaps and speeds.
void ResultColumn_FastTime(const ResultCell& cell);
void ResultColumn_BestSpeed(const ResultCell& cell);
void ResultColumn_LastTime(const ResultCell& cell);
void ResultColumn_LastSpeed(const ResultCell& cell);
void ResultColumn_Pace(const ResultCell& cell);
void ResultColumn_DeltaFLT(const ResultCell& cell);
void ResultColumn_Gap(const ResultCell& cell);
void ResultColumn_CLSGap(const ResultCell& cell);
void ResultColumn_GapSPD(const ResultCell& cell);
void ResultColumn_TOD(const ResultCell& cell);
void ResultColumn_ElapsedTime(const ResultCell& cell);
void ResultColumn_PTime(const ResultCell& cell);
void ResultColumn_DeltaPT(const ResultCell& cell);
void ResultColumn_STINT(const ResultCell& cell);
void ResultColumn_Diff(const ResultCell& cell);
void ResultColumn_CLSDiff(const ResultCell& cell);
void ResultColumn_DiffSPD(const ResultCell& cell);
void ResultColumn_Gap2Us(const ResultCell& cell);
void ResultColumn_TrackGap2Us(const ResultCell& cell);
void ResultColumn_BehindUs(const ResultCell& cell);
void ResultColumn_AheadUs(const ResultCell& cell);
void ResultColumn_TSP(const ResultCell& cell);
void ResultColumn_ThisPit(const ResultCell& cell);
void ResultColumn_LastPit(const ResultCell& cell);
void ResultColumn_BestTime(const ResultCell& cell);
void ResultColumn_BRollLap(const ResultCell& cell);
void ResultColumn_Optimal(const ResultCell& cell);
void ResultColumn_LTR(const ResultCell& cell);

// Positions, laps, pits and entry data.
void ResultColumn_CK(const ResultCell& cell);
void ResultColumn_P(const ResultCell& cell);
void ResultColumn_PR(const ResultCell& cell);
void ResultColumn_BP(const ResultCell& cell);
void ResultColumn_Nr(const ResultCell& cell);
void ResultColumn_Name(const ResultCell& cell);
void ResultColumn_FL(const ResultCell& cell);
void ResultColumn_Laps(const ResultCell& cell);
void ResultColumn_PTS(const ResultCell& cell);
void ResultColumn_PIC(const ResultCell& cell);
void ResultColumn_CLASS(const ResultCell& cell);
void ResultColumn_Pits(const ResultCell& cell);
void ResultColumn_LPit(const ResultCell& cell);
void ResultColumn_LSP(const ResultCell& cell);
void ResultColumn_LSP_MAX(const ResultCell& cell);
void ResultColumn_LSP_MAXG(const ResultCell& cell);
void ResultColumn_LSP_LAST(const ResultCell& cell);
void ResultColumn_GLSP(const ResultCell& cell);
void ResultColumn_TCL(const ResultCell& cell);
void ResultColumn_LST(const ResultCell& cell);
void ResultColumn_LD(const ResultCell& cell);
void ResultColumn_OR(const ResultCell& cell);
void ResultColumn_Status(const ResultCell& cell);
void ResultColumn_Flag(const ResultCell& cell);
void ResultColumn_St(const ResultCell& cell);
void ResultColumn_Led(const ResultCell& cell);
void ResultColumn_MNT(const ResultCell& cell);
void ResultColumn_P2P(const ResultCell& cell);
void ResultColumn_Tire(const ResultCell& cell);
void ResultColumn_OutingLaps(const ResultCell& cell);
void ResultColumn_MSP(const ResultCell& cell);
void ResultColumn_Chassis(const ResultCell& cell);
void ResultColumn_Aero(const ResultCell& cell);
void ResultColumn_TireSupplier(const ResultCell& cell);
void ResultColumn_EntrantPTS(const ResultCell& cell);
void ResultColumn_EnginePTS(const ResultCell& cell);
void ResultColumn_ChassisPTS(const ResultCell& cell);

// The green-lap tests of the lap counts.
bool IsGreenLap(const TCompetitorInfo& car, int lap);
bool IsOwnGreenLap(const TCompetitorInfo& car, int lap);
