#pragma once

// The drive times report: each driver's time against the class limits and the rolling drive-time
// window, refreshed every second while it shows.

#include <QDateTime>
#include <QFont>
#include <functional>

#include "reports/core/DriveTimes.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class DataGrid;
class IniFile;
class PrintJob;
class QAction;
class QMenu;
class QTimer;
struct WindowContext;

class TfrmDriveTimesReport : public ToolWindow, public RefreshPeer {
  Q_OBJECT

 public:
  explicit TfrmDriveTimesReport(WindowContext& context);

  // RefreshPeer
  bool Visible() const override { return isVisible(); }
  void Refresh() override { FormShow(); }
  void DropTables() override;
  void ClearData() override { DropTables(); }

  void FormShow() override;
  void RefreshStintTimes();
  void BuildCarList();
  void RebuildClassMenu() override;
  void ToggleItem(QAction* sender);
  void ResetColumns();
  void SelectIndex(int column);
  void SetLimit(bool maximum);
  void SetWindowValue(bool window);
  void Filter90percent();
  void SaveDriverClassifications();

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  QAction* Item(const QString& name) const;
  bool Checked(const QString& name) const;
  DriveTimeParams Params() const;
  DriveTimesTable& Table() { return table_; }
  const QStringList& CarList() const { return carList_; }

  DataGrid* dbgResults = nullptr;
  QMenu* ppmMenu = nullptr;
  QMenu* mnuClasses = nullptr;
  QMenu* mnuRatings = nullptr;
  QTimer* tmrUpdateDisplay = nullptr;
  int64_t DriveTimeWindow = 0;
  int64_t DriveTimeMax = 0;
  int64_t MaxTime = 0;
  int64_t MinTime = 0;
  QFont DialogFont;
  std::function<QDateTime()> Now;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QAction* Add(QMenu* menu, const char* name, const char* caption, const char* shortcut, std::function<void()> handler);
  QAction* AddCheck(QMenu* menu, const char* name, const char* caption, bool checked, bool toggles);
  void UpdateCaptions();
  void AddRatingItems();

  WindowContext& context_;
  DriveTimesTable table_;
  QStringList carList_;
  QString sortField_, secondSortField_;
  bool refreshing_ = false;
};
