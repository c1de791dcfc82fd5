// The small commands with which race control repairs or steers the live session from the menus,
// and the Help menu's pages.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "feeds/RmonDecoder.h"
#include "model/DebugLog.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "model/SortedOrders.h"
#include "platform/CaughtFault.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "shell/RecalculatePasses.h"
#include "shell/HelpAndUpdates.h"
#include "shell/MainMenus.h"
#include "shell/SessionCommands.h"
#include "shell/ShellUi.h"
#include "widgets/WindowPeers.h"
#include "widgets/WindowRegistry.h"

namespace {

// A double click on the pit-status picture re-subscribes the ZID session status.
class DoubleClickFilter : public QObject {
 public:
  // The parent owns the filter, so a filter parented to the label it watches is deleted together
  // with it.
  DoubleClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      action_();
      // Returning true ends the event here, so the watched widget never sees the double click;
      // other events take the normal path below.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// Apart from the hooks these are references, so the session, windows, label and timer must outlive
// this object.
SessionCommands::SessionCommands(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows,
                                 TRMON& decoder, HelpAndUpdates& help, QWidget& mainWindow, QLabel& carsInPit,
                                 QTimer& inputTimer, Hooks hooks)
    : session_(session),
      ui_(ui),
      menus_(menus),
      windows_(windows),
      decoder_(decoder),
      help_(help),
      mainWindow_(mainWindow),
      carsInPit_(carsInPit),
      inputTimer_(inputTimer),
      hooks_(std::move(hooks)) {}

// Call it once: a second call would connect every handler again, and one click would then run its
// command twice. The handlers capture this object, so `context` must not outlive it.
void SessionCommands::Wire(QObject* context) {
  auto on = [this, context](const char* name, auto handler) {
    // A name the menus do not know is skipped, and the other items are still connected.
    if (QAction* item = menus_.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, context, handler);
  };
  on("mnuNewTrack", [this] { mnuNewTrackClick(); });
  on("mnuNewWeather", [this] { mnuNewWeatherClick(); });
  on("mnuZIDV2", [this] { DisplayZID(); });
  on("mnuReset", [this] { mnuResetClick(); });
  on("mnuUnstickCars", [this] { mnuUnstickCarsClick(); });
  on("mnuUpdateElapsedTime", [this] { mnuUpdateElapsedTimeClick(); });
  on("mnuFlagGREEN", [this] { SetFlagGREEN(); });
  on("mnuFlagYELLOW", [this] { mnuFlagYELLOWClick(); });
  on("mnuDisableDB", [this] { mnuDisableDBClick(); });
  on("mnuRecalculatePasses", [this] { RecalculatePasses(); });
  on("mnuAbout", [this] { help_.DisplayAbout(hooks_.programVersion()); });
  on("mnuWindowManager", [this] { help_.ShowWindowManager(); });
  // The returned handler keeps the bare pointer, so the path must be a string literal or live as
  // long. The settings file is asked for at the click, not while wiring.
  const auto helpPage = [this](const char* path) {
    return [this, path] { help_.LaunchHelpPage(hooks_.settingsFile(), QString::fromLatin1(path)); };
  };
  on("mnuLaunchDocumentation", helpPage("/dravolin/documentation/"));
  on("mnuLaunchLogfiles", helpPage("/Logfiles/Quor/2024/"));
  on("mnuLaunchMaps", helpPage("/maps/"));
  on("mnuLaunchDravolincom", helpPage("/"));
  // "Track Status" has its items below it: opening it is its click.
  if (QMenu* status = menus_.Menu(QStringLiteral("mnuTrackStatus")))
    QObject::connect(status, &QMenu::aboutToShow, context, [this] { changeTrackStatus(); });
  // A label that already carries this name is used again; otherwise one is made in the parent of
  // the cars-in-pit label. If that label has no parent, there is no picture, and the menu remains
  // the way to re-subscribe.
  auto* pitStatus = mainWindow_.findChild<QLabel*>(QStringLiteral("imgPitStatus"));
  if (!pitStatus && carsInPit_.parentWidget()) {
    pitStatus = new QLabel(carsInPit_.parentWidget());
    pitStatus->setObjectName(QStringLiteral("imgPitStatus"));
    pitStatus->setFixedSize(16, 16);
    if (QLayout* layout = carsInPit_.parentWidget()->layout()) layout->addWidget(pitStatus);
  }
  if (pitStatus) pitStatus->installEventFilter(new DoubleClickFilter(pitStatus, [this] { changeTrackStatus(); }));
}

void SessionCommands::mnuNewTrackClick() {
  // The next track record of the feed then differs and is taken as a new track definition.
  session_.TrackData.LastTrackRecord = QStringLiteral("X");
  session_.TrackData.Field123.clear();
}

// Does nothing without a weather table. A failure to empty it is logged and shown, and does not
// leave the handler.
void SessionCommands::mnuNewWeatherClick() {
  if (!SessionDb().WeatherTable) return;
  try {
    SessionDb().WeatherTable->Empty();
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("emptying the weather table"));
    ui_.ShowMessage(QStringLiteral("Cannot empty the weather table: ") + CaughtFaultText());
  }
}

void SessionCommands::DisplayZID() {
  if (windows_.Find<ZidPeer>()) windows_.Find<ZidPeer>()->ShowWindow();
}

void SessionCommands::mnuResetClick() { hooks_.resetPasses(); }

// Cars and timing lines are zeroed together, so neither side keeps an elapsed time to be compared
// with the other's zero. Starting a QTimer that already runs just restarts its interval.
void SessionCommands::mnuUnstickCarsClick() {
  for (TCompetitorInfo& car : session_.LiveCompetitors) car.Telemetry.ElapsedTime = 0;  // the time of its last crossing
  for (TTimeLine& line : session_.TrackData.TimeLines) line.LastElapsedTime = 0;
  inputTimer_.start();
}

// The order matters: the decoder updates the elapsed time, the track orders are rebuilt, and then
// the running order window is refreshed.
void SessionCommands::mnuUpdateElapsedTimeClick() {
  decoder_.UpdateElapsedTime();
  BuildTrackOrders(session_, menus_.Options().MergePitLane);
  RunningOrderPeer* order = windows_.Find<RunningOrderPeer>();
  // A hidden window needs no refresh, and one driven by its timer is left to that timer. The
  // rebuilt orders stay in the session either way.
  if (!order || !order->Visible() || order->TimerDriven()) return;
  try {
    order->RefreshRunningOrder();
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("refreshing the running order"));
    // A failed refresh shows in the caption and the log, without a message box to click away.
    hooks_.setCaption(QStringLiteral("Error updating field"));
  }
}

