/*
 * Checks a slice field from three sides: its own settings and the change alerts they raise, the
 * values and records it passes on from the cube, and the filter calls that make the slice
 * recompute its totals. The fixture ties one slice to a small test cube and records alerts and
 * bracket starts; tests clear that record after their setup where just the next step should count.
 * The later tests put grouped regions and date parts on the X axis and compare the nodes with sums
 * folded straight from the cube records.
 */
#include "slice_engine/slice/fcxSliceField.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cube_store/component/fcxAlerts.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "cube_store/dictionary/fcxAttributesManager.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxGroupManager.h"
#include "cube_store/dictionary/fcxSplitManager.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxRange.h"
#include "cube_store/format/fcxFormats.h"
#include "platform/base/rtlDateTime.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisTree.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceFields.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

class fcxSliceFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cube is attached before the handlers are set, so nothing that attaching it may report
    // lands in FAlerts.
    FSlice.SetCube(&FCube.Cube());
    FSlice.OnChanged = [this](TfcxComponent*, const TfcxChangeAlert& AAlert) {
      FAlerts.push_back(static_cast<const TfcxSliceChangeAlert&>(AAlert).ChangesInSlice());
    };
    FSlice.OnStartChange = [this](TfcxComponent*) { ++FStarts; };
  }
  TfcxSliceField* Field(const std::string& AName) { return FSlice.GetSliceFieldByName(AName); }
  void Forget() {
    FAlerts.clear();
    FStarts = 0;
  }

  // The cube is declared before the slice because members are destroyed in reverse order: the
  // slice, which was given a pointer to the cube, goes first.
  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
  std::vector<TfcxChangesInSlice> FAlerts;
  int FStarts = 0;
};

TEST_F(fcxSliceFieldTest, SizesStoreTheSliceDefaultAsZero) {
  TfcxSliceField* LQty = Field("qty");
  // Each row pairs a setter and getter with the default it falls back to and the flag it raises:
  // widths follow the column default and report chs_YWidth, heights follow the row default and
  // report chs_XHeight.
  const struct {
    const char* Name;
    std::function<void(int)> Set;
    std::function<int()> Get;
    int Default;
    TfcxChangesInSlice Changes;
  } LCases[] = {
      {"width",
       [&](int V) { LQty->SetWidth(V); },
       [&] { return LQty->Width(); },
       FSlice.DefaultColWidth(),
       {chs_YWidth}},
      {"sub-group width",
       [&](int V) { LQty->SetWidthSubGroup(V); },
       [&] { return LQty->WidthSubGroup(); },
       FSlice.DefaultColWidth(),
       {chs_YWidth}},
      {"height",
       [&](int V) { LQty->SetHeight(V); },
       [&] { return LQty->Height(); },
       FSlice.DefaultRowHeight(),
       {chs_XHeight}},
      {"sub-group height",
       [&](int V) { LQty->SetHeightSubGroup(V); },
       [&] { return LQty->HeightSubGroup(); },
       FSlice.DefaultRowHeight(),
       {chs_XHeight}},
  };
  for (const auto& C : LCases) {
    Forget();
    C.Set(C.Default);
    // The default itself is stored as 0, so 0 marks a field that has no size of its own.
    EXPECT_EQ(C.Get(), 0) << C.Name;
    EXPECT_EQ(FStarts, 0) << C.Name;  // 0 was stored already
    C.Set(C.Default + 33);
    EXPECT_EQ(C.Get(), C.Default + 33) << C.Name;
    ASSERT_EQ(FAlerts.size(), 1u) << C.Name;
    EXPECT_EQ(FAlerts[0], C.Changes) << C.Name;
    C.Set(C.Default + 33);
    EXPECT_EQ(FAlerts.size(), 1u) << C.Name;
    // The rejected size has to throw before anything is stored, which is why the getter must still
    // give the default plus 33 afterwards.
    EXPECT_THROW(C.Set(40000), std::out_of_range) << C.Name;
    EXPECT_EQ(C.Get(), C.Default + 33) << C.Name;
  }
  // The popup settings are stored without a bracket.
  Forget();
  LQty->SetPopupWidth(300);
  LQty->SetPopupShowAvailable(true);
  EXPECT_EQ(LQty->PopupWidth(), 300);
  EXPECT_EQ(FStarts, 0);
}

