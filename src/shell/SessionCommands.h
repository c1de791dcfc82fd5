#pragma once

// The small commands with which race control repairs or steers the live session from the menus,
// and the Help menu's pages.

#include <QString>
#include <functional>

class HelpAndUpdates;
class MainMenus;
class QLabel;
class QObject;
class QTimer;
class QWidget;
struct Session;
class ShellUi;
class TRMON;
struct WindowRegistry;

class SessionCommands {
 public:
  // What the commands ask of the main window.
  struct Hooks {
    std::function<void(const QString&)> setCaption;  // the main window's caption
    std::function<void()> resetPasses;               // Reset: the drain and the display pass run again
    std::function<QString()> programVersion;         // About's version
    std::function<QString()> settingsFile;           // where the help pages' address is read
  };
  SessionCommands(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, TRMON& decoder,
                  HelpAndUpdates& help, QWidget& mainWindow, QLabel& carsInPit, QTimer& inputTimer, Hooks hooks);

  // Connects the commands' menu items and the pit-status picture (their handlers live while
  // `context` does).
  void Wire(QObject* context);

  void mnuNewTrackClick();
  void mnuNewWeatherClick();
  void DisplayZID();
  void mnuResetClick();
  void mnuUnstickCarsClick();
  void mnuUpdateElapsedTimeClick();
  void changeTrackStatus();
  void SetFlagGREEN();
  void mnuFlagYELLOWClick();
  void mnuDisableDBClick();
  void RecalculatePasses();

 private:
  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
  WindowRegistry& windows_;
  TRMON& decoder_;
  HelpAndUpdates& help_;
  QWidget& mainWindow_;
  QLabel& carsInPit_;
  QTimer& inputTimer_;
  Hooks hooks_;
};
