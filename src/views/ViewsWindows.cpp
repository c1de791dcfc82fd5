#include "views/ViewsWindows.h"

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

void RegisterViewsWindows() {
  // The program's own tool windows: the alert, the dock host, flag times and the window manager.
  WindowFactories()[QStringLiteral("TfrmAlert")] = MakeAlertWindow;
  WindowFactories()[QStringLiteral("TfrmDockHost")] = MakeDockHost;
  WindowFactories()[QStringLiteral("TfrmFlagTimes")] = MakeFlagTimesWindow;
  WindowFactories()[QStringLiteral("TfrmWindowManager")] = MakeWindowManager;
  WindowFactories()[QStringLiteral("TfrmRunningOrder")] = [](WindowContext& context) {
    auto* window = new RunningOrderWindow(context);
    context.Windows.RunningOrder = window;
    context.Windows.Forms[QStringLiteral("TfrmRunningOrder")] = window;
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
    });
  };
  WindowFactories()[QStringLiteral("TfrmPitLaneMonitor")] = [](WindowContext& context) {
    auto* window = new PitLaneMonitorWindow(context);
    context.Windows.Forms[QStringLiteral("TfrmPitLaneMonitor")] = window;
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
    });
    QObject::connect(&context.Notifier, &ModelNotifier::SettingsApplied, window,
                     [window] { window->SettingsApplied(); });
  };
  WindowFactories()[QStringLiteral("TfrmLineChart")] = [](WindowContext& context) {
    auto* window = new LineChartWindow(context);
    context.Windows.Forms[QStringLiteral("TfrmLineChart")] = window;
    context.Windows.Peers[QStringLiteral("TfrmLineChart")] = window;
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] { window->ClearData(); });
    QObject::connect(&context.Notifier, &ModelNotifier::Crossing, window, [window](int32_t) {
      if (UpdateLineChart && CurrentSession().TrackData.SectionCount > 1 &&
          !CurrentSession().TrackData.TimeLines.IsEmpty())
        window->Refresh();
    });
  };
  WindowFactories()[QStringLiteral("TfrmLapChart")] = [](WindowContext& context) {
    auto* window = new LapChartWindow(context);
    context.Windows.Forms[QStringLiteral("TfrmLapChart")] = window;
    context.Windows.Peers[QStringLiteral("TfrmLapChart")] = window;
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, window, [window](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) window->RebuildClassMenu();
      if (changes.Has(ModelChange::LapCharts) && window->isVisible() &&
          CurrentSession().LiveSessionInfo.RunType == u"R")
        window->Refresh();
    });
  };
  WindowFactories()[QStringLiteral("TfrmStartAudit")] = [](WindowContext& context) {
    auto* window = new StartAuditWindow(context);
    context.Windows.Forms[QStringLiteral("TfrmStartAudit")] = window;
    context.Windows.Peers[QStringLiteral("TfrmStartAudit")] = window;
    context.Windows.Provide<StartAuditWindow>(window);  // the line chart's freeze restarts its order
    if (!context.SettingsFile.isEmpty()) window->LoadSettings(context.SettingsFile);
    QObject::connect(&context.Notifier, &ModelNotifier::Crossing, window, [window](int32_t) {
      if (window->Visible()) window->Refresh();
    });
  };
  WindowFactories()[QStringLiteral("TfrmTimeLineAudit")] = [](WindowContext& context) {
    auto* window = new TimeLineAuditWindow(context);
    context.Windows.Forms[QStringLiteral("TfrmTimeLineAudit")] = window;
    if (!context.SettingsFile.isEmpty()) {
      window->LoadSettings(context.SettingsFile);
      IniFile ini(ToolWindow::SettingsFileFor(context.SettingsFile));
      if (ini.SectionExists(QStringLiteral("TimeLineAudit"))) window->LoadLayout();
    }
    // After each crossing and a new track definition: the watched lines' crossings and the button
    // rows, while shown on a track of sections.
    const auto update = [window] {
      if (window->isVisible() && CurrentSession().TrackData.SectionCount > 1 &&
          !CurrentSession().TrackData.TimeLines.IsEmpty())
        window->UpdateTimeLineButtons();
    };
    QObject::connect(&context.Notifier, &ModelNotifier::Crossing, window, [update](int32_t) { update(); });
    QObject::connect(&context.Notifier, &ModelNotifier::TrackDefinitionChanged, window, update);
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, window, [window] {
      window->ClearData();
      window->DeleteMonitor();
    });
  };
  // Clocks: numbered windows the shell lists in ClockWindows.
  NumberedWindowMakers()[QStringLiteral("Clock")] = [](WindowContext& context, int32_t number,
                                                       const QString&) -> ToolWindow* {
    auto* clock = new ClockWindow(context, number);
    context.Windows.MoveLinkedWindows = [](ToolWindow& window) {
      if (auto* linked = qobject_cast<ClockWindow*>(&window)) linked->MoveLinked();
    };
    if (!context.Windows.DestroyNumbered)
      context.Windows.DestroyNumbered = [](ToolWindow* window) {
        if (window) window->deleteLater();
      };
    return clock;
  };
  // Scoreboards: numbered windows the shell lists in TimingWindows ("F7_<n>"), refreshed on every
  // display pass while shown.
  NumberedWindowMakers()[QStringLiteral("TimingWindow")] = [](WindowContext& context, int32_t number,
                                                              const QString&) -> ToolWindow* {
    auto* board = new ScoreboardWindow(context, number);
    if (!context.Windows.DestroyNumbered)
      context.Windows.DestroyNumbered = [](ToolWindow* window) {
        if (window) window->deleteLater();
      };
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
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, board, [board](const ModelChanges& changes) {
      if (changes.Has(ModelChange::Classes)) board->RebuildClassMenu();
    });
    return board;
  };
}
