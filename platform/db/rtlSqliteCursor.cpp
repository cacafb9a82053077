// The SQLite cursor. The client library prepares, binds and steps the statement; the values are
// read straight from the SQLite statement, by the column's declared type: the library's own typing
// would cut 64-bit integers to 32 bits and deliver computed columns as texts. A column without a
// declared type (an expression, or a type name that says nothing) is typed by its values, since
// SQLite keeps whatever each row holds: by the first value that is not null, widened when a later
// one needs it.
#include <soci/sqlite3/soci-sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/base/rtlBcd.h"
#include "platform/base/rtlConvert.h"
#include "platform/base/rtlText.h"
#include "platform/data/rtlDataSet.h"
#include "platform/db/rtlDBCursor.h"
#include "platform/db/rtlDBSession.h"
#include "platform/db/rtlDBValueText.h"

namespace rtl {

namespace {

using sqlite_api::sqlite3_stmt;

// Gives the statement a row of its own to fetch; the values stay in the SQLite statement.
class TStepInto : public soci::details::into_type_base {
 public:
  void define(soci::details::statement_impl&, int&) override {}
  void pre_exec(int) override {}
  void pre_fetch() override {}
  void post_fetch(bool, bool) override {}
  void clean_up() override {}
  std::size_t size() const override { return 1; }
};

bool Contains(const std::string& AText, const char* APart) {
  return AText.find(APart) != std::string::npos;
}

// The field type of a declared column type, following SQLite's own affinity rules where they
// apply (every integer is 64-bit); ftUnknown for a type that says nothing.
TFieldType DeclaredType(const char* ADeclared, int& ASize) {
  ASize = 0;
  if (ADeclared == nullptr) return ftUnknown;
  std::string upper(ADeclared);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (Contains(upper, "BOOL")) return ftBoolean;
  if (Contains(upper, "INT")) return ftLargeint;
  if (Contains(upper, "CHAR") || Contains(upper, "CLOB") || Contains(upper, "TEXT")) {
    const size_t open = upper.find('(');
    if (open != std::string::npos) ASize = std::atoi(upper.c_str() + open + 1);
    return ftString;
  }
  if (Contains(upper, "BLOB") || Contains(upper, "BINARY")) return ftBlob;
  if (Contains(upper, "TIMESTAMP")) return ftTimeStamp;
  if (Contains(upper, "DATETIME")) return ftDateTime;
  if (Contains(upper, "DATE")) return ftDate;
  if (Contains(upper, "TIME")) return ftTime;
  if (Contains(upper, "REAL") || Contains(upper, "FLOA") || Contains(upper, "DOUB")) return ftFloat;
  if (Contains(upper, "MONEY") || Contains(upper, "CURRENCY")) return ftCurrency;
  if (Contains(upper, "DEC") || Contains(upper, "NUMERIC")) return ftFMTBcd;
  return ftUnknown;
}

// The type a column typed by its values takes from a value of storage class AStorage: bytes are
// read as text. Before its first value that is not null the column reads as an integer, the
// narrowest type, which any value may widen.
TFieldType StorageType(int AStorage) {
  switch (AStorage) {
    case SQLITE_NULL:
    case SQLITE_INTEGER: return ftLargeint;
    case SQLITE_FLOAT: return ftFloat;
    default: return ftString;
  }
}

// A float that an integer holds as it is.
bool IsWholeInt64(double AValue) {
  return AValue == std::trunc(AValue) && std::fabs(AValue) < 9.2e18;
}

// The connection's lock, held while a row is current: reading the row's cells then re-enters a
// lock this thread holds, which takes no atomic operation, instead of taking the lock anew for
// every cell. A connection serves one thread at a time, so that nothing else waits for it.
class TRowLock {
 public:
  TRowLock() = default;
  TRowLock(const TRowLock&) = delete;
  TRowLock& operator=(const TRowLock&) = delete;
  ~TRowLock() { Release(); }

  void Hold(sqlite3_stmt* AStatement) {
    if (FMutex != nullptr || AStatement == nullptr) return;
    FMutex = sqlite_api::sqlite3_db_mutex(sqlite_api::sqlite3_db_handle(AStatement));
    if (FMutex != nullptr) sqlite_api::sqlite3_mutex_enter(FMutex);
  }
  void Release() {
    if (FMutex != nullptr) sqlite_api::sqlite3_mutex_leave(std::exchange(FMutex, nullptr));
  }

