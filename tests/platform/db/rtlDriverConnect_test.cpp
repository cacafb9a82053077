/*
 * Checks how connection parameters become the connect string of a database driver.
 * BuildDriverConnect takes a driver name and a TConnectionParams and gives a backend and a string,
 * which the tests compare exactly, mostly for values full of separators. The PostgreSQL string is
 * first read back by libpq's own parser, while those of the other drivers are compared as text.
 * Further tests cover the SQLite open modes and the input refused with EDatabaseError.
 */
#include "platform/db/rtlDriverConnect.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <map>

#include "platform/data/rtlDataSet.h"

namespace rtl {
namespace {

// A blank, both quotes, "=", ";", braces and a backslash: whatever a connection string could be
// split at.
const std::string kHostile = "a b'c\"d=e;f}g\\h password=x";

// Puts the same value into each text parameter, so one call tests the quoting of them all. The
// port stays a number because other text there is refused.
TConnectionParams Params(const std::string& AValue) {
  TConnectionParams params;
  params.SetValues("Server", AValue);
  params.SetValues("Port", "5432");
  params.SetValues("Database", AValue);
  params.SetValues("User_Name", AValue);
  params.SetValues("Password", AValue);
  return params;
}

// Splits the string as libpq itself would. A parse failure comes back as an "error" entry, so the
// caller's map comparison fails and prints libpq's message.
std::map<std::string, std::string> ParsedByLibpq(const std::string& AConnectString) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(AConnectString.c_str(), &error);
  std::map<std::string, std::string> result;
  if (options == nullptr) {
    result["error"] = error != nullptr ? error : "?";
    PQfreemem(error);
    return result;
  }
  // The array ends at a null keyword. Options the string does not set have a null value and are
  // skipped, which leaves just the keys that were really given.
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val != nullptr) result[o->keyword] = o->val;
  }
  PQconninfoFree(options);
  return result;
}

TEST(rtlDriverConnect, PostgresValuesCannotInjectKeys) {
  const TDriverConnect target = BuildDriverConnect("PG", Params(kHostile));
  EXPECT_EQ(target.Backend, TDBBackend::Postgres);
  const auto parsed = ParsedByLibpq(target.ConnectString);
  const std::map<std::string, std::string> expected = {
      {"host", kHostile},
      {"port", "5432"},
      {"dbname", kHostile},
      {"user", kHostile},
      {"password", kHostile},
      {"client_encoding", "UTF8"},
      {"options", "-c datestyle=ISO,YMD -c bytea_output=hex"}};
  // Comparing whole maps catches added keys as well as changed values. If the blank in kHostile
  // ended a value, host would be just "a" and the rest would be read as further keys.
  EXPECT_EQ(parsed, expected);
}

TEST(rtlDriverConnect, QuotedFormsOfTheOtherDrivers) {
  struct TCase {
    const char* Driver;
    TDBBackend Backend;
    const char* Value;
    std::string Expected;
  };
  // Each driver has its own escape. MySQL puts a backslash before a quote or backslash, ODBC
  // doubles a closing brace, so e}f becomes e}}f within braces, and Firebird wraps values in
  // double quotes after joining server, port and database into one service.
  const TCase cases[] = {
      {"mysql", TDBBackend::MySql, "a b'c=d;e\\f",
       "host='a b\\'c=d;e\\\\f' port='5432' db='a b\\'c=d;e\\\\f' user='a b\\'c=d;e\\\\f' "
       "password='a b\\'c=d;e\\\\f' charset='utf8mb4'"},
      {"MSSQL", TDBBackend::Odbc, "a b'c=d;e}f",
       "DRIVER={FreeTDS};SERVER={a b'c=d;e}}f};PORT=5432;DATABASE={a b'c=d;e}}f};"
       "UID={a b'c=d;e}}f};PWD={a b'c=d;e}}f};ClientCharset=UTF-8;"},
      {"FB", TDBBackend::Firebird, "a b'c=d;e",
       "service=\"a b'c=d;e/5432:a b'c=d;e\" user=\"a b'c=d;e\" password=\"a b'c=d;e\" "
       "charset=\"UTF8\" "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Driver);
    const TDriverConnect target = BuildDriverConnect(c.Driver, Params(c.Value));
    EXPECT_EQ(target.Backend, c.Backend);
    EXPECT_EQ(target.ConnectString, c.Expected);
  }
  TConnectionParams odbc;
  odbc.SetValues("DataSource", "My DSN;UID=x");
  odbc.SetValues("User_Name", "u");
  // The semicolon forces braces around the DSN, since it would otherwise end the value and start a
  // second UID; the plain "u" stays bare.
  EXPECT_EQ(BuildDriverConnect("ODBC", odbc).ConnectString, "DSN={My DSN;UID=x};UID=u;");
  odbc.SetValues("User_Name", " u");  // braced where a driver would drop the blank
  EXPECT_EQ(BuildDriverConnect("ODBC", odbc).ConnectString, "DSN={My DSN;UID=x};UID={ u};");
}