TEST_F(fcxSliceFieldTest, ANewFieldTakesTheSliceDefaults) {
  TfcxSliceField* LField = Field("region");
  EXPECT_EQ(LField->PopupWidth(), FSlice.PopupWidthDefault());
  EXPECT_EQ(LField->PopupShowAvailable(), FSlice.PopupShowAvailableDefault());
  EXPECT_TRUE(LField->UVFilterSupport());
  EXPECT_FALSE(LField->ShowAllValues());
  EXPECT_EQ(LField->Width(), 0);
}

TEST_F(fcxSliceFieldTest, RenamingRenamesRegionFieldsThatCarriedTheOldCaption) {
  TfcxSliceField* LRegion = Field("region");
  TfcxSliceField* LQty = Field("qty");
  ASSERT_TRUE(FSlice.XAxisContainer()->AddSliceFieldToRegion(LRegion, 0, true));
  // The Y field gets a caption of its own, Amount, which differs from the slice field's caption,
  // so renaming qty to Quantity must not touch it. The X field took the caption region and has to
  // follow the rename to Area.
  ASSERT_TRUE(FSlice.YAxisContainer()->AddSliceFieldToRegion(LQty, 0, true, "Amount"));
  Forget();
  LRegion->SetCaption("Area");
  LQty->SetCaption("Quantity");
  EXPECT_EQ(FSlice.XAxisContainer()->Fields()[0]->Caption(), "Area");
  EXPECT_EQ(FSlice.YAxisContainer()->Fields()[0]->Caption(), "Amount");
  // Only the region field's own change is reported.
  TfcxChangesInSlice LSent;
  for (const auto& A : FAlerts) LSent |= A;
  EXPECT_EQ(LSent, TfcxChangesInSlice{chs_XAxis});
  Forget();
  LRegion->SetCaption("Area");
  EXPECT_EQ(FStarts, 0);
  // An empty caption shows the field name.
  LRegion->SetCaption("");
  EXPECT_EQ(LRegion->Caption(), "region");
}

TEST_F(fcxSliceFieldTest, RenamingReordersASliceOrderedByCaptions) {
  ASSERT_EQ(FSlice.FieldsOrder(), fcfloByFieldDisplayLabel);
  EXPECT_EQ(FSlice.SliceFields().GetItemsByOrder(0)->FieldName(), "price");
  // The leading digit sorts before the letters of the other captions, so the renamed field has to
  // move ahead of price without SetFieldsOrder being called again.
  Field("year")->SetCaption("0 year");
  EXPECT_EQ(FSlice.SliceFields().GetItemsByOrder(0)->FieldName(), "year");
}

TEST_F(fcxSliceFieldTest, ShowAllValuesRecomputesTheAxisItStandsOn) {
  const struct {
    TfcxRegionOfField Region;
    TfcxChangesInSlice Changes;
  } LCases[] = {{rf_CapXAx, {chs_CapXAxis}}, {rf_CapYAx, {chs_CapYAxis}}, {rf_Page, {}}};
  for (const auto& C : LCases) {
    TfcxSliceField* LField = Field("product");
    ASSERT_TRUE(FSlice.GetContainerOfRegion(C.Region)->AddSliceFieldToRegion(LField, 0, true));
    Forget();
    // Negating the current value makes this a real change in each round, whatever the round before
    // left in the shared field.
    LField->SetShowAllValues(!LField->ShowAllValues());
    if (C.Changes.Empty()) {
      EXPECT_TRUE(FAlerts.empty());
    } else {
      ASSERT_EQ(FAlerts.size(), 1u);
      EXPECT_EQ(FAlerts[0], C.Changes);
    }
  }
}

TEST_F(fcxSliceFieldTest, CollapsedFlagsAreStored) {
  TfcxSliceField* LField = Field("product");
  ASSERT_TRUE(FSlice.XAxisContainer()->AddSliceFieldToRegion(LField, 0, true));
  LField->SetCollapsed(true);
  LField->SetCollapsedSubGroup(true);
  EXPECT_TRUE(LField->Collapsed());
  EXPECT_TRUE(LField->CollapsedSubGroup());
  LField->StoreCollapsed(false, true);
  EXPECT_FALSE(LField->Collapsed());
}

