#pragma once

// The Options menu: the one handler after every option item, the setting prompts, the colours and
// fonts, the team car list and the live sections popup's Hide Competitor.

#include <QString>
#include <cstdint>
#include <functional>

#include "widgets/MainServices.h"

class ClassFilterMenus;
class SessionHost;
class MainMenus;
class QFont;
class QLabel;
class QListWidget;
class QObject;
class QSplitter;
class QWidget;
class ResultsGridInteraction;
struct Session;
class ShellUi;
class StringGrid;
class TRMON;
class TeamCarPicker;
struct MainGrids;
struct WindowRegistry;

class OptionsController {
 public:
  // The main window's controls the options set.
  struct Panels {
    QWidget& window;
    StringGrid& results;
    StringGrid& status;
    StringGrid& liveSections;
    StringGrid& fastestSplits;
    QListWidget& announcements;
    QLabel* banner;
    QLabel* carsInPit;
    QSplitter* resultsSplitter;  // the results beside the map panel
    QWidget* trackMap;
  };
  // What the options ask of the main window.
  struct Hooks {
    std::function<void()> sizeSessionStatus;  // the status panel follows its font
    std::function<void()> splitsResize;       // the splits panel's rows follow the team cars
    std::function<void()> refreshWindows;     // best laps, splits and lap charts
    std::function<void()> updateDisplays;
    std::function<void(bool)> refreshGrids;
    std::function<void(bool)> applyTheme;
    std::function<int32_t()> applicationColor;
    std::function<ResultsGridInteraction*()> gridEditing;  // null until the results grid's editing is in
  };
  // qRankLap, flashColor and announcementColor: the values the prompts set.
  OptionsController(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, MainGrids& grids,
                    SessionHost& host, TeamCarPicker& teamCar, ClassFilterMenus& classMenus, int32_t& flashColor,
                    int32_t& announcementColor, Panels panels, Hooks hooks);

  // Connects the option, colour, font and team car items (their handlers live while `context` does).
  void Wire(QObject* context);

  void toggleMenuItem(QObject* sender);
  // The team car list applied: the session's team car, the windows that show it (TeamCarPicker.h).
  void setTeamCar(QObject* sender);
  void setSortByQRankPlus(QObject* sender);
  void SetLapFactor();
  void SetTODoffset();
  // Options > Session Type: the operator's type of the current run (R, Q, P or T), which holds
  // against the run's name and the feed until a new run begins.
  void SetSessionType();
  void ChooseColorSetting(int32_t& color);
  // A colour or a font of the Options menu, asked for and applied (the main window's background is
  // its own).
  void Choose(MainChoice choice);
  void setFont();
  void SetLiveSectionsFont();
  void SetAnnouncementFont();
  void ResetFonts();
  // The font of the main window, its grids and texts, and of every tool window and its grids.
  void ApplyFontEverywhere(const QFont& chosen);

  QString CompareCar;

 private:
  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
  WindowRegistry& windows_;
  MainGrids& grids_;
  SessionHost& host_;
  TeamCarPicker& teamCar_;
  ClassFilterMenus& classMenus_;
  int32_t& flashColor_;
  int32_t& announcementColor_;
  Panels panels_;
  Hooks hooks_;
  int32_t liveSectionsRow_ = -1;  // the live sections popup's row and "Nr" cell
  QString liveSectionsNr_;
};
