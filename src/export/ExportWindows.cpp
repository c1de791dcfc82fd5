#include "export/ExportWindows.h"

#include "widgets/WindowRegistry.h"

void RegisterExportWindows() {}
