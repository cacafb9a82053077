/*
 * Sorts and filters views over a 300-record cube and checks which record each view row shows.
 * Column settings turn into sort keys when Update runs; GetRowIndex then maps a view row to a
 * record number, and GetText takes that record number, not the view row. The filtered provider
 * draws its records from a filter manager and keeps its row count until the next Update. Expected
 * values are computed from the record number, since every field is a formula of it.
 */
#include "cube_store/cube/fcxOrderedRecordSetProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/filter/fcxCubeFieldFilter.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "platform/data/rtlMemDataSet.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

// A multiple of 20, the number of name and grp pairs, so each pair occurs in 15 records and each
// grp in 75. The multi-key sort therefore meets many ties.
constexpr int CRows = 300;
const char* const CNames[] = {"a", "b", "c", "d", "e"};

// Record i: name CNames[i*7 % 5], grp i*13 % 4, id i. Enough records for the quicksort to run.
class TManyRecords : public TfcxMemTestCube {
 public:
  TManyRecords()
      : TfcxMemTestCube([](rtl::TMemDataSet& AData) {
          AData.AddFieldDef("name", rtl::ftString, 10);
          AData.AddFieldDef("grp", rtl::ftInteger);
          AData.AddFieldDef("id", rtl::ftInteger);
          AData.CreateDataSet();
          for (int I = 0; I < CRows; ++I)
            AData.AppendRecord({CNames[I * 7 % 5], int32_t(I * 13 % 4), int32_t(I)});
        }) {}
};

// Column positions of the fields: name 0, grp 1, id 2.
void SortBy(TfcxOrderedRecordSetProvider& AProvider, int AColumn, int ASortIndex,
            TfcxSortDirection ADirection) {
  // Only the column's settings change here; callers run Update afterwards to make the view follow
  // them.
  TfcxCubeDataColumn& C = *AProvider.Columns().GetAbsItem(AColumn);
  C.SortIndex = ASortIndex;
  C.SortDirection = ADirection;
}

// The rows of the view as record numbers.
std::vector<int> Rows(const TfcxOrderedRecordSetProvider& AProvider) {
  std::vector<int> L;
  for (int R = 0; R < AProvider.RecordCount(); ++R) L.push_back(AProvider.GetRowIndex(R));
  return L;
}

TEST(fcxOrderedRecordSetProvider, AMultiKeySortGivesTheKeysInTheReferenceOrder) {
  TManyRecords LCube;
  TfcxCubeOrderedRecordSetProvider LProvider(&LCube.Cube());
  ASSERT_EQ(LProvider.Columns().Count(), 3);
  // grp descending first, name ascending third; the second key names no field.
  SortBy(LProvider, 1, 0, fcsd_Desc);
  // Sort index 1 is left out on purpose: the keys still number three, and the gap becomes a key
  // without a field that must not disturb the other two.
  SortBy(LProvider, 0, 2, fcsd_Asc);
  LProvider.Update();
  ASSERT_EQ(LProvider.SortKeys().Count(), 3);
  EXPECT_EQ(LProvider.SortKeys().GetItem(1)->CubeField, nullptr);
  ASSERT_EQ(LProvider.RecordCount(), CRows);

  std::vector<int> LRecords = Rows(LProvider);
  // Negating grp lets a plain ascending tuple sort stand for grp descending, then name ascending.
  // Only the keys are compared, because the order of the 15 records that share a pair is left
  // open; the check below makes sure that none is lost or doubled.
  std::vector<std::tuple<int, std::string>> LSeen, LReference;
  for (int R : LRecords) LSeen.emplace_back(-(R * 13 % 4), CNames[R * 7 % 5]);
  for (int R = 0; R < CRows; ++R) LReference.emplace_back(-(R * 13 % 4), CNames[R * 7 % 5]);
  std::sort(LReference.begin(), LReference.end());
  EXPECT_EQ(LSeen, LReference);
  std::sort(LRecords.begin(), LRecords.end());
  for (int R = 0; R < CRows; ++R) ASSERT_EQ(LRecords[R], R);  // every record once

  // The text of a cell is the caption of the visible column's field in the record.
  const int LFirst = LProvider.GetRowIndex(0);
  EXPECT_EQ(LProvider.GetText(0, LFirst), CNames[LFirst * 7 % 5]);
  EXPECT_EQ(LProvider.GetText(2, LFirst), std::to_string(LFirst));
  // Past the last column or record the text is empty, and past the last view row the record number
  // is -1.
  EXPECT_EQ(LProvider.GetText(3, LFirst), "");
  EXPECT_EQ(LProvider.GetText(0, CRows), "");
  EXPECT_EQ(LProvider.GetRowIndex(CRows), -1);
}

// The arguments are record numbers: as view rows 0 and 1 of the ascending sort, both would have
// grp 0 and compare as equal. Descending order flips the sign, while a tie stays 0.
TEST(fcxOrderedRecordSetProvider, CompareRowsByTheKeys) {
  TManyRecords LCube;
  TfcxCubeOrderedRecordSetProvider LProvider(&LCube.Cube());
  SortBy(LProvider, 1, 0, fcsd_Asc);
  LProvider.Update();
  // Records 0 (grp 0) and 1 (grp 1); records 0 and 4 share grp 0.
  EXPECT_EQ(LProvider.CompareRows(0, 1), -1);
  EXPECT_EQ(LProvider.CompareRows(1, 0), 1);
  EXPECT_EQ(LProvider.CompareRows(0, 4), 0);
  SortBy(LProvider, 1, 0, fcsd_Desc);
  LProvider.Update();
  EXPECT_EQ(LProvider.CompareRows(0, 1), 1);
  EXPECT_EQ(LProvider.CompareRows(0, 4), 0);
}

