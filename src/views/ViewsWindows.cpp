#include "views/ViewsWindows.h"

#include "model/ModelNotifier.h"
#include "views/LineChartWindow.h"
#include "views/PitLaneMonitorWindow.h"
#include "views/RunningOrderWindow.h"
#include "views/StartAuditWindow.h"
#include "widgets/WindowRegistry.h"

void RegisterViewsWindows() {
  WindowFactories()[QStringLiteral("TfrmRunningOrder")] = [](WindowContext& context) {
    auto* window = new RunningOrderWindow(context);
    context.Windows.RunningOrder = window;
    context.Windows.Forms[QStringLiteral("TfrmRunningOrder")] = window;
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
    });
  };
  WindowFactories()[QStringLiteral("TfrmPitLaneMonitor")] = [](WindowContext& context) {
    auto* window = new PitLaneMonitorWindow(context);
    context.Windows.Forms[QStringLiteral("TfrmPitLaneMonitor")] = window;
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
    });
  };
  WindowFactories()[QStringLiteral("TfrmLineChart")] = [](WindowContext& context) {
    auto* window = new LineChartWindow(context);
    context.Windows.Forms[QStringLiteral("TfrmLineChart")] = window;
    context.Windows.Peers[QStringLiteral("TfrmLineChart")] = window;
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] { window->ClearData(); });
  };
  WindowFactories()[QStringLiteral("TfrmStartAudit")] = [](WindowContext& context) {
    auto* window = new StartAuditWindow(context);
    context.Windows.Forms[QStringLiteral("TfrmStartAudit")] = window;
    context.Windows.Peers[QStringLiteral("TfrmStartAudit")] = window;
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
  };
}
