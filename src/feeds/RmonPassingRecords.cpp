// The passing records of the results feed: $J (a car passing the lap line, with its lap time and
// session time) and $JQ (the qualifying form, stamped with the session clock).

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "feeds/RmonCrossingSupport.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RmonRaceSteps.h"
#include "feeds/RmonStandingRows.h"
#include "feeds/RmonSupport.h"
#include "model/DerivedOrders.h"
#include "model/LapSpeed.h"
#include "model/Crossings.h"
#include "model/FeedErrors.h"
#include "model/FlagStatus.h"
#include "model/ModelSettings.h"
#include "model/LapDetails.h"
#include "model/Lookups.h"
#include "model/PitLaps.h"
#include "model/Registry.h"
#include "model/SafetyCar.h"
#include "model/PitStints.h"
#include "platform/DateTime.h"
#include "platform/DayCount.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/SessionDb.h"
#include "platform/SqliteTable.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"
#include "model/SessionChanges.h"

namespace {

const QString kActive = QStringLiteral("Active");
const QString kInPit = QStringLiteral("In Pit");
const QString kLapP = QStringLiteral("P");
const QString kLapT = QStringLiteral("T");
const QString kCheckered = QStringLiteral("K");

int32_t Scale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }

bool BeginsWith(const QString& text, char16_t a, char16_t b = 0, char16_t c = 0) {
  if (text.isEmpty()) return false;
  const char16_t first = text.front().unicode();
  return first == a || (b && first == b) || (c && first == c);
}

// The lap count from the race records indexes the lap list: it must stay within what any session has.
void CheckLapCount(const TCompetitorInfo& car) {
  if (car.Laps < 0 || car.Laps > kMaxCrossingLap - 3)
    throw ERangeError(QStringLiteral("Lap count out of range for car ") + car.RegNr);
}

// The last lap time and its speed: only a lap time between 1 s and the no-time value is taken.
void TakeLapTime(Session& session, TCompetitorInfo& car, int64_t lapMs) {
  if (lapMs > 1000 && lapMs < kNoTime) car.LapTime = lapMs;
  car.LastSpeed = LapSpeed(session.LiveSessionInfo.TrackLength, car.LapTime);
}

void TakeSecondBest(TCompetitorInfo& car) {
  if (car.OverallBestTime > 0 &&
      (car.SecondBestTime == 0 || (car.LapTime > car.OverallBestTime && car.LapTime < car.SecondBestTime))) {
    car.SecondBestTime = car.LapTime;
    car.SecondBestLap = car.Laps + 1;
  }
}

bool PassingSentAgain(const TCompetitorInfo& car, int64_t lapMs, int64_t passMs) {
  const TLapTimesArray& laps = car.LapTimes;
  for (int32_t lap = laps.High(); lap >= 0; --lap) {
    if (!laps.IsStored(lap)) continue;
    const TLapTimes& entry = laps[lap];
    if (entry.ElapsedTime == passMs && (entry.LapTime == lapMs || lapMs <= 1000 || lapMs >= kNoTime)) return true;
  }
  return false;
}

// The car's lap entry that ends at endMs (its passing time), or -1. Entries are in time order: the
// search stops at the first one that ended earlier.
int32_t LapEndingAt(const TCompetitorInfo& car, int64_t endMs) {
  const TLapTimesArray& laps = car.LapTimes;
  for (int32_t lap = laps.High(); lap >= 0; --lap) {
    if (!laps.IsStored(lap)) continue;
    const int64_t end = laps[lap].ElapsedTime;
    if (end <= 0) continue;
    if (end == endMs) return lap;
    if (end < endMs) return -1;
  }
  return -1;
}

// The car's latest lap end: the highest entry that holds a passing time (0 when none does).
int64_t LatestLapEnd(const TCompetitorInfo& car, int32_t& lap) {
  const TLapTimesArray& laps = car.LapTimes;
  for (lap = laps.High(); lap >= 0; --lap)
    if (laps.IsStored(lap) && laps[lap].ElapsedTime > 0) return laps[lap].ElapsedTime;
  lap = -1;
  return 0;
}

void GrowSectionTimes(Session& session, TLapTimes& lap) {
  const int32_t sections = session.TrackData.Sections.Length();
  if (lap.SectionTimes.Length() < sections) lap.SectionTimes.SetLength(sections);
}

// Time in ms as the debug lines show it.
QString DebugTime(Session& session, int64_t ms) {
  return SecondsToTimeText(true, session.LiveSessionInfo.TimeDigits, static_cast<double>(ms) / 1000.0 / Scale(session));
}

// Fuel used over one lap at economy `economy` (track length per unit of fuel).
double LapFuel(Session& session, double economy) { return session.LiveSessionInfo.TrackLength / economy; }

bool LeaderLapUnderYellow(Session& session, int32_t lap) {
  if (!session.LapPositionLists.InRange(lap)) return false;
  const LapPositionList& list = session.LapPositionLists[lap];
  return list.Length() >= 2 && list[1].TrackStatus.startsWith(u'Y');
}

