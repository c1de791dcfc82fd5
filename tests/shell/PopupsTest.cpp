#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

#include "common/ServiceStandIns.h"
#include "common/TestSupport.h"
#include "model/GridSettings.h"
#include "model/Lookups.h"
#include "model/Registry.h"
#include "model/SessionChanges.h"
#include "pits/PitsWindows.h"
#include "platform/IniFile.h"
#include "setup/SetupWindows.h"
#include "shell/PopupForms.h"
#include "shell/SettingsKeys.h"
#include "shell/ShellTestSupport.h"
#include "widgets/DockSite.h"
#include "widgets/SetupPage.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowPeers.h"

using shelltest::MainFixture;
using shelltest::ScopedWindowFactories;

// Windows of the libraries, listed by their classes with stand-ins.
class SplitAnalysisWindow;
// These classes are declared but not defined here, because they serve only as type arguments that
// say under which class a fake is listed.
class TF3;
class LapChartWindow;
class StartAuditWindow;
class TimeLineAuditWindow;

namespace {

// A tool window that keeps one value in its section, counts its loads and logs its undocks.
class FakeWindow : public ToolWindow {
 public:
  // A null log turns the undock logging off. A given one must outlive the window, since only its
  // address is kept.
  explicit FakeWindow(const QString& name, QStringList* log = nullptr) : ToolWindow(name), log_(log) {}
  void LoadSettings(IniFile& ini) override {
    // Counted apart from the value, so a test can tell a window that was left alone from one that
    // read an empty section.
    ++loads;
    // The section is whatever FormName() gives at the time of the load. A numbered window
    // therefore reads a section such as TimingWindow_1, although its fake was built with the name
    // Board.
    loaded = ini.ReadString(FormName(), QStringLiteral("Value"));
  }
  // Floats and stays shown, as a window leaving its dock does.
  void UnDock() override {
    if (log_) *log_ << FormName();
    // The visibility has to be read before the base class undocks, because Qt hides a widget when
    // its parent changes. Without the show() afterwards, an undocked window would vanish from the
    // screen.
    const bool shown = isVisible();
    ToolWindow::UnDock();
    if (shown) show();
  }
  int loads = 0;
  QString loaded;

 private:
  QStringList* log_;
};

// Stands for a time card with a fixed list of cars. It claims to have a query and not to be
// rebuilding, so in these tests the live update flag and the car list decide whether the shell
// refreshes it.
class FakeTimeCard : public FakeWindow, public TimeCardPeer {
 public:
  FakeTimeCard(QStringList cars, bool liveUpdate)
      : FakeWindow(QStringLiteral("TfrmTimeCard")), cars_(std::move(cars)), live_(liveUpdate) {}
  bool HasQuery() const override { return true; }
  bool Rebuilding() const override { return false; }
  bool LiveUpdate() const override { return live_; }
  void SetLiveUpdate(bool on) override { live_ = on; }
  bool ShowAll() const override { return false; }
  QStringList Cars() const override { return cars_; }
  void RefreshCard() override {
    // Thrown before the counter goes up, so refreshes counts successful refreshes alone.
    if (fail) throw std::runtime_error("no query");
    ++refreshes;
  }
  void CompareTwoLaps() override { ++compares; }
  int refreshes = 0, compares = 0;
  bool fail = false;

 private:
  QStringList cars_;
  bool live_;
};

class FakeBoard : public FakeWindow, public ScoreboardPeer {
 public:
  FakeBoard() : FakeWindow(QStringLiteral("Board")) {}
  void PrepareScoreboard(int defaultRowHeight, int rowSpace) override {
    // Both numbers are kept as they were passed, so the scoreboard test can compare them with the
    // results grid's row height and the stored row space.
    rowHeight = defaultRowHeight;
    space = rowSpace;
  }
  int rowHeight = 0, space = 0;
};

// Adds just enough to FakeWindow for the registry to list it as a GraphPeer; the chart calls do
// nothing.
class FakeGraph : public FakeWindow, public GraphPeer {
 public:
  explicit FakeGraph(const QString& name) : FakeWindow(name) {}
  bool Visible() const override { return isVisible(); }
  bool CurrentLapCompared() const override { return false; }
  void RefreshChart() override {}
  void ClearAllCars() override {}
};

// Keeps what the map tests look at, namely the display type, the hidden menu items, the number of
// label layouts and a timer, and answers the remaining calls with empty bodies or fixed values.
class FakeMap : public FakeWindow, public TrackMapPeer {
 public:
  explicit FakeMap(const QString& name) : FakeWindow(name) {}
  bool Visible() const override { return isVisible(); }
  bool HasTrackPoints() const override { return true; }
  void LoadTrackPoints() override {}
  bool LoadTrackFile(const QString&) override { return true; }
  void Relayout() override {}
  void RecomputeSize() override {}
  void LayoutTrackLabels() override { ++labelLayouts; }
  void SuspendDrawing(bool) override {}
  void SetAnnouncement(const QString&) override {}
  QString Announcement() const override { return {}; }
  QString DisplayType() const override { return displayType; }
  void SaveTrackDefinition() override {}
  void StopTimers() override {}
  // Handing out its own timer lets a test start it beforehand and see afterwards whether the shell
  // stopped it.
  QTimer* DisplayTimer() override { return &timer; }
  void SetDisplayType(const QString& type) override { displayType = type; }
  // Captions are appended, so the list holds what was hidden over all calls.
  void HideMenuItems(const QStringList& captions) override { hiddenItems << captions; }
  QString displayType;
  QStringList hiddenItems;
  QTimer timer;
  int labelLayouts = 0;
};

// A host window with a page control and a dock site over it, and a panel site.
struct Host {
  // Comes first because members are built in the order of their declaration, and the page control
  // and the panel take the form as their parent. The form deletes both when it goes.
  QWidget form;
  QTabWidget* pages = new QTabWidget(&form);
  QWidget* panel = new QWidget(&form);
  DockSite* tabs = new DockSite(*pages);  // owned by their containers
  DockSite* side = new DockSite(*panel);
  Host() {
    form.setObjectName(QStringLiteral("frmDockHost"));
    pages->setObjectName(QStringLiteral("pgPageControl"));
    panel->setObjectName(QStringLiteral("pnlRightSide"));
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(pages);
    layout->addWidget(panel);
  }
};

}  // namespace

TEST(Popups, ToggleWalksFromTheWindowToItsHost) {
  // The docking lock belongs to the whole process. It is opened here for the drops below and
  // closed again at the end of the test.
  SetDockingLocked(false);
  QWidget main;
  main.setObjectName(QStringLiteral("frmMain"));
  QFont hostFont;
  // An unusual size, so that finding 17 on the host later shows that this font was handed over.
  hostFont.setPointSize(17);
  Host host;
  FakeWindow floating(QStringLiteral("F1")), paged(QStringLiteral("F2")), other(QStringLiteral("F3")),
      onPanel(QStringLiteral("F4"));
  // Floating: the visibility flips.
  TogglePopupForm(&floating, main, hostFont);
  EXPECT_TRUE(floating.isVisible());
  TogglePopupForm(&floating, main, hostFont);
  EXPECT_FALSE(floating.isVisible());
  // Docked in a hidden host behind another page: host shown, page current, window visible.
  ASSERT_TRUE(host.tabs->DockDrop(paged));
  ASSERT_TRUE(host.tabs->DockDrop(other));
  ASSERT_TRUE(host.side->DockDrop(onPanel));
  host.form.hide();
  // The window dropped last has taken the front, so F2 on page 0 really is behind another page
  // when it is toggled.
  ASSERT_EQ(host.pages->currentIndex(), 1);
  TogglePopupForm(&paged, main, hostFont);
  EXPECT_TRUE(host.form.isVisible());
  EXPECT_EQ(host.pages->currentIndex(), 0);
  EXPECT_TRUE(paged.isVisible());
  EXPECT_EQ(host.form.font().pointSize(), 17) << "the host takes the splits panel's font";
  // A second toggle keeps a docked tab shown (the host rule shows it).
  TogglePopupForm(&paged, main, hostFont);
  EXPECT_TRUE(paged.isVisible());
  // On a panel: the window flips.
  TogglePopupForm(&onPanel, main, hostFont);
  EXPECT_FALSE(onPanel.isVisible());
  TogglePopupForm(&onPanel, main, hostFont);
  EXPECT_TRUE(onPanel.isVisible());
  TogglePopupForm(nullptr, main, hostFont);  // no window: nothing
  SetDockingLocked(true);
}

