/*
 * Simulates a whole race in steps of a tenth of a second and writes what its timing lines would
 * see as a text log. In a tick, race control sets the flag, the cars are moved and their line
 * crossings queued, and the queue, sorted by time, is then applied to laps, positions and pit
 * decisions while the sinks are told. Movement and timing share one RaceState, which the sinks
 * read through a reference. Every random choice comes from one seeded stream, so the order of the
 * draws is part of the result. The functions at the end check the options, connect the writers to
 * their devices and gather the counts.
 */
#include "feeds/RaceGenerator.h"

#include <QBuffer>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "feeds/RaceEvents.h"
#include "platform/Errors.h"

namespace {

using namespace racegen;

// The tick in milliseconds and, below, in seconds. Both must change together: distances are worked
// out with the seconds and event times with the milliseconds.
constexpr int64_t kTickMs = 100;
constexpr double kTickSeconds = 0.1;
// Session time starts at minus this value. Keep it a multiple of 1000, since the heartbeats count
// up from it in whole seconds and must land on the multiples of kHeaderRepeatMs.
constexpr int64_t kPreRaceMs = 120000;
constexpr int64_t kHeaderRepeatMs = 900000;
constexpr int64_t kOverrunMs = 4 * 3600000;
// A car covers 1/600 mile of the pit lane per tick, so the full 0.50 miles take 30 seconds without
// a stop.
constexpr double kPitSpeed = 60.0 / 3600.0;  // the pit-lane limit, miles per second
// Must stay below kPitExit, or the parked safety car would cross P2 and join the track.
constexpr double kSafetyCarPark = 0.49;      // the safety car waits at the pit exit
// The boxes lie beyond P1 at 0.20, so a car that stops has already completed its lap there, and
// before the front of the red-flag line at 0.47.
constexpr double kBoxFirst = 0.22;
constexpr double kBoxLast = 0.46;
constexpr double kHoldFront = 0.47;  // red flag: the field lines up from the pit exit back
constexpr double kHoldSpacing = 0.006;
constexpr double kTrainGap = 0.012;  // behind the safety car
// Factors on speed, not on time: under yellow a lap takes 1.3 times as long, under red 1.6 times.
constexpr double kYellowFactor = 1.0 / 1.3;
constexpr double kRedFactor = 1.0 / 1.6;
constexpr double kSafetyCarLapFactor = 1.65;  // of the fastest class's lap

// Speed of each stretch from a track line to the next, relative to the lap average; the speed
// trap T4-T5 is the fastest place of the lap.
constexpr double kRelativeSpeed[kTrackLineCount] = {1.15, 0.85, 1.10, 1.45, 1.00, 0.90, 1.20};

// Names are picked by index, so adding or reordering entries changes the drivers that a given seed
// produces.
constexpr const char* kFirstNames[] = {
    "Alex",  "Ben",    "Carla", "Dane", "Elena",  "Felipe", "Greta", "Hugo",   "Ines",  "Jonas",
    "Kai",   "Lena",   "Marco", "Nico", "Olivia", "Pedro",  "Quinn", "Rafael", "Sara",  "Tomas",
    "Ugo",   "Vera",   "Will",  "Yuki", "Zane",   "Andre",  "Bruno", "Chloe",  "Dries", "Emil",
    "Frida", "Gianni", "Hana",  "Ivo",  "Jules",  "Karin",  "Luca",  "Mia",    "Nils",  "Oscar",
};
constexpr const char* kLastNames[] = {
    "Almeida", "Becker",  "Castro", "Dumas",    "Eriksen", "Fischer", "Garcia",   "Hansen",    "Ito",     "Jensen",
    "Keller",  "Laurent", "Moreau", "Nakamura", "Olsen",   "Petrov",  "Quintana", "Rossi",     "Silva",   "Tanaka",
    "Ulrich",  "Vogel",   "Walker", "Xavier",   "Young",   "Zanetti", "Abbott",   "Brennan",   "Conti",   "Dalton",
    "Engel",   "Ferrari", "Grant",  "Holm",     "Ibarra",  "Jaeger",  "Kowalski", "Lindqvist", "Marsh",   "Novak",
    "Ortega",  "Price",   "Reyes",  "Sauer",    "Thorne",  "Varga",   "Weber",    "Yates",     "Ziegler", "Morgan",
};
constexpr const char* kCountries[] = {"USA", "GBR", "GER", "FRA", "ITA", "ESP",
                                      "NED", "BRA", "JPN", "AUS", "DEN", "BEL"};
// Fixed English names, so the date in the header does not depend on the locale.
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Length of a built-in array, taken from its type; a pointer does not compile here.
template <typename T, size_t N>
constexpr int64_t Count(const T (&)[N]) {
  return static_cast<int64_t>(N);
}

// std's distributions differ between libraries; these use only the engine's specified output and
// plain arithmetic, so a seed gives the same race everywhere.
class RaceRandom {
 public:
  explicit RaceRandom(uint64_t seed) : engine_(seed) {}
  // The top 53 bits of the output times 2^-53, which a double holds exactly: a value from 0 up to
  // but not including 1. An output of 2^63 becomes 2^52 after the shift and gives 0.5.
  double Uniform() { return static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740992.0); }
  double Between(double low, double high) { return low + (high - low) * Uniform(); }
  // A value from 0 to n - 1. For n of 1 or less nothing is drawn, so the stream does not move on.
  int64_t Below(int64_t n) { return n <= 1 ? 0 : static_cast<int64_t>(engine_() % static_cast<uint64_t>(n)); }
  // Takes one draw whatever the outcome; p of 0 gives false and p of 1 gives true.
  bool Chance(double p) { return Uniform() < p; }
  // Standard normal, approximated by the sum of twelve uniforms.
  double Normal() {
    // Twelve uniforms have mean 6 and variance 12 * 1/12 = 1, so taking off 6 centres the sum. The
    // result stays within -6 and 6 and costs twelve draws.
    double sum = 0.0;
    for (int i = 0; i < 12; ++i) sum += Uniform();
    return sum - 6.0;
  }

 private:
  // One more or one fewer draw anywhere shifts all later ones and so changes the rest of the race
  // for the same seed.
  std::mt19937_64 engine_;
};

enum class EventKind : uint8_t { Crossing, StopEnd, Retired };

// A planned interruption. Yellow uses durationMs, SafetyCar uses safetyCarLaps, and Red uses both:
// the length of the stop and then the laps behind the safety car at the restart.
struct Incident {
  enum Kind : uint8_t { Yellow, SafetyCar, Red } kind = Yellow;
  int64_t startMs = 0;
  int64_t durationMs = 0;
  int32_t safetyCarLaps = 1;
};

// Something that happened to a car within the current tick, queued by the movement and applied
// later in time order. The line has a meaning only for a Crossing.
struct TickEvent {
  int64_t ms;
  int32_t car;
  EventKind kind;
  Line line;
};

// Needs a value from 0 to 99; 7 gives 07. From 100 on the first character would no longer be a
// digit.
void AppendTwoDigits(QByteArray& text, int64_t value) {
  text += static_cast<char>('0' + value / 10);
  text += static_cast<char>('0' + value % 10);
}

