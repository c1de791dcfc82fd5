// Per car what the position lists of the standings do not carry: its state, pit stops, the lap in
// progress, the last and best laps with their sectors, and the best and current sectors. Each part
// stands in its own guard, so one bad member costs one error line and the rest of the car is read.

#include "feeds/FeedBounds.h"
#include "feeds/RmonCrossingSupport.h"
#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "model/BestLaps.h"
#include "model/LapSpeed.h"
#include "model/Session.h"
#include "model/SortedOrders.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "model/SessionChanges.h"
#include "model/ChangeAnnouncements.h"

namespace {

// The car object with the position of the member last looked up in it, for the error lines.
class CarObject {
 public:
  explicit CarObject(const TJsonObject& object) : object_(object) {}

  const TJson* Member(const char* name) {
    last_ = object_.Find(QLatin1String(name));
    return last_ < 0 ? nullptr : object_.GetMemberValue(last_);
  }
  const TJsonObject* ObjectMember(const char* name) {
    const TJson* v = Member(name);
    return v && v->IsObject() ? static_cast<const TJsonObject*>(v) : nullptr;
  }
  int32_t Last() const { return last_; }
  const TJsonObject& Object() const { return object_; }

 private:
  const TJsonObject& object_;
  int32_t last_ = -1;
};

int32_t LapIn(const TJson& value) {
  const int32_t n = ZidRawInt32(value);
  if (!InFeedRange(n, 0, kMaxRaceLap))
    throw EConvertError(u'\'' + ZidRawText(value) + QStringLiteral("' is not a valid lap number"));
  return n;
}

// The car's lap entry k, the list grown to reach it (a new entry gets its lap number).
TLapTimes& LapEntry(Session& session, TCompetitorInfo& car, int32_t k) {
  if (!InFeedRange(k, 0, kMaxLapEntries - 1)) throw ERangeError(QStringLiteral("No lap entry ") + QString::number(k));
  const int32_t before = car.LapTimes.Length();
  // Grown as a crossing grows it, so the team car's shared copy is not copied lap by lap.
  TLapTimes& entry = CrossingLapEntry(session, car, k);
  for (int32_t lap = before; lap < k; ++lap) car.LapTimes[lap].Lap = lap;
  if (before <= k) entry.Lap = k;
  return entry;
}

void Status(CarObject& o, TCompetitorInfo& car) {
  const TJson* v = o.Member("status");
  if (!v) return;
  const QString status = ZidText(*v);
  if (status == u"TRACK" || status == u"OUT_LAP") {
    car.Status = QStringLiteral("Active");
  } else if (status == u"BOX") {
    car.Status = QStringLiteral("In Pit");
    car.LastPitLap = car.Laps;
  } else {
    car.Status = status;
  }
}

void LastLap(ZidClient& client, CarObject& o, TCompetitorInfo& car) {
  const TJsonObject* last = o.ObjectMember("lastLap");
  if (!last) return;
  TLapTimes& lap = LapEntry(client.TheSession(), car, car.CurrentLap - 1);
  if (const TJson* v = ZidMember(*last, QStringLiteral("dayTime")))
    lap.LapDateTime = ZidLocalStamp(client.TheSession(), ZidRawInt64(*v));
  if (const TJson* v = ZidMember(*last, QStringLiteral("time"))) {
    lap.LapTime = ZidRawInt64(*v);
    ZidTakeLapTime(client.TheSession(), car, lap.LapTime);
    ZidLapTimed(client.TheSession(), car);
  }
  const int32_t index = LiveIndexOf(client.TheSession(), car);
  if (const TJson* v = ZidMember(*last, QStringLiteral("loopsectors")); v && v->IsObject())
    ProcessLoopSectors(client, lap, static_cast<const TJsonObject&>(*v), index);
  if (const TJson* v = ZidMember(*last, QStringLiteral("sectors")); v && v->IsObject())
    ProcessSectors(client, lap, static_cast<const TJsonObject&>(*v), index);
}

void BestLap(ZidClient& client, CarObject& o, TCompetitorInfo& car) {
  const TJsonObject* best = o.ObjectMember("bestLap");
  if (!best) return;
  const int64_t fastTimeWas = car.FastTime;
  const int32_t fastLapWas = car.FastLap;
  TLapTimes& record = car.BestLap;
  if (const TJson* v = ZidMember(*best, QStringLiteral("dayTime")))
    record.LapDateTime = ZidLocalStamp(client.TheSession(), ZidRawInt64(*v));
  if (const TJson* v = ZidMember(*best, QStringLiteral("time"))) {
    record.LapTime = ZidRawInt64(*v);
    car.FastTime = record.LapTime;
    car.BestSpeed = LapSpeed(client.TheSession().LiveSessionInfo.TrackLength, car.FastTime);
    // The feed sends each car's best lap, not a best-lap rank: the best-lap order is ours to build.
    if (car.FastTime > 0) car.OverallBestTime = car.FastTime;
  }
  if (const TJson* v = ZidMember(*best, QStringLiteral("number"))) {
    const int32_t n = LapIn(*v);
    if (n != car.FastLap) AnnounceCarChange(client.TheSession(), car, ModelChange::BestLaps);
    record.Lap = n;
    car.FastLap = n;
    if (car.LapTimes.InRange(n)) record = car.LapTimes[n];
  }
  if (const TJson* v = ZidMember(*best, QStringLiteral("driver"))) {
    const int32_t d = ZidRawInt32(*v);
    if (d > 0 && car.Drivers.Length() >= d) record.Driver = car.Drivers[d - 1].FullName;
  }
  const int32_t index = LiveIndexOf(client.TheSession(), car);
  // The laps are judged against the car's best lap time.
  if (car.FastTime != fastTimeWas || car.FastLap != fastLapWas) JudgeNewLaps(client.TheSession(), car, index);
  if (const TJson* v = ZidMember(*best, QStringLiteral("loopsectors")); v && v->IsObject())
    ProcessLoopSectors(client, record, static_cast<const TJsonObject&>(*v), index);
  if (const TJson* v = ZidMember(*best, QStringLiteral("sectors")); v && v->IsObject())
    ProcessSectors(client, record, static_cast<const TJsonObject&>(*v), index);
}

void DecodeCar(ZidClient& client, int32_t position, const QString& number, const TJsonObject& object) {
  CarObject o(object);
  const auto guarded = [&](const char* text, auto step) {
    try {
      step();
      return true;
    } catch (const std::exception&) {
      client.WriteError(QLatin1String(text) + QString::number(position) + QStringLiteral(" : ") +
                        QString::number(o.Last()) + QStringLiteral(") ") + object.ToString(true, false, 2));
      return false;
    }
  };
  int32_t index = -1;
  guarded("Error processing participant (",
          [&] { index = GetCompetitorIndex(client.TheSession(), number, -1, true, -1); });
  if (!client.TheSession().LiveCompetitors.InRange(index)) return;
  // Every step finds the car again: a step that adds sectors reloads the layout, which may touch
  // every car's record.
  const auto car = [&client, index]() -> TCompetitorInfo& { return client.TheSession().LiveCompetitors.at(index); };
  guarded("Error processing participant status (", [&] { Status(o, car()); });
  // The car's own values: a bad one ends this car.
  const bool carRead = guarded("Error processing participant (", [&] {
    if (const TJson* v = o.Member("pitStops")) car().PitStops = ZidRawInt64(*v);
    if (const TJson* v = o.Member("currentLap")) {
      const int32_t n = LapIn(*v);
      if (n > car().CurrentLap) {
        Changes(client.TheSession())
            .CarChanged(index,
                        ModelChange::LapCharts |
                            (car().RegNr == client.TheSession().TeamCarInfo.RegNr ? ModelChange::TeamCarNewLap : 0u));
      }
      car().CurrentLap = n;
    }
    if (const TJson* v = o.Member("currentLapStartTime"); v && !v->IsNull())
      car().LastCrossingTOD = ZidLocalStamp(client.TheSession(), ZidRawInt64(*v));
    if (const TJson* v = o.Member("elapsedLaps"); v && !v->IsNull()) car().Laps = LapIn(*v);
  });
  if (!carRead) return;
  guarded("Error processing participant LastLap (", [&] { LastLap(client, o, car()); });
  guarded("Error processing participant BestLap (", [&] { BestLap(client, o, car()); });
  guarded("Error processing participant BestSectors (", [&] {
    if (const TJsonObject* v = o.ObjectMember("bestSectors")) {
      ProcessSectors(client, car().BestSections, *v, index);
      Changes(client.TheSession()).CarChanged(index, ModelChange::Splits);
    }
  });
  guarded("Error processing participant LastSectors (", [&] {
    if (const TJsonObject* v = o.ObjectMember("lastSectors"))
      ProcessSectors(client, LapEntry(client.TheSession(), car(), car().CurrentLap), *v, index);
  });
  const TJson* loopSectors = o.Member("loopSectors");
  if (loopSectors && !loopSectors->IsObject()) {
    guarded("Error processing participant LoopSectors - LoopObject (",
            [] { throw EJsonError(QStringLiteral("loopSectors is no object")); });
  } else if (loopSectors) {
    guarded("Error processing participant LoopSectors (", [&] {
      ProcessLoopSectors(client, LapEntry(client.TheSession(), car(), car().CurrentLap),
                         static_cast<const TJsonObject&>(*loopSectors), index);
    });
  }
}

}  // namespace

void ProcessParticipantDetails(ZidClient& client, const TJson& value) {
  const ZidCrossingBatch crossings(client);
  try {
    if (!value.IsObject()) throw EJsonError(QStringLiteral("participantDetails is no object"));
    const auto& details = static_cast<const TJsonObject&>(value);
    for (int32_t i = 0; i < details.MemberCount(); ++i) {
      const TJson& item = *details.GetMemberValue(i);
      if (!item.IsObject()) continue;
      QString number = details.GetMemberName(i);
      number.remove(u'"');
      DecodeCar(client, i, number, static_cast<const TJsonObject&>(item));
    }
    BuildBestLapOrder(client.TheSession(), client.TheSession().LiveCompetitors);
  } catch (const std::exception&) {
    client.WriteError(QStringLiteral("Participant Details error"));
  }
}
