#include "reports/core/StintEditing.h"

#include <cmath>
#include <exception>
#include <limits>

#include "model/Session.h"
#include "model/SessionChanges.h"
#include "model/Registry.h"
#include "model/Stints.h"
#include "reports/core/StintReport.h"
#include "platform/FormatSettings.h"
#include "utils/TimeText.h"
#include "model/DebugLog.h"

namespace {

int64_t Scale(Session& session) { return TimeScaleOf(session.LiveSessionInfo); }
int64_t DayUnits(Session& session) { return Scale(session) * 86400000; }
int64_t StartOfDay(Session& session) { return session.LiveSessionInfo.StartTime; }
double DateTimeOf(Session& session, int64_t time) {
  return session.LiveSessionInfo.StartDateTime + double(time) / 86400000.0 / double(Scale(session));
}
bool Fits(int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(); }

// The car's crossing of a pit line on a lap, when it was recorded.
bool PitCrossing(const TCompetitorInfo& car, int32_t lap, int32_t line, int32_t& elapsed) {
  if (line < 0 || lap < 0 || lap >= car.LapTimes.Length()) return false;
  const DynArray<TCrossingInfo>& crossings = car.LapTimes[lap].Crossings;
  if (line >= crossings.Length() || crossings[line].ElapsedTime <= 0 || !Fits(crossings[line].ElapsedTime))
    return false;
  elapsed = int32_t(crossings[line].ElapsedTime);
  return true;
}

// Text of a time answer that reads as zero on purpose ("0", "00:00:00.000"), not unreadable text.
bool IsZeroTime(const QString& text) {
  const QString t = text.trimmed();
  if (!t.contains(u'0')) return false;
  for (QChar ch : t)
    if (!(ch == u'0' || ch == u':' || ch == u'.' || ch == u'\'' || ch == u' ' || ch == u'-' ||
          ch == DecimalSeparator()))
      return false;
  return true;
}

void SetDriveTime(TStint& stint) { stint.DriveTime = stint.EndTime > 0 ? stint.EndTime - stint.StartTime : 0; }

// Asks a lap; text that is no integer keeps it. True when the lap changed.
bool AskLap(const StintAsk& ask, const QString& title, const QString& prompt, int32_t& lap) {
  QString value = QString::number(lap);
  ask(title, prompt, value);  // Cancel returns the default, applied like an answer
  bool ok = false;
  const int32_t answer = value.trimmed().toInt(&ok);
  if (!ok || answer == lap) return false;
  lap = answer;
  return true;
}

// Asks the start (or end) of a stint as a time of day or a session time. After a lap change the
// default is the pit-exit (pit-entry) crossing of the new lap when it was recorded.
void AskTime(Session& session, const StintAsk& ask, const QString& title, const TCompetitorInfo& car, TStint& stint,
             bool start, bool timeOfDay, bool lapChanged) {
  int32_t& time = start ? stint.StartTime : stint.EndTime;
  double& dateTime = start ? stint.StartTOD : stint.EndTOD;
  const int32_t lap = start ? stint.StartLap : stint.EndLap;
  int32_t proposed = time;
  int32_t crossing = 0;
  if (lapChanged && PitCrossing(car, lap, start ? session.PitOutLineIndex : session.PitInLineIndex, crossing))
    proposed = crossing;
  int64_t shown = proposed;
  if (timeOfDay) shown = ((shown + StartOfDay(session)) % DayUnits(session) + DayUnits(session)) % DayUnits(session);
  const QString prompt = QString::fromLatin1(timeOfDay ? "TOD " : "Elapsed ") +
                         QString::fromLatin1(start ? "Start Time (Pit Out for Lap " : "End Time (Pit In for Lap ") +
                         QString::number(lap) + u')';
  const QString proposal = SecondsToTimeText(false, 3, double(shown) / 1000.0 / double(Scale(session)));
  QString value = proposal;
  ask(title, prompt, value);
  int32_t answer = proposed;  // the default unchanged keeps its exact time (the text rounds to ms)
  if (value != proposal && !StintTimeAnswer(session, value, timeOfDay, answer)) return;
  if (answer == time && proposed == time) return;
  time = answer;
  dateTime = DateTimeOf(session, answer);
}

// Keeps the stints either side of stint k from overlapping it.
void RepairNeighbours(Session& session, TCompetitorInfo& car, int32_t k) {
  DynArray<TStint>& stints = car.Stints;
  const TStint stint = stints[k];
  int32_t crossing = 0;
  if (k > 0) {
    TStint& previous = stints[k - 1];
    if (stint.StartLap <= previous.EndLap) previous.EndLap = stint.StartLap - 1;
    // A previous stint still running (no end) ends where this one begins as well.
    if (stint.StartTime <= previous.EndTime || previous.EndTime <= 0) {
      previous.EndTime = stint.StartTime;
      if (PitCrossing(car, previous.EndLap, session.PitInLineIndex, crossing)) {
        previous.EndTime = crossing;
        previous.EndTOD = DateTimeOf(session, crossing);
      }
      SetDriveTime(previous);
    }
  }
  if (k + 1 < stints.Length()) {
    TStint& next = stints[k + 1];
    if (stint.EndLap >= next.StartLap) next.StartLap = stint.EndLap + 1;
    if (stint.EndTime > 0 && stint.EndTime <= next.StartTime) {
      next.StartTime = stint.EndTime;
      if (PitCrossing(car, next.StartLap, session.PitOutLineIndex, crossing)) {
        next.StartTime = crossing;
        next.StartTOD = DateTimeOf(session, crossing);
      }
      SetDriveTime(next);
    }
  }
  SetDriveTime(stints[k]);
}

// The car's stint figures from its laps again, then the session's Stints rows from the model. When
// the rows cannot be written the car gets its stints back (the file keeps its rows) and the error
// goes on to the caller.
void Finish(Session& session, TCompetitorInfo& car, const DynArray<TStint>& before) {
  for (int32_t i = 0; i < car.Stints.Length(); ++i) car.Stints[i].Tally = TStintTally();  // laps moved
  try {
    UpdateStintAverages(session, car);
  } catch (const std::exception&) {
    // a sum out of range leaves the figures as they were; the stints themselves are kept
    LogCaughtFault(QStringLiteral("a car's stint averages after an edit"));
  }
  try {
    SaveAllStints(session, true);
  } catch (...) {
    car.Stints = before;
    throw;
  }
  // The windows that keep a car's stints (drive times) read this car's again at the next pass.
  const ArrayOfCompetitors& cars = session.LiveCompetitors;
  for (int32_t i = 0; i < cars.Length(); ++i)
    if (&cars[i] == &car) Changes(session).CarChanged(i, ModelChange::Driver);
}

}  // namespace

