#include "feeds/RmonCrossingSupport.h"

#include <algorithm>

#include "feeds/RmonDecoder.h"
#include "model/Crossings.h"
#include "model/Session.h"
#include "model/TeamCar.h"
#include "model/TrackLayout.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "utils/TextRoutines.h"
#include "utils/TimeText.h"

bool IsTransponderTest(QStringView number) { return number.startsWith(u"Tx"); }

bool IsSystemEntry(QStringView number) {
  return number.size() >= 4 && number.left(2).compare(u"9X", Qt::CaseInsensitive) == 0;
}

int32_t FeedViewToMSecs(QStringView text) {
  // The usual case reads the view as it is; only a comma locale needs the copy with its separator.
  if (DecimalSeparator() == u'.' || !text.contains(u'.')) return TimeTextToMSecs(text);
  return FeedTimeToMSecs(text.toString());
}

double FeedViewToSeconds(QStringView text) {
  if (DecimalSeparator() == u'.' || !text.contains(u'.')) return TimeTextToSeconds(text);
  return FeedTimeToSeconds(text.toString());
}

namespace {

bool ReadNumber(QStringView text, int32_t& value) {
  if (text.isEmpty() || text.size() > 4) return false;
  value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c.unicode() - u'0');
  }
  return true;
}

}  // namespace

bool ReadFeedMonthDayYear(QStringView text, double& date) {
  // Every crossing of a session carries the same date: the last one read answers at once.
  static thread_local QString lastText;
  static thread_local double lastDate = 0;
  static thread_local bool lastValid = false;
  if (!lastText.isNull() && text == lastText) {
    date = lastDate;
    return lastValid;
  }
  const qsizetype first = text.indexOf(u'/');
  const qsizetype second = first < 0 ? -1 : text.indexOf(u'/', first + 1);
  int32_t month = 0, day = 0, year = 0;
  TDateTime value = 0;
  const bool valid = second > 0 && ReadNumber(text.left(first), month) &&
                     ReadNumber(text.mid(first + 1, second - first - 1), day) &&
                     ReadNumber(text.mid(second + 1), year) && TryEncodeDate(year, month, day, value);
  lastText = text.toString();
  lastDate = valid ? value : 0;
  lastValid = valid;
  date = lastDate;
  return valid;
}

bool IsUnrelatedEntry(const TCompetitorInfo& car) {
  if (car.Number.size() < 4 || car.RegNr.size() < 5) return false;
  if (!TrimView(car.FirstName).isEmpty() || !TrimView(car.LastName).isEmpty()) return false;
  // The timing system names a transponder it does not know by its code ("Tx4667026", or the seven
  // digits alone). A car of the field with a long number ("45999", "45abc") is no transponder: a
  // feed joined mid-session sends its crossings before its entry, and it must not lose them.
  const QString& number = car.RegNr;
  if (number.startsWith(QLatin1String("Tx"), Qt::CaseInsensitive)) return true;
  return number.size() >= 7 && std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
}

int32_t ClampedInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

TLapTimes& CrossingLapEntry(Session& session, TCompetitorInfo& car, int32_t lap) {
  if (lap < 0 || lap > kMaxCrossingLap)
    throw ERangeError(QStringLiteral("Crossing lap out of range for car ") + car.RegNr);
  // The team car's copy shares the lap list; it shares the longer list after, as the crossing's
  // track orders make it do anyway (nothing in between reads that copy's laps).
  if (car.LapTimes.Length() <= lap) GrowCarLapTimes(session, car, lap + 1);
  return car.LapTimes[lap];
}

void StoreCrossingInLap(Session& session, TCompetitorInfo& car, int32_t lineIndex, const TCrossingInfo& crossing) {
  if (lineIndex < 0) return;
  TLapTimes& lap = CrossingLapEntry(session, car, crossing.Lap);
  if (lap.Crossings.Length() < session.TrackData.TimeLines.Length())
    lap.Crossings.SetLength(session.TrackData.TimeLines.Length());
  if (lap.SectionTimes.Length() < session.TrackData.Sections.Length())
    lap.SectionTimes.SetLength(session.TrackData.Sections.Length());
  TCrossingInfo& kept = lap.Crossings.at(lineIndex);
  kept.Number = crossing.Number;
  kept.TimeLine = crossing.TimeLine;
  kept.ElapsedTime = crossing.ElapsedTime;
  kept.TOD = crossing.TOD;
  kept.DateTime = crossing.DateTime;
  kept.TrackStatus = crossing.TrackStatus;
  kept.CrossingStatus = crossing.CrossingStatus;
  kept.Lap = crossing.Lap;
  kept.GapOnTrack = crossing.GapOnTrack;
  if (lap.MinimumGap == 0 || (lap.GapOnTrack > 0 && lap.GapOnTrack < lap.MinimumGap)) lap.MinimumGap = lap.GapOnTrack;
}

void AddToLineList(Session& session, int32_t lineIndex, const TCrossingInfo& crossing) {
  if (!session.TrackData.TimeLines.InRange(lineIndex))
    throw ERangeError(QStringLiteral("Timing line index %1 out of range").arg(lineIndex));
  // The line table may have been replaced since the last crossing: each list follows its line.
  MatchLineCrossingsToLines(session);
  TLineCrossingList& list = session.LineCrossings[lineIndex];
  if (list.LastCrossingTime < crossing.ElapsedTime) {
    list.LastCrossingTime = crossing.ElapsedTime;
    list.LastCarNumber = crossing.Number;
  }
  list.Crossings.Insert(crossing);
}
