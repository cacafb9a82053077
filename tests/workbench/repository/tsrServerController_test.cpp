/*
 * Runs the server controller on a real repository, once on SQLite and once on PostgreSQL. FPrompt
 * plays back queued answers and records questions and messages, while FDialogs takes the place of
 * the windows, so answers must be queued before the call that asks for them. The controller's
 * solution table, object table and storage are shared buffers: a test fills them, saves, clears
 * them and opens the row again, so that what it then reads must come from the database. Most tests
 * start with CreateRepository, which leaves the first administrator logged on.
 */
#include "workbench/repository/tsrServerController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/base/rtlCollation.h"
#include "platform/db/rtlDBQuery.h"
#include "support/dbTestSupport.h"
#include "workbench/repository/tsrRepositorySchema.h"
#include "workbench/windows/tsrScriptedPrompt.h"

namespace {

// A low count keeps the hashing quick. The count is part of the stored hash, so verifying uses the
// same one.
constexpr int kIterations = 1000;

// Answers the explorer with a queued ID; records what was asked.
class TTestDialogs : public TtsrServerDialogs {
 public:
  int ShowExplorer(TtsrServerController&, TWServerExplorerMode AMode) override {
    Asked.push_back("explorer " + std::to_string(AMode));
    return ExplorerAnswer;
  }
  bool ShowExplorerForFolders(TtsrServerController&, TWServerExplorerMode, int&,
                              std::string&) override {
    // Answers as if no folder had been chosen and leaves both output arguments untouched.
    return false;
  }
  void ShowUsers(TtsrServerController&) override { Asked.push_back("users"); }
  bool EditConnection(rtl::TDBConnection&, bool&) override { return false; }
  void ShowProperties(const std::string& AReport) override { Report = AReport; }

