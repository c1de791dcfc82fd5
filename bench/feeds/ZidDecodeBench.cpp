// A 24-hour, 60-car ZID V2 stream through the dispatcher and the real decoders, with the session
// database on disk: messages per second of the whole race, ms per analysis message and per live
// event in its last hour (each its own pass, as a quiet stream arrives), and the peak resident
// memory. Two streams: a plain one of the timing channels on a fixed track (every car laps alike),
// and make-race's race with all its channels. RACE_HOURS in the environment shortens the race
// (default 24).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "DrainBenchSupport.h"
#include "feeds/RaceGenerator.h"
#include "feeds/ZidClient.h"
#include "feeds/ZidMessage.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "store/SessionDatabase.h"
#include "store/SessionUi.h"
#include "utils/ProgramLocation.h"

namespace {

constexpr int64_t kStart = 1773500400000;  // 2026-03-14 15:00:00 UTC
constexpr int32_t kCars = 60;

// Falls back to 24 when RACE_HOURS is unset, not a number, zero, negative or above 48; atof gives
// 0 for text it cannot read. Fractions work, so 0.5 is a half-hour race.
double RaceHours() {
  const char* text = std::getenv("RACE_HOURS");
  const double hours = text ? std::atof(text) : 0.0;
  return hours > 0 && hours <= 48 ? hours : 24.0;
}

enum class Kind { Analysis, Live, Other };

// One line of the stream, CR LF included. At orders the lines and groups them into passes: Stream
// fills it with Unix milliseconds, GeneratedStream with a plain count in steps of 10.
struct Message {
  int64_t At;
  Kind Type;
  QByteArray Line;
};

QByteArray N(int64_t n) { return QByteArray::number(n); }

// Wraps ready JSON as the one member of a timing message. The value goes in unquoted and
// unescaped, so it has to be complete JSON: member analysis with value {} gives
// JSON:1:timing:{"timing":{"analysis":{}}} and a line end.
QByteArray Timing(const QByteArray& member, const QByteArray& value) {
  return "JSON:1:timing:{\"timing\":{\"" + member + "\":" + value + "}}\r\n";
}

// Every car laps in 98 s plus a tenth per car number, stops every 30 laps for 40 s with a change of
// driver, and crosses the loop T1 halfway round; the weather comes every minute and race control
// every hour.
std::vector<Message> Stream(double hours) {
  // Cars are written one after the other, each over the whole race, and only the sort at the end
  // merges them by time. Car 1 laps in 98,000 ms from the start; car 60 laps in 103,900 ms and
  // starts 14,750 ms later.
  std::vector<Message> out;
  const int64_t end = kStart + int64_t(hours * 3600000);
  for (int32_t c = 0; c < kCars; ++c) {
    const QByteArray car = N(c + 1);
    const int64_t lapMs = 98000 + c * 100;
    int64_t lapStart = kStart + c * 250;
    int32_t driver = 1;
    int64_t stintStart = lapStart;
    int32_t stintLap = 1;
    for (int32_t lap = 1;; ++lap) {
      const bool stop = lap % 30 == 0;
      const int64_t lapEnd = lapStart + lapMs + (stop ? 40000 : 0);
      // The only way out of the lap loop. A lap that would finish after the end leaves no messages
      // at all, not even its T1 crossing.
      if (lapEnd > end) break;
      const int64_t loop = lapStart + lapMs / 2;
      out.push_back(
          {loop, Kind::Live,
           Timing("liveEvents", "{\"loop\":{\"participant\":\"" + car +
                                    "\",\"loop\":1,\"loopName\":\"T1\","
                                    "\"accumTime\":" +
                                    N(lapMs / 2) + ",\"dayTime\":" + N(loop) + ",\"driver\":" + N(driver) + "}}")});
      if (stop) {
        // The stop falls inside the lap. Car 1 enters the pits 88,000 ms after the lap began,
        // leaves at 128,000 and finishes the lap at 138,000, which is its 98,000 ms lap plus the
        // 40,000 ms stop.
        const int64_t in = lapStart + lapMs - 10000, outAt = in + 40000;
        out.push_back({in, Kind::Live,
                       Timing("liveEvents", "{\"pitIn\":{\"participant\":\"" + car + "\",\"lapNumber\":" + N(lap) +
                                                ",\"dayTime\":" + N(in) + ",\"driver\":" + N(driver) + "}}")});
        // One millisecond later than the live event, so that the sort keeps the analysis message
        // behind it; the exit messages below use 1 and 2 ms in the same way.
        out.push_back({in + 1, Kind::Analysis,
                       Timing("analysis", "{\"pitIn\":{\"0\":{\"participant\":\"" + car +
                                              "\",\"pits\":{\"1\":{"
                                              "\"lapNumber\":" +
                                              N(lap) + ",\"dayTime\":" + N(in) + "}}}}}")});
        out.push_back({outAt, Kind::Live,
                       Timing("liveEvents", "{\"pitOut\":{\"participant\":\"" + car + "\",\"lapNumber\":" + N(lap + 1) +
                                                ",\"pitTime\":40000,\"dayTime\":" + N(outAt) + "}}")});
        out.push_back({outAt + 1, Kind::Analysis,
                       Timing("analysis", "{\"pitOut\":{\"0\":{\"participant\":\"" + car +
                                              "\",\"pits\":{\"1\":{"
                                              "\"lapNumber\":" +
                                              N(lap + 1) + ",\"pitTime\":40000,\"dayTime\":" + N(outAt) + "}}}}}")});
        // Closes the stint that ended at the pit entry, so it must be built before driver,
        // stintStart and stintLap move on. At car 1's first stop it covers laps 1 to 30.
        out.push_back({outAt + 2, Kind::Analysis,
                       Timing("analysis", "{\"stints\":{\"" + car + "\":{\"stints\":{\"" + N(stintStart) +
                                              "\":{\"startTime\":" + N(stintStart) +
                                              ",\"type\":\"TRACK\",\"finishTime\":" + N(in) +
                                              ",\"openLapNumber\":" + N(stintLap) + ",\"closeLapNumber\":" + N(lap) +
                                              ",\"driver\":" + N(driver) + "}}}}}")});
        // Drivers go round 1, 2, 3, 1. The finish of this lap, written below, already carries the
        // new driver.
        driver = driver % 3 + 1;
        stintStart = outAt;
        stintLap = lap + 1;
      }
      out.push_back({lapEnd, Kind::Live,
                     Timing("liveEvents", "{\"fl\":{\"participant\":\"" + car + "\",\"lapNumber\":" + N(lap) +
                                              ",\"elapsedTime\":" + N(lapEnd - kStart) +
                                              ",\"lapTime\":" + N(lapEnd - lapStart) + ",\"dayTime\":" + N(lapEnd) +
                                              ",\"driver\":" + N(driver) + ",\"lapTimeValid\":true}}")});
      out.push_back({lapEnd + 500, Kind::Analysis,
                     Timing("analysis", "{\"laps\":{\"0\":{\"participant\":\"" + car + "\",\"laps\":{\"" + N(lap) +
                                            "\":{\"lapNum\":" + N(lap) + ",\"position\":" + N(c + 1) +
                                            ",\"driver\":" + N(driver) + ",\"time\":" + N(lapEnd - lapStart) +
                                            ",\"startTime\":" + N(lapStart) + "}}}}}")});
      lapStart = lapEnd;
    }
  }
  for (int64_t t = kStart; t < end; t += 60000)
    out.push_back({t, Kind::Other,
                   "JSON:1:weather:{\"weather\":{\"currentData\":{\"dayTime\":" + N(t) +
                       ",\"ambientTemperatureF\":71.5,\"trackTemperatureF\":90,\"humidity\":55,\"pressureInHg\":29.9,"
                       "\"windSpeedMi\":8,\"windDirection\":123}}}\r\n"});
  for (int64_t t = kStart; t < end; t += 3600000)
    out.push_back({t + 1, Kind::Other,
                   "JSON:1:raceControl:{\"raceControl\":{\"currentMessages\":{\"1\":{\"text\":\"Hour " +
                       N((t - kStart) / 3600000) + "\",\"dayTime\":" + N(t) + ",\"line\":1,\"id\":1}}}}\r\n"});
  // Stable, so messages with equal times keep the order in which they were built, and the stream
  // comes out the same in each run.
  std::stable_sort(out.begin(), out.end(), [](const Message& a, const Message& b) { return a.At < b.At; });
  return out;
}

// Sets up by hand the track that the plain stream refers to. The pit line indexes 2 and 3 are the
// places of PI and PO in names, and T1 is the loop name that Stream writes, so names, indexes and
// stream have to change together.
void Track() {
  CurrentSession().TrackData.TimeLines.SetLength(4);
  const char* names[] = {"SF", "T1", "PI", "PO"};
  for (int i = 0; i < 4; ++i) {
    CurrentSession().TrackData.TimeLines[i].Name = QLatin1String(names[i]);
    CurrentSession().TrackData.TimeLines[i].Position = i * 1000.0;
  }
  CurrentSession().TrackData.LapStartLine = CurrentSession().TrackData.LapEndLine = QStringLiteral("SF");
  CurrentSettings().PitInLine = QStringLiteral("PI");
  CurrentSession().PitInLineIndex = 2;
  CurrentSettings().PitOutLine = QStringLiteral("PO");
  CurrentSession().PitOutLineIndex = 3;
  CurrentSession().TrackData.Sections.SetLength(3);
  const char* sections[][3] = {{"S1", "S", "SF"}, {"S2", "S", "T1"}, {"PIT", "P", "PI"}};
  for (int i = 0; i < 3; ++i) {
    CurrentSession().TrackData.Sections[i].Name = QLatin1String(sections[i][0]);
    CurrentSession().TrackData.Sections[i].SectionType = QLatin1String(sections[i][1]);
    CurrentSession().TrackData.Sections[i].StartLine = QLatin1String(sections[i][2]);
  }
  CurrentSettings().PitLaneSection = QStringLiteral("PIT");
}

void DecodeRace(benchmark::State& state, const std::vector<Message>& stream, bool fixedTrack) {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "bench_feeds";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }
  // The late part is cut by line count for both streams: with 24 hours and 240,000 lines it is the
  // last 10,000. For a race of an hour or less the share covers everything, lateIndex is 0 and
  // each message gets its own pass.
  const double hours = RaceHours();
  // The last hour: by time, or for a stream without times by its share of the lines.
  const size_t lateIndex = stream.size() - std::min(stream.size(), size_t(double(stream.size()) / hours));
  QTemporaryDir dir;
  DataFolder = dir.path() + u'/';
  DataFileBase = DataFolder + QStringLiteral("zid");
  ProgramIdentity identity;
  identity.ProgramFile = DataFileBase;
  SetProgramIdentity(identity);
  double analysisNs = 0, liveNs = 0;
  int64_t analysisCount = 0, liveCount = 0, errors = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetModelGlobals();
    // The plain stream has only timing, weather and race control messages, so track, start time
    // and flag are put into the model directly, after the reset.
    if (fixedTrack) {
      Track();
      CurrentSession().LiveSessionInfo.TimeScale = 1;
      CurrentSession().LiveSessionInfo.StartDateTime = msecstodatetime(kStart);
      CurrentSession().LiveSessionInfo.StartDate = int32_t(CurrentSession().LiveSessionInfo.StartDateTime);
      // 15:00 as milliseconds of the day, which has to agree with kStart.
      CurrentSession().LiveSessionInfo.StartTime = 15 * 3600000;
      CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
    }
    CurrentSettings().DatabaseEnabled = true;
    SessionDatabaseSetup setup;
    setup.databaseFolder = DataFolder;
    setup.dataFolder = DataFolder;
    setup.programFileName = QStringLiteral("zid");
    OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("zid.abs"), true);
    ZidClient client(CurrentSession(), HeadlessSessionUi());
    client.ManualTimers = true;
    state.ResumeTiming();

    // The race in passes of 0.1 s of race time, as the processing timer takes them.
    size_t i = 0;
    // A pass spans 100 ms from its first message, so quiet stretches cost no empty passes and each
    // pass takes at least one line. In the generated stream the times 10 to 100 fall before 110,
    // which makes ten lines.
    while (i < lateIndex) {
      const int64_t passEnd = stream[i].At + 100;
      for (; i < lateIndex && stream[i].At < passEnd; ++i) client.inputstream.Append(stream[i].Line);
      client.tmrProcessZIDTimer();
    }
    // The last hour one message per pass, each timed by its kind.
    QElapsedTimer timer;
    for (; i < stream.size(); ++i) {
      // Queued before the clock starts, so only the processing call is measured.
      client.inputstream.Append(stream[i].Line);
      timer.start();
      client.tmrProcessZIDTimer();
      const double ns = double(timer.nsecsElapsed());
      if (stream[i].Type == Kind::Analysis) {
        analysisNs += ns;
        ++analysisCount;
      } else if (stream[i].Type == Kind::Live) {
        liveNs += ns;
        ++liveCount;
      }
    }
    errors += client.ErrorLines;
    state.PauseTiming();
    // Closed with the timer paused, so the cost of closing is not in the rate.
    CloseSessionDatabase(CurrentSession());
    state.ResumeTiming();
  }
  state.counters["messages/s"] =
      benchmark::Counter(double(stream.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["messages"] = double(stream.size());
  // A short race may have no such message in its late part; the check then gives 0 instead of
  // dividing by zero. As an example, 3,000,000,000 ns over 2,000 messages gives 1.5 ms.
  state.counters["ms/analysis(late)"] = analysisCount ? analysisNs / analysisCount / 1e6 : 0;
  state.counters["ms/live(late)"] = liveCount ? liveNs / liveCount / 1e6 : 0;
  state.counters["errorLines"] = double(errors);
  state.counters["peakRSS_MB"] = drainbench::PeakResidentKb() / 1024.0;
}

void BM_ZidRaceDecode(benchmark::State& state) {
  // Static, so the stream is built once even if the library calls the function again, and outside
  // the timed loop.
  static const std::vector<Message> stream = Stream(RaceHours());
  DecodeRace(state, stream, true);
}

// make-race's lines, their kind by channel, ten to a pass.
std::vector<Message> GeneratedStream() {
  RaceOptions options;
  options.Hours = RaceHours();
  options.ZidTiming = true;
  std::vector<Message> out;
  int64_t n = 0;
  for (const QByteArray& line : ZidRaceLog(options).split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    const Kind kind = line.contains(":timing.analysis:")     ? Kind::Analysis
                      : line.contains(":timing.liveEvents:") ? Kind::Live
                                                             : Kind::Other;
    // Trimming and then adding CR LF gives each line the same ending, whatever the log had there.
    out.push_back({n += 10, kind, line.trimmed() + "\r\n"});
  }
  return out;
}

void BM_ZidGeneratedRaceDecode(benchmark::State& state) {
  static const std::vector<Message> stream = GeneratedStream();
  DecodeRace(state, stream, false);
}

}  // namespace

BENCHMARK(BM_ZidRaceDecode)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZidGeneratedRaceDecode)->Unit(benchmark::kMillisecond)->Iterations(1);
