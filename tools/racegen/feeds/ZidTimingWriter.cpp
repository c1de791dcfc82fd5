// The generated race as the timing provider's other channels: the analysis channel's laps (with
// their loop sectors and sectors), stints and pit lists, the live events at every timing line (a
// finish-line event at the lap line, a loop event elsewhere, pit in and pit out) with flags and top
// speeds, the weather every minute and race control's messages at each change of the flag; with
// gps, one position fix per car per second.

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "feeds/RaceEvents.h"
#include "feeds/ZidRaceJson.h"

namespace {

using namespace racegen;

// Turns the race simulation's callbacks into lines of channel-prefixed JSON, each handed to the
// sink as soon as it is built. Start has to run first: it sizes the per-car vectors, indexed as
// state.cars is, and sets the epoch that Stamp adds to callback times. LineCrossed leaves behind
// the times of the lap and the pit stop under way, and LapCompleted turns the lap's times into
// sectors and clears them. StopEnded only leaves a mark that the next pit exit acts on, while
// Advance drives the output that depends on time alone.
constexpr double kDegreesPerMile = 1.0 / 69.0;
// The cars run on a circle whose circumference is one lap, so the radius is the lap length over
// two pi.
constexpr double kTrackRadiusMiles = kLapMiles / (2 * 3.14159265358979);
constexpr double kCentreLat = 37.0;
constexpr double kCentreLon = -122.0;

// Race control's colour of a flag, as "#RRGGBB".
const char* FlagColour(Phase phase) {
  switch (phase) {
    case Phase::Green: return "#00FF00";
    case Phase::Yellow:
    case Phase::SafetyCar: return "#FFFF00";
    case Phase::Red: return "#FF0000";
    default: return "#FFFFFF";
  }
}

class ZidTimingWriter : public RaceEventSink {
 public:
  ZidTimingWriter(LineSink& sink, bool gps) : sink_(sink), gps_(gps) {}

  void Start(const RaceState& state) override {
    // The start time of day counts from midnight UTC: a noon start adds 43200000 ms to it.
    const QDateTime midnight(state.options.Date, QTime(0, 0), Qt::UTC);
    epochAtGreen_ = midnight.toMSecsSinceEpoch() + state.options.StartTimeOfDayMs;
    const size_t count = state.cars.size();
    lastLine_.assign(count, kNever);
    lapStart_.assign(count, kNever);
    // A slot holds milliseconds from the start of the car's lap to that line, or -1 while the line
    // has not been crossed in this lap.
    loops_.assign(count, std::vector<int64_t>(kTrackLineCount, -1));
    pitIn_.assign(count, -1);
    newStint_.assign(count, false);
    nextWeather_ = 0;
    nextGps_ = 0;
  }

  void Advance(const RaceState& state, int64_t ms) override {
    // Catches up on each minute due and stamps it with its own time: a first call at 150000 writes
    // 0, 60000 and 120000, and leaves 180000 as the next.
    while (nextWeather_ <= ms) {
      Weather(nextWeather_);
      nextWeather_ += 60000;
    }
    if (!gps_) return;
    // A fix carries no time and uses the positions state holds now, so distinct fixes need steps
    // of at most a second.
    while (nextGps_ <= ms) {
      Gps(state);
      nextGps_ += 1000;
    }
  }

  void FlagChanged(const RaceState& state, int64_t ms) override {
    JsonText flag;
    flag.Open("flag").Number("time", Stamp(ms)).Text("type", FlagType(state.phase)).Close();
    Live(flag);
    JsonText message;
    // The number is raised before use, so the first message is 1, and the same value serves as the
    // key and as the id below.
    message.Open("currentMessages").Open(QByteArray::number(++messages_));
    message.Text("text", QByteArray("Flag: ") + FlagType(state.phase)).Number("dayTime", Stamp(ms));
    message.Text("backgroundColor", FlagColour(state.phase)).Text("foregroundColor", "#000000");
    message.Number("showTime", Stamp(ms)).Number("hideTime", Stamp(ms + 60000));
    message.Text("groupText", "Race Control").Number("line", 1).Number("id", messages_).Close().Close();
    Channel("raceControl", message);
  }

