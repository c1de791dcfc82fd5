/*
 * Stands in for the windows when there are none: captions are dropped, other texts are logged, and
 * questions and file choices are declined.
 */
#include "store/SessionUi.h"

#include <QtDebug>

void SessionUi::ShowProgress(const QString&) {}

void SessionUi::Announce(const QString& line) { qInfo().noquote() << line; }

void SessionUi::ShowMessage(const QString& text) { qWarning().noquote() << text; }

bool SessionUi::Confirm(const QString&) { return false; }

// Confirm is called virtually, so a subclass that overrides only Confirm answers here too.
bool SessionUi::ConfirmDefault(const QString& question, bool) { return Confirm(question); }

QString SessionUi::ChooseFile(const FileChoice&) { return {}; }

SessionUi& HeadlessSessionUi() {
  static SessionUi ui;
  return ui;
}
