/*
 * Records what the settings dialog sends through its three ports and answers its questions from
 * plain fields that a test can fill. Setters, commands and clicks land in lists, maps or counters,
 * while getters read the fields back or return fixed values, with a neutral answer for an unknown
 * name. FakeMain also keeps its menu items and its DisplayOptions in step in both directions. A
 * test adds the items first, lets the dialog refresh and act, and then reads the records.
 */
#pragma once

// Stand-ins for the windows the settings dialog drives: the main window's items and commands, the
// main track map and the main graph window. Each counts what the dialog asked of it.

#include <QAction>
#include <QObject>
#include <functional>
#include <map>

#include "model/DisplayOptions.h"
#include "widgets/SetupPage.h"
#include "widgets/SetupPorts.h"

class FakeMain : public SetupMainWindow {
 public:
  QObject owner;
  std::map<QString, QAction*> items;
  int optionCalls = 0;
  QList<QAction*> optionItems;
  QStringList commands;
  std::function<void(QAction*)> onOption;  // the owner's handler (then the dialog's refresh)
  StringGrid* grid = nullptr;
  TInputThread* input = nullptr;

  // Its options follow the items added under their table's names, as the main window's menus bind them.
  mutable DisplayOptions options;

  FakeMain() {
    // Carries an option to its item. The loop with the toggled connection in Add ends by itself,
    // because setChecked emits toggled just when the state really changes. A member whose item was
    // not added is passed over.
    options.CheckChanged = [this](bool DisplayOptions::*member) {
      if (QAction* item = Item(QString::fromLatin1(DisplayOptionItemName(member)))) item->setChecked(options.*member);
    };
  }
  // The action belongs to owner and goes with the fake. A checkable item whose name is in the
  // option table is also bound to its member; other items stay unbound.
  QAction* Add(const QString& name, bool checked, bool checkable = true) {
    auto* item = new QAction(name, &owner);
    item->setObjectName(name);
    // Must come before setChecked, which Qt ignores on an action that is not checkable.
    item->setCheckable(checkable);
    item->setChecked(checked);
    items[name] = item;
    for (const DisplayOptionItem& row : DisplayOptionItems())
      if (checkable && name == QLatin1String(row.Item)) {
        const auto member = row.Member;
        // Set by hand, because toggled is connected after setChecked and so misses the initial
        // state.
        options.*member = checked;
        QObject::connect(item, &QAction::toggled, &owner, [this, member](bool on) { options.*member = on; });
      }
    return item;
  }
  QAction* Item(const QString& name) const override {
    const auto it = items.find(name);
    return it == items.end() ? nullptr : it->second;
  }
  DisplayOptions* Options() const override { return &options; }
  void OptionChanged(QAction* item) override {
    // Recorded before onOption runs, so a handler that goes back into the dialog finds this call
    // already counted.
    ++optionCalls;
    optionItems << item;
    if (onOption) onOption(item);
  }
  void Command(const QString& name) override { commands << name; }
  StringGrid* ResultsGrid() const override { return grid; }
  TColor Colour(const QString&) const override { return 0x404040; }
  QFont Font(const QString&) const override { return {}; }
  TInputThread* Input() const override { return input; }
  QStringList injected;
  void InjectCommand(const QString& line) override { injected << line; }
};

class FakeMap : public SetupMapPort {
 public:
  QObject owner;
  std::map<QString, QAction*> items;
  std::map<QString, double> numbers;
  QStringList commands;
  QString fileName;
  int saves = 0;
  // Stays -1 until SetMapOpacity is called, which no alpha from 0 to 255 can be mistaken for.
  int opacityAlpha = -1;
  bool opacityBlend = false;

  QAction* Add(const QString& name, bool checked) {
    auto* item = new QAction(name, &owner);
    item->setObjectName(name);
    item->setCheckable(true);
    item->setChecked(checked);
    items[name] = item;
    return item;
  }
  QAction* MapItem(const QString& name) const override {
    const auto it = items.find(name);
    return it == items.end() ? nullptr : it->second;
  }
  void MapCommand(const QString& name) override { commands << name; }
  double MapNumber(const QString& name) const override {
    const auto it = numbers.find(name);
    return it == numbers.end() ? 0.0 : it->second;
  }
  void SetMapNumber(const QString& name, double value) override { numbers[name] = value; }
  void SetMapOpacity(int alpha, bool blend) override {
    opacityAlpha = alpha;
    opacityBlend = blend;
  }
  TColor MapColour(const QString& name) const override { return name == u"BGColor" ? 0x000000 : 0xFFFFFF; }
  QFont MapFont(const QString&) const override { return {}; }
  QString MapFileName() const override { return fileName; }
  void SaveTrackDefinition() override { ++saves; }
};

class FakeGraph : public SetupGraphPort {
 public:
  GraphOptions marks;
  QStringList checkedSections;
  std::map<QString, bool> hidden;
  std::map<QString, int> numbers;
  QStringList clicks;
  QStringList sections;
  const GraphOptions& GraphMarks() const override { return marks; }
  // The hidden map holds true for an item that is hidden, so an item missing from it counts as
  // visible.
  bool GraphItemVisible(const QString& item) const override {
    const auto it = hidden.find(item);
    return it == hidden.end() || !it->second;
  }
  void GraphClick(const QString& item) override { clicks << item; }
  int GraphNumber(const QString& name) const override {
    const auto it = numbers.find(name);
    return it == numbers.end() ? 0 : it->second;
  }
  // Also logged in clicks with a set: prefix, so that a test can check numbers and clicks in one
  // ordered list.
  void SetGraphNumber(const QString& name, int value) override {
    numbers[name] = value;
    clicks << QStringLiteral("set:") + name;
  }
  QStringList SectionItems() const override { return sections; }
  bool SectionChecked(const QString& caption) const override { return checkedSections.contains(caption); }
  void ShowGraphWindow() override { clicks << QStringLiteral("show"); }
};
