/*
 * Connects the main window's results grid and session status grid to the objects that run them.
 * InstallGridEditing is the entry: it installs the session status first, then creates the grid
 * interaction, fills its hooks with lambdas that call back into the window, and links the menu
 * items to it. The hooks hold the window by reference and read its state at each call, so the
 * window must outlive both objects. GridEditing and SessionStatus later find these objects by the
 * object names set at installation, so the names must match on both sides. WriteFlagCheckFile uses
 * that lookup to write the current flag to a text file.
 */
#include "shell/GridEditingWiring.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSaveFile>

#include "grids/ResultsGridController.h"
#include "grids/ResultsGridInteraction.h"
#include "grids/SessionStatusController.h"
#include "grids/cells/GridOptions.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "shell/ShellConstants.h"
#include "shell/TfrmMain.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowPeers.h"

namespace {
// Fixed width of the flag in pixels; its height follows the status grid.
constexpr int kFlagImageWidth = 150;

// The flag image stands beside the status grid, at its height.
QLabel* PlaceFlagImage(TfrmMain& window) {
  StringGrid* grid = window.SessionStatusGrid();
  auto* flag = window.findChild<QLabel*>(QStringLiteral("imgPitStatus"));
  QWidget* panel = grid ? grid->parentWidget() : nullptr;
  auto* column = panel ? qobject_cast<QBoxLayout*>(panel->layout()) : nullptr;
  // Without a grid inside a box layout there is nothing to rearrange. The existing label is
  // returned untouched and may be null, which is why the session update tests the flag before
  // sizing it.
  if (!grid || !column) return flag;
  // The grid's position is taken before the grid leaves the column, so the new row can go into the
  // same slot and the widgets around it keep their order.
  const int at = column->indexOf(grid);
  if (at < 0) return flag;
  // A label the window already has is reused and only moved; a new one gets the same object name,
  // so later lookups find either.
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
  // Clears size limits the label may have brought along; the session update gives it a fixed size
  // later.
  flag->setMinimumSize(0, 0);
  flag->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  line->addWidget(grid);
  line->addWidget(flag);
  // The stretch takes the spare width, which keeps the grid and the flag together at the left.
  line->addStretch(1);
  column->insertWidget(at, row);
  // Qt hides a widget when its parent changes, so the flag has to be shown again.
  flag->show();
  return flag;
}

}  // namespace

// Creates the status controller and gives it its access to the window: inputs, clock, caption,
// menu actions and prompts. It also sets the window's UpdateSessionInfo hook, which sizes the
// widgets, updates the controller and then ends the announcement highlight.
void InstallSessionStatus(TfrmMain& window, QObject* owner) {
  QLabel* flag = PlaceFlagImage(window);
  auto* status = new SessionStatusController(window.Context().Session, window.SessionStatusGrid(), flag, owner);
  status->setObjectName(QStringLiteral("SessionStatusController"));
  status->ReadInputs = [&window] {
    SessionStatusInputs in = SessionStatusGridInputs(window.Display());
    const QAction* closeFile = window.Item(QStringLiteral("mnuCloseFile"));
    // An open replay file is read from the state of the Close File item: a missing or disabled
    // item counts as no file.
    in.ReplayFileOpen = closeFile && closeFile->isEnabled();
    // The feed counts as active only when it exists and is connected; an existing feed without a
    // connection does not.
    in.FeedActive = window.Feed() != nullptr && window.FeedConnected();
    return in;
  };
  status->Now = [&window] { return QDateTimeToDateTime(window.Now()); };
  status->SetCaption = [&window](const QString& text) { window.setWindowTitle(text); };
  status->CheckTimeDistanceRace = [&window] { window.Display().Set(&DisplayOptions::TimeDistanceRace, true); };
  status->SessionTimeChecked = [&window] { return window.Display().SessionTime; };
  // Goes through the menu item so that the same handlers run as for a click. Without the item
  // nothing flips.
  status->FlipSessionTime = [&window] {
    if (QAction* item = window.Item(QStringLiteral("mnuSessionTime"))) item->trigger();
  };
  status->Prompts.InputBox = [&window](const QString& title, const QString& prompt, QString& value) {
    return window.Ui().InputBox(title, prompt, value);
  };
  status->Prompts.Confirm = [&window](const QString& question) { return window.Ui().Confirm(question); };
  status->Prompts.SetTimeOfDayOffset = [&window] { window.Options().SetTODoffset(); };
  window.Grids.UpdateSessionInfo = [&window, status, flag] {
    if (StringGrid* grid = window.SessionStatusGrid()) {
      // Beside the flag the grid shows all six columns, as wide as start-up made it.
      if (grid->maximumWidth() < QWIDGETSIZE_MAX && grid->minimumWidth() != grid->maximumWidth())
        grid->setMinimumWidth(grid->maximumWidth());
      // Comparing first avoids setting the size again on every update. A grid 120 pixels high
      // gives a flag of 150 by 120.
      if (flag && flag->size() != QSize(kFlagImageWidth, grid->height()))
        flag->setFixedSize(kFlagImageWidth, grid->height());
    }
    status->UpdateSessionInfo();
    // The announcement list loses its highlight two seconds after the last announcement.
    QListWidget* list = window.Announcements();
    const QColor highlight(RedOf(window.AnnouncementColor), GreenOf(window.AnnouncementColor),
                           BlueOf(window.AnnouncementColor));
    // The limit is exclusive: 2000 ms after the announcement the highlight stays, at 2001 ms it
    // goes. The colour test keeps the list from being reset and scrolled to the top again once the
    // highlight is gone.
    if (list && window.LastAnnouncementTime.isValid() && window.LastAnnouncementTime.msecsTo(window.Now()) > 2000 &&
        list->palette().color(QPalette::Base) == highlight) {
      list->setPalette(window.palette());
      list->scrollToTop();
    }
  };
}

