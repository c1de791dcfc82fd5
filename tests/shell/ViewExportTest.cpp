/*
 * Checks that ExportView writes a window of the running shell to a file, with the file's ending
 * choosing the format. Both tests show the main window first, then ask for views by name and
 * compare the returned flag, the error text and the file on disk. The first takes a tool window
 * through free-standing and docked exports, the second a window that can only be written as a
 * picture.
 */
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include "shell/ShellTestSupport.h"
#include "views/TfrmFlagTimes.h"
#include "setup/TfrmZID.h"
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
  // The first two rows name the same window with and without the leading T. The file names all
  // differ, so the existence check cannot be met by a file an earlier row wrote.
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
    // An empty reason in the table means the error must stay empty too.
    if (*c.error)
      EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.error))) << error.toStdString();
    else
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  }
  EXPECT_TRUE(flags->isVisible()) << "shown for the export";
  // Docked into a page that is not shown: its tab becomes the shown one.
  SetDockingLocked(false);
  ASSERT_TRUE(flags->DockInto(QStringLiteral("pgMaster")));
  // Page 0 is put in front so that the index 1 expected below can only come from the export.
  f.window->MasterPages()->setCurrentIndex(0);
  EXPECT_TRUE(ExportView(*f.window, QStringLiteral("frmFlagTimes"), f.Folder() + "docked.png", nullptr));
  EXPECT_EQ(f.window->MasterPages()->currentIndex(), 1);
  flags->UnDock();
}

// The ZID client's window is no tool window: a check run writes its picture, by either name, and
// asking for it again finds the one window made.
TEST(ViewExport, TheZidWindowIsWrittenAsAPicture) {
  const shelltest::ScopedWindowFactories scoped;
  WindowFactories()[QStringLiteral("TfrmZID")] = MakeZidWindow;
  shelltest::MainFixture f;
  f.Show();
  const auto zidWindows = [&f] {
    int count = 0;
    // Each match adds 1, as the bool converts to int; the search goes through all descendants of
    // the main window.
    for (QWidget* widget : f.window->findChildren<QWidget*>())
      count += widget->isWindow() && widget->objectName() == u"frmZID";
    return count;
  };
  QString error;
  const QString picture = f.Folder() + "zid.png";
  EXPECT_TRUE(ExportView(*f.window, QStringLiteral("TfrmZID"), picture, &error)) << error.toStdString();
  // A file that cannot be read as an image gives a null QImage of width 0, so this proves more
  // than that the file exists.
  EXPECT_GT(QImage(picture).width(), 0);
  EXPECT_FALSE(ExportView(*f.window, QStringLiteral("frmZID"), f.Folder() + "zid.csv", &error));
  EXPECT_TRUE(error.contains(QStringLiteral("picture"))) << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(f.Folder() + "zid.csv"));
  EXPECT_TRUE(ExportView(*f.window, QStringLiteral("frmZID"), f.Folder() + "again.png", &error)) << error.toStdString();
  EXPECT_EQ(zidWindows(), 1);
}
