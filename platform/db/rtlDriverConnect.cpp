#include "platform/db/rtlDriverConnect.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/rtlText.h"
#include "platform/data/rtlDataSet.h"

namespace rtl {

namespace {

// libpq and the MySQL backend: '...' with backslash escapes.
std::string SingleQuotedEscaped(std::string_view AValue) {
  std::string result;
  for (char c : AValue) {
    if (c == '\\' || c == '\'') result += '\\';
    result += c;
  }
  return result;
}

// ODBC: {...} with a closing brace doubled.
std::string BraceEscaped(std::string_view AValue) {
  std::string result;
  for (char c : AValue) {
    result += c;
    if (c == '}') result += '}';
  }
  return result;
}

// An SQLite file URI: every byte but the unreserved ones and "/" percent-encoded, so that the
// connection string holds no blank, quote or "=" the backend could split at.
std::string SqliteFileUri(std::string_view APath) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string result = APath.starts_with('/') ? "file://" : "file:";
  for (unsigned char c : APath) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += kHex[c >> 4];
      result += kHex[c & 15];
    }
  }
  return result;
}

std::string CheckedPort(const TConnectionParams& AParams) {
  std::string port = AParams.Values("Port");
  if (port.empty()) return port;
  if (port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw EDatabaseError("The connection parameter Port must be a number, not '" + port + "'");
  }
  return port;
}

// A data connection never creates its file: a mistyped path would give an empty database whose
// first query fails far from the cause. The URI's mode makes SQLite itself refuse to create it;
// the checks before name the path.
TDriverConnect Sqlite(const TConnectionParams& AParams) {
  const std::string database = AParams.Values("Database");
  if (database.empty() || database == ":memory:") return {TDBBackend::Sqlite, ":memory:"};
  const std::string openMode = AParams.Values("OpenMode");
  const bool create = SameAsciiText(openMode, "CreateUTF8") || SameAsciiText(openMode, "CreateUTF16");
  std::error_code error;
  if (create) {
    const std::filesystem::path folder = std::filesystem::path(database).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
      throw EDatabaseError("Cannot create the SQLite database '" + database +
                           "': no such folder");
    }
  } else if (!std::filesystem::exists(database, error)) {
    throw EDatabaseError("Cannot open the SQLite database '" + database + "': no such file");
  }
  const char* mode = create ? "rwc" : SameAsciiText(openMode, "ReadOnly") ? "ro" : "rw";
  return {TDBBackend::Sqlite, "db=" + SqliteFileUri(database) + "?mode=" + mode};
}

// Keys written as key='value' (libpq, MySQL).
TDriverConnect QuotedKeys(TDBBackend ABackend, const TConnectionParams& AParams,
                          const char* ADatabaseKey, const std::string& AExtra) {
  TDriverConnect result{ABackend, {}};
  const std::string port = CheckedPort(AParams);
  const std::pair<const char*, std::string> keys[] = {{"host", AParams.Values("Server")},
                                                      {"port", port},
                                                      {ADatabaseKey, AParams.Values("Database")},
                                                      {"user", AParams.Values("User_Name")},
                                                      {"password", AParams.Values("Password")}};
  for (const auto& [key, value] : keys) {
    if (value.empty()) continue;
    result.ConnectString += std::string(key) + "='" + SingleQuotedEscaped(value) + "' ";
  }
  result.ConnectString += AExtra;
  return result;
}

TDriverConnect Odbc(const TConnectionParams& AParams, const std::string& ADefaultDriver) {
  TDriverConnect result{TDBBackend::Odbc, {}};
  std::string driver = AParams.Values("ODBCDriver");
  if (driver.empty()) driver = ADefaultDriver;
  // The driver manager reads DSN and DRIVER, and takes braces; the other keys go to the driver,
  // and PostgreSQL's takes no braces: those values are braced only when they must be.
  const std::pair<const char*, std::string> keys[] = {
      {"DSN", ADefaultDriver.empty() ? AParams.Values("DataSource") : std::string()},
      {"DRIVER", driver},
      {"SERVER", AParams.Values("Server")},
      {"PORT", CheckedPort(AParams)},
      {"DATABASE", AParams.Values("Database")},
      {"UID", AParams.Values("User_Name")},
      {"PWD", AParams.Values("Password")}};
  for (const auto& [key, value] : keys) {
    if (value.empty()) continue;
    const bool manager = std::string_view(key) == "DSN" || std::string_view(key) == "DRIVER";
    const bool plain = !manager && value.find_first_of(";{}=") == std::string::npos &&
                       value.front() != ' ' && value.back() != ' ';
    result.ConnectString +=
        std::string(key) + "=" + (plain ? value : "{" + BraceEscaped(value) + "}") + ";";
  }
  if (!ADefaultDriver.empty()) result.ConnectString += "ClientCharset=UTF-8;";
  return result;
}

TDriverConnect Firebird(const TConnectionParams& AParams) {
  TDriverConnect result{TDBBackend::Firebird, {}};
  const std::string server = AParams.Values("Server");
  const std::string port = CheckedPort(AParams);
  std::string service = AParams.Values("Database");
  if (!server.empty()) service = server + (port.empty() ? "" : "/" + port) + ":" + service;
  const std::pair<const char*, std::string> keys[] = {{"service", service},
                                                      {"user", AParams.Values("User_Name")},
                                                      {"password", AParams.Values("Password")},
                                                      {"charset", "UTF8"}};
  for (const auto& [key, value] : keys) {
    if (value.empty()) continue;
    if (value.find('"') != std::string::npos) {
      throw EDatabaseError(std::string("The Firebird driver cannot take a double quote in the ") +
                           key + " value");
    }
    result.ConnectString += std::string(key) + "=\"" + value + "\" ";
  }
  return result;
}

}  // namespace

TDriverConnect BuildDriverConnect(std::string_view ADriverName, const TConnectionParams& AParams) {
  if (SameAsciiText(ADriverName, "SQLite")) return Sqlite(AParams);
  if (SameAsciiText(ADriverName, "PG")) {
    // The values are read as text: ISO dates and hex byte strings whatever the server's defaults.
    return QuotedKeys(TDBBackend::Postgres, AParams, "dbname",
                      "client_encoding='UTF8' options='-c datestyle=ISO,YMD -c bytea_output=hex'");
  }
  if (SameAsciiText(ADriverName, "MySQL")) {
    return QuotedKeys(TDBBackend::MySql, AParams, "db", "charset='utf8mb4'");
  }
  if (SameAsciiText(ADriverName, "MSSQL")) return Odbc(AParams, "FreeTDS");
  if (SameAsciiText(ADriverName, "ODBC")) return Odbc(AParams, "");
  if (SameAsciiText(ADriverName, "FB")) return Firebird(AParams);
  throw EDatabaseError("Driver '" + std::string(ADriverName) + "' is unknown");
}

const char* BackendName(TDBBackend ABackend) {
  switch (ABackend) {
    case TDBBackend::Sqlite: return "sqlite3";
    case TDBBackend::Postgres: return "postgresql";
    case TDBBackend::Odbc: return "odbc";
    case TDBBackend::MySql: return "mysql";
    case TDBBackend::Firebird: return "firebird";
  }
  return "";
}

}  // namespace rtl
