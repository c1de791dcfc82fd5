#include "views/core/ReplayStateBuilder.h"

#include <cmath>
#include <utility>
#include <vector>

#include "feeds/RmonCrossingSupport.h"
#include "model/FlagStatus.h"
#include "model/RaceClock.h"
#include "model/DisplaySource.h"
#include "model/Session.h"
#include "model/LapSummary.h"
#include "model/Lookups.h"
#include "model/RaceProjection.h"
#include "model/Ranking.h"
#include "model/SectionTimes.h"
#include "model/SortedOrders.h"
#include "model/StandingsRounds.h"
#include "model/TrackLayout.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr double kSlowRebuildMs = 10.0;

QString WallClockText(const ReplayClock& clock) { return FormatDateTime(u"h:nn:ss.zzz", clock.now()); }

// The routines the rebuild runs write the session record, the session bests and the class table as
// well as the display arrays; while the snapshot is built they work on copies, so the live session
// stays exactly as it was (the snapshot keeps its own class table).
class LiveSessionGuard {
 public:
  explicit LiveSessionGuard(Session& shown)
      : shown_(shown),
        session_(shown_.LiveSessionInfo),
        sessionBest_(shown_.SessionBestLap),
        classes_(shown_.ClassLeaders) {
    shown_.SessionBestLap.SectionTimes = shown_.SessionBestLap.SectionTimes.Copy();
    ArrayOfLeaders working = shown_.ClassLeaders.Copy();
    for (TClassLeader& cls : working) cls.BestLap.SectionTimes = cls.BestLap.SectionTimes.Copy();
    shown_.ClassLeaders = working;
  }
  ~LiveSessionGuard() {
    shown_.ReplayState.Classes = shown_.ClassLeaders;
    shown_.ClassLeaders = std::move(classes_);
    shown_.SessionBestLap = std::move(sessionBest_);
    shown_.LiveSessionInfo = std::move(session_);
  }
  LiveSessionGuard(const LiveSessionGuard&) = delete;
  LiveSessionGuard& operator=(const LiveSessionGuard&) = delete;

 private:
  Session& shown_;
  TSessionInfo session_;
  TLapTimes sessionBest_;
  ArrayOfLeaders classes_;
};

// Step: the session record at target, from the flag periods and the lap chart.
void ReplaySessionRecord(Session& shown, int64_t target, int32_t scale) {
  TSessionInfo& session = shown.ReplayState.SessionInfo;
  const double perSecond = 1000.0 * scale;
  session.ElapsedTime = static_cast<double>(target) / perSecond;
  FormRaceTimeText(session);

  const int32_t i = ReplayFlagPeriodIndex(shown.FlagPeriods, target);
  if (i < 0) return;
  const TFlagInfo& period = shown.FlagPeriods[i];
  session.FlagStartTime = period.ElapsedTime / perSecond;
  session.FlagStatus = period.TrackStatus;
  session.GreenTime = period.GreenTime / perSecond;
  session.YellowTime = period.YellowTime / perSecond;
  session.RedTime = period.RedTime / perSecond;
  session.LeadChanges = period.LeadChanges;
  session.AverageSpeed = period.AverageSpeed;

  session.GreenLaps = 0;
  session.YellowLaps = 0;
  int32_t k = 1;
  QChar before;
  for (; k < shown.LapPositionLists.Length(); ++k) {
    const LapPositionList& positions = shown.LapPositionLists[k];
    if (positions.Length() < 2 || !(positions[1].ElapsedTime < target)) break;
    const char16_t flag = LeaderLapFlagOfEntry(shown, positions[1], before);
    if (flag == u'Y')
      ++session.YellowLaps;
    else if (flag == u'G')
      ++session.GreenLaps;
  }
  session.LeaderLap = k + 1;
  if (shown.LiveSessionInfo.TotalLaps > 0 && shown.LiveSessionInfo.TotalLaps > k + 1)
    session.LapsToGo = (shown.LiveSessionInfo.TotalLaps - k) + 1;

  // Time of day: the session's start plus the target, to the whole second, within one day.
  const double startMs = std::fmod(shown.LiveSessionInfo.StartDateTime, 1.0) * static_cast<double>(kMsPerDay);
  const double atMs = std::isfinite(startMs) ? startMs + static_cast<double>(target) / scale : 0.0;
  int64_t second = static_cast<int64_t>(std::floor(atMs / 1000.0 + 0.5)) % 86400;
  if (second < 0) second += 86400;
  session.TimeOfDay = second * 1000 * scale;
  session.TimeOfDayText = SecondsToTimeText(true, 0, static_cast<double>(second));

  session.TimeToGo = session.SessionDuration - session.ElapsedTime;
  session.TimeToGoText = SecondsToTimeText(true, 0, session.TimeToGo);
}

