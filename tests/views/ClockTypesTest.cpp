/*
 * Drives the clocks as plain state, without a window: a Set function prepares a ClockState,
 * ClockTick recomputes its caption, label and colour, and the tests read those fields. ViewField
 * and direct assignments shape the shared session and settings that the tick reads. Countdown and
 * penalty tests pass in the time of day, so their results do not hang on the real clock. ClockTick
 * also writes into the clock and the session, so the order of assignments and ticks matters.
 */
#include <gtest/gtest.h>

#include "views/ViewsFixture.h"
#include "views/core/ClockTypes.h"

using testsupport::ViewField;

namespace {

// Builds a source that keeps giving the same time as a fraction of a day: 17:30:00 is 63000 /
// 86400. The arithmetic starts from 60.0 so that the division is not an integer one.
TimeOfDaySource At(int h, int m, int s) {
  return [=] { return std::optional<double>(((h * 60.0 + m) * 60.0 + s) / 86400.0); };
}

}  // namespace

TEST(ClockTypes, TimesOfDayParseInTheirFixedForms) {
  struct Case {
    const char* text;
    double seconds;  // -1: refused
  };
  // 12 AM is midnight and 12 PM noon, so "12:00:01 PM" is 43201 s. With AM or PM an hour of 13 is
  // refused, while without it the 24-hour form applies.
  const Case cases[] = {{"5:30:00 PM", 63000},  {"5:30 pm", 63000},  {"12:00:00 AM", 0},
                        {"12:00:01 PM", 43201}, {"17:30:00", 63000}, {"9:05:03.5", 32703.5},
                        {"13:00 PM", -1},       {"25:00:00", -1},    {"abc", -1}};
  for (const Case& c : cases) {
    const std::optional<double> t = ParseTimeOfDay(QString::fromLatin1(c.text));
    if (c.seconds < 0)
      EXPECT_FALSE(t.has_value()) << c.text;
    else
      EXPECT_NEAR(t.value_or(-1) * 86400.0, c.seconds, 1e-6) << c.text;
  }
  // A date and time is a day number plus the fraction of the day; 2026-03-20 is day 46101.
  EXPECT_NEAR(ParseDateTime(QStringLiteral("2026-03-20 5:30:00 PM")).value_or(0), 46101.0 + 63000.0 / 86400.0, 1e-9);
  EXPECT_EQ(TimeOfDayText12(63000.0 / 86400.0), u"5:30:00 PM");
}

TEST(ClockTypes, CountdownToATimeOfDayWithColourStages) {
  ViewField field;
  ClockState clock;
  clock.BackColor = 0x123456;
  // A stage applies once the remaining seconds fall below its limit, and the lowest limit that
  // applies wins. At exactly 60 s the background colour therefore still holds, at exactly 0 it is
  // still yellow, and at -10 it is red.
  clock.Stages = {{0.0, clRed}, {60.0, clYellow}};
  ASSERT_TRUE(SetCountdownTo(clock, QStringLiteral("5:30:00 PM")));
  EXPECT_EQ(clock.Caption, u"Countdown to 5:30:00 PM");
  struct Case {
    int h, m, s;
    const char* label;
    TColor colour;
  };
  const Case cases[] = {{17, 28, 0, "2:00", 0x123456},
                        {17, 29, 0, "1:00", 0x123456},
                        {17, 29, 30, "30", clYellow},
                        {17, 30, 0, "0", clYellow},
                        {17, 30, 10, "-10", clRed}};
  for (const Case& c : cases) {
    ClockTick(CurrentSession(), clock, At(c.h, c.m, c.s));
    EXPECT_EQ(clock.Label, QString::fromLatin1(c.label)) << c.h << ":" << c.m << ":" << c.s;
    EXPECT_EQ(clock.LabelColor, c.colour) << c.h << ":" << c.m << ":" << c.s;
  }
}

