#include <gtest/gtest.h>

#include <QLockFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "utils/CommandLine.h"
#include "utils/SingleInstance.h"

namespace {

// The wait runs in a child process: a copy that gives up ends the process with code 0, which must
// never pass for a copy that waited. The child's own exit code says what happened: 3 when
// CheckSingleInstance returned true only after the old copy let go of the lock.
int UpdatingCopyWaits() {
  int code = 1;
  {
    QTemporaryDir dir;
    SetSingleInstanceLockPath(dir.filePath("other.lock"));
    QLockFile other(dir.filePath("other.lock"));
    if (!other.tryLock(0)) return 2;  // "the old copy"
    SetCommandLineArguments({"teskaro", "-UPDATING"});
    std::atomic<bool> released{false};
    std::thread oldCopyEnds([&other, &released] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      released = true;
      other.unlock();
    });
    const bool mayRun = CheckSingleInstance("TfrmMain");
    const bool waited = released;
    oldCopyEnds.join();
    if (mayRun && waited) code = 3;
  }
  return code;
}

}  // namespace

TEST(SingleInstanceDeathTest, UpdatingCopyWaitsForTheOldOneToEnd) {
  EXPECT_EXIT(std::_Exit(UpdatingCopyWaits()), ::testing::ExitedWithCode(3), "");
}

TEST(SingleInstanceDeathTest, SecondCopyEndsAtOnce) {
  QTemporaryDir dir;
  SetSingleInstanceLockPath(dir.filePath("teskaro.lock"));
  QLockFile first(dir.filePath("teskaro.lock"));
  ASSERT_TRUE(first.tryLock(0));
  EXPECT_EXIT(CheckSingleInstance("TfrmMain"), ::testing::ExitedWithCode(0), "");
}
