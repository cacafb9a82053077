// The mapping of the database layer's driver ids and connection parameters onto the backends and
// connection strings of the client library. Every value is quoted the way its backend reads quoted
// values, so that no parameter value can add or change another key.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/rtlConnectionParams.h"

namespace rtl {

enum class TDBBackend { Sqlite, Postgres, Odbc, MySql, Firebird };

// The connection string holds the password: it is never part of a message.
struct TDriverConnect {
  TDBBackend Backend;
  std::string ConnectString;
};

// Driver ids (ASCII case ignored): "SQLite", "PG", "MSSQL" (SQL Server through the FreeTDS ODBC
// driver), "ODBC", "MySQL", "FB". Parameters: Database, Server, Port, User_Name, Password; for ODBC
// also DataSource (a DSN) and, for ODBC and MSSQL, ODBCDriver (the ODBC driver name). SQLite takes
// Database, a file path (opened as an SQLite file URI), or ":memory:" or "" for a database in
// memory, and OpenMode: an existing file is opened read-write ("ReadWrite", the default) or
// read-only ("ReadOnly"); "CreateUTF8" and "CreateUTF16" also create a missing file. Other
// parameters are ignored. Raises EDatabaseError for an unknown driver id, a Port that is not a
// decimal number, for Firebird a value holding a double quote (its connection strings have no way
// to write one), and for an SQLite file that does not exist (or, to be created, whose folder does
// not), naming the path.
TDriverConnect BuildDriverConnect(std::string_view ADriverName, const TConnectionParams& AParams);

// The client library's name of the backend: "sqlite3", "postgresql", "odbc", "mysql", "firebird".
const char* BackendName(TDBBackend ABackend);

}  // namespace rtl