// The PopUps menu as it was when the shell listed every window itself: the window libraries now
// declare their items, and the menu the main window builds from them holds the same items, captions
// and keys in the same order.
TEST(Popups, TheMenuBuiltFromTheDeclaredWindowsHoldsItsItemsInTheirOrder) {
  MainFixture f;
  QMenu* popups = f.window->Menus().Menu(QStringLiteral("mnuPopUps"));
  ASSERT_NE(popups, nullptr);
  EXPECT_EQ(popups->title(), "&PopUps");
  // Captions are written as UTF-8, since two of them end in a Greek letter, and an empty key means
  // that the item has no shortcut.
  struct Item {
    const char* name;
    const char* caption;
    const char* key;
  };
  const Item want[] = {{"mnuPitWindows", "Pit Windows", ""},
                       {"mnuFastestSplits", "Best Splits", "F1"},
                       {"mnuTrapSpeeds", "Trap Speeds", "F2"},
                       {"mnuPitStopAnalysis", "Pit Stop Analysis", ""},
                       {"mnuLapTimes", "Lap Times", "F3"},
                       {"mnuFastestLaps", "Best Laps", "F4"},
                       {"mnuTimeCard", "Time Card", "F6"},
                       {"mnuCompare2Laps", "Compare 2 Laps", "Shift+F6"},
                       {"mnuScoreboard", "Scoreboard", ""},
                       {"mnuLapChart", "Lap Chart", ""},
                       {"mnuRunningOrder", "Running Order", ""},
                       {"mnuLineChart", "Line Chart \u03B2", ""},
                       {"mnuLineAudit", "Line Audit", ""},
                       {"mnuStartAudit", "Start Audit", ""},
                       {"mnuDriveTimes", "Drive Times", "Ctrl+F2"},
                       {"mnuStintReport", "Stint Report", "Alt+F2"},
                       {"mnuDriverPerformanceReport", "Driver Performance Report", "Ctrl+F4"},
                       {"mnuPitLaneMonitor", "Pit Lane Monitor", ""},
                       {"mnuFlagTimes", "Flag Times", ""},
                       {"mnuAddGraph", "Add Graph", ""},
                       {"mnuLapGraph", "Lap Chart Graph", ""},
                       {"mnuAddMap", "Add Map", ""},
                       {"mnuLinearMap", "Linear Map \u03B2", ""},
                       {"mnuFastestSplitsMap", "Best Splits Map", ""},
                       {"mnuBestRollingLapMap", "Best Rolling Lap Map", ""},
                       {"mnuBestLapMap", "Best Lap Map", ""},
                       {"mnuAddCustom", "Add Custom Popup", ""},
                       {"mnuMapLegend", "Map Legend", ""},
                       {"mnuPostPitSettings", "Post Pit Settings", ""},
                       {"mnuWindowManager", "Window Manager", "Alt+W"},
                       {"mnuUndockAll", "Undock All", ""},
                       {"mnuCloseAllPopups", "Close All Popups", ""}};
  // Each item is flattened to name|caption|key, for example mnuTrapSpeeds|Trap Speeds|F2. One
  // comparison of the two lists then covers missing and extra items, captions, keys and order, and
  // a failure prints both lists.
  QStringList wanted, built;
  for (const Item& item : want)
    wanted << QString::fromLatin1(item.name) + u'|' + QString::fromUtf8(item.caption) + u'|' +
                  QString::fromLatin1(item.key);
  for (QAction* item : popups->actions()) {
    // A separator would also add an entry to the built list, but this check names the reason
    // directly.
    EXPECT_FALSE(item->isSeparator());
    EXPECT_TRUE(item->isVisible() && item->isEnabled()) << item->objectName().toStdString();
    EXPECT_FALSE(item->isCheckable()) << item->objectName().toStdString();
    built << item->objectName() + u'|' + item->text() + u'|' + item->shortcut().toString();
  }
  EXPECT_EQ(built, wanted);
  // Each is found by its name, as the other menus' items are.
  for (const Item& item : want) EXPECT_NE(f.Item(item.name), nullptr) << item.name;
  popups->adjustSize();
  popups->grab().save(testsupport::PicturePath(QStringLiteral("popups-menu.png")));
}

// A declared item reaches its window by its registered name: it does nothing while there is none,
// toggles it once listed, and a "Show" item (the map legend) only shows it.
TEST(Popups, DeclaredItemsReachTheirWindowsByTheirRegisteredNames) {
  MainFixture f;
  // The Windows menu drops a leading frm from a window's name; a name without it, such as F7_1, is
  // kept as it is.
  EXPECT_EQ(WindowsMenuCaption(QStringLiteral("frmFlagTimes")), "FlagTimes");
  EXPECT_EQ(WindowsMenuCaption(QStringLiteral("F7_1")), "F7_1");
  f.Item("mnuFlagTimes")->trigger();
  FakeWindow flags(QStringLiteral("FlagTimes")), legend(QStringLiteral("Legend"));
  f.window->Windows.Register(QStringLiteral("TfrmFlagTimes"), &flags);
  f.window->Windows.Register(QStringLiteral("TfrmLegend"), &legend);
  f.Item("mnuFlagTimes")->trigger();
  EXPECT_TRUE(flags.isVisible());
  f.Item("mnuFlagTimes")->trigger();
  EXPECT_FALSE(flags.isVisible());
  // Triggered twice, because a toggle would pass the first round and hide the legend in the
  // second.
  for (int i = 0; i < 2; ++i) {
    f.Item("mnuMapLegend")->trigger();
    EXPECT_TRUE(legend.isVisible()) << i;
  }
  // The fakes were declared after the fixture and are therefore destroyed before it. Emptying the
  // registry here keeps the main window from reaching them through stale pointers while it shuts
  // down.
  f.window->Windows = {};
}

TEST(Popups, ScoreboardReusesTheFirstHiddenOneAndClocksCount) {
  MainFixture f;
  f.Show();
  {
    IniFile ini(f.Folder() + QStringLiteral("teskaro.ini"));
    // Sections are numbered by the window's place in its list: TimingWindow_1 belongs to the
    // second timing window and Clock_0 to the first clock.
    ini.WriteString(QStringLiteral("TimingWindow_1"), QStringLiteral("Value"), QStringLiteral("board one"));
    ini.WriteString(QStringLiteral("Clock_0"), QStringLiteral("Value"), QStringLiteral("clock zero"));
    ini.UpdateFile();
  }
  int columnSaves = 0;
  f.window->Grids.SaveResultColumns = [&columnSaves](IniFile&) { ++columnSaves; };
  FakeWindow a(QStringLiteral("Board")), c(QStringLiteral("Board"));
  FakeBoard b;
  a.show();
  c.show();
  // Only b is hidden, and it stands between two visible windows. A search for the first hidden one
  // must therefore pass over a and stop at index 1.
  f.window->Windows.FindAll<TimingWindows>() = {&a, &b, &c};
  std::vector<std::unique_ptr<FakeWindow>> made;
  QStringList asked;
  // The maker is asked for windows that do not exist yet. The vector owns what it makes, the
  // registry gets the bare pointer, and asked notes kind and number, so TimingWindow3 is the
  // timing window with number 3.
  f.SetNumberedMaker([&](const QString& kind, int32_t number) {
    asked << kind + QString::number(number);
    made.push_back(std::make_unique<FakeWindow>(kind));
    return made.back().get();
  });
  f.Item("mnuScoreboard")->trigger();
  EXPECT_EQ(columnSaves, 1);
  EXPECT_TRUE(b.isVisible());
  // The object name and the Tag property both carry the window's index in the list, here 1.
  EXPECT_EQ(b.objectName(), "F7_1");
  EXPECT_EQ(b.property("Tag").toInt(), 1);
  EXPECT_EQ(b.loaded, "board one");
  EXPECT_EQ(b.rowHeight, f.window->SessionResultsGrid()->DefaultRowHeight());
  EXPECT_EQ(b.space, f.window->SettingsStore().RowSpace);
  EXPECT_TRUE(asked.isEmpty()) << "no new window while one is hidden";
  // Now b is visible too, so nothing can be reused. The list holds three windows, and the next
  // number is its length, 3.
  f.Item("mnuScoreboard")->trigger();
  EXPECT_EQ(asked, QStringList{"TimingWindow3"});
  ASSERT_EQ(f.window->Windows.FindAll<TimingWindows>().size(), 4u);
  EXPECT_EQ(f.window->Windows.FindAll<TimingWindows>()[3]->objectName(), "F7_3");

  // The clock list is still empty, so the new clock gets number 0 and reads the section Clock_0.
  f.Item("mnuAddCustom")->trigger();
  ASSERT_EQ(f.window->Windows.FindAll<ClockWindows>().size(), 1u);
  // The cast holds because the maker above creates nothing but FakeWindow objects.
  EXPECT_EQ(static_cast<FakeWindow*>(f.window->Windows.FindAll<ClockWindows>()[0])->loaded, "clock zero");
  EXPECT_TRUE(f.window->Windows.FindAll<ClockWindows>()[0]->isVisible());

  // Close All Popups empties the numbered lists and gives the windows back to their maker.
  std::vector<ToolWindow*> destroyed;
  // Destroy only takes notes here and must not delete: a, b and c live on the stack, and the made
  // windows belong to the vector.
  testsupport::NumberedWindowsOf(f.window->Windows).Destroy = [&destroyed](ToolWindow* w) { destroyed.push_back(w); };
  FakeWindow scoreboard(QStringLiteral("F7"));
  scoreboard.show();
  f.window->Windows.Register<ScoreboardWindow>(QStringLiteral("TF7"), &scoreboard);
  f.Item("mnuCloseAllPopups")->trigger();
  EXPECT_TRUE(f.window->Windows.FindAll<TimingWindows>().empty());
  EXPECT_TRUE(f.window->Windows.FindAll<ClockWindows>().empty());
  // Four timing windows and one clock are given back. The main scoreboard is hidden instead and
  // does not count.
  EXPECT_EQ(destroyed.size(), 5u);
  EXPECT_FALSE(scoreboard.isVisible()) << "the main scoreboard is hidden";
  f.window->Windows = {};
}

