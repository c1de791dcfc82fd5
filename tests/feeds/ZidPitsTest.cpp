// Pit stops from the analysis lists and the live pit events, and the live events' crossings of the
// pit lines.

#include <gtest/gtest.h>

#include <vector>

#include "ZidTimingTestSupport.h"
#include "feeds/RmonCrossingSupport.h"
#include "model/PitStints.h"
#include "platform/SqliteStatement.h"

namespace {

using rmontest::Count;
using zidtest::At;
using zidtest::S;
using zidtest::TimingFixture;

QByteArray PitList(const char* list, const char* car, const QByteArray& pit) {
  return "{\"" + QByteArray(list) + "\":{\"a\":{\"participant\":\"" + car + "\",\"pits\":{\"p\":" + pit + "}}}}";
}

QByteArray LivePit(const char* kind, const char* car, const QByteArray& members) {
  return "{\"" + QByteArray(kind) + "\":{\"participant\":\"" + car + "\"" + members + "}}";
}

class PitFixture : public TimingFixture {
 public:
  PitFixture() {
    Track();
    Started();
    for (const char* number : {"7", "8", "9"}) {
      TCompetitorInfo& car = Car(number);
      car.Status = QStringLiteral("Active");
      car.Laps = 11;
      car.CurrentLap = 12;
    }
  }
  const TSectionTimes& PitSection(const char* car, int32_t lap) {
    return Car(car).LapTimes.at(lap).SectionTimes.at(CurrentSession().PitSectionIndex);
  }
};

TEST(ZidPits, AnalysisPitInThenPitOut) {
  PitFixture f;
  f.Analysis(PitList("pitIn", "7", R"({"lapNumber":12})"));
  TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(S(car.Status), "In Pit");
  EXPECT_EQ(S(car.LapTimes.at(12).LapStatus), "P");
  ASSERT_EQ(car.PitStopTimes.Length(), 1);
  EXPECT_EQ(car.PitStopTimes[0].Lap, 12);

  // The exit fills the in-lap's pit section and the stop stays on its entry lap; the entry time never
  // seen is the exit less the pit time.
  f.Analysis(PitList("pitOut", "7", "{\"lapNumber\":13,\"pitTime\":45000,\"dayTime\":" + At(1245) + "}"));
  EXPECT_EQ(S(f.Car("7").Status), "Active");
  EXPECT_EQ(f.Car("7").LastPitLap, 13);
  EXPECT_EQ(f.PitSection("7", 12).EndTOD, 1245000);
  EXPECT_EQ(f.PitSection("7", 12).SectionTime, 45000);
  ASSERT_EQ(f.Car("7").PitStopTimes.Length(), 1);
  const TSectionTimes& stop = f.Car("7").PitStopTimes[0];
  EXPECT_EQ(stop.Lap, 12);
  EXPECT_EQ(stop.EndTOD, 1245000);
  EXPECT_EQ(stop.StartTOD, 1200000);
  EXPECT_EQ(stop.ElapsedTime, 1245000);
  EXPECT_EQ(S(f.output.Take()), "");
}

TEST(ZidPits, AnalysisErrorsAndSwitch) {
  struct Case {
    const char* list;
    QByteArray pit;
    bool started;
    const char* line;  // start of the parsed-log line, "" for none
  };
  const Case cases[] = {
      {"pitIn", R"({"lapNumber":12,"driver":0})", true, "Error timing.analysis.pitIn message:pitIn - {"},
      {"pitOut", R"({"lapNumber":12,"driver":0})", true, "Error timing.analysis.pitOut message:pitOut - {"},
      // Without a start date the entry's session time leaves 32 bits.
      {"pitIn", "{\"lapNumber\":12,\"dayTime\":" + At(10) + "}", false, "Error timing.analysis.pitIn message:"},
      {"pitIn", R"({"lapNumber":0})", true, ""},
  };
  for (const Case& c : cases) {
    PitFixture f;
    if (!c.started) CurrentSession().LiveSessionInfo.StartDateTime = 0;
    f.Analysis(PitList(c.list, "7", c.pit));
    const QString output = f.output.Take();
    if (*c.line == 0)
      EXPECT_EQ(S(output), "") << c.pit.constData();
    else
      EXPECT_TRUE(output.startsWith(QLatin1String(c.line))) << S(output) << c.pit.constData();
  }
  PitFixture f;
  f.h.client.Options().ckTimingPitInOut = false;
  f.Analysis(PitList("pitIn", "7", R"({"lapNumber":12})"));
  EXPECT_EQ(S(f.Car("7").Status), "Active");
  EXPECT_TRUE(f.Car("7").PitStopTimes.IsEmpty());
  // The live events are not gated by the box.
  f.Live(LivePit("pitIn", "7", ",\"dayTime\":" + At(100)));
  EXPECT_EQ(S(f.Car("7").Status), "In Pit");
}

TEST(ZidPits, LivePitInAndOut) {
  PitFixture f;
  f.OpenDatabase();
  f.Car("7").Laps = 5;
  f.Car("7").CurrentLap = 5;
  f.Live(LivePit("pitIn", "7", ",\"dayTime\":" + At(600)));
  TCompetitorInfo& car = f.Car("7");
  EXPECT_EQ(S(car.Status), "In Pit");
  EXPECT_EQ(S(car.LapTimes.at(6).LapStatus), "P") << "without a lap number the pit-in is on the next lap";
  EXPECT_EQ(car.Telemetry.LineIndex, CurrentSession().PitInLineIndex);
  EXPECT_EQ(S(car.Telemetry.LineName), "PI");
  EXPECT_EQ(car.Telemetry.ElapsedTime, 600000);
  EXPECT_EQ(S(CurrentSession().TrackData.TimeLines[CurrentSession().PitInLineIndex].LastCarNumber), "7");
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[CurrentSession().PitInLineIndex].LastElapsedTime, 600000);
  ASSERT_EQ(CurrentSession().LineCrossings.at(CurrentSession().PitInLineIndex).Crossings.Length(), 1);
  EXPECT_EQ(S(CurrentSession().LineCrossings[CurrentSession().PitInLineIndex].TimeLine), "PI");

