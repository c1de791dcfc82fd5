#include "shell/GridWiring.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <memory>

#include "model/Session.h"

#include "model/GridSettings.h"

#include "grids/LiveSectionsController.h"
#include "grids/ResultsGridController.h"
#include "grids/ResultsGridInteraction.h"
#include "grids/cells/LiveSectionsLayout.h"
#include "utils/ProgramLocation.h"
#include "shell/GridEditingWiring.h"
#include "shell/TfrmMain.h"

namespace {
bool Checked(TfrmMain& window, const char* name, bool whenMissing = false) {
  const QAction* item = window.Item(QString::fromLatin1(name));
  return item ? item->isChecked() : whenMissing;
}

// A map's "vs P1" picks the fastest splits' reference as if the user had chosen it in their menu.
class OptimalReferenceItems : public OptimalReferenceService {
 public:
  explicit OptimalReferenceItems(TfrmMain& window) : window_(window) {}
  void VsP1OptimalChosen(bool vsP1) override {
    QAction* item = window_.Item(vsP1 ? QStringLiteral("mnuvsP1Optimal") : QStringLiteral("mnuvsOptimal"));
    if (item && !item->isChecked()) item->trigger();
  }

 private:
  TfrmMain& window_;
};

QString LabelStyle(const StatusText& status) {
  return QStringLiteral("background-color: %1; color: %2;")
      .arg(ToQColor(status.Background).name(), ToQColor(status.FontColor).name());
}

// The option items as the grids read them on every pass.
void ReadOptions(TfrmMain& window, ResultsGridController& controller) {
  ResultsOptions& o = controller.Results().Options;
  o.ShowAsSpeed = Checked(window, "mnuResultsShowAsSpeed");
  o.FullName = Checked(window, "mnuFullName", true);
  o.IncludeTowCar = Checked(window, "mnuIncludeTowCar");
  o.SortByQRank = Checked(window, "mnuSortbyQRank");
  o.SortByQRankPlus = Checked(window, "mnuSortByQRankPlus");
  o.SortByNTR = Checked(window, "mnuSortByNTR");
  o.SortScoreboard = Checked(window, "mnuSortScoreboard");
  o.LiveGapOnTrack = Checked(window, "mnuLiveGapOnTrack");
  const char* ltr[] = {"mnuLTR_AverageLap",   "mnuLTR_BestLap",   "mnuLTR_LastLap",
                       "mnuLTR_P1AverageLap", "mnuLTR_P1BestLap", "mnuLTR_P1LastLap"};
  o.LTRMode = 0;
  for (int i = 0; i < 6; ++i)
    if (Checked(window, ltr[i])) {
      o.LTRMode = i;
      break;
    }
  o.UncheckedClasses.clear();
  if (const QMenu* classes = window.Menus().Menu(QStringLiteral("mnuResultsClasses")))
    for (const QAction* item : classes->actions())
      if (item->isCheckable() && !item->isChecked()) o.UncheckedClasses << item->text().remove(u'&');
  // The Gap2Us submenu's three marks are the model's three modes.
  if (window.Item(QStringLiteral("mnuGap2UsLaps"))) {
    CurrentSettings().Gap2UsCompareElapsedTime = Checked(window, "mnuGap2UsCompareElapsedTime");
    CurrentSettings().Gap2UsLaps = Checked(window, "mnuGap2UsLaps");
    CurrentSettings().Gap2UsCalculateLaptimes = Checked(window, "mnuGap2UsCalculateLaptimes");
  }
  ColourOptions& c = controller.Colours;
  c.ShadeRows = Checked(window, "mnuShadeRows");
  c.CarColorRows = Checked(window, "mnuCarColorRows");
  c.GridBorders = Checked(window, "mnuGridborders");
  c.HeatMap = Checked(window, "mnuHeatMap");
  c.VsBS = Checked(window, "mnuVsBS");
  c.VsBL = Checked(window, "mnuVsBL");
  c.VsP1 = Checked(window, "mnuVsP1");
  c.VsOptimal = Checked(window, "mnuvsOptimal");
}
// The live sections and fastest splits items as their routines read them.
void ReadLiveOptions(TfrmMain& window, LiveSectionsController& live) {
  LiveSectionsOptions& o = live.Options;
  o.TrackSections = Checked(window, "mnuSnTn", true);
  o.Intermediates = Checked(window, "mnuIn");
  o.LogicalSections = Checked(window, "mnuLn");
  o.PitSections = Checked(window, "mnuPn");
  o.SpeedSections = Checked(window, "mnuSpeedSections");
  o.CustomSections = Checked(window, "mnuCustomSections");
  o.BasicFieldsOnly = Checked(window, "mnuBasicFieldsOnly", true);
  o.ResetOnNewSession = Checked(window, "mnuResetonNewSession", true);
  o.AllAsSpeed = Checked(window, "mnuAllAsSpeed");
  o.HideDeltas = Checked(window, "mnuHideDeltas", true);
  o.OnlyDeltas = Checked(window, "mnuOnlyDeltas");
  o.QualifyingRoad = Checked(window, "mnuQualifyingRoad");
  o.QualifyingOval = Checked(window, "mnuQualifyingOval");
  const auto* pages = window.findChild<QTabWidget*>(QStringLiteral("pgMain"));
  o.LiveTabActive =
      !pages || (pages->currentWidget() && pages->currentWidget()->isAncestorOf(window.LiveSectionsGrid()));
  o.ShowAllCars = Checked(window, "mnuShowAllLiveSections", true);
  o.ExcludeOtherClasses = Checked(window, "mnuLiveSectionsExcludeOtherClasses", true);
  o.ClassItems.clear();
  if (const QMenu* classes = window.Menus().Menu(QStringLiteral("mnuLiveSectionClasses")))
    for (const QAction* item : classes->actions())
      if (item->isCheckable()) o.ClassItems.insert(item->text().remove(u'&'), item->isChecked());
  o.ByTrackPosition = Checked(window, "mnuLiveSectionsByTrackPosition");
  o.ByProjRank = Checked(window, "mnuLiveSectionsbyProjRank");
  o.UseProjTimeForP1 = Checked(window, "mnuUseProjTimeForP1", true);
  o.IncludeProjTimes = Checked(window, "mnuIncludeProjTimes", true);
  o.ClearSectionsOnNewLap = Checked(window, "mnuClearSectionsonNewLap", true);
  o.HideSections = Checked(window, "mnuHideSections");
  o.Reference = Checked(window, "mnuVsCarBestSplits") ? DeltaReference::CarBestSplits
                : Checked(window, "mnuvsCarBestLap")  ? DeltaReference::CarBestLap
                : Checked(window, "mnuVsBS")          ? DeltaReference::BestSplits
                : Checked(window, "mnuVsBL")          ? DeltaReference::BestLap
                : Checked(window, "mnuVsP1")          ? DeltaReference::P1Lap
                                                      : DeltaReference::None;
  CurrentSettings().DeltaPercentage = Checked(window, "mnuDeltaPercentage");
  o.DeltaPercentage = CurrentSettings().DeltaPercentage;
  o.CompareCar = window.Options().CompareCar;
  o.VsP1Optimal = Checked(window, "mnuvsP1Optimal");
  o.ShowLoss = Checked(window, "mnuShowLoss");
  o.FLTAsPercentage = Checked(window, "mnuFLTAsPercentage");
  live.Rows.hideFastestSplits = Checked(window, "mnuHideFastestSplits");
  live.Rows.hideTeamCar = Checked(window, "mnuHideTeamCar");
  live.Rows.hideDeltaRank = Checked(window, "mnuHideDeltaRank");
  live.Rows.hideTeamLive = Checked(window, "mnuHideLiveTeam");
}

// The live sections and fastest splits grids: hooks, items and events.
LiveSectionsController* InstallLiveSections(TfrmMain& window, ResultsGridController& results) {
  auto* live = new LiveSectionsController(window.Context().Session, window.LiveSectionsGrid(),
                                          window.FastestSplitsGrid(), &window);
  results.LiveMarks = &live->Marks();
  live->SetCaption = [&window](const QString& text) { window.setWindowTitle(text); };
  live->ShowAllCarsChecked = [&window] {
    if (QAction* item = window.Item(QStringLiteral("mnuShowAllLiveSections"))) item->setChecked(true);
  };
  live->Commands.ShowMessage = [&window](const QString& text) { window.Ui().ShowMessage(text); };
  live->Commands.InputBox = [&window](const QString& title, const QString& prompt, QString& value) {
    return window.Ui().InputBox(title, prompt, value);
  };
  live->Commands.RefreshAfterMinimumTime = [&window] {
    window.RefreshBestLapWindows();
    window.RefreshSplitWindows();
    window.RefreshLapCharts();
  };
  live->Commands.RedrawTrackMap = [&window] {
    if (window.Windows.Find<TrackMapPeer>()) window.Windows.Find<TrackMapPeer>()->Relayout();
  };
  const auto read = [&window, live, &results] {
    ReadOptions(window, results);
    ReadLiveOptions(window, *live);
  };
  window.Grids.RefreshLiveSections = [read, live] {
    read();
    live->RefreshLiveSections();
  };
  window.Grids.SetupLiveSectionColumns = [read, live](bool fromApplication) {
    read();
    live->SetupLiveSectionColumns(fromApplication ? ColumnSender::Application : ColumnSender::None);
  };
  window.Grids.SizeLiveSectionColumns = [read, live] {
    read();
    live->SizeLiveSectionColumns(ColumnSender::None);
  };
  const auto on = [&window](const char* name, std::function<void(QAction*)> handler) {
    if (QAction* item = window.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, &window, [item, handler] { handler(item); });
  };
  // Section kinds and field sets: the option toggle re-forms the titles, then the widths follow.
  for (const char* name : {"mnuSnTn", "mnuIn", "mnuLn", "mnuPn", "mnuSpeedSections", "mnuCustomSections",
                           "mnuTelemetry", "mnuBasicFieldsOnly"}) {
    const bool basic = QByteArray(name) == "mnuBasicFieldsOnly";
    on(name, [&window, read, live, basic](QAction* item) {
      window.toggleMenuItem(item);
      read();
      live->SizeLiveSectionColumns(basic ? ColumnSender::BasicFieldsOnly : ColumnSender::OtherItem);
    });
  }
  for (const char* name : {"mnuAllAsSpeed", "mnuResetonNewSession"})
    on(name, [&window](QAction* item) { window.toggleMenuItem(item); });
  on("mnuResetLiveSectionColumns", [read, live](QAction*) {
    read();
    live->ResetLiveSectionColumns();
  });
  on("mnuResetSectionColumns", [read, live](QAction*) {
    read();
    live->ResetSectionColumns();
  });
  const auto refresh = [read, live](QAction*) {
    read();
    live->RefreshLiveSections();
  };
  for (const char* name : {"mnuShowAllLiveSections", "mnuLiveSectionsExcludeOtherClasses",
                           "mnuLiveSectionsByTrackPosition", "mnuLiveSectionsbyProjRank", "mnuUseProjTimeForP1",
                           "mnuIncludeProjTimes", "mnuClearSectionsonNewLap", "mnuHideSections", "mnuFLTAsPercentage"})
    on(name, refresh);
  // The reference items form one choice with the two car items.
  for (const char* name : {"mnuVsBS", "mnuVsBL", "mnuVsP1"})
    on(name, [&window, refresh](QAction* item) {
      for (const char* car : {"mnuVsCarBestSplits", "mnuvsCarBestLap"})
        if (QAction* other = window.Item(QString::fromLatin1(car))) other->setChecked(false);
      refresh(item);
    });
  for (const char* name : {"mnuVsCarBestSplits", "mnuvsCarBestLap"})
    on(name, [&window, refresh](QAction* item) {
      if (item->isChecked())
        for (const char* other : {"mnuVsCarBestSplits", "mnuvsCarBestLap"})
          if (QAction* o = window.Item(QString::fromLatin1(other)); o && o != item) o->setChecked(false);
      refresh(item);
    });
  // The optimal reference: the maps colour their best splits against the same one.
  for (const char* name : {"mnuvsOptimal", "mnuvsP1Optimal"})
    on(name, [&window](QAction*) {
      const bool vsP1 = Checked(window, "mnuvsP1Optimal");
      if (window.Windows.Find<TrackMapPeer>()) window.Windows.Find<TrackMapPeer>()->SetVsP1Optimal(vsP1);
    });
  // A map's "vs P1" picks the same reference here, as if the user had chosen it in this menu.
  window.Windows.ProvideKept<OptimalReferenceService>(std::make_unique<OptimalReferenceItems>(window));
  // The fastest grid's own items.
  for (const char* name : {"mnuvsOptimal", "mnuvsP1Optimal", "mnuShowLoss", "mnuHideFastestSplits", "mnuHideTeamCar",
                           "mnuHideDeltaRank", "mnuHideLiveTeam"})
    on(name, [read, live](QAction*) {
      read();
      live->LayoutFastestSplitsGrid();
      live->RefreshLiveSections();
    });
  // A hidden column (the output commands' "Hide Column") re-lays the fastest grid.
  window.Grids.LayoutFastestSplits = [read, live] {
    read();
    live->LayoutFastestSplitsGrid();
  };
  return live;
}
}  // namespace

