// Pit stops: the analysis channel's pit-in and pit-out lists, and the live pit events, which are also
// crossings of the pit-in and pit-out lines.

#include <cmath>

#include "feeds/RmonCrossingSupport.h"
#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "feeds/ZidTimingSupport.h"
#include "model/ClassRanks.h"
#include "model/Crossings.h"
#include "model/LapDetails.h"
#include "model/ModelSettings.h"
#include "model/Lookups.h"
#include "model/PitLaps.h"
#include "model/PitStints.h"
#include "model/SafetyCar.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "utils/JsonValue.h"

namespace {

const QString kInPit = QStringLiteral("In Pit");
const QString kActive = QStringLiteral("Active");
const QString kP = QStringLiteral("P");

// The car of a pit object or event and the pit section's index; nullptr when either is missing.
TCompetitorInfo* PitCar(Session& session, const TJsonObject& object) {
  const TJson* number = ZidMember(object, QStringLiteral("participant"));
  if (!number) return nullptr;
  TCompetitorInfo& car = ZidCar(session, ZidText(*number));
  session.PitSectionIndex = FindSection(session, CurrentSettings().PitLaneSection);
  if (!session.TrackData.Sections.InRange(session.PitSectionIndex)) return nullptr;
  return &car;
}

// The pit section's entry of lap entry `lap`, its section times grown to reach it; the lap's status
// becomes "P".
TSectionTimes& PitEntry(Session& session, TCompetitorInfo& car, int32_t lap) {
  TLapTimes& entry = CrossingLapEntry(session, car, lap);
  if (entry.SectionTimes.Length() <= session.PitSectionIndex) entry.SectionTimes.SetLength(session.PitSectionIndex + 1);
  return entry.SectionTimes[session.PitSectionIndex];
}

// A driver number within [low, drivers]: the lap's driver. Driver 0 where 0 is let through is no
// driver of the entry, and the checked access raises.
void SetLapDriver(TCompetitorInfo& car, const TJsonObject& object, int32_t lap, int32_t low) {
  const TJson* driver = ZidMember(object, QStringLiteral("driver"));
  if (!driver) return;
  const int32_t d = ZidInt32(*driver);
  if (d >= low && d <= car.Drivers.Length()) car.LapTimes.at(lap).Driver = car.Drivers.at(d - 1).FullName;
}

// The stop in PitStopTimes that `matches`, else a new one at the end.
template <typename Match>
TSectionTimes& FindStop(TCompetitorInfo& car, Match matches) {
  for (int32_t i = 0; i < car.PitStopTimes.Length(); ++i)
    if (matches(car.PitStopTimes[i])) return car.PitStopTimes[i];
  if (car.PitStopTimes.Length() > kMaxLapsPerCar)
    throw ERangeError(QStringLiteral("Too many pit stops for car ") + car.RegNr);
  car.PitStopTimes.Append(TSectionTimes{});
  return car.PitStopTimes.Last();
}

// The in-lap of a pit-out on lap `lap`: the lap before, where the pit-in put the stop (the lane
// crosses the lap line). A pit-out on the first lap has none before it.
int32_t InLapOf(int32_t lap) { return lap > 1 ? lap - 1 : lap; }

// The stop a pit-out on lap `lap` leaves: the one on its in-lap, however the pit-in made it (the
// crossing of the pit-in line or the analysis list), else the one that `matches`, else a new one on
// the in-lap. One visit of the lane is one stop, listed on its entry lap as the results feed lists it.
template <typename Match>
TSectionTimes& StopLeft(TCompetitorInfo& car, int32_t lap, Match matches) {
  const int32_t inLap = InLapOf(lap);
  for (int32_t i = 0; i < car.PitStopTimes.Length(); ++i)
    if (car.PitStopTimes[i].Lap == inLap) return car.PitStopTimes[i];
  TSectionTimes& stop = FindStop(car, matches);
  if (stop.Lap == 0) stop.Lap = inLap;
  car.PitStops = CountPitStops(car.PitStopTimes);
  return stop;
}

// The stop takes the exit from the pit section's entry, and keeps its entry lap; an entry time never
// seen becomes the exit time less the time in the pit lane. Its time of day is the exit's, as its
// session time is, and as the results feed gives it.
void CloseStop(const Session& session, TSectionTimes& stop, const TSectionTimes& pit) {
  stop.EndTOD = pit.EndTOD;
  stop.SectionTime = pit.SectionTime;
  stop.ElapsedTime = pit.ElapsedTime;
  const int64_t exitTod = pit.ElapsedTime > 0 ? TimeOfDayAt(session, pit.ElapsedTime) : -1;
  stop.TOD = exitTod > 0 ? exitTod : pit.TOD;
  stop.TimeStamp = pit.TimeStamp;
  if (stop.StartTOD == 0) stop.StartTOD = pit.EndTOD - pit.SectionTime;
}

template <typename Decode>
void EachPit(Session& session, const TJsonObject& pitList, bool pitsMustBeObject, Decode decode) {
  for (int32_t i = 0; i < pitList.MemberCount(); ++i) {
    const TJson& item = *pitList.GetMemberValue(i);
    if (!item.IsObject()) continue;
    const auto& participant = static_cast<const TJsonObject&>(item);
    TCompetitorInfo* car = PitCar(session, participant);
    if (!car) continue;
    const TJson* pits = ZidMember(participant, QStringLiteral("pits"));
    if (!pits) continue;
    if (!pits->IsObject()) {
      if (pitsMustBeObject) throw EJsonError(QStringLiteral("JSON object required"));
      continue;
    }
    const auto& list = static_cast<const TJsonObject&>(*pits);
    for (int32_t j = 0; j < list.MemberCount(); ++j)
      if (list.GetMemberValue(j)->IsObject()) decode(*car, static_cast<const TJsonObject&>(*list.GetMemberValue(j)));
  }
}

int32_t LapOr(const TJsonObject& object, int32_t fallback) {
  const TJson* lap = ZidMember(object, QStringLiteral("lapNumber"));
  return lap ? ZidInt32(*lap) : fallback;
}

// The crossing of the pit-in or pit-out line at the instant of the event; the pit-out counts whole
// seconds of the day.
void LivePitCrossing(ZidClient& client, TCompetitorInfo& car, int32_t lineIndex, const QString& lineName,
                     const ZidInstant& at, bool pitOut) {
  TSessionInfo& s = client.TheSession().LiveSessionInfo;
  TTelemetryData& telemetry = car.Telemetry;
  const int32_t scale = TimeScaleOf(s);
  const int64_t dayMs = pitOut ? at.DayMs / 1000 * 1000 : at.DayMs;
  const int32_t sessionMs = ZidSessionMs(client.TheSession(), at.Local);
  // A stream sent again after a reconnect brings the car's pit crossings a second time: the line
  // already holds them, and taking them again would close and open its stints once more.
  if (const TCrossingList* held = LineCrossingsOf(client.TheSession(), lineIndex);
      held && held->Holds(sessionMs, car.RegNr))
    return;
  telemetry.LineIndex = lineIndex;
  telemetry.TrackLineIndex = lineIndex;
  telemetry.CrossingTimeOfDay = dayMs / 1000.0;
  telemetry.ElapsedTime = sessionMs;
  car.CrossingElapsedTime = sessionMs;
  car.TimeToLine = Trunc(std::round((at.Local - car.LastCrossingTOD) * double(MSecsPerDay)) * scale);
  telemetry.LineName = lineName;
  if (!pitOut && s.StartDateTime > 0 && sessionMs / 1000.0 > s.ElapsedTime) s.ElapsedTime = sessionMs / 1000.0;

  QString prior;
  if (client.TheSession().TrackData.TimeLines.InRange(lineIndex))
    prior = ZidLineState(client.TheSession(), car, lineIndex, at.Local, dayMs);

  ZidCrossingRow row;
  row.TimeLine = lineName;
  row.ElapsedTime = ZidSessionMs64(client.TheSession(), at.Local);
  row.Tod = at.DayMs * scale;
  row.CrossingStatus = kP;
  row.PriorCar = prior;
  row.TimeStamp = at.Local;
  row.HasTimeToLine = true;
  row.TimeToLine = car.TimeToLine;
  ZidWriteCrossingRow(client, car, row);

  const TCrossingInfo crossing = ZidCrossing(client.TheSession(), car, lineName, kP, prior, at.Local, dayMs);
  // A track without this pit line has no list to take the crossing: the checked index raises.
  AddToLineList(client.TheSession(), lineIndex, crossing);
  ProcessCrossing(client.TheSession(), car, crossing);
  SetGapMarkerText(client.TheSession(), car);
}

// The SessionLog row of a lap, when the laps message wrote it before the pit message that makes the
// lap (or its neighbour) a pit lap, takes the lap's status as the model has it now.
void RewritePitLapRow(const TCompetitorInfo& car, int32_t lap) {
  if (lap <= 0 || !CurrentSettings().DatabaseEnabled || !SessionDb().SessionLogTable) return;
  SqliteTable& log = *SessionDb().SessionLogTable;
  if (const auto row = log.Locate({{QStringLiteral("Number"), car.RegNr}, {QStringLiteral("Laps"), lap}}))
    log.Update(*row, {{QStringLiteral("LapStatus"), LapStatusOfLap(car, lap)}});
}

ZidInstant EventInstant(Session& session, const TJsonObject& event) {
  const TJson* dayTime = ZidMember(event, QStringLiteral("dayTime"));
  return dayTime ? ZidInstantOf(session, ZidInt64(*dayTime)) : ZidInstant{};
}

}  // namespace