TEST(ClockTypes, CountdownToAnElapsedTimeIsAnchoredOnceTheStartIsKnown) {
  ViewField field;
  ClockState clock;
  // Here "1:00:00" means one hour into the session, not one o'clock. Until the session has a start
  // date, a tick can only show the full hour.
  ASSERT_TRUE(SetCountdownTo(clock, QStringLiteral("1:00:00")));
  ClockTick(CurrentSession(), clock, At(10, 0, 0));
  EXPECT_EQ(clock.Label, u"1:00:00");
  CurrentSession().LiveSessionInfo.StartDateTime = 46101.0 + 9.5 / 24.0;  // started 9:30
  ClockTick(CurrentSession(), clock, At(10, 0, 0));
  // Once the start is known the tick fixes the target at 9:30 plus one hour, and StartMark becomes
  // -1.
  EXPECT_EQ(clock.StartMark, -1);
  EXPECT_NEAR(clock.TargetTime, 46101.0 + 10.5 / 24.0, 1e-9);
  // 9:30 plus 1800 s elapsed is 10:00, the same moment the time source gives, which leaves 30
  // minutes to 10:30.
  CurrentSession().DisplaySessionInfo.StartDateTime = CurrentSession().LiveSessionInfo.StartDateTime;
  CurrentSession().DisplaySessionInfo.ElapsedTime = 1800;
  ClockTick(CurrentSession(), clock, At(10, 0, 0));
  EXPECT_EQ(clock.Label, u"30:00");
}

TEST(ClockTypes, CountdownsWrapPastADayAndCountDownFromRefusesADay) {
  ViewField field;
  ClockState clock;
  // One hour from 23:30 ends at 0:30 the next day, so at 0:10 there are 20 minutes left although
  // the source carries no date.
  ASSERT_TRUE(SetCountDownFrom(clock, QStringLiteral("1:00:00"), At(23, 30, 0)));
  ClockTick(CurrentSession(), clock, At(0, 10, 0));  // past midnight: the time-of-day part still counts
  EXPECT_EQ(clock.Label, u"20:00");
  // Once only the time-of-day part counts, a full day could not be told from none, so the setter
  // returns false.
  EXPECT_FALSE(SetCountDownFrom(clock, QStringLiteral("24:00:00"), At(10, 0, 0)));
}

TEST(ClockTypes, PenaltyWaitsForGreenAsAState) {
  ViewField field;
  ClockState clock;
  // The proposed penalty follows the session code: "AB03" changes it from 8:00 to 4:00.
  EXPECT_EQ(PenaltyDefault(CurrentSession(), clock), u"8:00");
  CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("AB03");
  EXPECT_EQ(PenaltyDefault(CurrentSession(), clock), u"4:00");
  // The flag must be yellow before SetPenalty is called, or the clock would have no reason to
  // wait. While it waits, a tick leaves the full 4:00 standing.
  field.Flag(QStringLiteral("Y"));
  ASSERT_TRUE(SetPenalty(clock, QStringLiteral("4:00")));
  EXPECT_EQ(clock.Caption, u"Penalty Clock - WAITING FOR GREEN");
  ClockTick(CurrentSession(), clock, At(14, 0, 0));
  EXPECT_TRUE(clock.PenaltyWaiting);
  EXPECT_EQ(clock.Label, u"4:00");
  field.Flag(QStringLiteral("G"));
  // The first tick that sees green starts the count at its own time, 14:01:00, so the label still
  // reads 4:00. The end is then 14:05:00, and 14:05:03 shows "-3" in lime.
  ClockTick(CurrentSession(), clock, At(14, 1, 0));
  EXPECT_FALSE(clock.PenaltyWaiting);
  EXPECT_EQ(clock.Caption, u"Penalty Clock - started at: 2:01:00 PM");
  EXPECT_EQ(clock.Label, u"4:00");
  EXPECT_EQ(clock.LabelColor, clRed);
  ClockTick(CurrentSession(), clock, At(14, 5, 3));
  EXPECT_EQ(clock.Label, u"-3");
  EXPECT_EQ(clock.LabelColor, clLime);
}

TEST(ClockTypes, GuaranteedGreenCountsBeyondTheGuarantee) {
  ViewField field(QStringLiteral("R"), 10);
  CurrentSession().LiveSessionInfo.GreenTime = 0;
  ClockState clock;
  SetGuaranteedGreen(CurrentSession(), clock, QString(), QStringLiteral("10:00"));
  EXPECT_EQ(clock.Caption, u"Guaranteed Green Time 10:00");
  // The running green period, 2000 - 1880 = 120 s, has to be added to the 600 s already booked.
  // The total of 720 s exceeds the guarantee of 600 s by two minutes.
  CurrentSession().DisplaySessionInfo.GreenTime = 600;
  CurrentSession().DisplaySessionInfo.ElapsedTime = 2000;
  CurrentSession().DisplaySessionInfo.FlagStartTime = 1880;  // 12:00 of green in all
  ClockTick(CurrentSession(), clock);
  EXPECT_EQ(clock.Label, u"+2:00");
}