TEST_F(fcxSliceFieldTest, ValuesAndRecordsComeFromTheCube) {
  TfcxSliceField* LQty = Field("qty");
  EXPECT_EQ(LQty->DataType(), fcdt_Integer);
  ASSERT_EQ(LQty->UVCount(), 4);  // 1, 3, 5, 7
  // Values are indexed in ascending order, whereas the records hold 5, 3, 7 and 1; index 2 is
  // therefore 5 and not the 7 of record 2.
  EXPECT_EQ(LQty->GetUVValue(2).AsInteger(), 5);
  EXPECT_EQ(LQty->GetUVCaption(3), "7");
  EXPECT_NE(LQty->UniqueValues(), nullptr);
  EXPECT_NE(LQty->SplitManager(), nullptr);
  ASSERT_NE(LQty->DisplayFormat(), nullptr);
  EXPECT_FALSE(LQty->HasOwnDisplayFormat());
  EXPECT_FALSE(LQty->HasGroups());
  EXPECT_EQ(LQty->GetUVIndexFromRec(1), 1);
  EXPECT_EQ(LQty->GetUVValueFromRec(0).AsInteger(), 5);
  EXPECT_EQ(LQty->GetUVCaptionFromRec(2), "7");
  rtl::Variant LValue;
  EXPECT_EQ(LQty->GetUVIndexAndVariantFromRec(3, LValue), 0);
  EXPECT_EQ(LValue.AsInteger(), 1);
  EXPECT_THROW(LQty->GetUVIndexFromRec(4), std::out_of_range);
  EXPECT_THROW(LQty->GetUVValueFromRec(-1), std::out_of_range);
  // The record the formulas evaluate.
  EXPECT_TRUE(LQty->CurrentValue().IsEmpty());
  EXPECT_EQ(LQty->CurrentCaption(), "");
  // The row is set on the field list, and the field takes its current record from there: row 1 is
  // the record that holds 3.
  FSlice.SliceFields().SetRow(1);
  EXPECT_EQ(LQty->CurrentValue().AsInteger(), 3);
  EXPECT_EQ(LQty->CurrentCaption(), "3");
}

TEST_F(fcxSliceFieldTest, AFieldWithoutFilterAnswersAsUnfiltered) {
  TfcxSliceField* LQty = Field("qty");
  EXPECT_FALSE(LQty->UVFilterActive());
  EXPECT_EQ(LQty->UVFilteredValuesCount(), 0);
  EXPECT_EQ(LQty->UVAvailableCount(), LQty->UVCount());
  EXPECT_EQ(LQty->UVFilterType(), uvft_Set);
  // Here -1 stands for no single value chosen, since 0 would be a valid value index.
  EXPECT_EQ(LQty->UVSingleIndex(), -1);
  EXPECT_TRUE(LQty->GetUVAvailable(0));
}

TEST_F(fcxSliceFieldTest, AGroupStateIsOneFilterManagerBracket) {
  TfcxSliceField* LQty = Field("qty");
  // Grayed describes a partly checked group and is no state to set, so the call has to return
  // before a bracket opens.
  LQty->SetUVFilterStateOfGroup(0, csGrayed);
  EXPECT_EQ(FStarts, 0);
  LQty->SetUVFilterStateOfGroup(0, csChecked);
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0], TfcxChangesInSlice{chs_FiltersChanged});
  EXPECT_EQ(FSlice.FilterManager()->ChangeCount(), 0);
}

