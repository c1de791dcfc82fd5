#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/ServiceStandIns.h"
#include "common/TestSupport.h"
#include "TrackMapFixture.h"
#include "common/ScriptedWindowUi.h"
#include "feeds/RmonCrossingSupport.h"
#include "model/FeedClock.h"
#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "platform/SettingsBounds.h"
#include "trackmap/TfrmCarTracker.h"
#include "trackmap/TfrmLegend.h"
#include "trackmap/TrackmapWindows.h"
#include "trackmap/core/CarMarkers.h"
#include "trackmap/core/LabelLayout.h"
#include "trackmap/core/StaticMap.h"
#include "utils/ProgramLocation.h"
#include "widgets/CellTable.h"
#include "widgets/GridPrinting.h"
#include "widgets/PaintCounter.h"
#include "widgets/WindowRegistry.h"

namespace {

// The track map library as the program makes it: registered, made through the registry, asking a
// scripted user.
class TrackMapWindowTest : public testsupport::TrackMapTest {
 protected:
  TrackMapWindowTest() {
    context.SettingsFile = dir.filePath(QStringLiteral("teskaro.ini"));
    context.DataFolder = dir.path() + u'/';
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterTrackmapWindows();
    main.resize(800, 600);
    image = new QLabel(&main);
    image->resize(600, 400);
  }
  ~TrackMapWindowTest() override {
    for (ToolWindow* window : windows.AllWindows()) delete window;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
  }
  // The main map's settings file with one shape: a square of 400 points.
  void WriteSquare() {
    QFile file(dir.filePath(QStringLiteral("square.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const TTrackArray& p : testsupport::SquareOutline(400))
      file.write(QStringLiteral("p,%1,%2,%3\r\n").arg(p.Distance).arg(p.X).arg(p.Y).toLatin1());
    file.write("\r\n");
    file.close();
    IniFile ini(context.SettingsFile);
    ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("Path"), dir.path());
    ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("filename"), QStringLiteral("square.csv"));
    ini.UpdateFile();
  }
  TfrmCarTracker* MainMap() { return dynamic_cast<TfrmCarTracker*>(windows.Find<TrackMapPeer>()); }
  // The main map over the square, shown, past the half second after its last layout.
  TfrmCarTracker* ShownMainMapAtRest() {
    WriteSquare();
    CreateWindows(context);
    TfrmCarTracker* map = MainMap();
    map->resize(600, 400);
    map->show();
    map->FormResize();
    QTest::qWait(600);
    return map;
  }
  // The main map over the square, car 7 on track 150 m into the lap of a practice session; its index.
  int32_t CarOnTheSquare() {
    WriteSquare();
    CreateWindows(context);
    CurrentSession().TrackData.Sections = {
        testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 399, 399 / 1609.344)};
    CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 0)};
    const int32_t k = field.Add(QStringLiteral("7"), 5);
    CurrentSession().LiveCompetitors[k].Telemetry.TrackDistance = 150;
    CurrentSession().LiveCompetitors[k].Telemetry.SectionIndex = 0;
    CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
    CurrentSession().OnTrackOrder.SetLength(1);
    CurrentSession().OnTrackOrder.Append(TScoreboard{k, 0});
    CurrentSession().TrackAndPitOrder = CurrentSession().OnTrackOrder;
    CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("P");
    return k;
  }

  QTemporaryDir dir;
  QWidget main;
  QLabel* image = nullptr;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
};

TEST_F(TrackMapWindowTest, RegisteredWindowsAreMadeWithFreshDefaults) {
  const QStringList made = CreateWindows(context);
  EXPECT_TRUE(made.contains(QStringLiteral("TfrmCarTracker")));
  EXPECT_TRUE(made.contains(QStringLiteral("TfrmLegend")));
  TfrmCarTracker* map = MainMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(windows.Form(QStringLiteral("TfrmCarTracker")), map);
  EXPECT_EQ(map->objectName(), QStringLiteral("frmCarTracker"));
  const TrackMapState& s = map->State();
  EXPECT_EQ(s.TrackColor, 0xC0C0C0);
  EXPECT_EQ(CurrentSettings().PitCarColor, 0x00A5FF);
  EXPECT_EQ(s.LabelColor, 0x00A5FF);
  EXPECT_EQ(s.SmoothFactor, 10);
  EXPECT_EQ(s.TrackWidth, 5);
  EXPECT_EQ(s.CautionSpeed, 50.0);
  EXPECT_EQ(s.CarAlpha, 191);
  EXPECT_EQ(s.GPSSize, 8);
  // The main map docks into the main window's map image: its own window stays hidden.
  EXPECT_FALSE(map->isVisible());
  map->DrawInto(image);
  EXPECT_TRUE(map->DrawsIntoMainImage());
  EXPECT_EQ(map->Timer().timerType(), Qt::PreciseTimer);
}

TEST_F(TrackMapWindowTest, TheMainMapLoadsItsShapeAndDrawsIntoTheMainImage) {
  WriteSquare();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  ASSERT_TRUE(map->HasTrackPoints());
  EXPECT_EQ(map->State().Geometry.Outlines->TrackPoints.size(), 400u);
  map->DrawInto(image);
  map->Relayout();
  ASSERT_FALSE(image->pixmap().isNull());
  EXPECT_EQ(image->pixmap().size(), image->size());
  const QImage picture = map->MapImage();
  // The picture shown is the frame itself, not a copy made at every tick.
  EXPECT_EQ(picture.constBits(), image->pixmap().toImage().constBits());
  image->pixmap().save(testsupport::PicturePath(QStringLiteral("trackmap-main-image.png")));
  // The outline lies inside the image, on the background.
  const TPoint first = map->State().Geometry.TrackScreenPoints.front();
  EXPECT_GE(first.X, 0);
  EXPECT_LT(first.X, image->width());
  EXPECT_NE(picture.pixelColor(first.X, first.Y), picture.pixelColor(2, 2));
  // The picture another window asks for (the spreadsheet's track map): the whole map, drawn afresh.
  const QImage asked = static_cast<TrackMapPeer*>(map)->MapPicture();
  EXPECT_EQ(asked.size(), picture.size());
  EXPECT_EQ(asked.pixelColor(first.X, first.Y), picture.pixelColor(first.X, first.Y));
}

// A new data folder has no map file: showing the map and a new session's reload ask nothing (a file
// dialog would hold the feed up); the map tells what it lacks in its own picture, and "Load Map"
// takes it away.
TEST_F(TrackMapWindowTest, AMissingMapFileAsksNothingAndIsToldInTheMap) {
  ::CurrentSettings().MapFileName.clear();
  MapFolder = dir.path() + QStringLiteral("/maps/");
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  ASSERT_NE(map, nullptr);
  map->resize(600, 400);
  map->show();
  map->FormShow();
  map->LoadTrackPoints();  // what clearing the session for a new one does
  EXPECT_TRUE(ui.questions.isEmpty()) << ui.questions.join(u'|').toStdString();
  EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(u'|').toStdString();
  EXPECT_FALSE(map->HasTrackPoints());
  EXPECT_TRUE(map->State().MissingMap.startsWith(QStringLiteral("No track map: map.csv")))
      << map->State().MissingMap.toStdString();
  // The note is in the picture: the middle of an empty map is no longer all background.
  map->DrawMap();
  const QImage picture = map->MapImage();
  ASSERT_FALSE(picture.isNull());
  const QColor background = picture.pixelColor(1, 1);
  bool written = false;
  for (int y = picture.height() / 3; y < picture.height() * 2 / 3 && !written; ++y)
    for (int x = 0; x < picture.width() && !written; ++x) written = picture.pixelColor(x, y) != background;
  EXPECT_TRUE(written);
  // The user's "Load Map" finds a file: the note goes.
  WriteSquare();
  ui.files = {dir.filePath(QStringLiteral("square.csv"))};
  map->LoadMap();
  EXPECT_TRUE(map->HasTrackPoints());
  EXPECT_TRUE(map->State().MissingMap.isEmpty());
  ::CurrentSettings().MapFileName.clear();
}

