#pragma once

// The results grid's column renderers, one per column code ("± " is Delta, "%" Pct, "+" Plus, "."
// and blanks dropped). Each formats one value of a car and writes it with SetResultCell; none
// changes the model.

#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/CompetitorRecords.h"
#include "model/SessionRecords.h"
#include "utils/Colours.h"
#include "widgets/CellTable.h"

struct DisplayOptions;

// What the results grid reads on every pass: its options, made from the main options by
// ResultsGridOptions (GridOptions.h), which sets every member, and the window's values
// that are not options.
struct ResultsOptions {
  bool ShowAsSpeed = false;      // "Show As Speed"
  bool FullName = false;         // "Full Name"
  bool IncludeTowCar = false;    // "Include Tow Car"
  bool SortByQRank = false;      // "Sort by QRank"
  bool SortByQRankPlus = false;  // "Sort by QRank+"
  bool SortByNTR = false;        // "Sort By Non-Tow Rank"
  bool SortScoreboard = false;   // "Sort Scoreboard"
  bool LiveGapOnTrack = false;   // "LiveGapOnTrack"
  int LTRMode = 0;               // "Lap Time Remaining": 0 Average .. 5 P1 Last Lap
  bool GridBorders = false;      // "Grid borders"

  int32_t QRankLap = -1;         // the lap "Sort by QRank+" sorts by; negative: none
  double LTRThreshold = 0.1;     // the lap-time-remaining column's threshold
  QStringList UncheckedClasses;  // class names unchecked in the "Classes" submenu
  // The grid's own colour and font: the picture columns draw on black or white to match.
  TColor GridColor = clWindow;
  QFont GridFont;

  bool operator==(const ResultsOptions&) const = default;

 private:
  ResultsOptions() = default;
  friend ResultsOptions ResultsGridOptions(const DisplayOptions& options, const QStringList& uncheckedClasses);
};

// Figures that several columns of one row take from the same walk over the car's laps, made on
// first use: a 24-hour race gives each car a thousand laps and more.
struct ResultRowMemo {
  bool LapsWalked = false;
  int32_t BestWithoutAlternate = -1;  // lap numbers, -1 none
  int32_t BestWithOvertake = -1;
  int32_t BestWithoutOvertake = -1;
  int64_t PassesCounted = 0;
  int64_t RankSum = 0;
  int64_t RankCount = 0;
  bool RestartsWalked = false;
  QString RestartText;
  int64_t RestartTotal = 0;
};

// Figures of the whole field that stay the same through one display pass, made on first use.
struct ResultPassMemo {
  std::vector<int8_t> GreenLeaderLap;  // per leader lap: -1 not yet known, 0 caution, 1 green
};

struct Session;

// One cell to render: where, for which car (a copy), with which session copy and options.
struct ResultCell {
  int ACol = 0;
  int ARow = 0;
  const TCompetitorInfo& Competitor;
  const TSessionInfo& Session;
  CellTable& Grid;
  const ResultsOptions& Options;
  ::Session& Shown;                // the session the grid shows
  int32_t N = 0;                   // the number read from a prefix title, or a section index
  ResultRowMemo* Memo = nullptr;   // shared by the cells of one row; none: each cell walks alone
  ResultPassMemo* Pass = nullptr;  // shared by the rows of one pass
};

using ResultRenderer = void (*)(const ResultCell&);

// The leader: entry 1 of RankOrder in LiveCompetitors; null when there is none.
const TCompetitorInfo* ResultLeader(Session& session);
// "*" when the car's time X is past the pace threshold P against reference R.
QString PaceMark(Session& session, double P, int64_t X, int64_t R, bool referenceExists);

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

