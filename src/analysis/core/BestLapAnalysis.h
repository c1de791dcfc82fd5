#pragma once

// The best-lap analysis (F4): per car, or per car and driver, the lap that counts as its best with
// its section times, deltas to a reference lap and section ranks; the grid texts and widths; and
// race control's fast-lap invalidation and its reset. Window-free.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "analysis/core/AnalysisSupport.h"
#include "model/CompetitorRecords.h"
#include "model/SessionBound.h"

class CellTable;

struct BestLapOptions {
  bool showAll = false;
  bool byDrivers = false;
  bool excludeOtherClasses = true;
  bool combineQualifying = false;
  bool useDatabase = false;
  bool showSpeed = false;
  bool deltaVsBest = false;  // "Delta vs Best SectionTime"
  bool engine = false;
  bool hideDeltas = false;
  bool hideSectionTimes = false;
  bool hideSectionRank = false;
  bool standard = true;
  bool intermediate = false;
  bool traps = false;
  bool custom = false;
  bool carColorRows = false;
  bool heatMap = false;
  bool autosize = false;
};

using OptI64 = std::optional<int64_t>;

struct BestLapCell {
  OptI64 time, delta, rank;
};

struct BestLapRow {
  int idx = 0;
  OptI64 rank, bestTime, delta, fl, elapsed, tod, laps, lapTime, average, fltDelta, pts, pTime, ptDelta, tow;
  QString no, sessionCode, cls, rating, driver, engine;
  std::vector<BestLapCell> sections;  // by the table's section fields
};

class BestLapAnalysis : public SessionBound {
 public:
  explicit BestLapAnalysis(Session& session) : SessionBound(session) {}
  static constexpr int64_t kNoSectionTime = 3599999;
  BestLapOptions options;
  ClassChecks classes;
  RatingChecks ratings{QStringLiteral("BestLap")};
  SortKeys sort;
  TLapTimes referenceLap;

  bool HasTable() const { return defined_; }
  void DefineTable();
  const std::vector<BestLapRow>& Rows() const { return rows_; }
  const QStringList& FieldSections() const { return fieldNames_; }

  QString Caption(bool floating) const;
  void ChooseReferenceLap();
  void Calculate();
  void Refresh(bool rebuild, CellTable& grid, const std::function<int(const QString&)>& width);
  // The section layout: the track has two or more standard sections.
  bool SectionLayout() const;
  // The sections the grid lists, by index in the track's sections.
  std::vector<int> ListedSections() const;
  QStringList Titles() const;
  bool Fill(CellTable& grid, const std::function<int(const QString&)>& width);
  void SizeColumns(CellTable& grid, const std::function<int(const QString&)>& width) const;

  std::vector<int> Order() const;
  std::optional<SortValue> FieldValue(int row, const QString& field) const;
  QString SortKeyOfColumn(const CellTable& grid, int col) const;
  bool SessionBestCell(const CellTable& grid, int col, int row) const;
  std::optional<TColor> HeatColor(const CellTable& grid, int col, int row) const;

  // ---- Fast lap invalidation (on LiveCompetitors) ----
  struct Prompts {
    // The car number input box ("Invalidate Lap", "Enter Car Number of Competitor"); false: cancelled.
    std::function<bool(QString& number)> askNumber;
    std::function<bool(const QString& question)> confirm;
    std::function<void(const QString& text)> message;
  };
  // number: the row's car number. True when a lap was marked (the window then refreshes).
  bool InvalidateFastLap(const QString& number, const Prompts& prompts);
  bool ResetInvalidatedLaps(const QString& number, const Prompts& prompts);
  // A new session forgets the statuses kept for the reset.
  void ForgetStatuses() { previousStatus_.clear(); }

 private:
  bool Takes(const BestLapRow& row) const;
  void CarRow(int carIndex);
  void DriverRows(int carIndex);
  void DatabaseFill();
  void RankDrivers();
  void RankSections();
  void WriteSections(BestLapRow& row, const TLapTimes& lap, bool carMode);
  int Position(const QString& name) const { return fieldNames_.indexOf(name); }
  int FindLiveCar(const QString& number, const Prompts& prompts) const;

  bool defined_ = false;
  QStringList fieldNames_;
  std::vector<int> fieldSections_;  // track section index of each field at definition
  std::vector<BestLapRow> rows_;
  int nextIdx_ = 1;
  // The status a lap had before it was marked, by car number and lap.
  std::map<std::pair<QString, int>, QString> previousStatus_;
};
