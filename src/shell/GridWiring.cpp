/*
 * Builds the controllers of the main window's grids and ties them to the window through callbacks,
 * since the controllers ask for captions, options and connection state instead of reading the
 * window themselves. The results controller comes first, then the live sections controller, whose
 * marks the results controller reads, and last the grid editing, which needs the first and gets a
 * hook to the second. Display passes enter through the window's Grids hooks, and menu clicks enter
 * through handlers that change options and then lay out or refresh. The hooks hold plain pointers
 * to the controllers, so these must stay alive as long as the hooks can be called.
 */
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
// A map's "vs P1" picks the fastest splits' reference as if the user had chosen it in their menu.
class OptimalReferenceItems : public OptimalReferenceService {
 public:
  explicit OptimalReferenceItems(TfrmMain& window) : window_(window) {}
  // Picks the option by pointer to member and leaves if it is already on, so the item is not
  // triggered again. trigger() runs the same handlers as a click, which tell the map and lay out
  // the fastest splits grid.
  void VsP1OptimalChosen(bool vsP1) override {
    const auto member = vsP1 ? &DisplayOptions::VsP1Optimal : &DisplayOptions::VsOptimal;
    if (window_.Display().*member) return;
    if (QAction* item = window_.Item(QString::fromLatin1(DisplayOptionItemName(member)))) item->trigger();
  }

 private:
  TfrmMain& window_;
};

// QColor::name() gives #rrggbb, the form a style sheet takes: black on red becomes
// "background-color: #ff0000; color: #000000;".
QString LabelStyle(const StatusText& status) {
  return QStringLiteral("background-color: %1; color: %2;")
      .arg(ToQColor(status.Background).name(), ToQColor(status.FontColor).name());
}

// The classes a grid's "Classes" submenu holds, with their ticks.
QHash<QString, bool> ClassTicks(TfrmMain& window, const char* submenu) {
  // The keys are the item texts without the shortcut mark, so "&GT3" is found as "GT3". Separators
  // and other items without a tick are passed over, and a missing submenu gives an empty hash.
  QHash<QString, bool> ticks;
  if (const QMenu* classes = window.Menus().Menu(QString::fromLatin1(submenu)))
    for (const QAction* item : classes->actions())
      if (item->isCheckable()) ticks.insert(item->text().remove(u'&'), item->isChecked());
  return ticks;
}

