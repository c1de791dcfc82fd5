#include "shell/GridWiring.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "model/GridSettings.h"

#include "grids/ResultsGridController.h"
#include "grids/cells/LiveSectionsLayout.h"
#include "utils/ProgramLocation.h"
#include "shell/GridEditingWiring.h"
#include "shell/TfrmMain.h"

namespace {
bool Checked(TfrmMain& window, const char* name, bool whenMissing = false) {
  const QAction* item = window.Item(QString::fromLatin1(name));
  return item ? item->isChecked() : whenMissing;
}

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
  const char* ltr[] = {"mnuLTR_AverageLap", "mnuLTR_BestLap", "mnuLTR_LastLap",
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
    Gap2UsCompareElapsedTime = Checked(window, "mnuGap2UsCompareElapsedTime");
    Gap2UsLaps = Checked(window, "mnuGap2UsLaps");
    Gap2UsCalculateLaptimes = Checked(window, "mnuGap2UsCalculateLaptimes");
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
}  // namespace

QList<StringGrid*> MainWindowGrids(TfrmMain& window) {
  return {window.SessionStatusGrid(), window.SessionResultsGrid(), window.LiveSectionsGrid(), window.FastestSplitsGrid()};
}

ResultsGridController* InstallResultsGrids(TfrmMain& window) {
  auto* controller = new ResultsGridController(window.SessionResultsGrid(), window.SessionStatusGrid(),
                                               window.LiveSectionsGrid(), window.FastestSplitsGrid(), &window);
  controller->SetCaption = [&window](const QString& text) { window.setWindowTitle(text); };
  controller->Results().Connection = [&window] {
    FeedConnection feed;
    feed.PlayEnabled = window.ReplayLoaded();
    feed.SocketExists = window.Feed() != nullptr;
    feed.SocketConnected = window.FeedConnected();
    return feed;
  };
  QLabel* carsInPit = window.findChild<QLabel*>(QStringLiteral("txtCarsInPit"));
  controller->ShowStatusTexts = [&window, carsInPit](const StatusText& pit, const StatusText& banner) {
    if (carsInPit) {
      carsInPit->setText(pit.Text);
      carsInPit->setStyleSheet(LabelStyle(pit));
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
  if (!window.Grids.LoadLiveSectionsLayout)
    window.Grids.LoadLiveSectionsLayout = [&window] {
      StringGrid* grid = window.LiveSectionsGrid();
      if (!grid) return;
      QString item;
      for (const char* name : {"mnuRaceOval", "mnuPracticeOval", "mnuQualifyingOval", "mnuRaceRoad", "mnuPracticeRoad",
                               "mnuQualifyingRoad"})
        if (Checked(window, name)) item = QString::fromLatin1(name);
      LoadLiveSectionsLayout(DataFileBase + QStringLiteral(".ini"), item, grid->Table());
      grid->Model().SizeChanged();
      for (int col = 0; col < grid->ColCount(); ++col) grid->SetColWidths(col, grid->ColWidths(col));
    };
  InstallGridEditing(window, *controller);
  return controller;
}
