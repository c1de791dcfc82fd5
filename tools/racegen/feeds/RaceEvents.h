#pragma once

// The race that the generator simulates, as the writers of its logs see it: the track, the cars with
// their state, the flag, and the events the simulation emits in time order. Each log format is one
// RaceEventSink; the simulation runs once and every sink sees the same race.

#include <QByteArray>
#include <QDate>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <QIODevice>

#include "platform/Errors.h"

#include "feeds/RaceGenerator.h"

namespace racegen {

inline constexpr int64_t kDayMs = 86400000;
inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kNoTimeMs = 3599999;
inline constexpr double kLapMiles = 3.70;
inline constexpr double kPitLineP1 = 0.20;  // pit-lane distance of P1, beside T1
inline constexpr double kPitExit = 0.50;    // pit-lane distance of P2, beside T2

// Timing lines: the seven track lines in lap order, then the pit lines.
enum Line : int32_t { T1, T2, T3, T4, T5, T6, T7, P7, P1, P2, kLineCount };
inline constexpr int32_t kTrackLineCount = 7;

struct LineInfo {
  const char* name;
  const char* role;
  double distance;  // track lines: miles from T1; pit lines: miles from the pit entry
};

inline constexpr LineInfo kLines[kLineCount] = {
    {"T1", "SFT", 0.00}, {"T2", "INT", 0.30}, {"T3", "INT", 1.25}, {"T4", "INT", 1.95},       {"T5", "INT", 2.00},
    {"T6", "INT", 2.70}, {"T7", "INT", 3.50}, {"P7", "PIP", 0.00}, {"P1", "SFP", kPitLineP1}, {"P2", "POP", kPitExit},
};

struct ClassInfo {
  const char* name;
  double lapSeconds;
  const char* makes[3];
};

inline constexpr ClassInfo kClassTable[] = {
    {"GTP", 110.0, {"Porsche 963", "Cadillac V-Series.R", "BMW M Hybrid V8"}},
    {"LMP2", 115.0, {"Oreca 07", "Ligier JS P217", "Dallara P217"}},
    {"GTD PRO", 125.0, {"Corvette Z06 GT3.R", "Ferrari 296 GT3", "Mercedes-AMG GT3"}},
    {"GTD", 130.0, {"Porsche 911 GT3 R", "Lamborghini Huracan GT3", "Aston Martin Vantage GT3"}},
    {"LMP3", 121.0, {"Ligier JS P320", "Duqueine D08", "Ginetta G61"}},
    {"GT Cup", 133.0, {"Porsche 911 GT3 Cup", "Ferrari 488 Challenge", "Lamborghini ST Evo"}},
    {"GT4", 137.0, {"Mustang GT4", "McLaren Artura GT4", "Toyota Supra GT4"}},
    {"TCR", 141.0, {"Hyundai Elantra N TCR", "Audi RS3 LMS", "Honda Civic Type R TCR"}},
};
inline constexpr int32_t kMaxClasses = static_cast<int32_t>(sizeof(kClassTable) / sizeof(kClassTable[0]));

enum class Where : uint8_t { Track, Pit, Finished, Retired };
enum class Phase : uint8_t { PreRace, Green, Yellow, SafetyCar, Red, Checkered };

struct Driver {
  QByteArray first;
  QByteArray last;
  QByteArray country;
  double factor = 1.0;
};

struct Car {
  QByteArray number;
  int32_t classNr = 1;  // 1-based, as the feed numbers its classes
  bool safetyCar = false;
  double baseSeconds = 110.0;
  double carFactor = 1.0;
  int64_t transponder = 0;
  QByteArray make;
  std::vector<Driver> drivers;
  int32_t driver = 0;
  int32_t grid = 0;

  Where where = Where::Track;
  bool started = false;
  double pos = 0.0;     // track distance from T1
  double pitPos = 0.0;  // pit-lane distance from the pit entry
  double box = 0.0;
  bool wantPit = false;   // leave the track at the next pit entry
  bool wantStop = false;  // stop at the box on this pit visit
  bool stopping = false;
  bool changeDriver = false;
  int64_t stopEndMs = 0;
  bool redHeld = false;
  double holdPos = 0.0;
  int64_t releaseMs = -1;
  bool retiring = false;
  int64_t retireAtMs = kNever;