// Step: one car (a copy of its live record) as it stood at target, its laps walked or looked up in
// their summary. Returns false when its last crossing was not found.
bool ReplayCompetitor(Session& shown, TCompetitorInfo& car, const TCompetitorInfo& live, int64_t target,
                      const LapSummary* summary) {
  // The copy shares its lists with the live car, and the best-section refresh below writes into
  // this one: it gets its own before anything is written.
  car.BestSections.SectionTimes = car.BestSections.SectionTimes.Copy();

  car.FastLap = 0;
  car.LastPitLap = 0;
  car.Italics = false;  // no italics in the snapshot
  car.FastTime = 2147483647;
  car.LapsLed = 0;
  const TLapTimesArray& laps = live.LapTimes;
  int32_t k = 1;
  if (summary) {
    const LapWalk walk = summary->WalkUntil(target, live.Laps);
    k = walk.NextLap;
    car.LapsLed = walk.LapsLed;
    car.LastPitLap = walk.LastPitLap;
    car.FastLap = walk.FastLap;
    car.FastTime = walk.FastTime;
  }
  for (; !summary && k <= live.Laps && k < laps.Length() && laps[k].ElapsedTime < target; ++k) {
    const TLapTimes& lap = laps[k];
    if (lap.Rank == 1) ++car.LapsLed;
    if (lap.LapStatus == u"P") car.LastPitLap = k;
    // An untimed lap (time 0) is no fastest lap.
    if (lap.LapTime > 0 && lap.LapTime < car.FastTime) {
      car.FastLap = k;
      car.FastTime = lap.LapTime;
    }
  }
  const int32_t last = std::max(k - 1, 0);
  car.Laps = last;
  car.CurrentLap = last + 1;
  car.LapRank = last > 0 && laps.InRange(last - 1) ? laps[last - 1].Rank : ClampToInt32(car.StartPosition);

  bool found = true;
  if (laps.InRange(last)) {
    const TLapTimes& lap = laps[last];
    car.ElapsedTime = lap.ElapsedTime;
    car.TOD = lap.TOD;
    car.LapTime = lap.LapTime;
    car.PushToPass = lap.PushToPass;
    car.ClassRank = lap.ClassRank;
    if (live.Laps > last) {
      car.Status = QStringLiteral("Active");
      int32_t j = -1;
      if (laps.InRange(last + 1)) {
        const DynArray<TCrossingInfo>& crossings = laps[last + 1].Crossings;
        while (j + 1 < crossings.Length() && crossings[j + 1].ElapsedTime < target) ++j;
        while (j >= 0 && crossings[j].ElapsedTime == 0) --j;
        if (j >= 0 && shown.TrackData.TimeLines.InRange(j)) {
          const TCrossingInfo& crossing = crossings[j];
          const TTimeLine& line = shown.TrackData.TimeLines[j];
          car.Telemetry.LineIndex = j;
          car.Telemetry.TrackLineIndex = GetTimeLineIndex(shown, line.TrackLine, false);
          car.Telemetry.LineName = line.Name;
          car.CrossingElapsedTime = crossing.ElapsedTime;
          car.Telemetry.ElapsedTime = ClampToInt32(crossing.ElapsedTime);
          car.GapOnTrack = ClampToInt32(crossing.GapOnTrack);
          car.Telemetry.CrossingTrackStatus = crossing.TrackStatus;
          if (crossing.CrossingStatus == u"P") car.Status = QStringLiteral("In Pit");
        } else {
          j = -1;
        }
      }
      found = j >= 0;
    }
    car.TrackStatus = lap.TrackStatus;
    car.Driver = lap.Driver;
    car.TireType = lap.TireType;
  }
  return found;
}

// The order the ranking starts from: in a race it stands until the leader has completed a lap, so
// it must hold every car once. The snapshot's last order when it still does, else table order (a
// zeroed order would stand with the first car in every place).
TArrayOfScoreboard SeedReplayOrder(Session& shown, int32_t n) {
  TArrayOfScoreboard order = shown.ReplayState.Orders[0].Copy();
  bool valid = order.Length() == n + 1;
  std::vector<bool> seen(static_cast<size_t>(std::max(n, 0)), false);
  for (int32_t k = 1; valid && k <= n; ++k) {
    const int32_t c = order[k].CompetitorIndex;
    valid = c >= 0 && c < n && !seen[static_cast<size_t>(c)];
    if (valid) seen[static_cast<size_t>(c)] = true;
  }
  if (valid) return order;
  order.SetLength(n + 1);
  for (int32_t k = 0; k <= n; ++k) order[k] = TScoreboard{k > 0 ? k - 1 : 0, 0};
  return order;
}

}  // namespace

