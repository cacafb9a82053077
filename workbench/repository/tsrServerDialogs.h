// The windows that some repository calls open (the explorer, the users window, the connection
// editor, the server properties). Their own units implement this; tests answer it.
#pragma once

#include <string>

#include "platform/db/rtlDBConnection.h"

class TtsrServerController;

// The row kinds the explorer picks; the values are also the object kinds' open modes.
enum TWServerExplorerMode {
  semNormal,
  semSolution,
  semDashboard,
  semCube,
  semReport,
  semPrepared,
  semQuery
};

class TtsrServerDialogs {
 public:
  virtual ~TtsrServerDialogs() = default;
  // The chosen row's ID; 0 when cancelled.
  virtual int ShowExplorer(TtsrServerController& AController, TWServerExplorerMode AMode) = 0;
  // False, leaving the arguments as they were, when cancelled.
  virtual bool ShowExplorerForFolders(TtsrServerController& AController, TWServerExplorerMode AMode,
                                      int& AFolderID, std::string& AFolderPath) = 0;
  virtual void ShowUsers(TtsrServerController& AController) = 0;
  // Edits AConnection's driver and parameters, and whether its password is kept (encrypted) or
  // asked at each connect; whether the user confirmed.
  virtual bool EditConnection(rtl::TDBConnection& AConnection, bool& AKeepPassword) = 0;
  // The "Server Properties" window showing AReport.
  virtual void ShowProperties(const std::string& AReport) = 0;
};
