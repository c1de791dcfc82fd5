#pragma once

// Stand-ins for the windows the settings dialog drives: the main window's items and commands, the
// main track map and the main graph window. Each counts what the dialog asked of it.

#include <QAction>
#include <QObject>
#include <functional>
#include <map>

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

  QAction* Add(const QString& name, bool checked, bool checkable = true) {
    auto* item = new QAction(name, &owner);
    item->setObjectName(name);
    item->setCheckable(checkable);
    item->setChecked(checked);
    items[name] = item;
    return item;
  }
  QAction* Item(const QString& name) const override {
    const auto it = items.find(name);
    return it == items.end() ? nullptr : it->second;
  }
  void OptionChanged(QAction* item) override {
    ++optionCalls;
    optionItems << item;
    if (onOption) onOption(item);
  }
  void Command(const QString& name) override { commands << name; }
  StringGrid* ResultsGrid() const override { return grid; }
  TColor Colour(const QString&) const override { return 0x404040; }
  QFont Font(const QString&) const override { return {}; }
  TInputThread* Input() const override { return input; }
};
