#pragma once

// The GPS Map page: where GPS positions fall on the main track map (start/finish point, metres per
// degree, rotation). Ctrl with the arrows nudges the values while the map follows.

#include <map>

#include "setup/core/SetupRules.h"
#include "widgets/SetupPage.h"

class NumericField;
class SetupMapPort;

class GpsMapPage : public SetupPage {
  Q_OBJECT

 public:
  GpsMapPage(SetupFrame& frame, std::function<SetupMapPort*()> map, QWidget* parent = nullptr);

  void PageShown() override;
  void Refresh() override {}
  // Leaving an edit: every value in order; the first unreadable one ends the parse.
  void UpdateGPSSettings();
  // Ctrl(+Shift)+arrow in an edit; false when the key is not one of them.
  bool AdjustGPSSettings(NumericField* edit, int key, Qt::KeyboardModifiers modifiers);

  std::map<GpsEdit, NumericField*> Edits;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SetupMapPort* Map() const { return map_ ? map_() : nullptr; }
  GpsValues Values(SetupMapPort& port) const;
  void Store(SetupMapPort& port, const GpsValues& values) const;
  void Show(GpsEdit edit, const GpsValues& values);

  std::function<SetupMapPort*()> map_;
};
