#pragma once

// A car's laps summed up lap by lap, so that a look back to a session time finds what the car had
// done by then with a binary search instead of a walk over all its laps (the replay remote rebuilds
// the whole field at every step, and a day's race has some 700 laps a car). A summary follows its
// car's lap list: the laps written since its last look (SparseArray::TakeWritten) are summed up
// again from the first of them; a new list, or new rules for the best sections, from the start.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/CompetitorRecords.h"
#include "model/SectionTimes.h"
#include "model/Session.h"

// What a walk over laps 1, 2, ... finds, stopping at the first lap of 1 .. limit finished at or
// after the target (or after the limit).
struct LapWalk {
  int32_t NextLap = 1;  // the lap the walk stopped at
  int64_t LapsLed = 0;  // laps of those before it ranked first
  int64_t LastPitLap = 0;
  int32_t FastLap = 0;  // the first lap of the fastest timed lap time, 0 for none
  int64_t FastTime = 2147483647;
};

class LapSummary {
 public:
  // Brings the summary up to date with `laps` (it takes their written laps for itself).
  void Follow(Session& session, TLapTimesArray& laps);
  // The walk over laps 1 .. limit while each was finished before `target`.
  LapWalk WalkUntil(int64_t target, int32_t limit) const;
  // Section i's best over laps 1 .. last as UpdateLapSectionTimes finds it.
  BestSectionScan BestSectionUpTo(int32_t i, int32_t last) const;

 private:
  struct Lap {
    int64_t finishedBy = 0;  // the latest ElapsedTime of laps 1 .. this one
    int64_t lapsLed = 0;
    int64_t lastPitLap = 0;
    int64_t fastTime = 2147483647;
    int32_t fastLap = 0;
  };
  struct Record {
    int32_t lap;
    int32_t time;
  };
  // Sums up laps from..Length()-1 again.
  void SumFrom(const TLapTimesArray& laps, int32_t from);
  void RecordSectionsFrom(const TLapTimesArray& laps, int32_t from);

  std::vector<Lap> laps_;  // by lap number: the walk over laps 1 .. that one
  // By section: the laps that lowered the car's best, in lap order.
  std::vector<std::vector<Record>> records_;
  // The rules the records were made by.
  struct Rules {
    int32_t sections = -1, noTime = 0, towThreshold = 0;
    bool towFilter = false, ignoreInLap = false;
    bool operator==(const Rules&) const = default;
  } rules_;
};

// The summaries of a field's lap lists, by list: one per list, whichever car holds it.
class LapSummaries {
 public:
  // The summary of `laps`, brought up to date.
  const LapSummary& Of(Session& session, TLapTimesArray& laps);
  // Forgets the lists not asked for since the last call.
  void ForgetUnused();

 private:
  struct Kept {
    LapSummary summary;
    bool used = false;
  };
  std::unordered_map<const void*, Kept> kept_;
};
