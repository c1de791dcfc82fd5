// Fuzz entry of session databases from elsewhere: the bytes are an ".abs" file that "Restore
// Session" loads into the live model and the Database page merges into the open database.
// Whatever the file holds, the restore loads it or refuses it with a message, the merge copies or
// reports it, and the program's own database stays usable.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "FuzzSupport.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/SessionDb.h"
#include "setup/core/DatabaseTools.h"
#include "store/DatabaseCommands.h"
#include "store/ReloadTestSupport.h"
#include "store/SessionDatabase.h"
#include "utils/ProgramLocation.h"

namespace {

QTemporaryDir* dir = nullptr;

// A short recorded session of a few cars, as the program writes it.
QByteArray RecordedSession(const reloadtest::RaceShape& shape) {
  QTemporaryDir folder;
  CurrentSettings().DatabaseFolder = folder.path() + u'/';
  DataFolder = CurrentSettings().DatabaseFolder;
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folder.path() + u'/';
  DataFolder = CurrentSettings().DatabaseFolder;
  if (!OpenSessionDatabase(CurrentSession(), QStringLiteral("seed.abs"), true)) std::abort();
  reloadtest::RecordRace(shape);
  CloseSessionDatabase(CurrentSession());
  QFile file(folder.filePath(QStringLiteral("seed.abs")));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<QByteArray> DatabaseSeeds() {
  fuzzsupport::EnsureApplication();
  reloadtest::RaceShape race;
  race.cars = 2;
  race.laps = 2;
  race.sections = 2;
  reloadtest::RaceShape practice = race;
  practice.sessionCode = QStringLiteral("P1");
  practice.runType = QStringLiteral("P");
  return {RecordedSession(race), RecordedSession(practice), "SQLite format 3"};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(DatabaseSeeds);
  fuzzsupport::EnsureApplication();
  // In memory where the system has a folder for it: SQLite syncs the file at every commit, and a
  // disk's syncs would make the run a few inputs a second.
  dir = QDir(QStringLiteral("/dev/shm")).exists() ? new QTemporaryDir(QStringLiteral("/dev/shm/fuzz_database-XXXXXX"))
                                                  : new QTemporaryDir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString folder = dir->path() + u'/';
  const QString file = folder + QStringLiteral("other.abs");
  for (const QString& stale : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
    QFile::remove(file + stale);
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folder;
  DataFolder = folder;

  // Merged into the open (fresh) database.
  fuzzsupport::OpenInMemorySessionDatabase(folder);
  if (!fuzzsupport::WriteWholeFile(file, bytes)) return 0;
  try {
    (void)MergeSessionDatabase(*SessionDb().TnSDatabase, file);
  } catch (const std::exception&) {
    // A file that is no database is refused.
  }
  if (!SessionDb().TnSDatabase) std::abort();

  // Restored in place of it.
  if (!fuzzsupport::WriteWholeFile(file, bytes)) return 0;
  DatabaseCommandUi ui;
  const auto open = [](const QString& name, bool empty) { return OpenSessionDatabase(CurrentSession(), name, empty); };
  (void)RestoreSession(CurrentSession(), ui, open, file);
  CloseSessionDatabase(CurrentSession());
  return 0;
}
