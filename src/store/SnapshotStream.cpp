#include "store/SnapshotStream.h"

#include <QIODevice>
#include <algorithm>
#include <thread>

#include "model/Session.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "store/BlockCodec.h"
#include "store/SnapshotRebuild.h"

namespace {

bool WriteAll(QIODevice& stream, const QByteArray& bytes) { return stream.write(bytes) == bytes.size(); }

// The rest of a device from its position; the caller seeks to where reading really ended.
QByteArray RestOf(QIODevice& stream, qint64& start) {
  start = stream.pos();
  return stream.readAll();
}

// The cars of a day-long race take most of a second to encode on one thread.
int EncodeThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

}  // namespace

SessionSnapshot LiveSessionSnapshot() {
  SessionSnapshot snapshot{CurrentSession().TrackData, CurrentSession().LiveSessionInfo,
                           CurrentSession().LiveCompetitors, CurrentSession().FlagPeriods};
  // Emptied in the copy only: the clock windows keep showing the live points.
  snapshot.SessionInfo.ManufacturerPoints.Clear();
  return snapshot;
}

bool EncodeSessionSnapshot(const SessionSnapshot& snapshot, QByteArray& out, QString* error) {
  ByteWriter writer(out);
  writer.Reserve(BlockSizeOf(snapshot.TrackData) + BlockSizeOf(snapshot.SessionInfo) +
                 BlockSizeOf(snapshot.Competitors) + BlockSizeOf(snapshot.FlagPeriods));
  return WriteBlockOf(writer, snapshot.TrackData, kBlockWriteFlags, error) &&
         WriteBlockOf(writer, snapshot.SessionInfo, kBlockWriteFlags, error) &&
         WriteBlockInParallelOf(writer, snapshot.Competitors, EncodeThreads(), kBlockWriteFlags, error) &&
         WriteBlockOf(writer, snapshot.FlagPeriods, kBlockWriteFlags, error);
}

bool DecodeSessionSnapshot(QByteArrayView bytes, qsizetype& position, SessionSnapshot& snapshot, QString* error) {
  ByteReader reader(bytes, position);
  // A block that is not there or not whole ends the read: a snapshot with a part missing is no
  // session at all.
  if (!ReadBlockOf(reader, snapshot.TrackData, error) || !ReadBlockOf(reader, snapshot.SessionInfo, error) ||
      !ReadBlockOf(reader, snapshot.Competitors, error) || !ReadBlockOf(reader, snapshot.FlagPeriods, error))
    return false;
  position = reader.Position();
  return true;
}

bool WriteSessionSnapshot(QByteArray& stream, QString* error) {
  try {
    return EncodeSessionSnapshot(LiveSessionSnapshot(), stream, error);
  } catch (const std::exception& e) {  // memory, mostly: the writer never raises
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

bool WriteSessionSnapshot(QIODevice& stream, QString* error) {
  QByteArray bytes;
  const bool encoded = WriteSessionSnapshot(bytes, error);
  if (!WriteAll(stream, bytes)) {
    if (error) *error = QStringLiteral("Stream write error");
    return false;
  }
  return encoded;
}

namespace {

// Decodes at position and, when every block decoded, makes the snapshot the live model in one go.
bool ReadAt(QByteArrayView bytes, qsizetype& position, SessionUi& ui, QString* error) {
  SessionSnapshot snapshot;
  qsizetype end = position;
  if (!DecodeSessionSnapshot(bytes, end, snapshot, error)) return false;
  position = end;
  CurrentSession().TrackData = std::move(snapshot.TrackData);
  CurrentSession().LiveSessionInfo = std::move(snapshot.SessionInfo);
  CurrentSession().LiveCompetitors = std::move(snapshot.Competitors);
  CompetitorTableChanged();
  CurrentSession().FlagPeriods = std::move(snapshot.FlagPeriods);
  return RebuildAfterSnapshot(ui, error);
}

}  // namespace

bool ReadSessionSnapshot(QByteArrayView bytes, SessionUi& ui, QString* error) {
  qsizetype position = 0;
  return ReadAt(bytes, position, ui, error);
}

bool ReadSessionSnapshot(QIODevice& stream, SessionUi& ui, QString* error) {
  qint64 start = 0;
  const QByteArray bytes = RestOf(stream, start);
  qsizetype position = 0;
  const bool read = ReadAt(bytes, position, ui, error);
  stream.seek(start + position);
  return read;
}

bool WriteTelemetryLog(QByteArray& stream) {
  ByteWriter writer(stream);
  bool written = true;
  for (const ArrayOfTelemetryData& entry : CurrentSession().TelemetryLog) {
    ArrayOfTelemetryData cut = entry;
    try {
      // Only the first Count samples are in use; the copy is cut, the log keeps its buffer.
      if (cut.Count < cut.Samples.Length())
        cut.Samples = cut.Samples.Copy(0, cut.Count);
      else if (cut.Count > cut.Samples.Length())
        cut.Samples.SetLength(cut.Count);
    } catch (const Exception&) {  // a negative Count
      written = false;
      continue;
    }
    written = WriteBlockOf(writer, cut);
  }
  return written;
}

bool WriteTelemetryLog(QIODevice& stream) {
  QByteArray bytes;
  const bool written = WriteTelemetryLog(bytes);
  return WriteAll(stream, bytes) && written;
}

int32_t ReadTelemetryLog(QByteArrayView bytes, qsizetype& position) {
  CurrentSession().TelemetryLog.SetLength(CurrentSession().LiveCompetitors.Length());
  ByteReader reader(bytes, position);
  int32_t read = 0;
  while (read < CurrentSession().TelemetryLog.Length() && ReadBlockOf(reader, CurrentSession().TelemetryLog[read])) {
    // The file's Count is only trusted as far as the samples it brought: a larger one would size
    // the log's next write.
    ArrayOfTelemetryData& entry = CurrentSession().TelemetryLog[read];
    entry.Count = std::clamp(entry.Count, 0, entry.Samples.Length());
    ++read;
  }
  position = reader.Position();
  return read;
}

int32_t ReadTelemetryLog(QIODevice& stream) {
  qint64 start = 0;
  const QByteArray bytes = RestOf(stream, start);
  qsizetype position = 0;
  const int32_t read = ReadTelemetryLog(bytes, position);
  stream.seek(start + position);
  return read;
}
