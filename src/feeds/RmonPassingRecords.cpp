// The passing records of the results feed: $J (a car passing the lap line, with its lap time and
// session time) and $JQ (the qualifying form, stamped with the session clock).

#include <algorithm>
#include <utility>

#include "feeds/RmonCrossingSupport.h"
#include "feeds/RmonDecoder.h"
#include "feeds/RmonSupport.h"
#include "model/DerivedOrders.h"
#include "model/Crossings.h"
#include "model/FlagStatus.h"
#include "model/ModelSettings.h"
#include "model/LapDetails.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/Stints.h"
#include "platform/DateTime.h"
#include "platform/DayCount.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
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
  const double length = session.LiveSessionInfo.TrackLength;
  car.LastSpeed = length > 0 && car.LapTime > 0 && car.LapTime < kNoTime
                      ? length / (static_cast<double>(car.LapTime) / 1000.0) * 3600.0
                      : 0.0;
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
    // A trace for the debug log: the announcements are race control's, not the program's.
    CurrentSettings().DebugLogFile.WriteLine((first ? QStringLiteral("UpdateElapsedTime set StartTime $J Car #")
                                                    : QStringLiteral("UpdateElapsedTime new StartTime $J Car #")) +
                                             car.RegNr + QStringLiteral(" (") +
                                             FormatFixed(static_cast<double>(passMs), 3, DecimalSeparator()) + u')');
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

// A track without pit lines: no pit sections, and the feed has sent no crossing of a pit-lane line.
bool WithoutPitLines(Session& session) {
  const TTrackData& track = session.TrackData;
  if (track.SectionCount >= 3 || session.PitInLineIndex >= 0 || session.PitOutLineIndex >= 0) return false;
  for (const TTimeLine& line : track.TimeLines)
    if (line.Name.startsWith(u'P')) return false;
  return true;
}

