// The lap entries, session times and line bookkeeping the timing decoders share.

#include "feeds/ZidTimingSupport.h"

#include <cmath>

#include "feeds/RmonCrossingSupport.h"
#include "feeds/ZidSessionSupport.h"
#include "model/Crossings.h"
#include "model/FeedClock.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "utils/JsonValue.h"

namespace {

// Turns feed stamps into the time forms the session uses and records what a car's passing of a
// timing line leaves behind. ZidInstantOf splits a stamp into local date-time and time of day;
// ZidLineState takes such values, updates the car and the line, and returns the car that passed
// before. ZidCrossing and ZidWriteCrossingRow describe the passing from the car's updated fields,
// so they belong after ZidLineState. Scaled values are milliseconds times the session's time
// scale.
constexpr int64_t kHalfDayMs = MSecsPerDay / 2;

}  // namespace

TCompetitorInfo& ZidCar(Session& session, const QString& number) {
  const int32_t index = GetCompetitorIndex(session, number, -1, true);
  return session.LiveCompetitors.at(index);
}

ZidInstant ZidInstantOf(Session& session, int64_t msecs) {
  ZidInstant instant;
  instant.Local = ZidLocalStamp(session, msecs);  // raises for a stamp outside any session's years
  instant.Ms = msecs;
  const int64_t local = msecs + int64_t(session.LiveSessionInfo.UtcOffset) * 3600000;
  // A C++ remainder keeps the sign, so a day is added and the remainder taken again: a local value
  // of -1000 gives 86399000, one second before midnight.
  instant.DayMs = ((local % MSecsPerDay) + MSecsPerDay) % MSecsPerDay;
  return instant;
}

int64_t ZidSessionMs64(Session& session, TDateTime local) {
  // Date-times count days, so the difference is rounded to whole milliseconds before scaling,
  // which removes the floating-point residue: 90 seconds at scale 10 give 90000, then 900000.
  const double ms = std::round((local - session.LiveSessionInfo.StartDateTime) * double(MSecsPerDay));
  return Trunc(ms * TimeScaleOf(session.LiveSessionInfo));
}

int32_t ZidSessionMs(Session& session, TDateTime local) { return CheckedInt32(ZidSessionMs64(session, local)); }

int32_t ZidLineGap(int64_t lastTod, int64_t nowTod, int32_t scale) {
  if (lastTod <= 0) return 0;
  int64_t d = nowTod - lastTod;
  // A drop of more than half a day is read as midnight passed: at scale 1, 86399000 followed by
  // 1000 gives -86398000, and adding a day makes 2000. A smaller step back ends as gap 0.
  if (d < -kHalfDayMs * scale) d += MSecsPerDay * int64_t(scale);
  return d > 0 ? ClampToInt32(d) : 0;
}

QString ZidLineState(Session& session, TCompetitorInfo& car, int32_t lineIndex, TDateTime at, int64_t dayMs) {
  TTimeLine& line = session.TrackData.TimeLines.at(lineIndex);
  TTelemetryData& telemetry = car.Telemetry;
  const int32_t scale = TimeScaleOf(session.LiveSessionInfo);
  const int64_t tod = dayMs * scale;
  // Prior car and gap are taken from the line before this crossing overwrites LastCarNumber and
  // LastTOD; the other way round, the car would follow itself with gap 0.
  const QString prior = line.LastCarNumber;
  car.GapOnTrack = ZidLineGap(line.LastTOD, tod, scale);
  // 0 stands for no minimum yet, so a gap of 0 does not replace a positive minimum.
  if (car.MinimumGap == 0 || (car.GapOnTrack > 0 && car.GapOnTrack < car.MinimumGap)) car.MinimumGap = car.GapOnTrack;
  car.PriorCar = prior;
  telemetry.LineDistance = line.Position;
  telemetry.TrackDistance = line.Position;
  telemetry.CrossingClockTime = FeedNow();
  line.LastCarNumber = car.RegNr;
  line.LastTOD = tod;
  // The crossing's own instant: a pit event does not move the car's latest lap or loop crossing.
  if (session.LiveSessionInfo.StartDateTime > 0) line.LastElapsedTime = ClampToInt32(ZidSessionMs64(session, at));
  line.CrossingCounter = 0;
  line.Active = true;
  return prior;
}

void ZidWriteCrossingRow(ZidClient& client, const TCompetitorInfo& car, const ZidCrossingRow& row) {
  SqliteTable* table = SessionDb().LineCrossingLogTable;
  if (!CurrentSettings().DatabaseEnabled || !table) return;
  const TSessionInfo& s = client.TheSession().LiveSessionInfo;
  try {
    SqliteRow values = {{QStringLiteral("SessionCode"), s.SessionCode},
                        {QStringLiteral("Number"), car.RegNr},
                        {QStringLiteral("TransponderID"), car.TransponderID},
                        {QStringLiteral("Driver"), car.Driver},
                        {QStringLiteral("TimeLine"), row.TimeLine},
                        {QStringLiteral("Source"), QStringLiteral("ZID")},
                        {QStringLiteral("ElapsedTime"), row.ElapsedTime},
                        {QStringLiteral("TOD"), row.Tod},
                        {QStringLiteral("TrackStatus"), s.FlagStatus},
                        {QStringLiteral("CrossingStatus"), row.CrossingStatus},
                        {QStringLiteral("Lap"), car.CurrentLap},
                        {QStringLiteral("LeaderLap"), s.LeaderLap},
                        {QStringLiteral("GapOnTrack"), car.GapOnTrack},
                        {QStringLiteral("PriorCar"), row.PriorCar},
                        {QStringLiteral("TimeStamp"), row.TimeStamp}};
    // The column is left out of the insert when there is no time to the line, instead of storing a
    // number for it.
    if (row.HasTimeToLine) values.push_back({QStringLiteral("TimeToLine"), row.TimeToLine});
    table->Insert(values);
  } catch (const std::exception&) {
    // A failed insert is logged with the raw message and goes no further, so the caller carries on
    // without the row.
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Error in LineCrossingLog: ") +
                                             QString::fromUtf8(client.CurrentData()));
  }
}

TCrossingInfo ZidCrossing(Session& session, const TCompetitorInfo& car, const QString& lineName, const QString& status,
                          const QString& prior, TDateTime at, int64_t dayMs) {
  TCrossingInfo crossing;
  crossing.Number = car.RegNr;
  crossing.ElapsedTime = car.Telemetry.ElapsedTime;
  crossing.TOD = dayMs * TimeScaleOf(session.LiveSessionInfo);
  crossing.TrackStatus = session.LiveSessionInfo.FlagStatus;
  crossing.CrossingStatus = status;
  crossing.Lap = car.CurrentLap;
  crossing.PriorCar = prior;
  crossing.GapOnTrack = car.GapOnTrack;
  crossing.TimeLine = lineName;
  crossing.DateTime = at;
  return crossing;
}

QString ZidPretty(const TJson& value) { return value.ToString(true, false, 2); }

// A first name alone gives an empty text, on which ProcessStint keeps the driver name it has.
// Trimming drops the leading space when FirstName is empty.
QString ZidDriverName(const TTeamDriver& driver) {
  if (!driver.FullName.isEmpty()) return driver.FullName;
  if (!driver.LastName.isEmpty()) return (driver.FirstName + u' ' + driver.LastName).trimmed();
  return QString();
}
