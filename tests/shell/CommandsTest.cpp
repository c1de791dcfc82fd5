// The session control commands of the main window's menus.

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "feeds/RmonDecoder.h"
#include "shell/ShellTestSupport.h"

using shelltest::MainFixture;

namespace {

// Stands in for the ZID window behind the peer interface. It records the command lines and counts
// the requests to show the window, while the test decides through one flag whether it counts as
// connected.
class FakeZid : public ZidPeer {
 public:
  bool connected = false;
  QStringList sent;
  int shown = 0;
  bool Connected() const override { return connected; }
  bool Enabled() const override { return false; }
  QString StateText() const override { return {}; }
  void StartHealthTimer() override {}
  void SendCommand(const QString& line) override { sent << line; }
  void ShowWindow() override { ++shown; }
};

}  // namespace

// Checks the menu items against a table of name, parent menu, caption, shortcut and visibility,
// then the few items that have a state of their own.
TEST(Commands, ItemsAsDesigned) {
  MainFixture f;
  f.Show();
  struct Case {
    const char* name;
    const char* menu;
    const char* caption;
    const char* shortcut;
    bool visible;
  };
  const Case cases[] = {
      {"mnuNewSession", "mnuNew", "Session", "Ctrl+N", true},
      {"mnuNewTrack", "mnuNew", "Track", "", true},
      {"mnuNewWeather", "mnuNew", "Weather", "", true},
      {"mnuZIDV2", "mnuFile", "ZID V2", "Ctrl+F10", true},
      {"mnuReset", "mnuFile", "Reset", "", true},
      {"mnuRefresh", "mnuFile", "Refresh", "F5", true},
      {"mnuRefreshAll", "mnuFile", "Refresh All", "Ctrl+F5", true},
      {"mnuUnstickCars", "mnuFile", "Unstick Cars", "Ctrl+Shift+F5", true},
      {"mnuRISBridge", "mnuFile", "RIS Bridge", "", false},
      {"mnuTrackStatus", "mnuOptions", "Track Status", "", false},
      {"mnuFlagGREEN", "mnuTrackStatus", "GREEN", "", true},
      {"mnuFlagYELLOW", "mnuTrackStatus", "YELLOW", "", true},
      {"mnuValidateTimelines", "mnuOptions", "Validate Timelines", "", true},
      {"mnuInsertMessage", "mnuHelp", "Insert Message", "", true},
      {"mnuRecalculatePasses", "mnuHelp", "Recalculate Passes", "", true},
      {"mnuFixMap", "mnuHelp", "Fix Map", "", true},
      {"mnuTelemetryEnabled", "popTelemetry", "Enabled", "", false},
      {"mnuSaveTelemetry", "popTelemetry", "Save Telemetry", "", false},
      {"mnuSortCarNumber", "mnuTelemetrySortOrder", "Car Number", "", false},
      {"mnuSortTrackPosition", "mnuTelemetrySortOrder", "Track Position", "", false},
      {"mnuSortRank", "mnuTelemetrySortOrder", "Rank", "", false},
  };
  for (const Case& c : cases) {
    QAction* item = f.Item(c.name);
    // Ends the test at an item that does not exist, before the pointer is used.
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_TRUE(f.window->Menus().Menu(QString::fromLatin1(c.menu))->actions().contains(item)) << c.name;
    EXPECT_EQ(item->text(), c.caption) << c.name;
    // An empty text makes an empty key sequence, which equals that of an item without a shortcut.
    EXPECT_EQ(item->shortcut(), QKeySequence(QString::fromLatin1(c.shortcut))) << c.name;
    EXPECT_EQ(item->isVisible(), c.visible) << c.name;
  }
  EXPECT_FALSE(f.Item("mnuValidateTimelines")->isEnabled());
  EXPECT_TRUE(f.Item("mnuZIDV2")->isEnabled());
  // The hidden check items only change their own check mark.
  f.Item("mnuTelemetryEnabled")->trigger();
  EXPECT_TRUE(f.Item("mnuTelemetryEnabled")->isChecked());
  // The telemetry popup's Sort Order holds one choice of three.
  QMenu* sortOrder = f.window->Menus().Menu(QStringLiteral("mnuTelemetrySortOrder"));
  ASSERT_NE(sortOrder, nullptr);
  EXPECT_EQ(sortOrder->title(), "Sort Order");
  EXPECT_TRUE(f.window->Menus().Menu(QStringLiteral("popTelemetry"))->actions().contains(sortOrder->menuAction()));
  // Choosing one order after another must leave only the last one checked, as the items exclude
  // each other.
  f.Item("mnuSortRank")->trigger();
  f.Item("mnuSortCarNumber")->trigger();
  EXPECT_TRUE(f.Item("mnuSortCarNumber")->isChecked());
  EXPECT_FALSE(f.Item("mnuSortRank")->isChecked());
}