void CalibrateStartTime(TRMON& decoder, TCompetitorInfo& car, int64_t passMs) {
  TSessionInfo& session = decoder.TheSession().LiveSessionInfo;
  const TTelemetryData& telemetry = car.Telemetry;
  const double crossing = telemetry.PassingTime;
  // A car that has not crossed a line yet has no crossing time to calibrate against.
  if (crossing <= 0 || telemetry.LineName != decoder.TheSession().TrackData.LapStartLine ||
      !BeginsWith(session.FlagStatus, u'G', u'Y'))
    return;
  const int32_t ts = Scale(decoder.TheSession());
  // A passing hours before the car's latest crossing (the race sent again) is not that crossing's,
  // though its time of day may match the crossing's a day later: it would move the start by a day.
  if (session.StartTime > 0 && passMs + int64_t{3600000} * ts < telemetry.ElapsedTime) return;
  const double secondsOfDay = (crossing - Trunc(crossing)) * 86400.0;
  if (!(secondsOfDay > static_cast<double>(session.TimeOfDay) / 1000.0 - 5)) return;

  const int64_t dayMs = MSecsPerDay * ts;
  // The passing may lie any number of midnights after the start.
  const int32_t start = CheckedInt32(MSecsIntoDay(Round(crossing * static_cast<double>(dayMs)) - passMs, dayMs));
  const double startDateTime = crossing - static_cast<double>(passMs) / 86400.0 / 1000.0 / ts;
  if (session.StartTime <= 0 || session.StartTime != start) {
    const bool first = session.StartTime <= 0;
    if (!first)
      CurrentSettings().DebugLogFile.WriteLine(
          QStringLiteral("Start Time reset at SFT ($J) from ") + DebugTime(decoder.TheSession(), session.StartTime) +
          QStringLiteral(" to ") + DebugTime(decoder.TheSession(), start) + QStringLiteral(" (") +
          DebugTime(decoder.TheSession(), int64_t{session.StartTime} - start) + QStringLiteral(") Car ") + car.RegNr +
          QStringLiteral(" Lap ") + QString::number(car.Laps) + QStringLiteral(", ") +
          FormatDateTime(u"hh:nn:ss.zzz", crossing) + u'-' + DebugTime(decoder.TheSession(), passMs));
    session.StartTime = start;
    session.StartDateTime = startDateTime;
    // Announced: the start, and every session time of the field with it, moved.
    decoder.StatsMessage =
        (decoder.StatsMessage +
         (first ? QStringLiteral(" UpdateElapsedTime set StartTime $J Car #")
                : QStringLiteral(" UpdateElapsedTime new StartTime $J Car #")) +
         car.RegNr + QStringLiteral(" (") + FormatFixed(static_cast<double>(passMs), 3, DecimalSeparator()) + u')')
            .trimmed();
    decoder.UpdateElapsedTime();
  } else {
    session.StartDateTime = startDateTime;
    session.StartDate = static_cast<int32_t>(Trunc(startDateTime));
  }
}

void KeepFuelUsed(Session& live, TCompetitorInfo& car) {
  const TSessionInfo& session = live.LiveSessionInfo;
  TLapTimesArray& laps = car.LapTimes;
  const int32_t current = car.CurrentLap;
  // The lap on is set by the crossings; a lap without an entry yet has no fuel to keep.
  if (current < 1 || current > laps.Length()) return;

  // Laps that passed without a lap time are filled in with the economy of their flag.
  if (car.FuelEconomyG > 0 && laps[current - 1].LapTime == 0) {
    int32_t i = current - 1;
    while (i > 0 && laps[i].LapTime == 0) --i;
    if (i < car.LastPitLap) i = static_cast<int32_t>(std::min<int64_t>(car.LastPitLap, current));
    for (int32_t k = std::max(i + 1, 1); k <= current - 1; ++k) {
      const double economy =
          LeaderLapUnderYellow(live, k) && car.FuelEconomyY > 0 ? car.FuelEconomyY : car.FuelEconomyG;
      laps[k].FuelUsed = laps[k - 1].FuelUsed + LapFuel(live, economy);
    }
  }

  const QString& flag = session.FlagStatus;
  double economy = 0;
  if (BeginsWith(flag, u'G', u'W', u'K') && (current < 2 || laps[current - 1].TrackStatus.startsWith(u'G')) &&
      car.FuelEconomyG > 0)
    economy = car.FuelEconomyG;
  else if (car.FuelEconomyY > 0)
    economy = car.FuelEconomyY;
  if (economy > 0) {
    const bool refuelled = car.LapStatus == u"P" ||
                           (live.TrackData.LapStartLine == live.TrackData.LapEndLine && car.Laps + 1 == car.LastPitLap);
    if (car.Telemetry.LineName == live.TrackData.LapStartLine) {
      // Laps + 1 has an entry: the passing made room for two more laps.
      laps[car.Laps + 1].FuelUsed = refuelled ? 0.0 : laps[car.Laps].FuelUsed + LapFuel(live, economy);
    } else if (current < laps.Length()) {
      laps[current].FuelUsed = refuelled ? 0.0 : laps[current - 1].FuelUsed + LapFuel(live, economy);
    }
  }

  // A real stop refuels; a stop under the red flag does not.
  if (current < laps.Length() && (laps[current].LapStatus == u"P" || car.Status == kInPit) &&
      live.PitInLineIndex >= 0 && laps[current].Crossings.InRange(live.PitInLineIndex) &&
      !IsRedFlag(laps[current].Crossings[live.PitInLineIndex].TrackStatus))
    laps[current - 1].FuelUsed = 0;
}

