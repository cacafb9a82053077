// The forward-only cursors over a statement's result (internal to platform/db): one per backend
// family, each reading the client library's own row buffers so that no value is allocated on its
// way to the caller's Variant. The cursor owns its statement; the session must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/rtlVariant.h"
#include "platform/data/rtlDataSet.h"
#include "platform/data/rtlFieldType.h"
#include "platform/db/rtlDBBinding.h"

namespace rtl {

struct TDBSession;

// How a column's type may change while its rows are read: never; from an integer type to float
// (a declared integer column holding a real); by its values (no declared type: typed by the first
// value that is not null, integer to float, and a number to text). A column whose integers and
// reals a float cannot both hold exactly (an integer beyond 2^53) widens to BCD instead, from
// integer or float, so that no value read changes.
enum class TDBColumnTyping : uint8_t { Fixed, IntegerToFloat, ByValues };

struct TDBColumn {
  std::string Name;
  TFieldType Type = ftString;
  int Size = 0;
  TDBColumnTyping Typing = TDBColumnTyping::Fixed;
  bool BigIntegers = false;  // an integer beyond 2^53 was read (columns that may widen)
};

// True for an integer that a double does not hold exactly in every case (beyond 2^53).
inline bool IsBeyondDoubleIntegers(int64_t AValue) {
  constexpr int64_t kExact = int64_t{1} << 53;
  return AValue > kExact || AValue < -kExact;
}

class TDBCursor {
 public:
  TDBCursor() = default;
  TDBCursor(const TDBCursor&) = delete;
  TDBCursor& operator=(const TDBCursor&) = delete;
  virtual ~TDBCursor() = default;

  // Runs the statement (again) and moves to its first row; false when there is none. The columns
  // are known after the first call. Raises EDatabaseError when the statement returns no result set.
  virtual bool Execute() = 0;
  // Back on the first row without running the statement again, when the result is held on the
  // client; false when the cursor cannot.
  virtual bool Rewind(bool& AHasRow) {
    (void)AHasRow;
    return false;
  }
  // Moves to the next row; false past the last one.
  virtual bool Next() = 0;

  const std::vector<TDBColumn>& Columns() const { return FColumns; }
  // Both require a current row. GetValue delivers the Variant type of the column's field type
  // (which a value may widen first, see TDBColumnTyping) and raises EValueUnreadable for a stored
  // value that cannot be read as that type. Text that is not valid UTF-8 is read as legacy 8-bit
  // text (LegacyToUtf8), so that distinct byte strings stay distinct.
  virtual bool IsNull(int AColumn) const = 0;
  virtual void GetValue(int AColumn, Variant& AOut) const = 0;
  // The value as GetValue would give it, in a cell (see TField::GetCell); false where the cursor
  // has no quicker way than GetValue.
  virtual bool GetCell(int, TFieldCell&) const { return false; }

 protected:
  // EValueUnreadable "Cannot read the value 'AText' of field 'name' as LargeInt".
  [[noreturn]] void RaiseUnreadable(int AColumn, std::string_view AText) const;
  // Column AColumn takes type AType from the value being read on.
  void Widen(int AColumn, TFieldType AType) const { FColumns[AColumn].Type = AType; }
  // The type an integer column that may widen takes for a real: float, or BCD once it has read
  // an integer beyond 2^53.
  TFieldType WiderForReal(int AColumn) const {
    return FColumns[AColumn].BigIntegers ? ftFMTBcd : ftFloat;
  }
  // Notes an integer read in a column that may widen; a float column widens to BCD for an integer
  // beyond 2^53. False when the column's type changed.
  bool NoteInteger(int AColumn, int64_t AValue) const {
    TDBColumn& column = FColumns[AColumn];
    if (column.Typing == TDBColumnTyping::Fixed || !IsBeyondDoubleIntegers(AValue)) return true;
    column.BigIntegers = true;
    if (column.Type != ftFloat) return true;
    column.Type = ftFMTBcd;
    return false;
  }

  mutable std::vector<TDBColumn> FColumns;
};

std::unique_ptr<TDBCursor> CreateSqliteCursor(TDBSession& ASession, TBoundStatement AStatement);
std::unique_ptr<TDBCursor> CreatePgCursor(TDBSession& ASession, TBoundStatement AStatement);
std::unique_ptr<TDBCursor> CreateOdbcCursor(TDBSession& ASession, TBoundStatement AStatement);
int64_t RunOdbcCommand(TDBSession& ASession, TBoundStatement AStatement);
std::unique_ptr<TDBCursor> CreateRowCursor(TDBSession& ASession, TBoundStatement AStatement);

// A cursor for the session's backend: the native readers for SQLite, PostgreSQL and ODBC, the client
// library's dynamic rows for the others (or for any backend when AGenericRows is set).
std::unique_ptr<TDBCursor> CreateCursor(TDBSession& ASession, TBoundStatement AStatement,
                                        bool AGenericRows = false);
// Runs a statement that returns no rows; the count of rows it changed. AInTransaction: the caller
// holds an explicit transaction, which the statement joins and leaves open.
int64_t RunCommand(TDBSession& ASession, TBoundStatement& AStatement, bool AInTransaction);

}  // namespace rtl