void ProcessPitIn(ZidClient& client, const TJsonObject& pitList) {
  client.ZIDProcessingChannel = QStringLiteral("pitin");
  client.timingPitInOutTimestamp = client.NowTime();
  EachPit(client.TheSession(), pitList, true, [&client](TCompetitorInfo& car, const TJsonObject& pit) {
    const int32_t lap = LapOr(pit, car.Laps);
    if (lap <= 0) return;
    if (lap >= car.Laps) car.Status = kInPit;
    TSectionTimes& entry = PitEntry(client.TheSession(), car, lap);
    car.LapTimes[lap].LapStatus = kP;
    if (const TJson* dayTime = ZidMember(pit, QStringLiteral("dayTime"))) {
      const TDateTime t = ZidLocalStamp(client.TheSession(), ZidInt64(*dayTime));
      entry.TimeStamp = t;
      entry.StartTOD = ZidSessionMs(client.TheSession(), t);
    }
    SetLapDriver(car, pit, lap, 0);
    RewritePitLapRow(car, lap);
    if (IsSafetyCar(car)) return;
    // The lap's one stop, which the live pit-in's crossing may have made already: it keeps the
    // crossing's entry time.
    TSectionTimes& stop = car.PitStopTimes[PitStopOfLap(car, lap)];
    if (stop.StartTOD == 0)
      stop.StartTOD = car.LapTimes[lap].SectionTimes[client.TheSession().PitSectionIndex].StartTOD;
  });
}

