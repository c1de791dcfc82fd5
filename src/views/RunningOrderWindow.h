#pragma once

// The running order window: the live order beside a frozen one in a string grid drawn by the
// engine's cell styles, its popup of about fifty items, prompts and settings. Any number of
// instances; the shell's is "frmRunningOrder".

#include <QFont>
#include <QHash>
#include <QMenu>
#include <QTimer>
#include <map>
#include <memory>

#include "views/core/RunningOrderEngine.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/StringGrid.h"
#include "widgets/ReportOptionsPort.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class ClassMenus;
struct WindowContext;

class RunningOrderWindow : public ToolWindow, public RunningOrderPeer, public ReportOptionsPort {
  Q_OBJECT
 public:
  explicit RunningOrderWindow(WindowContext& context, const QString& formName = QStringLiteral("frmRunningOrder"));
  ~RunningOrderWindow() override;

  // The shell's calls.
  bool Visible() const override { return isVisible(); }
  bool AutoFreezeOnFcy() const override;
  bool OpenOnCaution() const override;
  // The engine's interval: the timer itself starts when the window is next drawn.
  bool TimerDriven() const override { return engine_->TimerInterval > 0; }
  void Show() override;
  void FreezeField() override;
  void RefreshRunningOrder() override;
  // At a crossing of the pit-in or blend line (car: index into DisplayCompetitors): the car moves
  // in the working order; drawn in the next display pass.
  void PitInFreeze(int32_t car);
  void BlendedFreeze(int32_t car);
  // The drain's follow-up of a lap record (car -1) or a crossing: the program's running order
  // freezes at the pit-in and blend lines, and an order that is due (shown and event driven, or
  // the program's under a yellow) is rebuilt now, as every crossing changes it, and drawn in the
  // next display pass.
  void Crossed(int32_t car);
  // The line-crossing chart's freeze at one crossing (time: session ms x time scale).
  void FreezeAtCrossing(const TLineCrossings& crossing, int32_t lapIndex, int32_t lineIndex, int64_t time);

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;
  // The Reports tab's options: its popup's items.
  ToolWindow& OptionsWindow() override { return *this; }
  void RebuildClassMenu() override;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  RunningOrderEngine& Engine() { return *engine_; }
  StringGrid& Grid() { return *grid_; }
  QMenu& Menu() { return menu_; }
  QAction* Item(const QString& name) const;
  // The option items its table names that the menu has no check item for (none when it binds whole).
  const QStringList& UnboundOptions() const { return unbound_; }

  // The menu commands (also reached by tests).
  void ToggleItem(QAction* item);
  void SetLeader();
  void SetGapPrecision();
  void SetHighlightGap();
  void SetRefreshRate();
  void SetPassAroundColor();
  void SaveLayout();
  void DocktoMain(QAction* item);
  void CellDoubleClicked(int col, int row);
  void CellReleased(int col, int row);

 private:
  void BuildMenu();
  void SyncChecks();
  void ReadChecks();
  void ShowDependentItems();
  void FillIfDue();
  void AfterEngine();
  void Refill();
  void TimerTick();
  bool IsProgramOrder() const;
  // Rebuilds the order now and leaves the drawing to the next display pass.
  void RebuildForPass();
  void RebuildHidden();
  // Whether a crossing rebuilds the order: shown and following events, or the program's order
  // under a yellow; and that rebuild, made once per display pass.
  bool RebuildWanted() const;
  void RebuildIfDue();

  WindowContext& context_;
  StringGrid* grid_ = nullptr;
  std::unique_ptr<RunningOrderEngine> engine_;
  QMenu menu_;
  QMenu* classesMenu_ = nullptr;
  QMenu* lspMenu_ = nullptr;
  QMenu* highlightMenu_ = nullptr;
  ClassMenus* classMenus_ = nullptr;
  std::map<QString, QAction*> items_;
  // The menu's check marks; the engine takes them at each sync, the classes beside them.
  RunningOrderChecks options_;
  CheckItemBinder<RunningOrderChecks> binder_;
  QStringList unbound_;
  QTimer timer_;
  // The texts' widths in widthFont_, the grid's font when they were measured.
  QFont widthFont_;
  QHash<QString, int> widths_;
  int appliedContentWidth_ = -1;
  bool drawDue_ = false;     // the engine changed since the window was last drawn
  bool rebuildDue_ = false;  // a car crossed since the last rebuild
  int selCol_ = -1;
  int selRow_ = -1;
};
