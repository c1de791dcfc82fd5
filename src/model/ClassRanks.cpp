#include "model/ClassRanks.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "model/DerivedOrders.h"
#include "model/FeedErrors.h"
#include "model/GapText.h"
#include "model/ModelSettings.h"
#include "model/ModelTuning.h"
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
bool EnsureClass(Session& session, const TCompetitorInfo& car) {
  const bool known = session.ClassLeaders.InRange(car.ClassNr);
  if (!EnsureClassEntry(session, car.ClassNr)) return false;
  if (!known && !car.ClassName.isEmpty()) session.ClassLeaders[car.ClassNr].ClassName = car.ClassName;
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

// Whether the feed scored the car: a position, laps, a time or a passing.
bool IsScored(const TCompetitorInfo& car) {
  return car.Rank > 0 || car.OverallRank > 0 || car.Laps > 0 || car.FastTime > 0 || car.LapTime > 0 ||
         car.ElapsedTime > 0 || car.CrossingElapsedTime > 0 || car.PitStops > 0 || !car.LapTimes.IsEmpty();
}

// A car without a number, or one that nothing but a typed number made (no name, no class, no score).
// A car the feed scores stays whether or not an entry record named it: its class and name come
// with the entry, and until then it is shown with what the feed gave.
bool IsIncomplete(const TCompetitorInfo& car) {
  if (car.Number.isEmpty()) return true;
  if (IsScored(car)) return false;
  return (car.FirstName + car.LastName).trimmed().isEmpty() || (car.ClassName.isEmpty() && car.Status == u"IN PIT");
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

namespace {

// What every car's class rank step is made with besides the cars.
struct ClassRankSettings {
  bool displayRace = false;  // the leader's text: its lap count, else its best time
  bool memos = true;
  int32_t displayScale = 0, displayDigits = 0;
  ClassGapSettings gaps;
  bool operator==(const ClassRankSettings&) const = default;
};

ClassRankSettings CurrentClassRankSettings(Session& session) {
  ClassRankSettings settings;
  settings.displayRace = session.DisplaySessionInfo.RunType == u"R";
  settings.memos = Tuning().ClassGapTextMemos;
  settings.displayScale = session.DisplaySessionInfo.TimeScale;
  settings.displayDigits = session.DisplaySessionInfo.TimeDigits;
  settings.gaps = CurrentClassGapSettings(session);
  return settings;
}

// Each car's last two gap texts and its leader text, by index (a memo only: any car at any index is
// served right).
struct ClassTextMemos {
  std::vector<ClassGapMemo> gaps;
  std::vector<std::pair<int32_t, QString>> leaderTexts;
};

// The session's, kept in its ClassRankState (below).
ClassTextMemos& SessionTextMemos(Session& session);

ClassTextMemos& TextMemos(Session& session, int32_t cars) {
  ClassTextMemos& memos = SessionTextMemos(session);
  if (static_cast<int32_t>(memos.gaps.size()) < cars * 2) memos.gaps.resize(static_cast<size_t>(cars) * 2);
  if (memos.leaderTexts.size() < static_cast<size_t>(cars)) memos.leaderTexts.resize(static_cast<size_t>(cars));
  return memos;
}

// The step of a car whose class rank is set: the class best time, the class leader and the car's
// class gap figures and texts.
void ClassRankStep(Session& session, TCompetitorInfo& car, int32_t index, const ClassRankSettings& settings,
                   ClassTextMemos& memos) {
  // A car without a best lap leaves the class best time alone.
  TClassLeader& cls = session.ClassLeaders[car.ClassNr];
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
    if (settings.displayRace) {
      std::pair<int32_t, QString>& lapsText = memos.leaderTexts[static_cast<size_t>(index)];
      if (lapsText.second.isNull() || lapsText.first != car.Laps)
        lapsText = {car.Laps, FramedText(u'<', QString::number(car.Laps), u'>')};
      text = &lapsText.second;
    } else {
      made = FramedText(u'<', GapTimeText(session, car.FastTime), u'>');
    }
    ShareText(car.ClassBehindLeader, *text);
    ShareText(car.ClassBehindPrev, *text);
  } else if (settings.memos) {
    // Most gaps come out as they were: their texts are shared from the memo, not made again, and
    // a text the car holds already is not written. A gap that fails leaves the car's text as it was.
    ClassGapToLeader(session, car, car.ClassBehindLeader, memos.gaps[static_cast<size_t>(index) * 2], settings.gaps);
    ClassGapToPrev(session, car, car.ClassBehindPrev, memos.gaps[static_cast<size_t>(index) * 2 + 1], settings.gaps);
  } else {
    QString text;
    ClassGapToLeader(session, car, text);
    car.ClassBehindLeader.swap(text);
    text.clear();
    ClassGapToPrev(session, car, text);
    car.ClassBehindPrev.swap(text);
  }
}

// What the last walk over DisplayOrder found, so that inside a drain the next one moves only the
// places that changed and the cars named since (NoteClassRankCar), and makes again only the gaps
// whose cars, leader or car ahead changed. Anything that changes a car without naming it forgets
// it (ForgetClassRankField), and so do the start and the end of every drain.
struct ClassRankField {
  bool valid = false;
  const TCompetitorInfo* records = nullptr;
  int32_t cars = -1;
  ClassRankSettings settings;
  std::vector<int32_t> order;                 // by place: the entry's car index as walked
  std::vector<int32_t> classAt;               // by place: the class it was ranked in, -1 for none
  std::vector<int32_t> placeOf;               // by car: its place, 0 for none
  std::vector<std::vector<int32_t>> members;  // by class: the places of its cars, ascending
  // Cars whose Rank is not their place: the car ahead in the class is then found by a walk from
  // their Rank (aheadRank), over the places [aheadTo, aheadFrom], which found aheadCar (-1 for none).
  std::vector<int32_t> irregular;
  std::vector<uint8_t> irregularMark;
  std::vector<int32_t> aheadFrom, aheadTo, aheadCar, aheadRank;
  std::vector<int32_t> named;
  std::vector<uint8_t> namedMark;
  std::vector<int32_t> current;  // the current record's cars: named again after every walk
};

}  // namespace

// The class ranks' part of a session's derived state.
struct ClassRankState {
  ClassTextMemos memos;
  ClassRankField field;
};

void DerivedStateDeleter::operator()(ClassRankState* state) const { delete state; }

namespace {

ClassTextMemos& SessionTextMemos(Session& session) { return DerivedPart(session.Derived.ClassRanks).memos; }

ClassRankField& Followed(Session& session) { return DerivedPart(session.Derived.ClassRanks).field; }

template <class T>
void Mark(std::vector<T>& marks, int32_t index, T value) {
  if (marks.size() <= static_cast<size_t>(index)) marks.resize(static_cast<size_t>(index) + 1, T{});
  marks[static_cast<size_t>(index)] = value;
}

void NameCar(ClassRankField& f, int32_t index) {
  if (index < 0) return;
  if (f.namedMark.size() > static_cast<size_t>(index) && f.namedMark[static_cast<size_t>(index)]) return;
  Mark<uint8_t>(f.namedMark, index, 1);
  f.named.push_back(index);
}

bool IsNamed(const ClassRankField& f, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < f.namedMark.size() && f.namedMark[static_cast<size_t>(index)];
}

// After a walk: nobody named since, but the current record's cars.
void StartNaming(ClassRankField& f) {
  for (const int32_t c : f.named) f.namedMark[static_cast<size_t>(c)] = 0;
  f.named.clear();
  for (const int32_t c : f.current) NameCar(f, c);
}

// Where the walk of the car ahead (GapText's FindCarAhead) goes for `car`: from its Rank back to the
// first car of its class.
void NoteCarAhead(Session& session, ClassRankField& f, const TCompetitorInfo& car, int32_t index, int32_t place) {
  const bool regular = car.Rank == place;
  const bool was = f.irregularMark.size() > static_cast<size_t>(index) && f.irregularMark[static_cast<size_t>(index)];
  if (regular) {
    if (was) f.irregularMark[static_cast<size_t>(index)] = 0;
    return;
  }
  const TArrayOfScoreboard& order = session.RankOrder;
  const int32_t from = std::min(car.Rank - 1, order.High());
  int32_t to = 1, ahead = -1;
  for (int32_t p = from; p >= 1; --p) {
    const int32_t other = order[p].CompetitorIndex;
    if (session.LiveCompetitors.InRange(other) && session.LiveCompetitors[other].ClassNr == car.ClassNr) {
      to = p;
      ahead = other;
      break;
    }
  }
  Mark(f.aheadFrom, index, from);
  Mark(f.aheadTo, index, to);
  Mark(f.aheadCar, index, ahead);
  Mark(f.aheadRank, index, car.Rank);
  if (!was) {
    Mark<uint8_t>(f.irregularMark, index, 1);
    f.irregular.push_back(index);
  }
}

bool InsideDrain(Session& session) { return InsideDerivedOrdersDeferral(session); }

// Keeps what the whole walk found, when the next walk may carry on from it.
void KeepWalk(Session& session, ClassRankField& f, const ClassRankSettings& settings, bool irregularField) {
  f.valid = false;
  StartNaming(f);
  for (const int32_t c : f.irregular) f.irregularMark[static_cast<size_t>(c)] = 0;
  f.irregular.clear();
  if (irregularField || !Tuning().IncrementalClassRanks || !InsideDrain(session)) return;
  if (!session.DisplayCompetitors.SharesWith(session.LiveCompetitors) ||
      !session.DisplayOrder.SharesWith(session.RankOrder))
    return;
  const ArrayOfCompetitors& cars = session.LiveCompetitors;
  const int32_t length = session.DisplayOrder.Length();
  f.records = cars.begin();
  f.cars = cars.Length();
  f.settings = settings;
  f.order.assign(static_cast<size_t>(length), -1);
  f.classAt.assign(static_cast<size_t>(length), -1);
  f.placeOf.assign(static_cast<size_t>(cars.Length()), 0);
  f.members.resize(static_cast<size_t>(session.ClassLeaders.Length()));
  for (std::vector<int32_t>& places : f.members) places.clear();
  for (int32_t k = 1; k < length; ++k) {
    const int32_t index = session.DisplayOrder[k].CompetitorIndex;
    f.order[static_cast<size_t>(k)] = index;
    if (!cars.InRange(index)) continue;
    // A car listed twice is ranked at its first place: only the whole walk does that.
    if (f.placeOf[static_cast<size_t>(index)] != 0) return;
    f.placeOf[static_cast<size_t>(index)] = k;
    const TCompetitorInfo& car = cars[index];
    if (!session.ClassLeaders.InRange(car.ClassNr)) continue;
    f.classAt[static_cast<size_t>(k)] = car.ClassNr;
    f.members[static_cast<size_t>(car.ClassNr)].push_back(k);
    NoteCarAhead(session, f, car, index, k);
  }
  f.valid = true;
}

// The whole walk over DisplayOrder.
void RankWholeField(Session& session, const ClassRankSettings& settings) {
  ArrayOfCompetitors& cars = session.DisplayCompetitors;
  std::vector<int32_t> counters(static_cast<size_t>(session.ClassLeaders.Length()), 0);
  for (TCompetitorInfo& car : cars) car.ClassRank = 0;
  int32_t gtClass = -2;  // looked up at the first "GTA" car
  bool gta = false;
  ClassTextMemos& memos = TextMemos(session, cars.Length());
  ClassRankField& f = Followed(session);
  f.valid = false;

  for (int32_t k = 1; k < session.DisplayOrder.Length(); ++k) {
    const int32_t index = session.DisplayOrder[k].CompetitorIndex;
    if (!cars.InRange(index)) continue;
    TCompetitorInfo& car = cars[index];
    if (!EnsureClass(session, car)) continue;
    if (car.ClassNr >= static_cast<int32_t>(counters.size())) counters.resize(static_cast<size_t>(car.ClassNr) + 1, 0);

    const int32_t place = ++counters[static_cast<size_t>(car.ClassNr)];
    if (car.ClassRank == 0) car.ClassRank = place;
    // "GT" positions count the "GTA" cars ahead.
    if (car.ClassName == u"GTA") {
      gta = true;
      if (gtClass == -2) gtClass = GetClassIndex(session, QStringLiteral("GT"), false);
      if (gtClass >= 0 && gtClass < static_cast<int32_t>(counters.size())) ++counters[static_cast<size_t>(gtClass)];
    }
    ClassRankStep(session, car, index, settings, memos);
  }
  KeepWalk(session, f, settings, gta);
}

// The places of DisplayOrder written since the last walk, [lo, hi] (lo > hi for none), from the
// cars named since: the order follows the cars' own figures, so only a named car moves, from its
// place then to the place of its Rank now, and the cars it passes move one place within that span.
// False when a named car was outside the order, or stands neither at its Rank nor at its old place:
// the caller then compares the whole order.
bool NamedCarsSpan(Session& session, const ClassRankField& f, int32_t length, int32_t& lo, int32_t& hi) {
  lo = length;
  hi = 0;
  for (const int32_t c : f.named) {
    if (c >= f.cars) return false;
    const int32_t was = f.placeOf[static_cast<size_t>(c)];
    if (was <= 0) return false;
    const int32_t rank = session.LiveCompetitors[c].Rank;
    // A car whose Rank is not its place yet may still stand where it stood.
    if (rank >= 1 && rank < length && session.DisplayOrder[rank].CompetitorIndex == c) {
      if (rank == was) continue;
      lo = std::min({lo, was, rank});
      hi = std::max({hi, was, rank});
    } else if (session.DisplayOrder[was].CompetitorIndex != c) {
      return false;
    }
  }
  return true;
}

// Carries the last walk on: false when it cannot (the caller walks the whole field).
bool RankNamedCars(Session& session, const ClassRankSettings& settings) {
  ClassRankField& f = Followed(session);
  ArrayOfCompetitors& cars = session.LiveCompetitors;
  const int32_t length = session.DisplayOrder.Length();
  if (!f.valid || !Tuning().IncrementalClassRanks || !InsideDrain(session) || f.records != cars.begin() ||
      f.cars != cars.Length() || !session.DisplayCompetitors.SharesWith(cars) ||
      !session.DisplayOrder.SharesWith(session.RankOrder) || length != static_cast<int32_t>(f.order.size()) ||
      !(settings == f.settings) || f.members.size() > static_cast<size_t>(session.ClassLeaders.Length()))
    return false;
  f.valid = false;  // until this walk is done

  // The places that changed: entries written since, and the named cars' places.
  int32_t lo = length, hi = 0;
  const bool spanned = NamedCarsSpan(session, f, length, lo, hi);
  if (spanned) ++Tuning().ClassRankSpansFromNamedCars;
  if (!spanned || Tuning().VerifyClassRankSpans) {
    int32_t from = 1;
    while (from < length && session.DisplayOrder[from].CompetitorIndex == f.order[static_cast<size_t>(from)]) ++from;
    int32_t to = length - 1;
    while (to >= from && session.DisplayOrder[to].CompetitorIndex == f.order[static_cast<size_t>(to)]) --to;
    if (from > to) {
      from = length;
      to = 0;
    }
    if (spanned && from <= to && (from < lo || to > hi)) ++Tuning().ClassRankSpanMisses;
    if (!spanned) {
      lo = from;
      hi = to;
    }
  }
  // A named car that keeps its place and class keeps its class rank; one that changed class moves
  // the ranks around it.
  thread_local std::vector<int32_t> touched, delta, base, oldLeader, redo, left, stay;
  touched.clear();
  left.clear();
  stay.clear();
  for (const int32_t c : f.named) {
    const int32_t place = c < f.cars ? f.placeOf[static_cast<size_t>(c)] : 0;
    if (place <= 0) continue;
    TCompetitorInfo& car = cars[c];
    if (car.ClassName == u"GTA") return false;
    const int32_t cls = EnsureClass(session, car) ? car.ClassNr : -1;
    if (cls == f.classAt[static_cast<size_t>(place)]) {
      stay.push_back(place);
      continue;
    }
    lo = std::min(lo, place);
    hi = std::max(hi, place);
  }

  redo.clear();
  const auto classCount = static_cast<size_t>(session.ClassLeaders.Length());
  auto touch = [&](int32_t cls, int32_t change) {
    if (cls < 0) return;
    if (delta.size() < classCount) {
      delta.resize(classCount, 0);
      base.resize(classCount, 0);
      oldLeader.resize(classCount, -1);
    }
    if (std::find(touched.begin(), touched.end(), cls) == touched.end()) {
      touched.push_back(cls);
      delta[static_cast<size_t>(cls)] = 0;
      const std::vector<int32_t>& places = f.members[static_cast<size_t>(cls)];
      base[static_cast<size_t>(cls)] =
          static_cast<int32_t>(std::lower_bound(places.begin(), places.end(), lo) - places.begin());
      oldLeader[static_cast<size_t>(cls)] = places.empty() ? -1 : f.order[static_cast<size_t>(places.front())];
    }
    delta[static_cast<size_t>(cls)] += change;
  };
  if (f.members.size() < classCount) f.members.resize(classCount);

  // The range leaves its old cars and takes its new ones.
  for (int32_t k = lo; k <= hi; ++k) {
    const int32_t old = f.order[static_cast<size_t>(k)];
    if (old >= 0 && old < f.cars && f.placeOf[static_cast<size_t>(old)] == k) {
      f.placeOf[static_cast<size_t>(old)] = 0;
      left.push_back(old);
    }
    touch(f.classAt[static_cast<size_t>(k)], -1);
  }
  for (int32_t k = lo; k <= hi; ++k) {
    const int32_t index = session.DisplayOrder[k].CompetitorIndex;
    int32_t cls = -1;
    if (cars.InRange(index)) {
      TCompetitorInfo& car = cars[index];
      // A car listed twice, or a "GTA" car (which counts for "GT" too): only the whole walk ranks those.
      if (f.placeOf[static_cast<size_t>(index)] != 0 || car.ClassName == u"GTA") return false;
      f.placeOf[static_cast<size_t>(index)] = k;
      if (EnsureClass(session, car)) cls = car.ClassNr;
    }
    if (static_cast<size_t>(session.ClassLeaders.Length()) != classCount) return false;
    f.order[static_cast<size_t>(k)] = index;
    f.classAt[static_cast<size_t>(k)] = cls;
    touch(cls, +1);
  }

  // Each touched class's list of places, and the class ranks within the range.
  for (const int32_t cls : touched) {
    std::vector<int32_t>& places = f.members[static_cast<size_t>(cls)];
    auto first = std::lower_bound(places.begin(), places.end(), lo);
    auto last = std::upper_bound(first, places.end(), hi);
    first = places.erase(first, last);
    thread_local std::vector<int32_t> fresh;
    fresh.clear();
    for (int32_t k = lo; k <= hi; ++k)
      if (f.classAt[static_cast<size_t>(k)] == cls) fresh.push_back(k);
    places.insert(first, fresh.begin(), fresh.end());
  }
  for (int32_t k = lo; k <= hi; ++k) {
    const int32_t index = f.order[static_cast<size_t>(k)];
    const int32_t cls = f.classAt[static_cast<size_t>(k)];
    if (!cars.InRange(index)) continue;
    if (cls < 0) {
      cars[index].ClassRank = 0;
      continue;
    }
    cars[index].ClassRank = ++base[static_cast<size_t>(cls)];
    redo.push_back(k);
  }
  // Cars that left the order, and named cars outside it, have no class rank.
  for (const int32_t c : f.named)
    if (c < f.cars && f.placeOf[static_cast<size_t>(c)] == 0) cars[c].ClassRank = 0;
  for (const int32_t c : left)
    if (f.placeOf[static_cast<size_t>(c)] == 0) cars[c].ClassRank = 0;
  for (const int32_t cls : touched) {
    const std::vector<int32_t>& places = f.members[static_cast<size_t>(cls)];
    const auto behind = std::upper_bound(places.begin(), places.end(), hi);
    // More or fewer cars of the class ahead: the ranks behind the range move.
    if (delta[static_cast<size_t>(cls)] != 0)
      for (auto it = behind; it != places.end(); ++it)
        cars[f.order[static_cast<size_t>(*it)]].ClassRank += delta[static_cast<size_t>(cls)];
    const int32_t leader = places.empty() ? -1 : f.order[static_cast<size_t>(places.front())];
    if (leader != oldLeader[static_cast<size_t>(cls)] || IsNamed(f, leader) || delta[static_cast<size_t>(cls)] != 0)
      // A new leader, or one that moved on, or new ranks: the class's gaps are made again.
      redo.insert(redo.end(), places.begin(), places.end());
    else if (behind != places.end())
      // The first car behind the range may have a new car ahead.
      redo.push_back(*behind);
  }
  // A named car that stayed: its gaps, and those measured from it.
  for (const int32_t place : stay) {
    const int32_t cls = f.classAt[static_cast<size_t>(place)];
    if ((place >= lo && place <= hi) || cls < 0) continue;
    redo.push_back(place);
    const std::vector<int32_t>& places = f.members[static_cast<size_t>(cls)];
    if (places.front() == place) {
      redo.insert(redo.end(), places.begin(), places.end());
      continue;
    }
    const auto behind = std::upper_bound(places.begin(), places.end(), place);
    if (behind != places.end()) redo.push_back(*behind);
  }
  // Cars whose Rank is not their place look for the car ahead along their own span.
  size_t kept = 0;
  for (const int32_t c : f.irregular) {
    if (!f.irregularMark[static_cast<size_t>(c)]) continue;
    f.irregular[kept++] = c;
    const int32_t place = c < f.cars ? f.placeOf[static_cast<size_t>(c)] : 0;
    if (place <= 0) continue;
    const auto i = static_cast<size_t>(c);
    if ((f.aheadTo[i] <= hi && f.aheadFrom[i] >= lo) || IsNamed(f, f.aheadCar[i]) || cars[c].Rank != f.aheadRank[i])
      redo.push_back(place);
  }
  f.irregular.resize(kept);

  std::sort(redo.begin(), redo.end());
  redo.erase(std::unique(redo.begin(), redo.end()), redo.end());
  ClassTextMemos& memos = TextMemos(session, cars.Length());
  for (const int32_t place : redo) {
    const int32_t index = f.order[static_cast<size_t>(place)];
    TCompetitorInfo& car = cars[index];
    ClassRankStep(session, car, index, settings, memos);
    NoteCarAhead(session, f, car, index, place);
  }
  // Cars that left the order no longer look for a car ahead.
  for (const int32_t c : f.irregular)
    if (c < f.cars && f.placeOf[static_cast<size_t>(c)] == 0) f.irregularMark[static_cast<size_t>(c)] = 0;
  ++Tuning().ClassRankingsOfNamedCars;
  StartNaming(f);
  f.valid = true;
  return true;
}

}  // namespace

void UpdateClassRank(Session& session) {
  const ClassRankSettings settings = CurrentClassRankSettings(session);
  try {
    if (RankNamedCars(session, settings)) return;
  } catch (...) {
    Followed(session).valid = false;
    throw;
  }
  RankWholeField(session, settings);
}

void NoteClassRankCar(Session& session, int32_t index) {
  ClassRankField& f = Followed(session);
  if (index < 0) return;
  // Names nobody takes (outside a drain, a record of many cars) end in the whole walk.
  if (!IsNamed(f, index) && f.named.size() >= 64) {
    f.valid = false;
    return;
  }
  NameCar(f, index);
  if (std::find(f.current.begin(), f.current.end(), index) != f.current.end()) return;
  if (f.current.size() >= 16)
    f.valid = false;
  else
    f.current.push_back(index);
}

void NextClassRankPacket(Session& session) { Followed(session).current.clear(); }

void ForgetClassRankField(Session& session) {
  // A session that ranked no class has nothing to forget.
  if (session.Derived.ClassRanks) session.Derived.ClassRanks->field.valid = false;
}

void DeleteCompetitor(Session& session, int32_t Index) {
  if (!session.LiveCompetitors.InRange(Index)) return;
  const bool shared = session.DisplayCompetitors.SharesWith(session.LiveCompetitors);
  session.LiveCompetitors.Delete(Index);
  // The display table follows the live one it was pointing at.
  if (shared) session.DisplayCompetitors = session.LiveCompetitors;
  CompetitorTableChanged(session);
}

namespace {

// The orders that hold table indexes and are not rebuilt with the rank orders: after cars were
// dropped or the table sorted, they follow their cars to the new indexes (a dropped car leaves).
void FollowMovedCars(Session& session, const std::vector<int32_t>& newIndexOf) {
  for (TArrayOfScoreboard* order :
       {&session.OnTrackOrder, &session.PitLaneOrder, &session.TrackAndPitOrder, &session.TrackPositionOrder,
        &session.ValidLapOrder, &session.BestRunOrder, &session.TimeLimitOrder}) {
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

void RebuildRankOrders(Session& session, CompetitorTableOrder tableOrder) {
  if (session.LiveCompetitors.IsEmpty()) return;
  // The table is sorted in place: no car stays where the last ranking saw it.
  ForgetClassRankField(session);
  // Where each car of the table as it was stands now (-1: dropped).
  std::vector<int32_t> newIndexOf(static_cast<size_t>(session.LiveCompetitors.Length()));
  std::iota(newIndexOf.begin(), newIndexOf.end(), 0);
  bool moved = false;

  // 2. Drop incomplete cars.
  for (int32_t i = session.LiveCompetitors.High(); i >= 0; --i)
    if (IsIncomplete(session.LiveCompetitors[i])) {
      DeleteCompetitor(session, i);
      moved = true;
      for (int32_t& at : newIndexOf)
        if (at == i)
          at = -1;
        else if (at > i)
          --at;
    }

  // 3. Sort by car number; equal keys keep their order. The records are moved in place so that a
  // display table sharing the live one sees the new order.
  ArrayOfCompetitors& cars = session.LiveCompetitors;
  const int32_t n = cars.Length();
  std::vector<QString> keys;
  keys.reserve(static_cast<size_t>(n));
  for (const TCompetitorInfo& car : cars) keys.push_back(NumberKey(car.Number));
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&keys](int32_t a, int32_t b) {
    return QString::compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)], Qt::CaseSensitive) < 0;
  });
  if (tableOrder == CompetitorTableOrder::ByNumber && !std::is_sorted(order.begin(), order.end())) {
    std::vector<TCompetitorInfo> sorted;
    sorted.reserve(static_cast<size_t>(n));
    for (int32_t from : order) sorted.push_back(std::move(cars[from]));
    for (int32_t i = 0; i < n; ++i) cars[i] = std::move(sorted[static_cast<size_t>(i)]);
    CompetitorTableChanged(session);
    std::vector<int32_t> sortedAt(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) sortedAt[static_cast<size_t>(order[static_cast<size_t>(k)])] = k;
    for (int32_t& at : newIndexOf)
      if (at >= 0) at = sortedAt[static_cast<size_t>(at)];
    moved = true;
  }
  if (moved) FollowMovedCars(session, newIndexOf);

  // 4. Orders and classes from the stored positions. Best-lap places run up to the number of cars,
  // so the slowest car keeps its entry too.
  for (int32_t k = 0; k < n; ++k) {
    const TCompetitorInfo& car = cars[k];
    if (car.Rank > 0 && car.Rank <= kMaxStoredPosition) PlaceAt(session.RankOrder, car.Rank, k);
    if (EnsureClass(session, car) && session.ClassLeaders[car.ClassNr].ClassName.isEmpty())
      session.ClassLeaders[car.ClassNr].ClassName = car.ClassName;
    if (car.OverallRank >= 1 && car.OverallRank <= n) PlaceAt(session.BestLapOrder, car.OverallRank, k);
  }

  try {
    UpdateClassRank(session);
  } catch (const std::exception&) {
    NoteFeedError(session, QStringLiteral("Error UpdateClassRank"));
  }
}

void SetGapMarkerText(Session& session, TCompetitorInfo& Competitor) {
  if (Competitor.Status != u"Active" || Competitor.Telemetry.LineIndex >= session.TrackData.TimeLines.Length()) {
    Competitor.GapOnTrackText.clear();
    return;
  }
  const int64_t gap = Competitor.GapOnTrack;
  if (gap <= 0) return;
  // The car ahead on the road is never more than a lap away: a longer gap was measured across a
  // hole in the feed and is no gap.
  const int64_t lap = std::max<int64_t>(Competitor.FastTime, Competitor.LapTime);
  if (lap > 0 && gap > lap) {
    Competitor.GapOnTrackText.clear();
    return;
  }
  const int64_t scale = TimeScaleOf(session.LiveSessionInfo);
  const int decimals =
      std::clamp(std::min(session.LiveSessionInfo.TimeDigits, CurrentSettings().LiveSectionDigits), 0, 9);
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