void ProcessPitOut(ZidClient& client, const TJsonObject& pitList) {
  client.ZIDProcessingChannel = QStringLiteral("pitOut");
  client.timingPitInOutTimestamp = client.NowTime();
  EachPit(client.TheSession(), pitList, false, [&client](TCompetitorInfo& car, const TJsonObject& pit) {
    const int32_t lap = LapOr(pit, car.Laps);
    if (lap <= 0) return;
    if (lap > car.LastPitLap) car.LastPitLap = lap;
    if (lap >= car.Laps) car.Status = kActive;
    CrossingLapEntry(client.TheSession(), car, lap);
    // The stop belongs to the in-lap, where the pit-in put it.
    PitEntry(client.TheSession(), car, lap - 1);
    car.LapTimes[lap - 1].LapStatus = kP;
    TSectionTimes& entry = car.LapTimes[lap - 1].SectionTimes[client.TheSession().PitSectionIndex];
    if (const TJson* dayTime = ZidMember(pit, QStringLiteral("dayTime"))) {
      try {
        const TDateTime t = ZidLocalStamp(client.TheSession(), ZidInt64(*dayTime));
        entry.TimeStamp = t;
        if (client.TheSession().LiveSessionInfo.StartDateTime > 0)
          entry.ElapsedTime = ZidSessionMs(client.TheSession(), t);
        entry.EndTOD = entry.ElapsedTime;
      } catch (const std::exception&) {
        emit client.CaptionChanged(QStringLiteral("LAP: ") + QString::number(lap) + QStringLiteral(", UTC Time: ") +
                                   ZidText(*dayTime));
      }
    }
    if (const TJson* pitTime = ZidMember(pit, QStringLiteral("pitTime"))) entry.SectionTime = ZidInt32(*pitTime);
    SetLapDriver(car, pit, lap, 0);
    const TSectionTimes pitEntry = entry;
    if (!IsSafetyCar(car)) {
      TSectionTimes& stop =
          StopLeft(car, lap, [&pitEntry](const TSectionTimes& s) { return s.StartTOD == pitEntry.StartTOD; });
      CloseStop(client.TheSession(), stop, pitEntry);
    }
    RewritePitLapRow(car, lap - 1);
    RewritePitLapRow(car, lap);
  });
}

