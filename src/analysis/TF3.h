#pragma once

// The lap times window (F3): the lap times table in a string grid with its options, prompts,
// lap invalidation, hints, time cards, copy, CSV and print.

#include <QColor>
#include <QDateTime>
#include <functional>

#include "analysis/core/LapTimesCells.h"
#include "analysis/core/LapTimesTable.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/ReportOptionsPort.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class IniFile;
class PrintJob;
class QAction;
class QMenu;
class StringGrid;
struct ModelChanges;
struct WindowContext;

class TF3 : public ToolWindow, public RefreshPeer, public ReportOptionsPort {
  Q_OBJECT

 public:
  explicit TF3(WindowContext& context);

  // RefreshPeer
  bool Visible() const override { return isVisible(); }
  void Refresh() override { BuildLapTimesTable(); }
  // The display pass's refresh: only the columns of the cars the changes name are built again,
  // unless something of the whole session changed.
  void RefreshChanged(const ModelChanges& changes);
  void DropTables() override;
  void ClearData() override;
  bool ManualUpdate() const override;

  void FormShow() override { FormShowWith(true); }
  // clearGrid: every cell emptied first (the prompts, "My Class", Invalidate Lap).
  void FormShowWith(bool keepGrid);
  // reuse: keep the columns of cars not named since the last build.
  void BuildLapTimesTable(bool reuse = false);
  Q_INVOKABLE void RebuildClassMenu() override;
  // The Reports tab's options: its popup's items and the laps to average (a count, or a share of
  // the leader's laps when above 0).
  ToolWindow& OptionsWindow() override { return *this; }
  void RebuildOptionSubmenus() override { RebuildClassMenu(); }
  std::optional<double> OptionNumber(ReportNumber number) const override;
  void SetOptionNumber(ReportNumber number, double value) override;

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  // The prompts and commands.
  void LapsToAverage();
  void ExcludeSlowLaps();
  void ExcludeShortStint();
  void InvalidateLap();
  void OpenTimeCard();
  void ToggleItem(QAction* item);
  void SelectOnlyMyClass();
  void AllClasses();

  QAction* Item(const QString& name) const;
  // The options' items its table names that the popup lacks (empty when the table binds whole).
  const QStringList& UnboundOptionItems() const { return unbound_; }
  LapTimesOptions& Options() { return options_; }
  int AverageLaps() const { return options_.AverageLaps; }
  double AverageFraction() const { return options_.AverageFraction; }
  void SetAverageLaps(int laps) { options_.AverageLaps = laps; }
  void SetAverageFraction(double fraction) { options_.AverageFraction = fraction; }
  const LapTimesLayout& Layout() const { return layout_; }
  LapTimesTable& Table() { return table_; }
  QString Hint(int col, int row) const;

  StringGrid* sgdResults = nullptr;
  QMenu* ppmMenu = nullptr;
  QMenu* mnuClasses = nullptr;
  QMenu* mnuSelectSection = nullptr;
  int MouseCol = -1;
  int MouseRow = -1;
  TColor TowLapColor = 0x808080;
  std::function<QDateTime()> Now;

 private:
  QAction* Add(QMenu* menu, const char* name, const char* caption, const char* shortcut, std::function<void()> handler);
  QAction* AddCheck(const char* name, const char* caption, const char* shortcut, bool checked);
  QString ClassMenusFile() const;
  void SaveClassItems();
  void RebuildSectionMenu();
  // "Auto Size" while floating: columns to their texts, the window to the table.
  void AutoSize();

  WindowContext& context_;
  LapTimesTable table_;
  LapTimesOptions options_;
  CheckItemBinder<LapTimesOptions> binder_;
  QStringList unbound_;
  LapTimesLayout layout_;
  QString sectionName_;
  bool building_ = false;
};