 private:
  sqlite_api::sqlite3_mutex* FMutex = nullptr;
};

class TSqliteCursor : public TDBCursor {
 public:
  TSqliteCursor(TDBSession& ASession, TBoundStatement AStatement)
      : FSession(ASession), FBound(std::move(AStatement)), FStatement(ASession.Sql) {
    FSession.Run([&] {
      FStatement.alloc();
      FStatement.prepare(FBound.Text);
      ExchangeUses(FSession.Sql, FStatement, FBound);
      FStatement.exchange(soci::details::into_type_ptr(new TStepInto));
      FStatement.define_and_bind();
    });
    if (sqlite_api::sqlite3_column_count(Stmt()) == 0) {
      throw EDatabaseError("The SQL statement returns no result set");
    }
  }

  bool Execute() override {
    FRowLock.Release();
    const bool hasRow = FSession.Run([&] { return FStatement.execute(true); });
    FStmt = Stmt();
    if (FColumns.empty()) Describe(hasRow);
    FDone = !hasRow;
    if (hasRow) FRowLock.Hold(FStmt);
    return hasRow;
  }

  // The rows after the first are stepped here rather than fetched through the statement, whose
  // bookkeeping per row costs about as much as the step: the values stay in the SQLite statement
  // either way. A step after the last row would start the query again, so none is made.
  bool Next() override {
    FRowLock.Release();
    if (FDone) return false;
    const int status = sqlite_api::sqlite3_step(FStmt);
    if (status == SQLITE_ROW) {
      FRowLock.Hold(FStmt);
      return true;
    }
    FDone = true;
    if (status == SQLITE_DONE) return false;
    FSession.Raise(std::runtime_error(
        sqlite_api::sqlite3_errmsg(sqlite_api::sqlite3_db_handle(FStmt))));
  }

  bool IsNull(int AColumn) const override {
    return sqlite_api::sqlite3_column_type(FStmt, AColumn) == SQLITE_NULL;
  }

  void GetValue(int AColumn, Variant& AOut) const override {
    const int storage = sqlite_api::sqlite3_column_type(FStmt, AColumn);
    if (storage == SQLITE_NULL) {
      AOut.SetNull();
      return;
    }
    WidenFor(AColumn, storage);
    switch (FColumns[AColumn].Type) {
      case ftLargeint:
        if (storage == SQLITE_INTEGER) {
          const int64_t value = sqlite_api::sqlite3_column_int64(FStmt, AColumn);
          NoteInteger(AColumn, value);
          AOut = Variant(value);
          return;
        }
        break;
      case ftFloat:
        if (storage != SQLITE_TEXT && storage != SQLITE_BLOB) {
          AOut = Variant(sqlite_api::sqlite3_column_double(FStmt, AColumn));
          return;
        }
        break;
      case ftString:
        if (storage == SQLITE_BLOB) {
          AOut.SetString(Utf8OrLegacy(Bytes(AColumn)));
        } else {
          AOut.SetString(Utf8OrLegacy(Text(AColumn)));
        }
        return;
      case ftBlob: AOut.SetString(Bytes(AColumn)); return;
      default: break;
    }
    GetConverted(AColumn, storage, AOut);
  }

  // The cases GetValue delivers as they are stored. A cell is read through the column's value:
  // one call into the connection (and its lock) per cell, not one per property of the cell. The
  // connection serves one thread at a time, which is what reading that value needs.
  bool GetCell(int AColumn, TFieldCell& AOut) const override {
    sqlite_api::sqlite3_value* value = sqlite_api::sqlite3_column_value(FStmt, AColumn);
    const int storage = sqlite_api::sqlite3_value_type(value);
    if (storage == SQLITE_NULL) {
      AOut.Kind = TFieldCell::fcNull;
      return true;
    }
    switch (FColumns[AColumn].Type) {
      case ftLargeint:
        if (storage != SQLITE_INTEGER) return false;
        AOut.Kind = TFieldCell::fcInt;
        AOut.Int = sqlite_api::sqlite3_value_int64(value);
        NoteInteger(AColumn, AOut.Int);
        return true;
      case ftFloat:
        if (storage == SQLITE_TEXT || storage == SQLITE_BLOB) return false;
        // An integer that may widen the column is read through GetValue.
        if (storage == SQLITE_INTEGER && FColumns[AColumn].Typing != TDBColumnTyping::Fixed &&
            IsBeyondDoubleIntegers(sqlite_api::sqlite3_value_int64(value))) {
          return false;
        }
        AOut.Kind = TFieldCell::fcFloat;
        AOut.Float = sqlite_api::sqlite3_value_double(value);
        return true;
      case ftString: {
        if (storage == SQLITE_BLOB) return false;
        const unsigned char* text = sqlite_api::sqlite3_value_text(value);
        const int size = sqlite_api::sqlite3_value_bytes(value);
        AOut.Text = {reinterpret_cast<const char*>(text), static_cast<size_t>(size)};
        if (!IsValidUtf8(AOut.Text)) return false;
        AOut.Kind = TFieldCell::fcText;
        return true;
      }
      default: return false;
    }
  }

