// Flag records: each change of the track's flag becomes a period of FlagPeriods, kept in time
// order, with its leader and the running yellow, lead-change and green/yellow/red totals, and a row
// of the FlagTimes table.

#include <algorithm>
#include <cmath>

#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "model/FeedErrors.h"
#include "model/FlagStatus.h"
#include "model/Session.h"
#include "model/LapPositionLists.h"
#include "model/PitStints.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "store/RowWriters.h"

namespace {

// NaN becomes 0 and fractions are dropped towards zero. Clamping has to come before the cast,
// because casting a double outside the int32 range is undefined.
int32_t ClampInt32(double value) {
  if (!(value == value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Stamps are whole milliseconds: the difference of two date-times is rounded back to them, as
// truncating turns 130000 ms into 129999. False when the difference leaves the 32-bit session time
// (a flag stamped decades away from the session): held at the range's end, it would write a period
// of -2147483 s and overflow every duration after it.
bool StampDifferenceMs(TDateTime later, TDateTime earlier, int32_t scale, int32_t& ms) {
  // Date-times count days, hence 86400000 ms each. The scale is applied after rounding, so a
  // rounding error is not multiplied with it.
  const double value = std::round((later - earlier) * 86400000.0) * scale;
  // Written as a negated "within range" so that NaN, which fails every comparison, is refused too.
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return false;
  ms = static_cast<int32_t>(value);
  return true;
}

// The leader sits in slot 1 of a lap's list, so the list needs at least two slots before [lap][1]
// may be read.
bool HasLeader(Session& session, int32_t lap) {
  return session.LapPositionLists.InRange(lap) && session.LapPositionLists[lap].Length() > 1;
}

// The leader's finish lap, completed after the chequer came out, ran under the flag before it: once
// the lap lists hold it, the chequer's period starts with it counted there, as the results feed
// counts it.
void CountFinishLap(Session& session) {
  // Needs a period before the chequer, as that one's flag decides which total gets the lap.
  const int32_t n = session.FlagPeriods.Length();
  if (n < 2) return;
  TFlagInfo& chequer = session.FlagPeriods[n - 1];
  const int32_t lap = chequer.LeaderLap;
  // LeaderLap is the lap under way when the chequer came out. If the leader had completed 19 laps
  // it is 20, and list 20 has a leader only once that lap is finished. The passing must also be
  // later than the chequer itself.
  if (!UnderChequer(chequer.TrackStatus) || lap < 1 || !HasLeader(session, lap) ||
      !(session.LapPositionLists[lap][1].LapDateTime > chequer.DateTime))
    return;
  const char16_t flag = LeaderLapFlag(session.FlagPeriods[n - 2].TrackStatus.startsWith(u'Y'), lap, lap);
  if (flag == u'G')
    ++chequer.GreenLaps;
  else if (flag == u'Y')
    ++chequer.YellowLaps;
}

// Recomputes every period's leader and running totals from the lap position lists. A lap's change
// of leader is counted once however many periods begin on it.
void RecountFlagStatistics(Session& session) {
  // Running sums over all periods so far. The times and laps are 64-bit, so adding up many 32-bit
  // periods cannot overflow; they are clamped only when stored.
  int32_t yellows = 0, leadChanges = 0;
  int64_t greenTime = 0, yellowTime = 0, redTime = 0, greenLaps = 0, yellowLaps = 0;
  // Cursor into the lap lists, carried from period to period. This relies on FlagPeriods being in
  // time order, which ProcessFlag keeps when inserting.
  int32_t lap = 0;
  int32_t counted = 1;  // laps up to this one had their change of leader counted
  for (int32_t p = 0; p < session.FlagPeriods.Length(); ++p) {
    TFlagInfo& period = session.FlagPeriods[p];
    // Moves past every lap the leader finished before the period began. With laps 1 to 7 finished
    // earlier, it stops at 8.
    while (HasLeader(session, lap) && period.DateTime > session.LapPositionLists[lap][1].LapDateTime) {
      // The step back below makes the next period pass one lap again, and counted keeps that lap's
      // change from being added twice. Starting at 1, it also means the first comparison is lap 2
      // against lap 1.
      if (lap > counted) {
        if (HasLeader(session, lap - 1) &&
            session.LapPositionLists[lap][1].Number != session.LapPositionLists[lap - 1][1].Number)
          ++leadChanges;
        counted = lap;
      }
      ++lap;
    }
    // The cursor stays on the lap under way and never below the first list, so later periods
    // still find their laps.
    const bool beforeFirstLap = lap == 0;
    lap = std::max(lap - 1, 0);
    // A period that cannot be placed on a lap with a known leader keeps the values it had, and is
    // not counted as a yellow.
    if (beforeFirstLap || !HasLeader(session, lap) || session.LapPositionLists[lap][1].Number.isEmpty()) continue;
    if (period.TrackStatus.startsWith(u'Y')) ++yellows;
    // The cursor is back on the last finished lap, 7 in the example, so the leader was running lap
    // 8.
    period.LeaderLap = lap + 1;
    period.Leader = session.LapPositionLists[lap][1].Number;
    period.NumYellows = yellows;
    period.LeadChanges = leadChanges;
    if (p == 0) continue;
    const TFlagInfo& before = session.FlagPeriods[p - 1];
    // The stretch between two periods belongs to the flag of the earlier one. Green at 0 ms on lap
    // 1, then yellow at 600000 ms on lap 8, adds 600000 ms and 7 laps to green, stored on the
    // yellow period. Widened first, as the difference of two int32 values may not fit one.
    const int64_t time = int64_t(period.ElapsedTime) - before.ElapsedTime;
    const int64_t laps = int64_t(period.LeaderLap) - before.LeaderLap;
    // Only the first letter counts. An empty status gives a null character, which matches no flag,
    // and flags other than green, yellow and red add to no total.
    const QChar letter = before.TrackStatus.isEmpty() ? QChar() : before.TrackStatus.at(0);
    if (letter == u'G') {
      greenTime += time;
      greenLaps += laps;
    } else if (letter == u'Y') {
      yellowTime += time;
      yellowLaps += laps;
    } else if (letter == u'R') {
      redTime += time;
    }
    // Assigned, not added, so recounting after a late flag starts afresh.
    period.GreenTime = ClampInt32(double(greenTime));
    period.GreenLaps = ClampInt32(double(greenLaps));
    period.YellowTime = ClampInt32(double(yellowTime));
    period.YellowLaps = ClampInt32(double(yellowLaps));
    period.RedTime = ClampInt32(double(redTime));
  }
  // Comes last because it adds to the totals the loop has just set; run earlier, its lap would be
  // overwritten.
  CountFinishLap(session);
}

// The session's totals as the last period holds them: what the wall board shows.
void TakeFlagTotals(Session& session) {
  // Needs at least one period, since it reads the last.
  TSessionInfo& s = session.LiveSessionInfo;
  const double scale = TimeScaleOf(s);
  const TFlagInfo& last = session.FlagPeriods.Last();
  // Periods hold milliseconds multiplied by the time scale; dividing by both gives plain seconds.
  s.GreenTime = last.GreenTime / 1000.0 / scale;
  s.YellowTime = last.YellowTime / 1000.0 / scale;
  s.RedTime = last.RedTime / 1000.0 / scale;
  s.GreenLaps = last.GreenLaps;
  s.YellowLaps = last.YellowLaps;
  s.NumYellows = last.NumYellows;
}

// Posts the period at index and then corrects the row before it, whose duration this period now
// ends. Failures are reported and do not reach the caller.
void WriteFlagRow(ZidClient& client, int32_t index) {
  if (!SessionDb().FlagTimesTable) return;
  const double scale = TimeScaleOf(client.TheSession().LiveSessionInfo);
  const TFlagInfo& period = client.TheSession().FlagPeriods[index];
  try {
    SqliteTable& table = *SessionDb().FlagTimesTable;
    SqliteRow values = {{QStringLiteral("SessionCode"), client.TheSession().LiveSessionInfo.SessionCode},
                        {QStringLiteral("TrackStatus"), period.TrackStatus},
                        {QStringLiteral("TOD"), period.DateTime},
                        {QStringLiteral("ElapsedTime"), period.ElapsedTime / 1000.0 / scale},
                        {QStringLiteral("Comment"), period.FlagText}};
    const SqliteRow named = FlagPeriodLeader(period.Leader, period.LeaderLap);
    values.insert(values.end(), named.begin(), named.end());
    const SqliteRow totals = FlagPeriodTotals(period);
    values.insert(values.end(), totals.begin(), totals.end());
    // Only a period with a successor has a known end. The last one is still running and is posted
    // without a Duration; it gets one when the next flag arrives.
    if (index < client.TheSession().FlagPeriods.High())
      values.push_back(
          {QStringLiteral("Duration"),
           (int64_t(client.TheSession().FlagPeriods[index + 1].ElapsedTime) - period.ElapsedTime) / 1000.0 / scale});
    // Done after all the columns are gathered, so the leader and totals are fitted to their fields
    // as well.
    for (auto& value : values) value.second = table.CutToField(value.first, value.second);
    table.Post({{QStringLiteral("TOD"), period.DateTime}}, values);
    // A flag inserted between two others shortens the earlier one, so its stored duration must be
    // replaced. The row is found by its time of day stamp and left alone if it is not there.
    if (index > 0 && table.RecordCount() > 1) {
      const TFlagInfo& before = client.TheSession().FlagPeriods[index - 1];
      // The difference of date-times is in days and real time, so it takes 86400 for seconds and
      // no scale, unlike ElapsedTime.
      const double duration =
          before.DateTime > 0 ? (period.DateTime - before.DateTime) * 86400.0 : period.ElapsedTime / 1000.0 / scale;
      if (const auto row = table.Locate({{QStringLiteral("TOD"), before.DateTime}}))
        table.Update(*row, {{QStringLiteral("Duration"), duration}});
    }
  } catch (const std::exception& e) {
    emit client.CaptionChanged(QStringLiteral("Could not post Flag."));
    client.WriteError(QStringLiteral("Could not post Flag: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace

// Feeds a whole set of flag records through ProcessFlag one by one. Their order does not matter
// for the periods, which are sorted in by time.
void ProcessFlags(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) return;
  client.ZIDProcessingChannel = QStringLiteral("flags");
  if (client.flagscache.isEmpty()) client.flagscache = client.CurrentData();
  const auto& flags = static_cast<const TJsonObject&>(value);
  NoteFeedError(client.TheSession(), QString::number(flags.MemberCount()) + QStringLiteral(" Flag records to process"));
  for (int32_t i = 0; i < flags.MemberCount(); ++i) {
    const TJson& item = *flags.GetMemberValue(i);
    // Not live: an "ALL" record in the set does not switch the session to the ALL status.
    if (item.IsObject()) ProcessFlag(client, static_cast<const TJsonObject&>(item), false);
  }
}

// Turns one record into a period, or recognises one already held, and then refreshes the session's
// flag status, totals and table row in both cases.
void ProcessFlag(ZidClient& client, const TJsonObject& flag, bool live) {
  client.ZIDProcessingChannel = QStringLiteral("flag");
  TSessionInfo& s = client.TheSession().LiveSessionInfo;
  const TJson* timeValue = ZidMember(flag, QStringLiteral("time"));
  const TDateTime t = timeValue ? ZidLocalStamp(client.TheSession(), ZidInt64(*timeValue)) : 0.0;
  // The present flag tells a missing member from an empty one, which both read as an empty string.
  const auto text = [&flag](const char* name, bool* present = nullptr) {
    const TJson* v = ZidMember(flag, QLatin1String(name));
    if (present) *present = v != nullptr;
    return v ? ZidText(*v) : QString();
  };
  QString type = text("type");
  // FULL_YELLOW becomes YELLOW, so the first-letter tests elsewhere see the colour.
  if (type.startsWith(QLatin1String("FULL_"))) type.remove(0, 5);
  // A record without a time ends here, as periods are found and sorted by it.
  if (!(t > 0)) return;

  int32_t index = -1;
  // The time stamp identifies a period. A record sent again matches exactly and is not inserted
  // twice.
  for (int32_t i = 0; i < client.TheSession().FlagPeriods.Length(); ++i)
    if (client.TheSession().FlagPeriods[i].DateTime == t) {
      index = i;
      break;
    }
  if (index < 0) {
    // Finds the first later period. With flags at 10:00 and 10:20, one at 10:10 gets index 1;
    // without a later one it goes to the end.
    index = 0;
    while (index < client.TheSession().FlagPeriods.Length() && !(client.TheSession().FlagPeriods[index].DateTime > t))
      ++index;
    TFlagInfo period;
    period.DateTime = t;
    QString comment = text("info").trimmed();
    const QString info = comment;
    bool hasSector = false, hasSection = false;
    const QString sector = text("sector", &hasSector), section = text("section", &hasSection);
    QString location;
    if (hasSector) location = QStringLiteral("Sector: ") + sector;
    if (hasSection) location += QStringLiteral(" Section: ") + section;
    // Info "Debris" with sector 2 gives "Debris@Sector: 2".
    if (!location.isEmpty()) comment = info + u'@' + location;
    // Checked before the insert, so a flag refused here leaves the periods, totals and table
    // unchanged.
    if (s.StartDateTime > 0 && !StampDifferenceMs(t, s.StartDateTime, TimeScaleOf(s), period.ElapsedTime)) {
      client.WriteError(QStringLiteral("Flag time out of range: ") + QString::number(ZidInt64(*timeValue)));
      return;
    }
    // The colour is searched for in the text, yellow before red before green. A note that names
    // none continues the flag before it; as the first period it has no status.
    if (type == QLatin1String("FLAG_INFO")) {
      if (comment.contains(QLatin1String("YELLOW")))
        period.TrackStatus = QStringLiteral("YELLOW");
      else if (comment.contains(QLatin1String("RED")))
        period.TrackStatus = QStringLiteral("RED");
      else if (comment.contains(QLatin1String("GREEN")))
        period.TrackStatus = QStringLiteral("GREEN");
      else if (index > 0)
        period.TrackStatus = client.TheSession().FlagPeriods[index - 1].TrackStatus;
      comment = (QStringLiteral("FLAG_INFO ") + comment).trimmed();
    } else if (type == QLatin1String("SAFETY_CAR")) {
      // Replaces any info and location in the text; the period itself counts as a yellow.
      comment = QStringLiteral("SAFETY_CAR");
      period.TrackStatus = QStringLiteral("YELLOW");
    } else {
      period.TrackStatus = type;
    }
    period.FlagText = comment;
    client.TheSession().FlagPeriods.Insert(index, period);
    if (index > 0) {
      // The recount reads the leaders from these lists, so they are brought up to date first when
      // they lag behind the leader's lap.
      if (s.LeaderLap > client.TheSession().LapPositionLists.Length())
        RebuildLapPositionLists(client.TheSession(), false);
      RecountFlagStatistics(client.TheSession());
    }
  }

  const double scale = TimeScaleOf(s);
  // There is a period by now, found or just inserted. The status follows the latest in time, so a
  // late record for an earlier flag does not change what is shown as current.
  const TFlagInfo& last = client.TheSession().FlagPeriods.Last();
  // The live ALL status starts at the record's own time, even when a later period exists.
  if (live && type == QLatin1String("ALL")) {
    s.FlagStatus = QStringLiteral("ALL");
    s.FlagStartTime = (t - s.StartDateTime) * 86400.0;
  } else {
    s.FlagStatus = last.TrackStatus;
    s.FlagStartTime = last.ElapsedTime / 1000.0 / scale;
  }
  TakeFlagTotals(client.TheSession());
  WriteFlagRow(client, index);
}

// Once the chequer is out, adds the leader's finish lap as soon as the lap lists hold it. Before
// that, or without a period ahead of the chequer, it changes nothing.
void CountZidFinishLap(ZidClient& client) {
  Session& session = client.TheSession();
  if (session.FlagPeriods.Length() < 2 || !UnderChequer(session.FlagPeriods.Last().TrackStatus)) return;
  const TFlagInfo& chequer = session.FlagPeriods.Last();
  // Noted before the recount, which rewrites the same period in place through the reference held
  // above.
  const int32_t counted = chequer.GreenLaps + chequer.YellowLaps;
  // Lists are indexed by lap, so reading lap 20 takes at least 21 of them.
  if (session.LapPositionLists.Length() <= chequer.LeaderLap) RebuildLapPositionLists(session, false);
  RecountFlagStatistics(session);
  // An unchanged sum means no new lap was counted, so repeated calls do not write the row again.
  if (chequer.GreenLaps + chequer.YellowLaps == counted) return;
  TakeFlagTotals(session);
  WriteFlagRow(client, session.FlagPeriods.High());
}
