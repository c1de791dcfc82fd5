// Fuzz entry of the results feed's decoder alone: the bytes are cut into packets and each is decoded
// into the model, with no database, no files and no drain (the whole road is RmonFuzz's). Every
// input runs in microseconds, so a run reaches well past its seeds. Whatever the bytes, the
// decoder must end cleanly.

#include <QByteArray>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/DateTime.h"
#include "utils/ProgramLocation.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::WriteSeedsIfAsked(fuzzsupport::RmonSeeds);
  static QCoreApplication app(*argc, *argv);
  DataFolder.clear();
  DataFileBase.clear();  // no settings file and no error log
  CurrentSettings().DatabaseEnabled = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetModelGlobals();
  CurrentSettings().DatabaseEnabled = false;
  TRMON decoder{CurrentSession()};
  decoder.Clock = [] { return EncodeDate(2009, 1, 27) + EncodeTime(10, 0, 0, 0); };
  QByteArray buffer(reinterpret_cast<const char*>(data), qsizetype(size));
  qsizetype offset = 0;
  // Each call takes at most one packet; one that takes none leaves the rest as an unfinished line.
  for (qsizetype before = -1; offset < buffer.size() && offset != before;) {
    before = offset;
    decoder.ProcessInput(buffer, offset);
    decoder.ApplyDueRecords();
  }
  decoder.SettleHeldRecords();
  return 0;
}