  f.Live(LivePit("pitOut", "7", ",\"lapNumber\":6,\"pitTime\":40000,\"dayTime\":" + At(640.5)));
  EXPECT_EQ(S(f.Car("7").Status), "Active");
  EXPECT_EQ(f.Car("7").LastPitLap, 6);
  ASSERT_EQ(f.Car("7").PitStopTimes.Length(), 1);
  EXPECT_EQ(f.Car("7").PitStopTimes[0].EndTOD, 640500);
  EXPECT_EQ(f.Car("7").PitStopTimes[0].StartTOD, 600500);
  EXPECT_DOUBLE_EQ(f.Car("7").Telemetry.CrossingTimeOfDay, 15 * 3600 + 640.0) << "whole seconds at the exit";
  // The column holds one character of the source.
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM LineCrossingLog WHERE Number = '7' AND Source = 'Z' "
                                 "AND CrossingStatus = 'P' AND SessionCode = 'R1'")),
            2);
  EXPECT_EQ(Count(QStringLiteral("SELECT ElapsedTime FROM LineCrossingLog WHERE TimeLine = 'PO'")), 640500);
  EXPECT_EQ(S(f.errors.Take()), "");
}

TEST(ZidPits, BothChannelsReportOneStop) {
  PitFixture f;
  f.Analysis(PitList("pitIn", "7", "{\"lapNumber\":12,\"dayTime\":" + At(1200) + "}"));
  f.Live(LivePit("pitOut", "7", ",\"lapNumber\":13,\"pitTime\":45000,\"dayTime\":" + At(1245)));
  f.Analysis(PitList("pitOut", "7", "{\"lapNumber\":13,\"pitTime\":45000,\"dayTime\":" + At(1245) + "}"));
  ASSERT_EQ(f.Car("7").PitStopTimes.Length(), 1);
  EXPECT_EQ(f.Car("7").PitStopTimes[0].StartTOD, 1200000);
  EXPECT_EQ(f.Car("7").PitStopTimes[0].EndTOD, 1245000);
}

