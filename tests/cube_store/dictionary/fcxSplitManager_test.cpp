/*
 * Drives the splitting of a cube field into dependent sub-fields: date parts, attributes read from
 * lookup rows, a date attribute and custom attributes. The fixture connects an in-memory table to
 * a data source and a cube; a test adds its source fields, activates the cube, then reads
 * sub-field values record by record as joined captions. Later tests change a loaded cube by
 * inserting values, rebuilding splits, appending rows or passing it through a stream, and check
 * that links, captions and groups still fit the values. Source fields and their split settings are
 * in place before activation, since that is when the cube loads.
 */
#include "cube_store/dictionary/fcxSplitManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "cube_store/dictionary/fcxAttributeUniqueValues.h"
#include "cube_store/dictionary/fcxAttributesManager.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxCustomCaptionManager.h"
#include "cube_store/dictionary/fcxGroupManager.h"
#include "cube_store/dictionary/fcxPathsManager.h"
#include "cube_store/source/fcxSourceField.h"
#include "platform/base/rtlCollation.h"
#include "platform/base/rtlDateTime.h"
#include "platform/data/rtlMemDataSet.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

namespace {

using rtl::Variant;

// Builds a date variant without a time part.
Variant Day(int AYear, int AMonth, int ADay) {
  return Variant::FromDate(rtl::EncodeDate(AYear, AMonth, ADay));
}

// Sales rows: a product, its category (in the same rows), a day (one null) and a quantity.
void FillSales(rtl::TMemDataSet& AData) {
  // Field definitions come before CreateDataSet, and the records after it. The five rows hold four
  // products, as apple occurs twice, and three different days plus a null one.
  AData.AddFieldDef("product", rtl::ftString, 20);
  AData.AddFieldDef("category", rtl::ftString, 20);
  AData.AddFieldDef("day", rtl::ftDate);
  AData.AddFieldDef("qty", rtl::ftInteger);
  AData.CreateDataSet();
  AData.AppendRecord({"apple", "fruit", Day(2021, 1, 1), int32_t(1)});
  // A date whose week belongs to the next year under ISO 8601, while 2021-01-01 falls in a week of
  // the year before. Both are needed by the week number test.
  AData.AppendRecord({"pear", "fruit", Day(2024, 12, 30), int32_t(2)});
  AData.AppendRecord({"leek", "greens", Day(2021, 1, 1), int32_t(3)});
  AData.AppendRecord({"apple", "fruit", Variant::Null(), int32_t(4)});
  AData.AppendRecord({"kiwi", Variant::Null(), Day(2023, 6, 15), int32_t(5)});
}

// The cube is connected but not active after SetUp, so a test can still choose its fields and
// splits. Field and SubField look names up again on each call, which suits tests that rebuild
// sub-fields in between.
class fcxSplitManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Texts are ordered by the collation locale, and the expected lists depend on that order, so
    // it is fixed before any value is loaded.
    rtl::SetCollationLocale("en_US");
    FillSales(FData);
    FSource.SetSourceDataSet(&FData);
    FCube.SetDataSource(&FSource);
    FCube.SetCubeSource(fccs_DataSource);
  }
  // AName must name an existing top-level field that has unique values: the lookup result is
  // dereferenced and cast without a check.
  TfcxCommonUVField& Field(const std::string& AName) {
    return static_cast<TfcxCommonUVField&>(*FCube.Fields().GetItemAtName(AName));
  }
  // Throws for an unknown name, so a missing sub-field ends the test with its name in the message.
  // AMaster must have a sub-field list.
  TfcxCommonField& SubField(TfcxCommonUVField& AMaster, const std::string& AName) {
    TfcxCommonField* LField = AMaster.Fields()->GetItemAtName(AName);
    if (LField == nullptr) throw std::runtime_error("no sub-field " + AName);
    return *LField;
  }
  // The captions of a field's value in every record, joined by "|".
  std::string Records(const TfcxCommonField& AField) {
    // Goes record by record through the source holder, so the result shows the link from record to
    // master value to part as well as the caption.
    std::string LResult;
    for (int R = 0; R < FCube.RecordsCount(); ++R)
      LResult += (R ? "|" : "") + FCube.SourceHolder().GetUniqueValueCaption(R, AField);
    return LResult;
  }
  // The value of a field in every record, joined by "|".
  std::string RecordValues(const TfcxCommonField& AField) {
    // Like Records but with the stored value, which differs where a caption is formatted: a null
    // day shows "Null" as a caption and 0 as a month value.
    std::string LResult;
    for (int R = 0; R < FCube.RecordsCount(); ++R)
      LResult += (R ? "|" : "") + FCube.SourceHolder().GetUniqueValueAsVariant(R, AField).AsString();
    return LResult;
  }
  // The captions of a field's values in order.
  static std::string Values(const TfcxCommonField& AField, int ACount) {
    // Takes values by their position in the field's own order, so it also shows values that no
    // record uses.
    std::string LResult;
    for (int I = 0; I < ACount; ++I) LResult += (I ? "|" : "") + AField.GetCaptionValueAtIndex(I);
    return LResult;
  }

  // Members are destroyed in reverse order, so the cube goes first, then the source it reads, then
  // the table below both.
  rtl::TMemDataSet FData;
  TfcxTestDataSource FSource;
  TfcxCube FCube;
};

