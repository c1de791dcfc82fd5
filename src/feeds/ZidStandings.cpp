// The provider's classification: overall and class positions at the finish line and on track with
// their gaps, laps and states, put into the sorted orders as they come instead of being computed.

#include <algorithm>

#include "feeds/FeedBounds.h"
#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "model/ClassRanks.h"
#include "model/DebugLog.h"
#include "model/ModelSettings.h"
#include "model/LapClaims.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace {

// Stores the provider's positions, gaps, laps and states in the session's cars and order tables.
// ProcessStandings picks out four position lists and runs each under Silently; ForEachPosition
// resolves an entry to its car, and a visitor per list writes that car and its slot. Class lists
// pass through ForEachClass first. The orders are read as well as written: an entry that names no
// participant updates the car already standing in its slot, so a message builds on the orders left
// by earlier ones.
[[noreturn]] void NotConverted(const QString& text) {
  throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid integer value"));
}

int32_t PositionIn(const TJson& value) {
  const int32_t n = ZidRawInt32(value);
  if (!InFeedRange(n, 1, kMaxOrderPosition)) NotConverted(ZidRawText(value));
  return n;
}

// The list position of a key: the list ends at a key that is no position.
bool KeyPosition(const QString& key, int32_t& position) {
  bool ok = false;
  const int32_t n = key.trimmed().toInt(&ok);
  if (!ok || !InFeedRange(n, 1, kMaxOrderPosition)) return false;
  position = n;
  return true;
}

// Index and position are the same number, so an order needs position + 1 elements: position 5 in
// an order of length 3 grows it to 6. The range check comes first, so a wild number cannot size
// the array.
TScoreboard& Slot(TArrayOfScoreboard& order, int32_t position) {
  if (!InFeedRange(position, 0, kMaxOrderPosition)) NotConverted(QString::number(position));
  if (order.Length() < position + 1) order.SetLength(position + 1);
  return order[position];
}

// A gap value: null stores 0.
int64_t Gap64(const TJson& value) { return value.IsNull() ? 0 : ZidRawInt64(value); }
int32_t Gap32(const TJson& value) { return value.IsNull() ? 0 : ZidRawInt32(value); }

// Stored times are milliseconds multiplied by the session's time scale, so both factors are
// divided out: 12345 at scale 10 gives 1.2345 seconds.
double GapSeconds(Session& session, int64_t ms) {
  return double(ms) / 1000.0 / double(TimeScaleOf(session.LiveSessionInfo));
}

// Laps win over time: 2 laps give "2L" whatever the time is. Without laps, a time of zero or less
// gives an empty text.
QString StandingText(Session& session, int32_t laps, int64_t time) {
  if (laps > 0) return QString::number(laps) + u'L';
  if (time <= 0) return QString();
  const int digits = std::clamp(session.LiveSessionInfo.TimeDigits, 0, 9);
  if (CurrentSettings().MainOptions.ShowMinutes) return SecondsToTimeText(true, digits, GapSeconds(session, time));
  return FormatFixed(GapSeconds(session, time), digits, DecimalSeparator());
}

// The on-track gap texts: laps as sent with " L", else the seconds with 3 decimals; null is empty.
bool TrackGapText(Session& session, const TJsonObject& entry, const char* lapsName, const char* timeName,
                  QString& text) {
  // The laps member decides by its presence alone: sent as null, it empties the text and the time
  // is not looked at. With neither member sent, text keeps its earlier value.
  if (const TJson* laps = ZidMember(entry, QLatin1String(lapsName))) {
    text = laps->IsNull() ? QString() : ZidRawText(*laps) + QStringLiteral(" L");
    return true;
  }
  if (const TJson* time = ZidMember(entry, QLatin1String(timeName))) {
    text = time->IsNull() ? QString() : FormatFixed(GapSeconds(session, ZidRawInt64(*time)), 3, DecimalSeparator());
    return true;
  }
  return false;
}

