// Live crossings of the finish line ("fl") and of the other timing loops ("loop"): the lap entry of a
// finish, and for a crossing newer than the car's latest the whole bookkeeping of the results feed's
// line crossing record.

#include "feeds/FeedBounds.h"
#include "feeds/RmonCrossingSupport.h"
#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "feeds/ZidTimingSupport.h"
#include "model/ClassRanks.h"
#include "model/Crossings.h"
#include "model/DebugLog.h"
#include "model/DerivedOrders.h"
#include "model/Session.h"
#include "model/LapClaims.h"
#include "model/LinePositions.h"
#include "model/PitStints.h"
#include "model/RaceClock.h"
#include "model/Lookups.h"
#include "model/RaceProjection.h"
#include "model/Registry.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "utils/JsonValue.h"
#include "utils/TimeText.h"

namespace {

const QString kT = QStringLiteral("T");
const QString kP = QStringLiteral("P");

void UnknownMember(ZidClient& client, const QString& name, const TJson& value) {
  client.WriteOutput(QStringLiteral("Unknown timing.liveEvents message:") + name + QStringLiteral(" - ") +
                     value.ToString());
}

// The session clock follows the crossings forward, never back; the provider sends no clock of its
// own, so its text is formed from them.
void AdvanceSessionClock(Session& session, TDateTime t) {
  TSessionInfo& s = session.LiveSessionInfo;
  if (!(s.StartDateTime > 0 && (t - s.StartDateTime) * 86400.0 > s.ElapsedTime)) return;
  s.ElapsedTime = (t - s.StartDateTime) * 86400.0;
  FormRaceTimeText(s);
}

// The car's latest crossing and the session's clock of the day.
void StampCrossing(Session& session, TCompetitorInfo& car, const ZidInstant& at) {
  TSessionInfo& s = session.LiveSessionInfo;
  car.Telemetry.PassingTime = at.Local;
  car.Telemetry.CrossingTimeOfDay = at.DayMs / 1000.0;
  if (at.Local > s.CurrentDateTime) {
    s.CurrentDateTime = at.Local;
    s.TimeOfDayText = FormatDateTime(u"h:nn:ss", at.Local);
  }
}

int32_t ClassLeaderLaps(Session& session, const TCompetitorInfo& car) {
  const int32_t leaderLap = session.LiveSessionInfo.LeaderLap - 1;
  if (!session.ClassLeaders.InRange(car.ClassNr) || car.ClassName.isEmpty()) return leaderLap;
  const int32_t leader = session.ClassLeaders[car.ClassNr].LeaderIndex;
  return session.LiveCompetitors.InRange(leader) ? session.LiveCompetitors[leader].Laps : leaderLap;
}

// What both crossings store after the car's state: the log row, the line's list, the model's
// crossing processing, the car's section and the orders.
void StoreCrossing(ZidClient& client, int32_t carIndex, int32_t lineIndex, const QString& lineName,
                   const QString& status, const QString& prior, const ZidInstant& at, bool loop) {
  TCompetitorInfo& car = client.TheSession().LiveCompetitors.at(carIndex);
  const TSessionInfo& s = client.TheSession().LiveSessionInfo;
  const int32_t scale = TimeScaleOf(s);
  ZidCrossingRow row;
  row.TimeLine = lineName;
  row.ElapsedTime = car.Telemetry.ElapsedTime;
  row.Tod = at.DayMs * scale;
  row.CrossingStatus = status;
  row.PriorCar = prior;
  row.TimeStamp = at.Local;
  row.HasTimeToLine = loop;
  row.TimeToLine = car.TimeToLine;
  ZidWriteCrossingRow(client, car, row);

  TCrossingInfo crossing;
  if (client.TheSession().TrackData.TimeLines.InRange(lineIndex) && s.FlagStatus != u"U" &&
      s.FlagStatus != u"UNFLAGGED") {
    crossing = ZidCrossing(client.TheSession(), car, lineName, status, prior, at.Local, at.DayMs);
    StoreCrossingInLap(client.TheSession(), car, lineIndex, crossing);
    AddToLineList(client.TheSession(), lineIndex, crossing);
  }
  ProcessCrossing(client.TheSession(), car, crossing);
  SetGapMarkerText(client.TheSession(), car);

  const DynArray<TSectionData>& sections = client.TheSession().TrackData.Sections;
  TTelemetryData& telemetry = car.Telemetry;
  int32_t section = -1;
  for (int32_t i = 0; i < sections.Length(); ++i)
    if (sections[i].StartLine == lineName && sections[i].SectionType == u"S") {
      section = i;
      break;
    }
  if (section < 0) section = telemetry.SectionIndex + 1;
  telemetry.SectionIndex = section > sections.High() || section < 0 ? 0 : section;
  BuildTrackOrders(client.TheSession(), true);
  UpdateAllSectionRanks(client.TheSession());
  // What the crossing changes after its ranking is prepared at the next one.
  NoteCrossingCar(client.TheSession(), carIndex);
  try {
    UpdatePositionAtLine(client.TheSession(), client.TheSession().LiveCompetitors.at(carIndex));
  } catch (const std::exception&) {
    // The crossing stands; only the car's place at the line is left as it was.
    LogCaughtFault(QStringLiteral("the place at the line of a ZID crossing"));
  }
}

}  // namespace

