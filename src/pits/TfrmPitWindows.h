#pragma once

// The pit windows window: the pit stop table on the left, the chart of every car's stints and fuel
// windows beside it row for row, their option menu and the 500 ms refresh.

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <map>
#include <memory>

#include "pits/core/PitTable.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/StringGrid.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class ClassMenus;

// The pit windows' own menu options: each member holds its check item's mark once bound.
struct PitWindowsMenuOptions {
  // The chart.
  bool DrawAllPitStops = false;
  bool DrawTireType = false;
  bool DrawDriver = false;
  bool DrawPitLap = false;
  bool IncludeStintLength = false;
  bool UseIndividualMaxLaps = false;
  bool ZoomIn = false;
  // The table.
  bool ShowAllCars = false;
  bool ExcludeOtherClasses = false;
  bool FullName = false;
  bool ShadeRows = false;
  bool CarColorRows = false;
};

class TfrmPitWindows : public ToolWindow, public PitWindowsPeer {
  Q_OBJECT
 public:
  explicit TfrmPitWindows(WindowContext& context);
  ~TfrmPitWindows() override;

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;
  void RebuildClassMenu() override;
  bool SaveCsvTo(const QString& fileName) override;
  // The table under its title on the first page, the chart scaled to the page's width on the next.
  bool PrintTo(PrintJob& job) override;

  // The main window's display pass: a pass only while the window's own timer is switched off.
  void RefreshPitStops() override;
  // One pass over the table and the chart.
  void UpdatePitStops();
  // The timer's tick: a pass while the window is showing.
  void UpdateDisplay();

  StringGrid& Grid() { return *grid_; }
  PitTableEngine& Engine() { return *engine_; }
  const QImage& Chart() const { return chart_; }
  QMenu& Menu() { return menu_; }
  QAction* Item(const QString& name) const;
  const PitWindowsMenuOptions& MenuOptions() const { return options_; }
  // The names of the option table that no check item of the menu answers (a misspelt one).
  const QStringList& UnboundOptions() const { return unboundOptions_; }
  QTimer& Timer() { return timer_; }

  // Commands of the menu and the grid.
  void toggleMenuItem();
  void SetFont();
  void DeletePitStop();
  void DeleteLastPitStops();
  void SetMinimumPitStopTime(bool ask = true);
  void RecalculatePitWindows();
  void SetFuelEconomy();
  void setActiveCellFuelInCar(int col, int row, Qt::MouseButton button);
  void FormResize();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenu();
  void SyncOptions();
  void DrawChart();
  // The live car of a table row by its "Nr" cell; null when none (never created).
  TCompetitorInfo* RowCar(int row) const;

  WindowContext& context_;
  StringGrid* grid_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QLabel* image_ = nullptr;
  QImage chart_;
  std::unique_ptr<PitTableEngine> engine_;
  QMenu menu_;
  QMenu* classesMenu_ = nullptr;
  ClassMenus* classMenus_ = nullptr;
  std::map<QString, QAction*> items_;
  PitWindowsMenuOptions options_;
  CheckItemBinder<PitWindowsMenuOptions> binder_;
  QStringList unboundOptions_;
  QTimer timer_;
  int activeCol_ = -1;
  int activeRow_ = -1;
};
