// The analysis channel: its router, and the completed laps of every car into their lap entries and
// their SessionLog and Session rows.

#include <cmath>

#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "feeds/ZidTimingSupport.h"
#include "model/ChangeAnnouncements.h"
#include "model/ClassRanks.h"
#include "model/SessionChanges.h"
#include "model/DebugLog.h"
#include "model/ModelSettings.h"
#include "model/LapDetails.h"
#include "model/LapPositionLists.h"
#include "model/PitLaps.h"
#include "model/RaceProjection.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "utils/JsonValue.h"

namespace {

// The status ProcessLap gives a lap entry that has none yet; a status set earlier stays.
const QString kT = QStringLiteral("T");

// Weather columns of both rows: the latest weather message.
void AddWeather(Session& session, SqliteRow& values) {
  const TSessionInfo& s = session.LiveSessionInfo;
  values.push_back({QStringLiteral("TrackTemp"), s.TrackTemp});
  values.push_back({QStringLiteral("AmbTemp"), s.AmbTemp});
  values.push_back({QStringLiteral("Humidity"), s.Humidity});
  values.push_back({QStringLiteral("Pressure"), s.Pressure});
  values.push_back({QStringLiteral("WindSpeed"), s.WindSpeed});
  values.push_back({QStringLiteral("WindDirection"), s.WindDirection});
}

// The car's standing as the two rows record it; sessionLog adds the columns only SessionLog has.
SqliteRow LapRowValues(Session& session, const TCompetitorInfo& car, const TLapTimes& entry, const TLapTimes& current,
                       int32_t laps, bool sessionLog) {
  const TSessionInfo& s = session.LiveSessionInfo;
  SqliteRow values = {{QStringLiteral("SessionCode"), s.SessionCode}, {QStringLiteral("Number"), car.RegNr}};
  if (sessionLog) values.push_back({QStringLiteral("Driver"), entry.Driver});
  // LapStatus differs between the two rows: SessionLog takes the status of the lap it records,
  // Session the car's present one. TOD adds the elapsed time to the session's start, widened to 64
  // bits before the addition.
  values.insert(values.end(), {{QStringLiteral("TransponderID"), car.TransponderID},
                               {QStringLiteral("Rank"), car.Rank},
                               {QStringLiteral("Class"), car.ClassName},
                               {QStringLiteral("Laps"), laps},
                               {QStringLiteral("ElapsedTime"), car.ElapsedTime},
                               {QStringLiteral("TOD"), int64_t(s.StartTime) + car.ElapsedTime},
                               {QStringLiteral("LapTime"), car.LapTime},
                               {QStringLiteral("LapStatus"), sessionLog ? LapStatusOfLap(car, laps) : car.LapStatus},
                               {QStringLiteral("FastTime"), car.FastTime},
                               {QStringLiteral("FastLap"), car.FastLap},
                               {QStringLiteral("OverallRank"), car.OverallRank},
                               {QStringLiteral("OverallBestTime"), car.OverallBestTime},
                               {QStringLiteral("Status"), car.Status},
                               {QStringLiteral("TrackStatus"), s.FlagStatus},
                               {QStringLiteral("PitStops"), car.PitStops},
                               {QStringLiteral("LastPitLap"), car.LastPitLap},
                               {QStringLiteral("StartPosition"), car.StartPosition},
                               {QStringLiteral("LapsLed"), car.LapsLed},
                               {QStringLiteral("TimeStamp"), entry.LapDateTime}});
  if (sessionLog) {
    values.insert(values.end(), {{QStringLiteral("GapOnTrack"), car.GapOnTrack},
                                 {QStringLiteral("PriorCar"), car.PriorCar},
                                 {QStringLiteral("LeaderLap"), current.LeaderLap},
                                 {QStringLiteral("ClassLeaderLap"), current.ClassLeaderLap}});
  } else {
    // The Session row has no lap entry to take the leader's lap from, so it works out the same
    // figure FillCurrentLap stores: the session's LeaderLap less one.
    values.push_back({QStringLiteral("LeaderLap"), s.LeaderLap - 1});
  }
  values.insert(values.end(), {{QStringLiteral("ClassRank"), car.ClassRank},
                               {QStringLiteral("TimeBLeader"), car.TimeBehindLeader},
                               {QStringLiteral("LapsBLeader"), car.LapsBehindLeader},
                               {QStringLiteral("TimeBPrec"), car.TimeBehindPrev},
                               {QStringLiteral("LapsBPrec"), car.LapsBehindPrev}});
  AddWeather(session, values);
  return values;
}

// SessionLog by car and lap number n (written with n, so a later message for the lap edits the row
// instead of adding one); Session by car, edited only while its laps are below n.
void WriteLapRows(Session& live, const TCompetitorInfo& car, const TLapTimes& entry, const TLapTimes& current,
                  int32_t n) {
  // A database without a SessionLog table gets neither row: the Session row further down is not
  // reached either.
  if (!CurrentSettings().DatabaseEnabled || !SessionDb().SessionLogTable) return;
  SqliteTable& log = *SessionDb().SessionLogTable;
  const SqliteRow logKeys = {{QStringLiteral("Number"), car.RegNr}, {QStringLiteral("Laps"), n}};
  const SqliteRow logValues = LapRowValues(live, car, entry, current, n, true);
  if (const auto row = log.Locate(logKeys))
    log.Update(*row, logValues);
  else
    log.Insert(logValues);

  if (!SessionDb().SessionTable) return;
  SqliteTable& session = *SessionDb().SessionTable;
  // The Session row carries car.Laps rather than n, because it shows where the car stands now,
  // while the SessionLog row above describes the lap of the message.
  const SqliteRow values = LapRowValues(live, car, entry, current, car.Laps, false);
  const auto row = session.Locate({{QStringLiteral("Number"), car.RegNr}});
  if (!row) {
    session.Insert(values);
    return;
  }
  SqliteStatement& st = session.Database().Cached(QStringLiteral("SELECT Laps FROM ") + session.QualifiedName() +
                                                  QStringLiteral(" WHERE rowid = ?1"));
  st.BindInt64(1, *row);
  // A late message must not set the row back. With 11 laps stored, a message for lap 9 fails 11 <
  // 9 and leaves the row alone, and so does lap 11 sent again; lap 12 edits it. A row whose Laps
  // is NULL counts as older than any lap.
  const bool edit = st.Step() && (st.IsNull(0) || st.Int64(0) < n);
  // The statement is cached and used again for the next car, and an unfinished SELECT would keep
  // its read open during the update below, so it is reset on both outcomes.
  st.Reset();
  if (edit) session.Update(*row, values);
}

// The current lap's entry, filled once from the car's standing when the lap message arrives.
void FillCurrentLap(Session& session, TCompetitorInfo& car) {
  const TSessionInfo& s = session.LiveSessionInfo;
  const int32_t l = car.Laps;
  TLapTimes& current = car.LapTimes.at(l);
  // A LeaderLap above zero marks the entry as filled, which keeps the standing at the first
  // message when the same lap is sent again. While the session's LeaderLap is still 1, the stored
  // figure is 0 and a later message fills the entry anew.
  if (current.LeaderLap > 0) return;
  current.LeaderLap = s.LeaderLap - 1;
  current.BehindLeader = car.ClassBehindLeader;
  current.BehindPrev = car.ClassBehindPrev;
  current.GapOnTrack = car.GapOnTrack;
  current.TrackStatus = car.TrackStatus;
  current.MinimumGap = car.MinimumGap;
  // Fuel is a running sum over the laps, and lap 0 has no lap before it to add to.
  if (l <= 0) return;
  // Any status other than G takes the FuelEconomyY figure. The lap's share is track length over
  // economy: with 10.0 used up to the previous lap, a length of 4 and an economy of 2, the entry
  // gets 12.0.
  const double economy = current.TrackStatus == u"G" ? car.FuelEconomyG : car.FuelEconomyY;
  // A car without an economy has no fuel figure (as in the results feed), not an infinite one.
  if (economy > 0) current.FuelUsed = car.LapTimes.at(l - 1).FuelUsed + s.TrackLength / economy;
}

}  // namespace

