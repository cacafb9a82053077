// The PostgreSQL cursor. The client library prepares, binds and runs the statement, which leaves
// the whole result on the client; the values are read from that result by the columns' server types
// (every type the library does not know is read as text instead of failing the query).
#include <soci/postgresql/soci-postgresql.h>

#include <charconv>
#include <string>

#include "platform/base/rtlBcd.h"
#include "platform/data/rtlDataSet.h"
#include "platform/db/rtlDBCursor.h"
#include "platform/db/rtlDBSession.h"
#include "platform/db/rtlDBValueText.h"

namespace rtl {

namespace {

// The server's type oids (pg_type), fixed since the earliest releases.
enum : Oid {
  oidBool = 16,
  oidBytea = 17,
  oidChar = 18,
  oidName = 19,
  oidInt8 = 20,
  oidInt2 = 21,
  oidInt4 = 23,
  oidText = 25,
  oidOid = 26,
  oidJson = 114,
  oidXml = 142,
  oidFloat4 = 700,
  oidFloat8 = 701,
  oidBpChar = 1042,
  oidVarChar = 1043,
  oidDate = 1082,
  oidTime = 1083,
  oidTimeStamp = 1114,
  oidTimeStampTz = 1184,
  oidTimeTz = 1266,
  oidNumeric = 1700,
  oidUuid = 2950,
  oidJsonb = 3802
};

// The type chosen here also picks the branch of GetValue that reads the column. An oid is an
// unsigned 32-bit number, too large for ftInteger in its upper half, so it shares the 64-bit type
// with int8.
TFieldType TypeOfOid(Oid AOid) {
  switch (AOid) {
    case oidBool: return ftBoolean;
    case oidBytea: return ftBlob;
    case oidInt2: return ftSmallint;
    case oidInt4: return ftInteger;
    case oidInt8:
    case oidOid: return ftLargeint;
    case oidFloat4: return ftSingle;
    case oidFloat8: return ftFloat;
    case oidNumeric: return ftFMTBcd;
    case oidDate: return ftDate;
    case oidTime:
    case oidTimeTz: return ftTime;
    case oidTimeStamp:
    case oidTimeStampTz: return ftTimeStamp;
    case oidChar:
    case oidBpChar: return ftFixedChar;
    case oidUuid: return ftGuid;
    case oidJson:
    case oidJsonb:
    case oidXml: return ftMemo;
    default: return ftString;  // text, varchar, name and every type read as its text
  }
}

class TPgCursor : public TDBCursor {
 public:
  // The statement is prepared and bound once, and Execute may then run it repeatedly. No output
  // variable is registered here, since the values are read from the result itself.
  TPgCursor(TDBSession& ASession, TBoundStatement AStatement)
      : FSession(ASession), FBound(std::move(AStatement)), FStatement(ASession.Sql) {
    FSession.Run([&] {
      FStatement.alloc();
      FStatement.prepare(FBound.Text);
      ExchangeUses(FSession.Sql, FStatement, FBound);
      FStatement.define_and_bind();
    });
  }

  bool Execute() override {
    // Cleared first, so that a run that throws leaves no pointer to the result of the previous
    // run.
    FResult = nullptr;
    FSession.Run([&] { FStatement.execute(false); });
    PGresult* result = Result();
    // A command such as an UPDATE without RETURNING ends with PGRES_COMMAND_OK and is refused
    // here, after it has run. A query that finds no rows passes, because it still has columns.
    if (result == nullptr || PQresultStatus(result) != PGRES_TUPLES_OK || PQnfields(result) == 0) {
      throw EDatabaseError("The SQL statement returns no result set");
    }
    FResult = result;
    FRowCount = PQntuples(result);
    FRow = 0;
    // Describe appends to FColumns, so a second run must not call it again; the columns of the
    // first run stay in force.
    if (FColumns.empty()) Describe();
    return FRowCount > 0;
  }

  // The result is held whole, so going back to its first row needs no new query. An empty result
  // still returns true and reports the missing row through AHasRow.
  bool Rewind(bool& AHasRow) override {
    FRow = 0;
    AHasRow = FRowCount > 0;
    return true;
  }

