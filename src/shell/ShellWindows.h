#pragma once

// The shell's own tool windows (ZID client, updater, window manager, flag times, dock host, alert)
// join the window registry like every other window library's.
void RegisterShellWindows();
