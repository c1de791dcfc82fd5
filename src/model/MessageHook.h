#pragma once

#include <functional>

#include <QString>

// Messages the model shows to the user; the shell sets the hook to its message box. Unset, the
// message goes to the log.
extern std::function<void(const QString& text)> ShowMessageHook;

void ShowModelMessage(const QString& text);