  // Execute has already placed the cursor on row 0, so the step comes before the test: with 3 rows
  // the calls give true, true, false.
  bool Next() override { return ++FRow < FRowCount; }

  bool IsNull(int AColumn) const override { return PQgetisnull(FResult, FRow, AColumn) != 0; }

  void GetValue(int AColumn, Variant& AOut) const override {
    // The null test has to come first, because PQgetvalue returns an empty string for a null, just
    // as for an empty text.
    if (PQgetisnull(FResult, FRow, AColumn)) {
      AOut.SetNull();
      return;
    }
    const char* data = PQgetvalue(FResult, FRow, AColumn);
    const std::string_view text(data, static_cast<size_t>(PQgetlength(FResult, FRow, AColumn)));
    switch (FColumns[AColumn].Type) {
      case ftBoolean: AOut = Variant(text == "t"); return;
      case ftSmallint: AOut = Variant(Number<int16_t>(AColumn, text)); return;
      case ftInteger: AOut = Variant(Number<int32_t>(AColumn, text)); return;
      case ftLargeint: AOut = Variant(Number<int64_t>(AColumn, text)); return;
      case ftSingle: AOut = Variant(Number<float>(AColumn, text)); return;
      case ftFloat: AOut = Variant(Number<double>(AColumn, text)); return;
      case ftFMTBcd: {
        FScratch.assign(text);
        TBcd value;
        if (!TryStrToBcd(FScratch, value)) RaiseUnreadable(AColumn, text);
        AOut = Variant(value);
        return;
      }
      case ftDate:
      case ftTime:
      case ftTimeStamp: {
        TSqlDateTimeParts parts;
        if (!TryParseSqlDateTime(text, parts)) RaiseUnreadable(AColumn, text);
        if (FColumns[AColumn].Type == ftTimeStamp) {
          AOut = Variant(SqlPartsToTimeStamp(parts));
        } else {
          AOut = Variant::FromDate(SqlPartsToDateTime(parts));
        }
        return;
      }
      case ftBlob:
        if (!TryDecodeHexBytes(text, FScratch)) RaiseUnreadable(AColumn, text);
        AOut.SetString(FScratch);
        return;
      default: AOut.SetString(text); return;
    }
  }

 private:
  // The whole text must be one number that fits T: "40000" as int16_t is an out-of-range error,
  // while "12x" parses as 12 without error and is caught because end stops short of the text's
  // end.
  template <typename T>
  T Number(int AColumn, std::string_view AText) const {
    T value{};
    const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    if (error != std::errc() || end != AText.data() + AText.size()) RaiseUnreadable(AColumn, AText);
    return value;
  }

  // The cast holds only for a session on the PostgreSQL backend.
  PGresult* Result() {
    return static_cast<soci::postgresql_statement_backend*>(FStatement.get_backend())
        ->result_.get_result();
  }

  void Describe() {
    const int count = PQnfields(FResult);
    for (int i = 0; i < count; ++i) {
      TDBColumn column;
      column.Name = PQfname(FResult, i);
      const Oid type = PQftype(FResult, i);
      column.Type = TypeOfOid(type);
      const int modifier = PQfmod(FResult, i);
      // The server's modifier is the declared length plus 4, so varchar(20) reports 24 and gives
      // 20. A column without a length reports -1 and keeps the default size.
      if ((type == oidVarChar || type == oidBpChar) && modifier >= 4) column.Size = modifier - 4;
      FColumns.push_back(std::move(column));
    }
  }

  TDBSession& FSession;
  TBoundStatement FBound;  // bound by reference: declared before the statement, destroyed after it
  soci::statement FStatement;
  const PGresult* FResult = nullptr;  // owned by the statement
  int FRowCount = 0;
  int FRow = 0;
  mutable std::string FScratch;  // decoded bytes and numeric texts, reused across values
};

}  // namespace

std::unique_ptr<TDBCursor> CreatePgCursor(TDBSession& ASession, TBoundStatement AStatement) {
  return std::make_unique<TPgCursor>(ASession, std::move(AStatement));
}

}  // namespace rtl
