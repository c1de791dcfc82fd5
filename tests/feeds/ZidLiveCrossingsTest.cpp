// Live crossings of the finish line and the timing loops: the lap entry, the session start, the gap
// at the line, the log row and the line's crossing list.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ZidTimingTestSupport.h"
#include "feeds/RmonCrossingSupport.h"
#include "model/DerivedOrders.h"
#include "platform/SqliteStatement.h"

namespace {

using rmontest::Count;
using zidtest::At;
using zidtest::S;
using zidtest::TimingFixture;

// Builds a finish-line event as raw JSON. The members are pasted straight behind the participant's
// value, so they must begin with a comma and bring their own quotes; nothing is escaped here.
QByteArray Fl(const char* car, const QByteArray& members) {
  return "{\"fl\":{\"participant\":\"" + QByteArray(car) + "\"" + members + "}}";
}
// The timing-loop counterpart of Fl, with the same rule: members start with a comma, as in
// ",\"loopName\":\"T1\"".
QByteArray Loop(const char* car, const QByteArray& members) {
  return "{\"loop\":{\"participant\":\"" + QByteArray(car) + "\"" + members + "}}";
}

// Gives each test a started session under flag "G" with a track and a log database. The flag
// matters: under "UNFLAGGED" a crossing is still logged but the line's crossing list stays empty,
// so tests of that list depend on it.
class CrossingFixture : public TimingFixture {
 public:
  CrossingFixture() {
    Track();
    Started();
    CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
    CurrentSession().LiveSessionInfo.LeaderLap = 4;
    OpenDatabase();
  }
  // Counts the log rows of all cars and lines together, so a test that expects one row also proves
  // that no other row was written.
  int64_t Rows() { return Count(QStringLiteral("SELECT COUNT(*) FROM LineCrossingLog")); }
};

TEST(ZidLiveCrossings, FinishLine) {
  CrossingFixture f;
  TCompetitorInfo& car = f.Car("7");
  car.Drivers.SetLength(2);  // two drivers: the feed counts them from 1
  car.Drivers[0].FirstName = QStringLiteral("Ann");
  car.Drivers[0].LastName = QStringLiteral("Example");
  car.Drivers[1].FirstName = QStringLiteral("Bob");
  car.Drivers[1].LastName = QStringLiteral("Sample");
  car.Status = QStringLiteral("Active");
  // At() is joined without quotes around it, so it has to supply a complete JSON value for
  // dayTime.
  const QByteArray members =
      ",\"lapNumber\":3,\"elapsedTime\":300000,\"lapTime\":95000,\"driver\":1,"
      "\"lapTimeValid\":true,\"dayTime\":" +
      At(300);
  f.Live(Fl("7", members));
  TCompetitorInfo& after = f.Car("7");
  EXPECT_EQ(after.Laps, 3);
  // Completing lap 3 puts the car on lap 4, while the lap entry stays filed under the completed
  // lap.
  EXPECT_EQ(after.CurrentLap, 4);
  EXPECT_EQ(after.LapTime, 95000);
  const TLapTimes& lap = after.LapTimes.at(3);
  EXPECT_EQ(lap.Lap, 3);
  EXPECT_EQ(lap.ElapsedTime, 300000);
  EXPECT_EQ(lap.LapTime, 95000);
  EXPECT_EQ(S(lap.Driver), "Ann Example");
  // The time of day is in milliseconds since midnight: 15:00:00 plus 300 s is 54300 s, so
  // 54300000.
  EXPECT_EQ(lap.TOD, (15 * 3600 + 300) * 1000);
  EXPECT_EQ(lap.LeaderLap, 3);
  EXPECT_EQ(S(after.LapStatus), "T");
  EXPECT_EQ(after.Telemetry.LineIndex, 0);
  EXPECT_EQ(S(after.Telemetry.LineName), "SF");
  EXPECT_EQ(after.Telemetry.ElapsedTime, 300000);
  EXPECT_EQ(S(CurrentSession().TrackData.TimeLines[0].LastCarNumber), "7");
  EXPECT_EQ(CurrentSession().LineCrossings.at(0).Crossings.Length(), 1);
  EXPECT_EQ(f.Rows(), 1);
  // The row holds Lap 4 although the event reported lap 3, matching the car's CurrentLap after the
  // crossing. TimeToLine must be NULL, not zero, for this finish-line event.
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM LineCrossingLog WHERE TimeLine = 'SF' AND CrossingStatus = 'T' "
                                 "AND ElapsedTime = 300000 AND Lap = 4 AND TimeToLine IS NULL")),
            1);

  // The same instant again updates the lap entry but is no new crossing. Driver 0 names no driver:
  // the index follows, the names stay.
  f.Live(Fl("7", ",\"lapNumber\":3,\"lapTime\":95500,\"driver\":0,\"dayTime\":" + At(300)));
  // The repeat is recognised by its unchanged dayTime, but its corrected lap time still replaces
  // 95000 in the entry.
  EXPECT_EQ(f.Car("7").LapTimes.at(3).LapTime, 95500);
  EXPECT_EQ(f.Car("7").CurrentDriverIndex, 0);
  EXPECT_EQ(S(f.Car("7").FirstName), "Ann");
  EXPECT_EQ(f.Rows(), 1);
  EXPECT_EQ(CurrentSession().LineCrossings.at(0).Crossings.Length(), 1);

  // A later dayTime makes this a new crossing, hence the second row. Driver 2 selects Drivers[1],
  // as the feed's count is one ahead of the array index.
  f.Live(Fl("7", ",\"lapNumber\":4,\"lapTime\":95000,\"driver\":2,\"dayTime\":" + At(395)));
  EXPECT_EQ(f.Rows(), 2);
  EXPECT_EQ(S(f.Car("7").LapTimes.at(4).Driver), "Bob Sample");
  EXPECT_FALSE(DerivedOrdersPending(CurrentSession())) << "the pass works out the section ranks it deferred";
  EXPECT_EQ(S(f.errors.Take()), "");
}

