#pragma once

// What a pass of the notifier tells when only these bits changed (and these cars were followed up),
// with every other member of the record left empty.

#include <QList>
#include <cstdint>

#include "model/SessionChanges.h"

namespace testsupport {

inline ModelChanges PassChanges(uint32_t bits, ModelChanges::Source from = ModelChanges::Source::DisplayPass,
                                QList<int32_t> cars = {}) {
  ModelChanges changes;
  changes.From = from;
  changes.Flags = bits;
  changes.Cars = std::move(cars);
  return changes;
}

}  // namespace testsupport