void ProcessLivePitIn(ZidClient& client, const TJsonObject& event) {
  client.ZIDProcessingChannel = QStringLiteral("livePitIn");
  client.timingPitInOutTimestamp = client.NowTime();
  TCompetitorInfo* found = PitCar(client.TheSession(), event);
  if (!found) return;
  TCompetitorInfo& car = *found;
  const int32_t lap = LapOr(event, car.Laps >= car.CurrentLap ? car.Laps + 1 : car.CurrentLap);
  const ZidInstant at = EventInstant(client.TheSession(), event);
  if (lap >= 1) {
    if (lap >= car.Laps) car.Status = kInPit;
    PitEntry(client.TheSession(), car, lap);
    car.LapTimes[lap].LapStatus = kP;
    SetLapDriver(car, event, lap, 0);
    RewritePitLapRow(car, lap);
  }
  LivePitCrossing(client, car, client.TheSession().PitInLineIndex, CurrentSettings().PitInLine, at, false);
}

void ProcessLivePitOut(ZidClient& client, const TJsonObject& event) {
  client.ZIDProcessingChannel = QStringLiteral("livePitOut");
  client.timingPitInOutTimestamp = client.NowTime();
  TCompetitorInfo* found = PitCar(client.TheSession(), event);
  if (!found) return;
  TCompetitorInfo& car = *found;
  TSessionInfo& s = client.TheSession().LiveSessionInfo;
  const int32_t lap = LapOr(event, car.Laps);
  const ZidInstant at = EventInstant(client.TheSession(), event);
  if (lap >= 1) {
    if (lap > car.LastPitLap) car.LastPitLap = lap;
    if (lap >= car.Laps) car.Status = kActive;
    PitEntry(client.TheSession(), car, lap);
    car.LapTimes[lap].LapStatus = kP;
    // The stop is kept on the in-lap, as the analysis pit-out keeps it, so that a stop both channels
    // report is one stop.
    PitEntry(client.TheSession(), car, lap - 1);
    TSectionTimes& entry = car.LapTimes[lap - 1].SectionTimes[client.TheSession().PitSectionIndex];
    if (ZidMember(event, QStringLiteral("dayTime"))) {
      entry.TimeStamp = at.Local;
      entry.ElapsedTime = ZidSessionMs(client.TheSession(), at.Local);
      entry.EndTOD = entry.ElapsedTime;
      if (s.StartDateTime > 0 && entry.ElapsedTime / 1000.0 > s.ElapsedTime) s.ElapsedTime = entry.ElapsedTime / 1000.0;
    }
    if (const TJson* pitTime = ZidMember(event, QStringLiteral("pitTime"))) entry.SectionTime = ZidInt32(*pitTime);
    SetLapDriver(car, event, lap, 1);
    const TSectionTimes pitEntry = entry;
    if (!IsSafetyCar(car)) {
      TSectionTimes& stop = StopLeft(car, lap, [&pitEntry](const TSectionTimes& stop) {
        return stop.ElapsedTime == pitEntry.ElapsedTime ||
               (pitEntry.StartTOD != 0 && stop.StartTOD == pitEntry.StartTOD);
      });
      CloseStop(client.TheSession(), stop, pitEntry);
    }
    RewritePitLapRow(car, lap - 1);
    RewritePitLapRow(car, lap);
  }
  LivePitCrossing(client, car, client.TheSession().PitOutLineIndex, CurrentSettings().PitOutLine, at, true);
}
