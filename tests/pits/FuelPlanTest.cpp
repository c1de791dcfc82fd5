/*
 * Checks pit fuel arithmetic in layers, from number text and unit conversion up to a whole race
 * estimate. The first tests call free functions directly: they format figures, place fuel windows,
 * count fuel lap by lap and build a car's plan from an ini list. The calculator tests go through a
 * small harness that supplies a default race, answers the calculator's questions from a queue and
 * records its messages. The last test sends that same race through the key=value entry point, so
 * its expected figures must stay in step with the harness defaults.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "model/FieldBuilder.h"
#include "pits/PitsFixture.h"
#include "pits/core/FuelPlan.h"
#include "pits/core/FuelUnits.h"
#include "pits/core/PitCalculator.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"

namespace {

// Joins the window laps with spaces so that a whole list compares as one string; an empty list
// gives "", which is how the tests below recognise "no windows".
QString Windows(const DynArray<int32_t>& windows) {
  QStringList laps;
  for (int32_t k = 0; k < windows.Length(); ++k) laps << QString::number(windows[k]);
  return laps.join(u' ');
}

}  // namespace

TEST(FuelUnits, FixedTextRoundsOnceAtDigitsOrPlaces) {
  ScopedDecimalSeparator dot(u'.');
  struct Case {
    double value;
    // precision counts significant digits and decimals counts places after the separator; the
    // coarser of the two decides the rounding.
    int precision, decimals;
    const char* want;
  };
  // 12.345 at 3 digits and 4 places becomes 12.3 and is then padded to 12.3000. 1.946 must give
  // 1.9: rounding first to 1.95 and then again would give 2.0. 123456 has more integer digits than
  // the 4 allowed, so it switches to an exponent, and -0.04 rounds to zero without keeping its
  // minus sign.
  const Case cases[] = {
      {static_cast<double>(kMpgLitresPer100Km / 3.2), 4, 2, "73.50"},
      {static_cast<double>(kMpgLitresPer100Km / 8.0), 4, 2, "29.40"},
      {3.2, 6, 4, "3.2000"},
      {12.34, 3, 1, "12.3"},
      {12.345, 3, 4, "12.3000"},
      {2.324, 3, 1, "2.3"},
      {1.946, 2, 1, "1.9"},
      {123456.0, 4, 2, "1.235E5"},
      {0.0, 3, 1, "0.0"},
      {-0.04, 3, 1, "0.0"},
      {32.5, 7, 3, "32.500"},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedText(c.value, c.precision, c.decimals), c.want) << c.value;
  // Declared after the dot, so the comma is in force for the check that follows.
  ScopedDecimalSeparator comma(u',');
  EXPECT_EQ(FixedText(3.25, 6, 4), "3,2500");
}

TEST(FuelUnits, ConversionsUseTheStatedConstants) {
  EXPECT_DOUBLE_EQ(GallonsToLitres(1.0), 3.7854118);
  EXPECT_NEAR(LitresToGallons(1.0), 0.26417, 0.000005);
  EXPECT_DOUBLE_EQ(MilesToKm(2.0), 3.218688);
  // The flip divides a constant by the value, so it converts mpg to L/100 km and back again with
  // the same call.
  EXPECT_NEAR(EconomyFlip(EconomyFlip(3.2432)), 3.2432, 1e-12);
  EXPECT_NEAR(EconomyFlip(3.2432432), 72.5245, 0.0001);
}

TEST(FuelPlan, WindowsCountBackFromTheFinishInWholeTanks) {
  // A tank gives 18.5 x 3.25 / 2 = 30.06 laps, counted as 30: 100 - 30 = 70, then 40, then 10.
  EXPECT_EQ(Windows(FuelWindowsFor(18.5, 3.25, 2.0, 100, 2)), "10 40 70");
  // 45 laps and 2 pace laps need 47 laps of fuel, 30.06 a tank: one stop, from lap 15 the rest fits.
  EXPECT_EQ(Windows(FuelWindowsFor(18.5, 3.25, 2.0, 45, 2)), "15");
  // A race inside one tank, no length, no economy, a tank worth less than a lap: no windows, no error.
  EXPECT_EQ(Windows(FuelWindowsFor(18.5, 3.25, 2.0, 20, 2)), "");
  EXPECT_EQ(Windows(FuelWindowsFor(18.5, 3.25, 0.0, 100, 2)), "");
  EXPECT_EQ(Windows(FuelWindowsFor(18.5, 0.0, 2.0, 100, 2)), "");
  // A negative capacity is treated like the other unusable inputs.
  EXPECT_EQ(Windows(FuelWindowsFor(-1.0, 3.25, 2.0, 100, 2)), "");
  EXPECT_EQ(Windows(FuelWindowsFor(0.5, 3.25, 2.0, 100, 2)), "");
}

TEST(FuelPlan, LapFuelRecountsFromTheLastStopGreenOnlyAfterGreen) {
  testsupport::FieldBuilder field;
  const int32_t a = field.Add("7", 4);
  TCompetitorInfo& car = field[a];
  car.FuelCapacity = 18.5;
  car.FuelEconomyG = 4.0;
  car.FuelEconomyY = 8.0;
  // Laps 0 to 4 make five records, because lap 0 carries the fuel of the pace laps.
  for (int lap = 0; lap <= 4; ++lap) field.Lap(a, lap).TrackStatus = QStringLiteral("G");
  field.Lap(a, 2).TrackStatus = QStringLiteral("Y");
  // From the start: pace laps at the yellow rate into lap 0; lap 2 (yellow) and lap 3 (after yellow)
  // at the yellow rate.
  UpdateLapFuel(car, LapFuelVariant::Save, 2.0, 2);
  // A lap costs 2 / 4 = 0.5 under green and 2 / 8 = 0.25 under yellow. Two pace laps give 0.5 at
  // lap 0, and the running total then adds 0.5, 0.25, 0.25 and 0.5.
  EXPECT_DOUBLE_EQ(car.LapTimes[0].FuelUsed, 0.5);
  EXPECT_DOUBLE_EQ(car.LapTimes[1].FuelUsed, 1.0);
  EXPECT_DOUBLE_EQ(car.LapTimes[2].FuelUsed, 1.25);
  EXPECT_DOUBLE_EQ(car.LapTimes[3].FuelUsed, 1.5);
  EXPECT_DOUBLE_EQ(car.LapTimes[4].FuelUsed, 2.0);

  // Pitted on its current lap: the save starts the count there, the plan keeps it.
  car.LastPitLap = 4;
  car.LapTimes[4].FuelUsed = 0;
  // An implausible marker on the lap before the stop: if it is still 9 afterwards, the recount did
  // not touch laps before LastPitLap.
  car.LapTimes[3].FuelUsed = 9;
  TCompetitorInfo plan = car;
  // The explicit copy keeps the plan's lap records apart from the car's, so the 3.0 written next
  // cannot reach the records checked for the save variant.
  plan.LapTimes = car.LapTimes.Copy();
  plan.LapTimes[4].FuelUsed = 3.0;
  UpdateLapFuel(plan, LapFuelVariant::Plan, 2.0, 2);
  EXPECT_DOUBLE_EQ(plan.LapTimes[4].FuelUsed, 3.0);
  UpdateLapFuel(car, LapFuelVariant::Save, 2.0, 2);
  EXPECT_DOUBLE_EQ(car.LapTimes[4].FuelUsed, 0.0);
  EXPECT_DOUBLE_EQ(car.LapTimes[3].FuelUsed, 9.0);

  // Over the tank under the plan: clamped to 0.
  plan.LapTimes[4].FuelUsed = 30.0;
  // 30 exceeds the 18.5 capacity, which is what triggers the reset even though the plan otherwise
  // keeps the count on the pit lap.
  UpdateLapFuel(plan, LapFuelVariant::Plan, 2.0, 2);
  EXPECT_DOUBLE_EQ(plan.LapTimes[4].FuelUsed, 0.0);
}

TEST(FuelPlan, StopPlanReadsTheListAndGivesANewCarTwoPaceLapEntries) {
  // Declared before the list so that the directory outlives it; Qt removes the directory when this
  // object is destroyed.
  QTemporaryDir dir;
  IniFile list(dir.filePath(QStringLiteral("FuelEconomy.ini")));
  list.WriteFloat(QStringLiteral("Car_07"), QStringLiteral("Green"), 4.0);
  list.WriteFloat(QStringLiteral("FuelEconomy"), QStringLiteral("Capacity"), 20.0);
  TSessionInfo session;
  session.TrackLength = 2.0;
  session.TotalLaps = 100;
  session.PaceLaps = 2;
  TCompetitorInfo car;
  car.RegNr = QStringLiteral("7");
  const TCompetitorInfo seven = GetFuelEconomy(car, list, session, 18.5);
  EXPECT_DOUBLE_EQ(seven.FuelEconomyG, 3.25);  // "07" is another car
  EXPECT_DOUBLE_EQ(seven.FuelEconomyY, 7.0);
  // The capacity in the list's general section wins over the 18.5 passed in, while the economies,
  // having no entry for this car, fall back to 3.25 and 7.0.
  EXPECT_DOUBLE_EQ(seven.FuelCapacity, 20.0);
  // Stops the test here if the length is wrong, since the next lines index both entries.
  ASSERT_EQ(seven.LapTimes.Length(), 2);
  EXPECT_DOUBLE_EQ(seven.LapTimes[0].FuelUsed, 2.0 / 7.0 * 2);
  EXPECT_DOUBLE_EQ(seven.LapTimes[1].FuelUsed, 2.0 / 7.0 * 2);
  // With the 20 gallon tank, 20 x 3.25 / 2 = 32.5 gives 32 whole laps, so the windows are 100 - 32
  // = 68, then 36 and 4.
  EXPECT_EQ(Windows(seven.FuelWindowLaps), "4 36 68");
  car.RegNr = QStringLiteral("07");
  EXPECT_DOUBLE_EQ(GetFuelEconomy(car, list, session, 18.5).FuelEconomyG, 4.0);
  session.TrackLength = 0;
  EXPECT_EQ(GetFuelEconomy(car, list, session, 18.5).FuelEconomyG, 0.0);
}

namespace {

// Holds a complete timed race that a test alters before Run. The calculator writes its results
// back into fields and session, so the tests read them here afterwards.
struct Calc {
  PitCalcFields fields;
  PitCalcSession session;
  QStringList asked, said;
  QStringList answers;
  Calc() {
    fields.trackLength = QStringLiteral("2.000");
    fields.capacity = QStringLiteral("18.5");
    fields.green = QStringLiteral("3.25");
    fields.yellow = QStringLiteral("7.0");
    fields.raceDuration = QStringLiteral("2:45:00");
    fields.greenLapTime = QStringLiteral("1:40.000");
    fields.yellowLapTime = QStringLiteral("2:30.000");
    fields.yellowLaps = QStringLiteral("10");
    fields.totalLaps = QStringLiteral("0");
    fields.pitTime = QStringLiteral("60");
    session.trackLength = 2.0;
    session.paceLaps = 2;
  }
  bool Run() {
    PitCalculator calc(fields, session);
    calc.Ask = [this](const QString& title, const QString& prompt, QString& text) {
      asked << title + QStringLiteral(": ") + prompt;
      // With no answer left the question counts as cancelled; asked has already recorded it by
      // then.
      if (answers.isEmpty()) return false;
      text = answers.takeFirst();
      return true;
    };
    calc.Message = [this](const QString& text) { said << text; };
    return calc.Run();
  }
};

}  // namespace

TEST(PitCalculator, TimedRaceWithAndWithoutYellow) {
  ScopedDecimalSeparator dot(u'.');
  Calc c;
  ASSERT_TRUE(c.Run());
  // 98 laps of 100 s plus three 60 s stops take 9980 s, the 2:46:20 below; 97 laps would end at
  // 9880 s, short of the 9900 s duration.
  EXPECT_EQ(c.fields.totalLaps, "98");
  EXPECT_EQ(c.session.totalLaps, 98);
  EXPECT_EQ(c.fields.stopsRequired, "2.3 stops");
  EXPECT_EQ(c.fields.etaGreen, "2:46:20.000");
  // 83 green laps, 10 yellow laps of 150 s and two stops give 8300 + 1500 + 120 = 9920 s, or
  // 2:45:20. The 1.9 stops are rounded up to two whole ones for the time.
  EXPECT_EQ(c.fields.totalLapsWithYellow, "93L (1.9 PS)");
  EXPECT_EQ(c.fields.etaYellow, "2:45:20.000");
  EXPECT_EQ(c.session.pitStopTime, 60000);
  EXPECT_TRUE(c.asked.isEmpty());

  // The same at time scale 10: times are stored scaled, shown the same.
  Calc scaled;
  scaled.session.timeScale = 10;
  ASSERT_TRUE(scaled.Run());
  EXPECT_EQ(scaled.fields.etaGreen, "2:46:20.000");
  // 60 s x 1000 ms x scale 10.
  EXPECT_EQ(scaled.session.pitStopTime, 600000);
}

TEST(PitCalculator, RaceLengthOnlyAndMissingInputs) {
  ScopedDecimalSeparator dot(u'.');
  Calc c;
  c.fields.raceDuration = QString();
  c.fields.totalLaps = QStringLiteral("100");
  ASSERT_TRUE(c.Run());
  EXPECT_EQ(c.fields.totalLaps, "100");
  EXPECT_EQ(c.session.totalLaps, 0);  // a race length alone does not set the session's laps
  // stops(100, 0) = 2.38: 3 stops of 60 s and 100 laps of 1:40.
  EXPECT_EQ(c.fields.stopsRequired, "2.4 stops");
  EXPECT_EQ(c.fields.etaGreen, "2:49:40.000");
  // The distance stays at 100 laps; ten of them under yellow use less fuel, so the stops needed
  // fall from 2.4 to 2.2.
  EXPECT_EQ(c.fields.totalLapsWithYellow, "100L (2.2 PS)");

  // Neither duration nor laps: both asked for, then refused.
  Calc none;
  // The harness leaves totalLaps at "0", which counts as not entered, so clearing the duration
  // leaves neither length.
  none.fields.raceDuration = QString();
  ASSERT_FALSE(none.Run());
  EXPECT_EQ(none.asked, QStringList({"Race Duration: Race Duration (hh:mm:ss)", "Race Length: Race Length (Laps)"}));
  EXPECT_EQ(none.said, QStringList{"Race Distance or Duration must be entered"});

  // A missing green economy is asked for; an unreadable answer ends the run with its message.
  Calc green;
  green.fields.green = QStringLiteral("0");
  green.answers = {QStringLiteral("x")};
  ASSERT_FALSE(green.Run());
  EXPECT_EQ(green.asked, QStringList{"Green Fuel Economy: Green Fuel Economy (mpg)"});
  EXPECT_EQ(green.said, QStringList{"Invalid Green Fuel Economy x"});
}

TEST(PitCalculator, OscillatingEstimateEnds) {
  ScopedDecimalSeparator dot(u'.');
  Calc c;
  c.fields.greenLapTime = QStringLiteral("1:20.000");
  c.fields.green = QStringLiteral("2.5");
  c.session.trackLength = 1.5;
  // Returning at all is part of the check: the search for a lap count has to give up when its
  // estimates keep alternating.
  ASSERT_TRUE(c.Run());
  EXPECT_FALSE(c.fields.totalLaps.isEmpty());
  EXPECT_FALSE(c.fields.etaYellow.isEmpty());
  // The two estimates never agree for this input: the last one is shown as such.
  EXPECT_EQ(c.fields.stopsRequired, "3.0 stops (estimate)");
  EXPECT_EQ(c.fields.totalLaps, "122");
}

TEST(PitCalculator, KeyValueLineForTheHeadlessTool) {
  QString line, error;
  ASSERT_TRUE(PitCalcLine(QStringLiteral("duration=2:45:00,lap=1:40.000,yellow-lap=2:30.000,yellow-laps=10,"
                                         "length=2.0,capacity=18.5,green=3.25,yellow=7.0,pace=2,pit=60"),
                          line, error));
  // The fields come in a fixed order: laps, stops, green finish time, laps with yellow, yellow
  // finish time.
  EXPECT_EQ(line, "98,2.3 stops,2:46:20.000,93L (1.9 PS),2:45:20.000");
  // The same race in metric units: 3.218688 km, 70.03 L, L/100Km economies.
  ASSERT_TRUE(
      PitCalcLine(QStringLiteral("duration=2:45:00,lap=1:40,yellow-lap=2:30,yellow-laps=10,length=3.218688,"
                                 "capacity=70.0301183,green=72.3737182546,yellow=33.6020834753,pit=60,metric=1"),
                  line, error));
  EXPECT_EQ(line, "98,2.3 stops,2:46:20.000,93L (1.9 PS),2:45:20.000");
  // Nobody can be prompted here, so the calculator's refusal comes back through error instead.
  EXPECT_FALSE(PitCalcLine(QStringLiteral("laps=0,length=2,capacity=18.5,green=3.25,yellow=7"), line, error));
  EXPECT_EQ(error, "Race Distance or Duration must be entered");
  EXPECT_FALSE(PitCalcLine(QStringLiteral("speed=3"), line, error));
  EXPECT_EQ(error, "--pit-calc: unknown key speed");
}
