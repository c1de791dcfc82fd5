#pragma once

// What the settings dialog's Reports tabs read and write of a report window: the option items and
// submenus of its own popup menu (by object name), its numbers and the commands that rebuild it.
// A report window implements it; a tab finds it through the registry (the window of a class, the
// time cards), never by the window's controls or its meta-object.

#include <QObject>
#include <memory>
#include <optional>

class QAction;
class QEvent;
class QMenu;
class QString;
class ToolWindow;

// The numbers a report keeps.
enum class ReportNumber {
  LapsToAverage,          // lap times: the laps of an average
  LapsToAverageFraction,  // lap times: the share of the laps instead (0: the count holds)
  LapsToCompareA,         // driver performance: a count of laps, or a share below 1
  LapsToCompareB,
  MaxTime,  // drive times: milliseconds x the session's time scale
  MinTime,
  DriveTimeWindow,
  DriveTimeMax,
};

// What a tab asks a report to do after it changed an option.
enum class ReportCommand {
  Rebuild,          // the window's refresh (FormShow)
  ToggleOptions,    // its option handler, as after a click on an option item (drive times)
  ResetColumns,     // a time card: its columns from its items
  UpdateMenuItem,   // a time card: its live update and speed items applied
  RefreshPitStops,  // the pit stop report fills its table again
};

// Tells its listener that an option item changed (the window's own menus included) or that the
// window was shown or hidden.
class ReportOptionsNotice : public QObject {
  Q_OBJECT

 public:
  explicit ReportOptionsNotice(ToolWindow& window);
  // Starts or renews listening to the window's items (submenus are rebuilt with new ones).
  void Watch();

 signals:
  void Changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ToolWindow& window_;
};

class ReportOptionsPort {
 public:
  virtual ~ReportOptionsPort();
  // The window itself: shown, hidden, brought to the front.
  virtual ToolWindow& OptionsWindow() = 0;
  // An item of its own menus by object name; null when it has none.
  virtual QAction* OptionItem(const QString& name);
  // A submenu by its object name or its item's ("mnuClasses", "mnuRatings", "mnuSelectSection").
  virtual QMenu* OptionSubmenu(const QString& name);
  // Rebuilds its submenus as its popup does.
  virtual void RebuildOptionSubmenus() {}
  // nullopt: the report keeps no such number.
  virtual std::optional<double> OptionNumber(ReportNumber /*number*/) const { return std::nullopt; }
  virtual void SetOptionNumber(ReportNumber /*number*/, double /*value*/) {}
  // Rebuild runs the window's refresh; a command the report has not does nothing.
  virtual void RunOptionCommand(ReportCommand command);
  // Made on first use.
  ReportOptionsNotice& OptionsNotice();

 private:
  std::unique_ptr<ReportOptionsNotice> notice_;
};
