#include "FeedTestSupport.h"

#include "feeds/InputThread.h"
#include "feeds/RawFeedBuffer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using feedtest::LoopbackServer;
using feedtest::WaitUntil;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QByteArray> Lines(const QByteArray& bytes) {
  QList<QByteArray> lines = bytes.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The log less the program's own marker lines: what the feed sent.
QByteArray FeedPartOf(const QByteArray& log) {
  QByteArray feed;
  for (const QByteArray& line : Lines(log))
    if (!line.startsWith("***") && !line.startsWith("$V\xA6")) feed += line + '\n';
  return feed;
}

LogSessionFields Session(const QString& event, const QString& run) {
  LogSessionFields s;
  s.EventName = event;
  s.SessionCode = QStringLiteral("RMON");
  s.RunName = run;
  s.TrackName = QStringLiteral("Sebring");
  s.FlagStatus = QStringLiteral("G");
  return s;
}

class InputThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearRawFeed();
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(server_.Listen());
    settings_.PrimaryAddr = QStringLiteral("127.0.0.1");
    settings_.PrimaryPort = QString::number(server_.Port());
    settings_.IdleTimeout = 1000;  // tests that want the idle close set their own
    options_.LogPath = dir_.filePath(QStringLiteral("logs"));
    options_.FallbackLogPath = dir_.filePath(QStringLiteral("logfiles"));
    options_.Title = QStringLiteral("Teskaro");
    options_.VersionText = QStringLiteral("1.2.3.4");
    options_.RoundMs = 20;
    QDir().mkpath(options_.LogPath);
  }
  void TearDown() override { ClearRawFeed(); }

  std::unique_ptr<TInputThread> StartThread(const LogSessionFields& session) {
    auto thread = std::make_unique<TInputThread>(settings_, options_);
    thread->SetSessionFields(session);
    thread->Start();
    return thread;
  }

  // Sends bytes from the server side and waits until the buffer holds all of them.
  void SendAndWait(const QByteArray& bytes, QByteArray* received) {
    server_.Socket()->write(bytes);
    const qsizetype want = received->size() + bytes.size();
    ASSERT_TRUE(WaitUntil([&] {
      *received += TakeRawFeed();
      return received->size() >= want;
    }));
  }

  QTemporaryDir dir_;
  LoopbackServer server_;
  InputSettings settings_;
  InputThreadOptions options_;
};

// Without a relay to hand them to, the lines still reach the buffer but wake no other thread.
TEST_F(InputThreadTest, LinesNobodyWantsAreBufferedWithoutASignal) {
  auto thread = StartThread(Session(QStringLiteral("Twelve Hours"), QStringLiteral("Race")));
  feedtest::Recorder<const QByteArray&> relayed(thread.get(), &TInputThread::LinesReceived);
  ASSERT_NE(server_.Accept(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return thread->Online(); }));
  QByteArray buffered;
  SendAndWait("$G,3,\"7\",12,\"00:01:23.456\"\r\n", &buffered);
  EXPECT_TRUE(relayed.calls.empty());
  thread->SetLinesWanted(true);
  SendAndWait("$G,4,\"8\",12,\"00:01:24.456\"\r\n", &buffered);
  ASSERT_TRUE(WaitUntil([&] { return !relayed.calls.empty(); }));
  EXPECT_EQ(std::get<0>(relayed.calls.front()), QByteArray("$G,4,\"8\",12,\"00:01:24.456\"\r\n"));
  thread->Stop();
}

// Small packets wait in the kernel during a gathering pause; a stop in the middle of one still
// reads them into the buffer and the log, in order.
TEST_F(InputThreadTest, StopInAGatheringPauseKeepsEveryByteInOrder) {
  options_.GatherMs = 60000;  // outlasts the test: only the stop ends the pause
  auto thread = StartThread(Session(QStringLiteral("Twelve Hours"), QStringLiteral("Race")));
  ASSERT_NE(server_.Accept(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return thread->Online(); }));
  const QByteArray first = "$G,3,\"7\",12,\"00:01:23.456\"\r\n";
  const QByteArray second = "$G,4,\"8\",12,\"00:01:24.456\"\r\n";
  server_.Socket()->write(first);
  ASSERT_TRUE(server_.Socket()->waitForBytesWritten(5000));
  QThread::msleep(100);  // the first packet starts the pause
  server_.Socket()->write(second);
  ASSERT_TRUE(server_.Socket()->waitForBytesWritten(5000));
  QThread::msleep(50);
  EXPECT_EQ(RawFeedSize(), 0);
  const QString logName = thread->CurrentLogName();
  thread->Stop();
  EXPECT_EQ(TakeRawFeed(), first + second);
  EXPECT_EQ(FeedPartOf(ReadAll(logName)), first + second);
}