QString ReplayRebuild::Note() const {
  if (!took.isEmpty()) return took;
  return missingCrossings.isEmpty() ? QString() : missingCrossings.last();
}

int32_t ReplayFlagPeriodIndex(const ArrayOfFlagInfo& periods, int64_t target) {
  const int32_t count = periods.Length();
  if (count == 0) return -1;
  int32_t i = count - 1;
  while (i > 0 && (periods[i].ElapsedTime == 0 || periods[i].ElapsedTime > target)) --i;
  if (i == 0 && periods[0].ElapsedTime == 0) {
    int32_t firstTimed = 0;
    while (firstTimed < count && periods[firstTimed].ElapsedTime == 0) ++firstTimed;
    i = std::max(firstTimed - 1, 0);
  }
  return i;
}

bool ReplayLapSummaries = true;

ReplayRebuild BuildReplayState(Session& shown, int64_t target, const ReplayClock& clock) {
  const int64_t startMs = clock.steadyMs();
  ReplayRebuild result;
  if (target < 0) {
    shown.ReplayState.Active = false;
    return result;
  }
  const int32_t scale = TimeScaleOf(shown.LiveSessionInfo);

  shown.ReplayState.Active = true;
  shown.ReplayState.SessionInfo = shown.LiveSessionInfo;
  shown.DisplaySessionInfo = shown.ReplayState.SessionInfo;
  ReplaySessionRecord(shown, target, scale);

  {
    LiveSessionGuard guard(shown);
    const int32_t n = shown.LiveCompetitors.Length();
    // Copies of the live records, in an array of the snapshot's own.
    ArrayOfCompetitors cars = shown.LiveCompetitors.Copy();
    shown.ReplayState.Competitors = cars;
    shown.DisplayCompetitors = cars;
    // Each car's laps summed up once, not walked again at every step: the summaries follow what
    // was written since the last rebuild. They are the session's: two sessions shown side by side
    // never forget each other's.
    LapSummaries& summaries = DerivedPart(shown.Derived.ReplaySummaries);
    std::vector<const LapSummary*> summaryOf(static_cast<size_t>(n));
    for (int32_t c = 0; c < n; ++c)
      summaryOf[static_cast<size_t>(c)] = &summaries.Of(shown, shown.LiveCompetitors[c].LapTimes);
    summaries.ForgetUnused();
    std::vector<BestSectionScan> scans;
    for (int32_t c = 0; c < n; ++c) {
      TCompetitorInfo& car = cars[c];
      TCompetitorInfo& live = shown.LiveCompetitors[c];
      const LapSummary* summary = ReplayLapSummaries ? summaryOf[static_cast<size_t>(c)] : nullptr;
      if (!ReplayCompetitor(shown, car, live, target, summary))
        result.missingCrossings << QStringLiteral("No Line Crossing Found for Car #") + car.RegNr +
                                       QStringLiteral(" @ ") + WallClockText(clock);
      UpdateCurrentSection(shown, car);
      UpdateRaceProjection(shown, car);
      if (summary && car.LapTimes.Identity() == live.LapTimes.Identity()) {
        const int32_t last = std::min(car.CurrentLap, car.LapTimes.High());
        scans.resize(static_cast<size_t>(std::max(shown.TrackData.Sections.Length(), 0)));
        for (size_t i = 0; i < scans.size(); ++i) scans[i] = summary->BestSectionUpTo(static_cast<int32_t>(i), last);
        SettleLapSectionTimes(shown, car, scans);
      } else {
        UpdateLapSectionTimes(shown, car, -1);
      }
    }

    TArrayOfScoreboard order = SeedReplayOrder(shown, n);
    shown.ReplayState.Orders[0] = order;
    shown.DisplayCompetitors = shown.ReplayState.Competitors;
    shown.DisplayOrder = order;
    ComputeDisplayRanks(shown);
    BuildValidLapOrder(shown);
    BuildBestLapOrder(shown);
    BuildTrackPositionOrder(shown);
    BuildTimeLimitOrder(shown);
    BuildTrackOrders(shown, false);
    shown.ReplayState.Orders[0] = shown.DisplayOrder;
    const TArrayOfScoreboard* others[] = {&shown.BestLapOrder,       &shown.BestRunOrder,    &shown.ValidLapOrder,
                                          &shown.TrackPositionOrder, &shown.TimeLimitOrder,  &shown.OnTrackOrder,
                                          &shown.PitLaneOrder,       &shown.TrackAndPitOrder};
    for (size_t k = 0; k < std::size(others); ++k) shown.ReplayState.Orders[k + 1] = *others[k];
    // The snapshot's cars read the live lap lists through their writing accessors, which mark
    // laps as written although the rebuild leaves every live lap as it was: those marks are not
    // the feed's, and would have the next rebuild sum the laps up again.
    for (TCompetitorInfo& live : shown.LiveCompetitors)
      live.LapTimes.TakeWritten(TLapTimesArray::WrittenReader::Summary);
  }
  PointDisplayArrays(shown);

  result.active = true;
  result.replayTimeText = SecondsToTimeText(true, 0, static_cast<double>(target) / 1000.0 / scale);
  result.tookMs = static_cast<double>(clock.steadyMs() - startMs);
  if (result.tookMs > kSlowRebuildMs)
    result.took = QStringLiteral("Took ") + FormatFixed(result.tookMs, 0, DecimalSeparator()) +
                  QStringLiteral(" ms at ") + WallClockText(clock);
  return result;
}

