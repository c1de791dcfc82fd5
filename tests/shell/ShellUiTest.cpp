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
}

}  // namespace
