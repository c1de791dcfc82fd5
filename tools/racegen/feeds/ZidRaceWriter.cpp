// The generated race as the timing provider's session channel: one "JSON" protocol line per message,
// as a raw ZID log holds them. At the start the session info, the track with its timing loops (the
// pit lane's after the track's), the classes, the entry list with every car's drivers, the grid and
// the status; at each change of the flag a flag record and the status; at every lap-line crossing the
// standings of the cars whose places changed, with the details of the crossing car (its laps, pit-lane
// visits, last and best lap and the loop sector times of its last lap).

#include <QDateTime>
#include <QIODevice>
#include <algorithm>

#include "feeds/RaceEvents.h"
#include "feeds/ZidRaceJson.h"
#include "platform/Errors.h"

namespace {

using namespace racegen;

// Turns the lap length, which is kept in miles, into the kilometres the track message carries.
constexpr double kKilometresPerMile = 1.609344;

// Receives the simulation's events and turns them into session messages, each written as one line
// to the sink. Start must come first: it fixes the clock base and sizes the per-car vectors, all
// indexed like state.cars. LineCrossed only collects loop times and pit visits; LapCompleted uses
// them up in the standings it sends. The sent positions let it leave out cars whose place is
// unchanged.
class ZidRaceWriter : public RaceEventSink {
 public:
  // Keeps a reference only, so the sink must outlive the writer.
  explicit ZidRaceWriter(LineSink& sink) : sink_(sink) {}

  // Sets the clock base before the first message, since Stamp needs it. The date is taken as UTC,
  // matching the utcOffset of 0 in the info: a green flag at 54,000,000 ms is 15:00 UTC. Sent
  // positions start at 0, which no ranked car holds, so the first standings list the whole field.
  // classPosition_ is filled only by RenumberClasses.
  void Start(const RaceState& state) override {
    const QDateTime midnight(state.options.Date, QTime(0, 0), Qt::UTC);
    epochAtGreen_ = midnight.toMSecsSinceEpoch() + state.options.StartTimeOfDayMs;
    const size_t count = state.cars.size();
    lapEnds_.assign(count, {});
    sentPosition_.assign(count, 0);
    sentClassPosition_.assign(count, 0);
    loopTimes_.assign(count, std::vector<int64_t>(kTrackLineCount, -1));
    lapStart_.assign(count, 0);
    pitVisits_.assign(count, 0);
    WriteInfo(state);
    WriteTrack();
    WriteClasses(state);
    WriteEntries(state);
    WriteGrid(state);
    // A negative time leaves out currentFlagTime. It must not be -1, which WriteStatus reads as
    // the end of the race.
    WriteStatus(state, -kPreRace);
  }

  void FlagChanged(const RaceState& state, int64_t ms) override {
    JsonText flag;
    // The flag's key is a running number from 1, so a later flag never replaces an earlier one.
    flag.Open("flags").Open(QByteArray::number(++flagCount_));
    flag.Number("time", Stamp(ms)).Text("type", FlagType(state.phase)).Close().Close();
    Session(flag);
    WriteStatus(state, ms);
  }

  void LineCrossed(const RaceState& state, int32_t car, Line line, int64_t ms) override {
    // Times are cumulative, not per sector: with a lap started at 600,000 ms, T3 crossed at
    // 630,000 stores 30,000. T1 is left out because LapCompleted handles the end of the lap. Pit
    // lane lines are not stored either, so a loop the car did not cross stays at -1.
    const Car& crossing = state.cars[car];
    // Cumulative time from the start of the lap to each intermediate loop, for the loop sectors.
    if (line > T1 && line < kTrackLineCount && crossing.started) loopTimes_[car][line] = ms - lapStart_[car];
    // The provider counts every visit of the pit lane as a stop but the red flag's line-up: the field
    // sent in by the flag makes no stop.
    if (line == P7 && crossing.started && !crossing.safetyCar && state.phase != Phase::Red) ++pitVisits_[car];
  }