  // 0 stands for a cancelled explorer; a test sets the ID of a solution to pick that row.
  int ExplorerAnswer = 0;
  // Records the explorer and user windows only; the properties window leaves its text in Report
  // instead.
  std::vector<std::string> Asked;
  std::string Report;
};

// The repository on one backend: SQLite in a file of the test's folder, or a database of its own
// on the PostgreSQL test server, dropped at the end.
class tsrServerController : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    rtl::SetCollationLocale("en_US");
    FFiles.ReadPath = FFiles.WritePath = (FDir.Path() / "db.ini").string();
    FFiles.KeyFile = (FDir.Path() / "db.key").string();
    FFiles.DefaultDatabase = (FDir.Path() / "repository.sqlite").string();
    if (std::string(GetParam()) == "PG") {
      rtl::TConnectionParams params;
      // Skipping returns from SetUp before the controller exists. TearDown still runs, and copes
      // because FController is null and FPgDatabase is empty.
      if (!rtl::test::PgTestParams(params)) GTEST_SKIP() << rtl::test::kPgSkipMessage;
      static std::atomic<int> counter{0};
      // The process ID separates test programs running side by side, and the counter separates the
      // tests within one program.
      FPgDatabase = "repo_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
      FAdmin.SetDriverName("PG");
      FAdmin.Params() = params;
      // Process IDs come round again, so a database left by an aborted run may already have this
      // name.
      Exec(FAdmin, "DROP DATABASE IF EXISTS " + FPgDatabase);
      Exec(FAdmin, "CREATE DATABASE " + FPgDatabase);
      std::ofstream ini(FFiles.ReadPath);
      ini << "DriverID=PG\n";
      // FAdmin took its copy of the parameters above, so it stays on the server's own database.
      // PostgreSQL does not let a connection drop the database it is using.
      params.SetValues("Database", FPgDatabase);
      for (int i = 0; i < params.Count(); ++i) ini << params.Lines(i) << "\n";
    }
    FController = std::make_unique<TtsrServerController>(FPrompt, FDialogs, FFiles);
    FController->SetHashIterations(kIterations);
  }
  void TearDown() override {
    // The controller goes first because PostgreSQL refuses to drop a database while another
    // session is connected to it.
    FController.reset();
    if (!FPgDatabase.empty()) Exec(FAdmin, "DROP DATABASE IF EXISTS " + FPgDatabase);
    EXPECT_TRUE(FPrompt.Failures().isEmpty()) << FPrompt.Failures().join("\n").toStdString();
  }

  static void Exec(rtl::TDBConnection& AConnection, const std::string& ASql) {
    rtl::TDBQuery query;
    query.SetConnection(&AConnection);
    query.SetSQL(ASql);
    query.ExecSQL();
  }

  // A new repository with its first administrator "admin", logged on.
  void CreateRepository() {
    // On an empty repository UserConnect asks for the name and password of the first administrator
    // instead of a log on.
    FPrompt.AnswerText("admin");
    FPrompt.AnswerNewPassword("admin pw");
    FController->UserConnect(true);
    ASSERT_TRUE(FController->Connected());
  }

  // A user row written past the client's checks, with AStored as its stored password.
  void SeedUser(const std::string& AName, const rtl::Variant& AStored, bool AActive = true) {
    rtl::TDBQuery query;
    query.SetConnection(&FController->Connection());
    query.SetSQL("INSERT INTO USERS (UserName, FirstName, LastName, Password, Active, Admin, "
                 "Administrator) VALUES (:n, :f, :l, :p, :a, :ad, :adm)");
    query.ParamByName("n").SetValue(rtl::Variant(AName));
    query.ParamByName("f").SetValue(rtl::Variant("First"));
    query.ParamByName("l").SetValue(rtl::Variant("Last"));
    // The stored password may be null, and a null has no type of its own, so the type is set
    // explicitly.
    query.ParamByName("p").SetDataType(rtl::ftString);
    query.ParamByName("p").SetValue(AStored);
    query.ParamByName("a").SetDataType(rtl::ftBoolean);
    query.ParamByName("a").SetValue(rtl::Variant(AActive));
    query.ParamByName("ad").SetDataType(rtl::ftBoolean);
    query.ParamByName("ad").SetValue(rtl::Variant(false));
    query.ParamByName("adm").SetDataType(rtl::ftBoolean);
    query.ParamByName("adm").SetValue(rtl::Variant(false));
    query.ExecSQL();
  }

  std::string StoredPassword(const std::string& AName) {
    rtl::TDBQuery query;
    query.SetConnection(&FController->Connection());
    query.SetSQL("SELECT Password FROM USERS WHERE UserName = :n");
    query.ParamByName("n").SetValue(rtl::Variant(AName));
    query.Open();
    const rtl::TField& field = query.FieldByName("Password");
    // Keeps a null password apart from an empty one, which would both read as an empty string. The
    // user must exist, since the first row is read without a check.
    return field.IsNull() ? "<null>" : field.Value().AsString();
  }

  int64_t Count(const std::string& ASql) {
    rtl::TDBQuery query;
    query.SetConnection(&FController->Connection());
    query.SetSQL(ASql);
    query.Open();
    // Reads the first column of the first row, so ASql must be a query that yields a number, such
    // as a count.
    return query.Fields(0)->Value().AsInt64();
  }

  void SetStorage(const std::string& ABytes) {
    // Cleared first so that no end of a longer earlier content remains behind the new bytes.
    FController->Storage().Clear();
    FController->Storage().WriteBuffer(ABytes.data(), ABytes.size());
  }
  std::string Storage() {
    // Built from address and size, so zero bytes survive and the stream's position neither matters
    // nor moves.
    return std::string(reinterpret_cast<const char*>(FController->Storage().Memory()),
                       static_cast<size_t>(FController->Storage().Size()));
  }

  // The messages shown since the last call.
  QStringList Messages() {
    QStringList result;
    // Questions and messages share one record, so the prefix decides which entries count and is
    // then cut off: "Warning: x" becomes "x". Starting at FSeen returns each message once, and a
    // call whose result is ignored just discards what was shown so far.
    for (int i = FSeen; i < FPrompt.Asked().size(); ++i) {
      const QString& asked = FPrompt.Asked()[i];
      if (asked.startsWith("Information: ") || asked.startsWith("Warning: ") ||
          asked.startsWith("Error: ")) {
        result.append(asked.mid(asked.indexOf(": ") + 2));
      }
    }
    FSeen = FPrompt.Asked().size();
    return result;
  }

  rtl::test::TTempDir FDir;
  TtsrDbIniFiles FFiles;
  TtsrScriptedPrompt FPrompt;
  TTestDialogs FDialogs;
  rtl::TDBConnection FAdmin;
  // Stays empty on SQLite and after a skip, which tells TearDown that there is nothing to drop.
  std::string FPgDatabase;
  // Declared after the prompt and the dialogs it is given, so it is destroyed before them even
  // without the reset in TearDown.
  std::unique_ptr<TtsrServerController> FController;
  int FSeen = 0;
};

