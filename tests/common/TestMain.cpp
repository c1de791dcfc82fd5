#include <QCoreApplication>
#include <gtest/gtest.h>

#include "common/TestSupport.h"

// One Qt application object for every test program: sockets, timers and event loops need it.
int main(int argc, char** argv) {
  testsupport::IsolateUserFolders();
  QCoreApplication app(argc, argv);
  // A child copy started by a test runs its routine and nothing else.
  if (const auto code = testsupport::RunChildRoutine()) return *code;
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::InstallSessionPerSuite();
  return RUN_ALL_TESTS();
}
