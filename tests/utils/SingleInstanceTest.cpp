#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <vector>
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

namespace {

// A later copy's side of the channel runs on a thread of its own (it waits for the answer) while
// the running copy's side turns its event loop here.
bool HandOver(const QStringList& arguments) {
  std::atomic<int> result{-1};
  std::thread later([&] { result = HandToRunningCopy(arguments, 5000) ? 1 : 0; });
  QElapsedTimer timer;
  timer.start();
  while (result < 0 && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  later.join();
  return result == 1;
}

class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSingleInstanceLockPath(dir.filePath("t.lock")); }
  void TearDown() override { SetSingleInstanceLockPath({}); }
  QTemporaryDir dir;
};

// The running copy hears a later copy's arguments as they were typed, blanks, line breaks and
// non-Latin letters included, and confirms them.
TEST_F(InstanceChannelTest, ALaterCopyHandsItsArgumentsToTheRunningOne) {
  EXPECT_FALSE(HandToRunningCopy({"x"}, 200)) << "nobody listens yet";
  QList<QStringList> heard;
  InstanceListener running([&heard](const QStringList& arguments) { heard << arguments; });
  ASSERT_TRUE(running.Listening());
  const QStringList arguments{"-UPDATING", "a b\nEND", "Zürich 100%", ""};
  EXPECT_TRUE(HandOver(arguments));
  ASSERT_EQ(heard.size(), 1);
  EXPECT_EQ(heard[0], arguments);
  EXPECT_TRUE(HandOver({}));
  ASSERT_EQ(heard.size(), 2);
  EXPECT_TRUE(heard[1].isEmpty());
}

