#include "graphs/GraphsWindows.h"

#include "graphs/TfrmGraphAnalysis.h"
#include "model/ModelNotifier.h"
#include "platform/IniFile.h"
#include "widgets/WindowRegistry.h"

void RegisterGraphsWindows() {
  // The numbered graph windows of "Add Graph" and the templates; none is made at start.
  NumberedWindowMakers()[QStringLiteral("Graph")] = [](WindowContext& context, int32_t number, const QString&) -> ToolWindow* {
    QStringList names;
    for (ToolWindow* window : context.Windows.AllWindows())
      if (window) names << window->FormName();
    auto* window = new TfrmGraphAnalysis(context, number, NextGraphWindowName(names));
    // Its slot's settings file; nothing writes these files, so a missing one gives the defaults.
    IniFile ini(context.DataFolder + QStringLiteral("Graph_") + QString::number(number) + QStringLiteral(".ini"));
    window->LoadSettings(ini);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (!window->isVisible()) return;
      if (changes.Has(ModelChange::LapCharts) || (window->CurrentLapCompared() && !changes.Cars.empty()))
        window->RefreshChart(chart::sender::None);
    });
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] { window->ClearAllCars(); });
    return window;
  };
}
