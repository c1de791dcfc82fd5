/*
 * Answers a window's questions without showing anything, so code that asks can run with nobody
 * present, and ends with two free functions for real dialogs. The timed question and the printer
 * choice pass through another virtual member, so a subclass that overrides that member changes
 * both answers. DialogFilter splits the filter into items and joins their names for Qt, while
 * TimedQuestionBox blocks until an answer or its timer ends it.
 */
#include "widgets/WindowUi.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "widgets/FormLayout.h"

bool WindowUi::ConfirmDefault(const QString&, bool defaultYes) { return defaultYes; }
WindowAnswer WindowUi::AskYesNoCancel(const QString&, WindowAnswer) { return WindowAnswer::Cancel; }
bool WindowUi::AskOkCancel(const QString&, bool) { return false; }
bool WindowUi::AskCancelIgnore(const QString&) { return false; }
bool WindowUi::AskOkAbort(const QString&) { return true; }
QString WindowUi::ChooseFolder(const QString&, const QString&) { return {}; }
bool WindowUi::ConfirmTimed(const QString& question, int, bool defaultYes) {
  return ConfirmDefault(question, defaultYes);
}
bool WindowUi::InputBox(const QString&, const QString&, QString&) { return false; }
bool WindowUi::ChooseColor(QColor&) { return false; }
bool WindowUi::ChooseFont(QFont&) { return false; }
bool WindowUi::ChoosePrinter() { return false; }
bool WindowUi::ChoosePrinter(QPrinter&) { return ChoosePrinter(); }
bool WindowUi::OpenUrl(const QString&) { return false; }

QString DialogFilter(const QString& filter) {
  std::vector<FileTypeItem> items;
  SetFileTypeItems(items, filter);
  return FileTypeNameFilters(items).join(QStringLiteral(";;"));
}

bool TimedQuestionBox(QWidget* parent, const QString& question, int timeoutMs, bool defaultYes) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
  bool timedOut = false;
  // The box is the timer's context object: once it is destroyed Qt drops the call, so the
  // references to locals cannot outlive them. A negative timeout counts as 0.
  QTimer::singleShot(std::max(0, timeoutMs), &box, [&box, &timedOut] {
    timedOut = true;
    box.done(QMessageBox::Cancel);
  });
  const int answer = box.exec();
  // Tested before the answer, because the timer's Cancel would otherwise read as No even when
  // defaultYes is true.
  if (timedOut) return defaultYes;
  return answer == QMessageBox::Yes;
}
