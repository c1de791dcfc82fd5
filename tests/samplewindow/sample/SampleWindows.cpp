#include "sample/SampleWindows.h"

#include "model/ModelNotifier.h"
#include "sample/TfrmSample.h"
#include "widgets/WindowRegistry.h"

void RegisterSampleWindows() {
  WindowFactories()[QStringLiteral("TfrmSample")] = [](WindowContext& context) {
    auto* window = new TfrmSample(context);
    context.Windows.Register<TfrmSample>(window->FormName(), window);
    // New laps and a cleared session redraw it while it shows.
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (window->isVisible() && changes.Has(ModelChange::LapCharts)) window->FormShow();
    });
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] {
      if (window->isVisible()) window->FormShow();
    });
  };
  // Its item on the main window's PopUps menu, after "Flag Times".
  WindowDeclarations()[QStringLiteral("TfrmSample")] = {
      .Popups = {.Item = QStringLiteral("mnuSample"), .Caption = QStringLiteral("Sample"), .Place = 195}};
}
