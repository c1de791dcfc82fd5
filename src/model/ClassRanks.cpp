#include "model/ClassRanks.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "model/GapText.h"
#include "model/ModelSettings.h"
#include "model/Ranking.h"
#include "model/Registry.h"
#include "platform/Numbers.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

namespace {

// A stored position past this comes from damaged input: it places no car in an order.
constexpr int32_t kMaxStoredPosition = 9999;

// Makes sure the car's class has an entry in ClassLeaders, named after the car when it is new.
// False for a car without a usable class.
bool EnsureClass(const TCompetitorInfo& car) {
  const bool known = CurrentSession().ClassLeaders.InRange(car.ClassNr);
  if (!EnsureClassEntry(car.ClassNr)) return false;
  if (!known && !car.ClassName.isEmpty()) CurrentSession().ClassLeaders[car.ClassNr].ClassName = car.ClassName;
  return true;
}

// Sort key of a car number: upper-cased, without "X" and "T", blank-padded to 3 on the left, so that
// 7 sorts before 12 and "T10" like 10.
QString NumberKey(const QString& number) {
  QString key = number.toUpper();
  key.remove(u'X');
  key.remove(u'T');
  return PadLeft(key, 3, QStringLiteral(" "));
}

bool IsIncomplete(const TCompetitorInfo& car) {
  return car.Number.isEmpty() || (car.FirstName + car.LastName).trimmed().isEmpty() ||
         (car.ClassName.isEmpty() && car.Status == u"IN PIT");
}

// `to` becomes `from`, unless it holds that very text already.
void ShareText(QString& to, const QString& from) {
  if (!(to.isSharedWith(from) && to.isNull() == from.isNull())) to = from;
}

// Grows `order` when needed and puts competitor `index` at `entry`.
void PlaceAt(TArrayOfScoreboard& order, int32_t entry, int32_t index) {
  if (order.Length() < entry + 1) order.SetLength(entry + 1);
  order[entry].CompetitorIndex = index;
}

}  // namespace

void UpdateClassRank() {
  ArrayOfCompetitors& cars = CurrentSession().DisplayCompetitors;
  std::vector<int32_t> counters(static_cast<size_t>(CurrentSession().ClassLeaders.Length()), 0);
  for (TCompetitorInfo& car : cars) car.ClassRank = 0;
  const bool race = CurrentSession().DisplaySessionInfo.RunType == u"R";
  int32_t gtClass = -2;  // looked up at the first "GTA" car
  // Each car's last two gap texts, by index (a memo only: any car at any index is served right).
  static std::vector<ClassGapMemo> memos;
  if (static_cast<int32_t>(memos.size()) < cars.Length() * 2) memos.resize(static_cast<size_t>(cars.Length()) * 2);
  static std::vector<std::pair<int32_t, QString>> leaderTexts;  // by index
  if (leaderTexts.size() < static_cast<size_t>(cars.Length())) leaderTexts.resize(static_cast<size_t>(cars.Length()));

  for (int32_t k = 1; k < CurrentSession().DisplayOrder.Length(); ++k) {
    const int32_t index = CurrentSession().DisplayOrder[k].CompetitorIndex;
    if (!cars.InRange(index)) continue;
    TCompetitorInfo& car = cars[index];
    if (!EnsureClass(car)) continue;
    if (car.ClassNr >= static_cast<int32_t>(counters.size())) counters.resize(static_cast<size_t>(car.ClassNr) + 1, 0);

    const int32_t place = ++counters[static_cast<size_t>(car.ClassNr)];
    if (car.ClassRank == 0) car.ClassRank = place;
    // "GT" positions count the "GTA" cars ahead.
    if (car.ClassName == u"GTA") {
      if (gtClass == -2) gtClass = GetClassIndex(QStringLiteral("GT"), false);
      if (gtClass >= 0 && gtClass < static_cast<int32_t>(counters.size())) ++counters[static_cast<size_t>(gtClass)];
    }

    // A car without a best lap leaves the class best time alone.
    TClassLeader& cls = CurrentSession().ClassLeaders[car.ClassNr];
    if (car.FastTime > 0 && (cls.ClassBestTime == 0 || cls.ClassBestTime > car.FastTime))
      cls.ClassBestTime = CheckedInt32(car.FastTime);

    if (car.ClassRank == 1) {
      cls.LeaderIndex = index;
      car.ClassLapsBehindLeader = 0;
      car.ClassTimeBehindLeader = 0;
      car.ClassLapsBehindPrev = 0;
      car.ClassTimeBehindPrev = 0;
      // In a race the leader's text is its lap count: made again only when the count moves.
      QString made;
      const QString* text = &made;
      if (race) {
        std::pair<int32_t, QString>& lapsText = leaderTexts[static_cast<size_t>(index)];
        if (lapsText.second.isNull() || lapsText.first != car.Laps)
          lapsText = {car.Laps, FramedText(u'<', QString::number(car.Laps), u'>')};
        text = &lapsText.second;
      } else {
        made = FramedText(u'<', GapTimeText(car.FastTime), u'>');
      }
      ShareText(car.ClassBehindLeader, *text);
      ShareText(car.ClassBehindPrev, *text);
    } else if (ClassGapTextMemos) {
      // Most gaps come out as they were: their texts are shared from the memo, not made again, and
      // a text the car holds already is not written. A gap that fails leaves the car's text as it was.
      ClassGapToLeader(car, car.ClassBehindLeader, memos[static_cast<size_t>(index) * 2]);
      ClassGapToPrev(car, car.ClassBehindPrev, memos[static_cast<size_t>(index) * 2 + 1]);
    } else {
      QString text;
      ClassGapToLeader(car, text);
      car.ClassBehindLeader.swap(text);
      text.clear();
      ClassGapToPrev(car, text);
      car.ClassBehindPrev.swap(text);
    }
  }
}

