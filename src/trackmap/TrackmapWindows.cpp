#include "trackmap/TrackmapWindows.h"

#include <QTimer>
#include <memory>

#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "trackmap/TfrmCarTracker.h"
#include "trackmap/TfrmLegend.h"
#include "trackmap/TfrmLinearMap.h"
#include "trackmap/core/TrackDefinition.h"
#include "widgets/WindowPeers.h"
#include "widgets/WindowUi.h"
#include "widgets/WindowRegistry.h"

namespace {

QString& StartupMapFile() {
  static QString file;
  return file;
}

void ShowLegendOf(WindowContext& context) {
  if (TfrmLegend* legend = context.Windows.Find<TfrmLegend>()) {
    legend->show();
    legend->raise();
  }
}

// What every map window is told by the model: a new session, best laps and splits for the maps
// that show them.
void Connect(WindowContext& context, TfrmCarTracker* map) {
  map->ShowLegend = [&context] { ShowLegendOf(context); };
  map->ShowPostPitSettings = [&context] {
    if (PostPitPeer* postPit = context.Windows.Find<PostPitPeer>()) postPit->ShowWindow();
  };
  // The main map and every extra map lay out the re-based outline.
  const auto recomputeMaps = [&context] {
    if (context.Windows.Find<TrackMapPeer>()) context.Windows.Find<TrackMapPeer>()->RecomputeSize();
    for (TrackMapPeer* extra : context.Windows.FindAll<TrackMapPeer>())
      if (extra) extra->RecomputeSize();
  };
  map->ValidateTrackHook = [&context, map, recomputeMaps](const QString& controlLine, const QString& pitControlLine) {
    ::ValidateTrack(context.Session, *map->State().Geometry.Outlines, controlLine, pitControlLine,
                    [&context](const QString& text) { context.Ui.ShowMessage(text); });
    recomputeMaps();
  };
  map->RebaseOutlinesHook = [&context, map, recomputeMaps](const TrackLinesMove& move) {
    ::RebaseOutlines(context.Session, *map->State().Geometry.Outlines, move,
                     [&context](const QString& text) { context.Ui.ShowMessage(text); });
    recomputeMaps();
  };
  QObject::connect(&context.Notifier, &ModelNotifier::Changed, map, [map](const ModelChanges& changes) {
    const QString type = map->DisplayType();
    const bool bestLaps = changes.Has(ModelChange::BestLaps) && type == u"Vs. Best Lap";
    const bool splits = changes.Has(ModelChange::Splits) &&
                        (type == u"Vs. Best Splits" || type == u"Vs. Best Rolling Lap" || type == u"Compare 2 Laps");
    if ((bestLaps || splits) && map->Visible()) map->Relayout();
  });
  QObject::connect(&context.Notifier, &ModelNotifier::SettingsApplied, map, [map] { map->Relayout(); });
  // The user's Refresh: the main map recomputes its size.
  QObject::connect(&context.Notifier, &ModelNotifier::RefreshRequested, map, [&context, map] {
    if (context.Windows.Find<TrackMapPeer>() == static_cast<TrackMapPeer*>(map)) map->RecomputeSize();
  });
  // The strips read the pit lane order against the display table: they follow every display pass,
  // so they never show an order from before the field was renumbered (their own timer is a second).
  QObject::connect(&context.Notifier, &ModelNotifier::DisplayPass, map, [map] {
    map->UpdateCarsInPit();
    map->CheckResting();
  });
  // The cars move between crossings by the map's own clock: what is told wakes it, and it rests
  // again once nothing moves.
  const auto wake = [map] { map->WakeDisplayTimer(); };
  QObject::connect(&context.Notifier, &ModelNotifier::Changed, map, wake);
  QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, map, wake);
  QObject::connect(&context.Notifier, &ModelNotifier::TrackDefinitionChanged, map, wake);
  // A new track definition: the main map re-lays once the change is whole (after the drain, or the
  // definition load that injected it).
  QObject::connect(
      &context.Notifier, &ModelNotifier::TrackDefinitionChanged, map,
      [&context, map] {
        if (context.Windows.Find<TrackMapPeer>() == static_cast<TrackMapPeer*>(map)) map->Relayout();
      },
      Qt::QueuedConnection);
  // The feed's announcement shows in the main map's label.
  QObject::connect(&context.Notifier, &ModelNotifier::FeedAnnounced, map, [&context, map](const QString& text) {
    if (context.Windows.Find<TrackMapPeer>() == static_cast<TrackMapPeer*>(map)) map->SetAnnouncement(text);
  });
}

TfrmCarTracker* MakeMap(WindowContext& context, const QString& name, MapKind kind) {
  auto* map = new TfrmCarTracker(context, name, kind);
  Connect(context, map);
  return map;
}

