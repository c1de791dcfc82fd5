// The feed input path at full speed with the buffer bound on: a timing server on loopback sends a
// generated race as fast as the connection takes it; the input thread frames it, writes the raw log
// and fills TheRawFeed().Buffer up to its bound; the consumer either takes the lines at once (the input
// path alone) or decodes them through the drain (the decoder sets the pace, the bound holds memory).
// Counters: lines per second, the most TheRawFeed().Buffer held, and the process's peak resident memory.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <QDir>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

#include "feeds/DrainListener.h"
#include "feeds/InputDrain.h"
#include "feeds/InputThread.h"
#include "feeds/LiveFeed.h"
#include "feeds/RaceGenerator.h"
#include "feeds/RawFeedBuffer.h"
#include "feeds/RmonDecoder.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "utils/ProgramLocation.h"

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "bench_feeds";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Peak resident memory of the process so far, in MB (VmHWM).
double PeakResidentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

const QByteArray& Race() {
  static const QByteArray race = [] {
    RaceOptions options;
    options.Cars = 40;
    options.Classes = 4;
    options.Hours = 2;
    options.Seed = 3;
    return RaceLog(options);
  }();
  return race;
}

// A listening socket on 127.0.0.1 at a free port.
int LoopbackListener(quint16* port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 1);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return listener;
}

// A blocking server on its own thread: accepts one connection, sends `repeats` copies of the log
// and closes.
class BlockingServer {
 public:
  BlockingServer(const QByteArray& log, int repeats) {
    listener_ = LoopbackListener(&port_);
    thread_ = std::thread([this, log, repeats] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      for (int i = 0; i < repeats; ++i) {
        const char* data = log.constData();
        qsizetype left = log.size();
        while (left > 0) {
          const ssize_t sent = ::send(peer, data, size_t(left), MSG_NOSIGNAL);
          if (sent <= 0) {
            ::close(peer);
            return;
          }
          data += sent;
          left -= sent;
        }
      }
      ::close(peer);
    });
  }
  ~BlockingServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  quint16 Port() const { return port_; }

 private:
  int listener_ = -1;
  quint16 port_ = 0;
  std::thread thread_;
};

struct Totals {
  int64_t Lines = 0;
  qsizetype PeakBuffer = 0;
};

// The input thread alone: `repeats` copies of the race; the lines are counted and dropped as
// soon as they are in the buffer.
Totals RunInputOnly(int repeats) {
  QTemporaryDir dir;
  Totals totals;
  ClearRawFeed();
  BlockingServer server(Race(), repeats);
  InputSettings settings;
  settings.PrimaryAddr = QStringLiteral("127.0.0.1");
  settings.PrimaryPort = QString::number(server.Port());
  settings.IdleTimeout = 1000;
  InputThreadOptions options;
  options.LogPath = dir.path();
  options.FallbackLogPath = dir.path();
  options.RoundMs = 50;
  TInputThread input(settings, options);
  input.Start();
  bool seenOnline = false;
  while (true) {
    totals.PeakBuffer = std::max(totals.PeakBuffer, RawFeedSize());
    totals.Lines += TakeRawFeed().count('\n');
    seenOnline = seenOnline || input.Online();
    if (seenOnline && !input.Online() && RawFeedSize() == 0) break;
    QThread::usleep(500);
  }
  input.Stop();
  totals.Lines += TakeRawFeed().count('\n');
  return totals;
}

// The whole live road as the program runs it: input thread, drain on its timer, bound on.
Totals RunLive(int repeats, qsizetype bound, TRMON& decoder) {
  QTemporaryDir dir;
  Totals totals;
  ClearRawFeed();
  BlockingServer server(Race(), repeats);
  InputDrain drain(decoder);
  DrainHooks hooks(drain);
  hooks.OnPacket = [&totals](const RmonResult&) {
    totals.PeakBuffer = std::max(totals.PeakBuffer, TheRawFeed().Buffer.size());
    return false;
  };
  LiveFeed::Options options;
  options.Input.PrimaryAddr = QStringLiteral("127.0.0.1");
  options.Input.PrimaryPort = QString::number(server.Port());
  options.Input.IdleTimeout = 1000;
  options.Thread.LogPath = dir.path();
  options.Thread.FallbackLogPath = dir.path();
  options.Thread.MaxBufferedBytes = bound;
  const int32_t before = decoder.incount;
  {
    LiveFeed feed(decoder, drain, options);
    QEventLoop loop;
    QObject::connect(&feed, &LiveFeed::FeedClosed, &loop, &QEventLoop::quit);
    feed.Start();
    loop.exec();
    feed.Stop();
  }
  totals.Lines = decoder.incount - before;
  ClearRawFeed();
  return totals;
}

void Report(benchmark::State& state, const Totals& totals) {
  state.counters["lines_per_s"] = benchmark::Counter(double(totals.Lines), benchmark::Counter::kIsRate);
  state.counters["peak_buffer_MB"] = double(totals.PeakBuffer) / (1 << 20);
  state.counters["peak_rss_MB"] = PeakResidentMb();
}

