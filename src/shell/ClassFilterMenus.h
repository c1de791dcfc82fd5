#pragma once

// The Classes submenus of the grids' popups: one item per class of the session, "All" and
// "My Class", their checks kept in ClassMenus.ini.

#include <functional>

class QAction;
class QMenu;
class QObject;
struct Session;

class ClassFilterMenus {
 public:
  // toggled: a class item was clicked (the main window's option handler saves and applies it).
  ClassFilterMenus(Session& session, QObject& context, std::function<void(QAction*)> toggled);

  // The popup's Classes submenu (or the submenu itself) filled with the session's classes.
  void FillClassesSubMenu(QMenu* popup);
  void SelectAllClasses(QMenu* submenu);
  void SelectMyClass(QMenu* submenu);

 private:
  QMenu* ClassesSubMenu(QMenu* popup) const;

  Session& session_;
  QObject& context_;
  std::function<void(QAction*)> toggled_;
};
