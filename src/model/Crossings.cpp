#include "model/Crossings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "model/AverageLaps.h"
#include "model/FeedErrors.h"
#include "model/FlagStatus.h"
#include "model/ModelSettings.h"
#include "model/PitStints.h"
#include "model/SectionLogRow.h"
#include "model/SectionTimes.h"
#include "model/Stints.h"
#include "platform/Errors.h"
#include "platform/SessionDb.h"
#include "platform/Sqlite.h"
#include "utils/SameText.h"
#include "model/ChangeAnnouncements.h"
#include "model/SafetyCar.h"
#include "model/SessionChanges.h"

namespace {

constexpr int32_t kDayMs = 86400000;

const QString kLapSection = QStringLiteral("LAP");

double Scale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }

bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

bool BeginsWithAny(const QString& text, QLatin1String letters) {
  if (text.isEmpty()) return false;
  const QChar first = text.front();
  for (const char letter : letters)
    if (first == QLatin1Char(letter)) return true;
  return false;
}

// End minus start of one section; a section that ran over midnight wraps by a day. An end before
// its start otherwise (a late or out-of-order crossing) is no section time: 0, never a day long.
int32_t SectionSpan(Session& session, int32_t endTod, int32_t startTod) {
  const int64_t day = int64_t(kDayMs) * int64_t(Scale(session));
  int64_t span = int64_t(endTod) - startTod;
  if (span < 0) span = span + day < day / 2 ? span + day : 0;
  return FitsInt32(span) && span >= 0 ? int32_t(span) : 0;
}

QString TrackLineOf(const QString& line) {
  const qsizetype p = line.indexOf(QLatin1Char('P'));
  if (p < 0) return line;
  QString replaced = line;
  replaced[p] = QLatin1Char('T');
  return replaced;
}

// The crossing's line and its track-side name, worked out once per crossing.
struct CrossingLine {
  QString name;
  QString trackName;
  bool On(const QString& line) const { return !line.isEmpty() && (SameText(line, name) || SameText(line, trackName)); }
};

// The lap in progress; a lap count at the top of the range stays there instead of wrapping.
int32_t LapInProgress(const TCompetitorInfo& car) {
  return car.Laps < std::numeric_limits<int32_t>::max() ? car.Laps + 1 : car.Laps;
}

// Stint writes that fail in the database must not stop the crossing: the model is already updated.
template <class Call>
void GuardedStintCall(const TCompetitorInfo& car, Call&& call) {
  try {
    call();
  } catch (const EDatabaseError& e) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("Stint row of car ") + car.RegNr + QStringLiteral(": ") +
                                             e.Message());
  }
}

class CrossingProcessor {
 public:
  CrossingProcessor(Session& session, TCompetitorInfo& car, const TCrossingInfo& crossing)
      : session_(session), car_(car), crossing_(crossing), line_{crossing.TimeLine, TrackLineOf(crossing.TimeLine)} {}

  void Run();

 private:
  TSectionTimes& Entry(int32_t lap, int32_t i) { return car_.LapTimes[lap].SectionTimes[i]; }
  // A pit entry no later than the newest entry the car's stops hold: the car has been past it, and
  // whatever it made of it then stands.
  bool PitEntryAlreadyPast() const {
    if (crossing_.DateTime <= 0) return false;
    for (const TSectionTimes& stop : car_.PitStopTimes)
      if (stop.StartDateTime >= crossing_.DateTime) return true;
    return false;
  }
  void PrepareLists();
  void StartSection(int32_t i);
  void EndSection(int32_t i);
  int32_t PitEntryLap() const;
  void PitIn(int32_t i, int32_t lap);
  void LateEntryExit(int32_t i, int32_t lap);
  void PitOut(int32_t i, int32_t startLap, const TCrossingInfo& exit);
  void PersonalBest(int32_t i, int32_t startLap);
  void RecentAverages(int32_t i);
  // A failed row is logged, and named in the feed's error text when feedError: at once, or when the
  // session file's writer reports it (the next drain, a flush, the close).
  void WriteSectionLog(const QString& section, const TSectionTimes& entry, int64_t elapsed, int64_t tod, int32_t lap,
                       const QString& trackStatus, int32_t gapOnTrack, const QString& priorCar, bool feedError);
  void Stints();

