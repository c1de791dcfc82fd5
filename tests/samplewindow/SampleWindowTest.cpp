// The sample window library: its rows, its window made through the registry and found by its
// registered name, and the application that links it (teskaro-roadcheck) loading its section at
// start-up and writing it with --export-view after a replay.

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/PassChanges.h"
#include "common/ScriptedWindowUi.h"
#include "common/TestSupport.h"
#include "model/ModelSettings.h"
#include "model/ModelNotifier.h"
#include "model/Session.h"
#include "platform/IniFile.h"
#include "sample/SampleWindows.h"
#include "sample/TfrmSample.h"
#include "sample/core/SampleRows.h"
#include "widgets/StringGrid.h"
#include "WindowLibraries.h"
#include "shell/ShellTestSupport.h"
#include "widgets/WindowRegistry.h"

namespace {

QString Joined(const std::vector<SampleCar>& rows) {
  QStringList texts;
  for (const SampleCar& car : rows) texts << car.Number + u':' + QString::number(car.Laps);
  return texts.join(u' ');
}

struct Sample {
  Sample() {
    ResetModelGlobals();
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    RegisterSampleWindows();
  }
  ~Sample() {
    WindowFactories().clear();
    NumberedWindowMakers().clear();
    ResetModelGlobals();
  }
  QWidget main;
  WindowRegistry windows;
  ScriptedWindowUi ui;
  ModelNotifier notifier;
  WindowContext context{windows, ui, notifier, &main, CurrentSession()};
};

}  // namespace

TEST(SampleRows, MostLapsFirstThenByNumber) {
  struct Case {
    std::vector<SampleCar> cars;
    const char* want;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"12", 5}, {"9", 5}, {"3", 7}}, "3:7 9:5 12:5"},
      {{{"9A", 2}, {"9", 2}, {"10", 2}, {"", 9}, {" ", 9}}, "9:2 10:2 9A:2"},
      {{{"1", 0}, {"01", 0}, {"2", 1}}, "2:1 01:0 1:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Joined(SampleRows(c.cars)), QString::fromLatin1(c.want)) << c.want;

  CellTable table;
  FillSampleTable(SampleRows({{"7", 3}, {"44", 4}}), table);
  EXPECT_EQ(table.RowCount(), 3);
  EXPECT_EQ(table.Row(0), (QStringList{"Car", "Laps"}));
  EXPECT_EQ(table.Row(1), (QStringList{"44", "4"}));
  EXPECT_EQ(table.Row(2), (QStringList{"7", "3"}));
  EXPECT_EQ(SampleCsv("Laps", SampleRows({{"7", 3}})), "Laps\r\nCar,Laps\r\n7,3\r\n");
}

TEST(SampleWindow, MadeOnceAndFoundByItsRegisteredName) {
  Sample sample;
  EXPECT_EQ(CreateWindows(sample.context), QStringList{"TfrmSample"});
  auto* window = dynamic_cast<TfrmSample*>(sample.windows.Form(QStringLiteral("TfrmSample")));
  ASSERT_NE(window, nullptr);
  // Its object name is its form name: the view name without the "T" still finds the same window.
  for (const char* name : {"TfrmSample", "frmSample"})
    EXPECT_EQ(OpenView(sample.context, QString::fromLatin1(name)), window) << name;
  EXPECT_EQ(sample.windows.AllWindows().size(), 1u) << "no second window made";

  // Shown, it follows new laps; hidden, it waits for its next showing.
  CurrentSession().DisplayCompetitors.SetLength(3);
  CurrentSession().DisplayCompetitors[0].Number = QStringLiteral("12");
  CurrentSession().DisplayCompetitors[0].Laps = 4;
  CurrentSession().DisplayCompetitors[1].Number = QStringLiteral("7");
  CurrentSession().DisplayCompetitors[1].Laps = 6;
  window->show();
  emit sample.notifier.Changed(
      testsupport::PassChanges(ModelChange::LapCharts, ModelChanges::Source::DisplayPass, {0, 1}));
  EXPECT_EQ(window->Grid().Table().Row(1), (QStringList{"7", "6"}));
  EXPECT_EQ(window->Grid().RowCount(), 3) << "the car without a number is left out";
  // What the view shows, not only what the table holds: its rows, columns and texts.
  auto shown = [&] {
    const QAbstractItemModel& model = *window->Grid().model();
    QStringList cells;
    for (int row = 0; row < model.rowCount(); ++row)
      for (int col = 0; col < model.columnCount(); ++col) cells << model.index(row, col).data().toString();
    return cells;
  };
  EXPECT_EQ(shown(), (QStringList{"Car", "Laps", "7", "6", "12", "4"}));
  window->hide();
  CurrentSession().DisplayCompetitors[0].Laps = 9;
  emit sample.notifier.Changed(
      testsupport::PassChanges(ModelChange::LapCharts, ModelChanges::Source::DisplayPass, {0}));
  EXPECT_EQ(window->Grid().Table().Row(1), (QStringList{"7", "6"}));
  window->show();
  window->FormShow();
  EXPECT_EQ(window->Grid().Table().Row(1), (QStringList{"12", "9"}));
  EXPECT_EQ(shown(), (QStringList{"Car", "Laps", "12", "9", "7", "6"}));
  // A field that shrinks: the view drops the rows the table no longer has.
  CurrentSession().DisplayCompetitors.SetLength(1);
  window->FormShow();
  EXPECT_EQ(shown(), (QStringList{"Car", "Laps", "12", "9"}));
}