// Decodes the members in a fixed order, not in the order the message has them: stints, laps,
// pitIn, pitOut. Each decoder runs inside guarded, so a fault in one member is logged and the next
// is still decoded. A value that is no object raises here, before anything has changed.
void ProcessAnalysis(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) throw EJsonError(QStringLiteral("JSON object required"));
  const auto& analysis = static_cast<const TJsonObject&>(value);
  client.ZIDProcessingChannel = QStringLiteral("Analysis");
  // An empty timingcache marks the first message, for which the lists are rebuilt at the end.
  // Storing the data at once keeps later messages from doing it again, until toggleZID empties the
  // cache for a new connection.
  const bool first = client.timingcache.isEmpty();
  if (first) client.timingcache = client.CurrentData();
  const ZidOptions& options = client.Options();

  // Returns whether the member was there, not whether it was decoded well: after an exception the
  // result is still true. What the decoder stored before the exception stays stored.
  const auto guarded = [&](const char* member, const char* errorText, auto decode) {
    const TJson* item = ZidMember(analysis, QLatin1String(member));
    if (!item) return false;
    try {
      decode(*item);
    } catch (const std::exception&) {
      client.WriteOutput(QLatin1String(errorText) + QLatin1String(member) + QStringLiteral(" - ") + ZidPretty(*item));
    }
    return true;
  };
  // Raises for a member that is no object. It must be called inside a guarded decoder, where the
  // exception turns into a log line with the member's text.
  const auto asObject = [](const TJson& item) -> const TJsonObject& {
    if (!item.IsObject()) throw EJsonError(QStringLiteral("JSON object required"));
    return static_cast<const TJsonObject&>(item);
  };

  if (options.ckTimingStints)
    guarded("stints",
            "Error timing.analysis.stints message:", [&](const TJson& item) { ProcessStints(client, asObject(item)); });
  if (guarded("laps",
              "Error timing.analysis.laps message:", [&](const TJson& item) { ProcessLaps(client, asObject(item)); })) {
    // The ranks are refreshed even when ProcessLaps broke off, since the laps decoded up to that
    // point are already in the session.
    UpdateClassRank(client.TheSession());
  }
  if (options.ckTimingPitInOut) {
    guarded("pitIn",
            "Error timing.analysis.pitIn message:", [&](const TJson& item) { ProcessPitIn(client, asObject(item)); });
    // A pitOut that is no object gets a message of its own here, so the call to asObject below
    // does not raise for it.
    if (const TJson* pitOut = ZidMember(analysis, QStringLiteral("pitOut")); pitOut && !pitOut->IsObject())
      client.WriteOutput(QStringLiteral("Error timing.analysis.pitOut Not TJSONObject:pitOut - ") + ZidPretty(*pitOut));
    else
      guarded("pitOut", "Error timing.analysis.pitOut message:", [&](const TJson& item) {
        ProcessPitOut(client, asObject(item));
      });
  }
  // This comes after the decoders, so that the lists and the flag periods are built from the laps
  // this message brought.
  if (first) {
    RebuildLapPositionLists(client.TheSession(), false);
    ApplyFlagPeriods(client.TheSession());
  }
  for (int32_t i = 0; i < analysis.MemberCount(); ++i) {
    const QString name = analysis.GetMemberName(i);
    // The names are tested whatever the options say: stints or pit members that are switched off
    // are skipped quietly, not reported as unknown.
    if (name == u"stints" || name == u"laps" || name == u"pitIn" || name == u"pitOut") continue;
    client.WriteOutput(QStringLiteral("Unknown timing.analysis message:") + name + QStringLiteral(" - ") +
                       ZidPretty(*analysis.GetMemberValue(i)));
  }
}