 private:
  sqlite3_stmt* Stmt() {
    return static_cast<soci::sqlite3_statement_backend*>(FStatement.get_backend())->stmt_;
  }

  std::string_view Text(int AColumn) const {
    const unsigned char* text = sqlite_api::sqlite3_column_text(FStmt, AColumn);
    const int size = sqlite_api::sqlite3_column_bytes(FStmt, AColumn);
    return {reinterpret_cast<const char*>(text), static_cast<size_t>(size)};
  }
  std::string_view Bytes(int AColumn) const {
    const void* bytes = sqlite_api::sqlite3_column_blob(FStmt, AColumn);
    const int size = sqlite_api::sqlite3_column_bytes(FStmt, AColumn);
    return {static_cast<const char*>(bytes), static_cast<size_t>(size)};
  }
  // AText as it is when it is UTF-8, else decoded from the legacy code page into FScratch.
  std::string_view Utf8OrLegacy(std::string_view AText) const {
    if (IsValidUtf8(AText)) return AText;
    FScratch = LegacyToUtf8(AText);
    return FScratch;
  }

  // Widens the type of a column that may widen, for a value of storage class AStorage (not null)
  // that its type cannot hold as it is.
  void WidenFor(int AColumn, int AStorage) const {
    const TDBColumn& column = FColumns[AColumn];
    if (column.Typing == TDBColumnTyping::Fixed) return;
    const bool text = AStorage == SQLITE_TEXT || AStorage == SQLITE_BLOB;
    if (column.Typing == TDBColumnTyping::ByValues && text && column.Type != ftString) {
      Widen(AColumn, ftString);
    } else if (column.Type == ftLargeint && AStorage == SQLITE_FLOAT &&
               !IsWholeInt64(sqlite_api::sqlite3_column_double(FStmt, AColumn))) {
      Widen(AColumn, WiderForReal(AColumn));
    } else if (column.Type == ftLargeint && AStorage == SQLITE_TEXT) {
      // A number in a text: read as a float when no integer holds it.
      int64_t whole = 0;
      double number = 0;
      const std::string_view value = Text(AColumn);
      if (!TryStrToInt64(value, whole) && TryStrToFloat(value, number)) {
        Widen(AColumn, WiderForReal(AColumn));
      }
    } else if (column.Type == ftFloat && AStorage == SQLITE_INTEGER) {
      NoteInteger(AColumn, sqlite_api::sqlite3_column_int64(FStmt, AColumn));
    }
  }

  void Describe(bool AHasRow) {
    const int count = sqlite_api::sqlite3_column_count(FStmt);
    for (int i = 0; i < count; ++i) {
      TDBColumn column;
      const char* name = sqlite_api::sqlite3_column_name(FStmt, i);
      column.Name = name != nullptr ? name : "";
      column.Type = DeclaredType(sqlite_api::sqlite3_column_decltype(FStmt, i), column.Size);
      if (column.Type == ftLargeint) column.Typing = TDBColumnTyping::IntegerToFloat;
      if (column.Type == ftUnknown) {
        column.Typing = TDBColumnTyping::ByValues;
        column.Type = AHasRow ? StorageType(sqlite_api::sqlite3_column_type(FStmt, i)) : ftLargeint;
      }
      FColumns.push_back(std::move(column));
    }
  }

  [[noreturn]] void Unreadable(int AColumn, int AStorage) const {
    RaiseUnreadable(AColumn,
                    AStorage == SQLITE_BLOB ? std::string_view("(blob)") : Utf8OrLegacy(Text(AColumn)));
  }

