/*
 * Drives an in-memory dataset through its public calls: fields are defined while it is closed,
 * CreateDataSet opens it, and records go in by Append, setters and Post, or by AppendRecord in one
 * step. TypeCases pairs a stored value with the value expected back, and FillTypeCases turns that
 * table into three rows which two of the tests then scan, once by GetValue and once by column
 * views. The remaining tests build small datasets of their own for pending values, refused values,
 * the rules of each state, and volume.
 */
#include "platform/data/rtlMemDataSet.h"

#include <gtest/gtest.h>

#include "platform/base/rtlBcd.h"
#include "platform/base/rtlCollation.h"
#include "platform/base/rtlDateTime.h"

namespace rtl {
namespace {

// Holds no dataset, so each test starts from its own; the locale is set before every test so that
// none depends on what an earlier one left.
class rtlMemDataSet : public ::testing::Test {
 protected:
  void SetUp() override { SetCollationLocale("en_US"); }
};

// One field per storage kind: the value stored, and what reading gives back.
struct TTypeCase {
  TFieldType Type;
  // May be of another variant type than the field keeps, so that storing has to convert: the
  // ftSmallint case hands over the text "-32768" and expects an int16_t.
  Variant In;
  // Its variant type counts as much as its value, since the reading test compares both.
  Variant Out;
};

std::vector<TTypeCase> TypeCases() {
  TSQLTimeStamp stamp;
  // A leap day two seconds before midnight with non-zero fractions, so a part that is dropped or
  // rolled over shows up in the comparison.
  stamp.Year = 2024;
  stamp.Month = 2;
  stamp.Day = 29;
  stamp.Hour = 23;
  stamp.Minute = 59;
  stamp.Second = 58;
  stamp.Fractions = 123;
  // Carries both a date and a time: the ftDate case expects only 2024-02-29 back, the ftTime case
  // only 13:14:15.500, and ftDateTime the whole.
  const TDateTime moment = EncodeDateTime(2024, 2, 29, 13, 14, 15, 500);
  // Many integer cases sit on the edge of their type, such as 65535 for ftWord and 255 for ftByte.
  // The blob gives its length because it starts with a NUL, which would end a plain C string at
  // once. Currency counts in ten-thousandths, so 12.3456 comes back as 123456, and ftSingle gives
  // 0.1 narrowed to a float.
  return {
      {ftString, Variant("id0000012345"), Variant("id0000012345")},
      {ftFixedChar, Variant(int32_t(42)), Variant("42")},
      {ftWideString, Variant(u"Grüße"), Variant(u"Grüße")},
      {ftMemo, Variant(std::string(100000, 'm')), Variant(std::string(100000, 'm'))},
      {ftBlob, Variant(std::string("\0\1\2", 3)), Variant(std::string("\0\1\2", 3))},
      {ftSmallint, Variant("-32768"), Variant(int16_t(-32768))},
      {ftInteger, Variant(int64_t(2147483647)), Variant(int32_t(2147483647))},
      {ftAutoInc, Variant(int32_t(7)), Variant(int32_t(7))},
      {ftWord, Variant(int32_t(65535)), Variant(uint16_t(65535))},
      {ftLargeint, Variant(int64_t(-9000000000000000000)), Variant(int64_t(-9000000000000000000))},
      {ftShortint, Variant(int32_t(-128)), Variant(int8_t(-128))},
      {ftByte, Variant(int32_t(255)), Variant(uint8_t(255))},
      {ftLongWord, Variant(int64_t(4294967295)), Variant(uint32_t(4294967295u))},
      {ftBoolean, Variant(true), Variant(true)},
      {ftFloat, Variant(0.1), Variant(0.1)},
      {ftSingle, Variant(0.1), Variant(0.1f)},
      {ftExtended, Variant(2.5), Variant(2.5)},
      {ftCurrency, Variant(12.3456), Variant::FromCurrency(123456)},
      {ftFMTBcd, Variant(StrToBcd("12345678901234567890.123")),
       Variant(StrToBcd("12345678901234567890.123"))},
      {ftDate, Variant::FromDate(moment), Variant::FromDate(EncodeDate(2024, 2, 29))},
      {ftTime, Variant::FromDate(moment), Variant::FromDate(EncodeTime(13, 14, 15, 500))},
      {ftDateTime, Variant::FromDate(moment), Variant::FromDate(moment)},
      {ftTimeStamp, Variant(stamp), Variant(stamp)},
  };
}

// One field per case; row 0 holds the values, row 1 nulls, row 2 the values again (a text arena
// that grew between).
void FillTypeCases(TMemDataSet& ds, const std::vector<TTypeCase>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    // Field i is built from case i, so later loops use one index for both. The size 10 is no limit
    // on what is kept: the ftString case has 12 characters and is expected back whole.
    ds.AddFieldDef("F" + std::to_string(i), cases[i].Type, 10);
  }
  // Has to follow the field definitions, because an active dataset refuses AddFieldDef.
  ds.CreateDataSet();
  for (int row = 0; row < 3; ++row) {
    ds.Append();
    for (size_t i = 0; i < cases.size(); ++i) {
      ds.SetValue(static_cast<int>(i), row == 1 ? Variant::Null() : cases[i].In);
    }
    ds.Post();
  }
}

TEST_F(rtlMemDataSet, StoresAndReadsEveryKindWithNulls) {
  const auto cases = TypeCases();
  TMemDataSet ds;
  FillTypeCases(ds, cases);
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.First();
  Variant v;
  // The row counter and the cursor move together, which lets row == 1 pick out the record of
  // nulls.
  for (int row = 0; row < 3; ++row, ds.Next()) {
    ASSERT_FALSE(ds.Eof());
    for (size_t i = 0; i < cases.size(); ++i) {
      const TField& f = *ds.Fields(static_cast<int>(i));
      SCOPED_TRACE(FieldTypeName(f.DataType()));
      // The same variant is reused for every field and row, so each read must replace whatever
      // type and value the previous one left in it.
      f.GetValue(v);
      if (row == 1) {
        EXPECT_TRUE(f.IsNull());
        EXPECT_TRUE(v.IsNull());
        continue;
      }
      EXPECT_FALSE(f.IsNull());
      // Checked against the mapping function and then against the case, so the table and the
      // mapping cannot drift apart unnoticed.
      EXPECT_EQ(v.VarType(), FieldTypeVarType(f.DataType()));
      EXPECT_EQ(v.VarType(), cases[i].Out.VarType());
      // Decimals are compared by numeric value and timestamps by their raw struct; everything else
      // goes through the equality of Variant.
      if (v.VarType() == varFMTBcd) {
        EXPECT_EQ(BcdCompare(v.RawBcd(), cases[i].Out.RawBcd()), 0);
      } else if (v.VarType() == varSQLTimeStamp) {
        EXPECT_EQ(v.RawSQLTimeStamp(), cases[i].Out.RawSQLTimeStamp());
      } else {
        EXPECT_TRUE(v == cases[i].Out) << v.AsString();
      }
    }
  }
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.Fields(0)->Size(), 10);
}