TEST_F(InputThreadTest, LogHoldsTheFeedByteForByteAndTheBufferEveryLineInOrder) {
  auto thread = StartThread(Session(QStringLiteral("Twelve Hours"), QStringLiteral("Race")));
  thread->SetLinesWanted(true);
  feedtest::Recorder<const QByteArray&> relayed(thread.get(), &TInputThread::LinesReceived);
  ASSERT_NE(server_.Accept(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return thread->Online(); }));

  QByteArray sent;
  for (int i = 0; i < 2000; ++i)
    sent += "$G," + QByteArray::number(i % 40 + 1) + ",\"" + QByteArray::number(i) + "\",12,\"00:01:2" +
            QByteArray::number(i % 10) + ".123\"\r\n";
  sent += "$F,9999,\"00:00:00\",\"12:00:00\",\"00:00:00\",\"Green \"\xA6\xE9\r\n";  // bytes above 127 stay as sent
  QByteArray buffered;
  SendAndWait(sent, &buffered);
  EXPECT_EQ(buffered, sent);

  ASSERT_TRUE(WaitUntil([&] {
    QByteArray all;
    for (const auto& args : relayed.calls) all += std::get<0>(args);
    return all == sent;
  }));

  thread->Stop();
  const QByteArray log = ReadAll(thread->CurrentLogName());
  EXPECT_EQ(FeedPartOf(log), sent);
  EXPECT_TRUE(log.startsWith("*** New Session - Twelve Hours (RMON) (127.0.0.1:"));
  EXPECT_TRUE(
      log.contains("$V\xA6N\xA6"
                   "1\xA6RMON\xA6"
                   "0\xA6"
                   "0\xA6Start Log (127.0.0.1:"));
  EXPECT_TRUE(
      log.contains("$V\xA6N\xA6"
                   "1\xA6RMON\xA6"
                   "0\xA6"
                   "0\xA6"
                   "Connected (127.0.0.1:"));
  EXPECT_EQ(QFileInfo(thread->CurrentLogName()).fileName(),
            QStringLiteral("Twelve Hours(Sebring)-Race_(RMON)_") +
                QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
}

TEST_F(InputThreadTest, NewRunNumberClosesTheOldLogAndWaitsForTheModelBeforeTheNewOne) {
  auto thread = StartThread(Session(QStringLiteral("Sprint"), QStringLiteral("Practice")));
  feedtest::Recorder<const QString&, const QString&, const QByteArray&> detected(thread.get(),
                                                                                 &TInputThread::NewRunDetected);
  feedtest::Recorder<const QString&> started(thread.get(), &TInputThread::NewRunStarted);
  ASSERT_NE(server_.Accept(), nullptr);
  const QString oldLog = [&] {
    WaitUntil([&] { return !thread->CurrentLogName().isEmpty(); });
    return thread->CurrentLogName();
  }();

  QByteArray buffered;
  // The first run line only records the run; "95" and an unchanged run start nothing, but "95"
  // still becomes the last run seen. Quoted and TAB-separated records count like plain ones.
  SendAndWait("$B,\"12\",\"Practice 1\"\r\n$A,\"7\",\"7\",1\r\n$B,12,\"Practice 1\"\r\n$B\t95\tWarmup\r\n", &buffered);
  EXPECT_EQ(detected.count(), 0);
  server_.Socket()->write("$G,1,\"7\",3\r\n$B\t13\t\"Race\"\r\n$A,\"8\",\"8\",1\r\n");
  ASSERT_TRUE(WaitUntil([&] { return detected.count() == 1; }));
  EXPECT_EQ(std::get<0>(detected.calls.at(0)), QStringLiteral("95"));
  EXPECT_EQ(std::get<1>(detected.calls.at(0)), QStringLiteral("13"));
  EXPECT_EQ(std::get<2>(detected.calls.at(0)), QByteArray("$B\t13\t\"Race\""));
  // The model has not been reset yet: the new run's lines must not reach the decoder.
  feedtest::RunEventsFor(50);
  buffered += TakeRawFeed();
  EXPECT_TRUE(buffered.endsWith("$G,1,\"7\",3\r\n"));
  EXPECT_FALSE(thread->NewRunPending());

  const QList<QByteArray> oldLines = Lines(ReadAll(oldLog));
  ASSERT_FALSE(oldLines.isEmpty());
  EXPECT_TRUE(oldLines.last().startsWith("*** New RunNr: 95->13, CloseSession @ "));
  EXPECT_TRUE(oldLines.last().contains(" - Session Finished - Sprint - Practice (RMON) @"));
  EXPECT_TRUE(oldLines.last().endsWith(" ***\r"));
  EXPECT_EQ(oldLines.at(oldLines.size() - 2), QByteArray("$G,1,\"7\",3\r"));

  thread->NewSession(Session(QStringLiteral("Race"), QStringLiteral("Race")));
  ASSERT_TRUE(WaitUntil([&] { return started.count() == 1; }));
  EXPECT_EQ(std::get<0>(started.calls.at(0)), QStringLiteral("13"));
  EXPECT_TRUE(thread->TakeNewRunPending());
  EXPECT_FALSE(thread->NewRunPending());
  buffered += TakeRawFeed();
  EXPECT_TRUE(buffered.endsWith("$G,1,\"7\",3\r\n$B\t13\t\"Race\"\r\n$A,\"8\",\"8\",1\r\n"));

  EXPECT_NE(thread->CurrentLogName(), oldLog);
  const QList<QByteArray> newLines = Lines(ReadAll(thread->CurrentLogName()));
  ASSERT_GE(newLines.size(), 3);
  EXPECT_TRUE(newLines.at(0).startsWith("*** New Session - Race (RMON) (127.0.0.1:"));
  EXPECT_EQ(newLines.at(1), QByteArray("$B\t13\t\"Race\"\r"));
  EXPECT_EQ(newLines.at(2), QByteArray("$A,\"8\",\"8\",1\r"));
}

