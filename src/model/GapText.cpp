#include "model/GapText.h"

#include <algorithm>
#include <cmath>

#include "model/Globals.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace {

int GapDigits() { return std::clamp(std::min(ResultsDigits, LiveSessionInfo.TimeDigits), 0, 9); }

double GapSeconds(int64_t time) {
  const int32_t scale = LiveSessionInfo.TimeScale == 0 ? 1 : LiveSessionInfo.TimeScale;
  return static_cast<double>(time) / 1000.0 / scale;
}

bool IsRace() { return LiveSessionInfo.RunType == QLatin1String("R"); }

QString LeaderText(const TCompetitorInfo& car) {
  if (IsRace()) return FramedText(u'<', QString::number(car.Laps), u'>');
  return car.FastTime > 0 && car.FastTime < 3600000 ? SwitchableGapText(car.FastTime) : QStringLiteral("-");
}

// The values of a reference car as the gap routines use them: 32-bit, all 0 when there is none.
struct Reference {
  bool valid = false;
  int32_t laps = 0;
  int32_t elapsedTime = 0;
  int32_t fastTime = 0;
  int32_t lapTime = 0;
  int32_t lineIndex = 0;
  int64_t crossingElapsedTime = 0;
};

Reference ReferenceOf(const TCompetitorInfo& car) {
  Reference ref;
  ref.valid = true;
  ref.laps = car.Laps;
  ref.elapsedTime = static_cast<int32_t>(car.ElapsedTime);
  ref.fastTime = static_cast<int32_t>(car.FastTime);
  ref.lapTime = static_cast<int32_t>(car.LapTime);
  ref.lineIndex = car.Telemetry.LineIndex;
  ref.crossingElapsedTime = car.CrossingElapsedTime;
  return ref;
}

// First car of the class in RankOrder, or -1.
int32_t FirstOfClassInRankOrder(int32_t classNr) {
  for (int32_t place = 1; place < RankOrder.Length(); ++place) {
    const int32_t index = RankOrder[place].CompetitorIndex;
    if (LiveCompetitors.InRange(index) && LiveCompetitors[index].ClassNr == classNr) return index;
  }
  return -1;
}

Reference FindClassLeader(const TCompetitorInfo& car) {
  const int32_t classNr = car.ClassNr;
  if (ClassLeaders.InRange(classNr)) {
    const int32_t leader = ClassLeaders[classNr].LeaderIndex;
    if (LiveCompetitors.InRange(leader) && LiveCompetitors[leader].ClassNr == classNr)
      return ReferenceOf(LiveCompetitors[leader]);
  }
  // A car may carry a class number from another source before its class is registered.
  EnsureClassEntry(classNr);
  const int32_t leader = FirstOfClassInRankOrder(classNr);
  // A class number outside the table (negative, or beyond any real class) is never used to index it.
  if (leader >= 0 && ClassLeaders.InRange(classNr)) ClassLeaders[classNr].LeaderIndex = leader;
  return leader >= 0 ? ReferenceOf(LiveCompetitors[leader]) : Reference{};
}

// The car ahead in the class: walks RankOrder from the place before the car's rank up to place 1.
Reference FindCarAhead(const TCompetitorInfo& car) {
  for (int32_t place = std::min(car.Rank - 1, RankOrder.High()); place >= 1; --place) {
    const int32_t index = RankOrder[place].CompetitorIndex;
    if (LiveCompetitors.InRange(index) && LiveCompetitors[index].ClassNr == car.ClassNr)
      return ReferenceOf(LiveCompetitors[index]);
  }
  return {};
}

}  // namespace

QString FixedGapText(double seconds, int decimals) {
  const QChar separator = DecimalSeparator();
  const double magnitude = std::fabs(seconds);
  // Eight or more whole digits do not fit 7 significant digits in fixed form.
  if (magnitude >= 1e7) return FormatGeneral(seconds, 7, separator);
  int shown = decimals;
  if (magnitude != 0.0 && std::isfinite(seconds)) {
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    shown = std::clamp(6 - exponent, 0, decimals);
  }
  QString text = FormatFixed(seconds, shown, separator);
  if (shown < decimals) {
    if (shown == 0) text += separator;
    text += QString(decimals - shown, u'0');
  }
  return text;
}

QString CompactGapText(int64_t time) { return SecondsToTimeText(true, GapDigits(), GapSeconds(time)); }

QString SwitchableGapText(int64_t time) {
  if (ShowMinutes) return CompactGapText(time);
  return FixedGapText(GapSeconds(time), GapDigits());
}

