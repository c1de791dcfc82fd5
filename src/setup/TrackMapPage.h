#pragma once

// The Track map page: the main track map's file, colours, fonts, option items and numbers. Every
// command runs the map's own; without a map the page does nothing.

#include <map>

#include "widgets/SetupPage.h"

class ColourLabel;
class NumericField;
class QCheckBox;
class QLineEdit;
class QGroupBox;
class SetupMapPort;

class TrackMapPage : public SetupPage {
  Q_OBJECT

 public:
  TrackMapPage(SetupFrame& frame, std::function<SetupMapPort*()> map, QWidget* parent = nullptr);

  void Refresh() override;
  void Apply() override;

  // Copies every enabled option box into its map item; `clicked` redraws the track for the labels.
  void ApplyMapOptions(QCheckBox* clicked);
  void LeaveNumber(NumericField* edit);

  QLineEdit* edtTrackMap = nullptr;
  QGroupBox* grpColors = nullptr;
  std::map<QString, ColourLabel*> Labels;
  std::map<QString, QCheckBox*> Boxes;  // by box name
  std::map<QString, NumericField*> Edits;

 private:
  SetupMapPort* Map() const { return map_ ? map_() : nullptr; }
  void LabelCommand(const QString& label, const QString& command);

  std::function<SetupMapPort*()> map_;
};
