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

void ProcessTrack(ZidClient& client, const TJson& value) { Trace(client, "ProcessTrack", "session.track", value); }

void ProcessStandings(ZidClient& client, const TJson& value) {
  Trace(client, "ProcessStandings", "session.standings", value);
}

void ProcessSections(ZidClient& client, TLapTimes&, const TJsonObject& sections) {
  Trace(client, "ProcessSections", "sections", sections);
}

void ProcessLoopSectors(ZidClient& client, TLapTimes&, const TJsonObject& loopSectors) {
  Trace(client, "ProcessLoopSectors", "loopSectors", loopSectors);
}

void ProcessSectors(ZidClient& client, TLapTimes&, const TJsonObject& sectors) {
  Trace(client, "ProcessSectors", "sectors", sectors);
}
