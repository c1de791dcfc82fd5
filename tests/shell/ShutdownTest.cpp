/*
 * Checks how the main window closes. FormCloseQuery asks the user and decides whether the program
 * may end; FormClose then stops the timers, saves what is wanted and records its progress in
 * CloseCaptions. The first two tests cover the question, the others call FormClose directly.
 * Sessions are written by a worker, so a test must call WaitForSessionSaves before it looks for
 * the file. Each case gets its own MainFixture, and with it a fresh model and data folder.
 */
#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "feeds/LogReplay.h"
#include "feeds/RaceGenerator.h"
#include "model/ModelSettings.h"
#include "shell/ShellTestSupport.h"
#include "store/SessionFiles.h"
#include "store/SnapshotStream.h"
#include "utils/Compression.h"
#include "utils/ParallelDeflate.h"
#include "widgets/WindowRegistry.h"
#include <chrono>
#include <thread>
#include <zlib.h>

using shelltest::MainFixture;

// Refusing to close must leave the replay menu usable: a playing replay ends with Play enabled, a
// paused one with it disabled because its file is closed. Accepting while playing disables it too.
TEST(Shutdown, CloseQuestionAndTheReplayTable) {
  enum class Replay { None, Playing, Paused };
  struct Case {
    Replay replay;
    bool answer;
    bool canClose;
    bool playEnabled;
    const char* playText;
  };
  const Case cases[] = {
      // Play is clicked again; without a log behind it the loop ends at once (ReplayTest plays a real one).
      {Replay::Playing, false, false, true, "Play"},
      {Replay::None, false, false, false, "Play"},    // nothing changes
      {Replay::Paused, false, false, false, "Play"},  // the paused file is closed
      {Replay::Playing, true, true, false, "Play"},
  };
  for (const Case& c : cases) {
    MainFixture f;
    f.Show();
    // No log is opened; the menu items alone stand for the replay. Playing and Paused differ here
    // only in the caption, so the query has to tell them apart by it.
    if (c.replay != Replay::None) {
      f.Item("mnuPlay")->setEnabled(true);
      f.Item("mnuCloseFile")->setEnabled(true);
      f.Item("mnuPlay")->setText(c.replay == Replay::Playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    }
    f.ui.yesNo = {c.answer};
    EXPECT_EQ(f.window->FormCloseQuery(), c.canClose);
    // The last question is read because the start-up may have asked others before it.
    EXPECT_EQ(f.ui.questions.last(), "Close Teskaro?");
    EXPECT_EQ(f.Item("mnuPlay")->isEnabled(), c.playEnabled) << int(c.replay) << c.answer;
    EXPECT_EQ(f.Item("mnuPlay")->text(), c.playText) << int(c.replay) << c.answer;
  }
}

// With a tool window's tab in front, the question offers three ways out. Yes closes just that tab
// (two tabs become one) and the program stays, Cancel changes nothing, and All lets the program
// close with both tabs still in place.
TEST(Shutdown, ToolWindowTabTable) {
  struct Case {
    ShellAnswer answer;
    bool canClose;
    int tabsAfter;
  };
  const Case cases[] = {{ShellAnswer::Yes, false, 1}, {ShellAnswer::Cancel, false, 2}, {ShellAnswer::All, true, 2}};
  for (const Case& c : cases) {
    MainFixture f;
    f.Show();
    // The tab pages take ownership when the tool is added and delete it with the main window.
    // After Yes it has no parent any more, so the test deletes it itself.
    auto* tool = new ToolWindow(QStringLiteral("TfrmFlagTimes"));
    f.window->MasterPages()->addTab(tool, QStringLiteral("Flag Times"));
    // Tab 0 is Main; the tool has to be the current tab for the question to be about it.
    f.window->MasterPages()->setCurrentIndex(1);
    f.ui.threeWay = {c.answer};
    EXPECT_EQ(f.window->FormCloseQuery(), c.canClose);
    EXPECT_EQ(f.ui.questions.last(), "Close Tab Flag Times (Yes)? or Close Application (All)?");
    EXPECT_EQ(f.window->MasterPages()->count(), c.tabsAfter);
    if (c.answer == ShellAnswer::Yes) {
      EXPECT_EQ(tool->parentWidget(), nullptr) << "undocked";
      EXPECT_FALSE(tool->isVisible()) << "and closed";
      delete tool;
    }
  }
}

TEST(Shutdown, OrderedCloseCaptionsAndNoSaveByDefault) {
  MainFixture f;
  f.Show();
  f.window->FormClose();
  // The times are all 0.000 because the window reads the fixture's clock, which stands still. No
  // session or program settings caption appears: nothing raced and the save was declined.
  const QStringList want = {
      "Teskaro closing... Saving settings...", "Teskaro closing... Saving settings... Closing Input - 0.000",
      "Teskaro closing... Input Thread Terminated. 0.000",
      "Teskaro closing... Saving settings... Saving Track Map - 0.000", "Teskaro closing... Settings Saved. - 0.000"};
  EXPECT_EQ(f.window->CloseCaptions, want);
  EXPECT_TRUE(f.ui.questions.contains(QStringLiteral("Save Settings"))) << "asked, and Enter means No";
  // No tick may reach the window once it is closed.
  EXPECT_FALSE(f.window->DisplayTimer().isActive());
  EXPECT_FALSE(f.window->InputTimer().isActive());
  EXPECT_FALSE(f.window->StatusTimer().isActive());
}

// The windows whose library asks for it (the stint report) are closed by the close, by their
// registered name; the others stay as they were for the settings to record.
TEST(Shutdown, TheCloseClosesTheWindowsDeclaredToCloseThen) {
  MainFixture f;
  f.Show();
  // The object names differ from the registered ones, so the close can find the stint report only
  // through the registry.
  ToolWindow stints(QStringLiteral("frmStintReport")), flags(QStringLiteral("frmFlagTimes"));
  f.window->Windows.Register(QStringLiteral("TfrmStintReport"), &stints);
  f.window->Windows.Register(QStringLiteral("TfrmFlagTimes"), &flags);
  // Confirms the premise first: without this declaration the checks below would say nothing about
  // the close.
  ASSERT_TRUE(WindowDeclarations().at(QStringLiteral("TfrmStintReport")).Commands.CloseAtExit);
  stints.show();
  flags.show();
  f.window->FormClose();
  EXPECT_FALSE(stints.isVisible());
  EXPECT_TRUE(flags.isVisible());
}

TEST(Shutdown, SessionIsSavedOnlyWhenItSawRacing) {
  for (const bool racing : {false, true}) {
    MainFixture f;
    f.Show();
    // One competitor record gives the session some content. It carries no flag, so whether there
    // was racing is set by hand below.
    MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"});
    // Drains the buffer at once instead of waiting for the input timer.
    f.window->ProcessInputTimer();
    f.window->Drainer().GreenOrYellowSeen = racing;
    f.ui.yesNo = {true};  // save the settings
    f.now = f.now.addSecs(0);
    QByteArray before;
    // Taken before the close, as the reference for the bytes the worker writes.
    ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), before));
    f.window->FormClose();
    // The close hands the snapshot to a worker; the file is whole once the saves are waited for.
    const bool saving = f.ui.announced.join(u'\n').contains(QStringLiteral("Session Saving"));
    EXPECT_EQ(saving, racing);
    EXPECT_EQ(f.window->CloseCaptions.join(u'\n').contains(QStringLiteral("Saving Session")), racing);
    EXPECT_TRUE(f.window->CloseCaptions.join(u'\n').contains(QStringLiteral("Saving Program Settings")));
    EXPECT_TRUE(WaitForSessionSaves().isEmpty());
    // An empty database folder setting means the data folder itself.
    const QDir folder(CurrentSettings().DatabaseFolder.isEmpty() ? f.Folder() : CurrentSettings().DatabaseFolder);
    const QStringList files = folder.entryList({QStringLiteral("*.bin")}, QDir::Files);
    ASSERT_EQ(files.size(), racing ? 1 : 0) << files.join(u' ').toStdString();
    if (!racing) continue;
    // The worker wrote the session as it stood at the close.
    QFile file(folder.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = DecompressBytes(file.readAll(), int64_t(256) << 20);
    // Sizes are compared first for a readable failure; the contents are compared as a bool so that
    // a mismatch does not print the whole binary.
    EXPECT_EQ(saved.size(), before.size());
    EXPECT_TRUE(saved == before);
  }
}