// A column view, where a kind offers one, holds what GetValue reads at each row position.
TEST_F(rtlMemDataSet, ColumnViewsHoldWhatReadingGives) {
  const auto cases = TypeCases();
  TMemDataSet ds;
  FillTypeCases(ds, cases);
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.First();
  Variant v;
  for (int row = 0; row < 3; ++row, ds.Next()) {
    // Positions count from 0, and the same number indexes the arrays of a column view below.
    ASSERT_EQ(ds.RowPosition(), row);
    for (size_t i = 0; i < cases.size(); ++i) {
      const TField& f = *ds.Fields(static_cast<int>(i));
      SCOPED_TRACE(FieldTypeName(f.DataType()));
      // A view spans all three records wherever the cursor stands, hence the fixed Count of 3 and
      // the index by row.
      const TColumnView view = f.ColumnView();
      const TVarType type = FieldTypeVarType(f.DataType());
      // Derived from the variant type a field reads as, not from the field type: ftMemo reads as
      // varString and so must offer cvText. Booleans and currency are named apart to make plain
      // that they offer no view although they are numbers underneath.
      const TColumnView::TKind expected =
          type == varString                                   ? TColumnView::cvText
          : type == varDouble                                 ? TColumnView::cvFloat
          : type == varBoolean || type == varCurrency         ? TColumnView::cvNone
          : type == varSmallint || type == varInteger || type == varWord || type == varInt64 ||
                  type == varShortInt || type == varByte || type == varLongWord
              ? TColumnView::cvInt
              : TColumnView::cvNone;
      // Stops the test on a mismatch, since the kind decides which array is read further down.
      ASSERT_EQ(view.Kind, expected);
      if (view.Kind == TColumnView::cvNone) continue;
      ASSERT_EQ(view.Count, 3);
      f.GetValue(v);
      // The null flag is compared first; what a view holds in the slot of a null is left
      // unchecked.
      ASSERT_EQ(view.IsNull(row), v.IsNull());
      if (v.IsNull()) continue;
      switch (view.Kind) {
        case TColumnView::cvInt: EXPECT_EQ(view.Ints[row], v.AsInt64()); break;
        case TColumnView::cvFloat: EXPECT_EQ(view.Floats[row], v.AsDouble()); break;
        default: EXPECT_EQ(view.Text(row), v.RawString()); break;
      }
    }
  }
  // The loop has stepped past the last record, where there is no current row; closing must not
  // change that answer.
  EXPECT_EQ(ds.RowPosition(), -1);
  ds.Close();
  EXPECT_EQ(ds.RowPosition(), -1);
}