// The car's best lap before the passing at passMs (0 when it has no timed lap yet).
int64_t OwnBestBefore(const TCompetitorInfo& car, int64_t passMs) {
  int64_t best = car.OverallBestTime > 1000 && car.OverallBestTime < kNoTime ? car.OverallBestTime : 0;
  const int32_t last = std::min(car.Laps, car.LapTimes.High());
  for (int32_t k = 1; k <= last; ++k) {
    const TLapTimes& lap = std::as_const(car.LapTimes)[k];
    // The race record may have entered this very lap already; laps after it are no pace before it.
    if (lap.ElapsedTime >= passMs) continue;
    if (lap.LapTime > 1000 && lap.LapTime < kNoTime && (best == 0 || lap.LapTime < best)) best = lap.LapTime;
  }
  return best;
}

// The field's pace in the minutes of a lap: the median time of the other cars' laps that ended from
// half the lap before its end to toMs, when at least three did (else 0). A yellow or a red slows
// them all alike.
int64_t FieldLapTimeAround(Session& session, const TCompetitorInfo& car, int64_t lapMs, int64_t endMs, int64_t toMs) {
  std::vector<int64_t> times;
  const int64_t from = endMs - lapMs / 2;
  for (const TCompetitorInfo& other : session.LiveCompetitors) {
    if (&other == &car) continue;
    const TLapTimesArray& laps = other.LapTimes;
    for (int32_t lap = laps.High(); lap >= 1; --lap) {
      if (!laps.IsStored(lap)) continue;
      const TLapTimes& entry = laps[lap];
      if (entry.ElapsedTime <= 0) continue;
      if (entry.ElapsedTime < from) break;
      if (entry.ElapsedTime <= toMs && entry.LapTime > 1000 && entry.LapTime < kNoTime) times.push_back(entry.LapTime);
    }
  }
  if (times.size() < 3) return 0;
  const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
  std::nth_element(times.begin(), middle, times.end());
  return *middle;
}

// A lap counts as a stop only when it is longer by half the car's best lap than that best, and by a
// minute at least: the lane and the stop cost well over a minute on a lap of two or three, where
// traffic or a spin rarely cost half a lap, and on a short circuit a spin costs half a lap but not
// a minute. The rule follows the circuit, so no fixed limit makes every lap of a long circuit a
// stop or misses the stops of a short one. A car without a timed lap of its own has no pace to be
// long against.
bool LongAgainstOwnPace(const TCompetitorInfo& car, int64_t lapMs, int64_t passMs, int32_t scale) {
  const int64_t best = OwnBestBefore(car, passMs);
  return best > 0 && 2 * (lapMs - best) >= best && lapMs - best >= int64_t(60000) * scale;
}

// ... and longer by as much than the laps the other cars ran in the same minutes, as far as they
// are known at toMs.
bool LongAgainstField(Session& session, const TCompetitorInfo& car, int64_t lapMs, int64_t passMs, int64_t toMs) {
  const int64_t best = OwnBestBefore(car, passMs);
  if (best <= 0) return false;
  const int64_t field = FieldLapTimeAround(session, car, lapMs, passMs, toMs);
  return 2 * (lapMs - std::max(best, field)) >= best;
}

// The flag a stop made during the lap from startMs to endMs counts under: red when a red flag was out
// at any time of the lap (the field stopped in the pit lane then is no stop), else the flag now.
QString FlagOfLapStop(Session& session, int64_t startMs, int64_t endMs) {
  const ArrayOfFlagInfo& periods = session.FlagPeriods;
  for (int32_t k = 0; k < periods.Length(); ++k) {
    const bool red = periods[k].TrackStatus.startsWith(u'R') || periods[k].TrackStatus.startsWith(u'r');
    const int64_t begins = periods[k].ElapsedTime;
    const int64_t ends = k + 1 < periods.Length() ? periods[k + 1].ElapsedTime : endMs;
    if (red && begins < endMs && ends > startMs) return QStringLiteral("R");
  }
  return session.LiveSessionInfo.FlagStatus;
}

