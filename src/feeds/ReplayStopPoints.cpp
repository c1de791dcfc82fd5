/*
 * Holds the points at which a replay pauses: a lap, an elapsed time, a flag and a time of day,
 * each armed on its own. A typed answer arms one of them, and the tests compare the armed ones
 * with the session as the log changes it. Numeric stops are disarmed by -1 and the flag by empty
 * text; stop times are whole seconds. StartReplayLog has to run before the log's first values
 * reach the session, since values left from earlier must not count as reached.
 */
#include "feeds/ReplayStopPoints.h"

#include "model/Session.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace {

// The time readers give 0 for text they cannot read; a real zero is written with zeros and
// separators only, so anything else that reads as 0 is a failure.
bool ReadTimeMs(const QString& text, int32_t& ms) {
  ms = TimeTextToMSecs(text);
  if (ms != 0) return true;
  if (text.trimmed().isEmpty()) return false;
  for (QChar c : text)
    if (c != u'0' && c != u':' && c != u'.' && c != u',' && c != u'\'' && c != u' ' && c != u'-') return false;
  return true;
}

// Returns -1 for unreadable text, which callers store as a disarmed stop; 11400 ms gives 11.
int32_t SecondsFromTimeText(const QString& text) {
  int32_t ms = 0;
  if (!ReadTimeMs(text.trimmed(), ms)) return -1;
  return static_cast<int32_t>(Round(static_cast<double>(ms) / 1000.0));
}

// Capitals only: an answer of "green" is taken for a lap number, fails to read as one and disarms
// the lap stop.
bool IsStopFlagLetter(QChar c) { return c == u'C' || c == u'G' || c == u'K' || c == u'R' || c == u'Y'; }

}  // namespace

// Later lines overwrite earlier ones, so with several stops armed the flag is shown before the
// time of day, the elapsed time and the lap. With none armed the text is empty.
QString StopPointDefaultText(const ReplayStopPoints& stops) {
  QString text;
  if (stops.StopLap >= 0) text = QString::number(stops.StopLap);
  // Each form reads back as the stop it shows, so a cancelled prompt keeps the stop it had: "0:00:11",
  // as a bare "11" would read as a lap and "1:40" as minutes or hours.
  if (stops.StopElapsedTime >= 0) text = ClockText(stops.StopElapsedTime);
  if (stops.StopTimeOfDay >= 0) text = QStringLiteral("TOD=") + ClockText(stops.StopTimeOfDay);
  if (!stops.StopFlag.isEmpty()) text = stops.StopFlag;
  return text;
}

// The order of the tests matters: a time of day holds colons too, so "TOD=" is looked for before
// the colon. Only the stop of the recognised form changes, and the others stay armed. An answer
// that cannot be read disarms its own form; an empty one counts as a lap.
StopPointForm SetStopPointFromText(ReplayStopPoints& stops, const QString& answer) {
  const int tod = answer.indexOf(QLatin1String("TOD="));
  if (tod >= 0) {
    QString rest = answer;
    rest.remove(tod, 4);
    stops.StopTimeOfDay = SecondsFromTimeText(rest);
    return StopPointForm::TimeOfDay;
  }
  if (answer.contains(u':')) {
    stops.StopElapsedTime = SecondsFromTimeText(answer);
    return StopPointForm::ElapsedTime;
  }
  if (!answer.isEmpty() && IsStopFlagLetter(answer.at(0))) {
    stops.StopFlag = answer;
    return StopPointForm::Flag;
  }
  int32_t lap = -1;
  stops.StopLap = TryTextToInt(answer.trimmed(), lap) && lap >= 0 ? lap : -1;
  return StopPointForm::Lap;
}

// Notes what the session shows before the log plays. If it still stands at lap 50 and the stop is
// lap 50, nothing is due until the lap has changed at least once.
void StartReplayLog(ReplayStopPoints& stops, const TSessionInfo& session) {
  stops.OpenLeaderLap = session.LeaderLap;
  stops.OpenElapsedTime = session.ElapsedTime;
  stops.OpenTimeOfDay = session.TimeOfDay;
  stops.LapMoved = stops.ElapsedTimeMoved = stops.TimeOfDayMoved = false;
}

// Arms the stop and clears the live value it is compared with, so a time already past the target
// does not end the jump at once. The moved mark is set by hand because the cleared 0 may equal the
// value noted at opening, which would not count as a change. The lap itself is left alone.
StopPointForm SetJumpPointFromText(ReplayStopPoints& stops, const QString& answer, TSessionInfo& live) {
  const StopPointForm form = SetStopPointFromText(stops, answer);
  switch (form) {
    // The value searched afresh is the log's from here on.
    case StopPointForm::TimeOfDay:
      live.TimeOfDay = 0;
      stops.TimeOfDayMoved = true;
      break;
    case StopPointForm::ElapsedTime:
      live.ElapsedTime = 0;
      stops.ElapsedTimeMoved = true;
      break;
    // No stop flag starts with "U", so the flag now showing cannot match until the log reports
    // another.
    case StopPointForm::Flag: live.FlagStatus = QStringLiteral("U"); break;
    case StopPointForm::Lap: stops.LapMoved = true; break;
  }
  return form;
}

