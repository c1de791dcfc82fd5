#pragma once

// The pit lane monitor without its window: the rows of the cars in the pit lane and, in a race, of
// the cars whose last stop is complete, written into the grid's cell table with their marker
// letters, and the colours of each cell. Reads the live model and the program's minimum pit stop and
// launch times (MinimumRequiredPitTime, PitBoxToPitOutTime).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/SessionBound.h"
#include "views/core/RunningOrderTypes.h"
#include "views/core/ViewColumns.h"

#include "widgets/CellTable.h"

struct PitLaneChecks {
  bool Pause = false;
  bool ShowDetails = true;
  bool ShowDriver = false;
  bool ShadedRows = true;
  bool HideInactive = false;
  bool SortbyPitInTime = false;
  bool ExcludeOtherClasses = false;
  bool ShowAllCars = true;
  bool ShowLastStop = true;
  ClassChecks Classes;
};

class PitLaneEngine : public SessionBound {
 public:
  PitLaneEngine(Session& session, CellTable& grid);

  static constexpr int kColumnCount = 13;
  static const QStringList& DefaultTitles();

  PitLaneChecks Checks;
  QStringList HiddenCars;
  TPitLaneArray PitLaneRows;  // entry 0 unused
  int32_t GapThreshold = 0;   // ms x time scale
  bool Filling = false;
  bool Floating = true;
  QString Caption = QStringLiteral("Pit Lane Monitor");
  QString FieldsFile;  // "PitLaneMonitor.fields"; empty: none kept
  TextWidthFn TextWidth = EstimatedTextWidth;
  // Runs when a class has no item in the Classes submenu yet (the popup builds it).
  std::function<void()> RebuildClassMenu;

  CellTable& Grid() { return grid_; }
  int Col(const QString& title) const;
  int RowCount() const { return static_cast<int>(PitLaneRows.size()) - 1; }

  void SetupColumns(bool defaults = false);
  void RefreshPitLane();
  void DisplayPitLaneRows();
  // The next display writes every row.
  void ForgetFilledRows() { filledRows_.clear(); }
  // Rows the last display wrote (a benchmark's and a test's check).
  int RowsWritten() const { return rowsWritten_; }
  // The caption after a menu toggle: "Pit Lane Monitor" and the class suffix.
  void ResetCaption();
  // The car of a double-clicked "Nr" cell; empty when none. HideCar hides it.
  QString HideCarCandidate(int selCol, int selRow) const;
  void HideCar(const QString& number);
  // A time typed into the minimum and launch prompts: ms x time scale, or the current value when
  // the answer is no time ("0" clears it).
  static int32_t PromptedTime(const QString& answer, int32_t current, int32_t scale);

  ViewCellStyle CellStyle(int col, int row, TColor fontColor) const;

 private:
  bool PassesClassFilter(const TCompetitorInfo& car, bool* missingItem) const;
  void FillCommon(TPitLaneDetail& row, const TCompetitorInfo& car) const;
  void SetWidth(const QString& title, const QString& sample);
  bool Shown(int col) const { return col >= 0 && grid_.ColWidth(col) > 0; }

  // What the rows were last written from: a row whose car, whose neighbours' marks and, while the
  // car is in the lane, the session's clock are unchanged keeps its texts; a change of layout or of
  // the times the texts read writes every row.
  struct FillLayout {
    int32_t Scale = 0, Digits = 0, Minimum = 0, GapThreshold = 0;
    bool Minutes = false;  // the user's m:ss choice, which the gaps follow
    int Rows = 0;
    QStringList Titles;
    std::vector<bool> ShownCols;
    bool operator==(const FillLayout&) const = default;
  };
  struct FilledRow {
    bool Valid = false, HasRow = false, HasNext = false, HasPrevious = false;
    TPitLaneDetail Row;
    int32_t NextLap = 0, NextPosition = 0, PreviousLap = 0, PreviousPosition = 0;
    double Clock = 0;
    bool operator==(const FilledRow&) const = default;
  };
  FillLayout filledLayout_;
  std::vector<FilledRow> filledRows_;
  int rowsWritten_ = 0;

  CellTable& grid_;
};