// Reached by opening the "Track Status" menu and by double-clicking the pit-status picture.
// Without a connected ZID window nothing is sent.
void SessionCommands::changeTrackStatus() {
  if (!windows_.Find<ZidPeer>() || !windows_.Find<ZidPeer>()->Connected()) return;
  // Leaving comes before joining the same channel; in the reverse order the subscription would end
  // with the leave.
  windows_.Find<ZidPeer>()->SendCommand(QStringLiteral("LEAVE:9000:timing.session.status:"));
  windows_.Find<ZidPeer>()->SendCommand(QStringLiteral("JOIN:9000:timing.session.status:"));
}

// Changes the model's field and nothing else: no redraw is asked for here, and the value stands
// until something writes it again.
void SessionCommands::SetFlagGREEN() { session_.LiveSessionInfo.FlagStatus = QStringLiteral("G"); }

void SessionCommands::mnuFlagYELLOWClick() { session_.LiveSessionInfo.FlagStatus = QStringLiteral("Y"); }

// The menu option says "disable" and the setting says "enabled", hence the negation: a ticked
// option gives false. ReplayTransaction::Begin then opens no transaction, while one already open
// is still committed, since Commit does not test the setting.
void SessionCommands::mnuDisableDBClick() { CurrentSettings().DatabaseEnabled = !menus_.Options().DisableDB; }

void SessionCommands::RecalculatePasses() {
  RecalculatePassesHooks hooks;
  // Progress texts reach the caption through this hook. Clicks and keys are held back and
  // delivered later, but timers and sockets are still served while the count is under way.
  hooks.caption = [this](const QString& caption) {
    hooks_.setCaption(caption);
    // The title is drawn; the window takes no input until the count is done.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  const RecalculatePassesReport report = RecalculatePassesWithProgress(session_, hooks);
  // The result replaces the last progress text before the message box opens, so the caption still
  // shows it once the box is closed.
  hooks_.setCaption(report.message);
  ui_.ShowMessage(report.message);
}
