#pragma once

// The settings dialog's "Pit Stops" page: the fuel economy list with its default economies, the
// pre-race calculator, and the pit stop settings that steer the pit windows and the post-pit car.
// Made by the dialog through SetupPageMakers() ("tabPitStops").

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <map>

#include "pits/core/FuelEconomyList.h"
#include "widgets/SetupPage.h"

class MirrorBinder;
class NumericField;
class StringGrid;

class PitStopsPage : public SetupPage {
  Q_OBJECT
 public:
  PitStopsPage(SetupFrame& frame, QWidget* parent = nullptr);
  ~PitStopsPage() override;

  void Refresh() override;
  void PageShown() override;

  // tabPitStopsShow: the page from the session, the globals and the list, then the validations.
  void tabPitStopsShow();
  void SaveFuelEconomy();
  void ResetFuelEconomy();
  void ExportFuelEconomy();
  void ImportFuelEconomy();
  void calculatePitWindows();
  // Leaving an economy edit.
  void validateField(QLineEdit* edit);
  void validateAllFields();
  void SetPitTime();
  void setMinimumPitStopTime();
  void ThresholdLeft(QLineEdit* edit);
  void SetThresholdColor(bool alert);
  void OverrideLapTime();
  void setCarColor(int col, int row);

  QLineEdit* Edit(const QString& name) const;
  QLabel* Label(const QString& name) const;
  QCheckBox* Box(const QString& name) const;
  StringGrid& Grid() { return *grid_; }
  const FuelPageEdits& Edits() const { return edits_; }

 private:
  QLineEdit* AddEdit(const QString& name, bool numeric);
  void ReadEdits();
  void WriteEdits();
  QWidget* PitWindows() const;

  FuelPageEdits edits_;
  StringGrid* grid_ = nullptr;
  QMenu gridMenu_;
  MirrorBinder* mirrors_ = nullptr;
  std::map<QString, QLineEdit*> edits_by_name_;
  std::map<QString, QLabel*> labels_;
  std::map<QString, QCheckBox*> boxes_;
  bool filling_ = false;
};
