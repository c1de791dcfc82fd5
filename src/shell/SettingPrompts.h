#pragma once

// Setting prompts that stand on their own: the team car's average lap override, the settings
// dialog's pages, the registry clean-up, window places, the colour list and the lap data rebuilds.

#include <functional>

class MainMenus;
class QObject;
class QWidget;
struct Session;
class ShellUi;
struct InputSettings;
struct WindowRegistry;

class SettingPrompts {
 public:
  // What the prompts ask of the main window.
  struct Hooks {
    std::function<const InputSettings&()> connection;  // the feed's connection settings
    std::function<void()> refreshLapCharts;            // the lap charts after a rebuild
  };
  SettingPrompts(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, QWidget& mainWindow,
                 Hooks hooks);

  // Connects the prompts' menu items (their handlers live while `context` does).
  void Wire(QObject* context);

  // sender: the menu item (the override is asked); without it the caption is brought up to date.
  void mnuOverRideAverageLaptimeClick(QObject* sender);
  void SetFuelEconomy();
  void ConfigurationDialog();
  void CleanRegistry();
  void ResetWindowLocation();
  void RenderColorList();
  void mnuCreateTimeCardtableClick();
  void PopulateLapData();

 private:
  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
  WindowRegistry& windows_;
  QWidget& mainWindow_;
  Hooks hooks_;
};
