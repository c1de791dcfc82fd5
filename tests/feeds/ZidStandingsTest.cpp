// The standings of the session channel: positions, gaps and laps into the orders, and the
// participant details with their laps and sectors.

#include <gtest/gtest.h>

#include "ZidSessionTestSupport.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "platform/FormatSettings.h"
#include "model/SessionChanges.h"

namespace {

using zidtest::S;
using zidtest::SessionFixture;

// The last argument is false here, while tests that need a car before any message pass true. Use
// this for cars that a message or such a call has already added. The reference points into
// LiveCompetitors, so look the car up again after a message that may add cars rather than holding
// on to it.
TCompetitorInfo& Car(const char* number) {
  return CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), QLatin1String(number), -1, false));
}
int32_t IndexOf(const char* number) { return GetCompetitorIndex(CurrentSession(), QLatin1String(number), -1, false); }

// The argument is the bare value of the standings member. Each test writes only the overall and
// byClass parts and sends them through the same session entry point.
void Standings(SessionFixture& f, const QByteArray& standings) { f.Session("{\"standings\":" + standings + "}"); }

class ZidStandings : public ::testing::Test {
 protected:
  // The member f is constructed before this body runs, so these values win over anything its
  // constructor sets. With scale 1 and three digits a feed time of 12345 reads as 12.345, which
  // the text checks below depend on.
  ZidStandings() {
    CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
    CurrentSession().LiveSessionInfo.TimeScale = 1;
    CurrentSession().LiveSessionInfo.TimeDigits = 3;
  }
  SessionFixture f;
};

// The third entry has key "4" but position 5, so the two disagree on purpose: its own position
// must win over the key.
TEST_F(ZidStandings, FinishLineOrderGapsAndLeader) {
  Standings(f, R"({"overall":{"finishLine":{
      "1":{"participant":"7","gapFirstTime":null,"gapFirstLaps":null,"gapPreviousTime":null,"lapNumber":12,
           "lapTime":98765,"elapsedTime":1200000,"status":"CLASSIFIED"},
      "2":{"participant":"3","gapFirstTime":12345,"gapFirstLaps":0,"gapPreviousTime":12345,"gapPreviousLaps":0,"lapNumber":12},
      "4":{"participant":"22","position":5,"gapFirstLaps":2,"gapPreviousLaps":1,"lapNumber":10,"status":"RETIRED"}}}})");
  // Slot 0 holds no position, so a highest position of 5 makes a length of 6. It is an ASSERT
  // because the lines below index the order directly.
  ASSERT_EQ(CurrentSession().RankOrder.Length(), 6);
  EXPECT_EQ(CurrentSession().RankOrder[1].CompetitorIndex, IndexOf("7"));
  EXPECT_EQ(CurrentSession().RankOrder[1].Laps, 12);
  EXPECT_EQ(CurrentSession().RankOrder[5].CompetitorIndex, IndexOf("22"));
  EXPECT_EQ(Car("22").Rank, 5);
  // Car 22 is whole laps down, so its text counts laps: 2 to the first, 1 to the car ahead. Car 3
  // has 0 laps in gapFirstLaps, so its text is the time instead.
  EXPECT_EQ(S(Car("22").BehindLeader), "2L");
  EXPECT_EQ(S(Car("22").BehindPrev), "1L");
  EXPECT_EQ(S(Car("22").Status), "RETIRED");
  // CLASSIFIED becomes the model's own word, while RETIRED above is kept as sent.
  EXPECT_EQ(S(Car("7").Status), "Active");
  EXPECT_EQ(S(Car("7").BehindLeader), "");
  // lapNumber counts completed laps, so 12 done puts the car on lap 13.
  EXPECT_EQ(Car("7").CurrentLap, 13);
  EXPECT_EQ(Car("7").LapTime, 98765);
  EXPECT_EQ(Car("7").ElapsedTime, 1200000);
  EXPECT_EQ(S(CurrentSession().LiveSessionInfo.Leader), "7");
  EXPECT_EQ(Car("3").TimeBehindLeader, 12345);
  EXPECT_EQ(S(Car("3").BehindLeader), "12.345");

  // Without a participant the car in the slot is updated; beyond the order the entry is passed over.
  Standings(f, R"({"overall":{"finishLine":{"2":{"lapNumber":13},"9":{"lapNumber":1}}}})");
  // Slot 2 still belongs to car 3 from the first message, so the entry without a participant
  // raises that car's laps from 12 to 13. Position 9 lies outside the length of 6 and must neither
  // grow the order nor log an error.
  EXPECT_EQ(Car("3").Laps, 13);
  EXPECT_EQ(CurrentSession().RankOrder.Length(), 6);
  EXPECT_EQ(S(f.errors.Take()), "");
}

