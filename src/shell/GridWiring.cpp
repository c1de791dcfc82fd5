#include "shell/GridWiring.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSaveFile>

#include "model/GridSettings.h"

#include "grids/ResultsGridController.h"
#include "grids/ResultsGridInteraction.h"
#include "grids/SessionStatusController.h"
#include "platform/DateTime.h"
#include "shell/ShellConstants.h"
#include "grids/cells/LiveSectionsLayout.h"
#include "utils/ProgramLocation.h"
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

namespace {
constexpr int kFlagImageWidth = 150;

// The flag image stands beside the status grid, at its height.
QLabel* PlaceFlagImage(TfrmMain& window) {
  StringGrid* grid = window.SessionStatusGrid();
  auto* flag = window.findChild<QLabel*>(QStringLiteral("imgPitStatus"));
  QWidget* panel = grid ? grid->parentWidget() : nullptr;
  auto* column = panel ? qobject_cast<QBoxLayout*>(panel->layout()) : nullptr;
  if (!grid || !column) return flag;
  const int at = column->indexOf(grid);
  if (at < 0) return flag;
  if (!flag) {
    flag = new QLabel(panel);
    flag->setObjectName(QStringLiteral("imgPitStatus"));
  }
  auto* row = new QWidget(panel);
  row->setObjectName(QStringLiteral("pnlSessionStatus"));
  // As high as the grid: the results grid below takes the rest.
  row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(4);
  column->removeWidget(grid);
  grid->setParent(row);
  flag->setParent(row);
  flag->setMinimumSize(0, 0);
  flag->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  line->addWidget(grid);
  line->addWidget(flag);
  line->addStretch(1);
  column->insertWidget(at, row);
  flag->show();
  return flag;
}

void InstallSessionStatus(TfrmMain& window, QObject* owner) {
  QLabel* flag = PlaceFlagImage(window);
  auto* status = new SessionStatusController(window.SessionStatusGrid(), flag, owner);
  status->setObjectName(QStringLiteral("SessionStatusController"));
  status->ReadInputs = [&window] {
    SessionStatusInputs in;
    in.UseSystemClock = Checked(window, "mnuUseSystemClock");
    in.SessionTime = Checked(window, "mnuSessionTime");
    in.TimedRace = Checked(window, "mnuTimedRace");
    in.TimeDistanceRace = Checked(window, "mnuTimeDistanceRace");
    const QAction* closeFile = window.Item(QStringLiteral("mnuCloseFile"));
    in.ReplayFileOpen = closeFile && closeFile->isEnabled();
    in.FeedActive = window.Feed() != nullptr && window.FeedConnected();
    return in;
  };
  status->Now = [&window] { return QDateTimeToDateTime(window.Now()); };
  status->SetCaption = [&window](const QString& text) { window.setWindowTitle(text); };
  status->CheckTimeDistanceRace = [&window] {
    if (QAction* item = window.Item(QStringLiteral("mnuTimeDistanceRace"))) item->setChecked(true);
  };
  status->SessionTimeChecked = [&window] { return Checked(window, "mnuSessionTime"); };
  status->FlipSessionTime = [&window] {
    if (QAction* item = window.Item(QStringLiteral("mnuSessionTime"))) item->trigger();
  };
  status->Prompts.InputBox = [&window](const QString& title, const QString& prompt, QString& value) {
    return window.Ui().InputBox(title, prompt, value);
  };
  status->Prompts.Confirm = [&window](const QString& question) { return window.Ui().Confirm(question); };
  status->Prompts.SetTimeOfDayOffset = [&window] { window.SetTODoffset(); };
  window.Grids.UpdateSessionInfo = [&window, status, flag] {
    if (StringGrid* grid = window.SessionStatusGrid()) {
      // Beside the flag the grid shows all six columns, as wide as start-up made it.
      if (grid->maximumWidth() < QWIDGETSIZE_MAX && grid->minimumWidth() != grid->maximumWidth())
        grid->setMinimumWidth(grid->maximumWidth());
      if (flag && flag->size() != QSize(kFlagImageWidth, grid->height()))
        flag->setFixedSize(kFlagImageWidth, grid->height());
    }
    status->UpdateSessionInfo();
    // The announcement list loses its highlight two seconds after the last announcement.
    QListWidget* list = window.Announcements();
    const QColor highlight(RedOf(window.AnnouncementColor), GreenOf(window.AnnouncementColor),
                           BlueOf(window.AnnouncementColor));
    if (list && window.LastAnnouncementTime.isValid() && window.LastAnnouncementTime.msecsTo(window.Now()) > 2000 &&
        list->palette().color(QPalette::Base) == highlight) {
      list->setPalette(window.palette());
      list->scrollToTop();
    }
  };
}

void InstallGridEditing(TfrmMain& window, ResultsGridController& controller) {
  StringGrid* results = window.SessionResultsGrid();
  auto* edit = new ResultsGridInteraction(results, window.LiveSectionsGrid(), window.FastestSplitsGrid(), &window,
                                          &controller);
  edit->setObjectName(QStringLiteral("ResultsGridInteraction"));
  ResultsGridHooks& h = edit->Hooks;
  h.SetCaption = [&window](const QString& text) { window.setWindowTitle(text); };
  h.Announce = [&window](const QString& text) { window.AddAnnouncement(window.Announcements(), text); };
  h.InputBox = [&window](const QString& title, const QString& prompt, QString& value) {
    return window.Ui().InputBox(title, prompt, value);
  };
  h.ChooseColor = [&window](QColor& color) { return window.Ui().ChooseColor(color); };
  h.ApplicationTitle = [] { return QString::fromLatin1(kApplicationTitle); };
  h.ApplyTeamCars = [&window] {
    window.setTeamCar(nullptr);
    if (RefreshPeer* report = window.Windows.Peer(QStringLiteral("TfrmDriveTimesReport")); report && report->Visible())
      report->Refresh();
  };
  h.FindCar = [&window] { window.FindCar(); };
  // BuildTimeCard and ShowTimeCard stay empty until a time card window exists: a double click then
  // changes nothing but the Status column.
  h.UpdateScoreboard = [&window] {
    if (window.Grids.UpdateScoreboard) window.Grids.UpdateScoreboard();
  };
  h.RepaintResults = [&controller] { controller.RefreshResultsGrid(false); };
  h.RefreshMarkedWindows = [&window] {
    WindowRegistry& w = window.Windows;
    if (w.GraphAnalysis && w.GraphAnalysis->Visible()) w.GraphAnalysis->RefreshChart();
    for (GraphPeer* graph : w.Graphs)
      if (graph) graph->RefreshChart();
    for (const char* name : {"TfrmDriveTimesReport", "TF1", "TF2", "TF3", "TF4"})
      if (RefreshPeer* peer = w.Peer(QString::fromLatin1(name)); peer && peer->Visible()) peer->Refresh();
  };
  h.SetupLiveSectionColumns = [&window] {
    if (window.Grids.SetupLiveSectionColumns) window.Grids.SetupLiveSectionColumns(false);
  };
  h.WidenWindow = [&window](int contentWidth) {
    window.resize(window.frameGeometry().width() - window.width() + contentWidth, window.height());
  };
  h.SortColumnTitles = [&window] { return Checked(window, "mnuSortColumnTitles"); };
  h.UncheckedClasses = [&window, &controller] {
    ReadOptions(window, controller);
    return controller.Results().Options.UncheckedClasses;
  };
  h.SetShowAsSpeedCaption = [&window](const QString& caption) {
    if (QAction* item = window.Item(QStringLiteral("mnuShowColumnAsSpeed"))) item->setText(caption);
  };
  h.SetFreezeCaption = [&window](const QString& caption) {
    if (QAction* item = window.Item(QStringLiteral("mnuFreezeColumns"))) item->setText(caption);
  };
  auto on = [&window, edit](const char* name, auto handler) {
    if (QAction* item = window.Item(QString::fromLatin1(name))) QObject::connect(item, &QAction::triggered, edit, handler);
  };
  on("mnuEditColumn", [edit] { edit->EditColumn(); });
  on("mnuAddColumn", [edit] { edit->InsertColumn(); });
  on("mnuDeleteColumn", [edit] { edit->DeleteColumn(); });
  on("mnuAutoSizeResultsColumns1", [edit] { edit->AutoSizeResultsColumns1(); });
  on("mnuResultsSelectAll", [edit] { edit->SelectAllResults(); });
  on("mnuResultsClearAll", [edit] { edit->DeselectAllResults(); });
  on("mnuFreezeColumns", [edit] { edit->FreezeColumns(); });
  on("mnuShowColumnAsSpeed", [edit] { edit->ShowAsSpeed(true); });
  // An open column editor takes the new order of its list at once.
  on("mnuSortColumnTitles", [edit] {
    if (edit->FieldList()->isVisible()) edit->EditColumn();
  });
  // The results popup opens where the grid was pressed; a grid with its own menu keeps it.
  if (results && results->contextMenuPolicy() != Qt::CustomContextMenu) {
    results->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(results, &QWidget::customContextMenuRequested, edit, [&window, results](const QPoint& at) {
      if (QMenu* popup = window.Menus().Menu(QStringLiteral("popResults")))
        popup->popup(results->viewport()->mapToGlobal(at));
    });
  }
}
}  // namespace

ResultsGridInteraction* GridEditing(TfrmMain& window) {
  return window.findChild<ResultsGridInteraction*>(QStringLiteral("ResultsGridInteraction"));
}

SessionStatusController* SessionStatus(TfrmMain& window) {
  return window.findChild<SessionStatusController*>(QStringLiteral("SessionStatusController"));
}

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
  InstallSessionStatus(window, controller);
  InstallGridEditing(window, *controller);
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
  return controller;
}

bool WriteFlagCheckFile(TfrmMain& window, const QString& folder, QString* error) {
  const SessionStatusController* status = SessionStatus(window);
  if (!status) return true;
  const QString name = QDir(folder).filePath(QStringLiteral("imgPitStatus.txt"));
  QSaveFile file(name);
  const QByteArray text =
      (status->FlagWord() + u'\n' + ToQColor(status->FlagColor()).name(QColor::HexRgb).toUpper() + u'\n').toUtf8();
  if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(text) < 0 || !file.commit()) {
    if (error) *error = QStringLiteral("Cannot write ") + name + QStringLiteral(": ") + file.errorString();
    return false;
  }
  return true;
}
