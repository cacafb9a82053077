// The repository client: the connection to the repository database (FOLDERS, SOLUTIONS, OBJECTS,
// USERS), the log-on of a repository user, and the reading and writing of one solution or object
// row at a time, whose Storage bytes are the documents' file contents. One instance, made at
// start-up, serves every window; it owns its connection, records and storage stream, and refers to
// the prompt and the dialogs, which must outlive it. Every question and message goes through the
// prompt; every statement binds its values. Log-on on a shared SQLite file guards nothing against
// someone who can read the file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/rtlStreams.h"
#include "platform/db/rtlDBConnection.h"
#include "workbench/repository/tsrDbIni.h"
#include "workbench/repository/tsrPasswordHash.h"
#include "workbench/repository/tsrServerDialogs.h"
#include "workbench/windows/tsrPrompt.h"

class TtsrServerController;

// The logged-on user. It keeps no password.
class TtsrUserTable {
 public:
  explicit TtsrUserTable(TtsrServerController& AController) : FController(AController) {}

  bool Active = false;
  int ID = 0;
  std::string FirstName, LastName, Company, Department, JobTitle, UserName;
  bool Admin = false;
  bool Administrator = false;

  // Resets every field and disconnects the controller's connection.
  void Clear();
  // Asks for a new password (typed twice) and stores its hash for this user; only when logged on.
  // Shows "Password is changed." or, when the store fails, the error.
  void ChangePasword();
  // "" when not logged on; else "User: [name] first last " and a line of the roles:
  // "| Admin |" and "| Administrator |", one "|" between them.
  std::string TextForUser() const;
  // "Server is running" when logged on, else "Server is disconnected".
  std::string TextForServer() const;

 private:
  TtsrServerController& FController;
};

// The exchange record of one SOLUTIONS row; SolutionMode 0 = a folder's holder row of single
// objects, 1 = solution, 2 = dashboard.
struct TtsrSolutionTable {
  int ID = 0;
  int FolderID = 0;
  std::string FolderPath;
  int SolutionMode = 0;
  std::string Name, Description;
  // Resets ID, SolutionMode, Name and Description.
  void Clear();
};

// The exchange record of one OBJECTS row.
struct TtsrObjectTable {
  int ID = 0;
  bool IsSingleObject = false;
  int FolderID = 0;
  std::string FolderPath;
  int SolutionID = 0;
  int ProjectIdentity = 0;
  int ObjectIdentity = 0;
  int Code = 0;
  std::string Name, Description;
  TWServerExplorerMode ServerExplorerMode = semNormal;
  void Clear();
};

// One USERS row as the users window shows it: never its password.
struct TtsrUserRow {
  int ID = 0;
  bool Active = false;
  std::string FirstName, LastName, Company, Department, JobTitle, UserName;
  bool Admin = false;
  bool Administrator = false;
};

class TtsrServerController {
 public:
  static constexpr int CubeCode = 1;
  static constexpr int ReportCode = 2;
  static constexpr int PreparedCode = 3;
  static constexpr int QueryCode = 4;

  // AFiles says where the connection file is read and written; without a file, the repository is
  // the SQLite database AFiles.DefaultDatabase, created on first use.
  TtsrServerController(TtsrPrompt& APrompt, TtsrServerDialogs& ADialogs, TtsrDbIniFiles AFiles);
  ~TtsrServerController();
  TtsrServerController(const TtsrServerController&) = delete;
  TtsrServerController& operator=(const TtsrServerController&) = delete;

  rtl::TDBConnection& Connection() { return *FConnection; }
  TtsrUserTable& User() { return FUser; }
  TtsrSolutionTable& SolutionTable() { return FSolutionTable; }
  TtsrObjectTable& ObjectTable() { return FObjectTable; }
  // Receives the row's bytes on open, provides them (all of it, from its start) on save.
  rtl::TMemoryStream& Storage() { return FStorage; }
  bool Connected() const { return FConnected; }
  const TtsrDbIniFiles& Files() const { return FFiles; }

