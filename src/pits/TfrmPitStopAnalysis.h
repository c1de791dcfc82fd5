#pragma once

// The pit stop analysis window: the analysis table in a data grid, with its option menu, sorting by
// title click, printing, CSV, clipboard, fonts and column layouts. The rows come from
// PitStopAnalysis; every cell's look from FormatCell.

#include <QDateTime>
#include <QFont>
#include <QMenu>
#include <map>

#include "pits/core/PitStopAnalysis.h"
#include "pits/core/PitStopCells.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/ReportOptionsPort.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class ClassMenus;
class DataGrid;
class HideColumnPick;

// The pit stop analysis' own menu options: each member holds its check item's mark once bound.
struct PitStopAnalysisMenuOptions {
  bool TimeLostVsLeader = false;
  // The columns: all logical, physical, intermediate and custom sections, the laps around a stop,
  // the engine.
  bool ShowLogicalSections = false;
  bool ShowPhysicalSections = false;
  bool ShowIntermediateSections = false;
  bool ShowCustomSections = false;
  bool ShowPrePitLaptimes = false;
  bool ShowPostPitLaptimes = false;
  bool Engine = false;
  // The rows.
  bool ShowAll = false;
  bool AddPitStopAtChecker = false;
  bool ExcludeOtherClasses = false;
  bool ExcludeNonGreenStops = false;
  bool CustomFilter = false;
  bool CarColorRows = false;
};

class TfrmPitStopAnalysis : public ToolWindow, public RefreshPeer, public ReportOptionsPort {
  Q_OBJECT
 public:
  explicit TfrmPitStopAnalysis(WindowContext& context);
  ~TfrmPitStopAnalysis() override;

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  // Drops the table and builds it anew from the live cars.
  void FormShow() override;
  // A view name's part: "all" (Show All Cars) or a list of cars ("92,45").
  bool ShowPart(const QString& part) override;
  void RebuildClassMenu() override;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;
  bool Visible() const override { return isVisible(); }
  void Refresh() override { FormShow(); }

  // Refills the table in place (the settings dialog's export).
  void RefreshPitStops();
  // The Reports tab's options: its popup's items, its class menu, its refill before an export.
  ToolWindow& OptionsWindow() override { return *this; }
  void RebuildOptionSubmenus() override { RebuildClassMenu(); }
  void RunOptionCommand(ReportCommand command) override {
    if (command == ReportCommand::RefreshPitStops) RefreshPitStops();
    ReportOptionsPort::RunOptionCommand(command);
  }

  // The popup's commands.
  void SetBaseLaptime();
  void DeleteEmptyPitStops();
  void setCustomFilter();
  void ResetColumns(bool withSender = true);
  void SelectIndex(int column);
  void HideColumn();
  void setActiveCol(int column, Qt::MouseButton button);
  // The column Hide Column hides, -1 when none.
  int ActiveColumn() const;
  void updateMenuItem(QAction* sender = nullptr);
  void SaveCSV();
  void CopyToClipboard();
  void CopyImageToClipboard();
  void Print();
  void SetFont();
  void Savelayout();
  void LoadLayout();
  void OpenTimeCard();

  QAction* Item(const QString& name) const;
  const PitStopAnalysisMenuOptions& MenuOptions() const { return options_; }
  // The names of the option table that no check item of the menu answers (a misspelt one).
  const QStringList& UnboundOptions() const { return unboundOptions_; }
  PitStopAnalysis& Analysis() { return analysis_; }
  // What every cell of a pass shares (colours, pit times, digits, options).
  PitCellSettings CellSettings() const;
  // "SF2_PitStops.dbg" in the data folder.
  QString LayoutFile() const;

  DataGrid* dbgResults = nullptr;
  QMenu* ppmMenu = nullptr;
  QMenu* mnuClasses = nullptr;
  QFont DialogFont;
  std::function<QDateTime()> Now;

 private:
  QAction* Add(const char* name, const char* caption, const char* shortcut, std::function<void()> handler);
  HideColumnPick* columnPick_ = nullptr;
  QString carsOfPart_;
  QAction* AddCheck(const char* name, const char* caption, bool checked, std::function<void(QAction*)> handler);
  void ReadOptions();
  // Its section of the program settings file (none in a run without one).
  void SaveOwnSettings();
  void ApplyFont();
  void ApplyLayoutWidths();
  PitColumnOptions ColumnOptions() const;

  WindowContext& context_;
  PitStopAnalysisMenuOptions options_;
  CheckItemBinder<PitStopAnalysisMenuOptions> binder_;
  QStringList unboundOptions_;
  PitStopAnalysis analysis_;
  ClassMenus* classMenus_ = nullptr;
  std::map<QString, QAction*> items_;
  PitCellSettings cellSettings_;
};