TEST_P(tsrServerController, FirstUseCreatesTheSchemaAndItsFirstAdministrator) {
  CreateRepository();
  EXPECT_EQ(Messages().size(), 1);  // the note on the first administrator
  EXPECT_TRUE(FController->User().Admin);
  EXPECT_TRUE(FController->User().Administrator);
  EXPECT_TRUE(IsPasswordHash(StoredPassword("admin")));
  // False means that there was nothing left to create, so a second call on a finished schema does
  // no harm.
  EXPECT_FALSE(EnsureRepositorySchema(FController->Connection()));
  // A GUID in braces has 38 characters: 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(Count("SELECT count(*) FROM USERS WHERE length(GUID) = 38"), 1);

  FController->UserConnect(false);
  EXPECT_FALSE(FController->Connected());
  EXPECT_FALSE(FController->Connection().Connected());
  // With a user in the repository, connecting asks for a log on and no longer creates an
  // administrator.
  FPrompt.AnswerLogOn("admin", "admin pw");
  FController->UserConnect(true);
  EXPECT_TRUE(FController->Connected());
  EXPECT_EQ(Messages(), QStringList());
}

TEST_P(tsrServerController, LogOn) {
  CreateRepository();
  SeedUser("hashed", rtl::Variant(HashPassword("right", kIterations)));
  SeedUser("legacy", rtl::Variant("old clear"));
  SeedUser("nopassword", rtl::Variant::Null());
  SeedUser("emptypassword", rtl::Variant(""));
  SeedUser("inactive", rtl::Variant(HashPassword("right", kIterations)), false);
  // The seeding needed the open connection; from here on, each row of the table starts
  // disconnected.
  FController->UserConnect(false);
  // Discards the note on the first administrator, which would otherwise count for the first row.
  Messages();

  const QString wrong = "Wrong user name or password.";
  struct TCase {
    const char* Name;
    std::vector<std::pair<QString, QString>> Entries;  // user name and password per attempt
    // Needed where the entries fail fewer than three times, because the prompt then asks again.
    // Three failures or a blank name end the log on by themselves.
    bool Cancel;  // the attempt after the entries is cancelled
    bool LoggedOn;
    QStringList Messages;
  };
  // The rows share one repository and depend on their order. "legacy wrong" must find the clear
  // password, "legacy right" replaces it with a hash, and "upgraded hash" logs on against that
  // hash. An unknown name, a wrong password and an inactive user give the same message.
  const TCase cases[] = {
      {"right password", {{"hashed", "right"}}, false, true, {}},
      {"wrong then right", {{"hashed", "wrong"}, {"hashed", "right"}}, false, true, {wrong}},
      {"three wrong", {{"hashed", "a"}, {"hashed", "b"}, {"nobody", "right"}}, false, false,
       {wrong, wrong, wrong}},
      {"names are exact", {{"HASHED", "right"}}, true, false, {wrong}},
      {"legacy wrong", {{"legacy", "old"}}, true, false, {wrong}},
      {"legacy right", {{"legacy", "old clear"}}, false, true, {}},
      {"upgraded hash", {{"legacy", "old clear"}}, false, true, {}},
      {"null and empty", {{"nopassword", ""}}, false, true, {}},
      {"null and a password", {{"nopassword", "x"}}, true, false, {wrong}},
      {"empty and empty", {{"emptypassword", ""}}, false, true, {}},
      {"inactive", {{"inactive", "right"}}, true, false, {wrong}},
      {"blank name", {{" \t", "right"}}, false, false, {"The user name cannot be blank."}},
      {"cancelled", {}, true, false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const auto& [name, password] : c.Entries) FPrompt.AnswerLogOn(name, password);
    if (c.Cancel) FPrompt.AnswerCancel(TtsrQuestion::LogOn);
    FController->UserConnect(true);
    EXPECT_EQ(FController->Connected(), c.LoggedOn);
    EXPECT_EQ(FController->User().Active, c.LoggedOn);
    EXPECT_EQ(FController->Connection().Connected(), c.LoggedOn);
    EXPECT_EQ(Messages(), c.Messages);
    // An answer left over would be used by the next row, so this also proves the exact number of
    // attempts.
    EXPECT_EQ(FPrompt.PendingAnswers(), 0);
    if (c.LoggedOn) {
      EXPECT_EQ(FController->User().FirstName, "First");
      if (c.Entries.back().first == "legacy") {
        const std::string stored = StoredPassword("legacy");
        EXPECT_TRUE(IsPasswordHash(stored)) << stored;
      }
    } else if (std::string(c.Name) == "legacy wrong") {
      // The failed log on closed the connection, so it is opened by hand to see that the clear
      // password was not touched, then closed for the next row.
      FController->Connection().Open();
      EXPECT_EQ(StoredPassword("legacy"), "old clear");
      FController->Connection().Close();
    }
    FController->UserConnect(false);
  }
}

