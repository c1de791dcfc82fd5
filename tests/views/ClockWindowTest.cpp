// Clock windows made through the registry's numbered makers: the tick with an injected time of day,
// the settings section with the default clock, the setters' prompts, borders and the font fit.

#include <QFontMetrics>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/ScriptedWindowUi.h"
#include "model/Session.h"
#include "model/ModelNotifier.h"
#include "platform/IniFile.h"
#include "utils/ProgramLocation.h"
#include "views/ClockWindow.h"
#include "views/ViewsFixture.h"
#include "views/ViewsWindows.h"
#include "widgets/MainServices.h"
#include "widgets/StringGrid.h"
#include "widgets/WindowRegistry.h"

using testsupport::ViewField;

namespace {

// Redirects the global data folder and file base to a temporary folder and registers the window
// makers afresh, so a test neither reads nor leaves settings elsewhere. The destructor undoes this
// in its body, before the members are destroyed, so the clocks are deleted while the registry,
// prompts and notifier they were opened with still exist.
struct Clocks {
  Clocks() {
    // Must come before the two globals are overwritten below; the destructor puts these values
    // back.
    saved = {DataFolder, DataFileBase};
    // QTemporaryDir::path() has no trailing slash, and file names are appended to DataFolder
    // directly, so the slash is added here.
    DataFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    context.DataFolder = DataFolder;
    context.DataFileBase = DataFileBase;
    context.SettingsFile = DataFileBase + QStringLiteral(".ini");
    // Both tables outlive a test, so they are emptied before registering and again in the
    // destructor.
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterViewsWindows();
  }
  ~Clocks() {
    for (ToolWindow* clock : windows.FindAll<ClockWindows>()) delete clock;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    std::tie(DataFolder, DataFileBase) = saved;
  }
  // Opens by name through OpenView, the way a numbered window is made, rather than constructing a
  // ClockWindow directly. The name also serves as the object name and as the settings section.
  ClockWindow& Open(const QString& name) {
    auto* clock = qobject_cast<ClockWindow*>(OpenView(context, name));
    EXPECT_NE(clock, nullptr) << name.toStdString();
    return *clock;
  }

  // Declared first and therefore destroyed last, so the folder is removed after the other members
  // are gone.
  QTemporaryDir dir;
  std::tuple<QString, QString> saved;
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  // Declared after the members it refers to, since members are initialised in declaration order.
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
};

// Gives the time as a fraction of a day: At(17, 28, 0) is 62880 / 86400, about 0.7278. The lambda
// captures by value, so it stays valid after this function returns.
TimeOfDaySource At(int h, int m, int s) {
  return [=] { return std::optional<double>(((h * 60.0 + m) * 60.0 + s) / 86400.0); };
}

TColor Background(ClockWindow& clock) { return FromQColor(clock.Label().palette().color(QPalette::Window)); }

}  // namespace

