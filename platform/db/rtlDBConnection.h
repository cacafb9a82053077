// A database connection: a driver id and its parameters, opened through the client library. The
// connection owns its session; queries attached to it are closed when it disconnects and are
// detached when it is destroyed. No text that the connection shows or raises holds the password.
// A connection and its queries serve one thread at a time: an open SQLite query holds the
// connection's lock while it stands on a row, so that another thread using the connection waits
// until the query moves past its last row or closes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/rtlComponent.h"
#include "platform/base/rtlVariant.h"
#include "platform/db/rtlConnectionParams.h"
#include "platform/db/rtlDriverConnect.h"

namespace rtl {

class TDBQuery;
struct TDBSession;

class TDBConnection : public TComponent {
 public:
  TDBConnection();
  ~TDBConnection() override;

  const std::string& DriverName() const { return FDriverName; }
  // Raises EDatabaseError while connected.
  void SetDriverName(std::string AName);
  // Changes take effect at the next connect.
  TConnectionParams& Params() { return FParams; }
  const TConnectionParams& Params() const { return FParams; }

  bool Connected() const { return FSession != nullptr; }
  // Connecting raises EDatabaseError with the driver's message (password removed) and leaves the
  // connection closed; disconnecting closes the attached queries first.
  void SetConnected(bool AConnected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The backend of the open connection; raises EDatabaseError when not connected.
  TDBBackend Backend() const;

  // One transaction at a time on the open connection. StartTransaction raises EDatabaseError when
  // not connected or when a transaction runs; Commit and Rollback raise when none runs (a failed
  // commit leaves none running: the database has then rolled it back or, on SQLite, it is rolled
  // back here). Disconnecting rolls a running transaction back.
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FInTransaction; }

  // The value generated for the last row inserted through this connection: the row id on SQLite,
  // the current value of sequence AName (or of the last sequence used, when AName is empty) on
  // PostgreSQL, the last insert id elsewhere. Raises EDatabaseError when not connected or when the
  // driver cannot tell.
  Variant GetLastAutoGenValue(const std::string& AName = "");

  // For the query layer: the open session (raises EDatabaseError when not connected).
  TDBSession& Session() const;

 private:
  friend class TDBQuery;
  void Attach(TDBQuery* AQuery);
  void Detach(TDBQuery* AQuery);

  std::string FDriverName;
  TConnectionParams FParams;
  std::unique_ptr<TDBSession> FSession;
  std::vector<TDBQuery*> FQueries;
  bool FInTransaction = false;
};

// A transaction for a scope: started by the constructor, rolled back by the destructor unless
// committed (errors of that rollback are swallowed, since it runs while an error unwinds).
class TDBTransaction {
 public:
  explicit TDBTransaction(TDBConnection& AConnection);
  ~TDBTransaction();
  TDBTransaction(const TDBTransaction&) = delete;
  TDBTransaction& operator=(const TDBTransaction&) = delete;
  void Commit();

 private:
  TDBConnection& FConnection;
  bool FDone = false;
};

}  // namespace rtl
