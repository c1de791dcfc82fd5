#pragma once

#include <QByteArray>
#include <QDate>
#include <cstdint>
#include <vector>

class QIODevice;

// A synthetic raw session log of a multi-class endurance race in the results-feed format, for
// replays, tests, benchmarks and the demo. The same options give the same bytes on every run.
//
// Track: a 3.7-mile circuit with the track lines T1 (start/finish, role "SFT"), T2 ... T7 (role
// "INT"), a speed trap T4-T5, and the pit lane lines P7 (pit entry, "PIP", beside T7), P1 (pit-lane
// start/finish, "SFP", beside T1) and P2 (pit exit, "POP", beside T2). The pit boxes lie after P1,
// so a car completes its in-lap in the pit lane.
//
// The race: a rolling start after two minutes of unflagged heartbeats; local yellows, safety-car
// periods (the safety car "SC" of class "Safety" drives the course and the field queues behind it),
// one red flag (the field lines up at the pit exit, then restarts behind the safety car); stops
// about every hour (a third of the race for short races) with a driver change at every second
// stop; a few retirements in long races; the checkered flag when the leader crosses the line after
// the race time, after which every car is timed once more and the log ends a minute after the
// last car.
struct RaceOptions {
  int32_t Cars = 60;    // 1 .. 500
  int32_t Classes = 4;  // 1 .. 8, and not more than the cars
  double Hours = 24.0;  // above 0, at most 72
  uint64_t Seed = 1;
  QDate Date = QDate(2025, 6, 14);          // day of the start
  int32_t StartTimeOfDayMs = 15 * 3600000;  // time of day of the green flag
  // The ZID log: besides the session channel the analysis, live events, weather and race control
  // channels; with ZidGps also one position fix per car per second.
  // Cars that retire (each at its box, after entering the pit lane), drawn at random; below 0: a
  // tenth of the field in 24 hours, fewer in shorter races.
  int32_t Retirements = -1;
  bool ZidTiming = false;
  bool ZidGps = false;
};

// What the log holds for one race car (not the safety car), to check a replay against.
struct RaceCarStats {
  QByteArray Number;
  int32_t Laps = 0;           // completed laps ($J records with a lap time)
  int32_t PitStops = 0;       // stops at the car's box; a retiring car's last visit is none
  int32_t DriverChanges = 0;  // stops that ended with another driver ($A/$COMP with the new name)
  int32_t HeldInPitLane = 0;  // pit-lane visits of the red flag, lined up at the exit without a stop
  bool Retired = false;
};

struct RaceLogStats {
  int64_t Lines = 0;  // of the results-feed log
  int64_t Bytes = 0;
  int64_t ZidLines = 0;  // of the ZID log
  int64_t ZidBytes = 0;
  int64_t Laps = 0;  // completed laps of all cars
  int64_t PitStops = 0;
  int64_t CheckeredMs = 0;         // session time of the checkered flag
  std::vector<RaceCarStats> Cars;  // in entry order
};

// Writes the log to Out (CR LF lines). Throws ERangeError for options out of range and EInOutError
// when Out cannot be written.
RaceLogStats WriteRaceLog(const RaceOptions& options, QIODevice& out);

// The whole log in memory; meant for short races.
QByteArray RaceLog(const RaceOptions& options, RaceLogStats* stats = nullptr);

// The same race (one simulation) as the results-feed log to rmon and as a raw ZID V2 log of the
// timing.session channel to zid; either may be null. The ZID log holds the session info, the track
// with its loops and sectors, classes, entries with their drivers, the grid, the status and flags at
// each change, and the standings with the participant details after every lap-line crossing.
RaceLogStats WriteRaceLogs(const RaceOptions& options, QIODevice* rmon, QIODevice* zid);
QByteArray ZidRaceLog(const RaceOptions& options, RaceLogStats* stats = nullptr);