// The target is 17:30:00. At 17:28:00 there are 120 s left, above both stages, so the base colour
// stays; at 17:29:30 the 30 s left fall under the 60 s stage (yellow); at 17:30:05 the count is
// -5, under the 0 s stage (red).
TEST(ClockWindow, CountdownWithStagesTicksFromAnInjectedTimeOfDay) {
  ViewField field;
  Clocks clocks;
  ClockWindow& clock = clocks.Open(QStringLiteral("Clock_0"));
  EXPECT_EQ(clocks.windows.FindAll<ClockWindows>().size(), 1u);
  EXPECT_EQ(clock.objectName(), u"Clock_0");
  clock.SetTimeSource(At(17, 28, 0));
  // A colour that differs from both stage colours, so the first background check proves that no
  // stage was applied.
  clock.State().BackColor = clock.State().LabelColor = 0x123456;
  clock.State().Stages = {{0.0, clRed}, {60.0, clYellow}};
  // Answers are taken in the order of the prompts: the target time first, then the title.
  clocks.ui.inputs = {QStringLiteral("5:30:00 PM"), QStringLiteral("Pit Exit")};
  clock.Item(QStringLiteral("mnuCountdownTo"))->trigger();
  EXPECT_EQ(clocks.ui.questions.first(), u"Countdown to..: Set Target time. Include AM/PM for TOD versus ElapsedTime.");
  EXPECT_EQ(clock.windowTitle(), u"Pit Exit");
  EXPECT_TRUE(clock.Item(QStringLiteral("mnuCountdownTo"))->isChecked());
  clock.Tick();
  EXPECT_EQ(clock.Label().text(), u"2:00");
  EXPECT_EQ(Background(clock), 0x123456);
  // Under a minute the text is bare seconds, "30", where two minutes read "2:00".
  clock.SetTimeSource(At(17, 29, 30));
  clock.Tick();
  EXPECT_EQ(clock.Label().text(), u"30");
  EXPECT_EQ(Background(clock), clYellow);
  clock.SetTimeSource(At(17, 30, 5));
  clock.Tick();
  EXPECT_EQ(clock.Label().text(), u"-5");
  EXPECT_EQ(Background(clock), clRed);

  // A countdown is not kept: only its stages stay in its section.
  IniFile ini(clocks.context.SettingsFile);
  // The test has not called SaveClock yet, so what is read here was written by the clock itself.
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Clock_0"), QStringLiteral("Title")));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Clock_0"), QStringLiteral("Stages")), 2);
  // Stage keys count from 0, so Stage_1 is the second stage, the yellow one at 60 s.
  EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("Clock_0"), QStringLiteral("Stage_1_Time")), 60.0);
  // With the stages gone a countdown has nothing left to keep, and saving must remove the section
  // written earlier instead of leaving old values in it.
  clock.State().Stages.clear();
  clock.SaveClock(ini, QStringLiteral("Clock_0"));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Clock_0")));

  // Count Down from a whole day is refused.
  clocks.ui.inputs = {QStringLiteral("24:00:00")};
  clock.SetCountDownFromClock();
  EXPECT_EQ(clocks.ui.messages.last(), u"Error setting Countdown Clock, please re-enter");
}

// Saves one clock to a separate file, spoils two of the values there, and loads the result into a
// second clock. The file is edited between the two steps because the setters could not be relied
// on to store such values.
TEST(ClockWindow, SettingsRoundTripWithoutEqualFlagColoursAndWithClampedValues) {
  ViewField field;
  Clocks clocks;
  ClockWindow& first = clocks.Open(QStringLiteral("Clock_0"));
  first.State().BackColor = first.State().LabelColor = 0x99CCFF;
  first.State().WhiteFlagColor = 0x99CCFF;  // as the background: not written
  first.State().CheckeredFlagColor = clBlack;
  first.ChooseType(ClockType::GreenTime);
  first.SetAlpha(128);
  first.move(40, 30);
  first.resize(300, 120);
  // Not the settings file, so SaveClock and LoadClock are tested on exactly the file and section
  // passed to them. The section is Clock_1 although the window saving it is Clock_0.
  IniFile ini(clocks.dir.path() + QStringLiteral("/t.ini"));
  first.SaveClock(ini, QStringLiteral("Clock_1"));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Clock_1"), QStringLiteral("WFNTB")));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Clock_1"), QStringLiteral("CFNTB")), clBlack);
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("Clock_1"), QStringLiteral("mnuGreenTime")));
  // The test sets no title; "Green" comes with the chosen type.
  EXPECT_EQ(ini.ReadString(QStringLiteral("Clock_1"), QStringLiteral("Title")), u"Green");
  // Replaces the 128 saved above, so the 255 found after loading can come only from the clamp.
  ini.WriteInteger(QStringLiteral("Clock_1"), QStringLiteral("AlphaValue"), 900);  // out of range: clamped
  ini.WriteInteger(QStringLiteral("Clock_1"), QStringLiteral("Stages"), -2);       // refused

  ClockWindow& second = clocks.Open(QStringLiteral("Clock_1"));
  second.LoadClock(ini, QStringLiteral("Clock_1"));
  EXPECT_EQ(second.State().Type, ClockType::GreenTime);
  // The key was left out on saving, so loading has to fall back to the background colour for the
  // pair to come out equal again.
  EXPECT_EQ(second.State().WhiteFlagColor, second.State().BackColor);
  EXPECT_EQ(second.State().CheckeredFlagColor, clBlack);
  EXPECT_EQ(second.Alpha(), 255);
  EXPECT_TRUE(second.State().Stages.empty());
  EXPECT_EQ(second.size(), QSize(300, 120));
  EXPECT_EQ(second.windowTitle(), u"Green");

  // Transparency 0 gives 10; a bad answer changes nothing.
  clocks.ui.inputs = {QStringLiteral("0"), QStringLiteral("abc")};
  second.SetTransparency();
  EXPECT_EQ(second.Alpha(), 10);
  second.SetTransparency();
  EXPECT_EQ(second.Alpha(), 10);
  // One message for two calls: raising 0 to 10 is silent, while "abc" is reported.
  EXPECT_EQ(clocks.ui.messages.size(), 1);
}

