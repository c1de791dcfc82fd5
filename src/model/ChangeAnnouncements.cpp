#include "model/ChangeAnnouncements.h"

#include <functional>

#include "model/Session.h"
#include "model/SessionChanges.h"

int32_t LiveIndexOf(Session& session, const TCompetitorInfo& car) {
  const ArrayOfCompetitors& cars = session.LiveCompetitors;
  if (cars.IsEmpty()) return -1;
  // The car's place from its address: a car of another table (the replay's) is none.
  const TCompetitorInfo* first = &cars[0];
  const std::less<const TCompetitorInfo*> before;
  if (before(&car, first) || !before(&car, first + cars.Length())) return -1;
  return static_cast<int32_t>(&car - first);
}

void AnnounceCarChange(Session& session, const TCompetitorInfo& car, uint32_t fields) {
  Changes(session).CarChanged(LiveIndexOf(session, car), fields);
}
