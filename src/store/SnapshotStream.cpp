#include "store/SnapshotStream.h"

#include <QIODevice>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "model/Session.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "store/BlockCodec.h"
#include "store/SnapshotRebuild.h"
#include "utils/Compression.h"

namespace {

bool WriteAll(QIODevice& stream, const QByteArray& bytes) { return stream.write(bytes) == bytes.size(); }

// The rest of a device from its position; the caller seeks to where reading really ended.
QByteArray RestOf(QIODevice& stream, qint64& start) {
  start = stream.pos();
  return stream.readAll();
}

// The cars of a day-long race take most of a second to encode on one thread.
int EncodeThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

std::atomic<int64_t> streamLimit{0};

// False with the reason when a stream of `bytes` could not be loaded again.
bool WithinStreamLimit(int64_t bytes, QString* error) {
  const int64_t limit = SnapshotStreamLimit();
  if (bytes <= limit) return true;
  if (error)
    *error = QStringLiteral("The session's snapshot would take %1 bytes, more than a snapshot may hold (%2)")
                 .arg(bytes)
                 .arg(limit);
  return false;
}

// The standings rounds (a clock set back, two evenings joined) are the session's, not its records':
// the snapshot carries them in the records' spare fields, so a loaded session tells the evening
// before's laps and cars, and the leader's laps before today's feed began, as the live one did. The
// live records never hold them.
void KeepStandingsRounds(const Session& session, SessionSnapshot& snapshot) {
  if (session.StandingsRound == 0) return;
  TSessionInfo& info = snapshot.SessionInfo;
  info.StandingsRound = session.StandingsRound;
  info.SplicedRound = session.SplicedRound;
  info.StandingsRoundLapped = session.StandingsRoundLapped ? 1 : 0;
  info.SplicedFeedBegan = session.SplicedFeedBegan;
  // The copy shares the live records until it has its own.
  snapshot.Competitors = snapshot.Competitors.Copy();
  for (TCompetitorInfo& car : snapshot.Competitors) {
    car.StandingRound = session.StandingRounds.value(car.RegNr, 0);
    const auto before = session.EveningBeforeLaps.constFind(car.RegNr);
    const auto roundStart = session.RoundStartLaps.constFind(car.RegNr);
    const bool hasBefore = before != session.EveningBeforeLaps.cend();
    const bool hasRoundStart = roundStart != session.RoundStartLaps.cend();
    if (!hasBefore && !hasRoundStart) continue;
    car.LapTimes = car.LapTimes.Copy();
    // A lap taken away since (its entry gone) leaves nothing to mark.
    const auto mark = [&car](const std::vector<int64_t>& times, int64_t TLapTimes::*field) {
      for (int32_t lap = 0; lap < car.LapTimes.Length() && size_t(lap) < times.size(); ++lap)
        if (times[size_t(lap)] != 0 && car.LapTimes.IsStored(lap)) car.LapTimes[lap].*field = times[size_t(lap)];
    };
    if (hasBefore) mark(*before, &TLapTimes::EveningBeforeElapsed);
    if (hasRoundStart) mark(*roundStart, &TLapTimes::RoundStartElapsed);
  }
}

// The standings rounds a snapshot carried, back into the session, and out of its records.
void TakeStandingsRounds(Session& session) {
  TSessionInfo& info = session.LiveSessionInfo;
  session.StandingsRound = std::max(0, info.StandingsRound);
  session.SplicedRound = std::clamp(info.SplicedRound, 0, session.StandingsRound);
  session.StandingsRoundLapped = info.StandingsRoundLapped != 0;
  session.SplicedFeedBegan = session.SplicedRound > 0 ? std::max<int64_t>(0, info.SplicedFeedBegan) : 0;
  info.StandingsRound = info.SplicedRound = info.StandingsRoundLapped = 0;
  info.SplicedFeedBegan = 0;
  session.StandingRounds.clear();
  session.EveningBeforeLaps.clear();
  session.RoundStartLaps.clear();
  for (TCompetitorInfo& car : session.LiveCompetitors) {
    if (car.StandingRound != 0 && session.StandingsRound > 0)
      session.StandingRounds.insert(car.RegNr, car.StandingRound);
    car.StandingRound = 0;
    std::vector<int64_t> before, roundStart;
    // Each mark leaves the record; the session keeps it while a round it belongs to stands.
    const auto take = [&car](int32_t lap, int64_t TLapTimes::*field, bool kept, std::vector<int64_t>& times) {
      const int64_t time = std::as_const(car.LapTimes)[lap].*field;
      if (time == 0) return;
      if (kept) {
        times.resize(size_t(car.LapTimes.Length()), 0);
        times[size_t(lap)] = time;
      }
      car.LapTimes[lap].*field = 0;
    };
    for (int32_t lap = 0; lap < car.LapTimes.Length(); ++lap) {
      if (!car.LapTimes.IsStored(lap)) continue;
      take(lap, &TLapTimes::EveningBeforeElapsed, session.SplicedRound > 0, before);
      take(lap, &TLapTimes::RoundStartElapsed, session.StandingsRound > 0, roundStart);
    }
    if (!before.empty()) session.EveningBeforeLaps.insert(car.RegNr, std::move(before));
    if (!roundStart.empty()) session.RoundStartLaps.insert(car.RegNr, std::move(roundStart));
  }
}

}  // namespace

