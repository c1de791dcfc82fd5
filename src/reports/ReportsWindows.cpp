#include "reports/ReportsWindows.h"

#include <memory>
#include <type_traits>
#include <vector>

#include "model/ModelNotifier.h"
#include "reports/TfrmDriveTimesReport.h"
#include "reports/TfrmDriverPerformance.h"
#include "reports/TfrmStintReport.h"
#include "reports/TfrmTimeCard.h"
#include "widgets/WindowRegistry.h"

namespace {

// The time cards the main window and the grids open, fill and refresh, listed in the context's
// registry.
class TimeCardsOfContext : public TimeCardService {
 public:
  explicit TimeCardsOfContext(WindowContext& context) : context_(context) {}
  ToolWindow* OpenTimeCard(const QString& cars) override { return ShowTimeCard(context_, cars); }
  bool AddCarsToTimeCard(const QString& cars) override {
    const std::vector<ToolWindow*>& cards = context_.Windows.FindAll<TimeCards>();
    auto* card = cards.empty() ? nullptr : dynamic_cast<TfrmTimeCard*>(cards.back());
    if (!card) return false;
    card->AddCarsToTimeCard(cars);
    return true;
  }
  void BuildTimeCardTable() override {
    for (ToolWindow* window : context_.Windows.FindAll<TimeCards>())
      if (auto* card = dynamic_cast<TfrmTimeCard*>(window); card && card->isVisible()) card->FormShow();
  }

 private:
  WindowContext& context_;
};

template <typename Window>
Window* MakeReport(WindowContext& context) {
  if constexpr (std::is_same_v<Window, TfrmStintReport>)
    return new Window(context, -1);  // the program's own stint report
  else
    return new Window(context);
}

// A single report window: made, listed, reloaded, refreshed after new laps while it shows.
template <typename Window>
void Register(const QString& formName) {
  WindowFactories()[formName] = [formName](WindowContext& context) {
    auto* window = MakeReport<Window>(context);
    context.Windows.Register<Window>(formName, window);
    context.Windows.Provide<Window>(window);
    if constexpr (std::is_base_of_v<DriveTimesPeer, Window>) {
      context.Windows.Provide<DriveTimesPeer>(window);
      context.Windows.ProvideAlso<MarkedCarViews>(window);
    }
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
      if (!window->isVisible() || !changes.Has(ModelChange::LapCharts)) return;
      if constexpr (requires { window->RefreshChanged(changes); })
        window->RefreshChanged(changes);
      else
        window->Refresh();
    });
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] { window->ClearData(); });
  };
}

}  // namespace

void RegisterReportsWindows() {
  // Time cards are made on demand: by "Time Card", the grids' double clicks, templates and
  // --export-view "TimeCard/<cars>".
  NumberedWindowMakers()[QStringLiteral("TimeCard")] = [](WindowContext& context, int32_t number,
                                                          const QString& cars) -> ToolWindow* {
    auto* card = new TfrmTimeCard(context, number + 1);
    card->SetTag(number + 1);
    card->LoadSettings(context.SettingsFile);
    card->SetCarListText(cars);
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, card, [card] {
      if (card->isVisible()) card->RefreshCard();
    });
    return card;
  };
  // What the main window and the grids open cards through; provided when the windows are made.
  WindowFactories()[QStringLiteral("TfrmTimeCard")] = [](WindowContext& context) {
    context.Windows.ProvideKept<TimeCardService>(std::make_unique<TimeCardsOfContext>(context));
  };
  Register<TfrmDriveTimesReport>(QStringLiteral("TfrmDriveTimesReport"));
  Register<TfrmDriverPerformance>(QStringLiteral("TfrmDriverPerformance"));
  Register<TfrmStintReport>(QStringLiteral("TfrmStintReport"));
  // Nothing shows them before they are asked for: made when first shown (their menu items, a
  // template or the settings that show them, the settings dialog's report tabs, --export-view).
  // The drive times report stays made at the start: the stint report reads its limits.
  MadeOnFirstUse<TfrmDriverPerformance>(QStringLiteral("TfrmDriverPerformance"));
  MadeOnFirstUse<TfrmStintReport>(QStringLiteral("TfrmStintReport"));
  // Their PopUps items, their turns in a display template, and what Close All Popups and Undock All
  // do to them.
  WindowDeclarations()[QStringLiteral("TfrmTimeCard")] = {
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::Close, .ClosePlace = 50, .UndockPlace = 50}};
  WindowDeclarations()[QStringLiteral("TfrmDriveTimesReport")] = {
      .Popups = {.Item = QStringLiteral("mnuDriveTimes"),
                 .Caption = QStringLiteral("Drive Times"),
                 .Shortcut = QStringLiteral("Ctrl+F2"),
                 .Place = 150},
      .Template = {.When = TemplateWindow::Turn::WithWindows,
                   .Place = 80,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.UndockPlace = 110}};
  WindowDeclarations()[QStringLiteral("TfrmStintReport")] = {
      .Popups = {.Item = QStringLiteral("mnuStintReport"),
                 .Caption = QStringLiteral("Stint Report"),
                 .Shortcut = QStringLiteral("Alt+F2"),
                 .Place = 160},
      .Template = {.When = TemplateWindow::Turn::WithWindows,
                   .Place = 110,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating,
                   .ClosePlace = 160,
                   .UndockPlace = 190,
                   .CloseAtExit = true}};
  WindowDeclarations()[QStringLiteral("TfrmDriverPerformance")] = {
      .Popups = {.Item = QStringLiteral("mnuDriverPerformanceReport"),
                 .Caption = QStringLiteral("Driver Performance Report"),
                 .Shortcut = QStringLiteral("Ctrl+F4"),
                 .Place = 170},
      .Template = {.When = TemplateWindow::Turn::WithWindows,
                   .Place = 100,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.UndockPlace = 130}};
}
