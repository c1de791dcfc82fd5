#include "analysis/AnalysisWindows.h"

#include "analysis/TF3.h"
#include "model/ModelNotifier.h"
#include "widgets/WindowRegistry.h"

void RegisterAnalysisWindows() {
  WindowFactories()[QStringLiteral("TF3")] = [](WindowContext& context) {
    auto* window = new TF3(context);
    context.Windows.Forms[window->FormName()] = window;
    context.Windows.Peers[window->FormName()] = window;
    window->LoadSettings(context.SettingsFile);
    // New laps rebuild it while it shows, unless the user updates it by hand.
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (window->isVisible() && !window->ManualUpdate() && changes.Has(ModelChange::LapCharts)) window->Refresh();
    });
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, &TF3::ClearData);
  };
}