void DeleteCompetitor(int32_t Index) {
  if (!CurrentSession().LiveCompetitors.InRange(Index)) return;
  const bool shared = CurrentSession().DisplayCompetitors.SharesWith(CurrentSession().LiveCompetitors);
  CurrentSession().LiveCompetitors.Delete(Index);
  // The display table follows the live one it was pointing at.
  if (shared) CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CompetitorTableChanged();
}

namespace {

// The orders that hold table indexes and are not rebuilt with the rank orders: after cars were
// dropped or the table sorted, they follow their cars to the new indexes (a dropped car leaves).
void FollowMovedCars(const std::vector<int32_t>& newIndexOf) {
  for (TArrayOfScoreboard* order :
       {&CurrentSession().OnTrackOrder, &CurrentSession().PitLaneOrder, &CurrentSession().TrackAndPitOrder,
        &CurrentSession().TrackPositionOrder, &CurrentSession().ValidLapOrder, &CurrentSession().BestRunOrder,
        &CurrentSession().TimeLimitOrder}) {
    int32_t kept = 1;
    for (int32_t k = 1; k < order->Length(); ++k) {
      TScoreboard entry = (*order)[k];
      const int32_t old = entry.CompetitorIndex;
      if (old >= 0 && old < static_cast<int32_t>(newIndexOf.size())) {
        entry.CompetitorIndex = newIndexOf[static_cast<size_t>(old)];
        if (entry.CompetitorIndex < 0) continue;
      }
      (*order)[kept++] = entry;
    }
    if (order->Length() > kept) order->SetLength(kept);
  }
}

}  // namespace

