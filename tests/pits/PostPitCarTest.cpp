// The post pit car window: the two markers' times, the team-car list, the fuel block's arithmetic
// and its Apply, through a scripted user.

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/ScriptedWindowUi.h"
#include "model/FieldBuilder.h"
#include "model/GridSettings.h"
#include "model/ModelNotifier.h"
#include "pits/PitsFixture.h"
#include "pits/PitsWindows.h"
#include "pits/TfrmPostPitCar.h"
#include "pits/core/FuelUnits.h"
#include "pits/core/PostPitFuel.h"
#include "platform/FormatSettings.h"
#include "widgets/PostPitMarker.h"
#include "widgets/WindowRegistry.h"

// These checks call the helpers directly, with no window open, so a failure here points to the
// arithmetic or the list handling rather than to the edits.
TEST(PostPitFuel, TeamCarListTimesAndEconomyForms) {
  // The given car moves to the head and the others keep their order: 7 leaves the end of 12,5,7
  // and the result is 7,12,5.
  EXPECT_EQ(TeamCarsWith(QStringLiteral("12,5,7"), QStringLiteral("7")), "7,12,5");
  EXPECT_EQ(TeamCarsWith(QStringLiteral("12,5,7"), QStringLiteral("5")), "5,12,7");
  // Blanks and empty entries drop out of the list, and a car that is already first stays there
  // once.
  EXPECT_EQ(TeamCarsWith(QStringLiteral("12, 5,,7"), QStringLiteral("12")), "12,5,7");
  EXPECT_EQ(TeamCarsWith(QString(), QStringLiteral("3")), "3");
  // Seconds become milliseconds and are then multiplied by the scale: 32.3 s is 32300 ms, and at
  // ten units per millisecond 323000. 32.3 has no exact binary form, so cutting off the fraction
  // instead of rounding could come out one unit short.
  EXPECT_EQ(SecondsToScaledTime(32.3, 10), 323000);
  EXPECT_EQ(SecondsToScaledTime(15.5, 10), 155000);
  EXPECT_EQ(SecondsToScaledTime(25, 1), 25000);

  // The expected texts are written with a dot, so the separator is fixed for this scope.
  ScopedDecimalSeparator dot(u'.');
  // The arguments after the entry are lap length in miles, tank capacity and the metric flag. A
  // lap takes 2.0 / 3.25 = 0.615 gallons, and a tank lasts 20 * 3.25 / 2.0 = 32.5 laps.
  auto t = CompleteEconomy(EconomyEntry::Economy, 3.25, 2.0, 20.0, false);
  ASSERT_TRUE(t);
  EXPECT_EQ(FixedText(t->perLap, 12, 3), "0.615");
  EXPECT_EQ(FixedText(t->perTank, 12, 3), "32.500");
  // The same sum backwards: 32.5 laps of 2 miles on 20 gallons is 65 / 20 = 3.25 mpg.
  t = CompleteEconomy(EconomyEntry::PerTank, 32.5, 2.0, 20.0, false);
  ASSERT_TRUE(t);
  EXPECT_DOUBLE_EQ(t->economy, 3.25);
  // Metric: 20 gallons as litres, 3.25 mpg as L/100Km; the per-lap figure comes back in litres.
  t = CompleteEconomy(EconomyEntry::Economy, EconomyFlip(3.25), 2.0, GallonsToLitres(20.0), true);
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->perLap, GallonsToLitres(2.0 / 3.25), 1e-9);
  // Laps per tank is a plain count, so the metric result is the same 32.5 as the US one.
  EXPECT_NEAR(t->perTank, 32.5, 1e-9);
  // The figures divide by one another, so a zero or negative entry gives an empty result instead
  // of an infinite or negative economy.
  EXPECT_FALSE(CompleteEconomy(EconomyEntry::Economy, 0.0, 2.0, 20.0, true));
  EXPECT_FALSE(CompleteEconomy(EconomyEntry::PerLap, -1.0, 2.0, 20.0, false));
}