TEST_F(TrackMapWindowTest, SettingsRoundTripThroughTheWindow) {
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  map->State().Top6Color = 0x00FFFF;
  map->Item(mnu::TrackFlag)->setChecked(true);
  map->DrawInto(image);
  IniFile ini(context.SettingsFile);
  map->WriteSettings(ini);
  TfrmCarTracker again(context, QStringLiteral("frmCarTracker"), MapKind::Main);
  IniFile reread(context.SettingsFile);
  again.LoadSettings(reread);
  EXPECT_EQ(again.State().Top6Color, 0x00FFFF);
  EXPECT_TRUE(again.Item(mnu::TrackFlag)->isChecked());
  EXPECT_TRUE(again.State().Options.TrackFlag);
  EXPECT_EQ(reread.ReadString(QStringLiteral("frmCarTracker"), QStringLiteral("DockSite")),
            QStringLiteral("pnlTrackMap"));
}

TEST_F(TrackMapWindowTest, ClearCustomLabelsAsksForEachNewLabel) {
  WriteSquare();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  map->State().LabelLocations = {TLabelLocations{1, 1, QStringLiteral("Pits"), false, {}}};
  ui.yesNo = {false};
  ui.inputs = {QStringLiteral("3"), QStringLiteral("Turn 2"), QStringLiteral("Turn 3")};
  map->ClearCustomLabels();
  EXPECT_EQ(ui.questions,
            (QStringList{QStringLiteral("Clear all custom labels? This will delete all custom labels. No to change "
                                        "the number of custom labels without deleting all existing labels."),
                         QStringLiteral("Set Number of Custom Labels: Enter number of custom labels"),
                         QStringLiteral("Custom Label 2: Label"), QStringLiteral("Custom Label 3: Label")}));
  ASSERT_EQ(map->State().LabelLocations.size(), 3u);
  EXPECT_EQ(map->State().LabelLocations[2].Caption, QStringLiteral("Turn 3"));
  // Yes clears them all.
  ui.yesNo = {true};
  map->ClearCustomLabels();
  EXPECT_TRUE(map->State().LabelLocations.empty());
}

TEST_F(TrackMapWindowTest, OptionBoxesKeepTheValueUnlessAWholeNumber) {
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  ui.inputs = {QStringLiteral("7")};
  map->setPostPitSize();
  EXPECT_EQ(map->State().PostPitSize, 7);
  ui.inputs = {QStringLiteral("x")};
  map->setPostPitSize();
  EXPECT_EQ(map->State().PostPitSize, 7);
  // "Set Custom Car Color" with a number that names no car stores nothing and makes no car.
  ui.inputs = {QStringLiteral("99")};
  map->mnuSetCustomCarColorClick();
  EXPECT_EQ(CurrentSession().LiveCompetitors.Length(), 0);
}

TEST_F(TrackMapWindowTest, RefreshIntervalTakesOnlyPositiveWholeNumbers) {
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  struct Case {
    const char* answer;
    int32_t interval;
  };
  for (const Case c : {Case{"250", 250}, Case{"fast", 250}, Case{"0", 250}, Case{"-5", 250}, Case{"120", 120}}) {
    ui.inputs = {QString::fromLatin1(c.answer)};
    map->mnuRefreshIntervalClick();
    EXPECT_EQ(map->State().RefreshInterval, c.interval) << c.answer;
    EXPECT_EQ(map->Timer().interval(), c.interval) << c.answer;
  }
  EXPECT_EQ(map->Item(QStringLiteral("mnuRefreshInterval"))->text(), QStringLiteral("Refresh (120 ms)"));
  // From 50 times real time on the period follows the replay.
  map->SetReplaySpeedFactor(50);
  ui.inputs = {QStringLiteral("100")};
  map->mnuRefreshIntervalClick();
  EXPECT_EQ(map->Timer().interval(), 5000);
}

TEST_F(TrackMapWindowTest, LegendDrawsFromTheMainMapAndToggleItsBorder) {
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("R");
  CreateWindows(context);
  auto* legend = dynamic_cast<TfrmLegend*>(windows.Form(QStringLiteral("TfrmLegend")));
  ASSERT_NE(legend, nullptr);
  legend->UpdateDisplay();
  EXPECT_TRUE(legend->Items().empty());  // hidden: not drawn
  legend->show();
  legend->UpdateDisplay();
  ASSERT_FALSE(legend->Items().empty());
  EXPECT_EQ(legend->Items().front().Label, QStringLiteral("Race Leader"));
  legend->Image().save(testsupport::PicturePath(QStringLiteral("trackmap-legend-window.png")));
  const QSize client = legend->size();
  ASSERT_TRUE(legend->Bordered());
  legend->imgLegendDblClick();
  EXPECT_FALSE(legend->Bordered());
  EXPECT_EQ(legend->size(), client);
  legend->imgLegendDblClick();
  EXPECT_TRUE(legend->Bordered());
  EXPECT_EQ(legend->size(), client);
}

// The map's "Legend" and "Post Pit Settings" reach those windows by what they provide, not by their
// registered names; its docking items follow the main window's placing.
TEST_F(TrackMapWindowTest, ItsItemsReachTheLegendAndThePostPitWindowByType) {
  struct PostPit : PostPitPeer {
    void ShowWindow() override { ++shown; }
    void ShowTeamCarNumber(const QString&) override {}
    int shown = 0;
  } postPit;
  CreateWindows(context);
  windows.Provide<PostPitPeer>(&postPit);
  auto* legend = dynamic_cast<TfrmLegend*>(windows.Form(QStringLiteral("TfrmLegend")));
  ASSERT_NE(legend, nullptr);
  windows.Forms.erase(QStringLiteral("TfrmLegend"));  // no name leads to it
  TfrmCarTracker& map = *MainMap();
  map.Item(QStringLiteral("mnuShowLegend"))->trigger();
  EXPECT_TRUE(legend->isVisible());
  map.Item(QStringLiteral("mnuPostPitSettings"))->trigger();
  EXPECT_EQ(postPit.shown, 1);
  windows.Forms[QStringLiteral("TfrmLegend")] = legend;

  QAction& hideBorders = *map.Item(QStringLiteral("mnuHideBorders"));
  DockMenuPeer& menu = map;
  menu.ShowHideBordersItem(true);
  EXPECT_TRUE(hideBorders.isVisible());
  menu.CheckHideBorders();
  EXPECT_TRUE(hideBorders.isChecked());
  menu.ShowHideBordersItem(false);
  EXPECT_FALSE(hideBorders.isVisible());
}

