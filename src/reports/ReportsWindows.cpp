#include "reports/ReportsWindows.h"

#include "widgets/WindowRegistry.h"

void RegisterReportsWindows() {}