TEST(SampleWindow, TheApplicationLoadsItsSectionAndExportsItByName) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const QString data = work.filePath(QStringLiteral("data"));
  ASSERT_TRUE(QDir().mkpath(data));
  {
    IniFile ini(data + QStringLiteral("/teskaro.ini"));
    ini.WriteString(QStringLiteral("TfrmSample"), QStringLiteral("Title"), QStringLiteral("Sebring laps"));
    ini.UpdateFile();
  }
  const QString csv = work.filePath(QStringLiteral("sample.csv"));
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(TESKARO_ROADCHECK),
                {"--data", data, "--replay", testsupport::DataFile("rmon/2009_Sebring_ALMS_Session_4_run32.txt"),
                 "--replay-speed", "1000", "--export-view", "frmSample", csv});
  ASSERT_TRUE(program.waitForFinished(600'000));
  ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  const QStringList lines = QString::fromUtf8(testsupport::ReadFile(csv)).split(QStringLiteral("\r\n"));
  ASSERT_GT(lines.size(), 10);
  EXPECT_EQ(lines[0], "Sebring laps") << "Load Settings at start-up reached the window";
  EXPECT_EQ(lines[1], "Car,Laps");
  // The window made at start-up, not a second one: the replay's laps, most first.
  int previous = INT32_MAX;
  for (qsizetype i = 2; i + 1 < lines.size(); ++i) {
    const int laps = lines[i].section(u',', 1).toInt();
    EXPECT_LE(laps, previous) << lines[i].toStdString();
    previous = laps;
  }
  EXPECT_GT(lines[2].section(u',', 1).toInt(), 0);
}

// The library declares its PopUps item beside its maker and nothing of the shell names it: in the
// main window's menu it stands after "Flag Times" among the program's items, and its click makes the
// window on first use, then shows and hides it.
TEST(SampleWindow, ItsDeclaredItemOnThePopUpsMenuShowsAndHidesIt) {
  const auto savedFactories = WindowFactories();
  RegisterWindowLibraries();
  WindowFactories().clear();
  NumberedWindowMakers().clear();
  RegisterSampleWindows();
  {
    shelltest::MainFixture f;
    QMenu* popups = f.window->Menus().Menu(QStringLiteral("mnuPopUps"));
    ASSERT_NE(popups, nullptr);
    QStringList captions;
    for (QAction* item : popups->actions()) captions << item->text();
    const qsizetype at = captions.indexOf(QStringLiteral("Sample"));
    ASSERT_GT(at, 0) << captions.join(u',').toStdString();
    EXPECT_EQ(captions[at - 1], "Flag Times");
    EXPECT_EQ(captions[at + 1], "Add Graph");
    QAction* item = f.Item("mnuSample");
    ASSERT_EQ(item, popups->actions()[at]);
    EXPECT_EQ(f.window->Windows.Form(QStringLiteral("TfrmSample")), nullptr);
    item->trigger();
    auto* window = dynamic_cast<TfrmSample*>(f.window->Windows.Form(QStringLiteral("TfrmSample")));
    ASSERT_NE(window, nullptr) << "made by its item";
    EXPECT_TRUE(window->isVisible());
    item->trigger();
    EXPECT_FALSE(window->isVisible());
    item->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(f.window->Windows.AllWindows().size(), 1u) << "one window, made once";
  }
  WindowFactories() = savedFactories;
  NumberedWindowMakers().clear();
}