  Session& session_;
  TCompetitorInfo& car_;
  const TCrossingInfo& crossing_;
  CrossingLine line_;
  bool clockRuns_ = session_.LiveSessionInfo.ElapsedTime > 0;
  int32_t lapIndex_ = 0;
  bool lateEntry_ = false;  // a pit entry sent after the car's later crossings, made a stop of its own lap
};

void CrossingProcessor::Run() {
  if (!FitsInt32(crossing_.TOD) || !FitsInt32(crossing_.ElapsedTime) || !FitsInt32(crossing_.GapOnTrack))
    throw ERangeError(QStringLiteral("Crossing time out of range for car ") + car_.RegNr);
  lapIndex_ = clockRuns_ ? car_.CurrentLap : car_.Laps;
  if (lapIndex_ < 0 || lapIndex_ > kMaxCrossingLap)
    throw ERangeError(QStringLiteral("Crossing lap out of range for car ") + car_.RegNr);

  PrepareLists();
  const int32_t sections = session_.TrackData.Sections.Length();
  for (int32_t i = 0; i < sections; ++i) {
    const TSectionData& section = session_.TrackData.Sections[i];
    if (line_.On(section.StartLine))
      StartSection(i);
    else if (line_.On(section.EndLine))
      EndSection(i);
  }
  if (!IsSafetyCar(car_)) GuardedStintCall(car_, [this] { Stints(); });
}

void CrossingProcessor::PrepareLists() {
  const int32_t sections = session_.TrackData.Sections.Length();
  const int32_t lines = session_.TrackData.TimeLines.Length();
  if (car_.BestSections.SectionTimes.Length() < sections) car_.BestSections.SectionTimes.SetLength(sections);
  if (session_.SessionBestLap.SectionTimes.Length() < sections)
    session_.SessionBestLap.SectionTimes.SetLength(sections);
  if (!car_.LapTimes.InRange(lapIndex_)) car_.LapTimes.SetLength(lapIndex_ + 1);
  TLapTimes& lap = car_.LapTimes[lapIndex_];
  if (lap.SectionTimes.Length() < sections) lap.SectionTimes.SetLength(sections);
  if (lap.Crossings.Length() < lines) lap.Crossings.SetLength(lines);
}

