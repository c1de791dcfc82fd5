#pragma once

// The trap speed analysis (F2): per car, or per car and driver, the best time through every speed
// trap with its speed, rank, delta to the fastest and when it was set, and the top speed over all
// traps; then the grid texts and column widths. Window-free.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/core/AnalysisSupport.h"
#include "model/SessionBound.h"

class CellTable;

struct TrapOptions {
  bool showAll = false;
  bool byDrivers = false;
  bool excludeOtherClasses = true;
  bool includeInvalidated = false;
  bool showPitTraps = false;
  bool sortByTopSpeed = false;
  bool engine = true;
  bool includeLap = false;
  bool includeElapsed = false;
  bool includeTOD = false;
  bool carColorRows = false;
};

// A trap of the track: its name, its place in the speed-trap list, its section and length.
struct TrapGroup {
  QString name;
  int listPosition = 0;
  int section = -1;
  double length = 0.0;
  bool pit = false;
};

struct TrapCell {
  std::optional<int64_t> time, rank, lap, elapsed, tod;
  std::optional<double> delta;
};

struct TrapRow {
  int idx = 0;
  std::optional<int64_t> rank, lapTime;
  QString nr, cls, rating, engine, driver;
  double topSpeed = 0.0;
  std::vector<TrapCell> traps;  // by the table's trap groups
};

class TrapSpeedAnalysis : public SessionBound {
 public:
  explicit TrapSpeedAnalysis(Session& session) : SessionBound(session) {}
  static constexpr int64_t kNoTime = 999999;
  TrapOptions options;
  ClassChecks classes;
  RatingChecks ratings{QStringLiteral("BestSplits")};
  SortKeys sort;

  bool HasTable() const { return defined_; }
  void DefineTable();
  const std::vector<TrapGroup>& Groups() const { return groups_; }
  const std::vector<TrapRow>& Rows() const { return rows_; }
  // The traps of the track now, used ones only (named, found, longer than 0).
  std::vector<TrapGroup> UsedTraps() const;

  QString Caption(bool floating) const;
  bool TopSpeedColumn() const;
  bool GroupShown(const TrapGroup& group) const { return !group.pit || options.showPitTraps; }
  QStringList Titles() const;
  void Calculate();
  // Refresh as the window runs it: table, rows, ranks, the all-cars fallback, the grid.
  void Refresh(bool rebuild, CellTable& grid, const std::function<int(const QString&)>& width);
  bool Fill(CellTable& grid, const std::function<int(const QString&)>& width);
  void SizeColumns(CellTable& grid, const std::function<int(const QString&)>& width) const;

  std::vector<int> Order() const;
  std::optional<SortValue> FieldValue(int row, const QString& field) const;
  QString SortKeyOfColumn(const CellTable& grid, int col) const;
  bool SessionBestCell(const CellTable& grid, int col, int row) const;
  // The trap group a grid column belongs to; -1 for the fixed columns.
  int GroupOfColumn(int col) const;

 private:
  bool Takes(const TrapRow& row) const;
  void CarRow(int carIndex);
  void DriverRows(int carIndex);
  void Rank();
  int GroupByName(const QString& name) const;

  bool defined_ = false;
  std::vector<TrapGroup> groups_;
  std::vector<TrapRow> rows_;
  int nextIdx_ = 1;
  bool ratingSeen_ = false;
};
