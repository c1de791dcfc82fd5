#pragma once

// The stint report: the driver stints of the team car (and its follow cars, or all cars), or of the
// cars a per-car window was opened for.

#include <optional>

#include "reports/ReportWindow.h"
#include "reports/core/StintEditing.h"
#include "reports/core/StintReport.h"

class IniFile;

// The stint report's own menu options: each member holds its check item's mark once bound.
struct StintReportMenuOptions {
  bool IncludeFollowCars = false;
  bool IncludeAllCars = false;
};

class TfrmStintReport : public ReportWindow {
  Q_OBJECT

 public:
  // tag < 0: the program's own report "frmStintReport"; else the per-car window "StintReport_<tag>".
  TfrmStintReport(WindowContext& context, int32_t tag);

  void FormShow() override;
  // "frmStintReport/<cars>": the report of these cars.
  bool ShowPart(const QString& part) override;
  void RefreshStintTimes();
  void ToggleItem(QAction* sender) override;
  void ResetColumns();
  // The stint commands on the selected row; each rebuilds the report when it changed something.
  void EditStint(const QString& fieldName = QString());
  void InsertSelectedStint();
  void DeleteSelectedStint();
  void ExcludeEmptyPitStops();
  void DropTables() override;
  void ClearData() override { DropTables(); }

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  // "Load Layout": the columns of "RA2_DriveTimesReport.dbg" in the data folder, when they fit.
  void LoadLayout();
  QString LayoutFile() const;

  QString CarList;
  const StintReportMenuOptions& MenuOptions() const { return options_; }
  int32_t Tag() const { return tag_; }
  StintReportTable& Table() { return table_; }

 private:
  // The drive-times report's window and maximum (ms x scale); 0 when it has none.
  std::pair<int64_t, int64_t> DriveWindow() const;
  // The selected row's stint; false without a current row.
  bool SelectedStint(StintRowKey& key) const;
  StintAsk Asker();
  // Runs a stint command, rebuilding the report when it changed something; a failure is shown.
  void Run(const std::function<bool()>& command);
  int32_t tag_;
  StintReportMenuOptions options_;
  // Include All Cars as it was before a view part "all" checked it; none while no part did.
  std::optional<bool> allCarsBeforePart_;
  CheckItemBinder<StintReportMenuOptions> binder_;
  StintReportTable table_;
};

// Opens a per-car stint report for these cars (a hidden one or the one with the same list is reused).
TfrmStintReport* ShowStintReport(WindowContext& context, const QString& cars);