  void LineCrossed(const RaceState& state, int32_t index, Line line, int64_t ms) override {
    const Car& car = state.cars[index];
    if (car.safetyCar || !car.started) return;
    // Time since the car's previous line of whatever kind, pit lines included, or 0 at its first
    // one.
    const int64_t accum = lastLine_[index] == kNever ? 0 : ms - lastLine_[index];
    lastLine_[index] = ms;
    if (line == P7) {
      pitIn_[index] = ms;
      JsonText in;
      // car.laps counts completed laps, so a car with 12 done enters the pits in lap 13. The
      // driver index counts from zero and is written from one.
      in.Open("pitIn").Text("participant", car.number).Number("lapNumber", car.laps + 1);
      in.Number("dayTime", Stamp(ms)).Number("driver", car.driver + 1).Close();
      Live(in);
      AnalysisPit("pitIn", car, car.laps + 1, ms, -1);
      return;
    }
    if (line == P2) {
      // A new driver's stint starts at the pit exit; the provider lists it before the exit event.
      if (newStint_[index]) {
        // Cleared at once, so one driver change gives one stint, however many pit exits follow.
        newStint_[index] = false;
        JsonText stints;
        stints.Open("stints").Open(car.number).Open("stints");
        Stint(stints, ms, car.laps + 1, -1, -1, car.driver + 1);
        stints.Close().Close().Close();
        Analysis(stints);
      }
      // Entry at 100000 and exit at 165000 give 65000; an exit with no entry recorded gives 0.
      const int64_t pitTime = pitIn_[index] >= 0 ? ms - pitIn_[index] : 0;
      JsonText out;
      out.Open("pitOut").Text("participant", car.number).Number("lapNumber", car.laps + 1);
      out.Number("pitTime", pitTime).Number("dayTime", Stamp(ms)).Number("driver", car.driver + 1).Close();
      Live(out);
      AnalysisPit("pitOut", car, car.laps + 1, ms, pitTime);
      pitIn_[index] = -1;
      return;
    }
    if (line == T1 || line == P1) return;  // the lap line: LapCompleted writes the finish-line event
    // Lines numbered beyond the track lines have no slot, and without a lap start there is nothing
    // to measure from; the loop event is written in both cases.
    if (line < kTrackLineCount && lapStart_[index] != kNever) loops_[index][line] = ms - lapStart_[index];
    JsonText loop;
    loop.Open("loop").Text("participant", car.number).Number("loop", line).Text("loopName", kLines[line].name);
    loop.Number("accumTime", accum).Number("dayTime", Stamp(ms)).Number("driver", car.driver + 1).Close();
    Live(loop);
    // The fastest stretch of the lap ends at T5: its speed is the car's top speed of the lap.
    if (line == T5) {
      JsonText speed;
      // Miles over hours: half a mile in 10000 ms is 180 mph. This relies on T4 being the previous
      // line crossed, since accum starts there; the minimum of 1 ms avoids a division by zero.
      const double mph =
          (kLines[T5].distance - kLines[T4].distance) / (double(std::max<int64_t>(accum, 1)) / 3600000.0);
      speed.Open("topSpeed").Text("participant", car.number).Raw("speed", QByteArray::number(mph, 'f', 1));
      speed.Number("dayTime", Stamp(ms)).Number("driver", car.driver + 1).Close();
      Live(speed);
    }
  }