// The filter calls of a slice field reach the field's value filter, and the slice computes over
// the records that pass. Region values in order: east (qty 7), north (5 + 1), south (3); years
// 2023 (north) and 2024 (south, east).
TEST_F(fcxSliceFieldTest, FilterCallsFilterTheSlicesRecords) {
  auto& LRegionField = static_cast<TfcxCommonUVField&>(*FCube.Cube().Fields().GetItem(0));
  LRegionField.SetCanGroup(true);
  TfcxCommonGroupManager& LGroups = LRegionField.UniqueValues()->GroupManager();
  // Group N holds north alone, which is value 1, so acting on group 0 moves a qty of 6: leaving it
  // out gives 10, keeping only it gives 6.
  LGroups.AddUVValueInGroup(rtl::Variant("north"), LGroups.CreateGroup("N").Index);
  FSlice.BeginUpdate();
  ASSERT_GE(FSlice.XAxisContainer()->AddDimension(Field("region")), 0);
  FSlice.MeasuresContainer()->AddMeasure(Field("qty"), "sum", "", af_Sum);
  FSlice.EndUpdate();
  TfcxSliceField* LRegion = Field("region");
  TfcxSliceField* LYear = Field("year");
  TfcxRanges LLater;
  LLater.Add().SetValueCondition(rvcGreaterOrEqual);
  LLater.Items(0).SetLowRange(2024);
  // Apply runs on filters that have been reset, where the total is 5 + 3 + 7 + 1 = 16. Dropping
  // value 1 (north) leaves 10, dropping south leaves 13, and the inverted case, which turns east
  // off and then flips, leaves east alone with 7.
  const struct {
    const char* Name;
    std::function<void()> Apply;
    int64_t Total;
    int RegionFiltered;  // values of region filtered out
    int SingleIndex;     // region's
  } LCases[] = {
      {"one value off", [&] { LRegion->SetUVFilterOf(1, false); }, 10, 1, -1},
      {"by value", [&] { LRegion->SetUVFilterOfValue(rtl::Variant("south"), false); }, 13, 1, -1},
      {"none, then one on",
       [&] {
         LRegion->SetNoneFilter();
         LRegion->SetUVFilterOf(0, true);
       },
       7, 2, -1},
      {"inverted",
       [&] {
         LRegion->SetUVFilterOf(0, false);
         LRegion->InverseFilter();
       },
       7, 2, -1},
      {"single value", [&] { LRegion->SetUVFilterType(uvft_Single); }, 7, 1, 0},
      {"single value moved",
       [&] {
         // Switching to a single value picks value 0, east with 7; moving the index to 2 picks
         // south with 3. RegionFiltered is 1 in both cases.
         LRegion->SetUVFilterType(uvft_Single);
         LRegion->SetUVSingleIndex(2);
       },
       3, 1, 2},
      {"one group only", [&] { LRegion->SetUVGroupSingleIndex(0); }, 6, 2, -1},
      {"group unchecked", [&] { LRegion->SetUVFilterStateOfGroup(0, csUnchecked); }, 10, 1, -1},
      {"range of another field", [&] { LYear->SetRangeFilter(LLater); }, 10, 0, -1},
      {"rolled back",
       [&] {
         LRegion->BeginUpdateFieldFilter();
         LRegion->SetUVFilterOf(1, false);
         LRegion->RollBackFieldFilter();
       },
       16, 0, -1},
      {"rolled back while another field changed",
       [&] {
         LRegion->BeginUpdateFieldFilter();
         LRegion->SetUVFilterOf(1, false);
         // The range belongs to another field and must survive the rollback of region: the years
         // from 2024 leave south 3 and east 7, which is 10, with no region value filtered.
         LYear->SetRangeFilter(LLater);
         LRegion->RollBackFieldFilter();
       },
       10, 0, -1},
      {"committed",
       [&] {
         LRegion->BeginUpdateFieldFilter();
         LRegion->SetUVFilterOf(1, false);
         LRegion->EndUpdateFieldFilter();
       },
       10, 1, -1},
  };
  for (const auto& LCase : LCases) {
    for (TfcxSliceField* LField : {LRegion, LYear}) {
      // The cases share the two fields, so each starts from a set filter that lets everything
      // through; without the reset a range or single value would carry over into the next total.
      LField->SetUVFilterType(uvft_Set);
      LField->SetAllFilter();
    }
    LCase.Apply();
    // Level -1 on both axes addresses the grand total, and the last 0 the first measure.
    const TfcxCell* LTotal = FSlice.MeasuresContainer()->GetCells(-1, -1, 0, 0, 0);
    ASSERT_NE(LTotal, nullptr) << LCase.Name;
    EXPECT_EQ(LTotal->Value.AsInt64(), LCase.Total) << LCase.Name;
    EXPECT_EQ(LRegion->UVFilteredValuesCount(), LCase.RegionFiltered) << LCase.Name;
    EXPECT_EQ(LRegion->UVFilterActive(), LCase.RegionFiltered > 0) << LCase.Name;
    EXPECT_EQ(LRegion->UVSingleIndex(), LCase.SingleIndex) << LCase.Name;
    int LPassing = 0;
    for (int I = 0; I < LRegion->UVCount(); ++I) LPassing += LRegion->GetUVFilterOf(I) ? 1 : 0;
    // A single-value filter counts as one filtered value and lets one through.
    EXPECT_EQ(LPassing, LCase.SingleIndex >= 0 ? 1 : LRegion->UVCount() - LCase.RegionFiltered)
        << LCase.Name;
  }
  // The state of the last case read back through the slice field.
  EXPECT_FALSE(LRegion->GetUVFilterOfValue(rtl::Variant("north")));
  EXPECT_TRUE(LRegion->GetUVFilterOfValue(rtl::Variant("east")));
  EXPECT_FALSE(LRegion->GetUVFilterOfValue(rtl::Variant("west")));
  // The value north is the one member of group 0 and is filtered out by the last case, so the
  // group reads as unchecked rather than grayed.
  EXPECT_EQ(LRegion->GetUVFilterStateOfGroup(0), csUnchecked);
  ASSERT_NE(LYear->GetRangeFilter(), nullptr);
  EXPECT_EQ(LYear->GetRangeFilter()->Count(), 0);
  EXPECT_EQ(LRegion->UVAvailableCount(), LRegion->UVCount());
}