std::pair<int32_t, int32_t> FindRowStint(Session& session, const StintRowKey& key) {
  const int32_t c = key.car.isEmpty() ? -1 : GetCompetitorIndex(session, key.car, -1, false);
  if (c < 0 || c >= session.LiveCompetitors.Length()) return {-1, -1};
  const DynArray<TStint>& stints = session.LiveCompetitors[c].Stints;
  // The report shows a stint from the start (lap 0) as starting on lap 1, its first lap.
  for (int32_t k = 0; k < stints.Length(); ++k)
    if (ReportedStartLap(stints[k]) == key.startLap && stints[k].EndLap == key.endLap &&
        stints[k].DriverName == key.driver)
      return {c, k};
  return {-1, -1};
}

bool StintTimeAnswer(Session& session, const QString& text, bool timeOfDay, int32_t& time) {
  const double seconds = TimeTextToSeconds(text);
  if (seconds == 0 && !IsZeroTime(text)) return false;  // no time: keep the stint's, not midnight
  const double scaled = std::round(seconds * 1000.0 * double(Scale(session)));
  if (!(std::fabs(scaled) < 9.0e15)) return false;
  int64_t value = int64_t(scaled);
  if (timeOfDay) {
    value -= StartOfDay(session);
    if (value < 0) value += DayUnits(session);  // after midnight in a session begun the day before
  }
  if (!Fits(value)) return false;
  time = int32_t(value);
  return true;
}

bool EditStintDialog(Session& session, const StintRowKey& key, const QString& fieldName, const StintAsk& ask) {
  const auto [c, k] = FindRowStint(session, key);
  if (c < 0) return false;
  TCompetitorInfo& car = session.LiveCompetitors[c];
  const DynArray<TStint> before = car.Stints.Copy();
  TStint& stint = car.Stints[k];
  const QString title = QStringLiteral("Edit Stint");
  const auto is = [&](std::initializer_list<const char*> names) {
    for (const char* name : names)
      if (fieldName == QLatin1String(name)) return true;
    return false;
  };
  // The start (end): a lap, then its time as a time of day or, for the Elapsed column, a session time.
  const auto side = [&](bool start, std::initializer_list<const char*> todFields, const char* elapsedField) {
    const bool timeOfDay = is(todFields);
    if (!timeOfDay && fieldName != QLatin1String(elapsedField)) return;
    const bool changed = AskLap(ask, title, start ? QStringLiteral("StartLap") : QStringLiteral("EndLap"),
                                start ? stint.StartLap : stint.EndLap);
    AskTime(session, ask, title, car, stint, start, timeOfDay, changed);
  };
  side(true, {"TOD_IN", "Lap_IN", ""}, "Elapsed_IN");
  if (is({"Driver", ""})) {
    QString driver = stint.DriverName;
    ask(title, QStringLiteral("Driver"), driver);
    stint.DriverName = driver;
  }
  side(false, {"TOD_OUT", "Lap_OUT", ""}, "Elapsed_OUT");
  RepairNeighbours(session, car, k);
  Finish(session, car, before);
  return true;
}

