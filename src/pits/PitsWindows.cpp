#include "pits/PitsWindows.h"

#include "model/ModelNotifier.h"
#include "pits/PitStopsPage.h"
#include "pits/TfrmPitStopAnalysis.h"
#include "pits/TfrmPitWindows.h"
#include "pits/TfrmPostPitCar.h"
#include "widgets/DataGrid.h"
#include "widgets/SetupPage.h"
#include "widgets/WindowRegistry.h"

void RegisterPitsWindows() {
  WindowFactories()[QStringLiteral("TfrmPitWindows")] = [](WindowContext& context) {
    auto* window = new TfrmPitWindows(context);
    context.Windows.Register<TfrmPitWindows>(QStringLiteral("TfrmPitWindows"), window);
    context.Windows.Provide<PitWindowsPeer>(window);
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
    });
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] { window->toggleMenuItem(); });
    // The main window's display pass calls RefreshPitStops through the peer slot.
  };
  // Drawn only while shown: made when first shown.
  MadeOnFirstUse<PitWindowsPeer>(QStringLiteral("TfrmPitWindows"));
  // The settings dialog's "Pit Stops" page.
  SetupPageMakers()[QStringLiteral("tabPitStops")] = [](SetupFrame& frame, QWidget* parent) -> SetupPage* {
    return new PitStopsPage(frame, parent);
  };
  // Made hidden with the program; the track map's and the main window's "Post Pit Settings" show it.
  WindowFactories()[QStringLiteral("TfrmPostPitCar")] = [](WindowContext& context) {
    auto* window = new TfrmPostPitCar(context);
    context.Windows.Register<TfrmPostPitCar>(QStringLiteral("TfrmPostPitCar"), window);
    context.Windows.Provide<PostPitPeer>(window);
    window->hide();
  };
  // The pit stop analysis; the main window's "Pit Stop Analysis" makes it when it is missing.
  WindowFactories()[QStringLiteral("TfrmPitStopAnalysis")] = [](WindowContext& context) {
    auto* window = new TfrmPitStopAnalysis(context);
    context.Windows.Register<TfrmPitStopAnalysis>(QStringLiteral("TfrmPitStopAnalysis"), window);
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
    });
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] {
      window->Analysis().Drop();
      window->dbgResults->SetTable(nullptr);
    });
  };
  // Made when first shown, as the reports are.
  MadeOnFirstUse<TfrmPitStopAnalysis>(QStringLiteral("TfrmPitStopAnalysis"));
  // Their PopUps items and their turns in a display template (the post-pit car only shown) and what Close
  // All Popups and Undock All do to them.
  WindowDeclarations()[QStringLiteral("TfrmPitWindows")] = {
      .Popups = {.Item = QStringLiteral("mnuPitWindows"), .Caption = QStringLiteral("Pit Windows"), .Place = 10},
      .Template = {.When = TemplateWindow::Turn::WithWindows,
                   .Place = 140,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.UndockPlace = 140}};
  WindowDeclarations()[QStringLiteral("TfrmPitStopAnalysis")] = {
      .Popups = {.Item = QStringLiteral("mnuPitStopAnalysis"),
                 .Caption = QStringLiteral("Pit Stop Analysis"),
                 .Place = 40},
      .Template = {.When = TemplateWindow::Turn::WithWindows,
                   .Place = 150,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 180, .UndockPlace = 100}};
  WindowDeclarations()[QStringLiteral("TfrmPostPitCar")] = {
      .Template = {.When = TemplateWindow::Turn::WithWindows, .Place = 130, .Toggled = false},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 120}};
}
