#include "model/FuelWindows.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/DerivedOrders.h"
#include "model/ModelSettings.h"
#include "model/ModelTuning.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"

namespace {

// More stops than this come only from nonsense race lengths; refuse them instead of allocating.
constexpr double kMaxFuelStops = 100000;

// Laps of the race for this car: its own projection, the scheduled laps, or the leader's projection.
double RaceLengthLaps(Session& session, const TCompetitorInfo& competitor) {
  if (CurrentSettings().MainOptions.UseIndividualMaxLaps)
    return static_cast<double>(competitor.LapsToGo) + competitor.Laps;
  if (session.LiveSessionInfo.TotalLaps > 0) return session.LiveSessionInfo.TotalLaps;
  return static_cast<double>(session.LiveSessionInfo.LeaderLap) + session.LiveSessionInfo.EstimatedLapsToGo - 1;
}

}  // namespace

void CalculateFuelWindows(Session& session, TCompetitorInfo& competitor) {
  const double trackLength = session.LiveSessionInfo.TrackLength;
  // Written so that NaN counts as missing too.
  if (!(trackLength > 0) || !(competitor.FuelCapacity > 0) || !(competitor.FuelEconomyG > 0)) return;

  const double raceLaps = RaceLengthLaps(session, competitor);
  const double lapsPerTank = competitor.FuelCapacity * competitor.FuelEconomyG / trackLength;
  const double stops = std::trunc((raceLaps + session.LiveSessionInfo.PaceLaps) / lapsPerTank);

  // No window when the race fits one tank, has no length left, or when a tank does not even last
  // one lap (stops would then pile up on the last lap, one per lap of the race).
  if (!(stops >= 1 && lapsPerTank >= 1)) {
    competitor.FuelWindowLaps.Clear();
    return;
  }
  if (stops > kMaxFuelStops) throw ERangeError(QStringLiteral("Range check error"));
  const int32_t count = static_cast<int32_t>(stops);
  const int64_t stepLaps = Trunc(lapsPerTank);
  // The last stop a full tank before the end, each earlier one a full tank before the next. The
  // field's windows are worked out again at every leader lap and mostly come out as they were:
  // then the car keeps its list.
  const int64_t last = static_cast<int64_t>(raceLaps) - stepLaps;
  const DynArray<int32_t>& old = competitor.FuelWindowLaps;
  bool same = old.Length() == count;
  for (int32_t k = count - 1; same && k >= 0; --k)
    same = old[k] == CheckedInt32(last - static_cast<int64_t>(count - 1 - k) * stepLaps);
  if (same) return;
  DynArray<int32_t> windows;
  windows.SetLength(count);
  int64_t lap = last;
  for (int32_t k = count - 1; k >= 0; --k) {
    windows[k] = CheckedInt32(lap);
    lap -= stepLaps;
  }
  competitor.FuelWindowLaps = windows;
}

namespace {

// What a car's windows were last worked out from. The windows are a function of these figures
// alone: with the same figures and the list written then still in place, they come out the same.
struct FuelInputs {
  double trackLength = 0;
  double capacity = 0;
  double economy = 0;
  double raceLaps = 0;
  int32_t paceLaps = 0;
  bool operator==(const FuelInputs&) const = default;
};

struct FuelMemo {
  FuelInputs inputs;
  DynArray<int32_t> windows;
  bool known = false;
};

// What every car's windows are worked out from besides its own figures.
struct SessionFuelInputs {
  double trackLength = 0;
  int32_t paceLaps = 0, totalLaps = 0, leaderLap = 0, estimatedLapsToGo = 0;
  bool operator==(const SessionFuelInputs&) const = default;
};

SessionFuelInputs CurrentSessionFuelInputs(Session& s) {
  const TSessionInfo& session = s.LiveSessionInfo;
  return SessionFuelInputs{session.TrackLength, session.PaceLaps, session.TotalLaps, session.LeaderLap,
                           session.EstimatedLapsToGo};
}

// What the last pass over the field saw, so that inside a drain the next one looks only at the cars
// named since: a car's own figures change only with a record that names it, or with one that may
// change any car (which forgets this).
struct FollowedFuelField {
  bool valid = false;
  const TCompetitorInfo* records = nullptr;
  int32_t cars = -1;
  SessionFuelInputs inputs;
  std::vector<int32_t> named;
  std::vector<uint8_t> marked;  // by car index: in `named`