void CrossingProcessor::StartSection(int32_t i) {
  const TSectionData& section = session_.TrackData.Sections[i];
  if (section.Name == kLapSection) return;
  // A pit entry the car's stops have already passed (the race sent again) is no new stop, and the
  // lap the car is on now must stay free for its own entry.
  if (section.Name == CurrentSettings().PitLaneSection && PitEntryAlreadyPast()) return;
  // An entry before the car left the lane (it crossed the entry line again, a later lap begun in
  // the lane) is part of the visit it is in: no stop of its own.
  if (section.Name == CurrentSettings().PitLaneSection && InPitLane(car_, lapIndex_) &&
      car_.PitStopTimes.Last().Lap < lapIndex_)
    return;
  // A car first seen at its pit entry is on its first lap: the stop is that lap's.
  const int32_t lap =
      section.Name == CurrentSettings().PitLaneSection ? std::max(PitEntryLap(), clockRuns_ ? 1 : 0) : lapIndex_;
  if (!car_.LapTimes.InRange(lap)) car_.LapTimes.SetLength(lap + 1);
  if (lap != lapIndex_ && car_.LapTimes[lap].SectionTimes.Length() <= i)
    car_.LapTimes[lap].SectionTimes.SetLength(session_.TrackData.Sections.Length());
  {
    TSectionTimes& s = Entry(lap, i);
    if (s.StartTOD > 0) return;  // the first start crossing of a lap record holds
    s.Lap = lap;
    s.Section = section.Name;
    s.StartTOD = int32_t(crossing_.TOD);
    if (s.TOD == 0) s.TOD = crossing_.TOD;
    // A pit-lane passage keeps a red or chequered flag it began under (the field sent in): its row
    // tells a restored session that the passage was no stop.
    if (section.Name == CurrentSettings().PitLaneSection && IsUncountedPitStatus(crossing_.TrackStatus))
      s.TrackStatus = crossing_.TrackStatus;
  }
  // A pit entry after the chequered flag is an entry of its own (the pit lane monitor times it from
  // there), counted as no stop.
  if (section.Name == CurrentSettings().PitLaneSection && clockRuns_ &&
      BeginsWithAny(crossing_.TrackStatus, QLatin1String("GRYK")))
    PitIn(i, lap);

  TSectionTimes& s = Entry(lap, i);
  if (s.EndTOD != 0 && s.EndTOD > crossing_.TOD) {
    // The end crossing came first (0 is an end not seen): the section is complete now.
    s.SectionTime = SectionSpan(session_, s.EndTOD, s.StartTOD);
    const int64_t elapsed = s.EndTOD - int64_t(session_.LiveSessionInfo.StartTime);
    WriteSectionLog(section.Name, s, elapsed < 0 ? elapsed + int64_t(kDayMs) * int64_t(Scale(session_)) : elapsed,
                    s.EndTOD, lap, session_.LiveSessionInfo.FlagStatus, car_.GapOnTrack, car_.PriorCar, false);
    PersonalBest(i, lap);
    UpdateBestSectionTimes(session_, car_, i);
  }
}

// The lap a pit entry belongs to: the lap the car is on, or, for an entry the feed sent after the
// car had already crossed the lap line (its lap ended in the pit lane), the earlier lap the feed
// placed it in: the stop is that lap's, as the lap's pit status says.
int32_t CrossingProcessor::PitEntryLap() const {
  if (!clockRuns_ || crossing_.Lap < 1 || crossing_.Lap >= lapIndex_ || crossing_.ElapsedTime <= 0) return lapIndex_;
  const TLapTimesArray& laps = car_.LapTimes;
  const int32_t lap = crossing_.Lap;
  // Only an entry before the end of that lap, which the lap records hold, is placed back.
  if (!laps.InRange(lap) || laps[lap].ElapsedTime <= crossing_.ElapsedTime) return lapIndex_;
  return lap;
}

void CrossingProcessor::PitIn(int32_t i, int32_t lap) {
  // The safety car waits in the lane: its visits are no stops, whichever feed tells of them.
  if (IsSafetyCar(car_)) return;
  DynArray<TSectionTimes>& stops = car_.PitStopTimes;
  const int32_t index = PitStopOfLap(car_, lap);
  TSectionTimes& stop = stops[index];
  stop.Lap = lap;
  stop.Section = session_.TrackData.Sections[i].Name;
  stop.StartTOD = int32_t(crossing_.TOD);
  stop.StartDateTime = crossing_.DateTime;
  stop.TrackStatus = crossing_.TrackStatus;
  stop.GapOnTrack = int32_t(crossing_.GapOnTrack);
  stop.PriorCar = crossing_.PriorCar;
  car_.PitStops = CountPitStops(stops);
  // Only the newest stop ends the driver's stint; a repeated pit-in of an older lap does not, nor
  // one after the chequered flag, whose stints the flag has ended.
  if (index == stops.High() && !IsSafetyCar(car_) && !crossing_.TrackStatus.startsWith(u'K')) {
    if (lap != lapIndex_) {
      LateEntryExit(i, lap);
      return;
    }
    GuardedStintCall(car_, [this] {
      StintAtDriverSeen(session_, car_);
      StintAtPitEntry(session_, car_, int32_t(crossing_.ElapsedTime), car_.CurrentLap, crossing_.TrackStatus);
    });
  }
}