// Absent members leave the car's values as they were. A refused value throws, and since Silently
// catches outside the walk, the entries after this one are not read.
void EntryValues(Session& session, const TJsonObject& entry, TCompetitorInfo& car) {
  if (const TJson* v = ZidMember(entry, QStringLiteral("lapNumber"))) {
    const int32_t laps = ZidRawInt32(*v);
    if (!InFeedRange(laps, 0, kMaxRaceLap)) NotConverted(ZidRawText(*v));
    // The claim is checked before Laps is written, so a refused lap count leaves the car's old one
    // in place. Elapsed time goes in as 0 when the entry has none.
    int64_t elapsed = 0;
    if (const TJson* e = ZidMember(entry, QStringLiteral("elapsedTime"))) TryZidInt64(*e, elapsed);
    if (!LapClaimPlausible(session, car, laps, elapsed)) throw ERangeError(LapClaimRefusal(car, laps));
    car.Laps = laps;
    car.CurrentLap = laps + 1;
  }
  // Session times are 32-bit milliseconds downstream (ranks, gaps, snapshots); -1 is no time.
  const auto time = [](const TJson& v) {
    const int64_t value = ZidRawInt64(v);
    if (!InFeedRange(value, -1, INT32_MAX)) NotConverted(ZidRawText(v));
    return value;
  };
  if (const TJson* v = ZidMember(entry, QStringLiteral("lapTime"))) ZidTakeLapTime(session, car, time(*v));
  if (const TJson* v = ZidMember(entry, QStringLiteral("elapsedTime"))) car.ElapsedTime = time(*v);
  if (const TJson* v = ZidMember(entry, QStringLiteral("status"))) {
    const QString status = ZidText(*v);
    car.Status = status == u"CLASSIFIED" ? QStringLiteral("Active") : status;
  }
}

// One member of a position list: its car and where it stands. False when the member is passed over.
struct ListEntry {
  const TJsonObject* object = nullptr;
  int32_t listPosition = 0;
  int32_t position = 0;  // "position" when sent, else the list position
  int32_t car = -1;
  // Tells the visitors whether to write the car into the order; without a participant the car was
  // read from there.
  bool hasParticipant = false;
};

// Walks a position list in document order; returns at the first key that is no position.
// order gives the list's order afresh: creating a car may move the class table that holds it.
template <typename Order, typename Visit>
void ForEachPosition(Session& session, const TJsonObject& list, Order order, Visit visit) {
  for (int32_t i = 0; i < list.MemberCount(); ++i) {
    ListEntry e;
    if (!KeyPosition(list.GetMemberName(i), e.listPosition)) return;
    const TJson& item = *list.GetMemberValue(i);
    if (!item.IsObject()) continue;
    e.object = &static_cast<const TJsonObject&>(item);
    e.position = e.listPosition;
    if (const TJson* participant = ZidMember(*e.object, QStringLiteral("participant"))) {
      e.hasParticipant = true;
      e.car = GetCompetitorIndex(session, ZidText(*participant), -1, true, -1);
      // An explicit position counts only beside a participant and may differ from the key: key "2"
      // with position 3 fills slot 3, and a following key "3" without a participant then resolves
      // to that same car.
      if (const TJson* v = ZidMember(*e.object, QStringLiteral("position"))) e.position = PositionIn(*v);
    } else if (e.listPosition < order().Length()) {
      // The slot names the car that an earlier message or entry put there. A position past the end
      // of the order has no such car, so its entry is skipped.
      e.car = order()[e.listPosition].CompetitorIndex;
    } else {
      continue;
    }
    if (!session.LiveCompetitors.InRange(e.car)) continue;
    visit(e, session.LiveCompetitors[e.car]);
  }
}

const TJsonObject* ObjectMember(const TJsonObject& object, const char* name) {
  const TJson* v = ZidMember(object, QLatin1String(name));
  return v && v->IsObject() ? static_cast<const TJsonObject*>(v) : nullptr;
}