TEST_F(TrackMapWindowTest, CommandsAskAndKeepTheirLimits) {
  WriteSquare();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  ASSERT_NE(map, nullptr);
  map->resize(600, 400);
  map->show();
  map->FormResize();
  TrackMapState& s = map->State();
  // Transparency of the cars: 5 % is the floor of 25.
  ui.inputs = {QStringLiteral("5")};
  map->Item(QStringLiteral("mnuCarTransparency"))->trigger();
  EXPECT_EQ(s.CarAlpha, 25);
  // Caution speed, smoothing and track width refuse 0.
  ui.inputs = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("-2")};
  map->Item(QStringLiteral("mnuCautionSpeed"))->trigger();
  map->Item(QStringLiteral("mnuSmoothing"))->trigger();
  map->Item(QStringLiteral("mnuTrackWidth"))->trigger();
  EXPECT_EQ(s.CautionSpeed, 50.0);
  EXPECT_EQ(s.SmoothFactor, 10);
  EXPECT_EQ(s.TrackWidth, 5);
  EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Failed to set caution speed, please enter numeric mph")});
  // Set S/F takes empty answers.
  ui.inputs = {QStringLiteral("T1"), QString(), QString()};
  map->Item(QStringLiteral("mnuSetSF"))->trigger();
  EXPECT_EQ(map->Item(QStringLiteral("mnuSetSF"))->text(), QStringLiteral("Set SF (T1//)"));
  // Pointer drags: Shift does nothing under "Auto resize", Ctrl turns.
  QLabel* picture = map->OwnImage();
  const auto send = [picture](QEvent::Type type, QPoint at, Qt::KeyboardModifiers keys) {
    QMouseEvent event(type, QPointF(at), picture->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(picture, &event);
  };
  const double scale = s.Geometry.Scale;
  send(QEvent::MouseButtonPress, {100, 100}, Qt::ShiftModifier);
  send(QEvent::MouseMove, {40, 100}, Qt::ShiftModifier);
  send(QEvent::MouseButtonRelease, {40, 100}, Qt::NoModifier);
  EXPECT_EQ(s.Geometry.Scale, scale);
  s.Geometry.Angle = 10;
  send(QEvent::MouseButtonPress, {100, 100}, Qt::ControlModifier);
  send(QEvent::MouseMove, {80, 100}, Qt::ControlModifier);
  send(QEvent::MouseButtonRelease, {80, 100}, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(s.Geometry.Angle, 12.0);
  // A double click turns the map to the next eighth.
  s.Geometry.Angle = 44;
  map->imgTrackDblClick();
  EXPECT_EQ(s.Geometry.Angle, 45.0);
  // Compare 2 Laps asks for both cars and laps; a blank car unchecks it.
  ui.inputs = {QStringLiteral(" 7 "), QStringLiteral("ll"), QStringLiteral("X"), QStringLiteral("opt")};
  map->Item(mnu::Compare2Laps)->trigger();
  EXPECT_EQ(s.CompareCar1, QStringLiteral("7"));
  EXPECT_EQ(s.CompareLap1Code, QStringLiteral("LL"));
  EXPECT_EQ(s.CompareLap2Code, QStringLiteral("OPT"));
  EXPECT_TRUE(s.Options.Compare2Laps);
  EXPECT_TRUE(map->Timer().isActive());
  ui.inputs = {QString()};
  map->Item(mnu::Compare2Laps)->trigger();
  EXPECT_FALSE(s.Options.Compare2Laps);
}

TEST_F(TrackMapWindowTest, CompareTwoCarsAsksForBothCarsAndNamesThemInItsCaption) {
  WriteSquare();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  ASSERT_NE(map, nullptr);
  map->show();
  TrackMapState& s = map->State();
  for (const char* n : {"7", "12", "31"}) field.Add(QString::fromLatin1(n), 3);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  map->Item(mnu::DisplayTypeVsBestLap)->trigger();
  QAction* item = map->Item(mnu::Compare2Cars);
  ASSERT_TRUE(item->isVisible());
  ui.questions.clear();
  ui.inputs = {QStringLiteral("7"), QStringLiteral("12")};
  item->trigger();
  EXPECT_TRUE(s.Options.Compare2Cars);
  EXPECT_EQ(ui.questions,
            (QStringList{QStringLiteral("Compare 2 Cars: Car 1"), QStringLiteral("Compare 2 Cars: Car 2")}));
  EXPECT_EQ(s.CompareCar1, QStringLiteral("7"));
  EXPECT_EQ(s.CompareCar2, QStringLiteral("12"));
  EXPECT_EQ(item->text(), QStringLiteral("Compare 2 Cars [7 vs 12]"));
  // Unchecking asks nothing; checking again offers the cars and keeps a cancelled one.
  ui.questions.clear();
  item->trigger();
  EXPECT_FALSE(s.Options.Compare2Cars);
  EXPECT_TRUE(ui.questions.isEmpty());
  ui.inputs = {QStringLiteral("31")};
  item->trigger();
  EXPECT_EQ(item->text(), QStringLiteral("Compare 2 Cars [31 vs 12]"));
}

TEST_F(TrackMapWindowTest, VsP1TellsTheMainWindowWhichOptimalLapTheSplitsUse) {
  WriteSquare();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  ASSERT_NE(map, nullptr);
  QList<bool> chosen;
  testsupport::OptimalReferenceOf(windows).Chosen = [&chosen](bool vsP1) { chosen << vsP1; };
  map->Item(mnu::DisplayTypeVsBestSplits)->trigger();
  map->Item(mnu::VsP1)->trigger();
  map->Item(mnu::VsP1)->trigger();
  EXPECT_EQ(chosen, (QList<bool>{true, false}));
  // The main window's choice coming back does not echo.
  map->SetVsP1Optimal(true);
  EXPECT_EQ(chosen.size(), 2);
  EXPECT_TRUE(map->State().Options.VsP1);
}

TEST_F(TrackMapWindowTest, LoadMapAndBackgroundImageThroughTheDialogs) {
  WriteSquare();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  ASSERT_NE(map, nullptr);
  // The map folder goes into a record of our own, not the user's.
  ProgramIdentity identity;
  identity.RegistryFile = dir.filePath(QStringLiteral("registry.ini"));
  SetProgramIdentity(identity);
  struct Restore {
    ~Restore() { SetProgramIdentity(ProgramIdentity{}); }
  } restore;
  const QString square = dir.filePath(QStringLiteral("square.csv"));
  ui.files = {square};
  EXPECT_EQ(map->LoadMap(), square);
  EXPECT_EQ(IniFile(identity.RegistryFile).ReadString(QStringLiteral("Application"), QStringLiteral("MapPath")),
            dir.path() + u'/');
  EXPECT_EQ(map->State().Geometry.Outlines->TrackPoints.size(), 400u);
  // A picture that is none is refused with its message.
  const QString junk = dir.filePath(QStringLiteral("junk.bmp"));
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  ui.files = {junk};
  map->SetBackgroundImage();
  EXPECT_EQ(ui.messages.back(), QStringLiteral("Error opening Background Image:") + junk +
                                    QStringLiteral(". Please check file and file format."));
  EXPECT_TRUE(map->State().BackgroundImage.isEmpty());
}

TEST_F(TrackMapWindowTest, TheMainMapLeavesTheMainWindowAndComesBack) {
  WriteSquare();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  ASSERT_NE(map, nullptr);
  map->DrawInto(image);
  QAction* item = map->Item(QStringLiteral("mnuDockMap"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("UnDock"));
  item->trigger();
  EXPECT_TRUE(map->isVisible());
  EXPECT_FALSE(map->DrawsIntoMainImage());
  EXPECT_EQ(item->text(), QStringLiteral("Dock"));
  item->trigger();
  EXPECT_FALSE(map->isVisible());
  EXPECT_TRUE(map->DrawsIntoMainImage());
  EXPECT_EQ(item->text(), QStringLiteral("UnDock"));
  // Closing its own window hands the drawing back as well.
  item->trigger();
  map->close();
  EXPECT_TRUE(map->DrawsIntoMainImage());
  EXPECT_FALSE(image->pixmap().isNull());
}

}  // namespace

namespace {

TEST_F(TrackMapWindowTest, ThePopupMenuFollowsTheOptionTable) {
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  const auto parentOf = [map](const char* name) {
    QAction* item = map->Item(QString::fromLatin1(name));
    EXPECT_NE(item, nullptr) << name;
    if (!item) return QString();
    for (QMenu* menu : map->Popup()->findChildren<QMenu*>())
      if (menu->actions().contains(item)) return menu->menuAction()->text();
    return map->Popup()->actions().contains(item) ? QStringLiteral("(top)") : QStringLiteral("(nowhere)");
  };
  struct Case {
    const char* item;
    const char* menu;
  };
  const Case cases[] = {{"mnuGPS", "(top)"},
                        {"mnuHideInactive", "(top)"},
                        {"mnuCautionSpeed", "(top)"},
                        {"mnuSideBySide", "Set Cars"},
                        {"mnuCarTransparency", "Set Cars"},
                        {"mnuSetCarFont", "Set Cars"},
                        {"mnuTeamColor", "Set Car Colors"},
                        {"mnuDisplayPostPitCar", "Post Pit Car"},
                        {"mnuTelemetrySpeed", "Set Cars"},
                        {"mnuAutoresize", "Set Track"},
                        {"mnuTrackDataPoints", "Set Track"},
                        {"mnuDeltaR2", "Set Track"},
                        {"mnuTrapSpeeds", "Labels"},
                        {"mnuBackgroundColor", "Background"},
                        {"mnuFlagTransparency", "Track Status"}};
  for (const Case& c : cases) EXPECT_EQ(parentOf(c.item), QString::fromLatin1(c.menu)) << c.item;
  // Every option of the map has its check item, and follows a mark set without a click.
  EXPECT_EQ(map->UnboundOptionItems(), QStringList());
  map->Item(QStringLiteral("mnuFreeFlow"))->setChecked(true);
  EXPECT_TRUE(map->State().Options.FreeFlow);
  map->Item(QStringLiteral("mnuFreeFlow"))->setChecked(false);
  // Initial check marks, and the telemetry labels only in the Telemetry display.
  for (const char* on :
       {"mnuHideInactive", "mnuHighlightSlowCars", "mnuDisplayPostPitCar", "mnuLeaderOnTrack", "mnuAutoresize"})
    EXPECT_TRUE(map->Item(QString::fromLatin1(on))->isChecked()) << on;
  for (const char* off : {"mnuSideBySide", "mnuGPS", "mnuFreeFlow", "mnuTrackDataPoints"})
    EXPECT_FALSE(map->Item(QString::fromLatin1(off))->isChecked()) << off;
  EXPECT_FALSE(map->Item(QStringLiteral("mnuTelemetryGear"))->isVisible());
  map->Item(mnu::DisplayTypeTelemetry)->trigger();
  EXPECT_TRUE(map->Item(QStringLiteral("mnuTelemetryGear"))->isVisible());
  // A check mark reaches the drawing and persists by its item name.
  map->Item(QStringLiteral("mnuSideBySide"))->trigger();
  EXPECT_TRUE(map->State().Options.SideBySide);
  IniFile out(context.SettingsFile);
  map->SaveSettings(out);
  out.UpdateFile();
  map->Item(QStringLiteral("mnuSideBySide"))->setChecked(false);
  IniFile in(context.SettingsFile);
  map->LoadSettings(in);
  EXPECT_TRUE(map->Item(QStringLiteral("mnuSideBySide"))->isChecked());
}

// The option items say what they do (tooltip and status line); the others show no hint of their own.
TEST_F(TrackMapWindowTest, OptionItemsCarryTheirHints) {
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  struct Case {
    const char* item;
    const char* hint;
  };
  const Case cases[] = {
      {"mnuFreeFlow", "Allow passing between timelines. Do not restrict order."},
      {"mnuLeaderOnTrack", "Use Live Rank to highlight leader(s)"},
      {"mnuTelemetryLapDistance", "Use Telemetry ($P) Lap Distance"},
      {"mnuPitEntryOrder", "Display Pit Cars in Pit In order"},
      {"mnuGPSInPit", "Draw GPS location if car's last timeline was Pit Line"},
      {"mnuGPSSpeedThreshold", "Draw GPS Cars if speed<threshold"},
      {"mnuResetCarColors", "Reset to default car color"},
  };
  for (const Case& c : cases) {
    QAction* item = map->Item(QString::fromLatin1(c.item));
    ASSERT_NE(item, nullptr) << c.item;
    EXPECT_EQ(item->toolTip(), QString::fromLatin1(c.hint)) << c.item;
    EXPECT_EQ(item->statusTip(), QString::fromLatin1(c.hint)) << c.item;
  }
  EXPECT_TRUE(map->Item(QStringLiteral("mnuSideBySide"))->statusTip().isEmpty());
}

TEST_F(TrackMapWindowTest, TheSettingsDialogDrivesTheRealMap) {
  CreateWindows(context);
  auto* port = dynamic_cast<SetupMapPort*>(windows.Form(QStringLiteral("TfrmCarTracker")));
  ASSERT_NE(port, nullptr);
  TfrmCarTracker* map = MainMap();
  EXPECT_EQ(port->MapItem(QStringLiteral("mnuHideInactive")), map->Item(QStringLiteral("mnuHideInactive")));
  port->SetMapNumber(QStringLiteral("RefreshInterval"), 250);
  port->MapCommand(QStringLiteral("RefreshInterval"));
  EXPECT_EQ(map->Timer().interval(), 250);
  EXPECT_EQ(map->Item(QStringLiteral("mnuRefreshInterval"))->text(), QStringLiteral("Refresh (250 ms)"));
  // A refused number keeps the value.
  port->SetMapNumber(QStringLiteral("CautionSpeed"), -3);
  EXPECT_EQ(port->MapNumber(QStringLiteral("CautionSpeed")), 50.0);
  port->SetMapNumber(QStringLiteral("GpsLatitudeScale"), 110000);
  EXPECT_EQ(CurrentSession().Gps.LatitudeScale, 110000);
  // A colour command runs the map's own item: its colour question.
  ui.colors = {QColor(0x12, 0x34, 0x56)};
  port->MapCommand(QStringLiteral("setLeaderColor"));
  EXPECT_EQ(port->MapColour(QStringLiteral("LeaderColor")), RGBColor(0x12, 0x34, 0x56));
  EXPECT_EQ(port->MapFont(QStringLiteral("CarFont")), map->State().CarFont.Font);
}

TEST_F(TrackMapWindowTest, ASuppliedTrackDefinitionIsAskedWithATimeout) {
  WriteSquare();
  IniFile definition(dir.filePath(QStringLiteral("square.ini")));
  definition.WriteString(QStringLiteral("Track"), QStringLiteral("TrackDefinition"), QStringLiteral("$TRACK,x"));
  definition.UpdateFile();
  CurrentSession().TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 100, 0.1)};
  QStringList injected;
  context.InjectCommand = [&injected](const QString& line) { injected << line; };
  ui.timed = {std::nullopt};  // nobody answers: No after 5 s
  CreateWindows(context);
  EXPECT_TRUE(injected.isEmpty());
  EXPECT_TRUE(CurrentSettings().CustomTrackInfo.isEmpty());
  ui.timed = {true};
  MainMap()->Item(QStringLiteral("mnuLoadLabels"))->trigger();
  EXPECT_EQ(injected, QStringList{QStringLiteral("$TRACK,x")});
}

}  // namespace

