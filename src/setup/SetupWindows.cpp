#include "setup/SetupWindows.h"

#include "widgets/WindowRegistry.h"

void RegisterSetupWindows() {}
