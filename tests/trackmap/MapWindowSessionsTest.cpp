#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "TrackMapFixture.h"
#include "common/ScriptedWindowUi.h"
#include "feeds/RmonCrossingSupport.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "trackmap/TfrmCarTracker.h"
#include "trackmap/TrackmapWindows.h"
#include "widgets/WindowRegistry.h"

// Two window sets of the track map library on two sessions, neither current: each main map and the
// extra map beside it draw the cars of their own session over the outline their main map loaded.

namespace {

// One window set: the program's main window, registry, questions and announcements for a session.
struct MapShell {
  MapShell(Session& session, const QString& settingsFile) : context{windows, ui, notifier, &main, session} {
    context.SettingsFile = settingsFile;
    main.resize(800, 600);
    CreateWindows(context);
  }
  ~MapShell() {
    for (ToolWindow* window : windows.AllWindows()) delete window;
  }
  TfrmCarTracker* MainMap() { return dynamic_cast<TfrmCarTracker*>(windows.Find<TrackMapPeer>()); }

  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context;
};

// A practice session on the 400 m square: one section, one line, its cars at these metres.
void CarsOnTheSquare(Session& session, std::initializer_list<std::pair<const char*, double>> cars) {
  session.TrackData.Sections = {testsupport::Section(QStringLiteral("S1"), QStringLiteral("S"), 399, 399 / 1609.344)};
  session.TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 0)};
  session.DisplaySessionInfo.RunType = QStringLiteral("P");
  session.OnTrackOrder.SetLength(1);
  for (const auto& [number, metres] : cars) {
    TCompetitorInfo car;
    car.Number = car.RegNr = QString::fromLatin1(number);
    car.Status = QStringLiteral("Active");
    car.ClassNr = -1;
    car.Laps = 5;
    car.Telemetry.TrackDistance = metres;
    car.Telemetry.SectionIndex = 0;
    session.LiveCompetitors.Append(car);
    session.OnTrackOrder.Append(TScoreboard{session.LiveCompetitors.High(), 0});
  }
  session.DisplayCompetitors = session.LiveCompetitors;
  session.TrackAndPitOrder = session.OnTrackOrder.Copy();
}

class MapWindowSessions : public testsupport::TrackMapTest {
 protected:
  MapWindowSessions() {
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterTrackmapWindows();
    QFile file(dir.filePath(QStringLiteral("square.csv")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (const TTrackArray& p : testsupport::SquareOutline(400))
      file.write(QStringLiteral("p,%1,%2,%3\r\n").arg(p.Distance).arg(p.X).arg(p.Y).toLatin1());
    file.write("\r\n");
    file.close();
    IniFile ini(settings);
    ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("Path"), dir.path());
    ini.WriteString(QStringLiteral("TrackMap"), QStringLiteral("filename"), QStringLiteral("square.csv"));
    ini.UpdateFile();
  }
  ~MapWindowSessions() override {
    WindowFactories().clear();
    NumberedWindowMakers().clear();
  }
  // The cars of a map's last frame, by number.
  static QStringList Numbers(TfrmCarTracker& map) {
    map.resize(600, 400);
    map.FormResize();
    QStringList numbers;
    for (const CarMarker& marker : map.Markers()) numbers << marker.Number;
    numbers.sort();
    return numbers;
  }

  QTemporaryDir dir;
  const QString settings = dir.filePath(QStringLiteral("teskaro.ini"));
};

TEST_F(MapWindowSessions, EachMapDrawsTheCarsOfItsOwnSession) {
  Session a, b;
  auto shellA = std::make_unique<MapShell>(a, settings);
  auto shellB = std::make_unique<MapShell>(b, settings);
  TfrmCarTracker* mainA = shellA->MainMap();
  TfrmCarTracker* mainB = shellB->MainMap();
  ASSERT_TRUE(mainA && mainB);
  ASSERT_TRUE(mainA->HasTrackPoints());
  ASSERT_TRUE(mainB->HasTrackPoints());
  // Each main map loaded the shape into an outline of its own.
  EXPECT_NE(mainA->State().Geometry.Outlines, mainB->State().Geometry.Outlines);
  EXPECT_EQ(a.TrackData.TrackLength, b.TrackData.TrackLength);
  CarsOnTheSquare(CurrentSession(), {{"99", 50}});  // a map that read the current session would show it
  CarsOnTheSquare(a, {{"7", 150}, {"8", 250}});
  CarsOnTheSquare(b, {{"21", 100}, {"22", 200}, {"23", 300}});
  ASSERT_NE(&CurrentSession(), &a);
  ASSERT_NE(&CurrentSession(), &b);

  EXPECT_EQ(Numbers(*mainB), (QStringList{QStringLiteral("21"), QStringLiteral("22"), QStringLiteral("23")}));
  EXPECT_EQ(Numbers(*mainA), (QStringList{QStringLiteral("7"), QStringLiteral("8")}));

  // An extra map, made as "Add Map" makes it, draws its own session's cars over its main map's outline.
  auto* extraA = dynamic_cast<TfrmCarTracker*>(shellA->windows.CreateNumbered(QStringLiteral("Map"), 0));
  ASSERT_NE(extraA, nullptr);
  shellA->windows.FindAll<TrackMapPeer>().push_back(extraA);
  extraA->show();
  EXPECT_EQ(extraA->objectName(), QStringLiteral("Map_0"));
  EXPECT_EQ(extraA->windowTitle(), QStringLiteral("Track Map 0"));
  EXPECT_EQ(Numbers(*extraA), (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
  EXPECT_EQ(extraA->State().Geometry.Outlines, mainA->State().Geometry.Outlines);
  EXPECT_TRUE(extraA->HasTrackPoints());
  // Each keeps its own view of car index 0: "7" at 150 m on the first, "21" at 100 m on the second.
  ASSERT_NE(mainA->State().CarViews.Find(0), nullptr);
  ASSERT_NE(mainB->State().CarViews.Find(0), nullptr);
  EXPECT_EQ(mainA->State().CarViews.Find(0)->DisplayDistance, 150.0);
  EXPECT_EQ(mainB->State().CarViews.Find(0)->DisplayDistance, 100.0);
  EXPECT_EQ(mainA->State().CarViews.Find(2), nullptr);
  EXPECT_EQ(CurrentSession().DisplayCompetitors.Length(), 1);
  EXPECT_EQ(CurrentSession().DisplayCompetitors[0].Telemetry.TrackDistance, 50.0);
}

}  // namespace
