// A window library outside the shell, driven as the shell drives it: registered, made through the
// registry, asking through a scripted WindowUi, refreshed by the notifier after the drains of a real
// capture, opened and written by name.

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "TestWindows.h"
#include "common/ScriptedWindowUi.h"
#include "feeds/DrainListener.h"
#include "feeds/InputDrain.h"
#include "feeds/LogReplay.h"
#include "feeds/RmonDecoder.h"
#include "model/SessionChanges.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "store/SessionDatabase.h"
#include "utils/ProgramLocation.h"
#include "widgets/WindowRegistry.h"

namespace {

struct Road {
  Road() {
    ResetModelGlobals();
    saved = {DataFolder, DataFileBase, CurrentSettings().DatabaseFolder};
    DataFolder = CurrentSettings().DatabaseFolder = dir.path() + u'/';
    DataFileBase = DataFolder + QStringLiteral("teskaro");
    context.DataFolder = DataFolder;
    context.DataFileBase = DataFileBase;
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterTestWindows();
    decoder.CreateFilters();
  }
  ~Road() {
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    CloseSessionDatabase(CurrentSession());
    decoder.ReleaseFilters();
    ResetModelGlobals();
    std::tie(DataFolder, DataFileBase, CurrentSettings().DatabaseFolder) = saved;
  }
  TfrmRoadCheck* Check() const { return static_cast<TfrmRoadCheck*>(windows.Form(QStringLiteral("TfrmRoadCheck"))); }

  QTemporaryDir dir;
  std::tuple<QString, QString, QString> saved;
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
  TRMON decoder{CurrentSession()};
};

TEST(RoadWindow, RegistersAsksAndHearsTheDrainsOfACapture) {
  Road road;
  EXPECT_EQ(CreateWindows(road.context), QStringList{QStringLiteral("TfrmRoadCheck")});
  TfrmRoadCheck* check = road.Check();
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->parentWidget(), &road.main);

  // The shell's part after each drain: the change flags as bits and the cars, then the signal.
  InputDrain drain(road.decoder);
  DrainHooks hooks(drain);
  QList<int32_t> cars;
  int drains = 0;
  hooks.OnPacket = [&cars](const RmonResult& record) {
    if (record.What == RmonEvent::Standing && CurrentSession().LiveCompetitors.InRange(record.Car) &&
        !cars.contains(record.Car))
      cars << record.Car;
    return false;
  };
  // A new session in the capture: the cars of the old one are gone.
  hooks.OnNewSession = [&] {
    cars.clear();
    emit road.notifier.SessionCleared();
  };
  hooks.OnDrainEnd = [&] {
    ModelChanges changes = Changes(CurrentSession()).Take();
    changes.Cars = std::exchange(cars, {});
    ++drains;
    emit road.notifier.Changed(changes);
  };
  const LogReplayStats stats = ReplayRawLog(
      testsupport::ReadFile(testsupport::DataFile(QStringLiteral("rmon/2009_Sebring_ALMS_Session_4_run32.txt"))),
      road.decoder, drain);
  ASSERT_GT(stats.Packets, 0);
  EXPECT_GT(drains, 1);
  EXPECT_EQ(check->Drains, drains);
  EXPECT_TRUE(check->Flags & ModelChange::LapCharts) << "laps were completed";
  EXPECT_GT(check->Cars.size(), 5);
  EXPECT_LE(check->Cars.size(), CurrentSession().LiveCompetitors.Length());
  emit road.notifier.DisplayPass();
  EXPECT_EQ(check->Passes, 1);

  // Its question goes through WindowUi: No keeps the counts, Yes resets them.
  road.ui.yesNo = {false, true};
  EXPECT_FALSE(check->ResetCounts());
  EXPECT_EQ(check->Drains, drains);
  EXPECT_TRUE(check->ResetCounts());
  EXPECT_EQ(check->Drains, 0);
  EXPECT_EQ(road.ui.questions, (QStringList{"Reset the counts?", "Reset the counts?"}));

  emit road.notifier.SessionCleared();
  EXPECT_EQ(check->Clears, 1);
  EXPECT_TRUE(check->Cars.isEmpty());
}

TEST(RoadWindow, OpenViewMakesSingleAndNumberedWindowsOnce) {
  Road road;
  // Not made yet: the form's maker runs, by form name or object name.
  ToolWindow* check = OpenView(road.context, QStringLiteral("frmRoadCheck"));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(OpenView(road.context, QStringLiteral("TfrmRoadCheck")), check);
  // Numbered names land in their list at their number; a gap stays empty.
  ToolWindow* graph = OpenView(road.context, QStringLiteral("Graph_1"));
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(road.windows.FindAll<GraphPeer>().size(), 2u);
  EXPECT_EQ(road.windows.FindAll<GraphPeer>()[0], nullptr);
  EXPECT_EQ(OpenView(road.context, QStringLiteral("Graph_1")), graph);
  EXPECT_EQ(graph->property("Tag").toInt(), 1);
  // Kinds nobody registered, unknown names and absurd numbers make nothing.
  for (const char* name : {"Clock_0", "F7_0", "TimeCard/45", "TimeCard/", "Graph_99999", "Nothing", "Graph_x"})
    EXPECT_EQ(OpenView(road.context, QString::fromLatin1(name)), nullptr) << name;
  const std::vector<ToolWindow*> all = road.windows.AllWindows();
  EXPECT_EQ(all.size(), 2u) << "the graph list is part of every window";

  QTemporaryDir out;
  const QString file = out.filePath(QStringLiteral("check.csv"));
  ASSERT_TRUE(check->SaveCsvTo(file));
  EXPECT_TRUE(testsupport::ReadFile(file).startsWith("Drains,0\r\n"));
}

}  // namespace