bool InsertStint(Session& session, const StintRowKey& key, const StintAsk& ask) {
  const auto [c, k] = FindRowStint(session, key);
  if (c < 0) return false;
  TCompetitorInfo& car = session.LiveCompetitors[c];
  const DynArray<TStint> before = car.Stints.Copy();
  TStint stint = car.Stints[k];
  const QString title = QStringLiteral("Insert Stint");
  // Two stints from one lap would be one in the table: the new one must begin later.
  const QString lapPrompt = QStringLiteral("StartLap (>") + QString::number(stint.StartLap) + u')';
  int32_t lap = stint.StartLap + 1;
  for (;;) {
    QString value = QString::number(lap);
    if (!ask(title, lapPrompt, value)) return false;
    bool ok = false;
    const int32_t answer = value.trimmed().toInt(&ok);
    if (ok && answer > stint.StartLap) {
      lap = answer;
      break;
    }
  }
  stint.StartLap = lap;
  AskTime(session, ask, title, car, stint, true, true, true);
  QString driver = stint.DriverName;
  ask(title, QStringLiteral("Driver"), driver);
  stint.DriverName = driver;
  const bool endChanged = AskLap(ask, title, QStringLiteral("EndLap"), stint.EndLap);
  AskTime(session, ask, title, car, stint, false, true, endChanged);

  DynArray<TStint>& stints = car.Stints;
  stints.SetLength(stints.Length() + 1);
  for (int32_t j = stints.High(); j > k + 1; --j) stints[j] = stints[j - 1];
  stints[k + 1] = stint;
  RepairNeighbours(session, car, k + 1);
  Finish(session, car, before);
  return true;
}

bool DeleteStint(Session& session, const StintRowKey& key, const std::function<bool(const QString&)>& confirm) {
  const auto [c, k] = FindRowStint(session, key);
  if (c < 0) {
    SaveAllStints(session, true);
    return false;
  }
  const QString question = QStringLiteral("Delete Stint for Car #") + key.car + QStringLiteral(" from Lap ") +
                           QString::number(key.startLap) + QStringLiteral(" to Lap ") + QString::number(key.endLap) +
                           u'.';
  if (!confirm(question)) {
    SaveAllStints(session, true);
    return false;
  }
  TCompetitorInfo& car = session.LiveCompetitors[c];
  const DynArray<TStint> before = car.Stints.Copy();
  DynArray<TStint>& stints = car.Stints;
  int32_t removed = k;
  const auto absorb = [&](TStint& into, const TStint& from) {
    into.EndLap = from.EndLap;
    into.EndTime = from.EndTime;
    into.EndTOD = from.EndTOD;
    into.EndRank = from.EndRank;
    into.DriveTime = from.EndTime - into.StartTime;
  };
  if (k > 0) {
    absorb(stints[k - 1], stints[k]);
    stints[k - 1].DriverName = stints[k].DriverName;
  } else if (stints.Length() > 1 && stints[1].StartLap > 0) {
    absorb(stints[0], stints[1]);
    removed = 1;
  }
  for (int32_t j = removed; j + 1 < stints.Length(); ++j) stints[j] = stints[j + 1];
  stints.SetLength(stints.Length() - 1);
  Finish(session, car, before);
  return true;
}

int32_t DeleteEmptyPitStops(Session& session) {
  int32_t removed = 0;
  for (int32_t c = 0; c < session.LiveCompetitors.Length(); ++c) {
    DynArray<TSectionTimes>& stops = session.LiveCompetitors[c].PitStopTimes;
    int32_t kept = 0;
    for (int32_t i = 0; i < stops.Length(); ++i)
      if (stops[i].SectionTime != 0) {
        if (kept != i) stops[kept] = stops[i];
        ++kept;
      }
    removed += stops.Length() - kept;
    if (kept != stops.Length()) stops.SetLength(kept);
  }
  return removed;
}