// A late pit entry ends the stint running then, in its own lap. When the car has already left the
// pit lane after it (the exit came first and found no stop to end), the stop ends at that exit and
// the next stint starts there, so that every stop ends a stint and starts the next.
void CrossingProcessor::LateEntryExit(int32_t i, int32_t lap) {
  lateEntry_ = true;
  const TSectionData& section = session_.TrackData.Sections[i];
  const TCrossingInfo* exit = nullptr;
  int32_t exitLap = 0;
  const TLapTimesArray& laps = car_.LapTimes;
  for (int32_t k = lap; k <= lapIndex_ && k < laps.Length(); ++k) {
    for (const TCrossingInfo& c : laps[k].Crossings) {
      if (c.DateTime > crossing_.DateTime && c.ElapsedTime > crossing_.ElapsedTime &&
          IsCrossingOnLine(c.TimeLine, section.EndLine) && (exit == nullptr || c.DateTime < exit->DateTime)) {
        exit = &c;
        exitLap = k;
      }
    }
  }
  const int32_t entry = int32_t(crossing_.ElapsedTime);
  if (exit != nullptr) {
    const TCrossingInfo out = *exit;
    TSectionTimes& e = Entry(lap, i);
    e.EndTOD = int32_t(out.TOD);
    e.ElapsedTime = int32_t(out.ElapsedTime);
    e.Status = out.CrossingStatus;
    e.SectionTime = SectionSpan(session_, e.EndTOD, e.StartTOD);
    if (e.TrackStatus.isEmpty()) e.TrackStatus = out.TrackStatus;
    PitOut(i, lap, out);
    GuardedStintCall(car_, [&] {
      StintAtLateEntry(session_, car_, entry, lap, crossing_.TrackStatus, int32_t(out.ElapsedTime), exitLap);
    });
    return;
  }
  GuardedStintCall(car_, [&] { StintAtLateEntry(session_, car_, entry, lap, crossing_.TrackStatus); });
}

void CrossingProcessor::EndSection(int32_t i) {
  const TSectionData& section = session_.TrackData.Sections[i];
  if (section.Name == kLapSection) return;
  // The section ends in the latest lap record where it started.
  // Read as const: looking at older laps must not make their storage nor count as writing them.
  const TLapTimesArray& laps = car_.LapTimes;
  int32_t startLap = lapIndex_;
  while (startLap > 0 && startLap < laps.Length() &&
         (!laps[startLap].SectionTimes.InRange(i) || laps[startLap].SectionTimes[i].StartTOD == 0))
    --startLap;
  if (car_.LapTimes.Length() < startLap + 1) car_.LapTimes.SetLength(startLap + 1);
  // A section ended already (mostly one whose start the car did not cross since, far back) is read,
  // not written: a write marks its lap for every follower of the laps to take again.
  if (const DynArray<TSectionTimes>& held = laps[startLap].SectionTimes; held.InRange(i) && held[i].EndTOD != 0) {
    if (held[i].ElapsedTime == 0 && crossing_.ElapsedTime > 0)
      Entry(startLap, i).ElapsedTime = int32_t(crossing_.ElapsedTime);
    return;
  }
  DynArray<TSectionTimes>& entries = car_.LapTimes[startLap].SectionTimes;
  if (entries.Length() < i + 1) entries.SetLength(i + 1);

  {
    TSectionTimes& e = Entry(startLap, i);
    e.Section = section.Name;
    e.Lap = startLap;
    e.EndTOD = int32_t(crossing_.TOD);
    if (crossing_.ElapsedTime > 0) e.ElapsedTime = int32_t(crossing_.ElapsedTime);
    if (e.TOD == 0) e.TOD = crossing_.TOD;
    e.GapOnTrack = int32_t(crossing_.GapOnTrack);
    if (!(section.Name == CurrentSettings().PitLaneSection && IsUncountedPitStatus(e.TrackStatus)))
      e.TrackStatus = crossing_.TrackStatus;
    e.Status = crossing_.CrossingStatus;
    if (e.StartTOD <= 0) {
      // No start seen: a time of day is no section time, on the first laps as on any other.
      e.SectionTime = 0;
      RecentAverages(i);
      return;
    }
    e.SectionTime = SectionSpan(session_, e.EndTOD, e.StartTOD);
  }

  if (section.Name == CurrentSettings().PitLaneSection && clockRuns_ &&
      BeginsWithAny(session_.LiveSessionInfo.FlagStatus, QLatin1String("GRYK")))
    PitOut(i, startLap, crossing_);
  UpdateSectionAverages(session_, car_, i);
  const int64_t elapsed = crossing_.TOD - int64_t(session_.LiveSessionInfo.StartTime);
  WriteSectionLog(section.Name, Entry(startLap, i),
                  elapsed < 0 ? elapsed + int64_t(kDayMs) * int64_t(Scale(session_)) : elapsed, crossing_.TOD, startLap,
                  Entry(startLap, i).TrackStatus, int32_t(crossing_.GapOnTrack), crossing_.PriorCar, true);
  PersonalBest(i, startLap);
  UpdateBestSectionTimes(session_, car_, i);
  RecentAverages(i);
}

