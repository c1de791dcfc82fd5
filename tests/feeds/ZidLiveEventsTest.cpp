// The live events router: its guards, unknown events, the top-speed note and live flags.

#include <gtest/gtest.h>

#include "ZidTimingTestSupport.h"
#include "model/Lookups.h"
#include "platform/FormatSettings.h"

namespace {

using zidtest::At;
using zidtest::S;
using zidtest::TimingFixture;

TEST(ZidLiveEvents, NotAnObject) {
  TimingFixture f;
  f.Live(R"([{"fl":{"participant":"7"}}])");
  EXPECT_EQ(S(f.h.client.ZIDProcessingChannel), "timing") << "the timing router's, not the live events'";
  EXPECT_EQ(f.h.client.liveEventsTimestamp, 0.0);
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 0);
}

TEST(ZidLiveEvents, GuardsAndUnknownEvents) {
  TimingFixture f;
  f.Car("7");
  // A section of a car not in the model fails alone; the events after it still come.
  f.Live(R"({"section":{"participant":"99","name":"S1"},"grid":{"a":1},"safetyCar":{},)"
         R"("sector":{"participant":"98","number":1},"topSpeed":{"participant":"7","speed":287.5}})");
  EXPECT_EQ(S(f.errors.Take()),
            "ERROR processing timing.liveEvents.section:{\r\n  \"participant\": \"99\",\r\n"
            "  \"name\": \"S1\"\r\n}\r\n");
  EXPECT_EQ(S(f.output.Take()),
            "Unknown timing.liveEvents message:grid - {\"a\":1}\r\n"
            "liveEvent - Car# 7 Top Speed:287.5\r\n");
  EXPECT_EQ(GetCompetitorIndex(CurrentSession(), QStringLiteral("98"), -1, false), -1)
      << "a sector of an unknown car changes nothing";

  // A sector that is no object ends the message: the router's caller logs the whole timing object.
  f.Live(R"({"sector":5,"topSpeed":{"participant":"7","speed":250}})");
  EXPECT_TRUE(f.errors.Take().startsWith(QStringLiteral("ERROR processing timing.liveEvents:{")));
  EXPECT_EQ(S(f.output.Take()), "");
}

TEST(ZidLiveEvents, TopSpeedReadsTheFeedsPoint) {
  for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
    TimingFixture f;
    ScopedDecimalSeparator scoped(separator);
    f.Live(R"({"topSpeed":{"dayTime":1,"driver":2,"participant":"7","speed":287.5,"gear":6}})");
    EXPECT_EQ(S(f.output.Take()),
              "Unknown timing.liveEvents message:gear - 6\r\n"
              "liveEvent - Car# 7 Top Speed:287.5\r\n")
        << separator.toLatin1();
  }
}

TEST(ZidLiveEvents, LiveFlag) {
  TimingFixture f;
  f.Started();
  f.Live("{\"flag\":{\"type\":\"ALL\",\"time\":" + At(60) + "}}");
  EXPECT_EQ(S(CurrentSession().LiveSessionInfo.FlagStatus), "ALL");
  f.Live("{\"flag\":{\"type\":\"FULL_YELLOW\",\"time\":" + At(120) + "}}");
  EXPECT_EQ(S(CurrentSession().LiveSessionInfo.FlagStatus), "YELLOW");
}

TEST(ZidLiveEvents, SectorsOfTheCurrentLap) {
  TimingFixture f;
  CurrentSession().TrackData.TrackLength = 3;
  f.Car("7").CurrentLap = 2;
  // The event's objects are its sectors, as in a lap's sector list.
  f.Live(R"({"sector":{"participant":"7","a":{"number":1,"time":30500,"flag":"FULL_YELLOW"}}})");
  const TLapTimes& lap = f.Car("7").LapTimes.at(2);
  const TSectionTimes& sector = lap.SectionTimes.at(FindSection(CurrentSession(), QStringLiteral("S01")));
  EXPECT_EQ(sector.SectionTime, 30500);
  EXPECT_EQ(S(sector.TrackStatus), "YELLOW");
}

}  // namespace
