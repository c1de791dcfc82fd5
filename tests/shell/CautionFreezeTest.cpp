// The running order's frozen field under a caution, fed one packet at a time as the drain feeds
// it: cars that enter the pit lane go to the end of the frozen order at their crossing, a leader's
// lead passes to the car most advanced on track, and a crossing of another line moves nobody.

#include <QAction>
#include <gtest/gtest.h>

#include "shell/ShellTestSupport.h"
#include "views/RunningOrderWindow.h"
#include "views/ViewsFixture.h"
#include "views/ViewsWindows.h"
#include "widgets/StringGrid.h"

using shelltest::MainFixture;
using shelltest::ScopedWindowFactories;
using testsupport::ViewField;

namespace {

QString Numbers(const TRunningOrderArray& order) {
  QStringList numbers;
  for (size_t i = 1; i < order.size(); ++i) numbers << order[i].Nr;
  return numbers.join(u' ');
}

void Packet(MainFixture& f, const RmonResult& record) {
  // As the drain calls them: the session follower first, then the window's steps.
  f.window->Drainer().Follower().AfterPacket(record);
  f.window->Drainer().AfterPacket(record);
}

// The window steps of a $L of the car at the line it stands at.
void Crossed(MainFixture& f, int32_t car) {
  Packet(f, RmonCarResult(RmonEvent::Crossing, car, CurrentSession().LiveCompetitors[car].Telemetry.LineIndex));
}

// Cars 1 to 5 in that order under a green flag, and the program's running order made for them.
RunningOrderWindow* GreenFieldOfFive(MainFixture& f, ViewField& field) {
  for (const char* nr : {"1", "2", "3", "4", "5"}) field.Car(QString::fromLatin1(nr));
  field.Track({"1", "2", "3", "4", "5"});
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("G");
  field.ShareSession();
  WindowFactories().at(QStringLiteral("TfrmRunningOrder"))(f.window->Context());
  return dynamic_cast<RunningOrderWindow*>(f.window->Windows.Form(QStringLiteral("TfrmRunningOrder")));
}

}  // namespace

TEST(CautionFreeze, PitEntriesUnderAYellowReorderTheFrozenFieldAtEachCrossing) {
  ScopedWindowFactories factories;
  MainFixture f;
  f.Show();
  RegisterViewsWindows();
  ViewField field(QStringLiteral("R"), 3);
  CurrentSettings().PitInLine = QStringLiteral("PI");
  RunningOrderWindow* order = GreenFieldOfFive(f, field);
  ASSERT_NE(order, nullptr);
  order->Item(QStringLiteral("mnuAutoFreezeField"))->setChecked(true);
  order->Item(QStringLiteral("mnuHideInactive"))->setChecked(false);
  // Hidden: under a yellow the order is kept all the same.
  order->hide();

  f.window->Drainer().Follower().DrainStarted();
  f.window->Drainer().DrainStarted();
  CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Y");
  field.ShareSession();
  Packet(f, {RmonEvent::Nothing});
  const RunningOrderEngine& engine = order->Engine();
  ASSERT_EQ(Numbers(engine.WorkingOrder), u"1 2 3 4 5") << "frozen as the caution began";

  // The leader enters the pit lane; car 3 is furthest round (same laps, a later line).
  const int32_t one = field.Index(QStringLiteral("1"));
  field[field.Index(QStringLiteral("3"))].Telemetry.LineIndex = 2;
  field[field.Index(QStringLiteral("4"))].Telemetry.LineIndex = 2;
  field[field.Index(QStringLiteral("4"))].Telemetry.ElapsedTime = 600500;
  field.InPit(one);
  field.Track({"2", "3", "4", "5", "1"});
  Crossed(f, one);
  EXPECT_EQ(Numbers(engine.WorkingOrder), u"3 4 5 2 1");
  EXPECT_EQ(engine.WorkingOrder.back().State, u"P");

  // A crossing of the start line moves nobody; a second pit entry goes to the end.
  Crossed(f, field.Index(QStringLiteral("5")));
  EXPECT_EQ(Numbers(engine.WorkingOrder), u"3 4 5 2 1");
  const int32_t four = field.Index(QStringLiteral("4"));
  field.InPit(four);
  field.Track({"2", "3", "5", "4", "1"});
  Crossed(f, four);
  EXPECT_EQ(Numbers(engine.WorkingOrder), u"3 5 2 1 4");

  // Once shown and drawn, the frozen side still shows the field as the caution found it.
  order->show();
  f.window->triggerUpdateDisplays();
  StringGrid& grid = order->Grid();
  const int nrMinus = grid.ColumnByTitle(QStringLiteral("Nr-"));
  ASSERT_GE(nrMinus, 0);
  QStringList shown;
  for (int row = 1; row <= 5; ++row) shown << grid.LookOf(nrMinus, row).text;
  EXPECT_EQ(shown.join(u' '), QStringLiteral("1 2 3 4 5"));
  EXPECT_EQ(Numbers(engine.WorkingOrder), u"3 5 2 1 4") << "a pass does not reorder it again";
}

// The caution is told to the running order as the packet that brought it is followed up: "Auto
// Freeze On FCY" freezes the field as that packet left it, "Open On Caution" opens a hidden window;
// a second yellow packet neither freezes again nor opens a window closed since.
TEST(CautionFreeze, TheCautionFreezesAndOpensTheRunningOrderAsItsItemsSay) {
  struct Case {
    bool autoFreeze;
    bool open;
    const char* frozen;
    bool shown;
  };
  const Case cases[] = {
      {true, false, "1 2 3 4 5", false},
      {false, true, "", true},
      {true, true, "1 2 3 4 5", true},
      {false, false, "", false},
  };
  for (const Case& c : cases) {
    ScopedWindowFactories factories;
    MainFixture f;
    f.Show();
    RegisterViewsWindows();
    ViewField field(QStringLiteral("R"), 3);
    RunningOrderWindow* order = GreenFieldOfFive(f, field);
    ASSERT_NE(order, nullptr);
    order->Item(QStringLiteral("mnuAutoFreezeField"))->setChecked(c.autoFreeze);
    order->Item(QStringLiteral("mnuOpenOnCaution"))->setChecked(c.open);
    order->Item(QStringLiteral("mnuHideInactive"))->setChecked(false);
    order->hide();
    Packet(f, {RmonEvent::Nothing});
    EXPECT_EQ(Numbers(order->Engine().WorkingOrder), u"") << "green: nothing frozen";
    EXPECT_FALSE(order->isVisible());

    CurrentSession().LiveSessionInfo.FlagStatus = QStringLiteral("Y");
    field.ShareSession();
    Packet(f, {RmonEvent::Nothing});
    // What the next packets do to the field does not reach the frozen side.
    field.Track({"5", "4", "3", "2", "1"});
    EXPECT_EQ(Numbers(order->Engine().WorkingOrder), QString::fromLatin1(c.frozen)) << c.autoFreeze << c.open;
    EXPECT_EQ(order->isVisible(), c.shown) << c.autoFreeze << c.open;
    order->hide();
    Packet(f, {RmonEvent::Nothing});
    EXPECT_FALSE(order->isVisible()) << "told once per caution";
    EXPECT_EQ(Numbers(order->Engine().WorkingOrder), QString::fromLatin1(c.frozen));
  }
}
