/*
 * Runs the repository session: it connects, logs a user on, and then reads and writes folders,
 * solutions, objects and users through small SQL wrappers. UserConnect sets the session up and
 * FConnected records that it holds; the public operations test that flag or the user's roles
 * before they touch the database. Row data passes through FObjectTable, FSolutionTable and the
 * shared stream FStorage, which callers fill before a save and read after an open. Object and
 * solution operations show their errors and return false, while folder and user operations raise
 * them.
 */
#include "workbench/repository/tsrServerController.h"

#include <cctype>
#include <functional>
#include <initializer_list>

#include "platform/base/rtlExceptions.h"
#include "platform/db/rtlDBQuery.h"
#include "workbench/repository/tsrRepositorySchema.h"

namespace {

const char* const kNotConnected = "Server is not connected. Please connect to the server.";
const char* const kNotAdministrator = "Only an administrator can do this.";
const char* const kNotAdmin = "Only an Admin user can do this.";

QString Q(const std::string& AText) { return QString::fromStdString(AText); }

// One statement on the connection, its values bound by name; the query closes when it goes.
class TtsrSql {
 public:
  // The connection is kept by address, so it must outlive this object.
  TtsrSql(rtl::TDBConnection& AConnection, std::string AText) {
    FQuery.SetConnection(&AConnection);
    FQuery.SetSQL(std::move(AText));
  }
  // The setters return the statement itself, so bindings can be chained up to Exec.
  TtsrSql& Int(const char* AName, int64_t AValue) {
    return Set(AName, rtl::ftLargeint, rtl::Variant(AValue));
  }
  // 0 is written as a null (a root folder's parent).
  TtsrSql& IntOrNull(const char* AName, int64_t AValue) {
    return Set(AName, rtl::ftLargeint, AValue == 0 ? rtl::Variant::Null() : rtl::Variant(AValue));
  }
  TtsrSql& Text(const char* AName, const std::string& AValue) {
    return Set(AName, rtl::ftString, rtl::Variant(AValue));
  }
  TtsrSql& Bool(const char* AName, bool AValue) {
    return Set(AName, rtl::ftBoolean, rtl::Variant(AValue));
  }
  // The string serves as a byte container and may hold zeros. Unlike Text, it is bound as a blob.
  TtsrSql& Bytes(const char* AName, const std::string& AValue) {
    return Set(AName, rtl::ftBlob, rtl::Variant(AValue));
  }
  // Callers read the result as the number of rows touched, for example to learn whether an ID
  // exists.
  int64_t Exec() { return FQuery.ExecSQL(); }
  // Opens the query; false when it has no row.
  bool Open() {
    FQuery.Open();
    return !FQuery.Eof();
  }
  // A null reads as an empty text, and likewise as 0 and false in the two readers below, so
  // callers cannot tell a null from those values.
  std::string TextOf(const char* AName) const {
    const rtl::TField& field = FQuery.FieldByName(AName);
    return field.IsNull() ? std::string() : field.Value().AsString();
  }
  int IntOf(const char* AName) const {
    const rtl::TField& field = FQuery.FieldByName(AName);
    return field.IsNull() ? 0 : field.Value().AsInteger();
  }
  bool BoolOf(const char* AName) const {
    const rtl::TField& field = FQuery.FieldByName(AName);
    return !field.IsNull() && field.Value().AsBoolean();
  }
  rtl::TDBQuery& Query() { return FQuery; }

