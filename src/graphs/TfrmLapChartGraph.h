#pragma once

// The lap chart graph ("Graph"): the position of chosen cars lap by lap as lines, position 1 at
// the top. The series and their rows live in chart::LapChartGraph; this window shows the chart,
// offers its popup menu and asks its questions through WindowUi.

#include <QMenu>
#include <map>

#include "graphs/chart/LapChartGraph.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class ChartWidget;
class ClassMenus;
struct WindowContext;

// The check items of its menu that the window reads.
struct LapChartGraphOptions {
  bool ExcludeOtherClasses = false;
};

class TfrmLapChartGraph : public ToolWindow, public RefreshPeer {
  Q_OBJECT

 public:
  explicit TfrmLapChartGraph(WindowContext& context);
  ~TfrmLapChartGraph() override;

  chart::LapChartGraph Graph;

  // RefreshPeer
  bool Visible() const override { return isVisible(); }
  void Refresh() override { RefreshChart(); }

  void AddToLapChart(const QString& regNr);
  void AddCar();
  void AddAllCars();
  void ClearAllCars();
  void RefreshChart();
  void CopyToClipboard();
  void CopyImageToClipboard();
  void EditChart();
  void Print();

  QMenu& Menu() { return ppmMenu_; }
  QMenu& ClassesMenu() { return *classesMenu_; }
  QAction* Item(const QString& name) const;
  ChartWidget* Chart() const { return chart_; }
  const LapChartGraphOptions& Options() const { return options_; }
  // The option table's names that the menu has no check item for (empty: it binds whole).
  const QStringList& UnboundOptions() const { return unbound_; }

  // ToolWindow
  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;
  void RebuildClassMenu() override;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void BuildMenu();
  QAction* AddItem(const QString& caption, const QString& name, const QString& shortcut = {});

  WindowContext& context_;
  ChartWidget* chart_ = nullptr;
  QMenu ppmMenu_;
  QMenu* classesMenu_ = nullptr;
  ClassMenus* classMenus_ = nullptr;
  std::map<QString, QAction*> items_;
  LapChartGraphOptions options_;
  CheckItemBinder<LapChartGraphOptions> binder_;
  QStringList unbound_;
};