TEST(rtlDriverConnect, SqliteOpensAFileUri) {
  TConnectionParams params;
  params.SetValues("Database", "/tmp/it's a \"db\" x=y;z%.db");
  // A create mode is needed because these files need not exist; it ends up as mode=rwc.
  params.SetValues("OpenMode", "CreateUTF8");
  const TDriverConnect target = BuildDriverConnect("SQLite", params);
  EXPECT_EQ(target.Backend, TDBBackend::Sqlite);
  EXPECT_EQ(target.ConnectString,
            "db=file:///tmp/it%27s%20a%20%22db%22%20x%3Dy%3Bz%25.db?mode=rwc");
  params.SetValues("Database", "a b.db");
  EXPECT_EQ(BuildDriverConnect("sqlite", params).ConnectString, "db=file:a%20b.db?mode=rwc");
  // An empty name means a database in memory, and the open mode set above then leaves no trace in
  // the string.
  params.SetValues("Database", "");
  EXPECT_EQ(BuildDriverConnect("SQLite", params).ConnectString, ":memory:");
  params.SetValues("Database", ":memory:");
  EXPECT_EQ(BuildDriverConnect("SQLite", params).ConnectString, ":memory:");
}

// A data connection opens an existing file only, and says which path it did not find.
TEST(rtlDriverConnect, SqliteOpensExistingFilesUnlessAskedToCreate) {
  const struct {
    const char* OpenMode;
    const char* Database;
    const char* Result;  // the connection string, or the message
  } cases[] = {
      {"", "/", "db=file:///?mode=rw"},
      {"ReadOnly", "/", "db=file:///?mode=ro"},
      {"", "/no/such/x.db", "Cannot open the SQLite database '/no/such/x.db': no such file"},
      {"ReadWrite", "/no/such/x.db", "Cannot open the SQLite database '/no/such/x.db': no such file"},
      {"CreateUTF16", "/no/such/x.db",
       "Cannot create the SQLite database '/no/such/x.db': no such folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.OpenMode) + " " + c.Database);
    TConnectionParams params;
    params.SetValues("Database", c.Database);
    params.SetValues("OpenMode", c.OpenMode);
    // One column serves both outcomes: if a refusal is expected but a string is returned, the
    // comparison inside the try block fails.
    try {
      EXPECT_EQ(BuildDriverConnect("SQLite", params).ConnectString, c.Result);
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), c.Result);
    }
  }
}

TEST(rtlDriverConnect, RefusedParameters) {
  TConnectionParams params;
  params.SetValues("Port", "5432 host=evil");
  EXPECT_THROW(BuildDriverConnect("PG", params), EDatabaseError);
  EXPECT_THROW(BuildDriverConnect("MSSQL", params), EDatabaseError);
  // The port is cleared so that the double quote in the password is the reason for the refusal.
  params.SetValues("Port", "");
  params.SetValues("Password", "a\"b");
  try {
    BuildDriverConnect("FB", params);
    // Reached only if nothing was thrown; without it a missing refusal would pass unnoticed.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()).find("a\"b"), std::string::npos);  // the password is not shown
  }
  try {
    BuildDriverConnect("Oracle", params);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Driver 'Oracle' is unknown");
  }
}

TEST(rtlDriverConnect, BackendNames) {
  EXPECT_EQ(BackendName(TDBBackend::Postgres), std::string("postgresql"));
}

}  // namespace
}  // namespace rtl