 private:
  // The type is set for a null as well, since a null value carries none of its own.
  TtsrSql& Set(const char* AName, rtl::TFieldType AType, const rtl::Variant& AValue) {
    rtl::TParam& param = FQuery.ParamByName(AName);
    param.SetDataType(AType);
    param.SetValue(AValue);
    return *this;
  }
  rtl::TDBQuery FQuery;
};

// An insert that reports the identity it generated: RETURNING on SQLite and PostgreSQL, OUTPUT on
// SQL Server.
std::string InsertSql(rtl::TDBBackend ABackend, const std::string& ATable,
                      const std::string& AColumns, const std::string& AValues) {
  if (ABackend == rtl::TDBBackend::Sqlite || ABackend == rtl::TDBBackend::Postgres) {
    return "INSERT INTO " + ATable + " (" + AColumns + ") VALUES (" + AValues + ") RETURNING ID";
  }
  return "INSERT INTO " + ATable + " (" + AColumns + ") OUTPUT INSERTED.ID VALUES (" + AValues +
         ")";
}

int ReturnedID(TtsrSql& AInsert) {
  // The insert is opened rather than executed, because it returns a row. It is closed before the
  // check, so that the statement is finished even when this raises.
  const bool row = AInsert.Open();
  const int id = row ? AInsert.Query().Fields(0)->Value().AsInteger() : 0;
  AInsert.Query().Close();
  if (id <= 0) throw rtl::EDatabaseError("The database reported no identity for the new row");
  return id;
}

// Binds the values of a row's columns, each named as its column.
using TtsrBind = std::function<void(TtsrSql&)>;

// Inserts one row of the named columns; returns the identity the INSERT itself reported.
int InsertRow(rtl::TDBConnection& AConnection, const std::string& ATable,
              std::initializer_list<const char*> AColumns, const TtsrBind& ABind) {
  std::string columns;
  std::string values;
  // The columns ParentID and Name give "ParentID, Name" and ":ParentID, :Name", so the parameters
  // carry the names of the columns.
  for (const char* column : AColumns) {
    if (!columns.empty()) {
      columns += ", ";
      values += ", ";
    }
    columns += column;
    values += std::string(":") + column;
  }
  TtsrSql insert(AConnection, InsertSql(AConnection.Backend(), ATable, columns, values));
  // ABind must bind each listed column under its own name.
  ABind(insert);
  return ReturnedID(insert);
}

// Updates the row AID of ATable, or inserts one when AID is 0 or no row has it; returns the row's
// ID (a new row's from the INSERT, never looked up after the UPDATE).
int UpdateOrInsert(rtl::TDBConnection& AConnection, const std::string& ATable,
                   std::initializer_list<const char*> AColumns, int AID, const TtsrBind& ABind) {
  if (AID != 0) {
    std::string sets;
    for (const char* column : AColumns) {
      if (!sets.empty()) sets += ", ";
      sets += std::string(column) + " = :" + column;
    }
    TtsrSql update(AConnection, "UPDATE " + ATable + " SET " + sets + " WHERE ID = :ID");
    ABind(update);
    // No touched row means that the ID is gone. The insert below then makes a new row, whose ID
    // can differ from AID. ABind has already run by then and runs again, so it must be repeatable.
    if (update.Int("ID", AID).Exec() > 0) return AID;
  }
  return InsertRow(AConnection, ATable, AColumns, ABind);
}

std::string StorageBytes(const rtl::TMemoryStream& AStorage) {
  // The length is passed explicitly, so zero bytes in the storage do not end the string early.
  return std::string(reinterpret_cast<const char*>(AStorage.Memory()),
                     static_cast<size_t>(AStorage.Size()));
}

void SetStorage(rtl::TMemoryStream& AStorage, const std::string& ABytes) {
  AStorage.Clear();
  if (!ABytes.empty()) AStorage.WriteBuffer(ABytes.data(), ABytes.size());
  // Back to the start, so that the next reader gets the bytes from the beginning.
  AStorage.SetPosition(0);
}

bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    // The casts matter: tolower is undefined for negative values, which bytes above 127 would be
    // where char is signed.
    if (std::tolower(static_cast<unsigned char>(A[i])) != std::tolower(static_cast<unsigned char>(B[i]))) {
      return false;
    }
  }
  return true;
}

// Whether the name is nothing but blanks and control characters.
bool BlankName(const std::string& AName) {
  for (unsigned char c : AName) {
    // Bytes above 127 count as visible, so a name in UTF-8 letters is not blank. An empty name
    // skips the loop and is blank.
    if (c > ' ' && c != 127) return false;
  }
  return true;
}

// The joins are inner, so an object whose solution or folder row is missing is not found. The text
// ends before WHERE, for OpenObject to add its condition.
const char* const kObjectSelect =
    "SELECT o.ID, o.SolutionID, o.ProjectIdentity, o.ObjectIdentity, o.Code, o.Name, "
    "o.Description, o.Storage, s.FolderID, f.FolderPath FROM OBJECTS o JOIN SOLUTIONS s ON "
    "o.SolutionID = s.ID JOIN FOLDERS f ON f.ID = s.FolderID";

// The password is left out on purpose of this list, so user rows handed to callers do not carry
// it; LogOn adds the column itself. ReadUser needs each name listed here.
const char* const kUserColumns =
    "ID, Active, FirstName, LastName, Company, Department, JobTitle, UserName, Admin, "
    "Administrator";

// The query must be open and on a row. The ID and the flags are read by name, so the column order
// is free.
TtsrUserRow ReadUser(const TtsrSql& ASql) {
  TtsrUserRow row;
  row.ID = ASql.IntOf("ID");
  row.Active = ASql.BoolOf("Active");
  row.FirstName = ASql.TextOf("FirstName");
  row.LastName = ASql.TextOf("LastName");
  row.Company = ASql.TextOf("Company");
  row.Department = ASql.TextOf("Department");
  row.JobTitle = ASql.TextOf("JobTitle");
  row.UserName = ASql.TextOf("UserName");
  row.Admin = ASql.BoolOf("Admin");
  row.Administrator = ASql.BoolOf("Administrator");
  return row;
}

