#pragma once

// The defaults that the data files give a new car: colours and graph styles, its number picture,
// fuel figures, practice time, points and entry-list data.

#include <QString>

#include "model/CompetitorRecords.h"

struct Session;

// Fills `car` (a new record with RegNr and Number set) from the data files. `message` receives a text
// for the user when a picture named for the car could not be loaded, else stays as it is.
void LoadCarDefaults(Session& session, TCompetitorInfo& car, QString& message);

// Folder of the car-number pictures ("CarNumbers" beside the program file), ending in "/".
QString CarNumbersFolder();
