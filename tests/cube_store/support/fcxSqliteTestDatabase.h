// An SQLite database of the tests: a file below the system's temporary folder, made anew for the
// process and removed with the object, and the connection to it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "platform/base/rtlVariant.h"
#include "platform/db/rtlDBConnection.h"
#include "platform/db/rtlDBQuery.h"

class TfcxSqliteTestDatabase {
 public:
  // The file is AName_<pid>.db, one that a former run left removed first; AStatements fill it.
  explicit TfcxSqliteTestDatabase(const std::string& AName,
                                  std::initializer_list<const char*> AStatements = {})
      : FFile(std::filesystem::temp_directory_path() /
              (AName + "_" + std::to_string(::getpid()) + ".db")) {
    std::filesystem::remove(FFile);
    FConnection.SetDriverName("SQLite");
    FConnection.Params().SetValues("Database", FFile.string());
    FConnection.Params().SetValues("OpenMode", "CreateUTF8");
    Execute(AStatements);
  }
  ~TfcxSqliteTestDatabase() {
    FConnection.Close();
    std::filesystem::remove(FFile);
  }
  TfcxSqliteTestDatabase(const TfcxSqliteTestDatabase&) = delete;
  TfcxSqliteTestDatabase& operator=(const TfcxSqliteTestDatabase&) = delete;

  rtl::TDBConnection& Connection() { return FConnection; }

  // Runs the statements in turn.
  void Execute(std::initializer_list<const char*> AStatements) {
    rtl::TDBQuery LQuery;
    LQuery.SetConnection(&FConnection);
    for (const char* LSql : AStatements) {
      LQuery.SetSQL(LSql);
      LQuery.ExecSQL();
    }
  }
  // The first field of the first row of query ASql.
  rtl::Variant Value(const std::string& ASql) {
    rtl::TDBQuery LQuery;
    LQuery.SetConnection(&FConnection);
    LQuery.SetSQL(ASql);
    LQuery.Open();
    return LQuery.Fields(0)->Value();
  }

 private:
  const std::filesystem::path FFile;
  rtl::TDBConnection FConnection;
};