// Password is listed here but not bound by BindUser, so each insert with this list has to bind it
// as well.
const std::initializer_list<const char*> kUserInsertColumns = {
    "Active",   "FirstName", "LastName", "Company",       "Department",
    "JobTitle", "UserName",  "Admin",    "Administrator", "Password"};

// Binds neither ID nor Password. The statement is returned so that the caller can chain those it
// needs.
TtsrSql& BindUser(TtsrSql& ASql, const TtsrUserRow& ARow) {
  return ASql.Bool("Active", ARow.Active)
      .Text("FirstName", ARow.FirstName)
      .Text("LastName", ARow.LastName)
      .Text("Company", ARow.Company)
      .Text("Department", ARow.Department)
      .Text("JobTitle", ARow.JobTitle)
      .Text("UserName", ARow.UserName)
      .Bool("Admin", ARow.Admin)
      .Bool("Administrator", ARow.Administrator);
}

}  // namespace

// The user record

void TtsrUserTable::Clear() {
  Active = false;
  ID = 0;
  FirstName.clear();
  LastName.clear();
  Company.clear();
  Department.clear();
  JobTitle.clear();
  UserName.clear();
  Admin = false;
  Administrator = false;
  // Clearing the user also ends the session: the flag falls and the connection closes, so no
  // session is left without a user.
  FController.FConnected = false;
  FController.FConnection->Close();
}

void TtsrUserTable::ChangePasword() {
  if (!Active) return;
  QString password;
  if (!FController.FPrompt.NewPassword(password)) return;
  try {
    TtsrSql sql(*FController.FConnection, "UPDATE USERS SET Password = :Password WHERE ID = :ID");
    // The hash is computed before the statement runs, and only the hash reaches the database.
    sql.Text("Password", HashPassword(password.toStdString(), FController.FHashIterations))
        .Int("ID", ID);
    // Exactly one row must change. Zero means that the user was deleted during the session, and
    // the success message below would be untrue.
    if (sql.Exec() != 1) throw rtl::EDatabaseError("The user's row is gone");
  } catch (const std::exception& e) {
    FController.ShowError(e);
    return;
  }
  FController.FPrompt.Message(TtsrMessageKind::Information, "Password is changed.");
}

std::string TtsrUserTable::TextForUser() const {
  if (!Active) return {};
  std::string roles = std::string(Admin ? "| Admin |" : "") + (Administrator ? "| Administrator |" : "");
  // A user with both roles starts as "| Admin || Administrator |" and ends as "| Admin |
  // Administrator |".
  for (size_t at; (at = roles.find("||")) != std::string::npos;) roles.replace(at, 2, "|");
  return "User: [" + UserName + "] " + FirstName + " " + LastName + " \n" + roles;
}

std::string TtsrUserTable::TextForServer() const {
  return Active ? "Server is running" : "Server is disconnected";
}

// FolderID and FolderPath keep their values here.
void TtsrSolutionTable::Clear() {
  ID = 0;
  SolutionMode = 0;
  Name.clear();
  Description.clear();
}

// Assigning a fresh object resets each member to its default, including members added later.
void TtsrObjectTable::Clear() { *this = TtsrObjectTable(); }

// The controller

TtsrServerController::TtsrServerController(TtsrPrompt& APrompt, TtsrServerDialogs& ADialogs,
                                           TtsrDbIniFiles AFiles)
    : FPrompt(APrompt),
      FDialogs(ADialogs),
      FFiles(std::move(AFiles)),
      FConnection(std::make_unique<rtl::TDBConnection>()),
      FUser(*this) {}

TtsrServerController::~TtsrServerController() = default;

// The steps build on each other: settings, password, open, schema, then either the first
// administrator or the log-on. An early return or an exception at any of them ends in the guard
// below, which decides from FUser.Active whether the session stands.
void TtsrServerController::UserConnect(bool AConnect) {
  // Whatever happens, only a logged-on user leaves the connection open.
  struct TFinally {
    TtsrServerController& Self;
    ~TFinally() {
      // The destructor runs on returns and exceptions alike. FConnected is set here from the
      // user's state, so it stays false while the connect is still under way.
      Self.FConnected = Self.FUser.Active;
      if (!Self.FConnected) Self.FUser.Clear();
    }
  } finally{*this};
  if (!AConnect) {
    // Dropping the flag is enough, since the guard then clears the user and closes the connection.
    FUser.Active = false;
    return;
  }
  // Ends any former session first, because LoadDbIni requires a closed connection.
  FUser.Clear();
  const TtsrDbIniLoad load = LoadDbIni(FFiles, *FConnection);
  if (load.AskPassword) {
    QString password;
    // A cancelled prompt leaves no active user, so the guard cleans up.
    if (!FPrompt.Password("Repository database password", password)) return;
    FConnection->Params().SetValues("Password", password.toStdString());
  }
  try {
    FConnection->Open();
  } catch (...) {
    // A failed open must not leave the asked password in the parameters either.
    if (load.AskPassword) FConnection->Params().SetValues("Password", "");
    throw;
  }
  // An asked password lives no longer than the connect.
  if (load.AskPassword) FConnection->Params().SetValues("Password", "");
  if (!FConnection->Connected()) return;
  if (FConnection->Backend() == rtl::TDBBackend::Sqlite) {
    // SQLite does not enforce foreign keys by default, and the setting holds per connection, so it
    // is made after each open. It has no effect inside a transaction and therefore comes before
    // the schema is created in one.
    TtsrSql(*FConnection, "PRAGMA foreign_keys = ON").Exec();
  }
  // Must precede the count below, which needs the USERS table.
  EnsureRepositorySchema(*FConnection);
  {
    TtsrSql count(*FConnection, "SELECT count(*) FROM USERS");
    count.Open();
    if (count.Query().Fields(0)->Value().AsInt64() == 0) {
      // The count is finished before the same connection is used for the insert.
      count.Query().Close();
      CreateFirstAdministrator();
      // The new administrator is already logged on, so no log-on follows.
      return;
    }
  }
  LogOn();
}

