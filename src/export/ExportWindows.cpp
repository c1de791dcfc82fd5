#include "export/ExportWindows.h"

#include "export/TfrmExcelInterface.h"
#include "export/core/LiveExport.h"
#include "model/ModelNotifier.h"
#include "platform/IniFile.h"
#include "widgets/WindowRegistry.h"
#include "model/DebugLog.h"

namespace {

// The first window's part that runs from the start, made or not: the drain's question about the
// car ahead, and the team car's laps it hears. Until the window is made the answer is what the
// window would read from the settings file; from then on the window's box.
class SpreadsheetLaps : public QObject, public SpreadsheetLapsService {
 public:
  explicit SpreadsheetLaps(WindowContext& context) : windows_(context.Windows) {
    const LiveFieldSpec& spec = LiveFieldSpecs()[size_t(LiveField::GapAhead)];
    gapAhead_ = spec.on;
    try {
      if (!context.SettingsFile.isEmpty()) {
        const IniFile ini(context.SettingsFile);
        gapAhead_ = ini.ReadBool(QStringLiteral("Excel"), QString::fromLatin1(spec.check), gapAhead_);
      }
    } catch (const std::exception&) {
      // As the window's own load: a file that cannot be read keeps the box as it starts.
      LogCaughtFault(QStringLiteral("reading an export window's settings"));
    }
    connect(&context.Notifier, &ModelNotifier::Changed, this, [this](const ModelChanges& changes) {
      if (changes.Has(ModelChange::TeamCarNewLap)) newLaps_ = true;
    });
  }
  bool GapAhead() const override {
    const SpreadsheetPeer* window = windows_.Find<SpreadsheetPeer>();
    return window ? window->GapAhead() : gapAhead_;
  }
  // A team car lap came since the start: a window made now has it to write, as one made at the
  // start would.
  bool NewLaps() const { return newLaps_; }

 private:
  WindowRegistry& windows_;
  bool gapAhead_ = true;
  bool newLaps_ = false;
};

SpreadsheetLaps& ProvideSpreadsheetLaps(WindowContext& context) {
  if (auto* laps = dynamic_cast<SpreadsheetLaps*>(context.Windows.Find<SpreadsheetLapsService>())) return *laps;
  return context.Windows.ProvideKept<SpreadsheetLapsService>(std::make_unique<SpreadsheetLaps>(context));
}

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
  // The first window is made when it is first shown or its settings are loaded or saved; its laps
  // part runs from the start.
  MadeOnFirstUse<SpreadsheetPeer>(QStringLiteral("TfrmExcelInterface"),
                                  [](WindowContext& context) { ProvideSpreadsheetLaps(context); });
  WindowFactories()[QStringLiteral("TfrmExcelInterface")] = [](WindowContext& context) {
    const bool newLaps = ProvideSpreadsheetLaps(context).NewLaps();
    auto* window = new TfrmExcelInterface(context, 0);
    context.Windows.Register<TfrmExcelInterface>(window->FormName(), window);
    context.Windows.Provide<SpreadsheetPeer>(window);
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    if (newLaps) window->UpdateNewLaps();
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
