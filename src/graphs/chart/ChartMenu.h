#pragma once

// The chart popup menu of a graph window as data: every item's name, caption, place, radio group
// and its check, visible and enabled states. The option handlers and the analyses read and set
// the states here; the window shows them as a QMenu; settings store the check state per name.

#include <QString>
#include <vector>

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
  ChartMenuItem* Find(const QString& name);
  const ChartMenuItem* Find(const QString& name) const;
  // Items of one submenu ("" for the menu itself), in menu order.
  std::vector<const ChartMenuItem*> Children(const QString& parent) const;

  bool Checked(const QString& name) const;
  bool Visible(const QString& name) const;
  bool VisibleAndChecked(const QString& name) const { return Visible(name) && Checked(name); }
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
  std::vector<ChartMenuItem> items_;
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
