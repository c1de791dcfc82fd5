#pragma once

// What the session commands need of the windows: the caption, the announcement list, message
// boxes, Yes/No questions and file dialogs. The shell implements it; tests script it. The base
// class is the headless answer: texts go to the log, every question is answered No and no file is
// chosen.

#include <QString>

struct FileChoice {
  enum class Mode { Open, Save };
  Mode mode = Mode::Open;
  QString title;             // "Save Session"
  QString filter;            // "Session File|*.bin|All Files|*.*"; empty: the dialog keeps its last one
  QString defaultExtension;  // ".bin"; empty: none
  QString proposedName;      // full path proposed to the user
};

class SessionUi {
 public:
  virtual ~SessionUi() = default;

  // The main window's caption during a long step.
  virtual void ShowProgress(const QString& caption);
  // One line added to the main window's announcement list.
  virtual void Announce(const QString& line);
  // A message the user must see (an error that ended a command).
  virtual void ShowMessage(const QString& text);
  // A Yes/No question; true for Yes.
  virtual bool Confirm(const QString& question);
  // A Yes/No question with the button Enter presses; the base asks Confirm (headless: No).
  virtual bool ConfirmDefault(const QString& question, bool defaultYes);
  // The file the user chose; empty when the dialog was cancelled.
  virtual QString ChooseFile(const FileChoice& choice);
};

// The headless answers, shared; for tools and code that runs without windows.
SessionUi& HeadlessSessionUi();