void OverallFinishLine(Session& session, const TJsonObject& list) {
  const bool race = session.LiveSessionInfo.RunType == u"R";
  ForEachPosition(
      session, list, [&session]() -> TArrayOfScoreboard& { return session.RankOrder; },
      [race, &session](const ListEntry& e, TCompetitorInfo& car) {
        // Rank and slot change only when the entry names its car; a bare update of gaps or laps
        // leaves both alone.
        if (e.hasParticipant) {
          car.Rank = e.position;
          Slot(session.RankOrder, car.Rank).CompetitorIndex = e.car;
        }
        const TJsonObject& entry = *e.object;
        if (const TJson* v = ZidMember(entry, QStringLiteral("gapFirstTime"))) car.TimeBehindLeader = Gap64(*v);
        if (const TJson* v = ZidMember(entry, QStringLiteral("gapFirstLaps"))) car.LapsBehindLeader = Gap32(*v);
        if (const TJson* v = ZidMember(entry, QStringLiteral("gapPreviousTime"))) car.TimeBehindPrev = Gap64(*v);
        if (const TJson* v = ZidMember(entry, QStringLiteral("gapPreviousLaps"))) car.LapsBehindPrev = Gap32(*v);
        EntryValues(session, entry, car);
        // A car found through its slot may have a rank out of range: 0 would write to slot 0, and
        // one above the limit would throw and end the list.
        if (race && InFeedRange(car.Rank, 1, kMaxOrderPosition)) Slot(session.RankOrder, car.Rank).Laps = car.Laps;
        // Built from the stored gaps, not just the members sent now: after a gap of 1 lap, an
        // entry with only gapFirstTime 5000 still shows "1L" until gapFirstLaps comes as 0 or
        // null.
        car.BehindLeader = StandingText(session, car.LapsBehindLeader, car.TimeBehindLeader);
        car.BehindPrev = StandingText(session, car.LapsBehindPrev, car.TimeBehindPrev);
        if (car.Rank == 1) {
          CountLapsLed(car);
          session.LiveSessionInfo.Leader = car.RegNr;
        }
      });
}

void OverallOnTrack(Session& session, const TJsonObject& list) {
  const bool race = session.LiveSessionInfo.RunType == u"R";
  ForEachPosition(
      session, list, [&session]() -> TArrayOfScoreboard& { return session.TrackPositionOrder; },
      [race, &session](const ListEntry& e, TCompetitorInfo& car) {
        if (e.hasParticipant) {
          car.TrackPosition = e.position;
          Slot(session.TrackPositionOrder, car.TrackPosition).CompetitorIndex = e.car;
        }
        TrackGapText(session, *e.object, "gapFirstLaps", "gapFirstTime", car.TrackGapFirstText);
        TrackGapText(session, *e.object, "gapPreviousLaps", "gapPreviousTime", car.GapOnTrackText);
        EntryValues(session, *e.object, car);
        if (race && InFeedRange(car.TrackPosition, 1, kMaxOrderPosition))
          Slot(session.TrackPositionOrder, car.TrackPosition).Laps = car.Laps;
      });
}

// Each class of a byClass list: its "standings" position list into one of the class's orders.
template <typename Visit>
void ForEachClass(Session& session, const TJsonObject& classes, TArrayOfScoreboard TClassLeader::*order, Visit visit) {
  for (int32_t i = 0; i < classes.MemberCount(); ++i) {
    const int32_t klass = GetClassIndex(session, classes.GetMemberName(i), true);
    if (!session.ClassLeaders.InRange(klass)) continue;
    const TJson& item = *classes.GetMemberValue(i);
    if (!item.IsObject()) continue;
    const TJsonObject* list = ObjectMember(static_cast<const TJsonObject&>(item), "standings");
    if (!list) continue;
    // The order is looked up again for every car: a new car or class may move ClassLeaders.
    const auto classOrder = [&session, klass, order]() -> TArrayOfScoreboard& {
      return session.ClassLeaders.at(klass).*order;
    };
    ForEachPosition(session, *list, classOrder, [&](const ListEntry& e, TCompetitorInfo& car) {
      // Grows the order before the visitor indexes it with e.position. classOrder() is then called
      // again to hand over the array as it stands now.
      Slot(classOrder(), e.position);
      visit(e, car, classOrder());
    });
  }
}

