#include <QFileInfo>
#include <gtest/gtest.h>

#include "shell/ShellTestSupport.h"
#include "views/TfrmFlagTimes.h"
#include "shell/ViewExport.h"
#include "store/SessionDatabase.h"
#include "widgets/DockSite.h"

TEST(ViewExport, WritesAToolWindowByTheFilesEnding) {
  shelltest::MainFixture f;
  f.Show();
  SessionDatabaseSetup setup;
  setup.databaseFolder = setup.dataFolder = f.Folder();
  setup.programFileName = QStringLiteral("teskaro");
  ASSERT_TRUE(OpenSessionDatabase(CurrentSession(), setup, QStringLiteral("flags.abs"), true));
  MakeFlagTimesWindow(f.window->Context());
  ToolWindow* flags = f.window->Windows.Form(QStringLiteral("TfrmFlagTimes"));
  ASSERT_NE(flags, nullptr);
  EXPECT_FALSE(flags->isVisible()) << "hidden until asked for";
  struct Case {
    const char* name;
    const char* file;
    bool written;
    const char* error;  // the start of the reason
  };
  const Case cases[] = {{"frmFlagTimes", "flags.csv", true, ""},
                        {"TfrmFlagTimes", "flags.png", true, ""},
                        {"frmFlagTimes", "flags.pdf", true, ""},
                        {"frmFlagTimes", "flags.txt", false, "a view is written as .csv, .png or .pdf"},
                        {"frmNoSuchWindow", "none.csv", false, "no window frmNoSuchWindow"}};
  for (const Case& c : cases) {
    QString error;
    const QString file = f.Folder() + QString::fromLatin1(c.file);
    EXPECT_EQ(ExportView(*f.window, QString::fromLatin1(c.name), file, &error), c.written) << c.file;
    EXPECT_EQ(QFileInfo::exists(file), c.written) << c.file;
    if (*c.error)
      EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.error))) << error.toStdString();
    else
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  }
  EXPECT_TRUE(flags->isVisible()) << "shown for the export";
  // Docked into a page that is not shown: its tab becomes the shown one.
  SetDockingLocked(false);
  ASSERT_TRUE(flags->DockInto(QStringLiteral("pgMaster")));
  f.window->MasterPages()->setCurrentIndex(0);
  EXPECT_TRUE(ExportView(*f.window, QStringLiteral("frmFlagTimes"), f.Folder() + "docked.png", nullptr));
  EXPECT_EQ(f.window->MasterPages()->currentIndex(), 1);
  flags->UnDock();
}