// A range given inside a field transaction: the slice recomputes once, when the transaction
// ends, over the records the range lets through (years 2024: south 3 + east 7). The values the
// range chose stay filtered; the conditions are kept only until the transaction ends.
TEST_F(fcxSliceFieldTest, ARangeInsideAFieldTransaction) {
  FSlice.BeginUpdate();
  FSlice.MeasuresContainer()->AddMeasure(Field("qty"), "sum", "", af_Sum);
  FSlice.EndUpdate();
  TfcxSliceField* LYear = Field("year");
  TfcxRanges LLater;
  LLater.Add().SetValueCondition(rvcGreaterOrEqual);
  LLater.Items(0).SetLowRange(2024);
  Forget();
  LYear->BeginUpdateFieldFilter();
  LYear->SetRangeFilter(LLater);
  ASSERT_NE(LYear->GetRangeFilter(), nullptr);
  // Inside the transaction the condition can be read back already, yet no alert may go out before
  // EndUpdateFieldFilter.
  EXPECT_EQ(LYear->GetRangeFilter()->Count(), 1);
  EXPECT_TRUE(FAlerts.empty());
  LYear->EndUpdateFieldFilter();
  EXPECT_EQ(FAlerts, (std::vector<TfcxChangesInSlice>{{chs_FiltersChanged}}));
  EXPECT_EQ(FSlice.FilterManager()->ChangeCount(), 0);
  EXPECT_FALSE(FSlice.FilterManager()->Updating());
  const TfcxCell* LTotal = FSlice.MeasuresContainer()->GetCells(-1, -1, 0, 0, 0);
  ASSERT_NE(LTotal, nullptr);
  EXPECT_EQ(LTotal->Value.AsInt64(), 10);
  EXPECT_EQ(LYear->UVFilteredValuesCount(), 1);
  EXPECT_FALSE(LYear->GetUVFilterOfValue(rtl::Variant(int32_t(2023))));
  EXPECT_TRUE(LYear->GetUVFilterOfValue(rtl::Variant(int32_t(2024))));
  EXPECT_EQ(LYear->GetRangeFilter()->Count(), 0);
}