void ReturnReplayToLive(Session& shown) { shown.ReplayState.Active = false; }

void PointDisplayArrays(Session& session) { SelectDisplaySource(session); }

std::optional<int64_t> GoToReplayTarget(const QString& answer, const TSessionInfo& live) {
  const double seconds = TimeTextToSeconds(answer);
  if (seconds == 0) {
    // The reader gives 0 for text it cannot read; a real zero has only zeros, separators and units.
    for (QChar c : answer)
      if (!(c == u'0' || c == u':' || c == u'.' || c == u',' || c == u'\'' || c.isSpace() || c == u'-' ||
            QStringLiteral("hHmMsS").contains(c)))
        return std::nullopt;
  }
  const double target = seconds * 1000.0 * TimeScaleOf(live);
  if (!std::isfinite(target) || std::fabs(target) > 9.0e15) return std::nullopt;
  return static_cast<int64_t>(std::trunc(target));
}

QString InvalidReplayTimeText(const QString& answer) { return QStringLiteral("Invalid Time:") + answer; }

QString GoToReplayDefaultText(Session& shown) {
  return SecondsToTimeText(true, shown.LiveSessionInfo.TimeDigits, shown.ReplayState.SessionInfo.ElapsedTime);
}

std::optional<int64_t> SliderReplayTarget(int32_t position, int32_t max, const TSessionInfo& live) {
  if (max <= 0) return std::nullopt;
  const double target =
      static_cast<double>(position) / static_cast<double>(max) * live.ElapsedTime * 1000.0 * TimeScaleOf(live);
  if (!std::isfinite(target) || std::fabs(target) > 9.0e15) return std::nullopt;
  return static_cast<int64_t>(std::trunc(target));
}

std::optional<int32_t> SliderPositionForTarget(int64_t target, int32_t max, const TSessionInfo& live) {
  const double liveTarget = live.ElapsedTime * 1000.0 * TimeScaleOf(live);
  if (!(liveTarget > 0)) return std::nullopt;
  // Past the session the slider stays at its right end, before the start at its left.
  const double position =
      std::clamp(static_cast<double>(target) / liveTarget * max, 0.0, static_cast<double>(std::max(max, 0)));
  if (!std::isfinite(position)) return std::nullopt;
  return static_cast<int32_t>(std::trunc(position));
}

int64_t TimerReplayTarget(int32_t speed, int32_t intervalMs, double replaySeconds, const TSessionInfo& live) {
  const double target =
      (static_cast<double>(speed) * intervalMs + replaySeconds * 1000.0) * static_cast<double>(TimeScaleOf(live));
  if (!std::isfinite(target)) return -1;
  return static_cast<int64_t>(std::trunc(std::clamp(target, -9.0e15, 9.0e15)));
}

std::optional<int32_t> ReplaySpeedFromText(const QString& text) {
  if (text.isEmpty() || text == u"0") return std::nullopt;
  int32_t speed = 0;
  if (!TryTextToInt(text, speed)) return std::nullopt;
  return speed;
}
