#pragma once

// The start and restart audit without its window: an expected order dealt into lanes, and the
// cars of each lane in the order they actually crossed the start line on the restart lap.

#include <QString>
#include <cstdint>
#include <vector>

#include "model/SessionBound.h"
#include "views/core/RunningOrderTypes.h"

class CellTable;

class StartAuditEngine : public SessionBound {
 public:
  explicit StartAuditEngine(Session& session) : SessionBound(session) {}
  static constexpr int kColumns = 5;

  std::vector<TRunningOrderArray> FreezeLanes;  // lane, place from 0: the car expected there
  std::vector<TRunningOrderArray> StartLanes;   // lane: its cars in crossing order
  QString Caption = QStringLiteral("Start Audit");

  int LaneCount() const { return static_cast<int>(FreezeLanes.size()); }
  // Set Lanes: the lanes kept, new ones empty; at least one.
  void SetLaneCount(int count);
  // An answer to "Set Lanes": a whole number (at least 1), 2 when it is none.
  static int LaneCountFrom(const QString& answer);

  // Deals an order (rows from 1) into the lanes; a car in the pit lane leaves its place empty.
  void RestartOrder(const TRunningOrderArray& order);
  // Before the clock runs: the starting grid by start position.
  void StartingGrid();
  // The actual lanes from the start-line crossings of the restart lap.
  void Restart();
  void FlipLeaders();
  void FlipLanes();

  // One lane grid: titles, and a row per expected place.
  void FillLane(int lane, CellTable& grid) const;
  // An actual car that is not the one expected at its place.
  static bool OutOfPlace(const CellTable& grid, int col, int row);
};
