// The team car and follow cars, car status by hand, and the class filters of the popup menus.

#include <QAction>
#include <QMenu>

#include "model/Session.h"
#include "model/GridSettings.h"
#include "model/Registry.h"
#include "platform/IniFile.h"
#include "shell/SettingsKeys.h"
#include "shell/StartupSettings.h"
#include "shell/TfrmMain.h"
#include "utils/ProgramLocation.h"

namespace {

// Keeps the list of team cars and the car it resolves to, changes car statuses by hand, and builds
// the class filter submenus. The TeamCars text is the source: setTeamCar and FindCar change it,
// ResolveTeamCar turns it into TeamCarIndex and TeamCarInfo, and SelectMyClass reads its class
// name from there. FillClassesSubMenu creates the items that the two Select methods check.
// IsFixedClassItem knows the two fixed entries by their text alone, so a changed label has to be
// changed here too.
bool IsFixedClassItem(const QAction* item) { return item->text() == u"All" || item->text() == u"My Class"; }

}  // namespace

// Only the first car of the list is looked up. On return TeamCarIndex is either -1 or a valid
// position in LiveCompetitors. With -1, TeamCarInfo still holds the car found before, so the index
// has to be tested first.
void TfrmMain::ResolveTeamCar() {
  const QString first = FirstTeamCar(CurrentSettings().TeamCars);
  if (first.isEmpty()) {
    session_.TeamCarIndex = -1;
    return;
  }
  session_.TeamCarIndex = GetCompetitorIndex(first, 0, false);
  if (session_.TeamCarIndex >= 0 && session_.TeamCarIndex < session_.LiveCompetitors.Length())
    session_.TeamCarInfo = session_.LiveCompetitors[session_.TeamCarIndex];
  else
    session_.TeamCarIndex = -1;
}

// Only the menu item itself opens the box; with another sender, or null, the present list is just
// normalized, shown in the caption and resolved again.
void TfrmMain::setTeamCar(QObject* sender) {
  // 1: a cancelled box keeps the proposal
  if (sender && sender == Item(QStringLiteral("mnuSetTeamCar"))) {
    QString answer = CurrentSettings().TeamCars;
    ui_.InputBox(QStringLiteral("Set Team Car"), QStringLiteral("Enter Car Number"), answer);
    CurrentSettings().TeamCars = answer;
  }
  // 2, 3
  CurrentSettings().TeamCars = NormalizeTeamCars(CurrentSettings().TeamCars);
  if (QAction* item = Item(QStringLiteral("mnuSetTeamCar")))
    item->setText(QStringLiteral("Set Team Car [") + CurrentSettings().TeamCars + u']');
  // The index has to match the new list before the panel and the windows below are refreshed.
  ResolveTeamCar();
  // 4: the splits panel's team-car rows follow the list
  pnlSplitsResize();
  RefreshBestLapWindows();
  RefreshSplitWindows();
  RefreshLapCharts();
}

void TfrmMain::FindCar() {
  QString answer;
  if (!ui_.InputBox(QStringLiteral("Find Car (") + CurrentSettings().TeamCars + u')',
                    QStringLiteral("Enter Car Number(s) to Find. Use comma or space to separate car numbers.\n"
                                   "Enter 'x' to clear all, 'xNr' to remove Nr"),
                    answer))
    return;
  CurrentSettings().TeamCars = FindCarList(CurrentSettings().TeamCars, answer);
  ResolveTeamCar();
  if (QAction* item = Item(QStringLiteral("mnuSetTeamCar")))
    item->setText(QStringLiteral("Set Team Car [") + CurrentSettings().TeamCars + u']');
}

// The row only guards the call; the car is found by the number typed, which may differ from the
// proposal.
void TfrmMain::HideCompetitor(int32_t row, const QString& proposal) {
  if (row < 1) return;
  QString number = proposal;
  if (!ui_.InputBox(QStringLiteral("Hide Competitor"), QStringLiteral("Hide Competitor"), number)) return;
  number = number.trimmed();
  if (number.isEmpty()) return;
  const int32_t index = GetCompetitorIndex(number, 0, true);
  if (index < 0 || index >= session_.LiveCompetitors.Length()) return;
  TCompetitorInfo& car = session_.LiveCompetitors[index];
  // The brackets work as a toggle: "Active" becomes "(Active)" without a question, and a second
  // call finds "(Active)", falls through and proposes "Active" again.
  if (car.Status == u"Active" || car.Status.toUpper() == u"IN PIT") {
    car.Status = QStringLiteral("(Active)");
    return;
  }
  QString status = QStringLiteral("Active");
  if (ui_.InputBox(QStringLiteral("Change Car Status"), QStringLiteral("Change Car Satus (") + car.Status + u')',
                   status))
    car.Status = status;
}