void ClassGapToLeader(TCompetitorInfo& Competitor, QString& Text) {
  TCompetitorInfo& car = Competitor;
  if (car.ClassRank == 1) {
    Text = LeaderText(car);
    car.ClassLapsBehindLeader = 0;
    car.ClassLapsBehindPrev = 0;
    car.ClassTimeBehindLeader = 0;
    car.ClassTimeBehindPrev = 0;
    return;
  }

  const Reference leader = FindClassLeader(car);
  if (!IsRace()) {
    car.ClassLapsBehindLeader = 0;
    car.ClassTimeBehindLeader = CheckedInt32(car.FastTime - leader.fastTime);
    Text = car.ClassTimeBehindLeader > 0 ? FramedText(u'+', CompactGapText(car.ClassTimeBehindLeader))
                                         : CompactGapText(leader.fastTime);
    return;
  }

  if (!leader.valid || car.Laps >= leader.laps) {
    car.ClassLapsBehindLeader = 0;
  } else {
    const int32_t behind = leader.laps - car.Laps;
    // A car that crossed the leader's line after the leader has not yet lost the lap it is on.
    const bool fullLaps =
        car.Telemetry.LineIndex < leader.lineIndex ||
        (car.Telemetry.LineIndex == leader.lineIndex && car.CrossingElapsedTime >= leader.crossingElapsedTime);
    car.ClassLapsBehindLeader = fullLaps ? behind : std::max(behind - 1, 0);
  }

  if (car.ElapsedTime < leader.elapsedTime) {
    car.ClassTimeBehindLeader = CheckedInt32(car.ElapsedTime + leader.lapTime - leader.elapsedTime);
    Text = leader.laps - car.Laps >= 2 ? FramedText(0, QString::number(car.ClassLapsBehindLeader), u'L')
                                       : FramedText(u'+', SwitchableGapText(car.ClassTimeBehindLeader));
  } else {
    car.ClassTimeBehindLeader = CheckedInt32(car.ElapsedTime - leader.elapsedTime);
    Text = leader.laps > car.Laps ? FramedText(u'-', QString::number(car.ClassLapsBehindLeader), u'L')
                                  : FramedText(u'-', SwitchableGapText(car.ClassTimeBehindLeader));
  }
}

void ClassGapToPrev(TCompetitorInfo& Competitor, QString& Text) {
  TCompetitorInfo& car = Competitor;
  Text.clear();
  if (car.ClassRank == 1) {
    Text = LeaderText(car);
    return;
  }

  const Reference ahead = FindCarAhead(car);
  if (!IsRace()) {
    car.ClassLapsBehindPrev = 0;
    const int64_t gap = car.FastTime - ahead.fastTime;
    if (ahead.valid) {
      // A gap beyond 32 bits leaves the field as it was; the text still shows it.
      try {
        car.ClassTimeBehindPrev = CheckedInt32(gap);
      } catch (const ERangeError&) {
      }
    }
    Text = car.Rank == 1 || !ahead.valid || ahead.fastTime == 0 ? CompactGapText(car.FastTime)
                                                                 : FramedText(u'+', CompactGapText(gap));
    return;
  }

  if (car.Rank == 1 || !ahead.valid) {
    Text = FramedText(u'<', QString::number(car.Laps), u'>');
    return;
  }
  const int32_t down = ahead.laps - car.Laps;
  if (car.ElapsedTime < ahead.elapsedTime) {
    car.ClassLapsBehindPrev = down - 1;
    car.ClassTimeBehindPrev = CheckedInt32(car.ElapsedTime + ahead.lapTime - ahead.elapsedTime);
    Text = down > 0 ? FramedText(0, QString::number(car.Laps - ahead.laps), u'L')
                    : FramedText(u'+', SwitchableGapText(car.ClassTimeBehindPrev));
  } else {
    car.ClassLapsBehindPrev = down;
    car.ClassTimeBehindPrev = CheckedInt32(car.ElapsedTime - ahead.elapsedTime);
    Text = down >= 2 ? FramedText(0, QString::number(car.Laps - ahead.laps - 1), u'L')
                     : FramedText(u'+', SwitchableGapText(car.ClassTimeBehindPrev));
  }
}

QString FramedText(char16_t before, const QString& text, char16_t after) {
  QString result;
  result.reserve(text.size() + 2);
  if (before != 0) result.append(QChar(before));
  result.append(text);
  if (after != 0) result.append(QChar(after));
  return result;
}
