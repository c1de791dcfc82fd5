#pragma once

// The colour rules of the running order grid: one cell's brush, font colour, shown text and pit
// frame from its column title, its coded text, its row and the options, in the order they apply.

#include <QString>
#include <functional>
#include <optional>

#include "views/core/RunningOrderTypes.h"
#include "views/core/ViewColumns.h"

struct RunningOrderCellInput {
  QString Title;
  QString Text;  // the coded text of the cell
  int Row = 0;
  const TRunningOrderDetail* Live = nullptr;  // the row's LiveOrder entry
  QString CarKey;                             // from the "Nr" (live) or "Nr-" (frozen) cell
  std::optional<QString> ClassCell;           // the row's "CLS" text; unset without a CLS column
  const RunningOrderChecks* Checks = nullptr;
  TColor FormColor = clBtnFace;
  TColor FontColor = clWindowText;
  TColor TitleColor = clSilver;
  TColor TeamCarColor = 0x00A5FF;
  TColor HighlightColor = clAqua;
  TColor PassAroundColor = clRed;
  QString TeamCarNumber;
  QString TeamClass;
  QString TeamCarList;  // TeamCars
  bool Race = false;
  QString DisplayFlag;
  int RowsToShade = 1;
  // The car found by the "Nr" key (never created): its laps down to the class leader and its class.
  bool CarFound = false;
  int32_t CarClassLapsDown = 0;
  QString CarClass;
  // The row's class in ClassLeaders: valid, and its laps-since-pit threshold.
  bool ClassValid = false;
  int32_t LSPThreshold = 0;
  std::function<TColor(const QString& className)> ClassColor;
};

ViewCellStyle RunningOrderCellStyle(const RunningOrderCellInput& in);
