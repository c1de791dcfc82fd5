#pragma once

#include <QString>

// Makes sure only one copy of the program runs. The first copy takes a lock file named by the
// application and keeps it for the life of the process (a crashed copy's lock counts as free).
// A later copy started by the installer or updater (argument holding "UPDATING" or "INSTALLING")
// waits up to 30 seconds for the old copy to end; otherwise it asks the running copy's window to
// come forward and ends at once with exit code 0. Returns true when this copy may run (also when
// the lock file cannot be made at all).
bool CheckSingleInstance(const QString& MainWindowClass);

// Bringing another process's window to the front by its window class has no counterpart here; the
// running copy is left as it is and the request is logged.
void ActivateExistingWindow(const QString& WindowClass);

// The lock file used: <temp folder>/<application name>.instance.lock unless replaced (tests).
QString SingleInstanceLockPath();
void SetSingleInstanceLockPath(const QString& path);