void TfrmMain::mnuHideAllCarsClick() {
  for (int32_t i = 0; i < session_.LiveCompetitors.Length(); ++i) {
    TCompetitorInfo& car = session_.LiveCompetitors[i];
    car.Status = car.Status == u"Active" ? QStringLiteral("(Active)") : QStringLiteral("(Pit)");
  }
}

QMenu* TfrmMain::ClassesSubMenu(QMenu* popup) const {
  if (!popup) return nullptr;
  // The ampersand marks a keyboard mnemonic in Qt, so "&Classes" has to match as well.
  for (QAction* item : popup->actions())
    if (item->menu() && QString(item->text()).remove(u'&') == u"Classes") return item->menu();
  return nullptr;
}

void TfrmMain::FillClassesSubMenu(QMenu* popup) {
  QMenu* classes = ClassesSubMenu(popup);
  if (!classes) classes = popup;  // a Classes submenu handed in directly
  if (!classes) return;
  QStringList names;
  for (int32_t c = 1; c < session_.ClassLeaders.Length(); ++c)
    if (!session_.ClassLeaders[c].ClassName.isEmpty()) names << session_.ClassLeaders[c].ClassName;
  // A filter needs two named classes to choose between. Entry 0 is not counted: three entries with
  // both 1 and 2 named show the submenu, with one of them blank it is hidden.
  if (session_.ClassLeaders.Length() <= 2 || names.size() < 2) {
    classes->menuAction()->setVisible(false);
    return;
  }
  classes->menuAction()->setVisible(true);
  // Runs only for an empty submenu, so later fills do not add the fixed entries twice.
  if (classes->actions().isEmpty()) {
    QAction* all = classes->addAction(QStringLiteral("All"));
    all->setObjectName(QStringLiteral("mnuAllClasses"));
    all->setCheckable(true);
    connect(all, &QAction::triggered, this, [this, classes] { SelectAllClasses(classes); });
    QAction* mine = classes->addAction(QStringLiteral("My Class"));
    mine->setObjectName(QStringLiteral("mnuMyClass"));
    mine->setCheckable(true);
    connect(mine, &QAction::triggered, this, [this, classes] { SelectMyClass(classes); });
    classes->addSeparator();
  }
  // A class that left the session keeps its item, hidden.
  for (QAction* item : classes->actions())
    if (item->isCheckable() && !IsFixedClassItem(item)) item->setVisible(names.contains(item->text()));
  IniFile ini(DataFolder + QStringLiteral("ClassMenus.ini"));
  for (const QString& name : names) {
    const auto existing = std::find_if(classes->actions().cbegin(), classes->actions().cend(),
                                       [&name](const QAction* a) { return a->isCheckable() && a->text() == name; });
    if (existing != classes->actions().cend()) {
      (*existing)->setVisible(true);
      continue;
    }
    QAction* item = classes->addAction(name);
    item->setObjectName(ClassItemName(name));
    item->setCheckable(true);
    // The object name is the key, so it is set first. A class the file does not know starts
    // checked.
    item->setChecked(ini.ReadBool(QStringLiteral("frmMain"), item->objectName(), true));
    connect(item, &QAction::triggered, this, [this, item] { toggleMenuItem(item); });
  }
  ini.Reload();  // read only
}

void TfrmMain::SelectAllClasses(QMenu* submenu) {
  if (!submenu) return;
  // setChecked does not emit triggered, so the items' own handlers stay quiet and one
  // toggleMenuItem call at the end covers them all. The fixed entries are unchecked again and so
  // act as buttons.
  for (QAction* item : submenu->actions())
    if (item->isCheckable()) item->setChecked(!IsFixedClassItem(item));
  toggleMenuItem(nullptr);
}

void TfrmMain::SelectMyClass(QMenu* submenu) {
  if (!submenu) return;
  for (QAction* item : submenu->actions())
    if (item->isCheckable())
      item->setChecked(!IsFixedClassItem(item) && item->text() == session_.TeamCarInfo.ClassName);
  toggleMenuItem(nullptr);
}

void TfrmMain::ClearClassesSubMenu(QMenu* popup) {
  QMenu* classes = ClassesSubMenu(popup);
  if (!classes) return;
  // actions() returns a copy of the list, so removing items inside the loop is allowed.
  for (QAction* item : classes->actions())
    if (!IsFixedClassItem(item)) {
      // Taken out at once because deleteLater keeps the object until the event loop runs, and a
      // fill before then would find the old item and reuse it.
      classes->removeAction(item);
      item->deleteLater();
    }
}
