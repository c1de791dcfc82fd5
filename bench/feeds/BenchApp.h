#pragma once

// The application object the ZID client's timers and sockets need, made once for the whole run.

#include <QCoreApplication>

inline void EnsureBenchApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "bench_feeds";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}