namespace {

TEST_F(TrackMapWindowTest, ACustomLabelIsDraggedAndItsPlaceWritten) {
  WriteSquare();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  map->resize(600, 400);
  map->FormResize();
  TrackMapState& s = map->State();
  const TPoint from = s.Geometry.ScreenToMapPoint(TPoint{200, 150});
  s.LabelLocations = {TLabelLocations{from.X, from.Y, QStringLiteral("Pits"), false, {}}};
  const auto mouse = [map](QEvent::Type type, QPoint at) {
    const QMouseEvent event(type, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    if (type == QEvent::MouseButtonPress)
      map->imgTrackMouseDown(event);
    else if (type == QEvent::MouseMove)
      map->imgTrackMouseMove(event);
    else
      map->imgTrackMouseUp(event);
  };
  // A press beside the label drags nothing.
  mouse(QEvent::MouseButtonPress, {500, 350});
  mouse(QEvent::MouseMove, {520, 360});
  mouse(QEvent::MouseButtonRelease, {520, 360});
  EXPECT_EQ(s.LabelLocations[0].X, from.X);
  mouse(QEvent::MouseButtonPress, {200, 150});
  mouse(QEvent::MouseMove, {230, 170});
  mouse(QEvent::MouseMove, {260, 190});
  mouse(QEvent::MouseButtonRelease, {260, 190});
  const TPoint to = s.Geometry.ScreenToMapPoint(TPoint{260, 190});
  EXPECT_EQ(s.LabelLocations[0].X, to.X);
  EXPECT_EQ(s.LabelLocations[0].Y, to.Y);
  EXPECT_NE(to.X, from.X);
  const IniFile definition(dir.filePath(QStringLiteral("square.ini")));
  EXPECT_EQ(definition.ReadInteger(QStringLiteral("CustomLabel_0"), QStringLiteral("X")), to.X);
  EXPECT_EQ(definition.ReadInteger(QStringLiteral("CustomLabel_0"), QStringLiteral("Y")), to.Y);
}

}  // namespace

namespace {

TEST_F(TrackMapWindowTest, TheMarkersOfAFrameGoToCsv) {
  CarOnTheSquare();
  TfrmCarTracker* map = MainMap();
  map->resize(600, 400);
  map->FormResize();
  ASSERT_EQ(map->Markers().size(), 1u);
  const TPoint at = map->Markers().front().Centre;
  const QString file = dir.filePath(QStringLiteral("markers.csv"));
  ASSERT_TRUE(map->SaveCsvTo(file));
  QFile csv(file);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("Car,X,Y,Shape,Fill,Edge,Label"));
  EXPECT_EQ(lines[1].section(u',', 0, 3), QStringLiteral("7,%1,%2,circle").arg(at.X).arg(at.Y));
  EXPECT_EQ(lines[1].section(u',', 6), QStringLiteral("7"));
  // The car stands on the outline, inside the picture.
  EXPECT_GT(at.X, 0);
  EXPECT_LT(at.X, 600);
}

// "Blue Flag Eligible" marks, in a race, a lapped car whose follower runs within the threshold
// behind it on the same lap or later; the gap is read in real seconds (TimeScale 2 here).
TEST_F(TrackMapWindowTest, BlueFlagEligibleMarksTheCarThatMustLetItsFollowerThrough) {
  const int32_t lapped = CarOnTheSquare();
  Session& s = CurrentSession();
  s.LiveSessionInfo.RunType = QStringLiteral("R");
  s.LiveSessionInfo.TimeScale = 2;
  s.DisplaySessionInfo = s.LiveSessionInfo;
  const int32_t leader = field.Add(QStringLiteral("8"), 9);
  const int32_t slow = field.Add(QStringLiteral("9"), 3);
  const int32_t behindSlow = field.Add(QStringLiteral("10"), 5);
  const auto place = [&s](int32_t k, double metres, int32_t position, const char* prior, int32_t gap, int32_t down) {
    TCompetitorInfo& car = s.LiveCompetitors[k];
    car.Telemetry.TrackDistance = metres;
    car.Telemetry.SectionIndex = 0;
    car.TrackAndPitPosition = position;
    car.PriorCar = QString::fromLatin1(prior);
    car.GapOnTrack = gap;
    car.LapsBehindLeader = down;
  };
  // 7 (lapped) leads 8 by 0.2 s (400 ms of feed time); 9 (lapped) leads 10 by 0.3 s.
  place(lapped, 150, 1, "10", 5000, 1);
  place(leader, 140, 2, "7", 400, 0);
  place(slow, 300, 3, "8", 3000, 3);
  place(behindSlow, 290, 4, "9", 600, 2);
  s.LiveCompetitors[lapped].Laps = 5;
  s.LiveCompetitors[lapped].CurrentLap = 6;
  s.OnTrackOrder.SetLength(1);
  for (const int32_t k : {lapped, leader, slow, behindSlow}) s.OnTrackOrder.Append(TScoreboard{k, 0});
  s.TrackAndPitOrder = s.OnTrackOrder;
  s.DisplayCompetitors = s.LiveCompetitors;
  TfrmCarTracker* map = MainMap();
  map->resize(600, 400);
  map->FormResize();
  const auto blueCars = [map] {
    QStringList numbers;
    for (const CarMarker& marker : map->Markers())
      if (marker.Drawn && marker.Fill == kBlueFlagColor) numbers << marker.Number;
    numbers.sort();
    return numbers;
  };
  ASSERT_EQ(map->Markers().size(), 4u);
  EXPECT_EQ(blueCars(), QStringList());

  ui.inputs.push_back(QStringLiteral("0.25"));
  map->Item(QStringLiteral("mnuBlueFlagEligible"))->trigger();
  ASSERT_TRUE(map->Item(QStringLiteral("mnuBlueFlagEligible"))->isChecked());
  EXPECT_EQ(ui.questions.last(), QStringLiteral("Set Blue Flag Threshold: Enter gap time to monitor"));
  map->FormResize();
  EXPECT_EQ(blueCars(), QStringList{QStringLiteral("7")});

  // A wider threshold takes in 9 too; unchecking the item clears every mark.
  map->Item(QStringLiteral("mnuBlueFlagEligible"))->trigger();
  ui.inputs.push_back(QStringLiteral("0.35"));
  map->Item(QStringLiteral("mnuBlueFlagEligible"))->trigger();
  map->FormResize();
  EXPECT_EQ(blueCars(), (QStringList{QStringLiteral("7"), QStringLiteral("9")}));
  map->Item(QStringLiteral("mnuBlueFlagEligible"))->trigger();
  map->FormResize();
  EXPECT_EQ(blueCars(), QStringList());
}

// The map's timer draws a frame only when a car moved by a pixel, and rests once nothing moved for
// two seconds (no session, an idle feed, a paused replay); a crossing or a drain wakes it, and while
// it rests the display pass still draws a car that moved.
TEST_F(TrackMapWindowTest, TheTimerDrawsWhatMovedAndRestsWhenNothingMoves) {
  // The feed's clock stands still: a map places a car by the time since its crossing, so on a slow
  // machine (a sanitizer build) the wall clock alone moved it between the ticks.
  const TDateTime now = FeedNow();
  SetFeedClock([now] { return now; });
  struct ClockBack {
    ~ClockBack() { SetFeedClock({}); }
  } clockBack;
  const int32_t k = CarOnTheSquare();
  TfrmCarTracker* map = MainMap();
  map->resize(600, 400);
  map->show();
  map->FormResize();
  QCoreApplication::processEvents();
  ASSERT_TRUE(map->Timer().isActive());
  ASSERT_EQ(map->Markers().size(), 1u);
  const TPoint at = map->Markers().front().Centre;
  // A first frame a busy machine left pending may still draw once; then the timer rests.
  const int32_t ticks = 2000 / map->Timer().interval();
  for (int32_t tick = 0; tick < 3 * ticks && map->Timer().isActive(); ++tick) map->DisplayTimerTimer();
  QCoreApplication::processEvents();
  EXPECT_FALSE(map->Timer().isActive());
  EXPECT_EQ(map->Markers().front().Centre, at);
  // At rest, a display pass that finds nothing moved draws nothing and leaves the timer resting.
  PaintCounter paints;
  paints.Watch(map);
  emit notifier.DisplayPass();
  QCoreApplication::processEvents();
  EXPECT_EQ(paints.Of(map->OwnImage()).Paints, 0);
  EXPECT_FALSE(map->Timer().isActive());

  // The car crosses on to 250 m: the crossing wakes the timer, its tick moves the marker.
  CurrentSession().LiveCompetitors[k].Telemetry.TrackDistance = 250;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  ModelChanges crossing;  // a crossing, told in the pass
  crossing.Flags = ModelChange::Crossing;
  emit notifier.Changed(crossing);
  EXPECT_TRUE(map->Timer().isActive());
  map->DisplayTimerTimer();
  QCoreApplication::processEvents();
  ASSERT_EQ(map->Markers().size(), 1u);
  const TPoint moved = map->Markers().front().Centre;
  EXPECT_NE(moved, at);
  EXPECT_GE(paints.Of(map->OwnImage()).Paints, 1);

  // Resting again, the display pass finds the car moved back and wakes the timer.
  for (int32_t tick = 0; tick < ticks; ++tick) map->DisplayTimerTimer();
  ASSERT_FALSE(map->Timer().isActive());
  emit notifier.DisplayPass();
  EXPECT_EQ(map->Markers().front().Centre, moved);
  EXPECT_FALSE(map->Timer().isActive());
  CurrentSession().LiveCompetitors[k].Telemetry.TrackDistance = 150;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  emit notifier.DisplayPass();
  EXPECT_EQ(map->Markers().front().Centre, at);
  EXPECT_TRUE(map->Timer().isActive());
}

// The user's Refresh is told through the notifier: the resting main map lays itself out again and
// its timer runs.
TEST_F(TrackMapWindowTest, TheUsersRefreshLaysTheMainMapOutAgain) {
  CarOnTheSquare();
  TfrmCarTracker* map = MainMap();
  map->resize(600, 400);
  map->show();
  map->FormResize();
  QCoreApplication::processEvents();
  // Ticked until it rests: a first frame the show left pending on a busy machine starts the count again.
  const int32_t ticks = 2000 / map->Timer().interval();
  for (int32_t tick = 0; tick < 3 * ticks && map->Timer().isActive(); ++tick) map->DisplayTimerTimer();
  ASSERT_FALSE(map->Timer().isActive());
  emit notifier.RefreshRequested();
  EXPECT_TRUE(map->Timer().isActive());
}

// Layout changes the feed reports several times a second are laid out at once, then at most once per
// half second: the track is drawn again once for a burst, and the last change is never lost.
TEST_F(TrackMapWindowTest, ABurstOfLayoutChangesIsLaidOutOncePerHalfSecond) {
  TfrmCarTracker* map = ShownMainMapAtRest();
  const int32_t before = map->Cache().Rebuilds;
  map->Relayout();
  EXPECT_EQ(map->Cache().Rebuilds, before + 1) << "the first change at once";
  for (int i = 0; i < 5; ++i) {
    map->Relayout();
    map->DisplayTimerTimer();
  }
  EXPECT_EQ(map->Cache().Rebuilds, before + 1);
  QTest::qWait(700);
  EXPECT_EQ(map->Cache().Rebuilds, before + 2) << "the burst's last change after the gap";
}

// A new track definition told by the notifier: the main map re-lays once the change is whole, not
// in the middle of what told it; the feed's announcement shows in its label.
TEST_F(TrackMapWindowTest, TheMainMapFollowsANewTrackDefinitionAndTheFeedsAnnouncement) {
  TfrmCarTracker* map = ShownMainMapAtRest();
  const int32_t before = map->Cache().Rebuilds;
  emit notifier.TrackDefinitionChanged();
  EXPECT_EQ(map->Cache().Rebuilds, before) << "not while the definition is being replaced";
  QCoreApplication::processEvents();
  EXPECT_EQ(map->Cache().Rebuilds, before + 1);
  emit notifier.FeedAnnounced(QStringLiteral("14:02:11 -> PITS ARE OPEN"));
  EXPECT_EQ(map->Announcement(), "14:02:11 -> PITS ARE OPEN");
}

// A map with no outline loaded yet (the program's first start) draws its background once and rests.
TEST_F(TrackMapWindowTest, AMapWithoutAnOutlineRestsAfterItsFirstFrame) {
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  ASSERT_FALSE(map->HasTrackPoints());
  map->resize(600, 400);
  map->show();
  map->FormResize();
  QCoreApplication::processEvents();
  PaintCounter paints;
  paints.Watch(map);
  for (int32_t tick = 0; tick < 2000 / map->Timer().interval(); ++tick) map->DisplayTimerTimer();
  QCoreApplication::processEvents();
  EXPECT_FALSE(map->Timer().isActive());
  EXPECT_EQ(paints.Total().Paints, 0);
}

}  // namespace