// Under a running flag a track record sent again changes nothing unless Track asked for a new one; in
// a cold session the record is taken with its lap lines, so the same record sent again is read anew.
TEST(Commands, TrackThenTheSameTrackRecordRebuildsTheLayout) {
  // The case gives the flag in force, whether Track is chosen between the two records, and whether
  // the second record must build the sections again.
  struct Case {
    const char* flag;
    bool newTrack;
    bool rebuilt;
  };
  const Case cases[] = {{"G", false, false}, {"G", true, true}, {"C", false, true}};
  for (const Case& c : cases) {
    MainFixture f;
    f.Show();
    // The flag is set before the first record too, since how a record is taken depends on it.
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(c.flag);
    MainFixture::Feed({"$T,\"Track\",\"TR\",\"2.5\",1,\"LAP\",\"T1\",\"T1\",158400"});
    f.window->ProcessInputTimer();
    const int32_t sections = CurrentSession().TrackData.Sections.Length();
    ASSERT_GT(sections, 0);
    // Emptying the sections makes a rebuild visible: the length returns to its first value if the
    // record is read anew and stays 0 if it is passed over.
    CurrentSession().TrackData.Sections.Clear();
    if (c.newTrack) f.Item("mnuNewTrack")->trigger();
    // Set once more, so that the second record meets the flag of the case whatever happened in
    // between.
    CurrentSession().LiveSessionInfo.FlagStatus = QString::fromLatin1(c.flag);
    MainFixture::Feed({"$T,\"Track\",\"TR\",\"2.5\",1,\"LAP\",\"T1\",\"T1\",158400"});
    f.window->ProcessInputTimer();
    EXPECT_EQ(CurrentSession().TrackData.Sections.Length(), c.rebuilt ? sections : 0) << c.flag << c.newTrack;
  }
}

// The scoreboard step runs inside a display pass, so calling UpdateDisplays from it plays a second
// pass that falls due while the first one hangs. The count goes to 1, stays there for the refused
// pass, and reaches 2 only after the reset. In that second pass the condition is false, so the
// nesting ends.
TEST(Commands, ResetAfterAStalledPassLetsTheNextPassRun) {
  MainFixture f;
  f.Show();
  int passes = 0;
  bool reset = false;
  f.window->Grids.UpdateScoreboard = [&] {
    ++passes;
    // This pass hangs (a dialog, a slow step) while another is due: that one cannot run...
    if (passes == 1) {
      f.window->UpdateDisplays();
      EXPECT_EQ(passes, 1);
      // ...until race control resets the display.
      f.Item("mnuReset")->trigger();
      // Checked at the end, since the expectations inside the callback would never run if the
      // first pass did not get there.
      reset = true;
      EXPECT_TRUE(f.window->DisplayTimer().isActive());
      f.window->UpdateDisplays();
    }
  };
  f.window->UpdateDisplays();
  EXPECT_TRUE(reset);
  EXPECT_EQ(passes, 2);
}

TEST(Commands, RecalculatePassesWithoutCrossingsReportsZeroIterations) {
  MainFixture f;
  f.Show();
  // One competitor is entered but crosses no line, so there is nothing to recalculate from.
  MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"});
  f.window->ProcessInputTimer();
  f.Item("mnuRecalculatePasses")->trigger();
  ASSERT_FALSE(f.ui.messages.isEmpty());
  // Only the start is compared, because the time taken differs from run to run.
  EXPECT_TRUE(f.ui.messages.last().startsWith(QStringLiteral("Recalculate Passes (0 iterations) took ")))
      << f.ui.messages.last().toStdString();
  EXPECT_EQ(f.window->windowTitle(), f.ui.messages.last());
}