// Unlike in the overall list, ClassRank follows the entry's position even when no participant is
// named, and laps go into the order whatever the run type.
void ClassFinishLine(Session& session, const TJsonObject& classes) {
  ForEachClass(session, classes, &TClassLeader::ClassPositionOrder,
               [&session](const ListEntry& e, TCompetitorInfo& car, TArrayOfScoreboard& order) {
                 if (e.hasParticipant) order[e.position].CompetitorIndex = e.car;
                 car.ClassRank = e.position;
                 const TJsonObject& entry = *e.object;
                 if (const TJson* v = ZidMember(entry, QStringLiteral("gapFirstTime")))
                   car.ClassTimeBehindLeader = Gap32(*v);
                 if (const TJson* v = ZidMember(entry, QStringLiteral("gapFirstLaps")))
                   car.ClassLapsBehindLeader = Gap32(*v);
                 if (const TJson* v = ZidMember(entry, QStringLiteral("gapPreviousTime")))
                   car.ClassTimeBehindPrev = Gap32(*v);
                 if (const TJson* v = ZidMember(entry, QStringLiteral("gapPreviousLaps")))
                   car.ClassLapsBehindPrev = Gap32(*v);
                 EntryValues(session, entry, car);
                 Slot(order, car.ClassRank).Laps = car.Laps;
                 if (car.ClassRank == 1) CountLapsLed(car);
               });
}

// Takes the same steps as ClassFinishLine on TrackClassOrder, but reads no gaps.
void ClassOnTrack(Session& session, const TJsonObject& classes) {
  ForEachClass(session, classes, &TClassLeader::TrackClassOrder,
               [&session](const ListEntry& e, TCompetitorInfo& car, TArrayOfScoreboard& order) {
                 if (e.hasParticipant) order[e.position].CompetitorIndex = e.car;
                 car.TrackClassPosition = e.position;
                 EntryValues(session, *e.object, car);
                 Slot(order, car.TrackClassPosition).Laps = car.Laps;
               });
}

// A list in its silent guard: a bad key or number ends that list only.
template <typename Decode>
void Silently(Session& session, const TJsonObject* list, Decode decode) {
  if (!list) return;
  try {
    // The guard spans the whole call. For a class decoder that means all its classes: a refused
    // number in one class also stops the classes after it, while a key that is no position just
    // ends its own class's list. Entries handled before the throw keep their effect.
    decode(session, *list);
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("a ZID standings list"));
  }
}

}  // namespace

// The four lists run in a fixed order and each calls EntryValues, so for a car in several of them
// the laps, times and status from the last list that sends them remain.
void ProcessStandings(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) {
    client.WriteJsonPaths(QStringLiteral("Standings Object NOT TJSONObject. >"), value);
    return;
  }
  client.ZIDProcessingChannel = QStringLiteral("standings");
  // Filled only while empty, so later messages do not replace the first one until the cache is
  // cleared.
  if (client.standingscache.isEmpty()) client.standingscache = client.CurrentData();
  const auto& standings = static_cast<const TJsonObject&>(value);
  if (const TJsonObject* overall = ObjectMember(standings, "overall")) {
    Silently(client.TheSession(), ObjectMember(*overall, "finishLine"), OverallFinishLine);
    Silently(client.TheSession(), ObjectMember(*overall, "active"), OverallOnTrack);
    // Runs outside Silently: an exception from it leaves ProcessStandings, and byClass is then not
    // read.
    if (const TJson* details = ZidMember(*overall, QStringLiteral("participantDetails")))
      ProcessParticipantDetails(client, *details);
  }
  if (const TJsonObject* byClass = ObjectMember(standings, "byClass")) {
    Silently(client.TheSession(), ObjectMember(*byClass, "finishLine"), ClassFinishLine);
    Silently(client.TheSession(), ObjectMember(*byClass, "active"), ClassOnTrack);
  }
}