// The stop an overlong lap shows: in the car's list of stops like one a pit line shows (in lap
// order), so that every window counts it alike, but without pit-lane times the feed never sent. The
// lap ended in the pit lane.
void CountLongLapStop(Session& session, TCompetitorInfo& car, int32_t lap, int64_t lapMs, int64_t passMs) {
  if (IsSafetyCar(car)) return;
  TSectionTimes stop;
  stop.Lap = lap;
  stop.Section = QStringLiteral("PIT");
  stop.Status = kLapP;
  stop.TrackStatus = FlagOfLapStop(session, passMs - lapMs, passMs);
  stop.Rank = car.Rank;
  stop.ElapsedTime = ClampedInt32(passMs);
  if (car.PitStopTimes.Length() >= kMaxCrossingLap) return;
  int32_t at = car.PitStopTimes.Length();
  while (at > 0 && car.PitStopTimes[at - 1].Lap > lap) --at;
  car.PitStopTimes.Insert(at, stop);
  car.PitStops = CountPitStops(car.PitStopTimes);
  car.LastPitLap = std::max<int64_t>(car.LastPitLap, lap - 1);
  if (car.LapTimes.InRange(lap)) car.LapTimes[lap].LapStatus = kLapP;
}

// The stint of a stop an overlong lap `lap` showed: it ends with that lap, after the lap's passing
// named its driver (a naming after the end would run it again); an out lap already run (a stop
// judged late) starts the next.
void LongLapStopStints(Session& session, TCompetitorInfo& car, int32_t lap) {
  for (const TSectionTimes& stop : car.PitStopTimes) {
    if (stop.Lap != lap || stop.StartTOD != 0) continue;
    StintAtLongLapStop(session, car, stop.ElapsedTime, lap, stop.TrackStatus);
    if (car.LapTimes.InRange(lap + 1) && car.LapTimes.IsStored(lap + 1) &&
        std::as_const(car.LapTimes)[lap + 1].ElapsedTime > stop.ElapsedTime)
      StintAtUntimedPitExit(session, car, lap + 1, stop.TrackStatus);
    return;
  }
}

// A stop counted from a lap that the field turned out to have run as slowly: it goes again.
void WithdrawLongLapStop(Session& session, TCompetitorInfo& car, int32_t lap, int64_t passMs,
                         int64_t lastPitLapBefore) {
  for (int32_t k = car.PitStopTimes.High(); k >= 0; --k) {
    const TSectionTimes& stop = car.PitStopTimes[k];
    if (stop.Lap != lap || stop.ElapsedTime != ClampedInt32(passMs) || stop.StartTOD != 0) continue;
    StintAtStopWithdrawn(session, car, stop.ElapsedTime);
    car.PitStopTimes.Delete(k);
    car.PitStops = CountPitStops(car.PitStopTimes);
    if (car.LastPitLap == lap - 1) car.LastPitLap = lastPitLapBefore;
    if (car.LapTimes.InRange(lap)) car.LapTimes[lap].LapStatus = kLapT;
    return;
  }
}

// Whether the car's stop on `lap`, one an overlong lap showed, ended at another time than `passMs`:
// the same lap sent again to a later end.
bool PitLapEndedElsewhere(const TCompetitorInfo& car, int32_t lap, int64_t passMs) {
  for (const TSectionTimes& stop : car.PitStopTimes)
    if (stop.Lap == lap && stop.StartTOD == 0 && stop.ElapsedTime != passMs) return true;
  return false;
}

// Whether the car's stop on `lap` is one an overlong lap showed (no pit-lane times).
bool IsLongLapStopOf(const TCompetitorInfo& car, int32_t lap) {
  if (!car.LapTimes.InRange(lap)) return false;
  for (const TSectionTimes& stop : car.PitStopTimes)
    if (stop.Lap == lap && stop.StartTOD == 0 && stop.ElapsedTime == std::as_const(car.LapTimes)[lap].ElapsedTime)
      return true;
  return false;
}

// The SessionLog row of a lap whose stop was counted or withdrawn: the standing may have written it
// with the judgement of its time, and a reload or an export reads the lap's place from it.
void WritePitLapRow(TRMON& rmon, const TCompetitorInfo& car, int32_t lap) {
  if (!CurrentSettings().DatabaseEnabled || !SessionDb().SessionLogTable || !car.LapTimes.InRange(lap)) return;
  const QString status = LapStatusOfLap(car, lap);
  const std::array<RowValue, 4> keys = {{{"SessionCode", rmon.TheSession().LiveSessionInfo.SessionCode},
                                         {"Number", car.RegNr},
                                         {"Laps", lap},
                                         {"ElapsedTime", std::as_const(car.LapTimes)[lap].ElapsedTime}}};
  const std::array<RowValue, 1> values = {{{"LapStatus", status}}};
  rmon.Rows().PitLapLog.Update(*SessionDb().SessionLogTable, keys, values);
}

