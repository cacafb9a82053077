#include "cube_store/filter/fcxCubeFieldFilter.h"

#include <gtest/gtest.h>

#include <random>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "platform/base/rtlDateTime.h"
#include "platform/base/rtlStreams.h"
#include "platform/data/rtlMemDataSet.h"
#include "cube_store/base/fcxWorkerTeam.h"
#include "platform/xml/rpXML.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

using rtl::Variant;

// Five records over a (x, y, z), b (1, 2, 3) and c (p, q, r); value positions follow that order.
//   record: 0     1     2     3     4
//   a       x     x     y     z     z
//   b       1     2     1     2     3
//   c       p     q     p     q     r
class TFiveRecords : public TfcxMemTestCube {
 public:
  TFiveRecords()
      : TfcxMemTestCube([](rtl::TMemDataSet& AData) {
          AData.AddFieldDef("a", rtl::ftString, 5);
          AData.AddFieldDef("b", rtl::ftInteger);
          AData.AddFieldDef("c", rtl::ftString, 5);
          AData.CreateDataSet();
          AData.AppendRecord({"x", int32_t(1), "p"});
          AData.AppendRecord({"x", int32_t(2), "q"});
          AData.AppendRecord({"y", int32_t(1), "p"});
          AData.AppendRecord({"z", int32_t(2), "q"});
          AData.AppendRecord({"z", int32_t(3), "r"});
        }) {}
};

// Rejects the records it is given.
class TRejectRecords : public TfcxEventFilter {
 public:
  TRejectRecords(TfcxFilterManager* AManager, std::set<int> ARejected)
      : TfcxEventFilter(AManager, "reject", "reject"), FRejected(std::move(ARejected)) {}
  bool RecordPasses(int ARecIndex) override { return FRejected.count(ARecIndex) == 0; }

 private:
  std::set<int> FRejected;
};

class fcxCubeFieldFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FCube.Cube().Active());
    FManager.SetCube(&FCube.Cube());
    FManager.OnChanged = [this](TfcxComponent*, const TfcxChangeAlert& AAlert) {
      FAlerts.push_back(static_cast<const TfcxFiltersChangeAlert&>(AAlert).ChangesInFilters());
    };
  }
  TfcxCubeFieldFilter& Filter(int AField) {
    return *FManager.UVFilter()->CubeFieldFilters().GetItem(AField);
  }
  std::vector<int> Passing() const {
    std::vector<int> LRecords;
    for (int R = 0; R < FManager.RecordCount(); ++R)
      if (!FManager.GetRecFilter(R)) LRecords.push_back(R);
    return LRecords;
  }
  std::vector<int> Available(int AField) {
    std::vector<int> LValues;
    for (int I = 0; I < Filter(AField).UVCount(); ++I)
      if (Filter(AField).GetAvailable(I)) LValues.push_back(I);
    EXPECT_EQ(Filter(AField).UVAvailableCount(), static_cast<int>(LValues.size()));
    return LValues;
  }

  TFiveRecords FCube;
  TfcxFilterManager FManager;
  std::vector<TfcxChangesInFilters> FAlerts;
};

TEST_F(fcxCubeFieldFilterTest, OneFieldFilterPerTopLevelField) {
  TfcxUVFilter& LUV = *FManager.UVFilter();
  ASSERT_EQ(LUV.CubeFieldFilters().Count(), 3);
  TfcxCommonField* LB = FCube.Cube().Fields().GetItem(1);
  EXPECT_EQ(LUV.GetCubeFieldFilter(LB), &Filter(1));
  EXPECT_EQ(Filter(1).Field(), LB);
  EXPECT_EQ(Filter(1).MasterCubeFieldFilter(), nullptr);
  EXPECT_EQ(Filter(1).UVCount(), 3);
  EXPECT_EQ(LUV.GetCubeFieldFilter(nullptr), nullptr);
}

