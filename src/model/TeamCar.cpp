/*
 * Keeps a second copy of one car's record in step with the field, found by position or by RegNr,
 * so the copy can outlast its index.
 */
#include "model/TeamCar.h"

#include "model/Session.h"

void SetTeamCarIndex(Session& session, int32_t index) {
  if (session.LiveCompetitors.InRange(index)) {
    session.TeamCarIndex = index;
    session.TeamCarInfo = session.LiveCompetitors[index];
    return;
  }
  session.TeamCarIndex = -1;
  session.TeamCarInfo.Number.clear();
}

void ForgetTeamCar(Session& session) {
  session.TeamCarIndex = -1;
  session.TeamCarInfo = TCompetitorInfo{};
}

void TeamCarForNewSession(Session& session) {
  session.TeamCarInfo.Laps = 0;
  session.TeamCarIndex = -1;
}

void TeamCarRecordWritten(Session& session, int32_t index, const TCompetitorInfo& car) {
  // Both sides can be -1, an unknown car and no team car; without the zero test they would match.
  const bool byIndex = index >= 0 && index == session.TeamCarIndex;
  // A match by number refreshes the copy but leaves TeamCarIndex as it was.
  const bool byNumber = !car.RegNr.isEmpty() && session.TeamCarInfo.RegNr == car.RegNr;
  if (byIndex || byNumber) session.TeamCarInfo = car;
}

void RefreshTeamCarCopy(Session& session, const ArrayOfCompetitors& cars) {
  if (cars.InRange(session.TeamCarIndex)) session.TeamCarInfo = cars[session.TeamCarIndex];
}

void GrowCarLapTimes(Session& session, TCompetitorInfo& car, int32_t length) {
  // Asked before the clear, which ends the sharing.
  const bool teamCopy = session.TeamCarInfo.LapTimes.SharesWith(car.LapTimes);
  if (teamCopy) session.TeamCarInfo.LapTimes.Clear();
  car.LapTimes.SetLength(length);
  if (teamCopy) session.TeamCarInfo.LapTimes = car.LapTimes;
}
