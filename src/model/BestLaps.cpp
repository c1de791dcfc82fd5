#include "model/BestLaps.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "model/ModelSettings.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"
#include "model/Stints.h"
#include "model/TeamCar.h"
#include "platform/Numbers.h"

namespace {

constexpr int32_t kNoTowFreeLap = 9999999;

// Whether a gap measured at timing line `name` counts as a gap on a straight.
bool OnStraight(const QString& name) {
  return CurrentSettings().TowTimeLines.isEmpty() || CurrentSettings().TowTimeLines.contains(u',' + name + u',');
}

// Lowers `gap` to `candidate` when it has none yet (0) or the candidate is smaller.
void TakeSmallerGap(int32_t& gap, int64_t candidate) {
  if (gap == 0 || candidate < gap) gap = ClampToInt32(candidate);
}

// The settings and layout facts that every lap of every car is judged by.
struct LapRules {
  int32_t noTime = 0;
  std::vector<bool> straightLines;  // per timing line
  bool lapStartOnStraight = false;
  int32_t lapStartLine = -1;
  TLapTimes blank;  // the best lap without tow of a car that has none
};

LapRules RulesOf(Session& session) {
  const int32_t sectionCount = session.TrackData.Sections.Length();
  const int32_t lineCount = session.TrackData.TimeLines.Length();
  LapRules rules;
  rules.noTime = NoSectionTime(session);
  rules.straightLines.resize(static_cast<size_t>(lineCount));
  for (int32_t m = 0; m < lineCount; ++m)
    rules.straightLines[static_cast<size_t>(m)] = OnStraight(session.TrackData.TimeLines[m].Name);
  rules.lapStartOnStraight = OnStraight(session.TrackData.LapStartLine);
  rules.lapStartLine = session.TrackData.LapStartLineIndex;
  rules.blank.SectionTimes.SetLength(sectionCount);
  for (TSectionTimes& entry : rules.blank.SectionTimes) entry.SectionTime = rules.noTime;
  rules.blank.Crossings.SetLength(lineCount);
  return rules;
}

// No lap judged yet: no best lap without tow.
void ClearTowFreeLap(TCompetitorInfo& car, const LapRules& rules) {
  car.NTFTime = kNoTowFreeLap;
  car.NTFLap = -1;
  car.NTFBestLap = rules.blank;
  car.NTFBestLap.SectionTimes = rules.blank.SectionTimes.Copy();
  car.NTFBestLap.Crossings = rules.blank.Crossings.Copy();
}

// The smallest gaps of lap k, and whether it is the best lap without tow so far. A lap without a
// gap measured counts as one a lap long: no car was near.
void JudgeLapGaps(const Session& session, TCompetitorInfo& car, int32_t k, const LapRules& rules) {
  TLapTimes& lap = car.LapTimes[k];
  lap.MinimumGap = lap.GapOnTrack != 0 ? lap.GapOnTrack : ClampToInt32(lap.LapTime);
  lap.MinGapOnStraights = ClampToInt32(lap.LapTime);
  for (const TSectionTimes& entry : std::as_const(lap.SectionTimes))
    if (entry.GapOnTrack > 0) lap.MinimumGap = std::min(lap.MinimumGap, entry.GapOnTrack);

  for (int32_t m = 0; m < lap.Crossings.Length(); ++m) {
    const int64_t gap = std::as_const(lap.Crossings)[m].GapOnTrack;
    if (gap <= 0) continue;
    TakeSmallerGap(lap.MinimumGap, gap);
    const bool straight = CurrentSettings().TowTimeLines.isEmpty() ||
                          (m < static_cast<int32_t>(rules.straightLines.size()) && rules.straightLines[m]);
    if (straight) TakeSmallerGap(lap.MinGapOnStraights, gap);
  }

  // The start-line crossing that begins the next lap closes this one.
  const TLapTimesArray& laps = car.LapTimes;
  if (rules.lapStartOnStraight && laps.InRange(k + 1)) {
    const DynArray<TCrossingInfo>& next = laps[k + 1].Crossings;
    if (next.InRange(rules.lapStartLine) && next[rules.lapStartLine].GapOnTrack > 0)
      TakeSmallerGap(lap.MinGapOnStraights, next[rules.lapStartLine].GapOnTrack);
  }

  // Best lap without tow; a later lap of equal time wins.
  if (lap.LapTime > 0 && lap.LapStatus != u"INVALIDATED" && lap.LapStatus != u"TOWLAP" &&
      lap.MinGapOnStraights > CurrentSettings().TowThreshold && lap.LapTime <= car.NTFTime &&
      car.LapTime > session.TrackData.MinLapTime && car.LapTime >= car.FastTime) {
    car.NTFTime = static_cast<int32_t>(lap.LapTime);
    car.NTFLap = k;
    car.NTFBestLap = lap;
    car.NTFBestLap.Lap = k;
  }
}

// Lap k's section times offered as the car's best sections.
void JudgeLapSections(const Session& session, TCompetitorInfo& car, int32_t k) {
  const TLapTimes& lap = std::as_const(car.LapTimes)[k];
  DynArray<TSectionTimes>& best = car.BestSections.SectionTimes;
  for (int32_t l = 0; l < lap.SectionTimes.Length(); ++l) {
    const TSectionTimes& entry = lap.SectionTimes[l];
    if (CurrentSettings().MainOptions.TowFilter && entry.GapOnTrack <= CurrentSettings().TowThreshold) continue;
    if (CurrentSettings().IgnoreInLapSectionTimes && lap.LapStatus != u"T") continue;
    if (entry.SectionTime <= 0 || !best.InRange(l) || entry.SectionTime >= best[l].SectionTime) continue;
    if (!session.MinimumSectionTimes.InRange(l)) continue;
    const int32_t minimum = session.MinimumSectionTimes[l].SectionTime;
    if (minimum > 0 && minimum > entry.SectionTime) continue;
    best[l] = entry;
  }
}

// After the walk: no lap without tow is claimed as one, and with the tow filter the car has no best
// lap either.
void CloseJudgement(TCompetitorInfo& car) {
  if (car.NTFLap >= 0) return;
  car.NTFTime = 0;
  car.NTFLap = 0;
  if (CurrentSettings().MainOptions.TowFilter) {
    car.BestLap.Lap = 0;
    car.FastTime = 0;
  }
}

// The last judged lap of a car: only laps with records, and none past its count.
int32_t LastJudgedLap(const TCompetitorInfo& car) { return std::min(car.Laps, car.LapTimes.High()); }

}  // namespace