namespace {

TEST_F(TrackMapWindowTest, ShowingTheMainMapsOwnWindowMovesTheDrawingThere) {
  WriteSquare();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  map->DrawInto(image);
  ASSERT_TRUE(map->DrawsIntoMainImage());
  map->resize(900, 700);
  map->show();
  map->FormShow();
  EXPECT_FALSE(map->DrawsIntoMainImage());
  EXPECT_EQ(map->Item(QStringLiteral("mnuDockMap"))->text(), QStringLiteral("Dock"));
  // Fitted to its own picture, wider than the main window's 600 x 400 image.
  int32_t right = 0;
  for (const TPoint& p : map->State().Geometry.TrackScreenPoints) right = std::max(right, p.X);
  EXPECT_GT(right, 600);
  map->hide();
  EXPECT_TRUE(map->DrawsIntoMainImage());
}

}  // namespace

namespace {

// What a person sees over a map of its own: the pit strip and the lapped cars at the top, the
// latest announcement at the bottom, the flag picture of the track's flag; the strips go when
// there is nothing to show.
// The field is renumbered (a car dropped, the table sorted) between two strip timer ticks: the
// display pass that shows the new field brings the strip with it, never the old indexes' cars.
TEST_F(TrackMapWindowTest, TheCarsInPitStripFollowsEveryDisplayPass) {
  WriteSquare();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  for (const char* nr : {"12", "3", "40"}) field.Add(QString::fromLatin1(nr));
  CurrentSession().LiveCompetitors[1].Status = QStringLiteral("In Pit");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder.SetLength(1);
  for (int32_t k : {0, 1, 2}) CurrentSession().DisplayOrder.Append(TScoreboard{k, 0});
  CurrentSession().PitLaneOrder.SetLength(1);
  CurrentSession().PitLaneOrder.Append(TScoreboard{1, 0});
  map->resize(600, 400);
  map->show();
  map->FormShow();
  ASSERT_EQ(map->CarsInPitStrip()->text(), QStringLiteral("IN PIT: 3 [2 cars on track]"));
  // Car 12 leaves the table: car 3 moves to index 0, car 40 pits at index 1.
  CurrentSession().LiveCompetitors.Delete(0);
  CurrentSession().LiveCompetitors[0].Status = QStringLiteral("Active");
  CurrentSession().LiveCompetitors[1].Status = QStringLiteral("In Pit");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder.SetLength(1);
  for (int32_t k : {0, 1}) CurrentSession().DisplayOrder.Append(TScoreboard{k, 0});
  CurrentSession().PitLaneOrder[1].CompetitorIndex = 1;
  emit notifier.DisplayPass();
  EXPECT_EQ(map->CarsInPitStrip()->text(), QStringLiteral("IN PIT: 40 [1 cars on track]"));
}

TEST_F(TrackMapWindowTest, StripsAndTheFlagPictureFollowTheSession) {
  const QString savedFolder = DataFolder;
  DataFolder = dir.path() + u'/';
  WriteSquare();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("images/flag_checker.png")))) << "drawn for a bare data folder";
  // The leader's class on lap 12: 31 is two laps down and running, 7 one down in the pit, 5 on the
  // lead lap, 44 a lap down but out of the race.
  const int32_t leader = field.Add(QStringLiteral("5"));
  const int32_t down = field.Add(QStringLiteral("31"));
  const int32_t pitted = field.Add(QStringLiteral("7"));
  const int32_t out = field.Add(QStringLiteral("44"));
  CurrentSession().LiveCompetitors[down].ClassLapsBehindLeader = 2;
  CurrentSession().LiveCompetitors[pitted].ClassLapsBehindLeader = 1;
  CurrentSession().LiveCompetitors[pitted].Status = QStringLiteral("In Pit");
  CurrentSession().LiveCompetitors[out].ClassLapsBehindLeader = 1;
  CurrentSession().LiveCompetitors[out].Status = QStringLiteral("Retired");
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().DisplayOrder.SetLength(1);
  for (int32_t k : {leader, pitted, down, out}) CurrentSession().DisplayOrder.Append(TScoreboard{k, 0});
  CurrentSession().PitLaneOrder.SetLength(1);
  CurrentSession().PitLaneOrder.Append(TScoreboard{pitted, 0});
  CurrentSession().LiveSessionInfo.RunType = CurrentSession().DisplaySessionInfo.RunType = QStringLiteral("R");
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("Y");
  map->resize(700, 500);
  map->show();
  map->FormShow();
  map->Item(mnu::EnableTrackStatusFlag)->trigger();
  map->SetAnnouncement(QStringLiteral("Car 31 - drive through"));
  map->UpdateCarsInPit();

  EXPECT_EQ(map->CarsInPitStrip()->text(), QStringLiteral("IN PIT: 7 [2 cars on track]"));
  ASSERT_TRUE(map->LappedCarsStrip()->isVisible());
  EXPECT_EQ(map->LappedCarsStrip()->text(), QStringLiteral("LAPPED CARS: 7,31"));
  EXPECT_EQ(map->LappedCarsStrip()->y(), map->CarsInPitStrip()->geometry().bottom() + 1);
  EXPECT_EQ(map->LappedCarsStrip()->width(), 700);
  ASSERT_TRUE(map->AnnouncementStrip()->isVisible());
  EXPECT_EQ(map->AnnouncementStrip()->text(), QStringLiteral("Car 31 - drive through"));
  EXPECT_EQ(map->AnnouncementStrip()->geometry().bottom(), 499);
  EXPECT_EQ(map->AnnouncementStrip()->palette().color(QPalette::Window), ToQColor(map->State().BGColor));
  EXPECT_EQ(map->LappedCarsStrip()->palette().color(QPalette::Window), ToQColor(CurrentSettings().LappedCarColor));
  // The yellow flag's picture, in the corner below the strips; "Center" puts it in the middle.
  ASSERT_TRUE(map->FlagPicture()->isVisible());
  const QImage flag = map->FlagPicture()->pixmap().toImage();
  EXPECT_EQ(flag.pixelColor(flag.width() / 2, flag.height() / 3), QColor(255, 215, 0));
  EXPECT_GT(map->FlagPicture()->y(), map->LappedCarsStrip()->geometry().bottom());
  EXPECT_GT(map->FlagPicture()->x(), 600);
  map->grab().save(testsupport::PicturePath(QStringLiteral("track-map-strips.png")));
  map->Item(QStringLiteral("mnuCenterTrackStatusFlag"))->trigger();
  EXPECT_NEAR(map->FlagPicture()->geometry().center().x(), 350, 2);
  EXPECT_NEAR(map->FlagPicture()->geometry().center().y(), 250, 2);
  // Back in its corner, then dragged somewhere: it stays there through the strips' updates.
  map->Item(QStringLiteral("mnuCenterTrackStatusFlag"))->trigger();
  const QPoint corner = map->FlagPicture()->pos();
  const auto mouse = [&map](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, map->FlagPicture()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(map->FlagPicture(), &event);
  };
  mouse(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
  mouse(QEvent::MouseMove, QPoint(-95, 55), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, QPoint(-95, 55), Qt::NoButton);
  mouse(QEvent::MouseMove, QPoint(40, 40), Qt::NoButton);  // no longer pressed: nothing moves
  map->UpdateCarsInPit();
  EXPECT_EQ(map->FlagPicture()->pos(), corner + QPoint(-100, 50));
  // Green: another picture at the next tick. A person's own picture replaces ours.
  QImage own(20, 10, QImage::Format_ARGB32);
  own.fill(QColor(0, 0, 255));
  ASSERT_TRUE(own.save(dir.filePath(QStringLiteral("images/flag_green.png"))));
  CurrentSession().DisplaySessionInfo.FlagStatus = QStringLiteral("G");
  map->DisplayTimerTimer();
  EXPECT_EQ(map->FlagPicture()->pixmap().toImage().pixelColor(10, 5), QColor(0, 0, 255));
  map->Item(mnu::EnableTrackStatusFlag)->trigger();
  EXPECT_FALSE(map->FlagPicture()->isVisible());
  // Nothing lapped, no announcement, no race: the strips go; the pit strip stays.
  CurrentSession().LiveSessionInfo.RunType = QStringLiteral("P");
  map->SetAnnouncement(QString());
  map->UpdateCarsInPit();
  EXPECT_FALSE(map->LappedCarsStrip()->isVisible());
  EXPECT_FALSE(map->AnnouncementStrip()->isVisible());
  EXPECT_TRUE(map->CarsInPitStrip()->isVisible());
  DataFolder = savedFolder;
}

}  // namespace

