#pragma once

// Every message box, question, input box and dialog of the main window and the windows it opens.
// The base answers as the headless tools do (Yes/No questions No, other questions their default,
// input boxes cancelled, no colour, font or printer chosen); the window's answers come from
// WidgetShellUi; tests script their own.

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>

#include "store/SessionUi.h"

class QPrinter;
class QWidget;

// The buttons of the main window's three-way questions.
enum class ShellAnswer { Yes, No, Cancel, All, Ok, Ignore };

class ShellUi : public SessionUi {
 public:
  // An input box; false when cancelled (value keeps what it held).
  virtual bool InputBox(const QString& title, const QString& prompt, QString& value);
  // Yes/No with the button Enter presses.
  virtual bool ConfirmDefault(const QString& question, bool defaultYes);
  // Yes, Cancel, All.
  virtual ShellAnswer AskYesCancelAll(const QString& question);
  // OK, Cancel, Ignore, All.
  virtual ShellAnswer AskOkCancelIgnoreAll(const QString& question);
  // The colour chosen; false when cancelled.
  virtual bool ChooseColor(QColor& color);
  virtual bool ChooseFont(QFont& font);
  // The print dialog; false when cancelled.
  virtual bool ChoosePrinter();
  // The print dialog over printer, which keeps the choice; the base asks ChoosePrinter().
  virtual bool ChoosePrinter(QPrinter& printer);
  // Opens a web page in the user's browser; false when none opened.
  virtual bool OpenUrl(const QString& url);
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

// "Text Files|*.txt|All Files|*.*" -> "Text Files (*.txt);;All Files (*.*)".
QString DialogFilter(const QString& filter);