TEST(Popups, UndockAllKeepsTheMainMapAndCloseAllKeepsDockedWindows) {
  SetDockingLocked(false);
  MainFixture f;
  Host host;
  QStringList undocked;
  // The windows share one log, so the order in which the command undocks them can be read from it.
  FakeWindow map(QStringLiteral("TrackMap"), &undocked), f1(QStringLiteral("F1"), &undocked),
      flags(QStringLiteral("FlagTimes"), &undocked), clock(QStringLiteral("Clock"), &undocked),
      board(QStringLiteral("Board"), &undocked), f2(QStringLiteral("F2"), &undocked);
  // F2 is left out of the dock on purpose, as the floating window that Close All has to close.
  for (FakeWindow* w : {&map, &f1, &flags, &clock, &board}) ASSERT_TRUE(host.tabs->DockDrop(*w));
  f2.show();
  WindowRegistry& windows = f.window->Windows;
  windows.Register(QStringLiteral("TfrmCarTracker"), &map);
  windows.Register<SplitAnalysisWindow>(QStringLiteral("TF1"), &f1);
  windows.Register<TrapSpeedWindow>(QStringLiteral("TF2"), &f2);
  windows.Register<TfrmFlagTimes>(QStringLiteral("TfrmFlagTimes"), &flags);
  f.window->Windows.FindAll<ClockWindows>() = {&clock};
  f.window->Windows.FindAll<TimingWindows>() = {&board};
  // Close All: a docked F1 stays, a floating F2 closes.
  f.window->Popups().CloseAllPopups();
  EXPECT_FALSE(f1.isWindow());
  EXPECT_FALSE(f2.isVisible());
  // Close All has just emptied both numbered lists, so they are filled again to give Undock All
  // something to find.
  f.window->Windows.FindAll<ClockWindows>() = {&clock};
  f.window->Windows.FindAll<TimingWindows>() = {&board};
  f.window->Popups().UndockAll();
  // The board comes first although it was docked last, so the order is that of the command and not
  // of the dock. F2 is missing because it floats, and the clock stays docked like the main map.
  EXPECT_EQ(undocked, (QStringList{"Board", "F1", "FlagTimes"})) << "in the command's order";
  EXPECT_FALSE(map.isWindow()) << "the main track map stays docked";
  EXPECT_FALSE(clock.isWindow());
  EXPECT_TRUE(f1.isWindow());
  f.window->Windows = {};
  SetDockingLocked(true);
}

TEST(Popups, WindowsMenuListsVisibleFloatingWindows) {
  MainFixture f;
  // The window is not put into the main window's registry, yet the Windows menu has to list it
  // once it is visible.
  FakeWindow flags(QStringLiteral("frmFlagTimes"));
  flags.show();
  QMenu* menu = f.window->Menus().Menu(QStringLiteral("mnuWindows"));
  // Reads the menu afresh on each call, because updateWindowsList changes its items.
  const auto captions = [menu] {
    QStringList texts;
    for (QAction* item : menu->actions()) texts << item->text();
    return texts;
  };
  f.window->updateWindowsList();
  ASSERT_FALSE(captions().isEmpty());
  EXPECT_EQ(captions().first(), "Reset");
  EXPECT_TRUE(captions().contains(QStringLiteral("FlagTimes")));
  // A second update must replace the entries of the first instead of adding to them.
  f.window->updateWindowsList();
  EXPECT_EQ(captions().count(QStringLiteral("FlagTimes")), 1) << "listed once";
  // The window is both off the desktop and minimised, and selecting it in the menu has to undo
  // both.
  flags.move(-5000, -5000);
  flags.showMinimized();
  for (QAction* item : menu->actions())
    if (item->text() == u"FlagTimes") f.window->SelectWindow(item);
  EXPECT_FALSE(flags.isMinimized());
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  EXPECT_TRUE(desktop.contains(flags.pos())) << "brought back onto the desktop";
  // Now past the lower right corner, the other side from the first move, so Reset has to correct
  // the position in the opposite direction.
  flags.move(desktop.right() + 500, desktop.bottom() + 500);
  f.Item("mnuResetWindowLocation")->trigger();
  EXPECT_TRUE(desktop.contains(flags.pos())) << "Reset";
  flags.hide();
  f.window->updateWindowsList();
  EXPECT_FALSE(captions().contains(QStringLiteral("FlagTimes")));
}

TEST(Popups, TimeCardsFollowNewLapsAndReportFailures) {
  MainFixture f;
  f.Show();
  // The two records describe cars 5 and 7. Processing the input at once, without waiting for its
  // timer, makes sure both cars are in the session before their standings are reported.
  MainFixture::Feed({"$A,\"5\",\"5\",1,\"Ann\",\"Lee\",\"\",1", "$A,\"7\",\"7\",1,\"Bo\",\"Ek\",\"\",1"});
  f.window->ProcessInputTimer();
  // The drain's standings of these cars, as a display pass hands them to the time cards.
  const auto newLaps = [&f](std::initializer_list<const char*> numbers) {
    for (const char* number : numbers)
      Changes(CurrentSession())
          .StandingReported(GetCompetitorIndex(CurrentSession(), QString::fromLatin1(number), -1, false));
    // The cars are reported one by one but handed over with a single Take, so the time cards see
    // them as one pass.
    f.window->Popups().TakeNewLaps(Changes(CurrentSession()).Take());
  };
  QStringList opened;
  std::vector<std::unique_ptr<FakeTimeCard>> made;
  // The replacement for opening a card also adds it to the TimeCards list, since the registry is
  // where later commands look for it. The vector keeps the card alive after the call.
  testsupport::TimeCardsOf(f.window->Windows).Open = [&](const QString& car) {
    opened << car;
    made.push_back(std::make_unique<FakeTimeCard>(QStringList{car}, true));
    made.back()->show();
    f.window->Windows.FindAll<TimeCards>().push_back(made.back().get());
    return made.back().get();
  };
  int tables = 0;
  testsupport::TimeCardsOf(f.window->Windows).BuildTable = [&tables] { ++tables; };
  // "Time Card" with no card asks for the car.
  f.ui.inputs = {QStringLiteral("12")};
  f.Item("mnuTimeCard")->trigger();
  EXPECT_EQ(opened, QStringList{"12"});
  EXPECT_TRUE(f.ui.questions.contains(QStringLiteral("Time Card: Car Number to Display")));

  FakeTimeCard live({QStringLiteral("5")}, true), frozen({QStringLiteral("7")}, false);
  live.show();
  frozen.show();
  // Replaces the list, so the card for car 12 no longer takes part, although it still exists in
  // made.
  f.window->Windows.FindAll<TimeCards>() = {&live, &frozen};
  newLaps({"5", "7"});
  f.window->Popups().DisplayTimeCard();
  EXPECT_EQ(live.refreshes, 1);
  EXPECT_EQ(frozen.refreshes, 0) << "no live update";
  // Car 5 is on a card with live update, so it was refreshed and taken off the list. Car 7 is only
  // on the frozen card and stays waiting.
  EXPECT_EQ(f.window->Popups().NewLapCars(), QStringList{"7"});
  EXPECT_EQ(tables, 1);
  // Compare 2 Laps on the last card.
  f.Item("mnuCompare2Laps")->trigger();
  // The frozen card stands last in the list, which is why the comparison goes to it and not to the
  // live one.
  EXPECT_EQ(frozen.compares, 1);
  EXPECT_FALSE(frozen.LiveUpdate());
  // A failing card is reported.
  live.fail = true;
  // Car 5 left the waiting list with its last refresh, so it needs a new lap before the card is
  // tried again. The exception must then end as an announcement and not leave DisplayTimeCard.
  newLaps({"5"});
  f.window->Popups().DisplayTimeCard();
  EXPECT_EQ(f.Announcements().first(), "Error Adding TimeCard. Please try again");
  f.window->Windows = {};
}