TEST(fcxOrderedRecordSetProvider, OnlyVisibleColumnsSortAndUpdateKeepsThem) {
  TManyRecords LCube;
  TfcxCubeOrderedRecordSetProvider LProvider(&LCube.Cube());
  SortBy(LProvider, 2, 0, fcsd_Desc);
  LProvider.Columns().GetAbsItem(2)->Visible = false;
  LProvider.Update();
  // A hidden column gives no sort key even though it keeps its sort index, so without an index
  // view row 5 is simply record 5.
  EXPECT_FALSE(LProvider.HasIndex());
  EXPECT_EQ(LProvider.GetRowIndex(5), 5);
  LProvider.Columns().GetAbsItem(2)->Visible = true;
  LProvider.Update();
  ASSERT_TRUE(LProvider.HasIndex());
  EXPECT_EQ(LProvider.GetRowIndex(0), CRows - 1);
  // Setting the same cube again rebuilds the columns and keeps the sorting one.
  LProvider.SetCube(&LCube.Cube());
  EXPECT_EQ(LProvider.GetRowIndex(0), CRows - 1);
  // Dropping the index works at once, without Update, and brings back record order.
  LProvider.ClearIndex();
  EXPECT_EQ(LProvider.SortKeys().Count(), 0);
  EXPECT_EQ(LProvider.GetRowIndex(0), 0);
  LProvider.SetCube(nullptr);
  EXPECT_EQ(LProvider.RecordCount(), 0);
  EXPECT_EQ(LProvider.Columns().Count(), 0);
}

TEST(fcxFilteredOrderedRecordSetProvider, ShowsThePassingRecords) {
  TManyRecords LCube;
  TfcxFilterManager LManager;
  LManager.SetCube(&LCube.Cube());
  TfcxCubeFieldFilter& LGrp = *LManager.UVFilter()->CubeFieldFilters().GetItem(1);
  LGrp.SetFilter(0, false);  // grp 0 out
  TfcxFilteredOrderedRecordSetProvider LProvider(&LManager);
  ASSERT_EQ(LProvider.RecordCount(), LManager.GoodRecCount());
  ASSERT_LT(LProvider.RecordCount(), CRows);
  for (int R : Rows(LProvider)) ASSERT_NE(R * 13 % 4, 0) << R;

  SortBy(LProvider, 2, 0, fcsd_Desc);
  LProvider.Update();
  const std::vector<int> LSorted = Rows(LProvider);
  ASSERT_EQ(static_cast<int>(LSorted.size()), LManager.GoodRecCount());
  // Read from the back the record numbers must ascend, which means id descending, as id equals the
  // record number.
  EXPECT_TRUE(std::is_sorted(LSorted.rbegin(), LSorted.rend()));
  for (int R : LSorted) ASSERT_NE(R * 13 % 4, 0) << R;

  // A later filter change is not seen until Update; rows the manager no longer has map to -1.
  LProvider.ClearIndex();
  // Taking out a second grp leaves 150 of the 225 records. The provider still reports 225 rows, so
  // its row 224 has no record behind it and gives -1, for which GetText returns an empty text.
  const int LBefore = LProvider.RecordCount();
  LGrp.SetFilter(1, false);
  EXPECT_EQ(LProvider.RecordCount(), LBefore);
  EXPECT_EQ(LProvider.GetRowIndex(LBefore - 1), -1);
  EXPECT_EQ(LProvider.GetText(0, LProvider.GetRowIndex(LBefore - 1)), "");
  LProvider.Update();
  EXPECT_EQ(LProvider.RecordCount(), LManager.GoodRecCount());
}

TEST(fcxFilteredOrderedRecordSetProvider, AClosedCubeShowsNothing) {
  TManyRecords LCube;
  TfcxFilterManager LManager;
  LManager.SetCube(&LCube.Cube());
  TfcxFilteredOrderedRecordSetProvider LProvider(&LManager);
  SortBy(LProvider, 0, 0, fcsd_Asc);
  LProvider.Update();
  // The record number is fetched while the cube is open, so the empty text after closing comes
  // from the closed cube and not from a bad record number.
  const int LRecord = LProvider.GetRowIndex(0);
  LCube.Cube().SetActive(false);
  EXPECT_FALSE(LProvider.ValidProperties());
  EXPECT_EQ(LProvider.GetText(0, LRecord), "");
  LProvider.Update();
  EXPECT_EQ(LProvider.RecordCount(), 0);
  TfcxFilteredOrderedRecordSetProvider LNone;
  EXPECT_EQ(LNone.RecordCount(), 0);
  EXPECT_EQ(LNone.Columns().Count(), 0);
  EXPECT_EQ(LNone.GetText(0, 0), "");
}

}  // namespace