void PassLapLine(TRMON& decoder, TCompetitorInfo& car, const QString& regNr, int64_t passMs, int32_t completed) {
  TSessionInfo& session = decoder.TheSession().LiveSessionInfo;
  const int32_t ts = Scale(decoder.TheSession());
  const TDateTime now = decoder.Clock();
  TTelemetryData& telemetry = car.Telemetry;
  if (car.BestSections.SectionTimes.Length() < decoder.TheSession().TrackData.Sections.Length())
    car.BestSections.SectionTimes.SetLength(decoder.TheSession().TrackData.Sections.Length());

  // The passing is the car's crossing of the lap line, once per passing time.
  if (passMs > car.CrossingElapsedTime) {
    car.CrossingElapsedTime = passMs;
    car.TimeToLine = car.CrossingElapsedTime - car.LapStartTime;
    int32_t l = GetTimeLineIndex(decoder.TheSession(), decoder.TheSession().TrackData.LapStartLine, false);
    // A track no definition came for has its one default line, the lap line.
    if (l < 0 && decoder.TheSession().TrackData.LapStartLine.isEmpty() &&
        decoder.TheSession().TrackData.TimeLines.Length() == 1)
      l = 0;
    if (l >= 0) {
      TTimeLine& lapLine = decoder.TheSession().TrackData.TimeLines[l];
      car.GapOnTrack = ClampedInt32(passMs - lapLine.LastElapsedTime);
      if (car.MinimumGap == 0 || (car.GapOnTrack >= 1 && car.GapOnTrack < car.MinimumGap))
        car.MinimumGap = car.GapOnTrack;
      car.PriorCar = lapLine.LastCarNumber;
      telemetry.LineIndex = l;
      telemetry.LineName = lapLine.Name;
      telemetry.LineDistance = lapLine.Position;
      telemetry.TrackDistance = lapLine.Position;
      telemetry.TrackLineIndex = l;
      telemetry.CrossingTimeOfDay = static_cast<double>(session.StartTime + passMs) / 1000.0;
      telemetry.CrossingClockTime = now;
      // On a feed without line crossings the passing is the car's latest crossing: the running order
      // and the pit lane monitor place and time the car by it.
      telemetry.ElapsedTime = ClampedInt32(passMs);
      if (session.StartDateTime > 0)
        telemetry.PassingTime =
            std::max(telemetry.PassingTime, session.StartDateTime + static_cast<double>(passMs) / MSecsPerDay / ts);
      if (lapLine.LastElapsedTime < passMs) {
        lapLine.LastCarNumber = regNr;
        lapLine.LastTOD = session.StartTime + passMs;
        lapLine.LastElapsedTime = ClampedInt32(passMs);
        lapLine.LastCrossingDateTime = now;
        lapLine.CrossingCounter = 0;
        lapLine.Active = true;
      }
    }
    telemetry.CrossingTrackStatus = session.FlagStatus;
  }
  if (car.StintStartTime < 0) car.StintStartTime = ClampedInt32(passMs);
  if (decoder.TheSession().TrackData.TimeLines.IsEmpty()) {
    NoteFeedError(decoder.TheSession(), QStringLiteral("ERROR: Should not get here. No timelines defined (yet)."));
  } else {
    decoder.TheSession().TrackData.TimeLines[0].LastElapsedTime = ClampedInt32(passMs);
    decoder.TheSession().TrackData.TimeLines[0].LastCrossingDateTime = now;
  }
  KeepFuelUsed(decoder.TheSession(), car);
  StintAtPassing(decoder.TheSession(), car, passMs, completed);

  if (!car.Driver.isEmpty()) {
    const int32_t d = FindTeamDriver(car.Driver, car);
    if (car.Drivers.InRange(d)) {
      TTeamDriver& driver = car.Drivers[d];
      if (driver.BestLapTime == 0 || car.LapTime < driver.BestLapTime) {
        driver.BestLap = car.Laps + 1;
        driver.BestLapTime = ClampedInt32(car.LapTime);
      }
    }
  }
}

}  // namespace

