// File exchange commands of the main window: uploads, entry lists, settings packages and the CSV
// import. The work is FileExchange's; this wires it to the menus, the announcement list and the model.

#include <QAction>
#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include "feeds/ZidLogs.h"
#include "model/DataFiles.h"
#include "model/EntryList.h"
#include "model/GridSettings.h"
#include "model/ModelSettings.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "shell/FileExchange.h"
#include "export/TfrmCSVImporter.h"
#include "feeds/SessionHost.h"
#include "shell/FileExchangeCommands.h"
#include "shell/MainMenus.h"
#include "shell/ShellUi.h"
#include "widgets/WindowPeers.h"
#include "widgets/WindowRegistry.h"
#include "utils/ProgramLocation.h"

namespace {}  // namespace

// The host, menus, windows and timers are held by reference and not owned, so they must outlive
// this object. The FileExchange itself is not built here but at the first call of Exchange().
FileExchangeCommands::FileExchangeCommands(SessionHost& host, ShellUi& ui, MainMenus& menus, WindowRegistry& windows,
                                           QWidget& mainWindow, QTimer& inputTimer, QTimer& displayTimer, Hooks hooks)
    : host_(host),
      session_(host.TheSession()),
      ui_(ui),
      menus_(menus),
      windows_(windows),
      mainWindow_(mainWindow),
      inputTimer_(inputTimer),
      displayTimer_(displayTimer),
      hooks_(std::move(hooks)) {}

// Defined here because the header only forward-declares FileExchange, and the unique_ptr needs the
// complete type to delete it.
FileExchangeCommands::~FileExchangeCommands() = default;

void FileExchangeCommands::Wire(QObject* context) {
  // A name the menus do not know is skipped, so a missing item leaves the others wired. The
  // handlers capture this object while Qt ties them to the context, so this object must live at
  // least as long as the context.
  auto on = [this, context](const char* name, auto handler) {
    if (QAction* item = menus_.Item(QString::fromLatin1(name)))
      QObject::connect(item, &QAction::triggered, context, handler);
  };
  on("mnuUploadLogfile", [this] { mnuUploadLogfileClick(); });
  // Only the sender being non-null matters: it becomes withSender = true, which asks for the file.
  // A null sender takes the path without a question.
  on("mnuSaveEntryList", [this] { SaveEntryList(menus_.Item(QStringLiteral("mnuSaveEntryList"))); });
  on("mnuGetEntryList", [this] { GetEntryList(); });
  on("mnuExportSettings", [this] { mnuExportSettingsClick(); });
  on("mnuImportSettings", [this] { mnuImportSettingsClick(); });
  on("mnuImport", [this] { Import(); });
  on("mnuPackageAndSendFiles", [this] { PackageAndSendFiles(); });
  if (QAction* item = menus_.Item(QStringLiteral("mnuExportSettings")))
    item->setStatusTip(QStringLiteral("Export Settings"));
  if (QAction* item = menus_.Item(QStringLiteral("mnuImportSettings")))
    item->setStatusTip(QStringLiteral("Import Program Settings"));
}

// The exchange is built once and reused, but its endpoints are read again on each call, so a
// changed settings file counts from the next command on.
FileExchange& FileExchangeCommands::Exchange() {
  if (!exchange_) {
    exchange_ = std::make_unique<FileExchange>(ui_);
    exchange_->Announce = [this](const QString& line) { hooks_.announce(line); };
    exchange_->Now = hooks_.now;
    const QString programFile = hooks_.programFile();
    exchange_->ProgramFile = programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile;
    // Runs when the exchange asks for the logs, not when it is built, so it sees the debug log and
    // the log folder as they are then.
    exchange_->DiagnosticLogs = [this] {
      QStringList logs;
      if (CurrentSettings().DebugLogFile.IsOpen()) logs << CurrentSettings().DebugLogFile.FileName();
      // The decoders' error logs in place of the platform's crash reports.
      for (const QString& folder : QStringList{CurrentSettings().LogPath, DataFolder})
        if (!folder.isEmpty())
          for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*_Error.log")}, QDir::Files))
            logs << info.absoluteFilePath();
      return logs;
    };
  }
  // The servers are settings of the station, read as each command runs.
  try {
    const IniFile ini(hooks_.settingsFile());
    exchange_->Endpoints = ReadExchangeEndpoints(ini);
  } catch (const std::exception&) {
    // Unreadable settings reset the endpoints to empty hosts and port 21, so servers from an
    // earlier read are not used again.
    exchange_->Endpoints = {};
  }
  return *exchange_;
}

