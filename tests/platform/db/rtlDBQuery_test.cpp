/*
 * Runs statements through TDBQuery against real databases: SQLite files, a PostgreSQL server where
 * one is available, and further drivers in the parameterised suite at the end. Tables of column
 * cases pair a declared type with the value written and the value expected back, and RoundTrip
 * builds its SQL from them. The usual order is SetSQL, then the types and values of the
 * parameters, then ExecSQL or Open; setting new text closes an open query. Reading then goes
 * through fields that follow the cursor.
 */
#include "platform/db/rtlDBQuery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <fstream>

#include "platform/base/rtlBcd.h"
#include "platform/base/rtlCollation.h"
#include "platform/base/rtlDateTime.h"
#include "platform/db/rtlDBConnection.h"
#include "support/dbTestSupport.h"

namespace rtl {
namespace {

// One column of a round trip: its declaration, the parameter that writes it, the field type it is
// read back as, and the value read back (Null: the row of nulls is checked separately).
struct TColumnCase {
  // Serves as the column name and, with a colon in front, as the parameter marker.
  const char* Name;
  // Pasted as it stands into the create statement.
  const char* Declared;
  TFieldType ParamType;
  Variant In;
  // Can differ from the type written: SQLite's smallint column is written as ftInteger and read as
  // ftLargeint.
  TFieldType FieldType;
  Variant Out;
};

// Every byte value, a NUL first.
std::string Bytes() {
  std::string result;
  for (int i = 0; i < 256; ++i) result += static_cast<char>(i);
  return result;
}

std::vector<TColumnCase> SqliteColumns() {
  // Holds a date and a time with 250 milliseconds, so the date and time columns must each drop the
  // other half while datetime keeps both.
  const TDateTime moment = EncodeDateTime(2024, 2, 29, 13, 14, 15, 250);
  TSQLTimeStamp stamp = DateTimeToSQLTimeStamp(moment);
  // The declared type decides what a column is read as: both integer columns give ftLargeint,
  // decimal gives ftFMTBcd, and text gives ftString even when written from a wide string. The
  // empty blob at the end must come back as an empty value and not as a null.
  return {
      {"big", "integer", ftLargeint, Variant(int64_t(5000000000)), ftLargeint,
       Variant(int64_t(5000000000))},
      {"small", "smallint", ftInteger, Variant(int32_t(-7)), ftLargeint, Variant(int64_t(-7))},
      {"name", "varchar(20)", ftString, Variant("it's \"quoted\" ; x=y"), ftString,
       Variant("it's \"quoted\" ; x=y")},
      {"wide", "text", ftWideString, Variant(u"Grüße"), ftString, Variant("Grüße")},
      {"amount", "double", ftFloat, Variant(0.1), ftFloat, Variant(0.1)},
      {"flag", "boolean", ftBoolean, Variant(true), ftBoolean, Variant(true)},
      {"price", "decimal(18,2)", ftFMTBcd, Variant(StrToBcd("1234.5")), ftFMTBcd,
       Variant(StrToBcd("1234.5"))},
      {"cash", "money", ftCurrency, Variant::FromCurrency(123456), ftCurrency,
       Variant::FromCurrency(123456)},
      {"born", "date", ftDate, Variant::FromDate(moment), ftDate,
       Variant::FromDate(EncodeDate(2024, 2, 29))},
      {"at", "time", ftTime, Variant::FromDate(moment), ftTime,
       Variant::FromDate(EncodeTime(13, 14, 15, 250))},
      {"seen", "datetime", ftDateTime, Variant::FromDate(moment), ftDateTime,
       Variant::FromDate(moment)},
      {"stamp", "timestamp", ftTimeStamp, Variant(stamp), ftTimeStamp, Variant(stamp)},
      {"data", "blob", ftBlob, Variant(Bytes()), ftBlob, Variant(Bytes())},
      {"no_bytes", "blob", ftBlob, Variant(""), ftBlob, Variant("")},
  };
}

std::vector<TColumnCase> PgColumns() {
  const TDateTime moment = EncodeDateTime(2024, 2, 29, 13, 14, 15, 250);
  TSQLTimeStamp stamp = DateTimeToSQLTimeStamp(moment);
  // Here the integers keep their own widths, so int2 gives an int16_t. The char(3) column pads
  // "ab" to "ab " with a blank, an interval is read as text, and the numeric value has 23 digits,
  // more than a double could carry.
  return {
      {"big", "int8", ftLargeint, Variant(int64_t(5000000000)), ftLargeint,
       Variant(int64_t(5000000000))},
      {"i4", "int4", ftInteger, Variant(int32_t(-7)), ftInteger, Variant(int32_t(-7))},
      {"i2", "int2", ftSmallint, Variant(int32_t(300)), ftSmallint, Variant(int16_t(300))},
      {"name", "varchar(20)", ftString, Variant("it's \"quoted\" ; x=y"), ftString,
       Variant("it's \"quoted\" ; x=y")},
      {"wide", "text", ftWideString, Variant(u"Grüße"), ftString, Variant("Grüße")},
      {"fixed", "char(3)", ftString, Variant("ab"), ftFixedChar, Variant("ab ")},
      {"amount", "float8", ftFloat, Variant(0.1), ftFloat, Variant(0.1)},
      {"single", "float4", ftSingle, Variant(1.5f), ftSingle, Variant(1.5f)},
      {"flag", "boolean", ftBoolean, Variant(true), ftBoolean, Variant(true)},
      {"price", "numeric(30,2)", ftFMTBcd, Variant(StrToBcd("1234567890123456789012.5")), ftFMTBcd,
       Variant(StrToBcd("1234567890123456789012.5"))},
      {"born", "date", ftDate, Variant::FromDate(moment), ftDate,
       Variant::FromDate(EncodeDate(2024, 2, 29))},
      {"at", "time", ftTime, Variant::FromDate(moment), ftTime,
       Variant::FromDate(EncodeTime(13, 14, 15, 250))},
      {"stamp", "timestamp", ftDateTime, Variant::FromDate(moment), ftTimeStamp, Variant(stamp)},
      {"during", "interval", ftString, Variant("1 day 02:00:00"), ftString,
       Variant("1 day 02:00:00")},
      {"data", "bytea", ftBlob, Variant(Bytes()), ftBlob, Variant(Bytes())},
      {"no_bytes", "bytea", ftBlob, Variant(""), ftBlob, Variant("")},
  };
}

void ExpectSame(const Variant& AActual, const Variant& AExpected) {
  // Checked first because the raw accessors below are chosen by the type. A failing ASSERT leaves
  // only this function, so the caller goes on to its next column.
  ASSERT_EQ(AActual.VarType(), AExpected.VarType()) << VarTypeName(AActual.VarType());
  if (AActual.VarType() == varFMTBcd) {
    EXPECT_EQ(BcdCompare(AActual.RawBcd(), AExpected.RawBcd()), 0) << BcdToStr(AActual.RawBcd());
  } else if (AActual.VarType() == varSQLTimeStamp) {
    EXPECT_EQ(AActual.RawSQLTimeStamp(), AExpected.RawSQLTimeStamp());
  } else {
    EXPECT_TRUE(AActual == AExpected) << AActual.AsString() << " / " << AExpected.AsString();
  }
}

// Where the field delivers the current value as a cell, the cell holds what GetValue gives.
// Returns whether it did.
bool ExpectCellAsValue(const TField& AField) {
  TFieldCell cell;
  // No cell is no failure here; the caller decides whether one was due.
  if (!AField.GetCell(cell)) return false;
  const Variant value = AField.Value();
  switch (cell.Kind) {
    case TFieldCell::fcNull: EXPECT_TRUE(value.IsNull()); break;
    case TFieldCell::fcInt:
      // A cell has one integer kind for all widths, so the variant type is compared with the field
      // type to see that the width is kept on the other path.
      EXPECT_EQ(value.VarType(), FieldTypeVarType(AField.DataType()));
      EXPECT_EQ(cell.Int, value.AsInt64());
      break;
    case TFieldCell::fcFloat:
      EXPECT_EQ(value.VarType(), varDouble);
      EXPECT_EQ(cell.Float, value.RawDouble());
      break;
    case TFieldCell::fcText:
      EXPECT_EQ(value.VarType(), varString);
      EXPECT_EQ(cell.Text, value.RawString());
      break;
  }
  return true;
}

// The connection is shared by all helpers but not opened by the fixture, since each test picks its
// driver. The helpers replace the text of FQuery, so a result still open in it is closed by
// calling them.
class rtlDBQuery : public ::testing::Test {
 protected:
  void SetUp() override { SetCollationLocale("en_US"); }

