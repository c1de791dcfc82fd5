#pragma once

// The program's tool windows (ZID client, updater, flag times, dock host, alert; the views register
// the window manager) join the window registry like every other window library's; the windows live in the
// window libraries, the shell names which the program makes.
void RegisterShellWindows();