namespace {

// "Circle Track" checked before the feed named the track's length: the circle takes the length when
// it comes and fills the picture, however the window was sized before.
TEST_F(TrackMapWindowTest, ACircleTrackTakesTheFeedsLengthAndFillsThePicture) {
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  map->resize(300, 200);
  map->show();
  CurrentSession().TrackData.TrackLength = 0;
  ui.inputs = {QStringLiteral("1.000")};
  map->Item(mnu::CircleTrack)->trigger();
  ASSERT_EQ(map->State().Geometry.TrackScreenPoints.size(), 1609u);
  CurrentSession().TrackData.TrackLength = 3.7;
  map->resize(700, 500);
  map->FormShow();
  const std::vector<TPoint>& circle = map->State().Geometry.TrackScreenPoints;
  ASSERT_EQ(circle.size(), 5955u);
  int32_t left = 1 << 20, right = -(1 << 20);
  for (const TPoint& p : circle) {
    left = std::min(left, p.X);
    right = std::max(right, p.X);
  }
  EXPECT_GT(right - left, 300) << "the circle fills the 700 x 500 picture";
  EXPECT_GE(left, 0);
  EXPECT_LE(right, 700);
}

}  // namespace

namespace {

TEST_F(TrackMapWindowTest, CustomLabelsOfTheTrackFileAreDrawnOnceForEveryRedrawOfTheTrack) {
  WriteSquare();
  IniFile definition(dir.filePath(QStringLiteral("square.ini")));
  definition.WriteInteger(QStringLiteral("CustomLabels"), QStringLiteral("Count"), 3);
  const QString pit = QStringLiteral("CustomLabel_0");
  definition.WriteString(pit, QStringLiteral("Caption"), QStringLiteral("Pit In"));
  definition.WriteInteger(pit, QStringLiteral("X"), 40);
  definition.WriteInteger(pit, QStringLiteral("Y"), 70);
  definition.WriteInteger(pit, QStringLiteral("FontSize"), 13);
  definition.WriteInteger(pit, QStringLiteral("FontColor"), 0x0000FF);
  definition.WriteBool(pit, QStringLiteral("Opaque"), true);
  definition.WriteInteger(pit, QStringLiteral("BoxColor"), 0x00FF00);
  // Two captions of 3,800 characters at 399 pt: each redraw of the track filled their glyph outlines.
  for (const QString& huge : {QStringLiteral("CustomLabel_1"), QStringLiteral("CustomLabel_2")}) {
    definition.WriteString(huge, QStringLiteral("Caption"), QString(3800, u'W'));
    definition.WriteInteger(huge, QStringLiteral("FontSize"), 399);
  }
  definition.UpdateFile();
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  map->DrawInto(image);
  map->FormResize();
  const StaticMapCache& cache = map->Cache();
  const int32_t rebuilds = cache.Rebuilds, draws = cache.Labels.Draws;
  for (int i = 0; i < 3; ++i) {
    map->State().TrackChanged = true;
    map->FormResize();
  }
  map->MapPicture();
  EXPECT_EQ(cache.Rebuilds, rebuilds + 4);
  EXPECT_EQ(cache.Labels.Draws, draws);
  // The ordinary label as the file gives it, where it was, and picked by a click on its centre.
  const TrackMapState& s = map->State();
  ASSERT_EQ(s.LabelLocations.size(), 3u);
  const TLabelLocations& label = s.LabelLocations[0];
  EXPECT_EQ(label.Caption, QStringLiteral("Pit In"));
  EXPECT_EQ(label.Font.Font.pointSize(), 13);
  EXPECT_EQ(label.Font.Color, 0x0000FF);
  EXPECT_TRUE(label.Opaque);
  EXPECT_EQ(label.BoxColor, 0x00FF00);
  const TPoint centre = s.Geometry.MapPointToScreen(TPoint{40, 70});
  const QFontMetrics metrics(label.Font.Font);
  const QSize size(metrics.horizontalAdvance(label.Caption), metrics.height());
  EXPECT_EQ(CustomLabelTopLeft(s, label, size), (TPoint{centre.X - size.width() / 2, centre.Y - size.height() / 2}));
  EXPECT_EQ(s.LabelLocations[1].Caption.size(), kMaxSettingsCaptionLength);
  // A label moved is drawn again, once.
  map->State().LabelLocations[0].X += 20;
  map->State().TrackChanged = true;
  map->FormResize();
  map->FormResize();
  EXPECT_EQ(cache.Labels.Draws, draws + 1);
  // A font chosen for a label or for new labels keeps within the labels' bound.
  struct Case {
    int chosen;
    int label;
  };
  for (const Case& c : {Case{20, 20}, Case{72, 48}}) {
    QFont chosen;
    chosen.setPointSize(c.chosen);
    ui.fonts = {chosen, chosen};
    map->SetIndividualCustomFont(0);
    EXPECT_EQ(s.LabelLocations[0].Font.Font.pointSize(), c.label) << c.chosen;
    map->Item(QStringLiteral("mnuCustomLabelFont"))->trigger();
    EXPECT_EQ(s.CustomFont.Font.pointSize(), c.label) << c.chosen;
  }
}

}  // namespace