int32_t TRMON::ProcessRecordJ(const QString& Line) {
  TSessionInfo& session = TheSession().LiveSessionInfo;
  const int32_t ts = Scale(TheSession());
  QStringView line(Line);
  const QStringView delim(delimiter);
  NextFieldView(delim, line);
  const QStringView number = NextFieldView(delim, line);
  if (IsTransponderTest(number)) return -1;
  const int64_t lapMs = FeedViewToMSecs(NextFieldView(delim, line));
  int64_t passMs = FeedViewToMSecs(NextFieldView(delim, line));
  if (IsSystemEntry(number) || number.isEmpty()) return -1;
  if (lapMs + passMs <= 0 && (session.FlagStatus.isEmpty() || session.FlagStatus.startsWith(u'U'))) return -1;

  const QString regNr = number.toString();
  const int32_t index = ScoredCar(regNr);
  if (index < 0) return -1;
  NoteCrossingCar(TheSession(), index);
  TCompetitorInfo& car = TheSession().LiveCompetitors[index];
  if (Filter(kFilterUnrelated) && IsUnrelatedEntry(car)) return index;
  CheckLapCount(car);

  // A passing older than the car's latest, of a lap the car has with that time, is sent again (a
  // reconnect's burst, a log started over): the car has it already.
  if (passMs > 0 && passMs < car.CrossingElapsedTime && PassingSentAgain(car, lapMs, passMs)) {
    NoteSentAgain(regNr, true);
    NotePastSentAgain(Line);
    return index;
  }
  // After midnight of a long race the session time of a passing starts again from zero.
  if (session.ElapsedTime > 86370 && passMs < car.ElapsedTime - int64_t{3600000} * ts)
    passMs += Trunc(session.ElapsedTime + 30) / 86400 * 86400 * 1000 * ts;

  // Where the passing's lap begins tells which lap it completes: one that begins where a lap of the
  // car ended restates the lap after it (a correction of a few ms, or the lap run again after the
  // feed took a lap back). A passing before the car's latest that restates no lap is the past sent
  // again: no lap and no stop.
  int32_t latestLap = -1;
  const int64_t latestEnd = LatestLapEnd(car, latestLap);
  int32_t restated = -1;
  // The latest lap corrected by a few ms: the lap that began where the passing's begins.
  constexpr int64_t kCorrectionMs = 1000;
  if (lapMs > 1000 && lapMs < kNoTime && latestLap >= 1 && latestEnd != passMs &&
      std::abs(latestEnd - passMs) <= kCorrectionMs &&
      latestEnd - std::as_const(car.LapTimes)[latestLap].LapTime == passMs - lapMs)
    restated = latestLap;
  if (restated < 0 && lapMs > 1000 && lapMs < kNoTime && latestLap >= 1 && passMs > lapMs) {
    const int32_t before = LapEndingAt(car, passMs - lapMs);
    if (before >= 0 && before + 1 <= std::max(latestLap, car.Laps) && car.LapTimes.InRange(before + 1) &&
        std::as_const(car.LapTimes)[before + 1].ElapsedTime != passMs)
      restated = before + 1;
  }
  if (restated < 0 && car.Laps > 0 && passMs > 0 && passMs < latestEnd) {
    NoteSentAgain(regNr, true);
    NotePastSentAgain(Line);
    return index;
  }
  NoteSentAgain(regNr, false);
  pendingLapTimes_.remove(regNr);
  const int64_t lastLapTime = car.LapTime;
  const double lastSpeed = car.LastSpeed;
  TakeLapTime(TheSession(), car, lapMs);
  if (restated >= 0 && passMs < latestEnd) {
    // A lap behind the car's latest corrected: its entry takes the new times, nothing else moves.
    TLapTimes& entry = car.LapTimes[restated];
    StintsAtLapRetimed(TheSession(), car, restated, entry.ElapsedTime, ClampedInt32(passMs));
    entry.LapTime = car.LapTime;
    entry.ElapsedTime = passMs;
    if (SessionTimeOfDayKnown(TheSession())) entry.TOD = SessionTimeOfDay(TheSession(), passMs);
    // Its place among the car's best laps follows the new time, as a fresh lap's does.
    RefreshBestLaps(TheSession(), car, index);
    return index;
  }
  // The same passing time with a new lap time: the race record that follows completes that lap.
  // "U" and "UNFLAGGED" are the same word: a session reset says the one, a decoder started afresh the other.
  const bool unflagged = car.TrackStatus == u"U" || car.TrackStatus == u"UNFLAGGED";
  // The standing came first and counted the lap without a time: the passing gives it, whatever the
  // car's status was before (a car not seen passing since the flag, its count of the evening before).
  if (restated < 0 && passMs > 0 && passMs == car.ElapsedTime && TimeCountedLap(car, index, lapMs, passMs))
    return index;
  if (restated < 0 && passMs == car.ElapsedTime && !unflagged) {
    if (lapMs > 1000 && lapMs < kNoTime) pendingLapTimes_.insert(regNr, lapMs);
    car.LapTime = lastLapTime;
    car.LastSpeed = lastSpeed;
    return index;
  }
  // The feed took laps back and sends the lap after the one it kept: the laps taken back are gone.
  if (restated >= 0 && restated < car.Laps) {
    TakeLapsAway(car, restated);
    StintsAtLapsTakenBack(TheSession(), car);
  }

  car.TrackStatus = session.FlagStatus;
  car.LapStartTime = passMs;
  const bool withoutPitLines = TrackWithoutPitLines(TheSession());
  // Without pit lines an overlong lap is the only sign of a pit stop: one long against the car's
  // own pace, not the normal lap of a long circuit.
  const bool longLap = restated < 0 && withoutPitLines && car.Laps > 0 &&
                       car.LapTime > CurrentSettings().MaxTrackTime &&
                       (car.Laps != car.LastPitLap || PitLapEndedElsewhere(car, car.Laps + 1, passMs)) &&
                       LongAgainstOwnPace(car, car.LapTime, passMs, TimeScaleOf(TheSession().LiveSessionInfo));
  if (car.Laps > 0 && car.CurrentLap == car.LastPitLap) car.LapStatus = kLapP;

  CalibrateStartTime(*this, car, passMs);

  // "IN PIT" is where a car starts; without pit lines only the feed's passing places it, on the track.
  if (car.Status.isEmpty() ||
      (car.Status.compare(u"IN PIT", Qt::CaseInsensitive) == 0 && (car.PitStops == 0 || withoutPitLines)) ||
      car.Status.compare(u"GRID", Qt::CaseInsensitive) == 0 || car.Status == u"(Active)")
    car.Status = kActive;
  TakeSecondBest(car);

  const int32_t laps = car.Laps;
  if (car.LapTimes.Length() < laps + 3) {
    car.LapTimes.SetLength(laps + 3);
    GrowSectionTimes(TheSession(), car.LapTimes[laps]);
  }
  const int64_t tod = SessionTimeOfDayKnown(TheSession()) ? SessionTimeOfDay(TheSession(), passMs)
                                                          : FeedTimeToMSecs(session.TimeOfDayText);
  const QString& newStatus = car.LapStatus == u"P" || car.Status == kInPit ? kLapP : kLapT;
  // The lap began before the session clock started: the passing completes lap Laps itself.
  const bool firstLap = restated < 0 && passMs < car.LapTime;
  const int32_t completed = restated >= 0 ? restated : firstLap ? laps : laps + 1;
  TLapTimes& entry = car.LapTimes[completed];
  // The lap run again after the feed took it back (not a correction of a few ms): what was worked
  // out of the lap taken back (its place, its gaps) goes, and the records that follow work it out again.
  if (restated >= 0 && std::abs(entry.ElapsedTime - passMs) > 1000) {
    entry.Rank = 0;
    entry.ClassRank = 0;
    entry.BehindLeader.clear();
    entry.BehindPrev.clear();
    entry.LeaderLap = 0;
    entry.ClassLeaderLap = 0;
  }
  entry.Lap = completed;
  entry.Driver = car.Driver;
  entry.LapTime = car.LapTime;
  entry.ElapsedTime = passMs;
  entry.TrackStatus = session.FlagStatus;
  entry.TOD = tod;
  entry.GapOnTrack = car.GapOnTrack;
  entry.MinimumGap = car.MinimumGap;
  if (firstLap) {
    car.LapTimes[laps + 1].LapStatus = newStatus;
    if (!TheSession().TrackData.TimeLines.IsEmpty()) TheSession().TrackData.TimeLines[0].LastTOD = passMs;
  } else {
    entry.LapStatus = newStatus;
  }
  // The latest lap run again to a later end (a lap of seconds the feed counted, then ran on): the
  // lap in progress follows it, and what the car did up to that end was on it.
  if (restated >= 0 && restated == car.Laps && car.CurrentLap > restated + 1) {
    car.CurrentLap = restated + 1;
    StintsAtLapsTakenBack(TheSession(), car);
  }
  // A long lap counts as a stop against the field's laps known so far, and is judged again once
  // the field has run the same minutes.
  bool longLapStop = false;
  if (longLap && longLaps_.size() < size_t(kMaxCrossingLap)) {
    WithdrawSameLongLap(car, completed, passMs - car.LapTime);
    const int64_t lastPitLap = car.LastPitLap;
    const bool counted = LongAgainstField(TheSession(), car, car.LapTime, passMs, passMs);
    if (counted) {
      CountLongLapStop(TheSession(), car, completed, car.LapTime, passMs);
      WritePitLapRow(*this, car, completed);
      longLapStop = true;
    }
    longLaps_.push_back(LongLap{regNr, completed, car.LapTime, passMs, counted, lastPitLap});
  }

  // The out lap of a stop seen from an overlong lap: the next stint starts where its lap times say.
  if (completed >= 2 && IsLongLapStopOf(car, completed - 1) && !car.Stints.IsEmpty() && car.Stints.Last().EndTime > 0 &&
      car.Stints.Last().EndLap == completed - 1)
    StintAtUntimedPitExit(TheSession(), car, completed, session.FlagStatus);

  PassLapLine(*this, car, regNr, passMs, completed);
  if (longLapStop) LongLapStopStints(TheSession(), car, completed);
  JudgeLongLaps(passMs);
  // The lap stands among the car's best laps now: a standing may never follow it.
  RefreshBestLaps(TheSession(), car, index);
  return index;
}

