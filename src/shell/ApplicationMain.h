#pragma once

// The application's run: the command line, the main window with every registered window, the check
// runs (--replay, --summary, --export-view ...). A program registers its window libraries first
// (app/main.cpp, and test programs with windows of their own).

int RunApplication(int argc, char* argv[]);

class QApplication;
class QEvent;
class QObject;

// Delivers an event as QApplication::notify does. An exception a handler lets out (memory running
// out as the display connection goes, say) would end the program with an abort, the session
// unsaved: it is logged, the event counts as not handled, and the program goes on.
bool NotifyGuarded(QApplication& app, QObject* receiver, QEvent* event);

// Watches the program's messages for the display connection breaking. The platform then ends the
// program with exit() while the feed and database threads still run, and the teardown under them
// crashed it (an abort, exit 134): it is said in the debug log and the program ends at once with
// the platform's status, as a kill would. The session comes back from its raw log at the next start.
void InstallDisplayLossHandler();

// Ends the process with the run's status once RunApplication has returned: the files it writes are
// written and closed by then, and what it still holds in memory (a day's laps and crossings) the
// system takes back at once, where freeing it piece by piece held the close up. The cached data
// files write their changes first, as their teardown would; with a session database still open
// it returns, and the program ends the ordinary way.
void EndApplication(int status);
