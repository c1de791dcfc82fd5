#pragma once

// The order of the field at the end of every lap (LapPositionLists, indexed by lap and position,
// entry 0 holding no car), for the lap chart, the graphs and the spreadsheet export.

#include <cstdint>
#include <vector>

#include <QString>
#include "model/Session.h"

// Builds the list of one lap from the cars' session times at the end of that lap and writes each
// car's position into that lap record's Rank. A negative Lap rebuilds every lap from 1.
void BuildLapPositionList(Session& session, int32_t Lap);

// Races only: sizes the lists to the race's laps and fills them, by session time (ByElapsedTime) or
// from the positions stored in the lap records (then with class positions and the leader's laps).
void RebuildLapPositionLists(Session& session, bool ByElapsedTime);

// Class positions of every car at the end of lap Lap (the lap records' ClassRank), counted along
// the lap's list.
void UpdateLapClassPositions(Session& session, int32_t Lap);

// Keeps the lists as RebuildLapPositionLists(false) would leave them after each drain, redoing
// only the laps whose lists or car records were written since its last call (SparseArray::
// TakeWritten) and the laps the race added; it rebuilds them whole when the field, its numbers or
// classes, the lists themselves or the session changed. One per session, called instead of the
// whole rebuild after every drain.
class LapListsFollower {
 public:
  void Extend(Session& session);
  // How many laps the last call placed afresh (the benchmarks and tests read it).
  int32_t LapsPlaced() const { return lapsPlaced_; }

 private:
  struct CarSeen {
    const void* laps = nullptr;
    int32_t length = 0;
    QString number;
    int32_t classNr = -1;
    bool gta = false;
  };
  struct LapSeen {
    const void* list = nullptr;
    int32_t length = 0;
    bool clean = false;         // emptying its numbers and placing it again changes nothing
    int32_t leaderSource = -1;  // the car whose record the leader's lap takes when it has no time
  };
  void ExtendOrRebuild(Session& session);
  bool SameField(Session& session) const;
  void Rebuild(Session& session);
  void Note(Session& session);

  const void* session_ = nullptr;
  const void* lists_ = nullptr;
  int32_t listCount_ = -1;
  int32_t classCount_ = 0;
  int32_t gtClass_ = -1;
  std::vector<CarSeen> cars_;
  std::vector<LapSeen> laps_;
  int32_t lapsPlaced_ = 0;
};