// A lap counts as a stop only when it is half again as long as the car's best lap before it: the
// lane and the stop cost well over a minute on a lap of two or three, where traffic, a spin or a
// yellow rarely cost half a lap. A car without a timed lap of its own has no pace to be long against.
bool LongAgainstOwnPace(const TCompetitorInfo& car, int64_t lapMs, int64_t passMs) {
  int64_t best = car.OverallBestTime > 1000 && car.OverallBestTime < kNoTime ? car.OverallBestTime : 0;
  const int32_t last = std::min(car.Laps, car.LapTimes.High());
  for (int32_t k = 1; k <= last; ++k) {
    const TLapTimes& lap = std::as_const(car.LapTimes)[k];
    // The race record may have entered this very lap already.
    if (lap.ElapsedTime == passMs) continue;
    if (lap.LapTime > 1000 && lap.LapTime < kNoTime && (best == 0 || lap.LapTime < best)) best = lap.LapTime;
  }
  return best > 0 && lapMs * 2 >= best * 3;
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

// The stop an overlong lap shows: in the car's list of stops like one a pit line shows, so that
// every window counts it alike, but without pit-lane times the feed never sent.
void CountLongLapStop(Session& session, TCompetitorInfo& car, int64_t passMs) {
  TSectionTimes stop;
  stop.Lap = car.Laps + 1;
  stop.Section = QStringLiteral("PIT");
  stop.Status = kLapP;
  stop.TrackStatus = FlagOfLapStop(session, passMs - car.LapTime, passMs);
  stop.Rank = car.Rank;
  stop.ElapsedTime = ClampedInt32(passMs);
  if (car.PitStopTimes.Length() < kMaxCrossingLap) car.PitStopTimes.Append(stop);
  car.PitStops = CountPitStops(car.PitStopTimes);
  car.LastPitLap = car.Laps;
}

void CloseStintsAtCheckered(Session& live, TCompetitorInfo& car, int64_t passMs, int32_t ts) {
  const TSessionInfo& session = live.LiveSessionInfo;
  const bool capped = session.SessionDuration > 0;
  const int64_t limit = capped ? Round(ts * session.SessionDuration * 1000.0) : 0;
  auto cap = [&](int64_t t) { return ClampedInt32(capped ? std::min(t, limit) : t); };

  if (car.TrackStatus == kCheckered) {
    if (capped)
      UpdateStint(live, car, cap(passMs), -1, -1.0, -1, -1);
    else if (car.Status == kActive)
      UpdateStint(live, car, cap(passMs), -1, -1.0, -1, -1);
    if (session.RunType != u"R") return;
    // The cars ahead have taken the flag too, whether they have passed since or not. The flag
    // record's clock counts whole seconds: the flag may have come out up to a second before it.
    const int64_t flagStart = Round((session.FlagStartTime - 1.0) * 1000.0 * ts);
    for (int32_t position = std::min<int32_t>(car.Rank, live.RankOrder.Length()) - 1; position >= 1; --position) {
      const int32_t other = live.RankOrder[position].CompetitorIndex;
      if (!live.LiveCompetitors.InRange(other)) continue;
      TCompetitorInfo& ahead = live.LiveCompetitors[other];
      if (ahead.TrackStatus == kCheckered || ahead.ElapsedTime < flagStart) continue;
      ahead.TrackStatus = kCheckered;
      UpdateStint(live, ahead, cap(ahead.ElapsedTime), -1, -1.0, -1, -1);
    }
  } else if (car.Status == kActive && car.TrackStatus != u"C") {
    SetStintDriver(live, car, QString(), -1, -1, -1, -1, -1.0);
  }
}

void PassLapLine(TRMON& decoder, TCompetitorInfo& car, int32_t index, const QString& regNr, int64_t passMs) {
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
      TelemetryLineDistance(telemetry) = lapLine.Position;
      TelemetryTrackDistance(telemetry) = lapLine.Position;
      telemetry.TrackLineIndex = l;
      TelemetryTimeOfDay(telemetry) = static_cast<double>(session.StartTime + passMs) / 1000.0;
      TelemetryClockTime(telemetry) = now;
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
        TimeLineCrossingCounter(lapLine) = 0;
        lapLine.Active = true;
      }
    }
    TelemetryTrackStatus(telemetry) = session.FlagStatus;
  }
  if (car.StintStartTime < 0) car.StintStartTime = ClampedInt32(passMs);
  if (decoder.TheSession().TrackData.TimeLines.IsEmpty()) {
    decoder.TheSession().FeedErrorText = QStringLiteral("ERROR: Should not get here. No timelines defined (yet).");
  } else {
    decoder.TheSession().TrackData.TimeLines[0].LastElapsedTime = ClampedInt32(passMs);
    decoder.TheSession().TrackData.TimeLines[0].LastCrossingDateTime = now;
  }
  car.AverageLapTime = KeptAverageLapTime(car.LapTimes, index);

  KeepFuelUsed(decoder.TheSession(), car);
  CloseStintsAtCheckered(decoder.TheSession(), car, passMs, ts);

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
  const int32_t index = GetCompetitorIndex(TheSession(), regNr, -1, true);
  if (index < 0) return -1;
  NoteCrossingCar(TheSession(), index);
  TCompetitorInfo& car = TheSession().LiveCompetitors[index];
  if (Filter(kFilterUnrelated) && IsUnrelatedEntry(car)) return index;
  CheckLapCount(car);

  // A passing older than the car's latest, of a lap the car has with that time, is sent again (a
  // reconnect's burst, a log started over): the car has it already.
  if (passMs > 0 && passMs < car.CrossingElapsedTime && PassingSentAgain(car, lapMs, passMs)) {
    NoteSentAgain(regNr, true);
    return index;
  }
  NoteSentAgain(regNr, false);
  TakeLapTime(TheSession(), car, lapMs);
  if (passMs == car.ElapsedTime && car.TrackStatus != u"U") return index;
  // After midnight of a long race the session time of a passing starts again from zero.
  if (session.ElapsedTime > 86370 && passMs < car.ElapsedTime - int64_t{3600000} * ts)
    passMs += Trunc(session.ElapsedTime + 30) / 86400 * 86400 * 1000 * ts;

  car.TrackStatus = session.FlagStatus;
  car.LapStartTime = passMs;
  const bool withoutPitLines = WithoutPitLines(TheSession());
  // Without pit lines an overlong lap is the only sign of a pit stop: one long against the car's
  // own pace, not the normal lap of a long circuit.
  if (withoutPitLines && car.Laps > 0 && car.LapTime > CurrentSettings().MaxTrackTime && car.Laps != car.LastPitLap &&
      LongAgainstOwnPace(car, car.LapTime, passMs))
    CountLongLapStop(TheSession(), car, passMs);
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
  const int64_t dayMs = MSecsPerDay * ts;
  const int64_t tod =
      session.StartTime < 1 ? FeedTimeToMSecs(session.TimeOfDayText) : MSecsIntoDay(session.StartTime + passMs, dayMs);
  const QString& newStatus = car.LapStatus == u"P" || car.Status == kInPit ? kLapP : kLapT;
  // The lap began before the session clock started: the passing completes lap Laps itself.
  const bool firstLap = passMs < car.LapTime;
  TLapTimes& entry = car.LapTimes[firstLap ? laps : laps + 1];
  entry.Lap = firstLap ? laps : laps + 1;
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

  PassLapLine(*this, car, index, regNr, passMs);
  return index;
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

  const int32_t index = GetCompetitorIndex(TheSession(), number.toString(), -1, true);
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
  car.AverageLapTime = KeptAverageLapTime(car.LapTimes, index);
  return index;
}