// A one-letter stop matches on the first letter, so "Y" stops at "Yellow"; a longer stop needs the
// whole text, so "Yellow" does not stop at "Y".
bool StopFlagMatches(const QString& stopFlag, const QString& flagStatus) {
  if (stopFlag.isEmpty() || flagStatus.isEmpty()) return false;
  if (stopFlag.size() == 1 && flagStatus.at(0).toUpper() == stopFlag.at(0).toUpper()) return true;
  return stopFlag.compare(flagStatus, Qt::CaseInsensitive) == 0;
}

QString StopDurationText(int64_t ms) {
  // The formatter takes a fraction of a day: 5400000 ms is 0.0625, an hour and a half. Negative
  // durations count as zero.
  return FormatDateTime(u"h:nn:ss.zzz", static_cast<double>(std::max<int64_t>(ms, 0)) / 86400000.0);
}

namespace {

// The result of one test, taken whole before any stop is disarmed, so stops due together are all
// reported.
struct StopsDue {
  bool lap = false;
  bool elapsedTime = false;
  bool flag = false;
  bool timeOfDay = false;
  bool Any() const { return lap || elapsedTime || flag || timeOfDay; }
};

// Which armed stop points the session has reached; notes which values the log has moved.
StopsDue ReachedStopPoints(ReplayStopPoints& stops, const TSessionInfo& session) {
  // The marks are only ever set here, so a value that moves away and comes back to its opening
  // value still counts.
  if (session.LeaderLap != stops.OpenLeaderLap) stops.LapMoved = true;
  if (session.ElapsedTime != stops.OpenElapsedTime) stops.ElapsedTimeMoved = true;
  if (session.TimeOfDay != stops.OpenTimeOfDay) stops.TimeOfDayMoved = true;
  StopsDue due;
  // The lap has to be equal, while the times are also due once passed.
  due.lap = stops.StopLap >= 0 && stops.LapMoved && session.LeaderLap == stops.StopLap;
  due.elapsedTime =
      stops.StopElapsedTime >= 0 && stops.ElapsedTimeMoved && session.ElapsedTime >= stops.StopElapsedTime;
  due.flag = StopFlagMatches(stops.StopFlag, session.FlagStatus);
  // The stop is in seconds and the session in scaled milliseconds: 14:30:00 is 52200 s, compared
  // as 52200000 times the scale. Widening first keeps the product from overflowing 32 bits.
  due.timeOfDay = stops.StopTimeOfDay >= 0 && stops.TimeOfDayMoved &&
                  session.TimeOfDay >= static_cast<int64_t>(stops.StopTimeOfDay) * 1000 * TimeScaleOf(session);
  return due;
}

}  // namespace

// Disarms nothing, so the answer stays true while the session stands there. With no stop armed the
// session is not examined and no moved mark is set.
bool StopPointReached(ReplayStopPoints& stops, const TSessionInfo& session) {
  return stops.AnyArmed() && ReachedStopPoints(stops, session).Any();
}

// Gives one message for each stop reached and disarms it, so it pauses the replay once; stops not
// yet reached stay armed. Each message is built before its stop is reset, as it shows that value.
QStringList TestReplayStopPoints(ReplayStopPoints& stops, const TSessionInfo& session, int64_t durationMs) {
  QStringList messages;
  const StopsDue due = ReachedStopPoints(stops, session);
  if (!due.Any()) return messages;
  const QString ending = QStringLiteral(". ") + StopDurationText(durationMs) + u'.';
  if (due.lap) {
    messages << QStringLiteral("Replay paused on Lap ") + QString::number(stops.StopLap) + ending;
    stops.StopLap = -1;
  }
  if (due.elapsedTime) {
    messages << QStringLiteral("Replay paused at ") + ClockText(stops.StopElapsedTime) + ending;
    stops.StopElapsedTime = -1;
  }
  if (due.flag) {
    messages << QStringLiteral("Replay paused at Flag=") + stops.StopFlag + ending;
    stops.StopFlag.clear();
  }
  if (due.timeOfDay) {
    messages << QStringLiteral("Replay paused at ") + ClockText(stops.StopTimeOfDay) + ending;
    stops.StopTimeOfDay = -1;
  }
  return messages;
}

QString JumpPointNotFoundText(int64_t durationMs) {
  return QStringLiteral("Jump To Point not found. ") + StopDurationText(durationMs) + u'.';
}