void TRMON::WithdrawSameLongLap(TCompetitorInfo& car, int32_t lap, int64_t startMs) {
  // The same lap sent again to a later end (a passing in the lane, then the line): its stop is one,
  // counted at the later end.
  const int64_t second = int64_t(1000) * TimeScaleOf(TheSession().LiveSessionInfo);
  for (auto it = longLaps_.begin(); it != longLaps_.end(); ++it) {
    // On the lap it ended before, or moved to the lap its standing named (MovePassingsLap).
    const bool samePassing = it->Lap == lap && it->PassMs == startMs + car.LapTime;
    if (it->Car != car.RegNr || samePassing || std::abs(it->PassMs - it->LapMs - startMs) > second) continue;
    if (it->Counted) WithdrawLongLapStop(TheSession(), car, it->Lap, it->PassMs, it->LastPitLapBefore);
    longLaps_.erase(it);
    return;
  }
}

void TRMON::JudgeLongLaps(int64_t nowMs) {
  if (longLaps_.empty()) return;
  std::vector<LongLap> waiting;
  for (const LongLap& lap : longLaps_) {
    // A lap an hour past the feed's clock belongs to a session gone: it is judged (and dropped) now.
    const int64_t judged = lap.PassMs + lap.LapMs / 2;
    if (judged > nowMs && lap.PassMs <= nowMs + int64_t{3600000}) {
      waiting.push_back(lap);
      continue;
    }
    const int32_t index = GetCompetitorIndex(TheSession(), lap.Car, -1, false);
    if (!TheSession().LiveCompetitors.InRange(index)) continue;
    TCompetitorInfo& car = TheSession().LiveCompetitors[index];
    // The lap must still be the car's as it was (not taken back, corrected or cleared since).
    if (!car.LapTimes.InRange(lap.Lap) || !car.LapTimes.IsStored(lap.Lap)) continue;
    const TLapTimes& entry = std::as_const(car.LapTimes)[lap.Lap];
    if (entry.ElapsedTime != lap.PassMs || entry.LapTime != lap.LapMs) continue;
    const bool stop = LongAgainstField(TheSession(), car, lap.LapMs, lap.PassMs, judged);
    if (stop == lap.Counted) continue;
    if (stop) {
      CountLongLapStop(TheSession(), car, lap.Lap, lap.LapMs, lap.PassMs);
      LongLapStopStints(TheSession(), car, lap.Lap);
    } else {
      WithdrawLongLapStop(TheSession(), car, lap.Lap, lap.PassMs, lap.LastPitLapBefore);
    }
    WritePitLapRow(*this, car, lap.Lap);
  }
  longLaps_.swap(waiting);
}