TEST(ClockTypes, FlagTotalsAndFlagTimes) {
  ViewField field;
  CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("R");
  CurrentSession().DisplaySessionInfo.YellowTime = 300.4;
  CurrentSession().DisplaySessionInfo.YellowLaps = 3;
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
  ClockState clock;
  SetClockType(CurrentSession(), clock, ClockType::YellowTime);
  EXPECT_EQ(clock.LabelColor, clYellow);
  ClockTick(CurrentSession(), clock);
  // The fraction of 300.4 s is not shown, and the yellow laps follow the slash.
  EXPECT_EQ(clock.Label, u"5:00 / 3 L");
  ClockState previous;
  SetClockType(CurrentSession(), previous, ClockType::PreviousFlagTime);
  // The last period is the current flag, so a single one leaves no previous flag to time.
  CurrentSession().FlagPeriods.SetLength(1);
  ClockTick(CurrentSession(), previous);
  EXPECT_EQ(previous.Label, u"N/A");
}

// At TimeScale 3: the previous flag ran from 300 s to 420 s (121 s as counted, its last second
// included); the team car takes 12 gallons at 2 a second (6 s) in a stop of 25 s.
TEST(ClockTypes, FlagAndFuelTimesAtTimeScaleThree) {
  ViewField field(QStringLiteral("R"), 3);
  CurrentSession().FlagPeriods.SetLength(2);
  CurrentSession().FlagPeriods[0].TrackStatus = QStringLiteral("Y");
  // Period times are thousandths of a second multiplied by the time scale, so 300000 * 3 stands
  // for 300 s. If the tick did not divide by the scale, the flag would seem to last three times as
  // long.
  CurrentSession().FlagPeriods[0].ElapsedTime = 300000 * 3;
  CurrentSession().FlagPeriods[1].TrackStatus = QStringLiteral("G");
  CurrentSession().FlagPeriods[1].ElapsedTime = 420000 * 3;
  ClockState previous;
  SetClockType(CurrentSession(), previous, ClockType::PreviousFlagTime);
  ClockTick(CurrentSession(), previous);
  EXPECT_EQ(previous.Label, u"2:01");
  const int32_t team = field.Car(QStringLiteral("7"));
  field.Lap(team, 10).FuelUsed = 12.0;
  field[team].FuelCapacity = 18.0;
  field.TeamCar(QStringLiteral("7"));
  // PitStopTime is scaled like the period times, but the flow rate is per plain second: 12 / 2 = 6
  // s of fuel plus 25 s makes 31 s.
  CurrentSettings().PitStopTime = 25000 * 3;
  CurrentSettings().FuelFlowRate = 2.0;
  ClockState fueling;
  SetClockType(CurrentSession(), fueling, ClockType::Fueling);
  ClockTick(CurrentSession(), fueling);
  EXPECT_EQ(fueling.Label, u"ADD: 12.0 gal (6.0s + 25.0s = 31.0s)");
}