// A stop's time of day is its exit's, as its session time is and as the results feed gives it:
// 15:20:45 for an exit 1,245 s into a session that started at 15:00, whichever channel told of it.
TEST(ZidPits, AStopsTimeOfDayIsItsExits) {
  for (const bool live : {false, true}) {
    PitFixture f;
    f.Analysis(PitList("pitIn", "7", "{\"lapNumber\":12,\"dayTime\":" + At(1200) + "}"));
    if (live)
      f.Live(LivePit("pitOut", "7", ",\"lapNumber\":13,\"pitTime\":45000,\"dayTime\":" + At(1245)));
    else
      f.Analysis(PitList("pitOut", "7", "{\"lapNumber\":13,\"pitTime\":45000,\"dayTime\":" + At(1245) + "}"));
    ASSERT_EQ(f.Car("7").PitStopTimes.Length(), 1) << live;
    EXPECT_EQ(f.Car("7").PitStopTimes[0].TOD, (15 * 3600 + 1245) * 1000) << live;
  }
}

// The provider tells of one visit four times: the live pit-in (a crossing of the pit-in line, which
// makes the stop and ends the stint) and the analysis pit-in on the entry lap, then both pit-outs on
// the next lap, the lane crossing the lap line. Car 7 takes the live events first, car 8 the lists
// first: each has one stop, on its entry lap 12, with its lane time and exit, and one stint ended.
TEST(ZidPits, BothChannelsOfEntryAndExitAreOneStopOnTheEntryLap) {
  for (const bool liveFirst : {true, false}) {
    SCOPED_TRACE(liveFirst);
    PitFixture f;
    const char* car = liveFirst ? "7" : "8";
    const QByteArray in = "\"lapNumber\":12,\"dayTime\":" + At(1200) + ",\"driver\":1";
    const QByteArray out = "\"lapNumber\":13,\"pitTime\":45000,\"dayTime\":" + At(1245) + ",\"driver\":1";
    const auto live = [&](const char* kind, const QByteArray& members) { f.Live(LivePit(kind, car, "," + members)); };
    const auto list = [&](const char* kind, const QByteArray& members) {
      f.Analysis(PitList(kind, car, "{" + members + "}"));
    };
    if (liveFirst) live("pitIn", in);
    list("pitIn", in);
    if (!liveFirst) live("pitIn", in);
    if (liveFirst) live("pitOut", out);
    list("pitOut", out);
    if (!liveFirst) live("pitOut", out);
    const TCompetitorInfo& c = f.Car(car);
    ASSERT_EQ(c.PitStopTimes.Length(), 1);
    EXPECT_EQ(c.PitStopTimes[0].Lap, 12);
    EXPECT_EQ(c.PitStopTimes[0].SectionTime, 45000);
    EXPECT_EQ(c.PitStopTimes[0].ElapsedTime, 1245000);
    EXPECT_EQ(c.PitStops, 1);
    ASSERT_FALSE(c.Stints.IsEmpty());
    EXPECT_EQ(c.Stints[0].EndTime, 1200000);
    EXPECT_EQ(StintsEndedAtStops(c), std::vector<int32_t>{0});
    EXPECT_EQ(S(f.errors.Take()), "");
  }
}