  void ClearNamed() {
    for (const int32_t c : named) marked[static_cast<size_t>(c)] = 0;
    named.clear();
  }
};

}  // namespace

// The fuel windows' part of a session's derived state.
struct FuelWindowState {
  FollowedFuelField field;
  std::vector<FuelMemo> memos;  // by car index
};

void DerivedStateDeleter::operator()(FuelWindowState* state) const { delete state; }

namespace {

// Works out car `i`'s windows unless its figures and list are those of its last working out.
void CheckCar(Session& session, std::vector<FuelMemo>& memos, int32_t i) {
  TCompetitorInfo& car = session.LiveCompetitors[i];
  FuelMemo& memo = memos[size_t(i)];
  const FuelInputs inputs{session.LiveSessionInfo.TrackLength, car.FuelCapacity, car.FuelEconomyG,
                          RaceLengthLaps(session, car), session.LiveSessionInfo.PaceLaps};
  const bool sameList =
      memo.windows.SharesWith(car.FuelWindowLaps) || (memo.windows.IsEmpty() && car.FuelWindowLaps.IsEmpty());
  if (memo.known && sameList && memo.inputs == inputs) return;
  memo.known = false;
  CalculateFuelWindows(session, car);
  memo = FuelMemo{inputs, car.FuelWindowLaps, true};
}

}  // namespace

void CalculateAllFuelWindows(Session& session) {
  FuelWindowState& state = DerivedPart(session.Derived.FuelWindows);
  std::vector<FuelMemo>& memos = state.memos;
  const int32_t n = session.LiveCompetitors.Length();
  if (memos.size() < size_t(n)) memos.resize(size_t(n));
  FollowedFuelField& f = state.field;
  const SessionFuelInputs inputs = CurrentSessionFuelInputs(session);
  // With each car's own race length every lap of every car may move every window.
  const bool namedOnly = f.valid && Tuning().IncrementalFuelWindows &&
                         !CurrentSettings().MainOptions.UseIndividualMaxLaps && InsideDerivedOrdersDeferral(session) &&
                         f.records == session.LiveCompetitors.begin() && f.cars == n && f.inputs == inputs;
  f.valid = false;  // until this pass is done
  if (namedOnly) {
    // In table order, as the whole pass goes: a car that fails stops the pass at the same car.
    std::sort(f.named.begin(), f.named.end());
    for (const int32_t c : f.named)
      if (c < n) CheckCar(session, memos, c);
  } else {
    for (int32_t i = 0; i < n; ++i) CheckCar(session, memos, i);
  }
  f.ClearNamed();
  f.valid = InsideDerivedOrdersDeferral(session);
  f.records = session.LiveCompetitors.begin();
  f.cars = n;
  f.inputs = inputs;
}

void NoteFuelWindowCar(Session& session, int32_t index) {
  FollowedFuelField& f = DerivedPart(session.Derived.FuelWindows).field;
  if (index < 0) return;
  if (f.marked.size() <= static_cast<size_t>(index)) f.marked.resize(static_cast<size_t>(index) + 1, 0);
  if (f.marked[static_cast<size_t>(index)]) return;
  // A list this long costs what the whole field does.
  if (f.named.size() >= 64) {
    f.valid = false;
    return;
  }
  f.marked[static_cast<size_t>(index)] = 1;
  f.named.push_back(index);
}

void ForgetFuelWindowField(Session& session) {
  // A session that worked out no fuel window has nothing to forget.
  if (session.Derived.FuelWindows) session.Derived.FuelWindows->field.valid = false;
}