TEST(ClockTypes, FuelingPitTimersAndMostImproved) {
  ViewField field;
  const int32_t team = field.Car(QStringLiteral("7"));
  // The lap used 20 gallons but the tank holds 18, so the amount to add stops at 18.0, which is
  // 68.1 litres in the metric case.
  field.Lap(team, 10).FuelUsed = 20.0;
  field[team].FuelCapacity = 18.0;
  field.TeamCar(QStringLiteral("7"));
  CurrentSettings().PitStopTime = 25000;
  // A flow rate of zero must show 0.0 s of fuelling and not divide by zero.
  CurrentSettings().FuelFlowRate = 0;
  ClockState clock;
  SetClockType(CurrentSession(), clock, ClockType::Fueling);
  ClockTick(CurrentSession(), clock);
  EXPECT_EQ(clock.Label, u"ADD: 18.0 gal (0.0s + 25.0s = 25.0s)");
  CurrentSession().LiveSessionInfo.Metric = true;
  ClockTick(CurrentSession(), clock);
  EXPECT_EQ(clock.Label, u"ADD: 68.1 L (0.0s + 25.0s = 25.0s)");

  // The launch timer: green at 0.5 s with a stamped stop, at 1.0 s without.
  CurrentSession().LiveSessionInfo.StartDateTime = 46000.0;
  CurrentSession().LiveSessionInfo.StartTime = 0;
  field.InPit(team);
  TSectionTimes stop;
  stop.StartTOD = 100000;
  stop.StartDateTime = 46000.0 + 100.0 / 86400.0;
  field[team].PitStopTimes.Append(stop);
  ClockState launch;
  launch.BackColor = 0x00AAAA;
  // The car stopped at 100 s; the minimum of 60 s less the 20 s from box to exit puts the launch
  // at 140 s. With a stamped stop the colour turns at 139.5 s, so 139.6 is lime and 139.4 is not.
  launch.MinPitTime = 60000;
  launch.BoxToOutTime = 20000;
  SetClockType(CurrentSession(), launch, ClockType::PitLaunchTimer);
  // The lime case runs first, so the second also shows that a tick puts BackColor back.
  for (const auto& [elapsed, colour] : {std::pair{139.6, clLime}, {139.4, 0x00AAAA}}) {
    CurrentSession().LiveSessionInfo.ElapsedTime = elapsed;
    ClockTick(CurrentSession(), launch);
    EXPECT_EQ(launch.LabelColor, colour) << elapsed;
  }
  // A StartDateTime of zero means no stamp, so the start comes from StartTOD, also 100 s. The
  // threshold is then 139.0 s, between the two values tried.
  field[team].PitStopTimes.Last().StartDateTime = 0;
  CurrentSession().LiveSessionInfo.ElapsedTime = 139.1;
  ClockTick(CurrentSession(), launch);
  EXPECT_EQ(launch.LabelColor, clLime);
  CurrentSession().LiveSessionInfo.ElapsedTime = 138.9;
  ClockTick(CurrentSession(), launch);
  EXPECT_EQ(launch.LabelColor, 0x00AAAA);

  // The followed car is read afresh: a number, not a copy.
  launch.FollowCar = QStringLiteral("99");
  ClockTick(CurrentSession(), launch);
  EXPECT_EQ(launch.Label, u"N/A");

  ClockState improved;
  SetClockType(CurrentSession(), improved, ClockType::MostImproved);
  ClockTick(CurrentSession(), improved);
  EXPECT_EQ(improved.Caption, u"Most Improved: ");
  // From ninth to fourth is a gain of five places, the "+5" of the label.
  field[team].StartPosition = 9;
  field[team].Rank = 4;
  ClockTick(CurrentSession(), improved);
  EXPECT_EQ(improved.Label, u"#7 (+5, P4)");
}

TEST(ClockTypes, LapsToGoInARace) {
  ViewField field;
  const int32_t p1 = field.Car(QStringLiteral("1"));
  field.Track({"1"});
  // This is a reference into the session, so assignments take effect at the next tick and values
  // the tick stores can be read back.
  TSessionInfo& s = CurrentSession().DisplaySessionInfo;
  ClockState clock;
  clock.WhiteFlagColor = 0x00EEEE;
  clock.CheckeredFlagColor = 0x0000EE;
  SetClockType(CurrentSession(), clock, ClockType::LapsToGo);

  // The feed's 65001 means none; without a leader average the duration is shown.
  s.LapsToGo = 65001;
  s.SessionDuration = 3600;
  ClockTick(CurrentSession(), clock);
  // The tick replaces the 65001 in the session itself, so whatever reads LapsToGo afterwards gets
  // 0.
  EXPECT_EQ(s.LapsToGo, 0);
  EXPECT_EQ(clock.Label, u"0L = 1:00:00.000");
  s.SessionDuration = 0;
  ClockTick(CurrentSession(), clock);
  EXPECT_EQ(clock.Label, u"0L");

  CurrentSession().LeaderReferenceLapTime = 100000;
  s.FlagStatus = QStringLiteral("K");
  ClockTick(CurrentSession(), clock);
  EXPECT_EQ(clock.Label, u"CHECKERED");
  // "C" has to clear the label, or the "CHECKERED" of the previous tick would stay on show.
  s.FlagStatus = QStringLiteral("C");
  ClockTick(CurrentSession(), clock);
  EXPECT_EQ(clock.Label, u"");

  // Scheduled by laps: 50 laps, the leader has 47, the estimate says 5: 3 to go.
  s.FlagStatus = QStringLiteral("G");
  s.TotalLaps = 50;
  s.LapsToGo = 0;
  s.EstimatedLapsToGo = 5;
  field[p1].Laps = 47;
  ClockTick(CurrentSession(), clock);
  // The smaller count wins and is stored back as the estimate: 50 - 47 = 3 replaces 5, while the
  // estimates of 2 and 1 set below are under 3 and stand.
  EXPECT_EQ(s.EstimatedLapsToGo, 3);
  EXPECT_TRUE(clock.Label.startsWith(u"3L = ")) << clock.Label.toStdString();

  // The white and the checkered flag next time by; the warning never piles up.
  s.EstimatedLapsToGo = 2;
  ClockTick(CurrentSession(), clock);
  // The second tick starts from a caption that already carries the warning. One warning holds two
  // "***", so a count of 2 means it was not appended again.
  ClockTick(CurrentSession(), clock);
  EXPECT_EQ(clock.LabelColor, 0x00EEEE);
  EXPECT_TRUE(clock.Caption.endsWith(u" *** White Flag Next Time By ***"));
  EXPECT_EQ(clock.Caption.count(u"***"), 2);
  clock.HideBorders = true;
  ClockTick(CurrentSession(), clock);
  ClockTick(CurrentSession(), clock);
  EXPECT_EQ(clock.Caption.count(u"***"), 2);
  s.EstimatedLapsToGo = 1;
  ClockTick(CurrentSession(), clock);
  EXPECT_EQ(clock.LabelColor, 0x0000EE);
  // Comparing the whole caption shows that the white flag warning is gone and not merely followed
  // by the new one.
  EXPECT_EQ(clock.Caption, u"Laps To Go *** Checkered Flag Next Time By ***");
}