void CrossingProcessor::PitOut(int32_t i, int32_t startLap, const TCrossingInfo& exit) {
  DynArray<TSectionTimes>& stops = car_.PitStopTimes;
  // A stop is a pit entry: an exit with no entry open before it (a car leaving its garage) is none.
  if (stops.IsEmpty() || (stops.Last().SectionTime > 0 && stops.Last().ElapsedTime < exit.ElapsedTime)) return;
  int32_t index = stops.High();
  while (index >= 0 && stops[index].Lap > startLap) --index;
  if (index < 0) {
    car_.PitStops = CountPitStops(stops);
    return;
  }

  const TSectionTimes& e = Entry(startLap, i);
  TSectionTimes& stop = stops[index];
  stop.Section = session_.TrackData.Sections[i].Name;
  stop.ElapsedTime = int32_t(exit.ElapsedTime);
  stop.TOD = exit.TOD;
  stop.EndTOD = int32_t(exit.TOD);
  stop.EndDateTime = exit.DateTime;
  stop.GapOnTrack = int32_t(exit.GapOnTrack);
  stop.PriorCar = exit.PriorCar;
  if (stop.EndTOD > e.StartTOD) {
    stop.SectionTime = stop.EndTOD - e.StartTOD;
  } else if (stop.EndDateTime > stop.StartDateTime) {
    // Measured on the date-times (a stop over midnight, or across a feed clock set back), to the
    // nearest ms: they hold the times of day closely, not exactly. A stop longer than the session so
    // far, as one without a pit-in date gives, is no pit time.
    const double span = std::round((stop.EndDateTime - stop.StartDateTime) * kDayMs * Scale(session_));
    const double sessionSoFar = session_.LiveSessionInfo.ElapsedTime * 1000.0 * Scale(session_);
    stop.SectionTime = span > sessionSoFar || span > std::numeric_limits<int32_t>::max() ? 0 : int32_t(span);
  }
  if (stop.Lap == 0) stop.Lap = startLap;
  stop.Status = exit.CrossingStatus;
  if (stop.TrackStatus.isEmpty()) stop.TrackStatus = exit.TrackStatus;
  car_.PitStops = CountPitStops(stops);

  // A real stop refuels; a drive-through or a stop under red leaves the fuel count running.
  TLapTimes& lap = car_.LapTimes[startLap];
  if (car_.Laps < car_.LapTimes.Length() && !IsRedFlag(e.TrackStatus) &&
      e.SectionTime > CurrentSettings().MinimumPitStopTime && lap.FuelUsed > 0)
    lap.FuelUsed = 0;
  if (startLap > car_.LastPitLap) car_.LastPitLap = startLap;
}

