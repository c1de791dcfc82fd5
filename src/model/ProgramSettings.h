#pragma once

// The program's settings: one object, made with the program's own session and handed to the windows
// through their context (WindowContext::Options); code without a context reaches the same object
// through CurrentSettings(). Its groups are reset on their own (ResetModelSettings also resets the
// main window's options, ResetGridSettings); the print margins are not reset, the wave-around colour
// by ResetModelGlobals.

#include <QStringView>
#include <optional>

#include "model/DebugLog.h"
#include "model/DisplayOptions.h"
#include "model/GridSettings.h"
#include "model/ModelSettings.h"
#include "model/PassAround.h"

struct ProgramSettings : ModelSettings, GridSettings {
  // The main window's options, the one home of each: the window's menus bind their check items to
  // it, teskaro-headless reads its settings file's marks into it, and the model, the decoder and
  // the drain read it where they use an option.
  DisplayOptions MainOptions;
  DiagnosticLog DebugLogFile;
  TColor PassAroundColor = kDefaultPassAroundColor;
  // Print margins in inches, 0 until the settings load them.
  double PrintMarginTop = 0;
  double PrintMarginLeft = 0;
  double PrintMarginBottom = 0;
  double PrintMarginRight = 0;
};

// The program's settings object (the one a window context is handed when its maker names none).
ProgramSettings& CurrentSettings();

// A car's background by the team-car list: the team car's colour, or the highlight of another listed
// car; none for a car not listed.
std::optional<TColor> TeamCarBackground(QStringView number);
