#pragma once

// The program settings file: Save Settings, Load Settings, the menus' checks and the keys only
// the file holds. The main window's panels, fonts and fields travel as MainSettingsValues.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "shell/SettingsKeys.h"

class IniFile;
class MainMenus;
class ModelNotifier;
class QElapsedTimer;
class QWidget;
struct Session;
class ShellUi;
class StringGrid;
class TRMON;
struct WindowContext;
struct WindowRegistry;

class MainSettingsStore {
 public:
  // What a save or a load asks of the main window.
  struct Hooks {
    std::function<MainSettingsValues()> collect;                     // its values as they stand
    std::function<void(const MainSettingsValues&, unsigned)> apply;  // values read, for that reader
    std::function<void()> initForm;                                  // the menu's Load Settings starts the window again
    std::function<WindowContext&()> context;                         // what a window maker gets
  };
  MainSettingsStore(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, ModelNotifier& notifier,
                    TRMON& decoder, QWidget& mainWindow, StringGrid& results, StringGrid& liveSections,
                    QString programFile, Hooks hooks);

  // The file Save Settings writes: DataFileBase with ".ini".
  static QString SaveFile();
  void Save();
  // ask: the menu's Load Settings (the file is asked for, the window started again); else the
  // settings file as it stands.
  void Load(bool ask);
  // The menus' check items under [frmMain].
  void SaveFormLayout(IniFile& ini) const;
  MainSettingsValues Collect() const { return hooks_.collect(); }
  void Apply(const MainSettingsValues& values, unsigned reader) const { hooks_.apply(values, reader); }

  QStringList SaveCaptions;  // every caption of the last save, in order
  int32_t FlashColor = 255;
  int32_t RowSpace = -2;

 private:
  // The captions of Save Settings' steps: each with the time since the save began and of its step.
  struct StepCaptions;
  void SaveSteps(IniFile& ini, StepCaptions& captions);
  // Load Settings: the spreadsheet-interface list sized from the file, its empty slots made.
  void LoadSpreadsheetWindows(IniFile& ini);
  void SetCaption(const QString& text);

  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
  WindowRegistry& windows_;
  ModelNotifier& notifier_;
  TRMON& decoder_;
  QWidget& mainWindow_;
  StringGrid& results_;
  StringGrid& liveSections_;
  QString programFile_;
  Hooks hooks_;
};