TEST_F(fcxSplitManagerTest, DatePartsFromTheSourceField) {
  FSource.AddReference("product");
  FSource.AddReference("day").SourceFieldProperties().SplitProperty().SetDateSplitPaths(
      {odt_Year, odt_WeekNumber, odt_DayOfYear});
  // Set before activation, because the week numbers are worked out while the cube loads.
  FCube.SetWeekNumberISO8601(true);
  FCube.SetActive(true);
  ASSERT_TRUE(FCube.Active());
  TfcxCommonUVField& LDay = Field("day");
  ASSERT_EQ(LDay.Fields()->Count(), 3);
  // Sub-fields are named by "#", the part, "_" and the master field. The display label drops the
  // "#".
  TfcxCommonField& LYear = SubField(LDay, "#Year_day");
  EXPECT_FALSE(LYear.Saved());
  EXPECT_EQ(LYear.DataType(), fcdt_Word);
  EXPECT_EQ(LYear.CubeFieldDisplayLabel(), "Year_day");
  EXPECT_EQ(Records(LYear), "2021|2024|2021|Null|2023");
  // 2024 is a leap year, so December 30 is day 365 of 366. 2023-06-15 is 151 days to the end of
  // May plus 15, which gives 166.
  EXPECT_EQ(Records(SubField(LDay, "#DayOfYear_day")), "1|365|1|Null|166");
  // The caption marks weeks that belong to a neighbouring year: January 1, 2021 is in week 53 of
  // 2020, and December 30, 2024 in week 1 of 2025.
  EXPECT_EQ(Records(SubField(LDay, "#WeekNumber_day")),
            "53 (Prev Year)|1 (Next Year)|53 (Prev Year)|Null|24");
  EXPECT_EQ(LDay.UniqueValues()->SplitManager().DatePathsCount(), 3);
}

TEST_F(fcxSplitManagerTest, ErrorsOfTheSplitManager) {
  FSource.AddReference("day");
  FSource.AddReference("product");
  FCube.SetActive(true);
  TfcxSplitManager& LDay = Field("day").UniqueValues()->SplitManager();
  // Runs the call and returns the code of the EfcError it raises. -1 means nothing was raised,
  // which no expectation here accepts.
  const auto LCode = [](const auto& ACall) {
    try {
      ACall();
    } catch (const EfcError& E) {
      return E.ErrorCode();
    }
    return -1;
  };
  // Asking for a paths manager of a split that is not in use raises instead of creating one, with
  // separate codes for date and time.
  EXPECT_EQ(LCode([&] { LDay.DatePathsManager(); }), 6);
  EXPECT_EQ(LCode([&] { LDay.TimePathsManager(); }), 7);
  try {
    LDay.SetUseTimeSplit(true);
    FAIL() << "a date field took a time split";
  } catch (const EfcError& E) {
    EXPECT_EQ(E.ErrorCode(), 12);
    // The message has to name both the type of the field and the type that the split needs.
    EXPECT_NE(std::string(E.what()).find("Date"), std::string::npos);
    EXPECT_NE(std::string(E.what()).find("Time"), std::string::npos);
  }
  EXPECT_EQ(LCode([&] { Field("product").UniqueValues()->SplitManager().SetUseDateSplit(true); }), 12);
  // Splits cannot be built while the values are still loading. The flag is cleared again
  // afterwards so that the dictionary is not left in the loading state.
  Field("day").UniqueValues()->SetLoading(true);
  EXPECT_EQ(LCode([&] { LDay.BuildSplits(); }), 11);
  Field("day").UniqueValues()->SetLoading(false);
}

