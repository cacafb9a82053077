#include "cube_store/cube/fcxSlicesManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cube_store/base/fcxStreams.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "platform/data/rtlMemDataSet.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

namespace {

// A slice whose layout is one text.
class TTextSlice : public TfcxAbstractSlice {
 public:
  std::string Layout;
  std::vector<std::string> Labels;

  void InternalSetSelected(int, int, int, int, int) override {}
  void SaveToStream(rtl::TStream& AStream, TfcxItemsForStoreWithSlice) override {
    fcxWriteUTF8String(AStream, Layout);
  }
  bool LoadFromStream(rtl::TStream& AStream) override {
    Layout = fcxReadUTF8String(AStream);
    return true;
  }
  bool CubeIsEqual(TfcxCube*) override { return true; }
  void UpdateDisplayLabel(TfcxCubeField*, const TfcxString& AValue) override {
    Labels.push_back(AValue);
  }
  void ResetDisplayLabelOfFields() override {}
  void ClearFilterManager() override {}
};

class fcxSlicesManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two managers on the cube, the first with two slices, the second with one.
    FFirst.SetCube(&FCube);
    FSecond.SetCube(&FCube);
    // A listener of the cube that is no filter manager attaches no slice.
    FCube.ListnersManager().AddListner(&FOther);
    FOther.ListnersManager().AddListner(&FOtherSlice);
    FFirst.ListnersManager().AddListner(&FSlices[0]);
    FFirst.ListnersManager().AddListner(&FSlices[1]);
    FSecond.ListnersManager().AddListner(&FSlices[2]);
    for (int I = 0; I < 3; ++I) FSlices[I].Layout = "layout " + std::to_string(I);
  }
  TfcxCube FCube;
  TfcxFilterManager FFirst, FSecond;
  TfcxComponent FOther;
  TTextSlice FSlices[3], FOtherSlice;
};

TEST_F(fcxSlicesManagerTest, AttachedSlicesInOrder) {
  TfcxSlicesManager& LManager = FCube.SlicesManager();
  EXPECT_EQ(LManager.Count(), 3);
  for (int I = 0; I < 3; ++I) EXPECT_EQ(LManager.GetSlice(I), &FSlices[I]);
  EXPECT_EQ(LManager.GetSlice(3), nullptr);
  EXPECT_EQ(LManager.GetSlice(-1), nullptr);
}

TEST_F(fcxSlicesManagerTest, StoredLayoutsGoBackToTheSlices) {
  TfcxSlicesManager& LManager = FCube.SlicesManager();
  auto LStored = std::make_unique<rtl::TMemoryStream>();
  LManager.StoreSlices(*LStored, {});
  for (TTextSlice& LSlice : FSlices) LSlice.Layout = "changed";
  LStored->SetPosition(0);
  LManager.SetStoredSlices(std::move(LStored));
  LManager.RestoreSlices();
  for (int I = 0; I < 3; ++I) EXPECT_EQ(FSlices[I].Layout, "layout " + std::to_string(I));
  EXPECT_FALSE(LManager.HasStoredSlices());

  // Fewer slices than layouts and no handler that attaches more: nothing is restored.
  LStored = std::make_unique<rtl::TMemoryStream>();
  LManager.StoreSlices(*LStored, {});
  FSecond.ListnersManager().RemoveListner(&FSlices[2]);
  FSlices[0].Layout = "kept";
  int LAsked = 0;
  LManager.OnNeedSlice = [&](TfcxSlicesManager*, int ACount) { LAsked = ACount; };
  LStored->SetPosition(0);
  LManager.SetStoredSlices(std::move(LStored));
  LManager.RestoreSlices();
  EXPECT_EQ(LAsked, 3);
  EXPECT_EQ(FSlices[0].Layout, "kept");
  EXPECT_FALSE(LManager.HasStoredSlices());
}

TEST_F(fcxSlicesManagerTest, BadStoredBlockRaises) {
  auto LStored = std::make_unique<rtl::TMemoryStream>();
  fcxWriteInteger(*LStored, 1000);
  LStored->SetPosition(0);
  FCube.SlicesManager().SetStoredSlices(std::move(LStored));
  EXPECT_ANY_THROW(FCube.SlicesManager().RestoreSlices());
  EXPECT_FALSE(FCube.SlicesManager().HasStoredSlices());
}

TEST_F(fcxSlicesManagerTest, RefreshKeepsLayoutsAndLabelsReachTheSlices) {
  rtl::TMemDataSet LData;
  LData.AddFieldDef("region", rtl::ftString, 10);
  LData.CreateDataSet();
  LData.AppendRecord({"north"});
  TfcxTestDataSource LSource(&LData);
  FCube.SetDataSource(&LSource);
  FCube.SetCubeSource(fccs_DataSource);
  FCube.SetActive(true);
  FSlices[1].Layout = "before refresh";
  FCube.OnChanged = [&](TfcxComponent*, const TfcxChangeAlert&) { FSlices[1].Layout = "reset"; };
  FCube.Refresh(false);
  EXPECT_TRUE(FCube.Active());
  EXPECT_EQ(FSlices[1].Layout, "before refresh");

  FCube.Fields().GetItem(0)->SetCubeFieldDisplayLabel("Region");
  FCube.Fields().GetItem(0)->SetCubeFieldDisplayLabel("Region");
  for (TTextSlice& LSlice : FSlices) EXPECT_EQ(LSlice.Labels, std::vector<std::string>{"Region"});
  EXPECT_EQ(FCube.Fields().GetItem(0)->CubeFieldDisplayLabel(), "Region");
}

}  // namespace
