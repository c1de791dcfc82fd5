#pragma once

// The line-crossing chart: the order at every timing line of every lap, read from the crossing log
// after each drain while shown. The grid is a view over the chart engine, which makes each cell's
// text from LapDetails when it is painted.

#include <QAbstractTableModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <map>
#include <memory>

#include "views/core/LineChartEngine.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class RunningOrderWindow;
class StartAuditWindow;

// The chart (or its lap index) as a Qt model: texts come from the engine when asked.
class LineChartModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  LineChartModel(LineChartEngine& engine, bool index, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // A reset when the size changed, else one change over every cell.
  void Update();

 private:
  LineChartEngine& engine_;
  bool index_;
  int rows_ = 0;
  int cols_ = 0;
};

// The check items of the chart's menu that it reads.
struct LineChartOptions {
  bool UseClassColors = false;
  bool DynamicHighlight = false;
  bool LockTop = true;
};

class LineChartWindow : public ToolWindow, public RefreshPeer {
  Q_OBJECT
 public:
  explicit LineChartWindow(WindowContext& context);
  ~LineChartWindow() override;

  bool Visible() const override { return isVisible(); }
  void Refresh() override;
  void ClearData() override;

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  LineChartEngine& Engine() { return *engine_; }
  QTableView& Grid() { return *grid_; }
  QTableView& IndexGrid() { return *index_; }
  QMenu& Menu() { return menu_; }
  QAction* Item(const QString& name) const;
  // The option items its table names that the menu has no check item for (none when it binds whole).
  const QStringList& UnboundOptions() const { return unbound_; }
  QLabel* DetailLabel(const QString& name) const;
  QPushButton& PauseButton() { return *pause_; }

  // The commands (also reached by tests).
  void FullReload();
  void RefreshCrossingFlags();
  void SelectCell(int col, int row);
  void CellDoubleClicked(int col, int row, bool ctrl);
  void HighlightCarPrompt();
  void AddToLapTimeChart(int col, int row);
  void JumpToLap(int indexRow);
  void PageLeft();
  void PageRight();
  // The running order frozen at a line crossing (made on first use).
  RunningOrderWindow* FreezeOrderWindow() const { return freezeOrder_; }

 private:
  void BuildMenu();
  void AfterRead(int oldColCount);
  void ApplyColumnWidths();

  WindowContext& context_;
  std::unique_ptr<LineChartEngine> engine_;
  QTableView* grid_ = nullptr;
  QTableView* index_ = nullptr;
  LineChartModel* model_ = nullptr;
  LineChartModel* indexModel_ = nullptr;
  QPushButton* pause_ = nullptr;
  std::map<QString, QLabel*> labels_;
  QMenu menu_;
  std::map<QString, QAction*> items_;
  LineChartOptions options_;
  CheckItemBinder<LineChartOptions> binder_;
  QStringList unbound_;
  RunningOrderWindow* freezeOrder_ = nullptr;
  int widthsFor_ = -1;
};
