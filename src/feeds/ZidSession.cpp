// The session channel's router and its two plain decoders: the session's names and start ("info")
// and its clock, flag and state ("status").

#include <cmath>

#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "model/Session.h"
#include "platform/Errors.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "model/SessionChanges.h"

namespace {

// Stamps further than this from 1970 are no dates of a session: read as not converting, so the
// date-time arithmetic below never leaves the range of its integers.
constexpr int64_t kMaxStampMs = int64_t(100000) * MSecsPerDay;

// Without a SessionInfo table nothing is written, and a failed write is reported and goes no
// further, so the decoding of the message does not depend on the database.
void WriteSessionInfoRow(ZidClient& client) {
  if (!SessionDb().SessionInfoTable) return;
  const TSessionInfo& s = client.TheSession().LiveSessionInfo;
  try {
    SqliteTable& table = *SessionDb().SessionInfoTable;
    SqliteRow values = {{QStringLiteral("SessionCode"), s.SessionCode},
                        {QStringLiteral("EventName"), s.EventName},
                        {QStringLiteral("EventShortName"), s.EventName},
                        {QStringLiteral("RunName"), s.RunName},
                        {QStringLiteral("Series"), s.Series},
                        {QStringLiteral("RunType"), s.RunType},
                        {QStringLiteral("StartTime"), s.StartTime},
                        {QStringLiteral("StartDateTime"), s.StartDateTime},
                        {QStringLiteral("QLaps"), s.PitLaps},
                        {QStringLiteral("PitLaps"), s.PitLaps},
                        {QStringLiteral("TrackName"), client.TheSession().TrackData.TrackName},
                        {QStringLiteral("Venue"), client.TheSession().TrackData.Venue},
                        {QStringLiteral("TrackLength"), client.TheSession().TrackData.TrackLength},
                        {QStringLiteral("Sections"), client.TheSession().TrackData.SectionCount}};
    // StartDate is added when the table has such a column; the columns above are taken for
    // granted.
    if (table.HasColumn(QStringLiteral("StartDate"))) values.push_back({QStringLiteral("StartDate"), s.StartDate});
    // The first list holds the same three names by which ProcessSessionInfo tells one session from
    // another.
    table.Post({{QStringLiteral("EventName"), s.EventName},
                {QStringLiteral("RunName"), s.RunName},
                {QStringLiteral("Series"), s.Series}},
               values);
  } catch (const std::exception& e) {
    // A lost row is reported rather than swallowed: the session list would miss this session.
    client.WriteError(QStringLiteral("Could not write the SessionInfo row: ") + QString::fromUtf8(e.what()));
  }
}

// One of the first four members in its guard: a failure costs one line naming the sub-object's first
// member, and the router goes on.
void Guarded(ZidClient& client, const TJsonObject& session, const char* member, const char* what,
             void (*decoder)(ZidClient&, const TJson&), bool* doneFlag = nullptr) {
  // An absent member is no error: nothing is decoded and doneFlag keeps its value.
  const TJson* value = ZidMember(session, QLatin1String(member));
  if (!value) return;
  try {
    // Filled before the decoder runs, so a message whose decoding fails is kept too. Later info
    // messages do not replace it until ResubscribeSession has emptied the cache.
    if (QLatin1String(member) == QLatin1String("info") && client.sessioncache.isEmpty())
      client.sessioncache = client.CurrentData();
    decoder(client, *value);
    // Reached when the decoder returned without throwing, so for the entry member NewEntryList is
    // not set after a failure.
    if (doneFlag) *doneFlag = true;
  } catch (const std::exception&) {
    // What the decoder stored before it threw stays in the session; nothing is rolled back here.
    QString line = QStringLiteral("Error processing Session ") + QLatin1String(what) + QStringLiteral(" message:");
    if (value->IsObject()) {
      const auto& object = static_cast<const TJsonObject&>(*value);
      if (object.MemberCount() > 0)
        line += object.GetMemberName(0) + QStringLiteral(" - ") + object.GetMemberValue(0)->ToString(true, false, 2);
    }
    client.WriteOutput(line);
  }
}

}  // namespace

// Turns milliseconds since 1970 into a local date-time counted in days. The offset is in hours,
// hence the 24: with UtcOffset 2, a stamp of 0 becomes two in the morning of 1 January 1970.
// UtcOffset has to be set before the call.
TDateTime ZidLocalStamp(Session& session, int64_t msecs) {
  // Both ends are compared instead of taking the absolute value, which would overflow for the
  // smallest 64-bit number. The limits themselves are still accepted.
  if (msecs > kMaxStampMs || msecs < -kMaxStampMs)
    throw EConvertError(u'\'' + QString::number(msecs) + QStringLiteral("' is not a valid time stamp"));
  return msecstodatetime(msecs) + session.LiveSessionInfo.UtcOffset / 24.0;
}