// "HH:MM:SS" or "HH:MM:SS.mmm"; hours run past 24 for session times.
void AppendClock(QByteArray& text, int64_t ms, bool withMillis) {
  // A negative time is written as zero. Otherwise 90061007 ms with milliseconds gives
  // 25:01:01.007.
  if (ms < 0) ms = 0;
  const int64_t seconds = ms / 1000;
  const int64_t hours = seconds / 3600;
  if (hours < 10) text += '0';
  text += QByteArray::number(static_cast<qlonglong>(hours));
  text += ':';
  AppendTwoDigits(text, seconds / 60 % 60);
  text += ':';
  AppendTwoDigits(text, seconds % 60);
  if (withMillis) {
    const int64_t millis = ms % 1000;
    text += '.';
    text += static_cast<char>('0' + millis / 100);
    AppendTwoDigits(text, millis % 100);
  }
}

// Nothing is escaped, so the value must not contain a quote itself.
void AppendQuoted(QByteArray& text, const QByteArray& value) {
  text += '"';
  text += value;
  text += '"';
}

void AppendNumber(QByteArray& text, int64_t value) { text += QByteArray::number(static_cast<qlonglong>(value)); }

// A record line built field by field after its tag, each field behind a comma.
class RecordLine {
 public:
  explicit RecordLine(const char* tag) : text_(tag) {}
  RecordLine& Quoted(const QByteArray& value) {
    text_ += ',';
    AppendQuoted(text_, value);
    return *this;
  }
  RecordLine& Number(int64_t value) {
    text_ += ',';
    AppendNumber(text_, value);
    return *this;
  }
  // A number, or an empty field when there is none yet.
  RecordLine& NumberIf(bool present, int64_t value) {
    // The comma is written in either case, so the fields after an empty one keep their places.
    text_ += ',';
    if (present) AppendNumber(text_, value);
    return *this;
  }
  // A quoted "HH:MM:SS.mmm".
  RecordLine& Clock(int64_t ms) {
    text_ += ",\"";
    AppendClock(text_, ms, true);
    text_ += '"';
    return *this;
  }
  const QByteArray& Text() const { return text_; }

 private:
  QByteArray text_;
};

// The results-feed log: the header and entries, a heartbeat a second, a crossing record at every
// timing line and the race and best-lap positions at every lap-line crossing.
class RmonRaceWriter : public RaceEventSink {
 public:
  explicit RmonRaceWriter(QIODevice& out) : sink_(out) {}

  // Keeps the address of the state, which must outlive the writer's use of it. The other callbacks
  // read through this pointer and ignore their own state argument.
  void Start(const RaceState& state) override {
    state_ = &state;
    // Both lists are indexed like state.cars, the safety car included, and hold the position last
    // written for a car. They start from the grid, so a car that keeps its place is not reported
    // again.
    sentPosition_.assign(state.cars.size(), 0);
    sentBestPosition_.assign(state.cars.size(), 0);
    for (size_t i = 0; i < state.cars.size(); ++i) {
      sentPosition_[i] = state.cars[i].position;
      sentBestPosition_[i] = state.cars[i].bestPosition;
    }
    WriteHeader(-kPreRaceMs, true);
    // The first Advance then writes the heartbeat for this moment and the grid behind it.
    nextFMs_ = -kPreRaceMs;
  }
  void Advance(const RaceState&, int64_t ms) override { WriteHeartbeatsThrough(ms); }
  void LineCrossed(const RaceState&, int32_t car, Line line, int64_t ms) override {
    WriteL(state_->cars[car], line, ms);
  }
  // The crossing car gets its race and best-lap records even when its positions are unchanged;
  // another car gets one only when its position differs from the one last written. A car that
  // moves from fifth to third therefore brings its own record and those of the two cars it
  // displaced.
  void LapCompleted(const RaceState&, int32_t index, int64_t lapMs, int64_t ms) override {
    WriteJ(state_->cars[index], lapMs, ms);
    WriteG(index);
    const std::vector<Car>& cars = state_->cars;
    // WriteG has just stored the crossing car's position, so this loop does not write that car
    // twice.
    for (int32_t i = 0; i < static_cast<int32_t>(cars.size()); ++i)
      if (!cars[i].safetyCar && cars[i].position != sentPosition_[i]) WriteG(i);
    WriteH(index);
    for (int32_t i = 0; i < static_cast<int32_t>(cars.size()); ++i)
      if (!cars[i].safetyCar && cars[i].bestPosition != sentBestPosition_[i]) WriteH(i);
  }
  // The entry is written again because it names the current driver, and the simulation has already
  // switched to the new one.
  void StopEnded(const RaceState&, int32_t car, bool driverChanged, int64_t) override {
    if (driverChanged) WriteEntry(state_->cars[car], false);
  }
  void Retired(const RaceState&, int32_t car, int64_t) override { WriteEntry(state_->cars[car], true); }
  // LineSink writes only in blocks, so without this the last lines would stay in its buffer.
  void Finish(const RaceState&) override { sink_.Flush(); }

  int64_t Lines() const { return sink_.Lines(); }
  int64_t Bytes() const { return sink_.Bytes(); }

 private:
  // The full form, with the date line and the entries, opens the log; the repeats during the race
  // leave both out.
  void WriteHeader(int64_t ms, bool withEntries) {
    QByteArray line;
    if (withEntries) {
      const int64_t tod = TimeOfDay(ms);
      const QDate date = DateAt(ms);
      line = "$I,\"";
      AppendClock(line, tod, false);
      line += "\",\"";
      line +=
          QByteArray::number(date.day()) + ' ' + kMonthNames[date.month() - 1] + ' ' + QByteArray::number(date.year());
      line += '"';
      sink_.Line(line);
    }
    sink_.Line("$B,7,\"Endurance Race\"");
    sink_.Line(TrackRecord());
    sink_.Line("$E,\"TRACKNAME\",\"Teskaro International Raceway\"");
    sink_.Line("$E,\"TRACKLENGTH\",\"3.700\"");
    // The safety car's class follows the racing classes: with 3 classes it is number 4, the same
    // number that CreateCars gives the car.
    for (int32_t c = 1; c <= state_->options.Classes + 1; ++c)
      sink_.Line(RecordLine("$C")
                     .Number(c)
                     .Quoted(c <= state_->options.Classes ? QByteArray(kClassTable[c - 1].name) : QByteArray("Safety"))
                     .Text());
    if (withEntries)
      for (const Car& car : state_->cars) WriteEntry(car, false);
  }

  static QByteArray TrackRecord() {
    struct Section {
      const char* name;
      Line start;
      Line end;
      double miles;
    };
    // The lengths repeat what follows from the distances in kLines and must be changed with them:
    // S02 is 2.70 - 1.25 = 1.45, and S03 runs over the lap line, 3.70 - 2.70 = 1.00.
    const Section sections[] = {
        {"LAP", T1, P1, kLapMiles}, {"S01", T1, T3, 1.25}, {"S02", T3, T6, 1.45}, {"S03", T6, T1, 1.00},
        {"SP1", T4, T5, 0.05},      {"I01", T1, T2, 0.30}, {"I02", T7, T1, 0.20}, {"PIT", P7, P2, kPitExit},
    };
    RecordLine line("$T,\"Teskaro International Raceway\",\"TIR\",3.700");
    line.Number(Count(sections));
    // Lengths are written in inches, 63360 to the mile: the lap of 3.70 miles becomes 234432.
    // Rounding is needed because most of these decimals are not exact in binary.
    for (const Section& section : sections)
      line.Quoted(section.name)
          .Quoted(kLines[section.start].name)
          .Quoted(kLines[section.end].name)
          .Number(std::llround(section.miles * 63360.0));
    return line.Text();
  }

