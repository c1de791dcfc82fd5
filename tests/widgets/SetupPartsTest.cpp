/*
 * Checks how numbers are shown and read in edit fields, and how check boxes and radio groups
 * mirror checkable actions. In a MirrorBinder state flows two ways: Refresh copies the actions'
 * state into the page without any callback, while a user's click goes from the page to the action
 * or its owner. The binder finds actions by name through the lookup that Items supplies. Clicks
 * and keys are sent as input events, since the tests must tell a user's change from one made in
 * code.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <map>

#include "widgets/MirrorBinder.h"
#include "widgets/NumericField.h"

TEST(NumericField, FixedTextAndLocaleParsing) {
  // The arguments after the value are the precision and the decimals. The decimals are padded or
  // rounded, so 1.26 with one decimal gives 1.3.
  EXPECT_EQ(FixedText(7.0, 6, 3, QLocale::c()), "7.000");
  EXPECT_EQ(FixedText(1.26, 3, 1, QLocale::c()), "1.3");
  EXPECT_EQ(FixedText(123456789.0, 6, 2, QLocale::c()), "1.23457e+08");  // past the precision
  EXPECT_EQ(FixedText(-0.5, 6, 2, QLocale::c()), "-0.50");
  const QLocale german(QLocale::German, QLocale::Germany);
  EXPECT_EQ(FixedText(1234.5, 6, 2, german), "1234,50");  // no group separator in an edit
  EXPECT_EQ(ParseLocaleNumber("1,5", german), 1.5);
  // Outer spaces are dropped, and a point is read as the decimal sign even where the locale writes
  // a comma.
  EXPECT_EQ(ParseLocaleNumber(" 2.25 ", german), 2.25);
  EXPECT_FALSE(ParseLocaleNumber("", german).has_value());
  EXPECT_FALSE(ParseLocaleNumber("abc", QLocale::c()).has_value());
  // QLocale itself can read this as infinity; a field must not accept it.
  EXPECT_FALSE(ParseLocaleNumber("inf", QLocale::c()).has_value());
  EXPECT_EQ(ParseLocaleInteger(" 12 "), 12);
  // A fraction is refused, not cut to 1.
  EXPECT_FALSE(ParseLocaleInteger("1.5").has_value());
}

TEST(NumericField, EnterRunsTheLeaveHandlerAndTakeShowsTheResult) {
  NumericField edit;
  int left = 0;
  QTest::keyClick(&edit, Qt::Key_Return);  // no handler: nothing
  edit.OnLeave = [&] { ++left; };
  QTest::keyClicks(&edit, "12");
  QTest::keyClick(&edit, Qt::Key_Return);
  QTest::keyClick(&edit, Qt::Key_Enter);
  // Return and the keypad's Enter each ran the handler once; typing the digits did not.
  EXPECT_EQ(left, 2);
  EXPECT_EQ(edit.text(), "12");
  // Take runs the callback, returns its answer and shows it as feedback: ButtonFace for true, Red
  // for false.
  EXPECT_TRUE(edit.Take([&] { return edit.Integer().has_value(); }));
  EXPECT_EQ(edit.CurrentFeedback(), NumericField::Feedback::ButtonFace);
  edit.setText("x");
  EXPECT_FALSE(edit.Take([&] { return edit.Integer().has_value(); }));
  EXPECT_EQ(edit.FeedbackColor(), clRed);
  // An exception from the callback counts as a refusal and does not leave Take.
  EXPECT_FALSE(edit.Take([]() -> bool { throw std::runtime_error("bad"); }));
  EXPECT_EQ(edit.CurrentFeedback(), NumericField::Feedback::Red);
}

namespace {

// A set of named actions for the binder to find. The actions belong to owner and are deleted with
// it, while the map only points to them.
struct Items {
  QObject owner;
  std::map<QString, QAction*> map;
  QAction* Add(const QString& name, bool checked) {
    auto* item = new QAction(name, &owner);
    item->setCheckable(true);
    item->setChecked(checked);
    map[name] = item;
    return item;
  }
  // The returned function keeps a pointer to this object, so Items must outlive the binder; the
  // tests declare it first for that. An unknown name gives null.
  MirrorBinder::ItemLookup Lookup() {
    return [this](const QString& name) {
      const auto it = map.find(name);
      return it == map.end() ? nullptr : it->second;
    };
  }
};

// Clicks near the left edge at half height, where the indicator is. A check box answers only on
// its indicator and label, so the middle of a wide one could miss.
void Click(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

}  // namespace

TEST(MirrorBinder, RefreshNeverWritesBackAndClicksReachTheOwner) {
  Items items;
  QAction* hide = items.Add("mnuHideFastestSplits", true);
  QAction* plain = items.Add("mnuFullName", false);
  MirrorBinder binder(items.Lookup());
  QWidget page;
  auto* shown = new QCheckBox("Fastest Splits Table", &page);
  auto* full = new QCheckBox("Full Name", &page);
  auto* missing = new QCheckBox("Missing", &page);
  shown->move(0, 0);
  full->move(0, 30);
  missing->move(0, 60);
  QList<QAction*> notified;
  const auto notify = [&](QAction* item) { notified << item; };
  // The last argument inverts the box: the item hides the table, the box shows it. An item that is
  // checked therefore gives an unchecked box.
  binder.Box(shown, "mnuHideFastestSplits", notify, true);
  binder.Box(full, "mnuFullName", notify);
  binder.Box(missing, "mnuNotThere", notify);
  QSignalSpy toggled(plain, &QAction::toggled);
  page.show();
  binder.Refresh();
  EXPECT_FALSE(shown->isChecked());  // inverted
  EXPECT_FALSE(full->isChecked());
  EXPECT_TRUE(notified.isEmpty());
  EXPECT_EQ(toggled.count(), 0);
  // The box goes from off to on, so the inverted item goes from checked to unchecked.
  Click(shown);
  EXPECT_FALSE(hide->isChecked());
  Click(full);
  EXPECT_TRUE(plain->isChecked());
  // By default a click sets the item and then tells the owner, once for each click and in click
  // order.
  EXPECT_EQ(notified, (QList<QAction*>{hide, plain}));
  // A box whose window is not there does nothing.
  Click(missing);
  EXPECT_EQ(notified.size(), 2);
  // The owner changed its item: a refresh shows it, with nothing sent back.
  plain->setChecked(false);
  binder.Refresh();
  EXPECT_FALSE(full->isChecked());
  EXPECT_EQ(notified.size(), 2);
}

TEST(MirrorBinder, TriggeredItemsVisibilityAndRadioGroups) {
  Items items;
  QAction* docking = items.Add("mnuDisableDocking", false);
  QAction* exclude = items.Add("mnuExcludeOtherClasses", true);
  QAction* first = items.Add("a", false);
  items.Add("b", false);
  QAction* third = items.Add("c", true);
  MirrorBinder binder(items.Lookup());
  QWidget page;
  auto* lock = new QCheckBox("Lock Docking", &page);
  auto* classes = new QCheckBox("Exclude Other Classes", &page);
  classes->move(0, 30);
  auto* group = new RadioGroup("Pick", {"A", "B", "C"}, &page);
  group->move(0, 60);
  // With Trigger a click triggers the action instead of setting it, which also flips its check
  // mark because it is checkable.
  binder.Box(lock, "mnuDisableDocking", {}, false, MirrorBinder::Click::Trigger);
  // The final true makes the box follow its item's visibility as well as its check mark.
  binder.Box(classes, "mnuExcludeOtherClasses", {}, false, MirrorBinder::Click::SetAndNotify, true);
  QList<int> chosen;
  // The names stand in button order, and the final 1 is the index shown when no item is checked.
  binder.Radio(
      group, {"a", "b", "c"}, [&](int index) { chosen << index; }, 1);
  QSignalSpy triggered(docking, &QAction::triggered);
  // Shown before the visibility check, because a child of a hidden page is never visible and the
  // check would pass by itself.
  page.show();
  exclude->setVisible(false);
  binder.Refresh();
  EXPECT_FALSE(classes->isVisible());
  EXPECT_EQ(group->ItemIndex(), 2);
  Click(lock);
  EXPECT_EQ(triggered.count(), 1);
  EXPECT_TRUE(docking->isChecked());
  third->setChecked(false);
  binder.Refresh();
  EXPECT_EQ(group->ItemIndex(), 1);  // none checked
  // Refresh moved the group from 2 to 1 without reporting a choice; only the click below does.
  EXPECT_TRUE(chosen.isEmpty());
  Click(group->Button(0));
  EXPECT_EQ(chosen, QList<int>{0});
  EXPECT_FALSE(first->isChecked());  // the group only reports; the owner sets its item
}
