#pragma once

// The three analysis windows: split analysis (TF1, section "F1"), trap speeds (TF2, "F2") and
// best-lap analysis (TF4, "F4"), each its analysis's options as popup items.

#include "analysis/AnalysisWindow.h"
#include "analysis/core/BestLapAnalysis.h"
#include "analysis/core/SplitAnalysis.h"
#include "analysis/core/TrapSpeeds.h"

class SplitAnalysisWindow : public AnalysisWindow {
  Q_OBJECT
 public:
  explicit SplitAnalysisWindow(WindowContext& context);
  SplitAnalysis& Analysis() { return analysis_; }
  void MenuPopup() override;
  // The grid's hint after a mouse-up on a cell.
  QString Hint() const { return grid_->toolTip(); }

 protected:
  void Compute(bool rebuild) override;
  QString Caption() override { return analysis_.Caption(isWindow()); }
  QString SortKeyOf(int col) const override { return analysis_.SortKeyOfColumn(grid_->Table(), col); }
  SortKeys& Keys() override { return analysis_.sort; }
  void Refill() override { analysis_.Fill(grid_->Table(), Measure()); }
  AnalysisCellStyle StyleOf(int col, int row) const override;
  QString CarAt(int col, int row) const override { return analysis_.CarNumberAt(grid_->Table(), col, row); }
  ClassChecks& Classes() override { return analysis_.classes; }
  RatingChecks& Ratings() override { return analysis_.ratings; }
  void OptionClicked(QAction* item) override;

 private:
  void ApplyDependencies();
  SplitAnalysis analysis_;
  CheckItemBinder<SplitOptions> binder_;
};

class TrapSpeedWindow : public AnalysisWindow {
  Q_OBJECT
 public:
  explicit TrapSpeedWindow(WindowContext& context);
  TrapSpeedAnalysis& Analysis() { return analysis_; }
  void MenuPopup() override;

 protected:
  void Compute(bool rebuild) override;
  QString Caption() override { return analysis_.Caption(isWindow()); }
  QString SortKeyOf(int col) const override { return analysis_.SortKeyOfColumn(grid_->Table(), col); }
  SortKeys& Keys() override { return analysis_.sort; }
  void Refill() override { analysis_.Fill(grid_->Table(), Measure()); }
  void AfterSort() override;
  AnalysisCellStyle StyleOf(int col, int row) const override;
  ClassChecks& Classes() override { return analysis_.classes; }
  RatingChecks& Ratings() override { return analysis_.ratings; }

 private:
  TrapSpeedAnalysis analysis_;
  CheckItemBinder<TrapOptions> binder_;
};

class BestLapWindow : public AnalysisWindow {
  Q_OBJECT
 public:
  explicit BestLapWindow(WindowContext& context);
  BestLapAnalysis& Analysis() { return analysis_; }
  void MenuPopup() override;
  void InvalidateFastLap();
  void ResetInvalidatedLaps();
  void ClearData() override { analysis_.ForgetStatuses(); }
  // The mouse over a cell: over the first titles the fixed columns shrink to one, so that the
  // title row can be reached; elsewhere they grow back to the "Driver" column.
  void MouseOver(int col, int row);

 protected:
  void Compute(bool rebuild) override;
  QString Caption() override { return analysis_.Caption(isWindow()); }
  QString SortKeyOf(int col) const override { return analysis_.SortKeyOfColumn(grid_->Table(), col); }
  SortKeys& Keys() override { return analysis_.sort; }
  void Refill() override;
  AnalysisCellStyle StyleOf(int col, int row) const override;
  ClassChecks& Classes() override { return analysis_.classes; }
  RatingChecks& Ratings() override { return analysis_.ratings; }

 private:
  void Autosize();
  BestLapAnalysis::Prompts Prompts();
  BestLapAnalysis analysis_;
  CheckItemBinder<BestLapOptions> binder_;
};
