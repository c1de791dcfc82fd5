// Fuzz entry of the archives the program opens (zipped logs to replay, map archives): the bytes are
// the archive. Whatever it holds, its entries are listed, the first log that passes is unpacked
// within its bound into a folder of its own, and the map's own files into the map folder, never
// anywhere else and never over a settings file of the same name.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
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
#include "trackmap/core/ShapeFiles.h"

namespace {

QTemporaryDir* dir = nullptr;

std::vector<QByteArray> ZipSeeds() {
  QTemporaryDir made;
  const QString log = made.filePath(QStringLiteral("race.log"));
  QFile file(log);
  if (file.open(QIODevice::WriteOnly))
    file.write(fuzzsupport::ReadData(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4.txt")).left(4096));
  file.close();
  std::vector<QByteArray> seeds;
  const auto archive = [&](const std::vector<std::pair<QString, QString>>& entries) {
    const QString zip = made.filePath(QStringLiteral("seed.zip"));
    try {
      CreateZipEntries(zip, entries);
      QFile out(zip);
      if (out.open(QIODevice::ReadOnly)) seeds.push_back(out.readAll());
    } catch (const EZipError&) {}
  };
  archive({{QStringLiteral("race.log"), log}});
  QFile track(made.filePath(QStringLiteral("oval.csv")));
  if (track.open(QIODevice::WriteOnly)) track.write("a,0,0,0\na,1,10,0\na,2,10,10\nend\n");
  track.close();
  QFile definition(made.filePath(QStringLiteral("oval.ini")));
  if (definition.open(QIODevice::WriteOnly)) definition.write("[TimeLines]\nSF=0\n");
  definition.close();
  archive({{QStringLiteral("maps/oval.csv"), track.fileName()},
           {QStringLiteral("maps/oval_Pit.csv"), track.fileName()},
           {QStringLiteral("maps/oval.ini"), definition.fileName()},
           {QStringLiteral("maps/oval_DefaultLap.lap"), log},
           {QStringLiteral("teskaro.ini"), definition.fileName()}});
  archive({{QStringLiteral("../oval.csv"), track.fileName()},
           {QStringLiteral("settings.csv"), track.fileName()},
           {QStringLiteral("settings.ini"), log}});
  archive(
      {{QStringLiteral("../slip.log"), log}, {QStringLiteral("a/b/race.log"), log}, {QStringLiteral("x.txt"), log}});
  for (const QByteArray& seed : fuzzsupport::ReadDataFolder(QStringLiteral("seeds/zip"), QString()))
    seeds.push_back(seed);
  return seeds;
}

// The files of a folder and its subfolders, by their path below it.
QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next().mid(folder.size());
  return files;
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
  if (!fuzzsupport::WriteWholeFile(zip, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))) return 0;
  try {
    QStringList names;
    for (const ZipEntry& entry : ListZipEntries(zip)) names << entry.name;
    QStringList refused;
    const QString written = ExtractFirstSafeEntry(zip, names.mid(0, 16), out, 1 << 20, refused);
    if (!written.isEmpty() && !QFileInfo(written).canonicalFilePath().startsWith(QFileInfo(out).canonicalFilePath()))
      std::abort();
  } catch (const EZipError&) {}
  // A map archive into a map folder that holds a settings file of the name of a track definition.
  const QString map = dir->filePath(QStringLiteral("map/"));
  QDir(map).removeRecursively();
  QDir().mkpath(map);
  const QByteArray settings = "[Application]\nTimingWindows=2\n";
  if (!fuzzsupport::WriteWholeFile(map + QStringLiteral("settings.ini"), settings)) std::abort();
  try {
    const QString csv = ExtractMapArchive(zip, map);
    if (!csv.isEmpty() && !QFileInfo(csv).canonicalFilePath().startsWith(QFileInfo(map).canonicalFilePath()))
      std::abort();
  } catch (const Exception&) {}
  {
    QFile file(map + QStringLiteral("settings.ini"));
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != settings) std::abort();
  }
  // Only the map's own files, each beside the others in the map folder.
  for (const QString& name : FilesBelow(map)) {
    if (name.contains(u'/')) std::abort();
    const bool mapFile = name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
                         name.endsWith(QStringLiteral(".ini")) || name.endsWith(QStringLiteral("_DefaultLap.lap"));
    if (!mapFile) std::abort();
  }
  QDir(map).removeRecursively();

  // Nothing beside the archive and the folders it was unpacked into.
  if (QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() > 2) std::abort();
  return 0;
}
