/*
 * Checks the prompt that takes its answers from a queue filled beforehand. Each answer fits one
 * kind of question and they are used in order; Asked() records the questions, Failures() those
 * that met no fitting answer, and PendingAnswers() counts what is left. Checking the last two at
 * the end of a test shows both unexpected questions and unused answers.
 */
#include "workbench/windows/tsrScriptedPrompt.h"

#include <gtest/gtest.h>

namespace {

TEST(tsrScriptedPrompt, AnswersInOrderAndRecordsTheQuestions) {
  TtsrScriptedPrompt prompt;
  prompt.AnswerYesNo(true);
  prompt.AnswerYesNoCancel(TtsrAnswer::No);
  prompt.AnswerNameAndDescription("Sales", "2026");
  prompt.AnswerText("Page 2");
  prompt.AnswerOpenFileName("/tmp/a.wcb");
  prompt.AnswerSaveFileName("/tmp/b.wcb");
  prompt.AnswerLogOn("admin", "secret");
  prompt.AnswerNewPassword("n3w");

  EXPECT_TRUE(prompt.YesNo("Run?"));
  EXPECT_EQ(prompt.YesNoCancel("Save?"), TtsrAnswer::No);
  QString name = "old", description;
  EXPECT_TRUE(prompt.NameAndDescription("Solution", name, description));
  EXPECT_EQ(name, "Sales");
  EXPECT_EQ(description, "2026");
  QString text;
  EXPECT_TRUE(prompt.Text("Page", "Caption", text));
  EXPECT_EQ(text, "Page 2");
  QString file;
  EXPECT_TRUE(prompt.OpenFileName("Open", "Cube (*.wcb)", file));
  EXPECT_EQ(file, "/tmp/a.wcb");
  EXPECT_TRUE(prompt.SaveFileName("Save", "Cube (*.wcb)", file));
  EXPECT_EQ(file, "/tmp/b.wcb");
  QString user = "guest", password;
  EXPECT_TRUE(prompt.LogOn(user, password));
  EXPECT_EQ(user, "admin");
  EXPECT_EQ(password, "secret");
  EXPECT_TRUE(prompt.NewPassword(password));
  EXPECT_EQ(password, "n3w");
  prompt.Message(TtsrMessageKind::Error, "It failed");

  // Eight questions and the message, which is recorded too but takes no answer, make nine.
  EXPECT_EQ(prompt.Asked().size(), 9);
  EXPECT_EQ(prompt.Asked().front(), "YesNo: Run?");
  EXPECT_EQ(prompt.Asked().back(), "Error: It failed");
  EXPECT_TRUE(prompt.Failures().isEmpty());
  EXPECT_EQ(prompt.PendingAnswers(), 0);
}

TEST(tsrScriptedPrompt, CancelledAndUnexpectedQuestions) {
  TtsrScriptedPrompt prompt;
  prompt.AnswerCancel(TtsrQuestion::Text);
  prompt.AnswerYesNo(true);
  QString value = "kept";
  EXPECT_FALSE(prompt.Text("Title", "Label", value));
  EXPECT_EQ(value, "kept");
  // A question of the wrong kind is answered with Cancel and noted as a failure, but it does not
  // use up the queued answer: that one still serves "Run?" below.
  EXPECT_EQ(prompt.YesNoCancel("Save?"), TtsrAnswer::Cancel);  // the next answer is a YesNo
  ASSERT_EQ(prompt.Failures().size(), 1);
  EXPECT_TRUE(prompt.Failures()[0].startsWith("expected YesNo"));
  EXPECT_TRUE(prompt.YesNo("Run?"));
  // The queue is empty by now, so the answer is false and a second failure is noted.
  EXPECT_FALSE(prompt.YesNo("Again?"));
  EXPECT_EQ(prompt.Failures().size(), 2);
  EXPECT_EQ(prompt.PendingAnswers(), 0);
}

}  // namespace