  // Expects car.laps to include the lap just finished, unlike the pit events, which add one for
  // the lap under way.
  void LapCompleted(const RaceState& state, int32_t index, int64_t lapMs, int64_t ms) override {
    const Car& car = state.cars[index];
    if (car.safetyCar) return;
    // The old start is kept for this lap's day times before the same crossing becomes the start of
    // the next lap.
    const int64_t start = lapStart_[index];
    lapStart_[index] = ms;
    lastLine_[index] = ms;
    // Copied before the slots are cleared, and cleared before the early return below, so the next
    // lap begins empty in either case.
    std::vector<int64_t> loops = loops_[index];
    std::fill(loops_[index].begin(), loops_[index].end(), -1);
    JsonText fl;
    fl.Open("fl").Text("participant", car.number).Number("lapNumber", car.laps).Number("elapsedTime", ms);
    fl.Number("lapTime", lapMs).Number("dayTime", Stamp(ms)).Number("driver", car.driver + 1);
    fl.Boolean("lapTimeValid", true).Close();
    Live(fl);
    // A crossing with no completed lap, or no known start, gets its finish-line event but no
    // analysis lap.
    if (car.laps == 0 || start == kNever) return;

    JsonText laps;
    laps.Open("laps").Open("0").Text("participant", car.number).Open("laps").Open(QByteArray::number(car.laps));
    laps.Number("lapNum", car.laps).Number("position", car.position).Number("driver", car.driver + 1);
    laps.Number("time", lapMs).Number("startTime", Stamp(start));
    // Three sectors: T1 to T3, T3 to T5, T5 to the lap line; the loop sectors at every loop.
    laps.Open("loopSectors");
    int32_t number = 0;
    for (int32_t line = T2; line < kTrackLineCount; ++line) {
      ++number;
      // The number has already moved on, so a missed loop leaves a gap and later loops keep their
      // numbers.
      if (loops[line] < 0) continue;
      laps.Open(QByteArray::number(number)).Number("number", number).Number("time", loops[line]);
      laps.Number("dayTime", Stamp(start + loops[line])).Close();
    }
    // The lap line closes the list with the whole lap time, since loop sector times run from the
    // lap start and not from loop to loop.
    laps.Open(QByteArray::number(kTrackLineCount)).Number("number", kTrackLineCount).Number("time", lapMs);
    laps.Number("dayTime", Stamp(ms)).Close().Close();
    // A missed T3 or T5 is -1 and fails this test, so the lap goes out without sectors.
    if (loops[T3] > 0 && loops[T5] > loops[T3]) {
      // Loops at 30000 and 70000 in a lap of 100000 give 30000, 40000 and 30000, which add up to
      // the lap time.
      const int64_t times[3] = {loops[T3], loops[T5] - loops[T3], lapMs - loops[T5]};
      laps.Open("sectors");
      // All three sectors carry the flag as it stands when the lap ends.
      for (int32_t s = 0; s < 3; ++s)
        laps.Open(QByteArray::number(s + 1))
            .Number("number", s + 1)
            .Number("time", times[s])
            .Text("flag", FlagType(state.phase))
            .Close();
      laps.Close();
    }
    laps.Close().Close().Close().Close();
    Analysis(laps);
  }

  void StopEnded(const RaceState& state, int32_t index, bool driverChanged, int64_t) override {
    if (driverChanged && !state.cars[index].safetyCar) newStint_[index] = true;
  }

  void Finish(const RaceState&) override { sink_.Flush(); }

 private:
  int64_t Stamp(int64_t ms) const { return epochAtGreen_ + ms; }

  // Takes a balanced list of members without outer braces; prefix and suffix supply those. The
  // text is changed in place, so a JsonText serves for one line only.
  void Line(const QByteArray& prefix, JsonText& members, const QByteArray& suffix) {
    QByteArray& text = members.Bytes();
    text.prepend(prefix);
    text += suffix;
    sink_.Line(text);
  }
  void Analysis(JsonText& members) { Line("JSON:0:timing.analysis:{\"timing\":{\"analysis\":{", members, "}}}"); }
  void Live(JsonText& members) { Line("JSON:0:timing.liveEvents:{\"timing\":{\"liveEvents\":{", members, "}}}"); }
  void Channel(const char* name, JsonText& members) {
    Line("JSON:0:" + QByteArray(name) + ":{\"" + name + "\":{", members, "}}");
  }

