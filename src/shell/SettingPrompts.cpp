// Setting prompts that stand on their own: the team car's average lap override, the settings
// dialog's pages, the registry clean-up, window places, the colour list and the lap data rebuilds.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "feeds/InputSettings.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "model/LapPositionLists.h"
#include "model/RaceProjection.h"
#include "model/TeamCar.h"
#include "shell/SettingsKeys.h"
#include "shell/MainMenus.h"
#include "shell/SettingPrompts.h"
#include "shell/ShellUi.h"
#include "utils/ProgramLocation.h"
#include "utils/TimeText.h"
#include "widgets/FormLayout.h"
#include "widgets/ToolWindow.h"
#include "widgets/WindowRegistry.h"

namespace {

// A stored override is milliseconds times the session's time scale, so both are divided out:
// 925000 at scale 10 with 3 digits shows "[92.500]". Zero or less means no override and gives the
// bare caption.
QString OverrideCaption(int32_t overrideMs, int32_t timeScale, int32_t digits) {
  if (overrideMs <= 0) return QStringLiteral("OverRide Average Laptime");
  return QStringLiteral("OverRide Average Laptime [") +
         QString::number(overrideMs / 1000.0 / timeScale, 'f', std::clamp(digits, 0, 6)) + u']';
}

}  // namespace

SettingPrompts::SettingPrompts(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows,
                               QWidget& mainWindow, Hooks hooks)
    : session_(session), ui_(ui), menus_(menus), windows_(windows), mainWindow_(mainWindow), hooks_(std::move(hooks)) {}

void SettingPrompts::Wire(QObject* context) {
  // Items are looked up by name and a missing one is passed over. The handlers capture this object
  // but are tied to `context`, so this object has to live at least as long as `context` does.
  const auto on = [this, context](const char* name, auto handler) {
    if (QAction* item = menus_.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, context, handler);
  };
  on("mnuConfiguration", [this] { ConfigurationDialog(); });
  on("mnuResetWindowLocation", [this] { ResetWindowLocation(); });
  // The item passes itself as sender, which is what makes the method open its box; any other
  // sender only refreshes.
  on("mnuOverRideAverageLaptime",
     [this] { mnuOverRideAverageLaptimeClick(menus_.Item(QStringLiteral("mnuOverRideAverageLaptime"))); });
  on("mnuSetFuelEconomy", [this] { SetFuelEconomy(); });
  on("mnuCleanRegistry", [this] { CleanRegistry(); });
  on("mnuRenderColorList", [this] { RenderColorList(); });
  on("mnuCreateTimeCardtable", [this] { mnuCreateTimeCardtableClick(); });
  on("mnuPopulateLapData", [this] { PopulateLapData(); });
}

void SettingPrompts::mnuOverRideAverageLaptimeClick(QObject* sender) {
  QAction* item = menus_.Item(QStringLiteral("mnuOverRideAverageLaptime"));
  try {
    // Without a team car in range nothing changes, not even the caption.
    if (!session_.LiveCompetitors.InRange(session_.TeamCarIndex)) return;
    TCompetitorInfo& car = session_.LiveCompetitors[session_.TeamCarIndex];
    const int32_t scale = TimeScaleOf(session_.LiveSessionInfo);
    if (sender && sender == item) {
      // The rolling average is only proposed: a cancelled box sets no override.
      const int32_t proposal = car.OverrideAverageLapTime > 0 ? car.OverrideAverageLapTime : car.RollingAverage;
      QString text =
          QString::number(proposal / 1000.0 / scale, 'f', std::clamp(session_.LiveSessionInfo.TimeDigits, 0, 6));
      if (ui_.InputBox(QStringLiteral("Use Custom Team Average Laptime for Laps To Go"),
                       QStringLiteral("Custom Team Average Laptime (m:ss.nnn or ss.nnnn), 0 to clear"), text)) {
        // An unreadable answer leaves the override as it was, and 0 clears it. The product is made
        // in 64 bits and then clamped: 24 hours are 86400000 ms, which at scale 100 would overflow
        // 32 bits.
        if (const auto ms = OverrideAnswerMs(text))
          car.OverrideAverageLapTime = static_cast<int32_t>(std::clamp<int64_t>(*ms * scale, 0, INT32_MAX));
      }
    }
    // Reached after an answer, a cancelled box or a plain refresh alike, so caption, projection
    // and record are renewed in each case.
    if (item) item->setText(OverrideCaption(car.OverrideAverageLapTime, scale, session_.LiveSessionInfo.TimeDigits));
    UpdateRaceProjection(session_, car);
    TeamCarRecordWritten(session_, session_.TeamCarIndex, car);
  } catch (const std::exception& error) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("*** OverRide Average Laptime: ") +
                                             QString::fromUtf8(error.what()));
  }
}