int64_t ZidRawInt64(const TJson& value) {
  // The raw text of a string keeps its quotes, so a number sent as a string does not convert.
  if (value.IsString())
    throw EConvertError(u'\'' + ZidRawText(value) + QStringLiteral("' is not a valid integer value"));
  return ZidInt64(value);
}

// Rejects strings just as ZidRawInt64 does, for values that have to fit 32 bits.
int32_t ZidRawInt32(const TJson& value) {
  if (value.IsString())
    throw EConvertError(u'\'' + ZidRawText(value) + QStringLiteral("' is not a valid integer value"));
  return ZidInt32(value);
}

// Stricter than a comparison of texts: the string "true" or the number 1 counts as false here.
bool ZidRawTrue(const TJson& value) { return value.IsBoolean() && value.AsBoolean(); }

// Works in two passes. Info, track, classes and entry are decoded first and in this order,
// wherever they stand in the message; the remaining members follow in the message's own order.
void ProcessSession(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) {
    client.WriteJsonPaths(QStringLiteral("Session Object NOT TJSONObject. >"), value);
    return;
  }
  client.ZIDProcessingChannel = QStringLiteral("session");
  const auto& session = static_cast<const TJsonObject&>(value);
  Guarded(client, session, "info", "Info", ProcessSessionInfo);
  Guarded(client, session, "track", "Track", ProcessTrack);
  Guarded(client, session, "classes", "Classes", ProcessClasses);
  Guarded(client, session, "entry", "Entry", ProcessEntry, &client.NewEntryList);
  for (int32_t i = 0; i < session.MemberCount(); ++i) {
    const QString name = session.GetMemberName(i);
    const TJson& member = *session.GetMemberValue(i);
    if (member.IsObject()) {
      // Already handled in the first pass, so they are skipped here and not decoded twice.
      if (name == QLatin1String("info") || name == QLatin1String("track") || name == QLatin1String("classes") ||
          name == QLatin1String("entry"))
        continue;
      // These decoders run without Guarded: an exception from one of them leaves ProcessSession,
      // and the members after it are not decoded.
      if (name == QLatin1String("standings"))
        ProcessStandings(client, member);
      else if (name == QLatin1String("startingGrid"))
        ProcessStartingGrid(client, member);
      else if (name == QLatin1String("flags"))
        ProcessFlags(client, member);
      else if (name == QLatin1String("status"))
        ProcessStatus(client, member);
      else
        client.WriteJsonPaths(QStringLiteral("session.") + name + u'.', member);
    } else if (member.IsArray()) {
      client.WriteJsonPaths(QStringLiteral("Unexpected JSON Array in Session Object. >"), member);
    } else {
      client.WriteJsonPaths(QStringLiteral("Unexpected JSON Element in Session Object. >"), member);
    }
  }
}

void ProcessSessionInfo(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) {
    client.WriteJsonPaths(QStringLiteral("Info Object NOT TJSONObject. >"), value);
    return;
  }
  client.ZIDProcessingChannel = QStringLiteral("sessionInfo");
  const auto& info = static_cast<const TJsonObject&>(value);
  TSessionInfo& s = client.TheSession().LiveSessionInfo;
  // Names that another session has: the session followed so far ends and the new one starts empty,
  // as a new run of the results feed starts one.
  const auto named = [&info](const char* member, const QString& followed) {
    // A missing member answers with the name already followed and so counts as unchanged; a
    // partial info message does not start a new session by what it leaves out.
    const TJson* v = ZidMember(info, QLatin1String(member));
    return v ? ZidText(*v) : followed;
  };
  // This comparison must come before the names are stored below, or old and new would always be
  // equal. With RunName QUALIFYING, a message whose type is RACE starts a new session. While
  // EventName is still empty there is no session to end.
  if (!s.EventName.isEmpty() &&
      (named("champName", s.Series) != s.Series || named("eventName", s.EventName) != s.EventName ||
       named("type", s.RunName) != s.RunName))
    client.StartNamedSession();
  if (const TJson* v = ZidMember(info, QStringLiteral("champName"))) s.Series = ZidText(*v);
  if (const TJson* v = ZidMember(info, QStringLiteral("eventName"))) s.EventName = ZidText(*v);
  if (const TJson* v = ZidMember(info, QStringLiteral("type"))) {
    const QString type = ZidText(*v);
    s.RunName = type;
    s.Description = type;
    // The first match wins and case counts: QUALIFYING RACE gives Q, and a type with none of the
    // three words gives T.
    if (type.contains(QLatin1String("PRACTICE")))
      s.RunType = QStringLiteral("P");
    else if (type.contains(QLatin1String("QUAL")))
      s.RunType = QStringLiteral("Q");
    else if (type.contains(QLatin1String("RACE")))
      s.RunType = QStringLiteral("R");
    else
      s.RunType = QStringLiteral("T");
  }
  if (const TJson* v = ZidMember(info, QStringLiteral("closed")); v && ZidText(*v) == QLatin1String("true"))
    s.SessionStatus = QStringLiteral("COLD");
  // Read before the date, because ZidLocalStamp adds UtcOffset to it. In the other order the start
  // would be shifted by the previous offset.
  if (const TJson* v = ZidMember(info, QStringLiteral("utcOffset"))) {
    int32_t offset = 0;
    // Offsets beyond a day are no time zone: ignored like a text that does not convert.
    if (TryZidInt32(*v, offset) && offset >= -24 && offset <= 24) s.UtcOffset = offset;
  }
  if (const TJson* v = ZidMember(info, QStringLiteral("date"))) {
    // A date out of range throws to Guarded: the names above are already stored by then, but the
    // start keeps its old value and no row is written.
    const TDateTime start = ZidLocalStamp(client.TheSession(), ZidInt64(*v));
    s.StartDateTime = start;
    // Splits the day count into its parts: 45000.75 gives StartDate 45000 and StartTime 64800000,
    // the milliseconds from midnight to 18:00.
    const double ms = std::floor(start * double(MSecsPerDay));
    s.StartTime = static_cast<int32_t>(std::fmod(ms, double(MSecsPerDay)));
    s.StartDate = static_cast<int32_t>(std::trunc(start));
  }
  WriteSessionInfoRow(client);
}

