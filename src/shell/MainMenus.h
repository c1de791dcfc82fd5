#pragma once

// Every menu of the main window from one table: the main menu bar and the popup menus of the
// announcement list and the grids.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "model/DisplayOptions.h"
#include "model/ProgramSettings.h"
#include "utils/FormerItemNames.h"
#include "widgets/CheckItemBinder.h"
#include "widgets/WindowRegistry.h"

class IniFile;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

struct MenuEntry {
  enum class Kind { Menu, Item, Separator };
  Kind kind;
  const char* name;      // object name; menus and items are found by it
  const char* parent;    // "" for a menu of the menu bar; a popup menu's name for its items
  const char* caption;   // "&&" shows one "&"
  const char* shortcut;  // QKeySequence text; "" none
  bool checkable;
  const char* group;  // radio group; "" none
  bool checked;       // as the window is designed
  bool visible;
  bool enabled;
};

// The table itself, in menu order.
const std::vector<MenuEntry>& MainMenuTable();
// The places of the main window's own PopUps items; the items the window libraries declare
// (WindowDeclarations()) go among them by theirs.
struct PopupsPlace {
  const char* name;
  int place;
};
const std::vector<PopupsPlace>& PopupsPlaces();
// Items whose click is left without a handler on purpose, each with the reason (its window is not
// built yet, the item is only read where it is used, the window keeps it hidden).
struct UnwiredItem {
  const char* name;
  const char* reason;
};
const std::vector<UnwiredItem>& UnwiredMenuItems();
// Names of the popup menus (not on the menu bar).
bool IsPopupMenu(const QString& name);
// The hints of the items that have one.
struct MenuHint {
  const char* name;
  const char* hint;
};
const std::vector<MenuHint>& MainMenuHints();

// Why the program cannot start with these options on no menu; empty when there are none.
QString UnboundOptionsProblem(const QStringList& unbound);

class MainMenus {
 public:
  MainMenus() = default;
  // The options outlive the menus: their marks and caption stop following.
  ~MainMenus();
  MainMenus(const MainMenus&) = delete;
  MainMenus& operator=(const MainMenus&) = delete;

  // Builds the menu bar and the popups, owned by window, with the declared PopUps items
  // (DeclaredPopupsItems()) among the main window's own.
  void Build(QMenuBar* bar, QWidget* window, const std::vector<std::pair<QString, PopupsItem>>& declared = {});

  QAction* Item(const QString& name) const;  // nullptr when unknown
  QMenu* Menu(const QString& name) const;
  void SetChecked(const QString& name, bool checked);
  // Every checkable item by name (what a saved layout restores).
  std::vector<QAction*> CheckItems() const;
  // Whether a handler is connected to the item's click (a menu: to its opening).
  bool Wired(const QString& name) const;

  // The options the check items are: the program settings' one object (ProgramSettings::MainOptions),
  // bound by Build.
  DisplayOptions& Options() { return options_; }
  const DisplayOptions& Options() const { return options_; }
  // Binds the options to the items of `table`: each member takes its item's check mark now and at
  // every change, and a member set through DisplayOptions::Set checks its item; the team-car list
  // writes the Set Team Car caption. Gives the names of `table` that no menu has as a check item
  // (the program refuses to start with one).
  QStringList BindOptions(const std::vector<DisplayOptionItem>& table = DisplayOptionItems());
  // What the last binding left unbound.
  const QStringList& UnboundOptions() const { return unbound_; }

 private:
  QHash<QString, QAction*> items_;
  QHash<QString, QMenu*> menus_;
  DisplayOptions& options_ = CurrentSettings().MainOptions;
  CheckItemBinder<DisplayOptions> binder_;
  QStringList unbound_;
};
