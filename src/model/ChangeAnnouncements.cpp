#include "model/ChangeAnnouncements.h"

#include "model/Session.h"
#include "model/SessionChanges.h"

int32_t LiveIndexOf(const TCompetitorInfo& car) {
  const ArrayOfCompetitors& cars = CurrentSession().LiveCompetitors;
  for (int32_t i = 0; i < cars.Length(); ++i)
    if (&cars[i] == &car) return i;
  return -1;
}

void AnnounceCarChange(const TCompetitorInfo& car, uint32_t fields) { Changes().CarChanged(LiveIndexOf(car), fields); }
