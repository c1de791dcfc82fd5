#pragma once

// A main window in a private data folder with a scripted user and a fake clock.
//
//   shelltest::MainFixture f;            // model reset, offline, data in a temporary folder
//   f.ui.yesNo = {false};                // the next Yes/No question is answered No
//   f.window->FormClose();

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QThread>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "common/ScriptedWindowUi.h"
#include "feeds/InputDrain.h"
#include "feeds/RawFeedBuffer.h"
#include "model/ModelSettings.h"
#include "model/Registry.h"
#include "shell/ShellUi.h"
#include "shell/TfrmMain.h"
#include "store/SessionDatabase.h"
#include "utils/ProgramLocation.h"

namespace shelltest {

// The window questions of ScriptedWindowUi and the main window's four-button ones.
class ScriptedShellUi : public ScriptedUi<ShellUi> {
 public:
  std::deque<ShellAnswer> threeWay;
  std::deque<ShellAnswer> fourWay;  // OK, Cancel, Ignore, All; empty queue: Cancel

  ShellAnswer AskYesCancelAll(const QString& question) override {
    questions << question;
    return Next(threeWay, ShellAnswer::Cancel);
  }
  ShellAnswer AskOkCancelIgnoreAll(const QString& question) override {
    questions << question;
    return Next(fourWay, ShellAnswer::Cancel);
  }
};

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 120000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// Keeps the program's window factories as they were, however the test ends (an ASSERT included):
// a factory left behind that captured a test's locals would run in a later test of the program.
// With `empty`, the test starts without any.
class ScopedWindowFactories {
 public:
  explicit ScopedWindowFactories(bool empty = false) : saved_(WindowFactories()) {
    if (empty) WindowFactories().clear();
  }
  ~ScopedWindowFactories() { WindowFactories() = saved_; }
  ScopedWindowFactories(const ScopedWindowFactories&) = delete;
  ScopedWindowFactories& operator=(const ScopedWindowFactories&) = delete;

 private:
  std::map<QString, WindowFactory> saved_;
};

class MainFixture {
 public:
  // programFile: the program file the window takes for its own (its ".ini" beside it); empty: none.
  // script: answers for the questions the window's making asks.
  explicit MainFixture(QStringList arguments = {QStringLiteral("teskaro"), QStringLiteral("-offline")},
                       const std::function<void(const QString& folder)>& prepare = {}, const QString& programFile = {},
                       const std::function<void(ScriptedShellUi& ui)>& script = {}) {
    ResetModelGlobals();
    CurrentSession().BiggestGainer = -1;
    ClearRawFeed();
    saved_ = {DataFolder, DataFileBase, CurrentSettings().DatabaseFolder, CurrentSettings().LogPath};
    // As --data chooses it.
    UseChosenDataFolder(dir_.path(), QStringLiteral("teskaro"));
    if (prepare) prepare(DataFolder);
    MainStart start;
    start.Arguments = std::move(arguments);
    start.ProgramFile = programFile;
    if (script) script(ui);
    window = std::make_unique<TfrmMain>(ui, start);
    window->Now = [this] { return now; };
  }
  ~MainFixture() {
    NumberedWindowMakers().clear();
    window.reset();
    CloseSessionDatabase(CurrentSession());
    ClearRawFeed();
    ResetModelGlobals();
    DataFolder = saved_[0];
    DataFileBase = saved_[1];
    CurrentSettings().DatabaseFolder = saved_[2];
    CurrentSettings().LogPath = saved_[3];
  }
  MainFixture(const MainFixture&) = delete;
  MainFixture& operator=(const MainFixture&) = delete;

  // Every numbered kind made by maker (null: none) until the fixture ends.
  void SetNumberedMaker(const std::function<ToolWindow*(const QString& kind, int32_t number)>& maker) {
    NumberedWindowMakers().clear();
    if (!maker) return;
    for (const QString& kind : NumberedWindowKinds())
      NumberedWindowMakers()[kind] = [maker, kind](WindowContext&, int32_t number, const QString&) {
        return maker(kind, number);
      };
  }
  // Shows the window (its first show runs the start-up) without waiting for a display.
  void Show() { window->show(); }
  QString Folder() const { return dir_.path() + u'/'; }
  QStringList Announcements() const {
    QStringList lines;
    for (int i = 0; i < window->Announcements()->count(); ++i) lines << window->Announcements()->item(i)->text();
    return lines;
  }
  QAction* Item(const char* name) const { return window->Item(QString::fromLatin1(name)); }
  // Appends record lines to the shared feed buffer, each with CR LF.
  static void Feed(std::initializer_list<const char*> lines) {
    QByteArray text;
    for (const char* line : lines) text += QByteArray(line) + "\r\n";
    AppendRawFeed(text);
  }

  QTemporaryDir dir_;
  ScriptedShellUi ui;
  QDateTime now{QDate(2026, 5, 30), QTime(14, 0, 0)};
  std::unique_ptr<TfrmMain> window;

 private:
  std::array<QString, 4> saved_;
};

}  // namespace shelltest
