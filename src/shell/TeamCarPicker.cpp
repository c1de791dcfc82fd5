// The team car list, the session's team car and car status by hand.

#include <QAction>

#include "model/DisplayOptions.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/Session.h"
#include "model/TeamCar.h"
#include "shell/MainMenus.h"
#include "shell/SettingsKeys.h"
#include "shell/ShellUi.h"
#include "shell/TeamCarPicker.h"
// Brings the session's team car in line with the settings: index -1 when no team car is set,
// otherwise FollowTeamCar picks from the whole list. ChooseTeamCars and FindCar call it last,
// after storing the list, so that the session does not stay on the former car.
void TeamCarPicker::ResolveTeamCar() {
  if (CurrentSettings().MainOptions.TeamCar().isEmpty())
    SetTeamCarIndex(session_, -1);
  else
    FollowTeamCar(session_, CurrentSettings().MainOptions.TeamCars);
}

TeamCarPicker::TeamCarPicker(Session& session, ShellUi& ui, MainMenus& menus)
    : session_(session), ui_(ui), menus_(menus) {}

// Only the mnuSetTeamCar item asks for a number; any other sender, or none, just tidies the stored
// list and resolves the car again.
void TeamCarPicker::ChooseTeamCars(QObject* sender) {
  // 1: a cancelled box keeps the proposal
  if (sender && sender == menus_.Item(QStringLiteral("mnuSetTeamCar"))) {
    QString answer = menus_.Options().TeamCars;
    ui_.InputBox(QStringLiteral("Set Team Car"), QStringLiteral("Enter Car Number"), answer);
    menus_.Options().SetTeamCars(answer);
  }
  // 2, 3: the list made plain, and its caption
  menus_.Options().SetTeamCars(menus_.Options().TeamCars);
  ResolveTeamCar();
}

void TeamCarPicker::FindCar() {
  QString answer;
  if (!ui_.InputBox(QStringLiteral("Find Car (") + CurrentSettings().MainOptions.TeamCars + u')',
                    QStringLiteral("Enter Car Number(s) to Find. Use comma or space to separate car numbers.\n"
                                   "Enter 'x' to clear all, 'xNr' to remove Nr"),
                    answer))
    return;
  menus_.Options().SetTeamCars(FindCarList(menus_.Options().TeamCars, answer));
  ResolveTeamCar();
}

void TeamCarPicker::HideCompetitor(int32_t row, const QString& proposal) {
  // row only decides whether anything happens; the car itself is found by the number confirmed in
  // the box.
  if (row < 1) return;
  QString number = proposal;
  if (!ui_.InputBox(QStringLiteral("Hide Competitor"), QStringLiteral("Hide Competitor"), number)) return;
  number = number.trimmed();
  if (number.isEmpty()) return;
  const int32_t index = GetCompetitorIndex(session_, number, 0, true);
  // An unknown number must not reach the array access below, so both ends of the index are tested.
  if (index < 0 || index >= session_.LiveCompetitors.Length()) return;
  TCompetitorInfo& car = session_.LiveCompetitors[index];
  // A car that is active or in the pit is hidden without a second question. "Active" must match
  // exactly, "In Pit" in any case. Other statuses, such as "(Active)", lead to the box below,
  // whose proposal "Active" brings the car back when confirmed.
  if (car.Status == u"Active" || car.Status.toUpper() == u"IN PIT") {
    car.Status = QStringLiteral("(Active)");
    return;
  }
  QString status = QStringLiteral("Active");
  if (ui_.InputBox(QStringLiteral("Change Car Status"), QStringLiteral("Change Car Satus (") + car.Status + u')',
                   status))
    car.Status = status;
}

void TeamCarPicker::HideAllCars() {
  for (int32_t i = 0; i < session_.LiveCompetitors.Length(); ++i) {
    TCompetitorInfo& car = session_.LiveCompetitors[i];
    // The parentheses mark the hidden state, as in HideCompetitor: "Active" becomes "(Active)" and
    // "In Pit" becomes "(Pit)".
    car.Status = car.Status == u"Active" ? QStringLiteral("(Active)") : QStringLiteral("(Pit)");
  }
}
