// The cursor for the backends without a native reader here (ODBC, MySQL, Firebird): the client
// library's dynamic row, typed by the library's own column description.
#include <ctime>
#include <limits>
#include <string>

#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlText.h"
#include "platform/data/rtlDataSet.h"
#include "platform/db/rtlDBCursor.h"
#include "platform/db/rtlDBSession.h"

namespace rtl {

namespace {

TFieldType TypeOfData(soci::data_type AType) {
  switch (AType) {
    case soci::dt_date: return ftDateTime;
    case soci::dt_double: return ftFloat;
    case soci::dt_integer: return ftInteger;
    case soci::dt_long_long:
    case soci::dt_unsigned_long_long: return ftLargeint;
    case soci::dt_blob: return ftBlob;
    case soci::dt_xml: return ftMemo;
    default: return ftString;
  }
}

class TRowCursor : public TDBCursor {
 public:
  TRowCursor(TDBSession& ASession, TBoundStatement AStatement)
      : FSession(ASession), FBound(std::move(AStatement)), FStatement(ASession.Sql) {
    FSession.Run([&] {
      FStatement.alloc();
      FStatement.prepare(FBound.Text);
      ExchangeUses(FSession.Sql, FStatement, FBound);
      // The row stands for all columns at once; the library describes them when the statement
      // runs, which is why Execute and not the constructor builds FColumns.
      FStatement.exchange(soci::into(FRow));
      FStatement.define_and_bind();
    });
  }

  bool Execute() override {
    // Runs the statement and fetches the first row as well, so Next is for the second row onwards.
    const bool hasRow = FSession.Run([&] { return FStatement.execute(true); });
    // The size counts columns, not rows: a query that finds nothing passes and returns false.
    if (FRow.size() == 0) throw EDatabaseError("The SQL statement returns no result set");
    if (FColumns.empty()) {
      for (size_t i = 0; i < FRow.size(); ++i) {
        const soci::column_properties& properties = FRow.get_properties(i);
        FDataTypes.push_back(properties.get_data_type());
        FColumns.push_back({properties.get_name(), TypeOfData(properties.get_data_type()), 0});
      }
    }
    return hasRow;
  }

  bool Next() override {
    return FSession.Run([&] { return FStatement.fetch(); });
  }

  bool IsNull(int AColumn) const override { return FRow.get_indicator(AColumn) == soci::i_null; }

  void GetValue(int AColumn, Variant& AOut) const override {
    if (IsNull(AColumn)) {
      AOut.SetNull();
      return;
    }
    FSession.Run([&] {
      // Chosen by the library's type and not by the field type, because get must be asked for the
      // type the row holds, and ftLargeint stands for both a signed and an unsigned one.
      switch (FDataTypes[AColumn]) {
        case soci::dt_date: {
          const std::tm tm = FRow.get<std::tm>(AColumn);
          // std::tm counts years from 1900 and months from 0, so 124 and 0 become January 2024. It
          // has no fraction of a second, hence the final 0.
          AOut = Variant::FromDate(EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                                  tm.tm_hour, tm.tm_min, tm.tm_sec, 0));
          break;
        }
        case soci::dt_double: AOut = Variant(FRow.get<double>(AColumn)); break;
        case soci::dt_integer: AOut = Variant(static_cast<int32_t>(FRow.get<int>(AColumn))); break;
        case soci::dt_long_long:
          AOut = Variant(static_cast<int64_t>(FRow.get<long long>(AColumn)));
          break;
        case soci::dt_unsigned_long_long: {
          const unsigned long long value = FRow.get<unsigned long long>(AColumn);
          // The value is delivered as a signed 64-bit integer: 18446744073709551615 would turn
          // into -1 in the cast, so values above 9223372036854775807 are reported instead.
          if (value > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
            RaiseUnreadable(AColumn, std::to_string(value));
          }
          AOut = Variant(static_cast<int64_t>(value));
          break;
        }
        default: {
          const std::string text = FRow.get<std::string>(AColumn);
          // Text that is already UTF-8 must not be decoded a second time; only the rest goes
          // through the legacy code page.
          if (IsValidUtf8(text)) {
            AOut.SetString(text);
          } else {
            AOut.SetString(LegacyToUtf8(text));
          }
          break;
        }
      }
    });
  }

 private:
  TDBSession& FSession;
  TBoundStatement FBound;  // bound by reference: declared before the statement, destroyed after it
  // Bound by reference too, so it is declared before the statement and outlives it.
  soci::row FRow;
  soci::statement FStatement;
  std::vector<soci::data_type> FDataTypes;
};

}  // namespace

std::unique_ptr<TDBCursor> CreateRowCursor(TDBSession& ASession, TBoundStatement AStatement) {
  return std::make_unique<TRowCursor>(ASession, std::move(AStatement));
}

}  // namespace rtl