// Each gap comes from its own key, overall and in class: the GTD cars trail a P car that leads the
// race, and for 45, 46 and 47 the gaps to the first and to the car ahead differ in laps and in time.
TEST_F(ZidStandings, EveryGapFromItsOwnKey) {
  // The numbers fit together, so a swapped key shows up as a wrong value. Car 46 is 174050 behind
  // the leader and 88360 of that is car 45's gap, which leaves 85690 to the car ahead. In class
  // the leader is car 44, itself 3150 down, so the gap to the first is 174050 - 3150 = 170900.
  Standings(f, R"({"overall":{"finishLine":{
      "1":{"participant":"7","gapFirstTime":null,"gapFirstLaps":null,"gapPreviousTime":null,"gapPreviousLaps":null},
      "2":{"participant":"44","gapFirstTime":3150,"gapFirstLaps":1,"gapPreviousTime":3150,"gapPreviousLaps":1},
      "3":{"participant":"45","gapFirstTime":88360,"gapFirstLaps":2,"gapPreviousTime":85210,"gapPreviousLaps":1},
      "4":{"participant":"46","gapFirstTime":174050,"gapFirstLaps":3,"gapPreviousTime":85690,"gapPreviousLaps":1},
      "5":{"participant":"47","gapFirstTime":178270,"gapFirstLaps":3,"gapPreviousTime":4220,"gapPreviousLaps":0}}},
    "byClass":{"finishLine":{"GTD":{"standings":{
      "1":{"participant":"44","gapFirstTime":null,"gapFirstLaps":null,"gapPreviousTime":null,"gapPreviousLaps":null},
      "2":{"participant":"45","gapFirstTime":85210,"gapFirstLaps":1,"gapPreviousTime":85210,"gapPreviousLaps":1},
      "3":{"participant":"46","gapFirstTime":170900,"gapFirstLaps":2,"gapPreviousTime":85690,"gapPreviousLaps":1},
      "4":{"participant":"47","gapFirstTime":175120,"gapFirstLaps":2,"gapPreviousTime":4220,"gapPreviousLaps":0}}}}}})");
  EXPECT_EQ(S(f.errors.Take()), "");
  struct Gaps {
    int64_t firstTime;
    int32_t firstLaps;
    int64_t previousTime;
    int32_t previousLaps;
  };
  struct Case {
    const char* car;
    Gaps overall;
    Gaps inClass;
  };
  // Car 44 leads its class, so its null class gaps must read as 0 while its overall gaps stay at
  // 3150 and one lap.
  const Case cases[] = {
      {"44", {3150, 1, 3150, 1}, {0, 0, 0, 0}},
      {"45", {88360, 2, 85210, 1}, {85210, 1, 85210, 1}},
      {"46", {174050, 3, 85690, 1}, {170900, 2, 85690, 1}},
      {"47", {178270, 3, 4220, 0}, {175120, 2, 4220, 0}},
  };
  for (const Case& c : cases) {
    const TCompetitorInfo& car = Car(c.car);
    EXPECT_EQ(car.TimeBehindLeader, c.overall.firstTime) << c.car;
    EXPECT_EQ(car.LapsBehindLeader, c.overall.firstLaps) << c.car;
    EXPECT_EQ(car.TimeBehindPrev, c.overall.previousTime) << c.car;
    EXPECT_EQ(car.LapsBehindPrev, c.overall.previousLaps) << c.car;
    EXPECT_EQ(car.ClassTimeBehindLeader, c.inClass.firstTime) << c.car;
    EXPECT_EQ(car.ClassLapsBehindLeader, c.inClass.firstLaps) << c.car;
    EXPECT_EQ(car.ClassTimeBehindPrev, c.inClass.previousTime) << c.car;
    EXPECT_EQ(car.ClassLapsBehindPrev, c.inClass.previousLaps) << c.car;
  }
}

