#pragma once

// A graph window ("Graphing Analysis"): one chart of one analysis for a chosen set of cars. The
// chart, the menu states and every calculation live in chart::GraphAnalysis; this class shows them,
// builds the popup menu from the menu table, and answers the questions through WindowUi.

#include <QPointer>
#include <QTimer>

#include "graphs/chart/GraphAnalysis.h"
#include "widgets/SetupPorts.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class ChartWidget;
class QMenu;
struct WindowContext;

class TfrmGraphAnalysis : public ToolWindow, public GraphPeer, public SetupGraphPort, private chart::ChartUi {
  Q_OBJECT

 public:
  // slot: its index in the registry's Graphs (its Tag); name: its form name and settings section.
  TfrmGraphAnalysis(WindowContext& context, int32_t slot, const QString& name);
  ~TfrmGraphAnalysis() override;

  chart::GraphAnalysis Graph;
  int32_t Slot() const { return slot_; }

  // GraphPeer
  bool Visible() const override { return isVisible(); }
  bool CurrentLapCompared() const override { return Graph.Menu.Options().CompareCurrentLap; }
  void RefreshChart() override { RefreshChart(chart::sender::None); }
  void ClearAllCars() override;
  void AddCarToGraph(const QString& car) override;

  void RefreshChart(const QString& sender);
  // A click on a menu item by name, as the popup menu delivers it.
  void ClickItem(const QString& name);
  // The popup menu as the user would see it now (built from the menu table).
  QMenu* PopupMenu();
  ChartWidget* Chart() const { return chart_; }
  QTimer& UpdateTimer() { return tmrUpdate_; }

  // SetupGraphPort: the settings dialog's Graphing page acts on this window's menu.
  const GraphOptions& GraphMarks() const override { return Graph.Menu.Options(); }
  bool GraphItemVisible(const QString& item) const override;
  void GraphClick(const QString& item) override;
  int GraphNumber(const QString& name) const override;
  void SetGraphNumber(const QString& name, int value) override;
  QStringList SectionItems() const override;
  bool SectionChecked(const QString& caption) const override;
  void ShowGraphWindow() override;

  // ToolWindow
  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  void FormShow() override;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // chart::ChartUi
  QString InputBox(const QString& caption, const QString& prompt, const QString& defaultValue) override;
  void ShowMessage(const QString& text) override;

  void BuildMenu(QMenu* menu, const QString& parent);
  void WindowCommand(const QString& name);
  void ApplyWindowStyle();
  void Repaint();

  WindowContext& context_;
  int32_t slot_;
  ChartWidget* chart_ = nullptr;
  QMenu* menu_ = nullptr;
  QTimer tmrUpdate_;
};

// The form name of a new graph window: "frmGraphAnalysis" when no window has it, else with "_" and
// the lowest number from 1 that no window uses.
QString NextGraphWindowName(const QStringList& namesInUse);
