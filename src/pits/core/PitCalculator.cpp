/*
 * Estimates laps, fuel stops and finishing times for a race limited by laps, by time or by both,
 * once under green throughout and once with the given yellow laps. Run guards Run2, which reads
 * the text fields, asks for missing values, picks the kind of race and writes the results back
 * into the fields. The readers throw Stop to abandon a calculation. The tank, track length and
 * both economies must be set before the stops formula is used, since it divides by three of them.
 * PitCalcLine feeds the same calculation from key=value pairs.
 */
#include "pits/core/PitCalculator.h"

#include <QStringList>
#include <cmath>

#include "pits/core/FuelUnits.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/TimeText.h"
#include "model/DebugLog.h"

namespace {

double Ceil(double value) { return std::ceil(value); }

}  // namespace

double PitCalculator::ReadNumber(const QString& text) const {
  double value = 0;
  if (!ReadEditNumber(text, value)) throw Stop{};
  return value;
}

int32_t PitCalculator::ReadInteger(const QString& text) const {
  int32_t value = 0;
  if (!ReadEditInteger(text, value)) throw Stop{};
  return value;
}

// Economy is held in mpg whatever the session shows: a metric 23.52 L/100Km becomes about 10.
double PitCalculator::ReadEconomy(const QString& text) const {
  const double value = ReadNumber(text);
  return session_.metric ? EconomyFlip(value) : value;
}

bool PitCalculator::AskFor(const QString& title, const QString& prompt, QString& text) {
  return Ask ? Ask(title, prompt, text) : false;
}

void PitCalculator::Say(const QString& text, const QString& focus) {
  if (Message) Message(text);
  if (Focus && !focus.isEmpty()) Focus(focus);
}

// Fuel burned divided by the tank, less one because the car starts full; pace laps burn at the
// yellow rate. For 100 green laps and 2 pace laps of 2 miles at 4 and 8 mpg with 18 gallons: (25 +
// 0.25) * 2 / 18 - 1 = 1.81. Callers round up where whole stops count.
double PitCalculator::Stops(double greenLaps, double yellowLaps) const {
  return (greenLaps / G_ + (session_.paceLaps + yellowLaps) / Y_) * session_.trackLength / session_.fuelCapacity - 1;
}

// Times were multiplied by the time scale when read, so it is divided out again here.
QString PitCalculator::Eta(double scaledMs) const {
  return SecondsToTimeText(true, 3, scaledMs / 1000.0 / session_.timeScale);
}

// A Stop ends the run quietly, while other standard exceptions are logged. Fields and session
// values written before the failure keep their new values.
bool PitCalculator::Run() {
  try {
    Run2();
    return true;
  } catch (const Stop&) {
  } catch (const std::exception&) {
    LogCaughtFault(QStringLiteral("the pit calculator"));
  }
  return false;
}

