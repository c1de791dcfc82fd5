#include "model/GapText.h"

#include <algorithm>
#include <cmath>

#include "model/LapsDown.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"

namespace {

int GapDigits(Session& session) {
  return std::clamp(std::min(CurrentSettings().ResultsDigits, session.LiveSessionInfo.TimeDigits), 0, 9);
}

double GapSeconds(Session& session, int64_t time) {
  const int32_t scale = TimeScaleOf(session.LiveSessionInfo);
  return static_cast<double>(time) / 1000.0 / scale;
}

bool IsRace(Session& session) { return session.LiveSessionInfo.RunType == QLatin1String("R"); }

// The values of a reference car as the gap routines use them: 32-bit, all 0 when there is none.
struct Reference {
  bool valid = false;
  int32_t laps = 0;
  int32_t elapsedTime = 0;
  int32_t fastTime = 0;
  int32_t lapTime = 0;
  int32_t lineIndex = 0;
  int64_t crossingElapsedTime = 0;
  LapsDownCar standing;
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
  ref.standing = LapsDownOf(car);
  return ref;
}

// First car of the class in RankOrder, or -1.
int32_t FirstOfClassInRankOrder(Session& session, int32_t classNr) {
  for (int32_t place = 1; place < session.RankOrder.Length(); ++place) {
    const int32_t index = session.RankOrder[place].CompetitorIndex;
    if (session.LiveCompetitors.InRange(index) && session.LiveCompetitors[index].ClassNr == classNr) return index;
  }
  return -1;
}

Reference FindClassLeader(Session& session, const TCompetitorInfo& car) {
  const int32_t classNr = car.ClassNr;
  if (session.ClassLeaders.InRange(classNr)) {
    const int32_t leader = session.ClassLeaders[classNr].LeaderIndex;
    if (session.LiveCompetitors.InRange(leader) && session.LiveCompetitors[leader].ClassNr == classNr)
      return ReferenceOf(session.LiveCompetitors[leader]);
  }
  // A car may carry a class number from another source before its class is registered.
  EnsureClassEntry(session, classNr);
  const int32_t leader = FirstOfClassInRankOrder(session, classNr);
  // A class number outside the table (negative, or beyond any real class) is never used to index it.
  if (leader >= 0 && session.ClassLeaders.InRange(classNr)) session.ClassLeaders[classNr].LeaderIndex = leader;
  return leader >= 0 ? ReferenceOf(session.LiveCompetitors[leader]) : Reference{};
}

// The car ahead in the class: walks RankOrder from the place before the car's rank up to place 1.
Reference FindCarAhead(Session& session, const TCompetitorInfo& car) {
  for (int32_t place = std::min(car.Rank - 1, session.RankOrder.High()); place >= 1; --place) {
    const int32_t index = session.RankOrder[place].CompetitorIndex;
    if (session.LiveCompetitors.InRange(index) && session.LiveCompetitors[index].ClassNr == car.ClassNr)
      return ReferenceOf(session.LiveCompetitors[index]);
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

QString CompactGapText(Session& session, int64_t time) {
  return SecondsToTimeText(true, GapDigits(session), GapSeconds(session, time));
}

QString SwitchableGapText(Session& session, int64_t time) {
  if (CurrentSettings().MainOptions.ShowMinutes) return CompactGapText(session, time);
  return FixedGapText(GapSeconds(session, time), GapDigits(session));
}

namespace {

// How a class gap text is made from one number: the text depends on nothing else but the format
// settings in ClassGapMemo::Stamp.
enum class GapForm : int8_t { Laps, LeaderTime, PlusCompact, Compact, LapsDown, PlusSwitchable, NoGap };

struct GapRecipe {
  GapForm form = GapForm::Compact;
  int64_t value = 0;
};

QString MakeGapText(Session& session, GapRecipe recipe) {
  const int64_t v = recipe.value;
  switch (recipe.form) {
    case GapForm::Laps: return FramedText(u'<', QString::number(v), u'>');
    case GapForm::LeaderTime: return v > 0 && v < 3600000 ? SwitchableGapText(session, v) : QStringLiteral("-");
    case GapForm::PlusCompact: return FramedText(u'+', CompactGapText(session, v));
    case GapForm::Compact: return CompactGapText(session, v);
    case GapForm::LapsDown: return FramedText(0, QString::number(v), u'L');
    case GapForm::PlusSwitchable: return FramedText(u'+', SwitchableGapText(session, v));
    case GapForm::NoGap: return QStringLiteral(" - ");
  }
  return QString();
}

// A class gap as it reads: the laps down when `laps` (or when the time would be negative on a car
// with fewer laps: it is more than a lap behind on the road), "+" and the time when it is not
// negative, and no gap for a car the records show ahead of its reference (`earlier` on the same lap,
// or with more laps).
GapRecipe UnsignedGap(bool earlier, bool laps, int32_t lapsFewer, int32_t lapsDown, int64_t time) {
  if (lapsFewer < 0 || (earlier && lapsFewer == 0)) return {GapForm::NoGap, 0};
  if (laps) return {GapForm::LapsDown, std::max(lapsDown, 1)};
  if (time >= 0) return {GapForm::PlusSwitchable, time};
  return {GapForm::LapsDown, lapsFewer};
}

GapRecipe LeaderRecipe(const TCompetitorInfo& car, bool race) {
  if (race) return {GapForm::Laps, car.Laps};
  return {GapForm::LeaderTime, car.FastTime};
}

// The text of `recipe`, taken from `memo` when it was made from the same recipe and settings.
void GiveGapText(Session& session, GapRecipe recipe, QString& Text, ClassGapMemo* memo,
                 const ClassGapMemo::Stamp& stamp) {
  if (!memo) {
    Text = MakeGapText(session, recipe);
    return;
  }
  if (!memo->valid || memo->form != static_cast<int8_t>(recipe.form) || memo->value != recipe.value ||
      !(memo->stamp == stamp)) {
    memo->text = MakeGapText(session, recipe);
    memo->valid = true;
    memo->form = static_cast<int8_t>(recipe.form);
    memo->value = recipe.value;
    memo->stamp = stamp;
  }
  // A text handed on again is left alone (no reference counting on every car at every record).
  if (!(Text.isSharedWith(memo->text) && Text.isNull() == memo->text.isNull())) Text = memo->text;
}

void GapToLeader(Session& session, TCompetitorInfo& car, QString& Text, ClassGapMemo* memo,
                 const ClassGapSettings& settings) {
  if (car.ClassRank == 1) {
    GiveGapText(session, LeaderRecipe(car, settings.race), Text, memo, settings.stamp);
    car.ClassLapsBehindLeader = 0;
    car.ClassLapsBehindPrev = 0;
    car.ClassTimeBehindLeader = 0;
    car.ClassTimeBehindPrev = 0;
    return;
  }

  const Reference leader = FindClassLeader(session, car);
  if (!settings.race) {
    car.ClassLapsBehindLeader = 0;
    car.ClassTimeBehindLeader = CheckedInt32(car.FastTime - leader.fastTime);
    GiveGapText(session,
                car.ClassTimeBehindLeader > 0 ? GapRecipe{GapForm::PlusCompact, car.ClassTimeBehindLeader}
                                              : GapRecipe{GapForm::Compact, leader.fastTime},
                Text, memo, settings.stamp);
    return;
  }

  const bool finish = settings.finish;
  car.ClassLapsBehindLeader = leader.valid ? LapsDown(LapsDownOf(car), leader.standing, finish) : 0;

  // Neither a lap count nor a time is ever signed: a car on another lap on the road reads the laps
  // it is down, one on the leader's lap the time behind it, and one the records show ahead of its
  // class leader (the two sent in another order) no gap until they agree.
  if (car.ElapsedTime < leader.elapsedTime) {
    car.ClassTimeBehindLeader = CheckedInt32(car.ElapsedTime + leader.lapTime - leader.elapsedTime);
    GiveGapText(session,
                UnsignedGap(true, car.ClassLapsBehindLeader > 0, leader.laps - car.Laps, car.ClassLapsBehindLeader,
                            car.ClassTimeBehindLeader),
                Text, memo, settings.stamp);
  } else {
    car.ClassTimeBehindLeader = CheckedInt32(car.ElapsedTime - leader.elapsedTime);
    GiveGapText(session,
                UnsignedGap(false, leader.laps > car.Laps, leader.laps - car.Laps, car.ClassLapsBehindLeader,
                            car.ClassTimeBehindLeader),
                Text, memo, settings.stamp);
  }
}

void GapToPrev(Session& session, TCompetitorInfo& car, QString& Text, ClassGapMemo* memo,
               const ClassGapSettings& settings) {
  if (car.ClassRank == 1) {
    GiveGapText(session, LeaderRecipe(car, settings.race), Text, memo, settings.stamp);
    return;
  }

  const Reference ahead = FindCarAhead(session, car);
  if (!settings.race) {
    car.ClassLapsBehindPrev = 0;
    const int64_t gap = car.FastTime - ahead.fastTime;
    if (ahead.valid) {
      // A gap beyond 32 bits leaves the field as it was; the text still shows it.
      try {
        car.ClassTimeBehindPrev = CheckedInt32(gap);
      } catch (const ERangeError&) {}
    }
    GiveGapText(session,
                car.Rank == 1 || !ahead.valid || ahead.fastTime == 0 ? GapRecipe{GapForm::Compact, car.FastTime}
                                                                     : GapRecipe{GapForm::PlusCompact, gap},
                Text, memo, settings.stamp);
    return;
  }

  const bool finish = settings.finish;
  if (car.Rank == 1 || !ahead.valid) {
    GiveGapText(session, {GapForm::Laps, car.Laps}, Text, memo, settings.stamp);
    return;
  }
  // The laps down on the car ahead, never signed, by the same rule as to the leader.
  const int32_t down = ahead.laps - car.Laps;
  car.ClassLapsBehindPrev = LapsDown(LapsDownOf(car), ahead.standing, finish);
  if (car.ElapsedTime < ahead.elapsedTime) {
    car.ClassTimeBehindPrev = CheckedInt32(car.ElapsedTime + ahead.lapTime - ahead.elapsedTime);
    GiveGapText(session,
                UnsignedGap(true, car.ClassLapsBehindPrev > 0, down, car.ClassLapsBehindPrev, car.ClassTimeBehindPrev),
                Text, memo, settings.stamp);
  } else {
    car.ClassTimeBehindPrev = CheckedInt32(car.ElapsedTime - ahead.elapsedTime);
    GiveGapText(session, UnsignedGap(false, down > 0, down, car.ClassLapsBehindPrev, car.ClassTimeBehindPrev), Text,
                memo, settings.stamp);
  }
}

}  // namespace

ClassGapSettings CurrentClassGapSettings(Session& session) {
  ClassGapSettings settings;
  settings.race = IsRace(session);
  settings.finish = FinishFlagShown(session.LiveSessionInfo);
  settings.stamp = {CurrentSettings().MainOptions.ShowMinutes, GapDigits(session), session.LiveSessionInfo.TimeScale,
                    DecimalSeparator().unicode()};
  return settings;
}

void ClassGapToLeader(Session& session, TCompetitorInfo& Competitor, QString& Text) {
  GapToLeader(session, Competitor, Text, nullptr, CurrentClassGapSettings(session));
}
void ClassGapToLeader(Session& session, TCompetitorInfo& Competitor, QString& Text, ClassGapMemo& Memo,
                      const ClassGapSettings& Settings) {
  GapToLeader(session, Competitor, Text, &Memo, Settings);
}
void ClassGapToPrev(Session& session, TCompetitorInfo& Competitor, QString& Text) {
  Text.clear();
  GapToPrev(session, Competitor, Text, nullptr, CurrentClassGapSettings(session));
}
void ClassGapToPrev(Session& session, TCompetitorInfo& Competitor, QString& Text, ClassGapMemo& Memo,
                    const ClassGapSettings& Settings) {
  GapToPrev(session, Competitor, Text, &Memo, Settings);
}

bool FinishFlagShown(const TSessionInfo& session) {
  const QString& flag = session.FlagStatus;
  return flag.startsWith(u'K') || flag.startsWith(u'F') || flag == u"C" || flag == u"CHECKERED" ||
         session.SessionStatus == u"Finished";
}

QString FramedText(char16_t before, const QString& text, char16_t after) {
  QString result;
  result.reserve(text.size() + 2);
  if (before != 0) result.append(QChar(before));
  result.append(text);
  if (after != 0) result.append(QChar(after));
  return result;
}
