#pragma once

// Adds the makers of this library's windows to the window registry (widgets/WindowRegistry.h);
// the program calls it before it makes its windows.
void RegisterReportsWindows();