// Walks participant by participant and hands each lap to ProcessLap. An entry without a
// participant number or without laps is passed over. An exception from a lap is not caught here:
// it ends both loops and reaches guarded in ProcessAnalysis, so the participants after it in this
// message are not decoded.
void ProcessLaps(ZidClient& client, const TJsonObject& laps) {
  client.ZIDProcessingChannel = QStringLiteral("laps");
  for (int32_t i = 0; i < laps.MemberCount(); ++i) {
    const TJson& item = *laps.GetMemberValue(i);
    if (!item.IsObject()) continue;
    const auto& participant = static_cast<const TJsonObject&>(item);
    const TJson* number = ZidMember(participant, QStringLiteral("participant"));
    if (!number) continue;
    TCompetitorInfo& car = ZidCar(client.TheSession(), ZidText(*number));
    const TJson* carLaps = ZidMember(participant, QStringLiteral("laps"));
    if (!carLaps) continue;
    if (!carLaps->IsObject()) {
      emit client.CaptionChanged(QStringLiteral("ERROR: Parse Laps, JSONObject.MemberValue NOT JSONObject."));
      continue;
    }
    const auto& lapList = static_cast<const TJsonObject&>(*carLaps);
    for (int32_t j = 0; j < lapList.MemberCount(); ++j) {
      const TJson& lap = *lapList.GetMemberValue(j);
      if (lap.IsObject())
        ProcessLap(client, car, static_cast<const TJsonObject&>(lap));
      else
        emit client.CaptionChanged(
            QStringLiteral("ERROR: Parse Laps, JSONObject.MemberValue.MemberValue NOT JSONObject."));
    }
    // Once per car, after its last lap in the message, as the projection needs the finished state
    // and not each step towards it.
    UpdateRaceProjection(client.TheSession(), car);
  }
}

