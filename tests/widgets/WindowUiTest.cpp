#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "common/ScriptedWindowUi.h"
#include "widgets/WindowUi.h"

namespace {

// Nobody answers: the box closes itself with its default, either way.
TEST(WindowUi, TimedQuestionClosesItselfWithItsDefault) {
  for (const bool defaultYes : {true, false}) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(TimedQuestionBox(nullptr, QStringLiteral("Use supplied track definition?"), 50, defaultYes), defaultYes);
    EXPECT_LT(clock.elapsed(), 30000);
  }
}

// The headless answers: defaults, nothing chosen; the scripted user answers from its queues.
TEST(WindowUi, HeadlessAndScriptedAnswers) {
  WindowUi headless;
  double number = 2.5;
  QString text = QStringLiteral("kept");
  EXPECT_TRUE(headless.ConfirmTimed(QStringLiteral("q"), 10, true));
  EXPECT_EQ(headless.AskYesNoCancel(QStringLiteral("q")), WindowAnswer::Cancel);
  EXPECT_FALSE(headless.InputNumber(QStringLiteral("t"), QStringLiteral("p"), number, 0, 10, 1));
  EXPECT_FALSE(headless.InputBox(QStringLiteral("t"), QStringLiteral("p"), text));
  EXPECT_EQ(number, 2.5);
  EXPECT_EQ(text, QStringLiteral("kept"));

  ScriptedWindowUi ui;
  ui.timed = {std::nullopt, false};
  ui.numbers = {42, 7};
  EXPECT_TRUE(ui.ConfirmTimed(QStringLiteral("first"), 5000, true)) << "unanswered: its default";
  EXPECT_FALSE(ui.ConfirmTimed(QStringLiteral("second"), 5000, true));
  EXPECT_FALSE(ui.InputNumber(QStringLiteral("t"), QStringLiteral("p"), number, 0, 10, 0)) << "42 is out of range";
  EXPECT_TRUE(ui.InputNumber(QStringLiteral("t"), QStringLiteral("p"), number, 0, 10, 0));
  EXPECT_EQ(number, 7);
  EXPECT_EQ(ui.questions, (QStringList{"first", "second", "t: p", "t: p"}));
  EXPECT_EQ(DialogFilter(QStringLiteral("Text Files|*.txt;*.log|All Files|*.*")),
            QStringLiteral("Text Files (*.txt *.log);;All Files (*.*)"));
}

}  // namespace