// Asks for the track status by the command and by a double click on the pit status picture, first
// without and then with a connection.
TEST(Commands, TrackStatusResubscribesOnlyWhileZidIsConnected) {
  MainFixture f;
  FakeZid zid;
  f.window->Windows.Provide<ZidPeer>(&zid);
  f.Show();
  f.window->Commands().changeTrackStatus();
  auto* pitStatus = f.window->findChild<QLabel*>(QStringLiteral("imgPitStatus"));
  ASSERT_NE(pitStatus, nullptr);
  QTest::mouseDClick(pitStatus, Qt::LeftButton);
  EXPECT_TRUE(zid.sent.isEmpty()) << "nothing while not connected";
  zid.connected = true;
  QTest::mouseDClick(pitStatus, Qt::LeftButton);
  // The channel is left before it is joined again, and this exact order is checked.
  EXPECT_EQ(zid.sent, QStringList({"LEAVE:9000:timing.session.status:", "JOIN:9000:timing.session.status:"}));
  f.Item("mnuZIDV2")->trigger();
  EXPECT_EQ(zid.shown, 1);
  f.window->Windows.Provide<ZidPeer>(nullptr);
}

// Runs several small menu commands one after another in a single window and checks the session or
// setting that each one changes.
TEST(Commands, SmallRepairsTable) {
  MainFixture f;
  f.Show();
  f.Item("mnuFlagYELLOW")->trigger();
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "Y");
  f.Item("mnuFlagGREEN")->trigger();
  EXPECT_EQ(CurrentSession().LiveSessionInfo.FlagStatus, "G");

  // Triggering a disabled action does nothing in Qt, so the item is enabled first. It works as a
  // switch: the first trigger turns the database off and the second turns it on again.
  f.Item("mnuDisableDB")->setEnabled(true);
  f.Item("mnuDisableDB")->trigger();
  EXPECT_FALSE(CurrentSettings().DatabaseEnabled);
  f.Item("mnuDisableDB")->trigger();
  EXPECT_TRUE(CurrentSettings().DatabaseEnabled);

  MainFixture::Feed({"$A,\"7\",\"7\",1,\"Ann\",\"Lee\",\"\",1"});
  f.window->ProcessInputTimer();
  // The car is reached by index below, so the record must have entered exactly one.
  ASSERT_EQ(CurrentSession().LiveCompetitors.Length(), 1);
  // The car and the timeline both get an old elapsed time of 5000, and Unstick Cars must set both
  // back to 0.
  CurrentSession().LiveCompetitors[0].Telemetry.ElapsedTime = 5000;
  CurrentSession().TrackData.TimeLines.SetLength(1);
  CurrentSession().TrackData.TimeLines[0].LastElapsedTime = 5000;
  // Stopped on purpose, so that the running timer found afterwards shows that the command started
  // it again.
  f.window->InputTimer().stop();
  f.Item("mnuUnstickCars")->trigger();
  EXPECT_EQ(CurrentSession().LiveCompetitors[0].Telemetry.ElapsedTime, 0);
  EXPECT_EQ(CurrentSession().TrackData.TimeLines[0].LastElapsedTime, 0);
  EXPECT_TRUE(f.window->InputTimer().isActive());

  f.Item("mnuResetFlagTimesonFirstFlag")->trigger();
  EXPECT_TRUE(CurrentSettings().MainOptions.ResetFlagTimes);
  // Emptying the weather table is harmless when there is none.
  f.Item("mnuNewWeather")->trigger();
}

// Options > Session Type: the operator makes a run whose name says nothing a race; the feed's
// repeated run description does not undo it, and the results rank by laps.
TEST(Commands, TheOperatorSetsTheSessionType) {
  MainFixture f;
  f.Show();
  // This run name contains no word that marks a race, so the session begins with type T.
  MainFixture::Feed({"$B,7,\"Barber - Saturday - 8 Hour\""});
  f.window->ProcessInputTimer();
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "T");
  f.ui.inputs = {"x"};  // no session type: nothing changes
  f.Item("mnuSessionType")->trigger();
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "T");
  // The small letter is accepted and stored as a capital, and the run name becomes "Race" with it.
  f.ui.inputs = {"r"};
  f.Item("mnuSessionType")->trigger();
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunName, "Race");
  // The same description made the type T the first time. Sent again, it must leave the operator's
  // R in place.
  MainFixture::Feed({"$B,7,\"Barber - Saturday - 8 Hour\""});
  f.window->ProcessInputTimer();
  EXPECT_EQ(CurrentSession().LiveSessionInfo.RunType, "R");
  // The change is also written into the message list, where it can be seen who set the type.
  EXPECT_TRUE(f.Announcements().join(u'\n').contains(QStringLiteral("Session Type R (Race) set by the operator")));
}
