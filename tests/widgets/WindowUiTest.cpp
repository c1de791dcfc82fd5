/*
 * Checks how window questions are answered when no user is there: by a real timed box that runs
 * out, by the headless base object, and by a scripted one fed from a queue. It also pins how a
 * "label|pattern" filter is turned into Qt's form.
 */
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
    // The bound is 600 times the 50 ms timeout, so a slow machine still passes.
    EXPECT_LT(clock.elapsed(), 30000);
  }
}

// The headless answers: defaults, nothing chosen; the scripted user answers from its queues.
TEST(WindowUi, HeadlessAndScriptedAnswers) {
  WindowUi headless;
  QString text = QStringLiteral("kept");
  EXPECT_TRUE(headless.ConfirmTimed(QStringLiteral("q"), 10, true));
  EXPECT_EQ(headless.AskYesNoCancel(QStringLiteral("q")), WindowAnswer::Cancel);
  EXPECT_FALSE(headless.InputBox(QStringLiteral("t"), QStringLiteral("p"), text));
  EXPECT_EQ(text, QStringLiteral("kept"));

  ScriptedWindowUi ui;
  // The empty entry leaves the first question to its own default; the false overrides the second
  // one's default of true.
  ui.timed = {std::nullopt, false};
  EXPECT_TRUE(ui.ConfirmTimed(QStringLiteral("first"), 5000, true)) << "unanswered: its default";
  EXPECT_FALSE(ui.ConfirmTimed(QStringLiteral("second"), 5000, true));
  EXPECT_EQ(ui.questions, (QStringList{"first", "second"}));
  EXPECT_EQ(DialogFilter(QStringLiteral("Text Files|*.txt;*.log|All Files|*.*")),
            QStringLiteral("Text Files (*.txt *.log);;All Files (*.*)"));
}

}  // namespace