  // Records the crossing first, then writes the overall standings, the car's details and the class
  // standings into one message. The end of the lap must be stored and the classes renumbered
  // before any StandingEntry, because gaps, lap times and class places read them.
  void LapCompleted(const RaceState& state, int32_t index, int64_t lapMs, int64_t ms) override {
    const Car& car = state.cars[index];
    std::vector<int64_t>& ends = lapEnds_[index];
    // The index is the number of completed laps, so entry 0 is the crossing that begins lap 1.
    // Skipped entries become -1, which Gap takes as no time known.
    if (static_cast<int32_t>(ends.size()) <= car.laps) ends.resize(car.laps + 1, -1);
    ends[car.laps] = ms;
    // Copied before the reset, because the sectors of the finished lap are written further down
    // while loopTimes_ must already be clear for the new lap.
    std::vector<int64_t> lastLoops = loopTimes_[index];
    std::fill(loopTimes_[index].begin(), loopTimes_[index].end(), -1);
    lapStart_[index] = ms;
    RenumberClasses(state);

    JsonText standings;
    standings.Open("standings").Open("overall").Open("finishLine");
    // Stops one short of the end, as the other standings loops do, which relies on the safety car
    // being the last element. The crossing car is always written, even in the same place, since
    // its laps and gaps have changed. When a car goes from third to second, the car it passed is
    // written too, so both keys are renewed.
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(state.cars.size()); ++i)
      if (i == index || state.cars[i].position != sentPosition_[i]) {
        StandingEntry(standings, state, i, state.cars[i].position, Leader(state, -1), Ahead(state, i, false));
        sentPosition_[i] = state.cars[i].position;
      }
    standings.Close();
    standings.Open("participantDetails").Open(car.number);
    standings.Text("status", car.where == Where::Pit ? "BOX" : "TRACK")
        .Number("pitStops", pitVisits_[index])
        .Number("currentLap", car.laps + 1)
        .Number("currentLapStartTime", Stamp(ms))
        .Number("elapsedLaps", car.laps);
    // The crossing that begins lap 1 has no lap behind it, so no lastLap is written.
    if (car.laps > 0) {
      standings.Open("lastLap").Number("dayTime", Stamp(ms)).Number("time", lapMs).Open("loopsectors");
      int32_t number = 0;
      for (int32_t line = T2; line < kTrackLineCount; ++line) {
        // Counted before the skip, so a missing loop leaves a gap in the numbers and the later
        // sectors keep theirs: T2 is always 1 and T3 always 2.
        ++number;
        if (lastLoops[line] < 0) continue;
        standings.Open(QByteArray::number(number)).Number("number", number).Number("time", lastLoops[line]).Close();
      }
      // The last sector ends at the lap line, so its cumulative time is the lap time itself.
      standings.Open(QByteArray::number(kTrackLineCount))
          .Number("number", kTrackLineCount)
          .Number("time", lapMs)
          .Number("dayTime", Stamp(ms))
          .Close();
      standings.Close().Close();
    }
    if (car.bestMs != kNever)
      standings.Open("bestLap")
          .Number("time", car.bestMs)
          .Number("number", car.bestLap)
          .Number("driver", car.driver + 1)
          .Close();
    // Closes the car, participantDetails and overall; standings stays open for byClass.
    standings.Close().Close().Close();

    standings.Open("byClass").Open("finishLine");
    bool anyClass = false;
    for (int32_t klass = 1; klass <= state.options.Classes; ++klass) {
      bool open = false;
      for (int32_t i = 0; i + 1 < static_cast<int32_t>(state.cars.size()); ++i) {
        const Car& other = state.cars[i];
        if (other.classNr != klass || (i != index && classPosition_[i] == sentClassPosition_[i])) continue;
        // The class object is opened at its first changed car, so classes without a change do not
        // appear.
        if (!open) {
          standings.Open(state.ClassName(other)).Open("standings");
          open = anyClass = true;
        }
        StandingEntry(standings, state, i, classPosition_[i], Leader(state, klass), Ahead(state, i, true));
        sentClassPosition_[i] = classPosition_[i];
      }
      if (open) standings.Close().Close();
    }
    standings.Close().Close().Close();
    (void)anyClass;
    Session(standings);
  }

  // Sends only the number and the new driver, not the whole entry. Drivers are numbered from 1
  // here as in the entry list, hence the + 1.
  void StopEnded(const RaceState& state, int32_t index, bool driverChanged, int64_t) override {
    if (!driverChanged) return;
    const Car& car = state.cars[index];
    JsonText entry;
    entry.Open("entry").Open(car.number).Text("number", car.number).Number("currentDriver", car.driver + 1);
    entry.Close().Close();
    Session(entry);
  }

  // Written at once, without waiting for another lap-line crossing. sentPosition_ is left alone,
  // so a place that has changed since the last standings is still sent with the next ones.
  void Retired(const RaceState& state, int32_t index, int64_t) override {
    const Car& car = state.cars[index];
    JsonText standings;
    standings.Open("standings").Open("overall").Open("finishLine").Open(QByteArray::number(car.position));
    standings.Text("participant", car.number).Number("position", car.position).Text("status", "RETIRED");
    standings.Close().Close().Close().Close();
    Session(standings);
  }

  void Finish(const RaceState& state) override {
    // The value -1 marks the race as finished. Until then, even under the checkered flag, the
    // status says the session is running.
    WriteStatus(state, -1);
    sink_.Flush();
  }

 private:
  static constexpr int64_t kPreRace = 120000;

  // Session time counts from the green flag, so 0 is the green flag itself and earlier times are
  // negative.
  int64_t Stamp(int64_t ms) const { return epochAtGreen_ + ms; }

