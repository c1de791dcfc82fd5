#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "TrackMapFixture.h"
#include "common/TestSupport.h"
#include "common/ScriptedWindowUi.h"
#include "model/Session.h"
#include "model/ModelNotifier.h"
#include "platform/IniFile.h"
#include "trackmap/TfrmLinearMap.h"
#include "trackmap/TrackmapWindows.h"
#include "widgets/CellTable.h"
#include "widgets/PaintCounter.h"
#include "widgets/WindowRegistry.h"

namespace {

// A scripted user that also notes what each input box offered.
struct OfferingUi : ScriptedWindowUi {
  QStringList offered;
  bool InputBox(const QString& title, const QString& prompt, QString& value) override {
    offered << value;
    return ScriptedWindowUi::InputBox(title, prompt, value);
  }
};

constexpr int32_t kScale = 10;

class LinearMapWindow : public ::testing::Test {
 protected:
  LinearMapWindow() {
    context.SettingsFile = dir.filePath(QStringLiteral("teskaro.ini"));
    context.DataFolder = dir.path() + u'/';
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterTrackmapWindows();
    CurrentSession().LiveSessionInfo.TimeScale = kScale;
    field.ShareSession();
    CurrentSession().TrackData.TimeLines = {testsupport::TimeLine(QStringLiteral("T1"), 0)};
  }
  ~LinearMapWindow() override {
    for (ToolWindow* window : windows.AllWindows()) delete window;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
  }
  TfrmLinearMap* Make() {
    WindowFactories()[QStringLiteral("TfrmLinearMap")](context);
    return dynamic_cast<TfrmLinearMap*>(windows.Form(QStringLiteral("TfrmLinearMap")));
  }
  // Cars "F" (followed), "A" 2 s and "B" 5 s behind it.
  void Field() {
    CurrentSession().TrackAndPitOrder.SetLength(1);
    for (const char* number : {"F", "A", "B"}) {
      const int32_t k = field.Add(QString::fromLatin1(number), 4);
      CurrentSession().LiveCompetitors[k].GapOnTrack = (k == 0 ? 60000 : k == 1 ? 2000 : 3000) * kScale;
      CurrentSession().LiveCompetitors[k].CrossingElapsedTime = 9000000;
      CurrentSession().LiveCompetitors[k].Rank = k + 1;
      CurrentSession().TrackAndPitOrder.Append(TScoreboard{k, 4});
      CurrentSession().LiveCompetitors[k].TrackAndPitPosition = CurrentSession().TrackAndPitOrder.High();
    }
    CurrentSession().TeamCarInfo = CurrentSession().LiveCompetitors[0];
  }