  // Writes the entry in its two record forms with the driver now in the car. For a retired car the
  // make gives way to Ret.
  void WriteEntry(const Car& car, bool retired) {
    const Driver& driver = car.drivers[car.driver];
    const QByteArray status = retired ? QByteArray("Ret") : car.make;
    sink_.Line(RecordLine("$A")
                   .Quoted(car.number)
                   .Quoted(car.number)
                   .Number(car.transponder)
                   .Quoted(driver.first)
                   .Quoted(driver.last)
                   .Quoted(status)
                   .Number(car.classNr)
                   .Text());
    sink_.Line(RecordLine("$COMP")
                   .Quoted(car.number)
                   .Quoted(car.number)
                   .Number(car.classNr)
                   .Quoted(driver.first)
                   .Quoted(driver.last)
                   .Quoted(status)
                   .Quoted(driver.country)
                   .Text());
  }

  int64_t TimeOfDay(int64_t ms) const { return state_->TimeOfDay(ms); }
  QDate DateAt(int64_t ms) const { return state_->DateAt(ms); }

  // The date as MM/DD/YYYY, rebuilt only when the day changes because every crossing asks for it.
  // The reference points to the cached text, so use it before asking for another day.
  const QByteArray& DateText(int64_t ms) {
    const int64_t day = state_->DayNumber(ms);
    if (day != dateTextDay_ || dateText_.isEmpty()) {
      const QDate date = state_->options.Date.addDays(day);
      dateText_.clear();
      AppendTwoDigits(dateText_, date.month());
      dateText_ += '/';
      AppendTwoDigits(dateText_, date.day());
      dateText_ += '/';
      AppendNumber(dateText_, date.year());
      dateTextDay_ = day;
    }
    return dateText_;
  }

  // Each word is padded to six characters, so the field keeps its width. The feed has no word of
  // its own for the safety car and shows Yellow.
  const char* FlagWord() const {
    switch (state_->phase) {
      case Phase::PreRace: return "      ";
      case Phase::Green: return "Green ";
      case Phase::Yellow:
      case Phase::SafetyCar: return "Yellow";
      case Phase::Red: return "Red   ";
      case Phase::Checkered: return "Finish";
    }
    return "      ";
  }

  // One heartbeat a second; the one at midnight is left out, since a time of day of zero reads as
  // no time at all.
  void WriteHeartbeatsThrough(int64_t ms) {
    // Writes each second that is due up to and including ms. As Advance comes before an event, a
    // heartbeat of the same millisecond stands ahead of that event's records.
    while (nextFMs_ <= ms) {
      const int64_t at = nextFMs_;
      nextFMs_ += 1000;
      const int64_t tod = TimeOfDay(at);
      if (tod / 1000 != 0) {
        QByteArray line = "$F,9999,\"";
        // Time to go: the full race length before the green flag, then the rest, held at zero in
        // overtime. In a one-hour race the heartbeat at 900000 ms shows 00:45:00.
        AppendClock(line, at < 0 ? state_->durationMs : std::max<int64_t>(0, state_->durationMs - at), false);
        line += "\",\"";
        AppendClock(line, tod, false);
        line += "\",\"";
        AppendClock(line, std::max<int64_t>(0, at), false);
        line += "\",\"";
        line += FlagWord();
        line += '"';
        sink_.Line(line);
      }
      // Stands outside the midnight test on purpose of order: with a start at 00:02:00 the first
      // heartbeat falls on midnight and is dropped, but the grid is still written.
      if (at == -kPreRaceMs) WriteGrid();
      // Repeats the header every 15 minutes of session time, not at the green flag itself and no
      // longer once the race is flagged off.
      if (at > 0 && at % kHeaderRepeatMs == 0 && state_->phase != Phase::Checkered) WriteHeader(at, false);
    }
  }

  void WriteGrid() {
    const std::vector<Car>& cars = state_->cars;
    std::vector<int32_t> order;
    // Leaves out the last entry, the safety car, which has no grid place.
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(cars.size()); ++i) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return cars[a].grid < cars[b].grid; });
    for (int32_t i : order) WriteG(i);
    for (int32_t i : order) WriteH(i);
  }

  // Before a car's first lap-line crossing the lap count is empty and the time is the placeholder
  // 00:59:59.999. Remembering the position here is what keeps LapCompleted from repeating it.
  void WriteG(int32_t index) {
    const Car& car = state_->cars[index];
    sink_.Line(RecordLine("$G")
                   .Number(car.position)
                   .Quoted(car.number)
                   .NumberIf(car.started, car.laps)
                   .Clock(car.started ? car.lastCrossMs : kNoTimeMs)
                   .Text());
    sentPosition_[index] = car.position;
  }

  // The best lap's number and time; until a lap is complete these are 0 and the placeholder time.
  void WriteH(int32_t index) {
    const Car& car = state_->cars[index];
    sink_.Line(RecordLine("$H")
                   .Number(car.bestPosition)
                   .Quoted(car.number)
                   .Number(car.bestLap)
                   .Clock(car.bestMs == kNever ? kNoTimeMs : car.bestMs)
                   .Text());
    sentBestPosition_[index] = car.bestPosition;
  }

  // The lap time, zero at the first crossing, and then the session time. WriteL gives the same
  // moment as a time of day instead.
  void WriteJ(const Car& car, int64_t lapMs, int64_t ms) {
    sink_.Line(RecordLine("$J").Quoted(car.number).Clock(lapMs).Clock(ms).Text());
  }

  void WriteL(const Car& car, Line lineId, int64_t ms) {
    sink_.Line(RecordLine("$L")
                   .Quoted(car.number)
                   .Quoted(kLines[lineId].name)
                   .Quoted(kLines[lineId].role)
                   .Quoted(DateText(ms))
                   .Clock(TimeOfDay(ms))
                   .Number(car.classNr)
                   .Quoted(state_->ClassName(car))
                   .Text());
  }

  const RaceState* state_ = nullptr;
  LineSink sink_;
  std::vector<int32_t> sentPosition_;
  std::vector<int32_t> sentBestPosition_;
  int64_t nextFMs_ = 0;
  // A value that no real day number takes, so the first call builds the text.
  int64_t dateTextDay_ = std::numeric_limits<int64_t>::min();
  QByteArray dateText_;
};

// Runs in two stages per tick. Movement changes where a car is at once and queues events; Process
// then handles laps, orders and decisions. While an event is processed, the car's place may
// therefore already be that at the end of the tick.
class RaceSimulation {
 public:
  // Expects options that CheckOptions has accepted; class and car counts are used as divisors and
  // table bounds without another test.
  RaceSimulation(const RaceOptions& options, const std::vector<RaceEventSink*>& sinks)
      : options_(options), random_(options.Seed), sinks_(sinks), durationMs_(std::llround(options.Hours * 3600000.0)) {
    state_.options = options;
    state_.durationMs = durationMs_;
    double total = 0.0;
    // Turns relative speeds into each stretch's share of the lap time; the shares add up to 1, so
    // only the ratios in the table matter. T1-T2 gives 0.30 / 1.15 = 0.261 of a total of 3.805,
    // which is 6.9 percent, or about 7.5 s of a 110 s lap.
    for (int32_t s = 0; s < kTrackLineCount; ++s) total += SegmentLength(s) / kRelativeSpeed[s];
    for (int32_t s = 0; s < kTrackLineCount; ++s) share_[s] = SegmentLength(s) / kRelativeSpeed[s] / total;
    // A stint lasts an hour, or a third of the race if that is shorter: 2400 s in a two-hour race.
    stintSeconds_ = std::min(3600.0, durationMs_ / 3000.0);
    // Both calls draw from the same stream, so swapping them would give another race for the same
    // seed.
    CreateCars();
    ScheduleIncidents();
  }