TEST_F(fcxSliceFieldTest, TheValueTreeListsTheValuesInSortOrder) {
  auto LTree = Field("qty")->BuildUVTree(false);
  std::vector<std::pair<int, int>> LNodes;
  // Data is the index of the value in sort order. The walk goes over siblings alone because the
  // values of an ungrouped field have to form a flat list.
  for (auto* LNode = LTree->First(); LNode != nullptr; LNode = LNode->NextSibling) {
    EXPECT_EQ(LNode->FirstChild, nullptr);
    LNodes.emplace_back(LNode->Data, LNode->Tag);
  }
  EXPECT_EQ(LNodes, (std::vector<std::pair<int, int>>{{0, 256}, {1, 256}, {2, 256}, {3, 256}}));
  EXPECT_NE(Field("region")->BuildUVTree(true)->First(), nullptr);
}

}  // namespace

// ---- groups and parts as axis fields ----

namespace {

// Every node of the one X level against the records folded directly: the records of a node share
// one key (their group, or their value when it is in no group) and the node's sum is theirs.
// Returns "key=sum" per node.
std::string CheckXLevelAgainstRecords(TfcxSlice& ASlice, const TfcxSliceField& AField,
                                      const std::function<std::string(int ARecord)>& AKey) {
  TfcxMeasuresContainer& LMeasures = *ASlice.MeasuresContainer();
  const bool LXBase = LMeasures.BaseAxisIsX();
  const int LNodes = ASlice.XAxisContainer()->AxisTree().NodeCount(0);
  TfcxCube& LCube = *AField.Slice()->Cube();
  std::map<std::string, int64_t> LWanted;
  // The expected sums come from the cube alone, before any cell is read. Field 2 is qty in both
  // cubes used here, so a caller with another field layout would sum the wrong column.
  for (int R = 0; R < LCube.RecordsCount(); ++R)
    LWanted[AKey(R)] += LCube.SourceHolder().GetUniqueValueAsVariant(R, *LCube.Fields().GetItem(2)).AsInt64();
  std::string LResult;
  for (int N = 0; N < LNodes; ++N) {
    // Level 0 is taken on X and -1, the total, on the other axis. For node 2 this gives (0, -1, 2,
    // 0) when X is the base axis and (-1, 0, 0, 2) when it is not.
    const int I = LXBase ? 0 : -1, J = LXBase ? -1 : 0, BN = LXBase ? N : 0, SN = LXBase ? 0 : N;
    const int LCount = LMeasures.GetDetailRecordsCount(I, J, BN, SN);
    EXPECT_GT(LCount, 0) << N;
    // The first detail record names the node; the loop then requires the others to have the same
    // key.
    const std::string LKey = AKey(LMeasures.GetDetailRecords(I, J, BN, SN, 0));
    int64_t LSum = 0;
    for (int K = 0; K < LCount; ++K) {
      const int R = LMeasures.GetDetailRecords(I, J, BN, SN, K);
      EXPECT_EQ(AKey(R), LKey) << "node " << N << " record " << R;
      LSum += LCube.SourceHolder().GetUniqueValueAsVariant(R, *LCube.Fields().GetItem(2)).AsInt64();
    }
    const TfcxCell* LCell = LMeasures.GetCells(I, J, BN, SN, 0);
    // ASSERT macros need a function returning void, hence EXPECT and a separate null check before
    // the cell is read.
    EXPECT_NE(LCell, nullptr) << N;
    if (LCell != nullptr) {
      EXPECT_EQ(LCell->Value.AsInt64(), LSum) << "node " << N;
    }
    EXPECT_EQ(LWanted[LKey], LSum) << "node " << N;
    // Erasing the key catches both kinds of mismatch: a second node with the same key would be
    // compared with a new entry of 0, and a key no node showed is left over for the check after
    // the loop.
    LWanted.erase(LKey);
    LResult += (N ? " " : "") + LKey + "=" + std::to_string(LSum);
  }
  EXPECT_TRUE(LWanted.empty());
  return LResult;
}

}  // namespace