  QTemporaryDir dir;
  QWidget main;
  WindowRegistry windows;
  OfferingUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
  testsupport::FieldBuilder field{QStringLiteral("R")};
};

TEST_F(LinearMapWindow, IsRegisteredWithItsDefaultsAndTurnsWithTheOrientation) {
  TfrmLinearMap* map = Make();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(windows.FindWindow<TfrmLinearMap>(), map);
  EXPECT_EQ(map->objectName(), QStringLiteral("frmLinearMap"));
  EXPECT_EQ(map->size(), QSize(1120, 397));
  for (const char* name : {"mnuHorizontal", "mnuTimeGap", "mnuHalfLap", "mnuStayOnTop", "mnuTicks"})
    EXPECT_TRUE(map->Item(QString::fromLatin1(name))->isChecked()) << name;
  EXPECT_FALSE(map->Item(QStringLiteral("mnuDistanceGap"))->isEnabled());
  EXPECT_FALSE(map->Item(QStringLiteral("mnuTireType"))->isVisible());
  EXPECT_EQ(map->UnboundOptionItems(), QStringList());
  EXPECT_EQ(map->Options().CarAlpha, 200);
  map->Item(QStringLiteral("mnuVertical"))->trigger();
  EXPECT_EQ(map->size(), QSize(397, 1120));
  EXPECT_FALSE(map->Options().Horizontal);
  map->Item(QStringLiteral("mnuHorizontal"))->trigger();
  EXPECT_EQ(map->size(), QSize(1120, 397));
}

TEST_F(LinearMapWindow, DialogsSetRangesScaleAndTransparency) {
  TfrmLinearMap* map = Make();
  ui.inputs = {QStringLiteral("1:00"), QStringLiteral("0:30"), QStringLiteral("Window")};
  ui.colors = {QColor(Qt::red)};
  map->Item(QStringLiteral("mnuAddTimeRange"))->trigger();
  ASSERT_EQ(map->Options().Ranges.size(), 1u);
  const TTimeRange& range = map->Options().Ranges[0];
  EXPECT_EQ(range.StartTime, 30000 * kScale);
  EXPECT_EQ(range.EndTime, 60000 * kScale);
  EXPECT_EQ(range.Description, QStringLiteral("Window"));
  EXPECT_EQ(range.Color, clRed);
  map->Item(QStringLiteral("mnuClearCustomRanges"))->trigger();
  EXPECT_TRUE(map->Options().Ranges.empty());

  ui.offered.clear();
  ui.inputs = {QStringLiteral("50")};
  map->Item(QStringLiteral("mnuSetCarTransparency"))->trigger();
  EXPECT_EQ(ui.offered, QStringList{QStringLiteral("78")});
  EXPECT_EQ(map->Options().CarAlpha, 128);
  ui.inputs = {QStringLiteral("lots")};
  map->Item(QStringLiteral("mnuSetCarTransparency"))->trigger();
  EXPECT_EQ(map->Options().CarAlpha, 128);

  ui.inputs = {QStringLiteral("20")};
  map->Item(QStringLiteral("mnuCustomScale"))->trigger();
  EXPECT_EQ(map->Options().Scale, LinearScale::Custom);
  EXPECT_DOUBLE_EQ(map->Options().CustomScale, 20.0);
  ui.inputs = {QStringLiteral("x")};
  map->Item(QStringLiteral("mnuCustomScale"))->trigger();
  EXPECT_DOUBLE_EQ(map->Options().CustomScale, 20.0);

  // Pass around: colour, then the outline width (only when the item becomes checked).
  ui.colors = {QColor(Qt::blue)};
  ui.inputs = {QStringLiteral("4")};
  map->Item(QStringLiteral("mnuPassAround"))->trigger();
  EXPECT_EQ(map->Options().EdgeWidth, 4);
  map->Item(QStringLiteral("mnuPassAround"))->trigger();
  EXPECT_TRUE(ui.inputs.empty());
}

TEST_F(LinearMapWindow, DrawsTheFieldAndAClickNamesTheCar) {
  Field();
  TfrmLinearMap* map = Make();
  map->show();
  map->RefreshDisplay();
  EXPECT_EQ(map->windowTitle(), QStringLiteral("Linear Map - Car F"));
  const std::vector<THitZone>& zones = map->HitZones();
  ASSERT_EQ(zones.size(), 3u);
  const ZoneRect a = zones[1].Zone;
  ASSERT_FALSE(a.IsEmpty());
  map->imgGapMapMouseDown((a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2);
  EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Hit Car A")});
  map->imgGapMapMouseDown(0, 0);
  EXPECT_EQ(ui.messages.size(), 1);
  map->Image().save(testsupport::PicturePath(QStringLiteral("linear-map-window.png")));

  // The export: one line per car with its gap and zone.
  const QString csv = dir.filePath(QStringLiteral("linear.csv"));
  ASSERT_TRUE(map->SaveCsvTo(csv));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("A,20000,")));
  EXPECT_TRUE(lines[3].startsWith(QStringLiteral("B,50000,")));

  // A car leaving the table shrinks the zones with it.
  CurrentSession().LiveCompetitors.SetLength(2);
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  CurrentSession().TrackAndPitOrder.SetLength(3);
  map->RefreshDisplay();
  EXPECT_EQ(map->HitZones().size(), 2u);
}

