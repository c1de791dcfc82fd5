#pragma once

// The team car the session follows: its index in LiveCompetitors and the copy of its record the
// windows read (Session::TeamCarIndex, Session::TeamCarInfo). Only these functions write them: the
// model's road (the decoder, the drain, the host's drain start, a reload, an import) and the user's
// commands that choose the car. A display pass, a paint or a fill reads them and never sets them.

#include <cstdint>

#include "model/CompetitorRecords.h"

struct Session;

// The team car is the car at `index` of LiveCompetitors and its copy that car's record; an index out
// of range leaves no team car and a copy without a number (its RegNr stays, so the car is followed
// once its record comes).
void SetTeamCarIndex(Session& session, int32_t index);
// No team car, and an empty copy.
void ForgetTeamCar(Session& session);
// A new session empties the field: no index, and the copy's laps start again; its number is followed
// in the new field.
void TeamCarForNewSession(Session& session);
// The record of `car` (at `index` of the field it belongs to; -1 when not known) was written: the
// copy takes it when it is the team car, by index or by number.
void TeamCarRecordWritten(Session& session, int32_t index, const TCompetitorInfo& car);
// The copy takes the team car's record from `cars`, the field the orders were just built from.
void RefreshTeamCarCopy(Session& session, const ArrayOfCompetitors& cars);
// The car's lap list grows to `length`; a copy that shares it lets go first and shares the longer
// list after (shared, the growth would copy every lap).
void GrowCarLapTimes(Session& session, TCompetitorInfo& car, int32_t length);
