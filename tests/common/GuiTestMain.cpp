#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/TestSupport.h"

// Window tests need a QApplication; ctest sets QT_QPA_PLATFORM=offscreen, and a test program run by
// hand falls back to it too so it never needs a display.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Without a runtime folder Qt makes "runtime-<user>" in the temporary folder and leaves it there.
  const QTemporaryDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  testsupport::IsolateUserFolders();
  QApplication app(argc, argv);
  // A child copy started by a test runs its routine and nothing else.
  if (const auto code = testsupport::RunChildRoutine()) return *code;
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::InstallSessionPerSuite();
  return RUN_ALL_TESTS();
}
