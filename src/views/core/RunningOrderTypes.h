#pragma once

// The rows of the running order and the pit lane monitor, and the menu checks their engines read.
// Window-free: tests and the headless tool build and fill them without a widget.

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

#include "model/CompetitorRecords.h"

// One row of a running order. Orders count rows from 1; entry 0 holds nothing.
struct TRunningOrderDetail {
  QString Nr;
  QString Driver;
  QString LineFlag;
  QString Line;
  int64_t ElapsedTime = 0;  // ms x time scale
  int32_t Gap = 0;          // ms x time scale
  int32_t Lap = 0;
  int32_t Position = 0;
  int32_t PositionChange = 0;
  QString State;
  int32_t ClassPosition = 0;
  QString ClassName;
  int32_t LapsSincePit = 0;
  int32_t ClassLapsDown = 0;
  int32_t FreezeLapsDown = 0;
  bool PassAround = false;
  bool LapDownAtFreeze = false;
  double LastLap = 0.0;  // seconds, or the last speed

  bool operator==(const TRunningOrderDetail&) const = default;
};
using TRunningOrderArray = std::vector<TRunningOrderDetail>;

// A pit lane row: the running order's fields up to LapDownAtFreeze, then the pit times.
struct TPitLaneDetail {
  QString Nr;
  QString Driver;
  QString LineFlag;
  QString Line;
  int64_t ElapsedTime = 0;
  int32_t Gap = 0;
  int32_t Lap = 0;
  int32_t Position = 0;
  int32_t PositionChange = 0;
  QString State;
  int32_t ClassPosition = 0;
  QString ClassName;
  int32_t LapsSincePit = 0;
  int32_t ClassLapsDown = 0;
  int32_t FreezeLapsDown = 0;
  bool PassAround = false;
  bool LapDownAtFreeze = false;
  int32_t PitIn = 0;  // ms x time scale
  QString PitFlag;
  int32_t PitOut = 0;  // ms x time scale; 0 while in the pit lane

  bool operator==(const TPitLaneDetail&) const = default;
};
using TPitLaneArray = std::vector<TPitLaneDetail>;

// The first index from 0 whose Nr is `nr`; -1 when none.
template <typename Rows>
int32_t IndexOfCar(const QString& nr, const Rows& rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].Nr == nr) return static_cast<int32_t>(i);
  return -1;
}

// The class items of a popup's "Classes" submenu: caption -> checked.
using ClassChecks = QHash<QString, bool>;

// True when number begins with text, the way the views tell emergency vehicles ("E") apart (the
// safety car is model/SafetyCar.h's).
inline bool NumberStarts(const QString& number, const char* text) { return number.startsWith(QLatin1String(text)); }

// The running order popup's checks that the engine reads (names as the menu items).
struct RunningOrderChecks {
  bool BlendLine = false;
  bool Pause = false;
  bool Restart = false;
  bool StartGrid = false;
  bool ShowDetails = true;
  bool ShowSpeed = false;
  bool Gap2Us = false;
  bool ShowDriver = false;
  bool ShowLastName = false;
  bool HighlightGap = false;
  bool HighlightLeadLap = false;
  bool HighlightPassAround = true;
  bool HighlightLDCautionOnly = true;
  bool HighlightLDTeamClassOnly = false;
  bool LapDownAFTERCaution = false;
  bool LiveRank = true;
  bool ShadedRows = true;
  bool HideInactive = true;
  bool AutoFreezeField = false;
  bool ShowLastCaronLap = false;
  bool PostPitCar = false;
  bool HighlightLSP = false;
  bool HighlightTeamCars = false;
  bool ExcludeOtherClasses = false;
  bool IncludeClassLeaders = false;
  bool HighlightTeamClassLeaderOnly = false;
  bool ExcludeEmergencyCars = false;
  bool DocktoMain = false;
  bool DocktoResults = false;
  bool OpenOnCaution = true;
  ClassChecks Classes;
  bool operator==(const RunningOrderChecks&) const = default;
};
