// The ODBC cursor. The client library gives the statement handle; the statement is prepared,
// bound, run, described and fetched here, through ODBC itself. The library rewrites ":name"
// markers into "?" by a scan of its own that takes the cast "::" for a marker, so that the driver
// expects a parameter no one binds; its dynamic row then asks for the column count before the
// statement runs, which the PostgreSQL driver answers only by having the server parse it, and a
// failure there reads "Failed to get result columns count", without the driver's reason. Here the
// markers are the ones this layer found, the statement runs before it is described, and every
// failure carries the driver's message. Each row's values are read
// once when the row is fetched (SQLGetData allows each column once, in order); texts are read as
// UTF-16, which every driver converts from its own character set, and turned into UTF-8 here.
// Numbers, dates and times are read as their texts: a value no field type holds is then refused
// by this cursor, one value at a time, instead of failing the driver's conversion and the fetch.
#include <soci/odbc/soci-odbc.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/rtlBcd.h"
#include "platform/base/rtlConvert.h"
#include "platform/base/rtlText.h"
#include "platform/data/rtlDataSet.h"
#include "platform/db/rtlDBCursor.h"
#include "platform/db/rtlDBSession.h"
#include "platform/db/rtlDBValueText.h"

namespace rtl {

namespace {

// The field type of an ODBC column type, and the C type its values are fetched as.
TFieldType TypeOfSql(SQLSMALLINT AType, SQLSMALLINT& ACType) {
  switch (AType) {
    case SQL_BIT: ACType = SQL_C_BIT; return ftBoolean;
    // Every integer is read as 64-bit, and as its text: a driver may report a narrower type than
    // its values need, or an integer type for reals (the SQLite driver does both for columns
    // without a declared type), and would cut them to integers without a word.
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: ACType = SQL_C_CHAR; return ftLargeint;
    case SQL_REAL: ACType = SQL_C_CHAR; return ftSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE: ACType = SQL_C_CHAR; return ftFloat;
    case SQL_DECIMAL:
    case SQL_NUMERIC: ACType = SQL_C_CHAR; return ftFMTBcd;
    case SQL_TYPE_DATE: ACType = SQL_C_CHAR; return ftDate;
    case SQL_TYPE_TIME: ACType = SQL_C_CHAR; return ftTime;
    case SQL_TYPE_TIMESTAMP: ACType = SQL_C_CHAR; return ftTimeStamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: ACType = SQL_C_BINARY; return ftBlob;
    case SQL_GUID: ACType = SQL_C_CHAR; return ftGuid;
    // Long texts too (the PostgreSQL driver reports its text columns so): their values are read
    // whole.
    default: ACType = SQL_C_WCHAR; return ftString;
  }
}

bool Failed(SQLRETURN AStatus) {
  return AStatus != SQL_SUCCESS && AStatus != SQL_SUCCESS_WITH_INFO;
}

class TOdbcCursor : public TDBCursor {
 public:
  TOdbcCursor(TDBSession& ASession, TBoundStatement AStatement)
      : FSession(ASession), FBound(std::move(AStatement)), FStatement(ASession.Sql) {
    FSession.Run([&] { FStatement.alloc(); });
    FHandle = static_cast<soci::odbc_statement_backend*>(FStatement.get_backend())->hstmt_;
    const std::string text = QuestionMarks(FBound.Text);
    if (Failed(SQLPrepare(FHandle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                          SQL_NTS))) {
      RaiseOdbc("Cannot prepare the statement");
    }
    BindParameters();
  }

  bool Execute() override {
    // A cursor still open from the last run is closed before the statement runs again.
    SQLFreeStmt(FHandle, SQL_CLOSE);
    const SQLRETURN status = SQLExecute(FHandle);
    if (Failed(status) && status != SQL_NO_DATA) RaiseOdbc("Cannot run the statement");
    SQLSMALLINT count = 0;
    if (Failed(SQLNumResultCols(FHandle, &count))) RaiseOdbc("Cannot count the result columns");
    if (count == 0) throw EDatabaseError("The SQL statement returns no result set");
    if (FColumns.empty()) Describe(count);
    return Fetch();
  }

  // Runs a statement that returns no rows; the count of rows it changed (0 when the driver cannot
  // tell).
  int64_t RunCommand() {
    const SQLRETURN status = SQLExecute(FHandle);
    if (status == SQL_NO_DATA) return 0;  // a searched change that met no row
    if (Failed(status)) RaiseOdbc("Cannot run the statement");
    SQLLEN count = 0;
    if (Failed(SQLRowCount(FHandle, &count)) || count < 0) return 0;
    return count;
  }

  bool Next() override { return Fetch(); }

  bool IsNull(int AColumn) const override { return FCells[AColumn].Null; }

