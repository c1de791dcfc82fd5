// Fuzz entry of the results feed: bytes as they come off the socket go into TheRawFeed().Buffer and
// through the drain of the model (decoder, follow-up of every packet, database writes) with the
// session database held in memory. Whatever the bytes, the drain must end cleanly.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "feeds/InputDrain.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/DateTime.h"
#include "store/SessionDatabase.h"
#include "utils/ProgramLocation.h"

namespace {

struct FuzzSession {
  QTemporaryDir dir;
  QString folder;
  int64_t inputs = 0;

  void OpenDatabase() { fuzzsupport::OpenInMemorySessionDatabase(folder); }
};

FuzzSession* session = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::WriteSeedsIfAsked(fuzzsupport::RmonSeeds);
  static QCoreApplication app(*argc, *argv);
  session = new FuzzSession;
  session->folder = session->dir.path() + u'/';
  DataFolder = session->folder;
  DataFileBase.clear();  // no error log: millions of inputs would fill the disk
  session->OpenDatabase();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The in-memory tables are emptied now and then so they do not grow with the run.
  if (++session->inputs % 256 == 0) session->OpenDatabase();
  ResetModelGlobals();
  CurrentSession().BiggestGainer = -1;
  CurrentSettings().DatabaseFolder = session->folder;

  TRMON decoder{CurrentSession()};
  decoder.Clock = [] { return EncodeDate(2009, 1, 27) + EncodeTime(10, 0, 0, 0); };
  decoder.CreateFilters(session->folder + QStringLiteral("settings.ini"));
  InputDrain drain(decoder);
  ClearRawFeed();
  AppendRawFeed(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  drain.DrainRawFeed();
  ClearRawFeed();
  decoder.ReleaseFilters();
  return 0;
}
