#pragma once

// A window library that lives outside src/ and touches no file of src/shell: it proves the road a
// window takes (registry, WindowUi, notifier, --export-view). "TfrmRoadCheck" counts the drains it
// heard and the cars they changed; numbered "Graph" windows are small copies of it.

#include <QSet>

#include "model/ModelNotifier.h"
#include "widgets/WindowRegistry.h"

class QLabel;
class WindowUi;

class TfrmRoadCheck : public ToolWindow {
  Q_OBJECT

 public:
  TfrmRoadCheck(WindowUi& ui, ModelNotifier& notifier, QWidget* owner, const QString& formName);

  int Drains = 0;      // drains heard
  int Passes = 0;      // display passes heard
  int Clears = 0;      // sessions cleared
  QSet<int32_t> Cars;  // every car a drain changed
  uint32_t Flags = 0;  // every change bit heard

  // "Reset Counts": asks first; true when reset.
  bool ResetCounts();
  QString Text() const;
  bool SaveCsvTo(const QString& fileName) override;
  void FormShow() override;

 private:
  void Changed(const ModelChanges& changes);

  WindowUi& ui_;
  QLabel* label_ = nullptr;
};

// A numbered graph window of the test library: a road check that is also a graph peer.
class TfrmRoadGraph : public TfrmRoadCheck, public GraphPeer {
 public:
  using TfrmRoadCheck::TfrmRoadCheck;
  bool Visible() const override { return isVisible(); }
  bool CurrentLapCompared() const override { return false; }
  void RefreshChart() override { FormShow(); }
  void ClearAllCars() override { Cars.clear(); }
};

void RegisterTestWindows();
