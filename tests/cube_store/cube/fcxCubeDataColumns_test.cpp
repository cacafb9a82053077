/*
 * Tests a flat list of columns that follows a cube's field tree, and a list of fields with sort
 * directions. Update rebuilds the columns from the cube and carries hidden and sorting state over
 * from the old ones. Since reopening a cube makes new field objects, that carrying over cannot
 * rest on field pointers. The remaining tests cover lookups by visible position, name and field,
 * copying, and the rounding of scaled widths.
 */
#include "cube_store/cube/fcxCubeDataColumns.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxFields.h"
#include "platform/data/rtlMemDataSet.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

// Fields "a", "b" (with an attribute "b_attr" below it) and "c".
class TThreeFields : public TfcxMemTestCube {
 public:
  TThreeFields()
      : TfcxMemTestCube([](rtl::TMemDataSet& AData) {
          AData.AddFieldDef("a", rtl::ftString, 10);
          AData.AddFieldDef("b", rtl::ftInteger);
          AData.AddFieldDef("c", rtl::ftInteger);
          AData.CreateDataSet();
          AData.AppendRecord({"x", int32_t(1), int32_t(2)});
        }) {
    // Item 1 is "b". GetItem returns the common field type, so the cast is needed to reach the
    // nested field list.
    auto& LMaster = static_cast<TfcxCommonUVField&>(*Cube().Fields().GetItem(1));
    TfcxFieldProperties LProperties;
    LProperties.CubeFieldName = "b_attr";
    LProperties.CubeFieldDisplayLabel = "b_attr";
    // The attribute is added to the cube's fields and not to the data set, so opening the cube
    // again does not bring it back.
    LProperties.DataType = fcdt_String;
    LMaster.Fields()->AddAttributeStreamField(LProperties, fcxsft_Custom);
  }
};

// Writes each column as its name, "-" if hidden, "#" and the sort index if sorted, and a blank. A
// hidden a, a plain b and c with sort index 1 give "a- b c#1 ". Each column must have a field, so
// columns freshly made by SetCount cannot be passed.
std::string Names(const TfcxCubeDataColumns& AColumns) {
  std::string L;
  for (int I = 0; I < AColumns.Count(); ++I) {
    const TfcxCubeDataColumn& C = *AColumns.GetAbsItem(I);
    L += C.Field->CubeFieldName() + (C.Visible ? "" : "-") +
         (C.SortIndex >= 0 ? "#" + std::to_string(C.SortIndex) : "") + " ";
  }
  return L;
}

TEST(fcxCubeDataColumns, UpdateWalksTheFieldTreeAndKeepsHiddenAndSortingColumns) {
  TThreeFields LCube;
  TfcxCubeDataColumns LColumns;
  LColumns.Update(&LCube.Cube());
  EXPECT_EQ(Names(LColumns), "a b b_attr c ");
  LColumns.GetAbsItem(0)->Visible = false;
  LColumns.GetAbsItem(2)->Visible = false;
  LColumns.GetAbsItem(3)->SortIndex = 1;
  LColumns.GetAbsItem(3)->SortDirection = fcsd_Desc;
  LColumns.GetAbsItem(3)->Width = 40;
  // The cube opens again: its fields are made anew.
  LCube.Cube().SetActive(false);
  // From here until Update runs, the columns still refer to the old field objects, so nothing may
  // read their fields in between.
  LCube.Cube().SetActive(true);
  LColumns.Update(&LCube.Cube());
  // The attribute is gone with the old fields, and its column with it.
  EXPECT_EQ(Names(LColumns), "a- b c#1 ");
  EXPECT_EQ(LColumns.GetAbsItem(2)->SortDirection, fcsd_Desc);
  // The width is not carried over: the 40 set above is 0 again, while hiding and sorting are kept.
  EXPECT_EQ(LColumns.GetAbsItem(2)->Width, 0);
  EXPECT_EQ(LColumns.VisibleCount(), 2);
  LColumns.Update(nullptr);
  EXPECT_EQ(LColumns.Count(), 0);
}

