// Fuzz entry of the archives the program opens (zipped logs to replay, map archives): the bytes are
// the archive. Whatever it holds, its entries are listed and the first log that passes is unpacked
// within its bound into a folder of its own, never anywhere else.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Zip.h"

namespace {

QTemporaryDir* dir = nullptr;

std::vector<QByteArray> ZipSeeds() {
  QTemporaryDir made;
  const QString log = made.filePath(QStringLiteral("race.log"));
  QFile file(log);
  if (file.open(QIODevice::WriteOnly)) file.write(fuzzsupport::ReadData(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4.txt")).left(4096));
  file.close();
  std::vector<QByteArray> seeds;
  const auto archive = [&](const std::vector<std::pair<QString, QString>>& entries) {
    const QString zip = made.filePath(QStringLiteral("seed.zip"));
    try {
      CreateZipEntries(zip, entries);
      QFile out(zip);
      if (out.open(QIODevice::ReadOnly)) seeds.push_back(out.readAll());
    } catch (const EZipError&) {
    }
  };
  archive({{QStringLiteral("race.log"), log}});
  archive({{QStringLiteral("../slip.log"), log}, {QStringLiteral("a/b/race.log"), log}, {QStringLiteral("x.txt"), log}});
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(ZipSeeds);
  dir = new QTemporaryDir;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString zip = dir->filePath(QStringLiteral("in.zip"));
  const QString out = dir->filePath(QStringLiteral("out"));
  QDir(out).removeRecursively();
  QDir().mkpath(out);
  {
    QFile file(zip);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  try {
    QStringList names;
    for (const ZipEntry& entry : ListZipEntries(zip)) names << entry.name;
    QStringList refused;
    const QString written = ExtractFirstSafeEntry(zip, names.mid(0, 16), out, 1 << 20, refused);
    if (!written.isEmpty() && !QFileInfo(written).canonicalFilePath().startsWith(QFileInfo(out).canonicalFilePath()))
      std::abort();
  } catch (const EZipError&) {
  }
  // Nothing beside the archive and the folder it was unpacked into.
  if (QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() > 2) std::abort();
  return 0;
}
