#pragma once

// A clock window: one big text (a clock, a countdown, a lap count or a line of session data) on a
// small stay-on-top window that the officials colour, strip of its borders and keep with a display
// template. The display types are computed by views/core/ClockTypes; this is the frame around them:
// the 100 ms tick with its font fit, the settings section "Clock_<n>" (and the default "Clock"),
// the popup menu with its setters and prompts, borders and the link to the track map.

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <map>

#include "views/core/ClockTypes.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/ToolWindow.h"

class IniFile;
struct WindowContext;

// The check items of the clock's menu that it reads (the type and label items aside).
struct ClockOptions {
  bool HideBorders = false;
  bool LinktoTrackMap = false;
};

class ClockWindow : public ToolWindow {
  Q_OBJECT
 public:
  ClockWindow(WindowContext& context, int32_t number);
  ~ClockWindow() override;

  // Its number in the clock list (the shell's Tag property when set) and its section "Clock_<n>".
  int32_t Tag() const;
  QString Section() const;

  // The shell loads and saves clocks through a copy of their section under the form name; a clock
  // reloads its own section, or the default clock "Clock" when it has none.
  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void LoadClock(IniFile& ini, const QString& section);
  void SaveClock(IniFile& ini, const QString& section);
  // SaveClock into the program settings file (every setter ends with it).
  void SaveToSettingsFile();
  void SetDefaultClock();
  bool SaveCsvTo(const QString& fileName) override;

  // One display tick (the timer calls it every 100 ms); also what a shown view runs first.
  void Tick();
  void FormShow() override { Tick(); }
  void SetTimeSource(TimeOfDaySource source) { now_ = std::move(source); }
  ClockState& State() { return state_; }
  const ClockState& State() const { return state_; }
  QLabel& Label() { return *label_; }
  QMenu& Menu() { return menu_; }
  QAction* Item(const QString& name) const;
  // The option items its table names that the menu has no check item for (none when it binds whole).
  const QStringList& UnboundOptions() const { return unbound_; }
  QTimer& Timer() { return timer_; }
  int Alpha() const { return alpha_; }
  void SetAlpha(int alpha);
  bool BordersHidden() const;
  // The offset of the map image from the clock's client origin (screen pixels).
  QPoint Relative() const { return relative_; }

  // The menu's commands (also reached by tests).
  void ChooseType(ClockType type, bool fromMenu = true);
  void SetTitle();
  void SetClockFont();
  void SetColor();
  void SetTransparency();
  void SetNumberOfStages();
  void SetFollowCar();
  void SetDuration();
  void SetCountdownToClock();
  void SetCountDownFromClock();
  void SetPenaltyClock();
  void SetGuaranteedGreenTime();
  void ToggleHideBorders();
  void UnDockClock();
  void LinkToTrackMap();
  // Re-places a linked clock at its offset from the track map's image.
  void MoveLinked();
  void ShiftRelease();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu();
  void ShowState();
  void FitFont();
  void FitOverflow();
  void KeepOnDesktopEdges();
  void ApplyBorders();
  void FixBackgroundContrast();
  void SyncTypeItems();
  QWidget* MapImage() const;
  bool CountdownKind() const;
  QString ProgramSettingsFile() const;
  // Opens the program settings file, writes into it and saves it; false (lastError_) on a failure.
  bool WriteSettingsFile(const std::function<void(IniFile&)>& write);

  WindowContext& context_;
  int32_t number_;
  QLabel* label_ = nullptr;
  QMenu menu_;
  QActionGroup* types_ = nullptr;
  std::map<QString, QAction*> items_;
  ClockOptions options_;
  CheckItemBinder<ClockOptions> binder_;
  QStringList unbound_;
  std::map<ClockType, QAction*> typeItems_;
  QTimer timer_;
  ClockState state_;
  TimeOfDaySource now_ = [this] { return DisplayedTimeOfDay(WindowSession()); };
  int alpha_ = 255;
  int fittedHeight_ = 0;
  QPoint relative_;
  QString lastError_;
};
