// feed-server: plays a raw session log to every client that connects, as the timing-and-scoring
// server would send it. Lines of the program's own ("***" markers) are left out.
//
//   feed-server [--port N] [--speed X] [--loop | --hold] [--raw] <raw log>
//   feed-server --zid [--no-tls] [--ping-rate S] [--port N] [--loop] [<ZID log>]
//
// --speed 1 plays in real time by the time of day of the $F records, 2 twice as fast, and 0 as
// fast as the client reads. Each client gets the log from its start; without --loop the server
// hangs up at the end of the log, with --hold it keeps the connection open and silent, as a timing
// system does after its session (a client that reconnected would get the session again). --from-hour H sends the log's
// first H hours (by the $F clock) as fast as the client reads and paces the rest, to follow a long race from late in
// it.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "ZidServer.h"

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// A longer silence in the log (a break between sessions) is played as this much.
constexpr qint64 kMaxGapMs = 60 * 1000;
// Unsent bytes kept per client when playing as fast as it reads.
constexpr qint64 kWriteAhead = 1 << 20;

struct FeedLine {
  QByteArray bytes;               // with CR LF
  std::optional<qint64> clockMs;  // time of day of a $F record
};

// "hh:mm:ss" or "hh:mm:ss.zzz" to milliseconds; nothing for text that is not such a time.
std::optional<qint64> TimeOfDayMs(QByteArray text) {
  text = text.trimmed();
  if (text.startsWith('"')) text = text.mid(1);
  if (text.endsWith('"')) text.chop(1);
  const QList<QByteArray> parts = text.split(':');
  if (parts.size() != 3) return std::nullopt;
  bool okH = false, okM = false, okS = false;
  const int h = parts[0].toInt(&okH);
  const int m = parts[1].toInt(&okM);
  const double s = parts[2].toDouble(&okS);  // QByteArray::toDouble reads "." whatever the locale
  if (!okH || !okM || !okS || h < 0 || m < 0 || m > 59 || s < 0 || s >= 60) return std::nullopt;
  const qint64 ms = qint64(h) * 3600000 + qint64(m) * 60000 + qint64(s * 1000.0 + 0.5);
  if (ms <= 0) return std::nullopt;  // "00:00:00" is an idle record without a clock
  return ms;
}

// The $F record's fourth field is the time of day.
std::optional<qint64> ClockOf(const QByteArray& line) {
  if (!line.startsWith("$F,") && !line.startsWith("$F\t")) return std::nullopt;
  const QList<QByteArray> fields = line.split(line.at(2));
  if (fields.size() < 4) return std::nullopt;
  return TimeOfDayMs(fields[3]);
}

// --raw: the file's bytes exactly as they stand (line ends of any kind, marker lines, garbage),
// cut after each LF or CR only to pace them.
std::vector<FeedLine> LoadRaw(const QByteArray& bytes) {
  std::vector<FeedLine> lines;
  qsizetype start = 0;
  const qsizetype size = bytes.size();
  while (start < size) {
    qsizetype end = start;
    while (end < size && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    if (end < size && bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n') ++end;
    end = std::min(end + 1, size);
    const QByteArray line = bytes.mid(start, end - start);
    lines.push_back({line, ClockOf(line.trimmed())});
    start = end;
  }
  return lines;
}

std::vector<FeedLine> LoadLog(const QByteArray& bytes) {
  std::vector<FeedLine> lines;
  for (QByteArray line : bytes.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty() || line.startsWith("***")) continue;
    lines.push_back({line + "\r\n", ClockOf(line)});
  }
  return lines;
}

// The first line at or past `hours` of the log's $F clock (midnight passes counted); the end of the
// log when it is shorter.
size_t LineAtHour(const std::vector<FeedLine>& lines, double hours) {
  const auto target = qint64(hours * 3600.0 * 1000.0);
  std::optional<qint64> last;
  qint64 elapsed = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::optional<qint64>& clock = lines[i].clockMs;
    if (!clock) continue;
    if (last) {
      qint64 gap = *clock - *last;
      if (gap < -kDayMs / 2) gap += kDayMs;
      if (gap > 0) elapsed += gap;
    }
    last = clock;
    if (elapsed >= target) return i;
  }
  return lines.size();
}

