/*
 * Helpers for feed records: they shorten oversized fields, parse numbers, post rows, look up an
 * earlier best time and rebuild the session's orders. They do not call one another. The look-up
 * changes the index and filter of the shared Session table and relies on a scope guard to put them
 * back, while the rebuild empties the orders before ranking the remaining cars again.
 */
#include "feeds/RmonSupport.h"

#include "feeds/RecordFields.h"

#include "model/ClassRanks.h"
#include "model/DebugLog.h"
#include "model/DisplaySource.h"
#include "model/Session.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#include "model/SortedOrders.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "utils/TextRoutines.h"

// Copies the record field by field, quotes and delimiters included, and shortens just the fields
// over the limit, so their number and order stay the same. Returns how many were cut; at 0 the
// record is untouched.
int32_t BoundRecordFields(QString& record, const QString& delimiter) {
  if (record.size() <= kMaxFeedFieldChars) return 0;
  QString bounded;
  int32_t cut = 0;
  QStringView rest(record);
  while (!rest.isEmpty()) {
    const QStringView before = rest;
    const QStringView field = NextFieldView(delimiter, rest);
    const QStringView raw = before.left(before.size() - rest.size());
    if (field.size() <= kMaxFeedFieldChars) {
      bounded += raw;
      continue;
    }
    ++cut;
    // The field lies in its raw text after an opening quote, if any.
    const qsizetype start = field.constData() - raw.constData();
    qsizetype keep = kMaxFeedFieldChars;
    // A cut inside a surrogate pair would leave half a character, so the field ends one unit
    // earlier.
    if (field.at(keep - 1).isHighSurrogate()) --keep;
    bounded += raw.left(start);
    bounded += field.left(keep);
    // What follows the field in its raw text, such as a closing quote and the delimiter, must
    // survive the cut.
    bounded += raw.mid(start + field.size());
  }
  if (cut > 0) record = bounded;
  return cut;
}

bool ReadFeedInt(const QString& text, int32_t& value) { return TryTextToInt(TrimView(text), value); }

// Only the values are filtered by column; the keys go to Post as given.
void PostSessionRow(SqliteTable& table, const SqliteRow& keys, const SqliteRow& values) {
  SqliteRow present;
  present.reserve(values.size());
  for (const auto& value : values)
    if (table.HasColumn(value.first)) present.push_back(value);
  table.Post(keys, present);
}

namespace {

// Puts the Session table back to its usual reading state however the look-up ends.
class SessionViewGuard {
 public:
  explicit SessionViewGuard(SqliteTable& table) : table_(table) {}
  ~SessionViewGuard() {
    try {
      // An exception leaving a destructor would end the program, so it is logged here, and the
      // filter is still cleared afterwards.
      table_.SetActiveIndex(QStringLiteral("Rank"));
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("putting the Session table back in rank order"));
    }
    table_.ClearFilter();
  }
  SessionViewGuard(const SessionViewGuard&) = delete;
  SessionViewGuard& operator=(const SessionViewGuard&) = delete;

 private:
  SqliteTable& table_;
};

}  // namespace

int64_t PreviousBestTime(const QString& className, const QString& number) {
  if (!SessionDb().SessionTable) return kNoTime;
  SqliteTable& table = *SessionDb().SessionTable;
  // Created before the index and filter change, so a throw from either still restores the table.
  SessionViewGuard guard(table);
  table.SetActiveIndex(QStringLiteral("Primary"));
  // Both texts are cut to their column's size, so an overlong class name can still equal its
  // shortened stored form.
  table.SetFilter(QStringLiteral("Class = ? AND Number = ? AND OverallBestTime > 0 AND OverallBestTime < ?"),
                  {table.CutToField(QStringLiteral("Class"), className),
                   table.CutToField(QStringLiteral("Number"), number), SqliteValue(int64_t{kNoTime})});
  SqliteStatement rows = table.Select({QStringLiteral("OverallBestTime")});
  // The last row read gives the result, so the order of the rows matters.
  int64_t best = kNoTime;
  while (rows.Step()) best = rows.Int64(0);
  return best;
}

void RebuildOrdersAfterRemoval(Session& session, bool mergePitLane) {
  // The orders are emptied and every car is ranked again: nothing kept of them holds.
  ForgetTrackOrderCars(session);
  SelectDisplaySource(session);
  for (TArrayOfScoreboard* order : {&session.RankOrder, &session.BestLapOrder, &session.BestRunOrder,
                                    &session.ValidLapOrder, &session.TrackPositionOrder, &session.TimeLimitOrder,
                                    &session.OnTrackOrder, &session.PitLaneOrder, &session.TrackAndPitOrder}) {
    // One blank entry stays at index 0, because places count from 1.
    order->SetLength(1);
    (*order)[0] = TScoreboard{};
  }
  SelectDisplaySource(session);
  for (TClassLeader& leader : session.ClassLeaders) leader.LeaderIndex = -1;
  // Every class leader is forgotten: the next class ranking walks the whole field.
  ForgetClassRankField(session);
  session.LiveSessionInfo.FirstCarToTakeChecker = -1;
  session.LiveSessionInfo.LastCarOnLap = -1;
  // Removal can shift the indexes, so the team car is looked up again by its number.
  session.TeamCarIndex =
      session.TeamCarInfo.RegNr.isEmpty() ? -1 : GetCompetitorIndex(session, session.TeamCarInfo.RegNr, -1, false);
  // During a replay, or with no cars left, the orders stay emptied.
  if (session.ReplayState.Active || session.LiveCompetitors.IsEmpty()) return;
  ComputeDisplayRanks(session);
  BuildBestLapOrder(session);
  BuildTimeLimitOrder(session);
  BuildValidLapOrder(session);
  BuildTrackPositionOrder(session);
  BuildTrackOrders(session, mergePitLane);
  UpdateClassRank(session);
}