namespace {

// A right click on a custom label opens the label's own popup, whose items act on that label; a
// right click beside it opens the map's popup, which holds no label item.
TEST_F(TrackMapWindowTest, ARightClickOnACustomLabelOpensItsOwnPopup) {
  TfrmCarTracker* map = ShownMainMapAtRest();
  TrackMapState& s = map->State();
  const TPoint at = s.Geometry.ScreenToMapPoint(TPoint{200, 150});
  s.LabelLocations = {TLabelLocations{at.X, at.Y, QStringLiteral("Pits"), false, {}},
                      TLabelLocations{0, 0, QStringLiteral("Far"), false, {}}};
  s.TrackChanged = true;
  map->FormResize();
  QStringList captions;
  for (const QAction* item : map->CustomLabelPopup()->actions()) captions << item->text();
  EXPECT_EQ(captions, (QStringList{"Edit", "Font", "Delete", "GPS Location", "Opaque Box"}));
  EXPECT_EQ(map->CustomLabelPopup()->objectName(), QStringLiteral("mnuCustomLabel"));
  for (const QAction* item : map->CustomLabelPopup()->actions()) {
    EXPECT_FALSE(map->Popup()->actions().contains(item)) << item->text().toStdString();
    for (const QMenu* menu : map->Popup()->findChildren<QMenu*>())
      EXPECT_FALSE(menu->actions().contains(item)) << item->text().toStdString();
  }
  QMenu* labels = map->Popup()->findChild<QMenu*>(QStringLiteral("mnuLabelsMenu"));
  ASSERT_NE(labels, nullptr);
  EXPECT_TRUE(labels->actions().contains(map->Item(QStringLiteral("mnuAddCustomLabel"))));

  const auto rightClick = [map](QPoint onImage) {
    const QPoint local = map->OwnImage()->mapTo(map, onImage);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, map->mapToGlobal(local));
    QCoreApplication::sendEvent(map, &event);
  };
  rightClick({200, 150});
  EXPECT_TRUE(map->CustomLabelPopup()->isVisible());
  EXPECT_FALSE(map->Popup()->isVisible());
  map->CustomLabelPopup()->hide();
  // "Font" sets the font of the label clicked, not of the other labels nor of new ones.
  QFont chosen = s.CustomFont.Font;
  chosen.setPointSize(21);
  ui.fonts = {chosen};
  const int newLabels = s.CustomFont.Font.pointSize();
  map->Item(QStringLiteral("mnuCustomLabelOwnFont"))->trigger();
  EXPECT_EQ(s.LabelLocations[0].Font.Font.pointSize(), 21);
  EXPECT_NE(s.LabelLocations[1].Font.Font.pointSize(), 21);
  EXPECT_EQ(s.CustomFont.Font.pointSize(), newLabels);
  rightClick({500, 380});
  EXPECT_TRUE(map->Popup()->isVisible());
  EXPECT_FALSE(map->CustomLabelPopup()->isVisible());
  map->Popup()->hide();
  // Beside every label the label items have no label to act on.
  ui.fonts = {chosen};
  map->Item(QStringLiteral("mnuCustomLabelOwnFont"))->trigger();
  EXPECT_EQ(ui.fonts.size(), 1u);
}

