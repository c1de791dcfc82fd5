/*
 * Puts the main window's questions to the user as Qt dialogs and turns the pressed button into a
 * bool, a WindowAnswer or a ShellAnswer. The asking methods of WidgetShellUi test defaults_ before
 * they open a box and, when it is set, return a fixed or passed-in answer, so an unattended run
 * does not wait for a click. The parent is worked out through DialogParent(parent_) at the moment
 * of asking, so a SetParent between two questions counts for the next one. Captions and
 * announcements go out through the OnCaption and OnAnnounce callbacks instead of a dialog.
 */
#include "shell/ShellUi.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "model/Session.h"
#include "widgets/WindowFront.h"

// Without a window both questions answer Cancel, the same answer WidgetShellUi gives under
// defaults_, so an unasked All cannot come from here.
ShellAnswer ShellUi::AskYesCancelAll(const QString&) { return ShellAnswer::Cancel; }
ShellAnswer ShellUi::AskOkCancelIgnoreAll(const QString&) { return ShellAnswer::Cancel; }
void ShellUi::ShowProgress(const QString& caption) { SessionUi::ShowProgress(caption); }

void WidgetShellUi::ShowProgress(const QString& caption) {
  // Calling an empty std::function throws, so a caption that arrives before OnCaption is set is
  // dropped.
  if (OnCaption) OnCaption(caption);
}

void WidgetShellUi::Announce(const QString& line) {
  // Unlike a caption, a line without a receiver is not dropped here but handed to the SessionUi
  // version.
  if (OnAnnounce)
    OnAnnounce(line);
  else
    SessionUi::Announce(line);
}

void WidgetShellUi::ShowMessage(const QString& text) {
  // A message box would wait for its OK button, so an unattended run hands the text to SessionUi
  // instead.
  if (defaults_) {
    SessionUi::ShowMessage(text);
    return;
  }
  QMessageBox::information(DialogParent(parent_), QStringLiteral("Teskaro"), text);
}

// Yes is the default, so Enter accepts, and under defaults_ the result is true. A caller that
// wants No as the default uses ConfirmDefault.
bool WidgetShellUi::Confirm(const QString& question) { return ConfirmDefault(question, true); }

bool WidgetShellUi::ConfirmDefault(const QString& question, bool defaultYes) {
  if (defaults_) return defaultYes;
  // Only Yes gives true; Esc or closing the box counts as No.
  return QMessageBox::question(DialogParent(parent_), QStringLiteral("Confirm"), question,
                               QMessageBox::Yes | QMessageBox::No,
                               defaultYes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

WindowAnswer WidgetShellUi::AskYesNoCancel(const QString& question, WindowAnswer defaultAnswer) {
  if (defaults_) return defaultAnswer;
  // A defaultAnswer other than Yes or No preselects Cancel. Under defaults_ it is returned
  // unchanged: Ok comes back as Ok, though the box has no such button.
  const auto button = QMessageBox::question(DialogParent(parent_), QStringLiteral("Confirm"), question,
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                            defaultAnswer == WindowAnswer::Yes  ? QMessageBox::Yes
                                            : defaultAnswer == WindowAnswer::No ? QMessageBox::No
                                                                                : QMessageBox::Cancel);
  if (button == QMessageBox::Yes) return WindowAnswer::Yes;
  if (button == QMessageBox::No) return WindowAnswer::No;
  // Esc and the close button end here too, so a dismissed box is not taken for No.
  return WindowAnswer::Cancel;
}

bool WidgetShellUi::AskOkCancel(const QString& question, bool defaultOk) {
  if (defaults_) return defaultOk;
  return QMessageBox::question(DialogParent(parent_), QStringLiteral("Confirm"), question,
                               QMessageBox::Ok | QMessageBox::Cancel,
                               defaultOk ? QMessageBox::Ok : QMessageBox::Cancel) == QMessageBox::Ok;
}

bool WidgetShellUi::AskCancelIgnore(const QString& question) {
  // False means Cancel. The box preselects Cancel as well, so Enter alone does not ignore the
  // warning.
  if (defaults_) return false;
  return QMessageBox::warning(DialogParent(parent_), QStringLiteral("Confirm"), question,
                              QMessageBox::Cancel | QMessageBox::Ignore, QMessageBox::Cancel) == QMessageBox::Ignore;
}

bool WidgetShellUi::AskOkAbort(const QString& question) {
  // The reverse of AskCancelIgnore: the default is to go on, so an unattended run gets true.
  if (defaults_) return true;
  return QMessageBox::question(DialogParent(parent_), QStringLiteral("Confirm"), question,
                               QMessageBox::Ok | QMessageBox::Abort, QMessageBox::Ok) == QMessageBox::Ok;
}

QString WidgetShellUi::ChooseFolder(const QString& title, const QString& start) {
  // An empty string is also what the dialog returns when cancelled, so callers need one test for
  // both.
  if (defaults_) return {};
  return QFileDialog::getExistingDirectory(DialogParent(parent_), title, start);
}

bool WidgetShellUi::ConfirmTimed(const QString& question, int timeoutMs, bool defaultYes) {
  // The timeout is not waited out here; the default comes back at once.
  if (defaults_) return defaultYes;
  return TimedQuestionBox(DialogParent(parent_), question, timeoutMs, defaultYes);
}

ShellAnswer WidgetShellUi::AskYesCancelAll(const QString& question) {
  if (defaults_) return ShellAnswer::Cancel;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::NoButton,
                  DialogParent(parent_));
  // The button pointers are kept because the answer is found by comparing them with
  // clickedButton(). The box owns the buttons, so they are valid only as long as it is.
  QPushButton* yes = box.addButton(QMessageBox::Yes);
  box.addButton(QMessageBox::Cancel);
  // YesToAll serves only as a standard button to carry the caption "All"; its own text is replaced
  // on the next line.
  QPushButton* all = box.addButton(QMessageBox::YesToAll);
  all->setText(QStringLiteral("All"));
  box.setDefaultButton(yes);
  box.exec();
  if (box.clickedButton() == yes) return ShellAnswer::Yes;
  if (box.clickedButton() == all) return ShellAnswer::All;
  // Cancel, Esc and the close button all arrive here, so anything not clearly Yes or All stops.
  return ShellAnswer::Cancel;
}

ShellAnswer WidgetShellUi::AskOkCancelIgnoreAll(const QString& question) {
  if (defaults_) return ShellAnswer::Cancel;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::NoButton,
                  DialogParent(parent_));
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  box.addButton(QMessageBox::Cancel);
  QPushButton* ignore = box.addButton(QMessageBox::Ignore);
  QPushButton* all = box.addButton(QMessageBox::YesToAll);
  all->setText(QStringLiteral("All"));
  // Enter means OK for this one item; Ignore and All have to be picked on purpose.
  box.setDefaultButton(ok);
  box.exec();
  if (box.clickedButton() == ok) return ShellAnswer::Ok;
  if (box.clickedButton() == ignore) return ShellAnswer::Ignore;
  if (box.clickedButton() == all) return ShellAnswer::All;
  return ShellAnswer::Cancel;
}

