#pragma once

// Every message box, question, input box and dialog of the main window and the windows it opens.
// The base answers as the headless tools do (Yes/No questions No, other questions their default,
// input boxes cancelled, no colour, font or printer chosen); the window's answers come from
// WidgetShellUi; tests script their own.

#include <QString>
#include <functional>

#include "widgets/WindowUi.h"

class QWidget;

using ShellAnswer = WindowAnswer;

// The windows' questions (WindowUi) and the main window's own four-button ones.
class ShellUi : public WindowUi {
 public:
  // Yes, Cancel, All.
  virtual ShellAnswer AskYesCancelAll(const QString& question);
  // OK, Cancel, Ignore, All.
  virtual ShellAnswer AskOkCancelIgnoreAll(const QString& question);
  // Caption text of the main window (a pass writes its status there).
  void ShowProgress(const QString& caption) override;
};

// Questions answered by real dialogs over parent (which may change later).
class WidgetShellUi : public ShellUi {
 public:
  explicit WidgetShellUi(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  // Every question takes its default at once (the check runs of the application).
  void SetAnswerDefaults(bool on) { defaults_ = on; }

  void ShowProgress(const QString& caption) override;
  void Announce(const QString& line) override;
  void ShowMessage(const QString& text) override;
  bool Confirm(const QString& question) override;
  QString ChooseFile(const FileChoice& choice) override;
  bool InputBox(const QString& title, const QString& prompt, QString& value) override;
  bool ConfirmDefault(const QString& question, bool defaultYes) override;
  WindowAnswer AskYesNoCancel(const QString& question, WindowAnswer defaultAnswer) override;
  bool AskOkCancel(const QString& question, bool defaultOk = true) override;
  bool AskCancelIgnore(const QString& question) override;
  bool AskOkAbort(const QString& question) override;
  QString ChooseFolder(const QString& title, const QString& start) override;
  bool ConfirmTimed(const QString& question, int timeoutMs, bool defaultYes) override;
  ShellAnswer AskYesCancelAll(const QString& question) override;
  ShellAnswer AskOkCancelIgnoreAll(const QString& question) override;
  bool ChooseColor(QColor& color) override;
  bool ChooseFont(QFont& font) override;
  bool ChoosePrinter() override;
  bool ChoosePrinter(QPrinter& printer) override;
  bool OpenUrl(const QString& url) override;

  // Where captions and announcements go (the main window sets them).
  std::function<void(const QString&)> OnCaption;
  std::function<void(const QString&)> OnAnnounce;

 private:
  QWidget* parent_;
  bool defaults_ = false;
};
