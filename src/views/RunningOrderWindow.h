#pragma once

// The running order window: the live order beside a frozen one in a string grid drawn by the
// engine's cell styles, its popup of about fifty items, prompts and settings. Any number of
// instances; the shell's is "frmRunningOrder".

#include <QMenu>
#include <QTimer>
#include <map>
#include <memory>

#include "views/core/RunningOrderEngine.h"
#include "widgets/StringGrid.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class ClassMenus;
struct WindowContext;

class RunningOrderWindow : public ToolWindow, public RunningOrderPeer {
  Q_OBJECT
 public:
  explicit RunningOrderWindow(WindowContext& context, const QString& formName = QStringLiteral("frmRunningOrder"));
  ~RunningOrderWindow() override;

  // The shell's calls.
  bool Visible() const override { return isVisible(); }
  bool AutoFreezeOnFcy() const override;
  bool OpenOnCaution() const override;
  bool TimerDriven() const override { return timer_.interval() > 0; }
  void Show() override;
  void FreezeField() override;
  void PitInFreeze(int32_t car) override;
  void BlendedFreeze(int32_t car) override;
  void RefreshRunningOrder() override;
  // The line-crossing chart's freeze at one crossing (time: session ms x time scale).
  void FreezeAtCrossing(const TLineCrossings& crossing, int32_t lapIndex, int32_t lineIndex, int64_t time);

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;
  void RebuildClassMenu() override;
  bool SaveCsvTo(const QString& fileName) override;
  bool PrintTo(PrintJob& job) override;

  RunningOrderEngine& Engine() { return *engine_; }
  StringGrid& Grid() { return *grid_; }
  QMenu& Menu() { return menu_; }
  QAction* Item(const QString& name) const;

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
  void AfterEngine();
  void Refill();
  void TimerTick();

  WindowContext& context_;
  StringGrid* grid_ = nullptr;
  std::unique_ptr<RunningOrderEngine> engine_;
  QMenu menu_;
  QMenu* classesMenu_ = nullptr;
  QMenu* lspMenu_ = nullptr;
  QMenu* highlightMenu_ = nullptr;
  ClassMenus* classMenus_ = nullptr;
  std::map<QString, QAction*> items_;
  QTimer timer_;
  int appliedContentWidth_ = -1;
  int selCol_ = -1;
  int selRow_ = -1;
};