void SettingPrompts::SetFuelEconomy() {
  // The peer is cast across to its window side; the result is null when there is no peer or it is
  // not a ToolWindow.
  auto* setup = dynamic_cast<ToolWindow*>(windows_.FindOrMake<SetupPeer>());
  if (!setup) return;
  setup->show();
  setup->raise();
  if (windows_.Find<SetupPeer>()) windows_.Find<SetupPeer>()->ShowPitStopsPage();
}

void SettingPrompts::ConfigurationDialog() {
  // The fields are filled before the window is shown, so it opens with the current values. The
  // `connection` hook is called unchecked and must be set.
  if (windows_.FindOrMake<SetupPeer>())
    windows_.Find<SetupPeer>()->SetConnectionFields(CurrentSettings().LogPath, CurrentSettings().DatabaseFolder,
                                                    hooks_.connection().PrimaryAddr, hooks_.connection().PrimaryPort);
  if (auto* setup = dynamic_cast<ToolWindow*>(windows_.Find<SetupPeer>())) {
    setup->show();
    setup->raise();
  }
}

void SettingPrompts::CleanRegistry() {
  // ClearVersionRegistry runs whichever answer is given; the answer is only its argument.
  ClearVersionRegistry(ui_.ConfirmDefault(QStringLiteral("Delete Old Versions?"), false));
}

void SettingPrompts::ResetWindowLocation() {
  // Hidden windows keep their place, and menus, popups and tooltips are passed over because they
  // are top-level widgets too.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != &mainWindow_ && window->isVisible() && !qobject_cast<QMenu*>(window) &&
        window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip)
      KeepFormOnDesktop(*window);
}

void SettingPrompts::RenderColorList() {
  // Into the data folder: the current folder may be anywhere, and not writable.
  const int count = std::max(1, CurrentSettings().GraphPalette.Length());
  // One column 5 pixels wide per colour: 12 colours give 60 by 150. An empty palette still gets
  // one white column, since a QImage of width 0 is null and cannot be painted on or saved.
  QImage image(5 * count, 150, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int i = 0; i < CurrentSettings().GraphPalette.Length(); ++i) {
    // Red sits in the low byte, so 255 is pure red and 16711680 pure blue.
    const int32_t bgr = CurrentSettings().GraphPalette[i];
    painter.fillRect(5 * i, 0, 5, 150, QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
  }
  painter.end();
  if (!image.save(DataFolder + QStringLiteral("ColorList.bmp"), "BMP"))
    ui_.ShowMessage(QStringLiteral("Cannot write ") + DataFolder + QStringLiteral("ColorList.bmp"));
}

void SettingPrompts::mnuCreateTimeCardtableClick() {
  // Looks the service up without making it; when there is none, the command does nothing.
  if (windows_.Find<TimeCardService>()) windows_.Find<TimeCardService>()->BuildTimeCardTable();
}

void SettingPrompts::PopulateLapData() {
  try {
    RebuildLapPositionLists(session_, false);
  } catch (const std::exception& error) {
    ui_.ShowMessage(QString::fromUtf8(error.what()));
  }
  // Outside the try block, so the charts are also refreshed after a rebuild that failed part way.
  if (hooks_.refreshLapCharts) hooks_.refreshLapCharts();
}