  void GetValue(int AColumn, Variant& AOut) const override {
    const TCell& cell = FCells[AColumn];
    if (cell.Null) {
      AOut.SetNull();
      return;
    }
    switch (FColumns[AColumn].Type) {
      case ftBoolean: AOut = Variant(cell.Bit); return;
      case ftSingle: AOut = Variant(static_cast<float>(Real(AColumn, cell.Text))); return;
      case ftLargeint: GetNumber(AColumn, cell.Text, AOut); return;
      case ftFloat:
        if (FColumns[AColumn].Typing == TDBColumnTyping::Fixed) {
          AOut = Variant(Real(AColumn, cell.Text));
        } else {
          GetNumber(AColumn, cell.Text, AOut);
        }
        return;
      case ftFMTBcd: {
        TBcd value;
        if (!TryStrToBcd(cell.Text, value)) RaiseUnreadable(AColumn, cell.Text);
        AOut = Variant(value);
        return;
      }
      case ftDate:
      case ftTime:
      case ftTimeStamp: {
        TSqlDateTimeParts parts;
        if (!TryParseSqlDateTime(cell.Text, parts)) RaiseUnreadable(AColumn, cell.Text);
        if (FColumns[AColumn].Type == ftTimeStamp) {
          AOut = Variant(SqlPartsToTimeStamp(parts));
        } else {
          AOut = Variant::FromDate(SqlPartsToDateTime(parts));
        }
        return;
      }
      default: AOut.SetString(cell.Text); return;
    }
  }

 private:
  struct TCell {
    bool Null = true;
    bool Bit = false;
    std::string Text;  // UTF-8 text, ASCII text of numbers and dates, or bytes
  };

  // A float's text, as the drivers write them ("Infinity" included).
  double Real(int AColumn, std::string_view AText) const {
    const bool negative = !AText.empty() && AText.front() == '-';
    const std::string_view body = negative ? AText.substr(1) : AText;
    if (body == "Infinity" || body == "infinity" || body == "inf") {
      return negative ? -std::numeric_limits<double>::infinity()
                      : std::numeric_limits<double>::infinity();
    }
    double value = 0;
    if (!TryStrToFloat(AText, value)) RaiseUnreadable(AColumn, AText);
    return value;
  }

  // A value of a column the driver calls integer, which widens the column when it is none.
  void GetNumber(int AColumn, const std::string& AText, Variant& AOut) const {
    int64_t whole = 0;
    double real = 0;
    if (TryStrToInt64(AText, whole)) {
      NoteInteger(AColumn, whole);
      switch (FColumns[AColumn].Type) {
        case ftLargeint: AOut = Variant(whole); return;
        case ftFloat: AOut = Variant(static_cast<double>(whole)); return;
        default: AOut = Variant(IntegerToBcd(whole)); return;
      }
    }
    if (!TryStrToFloat(AText, real)) RaiseUnreadable(AColumn, AText);
    if (FColumns[AColumn].Type == ftLargeint) Widen(AColumn, WiderForReal(AColumn));
    if (FColumns[AColumn].Type == ftFloat) {
      AOut = Variant(real);
      return;
    }
    TBcd value;
    if (!TryStrToBcd(AText, value)) RaiseUnreadable(AColumn, AText);
    AOut = Variant(value);
  }

  // The driver text with its markers (":p1", ...) as ODBC's "?"; the cast "::" and ":=" stay.
  static std::string QuestionMarks(const std::string& AText) {
    std::string result;
    result.reserve(AText.size());
    char quote = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
      const char c = AText[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"' || c == '`') {
        quote = c;
      } else if (c == ':' && i + 1 < AText.size() && (AText[i + 1] == ':' || AText[i + 1] == '=')) {
        result += c;
        result += AText[++i];
        continue;
      } else if (c == ':' && i + 2 < AText.size() && AText[i + 1] == 'p' &&
                 AText[i + 2] >= '0' && AText[i + 2] <= '9') {
        i += 2;
        while (i + 1 < AText.size() && AText[i + 1] >= '0' && AText[i + 1] <= '9') ++i;
        result += '?';
        continue;
      }
      result += c;
    }
    return result;
  }

  // One parameter per marker occurrence, bound to its value in FBound (which stays in place).
  void BindParameters() {
    FIndicators.assign(FBound.Occurrences.size(), 0);
    for (size_t i = 0; i < FBound.Occurrences.size(); ++i) {
      TBoundValue& value = FBound.Values[FBound.Occurrences[i]];
      SQLLEN& indicator = FIndicators[i];
      const auto number = static_cast<SQLUSMALLINT>(i + 1);
      SQLRETURN status;
      switch (value.Kind) {
        case TBoundValue::bkInteger:
          status = SQLBindParameter(FHandle, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0,
                                    0, &value.Integer, 0, &indicator);
          break;
        case TBoundValue::bkFloat:
          status = SQLBindParameter(FHandle, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0,
                                    0, &value.Float, 0, &indicator);
          break;
        default:
          indicator = value.Kind == TBoundValue::bkNull ? SQL_NULL_DATA
                                                        : static_cast<SQLLEN>(value.Text.size());
          status = SQLBindParameter(FHandle, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                    std::max<SQLULEN>(value.Text.size(), 1), 0,
                                    value.Text.data(), static_cast<SQLLEN>(value.Text.size()),
                                    &indicator);
          break;
      }
      if (Failed(status)) RaiseOdbc("Cannot bind a parameter");
    }
  }

