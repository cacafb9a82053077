/*
 * Drives the password question from a connection controller to a scripted prompt.
 * AskPasswordsThrough joins the two, and a failure that is not answered away leaves SetConnected
 * as an EDatabaseError.
 */
#include "workbench/windows/tsrConnectionPrompt.h"

#include <gtest/gtest.h>

#include "platform/data/rtlDataSet.h"
#include "workbench/windows/tsrScriptedPrompt.h"

namespace {

// A server connection that fails at once: nothing listens on that port.
TtsrConnection& RefusedConnection(TtsrConnectionController& AController, const char* AName) {
  // Each call adds one more connection to the controller, so the unnamed one is the second and is
  // asked about as "Connection 2".
  TtsrConnection& connection = AController.AddConnection();
  connection.SetConnectionName(AName);
  connection.Connection().SetDriverName("PG");
  connection.Connection().Params().SetValues("Server", "127.0.0.1");
  connection.Connection().Params().SetValues("Port", "1");
  connection.Connection().Params().SetValues("User_Name", "ann");
  return connection;
}

TEST(tsrConnectionPrompt, TheQuestionNamesTheConnectionAndACancelRaisesTheFailure) {
  TtsrConnectionController controller;
  TtsrScriptedPrompt prompt;
  AskPasswordsThrough(controller, prompt);
  // The first attempt takes "typed" and fails without asking again; the second takes the cancel.
  // That makes two questions and leaves no answer over.
  prompt.AnswerPassword("typed");
  prompt.AnswerCancel(TtsrQuestion::Password);
  EXPECT_THROW(RefusedConnection(controller, "warehouse").SetConnected(true), rtl::EDatabaseError);
  EXPECT_THROW(RefusedConnection(controller, "").SetConnected(true), rtl::EDatabaseError);
  ASSERT_EQ(prompt.Asked().size(), 2);
  EXPECT_TRUE(prompt.Asked()[0].contains("warehouse")) << prompt.Asked()[0].toStdString();
  EXPECT_TRUE(prompt.Asked()[1].contains("Connection 2")) << prompt.Asked()[1].toStdString();
  EXPECT_TRUE(prompt.Failures().isEmpty());
  EXPECT_EQ(prompt.PendingAnswers(), 0);
}

}  // namespace
