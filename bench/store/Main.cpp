#include <QCoreApplication>
#include <benchmark/benchmark.h>

// The store's routines ask the application for its file path and folders: they need the application
// object, as the program and the tests have it.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