void RebuildRankOrders() {
  if (CurrentSession().LiveCompetitors.IsEmpty()) return;
  // Where each car of the table as it was stands now (-1: dropped).
  std::vector<int32_t> newIndexOf(static_cast<size_t>(CurrentSession().LiveCompetitors.Length()));
  std::iota(newIndexOf.begin(), newIndexOf.end(), 0);
  bool moved = false;

  // 2. Drop incomplete cars.
  for (int32_t i = CurrentSession().LiveCompetitors.High(); i >= 0; --i)
    if (IsIncomplete(CurrentSession().LiveCompetitors[i])) {
      DeleteCompetitor(i);
      moved = true;
      for (int32_t& at : newIndexOf)
        if (at == i)
          at = -1;
        else if (at > i)
          --at;
    }

  // 3. Sort by car number; equal keys keep their order. The records are moved in place so that a
  // display table sharing the live one sees the new order.
  ArrayOfCompetitors& cars = CurrentSession().LiveCompetitors;
  const int32_t n = cars.Length();
  std::vector<QString> keys;
  keys.reserve(static_cast<size_t>(n));
  for (const TCompetitorInfo& car : cars) keys.push_back(NumberKey(car.Number));
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&keys](int32_t a, int32_t b) {
    return QString::compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)], Qt::CaseSensitive) < 0;
  });
  if (!std::is_sorted(order.begin(), order.end())) {
    std::vector<TCompetitorInfo> sorted;
    sorted.reserve(static_cast<size_t>(n));
    for (int32_t from : order) sorted.push_back(std::move(cars[from]));
    for (int32_t i = 0; i < n; ++i) cars[i] = std::move(sorted[static_cast<size_t>(i)]);
    CompetitorTableChanged();
    std::vector<int32_t> sortedAt(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) sortedAt[static_cast<size_t>(order[static_cast<size_t>(k)])] = k;
    for (int32_t& at : newIndexOf)
      if (at >= 0) at = sortedAt[static_cast<size_t>(at)];
    moved = true;
  }
  if (moved) FollowMovedCars(newIndexOf);

  // 4. Orders and classes from the stored positions. Best-lap places run up to the number of cars,
  // so the slowest car keeps its entry too.
  for (int32_t k = 0; k < n; ++k) {
    const TCompetitorInfo& car = cars[k];
    if (car.Rank > 0 && car.Rank <= kMaxStoredPosition) PlaceAt(CurrentSession().RankOrder, car.Rank, k);
    if (EnsureClass(car) && CurrentSession().ClassLeaders[car.ClassNr].ClassName.isEmpty())
      CurrentSession().ClassLeaders[car.ClassNr].ClassName = car.ClassName;
    if (car.OverallRank >= 1 && car.OverallRank <= n) PlaceAt(CurrentSession().BestLapOrder, car.OverallRank, k);
  }

  // 5.
  try {
    UpdateClassRank();
  } catch (const std::exception&) {
    CurrentSession().FeedErrorText = QStringLiteral("Error UpdateClassRank");
  }
}

void SetGapMarkerText(TCompetitorInfo& Competitor) {
  if (Competitor.Status != u"Active" ||
      Competitor.Telemetry.LineIndex >= CurrentSession().TrackData.TimeLines.Length()) {
    Competitor.GapOnTrackText.clear();
    return;
  }
  const int64_t gap = Competitor.GapOnTrack;
  if (gap <= 0) return;
  const int64_t scale = TimeScaleOf(CurrentSession().LiveSessionInfo);
  const int decimals = std::clamp(std::min(CurrentSession().LiveSessionInfo.TimeDigits, LiveSectionDigits), 0, 9);
  const QString time =
      SecondsToTimeText(true, decimals, static_cast<double>(gap) / 1000.0 / static_cast<double>(scale));
  if (gap < 100 * scale)
    Competitor.GapOnTrackText = QStringLiteral("**") + time;
  else if (gap < 250 * scale)
    Competitor.GapOnTrackText = FramedText(u'+', time);
  else if (gap < 500 * scale)
    Competitor.GapOnTrackText = u'*' + time;
  else
    Competitor.GapOnTrackText = time;
}

int64_t CountLapsLed(TCompetitorInfo& Competitor) {
  auto leads = [](int32_t classRank, int32_t rank) { return classRank == 1 || (classRank == 0 && rank == 1); };
  const TLapTimesArray& laps = Competitor.LapTimes;
  int64_t count = 0;
  for (int32_t k = 1; k < laps.Length(); ++k)
    if (leads(laps[k].ClassRank, laps[k].Rank)) ++count;
  if (laps.InRange(Competitor.Laps)) {
    const TLapTimes& current = laps[Competitor.Laps];
    if (current.Rank == 0 && current.ClassRank == 0 && leads(Competitor.ClassRank, Competitor.Rank)) ++count;
  }
  Competitor.LapsLed = count;
  return count;
}