TEST_F(fcxSliceFieldTest, AGroupedFieldTotalsItsGroups) {
  auto& LRegion = static_cast<TfcxCommonUVField&>(*FCube.Cube().Fields().GetItem(0));
  LRegion.SetCanGroup(true);
  TfcxBaseUniqueValues& LValues = *LRegion.UniqueValues();
  TfcxCommonGroupManager& LGroups = LValues.GroupManager();
  const int LGroup = LGroups.CreateGroup("North and East").Index;
  LGroups.AddUVValueInGroup(rtl::Variant("north"), LGroup);
  LGroups.AddUVValueInGroup(rtl::Variant("east"), LGroup);
  FSlice.BeginUpdate();
  ASSERT_GE(FSlice.XAxisContainer()->AddDimension(Field("region")), 0);
  FSlice.MeasuresContainer()->AddMeasure(Field("qty"), "sum", "", af_Sum);
  FSlice.EndUpdate();
  ASSERT_TRUE(Field("region")->HasGroups());
  // Mirrors what the axis has to show: a value in a group goes under the group's caption, and a
  // negative group index means that it stands for itself.
  const auto LKey = [&](int R) {
    const int LPosition = FCube.Cube().SourceHolder().GetUniqueValueIndex(R, LRegion);
    const int G = LValues.GroupIndexOfUV(LPosition);
    return G >= 0 ? LGroups.Caption(G) : LValues.GetCaption(LPosition);
  };
  EXPECT_EQ(CheckXLevelAgainstRecords(FSlice, *Field("region"), LKey), "North and East=13 south=3");
  // A changed group reaches the slice.
  LGroups.AddUVValueInGroup(rtl::Variant("south"), LGroup);
  EXPECT_EQ(CheckXLevelAgainstRecords(FSlice, *Field("region"), LKey), "North and East=16");
}

TEST(fcxSliceFieldParts, DatePartsAndAttributesAreAxisFields) {
  TfcxMemTestCube LCube([](rtl::TMemDataSet& AData) {
    AData.AddFieldDef("day", rtl::ftDate);
    AData.AddFieldDef("region", rtl::ftString, 10);
    AData.AddFieldDef("qty", rtl::ftInteger);
    AData.CreateDataSet();
    AData.AppendRecord({rtl::Variant::FromDate(rtl::EncodeDate(2021, 1, 1)), "north", int32_t(1)});
    AData.AppendRecord({rtl::Variant::FromDate(rtl::EncodeDate(2024, 12, 30)), "south", int32_t(2)});
    AData.AppendRecord({rtl::Variant::FromDate(rtl::EncodeDate(2021, 7, 9)), "north", int32_t(4)});
    AData.AppendRecord({rtl::Variant::Null(), "east", int32_t(8)});
  });
  TfcxSlice LSlice;
  LSlice.SetCube(&LCube.Cube());
  auto& LDay = static_cast<TfcxCommonUVField&>(*LCube.Cube().Fields().GetItem(0));
  // The slice is attached already when the date parts are created, so finding their fields below
  // shows that it picks up fields added later.
  LDay.Splits()->SetUseDateSplit(true);
  LCube.Cube().AddDatePath(LDay, odt_Year);
  LDay.UniqueValues()->SplitManager().AttributesManager().SetExistsDateAttribute(true);
  TfcxSliceField* LYear = LSlice.GetSliceFieldByName("#Year_day");
  ASSERT_NE(LYear, nullptr);
  ASSERT_NE(LSlice.GetSliceFieldByName("#Date_day"), nullptr);
  // Two of the four dates fall in 2021, and the null date counts as a value of its own at position
  // 0, which gives null, 2021 and 2024.
  EXPECT_EQ(LYear->UVCount(), 3);
  EXPECT_EQ(LYear->GetUVCaption(0), LDay.NullStr());
  LSlice.BeginUpdate();
  ASSERT_GE(LSlice.XAxisContainer()->AddDimension(LYear), 0);
  LSlice.MeasuresContainer()->AddMeasure(LSlice.GetSliceFieldByName("qty"), "sum", "", af_Sum);
  LSlice.EndUpdate();
  const auto LKey = [&](int R) { return LYear->GetUVCaptionFromRec(R); };
  // The quantities 1 and 4 share 2021 and give 5; the null date keeps its 8 under the caption Null
  // instead of dropping out of the axis.
  EXPECT_EQ(CheckXLevelAgainstRecords(LSlice, *LYear, LKey), "Null=8 2021=5 2024=2");
}
