#include "trackmap/TrackmapWindows.h"

#include "widgets/WindowRegistry.h"

void RegisterTrackmapWindows() {}