// Each form entered gives the other two, every field its own figure, in US and metric units: a 2.5-mile
// lap and an 18-gallon tank (68.137 litres). Worked by hand: 3.6 mpg is 0.694 gallons a lap, 25.92
// laps a tank; 50 L/100Km is 4.704 mpg, 2.012 litres a lap, 33.871 laps.
TEST(PostPitFuel, EveryFormEnteredGivesTheOtherTwo) {
  ScopedDecimalSeparator dot(u'.');
  // The column of the entered form must give back the entered value, so each row also shows that
  // the entry itself is not disturbed.
  const struct {
    bool metric;
    EconomyEntry entered;
    double value;
    const char *economy, *perLap, *perTank;
  } cases[] = {
      {false, EconomyEntry::Economy, 3.6, "3.600", "0.694", "25.920"},
      {false, EconomyEntry::PerLap, 0.625, "4.000", "0.625", "28.800"},
      {false, EconomyEntry::PerTank, 24.0, "3.333", "0.750", "24.000"},
      {true, EconomyEntry::Economy, 50.0, "50.000", "2.012", "33.871"},
      {true, EconomyEntry::PerLap, 2.0, "49.710", "2.000", "34.069"},
      {true, EconomyEntry::PerTank, 30.0, "56.452", "2.271", "30.000"},
  };
  for (const auto& c : cases) {
    // Only the capacity changes unit with the flag; the lap length stays 2.5 miles in the metric
    // rows too.
    const auto t = CompleteEconomy(c.entered, c.value, 2.5, c.metric ? GallonsToLitres(18.0) : 18.0, c.metric);
    ASSERT_TRUE(t) << c.value;
    EXPECT_EQ(FixedText(t->economy, 12, 3), c.economy) << c.metric << " " << c.value;
    EXPECT_EQ(FixedText(t->perLap, 12, 3), c.perLap) << c.metric << " " << c.value;
    EXPECT_EQ(FixedText(t->perTank, 12, 3), c.perTank) << c.metric << " " << c.value;
  }
}

namespace {

// The form is deleted by the shell's destructor, so the reference from Window() is good only while
// the shell lives.
struct PostPitShell : testsupport::PitsShell {
  TfrmPostPitCar& Window() { return Form<TfrmPostPitCar>("TfrmPostPitCar"); }
};

// setText alone does not emit editingFinished, so the signal is sent by hand to run what the
// window does when the user leaves the edit. The name must be that of an edit in the window.
void Leave(TfrmPostPitCar& window, const char* name, const QString& text) {
  QLineEdit* edit = window.Edit(QString::fromLatin1(name));
  edit->setText(text);
  emit edit->editingFinished();
}

}  // namespace

