// Fuzz entry of the snapshot reader: whatever the bytes, decoding must end cleanly, and a snapshot
// that decodes must encode to bytes that decode to the same snapshot again. Only the decoding into
// a snapshot of its own runs (the step that refuses bad bytes before the live model is touched), so
// no database is opened per input.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// The bytes in pieces of 1 to 7 bytes, as a stream's reader is given them.
class PieceSource : public ByteSource {
 public:
  explicit PieceSource(QByteArrayView bytes) : bytes_(bytes) {}
  qsizetype Fill(char* into, qsizetype room) override {
    const qsizetype n = std::min({room, bytes_.size() - given_, qsizetype(1 + calls_++ % 7)});
    if (n > 0) std::memcpy(into, bytes_.data() + given_, size_t(n));
    given_ += n;
    return n;
  }

 private:
  QByteArrayView bytes_;
  qsizetype given_ = 0;
  int64_t calls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::WriteSeedsIfAsked(SnapshotSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));

  SessionSnapshot snapshot;
  qsizetype position = 0;
  const bool decoded = DecodeSessionSnapshot(bytes, position, snapshot);

  // Read as a stream, the same bytes decode, or fail, alike.
  PieceSource source(bytes);
  ByteReader streamed(source, bytes.size());
  SessionSnapshot fromPieces;
  if (DecodeSessionSnapshot(streamed, fromPieces) != decoded) std::abort();
  if (decoded && streamed.Position() != position) std::abort();

  if (decoded) {
    if (position <= 0 || position > bytes.size()) std::abort();
    QByteArray first;
    if (!EncodeSessionSnapshot(snapshot, first)) std::abort();
    QByteArray pieces;
    if (!EncodeSessionSnapshot(fromPieces, pieces) || pieces != first) std::abort();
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