// A label in a font larger than the map's is hit where it is drawn: a right click near the right
// end of its text opens its popup, not the map's; beyond the text, the map's.
TEST_F(TrackMapWindowTest, ALabelInItsOwnLargeFontIsHitWhereItIsDrawn) {
  TfrmCarTracker* map = ShownMainMapAtRest();
  TrackMapState& s = map->State();
  const TPoint at = s.Geometry.ScreenToMapPoint(TPoint{300, 200});
  TLabelLocations wide;
  wide.X = at.X;
  wide.Y = at.Y;
  wide.Caption = QStringLiteral("WIDEWIDEWIDE");
  wide.HasFont = true;
  wide.Font.Font = s.CustomFont.Font;
  wide.Font.Font.setPointSize(36);
  s.LabelLocations = {wide};
  s.TrackChanged = true;
  map->FormResize();
  const int halfWidth = QFontMetrics(wide.Font.Font).horizontalAdvance(wide.Caption) / 2;
  ASSERT_GT(halfWidth, QFontMetrics(s.CustomFont.Font).horizontalAdvance(wide.Caption) / 2 + 10);
  const TPoint centre = s.Geometry.MapPointToScreen(at);
  const auto rightClick = [map](QPoint onImage) {
    const QPoint local = map->OwnImage()->mapTo(map, onImage);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, map->mapToGlobal(local));
    QCoreApplication::sendEvent(map, &event);
  };
  rightClick(QPoint(centre.X + halfWidth - 4, centre.Y));
  EXPECT_TRUE(map->CustomLabelPopup()->isVisible());
  EXPECT_FALSE(map->Popup()->isVisible());
  EXPECT_EQ(map->SelectedCustomLabel(), 0);
  map->CustomLabelPopup()->hide();
  rightClick(QPoint(centre.X + halfWidth + 4, centre.Y));
  EXPECT_TRUE(map->Popup()->isVisible());
  EXPECT_FALSE(map->CustomLabelPopup()->isVisible());
  map->Popup()->hide();
}

// "Set S/F" names the lines once a track definition was read, not before.
TEST_F(TrackMapWindowTest, SetSFNamesTheLinesOfTheTrackDefinitionRead) {
  CreateWindows(context);
  TfrmCarTracker* map = MainMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Item(QStringLiteral("mnuSetSF"))->text(), QStringLiteral("Set S/F"));
  WriteSquare();
  IniFile definition(dir.filePath(QStringLiteral("square.ini")));
  definition.WriteString(QStringLiteral("Track"), QStringLiteral("StartLine"), QStringLiteral("ST"));
  definition.UpdateFile();
  ASSERT_TRUE(map->LoadTrackFile(dir.filePath(QStringLiteral("square.csv"))));
  EXPECT_EQ(map->Item(QStringLiteral("mnuSetSF"))->text(), QStringLiteral("Set SF (T1/P1/ST)"));
}

// A map that stays on top brings the clocks over it after a click and when its items change.
TEST_F(TrackMapWindowTest, AMapThatStaysOnTopBringsTheClocksForward) {
  main.show();
  TfrmCarTracker* map = ShownMainMapAtRest();
  ASSERT_TRUE(map->State().Options.StayOnTop);
  // A clock kept on the main window, as one linked to the map is.
  auto* clock = new ToolWindow(QStringLiteral("TfrmClock"), nullptr);
  clock->setParent(&main);
  clock->setObjectName(QStringLiteral("Clock_0"));
  clock->show();
  windows.FindAll<ClockWindows>().push_back(clock);
  const auto clockOnTop = [this, clock] {
    QWidget* last = nullptr;
    for (QObject* child : main.children())
      if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible()) last = widget;
    return last == clock;
  };
  const auto coverClock = [this] {
    auto* cover = new QWidget(&main);
    cover->show();
    cover->raise();
  };
  coverClock();
  ASSERT_FALSE(clockOnTop());
  QLabel* picture = map->OwnImage();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(300, 300), picture->mapToGlobal(QPointF(300, 300)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &event);
  }
  EXPECT_TRUE(clockOnTop());
  coverClock();
  map->Item(QStringLiteral("mnuSideBySide"))->trigger();
  EXPECT_TRUE(clockOnTop());
  // Without "StayOnTop" the clocks stay where they are.
  map->Item(QStringLiteral("mnuStayOnTop"))->trigger();
  coverClock();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, QPointF(300, 300), picture->mapToGlobal(QPointF(300, 300)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &event);
  }
  EXPECT_FALSE(clockOnTop());
  windows.FindAll<ClockWindows>().clear();
  delete clock;
}

}  // namespace
