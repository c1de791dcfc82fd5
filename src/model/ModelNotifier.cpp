#include "model/ModelNotifier.h"

#include "model/Globals.h"

ModelChanges TakeModelChanges(ModelChanges::Source from, uint32_t leave) {
  ModelChanges changes;
  changes.From = from;
  const struct {
    bool& flag;
    uint32_t bit;
  } flags[] = {{SplitsChanged, ModelChange::Splits},
               {LapChartsChanged, ModelChange::LapCharts},
               {BestLapsChanged, ModelChange::BestLaps},
               {TeamCarNewLap, ModelChange::TeamCarNewLap},
               {ClassesChanged, ModelChange::Classes}};
  for (const auto& [flag, bit] : flags) {
    if (!flag || (leave & bit)) continue;
    changes.Flags |= bit;
    flag = false;
  }
  return changes;
}
