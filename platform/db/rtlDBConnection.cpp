/*
 * Opens and closes database sessions and tracks one transaction at a time on them. Connecting
 * turns the driver id and parameters into a backend and a connect string, from which the session
 * is built; later calls reach it through Session(), which raises while there is none.
 * FInTransaction mirrors the transaction state and changes around the driver calls. Attached
 * queries are held as plain pointers, so they are closed before the session goes, and their back
 * pointers are cleared when the connection is destroyed.
 */
#include "platform/db/rtlDBConnection.h"

#include <algorithm>

#include "platform/data/rtlDataSet.h"
#include "platform/db/rtlDBQuery.h"
#include "platform/db/rtlDBSession.h"

namespace rtl {

namespace {

const soci::backend_factory& FactoryOf(TDBBackend ABackend) {
  switch (ABackend) {
    case TDBBackend::Sqlite: return *soci::factory_sqlite3();
    case TDBBackend::Postgres: return *soci::factory_postgresql();
    case TDBBackend::Odbc: return *soci::factory_odbc();
    case TDBBackend::MySql: return *soci::factory_mysql();
    case TDBBackend::Firebird: return *soci::factory_firebird();
  }
  // Reached only by a value outside the enumeration, since each case above returns.
  throw EDatabaseError("Unknown backend");
}

// The session is built inside a function so that a failure to connect can be caught before the
// session member exists.
soci::session Connect(TDBBackend ABackend, const std::string& AConnectString) {
  try {
    return soci::session(FactoryOf(ABackend), AConnectString);
  } catch (const std::exception& e) {
    throw EDatabaseError(e.what());
  }
}

}  // namespace

TDBSession::TDBSession(TDBBackend ABackend, const std::string& AConnectString)
    : Backend(ABackend), Sql(Connect(ABackend, AConnectString)) {}

void TDBSession::Raise(const std::exception& AError, std::string_view AContext) const {
  std::string message(AContext);
  // With the context "Cannot commit the transaction" and the driver text "disk full" this gives
  // "Cannot commit the transaction: disk full"; without a context the driver text stands alone.
  if (!message.empty()) message += ": ";
  message += AError.what();
  throw EDatabaseError(message);
}

TDBConnection::TDBConnection() = default;

TDBConnection::~TDBConnection() {
  Destroying();
  Close();
  // The queries may outlive the connection. With a null pointer their destructors skip Detach,
  // which would otherwise run on a destroyed object.
  for (TDBQuery* query : FQueries) query->FConnection = nullptr;
}

void TDBConnection::SetDriverName(std::string AName) {
  if (Connected()) throw EDatabaseError("Cannot change the driver of an open connection");
  FDriverName = std::move(AName);
}

void TDBConnection::SetConnected(bool AConnected) {
  // Asking for the present state does nothing, so a query can call Open before each run without
  // reconnecting.
  if (AConnected == Connected()) return;
  if (AConnected) {
    TDriverConnect target = BuildDriverConnect(FDriverName, FParams);
    // If the constructor throws, FSession stays null and Connected() still answers false.
    FSession = std::make_unique<TDBSession>(target.Backend, target.ConnectString);
    return;
  }
  // A copy: closing a query does not detach it, but the list must not change under the loop.
  const std::vector<TDBQuery*> queries = FQueries;
  // Each open query holds a cursor whose statement belongs to the session, so the cursors must go
  // before FSession is reset.
  for (TDBQuery* query : queries) query->Close();
  // No rollback is sent here: the flag is only reset, and a running transaction ends with its
  // session.
  FInTransaction = false;
  FSession.reset();
}

TDBBackend TDBConnection::Backend() const { return Session().Backend; }

void TDBConnection::StartTransaction() {
  TDBSession& session = Session();
  if (FInTransaction) throw EDatabaseError("A transaction is already running");
  session.Run([&] { session.Sql.begin(); }, "Cannot start a transaction");
  // Set only after begin has succeeded, so a failed start leaves no transaction to commit or roll
  // back.
  FInTransaction = true;
}

void TDBConnection::Commit() {
  TDBSession& session = Session();
  if (!FInTransaction) throw EDatabaseError("No transaction is running");
  try {
    session.Run([&] { session.Sql.commit(); }, "Cannot commit the transaction");
  } catch (...) {
    // SQLite keeps a transaction open when its commit fails (a statement still busy, a locked
    // file); PostgreSQL has ended it. Either way none is left running.
    if (session.Backend == TDBBackend::Sqlite) {
      // An error of this rollback is dropped so that the caller gets the commit's own error,
      // rethrown below.
      try {
        session.Sql.rollback();
      } catch (const std::exception&) {
      }
    }
    FInTransaction = false;
    throw;
  }
  FInTransaction = false;
}

void TDBConnection::Rollback() {
  TDBSession& session = Session();
  if (!FInTransaction) throw EDatabaseError("No transaction is running");
  // Cleared before the driver is called, so that even a failing rollback leaves the connection
  // ready for a new StartTransaction.
  FInTransaction = false;
  session.Run([&] { session.Sql.rollback(); }, "Cannot roll the transaction back");
}

TDBTransaction::TDBTransaction(TDBConnection& AConnection) : FConnection(AConnection) {
  FConnection.StartTransaction();
}

TDBTransaction::~TDBTransaction() {
  // The second test covers a transaction that was already ended directly on the connection, where
  // Rollback would raise.
  if (FDone || !FConnection.InTransaction()) return;
  try {
    FConnection.Rollback();
  } catch (const std::exception&) {
  }
}

void TDBTransaction::Commit() {
  // Set before the commit: if that throws, the destructor must not roll back a transaction that
  // someone has started on the connection since.
  FDone = true;
  FConnection.Commit();
}

TDBSession& TDBConnection::Session() const {
  if (!FSession) throw EDatabaseError("The connection is not open");
  return *FSession;
}

Variant TDBConnection::GetLastAutoGenValue(const std::string& AName) {
  TDBSession& session = Session();
  try {
    long long value = 0;
    if (session.Backend == TDBBackend::Postgres) {
      // Both functions answer for the current session and fail when no sequence has yet given a
      // value in it; that driver error leaves through Raise below.
      if (AName.empty()) {
        session.Sql << "select lastval()", soci::into(value);
      } else {
        session.Sql << "select currval(:p1)", soci::use(AName, "p1"), soci::into(value);
      }
      return Variant(static_cast<int64_t>(value));
    }
    if (!session.Sql.get_last_insert_id(AName, value)) {
      throw EDatabaseError(std::string("The ") + BackendName(session.Backend) +
                           " driver cannot report the last generated value");
    }
    return Variant(static_cast<int64_t>(value));
  } catch (const EDatabaseError&) {
    // Caught ahead of the general handler so that the message raised above is not wrapped a second
    // time.
    throw;
  } catch (const std::exception& e) {
    session.Raise(e);
  }
}

void TDBConnection::Attach(TDBQuery* AQuery) {
  // A query is listed once however often it attaches, and Detach of an unlisted query changes
  // nothing.
  if (std::find(FQueries.begin(), FQueries.end(), AQuery) == FQueries.end()) {
    FQueries.push_back(AQuery);
  }
}

void TDBConnection::Detach(TDBQuery* AQuery) {
  FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), AQuery), FQueries.end());
}

}  // namespace rtl
