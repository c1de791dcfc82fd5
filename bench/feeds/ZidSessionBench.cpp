// The session channel's decoding: one standings message of a full field with every car's details,
// and a whole 24-hour race of the session channel as the generator writes it.

#include <benchmark/benchmark.h>

#include "BenchApp.h"
#include <QTemporaryDir>

#include "feeds/RaceGenerator.h"
#include "feeds/ZidClient.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "store/SessionUi.h"
#include "utils/ProgramLocation.h"

namespace {

// A reset model in a temporary data folder, for one benchmark.
struct FreshSession {
  FreshSession() {
    EnsureBenchApp();
    DataFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("zid-bench");
    CurrentSettings().LogPath = DataFolder;
    ProgramIdentity identity;
    identity.ProgramFile = DataFileBase;
    SetProgramIdentity(identity);
    ResetModelGlobals();
  }
  ~FreshSession() { ResetModelGlobals(); }
  QTemporaryDir dir;
};

// Every line of the log through the dispatcher.
int64_t Dispatch(ZidClient& client, const QByteArray& log) {
  int64_t lines = 0;
  qsizetype at = 0;
  while (at < log.size()) {
    qsizetype end = log.indexOf('\n', at);
    if (end < 0) end = log.size();
    QByteArray line = log.mid(at, end - at);
    if (line.endsWith('\r')) line.chop(1);
    if (!line.isEmpty()) {
      client.ProcessZIDMessage(line, false);
      ++lines;
    }
    at = end + 1;
  }
  return lines;
}

// The standings of 60 cars on lap 500 in four classes: both position lists, every car's details
// with its last lap's seven loop sectors, best lap and current loop sectors, and the class lists.
QByteArray FullStandings(const std::vector<QByteArray>& numbers) {
  const char* classes[] = {"GTP", "LMP2", "GTD PRO", "GTD"};
  QByteArray finish, active, details, byClass[4];
  const int32_t cars = static_cast<int32_t>(numbers.size());
  for (int32_t p = 1; p <= cars; ++p) {
    const QByteArray& n = numbers[p - 1];
    const QByteArray entry = "{\"participant\":\"" + n + "\",\"position\":" + QByteArray::number(p) +
                             ",\"gapFirstTime\":" + QByteArray::number(p * 1234) +
                             ",\"gapFirstLaps\":0,\"gapPreviousTime\":1234"
                             ",\"gapPreviousLaps\":0,\"lapNumber\":500,\"lapTime\":110123,\"elapsedTime\":55000000,"
                             "\"status\":\"CLASSIFIED\"}";
    const QByteArray key = "\"" + QByteArray::number(p) + "\":";
    finish += (p > 1 ? "," : "") + key + entry;
    active += (p > 1 ? "," : "") + key + entry;
    QByteArray& klass = byClass[(p - 1) * 4 / cars];
    klass += (klass.isEmpty() ? "" : ",") + ("\"" + QByteArray::number((p - 1) % (cars / 4) + 1) + "\":") + entry;
    QByteArray loops;
    for (int32_t s = 1; s <= 7; ++s)
      loops += (s > 1 ? "," : "") + ("\"" + QByteArray::number(s) + "\":{\"number\":") + QByteArray::number(s) +
               ",\"time\":" + QByteArray::number(s * 15700) + ",\"dayTime\":1749970000000}";
    details += (p > 1 ? "," : "") +
               ("\"" + n +
                "\":{\"status\":\"TRACK\",\"pitStops\":12,\"currentLap\":501,"
                "\"currentLapStartTime\":1749970000000,\"elapsedLaps\":500,\"lastLap\":{\"dayTime\":1749970000000,"
                "\"time\":110123,\"loopsectors\":{") +
               loops + "}},\"bestLap\":{\"time\":108765,\"number\":400,\"driver\":2},\"loopSectors\":{" + loops + "}}";
  }
  QByteArray classLists;
  for (int32_t k = 0; k < 4; ++k)
    classLists += (k ? "," : "") + ("\"" + QByteArray(classes[k]) + "\":{\"standings\":{") + byClass[k] + "}}";
  return "JSON:0:timing.session:{\"timing\":{\"session\":{\"standings\":{\"overall\":{\"finishLine\":{" + finish +
         "},\"active\":{" + active + "},\"participantDetails\":{" + details + "}},\"byClass\":{\"finishLine\":{" +
         classLists + "},\"active\":{" + classLists + "}}}}}}";
}

void ZidStandingsSixtyCars(benchmark::State& state) {
  FreshSession session;
  RaceOptions options;
  options.Cars = 60;
  options.Hours = 0.2;
  const QByteArray race = ZidRaceLog(options);
  // The set-up of the session (info, track, classes, entries, grid) from the generated race.
  const QByteArray setUp = race.left(race.indexOf("\"standings\""));
  ZidClient client(CurrentSession(), HeadlessSessionUi());
  client.ManualTimers = true;
  Dispatch(client, setUp.left(setUp.lastIndexOf('\n') + 1));
  std::vector<QByteArray> numbers;
  for (const TCompetitorInfo& car : CurrentSession().LiveCompetitors)
    if (car.ClassName != u"Safety") numbers.push_back(car.RegNr.toLatin1());
  if (numbers.size() != 60) state.SkipWithError("the entry list did not give 60 cars");
  const QByteArray message = FullStandings(numbers);
  // The first message adds the sectors and lap entries; the timed ones find them.
  client.ProcessZIDMessage(message, false);
  for (auto _ : state) client.ProcessZIDMessage(message, false);
  if (client.ErrorLines > 0) state.SkipWithError("the standings wrote error lines");
  state.counters["message bytes"] = double(message.size());
}
BENCHMARK(ZidStandingsSixtyCars)->Unit(benchmark::kMillisecond);

void ZidSessionChannel24Hours(benchmark::State& state) {
  RaceOptions options;
  options.Cars = 60;
  options.Hours = 24.0;
  const QByteArray race = ZidRaceLog(options);
  int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<FreshSession>();
    auto client = std::make_unique<ZidClient>(CurrentSession(), HeadlessSessionUi());
    client->ManualTimers = true;
    state.ResumeTiming();
    lines += Dispatch(*client, race);
    state.PauseTiming();
    if (client->ErrorLines > 0) state.SkipWithError("the race wrote error lines");
    client.reset();
    session.reset();
    state.ResumeTiming();
  }
  state.counters["messages/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
  state.counters["MB"] = double(race.size()) / 1e6;
}
BENCHMARK(ZidSessionChannel24Hours)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
