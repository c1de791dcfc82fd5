// The small commands with which race control repairs or steers the live session from the menus.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>

#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/SortedOrders.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "shell/RecalculatePasses.h"
#include "shell/TfrmMain.h"

namespace {

// A double click on the pit-status picture re-subscribes the ZID session status.
class DoubleClickFilter : public QObject {
 public:
  // The filter is a child of the object it watches, so Qt deletes it with that object and no
  // pointer to it has to be kept.
  DoubleClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

 protected:
  // Returning true consumes the double click, so the label itself does not see it; other events go
  // on to the base class.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      action_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// Connects menu items to their handlers by object name. A name for which Item finds nothing is
// skipped silently, so a renamed item loses its command without an error.
void TfrmMain::WireCommands() {
  auto on = [this](const char* name, auto handler) {
    if (QAction* item = Item(QString::fromLatin1(name))) connect(item, &QAction::triggered, this, handler);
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
  on("mnuAbout", [this] { help_.DisplayAbout(ProgramVersion); });
  on("mnuWindowManager", [this] { help_.ShowWindowManager(); });
  // The returned handler stores the bare pointer, not a copy of the text, so path must outlive the
  // connection; string literals do.
  const auto helpPage = [this](const char* path) {
    return [this, path] { help_.LaunchHelpPage(SettingsFile, QString::fromLatin1(path)); };
  };
  on("mnuLaunchDocumentation", helpPage("/dravolin/documentation/"));
  on("mnuLaunchLogfiles", helpPage("/Logfiles/Quor/2024/"));
  on("mnuLaunchMaps", helpPage("/maps/"));
  on("mnuLaunchDravolincom", helpPage("/"));
  // "Track Status" has its items below it: opening it is its click.
  if (QMenu* status = menus_.Menu(QStringLiteral("mnuTrackStatus")))
    connect(status, &QMenu::aboutToShow, this, [this] { changeTrackStatus(); });
  // An existing picture is used if there is one. Otherwise a 16 by 16 label is made beside the
  // cars-in-pit field, and without that field there is no double click to wire.
  auto* pitStatus = findChild<QLabel*>(QStringLiteral("imgPitStatus"));
  if (!pitStatus && txtCarsInPit && txtCarsInPit->parentWidget()) {
    pitStatus = new QLabel(txtCarsInPit->parentWidget());
    pitStatus->setObjectName(QStringLiteral("imgPitStatus"));
    pitStatus->setFixedSize(16, 16);
    if (QLayout* layout = txtCarsInPit->parentWidget()->layout()) layout->addWidget(pitStatus);
  }
  if (pitStatus) pitStatus->installEventFilter(new DoubleClickFilter(pitStatus, [this] { changeTrackStatus(); }));
}

void TfrmMain::mnuNewTrackClick() {
  // The next track record of the feed then differs and is taken as a new track definition.
  session_.TrackData.LastTrackRecord = QStringLiteral("X");
  session_.TrackData.Field123.clear();
}

// Without a weather table there is nothing to empty, and a standard exception from the table ends
// the command quietly.
void TfrmMain::mnuNewWeatherClick() {
  if (!SessionDb().WeatherTable) return;
  try {
    SessionDb().WeatherTable->Empty();
  } catch (const std::exception&) {}
}

void TfrmMain::DisplayZID() {
  if (Windows.Zid) Windows.Zid->ShowWindow();
}

// UpdateDisplays returns at once while displayActive_ is set, so a flag left standing would keep
// the grids from refreshing. Both flags are cleared before the timer is armed for the next pass.
void TfrmMain::mnuResetClick() {
  inputBusy_ = false;
  displayActive_ = false;
  tmrDisplay.start();
}

// Zeroes the last times of the cars and the timing lines together, then starts the input timer
// again.
void TfrmMain::mnuUnstickCarsClick() {
  for (TCompetitorInfo& car : session_.LiveCompetitors) car.Telemetry.ElapsedTime = 0;  // the time of its last crossing
  for (TTimeLine& line : session_.TrackData.TimeLines) line.LastElapsedTime = 0;
  tmrProcessInput.start();
}

// The order matters: the decoder brings the elapsed time up to date, the track orders are built
// after it, and the running order window is refreshed last. A hidden or timer-driven window is
// left alone.
void TfrmMain::mnuUpdateElapsedTimeClick() {
  decoder_->UpdateElapsedTime();
  BuildTrackOrders(session_, menus_.Checked(QStringLiteral("mnuMergePitLane")));
  RunningOrderPeer* order = Windows.RunningOrder;
  if (!order || !order->Visible() || order->TimerDriven()) return;
  try {
    order->RefreshRunningOrder();
  } catch (...) {
    // The text stays only until the next display pass writes its own caption.
    SetCaption(QStringLiteral("Error updating field"));
  }
}

void TfrmMain::mnuResetFlagTimesonFirstFlagClick() {
  decoder_->ResetFlagsOnFirstFlag = menus_.Checked(QStringLiteral("mnuResetFlagTimes"));
}

// LEAVE has to go out before JOIN: the subscription is dropped and then made anew. Nothing is sent
// without a connected client.
void TfrmMain::changeTrackStatus() {
  if (!Windows.Zid || !Windows.Zid->Connected()) return;
  Windows.Zid->SendCommand(QStringLiteral("LEAVE:9000:timing.session.status:"));
  Windows.Zid->SendCommand(QStringLiteral("JOIN:9000:timing.session.status:"));
}

// Only the status text changes here; AfterPacket acts on it with the next packet, where a leading
// G or Y also clears sessionClosed_.
void TfrmMain::SetFlagGREEN() { session_.LiveSessionInfo.FlagStatus = QStringLiteral("G"); }

void TfrmMain::mnuFlagYELLOWClick() { session_.LiveSessionInfo.FlagStatus = QStringLiteral("Y"); }

// The sense is inverted: a checked item means the database is off. Qt toggles a checkable action
// before it emits triggered, so the new state is read.
void TfrmMain::mnuDisableDBClick() {
  CurrentSettings().DatabaseEnabled = !menus_.Checked(QStringLiteral("mnuDisableDB"));
}

void TfrmMain::RecalculatePasses() {
  RecalculatePassesHooks hooks;
  hooks.caption = [this](const QString& caption) {
    SetCaption(caption);
    // The title is drawn; the window takes no input until the count is done.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  const RecalculatePassesReport report = RecalculatePassesWithProgress(session_, hooks);
  SetCaption(report.message);
  // The message box keeps the result readable after a display pass has replaced the caption.
  ui_.ShowMessage(report.message);
}
