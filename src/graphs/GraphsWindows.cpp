#include "graphs/GraphsWindows.h"

#include <memory>
#include <utility>

#include "graphs/TfrmGraphAnalysis.h"
#include "graphs/TfrmLapChartGraph.h"
#include "model/Session.h"
#include "model/ModelNotifier.h"
#include "platform/IniFile.h"
#include "widgets/WindowRegistry.h"

void RegisterGraphsWindows() {
  WindowFactories()[QStringLiteral("TfrmLapChartGraph")] = [](WindowContext& context) {
    auto* window = new TfrmLapChartGraph(context);
    context.Windows.Register<TfrmLapChartGraph>(QStringLiteral("TfrmLapChartGraph"), window);
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
      // The shell's lap-chart refresh: races only, while shown.
      if (changes.Has(ModelChange::LapCharts) && window->isVisible() &&
          window->WindowSession().LiveSessionInfo.RunType == u"R")
        window->RefreshChart();
    });
  };
  // Its PopUps item (made there on first use; docked, it is only brought forward), its turn in a
  // display template, and what Close All Popups and Undock All do to it.
  WindowDeclarations()[QStringLiteral("TfrmLapChartGraph")] = {
      .Popups = {.Item = QStringLiteral("mnuLapGraph"),
                 .Caption = QStringLiteral("Lap Chart Graph"),
                 .Place = 210,
                 .Does = PopupsItem::Action::ShowDocked},
      .Template = {.When = TemplateWindow::Turn::WithWindows,
                   .Place = 60,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 70, .UndockPlace = 70}};
  // The numbered graph windows of "Add Graph" and the templates; none is made at start.
  NumberedWindowMakers()[QStringLiteral("Graph")] = [](WindowContext& context, int32_t number,
                                                       const QString&) -> ToolWindow* {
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
    // A graph that compares the current lap follows every lap and crossing: marked at the
    // crossing, drawn in the display pass.
    auto crossed = std::make_shared<bool>(false);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window,
                     [window, crossed](const ModelChanges& changes) {
                       if (changes.Has(ModelChange::Crossing) && window->Visible() && window->CurrentLapCompared())
                         *crossed = true;
                     });
    QObject::connect(&context.Notifier, &ModelNotifier::DisplayPass, window, [window, crossed] {
      if (std::exchange(*crossed, false) && window->Visible()) window->RefreshChart();
    });
    return window;
  };
}
