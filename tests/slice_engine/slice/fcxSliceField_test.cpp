#include "slice_engine/slice/fcxSliceField.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cube_store/component/fcxAlerts.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/format/fcxFormats.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceFields.h"
#include "tests/slice_engine/support/fcxSliceTestCube.h"

namespace {

class fcxSliceFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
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

  TfcxSliceTestCube FCube;
  TfcxSlice FSlice;
  std::vector<TfcxChangesInSlice> FAlerts;
  int FStarts = 0;
};

TEST_F(fcxSliceFieldTest, SizesStoreTheSliceDefaultAsZero) {
  TfcxSliceField* LQty = Field("qty");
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
    EXPECT_EQ(C.Get(), 0) << C.Name;
    EXPECT_EQ(FStarts, 0) << C.Name;  // 0 was stored already
    C.Set(C.Default + 33);
    EXPECT_EQ(C.Get(), C.Default + 33) << C.Name;
    ASSERT_EQ(FAlerts.size(), 1u) << C.Name;
    EXPECT_EQ(FAlerts[0], C.Changes) << C.Name;
    C.Set(C.Default + 33);
    EXPECT_EQ(FAlerts.size(), 1u) << C.Name;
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
  EXPECT_EQ(LQty->UVSingleIndex(), -1);
  EXPECT_TRUE(LQty->GetUVAvailable(0));
}

TEST_F(fcxSliceFieldTest, AGroupStateIsOneFilterManagerBracket) {
  TfcxSliceField* LQty = Field("qty");
  LQty->SetUVFilterStateOfGroup(0, csGrayed);
  EXPECT_EQ(FStarts, 0);
  LQty->SetUVFilterStateOfGroup(0, csChecked);
  ASSERT_EQ(FAlerts.size(), 1u);
  EXPECT_EQ(FAlerts[0], TfcxChangesInSlice{chs_FiltersChanged});
  EXPECT_EQ(FSlice.FilterManager()->ChangeCount(), 0);
}

TEST_F(fcxSliceFieldTest, TheValueTreeListsTheValuesInSortOrder) {
  auto LTree = Field("qty")->BuildUVTree(false);
  std::vector<std::pair<int, int>> LNodes;
  for (auto* LNode = LTree->First(); LNode != nullptr; LNode = LNode->NextSibling) {
    EXPECT_EQ(LNode->FirstChild, nullptr);
    LNodes.emplace_back(LNode->Data, LNode->Tag);
  }
  EXPECT_EQ(LNodes, (std::vector<std::pair<int, int>>{{0, 256}, {1, 256}, {2, 256}, {3, 256}}));
  EXPECT_NE(Field("region")->BuildUVTree(true)->First(), nullptr);
}

}  // namespace
