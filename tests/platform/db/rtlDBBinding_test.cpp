/*
 * Checks how query parameters become values bound to a statement. BindValue turns one parameter
 * into a TBoundValue whose Kind tells which member carries the value. BindStatement takes the
 * markers found by ScanSqlMarkers, looks each up among the parameters, binds it, and adapts
 * booleans and bytes to the backend. The tests go from single values through refusals to whole
 * statements.
 */
#include "platform/db/rtlDBBinding.h"

#include <gtest/gtest.h>

#include "platform/base/rtlBcd.h"
#include "platform/base/rtlCollation.h"
#include "platform/data/rtlDataSet.h"

namespace rtl {
namespace {

TEST(rtlDBBinding, ValuesByDataType) {
  struct TCase {
    TFieldType Type;
    Variant Value;
    TBoundValue::TKind Kind;
    // Members that the kind does not use must stay zero or empty, because the loop compares all of
    // them. A boolean travels in Integer as 1 or 0.
    long long Integer;
    double Float;
    std::string Text;
  };
  const TDateTime moment = EncodeDateTime(2024, 2, 29, 13, 14, 15, 250);
  // The declared type decides, not the type of the value: "42" as ftInteger binds the integer 42,
  // while 7 as ftString binds the text "7". Decimals go as text because 123456789012345678.25 has
  // more digits than a double can hold. Times show milliseconds only when there are some, so
  // midnight ends in 00:00:00 without a fraction.
  const TCase cases[] = {
      {ftInteger, Variant("42"), TBoundValue::bkInteger, 42, 0, ""},
      {ftLargeint, Variant(int64_t(-9000000000)), TBoundValue::bkInteger, -9000000000, 0, ""},
      {ftBoolean, Variant(true), TBoundValue::bkBoolean, 1, 0, ""},
      {ftBoolean, Variant(false), TBoundValue::bkBoolean, 0, 0, ""},
      {ftBlob, Variant(std::string("a\0\xff", 3)), TBoundValue::bkBlob, 0, 0,
       std::string("a\0\xff", 3)},
      {ftVarBytes, Variant(""), TBoundValue::bkBlob, 0, 0, ""},
      {ftFloat, Variant(2.5), TBoundValue::bkFloat, 0, 2.5, ""},
      {ftCurrency, Variant::FromCurrency(12345), TBoundValue::bkFloat, 0, 1.2345, ""},
      {ftFMTBcd, Variant(StrToBcd("123456789012345678.25")), TBoundValue::bkText, 0, 0,
       "123456789012345678.25"},
      {ftString, Variant("it's \"x\""), TBoundValue::bkText, 0, 0, "it's \"x\""},
      {ftWideString, Variant(u"Grüße"), TBoundValue::bkText, 0, 0, "Grüße"},
      {ftString, Variant(int32_t(7)), TBoundValue::bkText, 0, 0, "7"},
      {ftDate, Variant::FromDate(moment), TBoundValue::bkText, 0, 0, "2024-02-29"},
      {ftTime, Variant::FromDate(moment), TBoundValue::bkText, 0, 0, "13:14:15.250"},
      {ftDateTime, Variant::FromDate(moment), TBoundValue::bkText, 0, 0, "2024-02-29 13:14:15.250"},
      {ftTimeStamp, Variant::FromDate(moment), TBoundValue::bkText, 0, 0,
       "2024-02-29 13:14:15.250"},
      {ftInteger, Variant::Null(), TBoundValue::bkNull, 0, 0, ""},
      {ftString, Variant(), TBoundValue::bkNull, 0, 0, ""},
      // without a data type, the value's type decides
      {ftUnknown, Variant(int32_t(3)), TBoundValue::bkInteger, 3, 0, ""},
      {ftUnknown, Variant("t"), TBoundValue::bkText, 0, 0, "t"},
      {ftUnknown, Variant::FromDate(EncodeDate(2000, 1, 1)), TBoundValue::bkText, 0, 0,
       "2000-01-01 00:00:00"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(FieldTypeName(c.Type)) + " " + VarTypeName(c.Value.VarType()));
    TParam param("p", c.Type);
    param.SetValue(c.Value);
    const TBoundValue bound = BindValue(param);
    EXPECT_EQ(bound.Kind, c.Kind);
    // The indicator must agree with the kind, since it is what tells SOCI that a null is sent.
    EXPECT_EQ(bound.Indicator, c.Kind == TBoundValue::bkNull ? soci::i_null : soci::i_ok);
    EXPECT_EQ(bound.Integer, c.Integer);
    EXPECT_DOUBLE_EQ(bound.Float, c.Float);
    EXPECT_EQ(bound.Text, c.Text);
  }
}

TEST(rtlDBBinding, RefusedParameters) {
  TParam untyped("untyped");
  EXPECT_THROW(BindValue(untyped), EDatabaseError);
  // Clearing gives the parameter no data type, so it is refused just as before; the typed nulls in
  // the table above do bind.
  untyped.Clear();
  EXPECT_THROW(BindValue(untyped), EDatabaseError);
  TParam cursor("c", ftCursor);
  cursor.SetValue(Variant(int32_t(1)));
  EXPECT_THROW(BindValue(cursor), EDatabaseError);
  TParam output("o", ftInteger);
  // The data type alone would do; it is the direction that makes this one refused.
  output.SetParamType(ptOutput);
  EXPECT_THROW(BindValue(output), EDatabaseError);
  TParam bad("n", ftInteger);
  // A value that does not convert surfaces as EVariantError, not as the EDatabaseError of the
  // refusals above.
  bad.SetValue(Variant("abc"));
  EXPECT_THROW(BindValue(bad), EVariantError);
}

TEST(rtlDBBinding, StatementLooksParametersUp) {
  SetCollationLocale("en_US");
  // Three markers but two parameters, because names match regardless of case.
  const TSqlMarkers markers = ScanSqlMarkers("select :A, :b, :a");
  TParams params;
  params.Add("a", ftInteger).SetValue(Variant(int32_t(1)));
  params.Add("B", ftString).SetValue(Variant("x"));
  const TBoundStatement statement = BindStatement(markers, params, TDBBackend::Postgres);
  // Markers are renamed by position, so the repeated name gets a name of its own.
  EXPECT_EQ(statement.Text, "select :p1, :p2, :p3");
  // One entry per marker, each an index into Values: the first and third marker share value 0,
  // which is bound only once.
  EXPECT_EQ(statement.Occurrences, (std::vector<int>{0, 1, 0}));
  ASSERT_EQ(statement.Values.size(), 2u);
  EXPECT_EQ(statement.Values[0].Integer, 1);
  EXPECT_EQ(statement.Values[1].Text, "x");
  // The markers are unchanged but no longer find their parameters, and that is an error rather
  // than a null.
  params.Clear();
  EXPECT_THROW(BindStatement(markers, params, TDBBackend::Sqlite), EDatabaseError);
  // The colon stands inside a quoted identifier and is no marker, so SQLite accepts the text
  // without parameters; for PostgreSQL the same text is refused.
  const TSqlMarkers quoted = ScanSqlMarkers("select \"a:b\" from t");
  EXPECT_NO_THROW(BindStatement(quoted, params, TDBBackend::Sqlite));
  EXPECT_THROW(BindStatement(quoted, params, TDBBackend::Postgres), EDatabaseError);
}

TEST(rtlDBBinding, BooleansAndBytesAsTheBackendTakesThem) {
  struct TCase {
    TFieldType Type;
    Variant Value;
    TDBBackend Backend;
    TBoundValue::TKind Kind;  // bkNull: refused
    long long Integer;
    std::string Text;
  };
  // A NUL in the middle and a byte above 127, with the length given so that the NUL does not cut
  // it short.
  const std::string bytes("\x01\0\xfe", 3);
  // SQLite and ODBC take a boolean as 1 or 0, PostgreSQL and Firebird as a word, while Integer
  // keeps the number either way. PostgreSQL takes bytes as hex text, so 01 00 fe becomes \x0100fe
  // and no bytes become a bare \x.
  const TCase cases[] = {
      {ftBoolean, Variant(true), TDBBackend::Sqlite, TBoundValue::bkInteger, 1, ""},
      {ftBoolean, Variant(false), TDBBackend::Odbc, TBoundValue::bkInteger, 0, ""},
      {ftBoolean, Variant(true), TDBBackend::Postgres, TBoundValue::bkText, 1, "true"},
      {ftBoolean, Variant(false), TDBBackend::Firebird, TBoundValue::bkText, 0, "false"},
      {ftBlob, Variant(bytes), TDBBackend::Sqlite, TBoundValue::bkBlob, 0, bytes},
      {ftBlob, Variant(bytes), TDBBackend::Postgres, TBoundValue::bkText, 0, "\\x0100fe"},
      {ftBlob, Variant(""), TDBBackend::Postgres, TBoundValue::bkText, 0, "\\x"},
      {ftBlob, Variant(bytes), TDBBackend::Odbc, TBoundValue::bkNull, 0, ""},
  };
  const TSqlMarkers markers = ScanSqlMarkers("select :v");
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(FieldTypeName(c.Type)) + " on " + BackendName(c.Backend));
    TParams params;
    params.Add("v", c.Type).SetValue(c.Value);
    // The case table uses bkNull as its mark for a refusal, so these cases end here and never
    // compare a bound value.
    if (c.Kind == TBoundValue::bkNull) {
      EXPECT_THROW(BindStatement(markers, params, c.Backend), EDatabaseError);
      continue;
    }
    const TBoundStatement statement = BindStatement(markers, params, c.Backend);
    ASSERT_EQ(statement.Values.size(), 1u);
    EXPECT_EQ(statement.Values[0].Kind, c.Kind);
    EXPECT_EQ(statement.Values[0].Integer, c.Integer);
    EXPECT_EQ(statement.Values[0].Text, c.Text);
  }
  // A null is sent as a null whatever its type.
  TParams params;
  // The ODBC backend refused the bytes of a blob above, yet a blob parameter that is null still
  // goes through.
  params.Add("v", ftBlob).Clear();
  EXPECT_EQ(BindStatement(markers, params, TDBBackend::Odbc).Values[0].Kind, TBoundValue::bkNull);
}

}  // namespace
}  // namespace rtl