TEST_F(fcxSplitManagerTest, PartsAddedAndDeletedOnALoadedCube) {
  FSource.AddReference("day").SourceFieldProperties().SplitProperty().SetDateSplitPaths({odt_Day});
  FCube.SetActive(true);
  TfcxCommonUVField& LDay = Field("day");
  IfcxFieldSplits& LSplits = *LDay.Splits();
  // A part that already exists is not added twice: the call returns -1 and the number of
  // sub-fields stays at 1.
  EXPECT_EQ(LSplits.AddDatePath(odt_Day), -1);
  EXPECT_EQ(LDay.Fields()->Count(), 1);
  // SetDatePaths replaces the whole set. Day is not in the new list and disappears, while Year and
  // Month are created from the dates already loaded.
  FCube.SetDatePaths(LDay.Index(), {odt_Year, odt_Month});
  ASSERT_EQ(LDay.Fields()->Count(), 2);
  EXPECT_EQ(LSplits.DatePathField(odt_Day), nullptr);
  EXPECT_EQ(RecordValues(SubField(LDay, "#Month_day")), "1|12|1|0|6");
  // Adding or removing a single part leaves the others in place: Year, Month and Quarter become
  // Month and Quarter after the removal.
  FCube.AddDatePath(LDay, odt_Quarter);
  EXPECT_EQ(Records(SubField(LDay, "#Quarter_day")), "Quarter 1|Quarter 4|Quarter 1|Null|Quarter 2");
  FCube.RemoveDatePath(LDay, odt_Year);
  EXPECT_EQ(LSplits.DatePathField(odt_Year), nullptr);
  EXPECT_EQ(LDay.Fields()->Count(), 2);
}

TEST_F(fcxSplitManagerTest, AttributesOfTheMasterRowsAndOfALookup) {
  // Categories of a lookup: no row for kiwi, a row for a product the sales do not have.
  rtl::TMemDataSet LLookup;
  // The lookup matches the sales only in part. Pear and kiwi have no row here, and plum occurs in
  // no sale, so both kinds of mismatch are covered.
  LLookup.AddFieldDef("key", rtl::ftString, 20);
  LLookup.AddFieldDef("shelf", rtl::ftString, 20);
  LLookup.CreateDataSet();
  LLookup.AppendRecord({"apple", "A1"});
  LLookup.AppendRecord({"leek", "B7"});
  LLookup.AppendRecord({"plum", "C3"});
  TfcxDBDataSet LLookupRows;
  LLookupRows.SetDataSet(&LLookup);

  TfcxSourceField& LProduct = FSource.AddReference("product");
  TfcxSourceFields& LAttributes = LProduct.SourceFieldProperties().SplitProperty().Attributes();
  // Adds a reference attribute: AKey is the column matched with the master value, AColumn the one
  // that supplies the attribute. The field type must be set before the properties are fetched,
  // because the cast relies on their being those of a reference.
  const auto LAdd = [&](TfcxDataSet* ARows, const char* AKey, const char* AColumn)
      -> TfcxReferenceAttributeSFProperties& {
    TfcxSourceField& LField = LAttributes.Add();
    LField.SetSourceFieldType(fcxsft_Reference);
    auto& LProperties =
        static_cast<TfcxReferenceAttributeSFProperties&>(LField.SourceFieldProperties());
    LProperties.SetDataSet(ARows);
    LProperties.IdField().SetDataFieldName(AKey);
    LProperties.DataField().SetDataFieldName(AColumn);
    return LProperties;
  };
  // The category comes from the sales rows themselves, so the same product key is met more than
  // once: apple has two rows, both with fruit.
  LAdd(&FSource.Rows(), "product", "category");
  // Loading all values keeps attribute values whose key matches no product. Without it C3 would
  // have no reason to be in the list checked at the end.
  LAdd(&LLookupRows, "key", "shelf").DataField().SetLoadAllValues(true);
  FCube.SetActive(true);
  ASSERT_TRUE(FCube.Active());
  TfcxCommonUVField& LMaster = Field("product");
  TfcxSplitManager& LSplits = LMaster.UniqueValues()->SplitManager();
  ASSERT_EQ(LSplits.AttributesCount(), 2);
  // Attributes are found regardless of letter case.
  EXPECT_EQ(LSplits.FindAttribute("CATEGORY"), 0);
  TfcxCommonField& LCategory = SubField(LMaster, "category");
  TfcxCommonField& LShelf = SubField(LMaster, "shelf");
  EXPECT_EQ(Records(LCategory), "fruit|fruit|greens|fruit|Null");
  // kiwi has no lookup row: the null link; plum matches no product and is kept all the same.
  EXPECT_EQ(Records(LShelf), "A1|Null|B7|A1|Null");
  const auto& LShelfValues = *static_cast<TfcxCommonUVField&>(LShelf).UniqueValues();
  // The list is in value order with null first. C3 is present although no record shows it.
  EXPECT_EQ(Values(LShelf, LShelfValues.Count()), "Null|A1|B7|C3");
}

