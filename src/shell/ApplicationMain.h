#pragma once

// The application's run: the command line, the main window with every registered window, the check
// runs (--replay, --summary, --export-view ...). A program registers its window libraries first
// (app/main.cpp, and test programs with windows of their own).

int RunApplication(int argc, char* argv[]);
