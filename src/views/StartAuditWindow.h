#pragma once

// The start and restart audit: one grid per lane, the expected car beside the one that actually
// crossed at that place, out-of-place cars in red.

#include <QMenu>
#include <QPushButton>
#include <map>
#include <memory>
#include <vector>

#include "views/core/StartAuditEngine.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

class QHBoxLayout;
class StringGrid;

class StartAuditWindow : public ToolWindow, public RefreshPeer {
  Q_OBJECT
 public:
  explicit StartAuditWindow(WindowContext& context);
  ~StartAuditWindow() override;

  bool Visible() const override { return isVisible(); }
  // After each timing event: the actual lanes again.
  void Refresh() override;

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;
  bool SaveCsvTo(const QString& fileName) override;

  StartAuditEngine& Engine() { return engine_; }
  int LaneGridCount() const { return static_cast<int>(grids_.size()); }
  StringGrid& LaneGrid(int lane) { return *grids_.at(static_cast<size_t>(lane)); }
  QMenu& Menu() { return menu_; }
  QPushButton* Button(const QString& name) const;

  void RestartOrder(const TRunningOrderArray& order);
  void UseRunningOrder();
  void UseFreezeOrder();
  void SetLanes();
  void SetFont();

 private:
  void MakeLaneGrids();

  WindowContext& context_;
  StartAuditEngine engine_;
  QMenu menu_;
  QWidget* lanesArea_ = nullptr;
  QHBoxLayout* lanesLayout_ = nullptr;
  std::vector<StringGrid*> grids_;
  std::map<QString, QPushButton*> buttons_;
};
