/*
 * Gathers what changed in a session until Take hands the record over and starts an empty one.
 * Field flags are merged per car, while crossings and events stay in order and lose their oldest
 * entry at a limit. Side tables indexed by car keep a car from being listed twice without
 * searching the lists.
 */
#include "model/SessionChanges.h"

#include "model/Session.h"

uint32_t ModelChanges::FieldsOf(int32_t car) const {
  for (const CarChange& change : CarFields)
    if (change.Car == car) return change.Fields;
  return 0;
}

void SessionChanges::CarChanged(int32_t car, uint32_t fields) {
  pending_.Flags |= fields;
  // Take leaves this count alone, so it runs on across passes.
  if (fields & ModelChange::LapCharts) ++laps_;
  // A negative car sets the flags only and gets no entry of its own.
  if (car < 0) return;
  const auto at = static_cast<size_t>(car);
  if (at >= fieldSlot_.size()) fieldSlot_.resize(at + 1, -1);
  if (fieldSlot_[at] >= 0) {
    pending_.CarFields[fieldSlot_[at]].Fields |= fields;
    return;
  }
  // The slot is the index the append below fills: with two entries present the car gets 2, and its
  // later changes merge there.
  fieldSlot_[at] = static_cast<int32_t>(pending_.CarFields.size());
  pending_.CarFields.append({car, fields});
}

void SessionChanges::Crossed(int32_t car, int32_t line) {
  CarChanged(car, ModelChange::Crossing);
  if (car < 0) return;
  // A replay at full speed draws no pass until it ends: only the latest crossings are kept.
  if (pending_.Crossings.size() >= ModelChanges::kMaxCrossings) pending_.Crossings.removeFirst();
  pending_.Crossings.append({car, line});
}

void SessionChanges::SessionEventFound(const SessionEvent& event) {
  pending_.Flags |= ModelChange::SessionEvents;
  if (pending_.Events.size() >= ModelChanges::kMaxEvents) pending_.Events.removeFirst();
  pending_.Events.append(event);
}

void SessionChanges::CarReported(int32_t car) {
  if (car < 0) return;
  const auto at = static_cast<size_t>(car);
  if (at >= reported_.size()) reported_.resize(at + 1, false);
  if (reported_[at]) return;
  reported_[at] = true;
  pending_.Cars.append(car);
}

void SessionChanges::StandingReported(int32_t car) {
  if (car < 0) return;
  CarReported(car);
  const auto at = static_cast<size_t>(car);
  if (at >= standing_.size()) standing_.resize(at + 1, false);
  if (standing_[at]) return;
  standing_[at] = true;
  pending_.StandingCars.append(car);
}

ModelChanges SessionChanges::Take(ModelChanges::Source from) {
  ModelChanges taken = std::move(pending_);
  // Moving leaves plain members such as Flags as they were, so the record is reset explicitly.
  pending_ = {};
  // Only cars listed in the taken record hold marks; a slot left set would index into the new,
  // empty list.
  for (const CarChange& change : taken.CarFields) fieldSlot_[static_cast<size_t>(change.Car)] = -1;
  for (const int32_t car : taken.Cars) reported_[static_cast<size_t>(car)] = false;
  for (const int32_t car : taken.StandingCars) standing_[static_cast<size_t>(car)] = false;
  taken.From = from;
  return taken;
}

SessionChanges& Changes(Session& session) { return *session.ChangeRecord; }
