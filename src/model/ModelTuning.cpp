/*
 * Creates the shared tuning object on first use, whatever the start-up order.
 */
#include "model/ModelTuning.h"

ModelTuning& Tuning() {
  static ModelTuning tuning;
  return tuning;
}