TEST(ZidLiveCrossings, FinishLineSetsTheSessionStart) {
  CrossingFixture f;
  CurrentSession().LiveSessionInfo.StartDateTime = 0;
  f.Live(Fl("7", ",\"lapNumber\":0,\"lapTime\":0,\"elapsedTime\":0,\"dayTime\":" + At(0)));
  // The start is the crossing's dayTime less its elapsedTime, here 0 s less 0 s. The values are in
  // days, so the tolerance of 1e-9 is under a tenth of a millisecond.
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.StartDateTime, msecstodatetime(zidtest::kStart), 1e-9);
  EXPECT_EQ(CurrentSession().LiveSessionInfo.StartTime, 15 * 3600000);
  f.Live(Fl("8", ",\"lapNumber\":0,\"lapTime\":0,\"elapsedTime\":12500,\"dayTime\":" + At(20)));
  // A later crossing moves a start that is already set: 20 s less 12.5 s gives 7.5 s after kStart,
  // which is the 7500 ms added here. The session's ElapsedTime below is in seconds, unlike the
  // car's, which is in milliseconds.
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.StartDateTime, msecstodatetime(zidtest::kStart + 7500), 1e-9);
  EXPECT_NEAR(CurrentSession().LiveSessionInfo.ElapsedTime, 12.5, 1e-6);
}