  // A value whose storage class differs from the column's type: converted when that loses nothing.
  void GetConverted(int AColumn, int AStorage, Variant& AOut) const {
    const TFieldType type = FColumns[AColumn].Type;
    const bool number = AStorage == SQLITE_INTEGER || AStorage == SQLITE_FLOAT;
    // Asked for only when needed: reading a number as text converts it inside SQLite.
    const std::string_view text = AStorage == SQLITE_TEXT ? Text(AColumn) : std::string_view();
    switch (type) {
      case ftLargeint: {
        int64_t value = 0;
        if (AStorage == SQLITE_FLOAT) {
          const double d = sqlite_api::sqlite3_column_double(FStmt, AColumn);
          if (!IsWholeInt64(d)) Unreadable(AColumn, AStorage);
          value = static_cast<int64_t>(d);
        } else if (AStorage != SQLITE_TEXT || !TryStrToInt64(text, value)) {
          Unreadable(AColumn, AStorage);
        }
        AOut = Variant(value);
        return;
      }
      case ftFloat: {
        double value = 0;
        if (AStorage != SQLITE_TEXT || !TryStrToFloat(text, value)) Unreadable(AColumn, AStorage);
        AOut = Variant(value);
        return;
      }
      case ftBoolean: {
        bool value = false;
        if (number) {
          value = sqlite_api::sqlite3_column_double(FStmt, AColumn) != 0;
        } else if (AStorage != SQLITE_TEXT || !TryStrToBool(text, value)) {
          Unreadable(AColumn, AStorage);
        }
        AOut = Variant(value);
        return;
      }
      case ftCurrency: {
        int64_t scaled = 0;
        if (number) {
          AOut = Variant::FromCurrencyDouble(sqlite_api::sqlite3_column_double(FStmt, AColumn));
          return;
        }
        if (AStorage != SQLITE_TEXT || !TryStrToCurr(text, scaled)) Unreadable(AColumn, AStorage);
        AOut = Variant::FromCurrency(scaled);
        return;
      }
      case ftFMTBcd: {
        TBcd value;
        if (AStorage == SQLITE_INTEGER) {
          value = IntegerToBcd(sqlite_api::sqlite3_column_int64(FStmt, AColumn));
        } else if (AStorage == SQLITE_FLOAT) {
          try {
            value = DoubleToBcd(sqlite_api::sqlite3_column_double(FStmt, AColumn));
          } catch (const EConvertError&) {
            Unreadable(AColumn, AStorage);  // a float beyond the BCD's 64 digits
          }
        } else if (AStorage != SQLITE_TEXT || !TryStrToBcd(std::string(text), value)) {
          Unreadable(AColumn, AStorage);
        }
        AOut = Variant(value);
        return;
      }
      default: GetDateTime(AColumn, AStorage, text, AOut); return;
    }
  }

  // Dates as ISO texts or as numbers, which SQLite's "auto" date modifier reads: Julian day
  // numbers up to 5373484.5, Unix times beyond.
  void GetDateTime(int AColumn, int AStorage, std::string_view AText, Variant& AOut) const {
    const TFieldType type = FColumns[AColumn].Type;
    TDateTime value = 0;
    if (AStorage == SQLITE_TEXT) {
      TSqlDateTimeParts parts;
      if (!TryParseSqlDateTime(AText, parts)) Unreadable(AColumn, AStorage);
      if (type == ftTimeStamp) {
        AOut = Variant(SqlPartsToTimeStamp(parts));
        return;
      }
      value = SqlPartsToDateTime(parts);
    } else if (AStorage == SQLITE_FLOAT || AStorage == SQLITE_INTEGER) {
      const double number = sqlite_api::sqlite3_column_double(FStmt, AColumn);
      if (number >= 0 && number < 5373484.5) {
        value = number - 2415018.5;
      } else {
        value = number / 86400.0 + 25569.0;
      }
    } else {
      Unreadable(AColumn, AStorage);
    }
    if (!(value >= MinDateTime && value <= MaxDateTime)) Unreadable(AColumn, AStorage);
    switch (type) {
      case ftDate: AOut = Variant::FromDate(DateOf(value)); return;
      case ftTime: AOut = Variant::FromDate(TimeOf(value)); return;
      case ftTimeStamp: AOut = Variant(DateTimeToSQLTimeStamp(value)); return;
      default: AOut = Variant::FromDate(value); return;
    }
  }

  TDBSession& FSession;
  TBoundStatement FBound;  // bound by reference: declared before the statement, destroyed after it
  soci::statement FStatement;
  sqlite3_stmt* FStmt = nullptr;
  bool FDone = true;
  mutable std::string FScratch;
  // Declared last: released before the statement goes.
  TRowLock FRowLock;
};

}  // namespace

std::unique_ptr<TDBCursor> CreateSqliteCursor(TDBSession& ASession, TBoundStatement AStatement) {
  return std::make_unique<TSqliteCursor>(ASession, std::move(AStatement));
}

}  // namespace rtl
