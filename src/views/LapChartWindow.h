#pragma once

// The lap chart: the running order of a race lap by lap, rebuilt when the lap data change.

#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "views/core/LapChartEngine.h"
#include "model/SessionChanges.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/ReportOptionsPort.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class StringGrid;

// The check items of the chart's menu that it reads (the classes' items aside).
struct LapChartOptions {
  bool UseClassColors = false;
  bool ExcludeOtherClasses = false;
  bool CarColors = false;
  bool HighlightTeamCars = false;
  bool DynamicHighlight = false;
  bool AutoSize = false;
};

class LapChartWindow : public ToolWindow, public RefreshPeer, public ReportOptionsPort {
  Q_OBJECT
 public:
  explicit LapChartWindow(WindowContext& context);
  ~LapChartWindow() override;

  bool Visible() const override { return isVisible(); }
  void Refresh() override;
  // A display pass's changes: the laps the named cars ran lately and their corrected laps are
  // written again, the others kept; changes that name no car write every lap.
  void Refresh(const ModelChanges& changes);

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;
  void FinishRefresh() override;
  // The "Refresh" item: the lap position lists placed again by the cars' session times, then the
  // grid emptied and built anew.
  void RefreshCommand();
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
  // The option items its table names that the menu has no check item for (none when it binds whole).
  const QStringList& UnboundOptions() const { return unbound_; }
  QLabel* DetailLabel(const QString& name) const;

  // fromMenu: a menu item's rebuild, the grid emptied first. Laps before firstLap and not in laps
  // keep their columns while their lists are unchanged; trusted: without reading their lists
  // again (a pass that named its cars, LapChartEngine::StartBuild).
  // cars: the cars the pass named (trusted only).
  void Rebuild(bool fromMenu, int32_t firstLap = 0, const std::vector<int32_t>& laps = {}, bool trusted = false,
               const std::vector<int32_t>& cars = {});
  void SelectCell(int col, int row);
  // "Highlight MouseOver Car": the car under the pointer becomes the highlighted one.
  void HoverCell(int col, int row);
  void ToggleAllClasses();
  // A build too long for one display pass runs in slices between passes, its progress in the
  // caption; BuildSlice runs the next one (the timer's work).
  bool Building() const { return engine_.Building(); }
  void BuildSlice();
  // How long one slice writes (at least one column per slice).
  void SetSliceTime(std::chrono::nanoseconds time) { sliceTime_ = time; }

 protected:
  // Closing the window stops a build under way; it goes on when the window shows again.
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildMenu();
  void ShowBuilt();
  void SyncChecks();

  WindowContext& context_;
  LapChartEngine engine_;
  StringGrid* grid_ = nullptr;
  QMenu menu_;
  QMenu* classesMenu_ = nullptr;
  QAction* allClasses_ = nullptr;
  std::map<QString, QAction*> items_;
  LapChartOptions options_;
  CheckItemBinder<LapChartOptions> binder_;
  QStringList unbound_;
  std::map<QString, QLabel*> labels_;
  QTimer buildTimer_;
  std::chrono::nanoseconds sliceTime_ = std::chrono::milliseconds(4);
  // What was asked while a build ran: done when it ends, so no lap is lost.
  bool pending_ = false;
  int32_t pendingFirstLap_ = 0;
  bool pendingTrusted_ = false;
  std::vector<int32_t> pendingLaps_;
  std::vector<int32_t> pendingCars_;
};