TEST(Popups, TemplateTogglesToolWindowsThroughTheirCommands) {
  MainFixture f;
  f.Show();
  SetDockingLocked(false);  // the start-up locks docking
  Host host;
  QStringList undocked;
  // Only the chart gets the log, as it is the only window that starts out docked.
  FakeWindow f1(QStringLiteral("F1")), f2(QStringLiteral("F2")), chart(QStringLiteral("LineChart"), &undocked),
      legend(QStringLiteral("Legend"));
  ASSERT_TRUE(host.tabs->DockDrop(chart));
  host.form.show();
  ASSERT_TRUE(chart.isVisible());
  WindowRegistry& windows = f.window->Windows;
  windows.Register<SplitAnalysisWindow>(QStringLiteral("TF1"), &f1);
  windows.Register<TrapSpeedWindow>(QStringLiteral("TF2"), &f2);
  windows.Register<LineChartWindow>(QStringLiteral("TfrmLineChart"), &chart);
  windows.Register<TfrmLegend>(QStringLiteral("TfrmLegend"), &legend);
  {
    // F1 is to be shown, and the legend is merely marked as docked. The line chart has a section
    // without Visible, which counts as hidden. F2 has no section and is hidden already, so it
    // needs no toggle and no load.
    IniFile ini(f.Folder() + QStringLiteral("teskaro_RaceRoad.ini"));
    ini.WriteBool(QStringLiteral("F1"), QStringLiteral("Visible"), true);
    ini.WriteString(QStringLiteral("F1"), QStringLiteral("Value"), QStringLiteral("one"));
    ini.WriteBool(QStringLiteral("Legend"), QStringLiteral("Docked"), true);
    ini.WriteString(QStringLiteral("LineChart"), QStringLiteral("Value"), QStringLiteral("chart"));
    ini.UpdateFile();
  }
  // The menu item picks the template by its name: mnuRaceRoad leads to the file that ends in
  // _RaceRoad.ini.
  f.window->LoadTemplate(f.Item("mnuRaceRoad"));
  EXPECT_TRUE(f1.isVisible());
  EXPECT_EQ(f1.loaded, "one");
  EXPECT_EQ(f2.loads, 0) << "already as the template has it";
  EXPECT_EQ(undocked, QStringList{"LineChart"}) << "undocked before it is toggled";
  EXPECT_FALSE(chart.isVisible());
  EXPECT_EQ(chart.loads, 0) << "hidden: not loaded";
  // Docked alone is enough to bring the legend up, but it is only shown and does not read its
  // section.
  EXPECT_TRUE(legend.isVisible());
  EXPECT_EQ(legend.loads, 0);
  f.window->Windows = {};
  SetDockingLocked(true);
}

namespace {

// Logs its showings ("+name") and its loads ("name") in one list.
class LoggedWindow : public FakeWindow {
 public:
  LoggedWindow(const QString& name, QStringList& log) : FakeWindow(name), log_(log) {}
  void LoadSettings(IniFile& ini) override {
    // Logged before the base class reads the section, into the list that also takes the showings,
    // so the two kinds of event keep their true order.
    log_ << FormName();
    FakeWindow::LoadSettings(ini);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // Qt calls this whenever the widget is shown, whichever command caused it, so a showing is
    // logged even when the shell reaches it through a toggle.
    log_ << u'+' + FormName();
    FakeWindow::showEvent(event);
  }

 private:
  QStringList& log_;
};

}  // namespace

// A template that shows every declared window brings them back in the order it always took: the
// single windows (the best splits to the lap times read their section after their toggle, the others
// once shown, the legend and the post-pit car are only shown), the running order after the analysis
// maps, the linear map last.
TEST(Popups, TemplateBringsTheDeclaredWindowsBackInTheirOrder) {
  MainFixture f;
  f.Show();
  QStringList log;
  // The start audit stands last, so windows.back() is the one window that the template must leave
  // hidden although its section says Visible.
  const char* const forms[] = {"TF1",
                               "TF2",
                               "TF3",
                               "TF4",
                               "TfrmLineChart",
                               "TfrmFlagTimes",
                               "TfrmLapChartGraph",
                               "TfrmLapChart",
                               "TfrmDriveTimesReport",
                               "TfrmTimeLineAudit",
                               "TfrmDriverPerformance",
                               "TfrmStintReport",
                               "TfrmLegend",
                               "TfrmPostPitCar",
                               "TfrmPitWindows",
                               "TfrmPitStopAnalysis",
                               "TfrmPitLaneMonitor",
                               "TfrmRunningOrder",
                               "TfrmLinearMap",
                               "TfrmStartAudit"};
  std::vector<std::unique_ptr<LoggedWindow>> windows;
  {
    IniFile ini(f.Folder() + QStringLiteral("teskaro_RaceRoad.ini"));
    for (const char* form : forms) {
      windows.push_back(std::make_unique<LoggedWindow>(QString::fromLatin1(form), log));
      // The fake's name serves both as the registered name and as its section, so the Visible key
      // written below is the one the shell looks up for this window.
      f.window->Windows.Register(QString::fromLatin1(form), windows.back().get());
      ini.WriteBool(QString::fromLatin1(form), QStringLiteral("Visible"), true);
    }
    ini.UpdateFile();
  }
  f.window->LoadTemplate(f.Item("mnuRaceRoad"));
  // A pair such as +TF1, TF1 means shown and then loaded. The legend, the post-pit car and the
  // running order have a showing but no load of their own here.
  const QStringList want = {"+TF1",
                            "TF1",
                            "+TF2",
                            "TF2",
                            "+TF3",
                            "TF3",
                            "+TF4",
                            "TF4",
                            "+TfrmLineChart",
                            "TfrmLineChart",
                            "+TfrmFlagTimes",
                            "TfrmFlagTimes",
                            "+TfrmLapChartGraph",
                            "TfrmLapChartGraph",
                            "+TfrmLapChart",
                            "TfrmLapChart",
                            "+TfrmDriveTimesReport",
                            "TfrmDriveTimesReport",
                            "+TfrmTimeLineAudit",
                            "TfrmTimeLineAudit",
                            "+TfrmDriverPerformance",
                            "TfrmDriverPerformance",
                            "+TfrmStintReport",
                            "TfrmStintReport",
                            "+TfrmLegend",
                            "+TfrmPostPitCar",
                            "+TfrmPitWindows",
                            "TfrmPitWindows",
                            "+TfrmPitStopAnalysis",
                            "TfrmPitStopAnalysis",
                            "+TfrmPitLaneMonitor",
                            "TfrmPitLaneMonitor",
                            "+TfrmRunningOrder",
                            "+TfrmLinearMap",
                            "TfrmLinearMap"};
  EXPECT_EQ(log, want);
  EXPECT_FALSE(windows.back()->isVisible()) << "the start audit is no template's";
  // Saved and loaded again, the file is what it was: every window wrote the section it read.
  const QString file = f.Folder() + QStringLiteral("teskaro_RaceRoad.ini");
  f.window->SaveTemplate(f.Item("mnuRaceRoad"));
  // The file written by hand holds only the Visible keys, so the comparison starts from what the
  // shell saved itself. Loading that and saving it again must give the same bytes.
  const QByteArray saved = testsupport::ReadFile(file);
  f.window->LoadTemplate(f.Item("mnuRaceRoad"));
  f.window->SaveTemplate(f.Item("mnuRaceRoad"));
  EXPECT_EQ(testsupport::ReadFile(file), saved);
  f.window->Windows = {};
}

TEST(Popups, ExtraMapsAndGraphsComeBackWithTheirNumbers) {
  MainFixture f;
  f.Show();
  const QString file = TemplateFileName(DataFileBase, QStringLiteral("mnuPracticeRoad"));
  {
    IniFile ini(file);
    // The counts stand in the Application section, and each numbered window has a section of its
    // own. One map and two graphs give the numbers Map0, Graph0 and Graph1.
    ini.WriteInteger(QStringLiteral("Application"), QStringLiteral("Maps"), 1);
    ini.WriteInteger(QStringLiteral("Application"), QStringLiteral("Graphs"), 2);
    ini.WriteString(QStringLiteral("Map_0"), QStringLiteral("Value"), QStringLiteral("map zero"));
    ini.WriteString(QStringLiteral("Graph_1"), QStringLiteral("Value"), QStringLiteral("graph one"));
    ini.UpdateFile();
  }
  std::vector<std::unique_ptr<FakeWindow>> made;
  QStringList asked;
  f.SetNumberedMaker([&](const QString& kind, int32_t number) -> ToolWindow* {
    asked << kind + QString::number(number);
    // The kind decides the class of the fake, because the registry lists maps and graphs by
    // different peer interfaces.
    if (kind == u"Map")
      made.push_back(std::make_unique<FakeMap>(kind));
    else
      made.push_back(std::make_unique<FakeGraph>(kind));
    return made.back().get();
  });
  f.window->LoadTemplate(f.Item("mnuPracticeRoad"));
  // The map is asked for before the graphs, and each kind is counted from 0.
  EXPECT_EQ(asked, (QStringList{"Map0", "Graph0", "Graph1"}));
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0]->loaded, "map zero");
  EXPECT_EQ(static_cast<FakeMap*>(made[0].get())->labelLayouts, 1);
  EXPECT_EQ(made[2]->loaded, "graph one");
  EXPECT_EQ(f.window->Windows.FindAll<GraphPeer>().size(), 2u);
  f.Item("mnuAddGraph")->trigger();
  EXPECT_EQ(asked.last(), "Graph2") << "the next number";
  ASSERT_EQ(f.window->Windows.FindAll<GraphPeer>().size(), 3u);
  EXPECT_NE(f.window->Windows.FindAll<GraphPeer>()[2], nullptr);
  made.back()->hide();  // every graph is saved, shown or not
  // Saved again: every graph, the visible maps.
  made[0]->hide();
  f.window->SaveTemplate(f.Item("mnuPracticeRoad"));
  IniFile saved(file);
  // The default of -1 tells a count that was written from a missing key; this matters most for the
  // maps, where the right count is 0.
  EXPECT_EQ(saved.ReadInteger(QStringLiteral("Application"), QStringLiteral("Graphs"), -1), 3);
  EXPECT_EQ(saved.ReadInteger(QStringLiteral("Application"), QStringLiteral("Maps"), -1), 0);
  // "Add Map" shows the hidden map again before it makes the next one.
  f.Item("mnuAddMap")->trigger();
  EXPECT_TRUE(made[0]->isVisible());
  // Still the four requests made so far: Map0, Graph0, Graph1 and Graph2. The hidden map was shown
  // again without asking the maker.
  EXPECT_EQ(asked.size(), 4);
  f.Item("mnuAddMap")->trigger();
  EXPECT_EQ(asked.last(), "Map1");
  EXPECT_EQ(f.window->Windows.FindAll<TrackMapPeer>().size(), 2u);
  f.window->Windows = {};
}

