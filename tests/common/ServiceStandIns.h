#pragma once

// Stand-ins for the services makers provide through the window registry: each call goes to the
// function a test sets, and a call without one does nothing (false, null). A test asks for the
// stand-in of its registry (made and provided on first use) and sets what it watches.

#include <functional>
#include <memory>

#include "widgets/WindowRegistry.h"

namespace testsupport {

struct TimeCardStandIns : TimeCardService {
  std::function<ToolWindow*(const QString& cars)> Open;
  std::function<bool(const QString& cars)> AddCars;
  std::function<void()> BuildTable;
  ToolWindow* OpenTimeCard(const QString& cars) override { return Open ? Open(cars) : nullptr; }
  bool AddCarsToTimeCard(const QString& cars) override { return AddCars && AddCars(cars); }
  void BuildTimeCardTable() override {
    if (BuildTable) BuildTable();
  }
};

struct AnalysisMapStandIns : AnalysisMapService {
  std::function<AnalysisMap(const QString& name)> Create;
  AnalysisMap CreateAnalysisMap(const QString& name) override { return Create ? Create(name) : AnalysisMap{}; }
};

struct NumberedWindowStandIns : NumberedWindowService {
  std::function<void(ToolWindow* window)> Destroy;
  std::function<void(ToolWindow& clock)> MoveLinked;
  void DestroyNumbered(ToolWindow* window) override {
    if (Destroy) Destroy(window);
  }
  void MoveLinkedWindows(ToolWindow& clock) override {
    if (MoveLinked) MoveLinked(clock);
  }
};

struct OptimalReferenceStandIns : OptimalReferenceService {
  std::function<void(bool vsP1)> Chosen;
  void VsP1OptimalChosen(bool vsP1) override {
    if (Chosen) Chosen(vsP1);
  }
};

// The registry's stand-in for the service, replacing what a maker provided.
template <typename Service, typename StandIns>
StandIns& StandInOf(WindowRegistry& windows) {
  if (auto* standIns = dynamic_cast<StandIns*>(windows.Find<Service>())) return *standIns;
  return windows.ProvideKept<Service>(std::make_unique<StandIns>());
}
inline TimeCardStandIns& TimeCardsOf(WindowRegistry& windows) {
  return StandInOf<TimeCardService, TimeCardStandIns>(windows);
}
inline AnalysisMapStandIns& AnalysisMapsOf(WindowRegistry& windows) {
  return StandInOf<AnalysisMapService, AnalysisMapStandIns>(windows);
}
inline NumberedWindowStandIns& NumberedWindowsOf(WindowRegistry& windows) {
  return StandInOf<NumberedWindowService, NumberedWindowStandIns>(windows);
}
inline OptimalReferenceStandIns& OptimalReferenceOf(WindowRegistry& windows) {
  return StandInOf<OptimalReferenceService, OptimalReferenceStandIns>(windows);
}

}  // namespace testsupport
