#pragma once

// The team car list (Set Team Car, Find Car), the car it names first in the session, and car
// status by hand (Hide Competitor, Hide All Cars).

#include <QString>
#include <cstdint>

class MainMenus;
class QObject;
struct Session;
class ShellUi;

class TeamCarPicker {
 public:
  TeamCarPicker(Session& session, ShellUi& ui, MainMenus& menus);

  // The "Set Team Car" item as sender asks for the list; any sender applies it as it stands then.
  void ChooseTeamCars(QObject* sender);
  // The session's team car: the first of the list that races, else none.
  void ResolveTeamCar();
  void FindCar();
  void HideCompetitor(int32_t row, const QString& proposal);
  void HideAllCars();

 private:
  Session& session_;
  ShellUi& ui_;
  MainMenus& menus_;
};
