// The repository's tables (FOLDERS, SOLUTIONS, OBJECTS, USERS) for SQLite and PostgreSQL. The schema
// does what clients expect of the server: identities, GUID defaults, and every folder's FolderPath
// (its ancestors' names and its own, joined by "/") kept up to date by triggers, also when an
// ancestor is renamed or moved.
#pragma once

#include <string>
#include <vector>

#include "platform/db/rtlDBConnection.h"

// The statements that create the schema on ABackend; empty for backends whose schema is not ours
// (SQL Server through ODBC and the others: their tables must exist).
std::vector<std::string> RepositorySchemaStatements(rtl::TDBBackend ABackend);

// Creates the schema in one transaction when the connection's database has no FOLDERS table;
// returns whether it did. Raises rtl::EDatabaseError when the tables are missing on a backend
// without a schema of ours, and with the driver's message when a statement fails (nothing is left
// created then).
bool EnsureRepositorySchema(rtl::TDBConnection& AConnection);