TEST(ClockTypes, LapsPossibleAndCurrentTotal) {
  ViewField field(QStringLiteral("P"));
  const int32_t team = field.Car(QStringLiteral("7"));
  field[team].FastTime = 100000;
  // OutLapSectionIndex 2 picks the third section, so three are needed; its 60000 ms is the
  // out-lap.
  field[team].ReferenceLap.SectionTimes.SetLength(3);
  field[team].ReferenceLap.SectionTimes[2].SectionTime = 60000;
  CurrentSession().TrackData.OutLapSectionIndex = 2;
  field.TeamCar(QStringLiteral("7"));
  CurrentSession().DisplaySessionInfo.TimeToGo = 600;
  ClockState clock;
  SetClockType(CurrentSession(), clock, ClockType::LapsToGo);
  ClockTick(CurrentSession(), clock);
  // 540 s at 100 s a lap is 5.4 laps, cut to 5 before the extra lap is added.
  EXPECT_EQ(CurrentSession().DisplaySessionInfo.LapsToGo, 6);
  EXPECT_EQ(clock.Caption, u"Laps Possible with time remaining");
  // (600 s - the 60 s out-lap) / the 100 s best, and one more: 6 laps, 6 x 100 s + 60 s.
  EXPECT_EQ(clock.Label, u"6L = 11:00.000");

  CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("R");
  // With no scheduled number of laps the total is estimated: 20 + 15 - 1 = 34, as the leader's
  // current lap is in both numbers.
  CurrentSession().DisplaySessionInfo.TotalLaps = 0;
  CurrentSession().DisplaySessionInfo.LeaderLap = 20;
  CurrentSession().DisplaySessionInfo.EstimatedLapsToGo = 15;
  ClockState laps;
  SetClockType(CurrentSession(), laps, ClockType::CurrentTotalLaps);
  ClockTick(CurrentSession(), laps);
  EXPECT_EQ(laps.Label, u"20 / 34");
}

TEST(ClockTypes, TransparencyIsAtLeastTen) {
  // The floor of 10 keeps a window set to 0 percent from vanishing altogether.
  EXPECT_EQ(AlphaFromPercent(QStringLiteral("0")), 10);
  EXPECT_EQ(AlphaFromPercent(QStringLiteral("100")), 255);
  // Half of 255 is 127.5, rounded up.
  EXPECT_EQ(AlphaFromPercent(QStringLiteral("50")), 128);
  // Above 100, or unreadable, there is no value at all, so a caller has to check before using it.
  EXPECT_FALSE(AlphaFromPercent(QStringLiteral("101")).has_value());
  EXPECT_FALSE(AlphaFromPercent(QStringLiteral("x")).has_value());
}
