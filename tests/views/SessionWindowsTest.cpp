// Two sets of windows in one process, each made with a context on its own session and each fed its
// own generated race: every window shows its own race, whichever session is current when it draws
// or when the user acts on it.

#include <QSet>
#include <gtest/gtest.h>

#include "model/ModelNotifier.h"
#include "common/FedSession.h"
#include "model/Session.h"
#include "views/ClockWindow.h"
#include "views/RunningOrderWindow.h"
#include "views/ViewsShell.h"
#include "views/ViewsWindows.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"

namespace {

QSet<QString> NumbersOf(const Session& session) {
  QSet<QString> numbers;
  for (const TCompetitorInfo& car : session.LiveCompetitors) numbers.insert(car.RegNr);
  return numbers;
}

// The car numbers of the running order's live side as the user reads them.
QStringList ShownNumbers(RunningOrderWindow& order) {
  StringGrid& grid = order.Grid();
  const int nr = grid.ColumnByTitle(QStringLiteral("Nr"));
  QStringList numbers;
  for (int row = 1; row < grid.RowCount(); ++row) {
    const QString shown = grid.LookOf(nr, row).text;
    if (!shown.isEmpty()) numbers << shown;
  }
  return numbers;
}

}  // namespace

TEST(SessionWindows, TwoRunningOrdersEachShowTheRaceOfTheirOwnSession) {
  Session a, b;
  FeedGeneratedRace(a, 11, 3);
  FeedGeneratedRace(b, 6, 8);
  ASSERT_EQ(a.LiveCompetitors.Length(), 12);  // the cars and the safety car
  ASSERT_EQ(b.LiveCompetitors.Length(), 7);
  // Neither is current: the windows must find their session through their context.
  ASSERT_NE(&CurrentSession(), &a);
  ASSERT_NE(&CurrentSession(), &b);
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 0);

  testsupport::ViewsShell shellA(a), shellB(b);
  RunningOrderWindow& orderA = shellA.Window<RunningOrderWindow>("TfrmRunningOrder");
  RunningOrderWindow& orderB = shellB.Window<RunningOrderWindow>("TfrmRunningOrder");
  EXPECT_EQ(&orderA.WindowSession(), &a);
  EXPECT_EQ(&orderB.WindowSession(), &b);
  for (RunningOrderWindow* order : {&orderA, &orderB}) {
    order->Item(QStringLiteral("mnuHideInactive"))->setChecked(false);
    order->show();
    order->RefreshRunningOrder();
  }
  const auto expectOwnRace = [&](const char* when) {
    for (const auto& [order, session, cars] : {std::tuple{&orderA, &a, 12}, std::tuple{&orderB, &b, 7}}) {
      const QStringList shown = ShownNumbers(*order);
      EXPECT_EQ(shown.size(), cars) << when;
      for (const QString& number : shown)
        EXPECT_TRUE(NumbersOf(*session).contains(number)) << when << " " << number.toStdString();
    }
  };
  expectOwnRace("after a refresh");

  // A paint event of each window, with the other session's windows drawn in between.
  orderB.grab();
  orderA.grab();
  expectOwnRace("after a paint");

  // A user action: Hide Inactive checked from the popup; the windows rebuild their orders.
  for (RunningOrderWindow* order : {&orderB, &orderA}) {
    QAction* item = order->Item(QStringLiteral("mnuHideInactive"));
    item->setChecked(true);
    order->ToggleItem(item);
    item->setChecked(false);
    order->ToggleItem(item);
  }
  expectOwnRace("after a menu command");
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 0);
  WindowFactories().clear();
  NumberedWindowMakers().clear();
}

TEST(SessionWindows, TwoClocksTickOnTheSessionOfTheirOwnContext) {
  Session a, b;
  a.LiveSessionInfo.EventName = QStringLiteral("Spring Sprint");
  b.LiveSessionInfo.EventName = QStringLiteral("Autumn Enduro");
  a.DisplaySessionInfo.RunType = QStringLiteral("P");
  b.DisplaySessionInfo.RunType = QStringLiteral("P");
  a.DisplaySessionInfo.TotalLaps = 40;
  b.DisplaySessionInfo.TotalLaps = 25;
  a.LiveSessionInfo.TimeScale = a.DisplaySessionInfo.TimeScale = 10;
  b.LiveSessionInfo.TimeScale = b.DisplaySessionInfo.TimeScale = 1000;
  ASSERT_NE(&CurrentSession(), &a);
  ASSERT_NE(&CurrentSession(), &b);

  testsupport::ViewsShell shellA(a), shellB(b);
  auto* clockA = qobject_cast<ClockWindow*>(OpenView(shellA.context, QStringLiteral("Clock_0")));
  auto* clockB = qobject_cast<ClockWindow*>(OpenView(shellB.context, QStringLiteral("Clock_0")));
  ASSERT_NE(clockA, nullptr);
  ASSERT_NE(clockB, nullptr);
  const struct {
    ClockType type;
    const char* a;
    const char* b;
  } cases[] = {{ClockType::EventName, "Spring Sprint", "Autumn Enduro"}, {ClockType::CurrentTotalLaps, "40", "25"}};
  for (const auto& c : cases) {
    // Ticked in turns, so a clock reading whichever session ticked last would show the other's.
    clockA->ChooseType(c.type, false);
    clockB->ChooseType(c.type, false);
    clockB->Tick();
    clockA->Tick();
    EXPECT_EQ(clockA->Label().text(), QString::fromUtf8(c.a));
    EXPECT_EQ(clockB->Label().text(), QString::fromUtf8(c.b));
  }
  WindowFactories().clear();
  NumberedWindowMakers().clear();
}
