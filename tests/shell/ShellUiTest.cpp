#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "shell/ShellUi.h"

namespace {

// Presses Enter in the box the question opens, as a user who only hits Return does.
bool AnswerWithEnter(const std::function<bool()>& ask, QString* shown) {
  QTimer::singleShot(0, [shown] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    if (auto* message = qobject_cast<QMessageBox*>(box)) *shown = message->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  return ask();
}

TEST(ShellUi, EnterTakesTheQuestionsDefaultButton) {
  QWidget parent;
  WidgetShellUi ui(&parent);
  struct Case {
    const char* question;
    std::function<bool(WidgetShellUi&, const QString&)> ask;
    bool want;
  };
  const Case cases[] = {
      {"Delete Section S2?", [](WidgetShellUi& u, const QString& q) { return u.AskOkCancel(q, false); }, false},
      {"Delete record?", [](WidgetShellUi& u, const QString& q) { return u.AskOkCancel(q); }, true},
      {"Timeline T9 not found.", [](WidgetShellUi& u, const QString& q) { return u.AskCancelIgnore(q); }, false},
      {"OK to continue download, ABORT to stop download.",
       [](WidgetShellUi& u, const QString& q) { return u.AskOkAbort(q); }, true},
      {"Clear Track Configuration?", [](WidgetShellUi& u, const QString& q) { return u.ConfirmDefault(q, false); },
       false},
  };
  for (const Case& c : cases) {
    QString shown;
    const QString question = QString::fromLatin1(c.question);
    EXPECT_EQ(AnswerWithEnter([&] { return c.ask(ui, question); }, &shown), c.want) << c.question;
    EXPECT_EQ(shown, question);
  }
  // The check runs answer every question with its default at once.
  ui.SetAnswerDefaults(true);
  EXPECT_FALSE(ui.AskOkCancel(QStringLiteral("Deactivate Section S2?"), false));
  EXPECT_TRUE(ui.AskOkCancel(QStringLiteral("Delete record?")));
  EXPECT_TRUE(ui.AskOkAbort(QStringLiteral("OK to continue download, ABORT to stop download.")));
}

// Shift+F6 opened a time card and asked for the cars at once: the question, owned by the main
// window, lay behind the floating card and the program waited for an answer no one could see. The
// input boxes stay above every window of the program.
TEST(ShellUi, AnInputBoxStaysAboveTheToolWindows) {
  QWidget parent;
  WidgetShellUi ui(&parent);
  Qt::WindowFlags flags;
  QTimer::singleShot(0, [&flags] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    flags = box->windowFlags();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  QString text = QStringLiteral("7,12");
  EXPECT_FALSE(ui.InputBox(QStringLiteral("Compare 2 Cars"), QStringLiteral("Car 1[,Car 2]:"), text));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
}

}  // namespace