// Stores one lap in the car's entry, then writes the database rows, then decodes the section and
// sector detail, and announces the car last. A member the message lacks leaves its field as it
// was, so a lap can arrive in several messages that complete each other.
void ProcessLap(ZidClient& client, TCompetitorInfo& car, const TJsonObject& lap) {
  client.ZIDProcessingChannel = QStringLiteral("lap");
  TSessionInfo& s = client.TheSession().LiveSessionInfo;
  const TJson* lapNum = ZidMember(lap, QStringLiteral("lapNum"));
  int32_t n = -1;
  // The number picks the entry in LapTimes, so a lap without a readable number, or with a negative
  // one, is dropped before it touches the car.
  if (!lapNum || !TryZidInt32(*lapNum, n) || n < 0) return;

  TLapTimes& entry = CrossingLapEntry(client.TheSession(), car, n);
  entry.Lap = n;
  if (entry.LapStatus.isEmpty()) entry.LapStatus = kT;
  if (const TJson* position = ZidMember(lap, QStringLiteral("position"))) entry.Rank = ZidInt32(*position);
  if (const TJson* driver = ZidMember(lap, QStringLiteral("driver"))) {
    int32_t d = -1;
    if (TryZidInt32(*driver, d) && d >= 0) {
      // Driver numbers count from 1. With three drivers known, number 2 reads index 1, while
      // number 5 lies past the list and is stored as the text 5. A known driver with an empty name
      // leaves the entry's driver as it was.
      if (car.Drivers.Length() < d) {
        entry.Driver = QString::number(d);
      } else {
        // Driver 0 is no driver of the entry: the checked access raises and the laps member is logged.
        const QString name = ZidDriverName(car.Drivers.at(d - 1));
        if (!name.isEmpty()) entry.Driver = name;
      }
    }
  }
  // The lap time must be read before the start time, because the lap's end is worked out below as
  // start plus LapTime. Without a time member the LapTime stored earlier is used.
  if (const TJson* time = ZidMember(lap, QStringLiteral("time"))) {
    int32_t lapTime = 0;
    if (TryZidInt32(*time, lapTime)) entry.LapTime = lapTime;
  }
  if (const TJson* startTime = ZidMember(lap, QStringLiteral("startTime"))) {
    // The lap entry's date-time is the lap's end, as the finish line's crossing stamps it: the lap
    // lists place each flag among the leader's laps by it.
    TDateTime start = 0;
    try {
      start = ZidLocalStamp(client.TheSession(), ZidInt64(*startTime));
      // The session's clock moves forward only, so an old lap sent again does not turn it back.
      if (start > s.CurrentDateTime) s.CurrentDateTime = start;
      // TDateTime counts in days, hence the division: a lap of 90,000 ms adds about 0.00104 of a
      // day.
      entry.LapDateTime = start + double(entry.LapTime) / double(MSecsPerDay);
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("the start time of a ZID lap"));
    }
    try {
      // The local time of day of the lap's end, wrapped into one day.
      const int64_t end = ZidInt64(*startTime) + entry.LapTime + int64_t(s.UtcOffset) * 3600000;
      // A lap of 90,000 ms begun at 23:59:30 local time ends at 86,460,000 ms, which wraps to
      // 60,000, one minute past midnight. The second remainder is for negative sums: -3,600,000
      // becomes 82,800,000, 23:00.
      entry.TOD = ((end % MSecsPerDay) + MSecsPerDay) % MSecsPerDay;
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("the time of day of a ZID lap"));
    }
    // A start time that could not be converted leaves start at 0, and a session without a start
    // has nothing to count from; in both cases ElapsedTime stays as it was.
    if (s.StartDateTime > 0 && start > 0)
      entry.ElapsedTime = ZidSessionMs64(client.TheSession(), start) + entry.LapTime;
  }
  if (const TJson* topSpeed = ZidMember(lap, QStringLiteral("topSpeed")))
    client.WriteError(QStringLiteral("lap topSpeed found ") + ZidText(*topSpeed));

  ZidLapTimed(client.TheSession(), car);
  // This fills the entry of car.Laps, which need not be lap n: a message may bring an older lap.
  FillCurrentLap(client.TheSession(), car);
  // The entry is looked up again: the current lap's entry may have been the same one.
  WriteLapRows(client.TheSession(), car, car.LapTimes[n], car.LapTimes.at(car.Laps), n);

  // The rows hold none of this detail and are written already, so a fault while decoding it does
  // not cost the lap its rows.
  if (const TJson* sections = ZidMember(lap, QStringLiteral("sections")); sections && sections->IsObject())
    ProcessSections(client, car.LapTimes[n], static_cast<const TJsonObject&>(*sections));
  // One index serves the loop sectors, the sectors and the announcement at the end.
  const int32_t index = LiveIndexOf(client.TheSession(), car);
  if (const TJson* loops = ZidMember(lap, QStringLiteral("loopSectors")); loops && loops->IsObject())
    ProcessLoopSectors(client, car.LapTimes[n], static_cast<const TJsonObject&>(*loops), index);
  if (const TJson* sectors = ZidMember(lap, QStringLiteral("sectors")); sectors && sectors->IsObject())
    ProcessSectors(client, car.LapTimes[n], static_cast<const TJsonObject&>(*sectors), index);
  // The lap is announced where it is taken, with its car: the display pass shows it and the host's
  // pass end follows the lap lists, as for a lap of the results feed.
  Changes(client.TheSession()).CarChanged(index, ModelChange::LapCharts);
}
