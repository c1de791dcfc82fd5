#include "pits/PitsWindows.h"

#include "widgets/WindowRegistry.h"

void RegisterPitsWindows() {}