TEST_P(tsrServerController, ChangingThePassword) {
  CreateRepository();
  FPrompt.AnswerCancel(TtsrQuestion::NewPassword);
  FController->User().ChangePasword();
  FPrompt.AnswerNewPassword("new pw");
  FController->User().ChangePasword();
  // Leaves only the messages of the following log on for the check at the end.
  Messages();
  FController->UserConnect(false);
  // Two answers for one UserConnect call: the old password must fail once before the new one
  // succeeds.
  FPrompt.AnswerLogOn("admin", "admin pw");
  FPrompt.AnswerLogOn("admin", "new pw");
  FController->UserConnect(true);
  EXPECT_TRUE(FController->Connected());
  EXPECT_EQ(Messages(), QStringList{"Wrong user name or password."});
}

TEST_P(tsrServerController, FoldersKeepTheirPaths) {
  CreateRepository();
  // Parent 0 puts a folder at the top level; the returned ID serves as parent for the next level.
  const int root = FController->AddFolder(0, "Root", "");
  const int sales = FController->AddFolder(root, "Sales", "the sales");
  const int year = FController->AddFolder(sales, "2026", "");
  const int other = FController->AddFolder(0, "Other", "");
  EXPECT_EQ(FController->FolderPath(year), "Root/Sales/2026");
  // Renaming the top folder must also change the paths of the folders below it, here two levels
  // deep, and leave its neighbour alone.
  FController->RenameFolder(root, "Top");
  EXPECT_EQ(FController->FolderPath(root), "Top");
  EXPECT_EQ(FController->FolderPath(sales), "Top/Sales");
  EXPECT_EQ(FController->FolderPath(year), "Top/Sales/2026");
  EXPECT_EQ(FController->FolderPath(other), "Other");
  // Asking for the path of an unknown folder gives an empty text, while renaming it throws.
  EXPECT_EQ(FController->FolderPath(12345), "");
  EXPECT_THROW(FController->RenameFolder(12345, "x"), rtl::EDatabaseError);
}