TEST_F(fcxCubeFieldFilterTest, SettingAndClearingAValueLeavesNoBits) {
  TfcxCubeFieldFilter& LA = Filter(0);
  LA.SetFilter(1, false);
  EXPECT_TRUE(LA.FilterArray().HasValueBits());
  EXPECT_EQ(LA.FilteredValuesCount(), 1);
  EXPECT_EQ(LA.FilteredFieldCount(), 1);
  EXPECT_EQ(FManager.UVFilter()->FilteredFieldCount(), 1);
  EXPECT_EQ(Passing(), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_FALSE(LA.GetFilterByValue(Variant("y")));
  EXPECT_FALSE(LA.GetFilterByValue(Variant("none")));
  LA.SetFilter(1, true);
  EXPECT_FALSE(LA.FilterArray().HasValueBits());
  EXPECT_EQ(LA.FilteredFieldCount(), 0);
  EXPECT_EQ(FManager.UVFilter()->FilteredFieldCount(), 0);
  EXPECT_EQ(FManager.GoodRecCount(), 5);
  // Each change is its own bracket and alert; values outside the field change nothing.
  EXPECT_EQ(FAlerts.size(), 2u);
  LA.SetFilter(7, false);
  LA.SetFilterByValue(Variant("none"), false);
  EXPECT_EQ(FAlerts.size(), 2u);
}

TEST_F(fcxCubeFieldFilterTest, InverseTwiceAndNone) {
  TfcxCubeFieldFilter& LB = Filter(1);
  LB.InverseFilter();
  EXPECT_EQ(LB.FilteredValuesCount(), 3);
  EXPECT_EQ(FManager.GoodRecCount(), 0);
  LB.InverseFilter();
  EXPECT_FALSE(LB.FilterArray().HasValueBits());
  EXPECT_EQ(LB.FilteredValuesCount(), 0);
  EXPECT_EQ(FManager.GoodRecCount(), 5);
  LB.SetFilter(0, false);
  LB.InverseFilter();
  EXPECT_EQ(LB.FilteredValuesCount(), 2);
  EXPECT_EQ(Passing(), (std::vector<int>{0, 2}));
  LB.SetNoneFilter();
  LB.SetFilterByValue(Variant(int32_t(3)), true);
  EXPECT_EQ(Passing(), (std::vector<int>{4}));
  LB.SetAllFilter();
  EXPECT_EQ(FManager.GoodRecCount(), 5);
}

TEST_F(fcxCubeFieldFilterTest, SingleAndSetSwitching) {
  TfcxCubeFieldFilter& LA = Filter(0);
  LA.SetUVFilterType(uvft_Single);
  EXPECT_EQ(LA.UVFilterType(), uvft_Single);
  EXPECT_EQ(LA.UVSingleIndex(), 0);
  EXPECT_EQ(LA.FilteredValuesCount(), 1);
  EXPECT_EQ(Passing(), (std::vector<int>{0, 1}));
  EXPECT_EQ(FAlerts.back(),
            (TfcxChangesInFilters{chf_UVFilterTypeChanged, chf_ActivedFilterChanged}));
  // A single filter ignores what would let more or fewer values through.
  LA.SetFilter(0, false);
  LA.InverseFilter();
  LA.SetNoneFilter();
  EXPECT_EQ(Passing(), (std::vector<int>{0, 1}));
  LA.SetUVSingleIndex(2);
  EXPECT_EQ(Passing(), (std::vector<int>{3, 4}));
  LA.SetUVFilterType(uvft_None);
  EXPECT_EQ(LA.UVFilterType(), uvft_Single);
  LA.SetUVFilterType(uvft_Set);
  EXPECT_EQ(LA.UVSingleIndex(), -1);
  EXPECT_EQ(LA.FilteredValuesCount(), 0);
  EXPECT_EQ(FManager.GoodRecCount(), 5);
  // From a set with values filtered, the first value that passes becomes the single one.
  LA.SetFilter(0, false);
  LA.SetUVFilterType(uvft_Single);
  EXPECT_EQ(LA.UVSingleIndex(), 1);
  EXPECT_EQ(Passing(), (std::vector<int>{2}));
  // In a set, the single index lets that value alone through.
  TfcxCubeFieldFilter& LC = Filter(2);
  LC.SetUVSingleIndex(0);
  EXPECT_EQ(LC.UVFilterType(), uvft_Set);
  EXPECT_EQ(LC.FilteredValuesCount(), 2);
  EXPECT_EQ(Passing(), (std::vector<int>{2}));
}

TEST_F(fcxCubeFieldFilterTest, RangesSelectTheValues) {
  TfcxRanges LRanges;
  TfcxRange& LRange = LRanges.Add();
  LRange.SetValueCondition(rvcGreaterOrEqual);
  LRange.SetLowRange(2);
  Filter(1).SetRangeFilter(LRanges);
  EXPECT_EQ(Passing(), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(Filter(1).GetRangeFilter().Count(), 1);
  Filter(1).SetAllFilter();
  EXPECT_EQ(Filter(1).GetRangeFilter().Count(), 0);
}

// Filters: a lets x only, b lets 1 only. Record 1 is rejected by b alone, record 2 by a alone,
// records 3 and 4 by both.
struct TAvailabilityCase {
  const char* Name;
  std::set<int> OtherRejects;
  std::vector<int> Passing;
  std::vector<int> AvailableA, AvailableB, AvailableC;
};

TEST_F(fcxCubeFieldFilterTest, AValueIsAvailableWhenOnlyItsOwnFilterHidesIt) {
  const TAvailabilityCase LCases[] = {
      // z is hidden by a in records 3 and 4, but b hides both records too: not available.
      {"the unique-value filter alone", {}, {0}, {0, 1}, {0, 1}, {0}},
      // Record 0 rejected by another filter: x and 1 show only through it.
      {"another filter rejects record 0", {0}, {}, {1}, {1}, {}},
  };
  for (const TAvailabilityCase& C : LCases) {
    if (!C.OtherRejects.empty())
      FManager.AddFilter(std::make_unique<TRejectRecords>(&FManager, C.OtherRejects));
    FManager.StartChange();
    Filter(0).SetFilter(1, false);
    Filter(0).SetFilter(2, false);
    Filter(1).SetFilter(1, false);
    Filter(1).SetFilter(2, false);
    FManager.StopChange({});
    EXPECT_EQ(Passing(), C.Passing) << C.Name;
    EXPECT_EQ(Available(0), C.AvailableA) << C.Name;
    EXPECT_EQ(Available(1), C.AvailableB) << C.Name;
    EXPECT_EQ(Available(2), C.AvailableC) << C.Name;
    TfcxTree<int> LTree;
    Filter(2).BuildUVTree(LTree, true);
    std::vector<int> LNodes;
    for (auto* N = LTree.First(); N != nullptr; N = N->NextSibling) {
      EXPECT_EQ(N->Tag, 256);
      LNodes.push_back(N->Data);
    }
    EXPECT_EQ(LNodes, C.AvailableC) << C.Name;
    FManager.ResetAllFilters();
    EXPECT_EQ(Available(0), (std::vector<int>{0, 1, 2})) << C.Name;
  }
  // Without tracking every value counts as available.
  FManager.SetOnlyAvailableSupport(false);
  Filter(1).SetFilter(0, false);
  EXPECT_EQ(Filter(2).UVAvailableCount(), 3);
  EXPECT_TRUE(Filter(2).GetAvailable(2));
}

// A cube large enough for the record pass to run in ranges side by side: a of 100 values, b of
// 300, c of 7, drawn at random.
class TManyRecords : public TfcxMemTestCube {
 public:
  explicit TManyRecords(int ARows)
      : TfcxMemTestCube([&](rtl::TMemDataSet& AData) {
          for (const char* LName : {"a", "b", "c"}) AData.AddFieldDef(LName, rtl::ftInteger);
          AData.CreateDataSet();
          std::mt19937 LRandom(5);
          for (int R = 0; R < ARows; ++R)
            AData.AppendRecord({int32_t(LRandom() % 100), int32_t(LRandom() % 300),
                                int32_t(LRandom() % 7)});
        }) {}
};

// What a pass leaves: the maps, the counts, and the available values of every field.
struct TPassResult {
  std::vector<uint8_t> Bits;
  std::vector<int32_t> Good, Abs;
  int Filtered = 0;
  std::vector<std::vector<bool>> Available;
  bool operator==(const TPassResult&) const = default;
};

TPassResult PassWith(TfcxCube& ACube, int AWorkers, bool AOnlyAvailable, bool AOther) {
  const int LBefore = TfcxWorkerTeam::WorkerCount();
  TfcxWorkerTeam::SetWorkerCount(AWorkers);
  TfcxFilterManager LManager;
  LManager.SetOnlyAvailableSupport(AOnlyAvailable);
  LManager.SetCube(&ACube);
  std::set<int> LRejected;
  if (AOther) {
    for (int R = 0; R < LManager.RecordCount(); R += 11) LRejected.insert(R);
    LManager.AddFilter(std::make_unique<TRejectRecords>(&LManager, LRejected));
  }
  const auto Field = [&](int F) -> TfcxCubeFieldFilter& {
    return *LManager.UVFilter()->CubeFieldFilters().GetItem(F);
  };
  LManager.StartChange();
  for (int V = 0; V < 40; ++V) Field(0).SetFilter(V, false);
  for (int V = 0; V < Field(1).UVCount(); V += 3) Field(1).SetFilter(V, false);
  LManager.StopChange({});
  TPassResult LResult;
  const auto LBits = LManager.RecordBits();
  const auto LGood = LManager.GoodIndexMap();
  const auto LAbs = LManager.AbsIndexMap();
  LResult.Bits.assign(LBits.begin(), LBits.end());
  LResult.Good.assign(LGood.begin(), LGood.end());
  LResult.Abs.assign(LAbs.begin(), LAbs.end());
  LResult.Filtered = LManager.FilterRecCount();
  for (int F = 0; F < 3; ++F) {
    LResult.Available.emplace_back();
    for (int V = 0; V < Field(F).UVCount(); ++V)
      LResult.Available.back().push_back(Field(F).GetAvailable(V));
  }
  TfcxWorkerTeam::SetWorkerCount(LBefore);
  return LResult;
}

// Record counts around the bounds of the ranges: whatever the workers, the pass leaves what one
// pass in record order leaves.
TEST(fcxCubeFieldFilterRanges, RangesSideBySideGiveTheOneWorkerPass) {
  for (const int LRows : {(1 << 18) - 1, (1 << 18) + 1, 7 * (1 << 17) + 3}) {
    TManyRecords LCube(LRows);
    for (const bool LOnlyAvailable : {true, false})
      for (const bool LOther : {false, true}) {
        const TPassResult LOne = PassWith(LCube.Cube(), 1, LOnlyAvailable, LOther);
        EXPECT_GT(LOne.Filtered, 0);
        EXPECT_EQ(LOne.Good.size(), static_cast<size_t>(LRows));
        for (const int LWorkers : {2, 7})
          EXPECT_TRUE(PassWith(LCube.Cube(), LWorkers, LOnlyAvailable, LOther) == LOne)
              << LRows << " records, " << LWorkers << " workers, available " << LOnlyAvailable
              << ", other filter " << LOther;
      }
  }
}

TEST_F(fcxCubeFieldFilterTest, FieldTransactions) {
  TfcxCubeFieldFilter& LA = Filter(0);
  LA.SetFilter(0, false);
  FAlerts.clear();
  LA.BeginUpdateField();
  EXPECT_TRUE(FManager.Updating());
  LA.SetFilter(1, false);
  LA.SetFilter(2, false);
  EXPECT_TRUE(FAlerts.empty());
  LA.RollBackField();
  EXPECT_FALSE(FManager.Updating());
  EXPECT_EQ(LA.FilteredValuesCount(), 1);
  EXPECT_EQ(Passing(), (std::vector<int>{2, 3, 4}));
  LA.BeginUpdateField();
  LA.SetFilter(1, false);
  EXPECT_TRUE(LA.EndUpdateField());
  EXPECT_EQ(Passing(), (std::vector<int>{3, 4}));
  EXPECT_FALSE(LA.EndUpdateField());
  FManager.BeginUpdate();
  try {
    LA.BeginUpdateField();
    ADD_FAILURE() << "no error during a manager transaction";
  } catch (const EfcError& E) {
    EXPECT_EQ(E.ErrorCode(), 15);
  }
  LA.SetAllFilter();
  FManager.RollBack();
  EXPECT_EQ(Passing(), (std::vector<int>{3, 4}));
}

// A field's rollback takes back that field's own changes only: whatever else changed meanwhile
// (another field, a reset, the unique-value filter's switch, a change made before the transaction
// inside an enclosing bracket) reaches the records, with one alert; the field's changes alone
// leave the records and the listeners alone. a filters x throughout (records 0 and 1).
TEST_F(fcxCubeFieldFilterTest, AFieldRollBackKeepsTheChangesItDoesNotTakeBack) {
  using TChanges = std::vector<TfcxChangesInFilters>;
  const struct {
    const char* Name;
    std::function<void(TfcxCubeFieldFilter& A, TfcxCubeFieldFilter& B)> Apply;
    std::vector<int> Passing;
    TChanges Alerts;
  } LCases[] = {
      {"the field alone", [](auto& A, auto&) { A.SetFilter(1, false); }, {2, 3, 4}, {}},
      {"its filter type", [](auto& A, auto&) { A.SetUVFilterType(uvft_Single); }, {2, 3, 4}, {}},
      {"another field",
       [](auto& A, auto& B) {
         B.SetFilter(0, false);
         A.SetFilter(1, false);
       },
       {3, 4},
       {{chf_ActivedFilterChanged}}},
      {"all filters reset",
       [this](auto& A, auto&) {
         A.SetFilter(2, false);
         FManager.ResetAllFilters();
       },
       {2, 3, 4},
       {{chf_ActivedFilterChanged, chf_ResetAllFilters}}},
      {"the value filter switched off",
       [this](auto&, auto&) { FManager.UVFilter()->SetActive(false); },
       {0, 1, 2, 3, 4},
       {{chf_ActivedFilterChanged}}},
  };
  TfcxCubeFieldFilter& LA = Filter(0);
  TfcxCubeFieldFilter& LB = Filter(1);
  for (const bool LEnclosed : {false, true}) {
    for (const auto& LCase : LCases) {
      const std::string LName = std::string(LCase.Name) + (LEnclosed ? ", enclosed" : "");
      FManager.UVFilter()->SetActive(true);
      FManager.ResetAllFilters();
      LA.SetFilter(0, false);
      FAlerts.clear();
      if (LEnclosed) FManager.StartChange();
      LA.BeginUpdateField();
      LCase.Apply(LA, LB);
      LA.RollBackField();
      if (LEnclosed) FManager.StopChange({});
      EXPECT_FALSE(FManager.Updating()) << LName;
      EXPECT_EQ(FManager.ChangeCount(), 0) << LName;
      EXPECT_EQ(LA.UVFilterType(), uvft_Set) << LName;
      EXPECT_EQ(LA.FilteredValuesCount(), 1) << LName;
      EXPECT_FALSE(LA.GetFilter(0)) << LName;
      EXPECT_EQ(Passing(), LCase.Passing) << LName;
      EXPECT_EQ(FAlerts, LCase.Alerts) << LName;
    }
  }
  // A change made before the transaction, inside the same enclosing bracket, stays too.
  FManager.UVFilter()->SetActive(true);
  FManager.ResetAllFilters();
  FAlerts.clear();
  FManager.StartChange();
  LB.SetFilter(0, false);
  LA.BeginUpdateField();
  LA.SetFilter(1, false);
  LA.RollBackField();
  FManager.StopChange({});
  EXPECT_EQ(Passing(), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(FAlerts, TChanges{{chf_ActivedFilterChanged}});
}

// A field's end or rollback settles only its own transaction: inside the manager's transaction or
// another field's it returns false or does nothing, and that transaction goes on.
TEST_F(fcxCubeFieldFilterTest, AFieldEndLeavesOtherTransactionsOpen) {
  TfcxCubeFieldFilter& LA = Filter(0);
  TfcxCubeFieldFilter& LB = Filter(1);
  FManager.BeginUpdate();
  LB.SetFilter(0, false);
  EXPECT_FALSE(LA.EndUpdateField());
  LA.RollBackField();
  EXPECT_FALSE(LB.EndUpdateField());
  EXPECT_TRUE(FManager.Updating());
  EXPECT_EQ(FManager.ChangeCount(), 1);
  EXPECT_EQ(LB.FilteredValuesCount(), 1);
  FManager.RollBack();
  EXPECT_EQ(LB.FilteredValuesCount(), 0);
  EXPECT_EQ(Passing(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(FAlerts.empty());

  LA.BeginUpdateField();
  LA.SetFilter(0, false);
  EXPECT_FALSE(LB.EndUpdateField());
  LB.RollBackField();
  EXPECT_TRUE(FManager.Updating());
  EXPECT_EQ(LA.FilteredValuesCount(), 1);
  LA.RollBackField();
  EXPECT_FALSE(FManager.Updating());
  EXPECT_EQ(FManager.ChangeCount(), 0);
  EXPECT_EQ(LA.FilteredValuesCount(), 0);
  EXPECT_TRUE(FAlerts.empty());
}

// A range applied inside a transaction: its values stay filtered when the transaction commits and
// are as before when it rolls back. The conditions themselves are kept only until the transaction
// ends, either way; the filter is its values (they alone are written to XML).
TEST_F(fcxCubeFieldFilterTest, ARangeInsideATransaction) {
  const struct {
    const char* Name;
    std::function<void(TfcxCubeFieldFilter&)> Begin, End;
    std::vector<int> Passing;
    int Filtered;  // values of b filtered out
  } LCases[] = {
      {"field, committed", [](TfcxCubeFieldFilter& F) { F.BeginUpdateField(); },
       [](TfcxCubeFieldFilter& F) { EXPECT_TRUE(F.EndUpdateField()); }, {1, 3, 4}, 1},
      {"field, rolled back", [](TfcxCubeFieldFilter& F) { F.BeginUpdateField(); },
       [](TfcxCubeFieldFilter& F) { F.RollBackField(); }, {0, 1, 2, 3, 4}, 0},
      {"manager, committed", [this](TfcxCubeFieldFilter&) { FManager.BeginUpdate(); },
       [this](TfcxCubeFieldFilter&) { FManager.EndUpdate(); }, {1, 3, 4}, 1},
      {"manager, rolled back", [this](TfcxCubeFieldFilter&) { FManager.BeginUpdate(); },
       [this](TfcxCubeFieldFilter&) { FManager.RollBack(); }, {0, 1, 2, 3, 4}, 0},
  };
  TfcxRanges LRanges;
  LRanges.Add().SetValueCondition(rvcGreaterOrEqual);
  LRanges.Items(0).SetLowRange(2);
  for (const auto& LCase : LCases) {
    TfcxCubeFieldFilter& LB = Filter(1);
    LB.SetAllFilter();
    FAlerts.clear();
    LCase.Begin(LB);
    LB.SetRangeFilter(LRanges);
    EXPECT_EQ(LB.GetRangeFilter().Count(), 1) << LCase.Name;
    EXPECT_TRUE(FAlerts.empty()) << LCase.Name;
    LCase.End(LB);
    EXPECT_FALSE(FManager.Updating()) << LCase.Name;
    EXPECT_EQ(FManager.ChangeCount(), 0) << LCase.Name;
    EXPECT_EQ(Passing(), LCase.Passing) << LCase.Name;
    EXPECT_EQ(LB.FilteredValuesCount(), LCase.Filtered) << LCase.Name;
    EXPECT_EQ(LB.GetRangeFilter().Count(), 0) << LCase.Name;
  }
}

// ---- XML ----

// Fields s (A, B, C and a null: positions null, A, B, C), f (0.1, 0.25) and i (5, 6).
class TXmlCube : public TfcxMemTestCube {
 public:
  TXmlCube()
      : TfcxMemTestCube([](rtl::TMemDataSet& AData) {
          AData.AddFieldDef("s", rtl::ftString, 5);
          AData.AddFieldDef("f", rtl::ftFloat);
          AData.AddFieldDef("i", rtl::ftInteger);
          AData.CreateDataSet();
          AData.AppendRecord({"A", 0.1, int32_t(5)});
          AData.AppendRecord({"B", 0.25, int32_t(6)});
          AData.AppendRecord({"C", 0.1, int32_t(5)});
          AData.Append();
          AData.SetNull(0);
          AData.SetValue(1, Variant(0.25));
          AData.SetValue(2, Variant(int32_t(6)));
          AData.Post();
        }) {}
};

struct TXmlCase {
  const char* Name;
  bool StoreEnabled;
  int Field;
  std::vector<int> Filtered;  // value positions filtered out
  // The "value" items written: attribute name=value pairs joined by ";".
  std::vector<std::string> Written;
};

std::string Attributes(const TrpXMLItem& AItem) {
  std::string LText;
  for (const TrpXMLProp& P : AItem.Props()) LText += (LText.empty() ? "" : ";") + P.Name + "=" + P.Value;
  return LText;
}

TEST(fcxCubeFieldFilterXml, RoundTrips) {
  const TXmlCase LCases[] = {
      {"filtered values", false, 0, {2}, {"value=B"}},
      {"enabled values", true, 0, {2}, {"nullvalue=", "value=A", "value=C"}},
      {"the null value", false, 0, {0}, {"nullvalue="}},
      {"a float, exactly", false, 1, {0}, {"value=0.1;double=4591870180066957722"}},
      {"an integer", true, 2, {0}, {"value=6"}},
  };
  for (const TXmlCase& C : LCases) {
    TXmlCube LCube;
    TfcxFilterManager LManager;
    LManager.SetCube(&LCube.Cube());
    LManager.SetStoreEnabledValues(C.StoreEnabled);
    TfcxCubeFieldFilter& LFilter = *LManager.UVFilter()->CubeFieldFilters().GetItem(C.Field);
    for (int V : C.Filtered) LFilter.SetFilter(V, false);
    TrpXMLDocument LDocument;
    LManager.SaveToXML(LDocument);
    const TrpXMLItem* LUV = LDocument.Root().FindChild("filter");
    ASSERT_NE(LUV, nullptr) << C.Name;
    EXPECT_EQ(LUV->GetProp("name"), "#UVFilter");
    ASSERT_EQ(LUV->Count(), 1) << C.Name;  // fields that filter nothing are left out
    const TrpXMLItem& LField = LUV->Items(0);
    EXPECT_EQ(Attributes(LField),
              "name=" + LFilter.Field()->CubeFieldName() + ";type=uvfield;fcxVarType=" +
                  std::string(TfcxEnumNames<TfcxVarType>::Name(LFilter.Field()->fcxVarType())) +
                  ";StoreEnabledValues=" + (C.StoreEnabled ? "-1" : "0"))
        << C.Name;
    const TrpXMLItem* LValues = LField.FindChild("values");
    ASSERT_NE(LValues, nullptr) << C.Name;
    std::vector<std::string> LWritten;
    for (int I = 0; I < LValues->Count(); ++I) LWritten.push_back(Attributes(LValues->Items(I)));
    EXPECT_EQ(LWritten, C.Written) << C.Name;

    // Read back into a fresh manager through the text form.
    TrpXMLDocument LRead;
    LRead.LoadFromString(LDocument.SaveToString());
    TfcxFilterManager LCopy;
    LCopy.SetCube(&LCube.Cube());
    ASSERT_TRUE(LCopy.LoadFromXML(LRead)) << C.Name;
    TfcxCubeFieldFilter& LRestored = *LCopy.UVFilter()->CubeFieldFilters().GetItem(C.Field);
    for (int V = 0; V < LFilter.UVCount(); ++V)
      EXPECT_EQ(LRestored.GetFilter(V), LFilter.GetFilter(V)) << C.Name << " value " << V;
    EXPECT_EQ(LCopy.GoodRecCount(), LManager.GoodRecCount()) << C.Name;
  }
}

TEST(fcxCubeFieldFilterXml, NothingFilteredWritesNothingAndMismatchesAreSkipped) {
  TXmlCube LCube;
  TfcxFilterManager LManager;
  LManager.SetCube(&LCube.Cube());
  TrpXMLDocument LDocument;
  LManager.SaveToXML(LDocument);
  EXPECT_EQ(LDocument.Root().Count(), 0);

  LManager.UVFilter()->CubeFieldFilters().GetItem(0)->SetFilter(1, false);
  LManager.SaveToXML(LDocument);
  TrpXMLItem& LField = LDocument.Root().Items(0).Items(0);
  // A date part type on a field with a dictionary, and a name in another case: both skipped.
  for (const char* LChange : {"type", "name"}) {
    TrpXMLDocument LChanged;
    LChanged.LoadFromString(LDocument.SaveToString());
    TrpXMLItem& LItem = LChanged.Root().Items(0).Items(0);
    if (std::string(LChange) == "type")
      LItem.SetProp("type", "datepathfield");
    else
      LItem.SetProp("name", "S");
    TfcxFilterManager LCopy;
    LCopy.SetCube(&LCube.Cube());
    ASSERT_TRUE(LCopy.LoadFromXML(LChanged));
    EXPECT_FALSE(LCopy.UVFilter()->HasFilteredValues()) << LChange;
  }
  // Values the field no longer has are skipped.
  LField.Items(0).Items(0).SetProp("value", "Z");
  TfcxFilterManager LCopy;
  LCopy.SetCube(&LCube.Cube());
  ASSERT_TRUE(LCopy.LoadFromXML(LDocument));
  EXPECT_FALSE(LCopy.UVFilter()->HasFilteredValues());
}

TEST(fcxCubeFieldFilterXml, TruncatedOrCorruptedInput) {
  TXmlCube LCube;
  TfcxFilterManager LManager;
  LManager.SetCube(&LCube.Cube());
  LManager.UVFilter()->CubeFieldFilters().GetItem(2)->SetFilter(0, false);
  rtl::TMemoryStream LSaved;
  LManager.SaveToStream(LSaved);
  const std::string LText(reinterpret_cast<const char*>(LSaved.Memory()),
                          static_cast<size_t>(LSaved.Size()));
  // Cut in the middle: refused, the filters stay.
  rtl::TMemoryStream LCut;
  LCut.WriteBuffer(LText.data(), LText.size() / 2);
  LCut.SetPosition(0);
  EXPECT_THROW(LManager.LoadFromStream(LCut), EXMLError);
  EXPECT_EQ(LManager.GoodRecCount(), 2);
  // Values that name nothing of the field, an unknown type and unreadable numbers are skipped.
  TrpXMLDocument LDocument;
  LDocument.LoadFromString(
      "<filters version=\"2\"><filter name=\"#UVFilter\">"
      "<field name=\"f\" type=\"uvfield\" fcxVarType=\"fcvtFloat\" StoreEnabledValues=\"0\">"
      "<values><value value=\"x\" double=\"y\"/><value/><value value=\"0.25\"/></values></field>"
      "<field name=\"i\" type=\"nofield\"><values><value value=\"5\"/></values></field>"
      "<field name=\"s\" type=\"uvfield\" fcxVarType=\"fcvtNothing\"><values>"
      "<value value=\"B\"/></values><attributes><field name=\"none\"/></attributes></field>"
      "</filter><filter name=\"unknown\"/></filters>");
  ASSERT_TRUE(LManager.LoadFromXML(LDocument));
  // 0.25 (records 1 and 3) and B, read as a text, are filtered; the filter of i was reset.
  TfcxUVFilter& LUV = *LManager.UVFilter();
  EXPECT_EQ(LUV.CubeFieldFilters().GetItem(1)->FilteredValuesCount(), 1);
  EXPECT_EQ(LUV.CubeFieldFilters().GetItem(0)->FilteredValuesCount(), 1);
  EXPECT_EQ(LUV.CubeFieldFilters().GetItem(2)->FilteredValuesCount(), 0);
  EXPECT_EQ(LManager.GoodRecCount(), 2);
}

// Four records over a date field with its year part: 2021, 2024, 2021, null.
class TYearCube : public TfcxMemTestCube {
 public:
  TYearCube()
      : TfcxMemTestCube([](rtl::TMemDataSet& AData) {
          AData.AddFieldDef("day", rtl::ftDate);
          AData.CreateDataSet();
          for (int LYear : {2021, 2024, 2021})
            AData.AppendRecord({Variant::FromDate(rtl::EncodeDate(LYear, 3, 1))});
          AData.AppendRecord({Variant::Null()});
        }) {}
  TfcxCommonField* AddYear() {
    auto& LDay = static_cast<TfcxCommonUVField&>(*Cube().Fields().GetItem(0));
    LDay.Splits()->SetUseDateSplit(true);
    Cube().AddDatePath(LDay, odt_Year);
    return LDay.Fields()->GetItemAtName("#Year_day");
  }
};

std::vector<int> PassingRecords(const TfcxFilterManager& AManager) {
  std::vector<int> LRecords;
  for (int R = 0; R < AManager.RecordCount(); ++R)
    if (!AManager.GetRecFilter(R)) LRecords.push_back(R);
  return LRecords;
}

TEST(fcxCubeFieldFilterParts, AYearFilterRejectsTheRecordsOfThatYear) {
  TYearCube LCube;
  const TfcxCommonField* LYearField = LCube.AddYear();
  ASSERT_NE(LYearField, nullptr);
  TfcxFilterManager LManager;
  LManager.SetCube(&LCube.Cube());
  TfcxCubeFieldFilter* LYear = LManager.UVFilter()->GetCubeFieldFilter(LYearField);
  ASSERT_NE(LYear, nullptr);
  // The null year first, then 2021 and 2024.
  ASSERT_EQ(LYear->UVCount(), 3);
  EXPECT_TRUE(LYear->FilterArray().IsNullAt(0));
  EXPECT_EQ(LYear->FilterArray().ValueAt(1).AsInteger(), 2021);

  LYear->SetFilterByValue(Variant(int32_t(2021)), false);
  EXPECT_FALSE(LYear->GetFilterByValue(Variant(int32_t(2021))));
  EXPECT_EQ(LManager.UVFilter()->FilteredFieldCount(), 1);
  EXPECT_EQ(PassingRecords(LManager), (std::vector<int>{1, 3}));
  // A value the part does not have, or one that is no number, is ignored.
  LYear->SetFilterByValue(Variant(int32_t(1999)), false);
  LYear->SetFilterByValue(Variant(std::string("year")), false);
  EXPECT_FALSE(LYear->GetFilterByValue(Variant(std::string("year"))));
  EXPECT_EQ(LYear->FilteredValuesCount(), 1);

  // The part's filter goes through the XML under its master field and comes back.
  TrpXMLDocument LDocument;
  LManager.SaveToXML(LDocument);
  const TrpXMLItem* LUV = LDocument.Root().FindChild("filter");
  ASSERT_NE(LUV, nullptr);
  const TrpXMLItem* LAttributes = LUV->Items(0).FindChild("attributes");
  ASSERT_NE(LAttributes, nullptr);
  EXPECT_EQ(LAttributes->Items(0).GetProp("type"), "datepathfield");
  TfcxFilterManager LCopy;
  LCopy.SetCube(&LCube.Cube());
  ASSERT_TRUE(LCopy.LoadFromXML(LDocument));
  EXPECT_EQ(PassingRecords(LCopy), (std::vector<int>{1, 3}));

  // A range's null test knows the null year.
  TfcxRanges LRanges;
  LRanges.Add().SetCompareObject(rcoNotNull);
  LYear->SetRangeFilter(LRanges);
  EXPECT_EQ(PassingRecords(LManager), (std::vector<int>{0, 1, 2}));
}

TEST(fcxCubeFieldFilterParts, APartAddedLaterGetsItsValues) {
  TYearCube LCube;
  TfcxFilterManager LManager;
  LManager.SetCube(&LCube.Cube());
  const TfcxCommonField* LYearField = LCube.AddYear();
  TfcxCubeFieldFilter* LYear = LManager.UVFilter()->GetCubeFieldFilter(LYearField);
  ASSERT_NE(LYear, nullptr);
  EXPECT_EQ(LYear->UVCount(), 3);
  LYear->SetFilterByValue(Variant(int32_t(2024)), false);
  EXPECT_EQ(PassingRecords(LManager), (std::vector<int>{0, 2, 3}));
}

TEST(fcxCubeFieldFilterStructure, ADeletedFieldTakesItsFilterAlong) {
  TXmlCube LCube;
  TfcxFilterManager LManager;
  LManager.SetCube(&LCube.Cube());
  LManager.UVFilter()->CubeFieldFilters().GetItem(1)->SetFilter(0, false);
  EXPECT_EQ(LManager.GoodRecCount(), 2);
  LCube.Cube().DeleteField("f");
  TfcxUVFilter& LUV = *LManager.UVFilter();
  ASSERT_EQ(LUV.CubeFieldFilters().Count(), 2);
  EXPECT_EQ(LUV.CubeFieldFilters().GetItem(1)->Field()->CubeFieldName(), "i");
  EXPECT_EQ(LUV.FilteredFieldCount(), 0);
  EXPECT_EQ(LManager.GoodRecCount(), 4);
}

}  // namespace
