/*
 * Tests where a cube field gets its type, size, label and values: a reference field from a column
 * of an adapter, a custom field from an event of the data source, a date or time field from its
 * own fixed type. For a reference field, SetDataFieldName renames the cube field and runs Init,
 * after which GetData reads the adapter's current row into a TfcxRawValue. Fields reach the
 * adapter through a getter, which may return null. The fixture supplies an in-memory dataset
 * behind a TfcxDBDataSet; one test brings an adapter of its own.
 */
#include "cube_store/source/fcxDataField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cube_store/dictionary/fcxDataTypeProcessor.h"
#include "cube_store/source/fcxDataSet.h"
#include "cube_store/source/fcxDataSource.h"
#include "platform/base/rtlBcd.h"
#include "platform/base/rtlCollation.h"
#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlSqlTimeStamp.h"
#include "platform/data/rtlMemDataSet.h"

namespace {

using rtl::Variant;

// Days from 0001-01-01 (day 1) to 1899-12-30 (TDateTime 0).
constexpr int64_t CDateDelta = 693594;

// An adapter that is not a TfcxDBDataSet: one row of fixed columns.
class TFixedRowDataSet : public TfcxDataSet {
 public:
  struct TColumn {
    TfcxString Name;
    rtl::TFieldType Type;
    Variant Value;
  };
  std::vector<TColumn> Columns;

  std::vector<TfcxString> GetFieldNames() const override {
    std::vector<TfcxString> LNames;
    for (const TColumn& LColumn : Columns) LNames.push_back(LColumn.Name);
    return LNames;
  }
  bool FieldExists(std::string_view AName) const override { return Find(AName) >= 0; }
  bool AssignedDataSet() const override { return true; }
  // Moving does nothing, as the single row is the current one throughout. Eof stays false, so a
  // loop that waits for it would not end.
  void Open() override {}
  void Close() override {}
  void First() override {}
  void Next() override {}
  bool Eof() override { return false; }
  bool Active() const override { return true; }
  int FieldCount() const override { return static_cast<int>(Columns.size()); }
  // AIndex is not checked and must be a valid position in Columns. Size is 4 whatever the type, so
  // a test can recognise it as the adapter's answer.
  TfcxDataFieldPropery DataFieldAt(int AIndex) const override {
    TfcxDataFieldPropery LResult;
    LResult.FieldName = LResult.DisplayLabel = Columns[AIndex].Name;
    LResult.Index = AIndex;
    LResult.Size = 4;
    LResult.Visible = true;
    LResult.FieldType = Columns[AIndex].Type;
    return LResult;
  }
  TfcxDataFieldPropery DataFieldByName(std::string_view AName) const override {
    const int LIndex = Find(AName);
    // An unknown name gives a default description, which keeps the -1 from Find out of the vector
    // access.
    return LIndex < 0 ? TfcxDataFieldPropery() : DataFieldAt(LIndex);
  }
  TfcxFieldClassCategory DataFieldClassCategoryAt(int AIndex) const override {
    // A type that cannot be loaded is reported as an error category, just like an unknown name in
    // the method below.
    return rtl::IsLoadableFieldType(Columns[AIndex].Type) ? fcfcc_Value : fcfcc_Error;
  }
  TfcxFieldClassCategory DataFieldClassCategoryByName(std::string_view AName) const override {
    const int LIndex = Find(AName);
    return LIndex < 0 ? fcfcc_Error : DataFieldClassCategoryAt(LIndex);
  }
  void GetFieldValue(int AIndex, Variant& AValue) const override { AValue = Columns[AIndex].Value; }

 private:
  // Compares names exactly, including case, and gives the first match or -1. Callers test the sign
  // before they use the index.
  int Find(std::string_view AName) const {
    for (size_t I = 0; I < Columns.size(); ++I)
      if (Columns[I].Name == AName) return static_cast<int>(I);
    return -1;
  }
};

class fcxDataFieldTest : public testing::Test {
 protected:
  void SetUp() override {
    rtl::SetCollationLocale("en_US");
    // Name has a label that differs from its name, so tests can tell the two apart; Qty has none
    // and shows its name instead.
    FData.AddFieldDef("Name", rtl::ftString, 20).SetDisplayLabel("Customer name");
    FData.AddFieldDef("Qty", rtl::ftInteger);
    FData.AddFieldDef("Photo", rtl::ftBlob);
    FData.CreateDataSet();
    FData.AppendRecord({"Smith", int32_t(7)});
    FData.AppendRecord({});
    FAdapter.SetName("Orders");
    FAdapter.SetDataSet(&FData);
  }