TEST(ZidLiveCrossings, TimesOutsideTheSessionClockAreRefused) {
  // One such event used to break the ranking of the rest of the session ("outside the Int32 range").
  for (const char* bad : {"-2147483649", "99999999999", "-1", "9.9e300", "\"NaN\"", "1.5"}) {
    // Each bad value is tried in both members with a fresh fixture, so one refusal can't hide the
    // effect of the next. The values cover one below the Int32 minimum, one far above its maximum,
    // a negative that would fit, a huge real, text and a fraction.
    for (const char* member : {"elapsedTime", "lapTime"}) {
      CrossingFixture f;
      // A good lap goes first so that there are values to keep; the checks below compare against
      // these, not against defaults.
      f.Live(Fl("7", ",\"lapNumber\":2,\"elapsedTime\":200000,\"lapTime\":96000,\"dayTime\":" + At(200)));
      // Empties the error log so that the text taken later comes from the bad event alone.
      f.errors.Take();
      f.Live(Fl("7", ",\"lapNumber\":3,\"" + QByteArray(member) + "\":" + bad + ",\"dayTime\":" + At(300)));
      const TCompetitorInfo& car = f.Car("7");
      EXPECT_EQ(car.Laps, 2) << member << bad;
      EXPECT_EQ(car.ElapsedTime, 200000) << member << bad;
      EXPECT_EQ(car.LapTime, 96000) << member << bad;
      EXPECT_EQ(f.Rows(), 1) << "the event is skipped whole";
      const QString logged = f.errors.Take();
      EXPECT_TRUE(logged.contains(QStringLiteral("out of range"))) << member << bad << S(logged);
    }
  }
}

TEST(ZidLiveCrossings, GapsAtALoop) {
  struct Case {
    double first, second;
    int32_t gap;
  };
  // 32399 s after 15:00:00 is 23:59:59; 32401 s is 00:00:01.
  const Case cases[] = {{100, 101.25, 1250}, {32399, 32401, 2000}, {100, 100, 0}, {100, 95, 0}};
  // Car 8 crosses first and car 7 second, so the gap belongs to car 7: 101.25 s less 100 s is 1250
  // ms. Across midnight it is 2000 ms. A second crossing stamped earlier, 95 against 100, gives 0
  // and not a negative gap.
  for (const Case& c : cases) {
    CrossingFixture f;
    f.Live(Loop("8", ",\"loopName\":\"T1\",\"accumTime\":30000,\"dayTime\":" + At(c.first)));
    f.Live(Loop("7", ",\"loopName\":\"T1\",\"accumTime\":31000,\"dayTime\":" + At(c.second)));
    const TCompetitorInfo& car = f.Car("7");
    EXPECT_EQ(car.GapOnTrack, c.gap) << c.first << " " << c.second;
    EXPECT_EQ(S(car.PriorCar), "8");
    EXPECT_EQ(car.TimeToLine, 31000);
    // Telemetry time comes from dayTime, counted from the session start, not from accumTime: in
    // the first case it is 101250 while TimeToLine is 31000. Past midnight it keeps growing, to
    // 32401000.
    EXPECT_EQ(car.Telemetry.ElapsedTime, int32_t(c.second * 1000));
    EXPECT_EQ(car.Telemetry.SectionIndex, 1) << "the section that starts at the line";
  }
}

TEST(ZidLiveCrossings, LoopLines) {
  struct Case {
    QByteArray members;
    int32_t lineIndex;
    const char* lineName;
  };
  const Case cases[] = {
      {R"(,"loop":7,"loopName":"T1")", 1, "T1"},
      {R"(,"loop":1)", 1, "T1"},
      {R"(,"loop":3)", 3, "PO"},
      // An index that names no line is no line.
      {R"(,"loop":17)", -1, ""},
      {R"(,"loop":1,"loopName":"X9")", -1, "X9"},
  };
  for (const Case& c : cases) {
    CrossingFixture f;
    f.Live(Loop("7", c.members + ",\"accumTime\":1000,\"dayTime\":" + At(50)));
    const TTelemetryData& t = f.Car("7").Telemetry;
    EXPECT_EQ(t.LineIndex, c.lineIndex) << c.members.constData();
    EXPECT_EQ(t.TrackLineIndex, c.lineIndex);
    EXPECT_EQ(S(t.LineName), c.lineName);
    EXPECT_EQ(f.Rows(), 1) << "the row is written whether or not the line is known";
    // Sums over every line's list, so a crossing filed under a wrong line or filed twice would not
    // go unnoticed together with the check of LastCarNumber.
    int32_t listed = 0;
    for (int32_t i = 0; i < CurrentSession().LineCrossings.Length(); ++i)
      listed += CurrentSession().LineCrossings[i].Crossings.Length();
    EXPECT_EQ(listed, c.lineIndex >= 0 ? 1 : 0);
    // The line that lists the crossing is the line whose state it moves.
    if (c.lineIndex >= 0) {
      EXPECT_EQ(S(CurrentSession().TrackData.TimeLines.at(c.lineIndex).LastCarNumber), "7") << c.members.constData();
    }
  }
}

