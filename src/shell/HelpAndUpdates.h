#pragma once

// The main window's Help work apart from it: the updater's version check, the About box, the help
// pages and the window manager. The main window holds one and wires its items to it.

#include <QString>

class WindowUi;
struct WindowRegistry;

class HelpAndUpdates {
 public:
  HelpAndUpdates(WindowRegistry& windows, WindowUi& ui) : windows_(windows), ui_(ui) {}

  // What a newer version tells: the announcement's line and the tail of the window's title; empty
  // when the updater has no newer version (or is not made).
  struct UpdateNotice {
    QString Announcement;
    QString TitleTail;
  };
  UpdateNotice CheckForUpdate();
  // The updater's window in front, or, without one, the About text of this version.
  void DisplayAbout(const QString& programVersion);
  void ShowWindowManager();
  // Opens a page of the help site ([Help] Site of the settings file) in the browser.
  void LaunchHelpPage(const QString& settingsFile, const QString& path);

 private:
  WindowRegistry& windows_;
  WindowUi& ui_;
};