TEST_F(ZidStandings, GapTexts) {
  struct Case {
    bool showMinutes;
    char16_t separator;
    const char* gap;
    const char* text;
  };
  // The rows run one after another on the same car. The last one therefore also shows that a null
  // gap clears the "1:12.345" left by the row before. That text is 72345 ms: one minute and 12.345
  // seconds.
  const Case cases[] = {
      {false, u'.', "12345", "12.345"},
      {false, u',', "12345", "12,345"},
      {true, u'.', "72345", "1:12.345"},
      {true, u'.', "null", ""},
  };
  for (const Case& c : cases) {
    ScopedDecimalSeparator separator(c.separator);
    CurrentSettings().MainOptions.ShowMinutes = c.showMinutes;
    Standings(f, QByteArray(R"({"overall":{"finishLine":{"2":{"participant":"3","gapFirstLaps":0,"gapFirstTime":)") +
                     c.gap + "}}}}");
    EXPECT_EQ(S(Car("3").BehindLeader), c.text) << c.gap << " " << c.showMinutes;
  }
  // The loop's last rows leave ShowMinutes on, and its separators end with each pass, so both are
  // set again before the active list is checked.
  CurrentSettings().MainOptions.ShowMinutes = false;
  ScopedDecimalSeparator separator(u'.');
  Standings(f, R"({"overall":{"active":{"1":{"participant":"3","gapFirstLaps":0,"gapPreviousTime":2500},
                                        "2":{"participant":"8","gapFirstLaps":null,"gapFirstTime":5,"gapPreviousTime":null}}}})");
  // The track text keeps a gap of 0 laps as "0 L", with a space, unlike the "2L" form of the
  // finish-line text.
  EXPECT_EQ(S(Car("3").TrackGapFirstText), "0 L");
  EXPECT_EQ(S(Car("3").GapOnTrackText), "2.500");
  // The null lap gap decides here: the gapFirstTime of 5 sent with it is not used as a fallback.
  EXPECT_EQ(S(Car("8").TrackGapFirstText), "");
  EXPECT_EQ(S(Car("8").GapOnTrackText), "");
  EXPECT_EQ(CurrentSession().TrackPositionOrder[2].CompetitorIndex, IndexOf("8"));
  EXPECT_EQ(Car("8").TrackPosition, 2);
}

TEST_F(ZidStandings, PracticeLeavesOverallLapsAndFillsClassOrders) {
  // Replaces the race type set by the constructor; the lap checks below depend on it.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  Standings(f,
            R"({"byClass":{"finishLine":{"GTD":{"standings":{"1":{"participant":"44","lapNumber":6,"gapFirstTime":null},
                                                           "2":{"participant":"45","lapNumber":6,"gapFirstTime":800}}}},
                              "active":{"GTD":{"standings":{"1":{"participant":"45","lapNumber":6}}}}},
                   "overall":{"finishLine":{"1":{"participant":"44","lapNumber":6}},"active":{"1":{"participant":"44","lapNumber":6}}}})");
  // Outside a race the lapNumber of 6 must not reach either overall order, though the class order
  // below does take it.
  EXPECT_EQ(CurrentSession().RankOrder[1].Laps, 0);
  EXPECT_EQ(CurrentSession().TrackPositionOrder[1].Laps, 0);
  const TClassLeader& gtd =
      CurrentSession().ClassLeaders.at(GetClassIndex(CurrentSession(), QStringLiteral("GTD"), false));
  // Two cars plus the unused slot 0.
  ASSERT_EQ(gtd.ClassPositionOrder.Length(), 3);
  EXPECT_EQ(gtd.ClassPositionOrder[2].CompetitorIndex, IndexOf("45"));
  EXPECT_EQ(gtd.ClassPositionOrder[2].Laps, 6);
  EXPECT_EQ(Car("45").ClassRank, 2);
  EXPECT_EQ(Car("45").ClassTimeBehindLeader, 800);
  // Car 45 is second at the finish line but first on track, so the two class orders must be filled
  // separately.
  EXPECT_EQ(gtd.TrackClassOrder[1].CompetitorIndex, IndexOf("45"));
  EXPECT_EQ(Car("45").TrackClassPosition, 1);
}