TEST(Popups, AnalysisMapsAreMadeOnFirstUse) {
  MainFixture f;
  f.Show();
  const int32_t car = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), 0, true);
  CurrentSession().LiveCompetitors[car].FirstName = QStringLiteral("Ann");
  CurrentSession().LiveCompetitors[car].LastName = QStringLiteral("Lee");
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7");
  // Resolved after the car has its number and name, because the map titles below are built from
  // them.
  f.window->TeamCar().ResolveTeamCar();
  std::vector<std::unique_ptr<FakeMap>> made;
  testsupport::AnalysisMapsOf(f.window->Windows).Create = [&made](const QString& name) {
    made.push_back(std::make_unique<FakeMap>(name));
    // The timer is started as part of the creation, so one found stopped afterwards was stopped by
    // the shell.
    made.back()->timer.start(1000);
    // The same fake fills both fields, once as the window to show and once as the map to
    // configure.
    return AnalysisMap{made.back().get(), made.back().get()};
  };
  struct Case {
    const char* item;
    const char* caption;
    const char* displayType;
    bool timerRuns;
  };
  // The best lap and best splits maps must have their display timer stopped, while the best
  // rolling lap map keeps its timer running.
  const Case cases[] = {
      {"mnuBestLapMap", "Best Lap Map - Car #7 Ann Lee", "Vs. Best Lap", false},
      {"mnuFastestSplitsMap", "Best Splits Map - Car #7 Ann Lee", "Vs. Best Splits", false},
      {"mnuBestRollingLapMap", "Best Rolling Lap Map - Car #7 Ann Lee", "Vs. Best Rolling Lap", true}};
  for (const Case& c : cases) {
    f.Item(c.item)->trigger();
    ASSERT_FALSE(made.empty());
    // The first click of each case adds one map, so the last one made belongs to the present case.
    FakeMap& map = *made.back();
    EXPECT_EQ(map.windowTitle(), c.caption);
    EXPECT_EQ(map.displayType, c.displayType);
    EXPECT_EQ(map.timer.isActive(), c.timerRuns) << c.item;
    EXPECT_TRUE(map.hiddenItems.contains(QStringLiteral("Hide All Cars")));
    EXPECT_TRUE(map.hiddenItems.contains(QStringLiteral("Display Type")));
    // The state after the first click is only noted; what counts is that the second click reverses
    // it.
    const bool shown = map.isVisible();
    f.Item(c.item)->trigger();
    EXPECT_NE(map.isVisible(), shown) << "a second click flips a floating map";
  }
  // Six clicks made three maps, so a second click finds the map made by the first.
  EXPECT_EQ(made.size(), 3u) << "made once";
  EXPECT_NE(f.window->Windows.Form(QStringLiteral("TfrmBestSplitsMap")), nullptr);
  f.window->Windows = {};
}

TEST(Popups, MapFolderFallsBackToTheVersionRecord) {
  MainFixture f;
  f.Show();
  // The program identity is shared by the whole process. It is put back straight after the load,
  // so later code does not read this test's record file.
  const ProgramIdentity saved = CurrentProgramIdentity();
  ProgramIdentity identity = saved;
  identity.RegistryFile = f.Folder() + QStringLiteral("registry.ini");
  {
    IniFile record(identity.RegistryFile);
    record.WriteString(QStringLiteral("Application"), QStringLiteral("MapPath"), f.Folder() + QStringLiteral("maps"));
    record.UpdateFile();
    IniFile ini(f.Folder() + QStringLiteral("teskaro.ini"));
    // The folder in the settings is not created, so it cannot be used and the MapPath of the
    // record takes its place.
    ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("Path"), f.Folder() + QStringLiteral("gone/"));
    ini.UpdateFile();
  }
  SetProgramIdentity(identity);
  f.window->LoadTemplate(nullptr);
  SetProgramIdentity(saved);
  // The record holds the folder without a closing slash, and the result has one, ready for a file
  // name to be added.
  EXPECT_EQ(f.window->Templates().MapFolder, f.Folder() + QStringLiteral("maps/"));
}

TEST(Prompts, OverrideLapAndColorList) {
  struct Answer {
    const char* text;
    std::optional<int64_t> ms;
  };
  // 1:30.5 is 60000 + 30500 = 90500 ms, and a comma counts as a decimal point, so 90,25 gives
  // 90250. Zero is a valid answer, as it clears the override. Words, negative numbers and a value
  // too large for the result give nothing.
  const Answer answers[] = {{"1:30.5", 90500},     {"90,25", 90250},     {"0", 0},
                            {"abc", std::nullopt}, {"-3", std::nullopt}, {"1e300", std::nullopt},
                            {"x:y", std::nullopt}};
  for (const Answer& a : answers) EXPECT_EQ(OverrideAnswerMs(QString::fromLatin1(a.text)), a.ms) << a.text;

  MainFixture f;
  f.Show();
  const int32_t car = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), 0, true);
  CurrentSession().LiveCompetitors[car].RollingAverage = 91000;
  // Three digits make the label show 90500 ms as [90.500].
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7");
  f.window->TeamCar().ResolveTeamCar();
  QAction* item = f.Item("mnuOverRideAverageLaptime");
  // No answer is queued, which the fixture treats as a cancelled prompt.
  item->trigger();  // cancelled: the proposed rolling average does not become an override
  EXPECT_TRUE(f.ui.questions.last().endsWith(QStringLiteral("0 to clear")));
  EXPECT_EQ(CurrentSession().LiveCompetitors[car].OverrideAverageLapTime, 0);
  EXPECT_EQ(item->text(), "OverRide Average Laptime");
  f.ui.inputs = {QStringLiteral("1:30.5")};
  item->trigger();
  EXPECT_EQ(CurrentSession().LiveCompetitors[car].OverrideAverageLapTime, 90500);
  // The override has to reach both the car's own record and the copy kept for the team car.
  EXPECT_EQ(CurrentSession().TeamCarInfo.OverrideAverageLapTime, 90500);
  EXPECT_EQ(item->text(), "OverRide Average Laptime [90.500]");
  // An answer of 0 removes the override, and the item loses its bracketed time.
  f.ui.inputs = {QStringLiteral("0")};
  item->trigger();
  EXPECT_EQ(item->text(), "OverRide Average Laptime");

  CurrentSettings().GraphPalette.SetLength(4);
  // The shift moves the full byte up by one place for each entry: 0x0000FF, 0x00FF00, 0xFF0000,
  // and for the fourth entry 0x0000FF again.
  for (int i = 0; i < 4; ++i) CurrentSettings().GraphPalette[i] = 0x0000FF << (8 * (i % 3));
  f.Item("mnuRenderColorList")->trigger();
  const QImage list(f.Folder() + QStringLiteral("ColorList.bmp"));
  ASSERT_FALSE(list.isNull());
  EXPECT_EQ(list.size(), QSize(20, 150));
  // Four colours share a width of 20, so each stripe is 5 pixels wide and x = 7 falls into the
  // second one, which holds 0x00FF00.
  EXPECT_EQ(QColor(list.pixel(7, 100)), QColor(0, 255, 0)) << "the second stripe, blue-green-red";
}

