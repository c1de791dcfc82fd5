#pragma once

// The model's switches and counters: the switches choose between a calculation kept from record to
// record and the whole-field walk it replaces (comparisons, benchmarks), or make a kept one check
// itself; the counters tell tests and benchmarks which road a calculation took. One object,
// reached through Tuning(), so that nothing else of the model is a global one can write.

#include <QString>
#include <cstdint>
#include <functional>

struct ModelTuning {
  // Class ranks (model/ClassRanks.h): false walks the whole field every time.
  bool IncrementalClassRanks = true;
  // The rankings that carried on from the named cars.
  int64_t ClassRankingsOfNamedCars = 0;
  // The rankings that took the places written since from the named cars; when VerifyClassRankSpans
  // is set, each compares the whole order too and counts in ClassRankSpanMisses the changed places the
  // named cars missed.
  int64_t ClassRankSpansFromNamedCars = 0;
  bool VerifyClassRankSpans = false;
  int64_t ClassRankSpanMisses = 0;
  // False makes the class ranking make every gap text again (model/GapText.h).
  bool ClassGapTextMemos = true;

  // Section ranks (model/SectionTimes.h): false ranks and compares the whole field every time.
  bool IncrementalSectionRanks = true;
  // The rankings that moved only the named cars.
  int64_t SectionRankingsOfNamedCars = 0;
  // When set, every partial preparation checks the whole field afterwards and counts the records it
  // finds unprepared in PreparedFieldMisses (model/DerivedOrders.h).
  bool VerifyPreparedField = false;
  int64_t PreparedFieldMisses = 0;

  // Fuel windows (model/FuelWindows.h): false takes the whole field every time.
  bool IncrementalFuelWindows = true;
  // False: a car's average and its best-lap list are made from every lap at every record
  // (model/LapDetails.h).
  bool KeptLapFigures = true;
  // False: a car's section averages walk every lap back to the laps they take (model/AverageLaps.h).
  // VerifyAverageLaps makes each kept step walk too and counts in AverageLapMisses the laps it
  // found otherwise.
  bool KeptAverageLaps = true;
  bool VerifyAverageLaps = false;
  int64_t AverageLapMisses = 0;
  // Laps whose kinds were counted again, one per lap and section.
  int64_t AverageLapRecounts = 0;

  // Track orders (model/SortedOrders.h): false always walks the whole field.
  bool TrackOrdersFromLastOrder = true;
  // Builds that moved the kept orders on from the cars whose copy changed, and builds over the
  // whole field.
  int64_t KeptTrackOrderBuilds = 0;
  int64_t WholeTrackOrderBuilds = 0;
  // False always reads every car; VerifyTrackOrderCars counts in TrackOrderCarMisses each car whose
  // copy differs from its record at a build that trusted it.
  bool FollowTrackOrderCars = true;
  bool VerifyTrackOrderCars = false;
  int64_t TrackOrderCarMisses = 0;

  // Messages the model shows to the user (model/MessageHook.h); the shell sets it to its message
  // box. Unset, the message goes to the log.
  std::function<void(const QString& text)> ShowMessageHook;
};

// The model's one set of switches and counters.
ModelTuning& Tuning();