// One window goes through the whole sequence, and later steps rest on earlier ones: the stored
// start gives the range, and the change of team car decides what Apply needs. Moving a block
// changes the expected values after it.
TEST(PostPitCarWindow, MarkersTeamCarAndFuelBlock) {
  testsupport::FieldBuilder field;
  const int32_t a = field.Add(QStringLiteral("7"), 10);
  field.Add(QStringLiteral("12"), 10);
  field[a].FuelCapacity = 20.0;
  field[a].FuelEconomyG = 3.25;
  field[a].FuelEconomyY = 7.0;
  field.Lap(a, 10).FuelUsed = 6.5;
  CurrentSession().TrackData.TrackLength = 2.0;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7,12");
  // Assigned after the fuel figures above, so that the team car carries them.
  CurrentSession().TeamCarInfo = field[a];
  // Both settings are in milliseconds while the edits show seconds: 25000 reads as 25, 5000 as 5,
  // and the end is their sum, 30.
  CurrentSettings().PitStopTime = 25000;
  CurrentSettings().PitStopRange = 5000;
  PostPitShell shell;
  TfrmPostPitCar& window = shell.Window();
  EXPECT_EQ(window.windowTitle(), "Post Pit Car");
  window.show();
  EXPECT_EQ(window.Edit(QStringLiteral("edtPostPitCar"))->text(), "7");
  EXPECT_EQ(window.Edit(QStringLiteral("edtPostPitStart"))->text(), "25");
  EXPECT_EQ(window.Edit(QStringLiteral("edtPostPitRange"))->text(), "5");
  EXPECT_EQ(window.Edit(QStringLiteral("edtPostPitEnd"))->text(), "30");
  // The fuel block of the team car.
  EXPECT_EQ(window.Edit(QStringLiteral("edtCustomFuelCapacity"))->text(), "20.000");
  EXPECT_EQ(window.Edit(QStringLiteral("edtCustomFuelUsed"))->text(), "6.500");
  // Available is capacity less used: 20 - 6.5 = 13.5.
  EXPECT_EQ(window.Edit(QStringLiteral("edtCustomFuelAvailable"))->text(), "13.500");
  EXPECT_EQ(window.Edit(QStringLiteral("edtCustomGreenPerLap"))->text(), "0.615");
  EXPECT_EQ(window.Edit(QStringLiteral("edtCustomGreenPerTank"))->text(), "32.500");
  EXPECT_EQ(window.Edit(QStringLiteral("edtCustomGreenEconomy"))->text(), "3.250");
  EXPECT_EQ(window.Edit(QStringLiteral("edtCustomYellowEconomy"))->text(), "7.000");
  // Yellow uses the same sums as green with its own economy: 2.0 / 7.0 = 0.286 gallons a lap, and
  // 20 * 7.0 / 2.0 = 70 laps a tank.
  EXPECT_EQ(window.Edit(QStringLiteral("edtCustomYellowPerLap"))->text(), "0.286");
  EXPECT_EQ(window.Edit(QStringLiteral("edtCustomYellowPerTank"))->text(), "70.000");
  EXPECT_EQ(window.Label(QStringLiteral("labGPL"))->text(), "gal/Lap");

  // End 40 sets the range edit only; leaving the range stores it.
  Leave(window, "edtPostPitEnd", QStringLiteral("40"));
  // The range is worked out from the start, 40 - 25 = 15, while the stored value is still the old
  // 5000.
  EXPECT_EQ(window.Edit(QStringLiteral("edtPostPitRange"))->text(), "15");
  EXPECT_EQ(CurrentSettings().PitStopRange, 5000);
  Leave(window, "edtPostPitRange", QStringLiteral("15"));
  EXPECT_EQ(CurrentSettings().PitStopRange, 15000);
  // Text that is not a number leaves the stored start as it was.
  Leave(window, "edtPostPitStart", QStringLiteral("abc"));
  EXPECT_EQ(CurrentSettings().PitStopTime, 25000);

  // A follow car typed as the team car goes to the head of the list.
  Leave(window, "edtPostPitCar", QStringLiteral("12"));
  EXPECT_EQ(CurrentSettings().MainOptions.TeamCars, "12,7");
  EXPECT_EQ(CurrentSession().TeamCarInfo.RegNr, "12");

  // The second marker as the map reads it.
  Leave(window, "edtPostPit2Start", QStringLiteral("32.3"));
  Leave(window, "edtPostPit2Range", QStringLiteral("4"));
  // The first call fetches the reader and the second runs it. Start and range alone make no
  // marker; it stays empty until a car is entered.
  EXPECT_FALSE(SecondPostPitMarker()());
  Leave(window, "edtPostPit2Car", QStringLiteral("P1"));
  const auto marker = SecondPostPitMarker()();
  ASSERT_TRUE(marker);
  // The car comes through as typed, and the times are in milliseconds: 32.3 s is 32300, and with a
  // range of 4 s the end edit shows 36.3.
  EXPECT_EQ(marker->car, "P1");
  EXPECT_EQ(marker->start, 32300);
  EXPECT_EQ(marker->range, 4000);
  EXPECT_EQ(window.Edit(QStringLiteral("edtPostPit2End"))->text(), "36.3");

  // Apply: an empty used edit writes 0; a bad number or a zero economy changes nothing.
  window.CarNumber().setEditText(QStringLiteral("7"));
  // The team car is 12 by now, so the box was set back to 7 to make Apply write to the competitor
  // at index a.
  window.Edit(QStringLiteral("edtCustomFuelUsed"))->clear();
  window.Edit(QStringLiteral("edtCustomFuelCapacity"))->setText(QStringLiteral("18.5"));
  window.btnApplyClick();
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[a].LapTimes[10].FuelUsed, 0.0);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[a].FuelCapacity, 18.5);
  window.Edit(QStringLiteral("edtCustomFuelCapacity"))->setText(QStringLiteral("x"));
  // The used fuel is a valid 3 here, so the 0 read back below shows that one bad edit stops the
  // whole Apply and not just its own field.
  window.Edit(QStringLiteral("edtCustomFuelUsed"))->setText(QStringLiteral("3"));
  window.btnApplyClick();
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[a].FuelCapacity, 18.5);
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[a].LapTimes[10].FuelUsed, 0.0);
  window.Edit(QStringLiteral("edtCustomFuelCapacity"))->setText(QStringLiteral("19"));
  // The capacity of 19 is valid this time; the zero economy alone keeps the stored 18.5.
  window.Edit(QStringLiteral("edtCustomGreenEconomy"))->setText(QStringLiteral("0"));
  window.btnApplyClick();
  EXPECT_DOUBLE_EQ(CurrentSession().LiveCompetitors[a].FuelCapacity, 18.5);

  // The capacity must be a number before an economy form is worked out.
  window.Edit(QStringLiteral("edtCustomFuelCapacity"))->setText(QString());
  // With no capacity there is nothing to divide the laps into, so the window asks for it through
  // the scripted user, which keeps the message.
  Leave(window, "edtCustomGreenPerTank", QStringLiteral("30"));
  EXPECT_EQ(shell.ui.messages.last(), "Enter Fuel Capacity.");

  // The popup belongs to the marker shapes only.
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("shpPPS2"))->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_NE(window.contextMenuPolicy(), Qt::CustomContextMenu);
  // This is the scripted answer to the colour question that SetColor asks; the argument 2 picks
  // the second marker.
  shell.ui.colors = {QColor(Qt::red)};
  window.SetColor(2);
  EXPECT_EQ(window.SecondMarkerColor(), clRed);
}

