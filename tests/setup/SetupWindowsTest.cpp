#include <gtest/gtest.h>

#include "setup/SetupWindows.h"
#include "widgets/WindowRegistry.h"

// The setup library registers its own windows: the settings dialog, the ZID client and the updater
// (the shell registers none).
TEST(SetupWindows, RegistersTheDialogTheZidClientAndTheUpdater) {
  WindowFactories().clear();
  RegisterSetupWindows();
  for (const char* name : {"TfrmSetup", "TfrmZID", "TPranelUpdater"})
    EXPECT_TRUE(WindowFactories().count(QString::fromLatin1(name)) && WindowFactories().at(QString::fromLatin1(name)))
        << name;
  WindowFactories().clear();
}
