// File exchange commands of the main window: uploads, entry lists, settings packages and the CSV
// import. The work is FileExchange's; this wires it to the menus, the announcement list and the model.

#include <QAction>
#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidget>

#include "feeds/ZidLogs.h"
#include "model/DataFiles.h"
#include "model/EntryList.h"
#include "model/GridSettings.h"
#include "model/ModelSettings.h"
#include "platform/IniFile.h"
#include "shell/FileExchange.h"
#include "export/TfrmCSVImporter.h"
#include "shell/TfrmMain.h"
#include "utils/ProgramLocation.h"

namespace {
const char* const kTemplateItems[] = {"mnuRaceOval", "mnuPracticeOval", "mnuQualifyingOval",
                                      "mnuRaceRoad", "mnuPracticeRoad", "mnuQualifyingRoad"};
}  // namespace

void TfrmMain::WireFileExchange() {
  auto on = [this](const char* name, auto handler) {
    if (QAction* item = Item(QString::fromLatin1(name))) connect(item, &QAction::triggered, this, handler);
  };
  on("mnuUploadLogfile", [this] { mnuUploadLogfileClick(); });
  on("mnuSaveEntryList", [this] { SaveEntryList(Item(QStringLiteral("mnuSaveEntryList"))); });
  on("mnuGetEntryList", [this] { GetEntryList(); });
  on("mnuExportSettings", [this] { mnuExportSettingsClick(); });
  on("mnuImportSettings", [this] { mnuImportSettingsClick(); });
  on("mnuImport", [this] { Import(); });
  on("mnuPackageAndSendFiles", [this] { PackageAndSendFiles(); });
  if (QAction* item = Item(QStringLiteral("mnuExportSettings"))) item->setStatusTip(QStringLiteral("Export Settings"));
  if (QAction* item = Item(QStringLiteral("mnuImportSettings")))
    item->setStatusTip(QStringLiteral("Import Program Settings"));
}

FileExchange& TfrmMain::Exchange() {
  if (!exchange_) {
    exchange_ = std::make_unique<FileExchange>(ui_);
    exchange_->Announce = [this](const QString& line) { AddAnnouncement(lstAnnouncements, line); };
    exchange_->Now = [this] { return Now(); };
    exchange_->ProgramFile =
        start_.ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : start_.ProgramFile;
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
    const IniFile ini(SaveSettingsFile());
    exchange_->Endpoints = ReadExchangeEndpoints(ini);
  } catch (const std::exception&) {
    exchange_->Endpoints = {};
  }
  return *exchange_;
}

void TfrmMain::mnuUploadLogfileClick() { Exchange().UploadLogfile(RawLogFileName()); }

void TfrmMain::SaveEntryList(QObject* sender) { Exchange().SaveEntryList(sender != nullptr); }

QString TfrmMain::DownloadFile(const QString& url) { return Exchange().DownloadFile(url); }

void TfrmMain::GetEntryList() {
  Exchange().GetEntryList();
  // The files were replaced behind the cache's back, maybe within one second of the last read.
  ForgetCachedIniFiles();
  for (int32_t i = 0; i < session_.LiveCompetitors.Length(); ++i) {
    try {
      LoadEntryList(session_, session_.LiveCompetitors[i]);
    } catch (const std::exception& error) {
      AddAnnouncement(lstAnnouncements, QString::fromUtf8(error.what()));
    }
  }
}

void TfrmMain::PackageAndSendFiles() { Exchange().PackageAndSendFiles(); }

void TfrmMain::mnuExportSettingsClick() { Exchange().ExportSettings(); }

void TfrmMain::mnuImportSettingsClick() {
  if (!Exchange().ImportSettings()) return;
  ForgetCachedIniFiles();
  // The imported settings take effect as a Load Settings and the checked template would give them;
  // the start-up steps (timers, connections) are not run twice.
  LoadSettings(this);
  for (const char* name : kTemplateItems)
    if (menus_.Checked(QString::fromLatin1(name))) {
      LoadTemplate(Item(QString::fromLatin1(name)));
      break;
    }
}

void TfrmMain::Import() {
  QTimer* mapTimer = Windows.TrackMap ? Windows.TrackMap->DisplayTimer() : nullptr;
  const bool inputWasActive = tmrProcessInput.isActive();
  const bool mapWasActive = mapTimer && mapTimer->isActive();
  tmrProcessInput.stop();
  tmrDisplay.stop();
  if (mapTimer) mapTimer->stop();
  {
    TfrmCSVImporter importer(session_, ui_, this);
    importer.TimingWebsite = Exchange().Endpoints.TimingWebsite;
    importer.Importer().TeamCars = CurrentSettings().TeamCars;
    importer.Importer().Host.DisconnectFeed = [this] {
      if (QAction* item = Item(QStringLiteral("mnuConnecttoTimingScoring")); item && item->isChecked()) item->trigger();
    };
    if (RunImporter) {
      importer.FormShow();
      RunImporter(importer);
    } else {
      importer.exec();
    }
  }
  if (Windows.TrackMap) Windows.TrackMap->Relayout();
  if (inputWasActive) tmrProcessInput.start();
  if (!closing_) tmrDisplay.start();
  if (mapTimer && mapWasActive) mapTimer->start();
}