void InstallGridEditing(TfrmMain& window, ResultsGridController& controller) {
  InstallSessionStatus(window, &controller);
  StringGrid* results = window.SessionResultsGrid();
  // The controller is passed as the last argument here and as the owner of the session status
  // above, while the window is handed over separately.
  auto* edit = new ResultsGridInteraction(controller.Results().BoundSession(), results, window.LiveSectionsGrid(),
                                          window.FastestSplitsGrid(), &window, &controller);
  edit->setObjectName(QStringLiteral("ResultsGridInteraction"));
  ResultsGridHooks& h = edit->Hooks;
  h.SetCaption = [&window](const QString& text) { window.setWindowTitle(text); };
  h.Announce = [&window](const QString& text) { window.AddAnnouncement(window.Announcements(), text); };
  h.InputBox = [&window](const QString& title, const QString& prompt, QString& value) {
    return window.Ui().InputBox(title, prompt, value);
  };
  h.ChooseColor = [&window](QColor& color) { return window.Ui().ChooseColor(color); };
  h.ApplicationTitle = [] { return QString::fromLatin1(kApplicationTitle); };
  // The team cars are set before the drive times report is refreshed, so the report is drawn from
  // the new state. A hidden or missing report is skipped.
  h.ApplyTeamCars = [&window] {
    window.setTeamCar(nullptr);
    if (DriveTimesPeer* drive = window.Windows.Find<DriveTimesPeer>(); drive && drive->Report().Visible())
      drive->Report().Refresh();
  };
  h.FindCar = [&window] { window.TeamCar().FindCar(); };
  // A double click on a car opens its time card (the reports library sets the hooks).
  h.BuildTimeCard = [&window] {
    if (window.Windows.Find<TimeCardService>()) window.Windows.Find<TimeCardService>()->BuildTimeCardTable();
  };
  h.ShowTimeCard = [&window](const QString& number) {
    // No time card service counts as success, so the caller sees false only when the service
    // returns null or throws.
    if (!window.Windows.Find<TimeCardService>()) return true;
    try {
      return window.Windows.Find<TimeCardService>()->OpenTimeCard(number) != nullptr;
    } catch (const std::exception&) {
      return false;
    }
  };
  h.UpdateScoreboard = [&window] {
    // The window's hook is looked up at each call, so it may be set after this installation; while
    // it is empty the request does nothing.
    if (window.Grids.UpdateScoreboard) window.Grids.UpdateScoreboard();
  };
  h.RepaintResults = [&controller] { controller.RefreshResultsGrid(false); };
  h.RefreshMarkedWindows = [&window] {
    WindowRegistry& w = window.Windows;
    // Every graph window is one of Graphs, the first one too.
    for (GraphPeer* graph : w.FindAll<GraphPeer>())
      if (graph) graph->RefreshChart();
    // Graphs are refreshed whether shown or not, but these windows only while visible.
    for (RefreshPeer* peer : w.FindAll<MarkedCarViews>())
      if (peer && peer->Visible()) peer->Refresh();
  };
  h.SetupLiveSectionColumns = [&window] {
    if (window.Grids.SetupLiveSectionColumns) window.Grids.SetupLiveSectionColumns(false);
  };
  h.WidenWindow = [&window](int contentWidth) {
    window.resize(window.frameGeometry().width() - window.width() + contentWidth, window.height());
  };
  h.SortColumnTitles = [&window] { return window.Display().SortColumnTitles; };
  // Collects the classes switched off in the menu. Items that cannot be checked, such as
  // separators, are skipped, and the mnemonic mark is removed, so "&GT3" is returned as "GT3".
  // Without the menu the list is empty, which means no class is unchecked.
  h.UncheckedClasses = [&window] {
    QStringList unchecked;
    if (const QMenu* classes = window.Menus().Menu(QStringLiteral("mnuResultsClasses")))
      for (const QAction* item : classes->actions())
        if (item->isCheckable() && !item->isChecked()) unchecked << item->text().remove(u'&');
    return unchecked;
  };
  h.SetShowAsSpeedCaption = [&window](const QString& caption) {
    if (QAction* item = window.Item(QStringLiteral("mnuShowColumnAsSpeed"))) item->setText(caption);
  };
  h.SetFreezeCaption = [&window](const QString& caption) {
    if (QAction* item = window.Item(QStringLiteral("mnuFreezeColumns"))) item->setText(caption);
  };
  // Missing menu items are skipped. The interaction object is the connection's context, so Qt
  // drops the handlers when it is destroyed and their captured pointer is not used afterwards.
  auto on = [&window, edit](const char* name, auto handler) {
    if (QAction* item = window.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, edit, handler);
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
    // Qt emits customContextMenuRequested only under this policy, so it must be set for the
    // connection below to have an effect.
    results->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(results, &QWidget::customContextMenuRequested, edit, [&window, results](const QPoint& at) {
      if (QMenu* popup = window.Menus().Menu(QStringLiteral("popResults")))
        popup->popup(results->viewport()->mapToGlobal(at));
    });
  }
}