void ProcessFinishLine(ZidClient& client, const TJsonObject& event) {
  TSessionInfo& s = client.TheSession().LiveSessionInfo;
  const int32_t scale = TimeScaleOf(s);
  // The reason goes to the error log before the router's line with the event.
  const auto refuse = [&client](const QString& why) {
    client.WriteError(QStringLiteral("Finish line event refused: ") + why);
    throw ERangeError(why);
  };
  // The session's times are 32-bit milliseconds everywhere past this point (ranks, gaps, snapshots):
  // a time outside them is refused before the event changes anything.
  for (const QString& name : {QStringLiteral("elapsedTime"), QStringLiteral("lapTime")})
    if (const TJson* time = ZidMember(event, name)) {
      int64_t value = 0;
      // A time that is no whole number (9.9e300, "NaN") is refused as loudly as one out of range.
      if (ZidIsNull(*time)) continue;
      if (!TryZidInt64(*time, value) || !InFeedRange(value, 0, INT32_MAX))
        refuse(name + QStringLiteral(" out of range: ") + ZidText(*time));
    }
  int32_t carIndex = -1;
  if (const TJson* participant = ZidMember(event, QStringLiteral("participant")))
    carIndex = GetCompetitorIndex(client.TheSession(), ZidText(*participant), -1, true);
  if (carIndex >= 0) {
    NoteCrossingCar(client.TheSession(), carIndex);
    TCompetitorInfo& car = client.TheSession().LiveCompetitors.at(carIndex);
    if (const TJson* lapNumber = ZidMember(event, QStringLiteral("lapNumber"))) {
      const int32_t laps = ZidInt32(*lapNumber);
      // The lap count sizes the lap list.
      if (laps < 0 || laps >= kMaxCrossingLap) throw ERangeError(QStringLiteral("lapNumber out of range"));
      int64_t elapsed = 0;
      if (const TJson* time = ZidMember(event, QStringLiteral("elapsedTime"))) TryZidInt64(*time, elapsed);
      if (!LapClaimPlausible(client.TheSession(), car, laps, elapsed)) refuse(LapClaimRefusal(car, laps));
      car.Laps = laps;
      car.CurrentLap = laps + 1;
    }
    bool elapsedRead = false;
    if (const TJson* elapsed = ZidMember(event, QStringLiteral("elapsedTime"))) {
      int64_t value = 0;
      if (TryZidInt64(*elapsed, value)) {
        car.ElapsedTime = value;
        elapsedRead = true;
      }
    }
    if (const TJson* lapTime = ZidMember(event, QStringLiteral("lapTime")))
      ZidTakeLapTime(client.TheSession(), car, ZidInt64(*lapTime));
    if (const TJson* dayTime = ZidMember(event, QStringLiteral("dayTime"))) {
      const ZidInstant at = ZidInstantOf(client.TheSession(), ZidInt64(*dayTime));
      car.LastCrossingTOD = at.Local;
      car.TOD = at.DayMs * scale;
      if (elapsedRead && car.ElapsedTime >= 0) {
        s.StartDateTime = at.Local - double(car.ElapsedTime) / (double(MSecsPerDay) * scale);
        s.StartDate = ClampToInt32(Trunc(s.StartDateTime));
        s.StartTime = ClampToInt32(Round((s.StartDateTime - s.StartDate) * double(MSecsPerDay) * scale));
      }
      AdvanceSessionClock(client.TheSession(), at.Local);
    }
    if (const TJson* driver = ZidMember(event, QStringLiteral("driver"))) {
      const int32_t d = ZidInt32(*driver);
      car.CurrentDriverIndex = d;
      if (d >= 1 && d <= car.Drivers.Length()) {
        car.FirstName = car.Drivers[d - 1].FirstName;
        car.LastName = car.Drivers[d - 1].LastName;
      }
    }
    CrossingLapEntry(client.TheSession(), car, car.Laps);
    car.LapStatus = car.Status == u"In Pit" ? kP : kT;
    car.TrackStatus = s.FlagStatus;
    TLapTimes& entry = car.LapTimes[car.Laps];
    entry.ClassLeaderLap = ClassLeaderLaps(client.TheSession(), car);
    entry.LeaderLap = s.LeaderLap - 1;
    entry.Lap = car.Laps;
    entry.ElapsedTime = car.ElapsedTime;
    entry.Driver = (car.FirstName + u' ' + car.LastName).trimmed();
    entry.LapTime = car.LapTime;
    entry.TOD = car.TOD;
    entry.LapDateTime = car.LastCrossingTOD;
    entry.TrackStatus = car.TrackStatus;
    ZidLapTimed(client.TheSession(), car);
    UpdateRaceProjection(client.TheSession(), car);
  }

  // The members checked in document order: the instant and the lap of the crossing.
  ZidInstant at;
  bool hasTime = false;
  int32_t lapOfCrossing = 0;
  for (int32_t i = 0; i < event.MemberCount(); ++i) {
    const QString name = event.GetMemberName(i);
    const TJson& value = *event.GetMemberValue(i);
    if (name == u"dayTime") {
      at = ZidInstantOf(client.TheSession(), ZidInt64(value));
      hasTime = true;
    } else if (name == u"participant") {
      carIndex = GetCompetitorIndex(client.TheSession(), ZidText(value), -1, true);
    } else if (name == u"lapNumber") {
      lapOfCrossing = ZidInt32(value);
    } else if (name == u"driver") {
      ZidInt32(value);
    } else if (name == u"lapTime") {
      ZidInt64(value);
    } else if (name == u"elapsedTime" || name == u"lapTimeValid") {
    } else {
      UnknownMember(client, name, value);
    }
  }
  if (carIndex < 0 || !hasTime) return;
  TCompetitorInfo& car = client.TheSession().LiveCompetitors.at(carIndex);
  if (!(at.Local > car.Telemetry.PassingTime)) return;

  StampCrossing(client.TheSession(), car, at);
  const int32_t lineIndex = client.TheSession().TrackData.LapStartLineIndex;
  TTelemetryData& telemetry = car.Telemetry;
  telemetry.LineIndex = lineIndex;
  telemetry.TrackLineIndex = lineIndex;
  telemetry.ElapsedTime = ClampToInt32(car.ElapsedTime);
  car.CrossingElapsedTime = car.ElapsedTime;
  car.TimeToLine = 0;
  telemetry.LineName = client.TheSession().TrackData.LapStartLine;
  QString prior;
  if (client.TheSession().TrackData.TimeLines.InRange(lineIndex))
    prior = ZidLineState(client.TheSession(), car, lineIndex, at.Local, at.DayMs);
  StoreCrossing(client, carIndex, lineIndex, client.TheSession().TrackData.LapStartLine, car.LapStatus, prior, at,
                false);
  TCompetitorInfo& after = client.TheSession().LiveCompetitors.at(carIndex);
  // The car took the chequer at this line: its stint ends with this lap.
  if (UnderChequer(after.TrackStatus)) {
    StintAtFinish(client.TheSession(), after);
    CountZidFinishLap(client);
  }
  after.MinimumGap = 0;
  if (lapOfCrossing > 0) after.LapTimes.at(lapOfCrossing).ClassLeaderLap = ClassLeaderLaps(client.TheSession(), after);
}