// The session keeps gallons and mpg even when Metric is set; the window converts for display and
// converts back on Apply.
TEST(PostPitCarWindow, MetricGreenEconomyIsAnnounced) {
  testsupport::FieldBuilder field;
  const int32_t a = field.Add(QStringLiteral("7"), 3);
  field[a].FuelCapacity = 20.0;
  field[a].FuelEconomyG = 3.25;
  field[a].FuelEconomyY = 7.0;
  CurrentSession().LiveSessionInfo.Metric = true;
  CurrentSession().TrackData.TrackLength = 2.0;
  CurrentSession().TeamCarInfo = field[a];
  PostPitShell shell;
  TfrmPostPitCar& window = shell.Window();
  window.show();
  EXPECT_EQ(window.Label(QStringLiteral("labMPG"))->text(), "L/100Km");
  // 20 gallons * 3.785412 = 75.708 litres.
  EXPECT_EQ(window.Edit(QStringLiteral("edtCustomFuelCapacity"))->text(), "75.708");
  // The two economy forms are reciprocal, with a product of about 235.215: 235.215 / 72.3737 =
  // 3.250 mpg.
  Leave(window, "edtCustomGreenEconomy", QStringLiteral("72.3737"));
  EXPECT_EQ(shell.ui.messages.last(), "72.3737L/100Km=3.250mpg");
  EXPECT_EQ(window.Edit(QStringLiteral("edtCustomGreenPerTank"))->text(), "32.500");
  window.CarNumber().setEditText(QStringLiteral("7"));
  window.btnApplyClick();
  // The figures come back from rounded texts, hence the tolerances: 75.708 litres is 19.99994
  // gallons, which needs the wider bound.
  EXPECT_NEAR(CurrentSession().LiveCompetitors[a].FuelEconomyG, 3.25, 1e-5);
  EXPECT_NEAR(CurrentSession().LiveCompetitors[a].FuelCapacity, 20.0, 1e-3);
}

// The main window's status pass writes the team car into the car box, except while the user types
// there.
TEST(PostPitCarWindow, CarBoxFollowsTheTeamCarUnlessFocused) {
  testsupport::FieldBuilder field;
  PostPitShell shell;
  TfrmPostPitCar& window = shell.Window();
  window.show();
  window.ShowTeamCarNumber(QStringLiteral("45"));
  EXPECT_EQ(window.CarNumber().currentText(), "45");
  window.activateWindow();
  window.CarNumber().setFocus();
  // Activation and focus changes can arrive through the event queue, so it is run before the focus
  // is checked.
  QApplication::processEvents();
  // Some platforms do not activate a test's window; the typing check is then skipped instead of
  // failing.
  if (window.CarNumber().hasFocus()) {
    window.CarNumber().setEditText(QStringLiteral("1"));
    window.ShowTeamCarNumber(QStringLiteral("46"));
    EXPECT_EQ(window.CarNumber().currentText(), "1");
  }
  // Once the focus is gone, the next pass may overwrite the typed text again.
  window.CarNumber().clearFocus();
  window.ShowTeamCarNumber(QStringLiteral("46"));
  EXPECT_EQ(window.CarNumber().currentText(), "46");
}

// The car box lists the cars of the moment it drops down, in table order; the typed text stays.
TEST(PostPitCarWindow, TheCarBoxDropsDownWithEveryCar) {
  testsupport::FieldBuilder field;
  field.Add(QStringLiteral("12"), 3);
  field.Add(QStringLiteral("7"), 3);
  PostPitShell shell;
  TfrmPostPitCar& window = shell.Window();
  window.show();
  const auto listed = [&window] {
    QStringList cars;
    for (int i = 0; i < window.CarNumber().count(); ++i) cars << window.CarNumber().itemText(i);
    return cars;
  };
  // The list is filled when the box drops down, not when the window opens, so it is still empty
  // here.
  EXPECT_EQ(listed(), QStringList());
  // 9 is not one of the cars, so the later check shows that filling the list does not replace the
  // text with an item.
  window.CarNumber().setEditText(QStringLiteral("9"));
  window.CarNumber().showPopup();
  EXPECT_EQ(listed(), (QStringList{"12", "7"}));
  EXPECT_EQ(window.CarNumber().currentText(), "9");
  window.CarNumber().hidePopup();
  // A car added while the window is open appears at the next drop-down, and the earlier ones are
  // not listed twice.
  field.Add(QStringLiteral("31"), 1);
  window.CarNumber().showPopup();
  EXPECT_EQ(listed(), (QStringList{"12", "7", "31"}));
  window.CarNumber().hidePopup();
}