TEST_F(fcxSplitManagerTest, DateAndCustomAttributesAndAnAttributeOfAnAttribute) {
  FSource.AddReference("product");
  FSource.AddReference("day");
  // Supplies custom attribute values. It returns false for other master or attribute names,
  // leaving the result untouched, and true once AResult is filled.
  FCube.OnGetCustomAttributeValue = [](rtl::TComponent*, const TfcxString& AMaster,
                                       const TfcxString& AAttribute, const Variant& AValue,
                                       Variant& AResult) {
    if (AMaster != "#Date_day" || AAttribute != "decade") return false;
    // The date arrives as a day number and the integer division groups it: 44197 for 2021-01-01
    // gives 121, and 45656 for 2024-12-30 gives 125.
    AResult = Variant(int32_t(static_cast<int>(AValue.AsDouble()) / 365));
    return true;
  };
  FCube.SetActive(true);
  TfcxCommonUVField& LDay = Field("day");
  TfcxAttributesManager& LAttributes = LDay.UniqueValues()->SplitManager().AttributesManager();
  std::vector<std::string> LAlerts;
  // Attached after activation, so alerts raised by the load itself are not counted. LAlerts is
  // captured by reference and must live as long as alerts can come.
  FCube.OnChanged = [&](TfcxComponent*, const TfcxChangeAlert&) { LAlerts.push_back("alert"); };
  // Switching the date attribute on creates the sub-field "#Date_day" at once and raises one
  // alert.
  LAttributes.SetExistsDateAttribute(true);
  EXPECT_TRUE(LAttributes.ExistsDateAttribute());
  EXPECT_FALSE(LAttributes.ExistsTimeAttribute());
  EXPECT_EQ(LAlerts.size(), 1u);
  auto& LDate = static_cast<TfcxCommonUVField&>(SubField(LDay, "#Date_day"));
  EXPECT_EQ(LDate.DataType(), fcdt_Date);
  EXPECT_EQ(LDate.CubeFieldDisplayLabel(), "Date_day");
  EXPECT_EQ(FCube.SourceHolder().GetUniqueValueAsVariant(1, LDate).AsDouble(),
            rtl::EncodeDate(2024, 12, 30));

  // A custom attribute of the date attribute, asked once per date.
  TfcxFieldProperties LDecade;
  // The attribute is described by hand, with its name, type and null text, since no source field
  // stands behind it.
  LDecade.CubeFieldName = "decade";
  LDecade.DataType = fcdt_Integer;
  LDecade.NullStr = "Null";
  auto& LList = *LDate.Fields();
  auto& LDecadeField =
      static_cast<TfcxCommonUVField&>(*LList.GetItem(LList.AddAttributeStreamField(LDecade, fcxsft_Custom)));
  // The field is marked as loaded before the splits are recalculated. The recalculation then asks
  // the handler for values and links them to the dates.
  LDecadeField.FieldLoaded();
  LDate.UniqueValues()->SplitManager().RecalculateSplits();
  EXPECT_EQ(Records(LDecadeField), "121|125|121|Null|123");

  // Switching the attribute off removes its sub-field together with the decade attribute under it,
  // so the day field has no sub-fields left.
  LAttributes.SetExistsDateAttribute(false);
  EXPECT_FALSE(LAttributes.ExistsDateAttribute());
  EXPECT_EQ(LDay.Fields()->Count(), 0);
  // The count covers everything since the handler was attached: one alert from switching on and
  // two more from the steps that followed.
  EXPECT_EQ(LAlerts.size(), 3u);
}