// The analysis maps, made on first use by the main window's menu or a print, with their settings.
class AnalysisMapsOfContext : public AnalysisMapService {
 public:
  explicit AnalysisMapsOfContext(WindowContext& context) : context_(context) {}
  AnalysisMap CreateAnalysisMap(const QString& name) override {
    const MapKind kind = name == u"BestLap"          ? MapKind::BestLap
                         : name == u"BestSplits"     ? MapKind::BestSplits
                         : name == u"BestRollingLap" ? MapKind::BestRollingLap
                                                     : MapKind::Extra;
    TfrmCarTracker* analysis = MakeMap(context_, name, kind);
    IniFile settings(context_.SettingsFile);
    analysis->LoadSettingsFrom(settings, name);
    return AnalysisMap{analysis, analysis};
  }

 private:
  WindowContext& context_;
};

}  // namespace

void SetStartupMapFile(const QString& fileName) { StartupMapFile() = fileName; }

void RegisterTrackmapWindows() {
  WindowFactories()[QStringLiteral("TfrmCarTracker")] = [](WindowContext& context) {
    TfrmCarTracker* map = MakeMap(context, QStringLiteral("frmCarTracker"), MapKind::Main);
    context.Windows.Register(QStringLiteral("TfrmCarTracker"), map);
    context.Windows.Provide<TrackMapPeer>(map);
    IniFile ini(context.SettingsFile);
    map->LoadSettings(ini);
    if (!StartupMapFile().isEmpty()) {
      map->LoadTrackFile(StartupMapFile());
      // Shown once the main window stands: in its map panel, else in a window of its own.
      QTimer::singleShot(0, map, [map] {
        if (!map->Visible()) map->show();
        map->raise();
        map->FormShow();
      });
    }
    context.Windows.ProvideKept<AnalysisMapService>(std::make_unique<AnalysisMapsOfContext>(context));
  };
  WindowFactories()[QStringLiteral("TfrmLegend")] = [](WindowContext& context) {
    auto* legend = new TfrmLegend(
        [&context] { return dynamic_cast<TfrmCarTracker*>(context.Windows.Find<TrackMapPeer>()); }, context.MainWindow);
    context.Windows.Register<TfrmLegend>(QStringLiteral("TfrmLegend"), legend);
    context.Windows.Provide<TfrmLegend>(legend);
    IniFile ini(context.SettingsFile);
    legend->LoadSettings(ini);
  };
  // Their PopUps items and their turns in a display template (the legend only shown) and what Close All
  // Popups and Undock All do to them.
  WindowDeclarations()[QStringLiteral("TfrmLinearMap")] = {
      .Popups = {.Item = QStringLiteral("mnuLinearMap"), .Caption = QStringLiteral("Linear Map \u03B2"), .Place = 230},
      .Template = {.When = TemplateWindow::Turn::AfterGraphs,
                   .Place = 0,
                   .UndockFirst = true,
                   .Reads = TemplateWindow::Load::WhenVisible},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 170, .UndockPlace = 200}};
  WindowDeclarations()[QStringLiteral("TfrmLegend")] = {
      .Popups = {.Item = QStringLiteral("mnuMapLegend"),
                 .Caption = QStringLiteral("Map Legend"),
                 .Place = 280,
                 .Does = PopupsItem::Action::Show},
      .Template = {.When = TemplateWindow::Turn::WithWindows, .Place = 120, .Toggled = false},
      .Commands = {.OnCloseAll = AllWindowsCommands::Close::CloseFloating, .ClosePlace = 130}};
  WindowFactories()[QStringLiteral("TfrmLinearMap")] = [](WindowContext& context) {
    auto* linear = new TfrmLinearMap(context);
    context.Windows.Register<TfrmLinearMap>(QStringLiteral("TfrmLinearMap"), linear);
    IniFile ini(context.SettingsFile);
    linear->LoadSettings(ini);
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, linear, [linear] { linear->ClearZones(); });
    // A crossing (told in Changed) moves the cars it concerns: the timer draws them at its next
    // tick, however many crossings came before it.
    QObject::connect(&context.Notifier, &ModelNotifier::Changed, linear, [linear] { linear->Wake(); });
    QObject::connect(&context.Notifier, &ModelNotifier::SessionCleared, linear, [linear] { linear->Wake(); });
    QObject::connect(&context.Notifier, &ModelNotifier::DisplayPass, linear, [linear] { linear->CheckResting(); });
  };
  NumberedWindowMakers()[QStringLiteral("Map")] = [](WindowContext& context, int32_t number,
                                                     const QString&) -> ToolWindow* {
    TfrmCarTracker* map = MakeMap(context, QStringLiteral("Map_") + QString::number(number), MapKind::Extra);
    map->setProperty("Tag", number);
    map->setWindowTitle(QStringLiteral("Track Map ") + QString::number(number));
    IniFile ini(context.SettingsFile);
    map->LoadSettingsFrom(ini, QStringLiteral("Map_") + QString::number(number));
    return map;
  };
}