  // For statements without parameters or results; any failure comes out as the exception of
  // ExecSQL.
  void Run(const std::string& ASql) {
    FQuery.SetSQL(ASql);
    FQuery.ExecSQL();
  }

  // Creates table t from AColumns (plus id), writes one row of values (id 1) and one of nulls
  // (id 2) through parameters, then reads them back by a parameterised query.
  void RoundTrip(const std::vector<TColumnCase>& AColumns) {
    // Both texts are left without their closing parenthesis while columns are added, and get it
    // where they are used. With the first SQLite case the insert reads "insert into t values(:id,
    // :big".
    std::string create = "create table t(id integer", insert = "insert into t values(:id", select;
    for (const TColumnCase& c : AColumns) {
      create += std::string(", ") + c.Name + " " + c.Declared;
      insert += std::string(", :") + c.Name;
    }
    Run(create + ")");
    for (int id = 1; id <= 2; ++id) {
      FQuery.SetSQL(insert + ")");
      // No data type is set for the id: the type of the value decides. The marker is written :id,
      // so this also looks it up in another case.
      FQuery.ParamByName("ID").SetValue(Variant(int32_t(id)));
      for (const TColumnCase& c : AColumns) {
        TParam& param = FQuery.ParamByName(c.Name);
        // Set for both rows, since a null says nothing about its type and a parameter with neither
        // type nor value is refused.
        param.SetDataType(c.ParamType);
        param.SetValue(id == 1 ? c.In : Variant::Null());
      }
      // The result is the number of rows affected.
      EXPECT_EQ(FQuery.ExecSQL(), 1);
    }
    FQuery.SetSQL("select * from t where id >= :low and id <= :LOW + 1 -- :ignored\n order by id");
    // The names :low and :LOW are one parameter, and :ignored stands in an SQL comment and is
    // none. With low = 1 the range is 1 to 2, which covers both rows.
    ASSERT_EQ(FQuery.Params().Count(), 1);
    FQuery.ParamByName("low").SetValue(Variant(int32_t(1)));
    FQuery.Open();
    // One more than the cases because of the id column.
    ASSERT_EQ(FQuery.FieldCount(), static_cast<int>(AColumns.size()) + 1);
    // The size comes from varchar(20), so every column table handed to this function needs a
    // column called name declared that way.
    EXPECT_EQ(FQuery.FieldByName("name").Size(), 20);
    Variant value;
    for (int id = 1; id <= 2; ++id) {
      ASSERT_FALSE(FQuery.Eof());
      EXPECT_EQ(FQuery.FieldByName("id").Value().AsInteger(), id);
      for (const TColumnCase& c : AColumns) {
        SCOPED_TRACE(c.Name);
        TField& field = FQuery.FieldByName(c.Name);
        EXPECT_EQ(field.DataType(), c.FieldType) << FieldTypeName(field.DataType());
        // SQLite gives its plain kinds, and nulls, as cells; the others are read as values.
        const bool plain = c.FieldType == ftLargeint || c.FieldType == ftString ||
                           c.FieldType == ftFloat;
        const bool sqlite = FConnection.DriverName() == "SQLite";
        // On SQLite the first row gives cells for the three plain types only, while in the second
        // row every column is null and therefore gives one. With any other driver no cell is
        // expected at all.
        EXPECT_EQ(ExpectCellAsValue(field), sqlite && (plain || id == 2));
        field.GetValue(value);
        if (id == 2) {
          EXPECT_TRUE(value.IsNull());
          EXPECT_TRUE(field.IsNull());
        } else {
          EXPECT_FALSE(field.IsNull());
          // The variant must match the type the field reports and, in the next check, the type of
          // the expected value.
          EXPECT_EQ(value.VarType(), FieldTypeVarType(field.DataType()));
          ExpectSame(value, c.Out);
        }
      }
      FQuery.Next();
    }
    EXPECT_TRUE(FQuery.Eof());
    FQuery.Close();
  }

