/*
 * Keeps dialog controls in step with menu items and option members that live elsewhere. Each
 * binding call on MirrorBinder connects the control's click, which writes to the source, and
 * stores a closure that shows the source in the control; Refresh runs those closures. Sources are
 * looked up again by name or member on each click and refresh, so no pointer to an item is kept
 * between them. RadioGroup supplies the indexed buttons that the Radio bindings read and set.
 */
#include "widgets/MirrorBinder.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <QSignalBlocker>

#include "model/DisplayOptions.h"

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent, int columns)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(2);
  // Rounds up, so the last column may be shorter: 5 items in 2 columns give (5 + 2 - 1) / 2 = 3
  // rows, with items 0 to 2 in the first column and 3 and 4 in the second. A column count below 1
  // is taken as 1.
  const int perColumn = (static_cast<int>(items.size()) + std::max(1, columns) - 1) / std::max(1, columns);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    group_->addButton(button, i);
    layout->addWidget(button, perColumn > 0 ? i % perColumn : i, perColumn > 0 ? i / perColumn : 0);
    buttons_.push_back(button);
  }
  // QButtonGroup emits idClicked for clicks but not for setChecked, which is why SetItemIndex
  // raises no Clicked.
  connect(group_, &QButtonGroup::idClicked, this, &RadioGroup::Clicked);
}

int RadioGroup::ItemIndex() const { return group_->checkedId(); }

void RadioGroup::SetItemIndex(int index) {
  if (index >= 0 && index < Count()) {
    buttons_[static_cast<size_t>(index)]->setChecked(true);
    return;
  }
  // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted
  // while the buttons are cleared. Any index outside 0 to Count() - 1 ends up here, not just -1.
  group_->setExclusive(false);
  for (QRadioButton* button : buttons_) button->setChecked(false);
  group_->setExclusive(true);
}

QRadioButton* RadioGroup::Button(int index) const {
  return index >= 0 && index < Count() ? buttons_[static_cast<size_t>(index)] : nullptr;
}

QAction* FindMenuItem(const QObject* owner, const QString& name) {
  return owner ? owner->findChild<QAction*>(name) : nullptr;
}

MirrorBinder::MirrorBinder(ItemLookup lookup, QObject* parent) : QObject(parent), lookup_(std::move(lookup)) {}

void MirrorBinder::Box(QAbstractButton* box, const QString& item, Notify notify, bool inverted, Click click,
                       bool followVisible) {
  box->setCheckable(true);
  connect(box, &QAbstractButton::clicked, this, [this, box, item, notify, inverted, click](bool checked) {
    QAction* action = Item(item);
    if (!action) return;
    if (click == Click::Trigger) {
      // The item toggles itself: a click that would leave it as it is does nothing.
      if (action->isChecked() != (checked != inverted)) action->trigger();
      return;
    }
    // Comparing with != flips the value only for an inverted box: ticking one gives true != true,
    // so the item is unchecked. The item is set before notify runs, so the handler already sees
    // the new state.
    action->setChecked(checked != inverted);
    if (notify) notify(action);
    (void)box;
  });
  bindings_.push_back({box, [this, box, item, inverted, followVisible] {
                         const QAction* action = Item(item);
                         if (!action) return;
                         box->setChecked(action->isChecked() != inverted);
                         if (followVisible) box->setVisible(action->isVisible());
                       }});
}

QAction* MirrorBinder::Item(Option option) const { return Item(QString::fromLatin1(DisplayOptionItemName(option))); }

// Unlike the binding by item name, the state comes from the option member, and the item serves for
// triggering, notifying and visibility. A click needs both the options and the item; with either
// absent nothing is written.
void MirrorBinder::Box(QAbstractButton* box, Option option, Notify notify, bool inverted, Click click,
                       bool followVisible) {
  box->setCheckable(true);
  connect(box, &QAbstractButton::clicked, this, [this, option, notify, inverted, click](bool checked) {
    DisplayOptions* options = Options();
    QAction* action = Item(option);
    if (!options || !action) return;
    const bool wanted = checked != inverted;
    if (click == Click::Trigger) {
      // The item toggles itself: a click that would leave the option as it is does nothing.
      if (options->*option != wanted) action->trigger();
      return;
    }
    options->Set(option, wanted);
    if (notify) notify(action);
  });
  // Showing the check needs only the options. If the item is absent the box still follows the
  // member and just keeps its visibility.
  bindings_.push_back({box, [this, box, option, inverted, followVisible] {
                         const DisplayOptions* options = Options();
                         if (!options) return;
                         box->setChecked(options->*option != inverted);
                         if (followVisible)
                           if (const QAction* action = Item(option)) box->setVisible(action->isVisible());
                       }});
}

void MirrorBinder::Radio(RadioGroup* group, const QStringList& items, std::function<void(int)> choose, int noneIndex) {
  connect(group, &RadioGroup::Clicked, this, [choose](int index) {
    if (choose) choose(index);
  });
  bindings_.push_back({group, [this, group, items, noneIndex] {
                         // Tells "no item exists" from "items exist but none is checked": the
                         // first leaves the group alone, the second shows noneIndex. Absent items
                         // still hold their place, so with the first absent and the second checked
                         // the index is 1.
                         bool any = false;
                         for (int i = 0; i < items.size(); ++i) {
                           const QAction* action = Item(items[i]);
                           if (!action) continue;
                           any = true;
                           if (action->isChecked()) {
                             group->SetItemIndex(i);
                             return;
                           }
                         }
                         if (any) group->SetItemIndex(noneIndex);
                       }});
}

void MirrorBinder::Radio(RadioGroup* group, std::vector<Option> options, std::function<void(int)> choose,
                         int noneIndex) {
  connect(group, &RadioGroup::Clicked, this, [choose](int index) {
    if (choose) choose(index);
  });
  bindings_.push_back({group, [this, group, options, noneIndex] {
                         const DisplayOptions* values = Options();
                         if (!values) return;
                         for (size_t i = 0; i < options.size(); ++i)
                           if (values->*options[i]) {
                             group->SetItemIndex(static_cast<int>(i));
                             return;
                           }
                         // Reached when every listed option is off; a noneIndex of -1 clears the
                         // group through SetItemIndex.
                         group->SetItemIndex(noneIndex);
                       }});
}

void MirrorBinder::Custom(QAbstractButton* box, std::function<void(QAbstractButton&)> show,
                          std::function<void(bool)> apply) {
  box->setCheckable(true);
  // Either callback may be empty: without apply a click writes nothing, and without show Refresh
  // passes the box by.
  if (apply) connect(box, &QAbstractButton::clicked, this, [apply](bool checked) { apply(checked); });
  if (show) bindings_.push_back({box, [box, show] { show(*box); }});
}

void MirrorBinder::Refresh() const {
  for (const Binding& binding : bindings_) {
    // The show closures hold raw pointers to their controls, so this check must come first: the
    // QPointer turns null once a control is destroyed, and its binding is then skipped.
    if (!binding.control) continue;
    // setChecked would otherwise emit toggled to whoever listens to the box; the blocker lasts
    // until the end of this pass of the loop.
    const QSignalBlocker blocker(binding.control.data());
    binding.show();
  }
}