  RaceLogStats Run() {
    for (RaceEventSink* sink : sinks_) sink->Start(state_);
    for (int64_t t0 = -kPreRaceMs;; t0 += kTickMs) {
      // endMs_ stays negative until UpdatePhase has seen the field come home.
      if (endMs_ >= 0 && t0 >= endMs_) break;
      if (t0 >= durationMs_ + kOverrunMs) break;  // guards against a race that never sees the flag
      UpdatePhase(t0);
      events_.clear();
      // Before the green flag the field stands still. UpdatePhase runs first, so the cars move
      // from the tick at time 0.
      if (phase_ != Phase::PreRace) Move(t0);
      // The events were queued car by car. The stable sort puts them in time order and keeps a
      // car's own crossings in track order when they share a millisecond.
      std::stable_sort(events_.begin(), events_.end(),
                       [](const TickEvent& a, const TickEvent& b) { return a.ms < b.ms; });
      for (const TickEvent& event : events_) {
        Advance(event.ms);
        Process(event);
      }
      // Stops one millisecond short of the next tick, so that a flag change at the next tick comes
      // first. The heartbeat at time 0 thus already shows Green.
      Advance(t0 + kTickMs - 1);
    }
    for (RaceEventSink* sink : sinks_) sink->Finish(state_);
    for (const Car& car : cars_) {
      if (car.safetyCar) continue;
      stats_.Cars.push_back(RaceCarStats{car.number, car.laps, car.stops, car.driverChanges, car.heldInPitLane,
                                         car.where == Where::Retired});
    }
    return stats_;
  }

 private:
  void Advance(int64_t ms) {
    for (RaceEventSink* sink : sinks_) sink->Advance(state_, ms);
  }

  // Changes the phase before telling the sinks, which read it from the state, and stays silent
  // when nothing changes.
  void SetPhase(Phase phase, int64_t ms) {
    if (phase == phase_) return;
    phase_ = phase;
    for (RaceEventSink* sink : sinks_) sink->FlagChanged(state_, ms);
  }

  // The last stretch has no line after it and ends at the lap length: T7 to T1 is 3.70 - 3.50 =
  // 0.20 miles.
  static double SegmentLength(int32_t s) {
    const double end = s + 1 < kTrackLineCount ? kLines[s + 1].distance : kLapMiles;
    return end - kLines[s].distance;
  }

  // A position exactly on a line belongs to the stretch that begins there. MoveOnTrack counts a
  // car that lands on a line as across it, so the crossing is not found again in the next tick.
  static int32_t SegmentAt(double pos) {
    int32_t s = 0;
    while (s + 1 < kTrackLineCount && kLines[s + 1].distance <= pos) ++s;
    return s;
  }

  // Relies on the safety car being the last entry; the loops that stop one short of the end rely
  // on it too.
  Car& SafetyCar() { return cars_.back(); }

  // ---- set-up -----------------------------------------------------------------------------------

  Driver NewDriver() {
    Driver driver;
    // Each draw is a statement of its own, which fixes their order; the arguments of a single
    // function call could be evaluated in any order.
    driver.first = kFirstNames[random_.Below(Count(kFirstNames))];
    driver.last = kLastNames[random_.Below(Count(kLastNames))];
    driver.country = kCountries[random_.Below(Count(kCountries))];
    driver.factor = 1.0 + random_.Between(0.0, 0.012);
    return driver;
  }

