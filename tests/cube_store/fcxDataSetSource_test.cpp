#include "cube_store/fcxDataSetSource.h"

#include <gtest/gtest.h>

#include "platform/data/rtlMemDataSet.h"

namespace {

TEST(fcxDataSetSource, FieldsTestAndRows) {
  rtl::TMemDataSet LData;
  LData.AddFieldDef("name", rtl::ftString, 10);
  LData.AddFieldDef("note", rtl::ftMemo);
  LData.AddFieldDef("qty", rtl::ftInteger);
  LData.CreateDataSet();
  LData.AppendRecord({"a", "long text", int32_t(1)});
  LData.Close();
  TfcxDataSetSource LSource(&LData);
  LSource.AddFields();  // memos are not loadable
  ASSERT_EQ(LSource.SourceFieldCount(), 2);
  EXPECT_EQ(LSource.SourceField(1)->CubeFieldName(), "qty");

  TfcxString LMessage;
  EXPECT_TRUE(LSource.Test(LMessage, false));
  LSource.AddField("NAME");
  EXPECT_FALSE(LSource.Test(LMessage, false));
  EXPECT_EQ(LMessage, "Duplicate Field Name: NAME;\r\n");
  LSource.DeleteFields();
  LSource.AddField("name");
  LSource.AddField("missing");
  EXPECT_FALSE(LSource.Test(LMessage, false));
  EXPECT_EQ(LMessage, "Field missing not exists in DataSet ;\r\n");
  EXPECT_TRUE(LSource.Test(LMessage, true));
  EXPECT_EQ(LMessage, "");
  LSource.InitFields(false);
  EXPECT_TRUE(LSource.SourceField(0)->Initialised());
  EXPECT_FALSE(LSource.SourceField(1)->Initialised());

  // Open opens the dataset it found closed and Close closes it again.
  ASSERT_TRUE(LSource.Open());
  EXPECT_TRUE(LData.Active());
  LSource.First();
  ASSERT_FALSE(LSource.Eof());
  TfcxRawValue LRaw;
  EXPECT_TRUE(LSource.SourceField(0)->GetData(LRaw));
  EXPECT_EQ(LRaw.Text, "a");
  LSource.Next();
  EXPECT_TRUE(LSource.Eof());
  LSource.Close();
  EXPECT_FALSE(LData.Active());

  LSource.SetSourceDataSet(nullptr);
  EXPECT_FALSE(LSource.Open());
  EXPECT_EQ(LSource.DataSet(), nullptr);
  EXPECT_FALSE(LSource.Test(LMessage, false));
  EXPECT_EQ(LMessage, "Main DataSet is not assigned;\r\n");
}

TEST(fcxDataSetSource, VariantToRaw) {
  const struct {
    rtl::Variant Value;
    TfcxDataType Type;
    bool Assigned;
    int64_t Int;
    double Float;
    const char* Text;
  } LCases[] = {
      {rtl::Variant(int32_t(7)), fcdt_Integer, true, 7, 0, ""},
      {rtl::Variant(int64_t(1) << 40), fcdt_LargeInteger, true, int64_t(1) << 40, 0, ""},
      {rtl::Variant(int32_t(7)), fcdt_LargeInteger, true, 7, 0, ""},  // through the processor
      {rtl::Variant(uint8_t(200)), fcdt_Byte, true, 200, 0, ""},
      {rtl::Variant(2.5), fcdt_Double, true, 0, 2.5, ""},
      {rtl::Variant("abc"), fcdt_String, true, 0, 0, "abc"},
      {rtl::Variant(int32_t(12)), fcdt_String, true, 0, 0, "12"},
      {rtl::Variant::Null(), fcdt_Integer, false, 0, 0, ""},
      {rtl::Variant(), fcdt_Date, false, 0, 0, ""},
  };
  for (const auto& LCase : LCases) {
    TfcxRawValue LRaw;
    EXPECT_EQ(fcxVariantToRaw(LCase.Value, LCase.Type, LRaw), LCase.Assigned);
    EXPECT_EQ(LRaw.Assigned, LCase.Assigned);
    if (!LCase.Assigned) continue;
    EXPECT_EQ(LRaw.Int, LCase.Int);
    EXPECT_EQ(LRaw.Float, LCase.Float);
    EXPECT_EQ(LRaw.Text, LCase.Text);
  }
}

}  // namespace