int32_t TRMON::ProcessRecordJQ(const QString& Line) {
  const TSessionInfo& session = TheSession().LiveSessionInfo;
  QStringView line(Line);
  const QStringView delim(delimiter);
  NextFieldView(delim, line);
  const QStringView number = NextFieldView(delim, line);
  if (IsTransponderTest(number) || IsSystemEntry(number)) return -1;
  const int64_t lapMs = FeedViewToMSecs(NextFieldView(delim, line));
  NextFieldView(delim, line);
  NextFieldView(delim, line);
  const QStringView state = NextFieldView(delim, line);
  const QStringView flag = NextFieldView(delim, line);
  const int64_t passMs = Round(session.ElapsedTime * 1000.0);
  if (lapMs + passMs <= 0) return -1;

  const int32_t index = ScoredCar(number.toString());
  if (index < 0) return -1;
  TCompetitorInfo& car = TheSession().LiveCompetitors[index];
  if (Filter(kFilterUnrelated) && IsUnrelatedEntry(car)) return index;
  CheckLapCount(car);

  TakeLapTime(TheSession(), car, lapMs);
  if (passMs == car.ElapsedTime) return index;
  const QString flagText = flag.toString();
  car.TrackStatus = flagText;
  car.Status = state.toString();
  Changes(TheSession()).CarChanged(index, ModelChange::LapCharts);
  TakeSecondBest(car);
  if (passMs > 0) car.ElapsedTime = passMs;

  const int32_t laps = car.Laps;
  if (laps + 1 >= car.LapTimes.Length()) {
    car.LapTimes.SetLength(laps + 2);
    GrowSectionTimes(TheSession(), car.LapTimes[laps + 1]);
  }
  const bool completes = car.ElapsedTime > car.LapTime;
  TLapTimes& entry = car.LapTimes[completes ? laps + 1 : laps];
  entry.Lap = completes ? laps + 1 : laps;
  entry.Driver = car.Driver;
  entry.LapTime = car.LapTime;
  entry.ElapsedTime = car.ElapsedTime;
  entry.LapStatus = car.LapStatus;
  entry.TrackStatus = completes ? car.TrackStatus : flagText;
  GrowSectionTimes(TheSession(), car.LapTimes[laps]);
  GrowSectionTimes(TheSession(), car.BestSections);
  car.Laps = laps + 1;
  car.AverageLapTime = KeptAverageLapTime(TheSession(), car.LapTimes, index);
  return index;
}
