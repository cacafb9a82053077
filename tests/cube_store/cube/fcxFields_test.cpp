/*
 * Checks how a cube's fields are defined, looked up, nested and read back, using Google Test. Each
 * test that needs fields builds its own TfcxCube and adds definitions to its top-level collection,
 * so no state passes between tests. Sub-fields hang off a master field's own Fields() collection,
 * and a part field finds its position by way of the master's dictionary entry. The record checks
 * depend on order: the dictionary is filled, sorted and indexed before the source holder's entries
 * are read as positions.
 */
#include "cube_store/cube/fcxFields.h"

#include <gtest/gtest.h>

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "platform/data/rtlMemDataSet.h"
#include "platform/xml/rpXML.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

namespace {

// Derives the label from the name, so "qty" gets "qty label", and sets "-" as the null caption.
// Tests below compare against both, so changing either here breaks them.
TfcxFieldProperties Properties(const std::string& AName, TfcxDataType AType, bool ASaved = true) {
  TfcxFieldProperties LProperties;
  LProperties.CubeFieldName = AName;
  LProperties.CubeFieldDisplayLabel = AName + " label";
  LProperties.DataType = AType;
  LProperties.NullStr = "-";
  LProperties.Saved = ASaved;
  return LProperties;
}

// A part dictionary whose part value position is ten times the master position.
class TFakePart : public IfcxPartValues {
 public:
  // Throws so that a test which starts to reach the path processor fails visibly instead of using
  // a made-up one.
  TfcxCommonDataTypeProcessor& PathProcessor() const override { throw std::logic_error("unused"); }
  int CountUV() const override { return 0; }
  std::string GetCaption(int AIndex) const override { return "part " + std::to_string(AIndex); }
  // Captions and values both carry the index, so a mix-up shows: index 3 gives "part 3" and 2003.
  int GetValue(int AIndex) const override { return 2000 + AIndex; }
  int GetIndexAtBaseUVIndex(int ABaseIndex) const override { return 10 * ABaseIndex; }
  bool WithGroup() const override { return false; }
  void SetWithGroup(bool) override {}
  IfcxFieldGroups* Groups() const override { return nullptr; }
  void SaveToStream(rtl::TStream&) const override {}
  void LoadFromStream(rtl::TStream&, int, int) override {}
  void AppendFromStream(rtl::TStream&, int, int) override {}
};

TEST(fcxFields, FieldIndexIgnoresCaseAndTakesTheFirst) {
  TfcxCube LCube;
  TfcxMasterFields& LFields = LCube.Fields();
  EXPECT_EQ(LFields.AddStreamField(Properties("Region", fcdt_String)), 0);
  EXPECT_EQ(LFields.AddStreamField(Properties("qty", fcdt_Integer)), 1);
  EXPECT_EQ(LFields.AddStreamField(Properties("REGION", fcdt_String)), 2);
  // "Region" and "REGION" differ only in case, so both spellings must resolve to index 0, the
  // earlier one. Unknown and empty names give -1 from FieldIndex and a null pointer from
  // GetItemAtName.
  const struct {
    const char* Name;
    int Index;
  } LCases[] = {{"region", 0}, {"Region", 0}, {"QTY", 1}, {"price", -1}, {"", -1}};
  for (const auto& LCase : LCases) {
    EXPECT_EQ(LFields.FieldIndex(LCase.Name), LCase.Index) << LCase.Name;
    EXPECT_EQ(LFields.GetItemAtName(LCase.Name),
              LCase.Index < 0 ? nullptr : LFields.GetItem(LCase.Index));
  }
  // Removing the first field moves "qty" to 0 and "REGION" to 1. The duplicate hidden until now
  // becomes the match, and its stored Index() must follow its new position.
  LFields.DeleteField(0);
  EXPECT_EQ(LFields.FieldIndex("region"), 1);
  EXPECT_EQ(LFields.GetItem(1)->Index(), 1);
}

TEST(fcxFields, FieldsFromDefinitions) {
  TfcxCube LCube;
  TfcxMasterFields& LFields = LCube.Fields();
  LFields.AddStreamField(Properties("qty", fcdt_Integer, false));
  LFields.AddStreamField(Properties("broken", fcdt_Error));
  TfcxCommonField& LQty = *LFields.GetItem(0);
  EXPECT_EQ(LQty.CubeFieldDisplayLabel(), "qty label");
  EXPECT_EQ(LQty.NullStr(), "-");
  EXPECT_EQ(LQty.DataLoaderType(), dlt_Stream);
  EXPECT_NE(LQty.DataTypeProcessor(), nullptr);
  EXPECT_NE(LQty.Fields(), nullptr);
  EXPECT_FALSE(LQty.Saved());  // as its definition says
  // "broken" is saved by default, so "qty" alone makes this true; once it turns saved below, the
  // answer flips to false.
  EXPECT_TRUE(LFields.ExistsNotSaved(true));
  LQty.SetSaved(false);  // writing Saved on a top-level field makes it saved
  EXPECT_TRUE(LQty.Saved());
  EXPECT_FALSE(LFields.ExistsNotSaved(true));
  // A field of type fcdt_Error has no dictionary.
  EXPECT_EQ(static_cast<TfcxCommonUVField*>(LFields.GetItem(1))->UniqueValues(), nullptr);
  EXPECT_EQ(LFields.GetItem(1)->DataTypeProcessor(), nullptr);
  EXPECT_THROW(LFields.GetItem(1)->DisplayFormat(), EfcError);

  // A field set up for stream loading refuses the switch to a data source with an exception.
  EXPECT_THROW(LQty.SetDataLoaderType(dlt_DataSource), EfcError);
  // Removes the loaders but keeps the fields, so LQty is still a valid reference and reports
  // dlt_None.
  LFields.DeleteLoaders();
  EXPECT_EQ(LQty.DataLoaderType(), dlt_None);
  EXPECT_EQ(LQty.DataLoader(), nullptr);

  TrpXMLItem LItem;
  LQty.SaveFieldToXML(LItem);
  EXPECT_EQ(LItem.Name(), "Field");
  EXPECT_EQ(LItem.GetProp("CubeFieldName"), "qty");
  // The data type is written under its enumerator name, so renaming an enumerator would change the
  // stored text.
  EXPECT_EQ(LItem.GetProp("DataType"), "fcdt_Integer");
  EXPECT_EQ(LItem.GetProp("NullStr"), "-");
  EXPECT_TRUE(LItem.PropExists("CalculateAfterAll"));
}

TEST(fcxFields, FieldFromADataSourceField) {
  rtl::TMemDataSet LData;
  LData.AddFieldDef("region", rtl::ftString, 10);
  LData.CreateDataSet();
  TfcxTestDataSource LSource(&LData);
  // Both references name the same column, giving one field with defaults and one with overrides.
  // LDefault is still used after the second call, so adding a reference must not invalidate
  // earlier ones.
  TfcxSourceField& LDefault = LSource.AddReference("region");
  TfcxSourceField& LInsensitive = LSource.AddReference("region");
  LInsensitive.GetDataField().SetCubeFieldName("area");
  LInsensitive.GetDataField().SetCaseSensitive(cs_InSensitive);
  LInsensitive.GetDataField().SetNullStr("(none)");
  // The overrides are set before this call and must survive it: "(none)" and case insensitivity
  // are expected on the cube field afterwards.
  LSource.InitFields(true);
  TfcxCube LCube;
  LCube.Fields().AddSourceField(LDefault);
  LCube.Fields().AddSourceField(LInsensitive);
  const TfcxCommonField& LRegion = *LCube.Fields().GetItem(0);
  EXPECT_TRUE(LRegion.CaseSensitive());
  // "Null" is the caption when the source sets none, unlike the "-" that Properties supplies.
  EXPECT_EQ(LRegion.NullStr(), "Null");
  EXPECT_TRUE(LRegion.Saved());
  EXPECT_EQ(LRegion.DataLoaderType(), dlt_DataSource);
  EXPECT_EQ(LRegion.DataType(), fcdt_String);
  const TfcxCommonField& LArea = *LCube.Fields().GetItem(1);
  EXPECT_FALSE(LArea.CaseSensitive());
  EXPECT_EQ(LArea.NullStr(), "(none)");
  EXPECT_EQ(LArea.Index(), 1);
}

TEST(fcxFields, VarTypeOfEachDataType) {
  // Dates and times form a kind of their own, Boolean counts as ordinal, and BCD and Currency
  // count as float. The error and not-implemented types fall back to string.
  const struct {
    TfcxDataType Type;
    TfcxVarType VarType;
  } LCases[] = {
      {fcdt_Error, fcvtString},       {fcdt_NotImplemented, fcvtString},
      {fcdt_String, fcvtString},      {fcdt_WideString, fcvtString},
      {fcdt_Integer, fcvtOrdinal},    {fcdt_Byte, fcvtOrdinal},
      {fcdt_Word, fcvtOrdinal},       {fcdt_SmallInteger, fcvtOrdinal},
      {fcdt_LargeInteger, fcvtOrdinal}, {fcdt_Boolean, fcvtOrdinal},
      {fcdt_ShortInteger, fcvtOrdinal}, {fcdt_Double, fcvtFloat},
      {fcdt_BCD, fcvtFloat},          {fcdt_Currency, fcvtFloat},
      {fcdt_Single, fcvtFloat},       {fcdt_DateTime, fcvtDate},
      {fcdt_Date, fcvtDate},          {fcdt_Time, fcvtDate},
      {fcdt_TimeStamp, fcvtDate},
  };
  for (const auto& LCase : LCases) EXPECT_EQ(fcxVarTypeOf(LCase.Type), LCase.VarType);
}

TEST(fcxFields, PartFieldsReachTheirValuesThroughTheMaster) {
  TfcxCube LCube;
  LCube.Fields().AddStreamField(Properties("day", fcdt_Date));
  auto& LDay = static_cast<TfcxCommonUVField&>(*LCube.Fields().GetItem(0));
  // The parent takes ownership of the fake part through the unique_ptr. The returned position is
  // what GetItem expects.
  const int LPart = LDay.Fields()->AddDatePathField(Properties("#Year_day", fcdt_Word, false),
                                                    odt_Year, std::make_unique<TFakePart>());
  TfcxCommonField& LYear = *LDay.Fields()->GetItem(LPart);
  EXPECT_EQ(LYear.Level(), 1);
  EXPECT_EQ(LYear.MasterField(), &LDay);
  // ASSERT stops the test here, because indexing an empty map on the next line would be undefined
  // behaviour.
  ASSERT_EQ(LYear.MasterFieldsMap().size(), 1u);
  EXPECT_EQ(LYear.MasterFieldsMap()[0], &LDay);
  EXPECT_EQ(LYear.DateType(), odt_Year);
  EXPECT_EQ(LYear.Fields(), nullptr);
  LYear.SetDataLoaderType(dlt_Stream);  // a part field has no loader
  EXPECT_EQ(LYear.DataLoaderType(), dlt_None);
  EXPECT_EQ(LYear.GetCaptionValueAtIndex(3), "part 3");
  EXPECT_EQ(LYear.GetValueAsVariantAtIndex(3).AsInteger(), 2003);
  // Without groups: counts 0, indexes -1, empty captions.
  EXPECT_FALSE(LYear.CanGroup());
  EXPECT_EQ(LYear.GroupCount(), 0);
  EXPECT_EQ(LYear.GetGroupUVCount(0), 0);
  EXPECT_EQ(LYear.NonGroupUVCount(), 0);
  EXPECT_EQ(LYear.GetGroupUVIndexByOrder(0, 0), -1);
  EXPECT_EQ(LYear.GetNonGroupUVIndexByOrder(0), -1);
  EXPECT_EQ(LYear.GetGroupCaption(0), "");
  // Unlike the other group lookups, this one hands the order back unchanged when there are no
  // groups.
  EXPECT_EQ(LYear.GetGroupIndexByOrder(4), 4);
  EXPECT_FALSE(LYear.HasGroups());
  // Registering switches the master's date split on.
  LYear.FieldLoaded();
  EXPECT_TRUE(LDay.Splits()->UseDateSplit());

  // Records: the part field's position comes from the master entry's position.
  TfcxBaseUniqueValues& LValues = *LDay.UniqueValues();
  LValues.SetLoading(true);
  TfcxCommonUV LEarly = fcxNoUV, LLate = fcxNoUV;
  // The later day is added first on purpose, so only sorting can put 738000 at position 0 and
  // 739000 at position 1.
  LValues.AddNewValue(TfcxRawValue::OfInt(739000), LLate);
  LValues.AddNewValue(TfcxRawValue::OfInt(738000), LEarly);
  LValues.Sort(true);
  LValues.SetIndex();
  LValues.SetLoading(false);
  TfcxSourceHolder LHolder(&LCube);
  // Only records 0 and 1 are filled below; record 2 stays untouched to show how an empty slot
  // reads.
  LHolder.AddRecords(3);
  LHolder.SetEntry(0, 0, LLate);
  LHolder.SetEntry(1, 0, LEarly);
  EXPECT_EQ(LHolder.GetUniqueValueIndex(0, LDay), 1);
  // Record 0 holds the later day at master position 1, and the fake part maps that to 10 * 1 = 10.
  // Record 1 is at 0 and stays 0.
  EXPECT_EQ(LHolder.GetUniqueValueIndex(0, LYear), 10);
  EXPECT_EQ(LHolder.GetUniqueValueIndex(1, LYear), 0);
  // A slot never filled reads as the null entry: none here, so no value.
  EXPECT_EQ(LHolder.GetUniqueValueIndex(2, LDay), -1);
  EXPECT_TRUE(LHolder.GetUniqueValueAsVariant(2, LDay).IsNull());
  EXPECT_EQ(LHolder.GetUniqueValueCaption(2, LDay), "-");
  TfcxCommonUV LNull = fcxNoUV;
  LValues.AddNewValue(TfcxRawValue(), LNull);  // after loading: inserted first
  EXPECT_EQ(LHolder.GetUniqueValueIndex(2, LDay), 0);
  // The null entry took position 0 and pushed the later day from 1 to 2. Record 0 was not
  // rewritten, so the holder must refer to entries, not to fixed positions.
  EXPECT_EQ(LHolder.GetUniqueValueIndex(0, LDay), 2);

  TfcxTree<TfcxCommonField*> LTree;
  LCube.Fields().BuildTree(LTree);
  ASSERT_NE(LTree.First(), nullptr);
  EXPECT_EQ(LTree.First()->Data, &LDay);
  ASSERT_NE(LTree.First()->FirstChild, nullptr);
  EXPECT_EQ(LTree.First()->FirstChild->Data, &LYear);

  // LYear and the tree node that points to it are not used past this line.
  LDay.Fields()->DeleteField(LYear);
  EXPECT_EQ(LDay.Fields()->Count(), 0);
}

TEST(fcxFields, CheckPartAndAttributeDefinitions) {
  TfcxCube LCube;
  LCube.Fields().AddStreamField(Properties("day", fcdt_Date));
  auto& LDay = static_cast<TfcxCommonUVField&>(*LCube.Fields().GetItem(0));
  TfcxAttributeFields& LSub = *LDay.Fields();
  LSub.AddDatePathField(Properties("#Year_day", fcdt_Word), odt_Year, std::make_unique<TFakePart>());
  LSub.AddAttributeStreamField(Properties("note", fcdt_String), fcxsft_Custom);
  // The last argument is the position to compare: 0 is the year part, 1 the note. The name matches
  // regardless of case.
  EXPECT_TRUE(LSub.CheckDatePathField(Properties("#YEAR_day", fcdt_Word), odt_Year, 0));
  EXPECT_FALSE(LSub.CheckDatePathField(Properties("#Year_day", fcdt_Word), odt_Month, 0));
  EXPECT_FALSE(LSub.CheckTimePathField(Properties("#Year_day", fcdt_Word), ott_Hour, 0));
  // Position 5 lies past the two sub-fields and must give false, not an exception.
  EXPECT_FALSE(LSub.CheckDatePathField(Properties("#Year_day", fcdt_Word), odt_Year, 5));
  EXPECT_TRUE(LSub.CheckAttributeStreamField(Properties("note", fcdt_String), fcxsft_Custom, 1));
  EXPECT_FALSE(LSub.CheckAttributeStreamField(Properties("note", fcdt_String), fcxsft_Date, 1));

  auto& LNote = static_cast<TfcxAttributeField&>(*LSub.GetItem(1));
  EXPECT_EQ(LNote.Level(), 1);
  LNote.SetSaved(false);  // a custom attribute takes it
  EXPECT_FALSE(LNote.Saved());
  // The unsaved note is a sub-field: passing false finds it, while passing true looks at top-level
  // fields only and sees just the saved "day".
  EXPECT_TRUE(LCube.Fields().ExistsNotSaved(false));
  EXPECT_FALSE(LCube.Fields().ExistsNotSaved(true));
  EXPECT_EQ(LDay.GetAttribute("NOTE"), &LNote);
}

}  // namespace
