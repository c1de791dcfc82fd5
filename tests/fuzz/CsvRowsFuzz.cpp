// Fuzz entry of the session CSV rows alone: the bytes, as lines, through Process File into the
// model, with no database and no file (the whole road, file reading and database included, is
// CsvFuzz's). Whatever the bytes, the import must end with its problems listed, never a crash.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "store/CsvImport.h"
#include "utils/ProgramLocation.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::WriteSeedsIfAsked(fuzzsupport::CsvSeeds);
  static QCoreApplication app(*argc, *argv);
  DataFolder.clear();
  DataFileBase.clear();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetModelGlobals();
  CurrentSettings().DatabaseEnabled = false;
  CurrentSession().LiveSessionInfo.TimeScale = 1;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  CsvImporter importer{CurrentSession()};
  if (importer.ProcessLines(text.split(u'\n'))) importer.ApplyImport();
  return 0;
}