// A name left behind by a copy that crashed is taken over; one a live copy holds stays with it.
TEST_F(InstanceChannelTest, AStaleNameIsTakenOverALiveOneIsLeftAlone) {
  {
    QFile leftover(SingleInstanceChannelName());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  }
  int first = 0, second = 0;
  InstanceListener running([&first](const QStringList&) { ++first; });
  EXPECT_TRUE(running.Listening());
  InstanceListener another([&second](const QStringList&) { ++second; });
  EXPECT_FALSE(another.Listening());
  EXPECT_TRUE(HandOver({"y"}));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

// Bytes past the bound are refused without a call; the channel then still serves the next copy.
TEST_F(InstanceChannelTest, AnOversizedHandOverIsRefused) {
  int calls = 0;
  InstanceListener running([&calls](const QStringList&) { ++calls; });
  std::atomic<bool> done{false};
  std::thread flood([&] {
    QLocalSocket socket;
    socket.connectToServer(SingleInstanceChannelName());
    if (socket.waitForConnected(2000)) {
      socket.write(QByteArray(200 * 1024, 'A'));
      socket.waitForBytesWritten(2000);
      socket.waitForDisconnected(5000);
    }
    done = true;
  });
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  flood.join();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(HandOver({"z"}));
  EXPECT_EQ(calls, 1);
}

// Connections that send a few bytes and hold on (3,000 of them once kept 280 MB and 3,000 file
// descriptors in the running copy): no more than a few are kept at once, each only for a while,
// and a later start is still heard.
TEST_F(InstanceChannelTest, HeldConnectionsAreCappedAndLetGo) {
  int calls = 0;
  InstanceListener running([&calls](const QStringList&) { ++calls; });
  running.SetIdleTimeout(300);
  std::vector<std::unique_ptr<QLocalSocket>> holders;
  for (int i = 0; i < 3 * kMostInstanceConnections; ++i) {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(SingleInstanceChannelName());
    ASSERT_TRUE(socket->waitForConnected(2000));
    socket->write("A held\n");
    socket->flush();
    holders.push_back(std::move(socket));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_LE(running.OpenHandOvers(), kMostInstanceConnections);
  EXPECT_GT(running.OpenHandOvers(), 0);
  int dropped = 0;
  for (auto& socket : holders) {
    socket->waitForReadyRead(0);
    if (socket->state() != QLocalSocket::ConnectedState) ++dropped;
  }
  EXPECT_GE(dropped, 2 * kMostInstanceConnections - 1) << "the oldest are let go";
  EXPECT_TRUE(HandOver({"z"}));
  EXPECT_EQ(calls, 1);

  // The rest are let go once they have held on past the idle time.
  timer.restart();
  while (running.OpenHandOvers() > 0 && timer.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(running.OpenHandOvers(), 0);
  EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

// Every start marks itself running; the child's exit code says so: 3 when the lock is held.
int EveryStartTakesTheLock() {
  QTemporaryDir dir;
  SetSingleInstanceLockPath(dir.filePath("every.lock"));
  if (!TakeSingleInstanceLock()) return 1;
  QLockFile later(dir.filePath("every.lock"));
  return later.tryLock(0) ? 2 : 3;
}

}  // namespace

TEST(SingleInstanceDeathTest, EveryStartMarksItselfRunning) {
  EXPECT_EXIT(std::_Exit(EveryStartTakesTheLock()), ::testing::ExitedWithCode(3), "");
}

// A data folder's lock is held, held by another copy (named), or not to be had: a lock file that
// cannot be made is never handed out as a held lock.
TEST(DataFolderLock, IsHeldRefusedWithItsHolderOrRefusedWithTheReason) {
  QTemporaryDir dir;
  const QString folder = dir.path() + u'/';
  EXPECT_EQ(DataFolderLockFile(folder), folder + QStringLiteral("teskaro.lock"));
  DataFolderLockRefusal refusal;
  const std::shared_ptr<QLockFile> first = TakeDataFolderLock(DataFolderLockFile(folder), refusal);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isLocked());

  EXPECT_FALSE(TakeDataFolderLock(DataFolderLockFile(folder), refusal));
  EXPECT_EQ(refusal.holder, QCoreApplication::applicationPid());
  const QString held = DataFolderRefusalText(folder, refusal);
  EXPECT_TRUE(held.startsWith(
      QStringLiteral("The data folder ") + folder + QStringLiteral(" is in use by another copy of Teskaro (") +
      refusal.application + QStringLiteral(", process ") + QString::number(QCoreApplication::applicationPid()) + u')'))
      << held.toStdString();

  const QString gone = folder + QStringLiteral("not-there/");
  EXPECT_FALSE(TakeDataFolderLock(DataFolderLockFile(gone), refusal));
  EXPECT_EQ(refusal.holder, 0);
  const QString unmade = DataFolderRefusalText(gone, refusal);
  EXPECT_TRUE(unmade.startsWith(QStringLiteral("The data folder ") + gone + QStringLiteral(" is not locked")))
      << unmade.toStdString();
  EXPECT_TRUE(unmade.contains(QStringLiteral("teskaro.lock"))) << unmade.toStdString();
}

// A lock file that names no holder (empty, as a power cut leaves it, or not a lock's text) is stale:
// the next copy takes it over and a later one is refused, naming that copy.
TEST(DataFolderLock, AnUnreadableLockFileIsTakenOverAndThenHolds) {
  for (const QByteArray& left : {QByteArray(), QByteArray("\n\n"), QByteArray("not a lock\x01\xff")}) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    {
      QFile file(DataFolderLockFile(folder));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(left);
    }
    DataFolderLockRefusal refusal;
    const std::shared_ptr<QLockFile> taken = TakeDataFolderLock(DataFolderLockFile(folder), refusal);
    ASSERT_TRUE(taken) << left.toHex().toStdString() << " " << refusal.problem.toStdString();
    EXPECT_FALSE(TakeDataFolderLock(DataFolderLockFile(folder), refusal));
    EXPECT_EQ(refusal.holder, QCoreApplication::applicationPid()) << left.toHex().toStdString();
  }
}