  void CreateCars() {
    const int32_t n = options_.Cars;
    // Start numbers come from 1 to 99, or from a quarter more numbers than cars in a large field:
    // 100 cars draw from 125. The pool holds at least n, so no number is used twice.
    const int32_t poolSize = std::max(99, n + n / 4);
    std::vector<int32_t> pool(poolSize);
    for (int32_t i = 0; i < poolSize; ++i) pool[i] = i + 1;
    // Fisher-Yates shuffle, written out because the result of std::shuffle may differ between
    // libraries.
    for (int32_t i = poolSize - 1; i > 0; --i) std::swap(pool[i], pool[random_.Below(i + 1)]);

    cars_.resize(n);
    for (int32_t i = 0; i < n; ++i) {
      Car& car = cars_[i];
      car.number = QByteArray::number(pool[i]);
      // Splits the field into consecutive blocks of nearly equal size: 10 cars in 3 classes give
      // 4, 3 and 3. With no more classes than cars, no class is empty.
      const int32_t classIndex = static_cast<int32_t>(static_cast<int64_t>(i) * options_.Classes / n);
      car.classNr = classIndex + 1;
      car.baseSeconds = kClassTable[classIndex].lapSeconds;
      car.carFactor = 1.0 + random_.Between(0.0, 0.02);
      car.transponder = 1000000 + random_.Below(9000000);
      car.make = kClassTable[classIndex].makes[random_.Below(3)];
      for (int d = 0; d < 3; ++d) car.drivers.push_back(NewDriver());
      // Spreads the boxes evenly from kBoxFirst to kBoxLast; a lone car takes the middle, which
      // also avoids a division by zero.
      car.box = kBoxFirst + (kBoxLast - kBoxFirst) * (n > 1 ? static_cast<double>(i) / (n - 1) : 0.5);
      // Must follow baseSeconds and carFactor, from which the stint length is worked out.
      car.targetLaps = NewTargetLaps(car);
    }

    // Grid: class by class, each by qualifying pace.
    std::vector<int32_t> order(n);
    std::vector<double> qualifying(n);
    for (int32_t i = 0; i < n; ++i) {
      order[i] = i;
      qualifying[i] = cars_[i].carFactor + random_.Between(0.0, 0.006);
    }
    // The qualifying values are drawn beforehand, so the comparison gives the same answer each
    // time it is asked, as std::sort requires.
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      if (cars_[a].classNr != cars_[b].classNr) return cars_[a].classNr < cars_[b].classNr;
      if (qualifying[a] != qualifying[b]) return qualifying[a] < qualifying[b];
      return a < b;
    });
    for (int32_t g = 0; g < n; ++g) {
      // The leader starts at 3.69 miles and each car behind it 0.012 further back, so the first T1
      // crossing comes soon after the green flag.
      Car& car = cars_[order[g]];
      car.grid = g + 1;
      car.position = car.bestPosition = g + 1;
      // A rolling start in single file; the leader takes the green a moment before the line.
      car.pos = kLapMiles - 0.01 - 0.012 * g;
      while (car.pos < 0) car.pos += kLapMiles;
      car.paceSeconds = car.baseSeconds * car.carFactor * car.drivers[0].factor;
    }

    // A negative option means a number derived from the race: a tenth of the field over 24 hours,
    // less in proportion for shorter ones. 60 cars over 12 hours give 3.
    const int32_t retirements =
        options_.Retirements >= 0 ? options_.Retirements
                                  : static_cast<int32_t>(std::lround(n * std::min(options_.Hours, 24.0) / 24.0 * 0.1));
    for (int32_t r = 0; r < retirements && r < n; ++r) {
      Car& car = cars_[random_.Below(n)];
      // A car drawn again keeps its first time, so fewer cars than asked for may be marked. The
      // time lies between 10 and 90 percent of the race.
      if (car.retireAtMs == kNever) car.retireAtMs = std::llround(durationMs_ * random_.Between(0.1, 0.9));
    }

    Car safety;
    safety.number = "SC";
    safety.safetyCar = true;
    safety.classNr = options_.Classes + 1;
    safety.transponder = 9999999;
    safety.make = "Safety Car";
    safety.drivers.push_back(Driver{"Safety", "Car", "USA", 1.0});
    safety.where = Where::Pit;
    safety.pitPos = kSafetyCarPark;
    // The safety car has no start of its own; without this, Process would drop its crossings up to
    // its first T1.
    safety.started = true;
    // Added after the field has been built, which makes it the last entry.
    cars_.push_back(safety);
    safetyCarLapMs_ = kClassTable[0].lapSeconds * kSafetyCarLapFactor * 1000.0;
  }

  int32_t NewTargetLaps(const Car& car) {
    // Whole laps that fit into the stint, less one at random, and at least 2. At 111.1 s a lap,
    // 3600 s hold 32 laps, so the target is 32 or 31.
    const int32_t laps = static_cast<int32_t>(stintSeconds_ / (car.baseSeconds * car.carFactor));
    return std::max<int32_t>(2, laps - static_cast<int32_t>(random_.Below(2)));
  }

  void ScheduleIncidents() {
    const double hours = options_.Hours;
    std::vector<Incident::Kind> kinds;
    // At least one of each kind: 24 hours give 18 yellows, 6 safety cars and 1 red flag.
    const int64_t yellows = std::max<int64_t>(1, std::lround(hours * 0.75));
    const int64_t safetyCars = std::max<int64_t>(1, std::lround(hours / 4.0));
    for (int64_t i = 0; i < yellows; ++i) kinds.push_back(Incident::Yellow);
    for (int64_t i = 0; i < safetyCars; ++i) kinds.push_back(Incident::SafetyCar);
    kinds.push_back(Incident::Red);
    // There are at least three entries, so the unsigned size minus one cannot wrap.
    for (size_t i = kinds.size() - 1; i > 0; --i)
      std::swap(kinds[i], kinds[static_cast<size_t>(random_.Below(static_cast<int64_t>(i) + 1))]);

    // The incidents share equal slots from 6 to 90 percent of the race, and each starts in the
    // middle part of its slot. That leaves the list sorted by start time, which nextIncident_
    // depends on.
    const double first = durationMs_ * 0.06;
    const double slot = durationMs_ * 0.84 / static_cast<double>(kinds.size());
    const double scale = std::min(1.0, hours / 4.0);
    for (size_t k = 0; k < kinds.size(); ++k) {
      Incident incident;
      incident.kind = kinds[k];
      incident.startMs = std::llround(first + slot * (static_cast<double>(k) + random_.Between(0.2, 0.8)));
      switch (incident.kind) {
        case Incident::Yellow:
          // Races under four hours shorten the yellows in proportion, but not below 40 s: in a
          // one-hour race they last 40 to 90 s.
          incident.durationMs = std::llround(std::max(40.0, random_.Between(120.0, 360.0) * scale) * 1000.0);
          break;
        case Incident::SafetyCar:
          incident.safetyCarLaps = hours >= 2.0 ? 2 + static_cast<int32_t>(random_.Below(3)) : 1;
          break;
        case Incident::Red:
          // Two percent of the race, held between 1 and 30 minutes: 432 s in a six-hour race.
          incident.durationMs = std::llround(std::clamp(durationMs_ * 0.02, 60000.0, 1800000.0));
          incident.safetyCarLaps = hours >= 2.0 ? 2 : 1;
          break;
      }
      incidents_.push_back(incident);
    }
  }

  // ---- race control -----------------------------------------------------------------------------

  void UpdatePhase(int64_t t0) {
    // Handles the changes that depend on the clock or on the whole field. The end of a safety-car
    // period and the chequered flag come from crossings instead, in SafetyCarCrossing and LapLine.
    switch (phase_) {
      case Phase::PreRace:
        if (t0 >= 0) {
          SetPhase(Phase::Green, t0);
          greenSinceMs_ = 0;
        }
        break;
      case Phase::Green:
        // An incident that falls due under another flag waits for 30 s of green. That also covers
        // the 29.4 s the safety car needs from the pit entry to its parking place, so it is back
        // before it can be called again.
        if (t0 < durationMs_ && nextIncident_ < incidents_.size() && incidents_[nextIncident_].startMs <= t0 &&
            t0 >= greenSinceMs_ + 30000)
          StartIncident(incidents_[nextIncident_++], t0);
        else
          StartRetirements(t0);
        break;
      case Phase::Yellow:
        if (t0 >= yellowEndMs_) {
          SetPhase(Phase::Green, t0);
          greenSinceMs_ = t0;
        }
        break;
      case Phase::Red:
        // The time must be up and the field lined up; a car still on track or being serviced
        // prolongs the red flag.
        if (t0 >= redEndMs_ && FieldHeld()) Restart(t0);
        break;
      case Phase::SafetyCar: break;  // ends when the safety car enters the pit lane
      case Phase::Checkered:
        // Set once, a minute after the first tick with no car left running, or after 30 minutes
        // under the flag if some still are.
        if (endMs_ < 0) {
          bool running = false;
          for (const Car& car : cars_)
            if (!car.safetyCar && (car.where == Where::Track || car.where == Where::Pit)) running = true;
          if (!running || t0 >= checkeredMs_ + 1800000) endMs_ = t0 + 60000;
        }
        break;
    }
  }

  void StartIncident(const Incident& incident, int64_t t0) {
    switch (incident.kind) {
      case Incident::Yellow:
        SetPhase(Phase::Yellow, t0);
        yellowEndMs_ = t0 + incident.durationMs;
        break;
      case Incident::SafetyCar:
        SetPhase(Phase::SafetyCar, t0);
        DeploySafetyCar(incident.safetyCarLaps);
        break;
      case Incident::Red: {
        SetPhase(Phase::Red, t0);
        redEndMs_ = t0 + incident.durationMs;
        restartLaps_ = incident.safetyCarLaps;
        // The line in the pit lane is counted afresh at each red flag.
        holdCount_ = 0;
        std::vector<int32_t> inLane;
        for (int32_t i = 0; i + 1 < static_cast<int32_t>(cars_.size()); ++i) {
          Car& car = cars_[i];
          if (car.where == Where::Track) {
            // Cars on track queue up as they reach the pit entry. Those in the lane give up a stop
            // not yet begun and are lined up below; cars being serviced join when their stop ends.
            car.wantPit = true;
          } else if (car.where == Where::Pit && !car.stopping) {
            car.wantStop = false;
            inLane.push_back(i);
          }
        }
        // Places are given from the front, so the car nearest the exit comes first and nobody has
        // to pass another.
        std::sort(inLane.begin(), inLane.end(), [&](int32_t a, int32_t b) {
          if (cars_[a].pitPos != cars_[b].pitPos) return cars_[a].pitPos > cars_[b].pitPos;
          return a < b;
        });
        for (int32_t i : inLane) Hold(cars_[i]);
        break;
      }
    }
  }

  void StartRetirements(int64_t t0) {
    // A retiring car drives on to the pits and is only out of the race once it reaches its box.
    for (Car& car : cars_)
      if (!car.retiring && car.retireAtMs <= t0 && car.where == Where::Track && car.started) {
        car.retiring = true;
        car.wantPit = true;
      }
  }

  // Only sets the flags; MoveInPit then drives the car out, and its laps count from zero.
  void DeploySafetyCar(int32_t laps) {
    Car& sc = SafetyCar();
    safetyCarTargetLaps_ = laps;
    sc.safetyCarLaps = 0;
    sc.wantPit = false;
    safetyCarOut_ = true;
    safetyCarLeaving_ = true;
  }

  // A release time of -1 means to stand until Restart sets one. The first car holds at 0.47, the
  // next at 0.464, and so on back to 0.01, where further cars share the place.
  void Hold(Car& car) {
    car.redHeld = true;
    car.releaseMs = -1;
    car.holdPos = std::max(0.01, kHoldFront - kHoldSpacing * holdCount_++);
  }

  bool FieldHeld() const {
    for (const Car& car : cars_) {
      if (car.safetyCar) continue;
      if (car.where == Where::Track) return false;
      // A car already beyond its place counts as held, since MoveInPit does not move it backwards.
      if (car.where == Where::Pit && (car.stopping || !car.redHeld || car.pitPos + 1e-9 < car.holdPos)) return false;
    }
    return true;
  }

  void Restart(int64_t t0) {
    SetPhase(Phase::SafetyCar, t0);
    DeploySafetyCar(restartLaps_);
    std::vector<int32_t> held;
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(cars_.size()); ++i)
      if (cars_[i].where == Where::Pit && cars_[i].redHeld) held.push_back(i);
    std::sort(held.begin(), held.end(), [&](int32_t a, int32_t b) {
      if (cars_[a].holdPos != cars_[b].holdPos) return cars_[a].holdPos > cars_[b].holdPos;
      return a < b;
    });
    // Releases the line from the front, 8 s after the restart and then every 1.5 s: the third car
    // goes after 11 s. The safety car waits closer to the exit and leaves at once, so it is ahead
    // of them.
    for (size_t k = 0; k < held.size(); ++k) cars_[held[k]].releaseMs = t0 + 8000 + 1500 * static_cast<int64_t>(k);
  }

  // ---- movement ---------------------------------------------------------------------------------

  double PhaseFactor() const {
    switch (phase_) {
      case Phase::Yellow:
      case Phase::SafetyCar: return kYellowFactor;
      case Phase::Red: return kRedFactor;
      default: return 1.0;
    }
  }

  // Miles the car would cover in this tick with nobody in its way. The tick is split at a timing
  // line, because the speed changes there.
  double FreeAdvance(const Car& car) const {
    if (car.safetyCar) return kLapMiles / (safetyCarLapMs_ / 1000.0) * kTickSeconds;
    const double factor = PhaseFactor();
    double remaining = kTickSeconds;
    double pos = car.pos;
    double distance = 0.0;
    int32_t s = SegmentAt(pos);
    for (;;) {
      const double end = s + 1 < kTrackLineCount ? kLines[s + 1].distance : kLapMiles;
      // Length over the time this stretch takes, so that a full lap without a caution lasts
      // paceSeconds. At 110 s a lap, T4-T5 is run at about 0.050 miles per second.
      const double speed = SegmentLength(s) / (car.paceSeconds * share_[s]) * factor;
      const double need = (end - pos) / speed;
      if (need >= remaining) return distance + speed * remaining;
      distance += end - pos;
      remaining -= need;
      s = (s + 1) % kTrackLineCount;
      pos = kLines[s].distance;
    }
  }

  void Move(int64_t t0) {
    const int32_t count = static_cast<int32_t>(cars_.size());
    // All advances are worked out before any car moves, so KeepBehindSafetyCar compares positions
    // from the same moment.
    advance_.assign(count, 0.0);
    for (int32_t i = 0; i < count; ++i)
      if (cars_[i].where == Where::Track) advance_[i] = FreeAdvance(cars_[i]);
    KeepBehindSafetyCar();
    for (int32_t i = 0; i < count; ++i) {
      Car& car = cars_[i];
      if (car.where == Where::Track)
        MoveOnTrack(i, t0);
      else if (car.where == Where::Pit)
        MoveInPit(i, t0);
    }
  }

  // While the safety car is out nobody passes: each car stays a gap behind the one ahead of it,
  // counted around the lap from the safety car backwards.
  void KeepBehindSafetyCar() {
    if (phase_ != Phase::SafetyCar) return;
    const int32_t scIndex = static_cast<int32_t>(cars_.size()) - 1;
    const Car& sc = cars_[scIndex];
    if (sc.where != Where::Track) return;
    // Distance of each car behind the safety car, counted around the lap: with the safety car at
    // 0.5, a car at 3.5 is 0.7 behind. Sorting gives the order of the train.
    std::vector<std::pair<double, int32_t>> behind;
    for (int32_t i = 0; i < scIndex; ++i)
      if (cars_[i].where == Where::Track)
        behind.emplace_back(std::fmod(sc.pos - cars_[i].pos + kLapMiles, kLapMiles), i);
    std::sort(behind.begin(), behind.end());
    // The front car is measured against where the safety car will be at the end of the tick, not
    // where it is now.
    double previous = sc.pos + advance_[scIndex];
    for (const auto& [gap, i] : behind) {
      const double x = sc.pos - gap;
      // The car stops short of the one ahead by the gap, but is not moved back: if it is already
      // closer, it stands for this tick. x may be negative, which does no harm as only the
      // difference is kept.
      const double next = std::max(x, std::min(x + advance_[i], previous - kTrainGap));
      advance_[i] = next - x;
      previous = next;
    }
  }

  void Push(int64_t ms, int32_t car, EventKind kind, Line line = T1) {
    events_.push_back(TickEvent{ms, car, kind, line});
  }

  static int64_t MsWithin(int64_t t0, double done, double total) {
    // Interpolates within the tick: a line a quarter of the way along gives 25 ms. The clamp to 99
    // keeps an event out of the next tick, so time does not run backwards between ticks.
    const int64_t offset = total > 0 ? static_cast<int64_t>(done / total * kTickMs) : 0;
    return t0 + std::clamp<int64_t>(offset, 0, kTickMs - 1);
  }

  void MoveOnTrack(int32_t index, int64_t t0) {
    Car& car = cars_[index];
    const double a = advance_[index];
    if (a <= 0) return;
    const double from = car.pos;
    const double to = from + a;
    // Grows by a lap at T1, so that lines beyond it still compare correctly with a target position
    // past 3.70.
    double offset = 0.0;
    int32_t s = SegmentAt(from);
    for (;;) {
      const int32_t next = (s + 1) % kTrackLineCount;
      const double at = offset + (next == T1 ? kLapMiles : kLines[next].distance);
      if (at > to) break;
      const int64_t ms = MsWithin(t0, at - from, a);
      // The pit entry lies at T7, so a car coming in crosses P7 in its place. The rest of its step
      // is dropped, and it moves in the lane from the next tick.
      if (next == T7 && car.wantPit) {
        EnterPitLane(car);
        Push(ms, index, EventKind::Crossing, P7);
        return;
      }
      Push(ms, index, EventKind::Crossing, static_cast<Line>(next));
      if (next == T1) offset += kLapMiles;
      s = next;
    }
    car.pos = to >= kLapMiles ? to - kLapMiles : to;
  }

  void EnterPitLane(Car& car) {
    car.where = Where::Pit;
    car.pitPos = 0.0;
    car.wantPit = false;
    if (car.safetyCar) return;
    // Under red the car only joins the line, without service; otherwise the visit is for a stop.
    if (phase_ == Phase::Red) {
      car.wantStop = false;
      ++car.heldInPitLane;
      Hold(car);
    } else {
      car.wantStop = true;
    }
  }

  void MoveInPit(int32_t index, int64_t t0) {
    Car& car = cars_[index];
    if (car.stopping) {
      // The event gets the exact end of the stop. The car itself moves off in the next tick.
      if (car.stopEndMs < t0 + kTickMs) {
        car.stopping = false;
        car.wantStop = false;
        Push(car.stopEndMs, index, EventKind::StopEnd);
      }
      return;
    }
    if (car.safetyCar && !safetyCarOut_) return;
    // A limit beyond the exit means no limit; the cases below shorten it to the box, the place in
    // the line or the safety car's parking place.
    double limit = kPitExit + 1.0;
    if (car.wantStop) limit = car.box;
    if (car.redHeld && (car.releaseMs < 0 || t0 < car.releaseMs)) limit = std::min(limit, car.holdPos);
    if (car.safetyCar && !safetyCarLeaving_) limit = kSafetyCarPark;
    const double from = car.pitPos;
    const double step = kPitSpeed * kTickSeconds;
    // Crossing times below are interpolated over the full step rather than the shortened move,
    // because the car runs at full pit speed until it reaches its limit.
    const double to = std::min(from + step, limit);
    if (to <= from) return;
    if (from < kPitLineP1 && to >= kPitLineP1)
      Push(MsWithin(t0, kPitLineP1 - from, step), index, EventKind::Crossing, P1);
    // The car rejoins at T2. It gets no T2 crossing, as SegmentAt already counts that position as
    // past the line.
    if (to >= kPitExit) {
      Push(MsWithin(t0, kPitExit - from, step), index, EventKind::Crossing, P2);
      car.where = Where::Track;
      car.pos = kLines[T2].distance;
      car.redHeld = false;
      car.releaseMs = -1;
      // From now on the parking limit applies again, for the next time it comes in.
      if (car.safetyCar) safetyCarLeaving_ = false;
      return;
    }
    car.pitPos = to;
    if (car.safetyCar) {
      if (!safetyCarLeaving_ && to >= kSafetyCarPark) safetyCarOut_ = false;
      return;
    }
    if (car.wantStop && to >= car.box) {
      const int64_t ms = MsWithin(t0, car.box - from, step);
      // For a retiring car the box is the end of its race, so no stop is started or counted.
      if (car.retiring) {
        car.where = Where::Retired;
        Push(ms, index, EventKind::Retired);
        return;
      }
      StartStop(car, ms);
    }
  }

  void StartStop(Car& car, int64_t ms) {
    car.stopping = true;
    ++car.stops;
    ++stats_.PitStops;
    // Every second stop of a car changes the driver and takes about 10 s longer.
    car.changeDriver = car.stops % 2 == 0 && car.drivers.size() > 1;
    double seconds = car.changeDriver ? 44.0 + 2.5 * random_.Normal() : 34.0 + 2.0 * random_.Normal();
    if (random_.Chance(0.03)) seconds += random_.Between(60.0, 300.0);  // repairs
    // At least 20 s, so a stop cannot end in the tick in which it began.
    car.stopEndMs = ms + std::llround(std::max(20.0, seconds) * 1000.0);
  }

  // ---- the timing system's view -----------------------------------------------------------------

  double NewPace(const Car& car, int64_t ms) {
    // The normal term varies laps by a standard deviation of 0.4 percent, about 0.44 s on a 110 s
    // lap.
    double seconds =
        car.baseSeconds * car.carFactor * car.drivers[car.driver].factor * (1.0 + 0.004 * random_.Normal());
    const int64_t hour = state_.TimeOfDay(ms) / 3600000;
    if (hour >= 21 || hour < 6) seconds *= 1.008;                    // night
    if (random_.Chance(0.02)) seconds += random_.Between(1.5, 6.0);  // a mistake or traffic
    return seconds;
  }

  void Process(const TickEvent& event) {
    Car& car = cars_[event.car];
    switch (event.kind) {
      case EventKind::StopEnd:
        // The driver is switched before the sinks are told, as their interface promises. The plain
        // pace of the new driver holds until the next lap line draws a varied one.
        if (car.changeDriver) {
          ++car.driverChanges;
          car.driver = (car.driver + 1) % static_cast<int32_t>(car.drivers.size());
          car.paceSeconds = car.baseSeconds * car.carFactor * car.drivers[car.driver].factor;
        }
        for (RaceEventSink* sink : sinks_) sink->StopEnded(state_, event.car, car.changeDriver, event.ms);
        car.lapsInStint = 0;
        car.targetLaps = NewTargetLaps(car);
        // The red flag came during the stop, when the car could not be lined up. Without a place
        // it would drive out, and FieldHeld would wait for it.
        if (phase_ == Phase::Red && !car.redHeld) Hold(car);
        return;
      case EventKind::Retired:
        for (RaceEventSink* sink : sinks_) sink->Retired(state_, event.car, event.ms);
        UpdateOrders();
        return;
      case EventKind::Crossing: break;
    }
    // Drops crossings queued in the same tick after the car took the flag.
    if (car.where == Where::Finished) return;
    // From 17th place on, the grid reaches back beyond T7, and those cars cross it before their
    // first T1.
    if (!car.started && event.line != T1) return;  // the rolling start counts from the line
    for (RaceEventSink* sink : sinks_) sink->LineCrossed(state_, event.car, event.line, event.ms);
    if (car.safetyCar) {
      SafetyCarCrossing(car, event.line, event.ms);
      return;
    }
    // A car passes T1 on the track or P1 in the pit lane, so a lap is counted once either way.
    if (event.line == T1 || event.line == P1) LapLine(event.car, event.ms);
    // T6 at 2.70 miles is the last line before the pit entry at 3.50.
    if (event.line == T6) DecidePitStop(car, event.ms);
  }

  void SafetyCarCrossing(Car& sc, Line line, int64_t ms) {
    if (line == T1) ++sc.safetyCarLaps;
    // The laps count at T1 although the car joins at T2. With a target of 1 it passes T1 once,
    // asks for the pits at the next T6 and leaves the track at the end of that second round.
    if (line == T6 && (sc.safetyCarLaps >= safetyCarTargetLaps_ || phase_ == Phase::Checkered)) sc.wantPit = true;
    // The field goes green as the safety car enters the lane; after the chequered flag it comes in
    // without changing anything.
    if (line == P7 && phase_ == Phase::SafetyCar) {
      SetPhase(Phase::Green, ms);
      greenSinceMs_ = ms;
    }
  }

  void LapLine(int32_t index, int64_t ms) {
    Car& car = cars_[index];
    int64_t lapMs = 0;
    if (!car.started) {
      car.started = true;
      car.laps = 0;
    } else {
      lapMs = ms - car.lapStartMs;
      ++car.laps;
      ++car.lapsInStint;
      ++stats_.Laps;
      // Strictly faster, so the earlier of two equal laps stays the best.
      if (lapMs < car.bestMs) {
        car.bestMs = lapMs;
        car.bestLap = car.laps;
      }
    }
    car.lapStartMs = ms;
    car.lastCrossMs = ms;
    car.paceSeconds = NewPace(car, ms);
    // Must run before the sinks are told, since they read both positions.
    UpdateOrders();
    for (RaceEventSink* sink : sinks_) sink->LapCompleted(state_, index, lapMs, ms);

    // After the flag the next lap line ends a car's race, in the pit lane as well as on the track.
    // The test comes after LapCompleted, so the last lap is still reported.
    if (phase_ == Phase::Checkered) {
      car.where = Where::Finished;
    } else if (ms >= durationMs_ && LeadsRunningCars(car) &&
               (phase_ == Phase::Green || phase_ == Phase::Yellow || phase_ == Phase::SafetyCar)) {
      // The winner's lap is reported before the flag changes. No flag falls under red; the race
      // then ends at a later crossing.
      SetPhase(Phase::Checkered, ms);
      checkeredMs_ = ms;
      stats_.CheckeredMs = ms;
      car.where = Where::Finished;
      if (SafetyCar().where == Where::Track) SafetyCar().wantPit = true;
    }
  }

  // The leader of the cars still running: a car that retired in the lead never takes the flag.
  bool LeadsRunningCars(const Car& car) const {
    for (const Car& other : cars_)
      if (!other.safetyCar && other.position < car.position && other.where != Where::Retired) return false;
    return true;
  }

  void UpdateOrders() {
    order_.clear();
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(cars_.size()); ++i) order_.push_back(i);
    std::sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
      const Car& x = cars_[a];
      const Car& y = cars_[b];
      // Cars that have started come first, then more laps, then the earlier last crossing: on
      // equal laps, the car that reached that count first leads. Grid places are unique, so no two
      // cars tie and the order is the same everywhere.
      if (x.started != y.started) return x.started;
      if (x.laps != y.laps) return x.laps > y.laps;
      if (x.started && x.lastCrossMs != y.lastCrossMs) return x.lastCrossMs < y.lastCrossMs;
      return x.grid < y.grid;
    });
    for (size_t k = 0; k < order_.size(); ++k) cars_[order_[k]].position = static_cast<int32_t>(k) + 1;
    std::sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
      // Cars without a lap hold kNever and so sort last, in grid order.
      if (cars_[a].bestMs != cars_[b].bestMs) return cars_[a].bestMs < cars_[b].bestMs;
      return cars_[a].grid < cars_[b].grid;
    });
    for (size_t k = 0; k < order_.size(); ++k) cars_[order_[k]].bestPosition = static_cast<int32_t>(k) + 1;
  }

  // Decided a little before the pit entry: fuel for about an hour, earlier under a caution, none
  // when the tank reaches the flag.
  void DecidePitStop(Car& car, int64_t ms) {
    if (car.wantPit || phase_ == Phase::Checkered || phase_ == Phase::Red) return;
    if (car.retiring) {  // a red flag held the car before it reached its garage
      car.wantPit = true;
      return;
    }
    // Includes the lap in progress, which will be complete at P1.
    const int32_t stintLaps = car.lapsInStint + 1;
    const bool caution = phase_ == Phase::Yellow || phase_ == Phase::SafetyCar;
    // Under a caution 60 percent of the target is enough: with a target of 31, a stop is due from
    // lap 19.
    const bool due = stintLaps >= car.targetLaps || (caution && stintLaps >= 2 && stintLaps >= 0.6 * car.targetLaps);
    if (!due) return;
    // The extra lap allows for the one under way when time runs out. The tank holds 15 percent
    // more than the target: with 31 laps as target and 31 done, 4.65 laps remain, so a car with 4
    // laps to go stays out.
    const double lapsToFlag = static_cast<double>(durationMs_ - ms) / (car.baseSeconds * 1000.0) + 1.0;
    const double lapsOfFuel = car.targetLaps * 1.15 - stintLaps;
    if (lapsOfFuel >= lapsToFlag) return;
    car.wantPit = true;
  }

  const RaceOptions options_;
  RaceRandom random_;
  // The sinks belong to the caller and must outlive the run.
  const std::vector<RaceEventSink*> sinks_;
  const int64_t durationMs_;
  double share_[kTrackLineCount] = {};
  double stintSeconds_ = 3600.0;
  double safetyCarLapMs_ = 180000.0;
  // Must be declared before cars_ and phase_, which refer into it. Because of these references the
  // object must not be copied: a copy would go on using the first one's state.
  RaceState state_;
  std::vector<Car>& cars_ = state_.cars;  // the safety car last
  std::vector<Incident> incidents_;
  size_t nextIncident_ = 0;
  std::vector<TickEvent> events_;
  std::vector<double> advance_;
  std::vector<int32_t> order_;

  Phase& phase_ = state_.phase;
  int64_t greenSinceMs_ = 0;
  int64_t yellowEndMs_ = 0;
  int64_t redEndMs_ = 0;
  int32_t restartLaps_ = 1;
  int32_t holdCount_ = 0;
  int32_t safetyCarTargetLaps_ = 1;
  // Out lasts from the call until the car is parked again; leaving ends as soon as it passes the
  // pit exit.
  bool safetyCarOut_ = false;
  bool safetyCarLeaving_ = false;
  int64_t checkeredMs_ = 0;
  int64_t endMs_ = -1;
  RaceLogStats stats_;
};

