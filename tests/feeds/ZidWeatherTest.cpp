// The weather, race control and position channels.

#include <gtest/gtest.h>

#include "ZidTimingTestSupport.h"

namespace {

using zidtest::At;
using zidtest::S;
using zidtest::TimingFixture;

// `members` lands directly behind the stamp, so text that isn't empty must open with its own
// comma, as in `,"humidity":55`. The stamp is a bare number of milliseconds.
QByteArray Reading(double seconds, const QByteArray& members) { return "{\"dayTime\":" + At(seconds) + members + "}"; }

TEST(ZidWeather, OnlyNewerReadingsApply) {
  TimingFixture f;
  // The feed is processed before Channel returns, so the checks can follow at once. Imperial and
  // metric members come together, and the values expected below are the imperial ones.
  f.Channel("weather", "{\"currentData\":" +
                           Reading(100, R"(,"ambientTemperatureF":71.5,"trackTemperatureF":90,"humidity":55,)"
                                        R"("pressureInHg":29.9,"windSpeedMi":8,"windDirection":123.9,)"
                                        R"("ambientTemperature":22,"pressure":1012,"trackTemperature":32,)"
                                        R"("windSpeed":13,"rain":0)") +
                           "}");
  // A reference into the session, so the later checks through `s` see what the later feeds
  // changed.
  const TSessionInfo& s = CurrentSession().LiveSessionInfo;
  EXPECT_DOUBLE_EQ(s.AmbTemp, 71.5);
  EXPECT_DOUBLE_EQ(s.TrackTemp, 90);
  // The feed sends percent and the session keeps a fraction: 55 becomes 0.55.
  EXPECT_DOUBLE_EQ(s.Humidity, 0.55);
  EXPECT_DOUBLE_EQ(s.Pressure, 29.9);
  EXPECT_DOUBLE_EQ(s.WindSpeed, 8);
  // The fraction is cut off, not rounded: 123.9 gives 123, not 124.
  EXPECT_EQ(S(s.WindDirection), "123");
  // The stamp is 100 seconds after 15:00:00, which is 15:01:40.
  EXPECT_EQ(S(s.TimeOfDayText), "15:01:40");
  // The whole text is compared, so the metric members must pass without a message of their own;
  // only `rain` is reported.
  EXPECT_EQ(S(f.output.Take()), "Unknown Weather message:rain - 0\r\n");

  // An older reading changes nothing; session data in document order, without the clock text.
  f.Channel("weather", "{\"currentData\":" + Reading(50, R"(,"ambientTemperatureF":10)") + "}");
  EXPECT_DOUBLE_EQ(s.AmbTemp, 71.5);
  f.Channel("weather", "{\"sessionData\":{\"a\":" + Reading(200, R"(,"ambientTemperatureF":72)") +
                           ",\"b\":" + Reading(150, R"(,"ambientTemperatureF":60)") +
                           ",\"c\":" + Reading(300, R"(,"ambientTemperatureF":73)") + "}}");
  // `a` at 200 s is newer than the 100 s already applied, `b` at 150 s is older than `a`, and `c`
  // at 300 s is newer again and leaves 73.
  EXPECT_DOUBLE_EQ(s.AmbTemp, 73);
  EXPECT_DOUBLE_EQ(s.Humidity, 0) << "a member the reading lacks is applied as 0";
  // Had session data set the clock text, the reading at 300 s would show 15:05:00.
  EXPECT_EQ(S(s.TimeOfDayText), "15:01:40");
  // A reading without a time stamp is never applied.
  f.Channel("weather", R"({"currentData":{"ambientTemperatureF":99}})");
  EXPECT_DOUBLE_EQ(s.AmbTemp, 73);
  // Session data that is no object fails in the dispatcher's guard.
  f.Channel("weather", R"({"sessionData":[1]})");
  EXPECT_TRUE(f.errors.Take().startsWith(QStringLiteral("ERROR processweather:")));
}

TEST(ZidRaceControl, Messages) {
  TimingFixture f;
  std::vector<TRCMessage> messages;
  // Connected without a receiver object, the lambda runs directly inside the emit, so `messages`
  // is filled when Channel returns.
  QObject::connect(&f.h.client, &ZidClient::FOnNewMessage, [&messages](const TRCMessage& m) { messages.push_back(m); });
  QStringList captions;
  QObject::connect(&f.h.client, &ZidClient::CaptionChanged, [&captions](const QString& c) { captions << c; });
  f.Channel("raceControl",
            "{\"messages\":{\"1\":{\"text\":\"Car 7 drive through\",\"dayTime\":" + At(10) +
                ",\"backgroundColor\":\"#0000FF\",\"foregroundColor\":\"#0000FF\",\"blinkTime\":3,\"showTime\":" +
                At(10) + ",\"hideTime\":" + At(70) +
                ",\"groupText\":\"Penalty\",\"line\":2,\"id\":41,\"blink\":true,\"isNull\":false},"
                "\"2\":{\"text\":\"no time\",\"showTime\":" +
                At(10) + ",\"hideTime\":" + At(20) + "},\"3\":5},\"currentMessages\":{}}");
  ASSERT_EQ(messages.size(), 1u) << "a message without dayTime is not announced";
  // Refers into the vector, so it must not be used after the `clear()` below.
  const TRCMessage& m = messages[0];
  EXPECT_EQ(S(m.rcmessage), "Car 7 drive through");
  EXPECT_DOUBLE_EQ(m.timestamp, msecstodatetime(zidtest::kStart + 10000));
  // Both colours are sent as the same text, `#0000FF`, to show the two readings: here it is the
  // plain hex number 0x0000FF.
  EXPECT_EQ(m.clBackground, 0xFF) << "the digits are the colour number";
  // Here the last pair is blue, which sits in the high byte of the colour number, hence 0xFF0000.
  EXPECT_EQ(m.clForeground, 0xFF0000) << "the digits are red, green, blue";
  EXPECT_EQ(m.blinktime, 3);
  EXPECT_DOUBLE_EQ(m.hideTime, msecstodatetime(zidtest::kStart + 70000));
  EXPECT_EQ(S(m.Group), "Penalty");
  EXPECT_EQ(m.line, 2);
  EXPECT_EQ(m.ID, 41);
  // Neither the message without a stamp nor the bare 5 in place of a message raises the "Error"
  // caption that the next feed does.
  EXPECT_TRUE(captions.isEmpty());

  messages.clear();
  f.Channel("raceControl", "{\"messages\":{\"1\":{\"dayTime\":" + At(10) +
                               ",\"backgroundColor\":\"red\",\"id\":\"x\"},\"2\":{\"line\":\"two\",\"dayTime\":" +
                               At(10) + "},\"3\":{\"dayTime\":" + At(11) + "}}}");
  // Message 1 goes out before message 2 fails, and stays announced; message 3 is well formed but
  // is not reached, otherwise the count would be 2.
  ASSERT_EQ(messages.size(), 1u) << "a line that is no number ends the channel's message";
  // A colour or id that can't be read falls back to 0 and the message is still announced, unlike
  // the bad `line`.
  EXPECT_EQ(messages[0].clBackground, 0);
  EXPECT_EQ(messages[0].ID, 0);
  EXPECT_EQ(captions, QStringList{QStringLiteral("Error")});
  EXPECT_TRUE(f.errors.Take().startsWith(QStringLiteral("ERROR processraceControl:")));
}

// Race control's words on the pit lane are the session's pit-lane status; other messages, and
// messages that are never announced, leave it as it was.
TEST(ZidRaceControl, PitLaneAnnouncementsSetThePitStatus) {
  TimingFixture f;
  const TSessionInfo& s = CurrentSession().LiveSessionInfo;
  struct Case {
    const char* text;
    bool stamped;
    uint16_t want;
  };
  // The rows share one session and build on each other, so their order matters. The second keeps
  // the O of the first, and the fourth keeps C although its text says open, because it has no
  // stamp. The last shows that letter case and trailing words don't matter.
  const Case cases[] = {{"Pits are open", true, u'O'},
                        {"Car 7 drive through", true, u'O'},
                        {"PITS ARE CLOSED", true, u'C'},
                        {"pits are open", false, u'C'},
                        {"Pits Are Open now", true, u'O'}};
  // Zero stands for no announcement yet.
  EXPECT_EQ(s.PitStatus, 0);
  int second = 10;
  for (const Case& c : cases) {
    // `second` advances only for stamped rows, so the stamps run 10, 11, 12, 13 without a gap.
    const QByteArray stamp = c.stamped ? ",\"dayTime\":" + At(second++) : QByteArray();
    f.Channel("raceControl", "{\"messages\":{\"1\":{\"text\":\"" + QByteArray(c.text) + "\"" + stamp + "}}}");
    EXPECT_EQ(s.PitStatus, c.want) << c.text;
  }
}

TEST(ZidGps, FixesOfBothSources) {
  TimingFixture f;
  // The fixes carry no time of their own; their time of day is taken from this clock, set to
  // 15:00:01.500.
  f.h.now = EncodeDate(2026, 3, 14) + EncodeTime(15, 0, 1, 500);
  f.Channel("gps", R"({"7":{"lat":37123456,"lon":-122654321,"status":3},"8":{"lat":"north"}})");
  // The last argument `false` looks the car up without adding it. This must come before
  // `f.Car("7")`, which passes `true` and would add the car itself.
  ASSERT_NE(GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), -1, false), -1) << "a fix adds the car";
  const TTelemetryData& t = f.Car("7").Telemetry;
  // Positions arrive in millionths of a degree: 37123456 is 37.123456.
  EXPECT_DOUBLE_EQ(t.Latitude, 37.123456);
  EXPECT_DOUBLE_EQ(t.Longitude, -122.654321);
  EXPECT_EQ(t.GpsStatus, 3);
  EXPECT_TRUE(t.HasGps);
  EXPECT_EQ(S(t.GpsSource), "X2");
  EXPECT_EQ(t.GpsFixCount, 1);
  // 15 hours are 54000000 ms, plus 1500. The clock is a floating-point day count, so the result is
  // compared with a small tolerance.
  EXPECT_NEAR(t.GpsTimeOfDay, 54001500, 0.01);
  EXPECT_EQ(S(f.errors.Take()), "ERROR processing gps, not array of gps locations:{\"lat\":\"north\"}\r\n");

  // The second source is stored; it places the car only while "GPS" is unticked.
  f.Channel("rgps", R"({"7":{"lat":38000000,"lon":-121000000}})");
  EXPECT_DOUBLE_EQ(f.Car("7").Telemetry.RGpsLatitude, 38.0);
  EXPECT_DOUBLE_EQ(f.Car("7").Telemetry.Latitude, 37.123456);
  EXPECT_EQ(f.Car("7").Telemetry.GpsFixCount, 1);
  f.h.client.Options().ckGPS = false;
  // The same bytes as before, so the move can only come from the changed option.
  f.Channel("rgps", R"({"7":{"lat":38000000,"lon":-121000000}})");
  EXPECT_DOUBLE_EQ(f.Car("7").Telemetry.Latitude, 38.0);
  EXPECT_DOUBLE_EQ(f.Car("7").Telemetry.Longitude, -121.0);
  // One fix from each source; the one sent while the option was ticked was not counted.
  EXPECT_EQ(f.Car("7").Telemetry.GpsFixCount, 2);
}

}  // namespace