int64_t SnapshotStreamLimit() {
  const int64_t limit = streamLimit.load();
  return limit > 0 ? limit : kDefaultDecompressLimit;
}

void SetSnapshotStreamLimit(int64_t bytes) { streamLimit = bytes; }

SessionSnapshot LiveSessionSnapshot(Session& session) {
  SessionSnapshot snapshot{session.TrackData, session.LiveSessionInfo, session.LiveCompetitors, session.FlagPeriods};
  // Emptied in the copy only: the clock windows keep showing the live points.
  snapshot.SessionInfo.ManufacturerPoints.Clear();
  KeepStandingsRounds(session, snapshot);
  return snapshot;
}

bool EncodeSessionSnapshot(const SessionSnapshot& snapshot, QByteArray& out, QString* error) {
  const int64_t bytes = BlockSizeOf(snapshot.TrackData) + BlockSizeOf(snapshot.SessionInfo) +
                        BlockSizeOf(snapshot.Competitors) + BlockSizeOf(snapshot.FlagPeriods);
  if (!WithinStreamLimit(bytes, error)) return false;
  ByteWriter writer(out);
  writer.Reserve(bytes);
  return WriteBlockOf(writer, snapshot.TrackData, kBlockWriteFlags, error) &&
         WriteBlockOf(writer, snapshot.SessionInfo, kBlockWriteFlags, error) &&
         WriteBlockInParallelOf(writer, snapshot.Competitors, EncodeThreads(), kBlockWriteFlags, error) &&
         WriteBlockOf(writer, snapshot.FlagPeriods, kBlockWriteFlags, error);
}

bool DecodeSessionSnapshot(ByteReader& reader, SessionSnapshot& snapshot, QString* error) {
  // A block that is not there or not whole ends the read: a snapshot with a part missing is no
  // session at all.
  return ReadBlockOf(reader, snapshot.TrackData, error) && ReadBlockOf(reader, snapshot.SessionInfo, error) &&
         ReadBlockOf(reader, snapshot.Competitors, error) && ReadBlockOf(reader, snapshot.FlagPeriods, error);
}

bool DecodeSessionSnapshot(QByteArrayView bytes, qsizetype& position, SessionSnapshot& snapshot, QString* error) {
  ByteReader reader(bytes, position);
  if (!DecodeSessionSnapshot(reader, snapshot, error)) return false;
  position = reader.Position();
  return true;
}

namespace {

// The snapshot's stream as a sequential device, encoded on a thread of its own as it is read: the
// track layout and session record with the head of the cars' block, then a few cars at a time,
// then the flag periods. The encoder keeps at most kAheadBytes ready beyond what was read, so the
// snapshot is free soon after the encoder is done, without the stream ever being held whole.
class SnapshotPieces : public QIODevice {
 public:
  SnapshotPieces(const SessionSnapshot& snapshot, const std::function<void()>& encoded)
      : snapshot_(snapshot), encoded_(encoded) {
    encoder_ = std::thread([this] { Encode(); });
  }
  ~SnapshotPieces() override {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    encoder_.join();
    Released();
  }