void CheckOptions(const RaceOptions& options) {
  if (options.Cars < 1 || options.Cars > 500) throw ERangeError(QStringLiteral("Cars must lie between 1 and 500"));
  if (options.Classes < 1 || options.Classes > kMaxClasses || options.Classes > options.Cars)
    throw ERangeError(QStringLiteral("Classes must lie between 1 and %1 and not exceed the cars").arg(kMaxClasses));
  // Written as a negation so that a NaN is rejected too.
  if (!(options.Hours > 0.0) || options.Hours > 72.0)
    throw ERangeError(QStringLiteral("Hours must lie above 0 and not above 72"));
  if (!options.Date.isValid()) throw ERangeError(QStringLiteral("The start date is not valid"));
  if (options.StartTimeOfDayMs < 0 || options.StartTimeOfDayMs >= kDayMs)
    throw ERangeError(QStringLiteral("The start time of day lies outside the day"));
}

}  // namespace

RaceLogStats racegen::RunRace(const RaceOptions& options, const std::vector<RaceEventSink*>& sinks) {
  // Comes before the construction, which already fills the field from these values.
  CheckOptions(options);
  RaceSimulation simulation(options, sinks);
  return simulation.Run();
}

// A null device leaves that log out. Both logs come from a single run and so describe the same
// race.
RaceLogStats WriteRaceLogs(const RaceOptions& options, QIODevice* rmon, QIODevice* zid) {
  std::vector<RaceEventSink*> sinks;
  std::optional<RmonRaceWriter> rmonWriter;
  // Declared before the writers that use it, so it is destroyed after them.
  std::optional<LineSink> zidLines;
  std::unique_ptr<RaceEventSink> zidWriter, timingWriter;
  if (rmon) sinks.push_back(&rmonWriter.emplace(*rmon));
  if (zid) {
    // The channels share one sink, so their lines stay in the race's order.
    zidWriter = NewZidRaceWriter(zidLines.emplace(*zid));
    // For each event the sinks are called in this order, so the main writer's lines come before
    // those of the timing channels.
    sinks.push_back(zidWriter.get());
    if (options.ZidTiming) {
      timingWriter = NewZidTimingWriter(*zidLines, options.ZidGps);
      sinks.push_back(timingWriter.get());
    }
  }
  RaceLogStats stats = RunRace(options, sinks);
  if (rmonWriter) {
    stats.Lines = rmonWriter->Lines();
    stats.Bytes = rmonWriter->Bytes();
  }
  if (zidLines) {
    // Must come before the byte count, which covers only what has been written to the device; on
    // an empty buffer it does nothing.
    zidLines->Flush();
    stats.ZidLines = zidLines->Lines();
    stats.ZidBytes = zidLines->Bytes();
  }
  return stats;
}

RaceLogStats WriteRaceLog(const RaceOptions& options, QIODevice& out) { return WriteRaceLogs(options, &out, nullptr); }

// Builds the results-feed log in memory. stats may be null when the counts are not wanted.
QByteArray RaceLog(const RaceOptions& options, RaceLogStats* stats) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const RaceLogStats result = WriteRaceLog(options, buffer);
  if (stats) *stats = result;
  return bytes;
}

// The same for the ZID log. Its counts are in ZidLines and ZidBytes, while Lines and Bytes stay 0
// because no results feed is written.
QByteArray ZidRaceLog(const RaceOptions& options, RaceLogStats* stats) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const RaceLogStats result = WriteRaceLogs(options, nullptr, &buffer);
  if (stats) *stats = result;
  return bytes;
}