TEST(Prompts, PitStopsPageOverrideRelabelsTheMainItemWithoutAsking) {
  ScopedWindowFactories factories;
  // Registering the windows changes the shared table of setup pages, so a copy is kept and put
  // back at the end.
  const auto savedPages = SetupPageMakers();
  RegisterSetupWindows();
  RegisterPitsWindows();
  MainFixture f;
  f.Show();
  const int32_t car = GetCompetitorIndex(CurrentSession(), QStringLiteral("7"), 0, true);
  CurrentSession().LiveCompetitors[car].RollingAverage = 91000;
  CurrentSession().LiveSessionInfo.TimeDigits = 3;
  CurrentSettings().MainOptions.TeamCars = QStringLiteral("7");
  f.window->TeamCar().ResolveTeamCar();
  // Calls the registered factory directly, so this test works with the real setup window and its
  // page controls instead of a fake.
  WindowFactories()[QStringLiteral("TfrmSetup")](f.window->Context());
  ToolWindow* setup = f.window->Windows.Form(QStringLiteral("TfrmSetup"));
  ASSERT_NE(setup, nullptr);
  // The controls are found by their object names, and a renamed one would give null here; the
  // assertion below stops the test before it is used.
  auto* box = setup->findChild<QCheckBox*>(QStringLiteral("ckOverrideLapTime"));
  auto* edit = setup->findChild<QLineEdit*>(QStringLiteral("edtAverageLapTime"));
  ASSERT_TRUE(box && edit);
  QAction* item = f.Item("mnuOverRideAverageLaptime");
  // Counted before the page is used, so that questions from the start-up do not matter.
  const qsizetype asked = f.ui.questions.size();

  // The time is entered first, because the click on the box is what applies it.
  edit->setText(QStringLiteral("1:30.5"));
  box->click();
  EXPECT_EQ(item->text(), "OverRide Average Laptime [90.500]");
  EXPECT_EQ(CurrentSession().TeamCarInfo.OverrideAverageLapTime, 90500);
  // The second click clears the box, which must remove the override from the team car and the time
  // from the menu item.
  box->click();
  EXPECT_EQ(item->text(), "OverRide Average Laptime");
  EXPECT_EQ(CurrentSession().TeamCarInfo.OverrideAverageLapTime, 0);
  EXPECT_EQ(f.ui.questions.size(), asked) << "the page's override is not asked again";
  SetupPageMakers() = savedPages;
}

namespace {

// Notes the page and refresh requests as short texts in one list, so a test can check which call
// came and that no other came with it.
class FakeSetup : public FakeWindow, public SetupPeer {
 public:
  FakeSetup() : FakeWindow(QStringLiteral("frmSetup")) {}
  bool Visible() const override { return isVisible(); }
  bool TrackEditorShown() const override { return false; }
  void RefreshTrackEditor() override {}
  void ShowInputCount(int32_t) override {}
  void ShowBufferLength(qsizetype) override {}
  void RefreshSettings() override { calls << QStringLiteral("refresh"); }
  void ShowPitStopsPage() override { calls << QStringLiteral("pit stops"); }
  void PrepareTrackEditor() override { calls << QStringLiteral("track editor"); }
  void SetConnectionFields(const QString& log, const QString& database, const QString& address,
                           const QString& port) override {
    // The four values are joined into one entry, so a single comparison covers their content and
    // their order.
    calls << log + u'|' + database + u'|' + address + u'|' + port;
  }
  QStringList calls;
};

}  // namespace

// The settings dialog is left out at start: the commands that show it make it once, while a
// refresh of the open dialog (an option click) makes none.
TEST(Prompts, SettingsDialogMadeOnItsFirstUse) {
  ScopedWindowFactories scoped;
  // Marks the dialog as one to be made on demand, which is why CreateWindows passes over it below
  // although its factory is installed.
  MadeOnFirstUse<SetupPeer>(QStringLiteral("TfrmSetup"));
  std::unique_ptr<FakeSetup> setup;
  int makes = 0;
  WindowFactories()[QStringLiteral("TfrmSetup")] = [&setup, &makes](WindowContext& context) {
    ++makes;
    setup = std::make_unique<FakeSetup>();
    // The window is listed twice: by name, so the commands can show it, and as SetupPeer, so they
    // can call its pages.
    context.Windows.Register(QStringLiteral("TfrmSetup"), setup.get());
    context.Windows.Provide<SetupPeer>(setup.get());
  };
  MainFixture f;
  const QStringList made = CreateWindows(*f.window, true);
  EXPECT_FALSE(made.contains(QStringLiteral("TfrmSetup")));
  f.Show();
  // An option click looks for an open dialog to refresh. With none there, it must neither make one
  // nor fail.
  f.Item("mnuMetric")->trigger();
  EXPECT_EQ(makes, 0);
  EXPECT_EQ(f.window->Windows.Find<SetupPeer>(), nullptr);
  f.Item("mnuTrackEditor")->trigger();
  ASSERT_NE(setup, nullptr);
  EXPECT_TRUE(setup->isVisible());
  // The list holds a single entry, so making the dialog on the way added no other call.
  EXPECT_EQ(setup->calls, QStringList{QStringLiteral("track editor")});
  // Hidden again, so the next command has to show the existing dialog, and the count of makes must
  // stay at 1.
  setup->hide();
  f.Item("mnuSetFuelEconomy")->trigger();
  EXPECT_TRUE(setup->isVisible());
  EXPECT_EQ(makes, 1);
  EXPECT_EQ(setup->calls.back(), QStringLiteral("pit stops"));
  f.window->Windows = {};
}

TEST(Prompts, SettingsDialogPagesAndTheVersionRecord) {
  MainFixture f;
  f.Show();
  FakeSetup setup;
  f.window->Windows.Provide<SetupPeer>(&setup);
  // The name is entered in the table directly, beside the peer provided above, because the
  // commands need both the window and its interface.
  f.window->Windows.Forms[QStringLiteral("TfrmSetup")] = &setup;
  struct Case {
    const char* item;
    QString call;
  };
  // The text expected for the configuration item is built from the present settings and
  // connection, so the test does not depend on their values.
  const Case cases[] = {
      {"mnuSetFuelEconomy", QStringLiteral("pit stops")},
      {"mnuTrackEditor", QStringLiteral("track editor")},
      {"mnuConfiguration", CurrentSettings().LogPath + u'|' + CurrentSettings().DatabaseFolder + u'|' +
                               f.window->Connection.PrimaryAddr + u'|' + f.window->Connection.PrimaryPort},
  };
  for (const Case& c : cases) {
    // Hidden and cleared for each case, so neither the showing nor the call can be left over from
    // the case before.
    setup.hide();
    setup.calls.clear();
    f.Item(c.item)->trigger();
    EXPECT_TRUE(setup.isVisible()) << c.item;
    EXPECT_EQ(setup.calls, QStringList{c.call}) << c.item;
  }
  // An option click reloads the open dialog.
  setup.calls.clear();
  f.Item("mnuMetric")->trigger();
  EXPECT_TRUE(setup.calls.contains(QStringLiteral("refresh")));
  f.window->Windows = {};

  // Clean Registry answered No: other versions leave the record, their files stay.
  const ProgramIdentity saved = CurrentProgramIdentity();
  ProgramIdentity identity = saved;
  identity.RegistryFile = f.Folder() + QStringLiteral("registry.ini");
  // A file is really created under this path, since the test has to see that it survives the
  // cleaning.
  const QString oldProgram = f.Folder() + QStringLiteral("old-teskaro");
  {
    QFile program(oldProgram);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    IniFile record(identity.RegistryFile);
    // Each version has a section named after it, and FileLocation says where its program file
    // lies.
    record.WriteString(QStringLiteral("0.9.0.0"), QStringLiteral("FileLocation"), oldProgram);
    record.UpdateFile();
  }
  // Swapped in just for the one command, so the cleaning works on the record file in the fixture's
  // folder.
  SetProgramIdentity(identity);
  f.ui.yesNo = {false};
  f.Item("mnuCleanRegistry")->trigger();
  SetProgramIdentity(saved);
  EXPECT_TRUE(f.ui.questions.contains(QStringLiteral("Delete Old Versions?")));
  EXPECT_FALSE(IniFile(identity.RegistryFile).SectionExists(QStringLiteral("0.9.0.0")));
  EXPECT_TRUE(QFile::exists(oldProgram));
}

namespace {

class FakeSpreadsheet : public FakeWindow, public SpreadsheetPeer {
 public:
  FakeSpreadsheet() : FakeWindow(QStringLiteral("Excel")) {}
  bool GapAhead() const override { return false; }
  void UpdateNewLaps() override {}
  void ResetLastLaps() override {}
};

}  // namespace