void RecalculateBestLaps(Session& session) {
  // Laps were marked: the stints sum them again.
  LapRecordsEdited();
  const LapRules rules = RulesOf(session);

  // The session bests start again from "no time".
  session.SessionBestLap.SectionTimes = rules.blank.SectionTimes.Copy();

  ArrayOfCompetitors& cars = session.DisplayCompetitors;
  for (TCompetitorInfo& car : cars) {
    // Start from no bests: they are judged again from the laps.
    ClearTowFreeLap(car, rules);
    car.NTR = 0;
    for (TSectionTimes& entry : car.BestSections.SectionTimes) entry.SectionTime = rules.noTime;

    // Only laps with records: a list sized by a lap claimed far ahead stays as sparse as it came.
    const int32_t lastLap = LastJudgedLap(car);
    car.LapTimes.ForEachStored([&](int32_t k, TLapTimes&) {
      if (k < 1 || k > lastLap) return;
      JudgeLapGaps(session, car, k, rules);
      JudgeLapSections(session, car, k);
    });
    CloseJudgement(car);
    if (car.BestLap.Lap > 0 && car.LapTimes.InRange(car.BestLap.Lap))
      car.BestLap = std::as_const(car.LapTimes)[car.BestLap.Lap];

    // The optimal lap, and the car's bests offered to the session.
    const DynArray<TSectionTimes>& best = car.BestSections.SectionTimes;
    car.BestSections.LapTime = OptimalLapTime(session, best);
    for (int32_t l = 0; l < best.Length() && l < session.SessionBestLap.SectionTimes.Length(); ++l) {
      if (best[l].SectionTime <= 0 || best[l].SectionTime >= session.SessionBestLap.SectionTimes[l].SectionTime)
        continue;
      session.SessionBestLap.SectionTimes[l] = best[l];
      session.SessionBestLap.SectionTimes[l].Section = car.RegNr;
    }

    if (car.FastLap > 0 && car.LapTimes.InRange(car.FastLap)) car.BestLap = std::as_const(car.LapTimes)[car.FastLap];

    // The team's own car follows its judged record.
    TeamCarRecordWritten(session, -1, car);
  }

  session.SessionBestLap.LapTime = OptimalLapTime(session, session.SessionBestLap.SectionTimes);

  BuildValidLapOrder(session);
}

