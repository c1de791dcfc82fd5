#pragma once

#include <QString>
#include <QStringList>

// True when some argument after the program's own path contains Word, both compared in upper
// case; a match inside a longer argument counts ("-offline-mode" holds "OFFLINE"). An empty Word
// matches nothing.
bool HasCmdLineSwitch(const QString& Word);

// The arguments HasCmdLineSwitch looks at, the program's path first: the application's own unless
// replaced. Replacing them is for tests and for a start-up that rewrites its arguments.
QStringList CommandLineArguments();
void SetCommandLineArguments(const QStringList& arguments);
void ResetCommandLineArguments();