TEST_F(fcxSplitManagerTest, InsertedValuesKeepCaptionsAndGetTheirParts) {
  FSource.AddReference("day").SourceFieldProperties().SplitProperty().SetDateSplitPaths({odt_Year});
  FCube.SetActive(true);
  TfcxBaseUniqueValues& LValues = *Field("day").UniqueValues();
  LValues.SetWithCustomCaption(true);
  const int LLast = LValues.Count() - 1;
  // The caption is put on the last value because the insertion below lands before it, which shows
  // whether captions move along with their values.
  LValues.SetCaption(LLast, "Last day");
  auto& LYearField = static_cast<TfcxCommonStdPathField&>(SubField(Field("day"), "#Year_day"));
  // Grouping is allowed on the part first, and only then is its group manager fetched and filled.
  LYearField.SetCanGroup(true);
  auto& LGroups = dynamic_cast<TfcxCommonGroupManager&>(*LYearField.GroupManager());
  LGroups.AddUVValueInGroup(Variant(int32_t(2024)), LGroups.CreateGroup("Late").Index);
  // A date is held as a day number shifted by DateDelta, so the serial day 44594 for 2022-02-02
  // has to be converted before it is searched for.
  const TfcxRawValue LNew =
      TfcxRawValue::OfInt(static_cast<int64_t>(rtl::EncodeDate(2022, 2, 2)) + rtl::DateDelta);
  TfcxCommonUV LEntry;
  int LPosition;
  // A failed search still fills LPosition with the place where the value belongs, and the
  // insertion uses it to keep the values sorted.
  ASSERT_FALSE(LValues.FindUValue(LNew, LEntry, LPosition));
  LValues.InsertUValue(LNew, LPosition);
  // The caption has moved up by one with its value, and the inserted value has none of its own.
  EXPECT_EQ(LValues.GetCaption(LLast + 1), "Last day");
  EXPECT_TRUE(LValues.CustomCaptionManager()->Caption(LPosition).empty());
  const TfcxCommonField& LYear = SubField(Field("day"), "#Year_day");
  // The inserted date is not used by any record, so its year is reached by mapping the master
  // position to the position in the part.
  EXPECT_EQ(LYear.GetCaptionValueAtIndex(LYear.MapFromMasterIndex(LPosition)), "2022");
  // The existing records must show the same years as before, although the positions of dates and
  // years behind the new one have shifted.
  EXPECT_EQ(Records(LYear), "2021|2024|2021|Null|2023");
  // The new part value joins "Other"; the group keeps its member.
  EXPECT_EQ(LGroups.CaptionInGroup(0, 0), "2024");
  // The years outside the group are Null, 2021, 2022 and 2023, which puts the new one at position
  // 2.
  EXPECT_EQ(LGroups.CountInNonGroups(), 4);
  EXPECT_EQ(LGroups.CaptionInNonGroups(2), "2022");
}

TEST_F(fcxSplitManagerTest, PartsAndTheirGroupsThroughACubeStream) {
  FSource.AddReference("day").SourceFieldProperties().SplitProperty().SetDateSplitPaths({odt_Year});
  FSource.AddReference("qty");
  FCube.SetActive(true);
  auto& LYear = static_cast<TfcxCommonStdPathField&>(SubField(Field("day"), "#Year_day"));
  LYear.SetCanGroup(true);
  auto& LGroups = dynamic_cast<TfcxCommonGroupManager&>(*LYear.GroupManager());
  const int LRecent = LGroups.CreateGroup("Recent").Index;
  // The later year is added first. Members are given by value, so the group does not depend on the
  // current positions of the years.
  LGroups.AddUVValueInGroup(Variant(int32_t(2024)), LRecent);
  LGroups.AddUVValueInGroup(Variant(int32_t(2023)), LRecent);
  rtl::TMemoryStream LStream;
  FCube.SaveToStream(LStream, rtl::TCompressionLevel::clNone);
  // Saving leaves the stream at its end, and loading starts from the current position.
  LStream.SetPosition(0);
  TfcxCube LRead;
  ASSERT_TRUE(LRead.LoadFromStream(LStream));
  auto& LDay = static_cast<TfcxCommonUVField&>(*LRead.Fields().GetItemAtName("day"));
  const TfcxCommonField& LReadYear = *LDay.Fields()->GetItemAtName("#Year_day");
  // The part is present in the cube read back although it is not marked as saved, and its values
  // still follow the records.
  EXPECT_FALSE(LReadYear.Saved());
  std::string LRecords;
  for (int R = 0; R < LRead.RecordsCount(); ++R)
    LRecords += (R ? "|" : "") + LRead.SourceHolder().GetUniqueValueCaption(R, LReadYear);
  EXPECT_EQ(LRecords, "2021|2024|2021|Null|2023");
  // An assertion, because the group calls below need at least one group to exist.
  ASSERT_TRUE(LReadYear.HasGroups());
  EXPECT_EQ(LReadYear.GetGroupCaption(0), "Recent");
  EXPECT_EQ(LReadYear.GetGroupUVCount(0), 2);
}

