#include "export/ExportWindows.h"

#include "export/TfrmExcelInterface.h"
#include "model/ModelNotifier.h"
#include "widgets/WindowRegistry.h"

namespace {

// What every export window hears: a lap of the followed car (or of the car behind it) and a new
// session.
void Wire(WindowContext& context, TfrmExcelInterface* window) {
  QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
    if (changes.Has(ModelChange::TeamCarNewLap)) window->UpdateNewLaps();
  });
  QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, &TfrmExcelInterface::ResetLastLaps);
}

}  // namespace

void RegisterExportWindows() {
  WindowFactories()[QStringLiteral("TfrmExcelInterface")] = [](WindowContext& context) {
    auto* window = new TfrmExcelInterface(context, 0);
    context.Windows.Register<TfrmExcelInterface>(window->FormName(), window);
    context.Windows.Provide<SpreadsheetPeer>(window);
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    Wire(context, window);
  };
  // Close All Popups closes it.
  WindowDeclarations()[QStringLiteral("TfrmExcelInterface")] = {
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::Close, .ClosePlace = 110}};
  // The extra windows: the program lists them in Spreadsheets.
  NumberedWindowMakers()[QStringLiteral("Excel")] = [](WindowContext& context, int32_t number,
                                                       const QString&) -> ToolWindow* {
    auto* window = new TfrmExcelInterface(context, number + 1);
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    Wire(context, window);
    return window;
  };
}
