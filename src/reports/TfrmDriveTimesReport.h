#pragma once

// The drive times report: each driver's time against the class limits and the rolling drive-time
// window, refreshed every second while it shows.

#include <QDateTime>
#include <QFont>
#include <functional>

#include "reports/ReportWindow.h"
#include "reports/core/DriveTimes.h"
#include "widgets/WindowPeers.h"

class IniFile;
class QTimer;
struct ModelChanges;

// The drive times report's own menu options: each member holds its check item's mark once bound.
struct DriveTimesMenuOptions : ReportListOptions {
  bool ByCar = false;
  bool ReverseStints = false;
  bool HidePreviousStints = false;
  bool ShowHours = false;
  bool TimesInTod = false;
  bool ProjectTimeInWindow = false;
  bool LastWindow = false;
  bool TotalTimeWithMs = false;
  bool CarColorRows = false;
  bool Filter90percent = false;
};

class TfrmDriveTimesReport : public ReportWindow, public DriveTimesPeer {
  Q_OBJECT

 public:
  explicit TfrmDriveTimesReport(WindowContext& context);

  void DropTables() override;
  void ClearData() override { DropTables(); }
  // DriveTimesPeer
  std::pair<int64_t, int64_t> DriveLimits() const override { return {DriveTimeWindow, DriveTimeMax}; }
  RefreshPeer& Report() override { return *this; }

  void FormShow() override;
  // The 1 s tick: the rows follow the session clock; stints are read again only at a refill.
  void RefreshStintTimes();
  // The display pass: the stints of the cars the changes name are read again, at the clock of the
  // last tick; anything else of the session refills the report.
  void RefreshChanged(const ModelChanges& changes);
  void BuildCarList();
  void ToggleItem(QAction* sender) override;
  void ResetColumns();
  void SelectIndex(int column);
  void SetLimit(bool maximum);
  void SetWindowValue(bool window);
  void Filter90percent();
  void SaveDriverClassifications();
  // Ctrl-click on a Rating cell: asks the driver's classification, shows it in the row and keeps it
  // in the driver file.
  void AssignRating(int record);
  // Asks for the red flag's session time and ends the stints running across it there.
  void ExcludeRedTimesAsked();

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  bool SaveCsvTo(const QString& fileName) override;
  static CsvCellText CsvText();
  bool PrintTo(PrintJob& job) override;

  DriveTimeParams Params() const;
  const DriveTimesMenuOptions& MenuOptions() const { return options_; }
  DriveTimesTable& Table() { return table_; }
  const QStringList& CarList() const { return carList_; }

  QTimer* tmrUpdateDisplay = nullptr;
  int64_t DriveTimeWindow = 0;
  int64_t DriveTimeMax = 0;
  int64_t MaxTime = 0;
  int64_t MinTime = 0;
  qint64 DriveTimeWindowValue() const { return DriveTimeWindow; }
  qint64 DriveTimeMaxValue() const { return DriveTimeMax; }
  qint64 MaxTimeValue() const { return MaxTime; }
  qint64 MinTimeValue() const { return MinTime; }
  void SetDriveTimeWindow(qint64 value) { DriveTimeWindow = value; }
  void SetDriveTimeMax(qint64 value) { DriveTimeMax = value; }
  // A limit typed on the settings dialog is the limit of every class: the refresh works MaxTime
  // and MinTime out of the class limits, so it lasts only when stored there.
  void SetMaxTime(qint64 value);
  void SetMinTime(qint64 value);
  // The settings dialog's rebuild after it set an item or a limit.
  Q_INVOKABLE void toggleMenuItem() { ToggleItem(nullptr); }
  // The Reports tab's limits (whole milliseconds x time scale) and its rebuild (toggleMenuItem).
  std::optional<double> OptionNumber(ReportNumber number) const override;
  void SetOptionNumber(ReportNumber number, double value) override;
  void RunOptionCommand(ReportCommand command) override;

 protected:
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  const ReportListOptions& ListOptions() const override { return options_; }
  void CheckShowAll() override { binder_.Set(&DriveTimesMenuOptions::ShowAll, true); }

 private:
  // The Status column's width by the measure `width` gives a text.
  int StatusWidth(const std::function<int(const QString&)>& width) const;
  void UpdateCaptions();
  // changed: the cars whose stints are read again; clock: the session time the rows are worked at.
  void RefreshRows(const QStringList& changed, const DriveTimeParams& params);

  DriveTimesMenuOptions options_;
  CheckItemBinder<DriveTimesMenuOptions> binder_;
  DriveTimesTable table_;
  QStringList carList_;
  bool refreshing_ = false;
  // The session time of the rows as the last tick or refill worked them out; below 0: none yet.
  double clock_ = -1;
};
