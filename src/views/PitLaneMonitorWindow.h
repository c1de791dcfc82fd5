#pragma once

// The pit lane monitor: the cars in the pit lane and the completed stops with their countdown to the
// minimum stop time, refreshed every 500 ms while shown.

#include <QMenu>
#include <QTimer>
#include <map>
#include <memory>

#include "views/core/PitLaneEngine.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/StringGrid.h"
#include "widgets/ToolWindow.h"

class ClassMenus;
struct WindowContext;

class PitLaneMonitorWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit PitLaneMonitorWindow(WindowContext& context);
  ~PitLaneMonitorWindow() override;

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;
  void RebuildClassMenu() override;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  PitLaneEngine& Engine() { return *engine_; }
  StringGrid& Grid() { return *grid_; }
  QMenu& Menu() { return menu_; }
  QAction* Item(const QString& name) const;
  // The option items its table names that the menu has no check item for (none when it binds whole).
  const QStringList& UnboundOptions() const { return unbound_; }
  QTimer& Timer() { return timer_; }

  void RefreshPitLane();
  // Settings or a template were applied: the pit stop times may have changed.
  void SettingsApplied();
  void ToggleItem(QAction* item);
  void SetMinimumPitStopTime();
  void SetPitBoxToPitOutTime();
  void SetRefreshRate();
  void CellDoubleClicked(int col, int row);
  void CellReleased(int col, int row);

 private:
  void BuildMenu();
  void SyncChecks();
  void AfterEngine();

  WindowContext& context_;
  StringGrid* grid_ = nullptr;
  std::unique_ptr<PitLaneEngine> engine_;
  QMenu menu_;
  QMenu* classesMenu_ = nullptr;
  ClassMenus* classMenus_ = nullptr;
  std::map<QString, QAction*> items_;
  // The menu's check marks; the engine takes them at each sync, the classes beside them.
  PitLaneChecks options_;
  CheckItemBinder<PitLaneChecks> binder_;
  QStringList unbound_;
  QTimer timer_;
};