// The default section "Clock" holds a countdown type but no duration, so loading it has to ask for
// one straight away.
TEST(ClockWindow, DefaultClockWithACountdownPromptsAtOnce) {
  ViewField field;
  Clocks clocks;
  {
    IniFile ini(clocks.context.SettingsFile);
    ini.WriteBool(QStringLiteral("Clock"), QStringLiteral("mnuCountDownFrom"), true);
    // Text and background of the same colour would be unreadable; loading keeps the font colour
    // and replaces the background.
    ini.WriteInteger(QStringLiteral("Clock"), QStringLiteral("Color"), clBlack);
    ini.WriteInteger(QStringLiteral("Clock"), QStringLiteral("FontColor"), clBlack);
    // Puts the values on disk, where the IniFile opened further down reads them.
    ini.UpdateFile();
  }
  ClockWindow& clock = clocks.Open(QStringLiteral("Clock_0"));
  // Has to be set before LoadSettings, because the countdown starts from the time at which the
  // prompt is answered: 10:00:00 plus 0:10:00 ends at 10:10:00, which leaves 9:00 at 10:01:00.
  clock.SetTimeSource(At(10, 0, 0));
  clocks.ui.inputs = {QStringLiteral("0:10:00"), QStringLiteral("Ten")};
  IniFile ini(clocks.context.SettingsFile);
  clock.LoadSettings(ini);
  EXPECT_TRUE(clocks.ui.questions.contains(QStringLiteral("Countdown from..: h:mm:ss")));
  EXPECT_EQ(clock.State().Type, ClockType::CountDownFrom);
  EXPECT_EQ(clock.State().BackColor, clWhite);  // the same colours for both: white on black
  EXPECT_EQ(clock.State().FontColor, clBlack);
  clock.SetTimeSource(At(10, 1, 0));
  clock.Tick();
  EXPECT_EQ(clock.Label().text(), u"9:00");
}