// The live sections and fastest splits grids: hooks, items and events.
LiveSectionsController* InstallLiveSections(TfrmMain& window, ResultsGridController& results) {
  auto* live = new LiveSectionsController(window.Context().Session, window.LiveSectionsGrid(),
                                          window.FastestSplitsGrid(), &window);
  // The results controller gets the address of the live controller's own marks, so it sees their
  // current state without a copy and depends on that controller's lifetime.
  results.LiveMarks = &live->Marks();
  live->SetCaption = [&window](const QString& text) { window.setWindowTitle(text); };
  // Runs at each call, so the controller gets the tab, ticks and car as they are then and not as
  // they were at installation.
  live->View = [&window] {
    LiveSectionsView view;
    const auto* pages = window.findChild<QTabWidget*>(QStringLiteral("pgMain"));
    // With no pgMain the grid counts as visible. Otherwise the current page must contain the grid,
    // and a tab widget without a current page counts as not active.
    view.TabActive =
        !pages || (pages->currentWidget() && pages->currentWidget()->isAncestorOf(window.LiveSectionsGrid()));
    view.ClassItems = ClassTicks(window, "mnuLiveSectionClasses");
    view.CompareCar = window.Options().CompareCar;
    return view;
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
  // The map is looked up at each call, because it may not exist when this is wired or may be gone
  // later; without one nothing is done.
  live->Commands.RedrawTrackMap = [&window] {
    if (window.Windows.Find<TrackMapPeer>()) window.Windows.Find<TrackMapPeer>()->Relayout();
  };
  window.Grids.RefreshLiveSections = [live] { live->RefreshLiveSections(); };
  window.Grids.SetupLiveSectionColumns = [live](bool fromApplication) {
    live->SetupLiveSectionColumns(fromApplication ? ColumnSender::Application : ColumnSender::None);
  };
  window.Grids.SizeLiveSectionColumns = [live] { live->SizeLiveSectionColumns(ColumnSender::None); };
  // Unlike a plain connection this hands the handler its item, so one handler can serve several
  // names. Names the window has no item for are skipped.
  const auto on = [&window](const char* name, std::function<void(QAction*)> handler) {
    if (QAction* item = window.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, &window, [item, handler] { handler(item); });
  };
  // Section kinds and field sets: the option toggle re-forms the titles, then the widths follow.
  for (const char* name : {"mnuSnTn", "mnuIn", "mnuLn", "mnuPn", "mnuSpeedSections", "mnuCustomSections",
                           "mnuTelemetry", "mnuBasicFieldsOnly"}) {
    // The QByteArray compares the characters; comparing two const char pointers would compare
    // addresses.
    const bool basic = QByteArray(name) == "mnuBasicFieldsOnly";
    on(name, [&window, live, basic](QAction* item) {
      window.toggleMenuItem(item);
      live->SizeLiveSectionColumns(basic ? ColumnSender::BasicFieldsOnly : ColumnSender::OtherItem);
    });
  }
  for (const char* name : {"mnuAllAsSpeed", "mnuResetonNewSession"})
    on(name, [&window](QAction* item) { window.toggleMenuItem(item); });
  on("mnuResetLiveSectionColumns", [live](QAction*) { live->ResetLiveSectionColumns(); });
  on("mnuResetSectionColumns", [live](QAction*) { live->ResetSectionColumns(); });
  // The items given this handler are not toggled here, unlike the groups above; it just redraws
  // with the options as they stand.
  const auto refresh = [live](QAction*) { live->RefreshLiveSections(); };
  for (const char* name : {"mnuShowAllLiveSections", "mnuLiveSectionsExcludeOtherClasses",
                           "mnuLiveSectionsByTrackPosition", "mnuLiveSectionsbyProjRank", "mnuUseProjTimeForP1",
                           "mnuIncludeProjTimes", "mnuClearSectionsonNewLap", "mnuHideSections", "mnuFLTAsPercentage"})
    on(name, refresh);
  // The reference items form one choice with the two car items.
  for (const char* name : {"mnuVsBS", "mnuVsBL", "mnuVsP1"})
    on(name, [&window, refresh](QAction* item) {
      // Both car references are cleared before the refresh, so the redraw does not meet two
      // references at once.
      window.Display().Set(&DisplayOptions::VsCarBestSplits, false);
      window.Display().Set(&DisplayOptions::VsCarBestLap, false);
      refresh(item);
    });
  // Each pair holds the option an item stands for and the one it excludes. The loop variables are
  // copied into the lambda by name because structured bindings cannot be captured directly before
  // C++20.
  const std::pair<bool DisplayOptions::*, bool DisplayOptions::*> carItems[] = {
      {&DisplayOptions::VsCarBestSplits, &DisplayOptions::VsCarBestLap},
      {&DisplayOptions::VsCarBestLap, &DisplayOptions::VsCarBestSplits}};
  for (const auto& [member, other] : carItems)
    on(DisplayOptionItemName(member), [&window, refresh, member = member, other = other](QAction* item) {
      // The other option is cleared only when this one has just come on. Choosing VsCarBestLap
      // while VsCarBestSplits is on clears the splits; switching VsCarBestLap off again leaves the
      // splits option untouched.
      if (window.Display().*member) window.Display().Set(other, false);
      refresh(item);
    });
  // The optimal reference: the maps colour their best splits against the same one.
  for (const char* name : {"mnuvsOptimal", "mnuvsP1Optimal"})
    on(name, [&window](QAction*) {
      // Both items share this handler, so the flag is read from the options and not worked out
      // from which item was clicked.
      const bool vsP1 = window.Display().VsP1Optimal;
      if (window.Windows.Find<TrackMapPeer>()) window.Windows.Find<TrackMapPeer>()->SetVsP1Optimal(vsP1);
    });
  // A map's "vs P1" picks the same reference here, as if the user had chosen it in this menu.
  window.Windows.ProvideKept<OptimalReferenceService>(std::make_unique<OptimalReferenceItems>(window));
  // The fastest grid's own items.
  for (const char* name : {"mnuvsOptimal", "mnuvsP1Optimal", "mnuShowLoss", "mnuHideFastestSplits", "mnuHideTeamCar",
                           "mnuHideDeltaRank", "mnuHideLiveTeam"})
    on(name, [live](QAction*) {
      // The layout runs before the refresh, so the values go into the new arrangement. For the two
      // optimal items this handler was connected second, and Qt calls slots in the order of
      // connection, so the map is told first.
      live->LayoutFastestSplitsGrid();
      live->RefreshLiveSections();
    });
  // A hidden column (the output commands' "Hide Column") re-lays the fastest grid.
  window.Grids.LayoutFastestSplits = [live] { live->LayoutFastestSplitsGrid(); };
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
  // Only the unticked classes are reported: GT3 ticked and LMP2 unticked gives a list with LMP2.
  // The names come out of a hash, so their order is not fixed.
  controller->UncheckedClasses = [&window] {
    QStringList unchecked;
    const QHash<QString, bool> ticks = ClassTicks(window, "mnuResultsClasses");
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it)
      if (!it.value()) unchecked << it.key();
    return unchecked;
  };
  // Having a feed and being connected are reported separately, so a feed that exists but has lost
  // its connection can be told from no feed at all.
  controller->Results().Connection = [&window] {
    FeedConnection feed;
    feed.PlayEnabled = window.Replay().ReplayLoaded();
    feed.SocketExists = window.Feed() != nullptr;
    feed.SocketConnected = window.FeedConnected();
    return feed;
  };
  // Looked up once and kept by the callback; a window without this label just skips the pit text.
  QLabel* carsInPit = window.findChild<QLabel*>(QStringLiteral("txtCarsInPit"));
  controller->ShowStatusTexts = [&window, carsInPit](const StatusText& pit, const StatusText& banner) {
    if (carsInPit) {
      // A break is allowed after each comma, so a long list of numbers wraps in the narrow panel.
      QString shown = pit.Text;
      // The text with the invisible break marks is also what the label is compared with. Comparing
      // with the raw pit text would find a difference on each pass as soon as there is a comma.
      shown.replace(u',', QStringLiteral(",\u200B"));
      // Every display pass comes here: a style sheet set again repolishes the label and lays out the
      // whole window anew, so only a change is passed on.
      if (carsInPit->text() != shown) carsInPit->setText(shown);
      const QString style = LabelStyle(pit);
      if (carsInPit->styleSheet() != style) carsInPit->setStyleSheet(style);
    }
    // The banner label also carries other texts, so it is written only if the new or the shown
    // text is a connection warning. A shown "NO DATA FEED" is replaced even by an empty banner,
    // which is how the warning goes away, while an ordinary text stays when an ordinary banner
    // arrives.
    if (QLabel* label = window.Banner(); label && (banner.Text.contains(QStringLiteral("NO DATA FEED")) ||
                                                   banner.Text.contains(QStringLiteral("NOT CONNECTED")) ||
                                                   label->text().contains(QStringLiteral("NO DATA FEED")) ||
                                                   label->text().contains(QStringLiteral("NOT CONNECTED"))))
      label->setText(banner.Text);
  };
  window.Grids.UpdateScoreboard = [controller] { controller->UpdateScoreboard(); };
  window.Grids.RefreshResultsGrid = [controller] { controller->RefreshResultsGrid(true); };
  window.Grids.SizeResultColumns = [controller] { controller->SizeResultColumns(true); };
  // The options are read again before saving, so the columns are stored under the current choices;
  // the window's object name is passed along with the file.
  window.Grids.SaveResultColumns = [&window, controller](IniFile& ini) {
    controller->ReadOptions();
    controller->Results().SaveResultColumns(ini, window.objectName());
  };
  LiveSectionsController* live = InstallLiveSections(window, *controller);
  // A loader that is already set is kept; this one fills the hook only when it is empty.
  if (!window.Grids.LoadLiveSectionsLayout)
    window.Grids.LoadLiveSectionsLayout = [&window, live] {
      StringGrid* grid = window.LiveSectionsGrid();
      if (!grid) return;
      // If several of the six kinds are on, the last in the list wins; if none is, the name stays
      // empty.
      QString item;
      for (const auto kind :
           {&DisplayOptions::RaceOval, &DisplayOptions::PracticeOval, &DisplayOptions::QualifyingOval,
            &DisplayOptions::RaceRoad, &DisplayOptions::PracticeRoad, &DisplayOptions::QualifyingRoad})
        if (window.Display().*kind) item = QString::fromLatin1(DisplayOptionItemName(kind));
      LoadLiveSectionsLayout(live->BoundSession(), DataFileBase + QStringLiteral(".ini"), item, grid->Table());
      // The layout is loaded straight into the grid's table, past the model, so the model has to
      // be told of the size. Setting each width to itself then looks idle but sends the loaded
      // widths through the grid's setter.
      grid->Model().SizeChanged();
      for (int col = 0; col < grid->ColCount(); ++col) grid->SetColWidths(col, grid->ColWidths(col));
    };
  // Must come before GridEditing is asked, which gives null until this has run.
  InstallGridEditing(window, *controller);
  // A column switched between time and speed re-lays the fastest grid over it.
  if (ResultsGridInteraction* edit = GridEditing(window))
    edit->Hooks.LayoutFastestSplitsGrid = [live] { live->LayoutFastestSplitsGrid(); };
  return controller;
}
