// Decoders not written yet: each notes that it ran and traces the member's paths into the
// processing-output log, so a recorded stream shows what is still left undecoded.

#include "feeds/ZidDecoders.h"

namespace {

void Trace(ZidClient& client, const char* decoder, const char* member, const TJson& value) {
  client.ZIDProcessingChannel = QLatin1String(decoder);
  client.WriteOutput(QLatin1String(decoder) + QStringLiteral(": not decoded yet"));
  client.WriteJsonPaths(QLatin1String(member), value);
}

}  // namespace

void ProcessAnalysis(ZidClient& client, const TJson& value) {
  Trace(client, "ProcessAnalysis", "timing.analysis", value);
}

void ProcessLiveEvents(ZidClient& client, const TJson& value) {
  Trace(client, "ProcessLiveEvents", "timing.liveEvents", value);
}

void ProcessWeather(ZidClient& client, const TJson& value) { Trace(client, "ProcessWeather", "weather", value); }

void ProcessRaceControl(ZidClient& client, const TJson& value) {
  Trace(client, "ProcessRaceControl", "raceControl", value);
}

void ProcessGps(ZidClient& client, const TJson& value) { Trace(client, "ProcessGps", "gps", value); }

void ProcessRGps(ZidClient& client, const TJson& value) { Trace(client, "ProcessRGps", "rgps", value); }