TEST(fcxCubeDataColumns, VisibleLookups) {
  TThreeFields LCube;
  TfcxCubeDataColumns LColumns;
  LColumns.Update(&LCube.Cube());
  LColumns.GetAbsItem(1)->Visible = false;  // b
  // With b hidden the visible columns are a, b_attr and c, so b_attr is at 2 in the whole list but
  // at 1 among the visible ones.
  EXPECT_EQ(LColumns.GetVisItem(1)->Field->CubeFieldName(), "b_attr");
  EXPECT_EQ(LColumns.GetVisItem(3), nullptr);
  EXPECT_EQ(LColumns.GetVisItem(-1), nullptr);
  // The name is matched without regard to case. A hidden column and an unknown name both answer
  // -1.
  EXPECT_EQ(LColumns.GetVisibleIndex("C"), 2);
  EXPECT_EQ(LColumns.GetVisibleIndex("b"), -1);
  EXPECT_EQ(LColumns.GetVisibleIndex("nothing"), -1);
  // c is item 2 among the top-level fields but column 3, because b_attr stands before it in the
  // flat list.
  const TfcxCommonField* LC = LCube.Cube().Fields().GetItem(2);
  EXPECT_EQ(LColumns.GetFieldItem(LC), LColumns.GetAbsItem(3));
  EXPECT_EQ(LColumns.GetFieldItem(nullptr), nullptr);
  TfcxCubeDataColumns LCopy;
  LCopy.Assign(LColumns);
  EXPECT_EQ(Names(LCopy), Names(LColumns));
  // Growing from 4 to 6 adds columns with default values and no field.
  LCopy.SetCount(6);
  const TfcxCubeDataColumn& LNew = *LCopy.GetAbsItem(5);
  EXPECT_TRUE(LNew.Visible && LNew.Field == nullptr && LNew.SortIndex == -1 && LNew.Width == 0);
}

TEST(fcxCubeDataColumns, ScaleWidthsRoundsAsTheMultiplyDivide) {
  // Halves round away from zero: 10*3/4 is 7.5 and gives 8, -9*1/2 is -4.5 and gives -5. Other
  // fractions go to the nearest integer, as 5/3 gives 2. INT_MAX*2 does not fit 32 bits and is
  // expected to stay INT_MAX.
  const struct {
    int32_t Width, M, D, Expected;
  } CCases[] = {
      {10, 3, 4, 8},    {9, 1, 2, 5},     {-9, 1, 2, -5},  {7, 2, 4, 4},  {5, 1, 3, 2},
      {100, 5, -4, -125}, {INT_MAX, 2, 1, INT_MAX}, {-100, -1, 3, 33}, {10, 4, 4, 10},
      {10, 4, 0, 10},  // no divisor: unchanged
  };
  for (const auto& C : CCases) {
    SCOPED_TRACE(std::to_string(C.Width) + "*" + std::to_string(C.M) + "/" + std::to_string(C.D));
    TfcxCubeDataColumns LColumns;
    LColumns.SetCount(1);
    LColumns.GetAbsItem(0)->Width = C.Width;
    LColumns.ScaleWidths(C.M, C.D);
    EXPECT_EQ(LColumns.GetAbsItem(0)->Width, C.Expected);
  }
}

TEST(fcxCubeFieldsInIndex, LengthAndLookups) {
  TThreeFields LCube;
  TfcxCommonField* LA = LCube.Cube().Fields().GetItem(0);
  TfcxCubeFieldsInIndex LKeys;
  // New entries start with no field and ascending order. Only the last is filled, so the lookup
  // has to pass two empty entries to find it at 2.
  LKeys.SetCount(3);
  *LKeys.GetItem(2) = {LA, fcsd_Desc};
  EXPECT_EQ(LKeys.GetItem(0)->CubeField, nullptr);
  EXPECT_EQ(LKeys.GetItem(0)->SortDirection, fcsd_Asc);
  EXPECT_EQ(LKeys.GetFieldItemIndex(LA), 2);
  EXPECT_EQ(LKeys.GetFieldItem(LA), LKeys.GetItem(2));
  EXPECT_EQ(LKeys.GetFieldItemIndex(LCube.Cube().Fields().GetItem(1)), -1);
  TfcxCubeFieldsInIndex LCopy;
  LCopy.Assign(LKeys);
  EXPECT_EQ(LCopy.Count(), 3);
  LCopy.Clear();
  EXPECT_EQ(LCopy.Count(), 0);
}

}  // namespace
