#pragma once

// The model's calculations announce what they changed of a car they hold by reference: the car's
// index is found in LiveCompetitors (a copy elsewhere tells the session only).

#include <cstdint>
#include "model/Session.h"

struct TCompetitorInfo;

// The index of this very record in LiveCompetitors; -1 when it lives elsewhere.
int32_t LiveIndexOf(Session& session, const TCompetitorInfo& car);
// Changes().CarChanged for the record's index (-1: the session's bits only).
void AnnounceCarChange(Session& session, const TCompetitorInfo& car, uint32_t fields);
