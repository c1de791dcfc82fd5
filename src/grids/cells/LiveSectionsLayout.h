#pragma once

// The live sections part of the session template: digits and the live sections grid's column
// titles and widths, from the settings file of the checked template (or the plain one).

#include <QString>

#include "widgets/CellTable.h"

struct Session;

// baseSettingsFile: the program's settings file (".ini"); templateItem: the checked template item
// ("mnuRaceOval", "mnuPracticeRoad", ...), empty when none. The column count stays as it is.
void LoadLiveSectionsLayout(Session& session, const QString& baseSettingsFile, const QString& templateItem,
                            CellTable& liveSections);
