#include <benchmark/benchmark.h>

#include "platform/HeapTuning.h"

// The allocator is set up as the program sets it up.
int main(int argc, char** argv) {
  TuneHeapForLongRuns();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