// The input thread alone: framing, raw log and buffer at the speed of loopback.
void BM_FeedInputPath(benchmark::State& state) {
  App();
  const int repeats = static_cast<int>(state.range(0));
  Totals all;
  for (auto _ : state) {
    const Totals run = RunInputOnly(repeats);
    all.Lines += run.Lines;
    all.PeakBuffer = std::max(all.PeakBuffer, run.PeakBuffer);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * repeats * Race().size());
  Report(state, all);
}
BENCHMARK(BM_FeedInputPath)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The whole live path: the decoder is slower than loopback, so the bound (range(1) KB) holds
// memory while the rest waits in the socket. range(0) copies of the race.
void BM_FeedInputPathWithDrain(benchmark::State& state) {
  App();
  const int repeats = static_cast<int>(state.range(0));
  const qsizetype bound = qsizetype(state.range(1)) << 10;
  QTemporaryDir dir;
  DataFolder = dir.path() + u'/';
  DataFileBase = DataFolder + QStringLiteral("bench-input");
  ProgramIdentity identity;
  identity.ProgramFile = DataFileBase;
  SetProgramIdentity(identity);
  Totals all;
  for (auto _ : state) {
    state.PauseTiming();
    ResetModelGlobals();
    TRMON decoder{CurrentSession()};
    decoder.CreateFilters();
    CurrentSettings().DatabaseEnabled = false;
    state.ResumeTiming();
    const Totals run = RunLive(repeats, bound, decoder);
    all.Lines += run.Lines;
    all.PeakBuffer = std::max(all.PeakBuffer, run.PeakBuffer);
    state.PauseTiming();
    decoder.ReleaseFilters();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * repeats * Race().size());
  Report(state, all);
}
BENCHMARK(BM_FeedInputPathWithDrain)
    ->Args({4, 1024})
    ->Args({4, 64 << 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The input thread's own CPU (ns) and wake-ups (voluntary switches), read from /proc by its name.
struct InputThreadUse {
  double CpuNs = 0;
  double Wakeups = 0;
};

InputThreadUse ReadInputThreadUse() {
  InputThreadUse use;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "InputThread") continue;
    QFile sched(tasks.filePath(tid + QStringLiteral("/schedstat")));
    if (sched.open(QIODevice::ReadOnly)) use.CpuNs += sched.readAll().split(' ').value(0).toDouble();
    QFile status(tasks.filePath(tid + QStringLiteral("/status")));
    if (!status.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:")) use.Wakeups += line.mid(24).trimmed().toDouble();
  }
  return use;
}

// A live feed's pace: the server sends the race a line at a time at `linesPerSecond` for
// `seconds` (range(1): the input thread's gathering pause, 0 reads each packet at once); the consumer takes the buffer
// every 125 ms like the window's drain. Counters: the input thread's CPU per line and its wake-ups per second, the
// figures a window pays while it follows a race.
void BM_FeedInputPaced(benchmark::State& state) {
  App();
  const int linesPerSecond = static_cast<int>(state.range(0));
  constexpr int kSeconds = 4;
  const QList<QByteArray> lines = Race().split('\n');
  double cpuNs = 0;
  double wakeups = 0;
  int64_t sent = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    ClearRawFeed();
    quint16 port = 0;
    const int listener = LoopbackListener(&port);
    const int total = linesPerSecond * kSeconds;
    std::thread server([&] {
      const int peer = ::accept(listener, nullptr, nullptr);
      if (peer < 0) return;
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < total; ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i) * 1000000 / linesPerSecond));
        const QByteArray line = lines.at(i % (lines.size() - 1)) + '\n';
        if (::send(peer, line.constData(), size_t(line.size()), MSG_NOSIGNAL) <= 0) break;
      }
      ::close(peer);
    });
    InputSettings settings;
    settings.PrimaryAddr = QStringLiteral("127.0.0.1");
    settings.PrimaryPort = QString::number(port);
    settings.IdleTimeout = 1000;
    InputThreadOptions options;
    options.LogPath = dir.path();
    options.FallbackLogPath = dir.path();
    options.RoundMs = 1000;
    options.GatherMs = static_cast<int32_t>(state.range(1));
    TInputThread input(settings, options);
    input.Start();
    int64_t received = 0;
    const InputThreadUse before = ReadInputThreadUse();
    QElapsedTimer clock;
    clock.start();
    while (received < total && !clock.hasExpired((kSeconds + 5) * 1000)) {
      QThread::msleep(125);
      received += TakeRawFeed().count('\n');
    }
    const InputThreadUse after = ReadInputThreadUse();
    input.Stop();
    server.join();
    ::close(listener);
    received += TakeRawFeed().count('\n');
    if (received != total) state.SkipWithError("lines lost");
    cpuNs += after.CpuNs - before.CpuNs;
    wakeups += after.Wakeups - before.Wakeups;
    sent += total;
  }
  state.counters["input_cpu_us_per_line"] = cpuNs / 1000.0 / double(sent);
  state.counters["input_cpu_pct"] = cpuNs / 1e9 / (double(state.iterations()) * kSeconds) * 100.0;
  state.counters["wakeups_per_s"] = wakeups / (double(state.iterations()) * kSeconds);
}
BENCHMARK(BM_FeedInputPaced)
    ->ArgsProduct({{600, 2000}, {0, InputThreadOptions{}.GatherMs}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
