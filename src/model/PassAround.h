#pragma once

// The wave-around colour: one program-wide setting that the running order and the pit lane monitor
// load, save and choose, and the maps draw with (ProgramSettings::PassAroundColor).

#include "utils/Colours.h"

inline constexpr TColor kDefaultPassAroundColor = 0x0000FF;  // red until the settings say otherwise

#include "model/ProgramSettings.h"  // the object that holds it
