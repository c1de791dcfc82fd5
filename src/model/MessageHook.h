#pragma once

#include <QString>

// Shows a message of the model to the user through Tuning().ShowMessageHook (the shell sets it to its
// message box); unset, the message goes to the log.
void ShowModelMessage(const QString& text);