  // Iterations of the hashes this client writes (tests use few).
  void SetHashIterations(int AIterations) { FHashIterations = AIterations; }
  int HashIterations() const { return FHashIterations; }

  // AConnect: loads the connection file, opens the connection (its error passes to the caller),
  // creates the schema on first use, asks for the first administrator of a repository without
  // users, and logs on (three attempts). Not AConnect: logs off. Afterwards Connected() is whether
  // a user is logged on; when none is, the connection is closed.
  void UserConnect(bool AConnect);

  // Read the row that ObjectTable (by ID, else by SolutionID, ProjectIdentity and ObjectIdentity)
  // or AID names into the record and Storage; false when not connected, when there is no such row
  // (or the explorer was cancelled) and on an error, which is shown.
  bool OpenObject();
  bool OpenSolution(TWServerExplorerMode ASolutionMode, int AID);
  // Write the record and Storage in one transaction: the row of a record's ID is updated, else a
  // row inserted and its ID taken from the insert. A single object without SolutionID goes into
  // its folder's holder row (made when missing) and gets ObjectIdentity = ID. True only when
  // everything was written; on failure the error is shown and the record keeps its former ID.
  bool SaveObject();
  bool SaveSolution();

  // Removes a solution or dashboard with its objects, in one transaction; an object row. Errors are
  // shown; false then.
  bool DeleteSolution(int AID);
  bool DeleteObject(int AID);
  // Removes the objects of solution ASolutionID whose ObjectIdentity is neither 0 nor in
  // AIdentities; raises rtl::EDatabaseError (also when no user is logged on).
  void RemoveUnusedObjects(int ASolutionID, const std::vector<int>& AIdentities);

  // Folders (the explorer's). AParentID 0 makes a root folder. The new ID; raise
  // rtl::EDatabaseError when no user is logged on or the database refuses.
  int AddFolder(int AParentID, const std::string& AName, const std::string& ADescription);
  void RenameFolder(int AID, const std::string& AName);
  // "" for a missing folder.
  std::string FolderPath(int AID);

  // Users (the users window's): only an Administrator lists them; only an Admin edits an admin
  // user, sets the Admin flag or sets another user's password; the last active Admin can neither
  // lose the flag nor be deleted. Refusals and errors raise rtl::Exception with the reason. A
  // password argument is stored as its hash; an empty one leaves the stored password unchanged.
  std::vector<TtsrUserRow> ListUsers();
  int AddUser(const TtsrUserRow& ARow, const std::string& APassword);
  void UpdateUser(const TtsrUserRow& ARow, const std::string& APassword);
  void DeleteUser(int AID);

  // Explorer, users window and connection editor (through the dialogs).
  int ShowExplorer(TWServerExplorerMode AMode);
  bool ShowExplorerForFolders(TWServerExplorerMode AMode, int& AFolderID, std::string& AFolderPath);
  void ShowUsers();
  void ShowConnection();
  // The connection's driver, parameters (no password) and the server's version, shown through the
  // dialogs; for an Administrator only.
  void ShowProperties();
  std::string PropertiesReport();

  // For the user record.
  TtsrPrompt& Prompt() { return FPrompt; }

 private:
  friend class TtsrUserTable;
  void LogOn();
  bool CreateFirstAdministrator();
  bool CheckConnected();
  void RequireLogOn() const;
  void ShowError(const std::exception& AError);
  bool RequireAdministrator();
  void CheckUserEdit(const TtsrUserRow& ARow, const std::string& APassword, bool ANew);
  int ActiveAdminCount(int AExceptID);

  TtsrPrompt& FPrompt;
  TtsrServerDialogs& FDialogs;
  TtsrDbIniFiles FFiles;
  std::unique_ptr<rtl::TDBConnection> FConnection;
  TtsrUserTable FUser;
  TtsrSolutionTable FSolutionTable;
  TtsrObjectTable FObjectTable;
  rtl::TMemoryStream FStorage;
  bool FConnected = false;
  int FHashIterations = kPasswordHashIterations;
};