TEST(Popups, LoadSettingsSizesTheSpreadsheetListFromTheFile) {
  MainFixture f;
  f.Show();
  FakeSpreadsheet first;
  std::vector<std::unique_ptr<FakeSpreadsheet>> made;
  f.SetNumberedMaker([&made](const QString& kind, int32_t) -> ToolWindow* {
    // Other kinds of numbered window get a null pointer, so only spreadsheets are made and
    // counted.
    if (kind != u"Excel") return nullptr;
    made.push_back(std::make_unique<FakeSpreadsheet>());
    return made.back().get();
  });
  struct Case {
    int32_t count;
    size_t size, made;
  };
  // One window is there at first, so a count of 3 makes 2 more. A count of 1 cuts the list and
  // makes none, which leaves the total at 2. A count of 100000 is limited to 32 windows, so 31 are
  // made and the total becomes 33.
  const Case cases[] = {{3, 3, 2}, {1, 1, 2}, {100000, 32, 33}};
  for (const Case& c : cases) {
    {
      IniFile ini(f.Folder() + QStringLiteral("teskaro.ini"));
      ini.WriteInteger(QStringLiteral("ExcelInterfaces"), QStringLiteral("Count"), c.count);
      ini.WriteString(QStringLiteral("Excel"), QStringLiteral("Value"), QStringLiteral("sheet"));
      ini.UpdateFile();
    }
    // Each case starts from the one existing window. The fakes of earlier cases leave the list but
    // stay alive in made.
    f.window->Windows.FindAll<SpreadsheetPeer>() = {&first};
    // A null entry makes the list longer than the file says, so this case covers the shrinking of
    // the list and an empty slot in it.
    if (c.count == 1) f.window->Windows.FindAll<SpreadsheetPeer>().push_back(nullptr);
    f.window->LoadSettings(f.window.get());
    EXPECT_EQ(f.window->Windows.FindAll<SpreadsheetPeer>().size(), c.size) << c.count;
    EXPECT_EQ(made.size(), c.made) << c.count;
  }
  EXPECT_EQ(made.front()->loaded, "sheet") << "a made window reads its section";
  EXPECT_EQ(first.loads, 0) << "an existing one is left as it is";
  f.window->Windows = {};
}

TEST(Popups, LapChartGraphAndPitStopAnalysisAreMadeOnFirstUse) {
  MainFixture f;
  f.Show();
  SetDockingLocked(false);  // the start-up locks docking
  Host host;
  std::unique_ptr<FakeWindow> graph, analysis;
  ScopedWindowFactories scoped;
  auto& factories = WindowFactories();
  factories[QStringLiteral("TfrmLapChartGraph")] = [&graph](WindowContext& main) {
    // The pointer lives outside the factory, so the window stays alive after the call, and the
    // registry only refers to it.
    graph = std::make_unique<FakeWindow>(QStringLiteral("LapChartGraph"));
    main.Windows.Register<TfrmLapChartGraph>(QStringLiteral("TfrmLapChartGraph"), graph.get());
  };
  factories[QStringLiteral("TfrmPitStopAnalysis")] = [](WindowContext&) { throw std::runtime_error("no database"); };
  f.Item("mnuPitStopAnalysis")->trigger();  // a failing creation is ignored
  EXPECT_EQ(f.window->Windows.Form(QStringLiteral("TfrmPitStopAnalysis")), nullptr);
  // Replaces the factory that failed. The same menu item must now succeed, so a failed creation
  // may not be remembered as done.
  factories[QStringLiteral("TfrmPitStopAnalysis")] = [&analysis](WindowContext& main) {
    analysis = std::make_unique<FakeWindow>(QStringLiteral("PitStopAnalysis"));
    main.Windows.Register<TfrmPitStopAnalysis>(QStringLiteral("TfrmPitStopAnalysis"), analysis.get());
  };
  f.Item("mnuPitStopAnalysis")->trigger();
  ASSERT_NE(analysis, nullptr);
  EXPECT_TRUE(analysis->isVisible());

  f.Item("mnuLapGraph")->trigger();
  ASSERT_NE(graph, nullptr);
  EXPECT_TRUE(graph->isVisible()) << "floating: shown";
  f.Item("mnuLapGraph")->trigger();
  EXPECT_FALSE(graph->isVisible()) << "floating: hidden again";
  // The graph is docked first and another window after it, so its page is not in front, and the
  // host is hidden as well. The next click has to bring both forward instead of hiding the graph.
  ASSERT_TRUE(host.tabs->DockDrop(*graph));
  FakeWindow other(QStringLiteral("Other"));
  ASSERT_TRUE(host.tabs->DockDrop(other));
  host.form.hide();
  f.Item("mnuLapGraph")->trigger();
  EXPECT_TRUE(host.form.isVisible());
  EXPECT_EQ(host.pages->currentIndex(), 0);
  EXPECT_TRUE(graph->isVisible()) << "docked: its page and host come forward";
  f.window->Windows = {};
  SetDockingLocked(true);
}

// The reports and dialogs nothing shows at start are left to their first use: the start makes none
// of them unless its settings show one, and a template that shows one, Quick Print and the view
// lookup of --export-view make theirs.
TEST(Popups, WindowsNothingShowsAtStartAreMadeWhenFirstShown) {
  using Listing = void (WindowRegistry::*)(const QString&, ToolWindow*);
  // The form names the factory and the registry entry, the section is where the window's Visible
  // key stands. The member pointer picks the Register call for the window's class, so one loop can
  // list different classes.
  struct Case {
    const char* form;
    const char* section;
    Listing list;
  };
  const Case cases[] = {
      {"TfrmStintReport", "frmStintReport", &WindowRegistry::Register<TfrmStintReport>},
      {"TfrmPitStopAnalysis", "frmPitStopAnalysis", &WindowRegistry::Register<TfrmPitStopAnalysis>},
      {"TfrmQuickPrint", "TfrmQuickPrint", &WindowRegistry::Register<QuickPrintWindow>},
      {"TfrmDriverPerformance", "frmDriverPerformance", &WindowRegistry::Register<TfrmDriverPerformance>},
      // F1, which Load Settings once made first of all, and the windows drawn only while shown.
      {"TF1", "F1", &WindowRegistry::Register<SplitAnalysisWindow>},
      {"TF3", "F3", &WindowRegistry::Register<TF3>},
      {"TfrmLapChart", "frmLapChart", &WindowRegistry::Register<LapChartWindow>},
      {"TfrmStartAudit", "frmStartAudit", &WindowRegistry::Register<StartAuditWindow>},
      {"TfrmTimeLineAudit", "frmTimeLineAudit", &WindowRegistry::Register<TimeLineAuditWindow>},
      {"TfrmPitWindows", "frmPitWindows", &WindowRegistry::Register<PitWindowsPeer>},
  };
  ScopedWindowFactories scoped;
  std::map<QString, std::unique_ptr<FakeWindow>> made;
  // Each factory takes its own copy of the case, because it runs long after the loop is over,
  // while the map of made windows is shared by reference.
  for (const Case& c : cases)
    WindowFactories()[QString::fromLatin1(c.form)] = [&made, c](WindowContext& context) {
      const QString form = QString::fromLatin1(c.form);
      made[form] = std::make_unique<FakeWindow>(QString::fromLatin1(c.section));
      (context.Windows.*c.list)(form, made[form].get());
    };
  MainFixture f;
  {
    IniFile ini(f.Folder() + QStringLiteral("teskaro.ini"));
    // One section says true and one says false. The second must be treated like a missing section,
    // so the driver performance window is not made at the start.
    ini.WriteBool(QStringLiteral("frmStintReport"), QStringLiteral("Visible"), true);
    ini.WriteBool(QStringLiteral("frmDriverPerformance"), QStringLiteral("Visible"), false);
    ini.UpdateFile();
  }
  const QStringList atStart = CreateWindows(*f.window, true);
  for (const Case& c : cases) EXPECT_FALSE(atStart.contains(QString::fromLatin1(c.form))) << c.form;
  // CreateWindows alone makes none of them, not even the visible one. That one is made during
  // Show.
  EXPECT_TRUE(made.empty());
  f.Show();
  SetDockingLocked(false);  // the start-up locks docking
  EXPECT_EQ(made.size(), 1u) << "only the one its settings show";
  ASSERT_TRUE(made.count(QStringLiteral("TfrmStintReport")));

  {
    IniFile ini(f.Folder() + QStringLiteral("teskaro_RaceRoad.ini"));
    ini.WriteBool(QStringLiteral("frmPitStopAnalysis"), QStringLiteral("Visible"), true);
    ini.UpdateFile();
  }
  // The template shows the pit stop analysis, which does not exist yet, so the load has to make it
  // before it can show it.
  f.window->LoadTemplate(f.Item("mnuRaceRoad"));
  ASSERT_TRUE(made.count(QStringLiteral("TfrmPitStopAnalysis")));
  EXPECT_TRUE(made[QStringLiteral("TfrmPitStopAnalysis")]->isVisible());
  EXPECT_FALSE(made.count(QStringLiteral("TfrmQuickPrint")));

  f.Item("mnuQuickPrint")->trigger();
  ASSERT_TRUE(made.count(QStringLiteral("TfrmQuickPrint")));
  EXPECT_TRUE(made[QStringLiteral("TfrmQuickPrint")]->isVisible());

  EXPECT_FALSE(made.count(QStringLiteral("TfrmDriverPerformance")));
  // The view is asked for by its section name, not by its form name, and the lookup has to find
  // the factory all the same.
  ToolWindow* performance = OpenView(f.window->Context(), QStringLiteral("frmDriverPerformance"));
  ASSERT_TRUE(made.count(QStringLiteral("TfrmDriverPerformance")));
  EXPECT_EQ(performance, made[QStringLiteral("TfrmDriverPerformance")].get());
  // The stint report, the pit stop analysis, Quick Print and the driver performance report.
  EXPECT_EQ(made.size(), 4u);
  // Their PopUps items make the others.
  for (const char* item :
       {"mnuFastestSplits", "mnuLapTimes", "mnuLapChart", "mnuStartAudit", "mnuLineAudit", "mnuPitWindows"})
    f.Item(item)->trigger();
  // The six menu items above cover the six forms that were left, which with the four made before
  // gives the ten cases.
  for (const Case& c : cases) EXPECT_TRUE(made.count(QString::fromLatin1(c.form))) << c.form;
  f.window->Windows = {};
  SetDockingLocked(true);
}

