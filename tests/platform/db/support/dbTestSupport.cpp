#include "dbTestSupport.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace rtl::test {

const char* const kPgSkipMessage =
    "PostgreSQL test server not running: TESSAR_PG_HOST, TESSAR_PG_PORT, TESSAR_PG_USER and "
    "TESSAR_PG_DBNAME are not set (eval \"$(scripts/pg-test-server start)\" sets them)";

TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessar-db-test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

bool PgTestParams(TConnectionParams& AParams) {
  const char* host = std::getenv("TESSAR_PG_HOST");
  const char* port = std::getenv("TESSAR_PG_PORT");
  const char* user = std::getenv("TESSAR_PG_USER");
  const char* dbname = std::getenv("TESSAR_PG_DBNAME");
  if (host == nullptr || port == nullptr || user == nullptr || dbname == nullptr) return false;
  AParams.SetValues("Server", host);
  AParams.SetValues("Port", port);
  AParams.SetValues("User_Name", user);
  AParams.SetValues("Database", dbname);
  return true;
}

bool ServerTestParams(const char* APrefix, TConnectionParams& AParams) {
  const std::string prefix = APrefix;
  const std::pair<const char*, const char*> keys[] = {{"_HOST", "Server"},
                                                      {"_PORT", "Port"},
                                                      {"_USER", "User_Name"},
                                                      {"_DBNAME", "Database"},
                                                      {"_PASSWORD", "Password"}};
  for (const auto& [suffix, key] : keys) {
    const char* value = std::getenv((prefix + suffix).c_str());
    if (value == nullptr && std::string_view(suffix) != "_PASSWORD") return false;
    if (value != nullptr) AParams.SetValues(key, value);
  }
  return true;
}

}  // namespace rtl::test

// The Firebird client library keeps the character converters it opens on its first connection
// attempt (and the numbers of its password check) for the life of the process, and the PostgreSQL
// ODBC driver keeps blocks of its own; the leak checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfbclient.so\nleak:psqlodbcw.so\n";
}