// Qualifying runs, projection and tow.
void ResultColumn_GapOnTrack(const ResultCell& cell);
void ResultColumn_GapToNext(const ResultCell& cell);
void ResultColumn_TowFL(const ResultCell& cell);
void ResultColumn_TowLL(const ResultCell& cell);
void ResultColumn_QWU(const ResultCell& cell);
void ResultColumn_QL1(const ResultCell& cell);
void ResultColumn_QL2(const ResultCell& cell);
void ResultColumn_QL3(const ResultCell& cell);
void ResultColumn_QL4(const ResultCell& cell);
void ResultColumn_QTotal(const ResultCell& cell);
void ResultColumn_QLTime(const ResultCell& cell);
void ResultColumn_QSpeed(const ResultCell& cell);
void ResultColumn_QStatus(const ResultCell& cell);
void ResultColumn_QLaps(const ResultCell& cell);
void ResultColumn_QRank(const ResultCell& cell);
void ResultColumn_QAttempt(const ResultCell& cell);
void ResultColumn_QDay(const ResultCell& cell);
void ResultColumn_QTarget(const ResultCell& cell);
void ResultColumn_QTotalPlus(const ResultCell& cell);
void ResultColumn_Proj(const ResultCell& cell);
void ResultColumn_PICPlus(const ResultCell& cell);
void ResultColumn_PPlus(const ResultCell& cell);
void ResultColumn_LPPlus(const ResultCell& cell);
void ResultColumn_LLR(const ResultCell& cell);
void ResultColumn_NTFLap(const ResultCell& cell);
void ResultColumn_NTFTime(const ResultCell& cell);
void ResultColumn_NTFSpeed(const ResultCell& cell);
void ResultColumn_NTR(const ResultCell& cell);
void ResultColumn_MaxL(const ResultCell& cell);
void ResultColumn_L2G(const ResultCell& cell);
void ResultColumn_L2Pass(const ResultCell& cell);
void ResultColumn_QRankN(const ResultCell& cell);  // "QRank_" + n

// Entrant and driver.
void ResultColumn_Team(const ResultCell& cell);
void ResultColumn_Sponsor(const ResultCell& cell);
void ResultColumn_Make(const ResultCell& cell);
void ResultColumn_Engine(const ResultCell& cell);
void ResultColumn_DriverID(const ResultCell& cell);
void ResultColumn_Rating(const ResultCell& cell);
void ResultColumn_DriverFL(const ResultCell& cell);
void ResultColumn_DriverFLTime(const ResultCell& cell);
void ResultColumn_TireLaps(const ResultCell& cell);
void ResultColumn_MKR(const ResultCell& cell);
void ResultColumn_Imp(const ResultCell& cell);

// Statistics over the car's laps.
void ResultColumn_FTwoA(const ResultCell& cell);
void ResultColumn_FTwOT(const ResultCell& cell);
void ResultColumn_FTwoOT(const ResultCell& cell);
void ResultColumn_RollAvg(const ResultCell& cell);
void ResultColumn_Passes(const ResultCell& cell);
void ResultColumn_2ndFTime(const ResultCell& cell);
void ResultColumn_FTimeN(const ResultCell& cell);  // n + "FTime": the n-th fastest lap
void ResultColumn_TopN(const ResultCell& cell);    // "TOP_" + n: average of the n fastest laps
void ResultColumn_PctLED(const ResultCell& cell);
void ResultColumn_PctCOMP(const ResultCell& cell);
void ResultColumn_ARank(const ResultCell& cell);
void ResultColumn_DeltaLastStop(const ResultCell& cell);
void ResultColumn_DeltaRestart(const ResultCell& cell);
void ResultColumn_DeltaRestartPlus(const ResultCell& cell);

// Fuel.
void ResultColumn_TMPG(const ResultCell& cell);
void ResultColumn_LMPG(const ResultCell& cell);
void ResultColumn_MPG(const ResultCell& cell);
void ResultColumn_TotalFuel(const ResultCell& cell);
void ResultColumn_FuelUsed(const ResultCell& cell);
void ResultColumn_LFuelUsed(const ResultCell& cell);

// Sections, chosen laps and telemetry (N is the section index or the lap number).
void ResultColumn_TopSpeed(const ResultCell& cell);
void ResultColumn_LastTrap(const ResultCell& cell);
void ResultColumn_Sec(const ResultCell& cell);
void ResultColumn_Line(const ResultCell& cell);
void ResultColumn_SecSpd(const ResultCell& cell);
void ResultColumn_Hybrid(const ResultCell& cell);
void ResultColumn_HybridG(const ResultCell& cell);
void ResultColumn_FireBottle(const ResultCell& cell);
void ResultColumn_LapN(const ResultCell& cell);
void ResultColumn_LRankN(const ResultCell& cell);
void ResultColumn_SectionN(const ResultCell& cell);
void ResultColumn_BL(const ResultCell& cell);
void ResultColumn_BS(const ResultCell& cell);
void ResultColumn_BLD(const ResultCell& cell);
void ResultColumn_BSD(const ResultCell& cell);

// The green-lap tests of the lap counts.
bool IsGreenLap(Session& session, const TCompetitorInfo& car, int lap, ResultPassMemo* pass = nullptr);
bool IsOwnGreenLap(const TCompetitorInfo& car, int lap);