// Appended rows that bring new products link them through the lookup rows read again, new rows
// of the lookup included; a product the lookup still lacks shows the null value.
TEST_F(fcxSplitManagerTest, AnAppendLinksNewMasterValuesThroughTheLookup) {
  rtl::TMemDataSet LLookup;
  LLookup.AddFieldDef("key", rtl::ftString, 20);
  LLookup.AddFieldDef("shelf", rtl::ftString, 20);
  LLookup.CreateDataSet();
  LLookup.AppendRecord({"apple", "A1"});
  LLookup.AppendRecord({"leek", "B7"});
  TfcxDBDataSet LLookupRows;
  LLookupRows.SetDataSet(&LLookup);
  // The shelf attribute hangs on the product field and reads the separate lookup table, which the
  // test can extend after the first load.
  TfcxSourceField& LShelf =
      FSource.AddReference("product").SourceFieldProperties().SplitProperty().Attributes().Add();
  LShelf.SetSourceFieldType(fcxsft_Reference);
  auto& LProperties = static_cast<TfcxReferenceAttributeSFProperties&>(LShelf.SourceFieldProperties());
  LProperties.SetDataSet(&LLookupRows);
  LProperties.IdField().SetDataFieldName("key");
  LProperties.DataField().SetDataFieldName("shelf");
  FCube.SetActive(true);
  ASSERT_TRUE(FCube.Active());
  // The state before the append: pear and kiwi have no lookup row and show the null value.
  EXPECT_EQ(Records(SubField(Field("product"), "shelf")), "A1|Null|B7|A1|Null");

  // Fig is a product still to come, pear one that is already loaded. The append must pick up both
  // rows.
  LLookup.AppendRecord({"fig", "D4"});
  LLookup.AppendRecord({"pear", "E5"});
  // The table is emptied so that the append reads just the three new rows, which makes 5 + 3 = 8
  // records.
  FData.EmptyDataSet();
  FData.AppendRecord({"fig", "exotic", Day(2022, 3, 3), int32_t(6)});
  FData.AppendRecord({"date", "exotic", Day(2022, 3, 4), int32_t(7)});
  FData.AppendRecord({"apple", "fruit", Day(2022, 3, 5), int32_t(8)});
  FCube.AppendData();
  ASSERT_EQ(FCube.RecordsCount(), 8);
  // pear was there before and now has its lookup row too.
  EXPECT_EQ(Records(SubField(Field("product"), "shelf")), "A1|E5|B7|A1|Null|D4|Null|A1");
}

// The groups of a field, "caption:member,member" each, joined by ";".
std::string GroupsOf(const TfcxCommonField& AField) {
  // Counts the "Other" group too when it is shown, so the result also tells whether it is there.
  std::string LResult;
  for (int G = 0; G < AField.GroupCount(); ++G) {
    LResult += (G ? ";" : "") + AField.GetGroupCaption(G) + ":";
    for (int I = 0; I < AField.GetGroupUVCount(G); ++I)
      LResult += (I ? "," : "") + AField.GetUVCaptionInGroup(G, I);
  }
  return LResult;
}

