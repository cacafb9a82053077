// The mapping of the database layer's driver ids and connection parameters onto the backends and
// connection strings of the client library. Every value is quoted the way its backend reads quoted
// values, so that no parameter value can add or change another key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/rtlConnectionParams.h"

namespace rtl {

enum class TDBBackend { Sqlite, Postgres, Odbc, MySql, Firebird };

struct TDriverConnect {
  TDBBackend Backend;
  std::string ConnectString;
  // Texts that must never be shown: the password as given and as written into ConnectString.
  std::vector<std::string> Secrets;
};

// Driver ids (ASCII case ignored): "SQLite", "PG", "MSSQL" (SQL Server through the FreeTDS ODBC
// driver), "ODBC", "MySQL", "FB". Parameters: Database, Server, Port, User_Name, Password; for ODBC
// also DataSource (a DSN) and, for ODBC and MSSQL, ODBCDriver (the ODBC driver name). SQLite takes
// Database only: a file path (opened as an SQLite file URI), or ":memory:" or "" for a database in
// memory. Other parameters are ignored. Raises EDatabaseError for an unknown driver id, a Port that
// is not a decimal number, and for Firebird a value holding a double quote (its connection strings
// have no way to write one).
TDriverConnect BuildDriverConnect(std::string_view ADriverName, const TConnectionParams& AParams);

// The client library's name of the backend: "sqlite3", "postgresql", "odbc", "mysql", "firebird".
const char* BackendName(TDBBackend ABackend);

// AMessage with every occurrence of each non-empty secret replaced by "***".
std::string RemoveSecrets(std::string AMessage, const std::vector<std::string>& ASecrets);

}  // namespace rtl
