#pragma once

// A scripted user for window tests: answers come from queues, an empty queue gives the question's
// default, and every question, message and announcement is recorded.
//
//   ScriptedWindowUi ui;
//   ui.yesNo = {false};                  // the next Yes/No question is answered No
//   ui.timed = {std::nullopt};           // the next timed question is left to close by itself
//   window.DoSomething();
//   EXPECT_EQ(ui.questions, QStringList{"Use supplied track definition?"});
//
// ScriptedUi<Base> scripts any WindowUi (the shell's tests script ShellUi with it).

#include <QColor>
#include <QFont>
#include <QStringList>
#include <deque>
#include <optional>

#include "widgets/WindowUi.h"

template <typename Base>
class ScriptedUi : public Base {
 public:
  std::deque<bool> yesNo;
  std::deque<WindowAnswer> yesNoCancel;   // empty queue: the default asked for
  std::deque<bool> okCancel;              // empty queue: the default asked for (Enter)
  std::deque<bool> cancelIgnore;          // true: Ignore; empty queue: Cancel
  std::deque<bool> okAbort;               // true: OK; empty queue: OK
  std::deque<std::optional<bool>> timed;  // nullopt: nobody answers, the default is taken
  std::deque<QString> inputs;             // an input box answered with a value; empty: cancelled
  std::deque<QString> files;              // a file dialog answered; empty: cancelled
  std::deque<QColor> colors;
  std::deque<QFont> fonts;
  QStringList questions;
  QStringList messages;
  QStringList announced;
  QStringList urls;
  bool openUrls = false;  // whether a browser "opens" the pages asked for

  void ShowProgress(const QString&) override {}
  void Announce(const QString& line) override { announced << line; }
  void ShowMessage(const QString& text) override { messages << text; }
  bool Confirm(const QString& question) override { return ConfirmDefault(question, false); }
  bool ConfirmDefault(const QString& question, bool defaultYes) override {
    questions << question;
    return Next(yesNo, defaultYes);
  }
  WindowAnswer AskYesNoCancel(const QString& question, WindowAnswer defaultAnswer) override {
    questions << question;
    return Next(yesNoCancel, defaultAnswer);
  }
  bool AskOkCancel(const QString& question, bool defaultOk = true) override {
    questions << question;
    return Next(okCancel, defaultOk);
  }
  bool AskCancelIgnore(const QString& question) override {
    questions << question;
    return Next(cancelIgnore, false);
  }
  bool AskOkAbort(const QString& question) override {
    questions << question;
    return Next(okAbort, true);
  }
  QString ChooseFolder(const QString& title, const QString&) override {
    questions << title;
    QString folder;
    Take(files, folder);
    return folder;
  }
  bool ConfirmTimed(const QString& question, int, bool defaultYes) override {
    questions << question;
    return Next(timed, std::optional<bool>()).value_or(defaultYes);
  }
  bool InputBox(const QString& title, const QString& prompt, QString& value) override {
    questions << title + QStringLiteral(": ") + prompt;
    return Take(inputs, value);
  }
  QString ChooseFile(const FileChoice& choice) override {
    questions << choice.title;
    QString file;
    Take(files, file);
    return file;
  }
  bool ChooseColor(QColor& color) override {
    questions << QStringLiteral("Color");
    return Take(colors, color);
  }
  bool ChooseFont(QFont& font) override { return Take(fonts, font); }
  bool OpenUrl(const QString& url) override {
    urls << url;
    return openUrls;
  }

 protected:
  template <typename T>
  static T Next(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T answer = queue.front();
    queue.pop_front();
    return answer;
  }
  template <typename T>
  static bool Take(std::deque<T>& queue, T& value) {
    if (queue.empty()) return false;
    value = queue.front();
    queue.pop_front();
    return true;
  }
};

using ScriptedWindowUi = ScriptedUi<WindowUi>;
