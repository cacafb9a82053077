/*
 * Stores and restores the layouts of slices that hang on a cube through its filter managers. A
 * small slice class keeps its layout as one text, so a test can change it, restore and compare. A
 * restore takes a stream handed over beforehand, matches its layouts to the attached slices by
 * position and asks OnNeedSlice when there are too few. The stored stream is gone afterwards,
 * whether the restore worked, was skipped or raised. Hand-built byte blocks cover the current form
 * and the older ones.
 */
#include "cube_store/cube/fcxSlicesManager.h"

#include <gtest/gtest.h>

#include <memory>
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
  // One entry for each label update received, so a repeated notification would show as a second
  // entry.
  std::vector<std::string> Labels;

  std::string Selected;

  void InternalSetSelected(int AMeasure, int ACol, int ARow, int AColTotal, int ARowTotal) override {
    for (const int V : {AMeasure, ACol, ARow, AColTotal, ARowTotal})
      Selected += std::to_string(V) + " ";
  }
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
    // Slices are numbered manager by manager, in the order they were added: 0 and 1 come from the
    // first manager, 2 from this one.
    FSecond.SetCube(&FCube);
    // A listener of the cube that is no filter manager attaches no slice.
    FCube.ListnersManager().AddListner(&FOther);
    FOther.ListnersManager().AddListner(&FOtherSlice);
    FFirst.ListnersManager().AddListner(&FSlices[0]);
    FFirst.ListnersManager().AddListner(&FSlices[1]);
    FSecond.ListnersManager().AddListner(&FSlices[2]);
    for (int I = 0; I < 3; ++I) FSlices[I].Layout = "layout " + std::to_string(I);
  }
  // Members are destroyed in reverse order, so the slices go before the managers they listen to,
  // and the cube goes last.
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
  // Writing leaves the position at the end, so the stream is rewound before the manager takes
  // ownership of it; reading starts where the stream stands.
  LStored->SetPosition(0);
  LManager.SetStoredSlices(std::move(LStored));
  LManager.RestoreSlices();
  for (int I = 0; I < 3; ++I) EXPECT_EQ(FSlices[I].Layout, "layout " + std::to_string(I));
  EXPECT_FALSE(LManager.HasStoredSlices());

  // Fewer slices than layouts and no handler that attaches more: nothing is restored.
  LStored = std::make_unique<rtl::TMemoryStream>();
  LManager.StoreSlices(*LStored, {});
  // Three layouts now face two slices. The handler is told the total needed, 3, not the one that
  // is missing; as it attaches nothing, even the slices that do have a layout keep their own.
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
  // The block claims 1000 layouts and holds none. With three slices and no handler a mere shortage
  // would be skipped quietly, so the expected error has to come from the block itself.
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
  // The handler spoils the layout during the refresh, so the test passes only if the stored
  // layouts are put back after this notification.
  FCube.OnChanged = [&](TfcxComponent*, const TfcxChangeAlert&) { FSlices[1].Layout = "reset"; };
  FCube.Refresh(false);
  EXPECT_TRUE(FCube.Active());
  EXPECT_EQ(FSlices[1].Layout, "before refresh");

  FCube.Fields().GetItem(0)->SetCubeFieldDisplayLabel("Region");
  // Setting the same label again must not notify the slices, hence exactly one entry in each of
  // the three below.
  FCube.Fields().GetItem(0)->SetCubeFieldDisplayLabel("Region");
  for (TTextSlice& LSlice : FSlices) EXPECT_EQ(LSlice.Labels, std::vector<std::string>{"Region"});
  EXPECT_EQ(FCube.Fields().GetItem(0)->CubeFieldDisplayLabel(), "Region");
}

// A cube with a filter manager and AAttached slices whose layouts are "own i"; OnNeedSlice, when
// AHandler, attaches slices up to the count asked for.
class TSlicedCube {
 public:
  TSlicedCube(int AAttached, bool AHandler) {
    FManager.SetCube(&FCube);
    for (int I = 0; I < AAttached; ++I) Attach();
    // ACount is the total wanted, so slices already attached count towards it.
    if (AHandler)
      FCube.SlicesManager().OnNeedSlice = [this](TfcxSlicesManager*, int ACount) {
        while (static_cast<int>(FSlices.size()) < ACount) Attach();
      };
  }
  // The selection is set before the restore, as the oldest form applies it to the slice it reads.
  void Restore(const std::string& ABytes, int AMajor, bool AOld) {
    auto LStored = std::make_unique<rtl::TMemoryStream>();
    LStored->WriteBuffer(ABytes.data(), ABytes.size());
    LStored->SetPosition(0);
    FCube.SlicesManager().SetStoredSlices(std::move(LStored), AMajor, 0, AOld);
    FCube.SlicesManager().SetStoredSelection(4, 5, 6);
    FCube.SlicesManager().RestoreSlices();
  }
  std::vector<std::string> Layouts() const {
    std::vector<std::string> LLayouts;
    for (const auto& LSlice : FSlices) LLayouts.push_back(LSlice->Layout);
    return LLayouts;
  }
  TTextSlice& Slice(int AIndex) { return *FSlices[AIndex]; }

