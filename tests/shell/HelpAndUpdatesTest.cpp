#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/ScriptedWindowUi.h"
#include "platform/IniFile.h"
#include "shell/HelpAndUpdates.h"
#include "widgets/WindowRegistry.h"

// The Help menu's work outside the main window: a help page joins the settings file's site and its
// path; without a site, an updater or a window manager it says so or does nothing.
TEST(HelpAndUpdates, HelpPagesAboutAndTheWindowManager) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString settings = dir.filePath(QStringLiteral("teskaro.ini"));
  WindowRegistry windows;
  ScriptedWindowUi ui;
  HelpAndUpdates help(windows, ui);

  help.LaunchHelpPage(settings, QStringLiteral("/maps/"));
  EXPECT_EQ(ui.messages, QStringList{"No help site is set ([Help] Site of the settings file)."});
  EXPECT_TRUE(ui.urls.isEmpty());
  {
    IniFile ini(settings);
    ini.WriteString(QStringLiteral("Help"), QStringLiteral("Site"), QStringLiteral(" https://help.example// "));
    ini.UpdateFile();
  }
  help.LaunchHelpPage(settings, QStringLiteral("/maps/"));
  EXPECT_EQ(ui.urls, QStringList{"https://help.example/maps/"});

  // No updater: nothing to announce, and About tells this version.
  EXPECT_TRUE(help.CheckForUpdate().Announcement.isEmpty());
  ui.messages.clear();
  help.DisplayAbout(QStringLiteral("9.8.7.6"));
  ASSERT_EQ(ui.messages.size(), 1);
  EXPECT_TRUE(ui.messages.front().contains(QStringLiteral("9.8.7.6"))) << ui.messages.front().toStdString();

  help.ShowWindowManager();  // none made: nothing
  QWidget manager;
  windows.Provide<WindowManager>(&manager);
  help.ShowWindowManager();
  EXPECT_TRUE(manager.isVisible());
  EXPECT_TRUE(manager.windowFlags() & Qt::WindowStaysOnTopHint);
}
