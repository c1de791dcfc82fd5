#pragma once

// Display templates: one settings file per session type and track kind (the Templates menu), and
// the settings file read as the start-up's template.

#include <QString>

#include "widgets/WindowRegistry.h"

class IniFile;
class MainMenus;
class MainSettingsStore;
class ModelNotifier;
class PopupWindows;
class QAction;
class QListWidget;
class QObject;
class QTabWidget;
class QWidget;
struct Session;
class SessionHost;
class ShellUi;
class StringGrid;
struct MainGrids;

class TemplateLoader {
 public:
  // The main window's controls a template reads and writes.
  struct Panels {
    QWidget& window;
    StringGrid& results;
    StringGrid& liveSections;
    QListWidget& announcements;
    QTabWidget& pages;
  };
  TemplateLoader(SessionHost& host, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, MainGrids& grids,
                 ModelNotifier& notifier, PopupWindows& popups, MainSettingsStore& settings, QString programFile,
                 Panels panels);

  // A template item, Load (a file is asked for) or none: the settings file as the main window's
  // own template.
  void Load(QAction* item);
  // Save (a file is asked for), a template item, or none: the shutdown's save of the settings file
  // and the current template.
  void Save(QObject* sender);
  // The checked template item's file, else the settings file.
  QString CurrentFile() const;

  QString MapFolder;  // the track maps' folder
  // The maps' folder a settings file or template gives, else MapFolder, else the one the version
  // record names.
  QString MapFolderOf(const IniFile& ini) const;

 private:
  // The single windows the libraries declared for that turn of a template's load.
  void ApplyTemplateWindows(TemplateWindow::Turn turn, IniFile& ini);

  SessionHost& host_;
  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
  WindowRegistry& windows_;
  MainGrids& grids_;
  ModelNotifier& notifier_;
  PopupWindows& popups_;
  MainSettingsStore& settings_;
  QString programFile_;
  Panels panels_;
};
