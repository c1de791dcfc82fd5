// The weather, race control and position channels: weather readings into the live session, race
// director's messages out to the main window, and the cars' GPS fixes into their telemetry.

#include <algorithm>
#include <cmath>

#include "feeds/PitLaneAnnouncements.h"
#include "feeds/ZidDecoders.h"
#include "feeds/ZidSessionSupport.h"
#include "feeds/ZidTimingSupport.h"
#include "model/DebugLog.h"
#include "model/Session.h"
#include "model/Registry.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "utils/Colours.h"
#include "utils/JsonValue.h"

namespace {

// The memo line of a channel value that is no object.
QString ScalarText(const TJson& value) {
  if (value.IsNull()) return QStringLiteral("Null");
  if (value.IsBoolean()) return value.AsBoolean() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.IsNumber()) return FormatGeneral(value.AsNumber(), 15, DecimalSeparator());
  if (value.IsString()) return u'"' + value.AsString() + u'"';
  return QStringLiteral("Array");
}

// Reads one weather object into locals and copies them to the live session only when its time is
// newer than the stored one. An object with an old or equal time changes nothing. Where a newer
// object lacks a reading, that reading is stored as 0, because the locals start there.
void ProcessWeatherData(ZidClient& client, const TJson& value, bool isCurrent) {
  if (!value.IsObject()) return;
  client.ZIDProcessingChannel = QStringLiteral("weatherData");
  const auto& data = static_cast<const TJsonObject&>(value);
  double ambient = 0, humidity = 0, pressure = 0, track = 0, windDirection = 0, windSpeed = 0;
  TDateTime at = 0;
  struct Reading {
    const char* name;
    double* value;
  };
  // Each field name is paired with the local it fills, so a further reading needs a local, a row
  // here and a line in the copy below.
  const Reading readings[] = {{"ambientTemperatureF", &ambient}, {"humidity", &humidity},
                              {"pressureInHg", &pressure},       {"trackTemperatureF", &track},
                              {"windDirection", &windDirection}, {"windSpeedMi", &windSpeed}};
  for (int32_t i = 0; i < data.MemberCount(); ++i) {
    const QString name = data.GetMemberName(i);
    const TJson& item = *data.GetMemberValue(i);
    bool known = false;
    for (const Reading& r : readings)
      if (name == QLatin1String(r.name)) {
        double number = 0;
        // The number is parsed aside, so a value that does not parse leaves the reading at 0. The
        // field still counts as known and is not reported below.
        if (TryZidDouble(item, number)) *r.value = number;
        known = true;
      }
    if (known) continue;
    if (name == u"dayTime") {
      int64_t ms = 0;
      if (TryZidInt64(item, ms)) {
        try {
          // The conversion may throw. The fault is logged and the time stays 0, which then has to
          // pass the newer-than test like any other.
          at = ZidLocalStamp(client.TheSession(), ms);
        } catch (const std::exception&) {
          LogCaughtFault(QStringLiteral("the day time of a ZID weather message"));
        }
      }
    } else if (name != u"ambientTemperature" && name != u"pressure" && name != u"trackTemperature" &&
               name != u"windSpeed") {
      // Only names outside the table, the day time and the four unsuffixed names above get here.
      // Those four are passed over silently, since the values kept come from the fields with a
      // unit in their name.
      client.WriteOutput(QStringLiteral("Unknown Weather message:") + name + QStringLiteral(" - ") + item.ToString());
    }
  }
  TSessionInfo& s = client.TheSession().LiveSessionInfo;
  // History and current readings share this test, so their order does not matter: with times
  // 10:00, 10:05 and 10:02 the third is dropped and 10:05 stays.
  if (!(at > s.WeatherDateTime)) return;
  s.WeatherDateTime = at;
  s.AmbTemp = ambient;
  s.Pressure = pressure;
  s.TrackTemp = track;
  // The feed's percentage is kept as a fraction: 55 becomes 0.55.
  s.Humidity = humidity / 100.0;
  s.WindSpeed = windSpeed;
  // The direction is kept as whole-number text, cut toward zero: 271.8 gives "271". The tests come
  // first because casting a NaN, an infinity or a value beyond 64 bits to an integer is undefined;
  // such values give "0".
  s.WindDirection = std::isfinite(windDirection) && std::fabs(windDirection) < 1e15
                        ? QString::number(static_cast<int64_t>(std::trunc(windDirection)))
                        : QStringLiteral("0");
  // Only the current reading may move the session clock, and only forward. History readings update
  // the weather without touching the clock.
  if (isCurrent && at > s.CurrentDateTime) {
    s.CurrentDateTime = at;
    s.TimeOfDayText = FormatDateTime(u"h:nn:ss", at);
  }
}