// Groups are kept by their members' values through everything that rebuilds or extends the part
// values and the attribute links.
TEST_F(fcxSplitManagerTest, GroupsOfPartsAndAttributesSurviveRebuildsAppendsAndStreams) {
  TfcxSourceField& LProduct = FSource.AddReference("product");
  TfcxSourceField& LCategory = LProduct.SourceFieldProperties().SplitProperty().Attributes().Add();
  LCategory.SetSourceFieldType(fcxsft_Reference);
  auto& LReference =
      static_cast<TfcxReferenceAttributeSFProperties&>(LCategory.SourceFieldProperties());
  LReference.SetDataSet(&FSource.Rows());
  LReference.IdField().SetDataFieldName("product");
  LReference.DataField().SetDataFieldName("category");
  FSource.AddReference("day").SourceFieldProperties().SplitProperty().SetDateSplitPaths({odt_Year});
  FCube.SetActive(true);
  ASSERT_TRUE(FCube.Active());
  // Makes a group from values and then shows "Other" for the rest. The assertion inside leaves
  // just the lambda on failure, not the test, and works because the lambda returns nothing.
  const auto LGroup = [](TfcxCommonField& AField, const char* ACaption,
                         std::initializer_list<Variant> AMembers) {
    AField.SetCanGroup(true);
    auto& LGroups = dynamic_cast<TfcxCommonGroupManager&>(*AField.GroupManager());
    const int LIndex = LGroups.CreateGroup(ACaption).Index;
    for (const Variant& LMember : AMembers) ASSERT_TRUE(LGroups.AddUVValueInGroup(LMember, LIndex));
    LGroups.CreateOtherGroup();
  };
  LGroup(SubField(Field("day"), "#Year_day"), "Recent", {Variant(int32_t(2023)), Variant(int32_t(2024))});
  LGroup(SubField(Field("product"), "category"), "Produce", {Variant("greens"), Variant::Null()});
  // Members are listed in the order of the field's values, so null comes first and the order in
  // which they were added does not matter.
  const std::string LYear = "Recent:2023,2024;Other:Null,2021";
  const std::string LCategoryGroups = "Produce:Null,greens;Other:fruit";
  // Takes the cube as a parameter, because the same check is used later for the cube read from the
  // stream.
  const auto LExpect = [&](TfcxCube& ACube, const std::string& AYear, const std::string& ACategory) {
    auto& LDay = static_cast<TfcxCommonUVField&>(*ACube.Fields().GetItemAtName("day"));
    auto& LMaster = static_cast<TfcxCommonUVField&>(*ACube.Fields().GetItemAtName("product"));
    EXPECT_EQ(GroupsOf(*LDay.Fields()->GetItemAtName("#Year_day")), AYear);
    EXPECT_EQ(GroupsOf(*LMaster.Fields()->GetItemAtName("category")), ACategory);
  };
  LExpect(FCube, LYear, LCategoryGroups);

  // Year stays in the new list while Month is added, so the year groups have to live through the
  // change. The next call relinks the category attribute for the same purpose.
  FCube.SetDatePaths(Field("day").Index(), {odt_Year, odt_Month});
  Field("product").UniqueValues()->SplitManager().RecalculateSplits();
  // Traces stay active to the end of the test and add up, so the innermost one names the step that
  // a failure belongs to.
  SCOPED_TRACE("after the rebuilds");
  LExpect(FCube, LYear, LCategoryGroups);

  // New rows bring a year and a category: both join "Other".
  FData.AppendRecord({"fig", "exotic", Day(2022, 3, 3), int32_t(6)});
  // The table was not emptied this time, so its six rows are read again after the five already
  // loaded, which makes 11 records.
  FCube.AppendData();
  ASSERT_EQ(FCube.RecordsCount(), 11);
  SCOPED_TRACE("after an append");
  const std::string LYearAfter = "Recent:2023,2024;Other:Null,2021,2022";
  const std::string LCategoryAfter = "Produce:Null,greens;Other:exotic,fruit";
  LExpect(FCube, LYearAfter, LCategoryAfter);
  EXPECT_EQ(Records(SubField(Field("product"), "category")),
            "fruit|fruit|greens|fruit|Null|fruit|fruit|greens|fruit|Null|exotic");

  rtl::TMemoryStream LStream;
  FCube.SaveToStream(LStream, rtl::TCompressionLevel::clNone);
  LStream.SetPosition(0);
  TfcxCube LRead;
  ASSERT_TRUE(LRead.LoadFromStream(LStream));
  SCOPED_TRACE("after a stream round trip");
  // The part's groups travel as XML, which shows "Other"; the attribute's in its value block,
  // which does not.
  LExpect(LRead, LYearAfter, "Produce:Null,greens");

  // The same stream appended: the groups of equal captions merge.
  LStream.SetPosition(0);
  // Appending the cube's own contents doubles the records from 11 to 22 but brings no new values,
  // so the groups must come out unchanged instead of twice.
  ASSERT_TRUE(LRead.AppendFromStream(LStream));
  ASSERT_EQ(LRead.RecordsCount(), 22);
  SCOPED_TRACE("after a stream append");
  LExpect(LRead, LYearAfter, "Produce:Null,greens");
}

}  // namespace
