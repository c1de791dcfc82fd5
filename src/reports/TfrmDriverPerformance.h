#pragma once

// The driver performance report: each driver's laps, fastest lap and best-lap averages per car.

#include "reports/ReportWindow.h"
#include "reports/core/DriverPerformance.h"

class IniFile;
struct ModelChanges;

// The driver performance report's own menu options: each member holds its check item's mark once bound.
struct DriverPerformanceMenuOptions : ReportListOptions {
  bool CarColorRows = false;
};

class TfrmDriverPerformance : public ReportWindow {
  Q_OBJECT

 public:
  explicit TfrmDriverPerformance(WindowContext& context);

  void DropTables() override;
  void ClearData() override { DropTables(); }
  void FormShow() override;
  void RefreshReport();
  // A display pass's refresh: only the rows of the cars it names are computed again when nothing
  // else changed (their laps and stints are all a row reads); otherwise the whole report.
  void RefreshChanged(const ModelChanges& changes);
  void ToggleItem(QAction* sender) override;
  void SetLapsToCompare();
  void UpdateCarList();
  void ResetColumns();
  // The Reports tab's laps to compare.
  std::optional<double> OptionNumber(ReportNumber number) const override;
  void SetOptionNumber(ReportNumber number, double value) override;

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  const DriverPerformanceMenuOptions& MenuOptions() const { return options_; }
  DriverPerformanceTable& Table() { return table_; }
  const QStringList& CarList() const { return carList_; }
  double CountA = 3.0;
  double CountB = 10.0;

 protected:
  const ReportListOptions& ListOptions() const override { return options_; }
  void CheckShowAll() override { binder_.Set(&DriverPerformanceMenuOptions::ShowAll, true); }

 private:
  // whole: the report's every car (progress shown, titles and widths set), else a pass's few cars.
  void RefreshRows(const QStringList& cars, bool whole);

  DriverPerformanceMenuOptions options_;
  CheckItemBinder<DriverPerformanceMenuOptions> binder_;
  DriverPerformanceTable table_;
  QStringList carList_;
};
