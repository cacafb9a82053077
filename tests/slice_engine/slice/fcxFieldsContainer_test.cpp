/*
 * Checks what the field regions of a slice share: writing and reading their fields as XML, finding
 * where the measures stand, and mapping a region to its change flags. The tests use
 * TfcxPageContainer as the concrete type, either free-standing with a chosen region or as the
 * slice's own page. The difference matters, because reading turns away fields that already stand
 * in a region of the slice, and the measures position counts only in the container that holds the
 * measures.
 */
#include "slice_engine/slice/fcxFieldsContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "tests/slice_engine/support/fcxRegionTestKit.h"

namespace {

class fcxFieldsContainerTest : public ::testing::Test {
 protected:
  fcxFieldsContainerTest() {
    for (const char* LName : {"region", "year", "product"})
      FDimensions.push_back(AddTestSliceField(FSlice, LName));
  }

  // Puts the field straight into the list, past the container's own add methods, so a test can
  // prepare any content. The list owns the new axis field and is also passed to it as its owner.
  static void Place(TfcxFieldsContainer& AContainer, TfcxSliceField* ASliceField) {
    TfcxAxisFields& LFields = AContainer.Fields();
    LFields.Add(std::make_unique<TfcxAxisField>(&LFields, ASliceField, ASliceField->FieldName(),
                                                ""));
  }
  static std::vector<std::string> Names(const TfcxFieldsContainer& AContainer) {
    std::vector<std::string> LNames;
    // Reads the name of the bound slice field, which shows that loading tied each axis field to
    // the right one.
    for (int I = 0; I < AContainer.Fields().Count(); ++I)
      LNames.push_back(AContainer.Fields()[I]->SliceField()->FieldName());
    return LNames;
  }
  // A "field" element of the axis field XML naming the slice field AFieldName.
  static void AddFieldItem(TrpXMLItem& AFields, const char* AFieldName,
                           const char* AElement = "field") {
    TrpXMLItem& LItem = AFields.Add(AElement);
    LItem.SetProp("name", AFieldName);
    LItem.SetProp("field_name", AFieldName);
  }

  TfcxSlice FSlice;
  // In the order region 0, year 1, product 2; the tests index into it.
  std::vector<TfcxTestSliceField*> FDimensions;
};

TEST_F(fcxFieldsContainerTest, RoundTripsItsFieldsThroughXML) {
  TfcxPageContainer LSource(&FSlice, rf_CapXAx);
  LSource.SetAlignment(rtl::taCenter);
  Place(LSource, FDimensions[1]);
  Place(LSource, FDimensions[0]);
  TrpXMLItem LItem;
  LSource.SaveToXML(LItem);
  EXPECT_EQ(LItem.Name(), "xaxis_fields");
  EXPECT_EQ(LItem.GetProp("alignment"), "taCenter");
  const TrpXMLItem* LFields = LItem.FindChild("fields");
  ASSERT_NE(LFields, nullptr);
  ASSERT_EQ(LFields->Count(), 2);
  EXPECT_EQ(LFields->Items(0).Name(), "field");
  EXPECT_EQ(LFields->Items(0).GetProp("field_name"), "year");

  TfcxPageContainer LTarget(&FSlice, rf_CapXAx);
  // The product field placed here must be gone after loading, since reading replaces the content.
  // LSource still holds year and region, but it is free-standing and so does not block them.
  Place(LTarget, FDimensions[2]);
  LTarget.LoadFromXML(LItem);
  EXPECT_EQ(LTarget.Alignment(), rtl::taCenter);
  EXPECT_EQ(Names(LTarget), (std::vector<std::string>{"year", "region"}));
  EXPECT_EQ(LTarget.Fields()[0]->Owner(), &LTarget.Fields());
  EXPECT_EQ(LTarget.Fields()[0]->Index(), 0);
}

// Of six elements two survive. "nowhere" names no slice field, the "measure" element is not a
// field, product is taken by the page, and the second region is a duplicate. The first region and
// the last year remain, in that order.
TEST_F(fcxFieldsContainerTest, ReadingDiscardsFieldsThatCannotStandThere) {
  // "product" already stands in the slice's page region.
  Place(*FSlice.PageContainer(), FDimensions[2]);
  TrpXMLItem LItem("yaxis_fields");
  TrpXMLItem& LFields = LItem.Add("fields");
  AddFieldItem(LFields, "nowhere");
  AddFieldItem(LFields, "region");
  AddFieldItem(LFields, "year", "measure");
  AddFieldItem(LFields, "product");
  AddFieldItem(LFields, "region");
  AddFieldItem(LFields, "year");
  TfcxPageContainer LTarget(&FSlice, rf_CapYAx);
  LTarget.LoadFromXML(LItem);
  EXPECT_EQ(Names(LTarget), (std::vector<std::string>{"region", "year"}));
  EXPECT_EQ(FSlice.PageContainer()->Fields().Count(), 1);
}

TEST_F(fcxFieldsContainerTest, ReadingWithoutFieldsEmptiesTheRegion) {
  TfcxPageContainer LTarget(&FSlice, rf_CapYAx);
  Place(LTarget, FDimensions[0]);
  LTarget.LoadFromXML(TrpXMLItem("yaxis_fields"));
  EXPECT_EQ(LTarget.Fields().Count(), 0);
  EXPECT_EQ(LTarget.Alignment(), rtl::taLeftJustify);
}

TEST_F(fcxFieldsContainerTest, MeasuresPositionCountsOnlyWhereTheMeasuresStand) {
  TfcxPageContainer& LPage = *FSlice.PageContainer();
  Place(LPage, FDimensions[0]);
  Place(LPage, FDimensions[1]);
  struct Case {
    int Position, Expected;
  };
  // With two fields the valid positions are 0 to 2. Both -1, meaning after the last field, and the
  // too large 7 give 2.
  const Case LCases[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 2}, {7, 2}};
  for (const Case& C : LCases) {
    FSlice.MeasuresContainer()->StorePosition(C.Position);
    EXPECT_EQ(LPage.MeasuresPosition(), C.Expected) << "position " << C.Position;
  }
  TfcxPageContainer LElsewhere(&FSlice, rf_CapXAx);
  // The measures stand in the slice's own page, so another container answers -1 whatever position
  // is stored.
  EXPECT_EQ(LElsewhere.MeasuresPosition(), -1);
  EXPECT_EQ(LPage.LevelCount(), 2);
  EXPECT_TRUE(LPage.ContainField(FDimensions[1]));
  EXPECT_FALSE(LPage.ContainField(FDimensions[2]));
}

TEST_F(fcxFieldsContainerTest, RegionChangeSets) {
  EXPECT_EQ(TfcxFieldsContainer::RegionChangeOfRegion(rf_Page), TfcxChangesInSlice({chs_Page}));
  EXPECT_EQ(TfcxFieldsContainer::RegionChangeOfRegion(rf_CapXAx),
            TfcxChangesInSlice({chs_CapXAxis}));
  EXPECT_EQ(TfcxFieldsContainer::RegionChangeOfRegion(rf_CapYAx),
            TfcxChangesInSlice({chs_CapYAxis}));
  EXPECT_EQ(TfcxFieldsContainer::RegionChangeOfRegion(rf_CapFacts),
            TfcxChangesInSlice({chs_CapMeasures}));
  // No region means an empty set, not an error.
  EXPECT_TRUE(TfcxFieldsContainer::RegionChangeOfRegion(rf_None).Empty());
}

}  // namespace
