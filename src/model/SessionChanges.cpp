#include "model/SessionChanges.h"

#include "model/Session.h"

uint32_t ModelChanges::FieldsOf(int32_t car) const {
  for (const CarChange& change : CarFields)
    if (change.Car == car) return change.Fields;
  return 0;
}

void SessionChanges::CarChanged(int32_t car, uint32_t fields) {
  pending_.Flags |= fields;
  if (fields & ModelChange::LapCharts) ++laps_;
  if (car < 0) return;
  for (CarChange& change : pending_.CarFields)
    if (change.Car == car) {
      change.Fields |= fields;
      return;
    }
  pending_.CarFields.append({car, fields});
}

void SessionChanges::Crossed(int32_t car, int32_t line) {
  CarChanged(car, ModelChange::Crossing);
  if (car < 0) return;
  // A replay at full speed draws no pass until it ends: only the latest crossings are kept.
  if (pending_.Crossings.size() >= ModelChanges::kMaxCrossings) pending_.Crossings.removeFirst();
  pending_.Crossings.append({car, line});
}

void SessionChanges::CarReported(int32_t car) {
  if (!pending_.Cars.contains(car)) pending_.Cars.append(car);
}

ModelChanges SessionChanges::Take(ModelChanges::Source from) {
  ModelChanges taken = std::move(pending_);
  pending_ = {};
  taken.From = from;
  return taken;
}

SessionChanges& Changes() { return *CurrentSession().ChangeRecord; }
