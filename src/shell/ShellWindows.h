#pragma once

// The program's tool windows (ZID client, updater, window manager, flag times, dock host, alert)
// join the window registry like every other window library's; the windows themselves live in the
// window libraries, the shell names which the program makes.
void RegisterShellWindows();