 private:
  void Attach() {
    // The slices are held by pointer, so their addresses stay valid for the filter manager when
    // the vector grows.
    FSlices.push_back(std::make_unique<TTextSlice>());
    FSlices.back()->Layout = "own " + std::to_string(FSlices.size() - 1);
    FManager.ListnersManager().AddListner(FSlices.back().get());
  }
  std::vector<std::unique_ptr<TTextSlice>> FSlices;
  TfcxCube FCube;
  TfcxFilterManager FManager;
};

std::string Layout(const std::string& AText) {
  rtl::TMemoryStream LStream;
  fcxWriteUTF8String(LStream, AText);
  // The length is passed explicitly, since the bytes may contain zeros, and the copy outlives the
  // local stream.
  return {reinterpret_cast<const char*>(LStream.Memory()), static_cast<size_t>(LStream.Size())};
}

// Gives the four bytes as they lie in memory, zero bytes included.
std::string Count(int32_t AValue) { return {reinterpret_cast<const char*>(&AValue), 4}; }

// AStored layouts "stored i", as sized blocks or one after the other.
std::string StoredBlock(int AStored, bool ASized) {
  std::string LBytes = Count(AStored);
  for (int I = 0; I < AStored; ++I) {
    const std::string LLayout = Layout("stored " + std::to_string(I));
    // The size covers everything the layout wrote, not just the characters of its text. Two sized
    // layouts give count, size, layout, size, layout.
    LBytes += (ASized ? Count(static_cast<int32_t>(LLayout.size())) : "") + LLayout;
  }
  return LBytes;
}

TEST(fcxSlicesManagerRestore, StoredCountAgainstAttachedSlices) {
  // The expected list also fixes how many slices there are at the end. In the handler case one
  // slice is attached, a second named "own 1" joins it, and both are then overwritten.
  const struct {
    const char* Name;
    int Stored, Attached;
    bool Handler;
    std::vector<std::string> Layouts;
  } CCases[] = {
      {"as many", 2, 2, false, {"stored 0", "stored 1"}},
      {"more attached", 2, 3, false, {"stored 0", "stored 1", "own 2"}},
      {"fewer, no handler", 2, 1, false, {"own 0"}},
      {"fewer, a handler attaches more", 2, 1, true, {"stored 0", "stored 1"}},
      {"none stored", 0, 2, false, {"own 0", "own 1"}},
  };
  for (const auto& LCase : CCases) {
    SCOPED_TRACE(LCase.Name);
    TSlicedCube LCube(LCase.Attached, LCase.Handler);
    // Major version 1 here still means sized blocks, because the old flag is false; the version
    // picks an older form only when that flag is set.
    LCube.Restore(StoredBlock(LCase.Stored, true), 1, false);
    EXPECT_EQ(LCube.Layouts(), LCase.Layouts);
  }
}

TEST(fcxSlicesManagerRestore, OldForms) {
  // Major version 1: one layout, read straight, after the stored selection.
  TSlicedCube LOne(0, true);
  LOne.Restore(Layout("stored 0"), 1, true);
  EXPECT_EQ(LOne.Layouts(), std::vector<std::string>{"stored 0"});
  // The stored 4, 5 and 6 arrive as measure, column and row, with -1 for both totals; a second
  // call would lengthen the text.
  EXPECT_EQ(LOne.Slice(0).Selected, "4 5 6 -1 -1 ");
  // Major version 2: a count, then layouts without sizes; from 3 on sized blocks.
  for (const int LMajor : {2, 3}) {
    SCOPED_TRACE(LMajor);
    TSlicedCube LCube(2, false);
    LCube.Restore(StoredBlock(2, LMajor >= 3), LMajor, true);
    EXPECT_EQ(LCube.Layouts(), (std::vector<std::string>{"stored 0", "stored 1"}));
  }
}

}  // namespace
