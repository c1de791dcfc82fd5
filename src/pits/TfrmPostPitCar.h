#pragma once

// The post pit car window: the team car's post-pit marker (the program's pit stop time and range),
// a second marker for any car, and a fuel block that shows and corrects one car's tank, fuel used
// and economies. Stays on top; its control texts travel with the display templates.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <map>

#include "utils/Colours.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowPeers.h"

struct WindowContext;

class TfrmPostPitCar : public ToolWindow, public PostPitPeer {
  Q_OBJECT
 public:
  explicit TfrmPostPitCar(WindowContext& context);
  ~TfrmPostPitCar() override;

  void LoadSettings(IniFile& ini) override;
  void SaveSettings(IniFile& ini) override;
  using ToolWindow::LoadSettings;
  using ToolWindow::SaveSettings;
  void FormShow() override;

  QLineEdit* Edit(const QString& name) const;
  QComboBox& CarNumber() { return *cbxCarNumber_; }
  QLabel* Label(const QString& name) const;

  // Leaving one of the post-pit edits.
  void UpdateSettings(QLineEdit* edit);
  void cbxCarNumberDropDown();
  // The main window's status pass: the car box follows the team car unless the user is in it.
  void ShowTeamCarNumber(const QString& number) override;
  // PostPitPeer
  void ShowWindow() override {
    show();
    raise();
  }
  void SelectCar();
  // Leaving the capacity, used or available edit.
  void SetCustomFuelAvailable(QLineEdit* edit);
  // Leaving one of the six economy edits.
  void setCustomGreenEconomy(QLineEdit* edit);
  void btnApplyClick();
  // The marker shapes' popup: colour and size of the marker clicked last (1 or 2).
  void SetColor(int marker);
  void SetWidth();
  TColor SecondMarkerColor() const { return secondColor_; }
  TColor FirstMarkerColor() const { return firstColor_; }
  int MarkerSize() const { return markerSize_; }
  QMenu& ShapeMenu() { return shapeMenu_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* AddEdit(const QString& name, int row, int col);
  void ShowShapes();

  WindowContext& context_;
  std::map<QString, QLineEdit*> edits_;
  std::map<QString, QLabel*> labels_;
  QComboBox* cbxCarNumber_ = nullptr;
  QPushButton* btnApply_ = nullptr;
  QLabel* shpPPS_ = nullptr;
  QLabel* shpPPS2_ = nullptr;
  QMenu shapeMenu_;
  int activeShape_ = 1;
  TColor firstColor_ = clFuchsia;
  TColor secondColor_ = clAqua;
  int markerSize_ = 5;
};
