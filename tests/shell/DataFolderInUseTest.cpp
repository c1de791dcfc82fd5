// Two copies of the program on one data folder would write one raw log and one session file.

#include <QDir>
#include <gtest/gtest.h>

#include "shell/ShellTestSupport.h"

using shelltest::MainFixture;

TEST(DataFolderInUse, ASecondCopyOnTheFolderIsRefusedAndTheFolderIsFreeOnceTheFirstEnds) {
  MainFixture first;
  ASSERT_TRUE(first.window->StartupAllowed);
  first.Show();
  const auto start = [] {
    MainStart offline;
    offline.Arguments = {QStringLiteral("teskaro"), QStringLiteral("-offline")};
    return offline;
  }();
  {
    shelltest::ScriptedShellUi ui;
    TfrmMain second(ui, start);
    EXPECT_FALSE(second.StartupAllowed);
    EXPECT_TRUE(second.StartupProblem.contains(QStringLiteral("is in use by another copy")))
        << second.StartupProblem.toStdString();
    EXPECT_TRUE(second.StartupProblem.contains(QDir::toNativeSeparators(first.Folder())))
        << second.StartupProblem.toStdString();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first(), second.StartupProblem);
  }
  // The refused copy took nothing of the first's; once the first ends, the folder is free.
  first.window->FormClose();
  first.window.reset();
  shelltest::ScriptedShellUi ui;
  TfrmMain later(ui, start);
  EXPECT_TRUE(later.StartupAllowed) << later.StartupProblem.toStdString();
}
