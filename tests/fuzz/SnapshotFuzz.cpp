// Fuzz entry of the snapshot reader: whatever the bytes, decoding must end cleanly, and a snapshot
// that decodes must encode to bytes that decode to the same snapshot again. Only the decoding into
// a snapshot of its own runs (the step that refuses bad bytes before the live model is touched), so
// no database is opened per input.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "model/CompetitorRecords.h"
#include "store/BlockCodec.h"
#include "store/SnapshotStream.h"

namespace {

// The small session of the snapshot tests and the regression inputs kept beside it.
std::vector<QByteArray> SnapshotSeeds() {
  const QByteArray session = fuzzsupport::ParseHex(fuzzsupport::ReadData(QStringLiteral("snapshot/small-session.hex")));
  std::vector<QByteArray> seeds{session};
  for (const QByteArray& extra : fuzzsupport::ReadDataFolder(QStringLiteral("snapshot"), QStringLiteral(".bin")))
    seeds.push_back(extra);
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(SnapshotSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));

  SessionSnapshot snapshot;
  qsizetype position = 0;
  if (DecodeSessionSnapshot(bytes, position, snapshot)) {
    if (position <= 0 || position > bytes.size()) std::abort();
    QByteArray first;
    if (!EncodeSessionSnapshot(snapshot, first)) std::abort();
    SessionSnapshot again;
    qsizetype end = 0;
    if (!DecodeSessionSnapshot(first, end, again) || end != first.size()) std::abort();
    QByteArray second;
    if (!EncodeSessionSnapshot(again, second) || second != first) std::abort();
  }

  // The same bytes as a telemetry log: blocks until the first that does not decode.
  ByteReader reader(bytes);
  ArrayOfTelemetryData entry;
  while (ReadBlockOf(reader, entry)) {}
  return 0;
}