  int32_t laps = 0;
  int32_t lapsInStint = 0;
  int32_t targetLaps = 0;
  int32_t stops = 0;
  int32_t driverChanges = 0;
  int32_t heldInPitLane = 0;
  int64_t lapStartMs = 0;
  int64_t lastCrossMs = 0;
  double paceSeconds = 110.0;
  int64_t bestMs = kNever;
  int32_t bestLap = 0;
  int32_t position = 0;      // overall, by laps and the time of the last lap-line crossing
  int32_t bestPosition = 0;  // by best lap
  int32_t safetyCarLaps = 0;
};

// Collects the lines of one log and writes them in blocks, each line with its CR LF.
class LineSink {
 public:
  explicit LineSink(QIODevice& out) : out_(out) { buffer_.reserve(kBlock + 65536); }
  void Line(const QByteArray& text) {
    buffer_ += text;
    buffer_ += "\r\n";
    ++lines_;
    if (buffer_.size() >= kBlock) Flush();
  }
  void Flush() {
    if (buffer_.isEmpty()) return;
    if (out_.write(buffer_) != buffer_.size())
      throw EInOutError(QStringLiteral("Cannot write the race log: ") + out_.errorString());
    bytes_ += buffer_.size();
    buffer_.clear();
  }
  int64_t Lines() const { return lines_; }
  int64_t Bytes() const { return bytes_; }

 private:
  static constexpr qsizetype kBlock = 1 << 16;
  QIODevice& out_;
  QByteArray buffer_;
  int64_t lines_ = 0;
  int64_t bytes_ = 0;
};

// The race as it stands; the simulation keeps it, the sinks read it.
struct RaceState {
  RaceOptions options;
  int64_t durationMs = 0;
  Phase phase = Phase::PreRace;
  std::vector<Car> cars;  // the safety car last

  QByteArray ClassName(const Car& car) const {
    return car.safetyCar ? QByteArray("Safety") : QByteArray(kClassTable[car.classNr - 1].name);
  }
  // Time of day and date of a session time (ms from the green flag; negative before it).
  int64_t TimeOfDay(int64_t ms) const {
    const int64_t value = (options.StartTimeOfDayMs + ms) % kDayMs;
    return value < 0 ? value + kDayMs : value;
  }
  int64_t DayNumber(int64_t ms) const {
    const int64_t a = options.StartTimeOfDayMs + ms;
    return a >= 0 ? a / kDayMs : -((-a + kDayMs - 1) / kDayMs);
  }
  QDate DateAt(int64_t ms) const { return options.Date.addDays(DayNumber(ms)); }
};

// The events of the race in time order. Pit in and pit out are the crossings of P7 and P2.
class RaceEventSink {
 public:
  virtual ~RaceEventSink() = default;
  // Before the first event: the field in grid order (positions are the grid).
  virtual void Start(const RaceState&) {}
  // Session time has reached ms; called before each event and at the end of each tenth of a second.
  virtual void Advance(const RaceState&, int64_t) {}
  // The flag (state.phase) changed at ms.
  virtual void FlagChanged(const RaceState&, int64_t) {}
  virtual void LineCrossed(const RaceState&, int32_t, Line, int64_t) {}
  // The car crossed its lap line: its first crossing starts lap 1 (lapMs 0), later ones complete a
  // lap. The orders (position, bestPosition) are up to date.
  virtual void LapCompleted(const RaceState&, int32_t, int64_t, int64_t) {}
  // A stop at the box ended; with a driver change the car's driver is the new one.
  virtual void StopEnded(const RaceState&, int32_t, bool, int64_t) {}
  virtual void Retired(const RaceState&, int32_t, int64_t) {}
  // The race is over (a minute after the last car).
  virtual void Finish(const RaceState&) {}
};

// Runs the race once, feeding every sink in order. Lines and Bytes of the result are left 0.
// Throws ERangeError for options out of range.
RaceLogStats RunRace(const RaceOptions& options, const std::vector<RaceEventSink*>& sinks);

}  // namespace racegen

// The writer of the ZID log (ZidRaceWriter.cpp) and its line and byte counts.
std::unique_ptr<racegen::RaceEventSink> NewZidRaceWriter(racegen::LineSink& sink);
// The writer of the ZID log's other channels (ZidTimingWriter.cpp) into the same lines: analysis laps,
// stints and pit lists, live events at every timing line, weather, race control, and with gps one
// position fix per car per second.
std::unique_ptr<racegen::RaceEventSink> NewZidTimingWriter(racegen::LineSink& sink, bool gps);
