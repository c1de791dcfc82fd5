#include <gtest/gtest.h>

#include <QLockFile>
#include <QTemporaryDir>
#include <thread>

#include "utils/CommandLine.h"
#include "utils/SingleInstance.h"

// A copy that gets the lock keeps it for the life of the test program; GoogleTest runs the death
// test (which must not find it held) before the others.
TEST(SingleInstance, UpdatingCopyWaitsForTheOldOneToEnd) {
  QTemporaryDir dir;
  SetSingleInstanceLockPath(dir.filePath("other.lock"));
  QLockFile other(dir.filePath("other.lock"));
  ASSERT_TRUE(other.tryLock(0));  // "the old copy"
  SetCommandLineArguments({"teskaro", "-UPDATING"});
  std::thread oldCopyEnds([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    other.unlock();
  });
  EXPECT_TRUE(CheckSingleInstance("TfrmMain"));
  oldCopyEnds.join();
  ResetCommandLineArguments();
}

TEST(SingleInstanceDeathTest, SecondCopyEndsAtOnce) {
  QTemporaryDir dir;
  SetSingleInstanceLockPath(dir.filePath("teskaro.lock"));
  QLockFile first(dir.filePath("teskaro.lock"));
  ASSERT_TRUE(first.tryLock(0));
  EXPECT_EXIT(CheckSingleInstance("TfrmMain"), ::testing::ExitedWithCode(0), "");
}