QList<StringGrid*> MainWindowGrids(TfrmMain& window) {
  return {window.SessionStatusGrid(), window.SessionResultsGrid(), window.LiveSectionsGrid(),
          window.FastestSplitsGrid()};
}

ResultsGridController* InstallResultsGrids(TfrmMain& window) {
  auto* controller =
      new ResultsGridController(window.Context().Session, window.SessionResultsGrid(), window.SessionStatusGrid(),
                                window.LiveSectionsGrid(), window.FastestSplitsGrid(), &window);
  controller->SetCaption = [&window](const QString& text) { window.setWindowTitle(text); };
  controller->Results().Connection = [&window] {
    FeedConnection feed;
    feed.PlayEnabled = window.Replay().ReplayLoaded();
    feed.SocketExists = window.Feed() != nullptr;
    feed.SocketConnected = window.FeedConnected();
    return feed;
  };
  QLabel* carsInPit = window.findChild<QLabel*>(QStringLiteral("txtCarsInPit"));
  controller->ShowStatusTexts = [&window, carsInPit](const StatusText& pit, const StatusText& banner) {
    if (carsInPit) {
      // A break is allowed after each comma, so a long list of numbers wraps in the narrow panel.
      QString shown = pit.Text;
      shown.replace(u',', QStringLiteral(",\u200B"));
      // Every display pass comes here: a style sheet set again repolishes the label and lays out the
      // whole window anew, so only a change is passed on.
      if (carsInPit->text() != shown) carsInPit->setText(shown);
      const QString style = LabelStyle(pit);
      if (carsInPit->styleSheet() != style) carsInPit->setStyleSheet(style);
    }
    if (QLabel* label = window.Banner(); label && (banner.Text.contains(QStringLiteral("NO DATA FEED")) ||
                                                   banner.Text.contains(QStringLiteral("NOT CONNECTED")) ||
                                                   label->text().contains(QStringLiteral("NO DATA FEED")) ||
                                                   label->text().contains(QStringLiteral("NOT CONNECTED"))))
      label->setText(banner.Text);
  };
  window.Grids.UpdateScoreboard = [&window, controller] {
    ReadOptions(window, *controller);
    controller->UpdateScoreboard();
  };
  window.Grids.RefreshResultsGrid = [&window, controller] {
    ReadOptions(window, *controller);
    controller->RefreshResultsGrid(true);
  };
  window.Grids.SizeResultColumns = [controller] { controller->SizeResultColumns(true); };
  window.Grids.SaveResultColumns = [&window, controller](IniFile& ini) {
    ReadOptions(window, *controller);
    controller->Results().SaveResultColumns(ini, window.objectName());
  };
  LiveSectionsController* live = InstallLiveSections(window, *controller);
  if (!window.Grids.LoadLiveSectionsLayout)
    window.Grids.LoadLiveSectionsLayout = [&window, live] {
      StringGrid* grid = window.LiveSectionsGrid();
      if (!grid) return;
      QString item;
      for (const char* name : {"mnuRaceOval", "mnuPracticeOval", "mnuQualifyingOval", "mnuRaceRoad", "mnuPracticeRoad",
                               "mnuQualifyingRoad"})
        if (Checked(window, name)) item = QString::fromLatin1(name);
      LoadLiveSectionsLayout(live->BoundSession(), DataFileBase + QStringLiteral(".ini"), item, grid->Table());
      grid->Model().SizeChanged();
      for (int col = 0; col < grid->ColCount(); ++col) grid->SetColWidths(col, grid->ColWidths(col));
    };
  InstallGridEditing(window, *controller);
  // A column switched between time and speed re-lays the fastest grid over it.
  if (ResultsGridInteraction* edit = GridEditing(window))
    edit->Hooks.LayoutFastestSplitsGrid = [&window, live, controller] {
      ReadOptions(window, *controller);
      ReadLiveOptions(window, *live);
      live->LayoutFastestSplitsGrid();
    };
  return controller;
}