TEST_F(InputThreadTest, NewRunGoesOnWithoutTheModelAfterTheWait) {
  options_.NewRunWaitMs = 50;
  auto thread = StartThread(Session(QStringLiteral("Sprint"), QStringLiteral("Practice")));
  feedtest::Recorder<const QString&, const QString&, const QByteArray&> detected(thread.get(),
                                                                                 &TInputThread::NewRunDetected);
  feedtest::Recorder<const QString&> started(thread.get(), &TInputThread::NewRunStarted);
  ASSERT_NE(server_.Accept(), nullptr);
  server_.Socket()->write("$B,1,\"Practice 1\"\r\n$B,2,\"Practice 2\"\r\n$G,1,\"7\",3\r\n");
  ASSERT_TRUE(WaitUntil([&] { return started.count() == 1; }));
  QByteArray buffered;
  ASSERT_TRUE(WaitUntil([&] {
    buffered += TakeRawFeed();
    return buffered.endsWith("$G,1,\"7\",3\r\n");
  }));
  EXPECT_EQ(buffered, QByteArray("$B,1,\"Practice 1\"\r\n$B,2,\"Practice 2\"\r\n$G,1,\"7\",3\r\n"));
  EXPECT_TRUE(thread->NewRunPending());
}

// The rounds are counted here, not timed: the test runs each one (RunRound), so a slow machine
// cannot make a feed look quiet.
TEST_F(InputThreadTest, QuietFeedIsClosedAfterTheIdleTimeoutAndReconnected) {
  settings_.IdleTimeout = 3;
  options_.RoundMs = 0;
  auto thread = StartThread(Session(QStringLiteral("Sprint"), QStringLiteral("Race")));
  feedtest::Recorder<bool> idle(thread.get(), &TInputThread::IdleClosed);
  ASSERT_NE(server_.Accept(), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return thread->Online(); }));
  // A line within every IdleTimeout rounds keeps the connection open.
  QByteArray buffered;
  for (int i = 0; i < 3; ++i) {
    SendAndWait("$F,9999,\"00:00:00\",\"12:00:00\",\"00:00:00\",\"Green \"\r\n", &buffered);
    EXPECT_EQ(thread->IdleCount(), 0);
    for (int round = 0; round < settings_.IdleTimeout; ++round) thread->RunRound();
    EXPECT_EQ(thread->IdleCount(), settings_.IdleTimeout);
  }
  QCoreApplication::processEvents();  // an idle close would have been posted by now
  EXPECT_EQ(idle.count(), 0);
  EXPECT_TRUE(thread->Online());
  // One quiet round more closes it.
  thread->RunRound();
  ASSERT_TRUE(WaitUntil([&] { return idle.count() == 1; }));
  EXPECT_FALSE(std::get<0>(idle.calls.at(0)));
  EXPECT_TRUE(WaitUntil([&] { return !thread->Online(); }));
  // The next round connects again.
  thread->RunRound();
  EXPECT_NE(server_.Accept(), nullptr);
  // The server accepts before the thread hears of it: the new connection's marker comes then.
  EXPECT_TRUE(WaitUntil([&] { return thread->Online(); }));
  thread->Stop();
  const QByteArray log = ReadAll(thread->CurrentLogName());
  EXPECT_TRUE(
      log.contains("\xA6"
                   "0\xA6"
                   "0\xA6"
                   "Closed (127.0.0.1:"));
  EXPECT_EQ(log.count("Start Log ("), 2);
}