TEST_F(rtlMemDataSet, TypedSettersAndReplacingAPendingValue) {
  TMemDataSet ds;
  ds.AddFieldDef("id", ftInteger);
  ds.AddFieldDef("name", ftString);
  ds.AddFieldDef("v", ftFloat);
  ds.AddFieldDef("w", ftWideString);
  ds.CreateDataSet();
  ds.Append();
  ds.SetInt64(0, 5);
  ds.SetText(1, "a rather long first text that is replaced");
  // Two texts for one field before Post: the later, shorter one must win without a remainder of
  // the first.
  ds.SetText(1, "short");
  ds.SetDouble(2, 1.5);
  // UTF-8 text into a wide field, expected back below as a UTF-16 string.
  ds.SetText(3, "Grüße");
  ds.Post();
  // This record never sets field 3, and a field left unset must post as null.
  ds.Append();
  ds.SetText(0, "6");  // converted
  ds.SetInt64(2, 7);   // converted
  ds.SetText(1, "gone");
  ds.SetNull(1);  // a null drops the pending text
  ds.Post();
  ds.First();
  EXPECT_EQ(ds.Fields(1)->Value().AsString(), "short");
  EXPECT_EQ(ds.Fields(3)->Value().VarType(), varOleStr);
  EXPECT_TRUE(ds.Fields(3)->Value().RawOleString() == u"Grüße");
  ds.Next();
  EXPECT_EQ(ds.Fields(0)->Value().AsInteger(), 6);
  EXPECT_EQ(ds.Fields(2)->Value().AsDouble(), 7.0);
  EXPECT_TRUE(ds.Fields(1)->IsNull());
  EXPECT_TRUE(ds.Fields(3)->IsNull());
}

TEST_F(rtlMemDataSet, ValuesThatDoNotFitAreRefused) {
  struct TCase {
    TFieldType Type;
    Variant Value;
  };
  // The numbers lie outside their type, some by a single step: 32768 for ftSmallint, 256 for
  // ftByte, and 1 << 31 = 2147483648 for ftInteger. The texts convert to no number or date at all.
  const TCase cases[] = {
      {ftSmallint, Variant(int32_t(32768))},    {ftWord, Variant(int32_t(-1))},
      {ftShortint, Variant(int32_t(200))},      {ftByte, Variant(int32_t(256))},
      {ftInteger, Variant(int64_t(1) << 31)},   {ftLongWord, Variant(int64_t(-1))},
      {ftLargeint, Variant(uint64_t(1) << 63)}, {ftInteger, Variant("abc")},
      {ftDate, Variant("not a date")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.Type));
    TMemDataSet ds;
    ds.AddFieldDef("f", c.Type);
    ds.CreateDataSet();
    // The base class is expected because the table mixes range and conversion failures; only the
    // range failure below is pinned to EDatabaseError.
    EXPECT_THROW(ds.AppendRecord({c.Value}), Exception);
    EXPECT_EQ(ds.RecordCount(), 0);  // the record was cancelled
    EXPECT_FALSE(ds.Appending());
  }
  TMemDataSet ds;
  ds.AddFieldDef("f", ftSmallint);
  ds.CreateDataSet();
  try {
    // 70000 is beyond the 32767 of ftSmallint. The message is matched in full, so the value, the
    // field name and the type name must all stay in it.
    ds.AppendRecord({Variant(int32_t(70000))});
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Value 70000 is out of range for field 'f' (SmallInt)");
  }
}