  [[noreturn]] void RaiseOdbc(const char* AContext) const {
    SQLCHAR state[8] = {};
    SQLCHAR text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::string message = AContext;
    if (SQLGetDiagRec(SQL_HANDLE_STMT, FHandle, 1, state, &native, text, sizeof text, &length) ==
        SQL_SUCCESS) {
      message += std::string(": ") + reinterpret_cast<const char*>(text);
    }
    throw EDatabaseError(message);
  }

  void Describe(SQLSMALLINT ACount) {
    FKinds.resize(ACount);
    FCells.resize(ACount);
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(ACount); ++i) {
      SQLCHAR name[256] = {};
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      if (Failed(SQLDescribeCol(FHandle, i, name, sizeof name, &nameLength, &type, &size, &digits,
                                &nullable))) {
        RaiseOdbc("Cannot describe a result column");
      }
      TDBColumn column;
      column.Name = reinterpret_cast<const char*>(name);
      column.Type = TypeOfSql(type, FKinds[i - 1]);
      if (column.Type == ftLargeint) column.Typing = TDBColumnTyping::IntegerToFloat;
      if (column.Type == ftString && size > 0 && size < 65536) column.Size = static_cast<int>(size);
      FColumns.push_back(std::move(column));
    }
  }

  bool Fetch() {
    const SQLRETURN status = SQLFetch(FHandle);
    if (status == SQL_NO_DATA) {
      SQLCloseCursor(FHandle);
      return false;
    }
    if (Failed(status)) RaiseOdbc("Cannot fetch a row");
    for (size_t i = 0; i < FCells.size(); ++i) Read(static_cast<SQLUSMALLINT>(i + 1), FCells[i]);
    return true;
  }

  void Read(SQLUSMALLINT AColumn, TCell& ACell) {
    const SQLSMALLINT ctype = FKinds[AColumn - 1];
    ACell.Null = false;
    if (ctype != SQL_C_BIT) {
      ReadChunks(AColumn, ctype, ACell);
      return;
    }
    unsigned char bit = 0;
    SQLLEN indicator = 0;
    if (Failed(SQLGetData(FHandle, AColumn, ctype, &bit, 0, &indicator))) {
      RaiseOdbc("Cannot read a value");
    }
    ACell.Null = indicator == SQL_NULL_DATA;
    ACell.Bit = bit != 0;
  }

  // Texts and bytes of any length: SQLGetData hands them over in pieces, each text piece ending
  // in a terminator that the next piece overwrites.
  void ReadChunks(SQLUSMALLINT AColumn, SQLSMALLINT ACType, TCell& ACell) {
    const size_t unit = ACType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : ACType == SQL_C_CHAR ? 1 : 0;
    FBuffer.clear();
    char piece[4096];
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN status =
          SQLGetData(FHandle, AColumn, ACType, piece, sizeof piece, &indicator);
      if (status == SQL_NO_DATA) break;
      if (Failed(status)) RaiseOdbc("Cannot read a value");
      if (indicator == SQL_NULL_DATA) {
        ACell.Null = true;
        return;
      }
      const size_t room = sizeof piece - unit;
      const bool more = indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room;
      size_t got = more ? room : static_cast<size_t>(indicator);
      if (unit > 1) got -= got % unit;
      FBuffer.append(piece, got);
      if (!more || status == SQL_SUCCESS) break;
    }
    if (ACType == SQL_C_WCHAR) {
      std::u16string wide(FBuffer.size() / sizeof(SQLWCHAR), u'\0');
      std::memcpy(wide.data(), FBuffer.data(), wide.size() * sizeof(SQLWCHAR));
      ACell.Text = Utf16ToUtf8(wide);
    } else {
      ACell.Text = FBuffer;
    }
  }

  TDBSession& FSession;
  TBoundStatement FBound;  // bound by reference: declared before the statement, destroyed after it
  soci::statement FStatement;
  SQLHSTMT FHandle = nullptr;  // owned by the statement
  std::vector<SQLLEN> FIndicators;  // per parameter
  std::vector<SQLSMALLINT> FKinds;  // per column, the C type its values are fetched as
  std::vector<TCell> FCells;
  std::string FBuffer;
};

}  // namespace

std::unique_ptr<TDBCursor> CreateOdbcCursor(TDBSession& ASession, TBoundStatement AStatement) {
  return std::make_unique<TOdbcCursor>(ASession, std::move(AStatement));
}

int64_t RunOdbcCommand(TDBSession& ASession, TBoundStatement AStatement) {
  return TOdbcCursor(ASession, std::move(AStatement)).RunCommand();
}

}  // namespace rtl
