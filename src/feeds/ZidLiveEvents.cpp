// The live events channel: its router, the sector and section events of a car's current lap, and
// the top-speed note.

#include <QLocale>

#include "feeds/ZidDecoders.h"
#include "feeds/ZidTimingSupport.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "utils/JsonValue.h"

namespace {

// Reports an unexpected name in the output log instead of throwing, so the loops that call it go
// on to the next member.
void UnknownMember(ZidClient& client, const QString& name, const TJson& value) {
  client.WriteOutput(QStringLiteral("Unknown timing.liveEvents message:") + name + QStringLiteral(" - ") +
                     value.ToString());
}

// Checks the kind before the cast, because static_cast would accept any value. The EJsonError goes
// to the router's catch for the four guarded events, but leaves ProcessLiveEvents for a flag.
const TJsonObject& AsObject(const TJson& value) {
  if (!value.IsObject()) throw EJsonError(QStringLiteral("JSON object required"));
  return static_cast<const TJsonObject&>(value);
}

// Speeds are read with "." whatever the user's separator, as every number of the feed.
void TopSpeed(ZidClient& client, const TJsonObject& event) {
  // Stays -1 when the event names no participant, and the test after the loop then drops the
  // event.
  int32_t carIndex = -1;
  double speed = 0;
  for (int32_t i = 0; i < event.MemberCount(); ++i) {
    const QString name = event.GetMemberName(i);
    const TJson& value = *event.GetMemberValue(i);
    // The numbers read for dayTime and driver are discarded, yet the calls still throw
    // EConvertError on text that is not a number, which ends the event before its line is written.
    if (name == u"dayTime")
      ZidInt64(value);
    else if (name == u"driver")
      ZidInt32(value);
    else if (name == u"participant")
      carIndex = GetCompetitorIndex(client.TheSession(), ZidText(value), -1, true);
    else if (name == u"speed")
      speed = ZidDouble(value);
    else
      UnknownMember(client, name, value);
  }
  // Tested only after the loop because members are taken in the order received, and speed may come
  // before participant.
  if (carIndex < 0) return;
  client.WriteOutput(QStringLiteral("liveEvent - Car# ") + client.TheSession().LiveCompetitors.at(carIndex).RegNr +
                     QStringLiteral(" Top Speed:") + QString::number(speed, 'g', QLocale::FloatingPointShortest));
}

}  // namespace

// Walks the members in the order received and hands each to the decoder for its name. A value that
// is not an object returns before the channel name and timestamp are touched.
void ProcessLiveEvents(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) return;
  // Set before the walk, since the sector and section decoders each put their own name here.
  client.ZIDProcessingChannel = QStringLiteral("liveEvents");
  client.liveEventsTimestamp = client.NowTime();
  const auto& events = static_cast<const TJsonObject&>(value);
  using Decoder = void (*)(ZidClient&, const TJsonObject&);
  struct Guarded {
    const char* name;
    Decoder decoder;
  };
  // Decoders listed here run inside the try below, so an exception from one is logged with its
  // data and the next member is still processed.
  static const Guarded kGuarded[] = {{"sector", &ProcessLiveSector},
                                     {"section", &ProcessLiveSection},
                                     {"pitIn", &ProcessLivePitIn},
                                     {"pitOut", &ProcessLivePitOut}};
  for (int32_t i = 0; i < events.MemberCount(); ++i) {
    const QString name = events.GetMemberName(i);
    const TJson& item = *events.GetMemberValue(i);
    const Guarded* guarded = nullptr;
    for (const Guarded& g : kGuarded)
      if (name == QLatin1String(g.name)) guarded = &g;
    if (guarded) {
      try {
        guarded->decoder(client, AsObject(item));
      } catch (const std::exception&) {
        // A value that is no object fails here again and ends the message.
        client.WriteError(QStringLiteral("ERROR processing timing.liveEvents.") + name + u':' +
                          ZidPretty(AsObject(item)));
      }
    } else if (name == u"fl") {
      // For fl, loop and topSpeed a value that is not an object is skipped silently, and an
      // exception from their decoders is not caught here. The empty safetyCar branch keeps that
      // name from being reported as unknown.
      if (item.IsObject()) ProcessFinishLine(client, static_cast<const TJsonObject&>(item));
    } else if (name == u"loop") {
      if (item.IsObject()) ProcessLoop(client, static_cast<const TJsonObject&>(item));
    } else if (name == u"safetyCar") {
    } else if (name == u"topSpeed") {
      if (item.IsObject()) TopSpeed(client, static_cast<const TJsonObject&>(item));
    } else if (name == u"flag") {
      // A flag that is not an object throws out of this function, so the members after it are not
      // processed.
      ProcessFlag(client, AsObject(item), true);
    } else {
      UnknownMember(client, name, item);
    }
  }
}

// Finds the car first and ignores an event with no participant or an unknown one, so such events
// never reach the router's error log.
void ProcessLiveSector(ZidClient& client, const TJsonObject& event) {
  client.ZIDProcessingChannel = QStringLiteral("liveSector");
  const TJson* participant = ZidMember(event, QStringLiteral("participant"));
  if (!participant) return;
  const int32_t index = GetCompetitorIndex(client.TheSession(), ZidText(*participant), -1, false);
  if (index < 0) return;
  TCompetitorInfo& car = client.TheSession().LiveCompetitors.at(index);
  ProcessSectors(client, CrossingLapEntry(client.TheSession(), car, car.CurrentLap), event, index);
}

void ProcessLiveSection(ZidClient& client, const TJsonObject& event) {
  client.ZIDProcessingChannel = QStringLiteral("liveSection");
  const TJson* participant = ZidMember(event, QStringLiteral("participant"));
  if (!participant) return;
  // An unknown car, or a current lap without its entry, fails and is logged by the router.
  TCompetitorInfo& car =
      client.TheSession().LiveCompetitors.at(GetCompetitorIndex(client.TheSession(), ZidText(*participant), -1, false));
  ProcessSections(client, car.LapTimes.at(car.CurrentLap), event);
}
