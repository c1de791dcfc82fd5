#pragma once

// What a report page reaches of its report window: its menu items and submenus by object name, a
// few numbers, and the commands that rebuild it. ToolWindowReportPort is the adapter over a landed
// window; tests use their own. A page whose window gives no port stays idle.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QAction;
class QMenu;

class ReportWindowPort : public QObject {
  Q_OBJECT

 public:
  ~ReportWindowPort() override = default;
  virtual QAction* Item(const QString& name) const = 0;
  // A submenu by its item's object name ("mnuClasses", "mnuRatings", "mnuSelectSection").
  virtual QMenu* Submenu(const QString& name) const = 0;
  // Rebuilds its submenus (the window's popup handler).
  virtual void UpdateSubmenus() {}
  virtual bool Visible() const = 0;
  virtual void ShowWindow() = 0;
  // "CountA", "CountB", "MaxTime", "MinTime", "DriveTimeWindow", "DriveTimeMax", "LapsToAverage",
  // "LapsToAverageFraction"; nullopt when the window has no such number.
  virtual std::optional<double> Number(const QString& /*name*/) const { return std::nullopt; }
  virtual void SetNumber(const QString& /*name*/, double /*value*/) {}
  // "ResetColumns", "UpdateMenuItem", "toggleMenuItem", "FormShow", "RefreshPitStops".
  virtual void Command(const QString& /*name*/) {}
  // Starts or renews listening to the window's items (submenus are rebuilt with new ones); their
  // changes, the window's own menus included, arrive as Changed.
  virtual void Watch() {}

 signals:
  void Changed();
};

// A landed window: items and submenus found among its children, numbers as its properties,
// commands as its invokable methods (a window without one does nothing).
class ToolWindowReportPort : public ReportWindowPort {
 public:
  explicit ToolWindowReportPort(QWidget* window) : window_(window) {}
  QWidget* Window() const { return window_; }
  QAction* Item(const QString& name) const override;
  QMenu* Submenu(const QString& name) const override;
  void UpdateSubmenus() override;
  bool Visible() const override { return window_ && window_->isVisible(); }
  void ShowWindow() override;
  std::optional<double> Number(const QString& name) const override;
  void SetNumber(const QString& name, double value) override;
  void Command(const QString& name) override;
  void Watch() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
};