void CrossingProcessor::PersonalBest(int32_t i, int32_t startLap) {
  // Read, not written: a write marks the lap for the averages to count again.
  const TSectionTimes& e = std::as_const(car_.LapTimes)[startLap].SectionTimes[i];
  if (startLap <= 0 || e.SectionTime <= 0) return;
  if (!BeginsWithAny(e.TrackStatus, QLatin1String("GKWY"))) return;
  if (CurrentSettings().IgnoreInLapSectionTimes &&
      !(car_.LapTimes.InRange(startLap - 1) &&
        std::as_const(car_.LapTimes)[startLap - 1].LapStatus == QLatin1String("T")))
    return;
  TSectionTimes& best = car_.BestSections.SectionTimes[i];
  if (best.SectionTime != 0 && best.SectionTime <= e.SectionTime) return;
  AnnounceCarChange(session_, car_, ModelChange::Splits);
  best.ElapsedTime = e.ElapsedTime;
  best.TOD = e.TOD;
  best.SectionTime = e.SectionTime;
  best.Lap = e.Lap;
  best.Status = e.Status;
  best.TrackStatus = e.TrackStatus;
  best.Section = car_.RegNr;
  car_.BestSections.LapTime = OptimalLapTime(session_, car_.BestSections.SectionTimes);
}

void CrossingProcessor::RecentAverages(int32_t i) {
  const TSectionData& section = session_.TrackData.Sections[i];
  const int32_t firstLap = section.EndLine == session_.TrackData.LapStartLine ? car_.Laps : LapInProgress(car_);
  const TLapTimesArray& laps = car_.LapTimes;
  auto entryAt = [&](int32_t k) -> const TSectionTimes* {
    if (!laps.InRange(k) || !laps[k].SectionTimes.InRange(i)) return nullptr;
    return &laps[k].SectionTimes[i];
  };
  // Laps past the last record hold nothing: the walk starts at the last one there is.
  const int32_t walkFrom = std::min(firstLap, car_.LapTimes.High());

  const TSectionTimes* latest = entryAt(firstLap);
  if (latest != nullptr && latest->TrackStatus == QLatin1String("G")) {
    const DynArray<TSectionTimes>& averages = car_.AverageSections.SectionTimes;
    const int32_t current = averages.InRange(i) ? averages[i].SectionTime : 0;
    int64_t sum = 0;
    int32_t count = 0;
    const AverageLapWalk walk(session_, car_, i, AverageLapKind::RecentGreen);
    for (int32_t k = walk.Previous(walkFrom); k > 0 && count < CurrentSettings().LapsToAverage;
         k = walk.Previous(k - 1)) {
      const TSectionTimes& e = laps[k].SectionTimes[i];
      if (current > 0 && !(e.SectionTime < 1.5 * current)) continue;  // an outlier, not the car's pace
      sum += e.SectionTime;
      ++count;
    }
    if (count == 0) return;
    const int32_t average = int32_t(sum / count);
    if (car_.AverageSections.SectionTimes.Length() < i + 1) car_.AverageSections.SectionTimes.SetLength(i + 1);
    car_.AverageSections.SectionTimes[i].SectionTime = average;
    car_.AverageSections.SectionTimes[i].Lap = LapInProgress(car_);
    car_.AverageSections.Lap = LapInProgress(car_);
    GrowNamedSectionTimes(session_, session_.DefaultLap.SectionTimes, i + 1);
    session_.DefaultLap.SectionTimes[i].SectionTime = average;
    return;
  }

  // Once the yellow reference has a time for the section only the leader moves it.
  const bool yellowKnown =
      session_.YellowLap.SectionTimes.InRange(i) && session_.YellowLap.SectionTimes[i].SectionTime != 0;
  if (yellowKnown && car_.Rank != 1) return;
  int64_t sum = 0;
  int32_t count = 0;
  const AverageLapWalk walk(session_, car_, i, AverageLapKind::RecentYellow);
  for (int32_t k = walk.Previous(walkFrom); k > 0 && count < CurrentSettings().YellowLapsToAverage;
       k = walk.Previous(k - 1)) {
    sum += laps[k].SectionTimes[i].SectionTime;
    ++count;
  }
  if (count == 0) return;
  GrowNamedSectionTimes(session_, session_.YellowLap.SectionTimes, i + 1);
  session_.YellowLap.SectionTimes[i].SectionTime = int32_t(sum / count);
}

