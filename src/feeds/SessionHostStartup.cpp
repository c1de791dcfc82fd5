// The start both programs take: one order of steps, so that one data folder starts one way.

#include <QDir>
#include <QLockFile>

#include "feeds/MainOptions.h"
#include "feeds/RmonDecoder.h"
#include "feeds/SessionHost.h"
#include "model/ModelSettings.h"
#include "model/ProgramSettings.h"
#include "model/TemplateModelKeys.h"
#include "model/TrackLayout.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/RawLogClaim.h"
#include "platform/WriteProblems.h"
#include "utils/SingleInstance.h"

ProgramStarted SessionHost::StartProgram(const ProgramStart& start) {
  ProgramStarted started;
  // Two copies on one folder would write one raw log and one session file, each losing the other's
  // lines: the second stops here. A lock the disk does not take (full) leaves the folder unlocked,
  // and the start goes on. A copy killed outright leaves a lock that counts as free.
  DataFolderLockRefusal refusal;
  started.FolderLock = TakeDataFolderLock(DataFolderLockFile(start.Folder), refusal);
  if (!started.FolderLock) {
    started.FolderProblem = DataFolderRefusalText(start.Folder, refusal);
    started.Refused = refusal.holder != 0;
    if (started.Refused) return started;
    folderToLock_ = start.Folder;
  }
  const QString settingsFile =
      start.SettingsFile.isEmpty() ? start.Folder + QStringLiteral("teskaro.ini") : start.SettingsFile;
  std::unique_ptr<IniFile> ini;
  try {
    ini = std::make_unique<IniFile>(settingsFile);
  } catch (const std::exception& error) {
    started.SettingsProblem = QString::fromUtf8(error.what());
  }

  ModelSettings& settings = CurrentSettings();
  settings.LogPath = start.Folder;
  settings.DatabaseFolder = start.Folder;
  if (ini && start.ReadFolders) start.ReadFolders(*ini);

  Session& session = TheSession();
  SetStartupTrackLines(session);
  try {
    StartDecoder(settingsFile);
  } catch (const EInOutError& error) {
    // The switches are set; only the error log is missing. Its lines are still counted.
    started.DecoderProblem = error.Message();
  }
  SetProgramDecoder(decoder_.get());

  if (ini) {
    ReadModelSettingsFile(session, *ini);
    // The settings file is read as a template too.
    ReadTemplateModelKeys(*ini);
    ReadMapFileName(*ini, start.MapFolder ? start.MapFolder(*ini) : start.Folder + QStringLiteral("Maps/"));
    ReadMainOptionMarks(*ini, CurrentSettings().MainOptions);
    ReadTeamCarList(*ini, CurrentSettings().MainOptions);
    ReadQRankLap(*ini, CurrentSettings().MainOptions);
  }
  // The team car is the model's from the first record on.
  if (!start.TeamCars.isEmpty()) CurrentSettings().MainOptions.SetTeamCars(start.TeamCars);
  RecordOptions();

  // After the decoder's start, which turns the database on.
  settings.DatabaseEnabled = start.DatabaseEnabled;
  const QString database = start.DatabaseFile ? start.DatabaseFile() : start.Folder + QStringLiteral("session.abs");
  started.DatabaseOpened = StartDatabase(database);
  return started;
}

void SessionHost::RetryFolderLock() {
  // The raw log takes the room that frees first.
  if (folderToLock_.isEmpty() || RawLogWaiting()) return;
  DataFolderLockRefusal refusal;
  folderLock_ = TakeDataFolderLock(DataFolderLockFile(folderToLock_), refusal);
  if (folderLock_) {
    ReportWriteProblem(QStringLiteral("The data folder ") + QDir::toNativeSeparators(folderToLock_) +
                           QStringLiteral(" is locked for this copy now that the disk takes its lock file"),
                       false);
  } else if (refusal.holder != 0) {
    // Another copy started on the folder meanwhile: both write there, which is told.
    ReportWriteProblem(DataFolderRefusalText(folderToLock_, refusal));
  } else {
    return;
  }
  folderToLock_.clear();
}