void TtsrServerController::LogOn() {
  if (!FConnection->Connected()) {
    FPrompt.Message(TtsrMessageKind::Warning, "There is no active connection. You cannot logon.");
    return;
  }
  // Three tries. Only a wrong name or password uses one up; a cancelled prompt or a blank name
  // ends the log-on at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    QString name, password;
    if (!FPrompt.LogOn(name, password)) return;
    const std::string userName = name.toStdString();
    if (BlankName(userName)) {
      FPrompt.Message(TtsrMessageKind::Warning, "The user name cannot be blank.");
      return;
    }
    TtsrSql sql(*FConnection, std::string("SELECT ") + kUserColumns +
                                  ", Password FROM USERS WHERE Active = :Active AND "
                                  "UserName = :UserName");
    // Inactive users are filtered out in the query, so they get the same message as an unknown
    // name or a wrong password, and the answer does not tell which it was.
    sql.Bool("Active", true).Text("UserName", userName);
    if (sql.Open()) {
      const std::string entry = password.toStdString();
      const TtsrPasswordMatch match = VerifyPassword(sql.TextOf("Password"), entry);
      if (match != TtsrPasswordMatch::NoMatch) {
        const TtsrUserRow row = ReadUser(sql);
        // The row is copied and the query closed before the update below writes to the same table.
        sql.Query().Close();
        if (match == TtsrPasswordMatch::LegacyMatch) {
          TtsrSql upgrade(*FConnection, "UPDATE USERS SET Password = :Password WHERE ID = :ID");
          // The entry has just matched the stored clear text, so it can be hashed and put in its
          // place; the next log-on then takes the hash path.
          upgrade.Text("Password", HashPassword(entry, FHashIterations)).Int("ID", row.ID).Exec();
        }
        FUser.ID = row.ID;
        FUser.FirstName = row.FirstName;
        FUser.LastName = row.LastName;
        FUser.Company = row.Company;
        FUser.Department = row.Department;
        FUser.JobTitle = row.JobTitle;
        FUser.UserName = row.UserName;
        FUser.Admin = row.Admin;
        FUser.Administrator = row.Administrator;
        // Set last: an exception in the password upgrade leaves the user inactive, and UserConnect
        // then closes the connection.
        FUser.Active = true;
        return;
      }
    }
    FPrompt.Message(TtsrMessageKind::Warning, "Wrong user name or password.");
  }
}

bool TtsrServerController::CreateFirstAdministrator() {
  FPrompt.Message(TtsrMessageKind::Information,
                  "The repository has no users yet. Enter the user name and the password of its "
                  "first administrator.");
  QString name, password;
  if (!FPrompt.Text("First Administrator", "User name:", name)) return false;
  if (BlankName(name.toStdString())) {
    FPrompt.Message(TtsrMessageKind::Warning, "The user name cannot be blank.");
    return false;
  }
  if (!FPrompt.NewPassword(password)) return false;
  TtsrUserRow row;
  // The first user gets both roles, as nobody else could grant them: user edits need
  // Administrator, and giving Admin needs Admin.
  row.Active = row.Admin = row.Administrator = true;
  row.UserName = name.toStdString();
  const std::string hash = HashPassword(password.toStdString(), FHashIterations);
  // If the insert raises, FUser is still inactive and the connect fails as a whole.
  FUser.ID = InsertRow(*FConnection, "USERS", kUserInsertColumns,
                       [&](TtsrSql& ASql) { BindUser(ASql, row).Text("Password", hash); });
  FUser.UserName = row.UserName;
  FUser.Admin = FUser.Administrator = true;
  FUser.Active = true;
  return true;
}

// A query would open the connection by itself; without a logged-on user nothing may run.
void TtsrServerController::RequireLogOn() const {
  if (!FConnected) throw rtl::EDatabaseError(kNotConnected);
}