  // The lambda captures the fixture, so a field built on it must not outlive the test. It returns
  // null while the adapter has no dataset.
  TfcxGetDataSet Getter() {
    return [this]() -> TfcxDataSet* { return FAdapter.AssignedDataSet() ? &FAdapter : nullptr; };
  }

  // Declared before the adapter that points to it, so it is destroyed after the adapter.
  rtl::TMemDataSet FData;
  TfcxDBDataSet FAdapter;
};

TEST_F(fcxDataFieldTest, DisplayLabelFollowsTheNameUntilSet) {
  TfcxMainCustomDataField LField(nullptr, nullptr);
  LField.SetCubeFieldName("Total");
  EXPECT_EQ(LField.CubeFieldDisplayLabel(), "Total");
  LField.SetCubeFieldDisplayLabel("Grand total");
  EXPECT_EQ(LField.CubeFieldDisplayLabel(), "Grand total");
  LField.SetCubeFieldDisplayLabel("Total");  // equal to the name: stored empty
  // Had "Total" been stored as a label of its own, it would survive this renaming.
  LField.SetCubeFieldName("Sum");
  EXPECT_EQ(LField.CubeFieldDisplayLabel(), "Sum");
}

TEST_F(fcxDataFieldTest, TypeAndSizeAreWritableOnlyWithConvert) {
  TfcxMainCustomDataField LCustom(nullptr, nullptr);
  EXPECT_TRUE(LCustom.Convert());
  EXPECT_EQ(LCustom.CubeFieldType(), fcdt_NotImplemented);
  LCustom.SetCubeFieldType(fcdt_Double);
  LCustom.SetCubeFieldSize(8);
  EXPECT_EQ(LCustom.CubeFieldType(), fcdt_Double);
  EXPECT_EQ(LCustom.CubeFieldSize(), 8);

  TfcxMainDateDataField LDate(nullptr);
  // Has no effect, since a date field's type is fixed.
  LDate.SetCubeFieldType(fcdt_String);
  EXPECT_EQ(LDate.CubeFieldType(), fcdt_Date);
  EXPECT_TRUE(LDate.Init());
  TfcxRawValue LRaw;
  // Init succeeds without a column behind the field, but there is no value to read.
  EXPECT_FALSE(LDate.GetData(LRaw));
  EXPECT_EQ(TfcxMainTimeDataField(nullptr).CubeFieldType(), fcdt_Time);

  TfcxMainReferenceDataField LReference(Getter());
  EXPECT_FALSE(LReference.Convert());
  LReference.SetCubeFieldType(fcdt_Double);  // ignored
  EXPECT_EQ(LReference.CubeFieldType(), fcdt_NotImplemented);
  LReference.SetDataFieldName("Qty");
  EXPECT_EQ(LReference.CubeFieldType(), fcdt_Integer);  // the column's
  LReference.SetConvert(true);
  LReference.SetCubeFieldType(fcdt_Double);
  LReference.SetCubeFieldSize(12);
  // With Convert on, Init must not put the column's type over the chosen one. CubeFieldType is
  // then the target and ValueDataType the form of the raw values, so a reader has to convert
  // between them.
  ASSERT_TRUE(LReference.Init());
  EXPECT_EQ(LReference.CubeFieldType(), fcdt_Double);  // kept while converting
  EXPECT_EQ(LReference.ValueDataType(), fcdt_Integer);  // GetData still gives the column's
  LReference.SetConvert(false);  // runs Init: the column's type and size again
  EXPECT_EQ(LReference.CubeFieldType(), fcdt_Integer);
  // The 12 set above is gone, because the integer column's size is 0.
  EXPECT_EQ(LReference.CubeFieldSize(), 0);
}

TEST_F(fcxDataFieldTest, SettingTheColumnRenamesTheCubeField) {
  TfcxMainReferenceDataField LField(Getter());
  LField.SetDataFieldName("Name");
  EXPECT_TRUE(LField.Initialised());
  EXPECT_EQ(LField.CubeFieldName(), "Name");
  EXPECT_EQ(LField.CubeFieldDisplayLabel(), "Customer name");
  EXPECT_EQ(LField.DataFieldDisplayLabel(), "Customer name");
  EXPECT_EQ(LField.DataFieldSize(), 20);
  EXPECT_EQ(LField.DataFieldIndex(), 0);
  EXPECT_EQ(LField.DataFieldType(), fcdt_String);
  EXPECT_EQ(LField.CubeFieldSize(), 20);
  EXPECT_EQ(LField.Field(), FData.Fields(0));

  // A new column replaces both name and label, so "Customer name" does not stay behind on Qty.
  LField.SetDataFieldName("Qty");
  EXPECT_EQ(LField.CubeFieldName(), "Qty");
  EXPECT_EQ(LField.CubeFieldDisplayLabel(), "Qty");

  LField.SetCubeFieldName("Quantity");
  LField.SetDataFieldName("Qty");  // the same column: the user's name stays
  EXPECT_EQ(LField.CubeFieldName(), "Quantity");
  // The label is still the column's, although the cube field now has another name.
  EXPECT_EQ(LField.CubeFieldDisplayLabel(), "Qty");

  LField.SetDataFieldName("Missing");  // Init fails: the label is the column name
  EXPECT_FALSE(LField.Initialised());
  EXPECT_EQ(LField.CubeFieldName(), "Missing");
  EXPECT_EQ(LField.CubeFieldDisplayLabel(), "Missing");
  // A failed Init must also drop what was known of Qty: index, type and field pointer are reset.
  EXPECT_EQ(LField.DataFieldIndex(), -1);
  EXPECT_EQ(LField.DataFieldType(), fcdt_NotImplemented);
  EXPECT_EQ(LField.Field(), nullptr);
  TfcxRawValue LRaw;
  EXPECT_FALSE(LField.GetData(LRaw));
}

TEST_F(fcxDataFieldTest, InitFailsWithoutAReadableColumn) {
  // A missing adapter is no error when the column is named; the field just stays uninitialised.
  TfcxMainReferenceDataField LNoAdapter([]() -> TfcxDataSet* { return nullptr; });
  LNoAdapter.SetDataFieldName("Name");
  EXPECT_FALSE(LNoAdapter.Initialised());
  TfcxMainReferenceDataField LBlob(Getter());
  LBlob.SetDataFieldName("Photo");  // a blob named by the field loads as text
  EXPECT_TRUE(LBlob.Initialised());
  EXPECT_EQ(LBlob.DataFieldType(), fcdt_String);
  TfcxMainReferenceDataField LUnnamed(Getter());
  // The adapter is there, but without a column name Init has nothing to look up.
  EXPECT_FALSE(LUnnamed.Init());
}

TEST_F(fcxDataFieldTest, FollowsTheLabelOnlyWhileNameAndLabelAreTheColumns) {
  TfcxMainReferenceDataField LField(Getter());
  LField.SetDataFieldName("Name");
  LField.SetCubeFieldDisplayLabel("Mine");
  // The column's label changes after the field was bound, so this shows whether the next Init
  // reads it afresh. "Mine" is the user's own and must survive that.
  FData.Fields(0)->SetDisplayLabel("Client");
  ASSERT_TRUE(LField.Init());
  EXPECT_EQ(LField.CubeFieldDisplayLabel(), "Mine");
  // Clearing the label gives it back to the column: the next Init fills in "Client".
  LField.SetCubeFieldDisplayLabel("");
  ASSERT_TRUE(LField.Init());
  EXPECT_EQ(LField.CubeFieldDisplayLabel(), "Client");
}

TEST_F(fcxDataFieldTest, TestMessages) {
  // The prefix and a space go before the text, and an empty prefix adds no space. An empty column
  // name is reported as such and not also as missing from the dataset. Complaints about empty
  // names come before the one about a missing column.
  const struct {
    const char* DataFieldName;
    const char* CubeFieldName;
    const char* Prefix;
    const char* Message;
  } LCases[] = {
      {"Name", "Name", "", ""},
      {"", "", "", "DataFieldName is empty;\r\nCubeFieldName is empty;\r\n"},
      {"", "X", "Attribute:", "Attribute: DataFieldName is empty;\r\n"},
      {"Gone", "", "", "CubeFieldName is empty;\r\nField Gone not exists in DataSet Orders;\r\n"},
      {"Gone", "Gone", "P", "P Field Gone not exists in DataSet Orders;\r\n"},
  };
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Message);
    TfcxMainReferenceDataField LField(Getter());
    // The column must be set before the cube name, because setting it renames the cube field. The
    // other way round, the case "Gone" with an empty cube name would end up named "Gone".
    LField.SetDataFieldName(LCase.DataFieldName);
    LField.SetCubeFieldName(LCase.CubeFieldName);
    // The earlier text has to survive, as Test appends to the message.
    TfcxString LMessage = "before\r\n";
    // An empty expected message marks the cases where Test has to succeed.
    EXPECT_EQ(LField.Test(LCase.Prefix, LMessage), *LCase.Message == 0);
    EXPECT_EQ(LMessage, std::string("before\r\n") + LCase.Message);
    EXPECT_EQ(LField.TestResult(), *LCase.Message == 0);
  }
}

