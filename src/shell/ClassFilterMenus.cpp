// The Classes submenus of the grids' popups.

#include <QAction>
#include <QMenu>
#include <algorithm>

#include "model/Session.h"
#include "platform/IniFile.h"
#include "shell/ClassFilterMenus.h"
#include "shell/SettingsKeys.h"
#include "utils/ProgramLocation.h"

namespace {

// Class items and the two command items are told apart by text alone, so these strings must match
// the ones FillClassesSubMenu adds.
bool IsFixedClassItem(const QAction* item) { return item->text() == u"All" || item->text() == u"My Class"; }

}  // namespace

ClassFilterMenus::ClassFilterMenus(Session& session, QObject& context, std::function<void(QAction*)> toggled)
    : session_(session), context_(context), toggled_(std::move(toggled)) {}

QMenu* ClassFilterMenus::ClassesSubMenu(QMenu* popup) const {
  if (!popup) return nullptr;
  // The text may carry a mnemonic mark, so "&Classes" has to match as well; an item without a
  // submenu is passed over even when its text fits.
  for (QAction* item : popup->actions())
    if (item->menu() && QString(item->text()).remove(u'&') == u"Classes") return item->menu();
  return nullptr;
}

void ClassFilterMenus::FillClassesSubMenu(QMenu* popup) {
  QMenu* classes = ClassesSubMenu(popup);
  if (!classes) classes = popup;  // a Classes submenu handed in directly
  if (!classes) return;
  QStringList names;
  // Entry 0 of the table is never offered as a class, and blank names are dropped.
  for (int32_t c = 1; c < session_.ClassLeaders.Length(); ++c)
    if (!session_.ClassLeaders[c].ClassName.isEmpty()) names << session_.ClassLeaders[c].ClassName;
  // A filter needs at least two named classes. With Length 3 and one blank name, names holds 1
  // entry and the submenu's own entry is hidden; items made earlier stay in it for a later fill.
  if (session_.ClassLeaders.Length() <= 2 || names.size() < 2) {
    classes->menuAction()->setVisible(false);
    return;
  }
  classes->menuAction()->setVisible(true);
  // Only the first fill adds the fixed items and the separator; later fills find the menu
  // populated and touch class items alone.
  if (classes->actions().isEmpty()) {
    QAction* all = classes->addAction(QStringLiteral("All"));
    all->setObjectName(QStringLiteral("mnuAllClasses"));
    all->setCheckable(true);
    QObject::connect(all, &QAction::triggered, &context_, [this, classes] { SelectAllClasses(classes); });
    QAction* mine = classes->addAction(QStringLiteral("My Class"));
    mine->setObjectName(QStringLiteral("mnuMyClass"));
    mine->setCheckable(true);
    QObject::connect(mine, &QAction::triggered, &context_, [this, classes] { SelectMyClass(classes); });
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
      // The item keeps its present check instead of reading the file again. A name listed twice
      // also ends here, as the first pass has just added its item.
      continue;
    }
    QAction* item = classes->addAction(name);
    item->setObjectName(ClassItemName(name));
    item->setCheckable(true);
    // A class with no stored value starts checked, so a newly seen class is shown.
    item->setChecked(ini.ReadBool(QStringLiteral("frmMain"), item->objectName(), true));
    QObject::connect(item, &QAction::triggered, &context_, [this, item] { toggled_(item); });
  }
  ini.Reload();  // read only
}

// Hidden class items are checked too. "All" and "My Class" end unchecked, so they act as commands
// rather than states. setChecked does not emit triggered, so the per-item handlers stay quiet and
// one call with nullptr reports the whole change.
void ClassFilterMenus::SelectAllClasses(QMenu* submenu) {
  if (!submenu) return;
  for (QAction* item : submenu->actions())
    if (item->isCheckable()) item->setChecked(!IsFixedClassItem(item));
  toggled_(nullptr);
}

// Works like SelectAllClasses but leaves only the team car's class checked; if no item bears that
// name, every class item ends unchecked.
void ClassFilterMenus::SelectMyClass(QMenu* submenu) {
  if (!submenu) return;
  for (QAction* item : submenu->actions())
    if (item->isCheckable())
      item->setChecked(!IsFixedClassItem(item) && item->text() == session_.TeamCarInfo.ClassName);
  toggled_(nullptr);
}
