#include "views/ViewsWindows.h"

#include <memory>
#include <utility>

#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "views/ClockWindow.h"
#include "views/LapChartWindow.h"
#include "views/LineChartWindow.h"
#include "views/ScoreboardWindow.h"
#include "views/PitLaneMonitorWindow.h"
#include "views/RunningOrderWindow.h"
#include "views/StartAuditWindow.h"
#include "views/TfrmDockHost.h"
#include "views/TfrmFlagTimes.h"
#include "views/TimeLineAuditWindow.h"
#include "views/TfrmWindowManager.h"
#include "platform/IniFile.h"
#include "widgets/WindowRegistry.h"
#include "widgets/WindowUi.h"

namespace {

// A window that follows the crossings: each one marks it, and the display pass does its work once,
// however many crossings the drains brought since the last pass.
template <class Work>
void WorkInPassAfterCrossings(WindowContext& context, QObject* window, Work work) {
  auto due = std::make_shared<bool>(false);
  QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [due](const ModelChanges& changes) {
    if (changes.Has(ModelChange::Crossing)) *due = true;
  });
  QObject::connect(&context.Notifier, &ModelNotifier::DisplayPass, window, [due, work] {
    if (std::exchange(*due, false)) work();
  });
}

// The clocks and scoreboards: freed when the main window gives them back; a clock linked to the
// track map follows the map image.
class NumberedViews : public NumberedWindowService {
 public:
  void DestroyNumbered(ToolWindow* window) override {
    if (window) window->deleteLater();
  }
  void MoveLinkedWindows(ToolWindow& window) override {
    if (auto* linked = qobject_cast<ClockWindow*>(&window)) linked->MoveLinked();
  }
};

// A service the program (or a test) provided first stays.
void ProvideNumberedViews(WindowContext& context) {
  if (!context.Windows.Find<NumberedWindowService>())
    context.Windows.ProvideKept<NumberedWindowService>(std::make_unique<NumberedViews>());
}

}  // namespace