  // A negative pitTime means the car is still in the pits, and the member is left out; 0 is
  // written.
  void AnalysisPit(const char* list, const Car& car, int32_t lap, int64_t ms, int64_t pitTime) {
    JsonText pits;
    pits.Open(list).Open("0").Text("participant", car.number).Open("pits").Open("1");
    pits.Number("lapNumber", lap).Number("dayTime", Stamp(ms)).Number("driver", car.driver + 1);
    if (pitTime >= 0) pits.Number("pitTime", pitTime);
    pits.Close().Close().Close().Close();
    Analysis(pits);
  }

  // The stint is keyed by its stamped start. A negative finish marks it as open and is written as
  // the text "0", while a negative closeLap is left out.
  void Stint(JsonText& json, int64_t start, int32_t openLap, int32_t closeLap, int64_t finish, int32_t driver) {
    json.Open(QByteArray::number(static_cast<qlonglong>(Stamp(start))));
    json.Number("startTime", Stamp(start)).Text("type", "TRACK");
    if (finish >= 0)
      json.Number("finishTime", Stamp(finish));
    else
      json.Text("finishTime", "0");
    json.Number("openLapNumber", openLap);
    if (closeLap >= 0) json.Number("closeLapNumber", closeLap);
    json.Number("driver", driver).Close();
  }

  void Weather(int64_t ms) {
    // A slow day: warming towards the afternoon, the wind veering.
    const double hours = double(ms) / 3600000.0;
    // Hours count from the green flag: 68 degrees at the start, 76 after 6 hours, 68 again after
    // 12 and 60 after 18.
    const double ambient = 68.0 + 8.0 * std::sin(hours / 24.0 * 2 * 3.14159265358979);
    JsonText weather;
    weather.Open("currentData").Number("dayTime", Stamp(ms));
    weather.Raw("ambientTemperatureF", QByteArray::number(ambient, 'f', 1));
    weather.Raw("trackTemperatureF", QByteArray::number(ambient + 15.0, 'f', 1));
    weather.Number("humidity", 55).Raw("pressureInHg", "29.92").Number("windSpeedMi", 6);
    // The wind turns 5 degrees an hour from 0, in whole degrees, and wraps at 360.
    weather.Number("windDirection", int64_t(hours * 5.0) % 360).Close();
    Channel("weather", weather);
  }

  void Gps(const RaceState& state) {
    JsonText fixes;
    for (const Car& car : state.cars) {
      if (car.safetyCar || car.where == Where::Retired) continue;
      // The share of the lap covered becomes an angle: position 0 lies due east of the centre and
      // a quarter lap due north.
      const double angle = car.pos / kLapMiles * 2 * 3.14159265358979;
      const double lat = kCentreLat + kTrackRadiusMiles * kDegreesPerMile * std::sin(angle);
      // A degree of longitude shrinks with the cosine of the latitude, so the offset is divided by
      // it to keep the track round; 57.2958 turns degrees into radians.
      const double lon =
          kCentreLon + kTrackRadiusMiles * kDegreesPerMile * std::cos(angle) / std::cos(kCentreLat / 57.2958);
      // Coordinates go out as whole millionths of a degree: 37.0 becomes 37000000.
      fixes.Open(car.number).Number("lat", std::llround(lat * 1e6)).Number("lon", std::llround(lon * 1e6));
      fixes.Number("status", 3).Close();
    }
    QByteArray& text = fixes.Bytes();
    text.prepend("JSON:0:gps:{\"gps\":{");
    text += "}}";
    sink_.Line(text);
  }

  LineSink& sink_;
  bool gps_;
  int64_t epochAtGreen_ = 0;
  int64_t nextWeather_ = 0;
  int64_t nextGps_ = 0;
  int32_t messages_ = 0;
  std::vector<int64_t> lastLine_, lapStart_, pitIn_;
  std::vector<bool> newStint_;
  std::vector<std::vector<int64_t>> loops_;
};

}  // namespace

// The writer keeps a reference to the sink, so the sink has to outlive it.
std::unique_ptr<racegen::RaceEventSink> NewZidTimingWriter(racegen::LineSink& sink, bool gps) {
  return std::make_unique<ZidTimingWriter>(sink, gps);
}
