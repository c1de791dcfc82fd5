#include "analysis/AnalysisWindows.h"

#include "widgets/WindowRegistry.h"

void RegisterAnalysisWindows() {}
