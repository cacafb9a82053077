/*
 * Checks the slice's page region: the level of the measures among the page fields, and adding,
 * inserting, moving and deleting filter fields. Each add or insert returns the index where the
 * field ended up, or -1 when nothing was placed. The last test lets the slice's event refuse and
 * expects no change and no open bracket.
 */
#include "slice_engine/slice/fcxPageContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "tests/slice_engine/support/fcxRegionTestKit.h"

namespace {

class fcxPageContainerTest : public ::testing::Test {
 protected:
  fcxPageContainerTest() {
    for (const char* LName : {"region", "year", "product"})
      FDimensions.push_back(AddTestSliceField(FSlice, LName));
  }
  // Gives the names of the page fields themselves, which can differ from the names of their slice
  // fields.
  std::vector<std::string> PageNames() const {
    std::vector<std::string> LNames;
    const TfcxAxisFields& LFields = FSlice.PageContainer()->Fields();
    for (int I = 0; I < LFields.Count(); ++I) LNames.push_back(LFields[I]->Name());
    return LNames;
  }

  TfcxSlice FSlice;
  std::vector<TfcxTestSliceField*> FDimensions;
};

TEST_F(fcxPageContainerTest, MeasuresLevelIsThePositionClampedToThePageFields) {
  TfcxPageContainer& LPage = *FSlice.PageContainer();
  for (TfcxTestSliceField* LField : FDimensions)
    LPage.Fields().Add(std::make_unique<TfcxAxisField>(&LPage.Fields(), LField, "", ""));
  struct Case {
    int Position, Expected;
  };
  // Three fields allow levels 0 to 3. A position of 7 is cut to 3, but -1 gives level 0, unlike
  // MeasuresPosition, which reads -1 as the end.
  const Case LCases[] = {{0, 0}, {2, 2}, {3, 3}, {7, 3}, {-1, 0}};
  for (const Case& C : LCases) {
    FSlice.MeasuresContainer()->StorePosition(C.Position);
    EXPECT_EQ(LPage.MeasuresLevel(), C.Expected) << "position " << C.Position;
    EXPECT_EQ(LPage.MeasuresLevelVisibleIndex(), C.Expected) << "position " << C.Position;
  }
  // This container does not hold the measures, hence -1.
  TfcxPageContainer LWithoutMeasures(&FSlice);
  EXPECT_EQ(LWithoutMeasures.MeasuresLevel(), -1);
  EXPECT_EQ(LWithoutMeasures.MeasuresLevelVisibleIndex(), -1);
}

TEST_F(fcxPageContainerTest, AddsInsertsAndDeletesFilterFields) {
  TfcxPageContainer& LPage = *FSlice.PageContainer();
  EXPECT_EQ(LPage.Region(), rf_Page);
  EXPECT_EQ(LPage.AddFilterField(FDimensions[0], "Region", "Sales region"), 0);
  EXPECT_EQ(LPage.AddFilterField(FDimensions[1]), 1);
  EXPECT_EQ(LPage.Fields()[0]->Caption(), "Sales region");
  EXPECT_EQ(LPage.Fields()[1]->Name(), "year") << "the field name by default";
  // With an empty name the caption serves as the name, so the list below shows "Product".
  EXPECT_EQ(LPage.InsertFilterField(FDimensions[2], 0, "", "Product"), 0);
  EXPECT_EQ(PageNames(), (std::vector<std::string>{"Product", "Region", "year"}));
  // A field already on the page moves to the last place.
  EXPECT_EQ(LPage.AddFilterField(FDimensions[2]), 2);
  EXPECT_EQ(PageNames(), (std::vector<std::string>{"Region", "year", "Product"}));
  EXPECT_TRUE(LPage.DeleteFilterField(1));
  EXPECT_EQ(PageNames(), (std::vector<std::string>{"Region", "Product"}));
  // Two fields are left, so index 2 is out of range and is refused without an exception.
  EXPECT_FALSE(LPage.DeleteFilterField(2));
  EXPECT_EQ(LPage.InsertFilterField(FDimensions[1], 9), 2) << "beyond the end: the last place";
  EXPECT_EQ(LPage.AddFilterField(nullptr), -1);
}

TEST_F(fcxPageContainerTest, ARefusedInsertionLeavesThePageUnchanged) {
  TfcxPageContainer& LPage = *FSlice.PageContainer();
  ASSERT_EQ(LPage.AddFilterField(FDimensions[0]), 0);
  // The first field went in before the handler was set; both later calls are asked and refused.
  std::vector<std::string> LAsked;
  FSlice.OnBeforeAddSliceFieldToRegion = [&](const TfcxString& AName, TfcxRegionOfField ARegion,
                                             bool& AAllow) {
    LAsked.push_back(AName + "@" + std::string(TfcxEnumNames<TfcxRegionOfField>::Name(ARegion)));
    AAllow = false;
  };
  TfcxSliceRecorder LRecorder(FSlice);
  EXPECT_EQ(LPage.AddFilterField(FDimensions[1], "Year"), -1);
  EXPECT_EQ(LPage.InsertFilterField(FDimensions[2], 0, "", "Product"), -1);
  // The event gets the name the field would have had: the one given, or the caption where the name
  // is empty.
  EXPECT_EQ(LAsked, (std::vector<std::string>{"Year@rf_Page", "Product@rf_Page"}));
  EXPECT_EQ(PageNames(), (std::vector<std::string>{"region"}));
  EXPECT_EQ(LRecorder.Brackets, 0);
}

}  // namespace
