/*
 * Checks how a set of changes is reduced to one change type for cubes, filters and slices, what
 * the alert classes carry, and who frees an alert. The first test runs a table of lambdas that
 * cast their result to int, so three unrelated enums share one loop. The second builds alerts
 * directly and reads their fields back. The last hands probe alerts to an action and watches a
 * flag set by their destructor.
 */
#include "cube_store/component/fcxAlerts.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One table row. Actual is a deferred call, so each function runs inside the checking loop, where
// What can name the row that failed.
struct ChangeTypeCase {
  const char* What;
  std::function<int()> Actual;
  int Expected;
};

// Marks a flag when destroyed, to see who frees an alert.
class ProbeAlert : public TfcxChangeAlert {
 public:
  // The flag is kept by reference, so it must outlive whatever owns the alert. The type at_Slice
  // only satisfies the base constructor; no test here reads it.
  explicit ProbeAlert(bool& AFreed) : TfcxChangeAlert(at_Slice), FFreed(AFreed) {}
  ~ProbeAlert() override { FFreed = true; }

 private:
  bool& FFreed;
};

}  // namespace

// An empty set, a set without any masked change and a set that mixes two types all give the "All"
// value. So {AddedFields, Caption} is neither FieldList nor NeedRedraw but All. A change without a
// mask is ignored beside one that has a mask: {Caption, BeforeClose} stays NeedRedraw. Filters
// have an exception, as a redraw gives way to an item change instead of making the result All.
TEST(Alerts, ChangeTypeOfASetOfChanges) {
  // For slices, ColWidth beside XAxis leaves Region standing, while DefaultRowHeight beside XAxis
  // gives All. The two kinds of size change are therefore not interchangeable in a set.
  const ChangeTypeCase cases[] = {
      {"cube {}", [] { return int(fcxCubeChangeTypeOf({})); }, ccht_All},
      {"cube {BeforeOpen}: no mask", [] { return int(fcxCubeChangeTypeOf({chc_BeforeOpen})); },
       ccht_All},
      {"cube {AfterClose}", [] { return int(fcxCubeChangeTypeOf({chc_AfterClose})); }, ccht_All},
      {"cube {AddedFields}", [] { return int(fcxCubeChangeTypeOf({chc_AddedFields})); },
       ccht_FieldList},
      {"cube {DeletedField, ChangedSplits}",
       [] { return int(fcxCubeChangeTypeOf({chc_DeletedField, chc_ChangedSplits})); },
       ccht_FieldList},
      {"cube {GroupsChanged}", [] { return int(fcxCubeChangeTypeOf({chc_GroupsChanged})); },
       ccht_Field},
      {"cube {Caption, BeforeClose}: unmasked changes do not count",
       [] { return int(fcxCubeChangeTypeOf({chc_Caption, chc_BeforeClose})); }, ccht_NeedRedraw},
      {"cube {AddedOneSplit, DeletedOneSplit}",
       [] { return int(fcxCubeChangeTypeOf({chc_AddedOneSplit, chc_DeletedOneSplit})); },
       ccht_OneSplit},
      {"cube {DeletingOneSplit}", [] { return int(fcxCubeChangeTypeOf({chc_DeletingOneSplit})); },
       ccht_OneSplit},
      {"cube {AppendedData}", [] { return int(fcxCubeChangeTypeOf({chc_AppendedData})); },
       ccht_ChangesInData},
      {"cube {AddedFields, Caption}: two types",
       [] { return int(fcxCubeChangeTypeOf({chc_AddedFields, chc_Caption})); }, ccht_All},
      {"cube {AppendedData, FieldsList}: the all mask",
       [] { return int(fcxCubeChangeTypeOf({chc_AppendedData, chc_FieldsList})); }, ccht_All},

      {"filters {}", [] { return int(fcxFiltersChangeTypeOf({})); }, fcht_All},
      {"filters {SetCube}", [] { return int(fcxFiltersChangeTypeOf({chf_SetCube})); }, fcht_All},
      {"filters {Changed, Captions}",
       [] { return int(fcxFiltersChangeTypeOf({chf_Changed, chf_Captions})); }, fcht_All},
      {"filters {ActivedFilterChanged, Captions}: redraw yields to items",
       [] { return int(fcxFiltersChangeTypeOf({chf_ActivedFilterChanged, chf_Captions})); },
       fcht_EnabledItems},
      {"filters {ResetAllFilters}", [] { return int(fcxFiltersChangeTypeOf({chf_ResetAllFilters})); },
       fcht_EnabledItems},
      {"filters {NonActivedFilterChanged, UVFilterTypeChanged}",
       [] {
         return int(fcxFiltersChangeTypeOf({chf_NonActivedFilterChanged, chf_UVFilterTypeChanged}));
       },
       fcht_DisabledItems},
      {"filters {Captions}", [] { return int(fcxFiltersChangeTypeOf({chf_Captions})); },
       fcht_NeedRedraw},
      {"filters {UVFilterTypeChanged, Captions}",
       [] { return int(fcxFiltersChangeTypeOf({chf_UVFilterTypeChanged, chf_Captions})); },
       fcht_NeedRedraw},
      {"filters {ActivedFilterChanged, NonActivedFilterChanged}",
       [] {
         return int(
             fcxFiltersChangeTypeOf({chf_ActivedFilterChanged, chf_NonActivedFilterChanged}));
       },
       fcht_All},

      {"slice {}", [] { return int(fcxSliceChangeTypeOf({})); }, scht_All},
      {"slice {None}", [] { return int(fcxSliceChangeTypeOf({chs_None})); }, scht_All},
      {"slice {ExpandXGroup}: no mask", [] { return int(fcxSliceChangeTypeOf({chs_ExpandXGroup})); },
       scht_All},
      {"slice {Load}", [] { return int(fcxSliceChangeTypeOf({chs_Load})); }, scht_All},
      {"slice {DefaultColWidth}", [] { return int(fcxSliceChangeTypeOf({chs_DefaultColWidth})); },
       scht_Size},
      {"slice {XAxis, ColWidth, ExpandXGroup}",
       [] { return int(fcxSliceChangeTypeOf({chs_XAxis, chs_ColWidth, chs_ExpandXGroup})); },
       scht_Region},
      {"slice {YAxisType, Script}",
       [] { return int(fcxSliceChangeTypeOf({chs_YAxisType, chs_Script})); }, scht_Region},
      {"slice {XAxis, DefaultRowHeight}: two types",
       [] { return int(fcxSliceChangeTypeOf({chs_XAxis, chs_DefaultRowHeight})); }, scht_All},
      {"slice {Created, Fact}: the all mask",
       [] { return int(fcxSliceChangeTypeOf({chs_Created, chs_Fact})); }, scht_All},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
  for (const auto& c : cases) EXPECT_EQ(c.Actual(), c.Expected) << c.What;
}

TEST(Alerts, ClassesCarryTheirTypeAndFields) {
  const TfcxChangesInCube cubeChanges{chc_DeletedField};
  TfcxCubeChangeAlert cube(ccht_FieldList, cubeChanges);
  EXPECT_EQ(cube.AlertType(), at_Cube);
  EXPECT_EQ(cube.CubeChangeType(), ccht_FieldList);
  EXPECT_EQ(cube.ChangesInCube(), cubeChanges);
  // The constructor without an index leaves -1; the one that takes an index keeps it, as the 4
  // below shows.
  EXPECT_EQ(cube.FieldIndex(), -1);
  EXPECT_EQ(TfcxCubeChangeAlert(ccht_Field, 4, {}).FieldIndex(), 4);

  // The split field index 2 and the field index 7 are both plain integers in one argument list.
  // They differ so that a swap of the two would be noticed.
  TfcxCubeSplitsChangeAlert splits(ccht_OneSplit, 2, nullptr, 7, {chc_AddedOneSplit});
  EXPECT_EQ(splits.AlertType(), at_Cube);
  EXPECT_EQ(splits.SplitFieldIndex(), 2);
  EXPECT_EQ(splits.FieldIndex(), 7);
  EXPECT_EQ(splits.MasterField(), nullptr);

  TfcxFiltersChangeAlert filters(fcht_NeedRedraw, {chf_Captions});
  EXPECT_EQ(filters.AlertType(), at_Filters);
  EXPECT_EQ(filters.FilterIndex(), -1);
  EXPECT_EQ(TfcxFiltersChangeAlert(fcht_All, 3, {}).FilterIndex(), 3);

  // Two regions rather than one, so that an alert that kept just part of the set would not compare
  // equal.
  const TfcxRegionsOfField regions{rf_Page, rf_CapFacts};
  TfcxSliceChangeAlert slice(scht_Region, regions, {chs_Page});
  EXPECT_EQ(slice.AlertType(), at_Slice);
  EXPECT_EQ(slice.SliceChangeType(), scht_Region);
  EXPECT_EQ(slice.Regions(), regions);
  EXPECT_EQ(slice.ChangesInSlice(), TfcxChangesInSlice{chs_Page});
}

TEST(Alerts, ActionOwnsItsAlert) {
  // Declared outside the inner block, because the second probe still writes to its flag when the
  // action is destroyed at the end of that block.
  bool firstFreed = false, secondFreed = false;
  {
    TfcxAction action(std::make_unique<ProbeAlert>(firstFreed));
    ASSERT_NE(action.ChangeAlert(), nullptr);
    // Replacing the alert must free the old one at once. The first flag is therefore checked while
    // the action is still alive, and the second must stay false until the block ends.
    action.SetChangeAlert(std::make_unique<ProbeAlert>(secondFreed));
    EXPECT_TRUE(firstFreed);
    EXPECT_FALSE(secondFreed);
  }
  EXPECT_TRUE(secondFreed);
  // An action made without an alert reports null, so a receiver has to check before it uses the
  // alert.
  EXPECT_EQ(TfcxAction().ChangeAlert(), nullptr);
}
