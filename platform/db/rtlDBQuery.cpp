/*
 * Runs SQL on a connection and presents the result as dataset fields. Setting the text scans it
 * for markers and rebuilds the parameters; opening binds them, creates and runs a cursor, and
 * makes one field per column. The fields keep no values of their own but read the cursor's current
 * row, so they depend on FCursor being set. FRowIndex and FFirstRowExists let a return to the
 * first row avoid running the statement when nothing has moved.
 */
#include "platform/db/rtlDBQuery.h"

#include "platform/db/rtlDBConnection.h"
#include "platform/db/rtlDBCursor.h"
#include "platform/db/rtlDBSession.h"

namespace rtl {

class TDBQuery::TDBField : public TField {
 public:
  TDBField(TDBQuery& AQuery, std::string AName, const TDBColumn& AColumn, int AIndex)
      : TField(AQuery, std::move(AName), AColumn.Type, AColumn.Size, AIndex), FQuery(AQuery) {}

 protected:
  bool ReadIsNull() const override { return FQuery.FCursor->IsNull(Index()); }
  void ReadValue(Variant& AOut) const override {
    FQuery.FCursor->GetValue(Index(), AOut);
    FollowColumnType();
  }
  bool ReadCell(TFieldCell& AOut) const override {
    const bool LRead = FQuery.FCursor->GetCell(Index(), AOut);
    // Done even when no cell was delivered, because the attempt itself may have widened the
    // column.
    FollowColumnType();
    return LRead;
  }

 private:
  // A value may have widened the column's type.
  void FollowColumnType() const {
    const TFieldType LType = FQuery.FCursor->Columns()[static_cast<size_t>(Index())].Type;
    if (LType != DataType()) SetDataType(LType);
  }

  const TDBQuery& FQuery;
};

TDBQuery::TDBQuery() = default;

TDBQuery::~TDBQuery() {
  Destroying();
  // Has to happen here: once this destructor is done, the virtual DoClose no longer reaches this
  // class.
  Close();
  ClearFields();
  if (FConnection != nullptr) FConnection->Detach(this);
}

void TDBQuery::SetConnection(TDBConnection* AConnection) {
  if (AConnection == FConnection) return;
  Close();
  if (FConnection != nullptr) FConnection->Detach(this);
  FConnection = AConnection;
  if (FConnection != nullptr) FConnection->Attach(this);
}

void TDBQuery::SetSQL(std::string AText) {
  // The cursor was made for the old text and its parameters. Values assigned to earlier parameters
  // are lost, even if the new text uses the same names.
  Close();
  FSQL = std::move(AText);
  FMarkers = ScanSqlMarkers(FSQL);
  FParams.Clear();
  for (const std::string& name : FMarkers.Names) FParams.Add(name);
}

TDBConnection& TDBQuery::OpenConnection() {
  if (FConnection == nullptr) throw EDatabaseError("The query has no connection");
  FConnection->Open();
  return *FConnection;
}

int64_t TDBQuery::ExecSQL() {
  TDBConnection& connection = OpenConnection();
  TDBSession& session = connection.Session();
  TBoundStatement statement = BindStatement(FMarkers, FParams, session.Backend);
  // If the command raises, RowsAffected keeps the count of the previous run.
  FRowsAffected = RunCommand(session, statement, connection.InTransaction());
  return FRowsAffected;
}

void TDBQuery::MakeFields() {
  ClearFields();
  const auto& columns = FCursor->Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    std::string name = columns[i].Name;
    // The loop goes on until the name is free: columns "id", "id_1", "id" become "id", "id_1",
    // "id_2", because the first suffix is already taken.
    for (int suffix = 1; FindField(name) != nullptr; ++suffix) {
      name = columns[i].Name + "_" + std::to_string(suffix);
    }
    AddField(std::make_unique<TDBField>(*this, std::move(name), columns[i], static_cast<int>(i)));
  }
}

bool TDBQuery::DoOpen() {
  TDBSession& session = OpenConnection().Session();
  std::unique_ptr<TDBCursor> cursor =
      CreateCursor(session, BindStatement(FMarkers, FParams, session.Backend), FGenericRows);
  // The cursor is run while still local, so a failing statement never reaches FCursor. The fields
  // come afterwards, since the columns are known only once it has run.
  const bool hasRow = cursor->Execute();
  FCursor = std::move(cursor);
  MakeFields();
  FRowIndex = 0;
  FFirstRowExists = hasRow;
  return hasRow;
}

bool TDBQuery::DoFirst() {
  // Still on the first row, or on an empty result that was never moved: the remembered answer
  // does, and the statement is not run again.
  if (FRowIndex == 0) return FFirstRowExists;
  bool hasRow = false;
  if (!FCursor->Rewind(hasRow)) hasRow = FCursor->Execute();
  FRowIndex = 0;
  FFirstRowExists = hasRow;
  return hasRow;
}

bool TDBQuery::DoNext() {
  // Counted even when no row follows, so that a later First knows the cursor has left its starting
  // position.
  ++FRowIndex;
  return FCursor->Next();
}

void TDBQuery::DoClose() { FCursor.reset(); }

}  // namespace rtl
