#include "graphs/GraphsWindows.h"

#include "widgets/WindowRegistry.h"

void RegisterGraphsWindows() {}