// Covers three things on one shown clock: toggling the borders, fitting the font, and the timer,
// which runs while the window is shown and survives a failing computation.
TEST(ClockWindow, HideBordersTwiceKeepsPlaceAndSizeAndTheFontFitsTheLabel) {
  ViewField field;
  // The tick shows this without its fraction and without AM, as "10:15:30".
  CurrentSession().LiveSessionInfo.TimeOfDayText = QStringLiteral("10:15:30.250 AM");
  field.ShareSession();
  Clocks clocks;
  ClockWindow& clock = clocks.Open(QStringLiteral("Clock_0"));
  clock.show();
  clock.move(50, 60);
  clock.resize(400, 100);
  // The label's place on the screen is what must not shift. The window's own position would not
  // tell, since the frame around the label comes and goes.
  const QPoint label = clock.Label().mapToGlobal(QPoint());
  const QSize size = clock.size();
  clock.Item(QStringLiteral("mnuHideBorders"))->trigger();
  EXPECT_TRUE(clock.BordersHidden());
  clock.Item(QStringLiteral("mnuHideBorders"))->trigger();
  EXPECT_FALSE(clock.BordersHidden());
  EXPECT_EQ(clock.Label().mapToGlobal(QPoint()), label);
  EXPECT_EQ(clock.size(), size);

  clock.Tick();
  EXPECT_EQ(clock.Label().text(), u"10:15:30");
  EXPECT_TRUE(clock.Timer().isActive());
  // The fitted size is the largest whose "X" and "00:00:00" both stay inside the label.
  const QSize client = clock.Label().contentsRect().size();
  QFont font = clock.Label().font();
  const int fitted = font.pointSize();
  font.setPointSize(fitted);
  // The overflow fit may shrink it further for the longer text; the sample fit never grows past.
  EXPECT_LT(QFontMetrics(font).height(), client.height() + 1);
  // One point more must break at least one limit: the height, the width of the sample time, or the
  // width of the shown text with 5 pixels to spare. Together with the height check above, this
  // pins the fitted size as the largest possible.
  font.setPointSize(fitted + 1);
  const QFontMetrics larger(font);
  EXPECT_TRUE(larger.height() >= client.height() ||
              larger.horizontalAdvance(QStringLiteral("00:00:00")) >= client.width() ||
              larger.horizontalAdvance(clock.Label().text()) + 5 >= client.width());

  // A type whose computation fails leaves the clock ticking.
  clock.SetTimeSource([]() -> std::optional<double> { throw std::runtime_error("no clock"); });
  // The type is chosen first and the target set by hand afterwards (0.5 is noon), so no prompt has
  // to be scripted.
  clock.ChooseType(ClockType::CountDownFrom, false);
  clock.State().TargetTime = 0.5;
  // The time source throws here; an exception leaving Tick would fail the test.
  clock.Tick();
  EXPECT_TRUE(clock.Timer().isActive());
  clock.hide();
  EXPECT_FALSE(clock.Timer().isActive());
}

// Prompted seconds are stored as milliseconds, 45 as 45000 and 5 as 5000. The title names car 7
// although no answer gives a car number.
TEST(ClockWindow, PitLaunchPromptsAndFollowCarLookupsCreateNoCar) {
  ViewField field;
  field.Car("7");
  field.TeamCar("7");
  Clocks clocks;
  ClockWindow& clock = clocks.Open(QStringLiteral("Clock_0"));
  clocks.ui.inputs = {QStringLiteral("45"), QStringLiteral("5")};
  clock.Item(QStringLiteral("mnuPitLaunchTimer"))->trigger();
  EXPECT_EQ(clock.State().MinPitTime, 45000);
  EXPECT_EQ(clock.State().BoxToOutTime, 5000);
  EXPECT_EQ(clock.windowTitle(), u"Leave Pit Box Timer for Car #7, Pit Time:45, Box To Out:5");
  // Car 99 is not in the session. Looking it up must leave the list of cars at this length, and
  // the clock then shows "N/A".
  const int32_t cars = CurrentSession().LiveCompetitors.Length();
  clocks.ui.inputs = {QStringLiteral("99")};
  clock.SetFollowCar();
  clock.Tick();
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), cars);
  EXPECT_EQ(clock.Label().text(), u"N/A");
  EXPECT_FALSE(clock.Item(QStringLiteral("mnuSetAverageLaptime"))->isVisible());
  clock.Item(QStringLiteral("mnuTeamLapsToGo"))->trigger();
  EXPECT_TRUE(clock.Item(QStringLiteral("mnuSetAverageLaptime"))->isVisible());
}

// The default goes to section "Clock" of the settings file, not to the clock's own section, and a
// later clock without a section picks up its type, colour, alpha and title.
TEST(ClockWindow, SetDefaultClockIsWhatANewClockStartsWith) {
  ViewField field;
  Clocks clocks;
  ClockWindow& first = clocks.Open(QStringLiteral("Clock_0"));
  first.ChooseType(ClockType::ElapsedTime);
  first.State().BackColor = 0xCCFFFF;
  first.SetAlpha(200);
  first.SetDefaultClock();
  IniFile saved(clocks.context.SettingsFile);
  EXPECT_TRUE(saved.ReadBool(QStringLiteral("Clock"), QStringLiteral("mnuElapsedTime")));
  // The background was changed without touching the flag colour, and still no white flag colour
  // ends up in the default.
  EXPECT_FALSE(saved.ValueExists(QStringLiteral("Clock"), QStringLiteral("WFNTB")));

  ClockWindow& second = clocks.Open(QStringLiteral("Clock_1"));
  // This file does not exist, so LoadSettings finds no section in it and falls back.
  IniFile empty(clocks.dir.path() + QStringLiteral("/none.ini"));
  second.LoadSettings(empty);  // no section of its own: the default clock of the settings file
  EXPECT_EQ(second.State().Type, ClockType::ElapsedTime);
  EXPECT_EQ(second.State().BackColor, 0xCCFFFF);
  EXPECT_EQ(second.Alpha(), 200);
  EXPECT_EQ(second.windowTitle(), first.windowTitle());
}

