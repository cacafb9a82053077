// The repository's windows until they are built: the explorer, the users window and the connection
// editor say through the prompt that they are not available yet; the server properties are shown
// as a message.
#pragma once

#include "workbench/repository/tsrServerDialogs.h"
#include "workbench/windows/tsrPrompt.h"

class TtsrPendingServerDialogs : public TtsrServerDialogs {
 public:
  // APrompt must outlive the object.
  explicit TtsrPendingServerDialogs(TtsrPrompt& APrompt) : FPrompt(APrompt) {}

  int ShowExplorer(TtsrServerController& AController, TWServerExplorerMode AMode) override;
  bool ShowExplorerForFolders(TtsrServerController& AController, TWServerExplorerMode AMode,
                              int& AFolderID, std::string& AFolderPath) override;
  void ShowUsers(TtsrServerController& AController) override;
  bool EditConnection(rtl::TDBConnection& AConnection, bool& AKeepPassword) override;
  void ShowProperties(const std::string& AReport) override;

 private:
  void NotYet(const char* AWindow);
  TtsrPrompt& FPrompt;
};
