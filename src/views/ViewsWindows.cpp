#include "views/ViewsWindows.h"

#include "widgets/WindowRegistry.h"

void RegisterViewsWindows() {}
