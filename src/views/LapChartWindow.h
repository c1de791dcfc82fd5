#pragma once

// The lap chart: the running order of a race lap by lap, rebuilt when the lap data change.

#include <QLabel>
#include <QMenu>
#include <map>
#include <memory>

#include "views/core/LapChartEngine.h"
#include "model/SessionChanges.h"
#include "widgets/ReportOptionsPort.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class StringGrid;

class LapChartWindow : public ToolWindow, public RefreshPeer, public ReportOptionsPort {
  Q_OBJECT
 public:
  explicit LapChartWindow(WindowContext& context);
  ~LapChartWindow() override;

  bool Visible() const override { return isVisible(); }
  void Refresh() override;
  // A display pass's changes: the laps the named cars ran are written again, the others kept while
  // their lists are unchanged; changes that name no car write every lap.
  void Refresh(const ModelChanges& changes);

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;
  // The Reports tab's options: its popup's items.
  ToolWindow& OptionsWindow() override { return *this; }
  void RebuildClassMenu() override;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  LapChartEngine& Engine() { return engine_; }
  StringGrid& Grid() { return *grid_; }
  QMenu& Menu() { return menu_; }
  QMenu& ClassesMenu() { return *classesMenu_; }
  QAction* Item(const QString& name) const;
  QLabel* DetailLabel(const QString& name) const;

  // A menu item's rebuild: the grid emptied first. Laps before firstLap keep their columns while
  // their lists are unchanged.
  void Rebuild(bool fromMenu, int32_t firstLap = 0);
  void SelectCell(int col, int row);
  // "Highlight MouseOver Car": the car under the pointer becomes the highlighted one.
  void HoverCell(int col, int row);
  void ToggleAllClasses();

 private:
  void BuildMenu();
  void SyncChecks();

  WindowContext& context_;
  LapChartEngine engine_;
  StringGrid* grid_ = nullptr;
  QMenu menu_;
  QMenu* classesMenu_ = nullptr;
  QAction* allClasses_ = nullptr;
  std::map<QString, QAction*> items_;
  std::map<QString, QLabel*> labels_;
};