TEST_F(ZidStandings, BadPositionsEndTheirListOnly) {
  struct Case {
    const char* list;
  };
  // The rows cover a negative and a non-numeric key, a negative position, and numbers that are too
  // large. 2147483648 is one more than an int32_t holds; 100000 does fit, but must still be
  // refused as a position.
  const Case cases[] = {
      {R"("-3":{"participant":"5"})"},
      {R"("x":{"participant":"5"})"},
      {R"("1":{"participant":"5","position":-3})"},
      {R"("1":{"participant":"5","position":2147483648})"},
      {R"("1":{"participant":"5","lapNumber":2147483648})"},
      {R"("1":{"participant":"5","position":100000})"},
  };
  for (const Case& c : cases) {
    // A new fixture for each row, so that car 6 cannot still be standing in an order filled by the
    // row before.
    SessionFixture g;
    Standings(g, QByteArray(R"({"overall":{"finishLine":{)") + c.list +
                     R"(,"2":{"participant":"6"}},"active":{"1":{"participant":"6"}}}})");
    // The bad member ends the finish-line list: car 6 after it is never placed there.
    for (int32_t k = 1; k < CurrentSession().RankOrder.Length(); ++k)
      EXPECT_NE(CurrentSession().RankOrder[k].CompetitorIndex, IndexOf("6")) << c.list;
    EXPECT_EQ(CurrentSession().TrackPositionOrder.at(1).CompetitorIndex, IndexOf("6"))
        << "the next list is read: " << c.list;
    EXPECT_EQ(S(g.output.Take()), "") << c.list;
  }
}

TEST_F(ZidStandings, ParticipantStatusLapsAndFlags) {
  TCompetitorInfo& car =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), QStringLiteral("12"), -1, true));
  // Laps and CurrentLap are set apart on purpose, so the check on LastPitLap can tell which of
  // them was used.
  car.Laps = 12;
  car.CurrentLap = 14;
  CurrentSession().TeamCarInfo.RegNr = QStringLiteral("12");
  // Drops whatever adding the car has recorded, so the flags checked below come from the message
  // alone.
  Changes(CurrentSession()).Clear();
  Standings(f, R"({"overall":{"participantDetails":{"12":{"status":"BOX","pitStops":2,"currentLap":15}}}})");
  EXPECT_EQ(S(Car("12").Status), "In Pit");
  // The pit lap is the car's Laps of 12, not its old current lap 14 or the new 15.
  EXPECT_EQ(Car("12").LastPitLap, 12);
  EXPECT_EQ(Car("12").PitStops, 2);
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::LapCharts));
  // Car 12 is also the team car and its current lap goes from 14 to 15, which is what makes this a
  // new lap.
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::TeamCarNewLap));
  Changes(CurrentSession()).Clear();
  Standings(f, R"({"overall":{"participantDetails":{"12":{"status":"OUT_LAP","currentLap":15,"elapsedLaps":14}}}})");
  EXPECT_EQ(S(Car("12").Status), "Active");
  EXPECT_EQ(Car("12").LastPitLap, 12);
  EXPECT_EQ(Car("12").Laps, 14);
  // The second message repeats current lap 15 and the car is no longer in the pit, so neither flag
  // may come back. Only elapsedLaps has moved Laps to 14.
  EXPECT_FALSE(Changes(CurrentSession()).Has(ModelChange::LapCharts));
  EXPECT_FALSE(Changes(CurrentSession()).Has(ModelChange::TeamCarNewLap));
  Standings(f, R"({"overall":{"participantDetails":{"12":{"status":"RETIRED"}}}})");
  EXPECT_EQ(S(Car("12").Status), "RETIRED");
}