TEST(Shutdown, CloseSaveHoldsTheSessionAsItWasAtTheCloseAndLoads) {
  // The worker encodes the model after the close has handed it over; what the window does to the
  // model once closed (a car gone, a name and a lap edited, a renamed venue) must not reach the file.
  MainFixture f;
  f.Show();
  RaceOptions options;
  options.Cars = 40;
  options.Classes = 3;
  options.Hours = 1.5;
  options.Seed = 23;
  // The race goes through the window's own decoder and drain, as live input would.
  ReplayRawLog(RaceLog(options), f.window->Decoder(), f.window->Drain());
  // Without this the close would not save the session at all.
  f.window->Drainer().GreenOrYellowSeen = true;
  QByteArray before;
  ASSERT_TRUE(WriteSessionSnapshot(CurrentSession(), before));
  ASSERT_GT(before.size(), 2 * kDeflateBlockSize) << "deflated in parallel blocks, as a long race is";
  const int32_t cars = CurrentSession().LiveCompetitors.Length();
  ASSERT_GT(cars, 30);
  const QString firstDriver = CurrentSession().LiveCompetitors[1].Driver;
  // Finds the first car with more than 20 laps, so that lap index 20 exists for the edit and the
  // check after loading.
  int32_t lapped = -1;
  for (int32_t i = 0; i < cars && lapped < 0; ++i)
    if (CurrentSession().LiveCompetitors[i].LapTimes.Length() > 20) lapped = i;
  ASSERT_GE(lapped, 0);
  const int32_t lapTime = CurrentSession().LiveCompetitors[lapped].LapTimes[20].LapTime;

  // A slow worker: the close must wait until the model is read, not leave it to luck.
  SetSessionSaveWorkerHook([](SaveStage stage) {
    if (stage == SaveStage::Encode) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  f.window->FormClose();
  // Removed so that saves of later tests are not slowed down.
  SetSessionSaveWorkerHook({});
  CurrentSession().LiveCompetitors[1].Driver = QStringLiteral("Changed After The Close");
  // The edits reach different depths of the model: a driver's name, a lap inside a car, the track
  // data and the length of the car list. Any part the worker still shared with the model would
  // show in the file.
  CurrentSession().LiveCompetitors[lapped].LapTimes[20].LapTime = lapTime + 4321;
  CurrentSession().TrackData.Venue = QStringLiteral("Elsewhere");
  CurrentSession().LiveCompetitors.SetLength(3);

  ASSERT_TRUE(WaitForSessionSaves().isEmpty());
  const QDir folder(CurrentSettings().DatabaseFolder.isEmpty() ? f.Folder() : CurrentSettings().DatabaseFolder);
  const QStringList files = folder.entryList({QStringLiteral("*.bin")}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  QFile file(folder.filePath(files[0]));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray packed = file.readAll();
  // Any zlib reader takes it, whatever level the close used.
  uLongf size = uLongf(before.size()) + 1;
  QByteArray plain(qsizetype(size), Qt::Uninitialized);
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                       reinterpret_cast<const Bytef*>(packed.constData()), uLong(packed.size())),
            Z_OK);
  // uncompress has replaced the capacity in size with the number of bytes it wrote.
  plain.resize(qsizetype(size));
  EXPECT_EQ(plain.size(), before.size());
  EXPECT_TRUE(plain == before) << "the file is the model at the close";

  SessionSnapshot loaded;
  qsizetype position = 0;
  QString error;
  ASSERT_TRUE(DecodeSessionSnapshot(plain, position, loaded, &error)) << error.toStdString();
  EXPECT_EQ(loaded.Competitors.Length(), cars);
  EXPECT_EQ(loaded.Competitors[1].Driver, firstDriver);
  EXPECT_EQ(loaded.Competitors[lapped].LapTimes[20].LapTime, lapTime);
  // The venue was not noted before the close, so the check is only that the later name did not get
  // in.
  EXPECT_NE(loaded.TrackData.Venue, QStringLiteral("Elsewhere"));
}