// The search goes through all descendants of the window, so the object need not be its direct
// child. The result is null until InstallGridEditing has run.
ResultsGridInteraction* GridEditing(TfrmMain& window) {
  return window.findChild<ResultsGridInteraction*>(QStringLiteral("ResultsGridInteraction"));
}

SessionStatusController* SessionStatus(TfrmMain& window) {
  return window.findChild<SessionStatusController*>(QStringLiteral("SessionStatusController"));
}

// Writes two lines: the flag word, then its colour as upper-case hex, for example "#FF0000" for
// pure red. Without a status controller nothing is written and the result is still true; false
// means the file could not be written.
bool WriteFlagCheckFile(TfrmMain& window, const QString& folder, QString* error) {
  const SessionStatusController* status = SessionStatus(window);
  if (!status) return true;
  const QString name = QDir(folder).filePath(QStringLiteral("imgPitStatus.txt"));
  QSaveFile file(name);
  const QByteArray text =
      (status->FlagWord() + u'\n' + ToQColor(status->FlagColor()).name(QColor::HexRgb).toUpper() + u'\n').toUtf8();
  // The order matters: the folder must exist before the file can be opened in it. QSaveFile writes
  // to a temporary file and replaces the target only on commit, so a failure before that keeps the
  // previous file.
  if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(text) < 0 || !CommitSaveFile(file)) {
    // The error pointer is optional; a caller that passes null only gets the result.
    if (error) *error = QStringLiteral("Cannot write ") + name + QStringLiteral(": ") + file.errorString();
    return false;
  }
  return true;
}
