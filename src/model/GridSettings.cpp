/*
 * Puts the GridSettings part of the current settings back to defaults, leaving other settings
 * alone.
 */
#include "model/GridSettings.h"

void ResetGridSettings() { static_cast<GridSettings&>(CurrentSettings()) = GridSettings{}; }