// A colour sent as hexadecimal digits whose value is the colour number itself.
TColor ColourNumber(const QString& text) {
  bool ok = false;
  // The digits are taken as one base 16 number with no reordering of bytes: "00FF00" gives 65280.
  // Text that does not parse raises EConvertError, which the caller handles.
  const uint32_t colour = text.toUInt(&ok, 16);
  if (!ok || text.isEmpty()) throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid colour"));
  return static_cast<TColor>(colour);
}

// Collects the fields of one message in whatever order they come, then passes it on once at the
// end. A bad colour or time costs only that field, which keeps its default, and the rest of the
// message still goes out.
void ProcessRCMessage(ZidClient& client, const TJsonObject& object) {
  client.ZIDProcessingChannel = QStringLiteral("RCMessage");
  TRCMessage message;
  // Shared by the three time fields. When the number does not parse or the conversion throws, the
  // target keeps the value it had.
  const auto stamp = [&client](const TJson& value, TDateTime& out) {
    int64_t ms = 0;
    if (!TryZidInt64(value, ms)) return;
    try {
      out = ZidLocalStamp(client.TheSession(), ms);
    } catch (const std::exception&) {
      LogCaughtFault(QStringLiteral("a time of a race control message"));
    }
  };
  for (int32_t i = 0; i < object.MemberCount(); ++i) {
    const QString name = object.GetMemberName(i);
    const TJson& value = *object.GetMemberValue(i);
    // Worked out for each field but used only by the two colours; "#FF8000" becomes "FF8000", as
    // the hexadecimal parse would refuse the sign.
    const QString colour = QString(ZidText(value)).remove(u'#');
    if (name == u"text") {
      message.rcmessage = ZidText(value);
    } else if (name == u"dayTime") {
      stamp(value, message.timestamp);
    } else if (name == u"backgroundColor") {
      try {
        // The background is read as the plain colour number, while the text colour below goes
        // through HexToColor. The two are not interchangeable.
        message.clBackground = ColourNumber(colour);
      } catch (const std::exception&) {
        emit client.CaptionChanged(QStringLiteral("Error"));
      }
    } else if (name == u"foregroundColor") {
      try {
        message.clForeground = HexToColor(colour);
      } catch (const std::exception&) {
        LogCaughtFault(QStringLiteral("the text colour of a race control message"));
      }
    } else if (name == u"blinkTime") {
      TryZidInt32(value, message.blinktime);
    } else if (name == u"showTime") {
      stamp(value, message.showtime);
    } else if (name == u"hideTime") {
      stamp(value, message.hideTime);
    } else if (name == u"groupText") {
      message.Group = ZidText(value);
    } else if (name == u"line") {
      message.line = ZidInt32(value);
    } else if (name == u"id") {
      // blink and isNull are recognised but not stored; they are listed only to keep them out of
      // the memo.
      TryZidInt32(value, message.ID);
    } else if (name != u"blink" && name != u"isNull") {
      client.AddMemo(QStringLiteral("Unknown Message field:") + name + u'=' + value.ToString());
    }
  }
  // A message without a usable time stops here, before it can change the pit lane status or reach
  // the window.
  if (message.timestamp <= 0) return;
  // The message the main window announces: the pit lane's status follows it here, where the feed is
  // decoded, so the headless tool keeps the same status.
  NotePitLaneAnnouncement(client.TheSession().LiveSessionInfo, message.rcmessage);
  emit client.FOnNewMessage(message);
}

// One fix of each car of a position message; rgps fixes are the second source.
void ProcessFixes(ZidClient& client, const TJsonObject& cars, bool second) {
  const TDateTime now = client.NowTime();
  // The fraction of a date-time is the part of the day gone by, so .25 (06:00) gives 21600000 ms.
  // All cars of one message share this time of arrival.
  const double dayMs = (now - std::floor(now)) * double(MSecsPerDay);
  for (int32_t i = 0; i < cars.MemberCount(); ++i) {
    const int32_t index =
        GetCompetitorIndex(client.TheSession(), QString(cars.GetMemberName(i)).remove(u'"'), -1, true);
    // A negative index means there is no car for this name; its fix is skipped and the others go
    // on.
    if (index < 0) continue;
    TTelemetryData& t = client.TheSession().LiveCompetitors.at(index).Telemetry;
    const TJson& value = *cars.GetMemberValue(i);
    // The try sits inside the loop, so a bad fix is reported and costs only its own car.
    try {
      if (!value.IsObject()) throw EJsonError(QStringLiteral("JSON object required"));
      const auto& fix = static_cast<const TJsonObject&>(value);
      const TJson* lat = ZidMember(fix, QStringLiteral("lat"));
      const TJson* lon = ZidMember(fix, QStringLiteral("lon"));
      const TJson* status = ZidMember(fix, QStringLiteral("status"));
      // Read before anything is stored, so a bad value leaves the car as it was.
      const double latitude = lat ? lat->AsNumber() / 1000000.0 : 0;
      const double longitude = lon ? lon->AsNumber() / 1000000.0 : 0;
      const double statusValue = status ? status->AsNumber() : 0;
      double& latField = second ? t.RGpsLatitude : t.Latitude;
      double& lonField = second ? t.RGpsLongitude : t.Longitude;
      // Only the members that were sent are stored; a missing one leaves the car's earlier value
      // in place.
      if (lat) latField = latitude;
      if (lon) lonField = longitude;
      // The first clamp keeps the value small enough to truncate to an integer. Its bounds lie
      // outside the 32-bit range on purpose, so ClampToInt32 still sets the final limit.
      if (status) t.GpsStatus = ClampToInt32(Trunc(std::clamp(statusValue, -3e9, 3e9)));
      bool moves = true;
      if (second) {
        t.RGpsDateTime = now;
        // The second source places the car only while the first is not followed.
        moves = !client.Options().ckGPS;
        if (moves) {
          t.Latitude = t.RGpsLatitude;
          t.Longitude = t.RGpsLongitude;
        }
      }
      if (moves) {
        t.GpsDateTime = now;
        t.GpsTimeOfDay = dayMs;
        // The first fix that places the car starts the count at 0, and the line below makes it 1.
        // Later fixes only add to it.
        if (!(t.GpsFirstFixTime > 0)) {
          t.GpsFirstFixTime = now;
          t.GpsFixCount = 0;
        }
        ++t.GpsFixCount;
      }
      t.HasGps = 1;
      t.GpsSource = QStringLiteral("X2");
    } catch (const std::exception&) {
      client.WriteError(QStringLiteral("ERROR processing gps, not array of gps locations:") + value.ToString());
    }
  }
}

}  // namespace

