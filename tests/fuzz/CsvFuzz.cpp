// Fuzz entry of the session CSV import: bytes as a file on disk, read into lines (encoding
// detection) and through Process File into the model and the session database held in memory.
// Whatever the bytes, the import must end with its problems listed, never a crash.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "store/CsvImport.h"
#include "store/SessionDatabase.h"
#include "utils/ProgramLocation.h"

namespace {

struct FuzzSession {
  QTemporaryDir dir;
  QString folder;
  QString csvFile;
  int64_t inputs = 0;

  void OpenDatabase() { fuzzsupport::OpenInMemorySessionDatabase(folder); }
};

FuzzSession* session = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::WriteSeedsIfAsked(fuzzsupport::CsvSeeds);
  static QCoreApplication app(*argc, *argv);
  session = new FuzzSession;
  session->folder = session->dir.path() + u'/';
  session->csvFile = session->folder + QStringLiteral("session.csv");
  DataFolder = session->folder;
  DataFileBase.clear();
  session->OpenDatabase();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (++session->inputs % 256 == 0) session->OpenDatabase();
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = session->folder;
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  {
    QFile file(session->csvFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  CsvImporter importer{CurrentSession()};
  importer.ProcessLines(LoadSessionCsvLines(session->csvFile));
  return 0;
}
