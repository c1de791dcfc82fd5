#include "feeds/LogReplay.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include "feeds/InputDrain.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/ReplayLogs.h"
#include "feeds/RmonDecoder.h"
#include "model/Session.h"
#include "model/Ranking.h"
#include "model/UnsetValues.h"
#include "platform/Errors.h"
#include "platform/TextEncoding.h"
#include "utils/CsvText.h"

namespace {

// The log is read this much at a time: a replay holds one piece and one burst, whatever the log's size.
constexpr qint64 kReplayPieceBytes = qint64(4) << 20;

}  // namespace

LogFeeder::LogFeeder(TRMON& decoder, InputDrain& drain) : decoder_(decoder), drain_(drain) {}

LogFeeder::~LogFeeder() = default;

void LogFeeder::Open(QIODevice& device, const QString& name) {
  Close();
  device_ = &device;
  name_ = name;
}

void LogFeeder::Open(std::unique_ptr<QIODevice> device, const QString& name) {
  QIODevice& opened = *device;
  Open(opened, name);
  owned_ = std::move(device);
}

void LogFeeder::Close() {
  device_ = nullptr;
  owned_.reset();
  name_.clear();
  carry_.clear();
  carryAt_ = 0;
  deviceEnded_ = false;
  skipping_ = false;
  pending_.clear();
  pendingAt_ = 0;
  peeked_.clear();
  peekedOut_ = false;
  burst_.clear();
}

bool LogFeeder::ReadPiece() {
  if (!device_ || deviceEnded_) return false;
  if (carryAt_ > 0) {
    carry_.remove(0, carryAt_);
    carryAt_ = 0;
  }
  const qsizetype had = carry_.size();
  carry_.resize(had + kReplayPieceBytes);
  const qint64 got = device_->read(carry_.data() + had, kReplayPieceBytes);
  carry_.resize(had + std::max<qint64>(got, 0));
  if (got < 0)
    throw EInOutError(QStringLiteral("Cannot read ") + name_ + QStringLiteral(": ") + device_->errorString());
  if (got == 0 && (device_->atEnd() || !device_->waitForReadyRead(-1))) deviceEnded_ = true;
  if (skipping_) {
    // The rest of a line too long to be a record goes, up to its end.
    qsizetype from = had;
    while (from < carry_.size() && carry_[from] != '\n' && carry_[from] != '\r') ++from;
    carry_.remove(had, from - had);
    skipping_ = from - had >= got && !deviceEnded_;
  }
  return true;
}

bool LogFeeder::NextLineView(QByteArrayView& line) {
  for (;;) {
    if (pendingAt_ < pending_.size()) {
      // Lines taken back were cut and ended once already.
      const qsizetype end = pending_.indexOf('\n', pendingAt_);
      const qsizetype next = end < 0 ? pending_.size() : end + 1;
      QByteArrayView taken = QByteArrayView(pending_).sliced(pendingAt_, next - pendingAt_);
      pendingAt_ = next;
      while (taken.endsWith('\n') || taken.endsWith('\r')) taken.chop(1);
      if (taken.isEmpty()) continue;
      takenBack_ = true;
      line = taken;
      return true;
    }
    if (pendingAt_ > 0) {
      pending_.clear();
      pendingAt_ = 0;
    }
    takenBack_ = false;
    if (peekedOut_) {
      // Emptied, not freed: the Play loop reads every line ahead.
      peeked_.resize(0);
      peekedOut_ = false;
    }
    if (!peeked_.isEmpty()) {
      // The line AtEnd read ahead, handed out now as read from the log.
      peekedOut_ = true;
      line = QByteArrayView(peeked_).chopped(2);
      return true;
    }
    const char* data = carry_.constData();
    const qsizetype size = carry_.size();
    const qsizetype start = carryAt_;
    qsizetype stop = start;
    // CR LF, LF and CR alike end a line: logs of feeds that mix them replay as they were received.
    while (stop < size && data[stop] != '\n' && data[stop] != '\r') ++stop;
    // A line whose end is not yet read, or a CR that may be the first half of a CR LF, waits.
    if (!deviceEnded_ && (stop >= size || (data[stop] == '\r' && stop + 1 >= size))) {
      if (!device_) return false;
      if (stop >= size && size - start > kMaxReplayLineBytes) {
        // No record is this long: its bytes are dropped up to its end, with a word in the error log.
        decoder_.WriteErrorLog(QStringLiteral("*** line of more than ") + QString::number(size - start) +
                               QStringLiteral(" bytes without a line end dropped"));
        carry_.clear();
        carryAt_ = 0;
        skipping_ = true;
      }
      ReadPiece();
      continue;
    }
    if (start >= size) return false;
    if (stop >= size) {
      // The log ends inside a line: its end never came, so it is no record. It is told, not taken.
      decoder_.WriteErrorLog(QStringLiteral("*** incomplete line at the end of ") + name_ + QStringLiteral(": ") +
                             QString::fromLatin1(data + start, std::min<qsizetype>(size - start, 200)));
      carryAt_ = size;
      return false;
    }
    qsizetype next = stop + 1;
    if (stop + 1 < size && data[stop] == '\r' && data[stop + 1] == '\n') ++next;
    carryAt_ = std::min(next, size);
    const QByteArrayView read(data + start, stop - start);
    if (read.isEmpty()) continue;
    if (read.startsWith("***")) {
      ++stats_.MarkerLines;
      continue;
    }
    ++stats_.Lines;
    line = read;
    return true;
  }
}

