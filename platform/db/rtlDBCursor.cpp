#include "platform/db/rtlDBCursor.h"

#include "platform/data/rtlDataSet.h"
#include "platform/db/rtlDBSession.h"

namespace rtl {

void TDBCursor::RaiseUnreadable(int AColumn, std::string_view AText) const {
  const TDBColumn& column = FColumns[AColumn];
  throw EValueUnreadable("Cannot read the value '" + std::string(AText) + "' of field '" +
                             column.Name + "' as " + FieldTypeDisplayName(column.Type),
                         std::string(AText));
}

std::unique_ptr<TDBCursor> CreateCursor(TDBSession& ASession, TBoundStatement AStatement,
                                        bool AGenericRows) {
  if (!AGenericRows && ASession.Backend == TDBBackend::Sqlite) {
    return CreateSqliteCursor(ASession, std::move(AStatement));
  }
  if (!AGenericRows && ASession.Backend == TDBBackend::Postgres) {
    return CreatePgCursor(ASession, std::move(AStatement));
  }
  if (!AGenericRows && ASession.Backend == TDBBackend::Odbc) {
    return CreateOdbcCursor(ASession, std::move(AStatement));
  }
  return CreateRowCursor(ASession, std::move(AStatement));
}

int64_t RunCommand(TDBSession& ASession, TBoundStatement& AStatement, bool AInTransaction) {
  if (ASession.Backend == TDBBackend::Odbc) return RunOdbcCommand(ASession, std::move(AStatement));
  return ASession.Run([&]() -> int64_t {
    soci::statement statement(ASession.Sql);
    statement.alloc();
    statement.prepare(AStatement.Text);
    ExchangeUses(ASession.Sql, statement, AStatement);
    statement.define_and_bind();
    statement.execute(true);
    if (ASession.Backend != TDBBackend::Firebird) return statement.get_affected_rows();
    // Firebird runs every statement in the session's transaction, and a table created there is
    // not seen by the next statement until it commits: outside an explicit transaction a command
    // commits as it would with the other drivers; inside one the caller's commit or rollback
    // decides. Its backend cannot count the rows of a statement that has none (DDL).
    int64_t changed = 0;
    try {
      changed = statement.get_affected_rows();
    } catch (const soci::soci_error&) {
    }
    if (!AInTransaction) ASession.Sql.commit();
    return changed;
  });
}

}  // namespace rtl
