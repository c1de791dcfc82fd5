#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "model/Globals.h"
#include "shell/ShellTestSupport.h"
#include "store/SessionFiles.h"
#include "store/SnapshotStream.h"
#include "utils/Compression.h"

using shelltest::MainFixture;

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
      {Replay::None, false, false, false, "Play"},     // nothing changes
      {Replay::Paused, false, false, false, "Play"},   // the paused file is closed
      {Replay::Playing, true, true, false, "Play"},
  };
  for (const Case& c : cases) {
    MainFixture f;
    f.Show();
    if (c.replay != Replay::None) {
      f.Item("mnuPlay")->setEnabled(true);
      f.Item("mnuCloseFile")->setEnabled(true);
      f.Item("mnuPlay")->setText(c.replay == Replay::Playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    }
    f.ui.yesNo = {c.answer};
    EXPECT_EQ(f.window->FormCloseQuery(), c.canClose);
    EXPECT_EQ(f.ui.questions.last(), "Close Teskaro?");
    EXPECT_EQ(f.Item("mnuPlay")->isEnabled(), c.playEnabled) << int(c.replay) << c.answer;
    EXPECT_EQ(f.Item("mnuPlay")->text(), c.playText) << int(c.replay) << c.answer;
  }
}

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
    auto* tool = new ToolWindow(QStringLiteral("TfrmFlagTimes"));
    f.window->MasterPages()->addTab(tool, QStringLiteral("Flag Times"));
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
  const QStringList want = {"Teskaro closing... Saving settings...",
                            "Teskaro closing... Saving settings... Closing Input - 0.000",
                            "Teskaro closing... Input Thread Terminated. 0.000",
                            "Teskaro closing... Saving settings... Saving Track Map - 0.000",
                            "Teskaro closing... Settings Saved. - 0.000"};
  EXPECT_EQ(f.window->CloseCaptions, want);
  EXPECT_TRUE(f.ui.questions.contains(QStringLiteral("Save Settings"))) << "asked, and Enter means No";
  EXPECT_FALSE(f.window->DisplayTimer().isActive());
  EXPECT_FALSE(f.window->InputTimer().isActive());
  EXPECT_FALSE(f.window->StatusTimer().isActive());
}

TEST(Shutdown, SessionIsSavedOnlyWhenItSawRacing) {
  for (const bool racing : {false, true}) {
    MainFixture f;
    f.Show();
    MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"});
    f.window->ProcessInputTimer();
    f.window->GreenOrYellowSeen = racing;
    f.ui.yesNo = {true};  // save the settings
    f.now = f.now.addSecs(0);
    QByteArray before;
    ASSERT_TRUE(WriteSessionSnapshot(before));
    f.window->FormClose();
    // The close hands the snapshot to a worker; the file is whole once the saves are waited for.
    const bool saving = f.ui.announced.join(u'\n').contains(QStringLiteral("Session Saving"));
    EXPECT_EQ(saving, racing);
    EXPECT_EQ(f.window->CloseCaptions.join(u'\n').contains(QStringLiteral("Saving Session")), racing);
    EXPECT_TRUE(f.window->CloseCaptions.join(u'\n').contains(QStringLiteral("Saving Program Settings")));
    EXPECT_TRUE(WaitForSessionSaves().isEmpty());
    const QDir folder(DatabaseFolder.isEmpty() ? f.Folder() : DatabaseFolder);
    const QStringList files = folder.entryList({QStringLiteral("*.bin")}, QDir::Files);
    ASSERT_EQ(files.size(), racing ? 1 : 0) << files.join(u' ').toStdString();
    if (!racing) continue;
    // The worker wrote the session as it stood at the close.
    QFile file(folder.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = DecompressBytes(file.readAll(), int64_t(256) << 20);
    EXPECT_EQ(saved.size(), before.size());
    EXPECT_TRUE(saved == before);
  }
}