class Player : public QObject {
 public:
  Player(QTcpSocket* socket, const std::vector<FeedLine>& lines, double speed, bool loop, bool hold, size_t paceFrom)
      : QObject(socket), socket_(socket), lines_(lines), speed_(speed), loop_(loop), hold_(hold), paceFrom_(paceFrom) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Player::Play);
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
      if (Fast()) Play();
    });
    connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
    QTimer::singleShot(0, this, &Player::Play);
  }

 private:
  void Play() {
    if (socket_->state() != QAbstractSocket::ConnectedState) return;
    while (true) {
      if (next_ >= lines_.size()) {
        if (!loop_ || lines_.empty()) {
          if (!hold_) socket_->disconnectFromHost();
          return;
        }
        next_ = 0;
        lastClock_.reset();
      }
      const FeedLine& line = lines_[next_];
      if (Fast()) {
        if (socket_->bytesToWrite() > kWriteAhead) return;  // bytesWritten calls again
      } else if (line.clockMs && lastClock_ && !waited_) {
        qint64 gap = *line.clockMs - *lastClock_;
        if (gap < -kDayMs / 2) gap += kDayMs;  // past midnight
        gap = std::clamp<qint64>(gap, 0, kMaxGapMs);
        const auto delay = qint64(double(gap) / speed_);
        if (delay > 0) {
          waited_ = true;
          timer_.start(int(delay));
          return;
        }
      }
      waited_ = false;
      if (line.clockMs) lastClock_ = line.clockMs;
      socket_->write(line.bytes);
      ++next_;
    }
  }

  // As fast as the client reads: without pacing, or before the line pacing starts at.
  bool Fast() const { return speed_ <= 0 || next_ < paceFrom_; }

  QTcpSocket* socket_;
  const std::vector<FeedLine>& lines_;
  double speed_;
  bool loop_;
  bool hold_;
  size_t paceFrom_;
  size_t next_ = 0;
  std::optional<qint64> lastClock_;
  bool waited_ = false;
  QTimer timer_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Plays a raw session log over TCP on 127.0.0.1."));
  parser.addHelpOption();
  const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                      QStringLiteral("port"), QStringLiteral("10030"));
  const QCommandLineOption speedOption(QStringLiteral("speed"),
                                       QStringLiteral("1: real time by the $F clock, 2: twice as fast, "
                                                      "0: as fast as the client reads."),
                                       QStringLiteral("factor"), QStringLiteral("1"));
  const QCommandLineOption loopOption(QStringLiteral("loop"), QStringLiteral("Start again at the end of the log."));
  const QCommandLineOption holdOption(QStringLiteral("hold"),
                                      QStringLiteral("Keep the connection open after the end of the log."));
  const QCommandLineOption rawOption(QStringLiteral("raw"),
                                     QStringLiteral("Send the file's bytes as they stand (line ends, markers, "
                                                    "garbage), not its feed lines with CR LF."));
  parser.addOption(portOption);
  parser.addOption(speedOption);
  parser.addOption(loopOption);
  const QCommandLineOption onceOption(QStringLiteral("once"),
                                      QStringLiteral("Serve the first connection only: a client that connects "
                                                     "again once the log has been sent is refused."));
  parser.addOption(onceOption);
  parser.addOption(holdOption);
  const QCommandLineOption fromHourOption(QStringLiteral("from-hour"),
                                          QStringLiteral("Send the first H hours of the log (by its $F clock) as "
                                                         "fast as the client reads, then pace."),
                                          QStringLiteral("H"), QStringLiteral("0"));
  parser.addOption(fromHourOption);
  const QCommandLineOption zidOption(QStringLiteral("zid"),
                                     QStringLiteral("Be a ZID V2 data server (TLS, port 11001 unless --port) "
                                                    "and play a recorded ZID stream after the login."));
  const QCommandLineOption noTlsOption(QStringLiteral("no-tls"), QStringLiteral("With --zid: plain TCP."));
  const QCommandLineOption pingRateOption(QStringLiteral("ping-rate"),
                                          QStringLiteral("With --zid: the pingRate of the login answer, seconds."),
                                          QStringLiteral("seconds"), QStringLiteral("10"));
  parser.addOption(zidOption);
  parser.addOption(noTlsOption);
  parser.addOption(pingRateOption);
  parser.addOption(rawOption);
  parser.addPositionalArgument(QStringLiteral("log"), QStringLiteral("The raw session log to play."));
  parser.process(app);

  QTextStream err(stderr);
  const QStringList args = parser.positionalArguments();
  if (parser.isSet(zidOption)) {
    ZidServerOptions zid;
    bool ok = true;
    if (parser.isSet(portOption)) zid.port = quint16(parser.value(portOption).toUInt(&ok));
    bool rateOk = false;
    zid.pingRate = parser.value(pingRateOption).toInt(&rateOk);
    if (!ok || !rateOk || args.size() > 1) {
      err << parser.helpText();
      return 2;
    }
    zid.tls = !parser.isSet(noTlsOption);
    zid.loop = parser.isSet(loopOption);
    zid.log = args.value(0);
    return RunZidServer(zid);
  }
  bool portOk = false, speedOk = false, fromOk = false;
  const uint port = parser.value(portOption).toUInt(&portOk);
  const double speed = parser.value(speedOption).toDouble(&speedOk);
  const double fromHour = parser.value(fromHourOption).toDouble(&fromOk);
  if (args.size() != 1 || !portOk || port > 65535 || !speedOk || speed < 0 || !fromOk || !(fromHour >= 0) ||
      fromHour > 1000) {
    err << parser.helpText();
    return 2;
  }
  QFile file(args.first());
  if (!file.open(QIODevice::ReadOnly)) {
    err << "cannot read " << args.first() << "\n";
    return 1;
  }
  const QByteArray bytes = file.readAll();
  const std::vector<FeedLine> lines = parser.isSet(rawOption) ? LoadRaw(bytes) : LoadLog(bytes);
  const size_t paceFrom = fromHour > 0 ? LineAtHour(lines, fromHour) : 0;

  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, quint16(port))) {
    err << "cannot listen on 127.0.0.1:" << port << ": " << server.errorString() << "\n";
    return 1;
  }
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      new Player(socket, lines, speed, parser.isSet(loopOption), parser.isSet(holdOption), paceFrom);
      if (parser.isSet(onceOption)) server.close();
    }
  });
  QTextStream out(stdout);
  out << "Listening on 127.0.0.1:" << server.serverPort() << " (" << lines.size() << " lines";
  if (paceFrom > 0) out << ", paced from line " << paceFrom;
  out << ")\n";
  out.flush();
  return app.exec();
}
