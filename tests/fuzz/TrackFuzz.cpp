// Fuzz entry of the track layout: the bytes before the first zero byte are the track definition
// file beside the map, the bytes after it are results-feed lines ($T track records, $A entries,
// $L crossings) taken one packet at a time as the drain takes them, then the custom sections are
// read again. Whatever the bytes, the layout must be built or refused cleanly.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "FuzzSupport.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "model/TrackLayout.h"
#include "platform/DateTime.h"
#include "utils/ProgramLocation.h"

namespace {

// Every track definition file with every feed fixture of the tracks folder, and each alone.
std::vector<QByteArray> TrackSeeds() {
  const std::vector<QByteArray> definitions =
      fuzzsupport::ReadDataFolder(QStringLiteral("tracks"), QStringLiteral(".ini"));
  const std::vector<QByteArray> feeds = fuzzsupport::ReadDataFolder(QStringLiteral("tracks"), QStringLiteral(".rmon"));
  std::vector<QByteArray> seeds;
  for (const QByteArray& definition : definitions) {
    seeds.push_back(definition);
    for (const QByteArray& feed : feeds) seeds.push_back(definition + '\0' + feed);
  }
  for (const QByteArray& feed : feeds) seeds.push_back(QByteArray(1, '\0') + feed);
  return seeds;
}

QTemporaryDir* dir = nullptr;
QString folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::WriteSeedsIfAsked(TrackSeeds);
  static QCoreApplication app(*argc, *argv);
  dir = new QTemporaryDir;
  folder = dir->path() + u'/';
  DataFolder = folder;
  DataFileBase.clear();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const qsizetype zero = bytes.indexOf('\0');
  ResetModelGlobals();
  CurrentSettings().DatabaseEnabled = false;
  CurrentSettings().MapFileName = folder + QStringLiteral("map.png");
  {
    QFile definition(TrackDefinitionFileName());
    if (!definition.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    definition.write(zero >= 0 ? bytes.left(zero) : bytes);
  }

  TRMON decoder{CurrentSession()};
  decoder.Clock = [] { return EncodeDate(2009, 1, 27) + EncodeTime(10, 0, 0, 0); };
  decoder.CreateFilters(folder + QStringLiteral("settings.ini"));
  CurrentSettings().DatabaseEnabled = false;
  QByteArray feed = zero >= 0 ? bytes.mid(zero + 1) + "\r\n" : QByteArray();
  qsizetype offset = 0;
  while (offset < feed.size()) {
    const qsizetype remaining = feed.size() - offset;
    try {
      decoder.ProcessInput(feed, offset);
    } catch (const std::exception&) {
      // The drain logs and goes on with the next packet.
    }
    if (feed.size() - offset >= remaining) break;
  }
  try {
    LoadCustomSections(CurrentSession());
  } catch (const std::exception&) {
    // As the drain does around the track record that calls it.
  }
  for (int32_t c = 0; c < CurrentSession().LiveCompetitors.Length(); ++c)
    UpdateCurrentSection(CurrentSession(), CurrentSession().LiveCompetitors[c]);
  decoder.ReleaseFilters();
  return 0;
}
