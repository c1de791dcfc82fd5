#pragma once

// The time line audit: monitors side by side, each a panel with a button per timing line, the line's
// name in large letters and a grid of that line's crossings, newest last. A double click on a
// crossing marks its car in every monitor and scrolls each to the same moment.

#include <QMenu>
#include <QString>
#include <vector>

#include "views/core/TimeLineAuditEngine.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/ToolWindow.h"

class DataGrid;
class QGroupBox;
class QLabel;
class QPushButton;
struct WindowContext;

// The check items of the window's menu that it reads.
struct TimeLineAuditOptions {
  bool TeamCarOnly = false;
  bool StayOnTop = true;
};

class TimeLineAuditWindow : public ToolWindow {
  Q_OBJECT
 public:
  explicit TimeLineAuditWindow(WindowContext& context);
  ~TimeLineAuditWindow() override;

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;
  // Every monitor's rows (the times as shown), one block per monitor.
  bool SaveCsvTo(const QString& fileName) override;
  // "<line>": the first monitor watches that line (the export of one line's audit).
  bool ShowPart(const QString& part) override;

  // The refresh after each drain: button rows brought up to date, new crossings copied.
  void UpdateTimeLineButtons();
  void AddMonitor();
  // The monitor last clicked; none: nothing.
  void DeleteMonitor();
  void SelectTimeLine(int monitor, const QString& line);
  // The label's prompt: another line (made when the track does not have it yet).
  void SetTimeLine(int monitor);
  void SelectCell(int monitor, int record);
  void ClearData();
  void CopyDataToClipboard();
  void CopyImagetoClipboard();
  void SaveLayout();
  void LoadLayout();
  void ToggleMenuItem();

  TimeLineAuditEngine& Engine() { return engine_; }
  int MonitorCount() const { return static_cast<int>(monitors_.size()); }
  QGroupBox& Panel(int monitor) const { return *monitors_.at(static_cast<size_t>(monitor)).panel; }
  QLabel& LineLabel(int monitor) const { return *monitors_.at(static_cast<size_t>(monitor)).label; }
  DataGrid& Grid(int monitor) const { return *monitors_.at(static_cast<size_t>(monitor)).grid; }
  const std::vector<QPushButton*>& Buttons(int monitor) const {
    return monitors_.at(static_cast<size_t>(monitor)).buttons;
  }
  QMenu& Menu() { return menu_; }
  QAction* Item(const QString& name) const;
  // The option items its table names that the menu has no check item for (none when it binds whole).
  const QStringList& UnboundOptions() const { return unbound_; }
  void SetLastClicked(int monitor) { lastClicked_ = monitor; }
  const QString& SelectedCar() const { return selectedCar_; }
  QString LayoutFile() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  struct MonitorWidgets {
    QGroupBox* panel = nullptr;
    QLabel* label = nullptr;
    DataGrid* grid = nullptr;
    // The grid's viewport, known without asking a grid that may be half torn down.
    QWidget* viewport = nullptr;
    std::vector<QPushButton*> buttons;
  };
  void MakeMonitorWidgets(int index, int left, int width);
  void SyncButtons(MonitorWidgets& monitor);
  void LayOut();
  void ShowRows(int monitor, bool follow, bool appendNew = false);
  void BindGrid(int monitor);
  void RefreshAll(const std::vector<int32_t>& grown);
  int MonitorOf(QObject* control) const;

  WindowContext& context_;
  TimeLineAuditEngine engine_;
  std::vector<MonitorWidgets> monitors_;
  QMenu menu_;
  TimeLineAuditOptions options_;
  CheckItemBinder<TimeLineAuditOptions> binder_;
  QStringList unbound_;
  int lastClicked_ = -1;
  QString selectedCar_;
  int64_t selectedTime_ = 0;
};