// The counterpart of RequireLogOn for operations that report by a message and a false result
// instead of raising.
bool TtsrServerController::CheckConnected() {
  if (FConnected) return true;
  FPrompt.Message(TtsrMessageKind::Warning, kNotConnected);
  return false;
}

void TtsrServerController::ShowError(const std::exception& AError) {
  FPrompt.Message(TtsrMessageKind::Error, Q(std::string("Error action execute.\n") + AError.what()));
}

// Rows

bool TtsrServerController::OpenObject() {
  if (!CheckConnected()) return false;
  // The search keys come from FObjectTable itself, which is cleared before the result is read, so
  // they are copied first.
  const TtsrObjectTable wanted = FObjectTable;
  try {
    TtsrSql sql(*FConnection,
                std::string(kObjectSelect) +
                    (wanted.ID != 0 ? " WHERE o.ID = :ID"
                                    : " WHERE o.SolutionID = :SolutionID AND o.ProjectIdentity = "
                                      ":ProjectIdentity AND o.ObjectIdentity = :ObjectIdentity"));
    if (wanted.ID != 0) {
      sql.Int("ID", wanted.ID);
    } else {
      sql.Int("SolutionID", wanted.SolutionID)
          .Int("ProjectIdentity", wanted.ProjectIdentity)
          .Int("ObjectIdentity", wanted.ObjectIdentity);
    }
    FObjectTable.Clear();
    // When no row is found FObjectTable stays cleared while FStorage keeps its former bytes, so
    // callers must go by the result.
    if (!sql.Open()) return false;
    FObjectTable.ID = sql.IntOf("ID");
    FObjectTable.FolderID = sql.IntOf("FolderID");
    FObjectTable.FolderPath = sql.TextOf("FolderPath");
    FObjectTable.SolutionID = sql.IntOf("SolutionID");
    FObjectTable.ProjectIdentity = sql.IntOf("ProjectIdentity");
    FObjectTable.ObjectIdentity = sql.IntOf("ObjectIdentity");
    FObjectTable.Code = sql.IntOf("Code");
    FObjectTable.Name = sql.TextOf("Name");
    FObjectTable.Description = sql.TextOf("Description");
    // The blob is read as a string that holds its bytes, the reverse of StorageBytes on saving.
    SetStorage(FStorage, sql.TextOf("Storage"));
    return true;
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
}

bool TtsrServerController::OpenSolution(TWServerExplorerMode ASolutionMode, int AID) {
  if (!CheckConnected()) return false;
  // Without an ID the explorer lets the user choose. A 0 from it means no choice, and then nothing
  // loaded so far is changed.
  if (AID == 0) AID = ShowExplorer(ASolutionMode);
  if (AID == 0) return false;
  try {
    TtsrSql sql(*FConnection,
                "SELECT s.SolutionMode, s.Name, s.Description, s.Storage, s.FolderID, f.FolderPath "
                "FROM SOLUTIONS s JOIN FOLDERS f ON f.ID = s.FolderID WHERE s.ID = :ID");
    sql.Int("ID", AID);
    // A missing solution returns false without a message and leaves FSolutionTable and FStorage
    // untouched.
    if (!sql.Open()) return false;
    SetStorage(FStorage, sql.TextOf("Storage"));
    FSolutionTable.ID = AID;
    FSolutionTable.FolderID = sql.IntOf("FolderID");
    FSolutionTable.FolderPath = sql.TextOf("FolderPath");
    FSolutionTable.SolutionMode = sql.IntOf("SolutionMode");
    FSolutionTable.Name = sql.TextOf("Name");
    FSolutionTable.Description = sql.TextOf("Description");
    return true;
  } catch (const std::exception& e) {
    ShowError(e);
    // With ID 0 the record no longer names a stored solution after a failed load.
    FSolutionTable.ID = 0;
    return false;
  }
}

bool TtsrServerController::SaveObject() {
  if (!CheckConnected()) return false;
  // The save works on a copy that is taken over only after the commit. A failed save so leaves
  // FObjectTable without IDs of rows that were not kept.
  TtsrObjectTable row = FObjectTable;
  try {
    rtl::TDBTransaction transaction(*FConnection);
    // A single object needs a solution row to reach its folder. Objects saved this way share one
    // holder per folder, a solution of mode 0 with an empty name, made the first time it is
    // needed.
    if (row.IsSingleObject && row.SolutionID == 0) {
      TtsrSql holder(*FConnection,
                     "SELECT ID FROM SOLUTIONS WHERE SolutionMode = 0 AND FolderID = :FolderID");
      holder.Int("FolderID", row.FolderID);
      if (holder.Open()) {
        row.SolutionID = holder.IntOf("ID");
      } else {
        // The empty search is closed before the insert runs on the same connection.
        holder.Query().Close();
        row.SolutionID = InsertRow(*FConnection, "SOLUTIONS",
                                   {"FolderID", "SolutionMode", "Name", "Description"},
                                   [&](TtsrSql& ASql) {
                                     ASql.Int("FolderID", row.FolderID)
                                         .Int("SolutionMode", 0)
                                         .Text("Name", "")
                                         .Text("Description", "");
                                   });
      }
    }
    const std::string bytes = StorageBytes(FStorage);
    // The ID may change here: it is new for a first save, and also when the row was deleted in the
    // meantime.
    row.ID = UpdateOrInsert(*FConnection, "OBJECTS",
                            {"SolutionID", "ProjectIdentity", "ObjectIdentity", "Code", "Name",
                             "Description", "Storage"},
                            row.ID, [&](TtsrSql& ASql) {
                              ASql.Int("SolutionID", row.SolutionID)
                                  .Int("ProjectIdentity", row.ProjectIdentity)
                                  .Int("ObjectIdentity", row.ObjectIdentity)
                                  .Int("Code", row.Code)
                                  .Text("Name", row.Name)
                                  .Text("Description", row.Description)
                                  .Bytes("Storage", bytes);
                            });
    // A single object uses its own row ID as its identity, which is known only after the insert. A
    // new object with identity 0 that receives ID 42 is therefore updated to identity 42 in the
    // same transaction.
    if (row.IsSingleObject && row.ObjectIdentity != row.ID) {
      row.ObjectIdentity = row.ID;
      TtsrSql(*FConnection, "UPDATE OBJECTS SET ObjectIdentity = :ID WHERE ID = :ID")
          .Int("ID", row.ID)
          .Exec();
    }
    transaction.Commit();
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
  FObjectTable = row;
  return true;
}

bool TtsrServerController::SaveSolution() {
  if (!CheckConnected()) return false;
  // As in SaveObject, a copy is saved and taken over after the commit. The solution's objects are
  // not written here.
  TtsrSolutionTable row = FSolutionTable;
  try {
    rtl::TDBTransaction transaction(*FConnection);
    const std::string bytes = StorageBytes(FStorage);
    row.ID = UpdateOrInsert(*FConnection, "SOLUTIONS",
                            {"FolderID", "SolutionMode", "Name", "Description", "Storage"},
                            row.ID, [&](TtsrSql& ASql) {
                              ASql.Int("FolderID", row.FolderID)
                                  .Int("SolutionMode", row.SolutionMode)
                                  .Text("Name", row.Name)
                                  .Text("Description", row.Description)
                                  .Bytes("Storage", bytes);
                            });
    transaction.Commit();
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
  FSolutionTable = row;
  return true;
}

bool TtsrServerController::DeleteSolution(int AID) {
  if (!CheckConnected()) return false;
  try {
    rtl::TDBTransaction transaction(*FConnection);
    // The objects go first, while their solution still exists, and in one transaction, so that no
    // object is left pointing to a missing solution.
    TtsrSql(*FConnection, "DELETE FROM OBJECTS WHERE SolutionID = :ID").Int("ID", AID).Exec();
    TtsrSql(*FConnection, "DELETE FROM SOLUTIONS WHERE ID = :ID").Int("ID", AID).Exec();
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
}

bool TtsrServerController::DeleteObject(int AID) {
  if (!CheckConnected()) return false;
  try {
    // One statement needs no transaction of its own. An ID that does not exist deletes nothing and
    // still counts as success.
    TtsrSql(*FConnection, "DELETE FROM OBJECTS WHERE ID = :ID").Int("ID", AID).Exec();
    return true;
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
}

void TtsrServerController::RemoveUnusedObjects(int ASolutionID, const std::vector<int>& AIdentities) {
  RequireLogOn();
  // The list starts with 0 so that it is never empty, as "NOT IN ()" is not valid SQL on most
  // servers. The identities 7 and 9 give "0, 7, 9"; with no identities, the objects of the
  // solution with a non-zero identity are deleted. The values are integers, so joining them into
  // the text needs no quoting.
  std::string kept = "0";
  for (int identity : AIdentities) kept += ", " + std::to_string(identity);
  TtsrSql(*FConnection,
          "DELETE FROM OBJECTS WHERE SolutionID = :ID AND ObjectIdentity NOT IN (" + kept + ")")
      .Int("ID", ASolutionID)
      .Exec();
}

// Folders

int TtsrServerController::AddFolder(int AParentID, const std::string& AName,
                                    const std::string& ADescription) {
  RequireLogOn();
  return InsertRow(*FConnection, "FOLDERS", {"ParentID", "Name", "Description"}, [&](TtsrSql& ASql) {
    // FolderPath is not among the columns, because the schema's triggers derive it. A parent of 0
    // becomes a null, which makes a root folder.
    ASql.IntOrNull("ParentID", AParentID).Text("Name", AName).Text("Description", ADescription);
  });
}

void TtsrServerController::RenameFolder(int AID, const std::string& AName) {
  RequireLogOn();
  TtsrSql update(*FConnection, "UPDATE FOLDERS SET Name = :Name WHERE ID = :ID");
  // The count shows whether the folder exists. The paths of the folder and of those below it
  // follow through the triggers.
  if (update.Text("Name", AName).Int("ID", AID).Exec() != 1) {
    throw rtl::EDatabaseError("Folder " + std::to_string(AID) + " does not exist");
  }
}

std::string TtsrServerController::FolderPath(int AID) {
  RequireLogOn();
  TtsrSql sql(*FConnection, "SELECT FolderPath FROM FOLDERS WHERE ID = :ID");
  sql.Int("ID", AID);
  // An unknown folder gives an empty path rather than an error.
  return sql.Open() ? sql.TextOf("FolderPath") : std::string();
}

// Users

int TtsrServerController::ActiveAdminCount(int AExceptID) {
  // Counts the others only, so 0 means that the excepted user is the last active Admin or that
  // there is none.
  TtsrSql sql(*FConnection,
              "SELECT count(*) FROM USERS WHERE Admin = :Admin AND Active = :Active AND ID <> :ID");
  sql.Bool("Admin", true).Bool("Active", true).Int("ID", AExceptID);
  sql.Open();
  return sql.Query().Fields(0)->Value().AsInteger();
}

// Only answers and neither raises nor shows a message; callers choose between an exception and a
// warning.
bool TtsrServerController::RequireAdministrator() { return FConnected && FUser.Administrator; }

std::vector<TtsrUserRow> TtsrServerController::ListUsers() {
  if (!RequireAdministrator()) throw rtl::Exception(kNotAdministrator);
  TtsrSql sql(*FConnection, std::string("SELECT ") + kUserColumns +
                                " FROM USERS ORDER BY FirstName, LastName, ID");
  std::vector<TtsrUserRow> rows;
  // Open already stands on the first row. The comma expression moves on first and then tests for
  // the end, so an empty table skips the loop.
  for (bool row = sql.Open(); row; row = (sql.Query().Next(), !sql.Query().Eof())) {
    rows.push_back(ReadUser(sql));
  }
  return rows;
}

void TtsrServerController::CheckUserEdit(const TtsrUserRow& ARow, const std::string& APassword,
                                         bool ANew) {
  if (!RequireAdministrator()) throw rtl::Exception(kNotAdministrator);
  if (BlankName(ARow.UserName)) throw rtl::Exception("The user name cannot be blank.");
  bool storedAdmin = false;
  bool storedActive = false;
  // The stored flags are read from the database, not taken from the caller, so removing the Admin
  // role is noticed as well as giving it. A new user has no row, and both flags stay false.
  if (!ANew) {
    TtsrSql sql(*FConnection, "SELECT Admin, Active FROM USERS WHERE ID = :ID");
    sql.Int("ID", ARow.ID);
    if (!sql.Open()) throw rtl::EDatabaseError("User " + std::to_string(ARow.ID) + " does not exist");
    storedAdmin = sql.BoolOf("Admin");
    storedActive = sql.BoolOf("Active");
  }
  const bool touchesAdmin = storedAdmin || ARow.Admin;
  // Changing one's own password is no reset, and neither is the first password of a new user, so
  // both are open to an administrator without the Admin role.
  const bool resetsPassword = !ANew && !APassword.empty() && ARow.ID != FUser.ID;
  if ((touchesAdmin || resetsPassword) && !FUser.Admin) throw rtl::Exception(kNotAdmin);
  // Applies only when an active Admin would lose the role or become inactive. If the sole active
  // Admin is saved with Admin off, the count of others is 0 and the edit is refused; with a second
  // active Admin it is 1 and the edit passes.
  if (storedAdmin && storedActive && !(ARow.Admin && ARow.Active) && ActiveAdminCount(ARow.ID) == 0) {
    throw rtl::Exception("The last Admin user keeps the Admin role.");
  }
}

int TtsrServerController::AddUser(const TtsrUserRow& ARow, const std::string& APassword) {
  CheckUserEdit(ARow, APassword, true);
  // An empty password is stored as an empty text, not as a hash, and VerifyPassword lets only an
  // empty entry match it.
  const std::string hash = APassword.empty() ? std::string() : HashPassword(APassword, FHashIterations);
  return InsertRow(*FConnection, "USERS", kUserInsertColumns,
                   [&](TtsrSql& ASql) { BindUser(ASql, ARow).Text("Password", hash); });
}

void TtsrServerController::UpdateUser(const TtsrUserRow& ARow, const std::string& APassword) {
  CheckUserEdit(ARow, APassword, false);
  std::string text =
      "UPDATE USERS SET Active = :Active, FirstName = :FirstName, LastName = :LastName, Company = "
      ":Company, Department = :Department, JobTitle = :JobTitle, UserName = :UserName, Admin = "
      ":Admin, Administrator = :Administrator";
  // An empty password means that the stored one stays. The same condition guards the binding
  // below, because the parameter exists only when this text is added.
  if (!APassword.empty()) text += ", Password = :Password";
  TtsrSql update(*FConnection, text + " WHERE ID = :ID");
  BindUser(update, ARow).Int("ID", ARow.ID);
  if (!APassword.empty()) update.Text("Password", HashPassword(APassword, FHashIterations));
  update.Exec();
  // An edit of one's own row takes effect on the roles at once; otherwise the session would keep
  // the old rights until the next log-on.
  if (ARow.ID == FUser.ID) {
    FUser.Admin = ARow.Admin;
    FUser.Administrator = ARow.Administrator;
  }
}

void TtsrServerController::DeleteUser(int AID) {
  if (!RequireAdministrator()) throw rtl::Exception(kNotAdministrator);
  TtsrSql sql(*FConnection, "SELECT Admin, Active FROM USERS WHERE ID = :ID");
  sql.Int("ID", AID);
  // A user who is already gone is no error, as the wanted state is reached.
  if (!sql.Open()) return;
  const bool admin = sql.BoolOf("Admin");
  const bool active = sql.BoolOf("Active");
  // Closed before the count and the delete, which work on the same table.
  sql.Query().Close();
  if (admin && !FUser.Admin) throw rtl::Exception(kNotAdmin);
  // An inactive Admin may be deleted without this test, since that takes no active one away.
  if (admin && active && ActiveAdminCount(AID) == 0) {
    throw rtl::Exception("The last Admin user cannot be deleted.");
  }
  TtsrSql(*FConnection, "DELETE FROM USERS WHERE ID = :ID").Int("ID", AID).Exec();
}

// Dialogs

int TtsrServerController::ShowExplorer(TWServerExplorerMode AMode) {
  // The dialog gets the controller itself, so it can call back for its data and changes.
  return FDialogs.ShowExplorer(*this, AMode);
}

bool TtsrServerController::ShowExplorerForFolders(TWServerExplorerMode AMode, int& AFolderID,
                                                  std::string& AFolderPath) {
  return FDialogs.ShowExplorerForFolders(*this, AMode, AFolderID, AFolderPath);
}

void TtsrServerController::ShowUsers() {
  if (!RequireAdministrator()) {
    FPrompt.Message(TtsrMessageKind::Warning, kNotAdministrator);
    return;
  }
  FDialogs.ShowUsers(*this);
}

void TtsrServerController::ShowConnection() {
  if (FConnected) {
    FPrompt.Message(TtsrMessageKind::Information,
                    "Connection is active. You cannot change the connection parameters while the "
                    "connection is established.");
    return;
  }
  try {
    // The editor works on a connection of its own, so a cancelled edit changes neither the file
    // nor FConnection. Saved values reach FConnection at the next UserConnect, which reads the
    // file again.
    rtl::TDBConnection edited;
    LoadDbIni(FFiles, edited);
    bool keepPassword = false;
    if (FDialogs.EditConnection(edited, keepPassword)) SaveDbIni(FFiles, edited, keepPassword);
  } catch (const std::exception& e) {
    ShowError(e);
  }
  FConnection->Close();
}

std::string TtsrServerController::PropertiesReport() {
  std::string report = "Driver: " + FConnection->DriverName() + "\n";
  const rtl::TConnectionParams& params = FConnection->Params();
  for (int i = 0; i < params.Count(); ++i) {
    const std::string& line = params.Lines(i);
    // For a line without '=', find returns npos and the whole line is taken as the name.
    const std::string name = line.substr(0, line.find('='));
    // The password is kept out of the report, whatever the case in which its name is written.
    if (SameAscii(name, "Password")) continue;
    report += line + "\n";
  }
  // Only an open connection is asked for its version, since running a query could itself open a
  // closed one.
  if (FConnection->Connected()) {
    const char* version = FConnection->Backend() == rtl::TDBBackend::Sqlite
                              ? "SELECT 'SQLite ' || sqlite_version()"
                              : "SELECT version()";
    try {
      TtsrSql sql(*FConnection, version);
      if (sql.Open()) report += "Server: " + sql.Query().Fields(0)->Value().AsString() + "\n";
    } catch (const rtl::Exception&) {
      // A server without a version function still has its properties.
    }
  }
  report += FUser.TextForServer() + "\n";
  return report;
}

void TtsrServerController::ShowProperties() {
  // The role is tested here because PropertiesReport makes no check of its own.
  if (!RequireAdministrator()) {
    FPrompt.Message(TtsrMessageKind::Warning, kNotAdministrator);
    return;
  }
  FDialogs.ShowProperties(PropertiesReport());
}
