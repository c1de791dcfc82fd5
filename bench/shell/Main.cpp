/*
 * Runs the registered benchmarks under one QApplication and frees the windows they share before it
 * goes.
 */
#include <QApplication>
#include <benchmark/benchmark.h>

#include "platform/HeapTuning.h"

void ReleaseBenchWindows();

// The windows need an application object; no display is needed.
int main(int argc, char** argv) {
  TuneHeapForLongRuns();
  // QApplication reads this when constructed; a value already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  ReleaseBenchWindows();
  benchmark::Shutdown();
  return 0;
}
