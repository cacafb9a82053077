/*
 * Answers the repository's window requests through the prompt alone. Where a choice is expected,
 * the user is informed and the call then reports a cancel with its arguments untouched, so callers
 * follow their ordinary cancelled path.
 */
#include "workbench/windows/tsrPendingServerDialogs.h"

void TtsrPendingServerDialogs::NotYet(const char* AWindow) {
  // ShowUsers, for example, yields "The users window is not available in this version."
  FPrompt.Message(TtsrMessageKind::Information,
                  QString("The %1 is not available in this version.").arg(AWindow));
}

int TtsrPendingServerDialogs::ShowExplorer(TtsrServerController&, TWServerExplorerMode) {
  NotYet("repository explorer");
  return 0;
}

bool TtsrPendingServerDialogs::ShowExplorerForFolders(TtsrServerController&, TWServerExplorerMode,
                                                      int&, std::string&) {
  NotYet("repository explorer");
  return false;
}

void TtsrPendingServerDialogs::ShowUsers(TtsrServerController&) { NotYet("users window"); }

bool TtsrPendingServerDialogs::EditConnection(rtl::TDBConnection&, bool&) {
  NotYet("connection editor");
  return false;
}

void TtsrPendingServerDialogs::ShowProperties(const std::string& AReport) {
  FPrompt.Message(TtsrMessageKind::Information, QString::fromStdString(AReport));
}