TEST(ZidLiveCrossings, LoopNotesAndAccumTime) {
  CrossingFixture f;
  QStringList captions;
  // Connected before the first event, since the caption is emitted while the event is being
  // handled.
  QObject::connect(&f.h.client, &ZidClient::CaptionChanged, [&captions](const QString& c) { captions << c; });
  f.Live(Loop("7", ",\"loopName\":\"T1\",\"accumTime\":\"fast\",\"dayTime\":" + At(50)));
  // An accumTime that is not a number is passed on as a caption, and the crossing itself still
  // counts.
  EXPECT_EQ(captions, QStringList{QStringLiteral("fast")});
  EXPECT_EQ(f.Car("7").TimeToLine, 0) << "the accumulated time stays as it was";
  EXPECT_EQ(S(f.output.Take()),
            "liveEvent - Car# 7 Loop:1 (1 - T1 @ 15:00:50.000) accumTime:00:00:00.000 @ 15:00:50.000\r\n");
  // The same dayTime marks the event as old: the note shows the new time, 61500 ms as
  // 00:01:01.500, but no second row is logged.
  f.Live(Loop("7", ",\"loopName\":\"T1\",\"accumTime\":61500,\"dayTime\":" + At(50)));
  EXPECT_EQ(S(f.output.Take()),
            "liveEvent (old) - Car# 7 Loop:1 (1 - T1 @ 15:00:50.000) accumTime:00:01:01.500 @ 15:00:50.000\r\n");
  EXPECT_EQ(f.Rows(), 1);
}

TEST(ZidLiveCrossings, UnflaggedCrossingsAreNotListed) {
  CrossingFixture f;
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("UNFLAGGED");
  f.Live(Loop("7", ",\"loopName\":\"T1\",\"accumTime\":1000,\"dayTime\":" + At(50)));
  f.Live(Fl("7", ",\"lapNumber\":1,\"lapTime\":90000,\"dayTime\":" + At(90)));
  // Both a loop and a finish-line crossing are logged; the flag affects the lists alone.
  EXPECT_EQ(f.Rows(), 2);
  for (int32_t i = 0; i < CurrentSession().LineCrossings.Length(); ++i)
    EXPECT_TRUE(CurrentSession().LineCrossings[i].Crossings.IsEmpty());
  EXPECT_EQ(S(f.errors.Take()), "");
}