bool LogFeeder::NextLine(QByteArray& line) {
  QByteArrayView read;
  if (!NextLineView(read)) return false;
  // Emptied, not freed: the caller reads line after line into it.
  line.resize(0);
  line.append(read);
  line.append("\r\n", 2);
  return true;
}

bool LogFeeder::AtEnd() {
  if (pendingAt_ < pending_.size()) return false;
  if (!peeked_.isEmpty() && !peekedOut_) return false;
  // A line is read ahead to know: what is left may be blank lines and markers only.
  QByteArrayView line;
  if (!NextLineView(line)) return true;
  peeked_.resize(0);
  peeked_.append(line);
  peeked_.append("\r\n", 2);
  peekedOut_ = false;
  return false;
}

void LogFeeder::TakeBack(const QByteArray& lines) {
  if (lines.isEmpty()) return;
  pending_ = lines + QByteArrayView(pending_).sliced(pendingAt_).toByteArray();
  pendingAt_ = 0;
}

bool LogFeeder::EndsBurst(QByteArrayView line, int32_t linesInBurst) {
  if (linesInBurst >= kReplayLinesPerDrain) return true;
  // Looked for as its "$": a line holds one or two, where a search for the pair costs a setup per line.
  const char* at = line.data();
  const char* const end = at + line.size();
  while (at < end) {
    const void* dollar = std::memchr(at, '$', static_cast<size_t>(end - at));
    if (!dollar) return false;
    at = static_cast<const char*>(dollar) + 1;
    if (at < end && *at == 'B') return true;
  }
  return false;
}

int32_t LogFeeder::FeedBurst() {
  burst_.clear();
  int32_t lines = 0;
  QByteArrayView line;
  while (NextLineView(line)) {
    burst_.append(line);
    burst_.append("\r\n", 2);
    if (EndsBurst(line, ++lines)) break;
  }
  if (lines == 0) return 0;
  AppendRawFeed(burst_);
  drain_.DrainRawFeed();
  return lines;
}

LogReplayStats LogFeeder::FeedToEnd(const std::function<bool()>& stopAfterBurst) {
  QElapsedTimer timer;
  timer.start();
  const int64_t packetsBefore = decoder_.incount;
  const int64_t errorsBefore = decoder_.ErrorLogEntries;
  const int64_t pastBefore = decoder_.PastSentAgainEntries;
  ClearRawFeed();
  bool stopped = false;
  while (!stopped && FeedBurst() > 0) stopped = stopAfterBurst && stopAfterBurst();
  if (!stopped) {
    // Whatever a drain left (a last line without its end) goes too.
    while (TheRawFeed().Buffer.size() > 4 && drain_.DrainRawFeed() > 1) {}
    // The log ends: what waited to show whose it was stays with the session it came in.
    decoder_.SettleHeldRecords();
  }
  LogReplayStats stats = stats_;
  stats.Packets = decoder_.incount - packetsBefore;
  stats.ErrorLogEntries = decoder_.ErrorLogEntries - errorsBefore;
  stats.PastSentAgainEntries = decoder_.PastSentAgainEntries - pastBefore;
  stats.Seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  return stats;
}

LogReplayStats ReplayRawLog(const QByteArray& log, TRMON& decoder, InputDrain& drain) {
  QBuffer device;
  device.setData(log);
  device.open(QIODevice::ReadOnly);
  return ReplayRawLogDevice(device, QStringLiteral("the log"), decoder, drain);
}

LogReplayStats ReplayRawLogDevice(QIODevice& device, const QString& name, TRMON& decoder, InputDrain& drain) {
  LogFeeder feeder(decoder, drain);
  feeder.Open(device, name);
  return feeder.FeedToEnd();
}

LogReplayStats ReplayRawLogFile(const QString& fileName, TRMON& decoder, InputDrain& drain) {
  // An archive's log is unpacked into a folder of its own for the replay's time.
  QTemporaryDir unpack;
  ReplayLog log = OpenReplayLog(fileName, unpack.isValid() ? unpack.path() : QString());
  return ReplayRawLogDevice(*log.device, fileName, decoder, drain);
}

QByteArray SessionSummaryCsv(Session& session) {
  PointDisplayAtLive(session);
  RankByStandings(session);
  QString csv = QStringLiteral("Car,Class,Laps,BestLapMs,BestLapNr,PitStops,Stints,Status,Rank\r\n");
  for (int32_t k = 1; k < session.RankOrder.Length(); ++k) {
    const int32_t index = session.RankOrder[k].CompetitorIndex;
    if (!session.LiveCompetitors.InRange(index)) continue;
    const TCompetitorInfo& car = session.LiveCompetitors[index];
    const QStringList fields = {
        CsvField(car.Number), CsvField(car.ClassName), QString::number(car.Laps),
        // A car without a best lap has none to print: no 59:59.999, no lap 0.
        IsSetTime(car.FastTime, TimeScaleOf(session.LiveSessionInfo)) ? QString::number(car.FastTime) : QString(),
        IsSetLap(car.FastLap) ? QString::number(car.FastLap) : QString(), QString::number(car.PitStops),
        QString::number(car.Stints.Length()), CsvField(car.Status), QString::number(car.Rank)};
    csv += fields.join(u',') + QStringLiteral("\r\n");
  }
  return EncodeCsvText(csv);
}
