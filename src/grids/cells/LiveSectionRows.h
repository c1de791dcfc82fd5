#pragma once

// The rows of the live sections grid: each listed car's lap as it is run, section by section,
// against the chosen reference, with its live and fixed columns. Every text is stored in the grid's
// cell table with its marker characters, so a repaint, a copy, a print or a CSV shows the same rows;
// the blue bars of fresh section times and each row's car are kept beside the table.

#include <QString>
#include <QVector>
#include <functional>
#include <unordered_set>

#include "grids/cells/LiveSectionOptions.h"
#include "model/CompetitorRecords.h"
#include "model/SessionBound.h"
#include "widgets/CellTable.h"

struct Session;

// What the painter needs beyond the texts.
class LiveSectionMarks {
 public:
  bool BlueBar(int col, int row) const { return bars_.count(Key(col, row)) > 0; }
  void SetBlueBar(int col, int row, bool on) {
    if (on)
      bars_.insert(Key(col, row));
    else
      bars_.erase(Key(col, row));
  }
  // The car of a row ("" for none).
  QString RowCar(int row) const { return row >= 0 && row < rowCars_.size() ? rowCars_[row] : QString(); }
  void SetRowCar(int row, const QString& number) {
    if (row < 0 || row > 100000) return;
    if (row >= rowCars_.size()) rowCars_.resize(row + 1);
    rowCars_[row] = number;
  }
  void ClearRow(int row) {
    SetRowCar(row, QString());
    for (auto it = bars_.begin(); it != bars_.end();)
      it = (static_cast<int>(*it >> 20) == row) ? bars_.erase(it) : ++it;
  }
  void Clear() {
    bars_.clear();
    rowCars_.clear();
  }

 private:
  static int64_t Key(int col, int row) { return (static_cast<int64_t>(row) << 20) | (col & 0xFFFFF); }
  std::unordered_set<int64_t> bars_;
  QVector<QString> rowCars_;
};

class LiveSectionsGrid : public SessionBound {
 public:
  // Its options start as the program's main options stand (LiveSectionsGridOptions).
  LiveSectionsGrid(Session& session, CellTable& table, LiveSectionMarks& marks);

  LiveSectionsOptions Options;
  // Runs after the rows, in its own guard (the fastest splits fill).
  std::function<void()> UpdateFastestSplits;
  // The main window's caption, for a failing fastest splits fill.
  std::function<void(const QString&)> SetCaption;

  // Lists the cars in the chosen order and fills a row for each; false when the grid is not shown
  // or the track has no sections (nothing done). May check "Show All Cars" again (Options).
  bool RefreshLiveSections();

 private:
  struct Pass;
  void Prepare(Pass& pass) const;
  // The section deltas' reference for the car.
  void ChooseReference(Pass& pass, const TCompetitorInfo& car) const;
  void FillRow(Pass& pass, TCompetitorInfo& car, int row);
  void FillSection(Pass& pass, const TCompetitorInfo& car, int s, int row);
  void Put(Pass& pass, const QString& title, int row, const QString& text, bool bar = false);
  void PutCol(int col, int row, const QString& text, bool bar = false);
  void ClearLine(int row);

  CellTable& table_;
  LiveSectionMarks& marks_;
};

// Time text of the live grids: ms x scale as seconds with min(LiveSectionDigits, TimeDigits)
// decimals, compact with ShowMinutes; and the same as plain fixed notation.
QString LiveTimeText(Session& shown, double ms);
QString LiveFixedText(Session& shown, double ms);
// Speeds and percentages: fixed notation with min(LiveSectionDigits, 3) decimals.
QString LiveSpeedText(double value);
// Per hour over `miles` in ms x scale (km/h with Metric); 0 for a time of 0.
double LiveSpeed(Session& shown, double miles, double ms);