  bool isSequential() const override { return true; }
  // Once a read has given 0 bytes.
  bool Failed() const { return !failure_.isEmpty(); }
  const QString& Failure() const { return failure_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    qint64 copied = 0;
    while (copied < maxSize) {
      if (used_ == current_.size()) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return finished_ || !ready_.empty(); });
        if (ready_.empty()) break;
        current_ = std::move(ready_.front());
        ready_.pop_front();
        readyBytes_ -= current_.size();
        used_ = 0;
        guard.unlock();
        changed_.notify_all();
      }
      const qint64 n = std::min<qint64>(maxSize - copied, current_.size() - used_);
      std::memcpy(data + copied, current_.constData() + used_, size_t(n));
      copied += n;
      used_ += n;
    }
    return copied;  // 0 at the end, and after a failure: the caller asks Failed
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  // What the encoder may have ready: the deflater's blocks are slower than the encoding, and the
  // closing window waits until the snapshot is encoded.
  static constexpr qint64 kAheadBytes = qint64(48) << 20;

  void Encode() {
    for (;;) {
      const bool more = Next();
      std::unique_lock<std::mutex> guard(lock_);
      if (!more) {
        if (Failed()) ready_.clear();  // no snapshot: the reader stops at once
        finished_ = true;
        break;
      }
      for (QByteArray& piece : pieces_) {
        readyBytes_ += piece.size();
        ready_.push_back(std::move(piece));
      }
      pieces_.clear();
      guard.unlock();
      changed_.notify_all();
      guard.lock();
      changed_.wait(guard, [&] { return stopping_ || readyBytes_ < kAheadBytes; });
      if (stopping_) {
        finished_ = true;
        break;
      }
    }
    changed_.notify_all();
  }

  // A batch of cars: enough to keep the threads busy, few enough that it stays a small part of
  // the session (a car of a day-long race encodes to some 3 MB).
  static constexpr int64_t kBatchBytes = int64_t(16) << 20;

  // Encodes the next pieces; false at the end or on a failure.
  bool Next() {
    try {
      switch (stage_) {
        case Stage::Head: {
          QByteArray head;
          {
            ByteWriter writer(head);
            writer.Reserve(BlockSizeOf(snapshot_.TrackData) + BlockSizeOf(snapshot_.SessionInfo) + 64);
            if (!WriteBlockOf(writer, snapshot_.TrackData, kBlockWriteFlags, &failure_) ||
                !WriteBlockOf(writer, snapshot_.SessionInfo, kBlockWriteFlags, &failure_))
              return Fail();
          }
          cars_ = std::make_unique<ListBlockWriter>(TypeDescriptorOf<ArrayOfCompetitors>(), &snapshot_.Competitors,
                                                    EncodeThreads());
          // Every size is known before the first byte goes: a stream its load would refuse is no save.
          const int64_t headBytes = head.size();
          if (!cars_->Head(head, &failure_)) return Fail();
          if (!WithinStreamLimit(headBytes + cars_->BlockBytes() + BlockSizeOf(snapshot_.FlagPeriods), &failure_))
            return Fail();
          pieces_.push_back(std::move(head));
          stage_ = Stage::Cars;
          return true;
        }
        case Stage::Cars: {
          const int32_t length = cars_->Length();
          if (nextCar_ < length) {
            int32_t count = 0;
            int64_t bytes = 0;
            while (nextCar_ + count < length && count < EncodeThreads() && (count == 0 || bytes < kBatchBytes))
              bytes += cars_->ElementSize(nextCar_ + count++);
            std::vector<QByteArray> cars;
            if (!cars_->Elements(nextCar_, count, cars, &failure_)) return Fail();
            nextCar_ += count;
            for (QByteArray& car : cars) pieces_.push_back(std::move(car));
            return true;
          }
          QByteArray tail;
          {
            ByteWriter writer(tail);
            if (!WriteBlockOf(writer, snapshot_.FlagPeriods, kBlockWriteFlags, &failure_)) return Fail();
          }
          pieces_.push_back(std::move(tail));
          stage_ = Stage::Done;
          Released();
          return true;
        }
        case Stage::Done: return false;
      }
    } catch (const Exception& e) {
      failure_ = e.Message();
    } catch (const std::exception& e) {  // memory, mostly
      failure_ = QString::fromUtf8(e.what());
    }
    return Fail();
  }

  bool Fail() {
    if (failure_.isEmpty()) failure_ = QStringLiteral("Stream write error");
    pieces_.clear();
    stage_ = Stage::Done;
    Released();
    return false;
  }

  // The snapshot is read no more.
  void Released() {
    cars_.reset();
    if (released_) return;
    released_ = true;
    if (encoded_) encoded_();
  }

  enum class Stage { Head, Cars, Done };
  const SessionSnapshot& snapshot_;
  const std::function<void()>& encoded_;
  // The encoder's own.
  Stage stage_ = Stage::Head;
  std::unique_ptr<ListBlockWriter> cars_;
  int32_t nextCar_ = 0;
  std::deque<QByteArray> pieces_;
  QString failure_;
  bool released_ = false;
  // Shared.
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<QByteArray> ready_;
  qint64 readyBytes_ = 0;
  bool finished_ = false;
  bool stopping_ = false;
  // The reader's own.
  QByteArray current_;
  qint64 used_ = 0;
  std::thread encoder_;
};

}  // namespace