QString WidgetShellUi::ChooseFile(const FileChoice& choice) {
  if (defaults_) return {};
  // The save dialog accepts a name that does not exist yet and asks before an existing file is
  // replaced; the open dialog below returns only an existing file. Either gives an empty string
  // when cancelled.
  if (choice.mode == FileChoice::Mode::Save)
    return QFileDialog::getSaveFileName(DialogParent(parent_), choice.title, choice.proposedName,
                                        DialogFilter(choice.filter));
  return QFileDialog::getOpenFileName(DialogParent(parent_), choice.title, choice.proposedName,
                                      DialogFilter(choice.filter));
}

bool WidgetShellUi::InputBox(const QString& title, const QString& prompt, QString& value) {
  if (defaults_) return false;
  bool ok = false;
  // Above the floating tool windows: Shift+F6 opens a time card and asks at once, and a question
  // hidden behind the card left the program waiting for an answer no one could see.
  const QString answer = QInputDialog::getText(DialogParent(parent_), title, prompt, QLineEdit::Normal, value, &ok,
                                               Qt::WindowStaysOnTopHint);
  // value changes only on OK, so a cancelled box leaves the caller's proposal in place. With the
  // proposal "12", Cancel gives false and "12", while OK on an emptied field gives true and "", so
  // callers that need text must test for empty themselves.
  if (ok) value = answer;
  return ok;
}

bool WidgetShellUi::ChooseColor(QColor& color) {
  if (defaults_) return false;
  const QColor chosen = QColorDialog::getColor(color, DialogParent(parent_));
  // A cancelled colour dialog returns an invalid QColor; without this test it would overwrite the
  // caller's colour.
  if (!chosen.isValid()) return false;
  color = chosen;
  return true;
}

bool WidgetShellUi::ChooseFont(QFont& font) {
  if (defaults_) return false;
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, font, DialogParent(parent_));
  // The font dialog returns a usable font even when cancelled, so only ok tells whether the user
  // chose one.
  if (ok) font = chosen;
  return ok;
}

bool WidgetShellUi::ChoosePrinter() {
  // This printer lives only for the call, so the caller learns just whether the dialog was
  // accepted. To print with the chosen setup, pass a QPrinter to the overload below.
  QPrinter printer;
  return ChoosePrinter(printer);
}

bool WidgetShellUi::ChoosePrinter(QPrinter& printer) {
  if (defaults_) return false;
  // The dialog works on the caller's printer, which is how the choices get back to it.
  QPrintDialog dialog(&printer, DialogParent(parent_));
  return dialog.exec() == QDialog::Accepted;
}

bool WidgetShellUi::OpenUrl(const QString& url) {
  if (defaults_) return false;
  return QDesktopServices::openUrl(QUrl(url));
}
