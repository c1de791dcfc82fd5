#pragma once

// Controls of the settings dialogs that are views of another window's menu items, or of the main
// window's options (DisplayOptions members, whose items the options' table names). A refresh sets
// each control from its item or member with the control's signals blocked, so showing state never
// writes it back; a click sets the item (the member) and calls the owner's option handler, or
// triggers the item when the item toggles itself. An item that is not there (its window was never
// made), or options that are not (no main window), leave the control as it is and make its click
// do nothing.

#include <QGroupBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QRadioButton;
struct DisplayOptions;

// A titled group of radio buttons with an item index, as the dialogs' radio groups are.
class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr, int columns = 1);
  int ItemIndex() const;
  // -1 clears every button.
  void SetItemIndex(int index);
  int Count() const { return static_cast<int>(buttons_.size()); }
  QRadioButton* Button(int index) const;

 signals:
  // A click by the user (not SetItemIndex).
  void Clicked(int index);

 private:
  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
};

class MirrorBinder : public QObject {
  Q_OBJECT

 public:
  using ItemLookup = std::function<QAction*(const QString& name)>;
  using Notify = std::function<void(QAction* item)>;
  using OptionsLookup = std::function<DisplayOptions*()>;
  using Option = bool DisplayOptions::*;
  enum class Click { SetAndNotify, Trigger };

  explicit MirrorBinder(ItemLookup lookup, QObject* parent = nullptr);
  // Where the member bindings find the main window's options (null: there are none).
  void SetOptions(OptionsLookup options) { options_ = std::move(options); }

  // The box shows the item's check (inverted: its opposite). A click sets the item to the box's
  // state (or its opposite) and calls notify with it; Click::Trigger triggers the item instead.
  // followVisible: the box is shown only while the item is.
  void Box(QAbstractButton* box, const QString& item, Notify notify, bool inverted = false,
           Click click = Click::SetAndNotify, bool followVisible = false);
  // The same for an option of the main window: the box shows the member, a click sets it through
  // DisplayOptions::Set (or triggers its item) and notify gets the member's item.
  void Box(QAbstractButton* box, Option option, Notify notify, bool inverted = false, Click click = Click::SetAndNotify,
           bool followVisible = false);
  // The group shows the index of the first checked item (none: `noneIndex`); a click runs choose.
  void Radio(RadioGroup* group, const QStringList& items, std::function<void(int index)> choose, int noneIndex = 0);
  // The group shows the index of the first option that is on.
  void Radio(RadioGroup* group, std::vector<Option> options, std::function<void(int index)> choose, int noneIndex = 0);
  // A control bound to anything else: refresh runs show under a signal blocker; a click runs apply.
  void Custom(QAbstractButton* box, std::function<void(QAbstractButton& box)> show,
              std::function<void(bool checked)> apply);

  // Sets every bound control from its source; never runs a click handler.
  void Refresh() const;
  QAction* Item(const QString& name) const { return lookup_ ? lookup_(name) : nullptr; }
  // The item the options' table binds to the member.
  QAction* Item(Option option) const;
  DisplayOptions* Options() const { return options_ ? options_() : nullptr; }

 private:
  struct Binding {
    QPointer<QObject> control;
    std::function<void()> show;
  };
  ItemLookup lookup_;
  OptionsLookup options_;
  std::vector<Binding> bindings_;
};

// The item of a menu by object name among a widget's children; null when none.
QAction* FindMenuItem(const QObject* owner, const QString& name);
