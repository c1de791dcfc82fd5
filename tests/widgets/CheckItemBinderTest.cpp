/*
 * Exercises CheckItemBinder, which ties bool members of an options struct to the checkable actions
 * of a menu, in both directions. A table pairs action names with member pointers; Bind looks the
 * names up in the menu, and after that a changed mark shows in the member and Set shows in the
 * mark. The tests build real menus and drive the actions themselves, so the radio group's own
 * unchecking is part of what is tested.
 */
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <gtest/gtest.h>

#include "widgets/CheckItemBinder.h"

namespace {

struct Opts {
  bool ShowAll = false;
  bool ByLap = false;
  bool ByTime = false;
};

// A menu with a plain check item and a two-item radio group, as the windows' menus have.
struct Menu {
  Menu() {
    showAll = Add(QStringLiteral("mnuShowAll"), true);
    byLap = Add(QStringLiteral("mnuByLap"), false);
    byTime = Add(QStringLiteral("mnuByTime"), true);
    auto* group = new QActionGroup(&menu);
    group->addAction(byLap);
    group->addAction(byTime);
    auto* plain = menu.addAction(QStringLiteral("Not checkable"));
    plain->setObjectName(QStringLiteral("mnuPlain"));
  }
  QAction* Add(const QString& name, bool checked) {
    QAction* a = menu.addAction(name);
    a->setObjectName(name);
    a->setCheckable(true);
    a->setChecked(checked);
    return a;
  }
  QMenu menu;
  QAction* showAll;
  QAction* byLap;
  QAction* byTime;
};

const CheckItemBinder<Opts>::Table kTable = {
    {"mnuShowAll", &Opts::ShowAll}, {"mnuByLap", &Opts::ByLap}, {"mnuByTime", &Opts::ByTime}};

TEST(CheckItemBinder, MembersFollowClicksAndMarksFollowMembersThroughTheRadioGroup) {
  Menu m;
  Opts o;
  CheckItemBinder<Opts> binder;
  EXPECT_TRUE(binder.Bind(o, kTable, &m.menu).isEmpty());
  // Bound: the members read the marks as they were.
  EXPECT_TRUE(o.ShowAll);
  EXPECT_FALSE(o.ByLap);
  EXPECT_TRUE(o.ByTime);

  m.byLap->trigger();  // a click: the group unchecks the other item
  EXPECT_TRUE(o.ByLap);
  EXPECT_FALSE(o.ByTime);
  m.showAll->setChecked(false);  // a restored settings file
  EXPECT_FALSE(o.ShowAll);

  // Set marks mnuByTime, the exclusive group then unmarks mnuByLap, and that second change has to
  // travel back into ByLap although nobody set it.
  binder.Set(&Opts::ByTime, true);
  EXPECT_TRUE(m.byTime->isChecked());
  EXPECT_FALSE(m.byLap->isChecked());
  EXPECT_FALSE(o.ByLap);
  EXPECT_EQ(binder.Item(&Opts::ShowAll), m.showAll);
}

TEST(CheckItemBinder, NamesWithoutACheckableItemAreReturnedAndThoseMembersLeftAlone) {
  Menu m;
  // The two extra members start as true, so a Bind that wrote false for a name it could not use
  // would show.
  struct Wide : Opts {
    bool Plain = true;
    bool Misspelt = true;
  };
  Wide o;
  const CheckItemBinder<Wide>::Table table = {
      {"mnuShowAll", &Wide::ShowAll}, {"mnuPlain", &Wide::Plain}, {"mnuShowAl", &Wide::Misspelt}};
  CheckItemBinder<Wide> binder;
  EXPECT_EQ(binder.Bind(o, table, &m.menu), (QStringList{QStringLiteral("mnuPlain"), QStringLiteral("mnuShowAl")}));
  EXPECT_TRUE(o.ShowAll);
  EXPECT_TRUE(o.Plain);
  EXPECT_TRUE(o.Misspelt);
  EXPECT_EQ(binder.Item(&Wide::Misspelt), nullptr);
}

TEST(CheckItemBinder, ARebindDropsTheOldConnections) {
  Menu first;
  Menu second;
  Opts o;
  CheckItemBinder<Opts> binder;
  binder.Bind(o, kTable, &first.menu);
  binder.Bind(o, kTable, &second.menu);
  // ShowAll is true from the second menu's mark. A connection left over from the first menu would
  // turn it false here.
  first.showAll->setChecked(false);
  EXPECT_TRUE(o.ShowAll);
  second.showAll->setChecked(false);
  EXPECT_FALSE(o.ShowAll);
}

}  // namespace
