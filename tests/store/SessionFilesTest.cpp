/*
 * Checks how a session and its telemetry reach files and come back: through a dialog, under an
 * automatic name, on background workers, and as a compressed block in memory. A test typically
 * starts from the small session in CurrentSession(), runs a save or load with a ScriptedUi that
 * supplies the path and the answers, then compares what the user was asked and told with the bytes
 * on disk. The session, the database reloader and the save worker hook outlive a single call:
 * SetUp rebuilds the session, TearDown clears the reloader, and the tests that set the hook clear
 * it themselves. Background tests wait for the saves before they read a file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <thread>

#include "SnapshotTestSupport.h"
#include "model/ModelSettings.h"
#include "platform/Errors.h"
#include "store/SessionFiles.h"
#include "store/SnapshotStream.h"
#include "utils/Compression.h"

using namespace snapshottest;

namespace {

// A file that can't be opened gives the same empty result as an empty one, so comparing with
// non-empty content also fails when the file is gone.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so a loop can put new content over the old. The file closes when the
// function returns, which flushes the bytes before the caller reads them. A failed ASSERT leaves
// only this helper; the calling test goes on.
void PutFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class SessionFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildSmallSession();
    file_ = folders_.Path("db/race.bin");
    ui_.file = file_;
  }
  // A test may install a reloader that captures its own locals by reference. Clearing it here
  // keeps it from being called after they are gone, and lets a later test start with no reload
  // available.
  void TearDown() override { SetSessionDatabaseReloader({}); }

  ScopedProgramFolders folders_;
  ScriptedUi ui_;
  QString file_;
};

TEST_F(SessionFilesTest, SavedSessionLoadsBack) {
  // The third argument asks for the file by dialog, the fourth allows the telemetry question. With
  // false for the first, the name comes from the session instead.
  ASSERT_TRUE(SaveSessionStream(CurrentSession(), ui_, true, false));
  ASSERT_EQ(ui_.choices.size(), 1);
  EXPECT_EQ(ui_.choices[0].mode, FileChoice::Mode::Save);
  EXPECT_EQ(ui_.choices[0].title, "Save Session");
  EXPECT_EQ(ui_.choices[0].filter, "Session File|*.bin|All Files|*.*");
  EXPECT_EQ(ui_.choices[0].defaultExtension, ".bin");
  ASSERT_EQ(ui_.announcements.size(), 1);
  EXPECT_TRUE(ui_.announcements[0].startsWith("Session Saved " + file_ + " (")) << ui_.announcements[0].toStdString();
  EXPECT_TRUE(ui_.questions.isEmpty());  // no telemetry question without "Log Telemetry"

  // One zlib stream of exactly the snapshot.
  const QByteArray saved = FileBytes(file_);
  QByteArray snapshot;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), snapshot));
  EXPECT_EQ(DecompressBytes(saved), snapshot);
  // 0x78 is the usual first byte of a zlib stream (deflate, 32 KB window). It rules out the four
  // length bytes that qCompress would put in front.
  EXPECT_EQ(uint8_t(saved[0]), 0x78);

  // The model is reset before the load so that the competitor and flag checked below come from the
  // file. The database folder is set after the reset, or the reset could undo it.
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folders_.Path("db/");
  ScriptedUi load;
  load.file = file_;
  EXPECT_EQ(LoadSessionStream(CurrentSession(), load), SessionLoadResult::SnapshotLoaded);
  EXPECT_EQ(load.choices[0].title, "Load Session");
  // value(0) gives an empty string when no caption was recorded, so a missing caption fails the
  // check instead of indexing past the end.
  EXPECT_EQ(load.captions.value(0), "Load Session");
  ASSERT_GE(load.announcements.size(), 2);
  EXPECT_TRUE(load.announcements[0].startsWith("Session Loading " + file_ + " @ "));
  EXPECT_TRUE(load.announcements.last().startsWith("Session Loaded " + file_ + " ("));
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].LapTimes[0].SectionTimes[0].Section, "S1");
  EXPECT_EQ(CurrentSession().FlagPeriods[0].FlagText, "Green");
  // Only the crossing question: there is no telemetry file beside the session file.
  EXPECT_EQ(load.questions, QStringList{"Save Line Crossing Log? Used with Line Chart"});
}

// Telemetry has its own file, named after the session file: race.bin leads to race_Telemetry.bin.
// It is written and read only after a yes, which the scripted answer gives here.
TEST_F(SessionFilesTest, TelemetryTravelsBesideTheSessionFile) {
  CurrentSession().TelemetryLog.SetLength(1);
  CurrentSession().TelemetryLog[0].Number = "7";
  CurrentSession().TelemetryLog[0].Count = 1;
  CurrentSession().TelemetryLog[0].Samples.SetLength(1);
  CurrentSession().TelemetryLog[0].Samples[0].RPM = 9000;
  ui_.answer = true;
  ASSERT_TRUE(SaveSessionStream(CurrentSession(), ui_, true, true));
  EXPECT_EQ(ui_.questions, QStringList{"Save Telemetry?"});
  EXPECT_TRUE(ui_.announcements.last().startsWith("Telemetry Saved " + file_ + " ("));
  const QString telemetry = folders_.Path("db/race_Telemetry.bin");
  ASSERT_TRUE(QFileInfo::exists(telemetry));
  EXPECT_EQ(FileBytes(telemetry).left(4), QByteArray::fromHex("01090100"));  // not compressed

  // Emptied before each load, so the 9000 RPM and the number "7" found afterwards must have come
  // from the file.
  CurrentSession().TelemetryLog.Clear();
  ScriptedUi load;
  load.file = file_;
  load.answer = true;
  EXPECT_EQ(LoadSessionStream(CurrentSession(), load), SessionLoadResult::SnapshotLoaded);
  EXPECT_TRUE(load.questions.contains("Telemetry Available, Load Telemetry Log?"));
  EXPECT_TRUE(load.announcements.last().startsWith("Session Telemetry Loaded " + file_ + " ("));
  ASSERT_EQ(CurrentSession().TelemetryLog.Length(), 1);
  EXPECT_EQ(CurrentSession().TelemetryLog[0].Samples[0].RPM, 9000);

  // The second way in: the user picks the telemetry file itself. The announcement then names that
  // file, while a load that came by way of the session names the session file.
  CurrentSession().TelemetryLog.Clear();
  ScriptedUi menu;
  menu.file = telemetry;
  EXPECT_TRUE(LoadTelemetryStream(CurrentSession(), menu));
  EXPECT_EQ(menu.choices[0].title, "Load Telemetry");
  EXPECT_TRUE(menu.choices[0].filter.isEmpty());
  EXPECT_TRUE(menu.announcements.last().startsWith("Session Telemetry Loaded " + telemetry + " ("));
  EXPECT_EQ(CurrentSession().TelemetryLog[0].Number, "7");
}

// Three kinds of damage stop the load at different depths: no zlib stream at all, a stream that
// ends early, and a sound stream around a snapshot that lacks its last bytes. In each case the
// live session must stay as it was, so nothing may be copied into it until the whole file has been
// decoded.
TEST_F(SessionFilesTest, FailedLoadSaysSoAndKeepsTheSession) {
  QByteArray truncatedSnapshot;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), truncatedSnapshot));
  // Cut before compression, so that decompression succeeds and only the snapshot decoder can
  // notice the loss.
  truncatedSnapshot.chop(10);
  struct Case {
    const char* what;
    QByteArray content;
  };
  const Case cases[] = {
      {"not zlib", QByteArray("this is no session")},
      {"zlib cut short", CompressBytes(SmallSessionBytes()).left(40)},
      {"snapshot cut short", CompressBytes(truncatedSnapshot)},
  };
  for (const Case& c : cases) {
    BuildSmallSession();
    // A marker set after the rebuild: a load that replaced the session before failing would
    // overwrite it.
    CurrentSession().LiveSessionInfo.EventName = "Live";
    PutFile(file_, c.content);
    ScriptedUi load;
    load.file = file_;
    EXPECT_EQ(LoadSessionStream(CurrentSession(), load), SessionLoadResult::Failed) << c.what;
    ASSERT_FALSE(load.announcements.isEmpty()) << c.what;
    EXPECT_TRUE(load.announcements.last().startsWith("ERROR: Session NOT Loaded " + file_)) << c.what;
    for (const QString& line : load.announcements) EXPECT_FALSE(line.startsWith("Session Loaded")) << c.what;
    EXPECT_EQ(load.messages.size(), 1) << c.what;
    EXPECT_EQ(CurrentSession().LiveSessionInfo.EventName, "Live") << c.what;
  }

  // A chosen path with no file behind it counts as Failed; Cancelled is kept for a dialog without
  // a choice.
  ScriptedUi missing;
  missing.file = folders_.Path("db/missing.bin");
  EXPECT_EQ(LoadSessionStream(CurrentSession(), missing), SessionLoadResult::Failed);
}

// An empty path from the dialog stands for a cancel. The user is told nothing, because nothing was
// tried.
TEST_F(SessionFilesTest, CancelledDialogsDoNothing) {
  ui_.file.clear();
  EXPECT_FALSE(SaveSessionStream(CurrentSession(), ui_, true, true));
  EXPECT_EQ(LoadSessionStream(CurrentSession(), ui_), SessionLoadResult::Cancelled);
  EXPECT_FALSE(LoadTelemetryStream(CurrentSession(), ui_));
  EXPECT_TRUE(ui_.announcements.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(file_));
}

// A name such as race.abs isn't read as a session stream: the load hands over to the installed
// reloader and reports success under the chosen name. Without a reloader it fails.
TEST_F(SessionFilesTest, OtherFilesReloadFromTheDatabase) {
  const QString other = folders_.Path("db/race.abs");
  ui_.file = other;
  EXPECT_EQ(LoadSessionStream(CurrentSession(), ui_), SessionLoadResult::Failed);  // no reload available

  int reloads = 0;
  SetSessionDatabaseReloader([&](SessionUi&) { ++reloads; });
  ScriptedUi load;
  load.file = other;  // does not even exist: it is never read
  EXPECT_EQ(LoadSessionStream(CurrentSession(), load), SessionLoadResult::DatabaseReloaded);
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(load.announcements.last().startsWith("Session Loaded " + other + " ("));
}

TEST_F(SessionFilesTest, AutomaticSaveUsesTheSessionName) {
  CurrentSession().LiveSessionInfo.RunName.clear();
  EXPECT_EQ(AutomaticSessionFileName(CurrentSession()), folders_.Path("db/E_RA_Q1.bin"));
  // The path in ui_ is not asked for, and the telemetry question stays away even though the last
  // argument would allow it: an automatic save must not stop for an answer.
  ASSERT_TRUE(SaveSessionStream(CurrentSession(), ui_, false, true));
  EXPECT_TRUE(ui_.choices.isEmpty());
  EXPECT_TRUE(ui_.questions.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(folders_.Path("db/E_RA_Q1.bin")));
  EXPECT_EQ(TelemetryFileName("x/race.bin"), "x/race_Telemetry.bin");
}

// Saves on workers reach their file in the order they were taken, however long each one takes:
// a session closed at its end and again when the window closes leaves the later state.
TEST_F(SessionFilesTest, BackgroundSavesOfOneSessionEndWithTheLaterState) {
  CurrentSession().LiveSessionInfo.RunName.clear();
  const QString file = AutomaticSessionFileName(CurrentSession());
  QByteArray first, second;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), first));
  // The delay is meant for the first save alone, so the hook is cleared as soon as that save has
  // started. Were the order not kept, the undelayed second save would finish first and the older
  // state would then overwrite it.
  SetSessionSaveWorkerHook([](SaveStage stage) {
    if (stage == SaveStage::Write) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  ASSERT_TRUE(SaveSessionStreamInBackground(CurrentSession(), ui_));
  SetSessionSaveWorkerHook({});
  // The session may change only once its snapshot has been taken; otherwise the later driver could
  // end up in the first save.
  WaitForSessionSnapshots();
  CurrentSession().LiveCompetitors[0].Driver = QStringLiteral("Later Driver");
  CurrentSession().LiveCompetitors.SetLength(2);
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), second));
  // If both states encoded alike, the comparison at the end couldn't tell which save won.
  ASSERT_NE(first, second);
  ASSERT_TRUE(SaveSessionStreamInBackground(CurrentSession(), ui_));
  EXPECT_TRUE(WaitForSessionSaves().isEmpty());
  const QByteArray saved = DecompressBytes(FileBytes(file));
  EXPECT_TRUE(saved == second) << (saved == first ? "the earlier save" : "neither save") << " is the file";
  EXPECT_EQ(ui_.announcements.size(), 2);
  // A background save is announced when it starts, by base name without a folder. The time taken,
  // which would end in "s)", isn't known yet.
  for (const QString& announcement : ui_.announcements)
    EXPECT_TRUE(announcement.startsWith("Session Saving " + QFileInfo(file).completeBaseName() + " @ ") &&
                !announcement.contains(u'/') && !announcement.contains(QStringLiteral("s)")))
        << announcement.toStdString();
}

// Sessions that end faster than they are saved (a feed looped at full speed): one save runs at a
// time, so their memory never adds up, and each still reaches its file.
TEST_F(SessionFilesTest, SessionsEndingFasterThanSavedRunOneSaveAtATime) {
  CurrentSession().LiveSessionInfo.RunName.clear();
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  // A save counts as running from Encode until its write delay is over. Two overlapping saves
  // would take the counter to 2, and most would keep that 2. Both counters are captured by
  // reference, so WaitForSessionSaves must return before they go out of scope.
  SetSessionSaveWorkerHook([&running, &most](SaveStage stage) {
    if (stage == SaveStage::Encode) {
      const int now = ++running;
      int seen = most.load();
      // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends once
      // the stored value is at least now.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {}
    } else {
      // Still writing while the next session ends.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      --running;
    }
  });
  for (int session = 0; session < 3; ++session) {
    ASSERT_TRUE(SaveSessionStreamInBackground(CurrentSession(), ui_));
    WaitForSessionSnapshots();
  }
  SetSessionSaveWorkerHook({});
  EXPECT_TRUE(WaitForSessionSaves().isEmpty());
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(ui_.announcements.size(), 3);
}

// A save at the end of a live session fails on its worker: the window hears of it once, while it
// still runs, and the last good file stays.
TEST_F(SessionFilesTest, AFailedBackgroundSaveIsToldOnceWhileTheWindowLives) {
  CurrentSession().LiveSessionInfo.RunName.clear();
  const QString file = AutomaticSessionFileName(CurrentSession());
  PutFile(file, "last good session");
  QStringList failures;
  {
    const testsupport::ScopedFileFault unwritable(testsupport::WriteFault(folders_.Path("db/")));
    // True means only that the save was started; its failure arrives later through
    // TakeFinishedSaveFailures.
    ASSERT_TRUE(SaveSessionStreamInBackground(CurrentSession(), ui_));
    // Polls for up to 2000 times 5 ms, about ten seconds. The loop stays inside the block because
    // the fault must last until the worker has tried to write.
    for (int i = 0; i < 2000 && failures.isEmpty(); ++i) {
      failures = TakeFinishedSaveFailures();
      if (failures.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures[0].startsWith("COMPRESS ERROR: Session NOT Saved " + file)) << failures[0].toStdString();
  // Taking a failure removes it, so neither a second take nor the final wait reports it again.
  EXPECT_TRUE(TakeFinishedSaveFailures().isEmpty());
  EXPECT_TRUE(WaitForSessionSaves().isEmpty());
  EXPECT_EQ(FileBytes(file), "last good session");
}

// A write that runs out of memory (a session too large to compress) fails like any other.
TEST_F(SessionFilesTest, FailedWriteKeepsTheLastGoodFile) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    const char* want;
  };
  const Case cases[] = {
      {"compression error", [] { throw EInOutError("Compression failed"); }, "Compression failed"},
      {"out of memory", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
  };
  for (const Case& c : cases) {
    PutFile(file_, "last good session");
    QString error;
    // The writer leaves part of its output before it throws. Written in place, the file would now
    // hold "half a sess"; the exception has to become a false result with its text in error.
    // "std::bad_alloc" is the wording of libstdc++ and libc++.
    EXPECT_FALSE(WriteFileAtomically(
        file_,
        [&c](QIODevice& file) {
          file.write("half a sess");
          c.fail();
        },
        &error))
        << c.what;
    EXPECT_EQ(error, c.want) << c.what;
    EXPECT_EQ(FileBytes(file_), "last good session") << c.what;
    EXPECT_EQ(QDir(folders_.Path("db")).entryList(QDir::Files), QStringList{"race.bin"})
        << c.what;  // no temporary left
  }
}

TEST_F(SessionFilesTest, SaveIntoAnUnwritableFolderKeepsTheOldFile) {
  const QString folder = folders_.Path("locked");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString target = folder + "/race.bin";
  PutFile(target, "last good session");
  {
    // The old file is put in place before the fault begins, and the block ends it before the
    // folder is checked.
    const testsupport::ScopedFileFault unwritable(testsupport::WriteFault(folder + "/"));
    ui_.file = target;
    EXPECT_FALSE(SaveSessionStream(CurrentSession(), ui_, true, false));
  }
  ASSERT_EQ(ui_.announcements.size(), 1);
  EXPECT_TRUE(ui_.announcements[0].startsWith("COMPRESS ERROR: Session NOT Saved " + target + " ("));
  EXPECT_EQ(FileBytes(target), "last good session");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"race.bin"});
}

// The same round trip without file or dialog: the compressed bytes go straight from one call to
// the other.
TEST_F(SessionFilesTest, CompressedSnapshotForTheRelayLoadsBack) {
  QString error;
  const QByteArray compressed = CompressedSessionSnapshot(CurrentSession(), &error);
  ASSERT_FALSE(compressed.isEmpty()) << error.toStdString();
  ResetModelGlobals();
  CurrentSettings().DatabaseFolder = folders_.Path("db/");
  ScriptedUi ui;
  EXPECT_TRUE(LoadCompressedSessionSnapshot(CurrentSession(), compressed, ui, &error)) << error.toStdString();
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Number, "7");

  CurrentSession().LiveSessionInfo.EventName = "Live";
  // Half a stream must be refused with a reason, and the marker set just before shows that the
  // session was left alone.
  EXPECT_FALSE(LoadCompressedSessionSnapshot(CurrentSession(), compressed.left(compressed.size() / 2), ui, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(CurrentSession().LiveSessionInfo.EventName, "Live");
}

}  // namespace
