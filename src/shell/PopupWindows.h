#pragma once

// The tool windows the PopUps menu opens: the declared windows, numbered scoreboards, clocks,
// graphs and maps, the analysis maps, Close All and Undock All, and the time cards.

#include <QFont>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>

class IniFile;
class MainMenus;
class QObject;
class QWidget;
struct Session;
class ShellUi;
class StringGrid;
class ToolWindow;
struct MainGrids;
struct ModelChanges;
struct WindowContext;
struct WindowRegistry;

class PopupWindows {
 public:
  // What the commands ask of the main window.
  struct Hooks {
    std::function<WindowContext&()> context;       // what a window maker gets
    std::function<QFont()> hostFont;               // the font a toggled window docks with
    std::function<int32_t()> rowSpace;             // the scoreboards' row spacing
    std::function<QString()> settingsFile;         // the settings file of a new window
    std::function<QString()> templateFile;         // the template a scoreboard reads
    std::function<void(const QString&)> announce;  // a line in the announcements
    std::function<void()> hideReplayRemote;        // Close All hides the replay remote
  };
  PopupWindows(Session& session, ShellUi& ui, MainMenus& menus, WindowRegistry& windows, MainGrids& grids,
               QWidget& mainWindow, StringGrid& results, Hooks hooks);

  // Connects the PopUps menu's window items (their handlers live while `context` does).
  void Wire(QObject* context);

  // The PopUps item a window library declared for that window (WindowDeclarations()).
  void PopupsCommand(const QString& registeredName);
  void OpenTimingWindow();
  // A scoreboard's number, name and the results grid's font.
  void NameScoreboard(ToolWindow& window, size_t index);
  void AddCustom();
  // kind: 0 best lap, 1 best splits, 2 best rolling lap; the menu item as sender toggles it.
  void ShowAnalysisMap(int kind, QObject* sender);
  // Whether the program's settings or `templateIni` show the analysis map of that kind (its section
  // says Visible or Docked): a template leaves a map that neither shows to its first use.
  bool AnalysisMapShown(int kind, const IniFile& templateIni) const;
  void CloseAllPopups();
  void UndockAll();
  void ShowTrackEditor();
  void ExcelExport();
  // "Time Card" and "Compare 2 Laps" as sender; none from the display pass.
  void DisplayTimeCard(QObject* sender = nullptr);

  // The display pass hands the cars whose standing the drain followed up since the last pass
  // (ModelChanges::StandingCars); they wait here, by number, until a time card of theirs refreshed.
  void TakeNewLaps(const ModelChanges& pending);
  bool NewLapsWaiting() const { return !newLapCars_.isEmpty(); }
  const QStringList& NewLapCars() const { return newLapCars_; }
  void ForgetNewLaps() { newLapCars_.clear(); }

 private:
  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
  WindowRegistry& windows_;
  MainGrids& grids_;
  QWidget& mainWindow_;
  StringGrid& results_;
  Hooks hooks_;
  QStringList newLapCars_;
};