namespace {

// The main map drawing into the main window's image.
struct MainImageMap : TrackMapPeer {
  bool Visible() const override { return true; }
  bool HasTrackPoints() const override { return true; }
  void LoadTrackPoints() override {}
  bool LoadTrackFile(const QString&) override { return true; }
  void Relayout() override {}
  void RecomputeSize() override {}
  void LayoutTrackLabels() override {}
  void SuspendDrawing(bool) override {}
  void SetAnnouncement(const QString&) override {}
  QString Announcement() const override { return {}; }
  QString DisplayType() const override { return {}; }
  void SaveTrackDefinition() override {}
  void StopTimers() override {}
};

}  // namespace

// The main window's map image as the main window serves it (found by no name).
struct MainImageLayout : LayoutService {
  QLabel* image = nullptr;
  QLabel* MainMapImage() const override { return image; }
  StringGrid* SessionResultsGrid() const override { return nullptr; }
  QFont SectionFont(const QString&) const override { return {}; }
};

// Compares measured screen positions instead of fixed numbers, because a window frame can make the
// real displacement differ from the coordinates asked for.
TEST(ClockWindow, ALinkedClockMovesWithTheMapImage) {
  ViewField field;
  Clocks clocks;
  MainImageMap map;
  clocks.windows.Provide<TrackMapPeer>(&map);
  // A child of the main window, which deletes it.
  auto* image = new QLabel(&clocks.main);
  MainImageLayout layout;
  layout.image = image;
  clocks.context.Layout = &layout;
  image->setGeometry(100, 50, 300, 200);
  clocks.main.setGeometry(200, 200, 600, 400);
  clocks.main.show();
  ClockWindow& clock = clocks.Open(QStringLiteral("Clock_0"));
  clock.show();
  clock.move(50, 60);
  clock.Item(QStringLiteral("mnuLinktoTrackMap"))->trigger();
  const QPoint offset = image->mapToGlobal(QPoint()) - clock.Label().mapToGlobal(QPoint());
  // The stored offset is image minus label; the opposite sign would send the clock the wrong way
  // when the map moves.
  EXPECT_EQ(clock.Relative(), offset);
  const QPoint start = clock.Label().mapToGlobal(QPoint());
  const QPoint imageStart = image->mapToGlobal(QPoint());
  clocks.main.move(260, 230);
  // Without a real move the comparison below would hold trivially, zero against zero.
  ASSERT_NE(image->mapToGlobal(QPoint()), imageStart);
  ASSERT_TRUE(clocks.windows.Find<NumberedWindowService>());
  // The clock is moved by this call, made after the main window has reached its new place.
  clocks.windows.Find<NumberedWindowService>()->MoveLinkedWindows(clock);
  EXPECT_EQ(clock.Label().mapToGlobal(QPoint()) - start, image->mapToGlobal(QPoint()) - imageStart);
  EXPECT_EQ(image->mapToGlobal(QPoint()) - clock.Label().mapToGlobal(QPoint()), offset);
  // Not linked: it stays where it is.
  clock.Item(QStringLiteral("mnuLinktoTrackMap"))->trigger();
  // Taken after unlinking, so a later difference could come only from MoveLinkedWindows.
  const QPoint before = clock.pos();
  clocks.main.move(300, 250);
  clocks.windows.Find<NumberedWindowService>()->MoveLinkedWindows(clock);
  EXPECT_EQ(clock.pos(), before);
}