TEST_F(ZidStandings, LastAndBestLaps) {
  CurrentSession().TrackData.LayoutLocked = true;
  CurrentSession().TrackData.TimeLines.SetLength(1);
  TCompetitorInfo& car =
      CurrentSession().LiveCompetitors.at(GetCompetitorIndex(CurrentSession(), QStringLiteral("12"), -1, true));
  // With the car on lap 15, lastLap is stored as lap 14 and lastSectors belongs to the running lap
  // 15.
  car.CurrentLap = 15;
  car.LapTimes.SetLength(8);
  car.LapTimes[7].Lap = 7;
  car.LapTimes[7].LapTime = 97000;
  // The same lap number as in the bestLap message below, so that message brings no new best lap.
  car.FastLap = 7;
  car.Drivers.SetLength(1);
  car.Drivers[0].FullName = QStringLiteral("Ann Lee");
  Changes(CurrentSession()).Clear();
  Standings(f, R"({"overall":{"participantDetails":{"12":{
      "lastLap":{"time":98765,"loopsectors":{"a":{"number":1,"time":30000},"b":{"number":2,"time":65000}}},
      "bestLap":{"time":96000,"number":7,"driver":2},
      "bestSectors":{"a":{"number":1,"time":29000}},
      "lastSectors":{"a":{"number":1,"time":31000}}}}}})");
  const TCompetitorInfo& c = Car("12");
  EXPECT_EQ(c.LapTimes.at(14).LapTime, 98765);
  EXPECT_EQ(c.LapTimes.at(14).Lap, 14);
  EXPECT_EQ(c.LapTime, 98765);
  // The loop sector times run from the start of the lap, so the second section is 65000 - 30000 =
  // 35000.
  EXPECT_EQ(c.LapTimes.at(14).SectionTimes.at(FindSection(CurrentSession(), QStringLiteral("S02"))).SectionTime, 35000);
  EXPECT_EQ(c.BestLap.Lap, 7);
  EXPECT_EQ(c.BestLap.LapTime, 97000) << "a copy of the car's lap 7";
  // FastTime takes the 96000 from the message, while BestLap above keeps the 97000 of the stored
  // lap.
  EXPECT_EQ(c.FastTime, 96000);
  // The message names lap 7, which FastLap already held, so a different time alone does not raise
  // the flag. Lap 9 further down does.
  EXPECT_FALSE(Changes(CurrentSession()).Has(ModelChange::BestLaps));
  EXPECT_EQ(S(c.BestLap.Driver), "") << "driver 2 of a car with one";
  EXPECT_EQ(c.BestSections.SectionTimes.at(FindSection(CurrentSession(), QStringLiteral("S01"))).SectionTime, 29000);
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::Splits));
  // The running lap 15 needs index 15, so the list has grown from 8 entries to 16.
  ASSERT_EQ(c.LapTimes.Length(), 16);
  EXPECT_EQ(c.LapTimes[15].SectionTimes.at(FindSection(CurrentSession(), QStringLiteral("S01"))).SectionTime, 31000);
  EXPECT_EQ(S(f.errors.Take()), "");

  Standings(f, R"({"overall":{"participantDetails":{"12":{"bestLap":{"number":9,"driver":1}}}}})");
  EXPECT_TRUE(Changes(CurrentSession()).Has(ModelChange::BestLaps));
  // Driver numbers in the feed start at 1, so driver 1 is Drivers[0].
  EXPECT_EQ(S(Car("12").BestLap.Driver), "Ann Lee");

  // The team car's copy shares the lap list: a grown list stays shared, not copied lap by lap.
  CurrentSession().TeamCarInfo.LapTimes = Car("12").LapTimes;
  // Jumping from lap 15 to lap 20 makes the next lastLap lap 19, past the end of the list. The
  // laps skipped in between must still carry their own numbers, as lap 17 shows.
  Car("12").CurrentLap = 20;
  Standings(f, R"({"overall":{"participantDetails":{"12":{"lastLap":{"time":99000}}}}})");
  EXPECT_EQ(Car("12").LapTimes.at(19).Lap, 19);
  EXPECT_EQ(Car("12").LapTimes.at(17).Lap, 17);
  EXPECT_TRUE(CurrentSession().TeamCarInfo.LapTimes.SharesWith(Car("12").LapTimes));
}

TEST_F(ZidStandings, OneCrossingPerCarAndMessageWithItsCar) {
  CurrentSession().TrackData.LayoutLocked = true;
  CurrentSession().TrackData.TimeLines.SetLength(1);
  Changes(CurrentSession()).Clear();
  QByteArray details;
  // Each car gets the same sector twice, once in lastLap and once in loopSectors, to tempt the
  // client into recording two crossings.
  for (int car = 1; car <= 3; ++car)
    details +=
        (car > 1 ? "," : "") + ("\"" + QByteArray::number(car) + "\":{\"currentLap\":4,") +
        R"("lastLap":{"loopsectors":{"a":{"number":1,"time":30000}}},"loopSectors":{"a":{"number":1,"time":31000}}})";
  Standings(f, R"({"overall":{"participantDetails":{)" + details + "}}}");
  // Two sector lists per car, one crossing each, told by the car's number.
  QStringList crossed;
  for (const CrossingChange& crossing : Changes(CurrentSession()).Pending().Crossings)
    crossed << CurrentSession().LiveCompetitors.at(crossing.Car).Number;
  EXPECT_EQ(crossed, (QStringList{"1", "2", "3"}));
  // On lap 4 the last lap is lap 3, and it keeps the 30000 from lastLap; the 31000 from
  // loopSectors must not overwrite it.
  EXPECT_EQ(Car("3").LapTimes.at(3).SectionTimes.at(FindSection(CurrentSession(), QStringLiteral("S01"))).SectionTime,
            30000);
}

