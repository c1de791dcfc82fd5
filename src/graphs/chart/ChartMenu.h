#pragma once

// The chart popup menu of a graph window as data: every item's name, caption, place, radio group
// and its check, visible and enabled states. The window shows them as a QMenu; settings store the
// check state per name. The check items the code reads are members of GraphOptions, bound to their
// items by one table (GraphOptionItems): the analyses read members, never a mark by name.

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "model/GraphOptions.h"

class IniFile;

namespace chart {

enum class MenuKind { Item, Submenu, Separator };

struct ChartMenuItem {
  QString Name;
  QString Caption;
  QString Parent;  // the submenu's name; empty: the menu itself
  MenuKind Kind = MenuKind::Item;
  int RadioGroup = 0;  // radio items of one group and parent exclude each other; 0: no radio item
  bool AutoCheck = false;
  bool Checked = false;
  bool Visible = true;
  bool Enabled = true;
  QString Shortcut;
};

class ChartMenu {
 public:
  // The graph window's menu as a new window has it.
  ChartMenu();

  const std::vector<ChartMenuItem>& Items() const { return items_; }
  // Null when no item has that name.
  const ChartMenuItem* Find(const QString& name) const;
  // Items of one submenu ("" for the menu itself), in menu order.
  std::vector<const ChartMenuItem*> Children(const QString& parent) const;

  // The marks of the bound items.
  const GraphOptions& Options() const { return options_; }
  // The bound item of a member (null only for a table row the menu lacks: UnboundOptions).
  const ChartMenuItem* Item(GraphOption member) const;
  bool VisibleAndChecked(GraphOption member) const;
  // Sets the member and its item's mark, as SetChecked does.
  void Set(GraphOption member, bool checked);
  // The table's names that no item of the menu carries (empty unless the table is misspelt).
  const QStringList& UnboundOptions() const { return unbound_; }

  // The mark of any item by name (the section items, which are made at run time, have no member).
  bool Checked(const QString& name) const;
  bool Visible(const QString& name) const;
  // Checking a radio item unchecks the others of its group and submenu.
  void SetChecked(const QString& name, bool checked);
  void SetVisible(const QString& name, bool visible);
  void SetEnabled(const QString& name, bool enabled);
  void SetCaption(const QString& name, const QString& caption);
  // Appends an item to a submenu (the section items); returns it.
  ChartMenuItem& Add(const ChartMenuItem& item);

  // The check state of every named item, one key per name.
  void SaveStates(IniFile& ini, const QString& section) const;
  void LoadStates(const IniFile& ini, const QString& section);

 private:
  ChartMenuItem* FindItem(const QString& name);
  // Every mark moves here, so the bound member follows it.
  void Mark(ChartMenuItem& item, bool checked);

  std::vector<ChartMenuItem> items_;
  QHash<QString, size_t> index_;      // clicks and settings find items by name
  std::vector<GraphOption> members_;  // by item index; null: the item has no member
  GraphOptions options_;
  QStringList unbound_;
};

// Radio groups of the menu.
namespace group {
constexpr int Type = 1;
constexpr int XAxis = 2;
constexpr int GapReference = 3;
constexpr int CarSelection = 4;
constexpr int CompareLap = 5;
constexpr int BaseLap = 6;
constexpr int Section = 7;
}  // namespace group

}  // namespace chart
