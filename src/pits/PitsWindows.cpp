#include "pits/PitsWindows.h"

#include "model/ModelNotifier.h"
#include "pits/TfrmPitWindows.h"
#include "widgets/WindowRegistry.h"

void RegisterPitsWindows() {
  WindowFactories()[QStringLiteral("TfrmPitWindows")] = [](WindowContext& context) {
    auto* window = new TfrmPitWindows(context);
    context.Windows.Forms[QStringLiteral("TfrmPitWindows")] = window;
    context.Windows.PitWindows = window;
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
    });
    // The main window's display pass calls RefreshPitStops through the peer slot.
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] { window->toggleMenuItem(); });
  };
}
