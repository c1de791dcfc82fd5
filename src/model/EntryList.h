#pragma once

// Entry lists: team, make, sponsor, home town, chassis, engine, tyres and drivers of each car, one file
// per class in the data folder: "<class>.ini" (a section per car number) or "<class>.txt" (a line
// per car, its fields separated by "|", tab or ",", as the first line shows).

#include "model/CompetitorRecords.h"
#include "model/Session.h"

// Fills the entry-list fields of the car from the file of its class (the class name up to its first
// "/"). A missing file changes nothing; a text file that cannot be read raises EInOutError.
void LoadEntryList(Session& session, TCompetitorInfo& Competitor);