// Walks one dataset through closed, active, appending, reopened, emptied and redefined. Each step
// relies on the state the one before it left, so the order of the lines matters.
TEST_F(rtlMemDataSet, StateRules) {
  TMemDataSet ds;
  ds.AddFieldDef("Name", ftString);
  EXPECT_THROW(ds.AddFieldDef("NAME", ftInteger), EDatabaseError);  // duplicate, ignoring case
  EXPECT_THROW(ds.AddFieldDef("c", ftCursor), EDatabaseError);
  EXPECT_THROW(ds.Append(), EDatabaseError);  // closed
  ds.CreateDataSet();
  EXPECT_TRUE(ds.Eof());
  EXPECT_THROW(ds.SetValue(0, Variant("x")), EDatabaseError);        // no pending append
  EXPECT_THROW(ds.AddFieldDef("other", ftInteger), EDatabaseError);  // active
  // Two values for a single field. The count of 1 further down shows that this refused call added
  // no record.
  EXPECT_THROW(ds.AppendRecord({Variant("a"), Variant("b")}), EDatabaseError);
  ds.AppendRecord({Variant("a")});
  EXPECT_FALSE(ds.Eof());  // the appended record is current
  EXPECT_EQ(ds.FieldByName("name").Value().AsString(), "a");
  ds.Append();
  // An index out of range leaves the append pending, as the next line still sets a value in it.
  EXPECT_THROW(ds.SetValue(1, Variant("x")), EListError);
  ds.SetValue(0, Variant("b"));
  // Drops the pending record and leaves the cursor at the end, even though one record exists.
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_TRUE(ds.Eof());
  ds.Append();
  ds.SetValue(0, Variant("c"));
  ds.First();  // posts the pending record
  EXPECT_FALSE(ds.Appending());
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.Close();  // keeps the records
  ds.Open();
  ds.Next();
  EXPECT_EQ(ds.Fields(0)->Value().AsString(), "c");
  // Removes the records but keeps the dataset open, the reverse of Close, which keeps the records.
  ds.EmptyDataSet();
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Active());
  ds.Close();
  ds.AddFieldDef("other", ftInteger);  // closed and empty again
  EXPECT_EQ(ds.FieldCount(), 2);
  ds.CreateDataSet();
  ds.AppendRecord({Variant("d"), Variant(int32_t(1))});
  EXPECT_THROW(ds.ClearFieldDefs(), EDatabaseError);  // active
  ds.Close();
  ds.ClearFieldDefs();  // drops the records with the fields
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_EQ(ds.RecordCount(), 0);
  // The same name with another type is accepted, so clearing must have released the old
  // definition.
  ds.AddFieldDef("Name", ftWideString, 10);
  ds.CreateDataSet();
  ds.AppendRecord({Variant("e")});
  EXPECT_EQ(ds.FieldByName("Name").Value().AsString(), "e");
}

// Appending and scanning many records through the dataset interface keeps every value.
TEST_F(rtlMemDataSet, ManyRecordsScanBack) {
  constexpr int64_t kRows = 200000;
  TMemDataSet ds;
  ds.AddFieldDef("id", ftLargeint);
  ds.AddFieldDef("key", ftString);
  ds.AddFieldDef("v", ftFloat);
  ds.CreateDataSet();
  // The scan below counts exactly kRows, so reserving must not add records itself.
  ds.ReserveRecords(kRows);
  char key[16];
  for (int64_t i = 0; i < kRows; ++i) {
    ds.Append();
    ds.SetInt64(0, i);
    // Keys repeat every 977 records and are 12 characters long, which with the terminating NUL
    // takes 13 of the 16 bytes.
    snprintf(key, sizeof key, "id%010lld", static_cast<long long>(i % 977));
    ds.SetText(1, key);
    // One record in ten leaves the field unset, giving 20000 nulls out of 200000.
    if (i % 10 != 0) ds.SetDouble(2, i * 0.5);
    ds.Post();
  }
  int64_t count = 0, idSum = 0, nulls = 0, keyBytes = 0;
  double vSum = 0;
  Variant id, k, v;
  // The field objects are fetched once and follow the cursor, so the loop needs no look-up per
  // record.
  TField& fid = *ds.Fields(0);
  TField& fkey = *ds.Fields(1);
  TField& fv = *ds.Fields(2);
  for (ds.First(); !ds.Eof(); ds.Next()) {
    fid.GetValue(id);
    fkey.GetValue(k);
    fv.GetValue(v);
    idSum += id.RawInt64();
    keyBytes += static_cast<int64_t>(k.RawString().size());
    if (v.IsNull()) {
      ++nulls;
    } else {
      vSum += v.RawDouble();
    }
    if (count == 12345) {
      EXPECT_EQ(k.RawString(), "id0000000621");  // 12345 mod 977
    }
    ++count;
  }
  EXPECT_EQ(count, kRows);
  // The sum of 0 to 199999 is 19999900000; a lost, doubled or altered id would most likely shift
  // it.
  EXPECT_EQ(idSum, kRows * (kRows - 1) / 2);
  EXPECT_EQ(nulls, kRows / 10);
  EXPECT_EQ(keyBytes, kRows * 12);
  // Added up in the order of the scan, from multiples of 0.5 that a double holds exactly, so
  // rounding plays no part.
  double expected = 0;
  for (int64_t i = 0; i < kRows; ++i) {
    if (i % 10 != 0) expected += i * 0.5;
  }
  EXPECT_DOUBLE_EQ(vSum, expected);
}

}  // namespace
}  // namespace rtl