void ProcessLoop(ZidClient& client, const TJsonObject& event) {
  TSessionInfo& s = client.TheSession().LiveSessionInfo;
  ZidInstant at;
  int32_t carIndex = -1;
  int32_t loopIndex = -1;
  bool hasLoopName = false;
  QString lineName;
  int64_t accum = 0;
  for (int32_t i = 0; i < event.MemberCount(); ++i) {
    const QString name = event.GetMemberName(i);
    const TJson& value = *event.GetMemberValue(i);
    if (name == u"dayTime") {
      at = ZidInstantOf(client.TheSession(), ZidInt64(value));
      AdvanceSessionClock(client.TheSession(), at.Local);
    } else if (name == u"driver") {
      ZidInt32(value);
    } else if (name == u"participant") {
      carIndex = GetCompetitorIndex(client.TheSession(), ZidText(value), -1, true);
    } else if (name == u"loop") {
      loopIndex = ZidInt32(value);
    } else if (name == u"loopName") {
      lineName = ZidText(value);
      hasLoopName = true;
    } else if (name == u"accumTime") {
      if (!TryZidInt64(value, accum)) emit client.CaptionChanged(ZidText(value));
    } else {
      UnknownMember(client, name, value);
    }
  }
  if (carIndex < 0) return;
  NoteCrossingCar(client.TheSession(), carIndex);
  TCompetitorInfo& car = client.TheSession().LiveCompetitors.at(carIndex);
  TTelemetryData& telemetry = car.Telemetry;
  if (hasLoopName && !lineName.isEmpty()) {
    loopIndex = GetTimeLineIndex(client.TheSession(), lineName, false);
  } else if (client.TheSession().TrackData.TimeLines.InRange(loopIndex)) {
    // A loop given by index alone is the line at that index; the views index the lines with it.
    lineName = client.TheSession().TrackData.TimeLines[loopIndex].Name;
  } else {
    loopIndex = -1;
  }
  const auto note = [&] {
    return car.RegNr + QStringLiteral(" Loop:") + QString::number(loopIndex) + QStringLiteral(" (") +
           QString::number(telemetry.LineIndex) + QStringLiteral(" - ") + telemetry.LineName + QStringLiteral(" @ ") +
           FormatDateTime(u"h:mm:ss.zzz", telemetry.PassingTime) + QStringLiteral(") accumTime:") +
           SecondsToTimeText(false, 3, double(accum) / 1000.0) + QStringLiteral(" @ ") +
           FormatDateTime(u"hh:mm:ss.zzz", at.Local);
  };
  if (!(at.Local > telemetry.PassingTime)) {
    client.WriteOutput(QStringLiteral("liveEvent (old) - Car# ") + note());
    return;
  }

  StampCrossing(client.TheSession(), car, at);
  telemetry.LineIndex = loopIndex;
  telemetry.TrackLineIndex = loopIndex;
  telemetry.ElapsedTime =
      s.StartDateTime > 0 ? ClampToInt32(ZidSessionMs64(client.TheSession(), at.Local)) : ClampToInt32(accum);
  car.CrossingElapsedTime = telemetry.ElapsedTime;
  car.TimeToLine = accum;
  telemetry.LineName = lineName;
  // The line state goes with the line the crossing is stored under (a name shared by two lines, or
  // a loop given by index, would otherwise find another one).
  QString prior;
  if (client.TheSession().TrackData.TimeLines.InRange(loopIndex))
    prior = ZidLineState(client.TheSession(), car, loopIndex, at.Local, at.DayMs);
  client.WriteOutput(QStringLiteral("liveEvent - Car# ") + note());
  StoreCrossing(client, carIndex, loopIndex, lineName, kT, prior, at, true);
  if (lineName == client.TheSession().TrackData.LapStartLine || lineName == client.TheSession().TrackData.LapEndLine)
    client.TheSession().LiveCompetitors.at(carIndex).MinimumGap = 0;
}
