#pragma once

// What each grid of the main window reads of the main options, derived from the program's one object
// of them (DisplayOptions) in one place per grid. The window and teskaro-headless both take their
// grids' options from here, so one data folder gives one grid whichever program shows it. The option
// structs are made only here. Their members start from a value of their own, never uninitialised,
// and a test moves each saved option off its start value and finds the grids' options change, so a
// member forgotten here fails it. What is not an option (the class submenus' ticks, the page shown,
// the compared car) comes in as a parameter.

#include <QHash>
#include <QString>
#include <QStringList>

#include "grids/cells/ColourRules.h"
#include "grids/cells/FastestSplits.h"
#include "grids/cells/LiveSectionOptions.h"
#include "grids/cells/ResultColumns.h"
#include "grids/cells/SessionStatus.h"

struct DisplayOptions;
struct Session;

// The results grid: uncheckedClasses are the classes unticked in its "Classes" submenu.
ResultsOptions ResultsGridOptions(const DisplayOptions& options, const QStringList& uncheckedClasses = {});

// The colour rules of the three grids.
ColourOptions GridColourOptions(const DisplayOptions& options);

// What the live sections grid reads besides the options.
struct LiveSectionsView {
  bool TabActive = true;            // its page is the one shown
  QHash<QString, bool> ClassItems;  // its "Classes" submenu: caption -> ticked
  QString CompareCar;               // the car of the two "Delta vs Car" items
};
// The live sections grid and the fastest splits fill over it.
LiveSectionsOptions LiveSectionsGridOptions(const DisplayOptions& options, const LiveSectionsView& view = {});

// The fastest splits grid's rows: the splits panel's hide items, the team-car list, and the track and
// run type of the session shown.
FastestSplitsOptions FastestSplitsGridOptions(const DisplayOptions& options, const Session& session);

// The session status panel's clock and race-kind items; the window adds its replay and feed state.
SessionStatusInputs SessionStatusGridInputs(const DisplayOptions& options);