void PitCalculator::Run2() {
  PitCalcFields& f = fields_;
  PitCalcSession& s = session_;
  const bool metric = s.metric;
  const int32_t scale = s.timeScale > 0 ? s.timeScale : 1;
  s.fuelCapacity = metric ? LitresToGallons(ReadNumber(f.capacity)) : ReadNumber(f.capacity);
  G_ = ReadEconomy(f.green);
  Y_ = ReadEconomy(f.yellow);
  const auto time = [scale](const QString& text) { return static_cast<double>(TimeTextToMSecs(text)) * scale; };
  double D = time(f.raceDuration);
  double LT = time(f.greenLapTime);
  const double YLT = time(f.yellowLapTime);
  const int32_t YL = ReadInteger(f.yellowLaps);
  int32_t RL = ReadInteger(f.totalLaps);

  if (s.trackLength == 0) {
    // The result of AskFor is ignored: a declined question leaves this zero in place, and the
    // check ahead of the race cases then stops the run.
    QString answer = QStringLiteral("0.0");
    AskFor(QStringLiteral("Track Length"),
           metric ? QStringLiteral("Track Length (km)") : QStringLiteral("Track Length (miles)"), answer);
    const double shown = ReadNumber(answer);
    s.trackLength = metric ? KmToMiles(shown) : shown;
    f.trackLength = FixedText(metric ? MilesToKm(s.trackLength) : s.trackLength, 6, 3);
  }
  if (s.fuelCapacity == 0) {
    QString answer = QStringLiteral("0.0");
    AskFor(QStringLiteral("Fuel Tank Capacity"),
           metric ? QStringLiteral("Fuel Tank Capacity (L)") : QStringLiteral("Fuel Tank Capacity (gallons)"), answer);
    const double shown = ReadNumber(answer);
    s.fuelCapacity = metric ? LitresToGallons(shown) : shown;
    f.capacity = FormatGeneral(metric ? GallonsToLitres(s.fuelCapacity) : s.fuelCapacity, 15, DecimalSeparator());
  }
  // The answer goes into the edit before it is read, so an unreadable one stays visible and is
  // named in the message.
  const auto economy = [&](const char* name, QString& edit, double& value) {
    if (value != 0) return;
    const QString title = QString::fromLatin1(name) + QStringLiteral(" Fuel Economy");
    QString answer = QStringLiteral("0");
    AskFor(title, title + (metric ? QStringLiteral(" (L/100Km)") : QStringLiteral(" (mpg)")), answer);
    edit = answer;
    double read = 0;
    if (!ReadEditNumber(edit, read)) {
      Say(QStringLiteral("Invalid ") + title + u' ' + edit);
      throw Stop{};
    }
    value = metric ? EconomyFlip(read) : read;
  };
  economy("Green", f.green, G_);
  economy("Yellow", f.yellow, Y_);
  if (D == 0 && RL == 0) {
    AskFor(QStringLiteral("Race Duration"), QStringLiteral("Race Duration (hh:mm:ss)"), f.raceDuration);
    D = time(f.raceDuration);
    if (D == 0) {
      AskFor(QStringLiteral("Race Length"), QStringLiteral("Race Length (Laps)"), f.totalLaps);
      RL = ReadInteger(f.totalLaps);
    }
    if (D == 0 && RL == 0) {
      Say(QStringLiteral("Race Distance or Duration must be entered"), QStringLiteral("totalLaps"));
      throw Stop{};
    }
  }
  // Without a lap count the laps come from dividing the duration by this time, so it must be above
  // 0.
  if (RL == 0 && LT == 0) {
    AskFor(QStringLiteral("Green Lap Time"), QStringLiteral("Green Lap Time (m:ss.zzz)"), f.greenLapTime);
    LT = time(f.greenLapTime);
    if (!(LT > 0)) {
      Say(QStringLiteral("Green Lap Time must be entered"), QStringLiteral("greenLapTime"));
      throw Stop{};
    }
  }
  s.pitStopTime = CheckedInt32(static_cast<int64_t>(TimeTextToMSecs(f.pitTime)) * scale);
  const double PT = s.pitStopTime;
  if (!(s.fuelCapacity != 0 && G_ != 0 && Y_ != 0 && s.trackLength != 0)) throw Stop{};

  // A has only a duration, B ends at the duration or the lap count, whichever comes first, and C
  // goes by laps. C also takes a race with both limits but no green lap time, since its duration
  // cannot be turned into laps.
  enum class Case { A, B, C } which;
  if (RL == 0 && D > 0)
    which = Case::A;
  else if (RL > 0 && D > 0 && LT > 0)
    which = Case::B;
  else if (RL > 0)
    which = Case::C;
  else {
    Say(QStringLiteral("TotalLaps or Race Duration Required"));
    throw Stop{};
  }
  const double L = s.trackLength, K = s.fuelCapacity;
  const auto stopsText = [](double stops) { return FixedText(stops, 3, 1) + QStringLiteral(" stops"); };
  if (which == Case::C) {
    const int32_t n = RL;
    double S = Stops(n, 0);
    f.totalLaps = QString::number(n);
    f.stopsRequired = stopsText(S);
    f.etaGreen = Eta(Ceil(S) * PT + n * LT);
    // Yellow laps replace green ones here, so the race keeps its length.
    const int32_t i = n - YL;
    S = Stops(i, YL);
    f.etaYellow = Eta(Ceil(S) * PT + i * LT + YL * YLT);
    f.totalLapsWithYellow = QString::number(n) + QStringLiteral("L (") + FixedText(S, 2, 1) + QStringLiteral(" PS)");
    return;
  }
  // A timed race: the laps that fit the duration with the stops they need. The two estimates charge
  // the pace laps at different rates and for some inputs never agree: after kMaxRounds the last
  // estimate is shown as such.
  double n = Ceil(D / LT);
  // The first lap count ignores stops, and the next line takes their time off. For 3600 s at 30 s
  // a lap that is 120 laps; the car in the Stops example needs 2.36 stops, so three stops of 40 s
  // leave 3480 / 30 = 116 laps.
  double S = Stops(n, 0);
  n = Ceil((D - Ceil(S) * PT) / LT);
  bool estimate = false;
  for (int round = 0; Ceil(S) != Ceil((s.paceLaps + n) / (K / (L / G_)) - 1); ++round) {
    if (round >= kMaxRounds) {
      estimate = true;
      break;
    }
    S = Stops(n, 0);
    n = Ceil((D - Ceil(S) * PT) / LT);
  }
  // The lap limit comes before the clock here, so the stops are worked out again for the shorter
  // race.
  if (which == Case::B && n > RL) {
    n = RL;
    S = Stops(n, 0);
  }
  const int32_t laps = CheckedInt32(Trunc(n));
  f.totalLaps = QString::number(laps);
  f.stopsRequired = stopsText(S) + (estimate ? QStringLiteral(" (estimate)") : QString());
  s.totalLaps = laps;
  if (which == Case::A)
    f.etaGreen = Eta(Ceil(S) * PT + n * LT);
  else
    f.etaGreen = Eta(static_cast<double>(Trunc(S + 1) * static_cast<int64_t>(PT) +
                                         static_cast<int64_t>(n) * static_cast<int64_t>(LT)));

  // Green laps of the race with yellows. Both branches give only a starting value, which the loop
  // below raises until the duration is filled.
  double i = 0;
  if (which == Case::A) {
    i = static_cast<double>(Trunc(n - Ceil(S) * PT / LT - YL * YLT / LT + YL)) - YL;
  } else {
    i = Ceil((D - YL * YLT) / LT);
    S = Stops(i, YL);
    i = Ceil((D - YL * YLT - Ceil(PT * S)) / LT);
  }
  S = Stops(i, YL);
  // Each round adds a lap of positive time, so the loop ends; the bound only guards nonsense input.
  for (int64_t guard = 0; Ceil(S) * PT + i * LT + YL * YLT < D; ++guard) {
    if (guard > 10000000) throw Stop{};
    i += 1;
    S = Stops(i, YL);
  }
  double m = i + YL;
  // The lap limit covers green and yellow laps together, so the green ones give way.
  if (which == Case::B && m > RL) {
    m = RL;
    i = m - YL;
    S = Stops(i, YL);
  }
  f.etaYellow = Eta(Ceil(S) * PT + i * LT + YL * YLT);
  f.totalLapsWithYellow =
      QString::number(Trunc(m)) + QStringLiteral("L (") + FixedText(S, 2, 1) + QStringLiteral(" PS)");
}