  // One "JSON" line of the session channel around the session's members.
  void Session(JsonText& members) {
    // Wraps the text in place, so a JsonText can be sent only once and all its objects must be
    // closed before. The three braces at the end match the three opened in the prefix.
    QByteArray& text = members.Bytes();
    text.prepend("JSON:0:timing.session:{\"timing\":{\"session\":{");
    text += "}}}";
    sink_.Line(text);
  }

  void WriteInfo(const RaceState& state) {
    JsonText info;
    info.Open("info")
        .Text("champName", "Teskaro Endurance Series")
        .Text("eventName", "Endurance Race")
        .Text("type", "RACE")
        .Number("utcOffset", 0)
        .Number("date", Stamp(0))
        .Close();
    (void)state;
    Session(info);
  }

  void WriteTrack() {
    JsonText track;
    track.Open("track").Open("info");
    track.Text("name", "Teskaro International Raceway").Text("shortName", "TIR");
    // Raw, because Number takes integers only: 3.7 miles become 5.954573.
    track.Raw("length", QByteArray::number(kLapMiles * kKilometresPerMile, 'f', 6));
    // The track's loops in lap order, then the pit lane's in the order a car meets them.
    track.Number("numberOfTimingLoops", kLineCount).Open("timingLoops");
    for (int32_t line = T1; line < kLineCount; ++line)
      track.Open(kLines[line].name).Text("name", kLines[line].name).Number("index", line).Close();
    track.Close().Close().Close();
    Session(track);
  }

  void WriteClasses(const RaceState& state) {
    static const char* const kColours[] = {"#1E90FF", "#FF4500", "#32CD32", "#FFD700", "#9370DB",
                                           "#20B2AA", "#FF69B4", "#A0522D", "#FFFFFF"};
    JsonText classes;
    classes.Open("classes");
    // One class more than the race has: the extra last one is the safety car's. With the maximum
    // of 8 classes that makes 9, just the number of colours.
    for (int32_t c = 1; c <= state.options.Classes + 1; ++c) {
      const QByteArray name = c <= state.options.Classes ? QByteArray(kClassTable[c - 1].name) : QByteArray("Safety");
      classes.Open(QByteArray::number(c)).Text("name", name).Text("background", kColours[(c - 1) % 9]);
      classes.Text("foreground", "#000000").Number("order", c).Close();
    }
    classes.Close();
    Session(classes);
  }

  void WriteEntries(const RaceState& state) {
    JsonText entries;
    entries.Open("entry");
    for (const Car& car : state.cars) {
      // The class is given by name, the same name that keys the byClass standings. The safety car
      // is listed here, though not on the grid.
      entries.Open(car.number).Text("number", car.number).Text("class", state.ClassName(car));
      entries.Text("team", car.make + " Racing").Text("vehicle", car.make).Text("manufacturer", car.make);
      entries.Number("transponderCode", car.transponder).Open("drivers");
      for (size_t d = 0; d < car.drivers.size(); ++d) {
        const Driver& driver = car.drivers[d];
        entries.Open(QByteArray::number(static_cast<qlonglong>(d + 1)))
            .Number("number", static_cast<int64_t>(d + 1))
            .Text("firstName", driver.first)
            .Text("lastName", driver.last)
            .Text("country", driver.country)
            .Close();
      }
      entries.Close().Number("currentDriver", car.driver + 1).Close();
    }
    entries.Close();
    Session(entries);
  }

  void WriteGrid(const RaceState& state) {
    JsonText grid;
    grid.Open("startingGrid").Open("positions");
    for (const Car& car : state.cars) {
      if (car.safetyCar) continue;
      grid.Open(QByteArray::number(car.grid)).Text("participant", car.number).Number("position", car.grid).Close();
    }
    grid.Close().Close();
    Session(grid);
  }

  // ms < 0 after the start: the race is over.
  void WriteStatus(const RaceState& state, int64_t ms) {
    int32_t leaderLap = 0;
    for (const Car& car : state.cars)
      if (!car.safetyCar) leaderLap = std::max(leaderLap, car.laps + (car.started ? 1 : 0));
    // The lap being driven, not the laps completed: a leader with 12 laps done is on lap 13.
    // finalTime is in whole seconds, unlike the millisecond time stamps.
    JsonText status;
    status.Open("status").Number("sessionStartTime", Stamp(0)).Number("finalTime", state.durationMs / 1000);
    status.Text("currentFlag", state.phase == Phase::PreRace ? "NONE" : FlagType(state.phase));
    if (ms >= 0) status.Number("currentFlagTime", Stamp(ms));
    status.Number("currentLap", leaderLap);
    // Only exactly -1 means over; the other negative value in use is the one from before the
    // start.
    const bool over = ms == -1;
    status.Boolean("isSessionRunning", !over && state.phase != Phase::PreRace).Boolean("isFinished", over);
    status.Close();
    Session(status);
  }

