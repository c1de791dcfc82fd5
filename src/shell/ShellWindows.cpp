/*
 * Enters the makers of five tool windows in the shared factory map under their class names, so it
 * must run before any of them is looked up there by name.
 */
#include "shell/ShellWindows.h"

#include "setup/TPranelUpdater.h"
#include "views/TfrmDockHost.h"
#include "views/TfrmFlagTimes.h"
#include "setup/TfrmZID.h"
#include "widgets/WindowRegistry.h"

void RegisterShellWindows() {
  WindowFactories()[QStringLiteral("TfrmZID")] = MakeZidWindow;
  WindowFactories()[QStringLiteral("TPranelUpdater")] = MakeUpdaterWindow;
  WindowFactories()[QStringLiteral("TfrmFlagTimes")] = MakeFlagTimesWindow;
  WindowFactories()[QStringLiteral("TfrmDockHost")] = MakeDockHost;
  WindowFactories()[QStringLiteral("TfrmAlert")] = MakeAlertWindow;
}
