// Helpers of the database tests: a temporary folder, and the PostgreSQL test server's parameters
// (scripts/pg-test-server exports them).
#pragma once

#include <filesystem>
#include <string>

#include "platform/db/rtlConnectionParams.h"

namespace rtl::test {

// A fresh folder, removed with everything in it when the object goes.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// Fills AParams with Server, Port, User_Name and Database from TESSAR_PG_HOST, TESSAR_PG_PORT,
// TESSAR_PG_USER and TESSAR_PG_DBNAME; false when any of them is missing.
bool PgTestParams(TConnectionParams& AParams);

// Why a PostgreSQL test is skipped.
extern const char* const kPgSkipMessage;

// As PgTestParams for the servers of scripts/test by their prefix ("TESSAR_PG", "TESSAR_MYSQL",
// "TESSAR_FB"): APREFIX_HOST, _PORT, _USER, _DBNAME and, when set, _PASSWORD.
bool ServerTestParams(const char* APrefix, TConnectionParams& AParams);

}  // namespace rtl::test
