// A query: SQL text with ":name" parameters run on a connection, read as a forward-only dataset.
// Its fields are made when it opens, from the columns of the result. First after the cursor moved
// runs the statement again (on SQLite and the ODBC, MySQL and Firebird drivers) or goes back to the
// first row of the result held on the client (PostgreSQL). The query owns its parameters and
// fields; it refers to its connection, which closes it on disconnecting and detaches it when
// destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/data/rtlDataSet.h"
#include "platform/db/rtlParams.h"
#include "platform/db/rtlSqlMarkers.h"

namespace rtl {

class TDBConnection;
class TDBCursor;

class TDBQuery : public TDataSet {
 public:
  TDBQuery();
  ~TDBQuery() override;

  TDBConnection* Connection() const { return FConnection; }
  // Closes the query first.
  void SetConnection(TDBConnection* AConnection);

  const std::string& SQL() const { return FSQL; }
  // Closes the query and re-creates Params from the markers of the text: one parameter per name,
  // in order of first appearance, without data type or value.
  void SetSQL(std::string AText);
  TParams& Params() { return FParams; }
  const TParams& Params() const { return FParams; }
  // Raises EDatabaseError "Parameter 'AName' not found" on a miss.
  TParam& ParamByName(std::string_view AName) const { return FParams.ParamByName(AName); }

  // Runs a statement that returns no rows (connecting first when needed); the count of rows it
  // changed. Raises EDatabaseError as Open does.
  int64_t ExecSQL();
  int64_t RowsAffected() const { return FRowsAffected; }

  // Reads the result through the client library's dynamic rows, whatever the backend (testing the
  // path the ODBC, MySQL and Firebird drivers take). Takes effect at the next Open.
  void SetGenericRows(bool AOn) { FGenericRows = AOn; }

 protected:
  // Open connects the connection when needed. It raises EDatabaseError without a connection, for a
  // parameter of the text that Params lacks or that has neither a data type nor a value, for a
  // statement that returns no result set, and with the driver's message when the database refuses
  // the statement. Duplicate column names become fields "name_1", "name_2", ...
  bool DoOpen() override;
  bool DoFirst() override;
  bool DoNext() override;
  void DoClose() override;

 private:
  friend class TDBConnection;
  class TDBField;
  TDBConnection& OpenConnection();
  void MakeFields();

  TDBConnection* FConnection = nullptr;
  std::string FSQL;
  TSqlMarkers FMarkers;
  TParams FParams;
  std::unique_ptr<TDBCursor> FCursor;
  int64_t FRowIndex = 0;  // rows moved since the statement ran or rewound
  bool FFirstRowExists = false;
  int64_t FRowsAffected = 0;
  bool FGenericRows = false;
};

}  // namespace rtl
