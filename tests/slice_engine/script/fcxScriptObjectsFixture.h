// A small slice for the formula objects: sum of qty as "Sales" over year and region, with the
// product on the page. The test cube's records: north/pear/5/2023, south/apple/3/2024,
// east/pear/7/2024, north/plum/1/2023; nodes lie in value order (east, north, south; 2023, 2024).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

class fcxScriptObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { FSlice.SetCube(&FCube.Cube()); }

  // Year on X and region on Y puts the base on X (fewer cells); AYearOnY swaps them.
  void Layout(bool AYearOnY) {
    FSlice.BeginUpdate();
    TfcxAxisContainer& LYears = AYearOnY ? *FSlice.YAxisContainer() : *FSlice.XAxisContainer();
    TfcxAxisContainer& LRegions = AYearOnY ? *FSlice.XAxisContainer() : *FSlice.YAxisContainer();
    ASSERT_GE(LYears.AddDimension(Field("year")), 0);
    ASSERT_GE(LRegions.AddDimension(Field("region")), 0);
    ASSERT_TRUE(FSlice.PageContainer()->AddSliceFieldToRegion(Field("product"), 0, false));
    ASSERT_EQ(FSlice.MeasuresContainer()->AddMeasure(Field("qty"), "Sales", "Sales sum", af_Sum), 0);
    FSlice.EndUpdate();
    ASSERT_EQ(FSlice.MeasuresContainer()->BaseAxisIsX(), !AYearOnY);
  }
  TfcxSliceField* Field(const std::string& AName) { return FSlice.GetSliceFieldByName(AName); }

  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
};