// Every loadable column type: the value read converts back to the dataset's value; a null row
// reads as null.
TEST_F(fcxDataFieldTest, ReadsEveryLoadableTypeInTheColumnsRepresentation) {
  const rtl::TDateTime LMoment = rtl::EncodeDateTime(2024, 2, 29, 13, 14, 15, 250);
  // The values would expose a reading of the wrong width or sign: 65000 does not fit a signed
  // 16-bit number, 250 not a signed byte, 5000000000 not 32 bits. Columns are named c0, c1 and so
  // on in this order, so an index serves for both case and column.
  const struct {
    rtl::TFieldType Type;
    Variant Value;
  } LCases[] = {
      {rtl::ftString, Variant("Grüße")},
      {rtl::ftFixedChar, Variant("ab ")},
      {rtl::ftWideString, Variant(u"Grüße")},
      {rtl::ftSmallint, Variant(int16_t(-300))},
      {rtl::ftInteger, Variant(int32_t(-70000))},
      {rtl::ftAutoInc, Variant(int32_t(12))},
      {rtl::ftWord, Variant(uint16_t(65000))},
      {rtl::ftShortint, Variant(int8_t(-5))},
      {rtl::ftByte, Variant(uint8_t(250))},
      {rtl::ftLargeint, Variant(int64_t(5000000000))},
      {rtl::ftBoolean, Variant(true)},
      {rtl::ftFloat, Variant(0.1)},
      {rtl::ftSingle, Variant(1.5f)},
      {rtl::ftCurrency, Variant::FromCurrency(123456)},
      {rtl::ftBCD, Variant(rtl::StrToBcd("1234.5"))},
      {rtl::ftFMTBcd, Variant(rtl::StrToBcd("-0.25"))},
      {rtl::ftDate, Variant::FromDate(rtl::EncodeDate(2024, 2, 29))},
      {rtl::ftTime, Variant::FromDate(rtl::EncodeTime(13, 14, 15, 250))},
      {rtl::ftDateTime, Variant::FromDate(LMoment)},
      {rtl::ftTimeStamp, Variant(rtl::DateTimeToSQLTimeStamp(LMoment))},
  };
  rtl::TMemDataSet LData;
  for (const auto& LCase : LCases)
    LData.AddFieldDef(std::string("c") + std::to_string(LData.FieldCount()), LCase.Type);
  LData.CreateDataSet();
  LData.Append();
  for (int I = 0; I < LData.FieldCount(); ++I) LData.SetValue(I, LCases[I].Value);
  LData.Post();
  LData.AppendRecord({});
  TfcxDBDataSet LAdapter;
  LAdapter.SetDataSet(&LData);
  TfcxRawValue LRaw;
  for (int I = 0; I < LData.FieldCount(); ++I) {
    SCOPED_TRACE(rtl::FieldTypeName(LCases[I].Type));
    TfcxMainReferenceDataField LField([&]() -> TfcxDataSet* { return &LAdapter; });
    LField.SetDataFieldName(LData.Fields(I)->FieldName());
    ASSERT_TRUE(LField.Initialised());
    EXPECT_EQ(LField.ValueDataType(), fcxColumnDataType(LCases[I].Type));
    // The cursor is on the null row here, left there by the append or by the previous round.
    LData.First();
    ASSERT_TRUE(LField.GetData(LRaw));
    ASSERT_TRUE(LRaw.Assigned);
    const Variant LBack = fcxDataTypeProcessorClass(LField.ValueDataType()).PointerAsVariant(LRaw);
    // Compared as text, because the variant rebuilt from the raw value may be of another type than
    // the dataset's.
    EXPECT_EQ(LBack.AsString(), LData.Fields(I)->Value().AsString());
    LData.Next();
    EXPECT_FALSE(LField.GetData(LRaw));
    // LRaw is shared and still assigned from the first row, so reading a null has to turn the flag
    // off.
    EXPECT_FALSE(LRaw.Assigned);
  }
  // The representations the cube's dictionaries hold.
  TfcxMainReferenceDataField LDate([&]() -> TfcxDataSet* { return &LAdapter; });
  // Column c16 is the ftDate case, counted from 0.
  LDate.SetDataFieldName("c16");
  LData.First();
  ASSERT_TRUE(LDate.GetData(LRaw));
  // Dates are stored as day numbers with 0001-01-01 as day 1: 45351 + 693594 = 738945 for this
  // date.
  EXPECT_EQ(LRaw.Int, static_cast<int64_t>(rtl::EncodeDate(2024, 2, 29)) + CDateDelta);
  TfcxMainReferenceDataField LText([&]() -> TfcxDataSet* { return &LAdapter; });
  LText.SetDataFieldName("c0");
  // The cursor is still on the first row from the date check above.
  ASSERT_TRUE(LText.GetData(LRaw));
  EXPECT_EQ(LRaw.Text, "Grüße");
}

