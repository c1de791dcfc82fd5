#include "feeds/LogReplay.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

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

// Hands a log's lines to the buffer and the drain, a piece of the log at a time.
class ReplayFeeder {
 public:
  ReplayFeeder(InputDrain& drain, LogReplayStats& stats) : drain_(drain), stats_(stats) {}

  // Takes the whole lines of data (with atEnd, also a last line without its end) and returns how
  // many bytes it took; the rest waits for the next piece.
  qsizetype Take(const char* data, qsizetype size, bool atEnd) {
    // Lines that already end in CR LF in the log go over as one stretch, not one by one.
    qsizetype runStart = 0;
    qsizetype runEnd = 0;
    auto takeRun = [&] {
      if (runEnd > runStart) burst_.append(data + runStart, runEnd - runStart);
      runStart = runEnd = 0;
    };
    qsizetype start = 0;
    while (start < size) {
      // CR LF, LF and CR alike end a line: logs of feeds that mix them replay as they were received.
      qsizetype stop = start;
      while (stop < size && data[stop] != '\n' && data[stop] != '\r') ++stop;
      // A line whose end is not yet read, or a CR that may be the first half of a CR LF, waits.
      if (!atEnd && (stop >= size || (data[stop] == '\r' && stop + 1 >= size))) break;
      qsizetype next = stop + 1;
      const bool crLf = stop + 1 < size && data[stop] == '\r' && data[stop + 1] == '\n';
      if (crLf) ++next;
      const QByteArrayView line(data + start, stop - start);
      const qsizetype lineStart = start;
      start = std::min(next, size);
      if (line.isEmpty()) continue;
      if (line.startsWith("***")) {
        ++stats_.MarkerLines;
        continue;
      }
      if (crLf) {
        // The line and its CR LF as they stand in the log.
        if (runEnd != lineStart) {
          takeRun();
          runStart = lineStart;
        }
        runEnd = next;
      } else {
        takeRun();
        burst_.append(line);
        burst_.append("\r\n", 2);
      }
      ++stats_.Lines;
      if (++burstLines_ >= kReplayLinesPerDrain) {
        takeRun();
        Flush();
      }
    }
    takeRun();
    return start;
  }

  void Flush() {
    if (burst_.isEmpty()) return;
    AppendRawFeed(burst_);
    burst_.clear();
    burstLines_ = 0;
    drain_.DrainRawFeed();
  }

 private:
  InputDrain& drain_;
  LogReplayStats& stats_;
  QByteArray burst_;
  int32_t burstLines_ = 0;
};

struct ReplayRun {
  ReplayRun(TRMON& decoder) : decoder_(decoder) {
    timer_.start();
    packetsBefore_ = decoder.incount;
    errorsBefore_ = decoder.ErrorLogEntries;
    ClearRawFeed();
  }
  LogReplayStats Finish(InputDrain& drain, LogReplayStats stats) {
    // Whatever a drain left (a last line without its end) goes too.
    while (TheRawFeed().Buffer.size() > 4 && drain.DrainRawFeed() > 1) {}
    // The log ends: what waited to show whose it was stays with the session it came in.
    decoder_.SettleHeldRecords();
    stats.Packets = decoder_.incount - packetsBefore_;
    stats.ErrorLogEntries = decoder_.ErrorLogEntries - errorsBefore_;
    stats.Seconds = static_cast<double>(timer_.nsecsElapsed()) / 1e9;
    return stats;
  }

 private:
  TRMON& decoder_;
  QElapsedTimer timer_;
  int64_t packetsBefore_ = 0;
  int64_t errorsBefore_ = 0;
};

}  // namespace

LogReplayStats ReplayRawLog(const QByteArray& log, TRMON& decoder, InputDrain& drain) {
  ReplayRun run(decoder);
  LogReplayStats stats;
  ReplayFeeder feeder(drain, stats);
  feeder.Take(log.constData(), log.size(), true);
  feeder.Flush();
  return run.Finish(drain, stats);
}

LogReplayStats ReplayRawLogDevice(QIODevice& device, const QString& name, TRMON& decoder, InputDrain& drain) {
  ReplayRun run(decoder);
  LogReplayStats stats;
  ReplayFeeder feeder(drain, stats);
  QByteArray carry;
  bool skipping = false;  // inside a line too long to be a record, up to its end
  QByteArray piece(kReplayPieceBytes, Qt::Uninitialized);
  for (;;) {
    const qint64 got = device.read(piece.data(), piece.size());
    if (got < 0) throw EInOutError(QStringLiteral("Cannot read ") + name + QStringLiteral(": ") + device.errorString());
    if (got == 0 && (device.atEnd() || !device.waitForReadyRead(-1))) break;
    qsizetype from = 0;
    if (skipping) {
      while (from < got && piece[from] != '\n' && piece[from] != '\r') ++from;
      skipping = from >= got;
    }
    carry.append(piece.constData() + from, got - from);
    carry.remove(0, feeder.Take(carry.constData(), carry.size(), false));
    if (carry.size() > kMaxReplayLineBytes) {
      // No record is this long: its bytes are dropped up to its end, with a word in the error log.
      decoder.WriteErrorLog(QStringLiteral("*** line of more than ") + QString::number(carry.size()) +
                            QStringLiteral(" bytes without a line end dropped"));
      carry.clear();
      skipping = true;
    }
  }
  if (!skipping) feeder.Take(carry.constData(), carry.size(), true);
  feeder.Flush();
  return run.Finish(drain, stats);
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