  // The car leading the field (klass -1) or the class.
  int32_t Leader(const RaceState& state, int32_t klass) const {
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(state.cars.size()); ++i) {
      if (klass < 0 ? state.cars[i].position == 1 : (state.cars[i].classNr == klass && classPosition_[i] == 1))
        return i;
    }
    return -1;
  }

  // The car one place ahead overall or in the class; -1 for the leader.
  int32_t Ahead(const RaceState& state, int32_t index, bool inClass) const {
    const Car& car = state.cars[index];
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(state.cars.size()); ++i) {
      const Car& other = state.cars[i];
      if (inClass ? (other.classNr == car.classNr && classPosition_[i] + 1 == classPosition_[index])
                  : other.position + 1 == car.position)
        return i;
    }
    return -1;
  }

  // Compares when both cars ended the same lap. If the other car ended lap 10 at 1,000,000 ms and
  // this one at 1,012,500, the gap is 12,500 ms and 0 laps. If the other already has 11 laps, the
  // time is null and the gap is 1 lap. Both are null for a car without anyone ahead or not yet
  // started.
  void Gap(JsonText& json, const RaceState& state, int32_t index, int32_t other, const char* timeKey,
           const char* lapsKey) const {
    const Car& car = state.cars[index];
    if (other < 0 || other == index || !car.started) {
      json.Null(timeKey).Null(lapsKey);
      return;
    }
    const int32_t laps = state.cars[other].laps - car.laps;
    const std::vector<int64_t>& ends = lapEnds_[other];
    if (laps <= 0 && car.laps < static_cast<int32_t>(ends.size()) && ends[car.laps] >= 0) {
      json.Number(timeKey, std::max<int64_t>(0, car.lastCrossMs - ends[car.laps])).Number(lapsKey, 0);
    } else {
      json.Null(timeKey).Number(lapsKey, std::max(laps, 0));
    }
  }

  void StandingEntry(JsonText& json, const RaceState& state, int32_t index, int32_t position, int32_t leader,
                     int32_t ahead) const {
    const Car& car = state.cars[index];
    json.Open(QByteArray::number(position)).Text("participant", car.number).Number("position", position);
    Gap(json, state, index, leader, "gapFirstTime", "gapFirstLaps");
    Gap(json, state, index, ahead, "gapPreviousTime", "gapPreviousLaps");
    json.Number("lapNumber", car.laps);
    // The end of this lap less the end of the one before; for lap 1 that is entry 0, the start
    // crossing.
    if (car.laps > 0) json.Number("lapTime", car.lastCrossMs - lapEnds_[index][std::max(car.laps - 1, 0)]);
    json.Number("elapsedTime", car.lastCrossMs);
    json.Text("status", car.where == Where::Retired ? "RETIRED" : "CLASSIFIED").Close();
  }

  // Class positions in the overall order.
  void RenumberClasses(const RaceState& state) {
    const int32_t count = static_cast<int32_t>(state.cars.size());
    classPosition_.assign(count, 0);
    std::vector<int32_t> byPosition;
    for (int32_t i = 0; i + 1 < count; ++i) byPosition.push_back(i);
    std::sort(byPosition.begin(), byPosition.end(),
              [&](int32_t a, int32_t b) { return state.cars[a].position < state.cars[b].position; });
    // Counters indexed directly by class number, which starts at 1; the spare slots cover index 0
    // and the safety class. Cars of classes 1, 2, 1 in overall order get class places 1, 1, 2.
    std::vector<int32_t> next(state.options.Classes + 2, 0);
    for (int32_t i : byPosition) classPosition_[i] = ++next[state.cars[i].classNr];
  }

  LineSink& sink_;
  int64_t epochAtGreen_ = 0;
  int32_t flagCount_ = 0;
  std::vector<std::vector<int64_t>> lapEnds_;  // per car, session time at the end of each lap
  // Per car and track line, the time since the lap began, or -1 if not crossed in this lap.
  std::vector<std::vector<int64_t>> loopTimes_;
  std::vector<int64_t> lapStart_;
  // Counted at pit entry, so the in-lap, which ends before the boxes, already includes the visit.
  std::vector<int32_t> pitVisits_;
  // The overall place last written for each car, compared to find the changes; 0 before the first.
  std::vector<int32_t> sentPosition_;
  std::vector<int32_t> classPosition_;
  std::vector<int32_t> sentClassPosition_;
};

}  // namespace

// The only way to create the writer, whose class is local to this source. The caller owns the
// result and must keep the sink alive as long.
std::unique_ptr<racegen::RaceEventSink> NewZidRaceWriter(racegen::LineSink& sink) {
  return std::make_unique<ZidRaceWriter>(sink);
}
