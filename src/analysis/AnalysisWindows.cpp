#include "analysis/AnalysisWindows.h"

#include "analysis/AnalysisTables.h"
#include "analysis/QuickPrintWindow.h"
#include "analysis/TF3.h"
#include "model/ModelNotifier.h"
#include "widgets/WindowRegistry.h"

namespace {

// A single analysis window: made, listed, reloaded, refreshed while visible when its bit comes.
template <typename Window>
void Register(const QString& formName, uint32_t bit) {
  WindowFactories()[formName] = [formName, bit](WindowContext& context) {
    auto* window = new Window(context);
    context.Windows.Register<Window>(formName, window);
    // The quick print finds each analysis by its type; the main window refreshes them when the
    // marked cars change.
    context.Windows.Provide<Window>(window);
    context.Windows.ProvideAlso<MarkedCarViews>(window);
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window, bit](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
      // The lap times follow new laps unless the user updates them by hand.
      if (!window->isVisible() || window->ManualUpdate() || !changes.Has(bit)) return;
      if constexpr (requires { window->RefreshChanged(changes); })
        window->RefreshChanged(changes);
      else
        window->Refresh();
    });
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] { window->ClearData(); });
  };
  // Hidden until asked for, and refreshed only while shown: made when first shown.
  MadeOnFirstUse<Window>(formName);
}

}  // namespace

void RegisterAnalysisWindows() {
  Register<SplitAnalysisWindow>(QStringLiteral("TF1"), ModelChange::Splits);
  Register<TrapSpeedWindow>(QStringLiteral("TF2"), ModelChange::Splits);
  Register<TF3>(QStringLiteral("TF3"), ModelChange::LapCharts);
  Register<BestLapWindow>(QStringLiteral("TF4"), ModelChange::BestLaps);
  // Their PopUps items, their turns in a display template, and what Close All Popups and Undock All
  // do to them.
  WindowDeclarations()[QStringLiteral("TfrmQuickPrint")] = {
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::Close, .ClosePlace = 80}};
  WindowDeclarations()[QStringLiteral("TF1")] = {
      .Popups = {.Item = QStringLiteral("mnuFastestSplits"),
                 .Caption = QStringLiteral("Best Splits"),
                 .Shortcut = QStringLiteral("F1"),
                 .Place = 20},
      .Template = {.When = TemplateWindow::Turn::WithWindows, .Place = 0, .Reads = TemplateWindow::Load::AfterToggle},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 10, .UndockPlace = 10}};
  WindowDeclarations()[QStringLiteral("TF2")] = {
      .Popups = {.Item = QStringLiteral("mnuTrapSpeeds"),
                 .Caption = QStringLiteral("Trap Speeds"),
                 .Shortcut = QStringLiteral("F2"),
                 .Place = 30},
      .Template = {.When = TemplateWindow::Turn::WithWindows, .Place = 10, .Reads = TemplateWindow::Load::AfterToggle},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 20, .UndockPlace = 20}};
  WindowDeclarations()[QStringLiteral("TF3")] = {
      .Popups = {.Item = QStringLiteral("mnuLapTimes"),
                 .Caption = QStringLiteral("Lap Times"),
                 .Shortcut = QStringLiteral("F3"),
                 .Place = 50},
      .Template = {.When = TemplateWindow::Turn::WithWindows, .Place = 20, .Reads = TemplateWindow::Load::AfterToggle},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 30, .UndockPlace = 30}};
  WindowDeclarations()[QStringLiteral("TF4")] = {
      .Popups = {.Item = QStringLiteral("mnuFastestLaps"),
                 .Caption = QStringLiteral("Best Laps"),
                 .Shortcut = QStringLiteral("F4"),
                 .Place = 60},
      .Template = {.When = TemplateWindow::Turn::WithWindows, .Place = 30, .Reads = TemplateWindow::Load::AfterToggle},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 40, .UndockPlace = 40}};
  RegisterQuickPrintWindow();
}