  // Counts the rows of "select id from t" again after First, with a row added meanwhile.
  std::pair<int, int> CountAroundFirst() {
    FQuery.SetSQL("select id from t order by id");
    FQuery.Open();
    int before = 0;
    for (; !FQuery.Eof(); FQuery.Next()) ++before;
    // A second query on the same connection, because new text in FQuery would close the result
    // being counted.
    TDBQuery writer;
    writer.SetConnection(&FConnection);
    writer.SetSQL("insert into t(id) values(99)");
    writer.ExecSQL();
    int after = 0;
    // Starts from the end of the result, so First has to work after the last row was passed. The
    // second count tells whether the statement ran again or the rows were kept.
    for (FQuery.First(); !FQuery.Eof(); FQuery.Next()) ++after;
    FQuery.Close();
    return {before, after};
  }

  // Only sets things up; the connection is opened by the first statement that needs it. The file
  // does not exist yet, hence the creating mode.
  void ConnectSqlite() {
    FConnection.SetDriverName("SQLite");
    FConnection.Params().SetValues("OpenMode", "CreateUTF8");
    FConnection.Params().SetValues("Database", (FDir.Path() / "test.db").string());
    FQuery.SetConnection(&FConnection);
  }

  // Members are destroyed in reverse order, the query first, then the connection and last the
  // folder, so the file is still in place while the connection closes.
  test::TTempDir FDir;
  TDBConnection FConnection;
  TDBQuery FQuery;
};

TEST_F(rtlDBQuery, SqliteRoundTrip) {
  ConnectSqlite();
  RoundTrip(SqliteColumns());
  EXPECT_TRUE(FConnection.Connected());  // the query connected it
}

TEST_F(rtlDBQuery, SqliteStoresBytesAsABlobAndBooleansAsIntegers) {
  ConnectSqlite();
  Run("create table t(b blob, f boolean)");
  FQuery.SetSQL("insert into t values(:b, :f)");
  FQuery.ParamByName("b").SetDataType(ftBlob);
  FQuery.ParamByName("b").SetValue(Variant(Bytes()));
  FQuery.ParamByName("f").SetDataType(ftBoolean);
  FQuery.ParamByName("f").SetValue(Variant(true));
  FQuery.ExecSQL();
  // In SQLite a blob never equals a text, so the row is found only if the bytes are bound as a
  // blob in the condition too. The type of f is not set here and follows from the boolean value.
  FQuery.SetSQL("select typeof(b), length(b), typeof(f), f from t where b = :b and f = :f");
  FQuery.ParamByName("b").SetDataType(ftBlob);
  FQuery.ParamByName("b").SetValue(Variant(Bytes()));
  FQuery.ParamByName("f").SetValue(Variant(true));
  FQuery.Open();
  ASSERT_FALSE(FQuery.Eof());
  EXPECT_EQ(FQuery.Fields(0)->Value().AsString(), "blob");
  // All 256 byte values are counted, so the NUL at the front did not end the value.
  EXPECT_EQ(FQuery.Fields(1)->Value().AsInteger(), 256);
  EXPECT_EQ(FQuery.Fields(2)->Value().AsString(), "integer");
  EXPECT_TRUE(FQuery.Fields(3)->Value().AsBoolean());
}

TEST_F(rtlDBQuery, SqliteFirstRunsTheStatementAgain) {
  ConnectSqlite();
  Run("create table t(id integer)");
  Run("insert into t values(1), (2)");
  // SQLite reads from a live cursor: going back runs the statement again and finds the third row,
  // added meanwhile.
  EXPECT_EQ(CountAroundFirst(), std::make_pair(2, 3));
}

TEST_F(rtlDBQuery, SqliteComputedColumnsAndStoredForms) {
  ConnectSqlite();
  Run("create table t(id integer, d date, x)");
  // dates as Julian day numbers and Unix times, as SQLite's date functions write them
  Run("insert into t values(5000000000, julianday('2024-02-29 12:00:00'), 2.5)");
  Run("insert into t values(1, unixepoch('2024-02-29 06:00:00'), 'text')");
  Run("insert into t values(2, '2024-02-30', null)");
  // The column x and the alias x share a name, and the second field becomes x_1. Computed columns
  // have no declared type and are typed by their value.
  FQuery.SetSQL(
      "select id * 2 as twice, id / 2.0 as half, 'x' as s, null as z, d, x, id as x "
      "from t order by rowid");
  FQuery.Open();
  // The null column has no value to go by and falls back to ftLargeint.
  const std::pair<const char*, TFieldType> types[] = {
      {"twice", ftLargeint}, {"half", ftFloat}, {"s", ftString},    {"z", ftLargeint},
      {"d", ftDate},         {"x", ftFloat},    {"x_1", ftLargeint}};
  for (const auto& [name, type] : types) {
    EXPECT_EQ(FQuery.FieldByName(name).DataType(), type) << name;
  }
  // 5000000000 * 2 needs more than 32 bits, and the half must come out as a float.
  EXPECT_EQ(FQuery.FieldByName("twice").Value().AsInt64(), 10000000000);
  EXPECT_EQ(FQuery.FieldByName("half").Value().AsDouble(), 2500000000.0);
  // Stored as a Julian day for noon, but a date column gives the day alone.
  EXPECT_EQ(FQuery.FieldByName("d").Value().AsDate(), EncodeDate(2024, 2, 29));
  EXPECT_TRUE(ExpectCellAsValue(FQuery.FieldByName("x")));  // a float stored as one
  FQuery.Next();
  // The same day again, this time from a count of seconds since 1970; the six hours are dropped.
  EXPECT_EQ(FQuery.FieldByName("d").Value().AsDate(), EncodeDate(2024, 2, 29));
  // The stored text of the float column and the computed null come as no cell or as a null.
  TFieldCell cell;
  // Asked before the value is read, while the column is expected to be a float that the text does
  // not fit.
  EXPECT_FALSE(FQuery.FieldByName("x").GetCell(cell));
  EXPECT_TRUE(ExpectCellAsValue(FQuery.FieldByName("z")));
  // a stored text in a column typed as a float by its first value widens it to text
  EXPECT_EQ(FQuery.FieldByName("x").Value().AsString(), "text");
  EXPECT_EQ(FQuery.FieldByName("x").DataType(), ftString);
  // a text that is no date in a date column cannot be read as one
  FQuery.Next();
  // February has no 30th day. Opening and moving to the row succeed, and only reading the value
  // fails, with the field, the type and the stored text in the message.
  try {
    FQuery.FieldByName("d").Value();
    FAIL();
  } catch (const EValueUnreadable& e) {
    EXPECT_STREQ(e.what(), "Cannot read the value '2024-02-30' of field 'd' as Date");
    EXPECT_EQ(e.Value(), "2024-02-30");
  }
}

// A column without a declared type is typed by its first value that is not null and widened by
// later ones, keeping every value; an integer column takes a real as a float. Text that is not
// UTF-8 is read as the legacy code page, by both cursors.
TEST_F(rtlDBQuery, SqliteColumnsTypedByTheirValues) {
  ConnectSqlite();
  // Column v has no declared type and i is an integer column, so the first shows typing by value
  // and the second widening from a declared type.
  Run("create table w(v, i integer)");
  Run("insert into w values (null, 1), (1, 2), (2.5, 2.5), ('abc', 3), (cast(x'e9' as text), 4)");
  FQuery.SetSQL("select v, i from w order by rowid");
  FQuery.Open();
  // The types expected as each row is read. The leading null counts as ftLargeint, 2.5 makes v a
  // float and 'abc' makes it text. Widening is not undone: i stays a float for the 3 and 4 that
  // follow, yet these still read as "3" and "4".
  const struct {
    const char* V;
    TFieldType VType;
    const char* I;
    TFieldType IType;
  } rows[] = {{"", ftLargeint, "1", ftLargeint},
              {"1", ftLargeint, "2", ftLargeint},
              {"2.5", ftFloat, "2.5", ftFloat},
              {"abc", ftString, "3", ftFloat},
              {"\xC3\xA9", ftString, "4", ftFloat}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.V);
    ASSERT_FALSE(FQuery.Eof());
    // The value is read before the type is compared, so the check sees the type as it stands once
    // that value has been met.
    const Variant v = FQuery.FieldByName("v").Value();
    // The table writes a null as an empty string.
    EXPECT_EQ(v.IsNull() ? std::string() : v.AsString(), row.V);
    EXPECT_EQ(FQuery.FieldByName("v").DataType(), row.VType);
    EXPECT_EQ(FQuery.FieldByName("i").Value().AsString(), row.I);
    EXPECT_EQ(FQuery.FieldByName("i").DataType(), row.IType);
    FQuery.Next();
  }
  FQuery.Close();
  // Switches to the other cursor, which must read the byte e9 as the same letter, in UTF-8 c3 a9.
  FQuery.SetGenericRows(true);
  FQuery.SetSQL("select v from w where i = 4");
  FQuery.Open();
  EXPECT_EQ(FQuery.FieldByName("v").Value().AsString(), "\xC3\xA9");
}

TEST_F(rtlDBQuery, SqliteGenericRows) {
  ConnectSqlite();
  Run("create table t(id integer, name varchar(10), v double, d datetime)");
  Run("insert into t values(7, 'seven', 1.5, '2024-01-02 03:04:05'), (8, null, null, null)");
  FQuery.SetGenericRows(true);
  FQuery.SetSQL("select * from t where id >= :id order by id");
  FQuery.ParamByName("id").SetValue(Variant(int32_t(7)));
  FQuery.Open();
  // With generic rows an integer column is ftInteger, whereas the default cursor gives ftLargeint
  // for the same declaration.
  EXPECT_EQ(FQuery.FieldByName("id").DataType(), ftInteger);
  EXPECT_EQ(FQuery.FieldByName("d").DataType(), ftDateTime);
  EXPECT_EQ(FQuery.FieldByName("id").Value().AsInteger(), 7);
  EXPECT_EQ(FQuery.FieldByName("name").Value().AsString(), "seven");
  EXPECT_EQ(FQuery.FieldByName("v").Value().AsDouble(), 1.5);
  EXPECT_EQ(FQuery.FieldByName("d").Value().AsDate(), EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
  FQuery.Next();
  EXPECT_TRUE(FQuery.FieldByName("name").IsNull());
  EXPECT_TRUE(FQuery.FieldByName("d").Value().IsNull());
  FQuery.Next();
  EXPECT_TRUE(FQuery.Eof());
  // Goes back after the end was reached and must find the first row again.
  FQuery.First();
  EXPECT_EQ(FQuery.FieldByName("id").Value().AsInteger(), 7);
}

TEST_F(rtlDBQuery, Refusals) {
  // The fixture leaves the query without a connection until ConnectSqlite is called.
  EXPECT_THROW(FQuery.Open(), EDatabaseError);  // no connection
  ConnectSqlite();
  Run("create table t(id integer)");
  struct TCase {
    const char* Sql;
    const char* MessagePart;
  };
  // One statement that has no rows to give, one that the database rejects, and one whose parameter
  // was never set, each known by a part of its message.
  const TCase cases[] = {
      {"insert into t values(1)", "returns no result set"},
      {"select * from missing", "no such table: missing"},
      {"select * from t where id = :id", "Parameter 'id' has no data type and no value"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    FQuery.SetSQL(c.Sql);
    try {
      FQuery.Open();
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.MessagePart), std::string::npos) << e.what();
    }
    // A failed Open must leave the query closed, so the next text can be tried on the same object.
    EXPECT_FALSE(FQuery.Active());
  }
  FQuery.SetSQL("select * from t where id = :id");
  // The text still holds the marker but its parameter is gone, which is refused just like a
  // parameter without a value.
  FQuery.Params().Clear();
  EXPECT_THROW(FQuery.Open(), EDatabaseError);
  FQuery.SetSQL("select id from t");
  FQuery.Open();
  FQuery.SetSQL("select 1");  // setting the text closes the query
  EXPECT_FALSE(FQuery.Active());
}

TEST_F(rtlDBQuery, PostgresRoundTrip) {
  FConnection.SetDriverName("PG");
  // The server is optional: without its parameters the test is skipped and not failed.
  if (!test::PgTestParams(FConnection.Params())) GTEST_SKIP() << test::kPgSkipMessage;
  FQuery.SetConnection(&FConnection);
  // The table lives on in the server between runs, unlike the SQLite file, which is new for every
  // test.
  Run("drop table if exists t");
  RoundTrip(PgColumns());
  // First goes back to the first row of the result held on the client: the new row is not seen.
  EXPECT_EQ(CountAroundFirst(), std::make_pair(2, 2));
  // Only :v is a parameter here. The double colons of the casts and the two colons inside the
  // quoted text must be left alone, so the last column gives "::x".
  FQuery.SetSQL(
      "select '\\x00ff'::bytea as b, 'NaN'::float8 as n, '{\"a\": 1}'::json as j, "
      "'::' || :v::text as cast_kept");
  FQuery.ParamByName("v").SetValue(Variant("x"));
  FQuery.Open();
  EXPECT_EQ(FQuery.FieldByName("b").DataType(), ftBlob);
  // Two bytes starting with a NUL, hence the explicit length.
  EXPECT_EQ(FQuery.FieldByName("b").Value().RawString(), std::string("\x00\xff", 2));
  // NaN is not equal to itself, so it cannot be compared with an expected value.
  EXPECT_TRUE(std::isnan(FQuery.FieldByName("n").Value().AsDouble()));
  EXPECT_EQ(FQuery.FieldByName("j").DataType(), ftMemo);
  EXPECT_EQ(FQuery.FieldByName("cast_kept").Value().AsString(), "::x");
}

}  // namespace
}  // namespace rtl