bool PitCalcLine(const QString& pairs, QString& line, QString& error) {
  // Numbers use a point whatever the locale, as the comma already separates the pairs and the
  // results.
  ScopedDecimalSeparator dot(u'.');
  PitCalcFields f;
  PitCalcSession s;
  // ReadNumber and ReadInteger stop on empty text, so number fields that may be left out start as
  // 0.
  f.capacity = QStringLiteral("0");
  f.green = QStringLiteral("0");
  f.yellow = QStringLiteral("0");
  f.yellowLaps = QStringLiteral("0");
  f.totalLaps = QStringLiteral("0");
  s.paceLaps = 2;
  // Kept as typed until the pairs are all read, because metric may follow length.
  double length = 0;
  for (const QString& pair : pairs.split(u',', Qt::SkipEmptyParts)) {
    const qsizetype eq = pair.indexOf(u'=');
    const QString key = pair.left(eq).trimmed().toLower();
    const QString value = eq < 0 ? QString() : pair.mid(eq + 1).trimmed();
    if (key == u"duration")
      f.raceDuration = value;
    else if (key == u"lap")
      f.greenLapTime = value;
    else if (key == u"yellow-lap")
      f.yellowLapTime = value;
    else if (key == u"yellow-laps")
      f.yellowLaps = value;
    else if (key == u"length") {
      if (!ReadEditNumber(value, length)) {
        error = QStringLiteral("--pit-calc: length is not a number: ") + value;
        return false;
      }
    } else if (key == u"capacity")
      f.capacity = value;
    else if (key == u"green")
      f.green = value;
    else if (key == u"yellow")
      f.yellow = value;
    else if (key == u"pace") {
      if (!ReadEditInteger(value, s.paceLaps)) {
        error = QStringLiteral("--pit-calc: pace is not a whole number: ") + value;
        return false;
      }
    } else if (key == u"pit")
      f.pitTime = value;
    else if (key == u"laps")
      f.totalLaps = value;
    else if (key == u"metric")
      s.metric = value == u"1" || value.toLower() == u"true" || value.toLower() == u"yes";
    else {
      error = QStringLiteral("--pit-calc: unknown key ") + key;
      return false;
    }
  }
  // The length is typed in the shown unit.
  s.trackLength = s.metric ? KmToMiles(length) : length;
  PitCalculator calc(f, s);
  // Messages are collected for the error text. No Ask handler is set, so a missing tank fails the
  // run instead of prompting; that stop says nothing, hence the general text below.
  QStringList messages;
  calc.Message = [&messages](const QString& text) { messages << text; };
  if (!calc.Run()) {
    error = messages.isEmpty() ? QStringLiteral("--pit-calc: the inputs give no result")
                               : messages.join(QStringLiteral("; "));
    return false;
  }
  line = QStringList{f.totalLaps, f.stopsRequired, f.etaGreen, f.totalLapsWithYellow, f.etaYellow}.join(u',');
  return true;
}
