#pragma once

// A window's own menu options as a struct: one bool member per check item, bound through one table
// (item name <-> member). The window's code reads members; the item keeps its name because the
// settings file stores the check marks under it. A click, a radio group or a restored settings file
// moves the member with the mark; Set moves the mark with the member.

#include <QAction>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

template <class Options>
struct CheckItemBinding {
  const char* Item;
  bool Options::*Member;
};

template <class Options>
class CheckItemBinder {
 public:
  using Table = std::vector<CheckItemBinding<Options>>;
  using Lookup = std::function<QAction*(const QString&)>;

  // Binds every row to the checkable item the lookup finds; returns the names it found no
  // checkable item for (the caller reports them: a misspelt name must not read "false" in silence).
  QStringList Bind(Options& options, const Table& table, const Lookup& find) {
    options_ = &options;
    bound_.clear();
    owner_ = std::make_unique<QObject>();
    QStringList missing;
    for (const CheckItemBinding<Options>& row : table) {
      QAction* item = find(QString::fromLatin1(row.Item));
      if (!item || !item->isCheckable()) {
        missing << QString::fromLatin1(row.Item);
        continue;
      }
      const auto member = row.Member;
      options.*member = item->isChecked();
      QObject::connect(item, &QAction::toggled, owner_.get(),
                       [this, member](bool checked) { options_->*member = checked; });
      bound_.emplace_back(member, item);
    }
    return missing;
  }

  // Binds to the checkable actions named so under root (a window and its menus).
  QStringList Bind(Options& options, const Table& table, QObject* root) {
    return Bind(options, table, [root](const QString& name) { return root->findChild<QAction*>(name); });
  }

  // Sets a bound member and its item's check mark (which a radio group may answer).
  void Set(bool Options::*member, bool value) {
    if (!options_) return;
    options_->*member = value;
    if (QAction* item = Item(member)) item->setChecked(value);
  }

  QAction* Item(bool Options::*member) const {
    for (const auto& [bound, item] : bound_)
      if (bound == member) return item;
    return nullptr;
  }

 private:
  Options* options_ = nullptr;
  std::vector<std::pair<bool Options::*, QAction*>> bound_;
  // Owns the connections, so a rebind or the binder's end drops them.
  std::unique_ptr<QObject> owner_;
};