// The session's end read from the timing feed ends the stints as the results feed's does. Car 7
// runs on and takes the chequer at its next line; car 8 parked long before (no crossing for three
// of its laps); car 9 went into the lane and stayed there; car 10 runs slowly and was not seen
// again before the end. Closed without a chequer, every running stint ends at its last line. The
// session host's step after each message ends them, as after each record of the results feed.
TEST(ZidLiveCrossings, TheSessionsEndEndsEveryCarsStintWhereItWasLastSeen) {
  // Car 7 is the one car whose result depends on how the session ends, so its end time in
  // milliseconds and its end lap vary by case.
  struct Ending {
    const char* name;
    bool chequer;
    int32_t end7, lap7;
  };
  for (const Ending& c :
       {Ending{"chequer, then finished", true, 801000, 8}, Ending{"closed under green", false, 703000, 7}}) {
    SCOPED_TRACE(c.name);
    CrossingFixture f;
    // The host starts its session as a new one: the fixture's session record is set again.
    SessionHost host(CurrentSession());
    f.Through(host);
    f.Started();
    CurrentSession().LiveSessionInfo.SessionCode = QStringLiteral("R1");
    CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
    CurrentSession().LiveSessionInfo.LeaderLap = 4;
    for (const char* number : {"7", "8", "9", "10"}) {
      TCompetitorInfo& car = f.Car(number);
      car.Drivers.SetLength(1);
      car.Drivers[0].LastName = QStringLiteral("Driver ") + QLatin1String(number);
      car.Status = QStringLiteral("Active");
    }
    // Holds each car's last crossing in seconds. A car not yet seen reads as 0, so its first lap
    // time runs from the session start. The string key compares car numbers by text, which the
    // char pointers would not.
    std::map<std::string, double> seen;
    // Sends a crossing whose lap time follows from the car's previous one: car 7 at 198 s after
    // 101 s gets 97000 ms. Calls must therefore be in time order for each car.
    const auto cross = [&f, &seen](const char* car, int32_t lap, double seconds) {
      const int64_t lapMs = int64_t((seconds - seen[car]) * 1000);
      seen[car] = seconds;
      f.Live(Fl(car, ",\"lapNumber\":" + QByteArray::number(lap) +
                         ",\"elapsedTime\":" + QByteArray::number(int64_t(seconds * 1000)) +
                         ",\"lapTime\":" + QByteArray::number(lapMs) + ",\"driver\":1,\"dayTime\":" + At(seconds)));
    };
    struct Crossing {
      const char* car;
      int32_t lap;
      double at;
    };
    for (const Crossing& x : {Crossing{"8", 1, 100.0},
                              {"9", 1, 100.5},
                              {"7", 1, 101.0},
                              {"10", 1, 130.0},
                              {"7", 2, 198.0},
                              {"9", 2, 201.0},
                              {"8", 2, 205.0},
                              {"10", 2, 260.0},
                              {"9", 3, 300.0},
                              {"7", 3, 301.0}})
      cross(x.car, x.lap, x.at);
    // Car 9 had completed lap 3 at 300 s, so it enters the lane on lap 4. That is why its stint is
    // expected to end at 350000 on lap 4 and not at its last finish-line crossing.
    f.Live("{\"pitIn\":{\"participant\":\"9\",\"dayTime\":" + At(350) + "}}");
    for (const Crossing& x : {Crossing{"10", 3, 390.0},
                              {"7", 4, 399.0},
                              {"7", 5, 502.0},
                              {"10", 4, 520.0},
                              {"7", 6, 600.0},
                              {"10", 5, 650.0},
                              {"7", 7, 703.0}})
      cross(x.car, x.lap, x.at);
    if (c.chequer) {
      // The flag must come before the next crossing of car 7: lap 8 at 801 s then ends its stint,
      // and lap 9 at 900 s must not extend it.
      f.Session(R"({"status":{"currentFlag":"CHECKERED"}})");
      cross("7", 8, 801.0);
      cross("7", 9, 900.0);  // a lap after the flag, to the lane
      f.Session(R"({"status":{"isFinished":true}})");
    } else {
      f.Session(R"({"status":{"isClosed":true}})");
    }
    struct Expected {
      const char* car;
      int32_t endTime, endLap;
    };
    for (const Expected& e : {Expected{"7", c.end7, c.lap7}, Expected{"8", 205000, 2}, Expected{"9", 350000, 4},
                              Expected{"10", 650000, 5}}) {
      const TCompetitorInfo& car = f.Car(e.car);
      // An assertion, because the checks below index the first stint. A length of 1 also proves
      // that car 9's stop in the lane opened no second stint.
      ASSERT_EQ(car.Stints.Length(), 1) << e.car;
      EXPECT_EQ(car.Stints[0].StartTime, 0) << e.car;
      EXPECT_EQ(car.Stints[0].EndTime, e.endTime) << e.car;
      EXPECT_EQ(car.Stints[0].EndLap, e.endLap) << e.car;
    }
  }
}

}  // namespace
