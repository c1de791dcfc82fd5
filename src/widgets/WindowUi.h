#pragma once

// Every question, message, input box and dialog a window asks. The shell answers with real dialogs
// (WidgetShellUi); the base answers as the headless tools do: Yes/No questions their default, input
// boxes cancelled, no colour, font, file or printer chosen; tests script it
// (tests/common/ScriptedWindowUi.h).

#include <QColor>
#include <QFont>
#include <QString>

#include "store/SessionUi.h"

class QPrinter;
class QWidget;

// The buttons of the questions with more than two answers.
enum class WindowAnswer { Yes, No, Cancel, All, Ok, Ignore };

class WindowUi : public SessionUi {
 public:
  // Yes/No with the button Enter presses.
  bool ConfirmDefault(const QString& question, bool defaultYes) override;
  // Yes, No, Cancel; the base: Cancel.
  virtual WindowAnswer AskYesNoCancel(const QString& question, WindowAnswer defaultAnswer = WindowAnswer::Yes);
  // OK, Cancel with the button Enter presses; true for OK. The base: Cancel.
  virtual bool AskOkCancel(const QString& question, bool defaultOk = true);
  // Cancel, Ignore with Cancel the default; true for Ignore. The base: Cancel.
  virtual bool AskCancelIgnore(const QString& question);
  // OK, Abort with OK the default; true for OK. The base: OK (a running job goes on).
  virtual bool AskOkAbort(const QString& question);
  // The platform's folder dialog starting at `start`; empty when cancelled. The base: cancelled.
  virtual QString ChooseFolder(const QString& title, const QString& start);
  // A Yes/No question that closes itself with defaultYes when nobody answers within timeoutMs
  // (a question asked in the middle of a feed, where nobody may be at the station).
  virtual bool ConfirmTimed(const QString& question, int timeoutMs, bool defaultYes);
  // An input box; false when cancelled (value keeps what it held).
  virtual bool InputBox(const QString& title, const QString& prompt, QString& value);
  // The colour or font chosen; false when cancelled.
  virtual bool ChooseColor(QColor& color);
  virtual bool ChooseFont(QFont& font);
  // The print dialog; false when cancelled.
  virtual bool ChoosePrinter();
  // The print dialog over printer, which keeps the choice; the base asks ChoosePrinter().
  virtual bool ChoosePrinter(QPrinter& printer);
  // Opens a web page in the user's browser; false when none opened.
  virtual bool OpenUrl(const QString& url);
};

// A file dialog's filter from the program's "Text Files|*.txt|All Files|*.*" form:
// "Text Files (*.txt);;All Files (*.*)".
QString DialogFilter(const QString& filter);

// The real dialog of WindowUi::ConfirmTimed over parent: a Yes/No box that closes itself with its
// default after timeoutMs.
bool TimedQuestionBox(QWidget* parent, const QString& question, int timeoutMs, bool defaultYes);