// The arrival time is noted before the value is checked, so even a null or a scalar counts as a
// sign of life from the channel.
void ProcessWeather(ZidClient& client, const TJson& value) {
  client.ZIDProcessingChannel = QStringLiteral("weather");
  client.weatherTimestamp = client.NowTime();
  if (!value.IsObject()) {
    client.AddMemo(ScalarText(value));
    return;
  }
  const auto& weather = static_cast<const TJsonObject&>(value);
  for (int32_t i = 0; i < weather.MemberCount(); ++i) {
    const QString name = weather.GetMemberName(i);
    const TJson& item = *weather.GetMemberValue(i);
    if (name == u"sessionData") {
      // A sessionData that is no object raises to the caller and ends the message; members handled
      // before it stay applied. A currentData that is no object is merely ignored by
      // ProcessWeatherData.
      if (!item.IsObject()) throw EJsonError(QStringLiteral("JSON object required"));
      const auto& readings = static_cast<const TJsonObject&>(item);
      for (int32_t j = 0; j < readings.MemberCount(); ++j)
        ProcessWeatherData(client, *readings.GetMemberValue(j), false);
    } else if (name == u"currentData") {
      ProcessWeatherData(client, item, true);
    }
  }
}

// Both message lists take the same path, so a message present in both is passed on twice. Entries
// that are no objects are skipped, and unknown members go to the memo.
void ProcessRaceControl(ZidClient& client, const TJson& value) {
  client.ZIDProcessingChannel = QStringLiteral("raceControl");
  client.raceControlTimestamp = client.NowTime();
  if (!value.IsObject()) {
    client.AddMemo(ScalarText(value));
    return;
  }
  const auto& raceControl = static_cast<const TJsonObject&>(value);
  for (int32_t i = 0; i < raceControl.MemberCount(); ++i) {
    const QString name = raceControl.GetMemberName(i);
    const TJson& item = *raceControl.GetMemberValue(i);
    if (name == u"messages" || name == u"currentMessages") {
      if (!item.IsObject()) continue;
      const auto& messages = static_cast<const TJsonObject&>(item);
      for (int32_t j = 0; j < messages.MemberCount(); ++j)
        if (messages.GetMemberValue(j)->IsObject())
          ProcessRCMessage(client, static_cast<const TJsonObject&>(*messages.GetMemberValue(j)));
    } else {
      client.AddMemo(QStringLiteral("Unknown raceControl message:") + name + u'=' + item.ToString());
    }
  }
}

// Unlike the rgps channel below, a value that is no object is written out and leaves the channel
// name and arrival time untouched.
void ProcessGps(ZidClient& client, const TJson& value) {
  if (!value.IsObject()) {
    client.WriteJsonPaths(QStringLiteral("*** unknown gpsobject->"), value);
    return;
  }
  client.ZIDProcessingChannel = QStringLiteral("gps");
  client.gpsTimestamp = client.NowTime();
  ProcessFixes(client, static_cast<const TJsonObject&>(value), false);
}

// The arrival time is set before the check, so a value that is no object still refreshes it.
void ProcessRGps(ZidClient& client, const TJson& value) {
  client.ZIDProcessingChannel = QStringLiteral("rgps");
  client.rgpsTimestamp = client.NowTime();
  if (!value.IsObject()) return;
  ProcessFixes(client, static_cast<const TJsonObject&>(value), true);
}