// A template makes the analysis maps that it or the program's settings show; one that neither shows
// is left to its first use.
TEST(Popups, ATemplateMakesOnlyTheAnalysisMapsShown) {
  MainFixture f;
  f.Show();
  std::vector<std::unique_ptr<FakeMap>> made;
  testsupport::AnalysisMapsOf(f.window->Windows).Create = [&made](const QString& name) {
    made.push_back(std::make_unique<FakeMap>(name));
    return AnalysisMap{made.back().get(), made.back().get()};
  };
  {
    IniFile ini(f.Folder() + QStringLiteral("teskaro_RaceRoad.ini"));
    // The best splits are shown by the template and the best rolling lap by the program's
    // settings. The best lap is false in the one and missing in the other, so it must not be made.
    ini.WriteBool(QStringLiteral("BestSplits"), QStringLiteral("Visible"), true);
    ini.WriteBool(QStringLiteral("BestLap"), QStringLiteral("Visible"), false);
    ini.UpdateFile();
    IniFile program(f.Folder() + QStringLiteral("teskaro.ini"));
    program.WriteBool(QStringLiteral("BestRollingLap"), QStringLiteral("Visible"), true);
    program.UpdateFile();
  }
  f.window->LoadTemplate(f.Item("mnuRaceRoad"));
  QStringList names;
  for (const auto& map : made) names << map->FormName();
  // The order matters too: the best splits map is made before the best rolling lap map.
  EXPECT_EQ(names, (QStringList{"BestSplits", "BestRollingLap"}));
  EXPECT_EQ(f.window->Windows.Form(QStringLiteral("TfrmBestLapMap")), nullptr);
  f.Item("mnuBestLapMap")->trigger();
  EXPECT_EQ(made.size(), 3u) << "its menu makes it";
  f.window->Windows = {};
}

// The keys the menus show open their windows from the main window and from its grids alike.
TEST(Popups, KeysOpenTheirWindowsFromTheMainWindowAndItsGrids) {
  MainFixture f;
  f.Show();
  using Listing = void (WindowRegistry::*)(const QString&, ToolWindow*);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* form;
    Listing list;  // as the window of its class
  };
  // Each entry pairs a key with the window it must toggle, so an added shortcut can be covered by
  // one more line. F2 and F4 appear with different modifiers, which checks that these are told
  // apart.
  const Case toggles[] = {
      {Qt::Key_F1, Qt::NoModifier, "TF1", &WindowRegistry::Register<SplitAnalysisWindow>},
      {Qt::Key_F2, Qt::NoModifier, "TF2", &WindowRegistry::Register<TrapSpeedWindow>},
      {Qt::Key_F3, Qt::NoModifier, "TF3", &WindowRegistry::Register<TF3>},
      {Qt::Key_F4, Qt::NoModifier, "TF4", &WindowRegistry::Register<BestLapWindow>},
      {Qt::Key_F2, Qt::ControlModifier, "TfrmDriveTimesReport", &WindowRegistry::Register<TfrmDriveTimesReport>},
      {Qt::Key_F2, Qt::AltModifier, "TfrmStintReport", &WindowRegistry::Register<TfrmStintReport>},
      {Qt::Key_F4, Qt::ControlModifier, "TfrmDriverPerformance", &WindowRegistry::Register<TfrmDriverPerformance>},
      {Qt::Key_P, Qt::ControlModifier, "TfrmQuickPrint", &WindowRegistry::Register<QuickPrintWindow>},
      {Qt::Key_E, Qt::ControlModifier, "TfrmExcelInterface", &WindowRegistry::Register<TfrmExcelInterface>},
  };
  std::vector<std::unique_ptr<FakeWindow>> windows;
  for (const Case& c : toggles) {
    windows.push_back(std::make_unique<FakeWindow>(QString::fromLatin1(c.form)));
    (f.window->Windows.*c.list)(QString::fromLatin1(c.form), windows.back().get());
  }
  QStringList opened;
  std::vector<std::unique_ptr<FakeTimeCard>> cards;
  testsupport::TimeCardsOf(f.window->Windows).Open = [&](const QString& car) {
    opened << car;
    cards.push_back(std::make_unique<FakeTimeCard>(QStringList{car}, true));
    f.window->Windows.FindAll<TimeCards>().push_back(cards.back().get());
    return cards.back().get();
  };
  QWidget* targets[] = {f.window.get(), f.window->SessionResultsGrid(), f.window->LiveSectionsGrid()};
  const auto press = [&f](QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    f.window->activateWindow();
    // A key press only triggers a shortcut in the active window, so the test waits for that first.
    // A failed assertion here ends only this lambda, and the key is then not sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    target->setFocus();
    QTest::keyClick(target, key, modifiers);
  };
  for (QWidget* target : targets) {
    for (size_t i = 0; i < std::size(toggles); ++i) {
      const bool before = windows[i]->isVisible();
      press(target, toggles[i].key, toggles[i].modifiers);
      // Compared with the state before the press, so the test does not depend on how the window
      // started.
      EXPECT_NE(windows[i]->isVisible(), before) << toggles[i].form << " from " << target->objectName().toStdString();
      // Hidden again, so the window does not take the focus from the next press and the next
      // target starts from the same state.
      windows[i]->hide();
    }
    // F6 asks for the car of a new time card, Shift+F6 compares two laps on the last card.
    f.window->Windows.FindAll<TimeCards>().clear();
    cards.clear();
    opened.clear();
    f.ui.inputs = {QStringLiteral("12")};
    press(target, Qt::Key_F6, Qt::NoModifier);
    // The answer 12 was queued for the question about the car, so a card for 12 shows that the key
    // led through the prompt.
    EXPECT_EQ(opened, QStringList{"12"}) << target->objectName().toStdString();
    press(target, Qt::Key_F6, Qt::ShiftModifier);
    // F6 must have left a card in the list, otherwise there is no last card for Shift+F6 to
    // compare on.
    ASSERT_FALSE(cards.empty());
    EXPECT_EQ(cards.back()->compares, 1) << target->objectName().toStdString();
  }
  EXPECT_EQ(f.Item("mnuExportToExcel")->text(), "Export to Spreadsheet");
  f.window->Windows = {};
}

// Alt+W opens the window manager from the main window (the Windows menu answers Alt+I), and the
// option items say what they do in the status line and their tooltip.
TEST(Popups, WindowManagerKeyAndTheMainMenuHints) {
  MainFixture f;
  f.Show();
  // Counts the triggers of the item itself, so the test depends on the key and not on a window
  // manager being present.
  QSignalSpy manager(f.Item("mnuWindowManager"), &QAction::triggered);
  f.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
  // The focus is put into a grid, because a focused child sees the key press first and could keep
  // it from the shortcut.
  f.window->SessionResultsGrid()->setFocus();
  QTest::keyClick(f.window->SessionResultsGrid(), Qt::Key_W, Qt::AltModifier);
  EXPECT_EQ(manager.count(), 1);
  EXPECT_EQ(f.Item("mnuWindows")->text(), QStringLiteral("W&indows"));

  struct Case {
    const char* item;
    const char* hint;
  };
  const Case cases[] = {
      {"mnuMergePitLane", "Treat Pit Lane as single section, sort cars using Pit In Time"},
      {"mnuResetFlagTimesonFirstFlag",
       "Reset Flag Times when track transitions from UNFLAGGED or CHECKERED to GREEN/YELLOW/RED flag."},
      {"mnuWindowManager", "Edit placement of windows on all screens"},
  };
  for (const Case& c : cases) {
    // Status line and tooltip are separate texts in Qt, so both have to be set and checked.
    EXPECT_EQ(f.Item(c.item)->statusTip(), QString::fromLatin1(c.hint)) << c.item;
    EXPECT_EQ(f.Item(c.item)->toolTip(), QString::fromLatin1(c.hint)) << c.item;
  }
}