// The SessionLog rows the analysis channel writes through the pit lap rule: car 7's lap 12 ends in
// the pit lane ("P") and keeps its stop; lap 13, after the exit, ends on track like lap 14. Car 8, on
// the same laps without a stop, is on track throughout. The rows are the same whether the pit
// messages come before the laps they tell of or after them.
TEST(ZidPits, TheSessionLogRowOfALapThatEndsInThePitLaneIsAPitLap) {
  for (const bool pitsFirst : {true, false}) {
    SCOPED_TRACE(pitsFirst);
    PitFixture f;
    f.OpenDatabase();
    const auto lap = [&](const char* car, int32_t n, int32_t time) {
      f.Analysis("{\"laps\":{\"a\":{\"participant\":\"" + QByteArray(car) + "\",\"laps\":{\"x\":{\"lapNum\":" +
                 QByteArray::number(n) + ",\"time\":" + QByteArray::number(time) + "}}}}}");
    };
    const auto pitIn = [&] { f.Analysis(PitList("pitIn", "7", "{\"lapNumber\":12,\"dayTime\":" + At(1200) + "}")); };
    const auto pitOut = [&] {
      f.Analysis(PitList("pitOut", "7", "{\"lapNumber\":13,\"pitTime\":45000,\"dayTime\":" + At(1245) + "}"));
    };
    if (pitsFirst) pitIn();
    lap("7", 12, 131500);
    lap("8", 12, 92250);
    if (!pitsFirst) pitIn();
    if (pitsFirst) pitOut();
    lap("7", 13, 118750);
    lap("8", 13, 91750);
    if (!pitsFirst) pitOut();
    lap("7", 14, 90500);
    lap("8", 14, 91000);
    ASSERT_EQ(f.Car("7").PitStopTimes.Length(), 1);
    ASSERT_EQ(f.Car("7").PitStopTimes[0].Lap, 12);
    const struct {
      const char* car;
      int32_t lap;
      const char* status;
    } rows[] = {{"7", 12, "P"}, {"7", 13, "T"}, {"7", 14, "T"}, {"8", 12, "T"}, {"8", 13, "T"}, {"8", 14, "T"}};
    for (const auto& row : rows)
      EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SessionLog WHERE Number = '%1' AND Laps = %2 AND "
                                     "LapStatus = '%3'")
                          .arg(QLatin1String(row.car))
                          .arg(row.lap)
                          .arg(QLatin1String(row.status))),
                1)
          << row.car << " lap " << row.lap;
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SessionLog")), 6);
    EXPECT_EQ(S(f.errors.Take()), "");
  }
}

TEST(ZidPits, GapsAndOrderAtThePitLine) {
  struct Case {
    double first, second;  // seconds after the start (15:00:00) of the two cars' exits
    int32_t gap;
  };
  // 32399 s is 23:59:59, 32401 s is 00:00:01 of the next day.
  const Case cases[] = {{100, 101.5, 1000}, {32399, 32401, 2000}, {100, 100, 0}, {100, 90, 0}};
  for (const Case& c : cases) {
    PitFixture f;
    f.Live(LivePit("pitOut", "8", ",\"dayTime\":" + At(c.first)));
    f.Live(LivePit("pitOut", "7", ",\"dayTime\":" + At(c.second)));
    EXPECT_EQ(f.Car("7").GapOnTrack, c.gap) << c.first << " " << c.second;
    EXPECT_EQ(S(f.Car("7").PriorCar), "8");
  }
  // Crossings at the same session time keep their arrival order; an earlier one goes before them.
  PitFixture f;
  f.Live(LivePit("pitIn", "8", ",\"dayTime\":" + At(100)));
  f.Live(LivePit("pitIn", "7", ",\"dayTime\":" + At(100)));
  f.Live(LivePit("pitIn", "9", ",\"dayTime\":" + At(90)));
  const auto list = CurrentSession().LineCrossings.at(CurrentSession().PitInLineIndex).Crossings.ToArray();
  ASSERT_EQ(list.Length(), 3);
  EXPECT_EQ(S(list[0].Number), "9");
  EXPECT_EQ(S(list[1].Number), "8");
  EXPECT_EQ(S(list[2].Number), "7");
}

TEST(ZidPits, LivePitWithoutPitLine) {
  PitFixture f;
  CurrentSession().PitInLineIndex = -1;
  f.Live(R"({"pitIn":{"participant":"7","dayTime":)" + At(100) + R"(},"topSpeed":{"participant":"7","speed":300}})");
  EXPECT_TRUE(f.errors.Take().startsWith(QStringLiteral("ERROR processing timing.liveEvents.pitIn:{")));
  EXPECT_TRUE(f.output.Take().contains(QStringLiteral("Top Speed:300"))) << "the next event still comes";
}

}  // namespace
