#pragma once

// The split analysis (F1): per car, or per car and driver, the best (or best rolling-lap, or
// averaged) time of every track section, the theoretical lap, deltas to a reference, section ranks
// and, when averaging, statistics of the times used; then the grid texts and column widths.
// Window-free: the window, teskaro-headless and the tests drive it alike.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/core/AnalysisSupport.h"
#include "model/SessionBound.h"

class CellTable;

struct SplitOptions {
  bool byDrivers = false;
  bool rollingLap = false;
  bool averageTimes = false;
  bool useDatabase = false;
  bool showAll = false;
  bool excludeOtherClasses = true;
  bool combineQualifying = false;
  bool vsP1 = false;
  bool vsCar = false;       // neither: "Vs. Optimal"
  bool individual = false;  // "Sort by Individual Sections"
  bool showSpeed = false;
  bool engine = true;
  bool hideDeltas = false;
  bool hideSectionRank = false;
  bool hideSectionTimes = false;
  bool includeLap = false;
  bool includeElapsed = false;
  bool includeTOD = false;
  bool standard = true;
  bool intermediate = false;
  bool logical = false;
  bool traps = false;
  bool pits = false;
  bool custom = false;
  bool heatMap = false;
  // The window's own: the analysis does not read them.
  bool carColorRows = false;
  bool ignoreInLapSectionTimes = false;  // mirrored into the settings at every option click
};

using OptInt = std::optional<int64_t>;

struct SplitCell {
  OptInt time, delta, rank, lap, elapsed, tod, t10, t05, sd, median;
};

struct SplitRow {
  int idx = 0;
  OptInt rank, lapTime, fLapTime, deltaLap, deltaFL2OL;
  QString no, cls, rating, driver, engine;
  std::vector<SplitCell> sections;  // by the table's section positions
};

// The statistics of one section over a car's times in ascending order (the times used, their sum,
// T05, T10, SD, median) under the averaging amount N (0: not averaging: every time).
struct SectionStats {
  int count = 0;
  int64_t sum = 0;
  int64_t t05 = 0;
  int64_t t10 = 0;
  OptInt sd;
  OptInt median;
  int lastUsed = -1;  // index of the last time used
};
SectionStats SectionStatistics(const std::vector<int64_t>& ascending, bool averaging, double amount);

class SplitAnalysis : public SessionBound {
 public:
  explicit SplitAnalysis(Session& session) : SessionBound(session) {}
  static constexpr int64_t kNoTime = 999999;
  static constexpr int kFirstSectionColumn = 8;

  SplitOptions options;
  ClassChecks classes;
  RatingChecks ratings{QStringLiteral("BestSplits")};
  double averageAmount = 0.0;  // N of "Average Times": above 1 a count, up to 1 a fraction; 0 = LapsToAverage
  QString compareCarNumber;
  int compareCarIndex = -1;
  int referenceCarIndex = -1;
  SortKeys sort;
  int rebuildCount = 0;
  // Progress captions of the database mode.
  std::function<void(const QString& caption)> onProgress;

  bool HasTable() const { return defined_; }
  // Drops the rows and defines the section fields from the track's sections now.
  void DefineTable();
  const std::vector<SplitRow>& Rows() const { return rows_; }
  const QStringList& FieldSections() const { return fieldNames_; }

  // The calculation: rows, post pass, section ranks. Reads DisplayCompetitors, the orders and, for
  // averages and the database mode, the session database.
  void Calculate();
  QString Caption(bool floating);
  int StatsColumns() const { return options.averageTimes ? 7 : 6; }
  QStringList Titles() const;

  // The whole refresh: table (rebuilt on request or when missing), calculation, the all-cars
  // fallback, grid texts, column widths on rebuild. width: a text's width in the grid font.
  void Refresh(bool rebuild, CellTable& grid, const std::function<int(const QString&)>& width);
  enum class FillOutcome { Filled, Rebuilt, Stopped };
  FillOutcome Fill(CellTable& grid, const std::function<int(const QString&)>& width);
  void SizeColumns(CellTable& grid, const std::function<int(const QString&)>& width) const;

  // Rows in the order of the sort keys.
  std::vector<int> Order() const;
  std::optional<SortValue> FieldValue(int row, const QString& field) const;
  // The sort key of a double click on title column col; empty: no sort there.
  QString SortKeyOfColumn(const CellTable& grid, int col) const;
  // The car number of a cell: column 2, or the group's "Nr" in the individual layout.
  QString CarNumberAt(const CellTable& grid, int col, int row) const;
  // The heat-map colour of a section time cell; none when the rule does not apply.
  std::optional<TColor> HeatColor(const CellTable& grid, int col, int row) const;
  // The session-best test: the group's rank cell reads "1".
  bool SessionBestCell(const CellTable& grid, int col, int row) const;
  // The hint of a mouse-up on a cell; empty: no hint.
  QString HintAt(const CellTable& grid, int col, int row) const;

 private:
  void FillCarRow(int carIndex);
  void FillDriverRows(int carIndex);
  void AverageSection(SplitRow& row, int position, const QString& section, const QString& driver, bool database);
  void DatabaseFill();
  void PostPass();
  void RankSections();
  bool Takes(const SplitRow& row) const;
  int Position(const QString& name) const;
  bool Averaging() const { return options.averageTimes; }
  bool AveragingCount() const { return options.averageTimes && averageAmount > 1; }

  bool defined_ = false;
  QStringList fieldNames_;
  std::vector<SplitRow> rows_;
  int nextIdx_ = 1;
};