TEST_F(fcxDataFieldTest, ReadsThroughAnAdapterOfItsOwn) {
  TFixedRowDataSet LAdapter;
  // One readable column, one that holds null and one of a type that is refused.
  LAdapter.Columns = {{"k", rtl::ftInteger, Variant(int32_t(9))},
                      {"t", rtl::ftString, Variant::Null()},
                      {"g", rtl::ftGuid, Variant("{00000000-0000-0000-0000-000000000000}")}};
  TfcxMainReferenceDataField LKey([&]() -> TfcxDataSet* { return &LAdapter; });
  LKey.SetDataFieldName("k");
  ASSERT_TRUE(LKey.Initialised());
  // There is no rtl field behind this adapter, so the value has to come through GetFieldValue.
  EXPECT_EQ(LKey.Field(), nullptr);
  EXPECT_EQ(LKey.DataFieldSize(), 4);
  TfcxRawValue LRaw;
  ASSERT_TRUE(LKey.GetData(LRaw));
  EXPECT_EQ(LRaw.Int, 9);
  TfcxMainReferenceDataField LText([&]() -> TfcxDataSet* { return &LAdapter; });
  LText.SetDataFieldName("t");
  // The column itself is fine; it is the null that makes GetData return false.
  EXPECT_FALSE(LText.GetData(LRaw));
  TfcxMainReferenceDataField LGuid([&]() -> TfcxDataSet* { return &LAdapter; });
  LGuid.SetDataFieldName("g");
  EXPECT_FALSE(LGuid.Initialised());

  // The getter would still return the adapter, yet the field must let go of its column and read
  // nothing more.
  LKey.DataSetRemoved(&LAdapter);
  EXPECT_FALSE(LKey.Initialised());
  EXPECT_FALSE(LKey.GetData(LRaw));
}