void RegisterViewsWindows() {
  // The program's own tool windows: the alert, the dock host, flag times and the window manager.
  WindowFactories()[QStringLiteral("TfrmAlert")] = MakeAlertWindow;
  WindowFactories()[QStringLiteral("TfrmDockHost")] = MakeDockHost;
  WindowFactories()[QStringLiteral("TfrmFlagTimes")] = MakeFlagTimesWindow;
  WindowFactories()[QStringLiteral("TfrmWindowManager")] = MakeWindowManager;
  // Their PopUps items, their turns in a display template, and what Close All Popups and Undock All
  // do to them (a scoreboard listed as "TF7" is hidden).
  WindowDeclarations()[QStringLiteral("TF7")] = {
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::Hide, .ClosePlace = 100, .UndockPlace = 90}};
  WindowDeclarations()[QStringLiteral("TfrmLapChart")] = {
      .Popups = {.Item = QStringLiteral("mnuLapChart"), .Caption = QStringLiteral("Lap Chart"), .Place = 100},
      .Template = {.When = TemplateWindow::Turn::WithWindows,
                   .Place = 70,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 60, .UndockPlace = 60}};
  WindowDeclarations()[QStringLiteral("TfrmRunningOrder")] = {
      .Popups = {.Item = QStringLiteral("mnuRunningOrder"), .Caption = QStringLiteral("Running Order"), .Place = 110},
      .Template = {.When = TemplateWindow::Turn::AfterMaps, .Place = 0},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 90, .UndockPlace = 80}};
  WindowDeclarations()[QStringLiteral("TfrmLineChart")] = {
      .Popups = {.Item = QStringLiteral("mnuLineChart"), .Caption = QStringLiteral("Line Chart \u03B2"), .Place = 120},
      .Template = {.When = TemplateWindow::Turn::WithWindows,
                   .Place = 40,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 140, .UndockPlace = 150}};
  WindowDeclarations()[QStringLiteral("TfrmTimeLineAudit")] = {
      .Popups = {.Item = QStringLiteral("mnuLineAudit"), .Caption = QStringLiteral("Line Audit"), .Place = 130},
      .Template = {.When = TemplateWindow::Turn::WithWindows,
                   .Place = 90,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.UndockPlace = 180}};
  WindowDeclarations()[QStringLiteral("TfrmStartAudit")] = {
      .Popups = {.Item = QStringLiteral("mnuStartAudit"), .Caption = QStringLiteral("Start Audit"), .Place = 140},
      .Commands = {.UndockPlace = 170}};
  WindowDeclarations()[QStringLiteral("TfrmPitLaneMonitor")] = {
      .Popups = {.Item = QStringLiteral("mnuPitLaneMonitor"),
                 .Caption = QStringLiteral("Pit Lane Monitor"),
                 .Place = 180},
      .Template = {.When = TemplateWindow::Turn::WithWindows,
                   .Place = 160,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.UndockPlace = 160}};
  WindowDeclarations()[QStringLiteral("TfrmFlagTimes")] = {
      .Popups = {.Item = QStringLiteral("mnuFlagTimes"), .Caption = QStringLiteral("Flag Times"), .Place = 190},
      .Template = {.When = TemplateWindow::Turn::WithWindows,
                   .Place = 50,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 150, .UndockPlace = 120}};
  WindowFactories()[QStringLiteral("TfrmRunningOrder")] = [](WindowContext& context) {
    auto* window = new RunningOrderWindow(context);
    context.Windows.Provide<RunningOrderPeer>(window);
    context.Windows.Register<RunningOrderWindow>(QStringLiteral("TfrmRunningOrder"), window);
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
    });
    // At once, with the orders as the caution's packet left them; a failure is told in the
    // main window's caption.
    WindowUi* ui = &context.Ui;
    QObject::connect(&context.Notifier, &ModelNotifier::CautionBegan, window, [window, ui] {
      try {
        if (window->AutoFreezeOnFcy()) window->FreezeField();
      } catch (const std::exception&) {
        ui->ShowProgress(QStringLiteral("Error in FreezeField"));
      }
      try {
        if (window->OpenOnCaution() && !window->Visible()) window->Show();
      } catch (const std::exception&) {
        ui->ShowProgress(QStringLiteral("Error in Freeze Field Show"));
      }
    });
  };
  WindowFactories()[QStringLiteral("TfrmPitLaneMonitor")] = [](WindowContext& context) {
    auto* window = new PitLaneMonitorWindow(context);
    context.Windows.Register<PitLaneMonitorWindow>(QStringLiteral("TfrmPitLaneMonitor"), window);
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
    });
    QObject::connect(&context.Notifier, &ModelNotifier::SettingsApplied, window,
                     [window] { window->SettingsApplied(); });
  };
  WindowFactories()[QStringLiteral("TfrmLineChart")] = [](WindowContext& context) {
    auto* window = new LineChartWindow(context);
    context.Windows.Register<LineChartWindow>(QStringLiteral("TfrmLineChart"), window);
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] { window->ClearData(); });
    WorkInPassAfterCrossings(context, window, [window] {
      if (CurrentSettings().MainOptions.UpdateLineChart && window->WindowSession().TrackData.SectionCount > 1 &&
          !window->WindowSession().TrackData.TimeLines.IsEmpty())
        window->Refresh();
    });
  };
  WindowFactories()[QStringLiteral("TfrmLapChart")] = [](WindowContext& context) {
    auto* window = new LapChartWindow(context);
    context.Windows.Register<LapChartWindow>(QStringLiteral("TfrmLapChart"), window);
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
      if (changes.Has(ModelChange::LapCharts) && window->isVisible() &&
          window->WindowSession().LiveSessionInfo.RunType == u"R")
        window->Refresh(changes);
    });
  };
  WindowFactories()[QStringLiteral("TfrmStartAudit")] = [](WindowContext& context) {
    auto* window = new StartAuditWindow(context);
    context.Windows.Register<StartAuditWindow>(QStringLiteral("TfrmStartAudit"), window);
    context.Windows.Provide<StartAuditWindow>(window);  // the line chart's freeze restarts its order
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    WorkInPassAfterCrossings(context, window, [window] {
      if (window->Visible()) window->Refresh();
    });
  };
  WindowFactories()[QStringLiteral("TfrmTimeLineAudit")] = [](WindowContext& context) {
    auto* window = new TimeLineAuditWindow(context);
    context.Windows.Register<TimeLineAuditWindow>(QStringLiteral("TfrmTimeLineAudit"), window);
    if (!context.SettingsFile.isEmpty()) {
      window->LoadSettings(context.SettingsFile);
      IniFile ini(ToolWindow::SettingsFileFor(context.SettingsFile));
      if (ini.SectionExists(QStringLiteral("TimeLineAudit"))) window->LoadLayout();
    }
    // In the pass after crossings, and at a new track definition: the watched lines' new crossings
    // and the button rows, while shown on a track of sections.
    const auto update = [window] {
      if (window->isVisible() && window->WindowSession().TrackData.SectionCount > 1 &&
          !window->WindowSession().TrackData.TimeLines.IsEmpty())
        window->UpdateTimeLineButtons();
    };
    WorkInPassAfterCrossings(context, window, update);
    QObject::connect(&context.Notifier, &ModelNotifier::TrackDefinitionChanged, window, update);
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] {
      window->ClearData();
      window->DeleteMonitor();
    });
  };
  // Hidden until asked for and drawn only while shown: made when first shown. The running order
  // stays made at the start: a caution may open it and freeze its field.
  MadeOnFirstUse<LapChartWindow>(QStringLiteral("TfrmLapChart"));
  MadeOnFirstUse<StartAuditWindow>(QStringLiteral("TfrmStartAudit"));
  MadeOnFirstUse<TimeLineAuditWindow>(QStringLiteral("TfrmTimeLineAudit"));
  // Clocks: numbered windows the shell lists in ClockWindows.
  NumberedWindowMakers()[QStringLiteral("Clock")] = [](WindowContext& context, int32_t number,
                                                       const QString&) -> ToolWindow* {
    auto* clock = new ClockWindow(context, number);
    ProvideNumberedViews(context);
    return clock;
  };
  // Scoreboards: numbered windows the shell lists in TimingWindows ("F7_<n>"), refreshed on every
  // display pass while shown.
  NumberedWindowMakers()[QStringLiteral("TimingWindow")] = [](WindowContext& context, int32_t number,
                                                              const QString&) -> ToolWindow* {
    auto* board = new ScoreboardWindow(context, number);
    ProvideNumberedViews(context);
    WindowUi* ui = &context.Ui;
    QObject::connect(&context.Notifier, &ModelNotifier::DisplayPass, board, [board, ui] {
      if (!board->isVisible()) return;
      try {
        board->FormShow();
      } catch (const std::exception&) {
        ui->ShowProgress(QStringLiteral("Error: Update TimingWindow"));
      }
    });
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, board, [board] {
      if (board->isVisible()) board->Refresh(true);
    });
    QObject::connect(&context.Notifier, &ModelNotifier::RefreshRequested, board, [board] {
      board->ForgetLooks();
      board->update();
    });
    // A new track definition: laid out again at its next paint.
    QObject::connect(&context.Notifier, &ModelNotifier::TrackDefinitionChanged, board, [board] {
      board->ForgetLooks();
      board->update();
    });
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, board, [board](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) board->RebuildClassMenu();
      // The class colours and other settings the looks read are not in their keys.
      if (changes.Has(ModelChange::Classes | ModelChange::CarClass | ModelChange::Settings | ModelChange::Cleared |
                      ModelChange::TrackDefinition))
        board->ForgetLooks();
    });
    return board;
  };
}
