#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <map>

#include "analysis/AnalysisWindows.h"
#include "export/ExportWindows.h"
#include "graphs/GraphsWindows.h"
#include "pits/PitsWindows.h"
#include "reports/ReportsWindows.h"
#include "setup/SetupWindows.h"
#include "shell/ShellTestSupport.h"
#include "trackmap/TrackmapWindows.h"
#include "views/ViewsWindows.h"
#include "widgets/StringGrid.h"

namespace {

using namespace shelltest;

// The keys a window answers while it has the focus: its own items, key text -> item names.
std::map<QString, QStringList> KeysOf(const QWidget& window) {
  std::map<QString, QStringList> keys;
  for (QAction* item : window.actions())
    for (const QKeySequence& key : item->shortcuts())
      if (!key.isEmpty()) keys[key.toString()] << item->objectName();
  return keys;
}

// Every item of the main window's menu bar with a key.
std::map<QString, QAction*> MainKeys(QWidget& main) {
  std::map<QString, QAction*> keys;
  const std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& items) {
    for (QAction* item : items) {
      if (item->menu()) walk(item->menu()->actions());
      if (!item->shortcut().isEmpty()) keys[item->shortcut().toString()] = item;
    }
  };
  if (auto* bar = main.findChild<QMenuBar*>()) walk(bar->actions());
  return keys;
}

}  // namespace

// Ctrl+P did nothing once F3, F4, Drive Times, Stint Times and Driver Performance were open: each
// window's Print and the main window's Quick Print made the key ambiguous. Every window of the
// program answers each of its keys with one item, and, while it has the focus, answers it itself,
// whatever the main window's menu gives the same key.
TEST(KeyMaps, EveryWindowGivesAKeyOneMeaningAndAnswersItsOwnKeysWhileFocused) {
  ScopedWindowFactories factories;
  RegisterViewsWindows();
  RegisterTrackmapWindows();
  RegisterGraphsWindows();
  RegisterAnalysisWindows();
  RegisterReportsWindows();
  RegisterPitsWindows();
  RegisterExportWindows();
  RegisterSetupWindows();
  MainFixture f;
  f.Show();
  WindowContext& context = f.window->Context();
  QStringList forms;
  for (const auto& [name, make] : WindowFactories()) {
    if (!f.window->Windows.Form(name)) make(context);
    if (f.window->Windows.Form(name)) forms << name;
  }
  ASSERT_GE(forms.size(), 20);

  QStringList duplicates;
  for (const QString& form : forms)
    for (const auto& [key, items] : KeysOf(*f.window->Windows.Form(form)))
      if (items.size() > 1) duplicates << form + u' ' + key + QStringLiteral(": ") + items.join(u',');
  EXPECT_TRUE(duplicates.isEmpty()) << duplicates.join(u'\n').toStdString();

  // A key both a window and the main menu answer: the focused window's item runs, once; the main
  // window's does not.
  const std::map<QString, QAction*> mainKeys = MainKeys(*f.window);
  int pressed = 0;
  for (const char* name : {"TF3", "TF4", "TfrmDriveTimesReport", "TfrmStintReport", "TfrmDriverPerformance"}) {
    ToolWindow* window = f.window->Windows.Form(QString::fromLatin1(name));
    ASSERT_NE(window, nullptr) << name;
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << name;
    for (const auto& [key, items] : KeysOf(*window)) {
      const auto shared = mainKeys.find(key);
      if (shared == mainKeys.end() || key != u"Ctrl+P") continue;
      QAction* own = window->findChild<QAction*>(items.front());
      ASSERT_NE(own, nullptr);
      QSignalSpy ownRuns(own, &QAction::triggered), mainRuns(shared->second, &QAction::triggered);
      window->setFocus();
      const QKeySequence sequence(key);
      QTest::keySequence(window, sequence);
      EXPECT_EQ(ownRuns.count(), 1) << name << " " << key.toStdString();
      EXPECT_EQ(mainRuns.count(), 0) << name << " " << key.toStdString();
      ++pressed;
    }
    window->hide();
  }
  EXPECT_EQ(pressed, 5);
  // From the main window the main menu's item answers.
  f.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
  QSignalSpy quickPrint(f.Item("mnuQuickPrint"), &QAction::triggered);
  f.window->SessionResultsGrid()->setFocus();
  QTest::keyClick(f.window->SessionResultsGrid(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(quickPrint.count(), 1);
  f.window->Windows = {};
}