TEST_F(fcxDataFieldTest, CustomValuesComeFromTheDataSource) {
  TfcxDataSource LSource;
  TfcxMainCustomDataField LField(nullptr, &LSource);
  LField.SetCubeFieldName("Bonus");
  LField.SetCubeFieldType(fcdt_Integer);
  EXPECT_TRUE(LField.Init());
  TfcxRawValue LRaw;
  EXPECT_FALSE(LField.GetData(LRaw));  // no event
  std::vector<TfcxString> LAsked;
  Variant LAnswer("42");
  // LAnswer is captured by reference, so assigning to it below changes the next reply. Returning
  // false means that there is no value.
  LSource.OnGetCustomValue = [&](rtl::TComponent* ASender, const TfcxString& AName, Variant& AValue) {
    EXPECT_EQ(ASender, &LSource);
    LAsked.push_back(AName);
    if (LAnswer.IsEmpty()) return false;
    AValue = LAnswer;
    return true;
  };
  ASSERT_TRUE(LField.GetData(LRaw));
  EXPECT_EQ(LRaw.Int, 42);  // converted to the cube field's type
  LAnswer = Variant("not a number");
  // A text that does not convert counts as no value and raises nothing.
  EXPECT_FALSE(LField.GetData(LRaw));
  LAnswer = Variant();
  EXPECT_FALSE(LField.GetData(LRaw));
  // One request for each read since the handler was set; the first read had no handler to record
  // it.
  EXPECT_EQ(LAsked, (std::vector<TfcxString>{"Bonus", "Bonus", "Bonus"}));
}

}  // namespace