TEST_F(ZidStandings, FailingPartsAreLoggedAndTheRestRead) {
  CurrentSession().TrackData.LayoutLocked = true;
  CurrentSession().TrackData.TimeLines.SetLength(1);
  // A car on lap 0 names no last lap; its best lap and sectors still come.
  Standings(f, R"({"overall":{"participantDetails":{"5":{"currentLap":0,"lastLap":{"time":1},"bestLap":{"time":90000},
      "loopSectors":7},"6":{"currentLap":"x","bestLap":{"time":1}},"7":{"bestLap":{"number":2147483648}},"8":3}}})");
  // Taken once into a variable, because Take hands out only the text added since the call before;
  // the exact comparison at the end of the test relies on that.
  const QString errors = f.errors.Take();
  // In these messages the first number is the car's place in the list and the second the member's
  // place within the car, both from 0 and in the order sent. Here that is car 5, the first, and
  // lastLap, its second member.
  EXPECT_TRUE(errors.startsWith(QStringLiteral("Error processing participant LastLap (0 : 1) {"))) << S(errors);
  EXPECT_TRUE(errors.contains(QStringLiteral("Error processing participant LoopSectors - LoopObject (0 : 3)")))
      << S(errors);
  EXPECT_TRUE(errors.contains(QStringLiteral("Error processing participant (1 : 0)"))) << S(errors);
  // Lap number 2147483648 does not fit an int32_t, so only car 7's best lap fails.
  EXPECT_TRUE(errors.contains(QStringLiteral("Error processing participant BestLap (2 : 0)"))) << S(errors);
  EXPECT_EQ(Car("5").FastTime, 90000);
  EXPECT_EQ(Car("6").FastTime, 0) << "a bad value of its own ends the car";
  Standings(f, R"({"overall":{"participantDetails":[1]}})");
  // An array in place of the object gives this one line and nothing for its elements.
  EXPECT_EQ(S(f.errors.Take()), "Participant Details error\r\n");
}

TEST_F(ZidStandings, HugeLapsAndDriversAreNotConverted) {
  // lastSectors belongs to the current lap, so storing it for lap 2147483647 would need a list of
  // over two billion entries. Driver 100000 likewise points far past any driver list.
  Standings(f, R"({"overall":{"participantDetails":{"5":{"currentLap":2147483647,"lastSectors":{"a":{"number":1}}},
      "6":{"currentLap":3,"bestLap":{"driver":100000}}}}})");
  EXPECT_LT(Car("5").LapTimes.Length(), 2) << "no list sized by the lap";
  EXPECT_TRUE(CurrentSession().LiveCompetitors.InRange(IndexOf("6")));
}

}  // namespace

// The fixture class sits in the unnamed namespace closed above, but stays visible to the rest of
// this source file.
TEST_F(ZidStandings, BestLapsGiveTheBestLapOrder) {
  // Best laps arrive car by car; the fastest leads the order whatever the race order.
  Standings(f, R"({"overall":{"participantDetails":{"7":{"bestLap":{"time":112000,"number":3}},
      "15":{"bestLap":{"time":109918,"number":5}},"22":{"currentLap":2}}}})");
  EXPECT_EQ(S(f.errors.Take()), "");
  // Slot 0 plus cars 15 and 7. Car 22 sent no best lap and so has no place in the order.
  ASSERT_EQ(CurrentSession().BestLapOrder.Length(), 3);
  EXPECT_EQ(S(CurrentSession().LiveCompetitors.at(CurrentSession().BestLapOrder[1].CompetitorIndex).RegNr), "15");
  EXPECT_EQ(S(CurrentSession().LiveCompetitors.at(CurrentSession().BestLapOrder[2].CompetitorIndex).RegNr), "7");
  EXPECT_EQ(Car("15").OverallRank, 1);
  // A later, faster lap of car 7 moves it up.
  Standings(f, R"({"overall":{"participantDetails":{"7":{"bestLap":{"time":108500,"number":9}}}}})");
  // 108500 beats car 15's 109918, so the order must be sorted again when a known car improves, not
  // only when one is added.
  EXPECT_EQ(S(CurrentSession().LiveCompetitors.at(CurrentSession().BestLapOrder[1].CompetitorIndex).RegNr), "7");
  EXPECT_EQ(Car("7").OverallBestTime, 108500);
}