bool WriteCompressedSessionSnapshot(const SessionSnapshot& snapshot, QIODevice& out, int level, QString* error,
                                    bool* encodeFailed, const std::function<void()>& encoded) {
  if (encodeFailed) *encodeFailed = false;
  SnapshotPieces pieces(snapshot, encoded);
  pieces.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  try {
    CompressStream(pieces, out, level);
  } catch (const Exception& e) {
    if (error) *error = e.Message();
    return false;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
  if (pieces.Failed()) {
    if (error) *error = pieces.Failure();
    if (encodeFailed) *encodeFailed = true;
    return false;
  }
  return true;
}

bool WriteSessionSnapshot(Session& session, QByteArray& stream, QString* error) {
  try {
    return EncodeSessionSnapshot(LiveSessionSnapshot(session), stream, error);
  } catch (const std::exception& e) {  // memory, mostly: the writer never raises
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

bool WriteSessionSnapshot(Session& session, QIODevice& stream, QString* error) {
  QByteArray bytes;
  const bool encoded = WriteSessionSnapshot(session, bytes, error);
  if (!WriteAll(stream, bytes)) {
    if (error) *error = QStringLiteral("Stream write error");
    return false;
  }
  return encoded;
}

namespace {

// Decodes at position and, when every block decoded, makes the snapshot the live model in one go.
bool ReadAt(Session& session, QByteArrayView bytes, qsizetype& position, SessionUi& ui, QString* error) {
  SessionSnapshot snapshot;
  qsizetype end = position;
  if (!DecodeSessionSnapshot(bytes, end, snapshot, error)) return false;
  position = end;
  return UseSessionSnapshot(session, std::move(snapshot), ui, error);
}

}  // namespace

bool UseSessionSnapshot(Session& session, SessionSnapshot&& snapshot, SessionUi& ui, QString* error) {
  session.TrackData = std::move(snapshot.TrackData);
  session.LiveSessionInfo = std::move(snapshot.SessionInfo);
  session.LiveCompetitors = std::move(snapshot.Competitors);
  TakeStandingsRounds(session);
  CompetitorTableChanged(session);
  session.FlagPeriods = std::move(snapshot.FlagPeriods);
  return RebuildAfterSnapshot(session, ui, error);
}

bool ReadSessionSnapshot(Session& session, QByteArrayView bytes, SessionUi& ui, QString* error) {
  qsizetype position = 0;
  return ReadAt(session, bytes, position, ui, error);
}

bool ReadSessionSnapshot(Session& session, QIODevice& stream, SessionUi& ui, QString* error) {
  qint64 start = 0;
  const QByteArray bytes = RestOf(stream, start);
  qsizetype position = 0;
  const bool read = ReadAt(session, bytes, position, ui, error);
  stream.seek(start + position);
  return read;
}

bool WriteTelemetryLog(Session& session, QByteArray& stream) {
  ByteWriter writer(stream);
  bool written = true;
  for (const ArrayOfTelemetryData& entry : session.TelemetryLog) {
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

bool WriteTelemetryLog(Session& session, QIODevice& stream) {
  QByteArray bytes;
  const bool written = WriteTelemetryLog(session, bytes);
  return WriteAll(stream, bytes) && written;
}

int32_t ReadTelemetryLog(Session& session, QByteArrayView bytes, qsizetype& position) {
  session.TelemetryLog.SetLength(session.LiveCompetitors.Length());
  ByteReader reader(bytes, position);
  int32_t read = 0;
  while (read < session.TelemetryLog.Length() && ReadBlockOf(reader, session.TelemetryLog[read])) {
    // The file's Count is only trusted as far as the samples it brought: a larger one would size
    // the log's next write.
    ArrayOfTelemetryData& entry = session.TelemetryLog[read];
    entry.Count = std::clamp(entry.Count, 0, entry.Samples.Length());
    ++read;
  }
  position = reader.Position();
  return read;
}

int32_t ReadTelemetryLog(Session& session, QIODevice& stream) {
  qint64 start = 0;
  const QByteArray bytes = RestOf(stream, start);
  qsizetype position = 0;
  const int32_t read = ReadTelemetryLog(session, bytes, position);
  stream.seek(start + position);
  return read;
}