void CrossingProcessor::WriteSectionLog(const QString& section, const TSectionTimes& entry, int64_t elapsed,
                                        int64_t tod, int32_t lap, const QString& trackStatus, int32_t gapOnTrack,
                                        const QString& priorCar, bool feedError) {
  if (!CurrentSettings().DatabaseEnabled || SessionDb().SectionLogTable == nullptr) return;
  // Runs on the drain's thread, whenever the failure comes to light.
  auto report = [number = car_.RegNr, feedError](const QString& message) {
    CurrentSettings().DebugLogFile.WriteLine(QStringLiteral("SectionLog row of car ") + number + QStringLiteral(": ") +
                                             message);
    // The report may come after this session is gone (a later drain, the close): it goes to the one followed then.
    if (feedError)
      NoteFeedError(CurrentSession(),
                    QStringLiteral("SectionLog row of car ") + number + QStringLiteral(": ") + message);
  };
  try {
    if (!SessionDb().SectionLogTable->Database().IsOpen()) return;
    SectionLogRow row{session_.LiveSessionInfo.SessionCode,
                      car_.RegNr,
                      car_.Driver,
                      car_.TransponderID,
                      section,
                      elapsed,
                      tod,
                      entry.SectionTime,
                      lap,
                      entry.Status,
                      trackStatus,
                      gapOnTrack,
                      priorCar,
                      car_.LapStatus};
    row.Write(*SessionDb().SectionLogTable, report);
  } catch (const Exception& e) {
    report(e.Message());
  }
}

void CrossingProcessor::Stints() {
  const QString& line = crossing_.TimeLine;
  if (line.isEmpty()) return;
  const bool carRunning = !UnderChequer(car_.TrackStatus) && car_.TrackStatus != QLatin1String("C");
  const int32_t elapsed = int32_t(crossing_.ElapsedTime);
  if (line == session_.TrackData.LapStartLine) {
    StintAtLapLine(session_, car_);
  } else if (line == CurrentSettings().PitInLine) {
    if (!carRunning || lateEntry_) return;
    StintAtPitEntry(session_, car_, elapsed, crossing_.Lap, crossing_.TrackStatus);
  } else if (line == CurrentSettings().PitOutLine) {
    if (!carRunning) return;
    StintAtPitExit(session_, car_, elapsed, crossing_.Lap, crossing_.TrackStatus);
  }
}

}  // namespace

QString CrossingStatusOf(const QString& lineName) {
  if (lineName.startsWith(u'T')) return QStringLiteral("T");
  if (lineName.startsWith(u'P')) return QStringLiteral("P");
  return lineName.left(1);
}

bool IsCrossingOnLine(const QString& crossingLine, const QString& lineName) {
  return CrossingLine{crossingLine, TrackLineOf(crossingLine)}.On(lineName);
}

void ProcessCrossing(Session& session, TCompetitorInfo& Competitor, TCrossingInfo Crossing) {
  CrossingProcessor(session, Competitor, Crossing).Run();
}

bool IsUncountedPitStatus(const QString& trackStatus) {
  return trackStatus.startsWith(u'R') || trackStatus.startsWith(u'K');
}

bool TrackWithoutPitLines(Session& session) {
  const TTrackData& track = session.TrackData;
  if (track.SectionCount >= 3 || session.PitInLineIndex >= 0 || session.PitOutLineIndex >= 0) return false;
  for (const TTimeLine& line : track.TimeLines)
    if (line.Name.startsWith(u'P')) return false;
  return true;
}

bool IsUncountedPitVisit(const TSectionTimes& stop) { return IsUncountedPitStatus(stop.TrackStatus); }

int64_t CountPitStops(const DynArray<TSectionTimes>& stops) {
  int64_t count = 0;
  for (const TSectionTimes& stop : stops)
    if (!IsUncountedPitVisit(stop)) ++count;
  return count;
}