TEST_F(InputThreadTest, RestartedServerIsReconnectedAndNothingItSendsIsLost) {
  auto thread = StartThread(Session(QStringLiteral("Sprint"), QStringLiteral("Race")));
  ASSERT_NE(server_.Accept(), nullptr);
  QByteArray buffered;
  SendAndWait("$F,1,first\r\n", &buffered);

  // The server goes away for a few rounds; refused attempts are retried.
  const quint16 port = server_.Port();
  server_.Socket()->abort();
  server_.Close();
  ASSERT_TRUE(WaitUntil([&] { return !thread->Online(); }));
  feedtest::RunEventsFor(options_.RoundMs * 5);
  ASSERT_TRUE(server_.Listen(port));
  ASSERT_NE(server_.Accept(), nullptr);
  // Send at once, before the client can have said anything: nothing may be missed.
  QByteArray second;
  for (int i = 0; i < 500; ++i) second += "$G," + QByteArray::number(i) + ",after\r\n";
  SendAndWait(second, &buffered);
  EXPECT_EQ(buffered, "$F,1,first\r\n" + second);
  EXPECT_TRUE(thread->Online());
}

TEST_F(InputThreadTest, PauseHoldsLinesBackUntilTheLastResume) {
  auto thread = StartThread(Session(QStringLiteral("Sprint"), QStringLiteral("Race")));
  ASSERT_NE(server_.Accept(), nullptr);
  QByteArray buffered;
  SendAndWait("$F,1,before\r\n", &buffered);

  thread->Pause();
  thread->Pause();
  EXPECT_EQ(thread->PauseCount(), 2);
  server_.Socket()->write("$G,1,during\r\n$G,2,during\r\n");
  feedtest::RunEventsFor(100);
  EXPECT_TRUE(TakeRawFeed().isEmpty());
  thread->Resume();
  feedtest::RunEventsFor(50);
  EXPECT_TRUE(TakeRawFeed().isEmpty());
  thread->Resume();
  server_.Socket()->write("$G,3,after\r\n");
  ASSERT_TRUE(WaitUntil([&] {
    buffered += TakeRawFeed();
    return buffered.endsWith("after\r\n");
  }));
  EXPECT_EQ(buffered.toStdString(), "$F,1,before\r\n$G,1,during\r\n$G,2,during\r\n$G,3,after\r\n");
}

// A feed that ends inside a line never sent that line's end: it is no record. The buffer holds
// the whole lines only; the log keeps every byte, and the cut bytes count as left out.
TEST_F(InputThreadTest, AnUnfinishedLastLineIsNoRecordWhenTheServerCloses) {
  auto thread = StartThread(Session(QStringLiteral("Sprint"), QStringLiteral("Race")));
  ASSERT_NE(server_.Accept(), nullptr);
  server_.Socket()->write("$F,1,whole\r\n$COMP,\"27\",\"27\",3,\"MS2");
  server_.Socket()->disconnectFromHost();
  QByteArray buffered;
  ASSERT_TRUE(WaitUntil([&] {
    buffered += TakeRawFeed();
    return thread->DroppedBytes() > 0 && buffered.size() >= 12;
  }));
  EXPECT_EQ(buffered, QByteArray("$F,1,whole\r\n"));
  EXPECT_EQ(thread->DroppedBytes(), 22);
  thread->Stop();
  EXPECT_TRUE(ReadAll(thread->CurrentLogName()).contains("$F,1,whole\r\n$COMP,\"27\",\"27\",3,\"MS2"));
}

}  // namespace
