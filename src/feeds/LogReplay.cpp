#include "feeds/LogReplay.h"

#include <QElapsedTimer>
#include <QFile>

#include "feeds/InputDrain.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RmonDecoder.h"
#include "model/ClassRanks.h"
#include "model/Session.h"
#include "model/Ranking.h"
#include "model/UnsetValues.h"
#include "platform/Errors.h"
#include "platform/TextEncoding.h"

LogReplayStats ReplayRawLog(const QByteArray& log, TRMON& decoder, InputDrain& drain) {
  const UseSession use(decoder.TheSession());
  LogReplayStats stats;
  QElapsedTimer timer;
  timer.start();
  const int64_t packetsBefore = decoder.incount;
  const int64_t errorsBefore = decoder.ErrorLogEntries;
  ClearRawFeed();

  QByteArray burst;
  int32_t burstLines = 0;
  // Lines that already end in CR LF in the log go over as one stretch, not one by one.
  qsizetype runStart = 0;
  qsizetype runEnd = 0;
  auto takeRun = [&] {
    if (runEnd > runStart) burst.append(log.constData() + runStart, runEnd - runStart);
    runStart = runEnd = 0;
  };
  auto flush = [&] {
    takeRun();
    if (burst.isEmpty()) return;
    AppendRawFeed(burst);
    burst.clear();
    burstLines = 0;
    drain.DrainRawFeed();
  };
  qsizetype start = 0;
  const qsizetype size = log.size();
  const char* data = log.constData();
  while (start < size) {
    // CR LF, LF and CR alike end a line: logs of feeds that mix them replay as they were received.
    qsizetype stop = start;
    while (stop < size && data[stop] != '\n' && data[stop] != '\r') ++stop;
    qsizetype next = stop + 1;
    const bool crLf = stop + 1 < size && data[stop] == '\r' && data[stop + 1] == '\n';
    if (crLf) ++next;
    const QByteArrayView line(data + start, stop - start);
    const qsizetype lineStart = start;
    start = next;
    if (line.isEmpty()) continue;
    if (line.startsWith("***")) {
      ++stats.MarkerLines;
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
      burst.append(line);
      burst.append("\r\n", 2);
    }
    ++stats.Lines;
    if (++burstLines >= kReplayLinesPerDrain) flush();
  }
  flush();
  // Whatever a drain left (a last line without its end) goes too.
  while (TheRawFeed().Buffer.size() > 4 && drain.DrainRawFeed() > 1) {}
  // The log ends: what waited to show whose it was stays with the session it came in.
  decoder.SettleHeldRecords();

  stats.Packets = decoder.incount - packetsBefore;
  stats.ErrorLogEntries = decoder.ErrorLogEntries - errorsBefore;
  stats.Seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  return stats;
}

LogReplayStats ReplayRawLogFile(const QString& fileName, TRMON& decoder, InputDrain& drain) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot read ") + fileName + QStringLiteral(": ") + file.errorString());
  const QByteArray log = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EInOutError(QStringLiteral("Cannot read ") + fileName + QStringLiteral(": ") + file.errorString());
  return ReplayRawLog(log, decoder, drain);
}

namespace {

QString CsvField(const QString& text) {
  if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) return text;
  QString quoted = text;
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

}  // namespace

QByteArray SessionSummaryCsv(Session& session) {
  PointDisplayAtLive(session);
  if (!session.LiveCompetitors.IsEmpty()) {
    ComputeDisplayRanks(session);
    UpdateClassRank(session);
  }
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