TEST_P(tsrServerController, SolutionsAndObjectsRoundTrip) {
  CreateRepository();
  const int folder = FController->AddFolder(0, "Work", "");
  // The length is passed because the text contains a zero byte, at which the string would
  // otherwise end. Together with 0xff it shows that the body is stored as bytes and not as text.
  const std::string bytes("MDC2\0\xff\x01 body", 11);

  // A solution: inserted, then the same row updated.
  TtsrSolutionTable& solution = FController->SolutionTable();
  // Resetting the row sets its ID to 0, which makes SaveSolution insert. The new ID is written
  // back into the row, so the next save updates it.
  solution = {};
  solution.FolderID = folder;
  solution.SolutionMode = 1;
  solution.Name = "Plan";
  solution.Description = "Yearly plan";
  SetStorage(bytes);
  ASSERT_TRUE(FController->SaveSolution());
  const int solutionID = solution.ID;
  EXPECT_GT(solutionID, 0);
  solution.Name = "Plan 2";
  ASSERT_TRUE(FController->SaveSolution());
  EXPECT_EQ(solution.ID, solutionID);
  EXPECT_EQ(Count("SELECT count(*) FROM SOLUTIONS"), 1);
  // Storage and row are emptied so that the values checked below can only come from the database.
  SetStorage("");
  solution = {};
  ASSERT_TRUE(FController->OpenSolution(semSolution, solutionID));
  EXPECT_EQ(solution.ID, solutionID);
  EXPECT_EQ(solution.Name, "Plan 2");
  EXPECT_EQ(solution.Description, "Yearly plan");
  EXPECT_EQ(solution.SolutionMode, 1);
  EXPECT_EQ(solution.FolderID, folder);
  // The test never set this field; opening fills it from the folder.
  EXPECT_EQ(solution.FolderPath, "Work");
  EXPECT_EQ(Storage(), bytes);
  // Rewound after loading, so the caller can read from the first byte.
  EXPECT_EQ(FController->Storage().Position(), 0);
  // Picking by the explorer: cancelled, then a row.
  EXPECT_FALSE(FController->OpenSolution(semDashboard, 0));
  // ID 0 hands the choice to the explorer, and 2 is the number of the semDashboard mode passed on
  // to it. The single entry also shows that opening by a known ID asked nothing.
  EXPECT_EQ(FDialogs.Asked, std::vector<std::string>{"explorer 2"});
  FDialogs.ExplorerAnswer = solutionID;
  EXPECT_TRUE(FController->OpenSolution(semSolution, 0));
  // An ID without a row gives false, not an exception.
  EXPECT_FALSE(FController->OpenSolution(semSolution, solutionID + 100));

  // Objects of the solution, read back by their identities.
  TtsrObjectTable& object = FController->ObjectTable();
  object = {};
  object.SolutionID = solutionID;
  object.ProjectIdentity = 1;
  object.ObjectIdentity = 7;
  object.Code = TtsrServerController::QueryCode;
  object.Name = "Orders";
  SetStorage("query text");
  ASSERT_TRUE(FController->SaveObject());
  const int queryID = object.ID;
  // ID stays 0 here, so the row is found by solution, project identity and object identity
  // together.
  object = {};
  object.SolutionID = solutionID;
  object.ProjectIdentity = 1;
  object.ObjectIdentity = 7;
  ASSERT_TRUE(FController->OpenObject());
  EXPECT_EQ(object.ID, queryID);
  EXPECT_EQ(object.Name, "Orders");
  EXPECT_EQ(object.Code, 4);
  EXPECT_EQ(object.FolderPath, "Work");
  EXPECT_EQ(Storage(), "query text");

  // Single objects go into the folder's holder row, with ObjectIdentity = ID.
  auto saveSingle = [&](const std::string& AName) {
    // Only the folder is given. SaveObject finds or creates that folder's holder, a solution row
    // with SolutionMode 0, and writes its ID into SolutionID.
    object = {};
    object.IsSingleObject = true;
    object.FolderID = folder;
    object.Code = TtsrServerController::CubeCode;
    object.Name = AName;
    SetStorage(bytes);
    EXPECT_TRUE(FController->SaveObject());
    EXPECT_EQ(object.ObjectIdentity, object.ID);
    return object.ID;
  };
  const int first = saveSingle("Cube 1");
  const int holder = object.SolutionID;
  EXPECT_EQ(Count("SELECT count(*) FROM SOLUTIONS WHERE SolutionMode = 0"), 1);
  const int second = saveSingle("Cube 2");
  EXPECT_EQ(object.SolutionID, holder);
  EXPECT_EQ(Count("SELECT count(*) FROM SOLUTIONS WHERE SolutionMode = 0"), 1);

  // An update keeps the row's identity, whatever was inserted last.
  object = {};
  // The ID alone is enough to open an object; the other fields are filled from its row.
  object.ID = first;
  ASSERT_TRUE(FController->OpenObject());
  object.IsSingleObject = true;
  object.Name = "Cube 1 renamed";
  ASSERT_TRUE(FController->SaveObject());
  EXPECT_EQ(object.ID, first);
  EXPECT_EQ(object.ObjectIdentity, first);
  object = {};
  object.ID = first;
  ASSERT_TRUE(FController->OpenObject());
  EXPECT_EQ(object.Name, "Cube 1 renamed");
  EXPECT_EQ(object.SolutionID, holder);
  EXPECT_EQ(Storage(), bytes);

  // Objects no project uses any more, then the whole solution.
  FController->RemoveUnusedObjects(holder, {second});
  // The list names the objects to keep: second stays and first is deleted.
  EXPECT_EQ(Count("SELECT count(*) FROM OBJECTS WHERE SolutionID = " + std::to_string(holder)), 1);
  EXPECT_TRUE(FController->DeleteSolution(solutionID));
  // Deleting a solution takes its objects along, here the Orders query.
  EXPECT_EQ(Count("SELECT count(*) FROM OBJECTS WHERE ID = " + std::to_string(queryID)), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM SOLUTIONS WHERE ID = " + std::to_string(solutionID)), 0);
  EXPECT_TRUE(FController->DeleteObject(second));
  EXPECT_EQ(Count("SELECT count(*) FROM OBJECTS"), 0);
  EXPECT_EQ(Messages().size(), 1);  // the first administrator's note only
}

TEST_P(tsrServerController, AFailedSaveIsReportedAndSavesNothing) {
  CreateRepository();
  Messages();
  TtsrObjectTable& object = FController->ObjectTable();
  object = {};
  object.SolutionID = 999;  // no such solution
  object.Name = "Lost";
  SetStorage("bytes");
  EXPECT_FALSE(FController->SaveObject());
  // A failed insert leaves the ID at 0, so the row still counts as new.
  EXPECT_EQ(object.ID, 0);
  object = {};
  object.IsSingleObject = true;
  object.FolderID = 999;  // no such folder: no holder row either
  EXPECT_FALSE(FController->SaveObject());
  EXPECT_EQ(object.ID, 0);
  // Creating the holder failed as well, and its ID must not remain in the object as if the row
  // existed.
  EXPECT_EQ(object.SolutionID, 0);
  TtsrSolutionTable& solution = FController->SolutionTable();
  solution = {};
  solution.FolderID = 999;
  EXPECT_FALSE(FController->SaveSolution());
  EXPECT_EQ(solution.ID, 0);
  const QStringList messages = Messages();
  ASSERT_EQ(messages.size(), 3);
  // Only the heading is compared, because the text after the line break may differ between the two
  // databases.
  for (const QString& message : messages) EXPECT_TRUE(message.startsWith("Error action execute.\n"));
  EXPECT_EQ(Count("SELECT count(*) FROM OBJECTS"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM SOLUTIONS"), 0);

  FController->UserConnect(false);
  // Without a connection, saving and opening objects show a message and return false, while the
  // folder methods throw and show nothing; hence exactly two messages. None of these calls opens
  // the connection by itself.
  EXPECT_FALSE(FController->SaveObject());
  EXPECT_FALSE(FController->OpenObject());
  EXPECT_THROW(FController->AddFolder(0, "x", ""), rtl::EDatabaseError);
  EXPECT_THROW(FController->FolderPath(1), rtl::EDatabaseError);
  EXPECT_FALSE(FController->Connection().Connected());
  EXPECT_EQ(Messages(), QStringList(2, "Server is not connected. Please connect to the server."));
}

TEST_P(tsrServerController, WhatIsReservedForAdminAndAdministrator) {
  CreateRepository();
  TtsrUserRow clerk;
  clerk.Active = true;
  clerk.UserName = "clerk";
  clerk.Administrator = true;
  // AddUser returns the ID of the new row, which the later update and delete calls need.
  clerk.ID = FController->AddUser(clerk, "clerk pw");
  TtsrUserRow plain;
  plain.Active = true;
  plain.UserName = "plain";
  plain.ID = FController->AddUser(plain, "plain pw");
  TtsrUserTable& admin = FController->User();
  TtsrUserRow self;
  // Takes the stored row of the logged-on user, so the changes below differ from it in one field
  // at a time.
  for (const TtsrUserRow& row : FController->ListUsers()) {
    if (row.UserName == "admin") self = row;
  }
  ASSERT_EQ(self.ID, admin.ID);
  EXPECT_EQ(FController->ListUsers().size(), 3u);
  // The last Admin keeps the role and cannot be deleted.
  TtsrUserRow demoted = self;
  demoted.Admin = false;
  EXPECT_THROW(FController->UpdateUser(demoted, ""), rtl::Exception);
  // Restored so that the next refusal is due to the missing Active flag alone.
  demoted.Admin = true;
  demoted.Active = false;
  EXPECT_THROW(FController->UpdateUser(demoted, ""), rtl::Exception);
  EXPECT_THROW(FController->DeleteUser(self.ID), rtl::Exception);
  FController->ShowProperties();
  EXPECT_EQ(FDialogs.Report.find("Password"), std::string::npos);
  EXPECT_NE(FDialogs.Report.find("Driver: "), std::string::npos);

  // An Administrator who is not Admin manages plain users only.
  FController->UserConnect(false);
  FPrompt.AnswerLogOn("clerk", "clerk pw");
  FController->UserConnect(true);
  ASSERT_TRUE(FController->Connected());
  plain.Company = "Corvel";
  // An empty password is accepted and "reset" is refused, so an Administrator may change the data
  // of a plain user but not the password.
  EXPECT_NO_THROW(FController->UpdateUser(plain, ""));
  EXPECT_THROW(FController->UpdateUser(plain, "reset"), rtl::Exception);
  // A copy, so that plain keeps its ID and its lack of roles for the deletion below.
  TtsrUserRow promoted = plain;
  promoted.Admin = true;
  EXPECT_THROW(FController->UpdateUser(promoted, ""), rtl::Exception);
  EXPECT_THROW(FController->AddUser(promoted, ""), rtl::Exception);
  EXPECT_THROW(FController->DeleteUser(self.ID), rtl::Exception);
  FController->DeleteUser(plain.ID);
  EXPECT_EQ(FController->ListUsers().size(), 2u);

  // A user without roles sees neither the users nor the properties.
  TtsrUserRow guest;
  guest.Active = true;
  guest.UserName = "guest";
  // Still done by clerk, so an Administrator may add plain users with a first password.
  FController->AddUser(guest, "guest pw");
  FController->UserConnect(false);
  FPrompt.AnswerLogOn("guest", "guest pw");
  FController->UserConnect(true);
  ASSERT_TRUE(FController->Connected());
  Messages();
  // The list itself throws, while the two window calls show a message and open nothing.
  EXPECT_THROW(FController->ListUsers(), rtl::Exception);
  FController->ShowUsers();
  FController->ShowProperties();
  EXPECT_EQ(Messages(), QStringList(2, "Only an administrator can do this."));
  EXPECT_TRUE(FDialogs.Asked.empty());
}

// The generator names the runs SQLite and PostgreSQL instead of 0 and 1, so one backend can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Backends, tsrServerController, ::testing::Values("SQLite", "PG"),
                         [](const auto& AInfo) { return std::string(AInfo.param) == "PG" ? "PostgreSQL" : "SQLite"; });

TEST(tsrServerControllerConnect, AskedPasswordAndAConnectionThatFails) {
  rtl::test::TTempDir dir;
  TtsrDbIniFiles files;
  files.ReadPath = files.WritePath = (dir.Path() / "db.ini").string();
  files.KeyFile = (dir.Path() / "db.key").string();
  const std::string database = (dir.Path() / "repo.sqlite").string();
  std::ofstream(files.ReadPath) << "DriverID=SQLite\nDatabase=" << database
                                << "\nOpenMode=CreateUTF8\nPasswordPrompt=Yes\n";
  TtsrScriptedPrompt prompt;
  TTestDialogs dialogs;
  TtsrServerController controller(prompt, dialogs, files);
  controller.SetHashIterations(kIterations);
  // With PasswordPrompt=Yes the database password is asked before connecting, so cancelling must
  // stop everything before SQLite can create the file.
  prompt.AnswerCancel(TtsrQuestion::Password);
  controller.UserConnect(true);
  EXPECT_FALSE(controller.Connected());
  EXPECT_FALSE(std::filesystem::exists(database));  // nothing was opened

  prompt.AnswerPassword("database pw");
  // After the database password come the questions for the first administrator, since this
  // database is new.
  prompt.AnswerText("admin");
  prompt.AnswerNewPassword("pw");
  controller.UserConnect(true);
  EXPECT_TRUE(controller.Connected());
  EXPECT_EQ(controller.Connection().Params().Values("Password"), "");  // not kept after connect
  EXPECT_EQ(controller.PropertiesReport().find("database pw"), std::string::npos);
  EXPECT_TRUE(prompt.Failures().isEmpty()) << prompt.Failures().join("\n").toStdString();

  // The driver's error reaches the caller; the client stays disconnected.
  std::ofstream(files.ReadPath) << "DriverID=SQLite\nDatabase=" << (dir.Path() / "none" / "x.db").string()
                                << "\n";
  // The client is still connected at this call. The settings are read again, and the folder "none"
  // does not exist, so opening fails and the earlier connection must be gone as well.
  EXPECT_THROW(controller.UserConnect(true), rtl::EDatabaseError);
  EXPECT_FALSE(controller.Connected());
  EXPECT_FALSE(controller.Connection().Connected());
}

TEST(tsrUserTable, Texts) {
  TtsrScriptedPrompt prompt;
  TTestDialogs dialogs;
  // Empty file settings are enough, because this test never connects and sets the user's fields by
  // hand.
  TtsrServerController controller(prompt, dialogs, {});
  TtsrUserTable& user = controller.User();
  EXPECT_EQ(user.TextForUser(), "");
  EXPECT_EQ(user.TextForServer(), "Server is disconnected");
  user.Active = true;
  user.UserName = "ana";
  user.FirstName = "Ana";
  user.LastName = "Lee";
  struct TCase {
    bool Admin, Administrator;
    const char* Roles;
  };
  const TCase cases[] = {{false, false, ""},
                         {true, false, "| Admin |"},
                         {false, true, "| Administrator |"},
                         {true, true, "| Admin | Administrator |"}};
  for (const TCase& c : cases) {
    user.Admin = c.Admin;
    user.Administrator = c.Administrator;
    // The line break is there even without roles, so the first row expects a text that ends with
    // it.
    EXPECT_EQ(user.TextForUser(), std::string("User: [ana] Ana Lee \n") + c.Roles);
  }
  // The text follows the user's Active flag; no server was connected here.
  EXPECT_EQ(user.TextForServer(), "Server is running");
}

}  // namespace
