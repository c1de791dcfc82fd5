/*
 * Gathers the current session's change flags into one value, clearing each one taken so it is
 * reported once.
 */
#include "model/ModelNotifier.h"

#include "model/Session.h"

ModelChanges TakeModelChanges(ModelChanges::Source from, uint32_t leave) {
  ModelChanges changes;
  changes.From = from;
  const struct {
    // A reference, so clearing it below resets the session's own flag.
    bool& flag;
    uint32_t bit;
  } flags[] = {{CurrentSession().SplitsChanged, ModelChange::Splits},
               {CurrentSession().LapChartsChanged, ModelChange::LapCharts},
               {CurrentSession().BestLapsChanged, ModelChange::BestLaps},
               {CurrentSession().TeamCarNewLap, ModelChange::TeamCarNewLap},
               {CurrentSession().ClassesChanged, ModelChange::Classes}};
  for (const auto& [flag, bit] : flags) {
    // A flag held back by `leave` stays set for a later call.
    if (!flag || (leave & bit)) continue;
    changes.Flags |= bit;
    flag = false;
  }
  return changes;
}