// A member that is absent leaves its field alone. A value that does not convert throws, which
// keeps the fields set so far and skips the members after it, so the order below also decides what
// survives a bad message.
void ProcessStatus(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) return;
  client.ZIDProcessingChannel = QStringLiteral("status");
  const auto& status = static_cast<const TJsonObject&>(value);
  TSessionInfo& s = client.TheSession().LiveSessionInfo;
  const auto member = [&status](const char* name) { return ZidMember(status, QLatin1String(name)); };
  // Comes before currentFlagTime, which is measured from this start. Null means no start and is
  // stored as 0.
  if (const TJson* v = member("sessionStartTime"))
    s.StartDateTime = v->IsNull() ? 0.0 : ZidLocalStamp(client.TheSession(), ZidRawInt64(*v));
  if (const TJson* v = member("finalTime")) s.SessionDuration = ZidRawInt32(*v);
  // Has to precede currentLap, whose laps to go are worked out from TotalLaps.
  if (const TJson* v = member("finalLaps")) s.TotalLaps = v->IsNull() ? 0 : ZidRawInt32(*v);
  if (const TJson* v = member("currentFlag")) {
    QString flag = ZidText(*v).trimmed();
    if (flag == QLatin1String("FULL_YELLOW")) {
      flag = QStringLiteral("YELLOW");
    } else if (flag != QLatin1String("GREEN")) {
      // Takes the prefix off other flags as well, so FULL_RED is stored as RED; a flag without it
      // passes unchanged.
      const qsizetype at = flag.indexOf(QLatin1String("FULL_"));
      if (at >= 0) flag.remove(at, 5);
    }
    // Compared before the assignment, as afterwards no difference could be seen. A repeated flag
    // announces nothing.
    if (s.FlagStatus != flag) Changes(client.TheSession()).SessionChanged(ModelChange::Flag);
    s.FlagStatus = flag;
  }
  if (const TJson* v = member("currentFlagTime")) {
    // ZidLocalStamp adds the offset already, as the flag's time of day is local.
    s.FlagStartTime =
        v->IsNull() ? 0.0 : (ZidLocalStamp(client.TheSession(), ZidRawInt64(*v)) - s.StartDateTime) * 86400.0;
  }
  if (const TJson* v = member("currentLap")) {
    if (v->IsNull()) {
      s.LeaderLap = 0;
    } else {
      const int32_t lap = ZidRawInt32(*v);
      s.LeaderLap = lap;
      if (lap < s.TotalLaps) s.LapsToGo = s.TotalLaps - lap + 1;
    }
  }
  if (const TJson* v = member("isClosed"); v && ZidRawTrue(*v)) s.SessionStatus = QStringLiteral("COLD");
  // Runs after currentFlag, so a finished session shows CHECKERED whatever flag the same message
  // names. Of isClosed, isFinished and isSessionRunning the last true one sets SessionStatus, and
  // a false one resets nothing.
  if (const TJson* v = member("isFinished"); v && ZidRawTrue(*v)) {
    s.FlagStatus = QStringLiteral("CHECKERED");
    s.SessionStatus = QStringLiteral("Finished");
  }
  if (const TJson* v = member("isSessionRunning"); v && ZidRawTrue(*v)) s.SessionStatus = QStringLiteral("In Progress");
  if (const TJson* v = member("stoppedSeconds"); v && !v->IsNull()) s.RedTime = ZidRawInt32(*v);
  // Overwrites the whole seconds when both members come, keeping the fraction: 1500 gives 1.5.
  // Null leaves RedTime as it was, unlike finalLaps, where null means 0.
  if (const TJson* v = member("stoppedMilliseconds"); v && !v->IsNull()) s.RedTime = ZidRawInt64(*v) / 1000.0;
}