// How far each car's laps were judged, by car index: a session's own (Session::Derived).
struct LapJudgementState {
  struct Car {
    const void* laps = nullptr;
    int32_t nextLap = 0;  // the first lap not judged yet
  };
  std::vector<Car> perCar;
  // The rules of the last judgement and what they were made from: a lap judged live costs no more
  // than its own fields.
  LapRules rules;
  QString towLines, lapStartLine;
  QStringList lineNames;
  int32_t sectionCount = -1, lapStartLineIndex = -1, noTime = 0;
};

void DerivedStateDeleter::operator()(LapJudgementState* state) const { delete state; }

// The rules as RulesOf makes them, made again only when the track or the settings they read changed.
const LapRules& KeptRules(Session& session, LapJudgementState& state) {
  const TTrackData& track = session.TrackData;
  bool same = state.towLines == CurrentSettings().TowTimeLines && state.lapStartLine == track.LapStartLine &&
              state.lapStartLineIndex == track.LapStartLineIndex && state.sectionCount == track.Sections.Length() &&
              state.noTime == NoSectionTime(session) && state.lineNames.size() == track.TimeLines.Length();
  for (int32_t m = 0; same && m < track.TimeLines.Length(); ++m) same = state.lineNames[m] == track.TimeLines[m].Name;
  if (same) return state.rules;
  state.rules = RulesOf(session);
  state.towLines = CurrentSettings().TowTimeLines;
  state.lapStartLine = track.LapStartLine;
  state.lapStartLineIndex = track.LapStartLineIndex;
  state.sectionCount = track.Sections.Length();
  state.noTime = NoSectionTime(session);
  state.lineNames.clear();
  for (const TTimeLine& line : track.TimeLines) state.lineNames.append(line.Name);
  return state.rules;
}

void JudgeNewLaps(Session& session, TCompetitorInfo& car, int32_t index) {
  LapJudgementState& state = DerivedPart(session.Derived.LapJudgements);
  const LapRules& rules = KeptRules(session, state);
  LapJudgementState::Car scratch;
  std::vector<LapJudgementState::Car>& perCar = state.perCar;
  if (index >= 0 && perCar.size() <= size_t(index)) perCar.resize(size_t(index) + 1);
  LapJudgementState::Car& judged = index >= 0 ? perCar[size_t(index)] : scratch;
  const auto [low, high] = car.LapTimes.TakeWritten(TLapTimesArray::WrittenReader::Judgement);
  const int32_t lastLap = LastJudgedLap(car);

  // The last lap judged is judged again: the next lap's start closes it. A lap written before it
  // is judged again from there; when that moves the best lap without tow, or the laps are another
  // list or fewer, every lap is.
  int32_t first = std::max(1, judged.nextLap - 1);
  if (low <= high) first = std::max(1, std::min(first, low));
  bool afresh = judged.laps != car.LapTimes.Identity() || judged.nextLap == 0 || judged.nextLap > lastLap + 1 ||
                (car.NTFLap > 0 && car.NTFLap >= first);
  if (afresh) {
    ClearTowFreeLap(car, rules);
    first = 1;
  } else if (car.NTFLap == 0) {
    car.NTFTime = kNoTowFreeLap;
    car.NTFLap = -1;
  }
  for (int32_t k = first; k <= lastLap; ++k)
    if (car.LapTimes.IsStored(k)) JudgeLapGaps(session, car, k, rules);
  CloseJudgement(car);

  // The gaps just written are this judgement's own.
  car.LapTimes.TakeWritten(TLapTimesArray::WrittenReader::Judgement);
  judged.laps = car.LapTimes.Identity();
  judged.nextLap = lastLap + 1;
}

const TLapTimes& FastLapRecord(const TCompetitorInfo& car) {
  return car.FastLap > 0 && car.LapTimes.InRange(car.FastLap) ? car.LapTimes[car.FastLap] : car.BestLap;
}