void FileExchangeCommands::mnuUploadLogfileClick() { Exchange().UploadLogfile(hooks_.rawLogFileName()); }

void FileExchangeCommands::SaveEntryList(QObject* sender) { Exchange().SaveEntryList(sender != nullptr); }

QString FileExchangeCommands::DownloadFile(const QString& url) { return Exchange().DownloadFile(url); }

void FileExchangeCommands::GetEntryList() {
  Exchange().GetEntryList();
  // The files were replaced behind the cache's back, maybe within one second of the last read.
  ForgetCachedIniFiles();
  // Runs whatever the download brought, since GetEntryList reports no result. Each car has its own
  // try, so one failed load is announced and the remaining cars are still loaded.
  for (int32_t i = 0; i < session_.LiveCompetitors.Length(); ++i) {
    try {
      LoadEntryList(session_, session_.LiveCompetitors[i]);
    } catch (const std::exception& error) {
      hooks_.announce(QString::fromUtf8(error.what()));
    }
  }
}

void FileExchangeCommands::PackageAndSendFiles() { Exchange().PackageAndSendFiles(); }

void FileExchangeCommands::mnuExportSettingsClick() { Exchange().ExportSettings(); }

void FileExchangeCommands::mnuImportSettingsClick() {
  // With nothing imported, the caches, the settings and the template stay as they are.
  if (!Exchange().ImportSettings()) return;
  ForgetCachedIniFiles();
  // The imported settings take effect as a Load Settings and the checked template would give them;
  // the start-up steps (timers, connections) are not run twice.
  hooks_.loadSettings();
  // The kinds are member pointers into the display options. The first one set is applied and ends
  // the loop, so at most one template is loaded even if several are set.
  for (const auto kind : kTemplateKinds)
    if (menus_.Options().*kind) {
      hooks_.loadTemplate(menus_.Item(QString::fromLatin1(DisplayOptionItemName(kind))));
      break;
    }
}

void FileExchangeCommands::Import() {
  QTimer* mapTimer = windows_.Find<TrackMapPeer>() ? windows_.Find<TrackMapPeer>()->DisplayTimer() : nullptr;
  // The importer's modal loop still delivers timer events, so the timers are stopped for its
  // duration. Their state is noted first, because only those that were running may be restarted
  // afterwards.
  const bool inputWasActive = inputTimer_.isActive();
  const bool mapWasActive = mapTimer && mapTimer->isActive();
  inputTimer_.stop();
  displayTimer_.stop();
  if (mapTimer) mapTimer->stop();
  {
    // The inner scope destroys the importer before the map is laid out again and the timers
    // restart.
    TfrmCSVImporter importer(host_.StartCsvImport(), ui_, &mainWindow_);
    importer.TimingWebsite = Exchange().Endpoints.TimingWebsite;
    importer.Importer().Host.DisconnectFeed = [this] {
      // Triggering the item acts like a click on it, so with the option already off the handler
      // must return first.
      if (!menus_.Options().ConnectToTimingScoring) return;
      if (QAction* item = menus_.Item(QStringLiteral("mnuConnecttoTimingScoring"))) item->trigger();
    };
    if (RunImporter) {
      // RunImporter takes the place of exec(), so the form's show step is called by hand before
      // the importer is handed over.
      importer.FormShow();
      RunImporter(importer);
    } else {
      importer.exec();
    }
  }
  if (windows_.Find<TrackMapPeer>()) windows_.Find<TrackMapPeer>()->Relayout();
  if (inputWasActive) inputTimer_.start();
  // Unlike the other two timers, this one starts without regard to its earlier state, except when
  // the main window is closing.
  if (!hooks_.closing()) displayTimer_.start();
  if (mapTimer && mapWasActive) mapTimer->start();
}