namespace rtl {
namespace {

// The drivers without a native reader of their own before, each against its test server (or, for
// SQLite's ODBC driver, a file): parameters bind, values read back, and a statement the server
// refuses fails with the server's reason.
struct TServerCase {
  // Becomes part of the test name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* Label;
  const char* Driver;
  const char* Prefix;      // the test server's variables; nullptr: an SQLite file
  const char* OdbcDriver;  // for ODBC
};

// Has no members: each test builds its connection from the case that GetParam returns.
class rtlDBQueryServers : public ::testing::TestWithParam<TServerCase> {};

TEST_P(rtlDBQueryServers, ParametersValuesAndRefusals) {
  SetCollationLocale("en_US");
  const TServerCase& server = GetParam();
  test::TTempDir dir;
  TDBConnection connection;
  connection.SetDriverName(server.Driver);
  // Without a prefix there is no server to ask for, and a file in the temporary folder stands in
  // as the database.
  if (server.Prefix == nullptr) {
    const std::string file = (dir.Path() / "odbc.db").string();
    std::ofstream{file};  // the driver opens an existing file
    connection.Params().SetValues("Database", file);
  } else if (!test::ServerTestParams(server.Prefix, connection.Params())) {
    GTEST_SKIP() << server.Label << ": its test server is not running (scripts/test starts it)";
  }
  // Comes after the server parameters were filled in, and applies only to the cases that go
  // through ODBC.
  if (server.OdbcDriver != nullptr) connection.Params().SetValues("ODBCDriver", server.OdbcDriver);
  TDBQuery query;
  query.SetConnection(&connection);
  // Tests run side by side on one server: each process has a table of its own.
  const std::string table = "q" + std::to_string(::getpid());
  query.SetSQL("create table " + table +
               "(id bigint, name varchar(20), amount double precision, born date)");
  query.ExecSQL();
  // Listed by descending id to match the order of the select below, which lets the reading loop
  // compare row by row. The first id does not fit in 32 bits, and the second row is null in all
  // other columns.
  const struct {
    Variant Id, Name, Amount, Born;
  } rows[] = {{Variant(int64_t(5000000000)), Variant("Gr\xC3\xBC\xC3\x9F" "e"), Variant(2.5),
               Variant::FromDate(EncodeDate(2024, 2, 29))},
              {Variant(int64_t(7)), Variant::Null(), Variant::Null(), Variant::Null()}};
  query.SetSQL("insert into " + table + " values (:id, :name, :amount, :born)");
  for (const auto& row : rows) {
    query.ParamByName("id").SetValue(row.Id);
    // Needed for the row of nulls, where the value gives no type to bind by. The id is never null
    // and goes without.
    query.ParamByName("name").SetDataType(ftString);
    query.ParamByName("name").SetValue(row.Name);
    query.ParamByName("amount").SetDataType(ftFloat);
    query.ParamByName("amount").SetValue(row.Amount);
    query.ParamByName("born").SetDataType(ftDate);
    query.ParamByName("born").SetValue(row.Born);
    query.ExecSQL();
  }
  query.SetSQL("select id, name, amount, born from " + table +
               " where id >= :low order by id desc");
  query.ParamByName("low").SetValue(Variant(int32_t(1)));
  query.Open();
  for (const auto& row : rows) {
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.Fields(0)->Value().AsInt64(), row.Id.AsInt64());
    for (int column = 1; column < 4; ++column) {
      SCOPED_TRACE(column);
      const Variant value = query.Fields(column)->Value();
      // Column 0 was compared above, so 1, 2 and 3 stand for name, amount and born.
      const Variant& expected = column == 1 ? row.Name : column == 2 ? row.Amount : row.Born;
      // Stops on a mismatch, because the comparisons below make sense only when both sides have a
      // value.
      ASSERT_EQ(value.IsNull(), expected.IsNull());
      if (expected.IsNull()) continue;
      // Values are compared after conversion and not by variant type, as the drivers may report
      // different field types for one declaration.
      if (column == 1) {
        EXPECT_EQ(value.AsString(), expected.AsString());
      }
      if (column == 2) {
        EXPECT_EQ(value.AsDouble(), expected.AsDouble());
      }
      if (column == 3) {
        EXPECT_EQ(value.AsDate(), expected.AsDate());
      }
    }
    query.Next();
  }
  EXPECT_TRUE(query.Eof());
  query.Close();
  // Built from the table name of this process, so no other test running on the server is likely to
  // have created it.
  query.SetSQL("select * from missing_" + table);
  try {
    query.Open();
    ADD_FAILURE() << "a missing table was read";
  } catch (const EDatabaseError& e) {
    std::string message = e.what();
    // Servers may give an identifier back in upper case, so the message is lowered before the
    // search.
    for (char& c : message) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(message.find("missing_" + table), std::string::npos) << e.what();
  }
  query.SetSQL("drop table " + table);
  query.ExecSQL();
}

// Commands inside an explicit transaction stay in it: its rollback takes them back, its commit
// keeps them; outside one each command is kept at once.
TEST_P(rtlDBQueryServers, CommandsJoinTheCallersTransaction) {
  const TServerCase& server = GetParam();
  test::TTempDir dir;
  TDBConnection connection;
  connection.SetDriverName(server.Driver);
  if (server.Prefix == nullptr) {
    const std::string file = (dir.Path() / "odbc.db").string();
    std::ofstream{file};
    connection.Params().SetValues("Database", file);
  } else if (!test::ServerTestParams(server.Prefix, connection.Params())) {
    GTEST_SKIP() << server.Label << ": its test server is not running (scripts/test starts it)";
  }
  if (server.OdbcDriver != nullptr) connection.Params().SetValues("ODBCDriver", server.OdbcDriver);
  TDBQuery query;
  query.SetConnection(&connection);
  // Another first letter than in the test above, so the two can run against one server at the same
  // time.
  const std::string table = "t" + std::to_string(::getpid());
  query.SetSQL("create table " + table + "(id integer)");
  query.ExecSQL();
  // Reads through a query of its own, so the insert text stays in the outer query and can be run
  // again.
  const auto count = [&] {
    TDBQuery read;
    read.SetConnection(&connection);
    read.SetSQL("select count(*) from " + table);
    read.Open();
    const int64_t rows = read.Fields(0)->Value().AsInt64();
    read.Close();
    return rows;
  };
  // Set once and executed four times: the first is rolled back, the next two are committed
  // together and the last runs alone, which makes the counts 0, 2 and 3.
  query.SetSQL("insert into " + table + " values (1)");
  {
    // Leaves its block without Commit, and its destructor then rolls the insert back.
    TDBTransaction transaction(connection);
    query.ExecSQL();
    EXPECT_TRUE(connection.InTransaction());
  }
  EXPECT_EQ(count(), 0);
  {
    TDBTransaction transaction(connection);
    query.ExecSQL();
    query.ExecSQL();
    // Keeps both inserts at once; when the block ends there is nothing left to roll back.
    transaction.Commit();
  }
  EXPECT_EQ(count(), 2);
  // No transaction is open here, so the row must be kept without a commit by the caller.
  query.ExecSQL();
  EXPECT_EQ(count(), 3);
  query.SetSQL("drop table " + table);
  query.ExecSQL();
}

// The ODBC entries reach PostgreSQL and SQLite through a named ODBC driver. The other entries name
// none, and the one without a prefix needs no server, so it can run where the others are skipped.
const TServerCase kServers[] = {
    {"ODBC_PG", "ODBC", "TESSAR_PG", "PostgreSQL Unicode"},
    {"ODBC_SQLite", "ODBC", nullptr, "SQLite3"},
    {"MySQL", "MySQL", "TESSAR_MYSQL", nullptr},
    {"FB", "FB", "TESSAR_FB", nullptr},
};

// Uses the label in place of the running number, so a failure names the driver it belongs to.
INSTANTIATE_TEST_SUITE_P(Drivers, rtlDBQueryServers, ::testing::ValuesIn(kServers),
                         [](const auto& AInfo) { return std::string(AInfo.param.Label); });

}  // namespace
}  // namespace rtl