// A crossing wakes the strip's timer; its next tick repaints where the cars that moved were and
// are, not the whole strip; ticks that change nothing paint nothing, and the timer rests after two
// seconds of them until the next change is told.
TEST_F(LinearMapWindow, ACrossingRepaintsTheCarsThatMovedAndTheTimerRestsWhenNothingChanges) {
  Field();
  TfrmLinearMap* map = Make();
  map->show();
  map->RefreshDisplay();
  QCoreApplication::processEvents();
  const ZoneRect a = map->HitZones()[1].Zone;
  const ZoneRect b = map->HitZones()[2].Zone;
  const ZoneRect f = map->HitZones()[0].Zone;
  PaintCounter paints;
  paints.Watch(map);
  map->Timer().stop();

  // A lap of car A 2 s slower: A from 2 to 4 s behind, B (3 s behind A) from 5 to 7 s.
  CurrentSession().LiveCompetitors[1].GapOnTrack = 4000 * kScale;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  ModelChanges crossing;  // a crossing, told in the pass
  crossing.Flags = ModelChange::Crossing;
  emit notifier.Changed(crossing);
  EXPECT_TRUE(map->Timer().isActive());
  EXPECT_EQ(map->HitZones()[1].Zone, a) << "drawn at the tick, not at every crossing";
  map->TimerTick();
  QCoreApplication::processEvents();
  const ZoneRect a2 = map->HitZones()[1].Zone;
  const ZoneRect b2 = map->HitZones()[2].Zone;
  EXPECT_EQ(map->HitZones()[0].Zone, f);
  // The strip fits the 800 pixels of the screen: half of it (390 pixels) holds half the lap's gaps,
  // 32.5 s before, 33.5 s now. A stood 20 s x 390 / 32.5 s = 24 pixels left of the followed car,
  // now 40 x 390 / 33.5 = 47; B 60, now 81.
  ASSERT_EQ(map->width(), 800);
  EXPECT_EQ(a2.Left - a.Left, -23);
  EXPECT_EQ(b2.Left - b.Left, -21);
  const PaintCounter::Count moved = paints.Of(map);
  EXPECT_GE(moved.Paints, 1);
  EXPECT_GT(moved.Pixels, 0);
  EXPECT_LT(moved.Pixels, int64_t(map->width()) * map->height() / 2);
  // The picture shows the cars where the zones say.
  // (Above the baseline the glyphs sit on.)
  const QRgb background = ToQColor(map->Options().Background).rgb();
  EXPECT_NE(map->Image().pixel((a2.Left + a2.Right) / 2, (a2.Top + a2.Bottom) / 2 - 3), background);
  EXPECT_EQ(map->Image().pixel((a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2 - 3), background);

  paints.Reset();
  for (int tick = 0; tick < 10; ++tick) {
    EXPECT_TRUE(map->Timer().isActive()) << tick;
    map->TimerTick();
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(map->Timer().isActive());
  EXPECT_EQ(paints.Of(map).Paints, 0);
  EXPECT_EQ(map->HitZones()[1].Zone, a2);

  // While it rests, the display pass still finds a change and wakes it.
  CurrentSession().LiveCompetitors[1].GapOnTrack = 2000 * kScale;
  CurrentSession().DisplayCompetitors = CurrentSession().LiveCompetitors;
  emit notifier.DisplayPass();
  EXPECT_EQ(map->HitZones()[1].Zone, a);
  EXPECT_TRUE(map->Timer().isActive());
  // A hidden strip stops its timer at the next tick.
  map->hide();
  map->TimerTick();
  EXPECT_FALSE(map->Timer().isActive());
}

TEST_F(LinearMapWindow, SettingsComeBack) {
  TfrmLinearMap* map = Make();
  map->Options().Background = RGBColor(10, 20, 30);
  map->Options().CarAlpha = 150;
  map->Options().SlowThreshold = 2.25;
  map->Item(QStringLiteral("mnuVertical"))->trigger();
  map->Item(QStringLiteral("mnuLeaderOnTop"))->trigger();
  {
    IniFile ini(context.SettingsFile);
    map->SaveSettings(ini);
    ini.UpdateFile();
  }
  delete map;
  windows.Forms.clear();
  for (auto& [type, provided] : windows.Provided) provided.Window = nullptr;  // no window listed by class
  TfrmLinearMap* again = Make();
  EXPECT_EQ(again->Options().Background, RGBColor(10, 20, 30));
  EXPECT_EQ(again->Options().CarAlpha, 150);
  EXPECT_DOUBLE_EQ(again->Options().SlowThreshold, 2.25);
  EXPECT_TRUE(again->Item(QStringLiteral("mnuVertical"))->isChecked());
  EXPECT_TRUE(again->Options().LeaderOnTop);
  EXPECT_LT(again->width(), again->height());
}

}  // namespace

namespace {

TEST_F(LinearMapWindow, ShowingFitsTheStripToItsPlace) {
  TfrmLinearMap* map = Make();
  // Floating: shown turned as the orientation says, even after a resize turned it the other way.
  map->resize(300, 900);
  map->FormShow();
  EXPECT_EQ(map->size(), QSize(900, 300));
  // Docked into a page that is not on screen: left alone; once the page shows, it fills it.
  QWidget page;
  page.resize(640, 200);
  map->setParent(&page);
  map->resize(100, 50);
  map->FormShow();
  EXPECT_EQ(map->size(), QSize(100, 50));
  page.show();
  map->FormShow();
  EXPECT_EQ(map->geometry(), QRect(0, 0, 640, 200));
  map->setParent(nullptr);
}

TEST(LinearMapStart, DetachedOnlyWithTwoArgumentsTheFirstNamingIt) {
  struct Case {
    QStringList arguments;
    bool detached;
  };
  const Case cases[] = {{{"teskaro", "detach", "x"}, true},
                        {{"teskaro", "--detach-map", "1"}, true},
                        {{"teskaro", "detach"}, false},
                        {{"teskaro", "x", "detach"}, false},
                        {{"teskaro"}, false}};
  for (const Case& c : cases)
    EXPECT_EQ(LinearMapStartsDetached(c.arguments), c.detached) << c.arguments.join(u' ').toStdString();
}

}  // namespace
