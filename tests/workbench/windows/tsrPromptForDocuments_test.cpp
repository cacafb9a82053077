/*
 * Checks the adapter through which documents put their questions to a window prompt. It rewrites a
 * document's file filter for the file dialogs, passes messages and questions on, and completes the
 * name chosen for saving.
 */
#include "workbench/windows/tsrPromptForDocuments.h"

#include <gtest/gtest.h>

#include "workbench/documents/tsrCube.h"
#include "workbench/documents/tsrQuery.h"
#include "workbench/windows/tsrScriptedPrompt.h"

namespace {

TEST(tsrPromptForDocuments, FiltersTakeTheDialogsForm) {
  EXPECT_EQ(DialogFileFilter(TtsrCube::FileFilter), "Cube files (*.wcb);;All files (*)");
  EXPECT_EQ(DialogFileFilter(TtsrQuery::FileFilter), "Query files (*.wqb);;All files (*)");
}

TEST(tsrPromptForDocuments, QuestionsAndMessagesReachThePrompt) {
  TtsrScriptedPrompt scripted;
  TtsrPromptForDocuments prompt(scripted);
  prompt.ShowMessage("There is no connection.");
  scripted.AnswerYesNo(true);
  EXPECT_TRUE(prompt.Confirm("Replace?"));
  std::string name = "/tmp/old.wcb";
  // A cancelled question returns false and leaves the caller's name as it was.
  scripted.AnswerCancel(TtsrQuestion::OpenFileName);
  EXPECT_FALSE(prompt.OpenFileName(TtsrCube::FileFilter, name));
  EXPECT_EQ(name, "/tmp/old.wcb");
  // The extension is added only where there is none: "/tmp/new" becomes "/tmp/new.wcb", while
  // "/tmp/kept.dat" below stays.
  scripted.AnswerSaveFileName("/tmp/new");
  ASSERT_TRUE(prompt.SaveFileName(TtsrCube::FileFilter, ".wcb", name));
  EXPECT_EQ(name, "/tmp/new.wcb");
  scripted.AnswerSaveFileName("/tmp/kept.dat");
  ASSERT_TRUE(prompt.SaveFileName(TtsrCube::FileFilter, ".wcb", name));
  EXPECT_EQ(name, "/tmp/kept.dat");
  EXPECT_TRUE(scripted.Failures().isEmpty()) << scripted.Failures().join("\n").toStdString();
  EXPECT_EQ(scripted.Asked().front(), "Warning: There is no connection.");
  EXPECT_EQ(scripted.Asked()[2], "OpenFileName: Open [Cube files (*.wcb);;All files (*)]");
}

}  // namespace
