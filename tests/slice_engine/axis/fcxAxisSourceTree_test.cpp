#include "slice_engine/axis/fcxAxisSourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxFieldSeams.h"
#include "cube_store/dictionary/fcxGroupManager.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/filter/fcxFilters.h"
#include "platform/data/rtlMemDataSet.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "slice_engine/slice/fcxSliceFields.h"
#include "tests/cube_store/support/fcxMemTestCube.h"

namespace {

// A cube of ARecords rows with integer columns c0..c(n-1); column k draws from 0..ACards[k]-1.
class TRandomCube : public TfcxMemTestCube {
 public:
  TRandomCube(int ARecords, const std::vector<int>& ACards, unsigned ASeed)
      : TfcxMemTestCube([&](rtl::TMemDataSet& AData) {
          for (size_t K = 0; K < ACards.size(); ++K)
            AData.AddFieldDef("c" + std::to_string(K), rtl::ftInteger);
          AData.CreateDataSet();
          std::mt19937 LRandom(ASeed);
          for (int R = 0; R < ARecords; ++R) {
            AData.Append();
            for (size_t K = 0; K < ACards.size(); ++K)
              AData.SetInt64(static_cast<int>(K), static_cast<int64_t>(LRandom() % ACards[K]));
            AData.Post();
          }
        }) {}
};

// Lets through the records whose flag is set.
class TRecordFilter : public TfcxFilter {
 public:
  TRecordFilter(TfcxFilterManager* AManager, std::vector<bool> APasses)
      : TfcxFilter(AManager, ft_ByEvent, "test", "test"), Passes(std::move(APasses)) {}
  bool RecordPasses(int ARecIndex) override { return Passes.at(ARecIndex); }
  void ResetFilter() override {}
  void SaveToXML(TrpXMLItem&) override {}
  void LoadFromXML(const TrpXMLItem&) override {}
  std::vector<bool> Passes;
};

// Lets through about APassPercent of ARecords records, at random.
void FilterRecords(TfcxFilterManager& AManager, int ARecords, int APassPercent) {
  std::mt19937 LRandom(7);
  std::vector<bool> LPasses(ARecords);
  for (int R = 0; R < ARecords; ++R) LPasses[R] = static_cast<int>(LRandom() % 100) < APassPercent;
  AManager.AddFilter(std::make_unique<TRecordFilter>(&AManager, LPasses));
  AManager.CalcFilter();
}

// The tree as nested ordered maps: what the grouping must give.
struct TOracleNode {
  std::map<int, TOracleNode> Kids;
  std::vector<int> Records;
};

struct TOracleLevels {
  std::vector<std::vector<int>> Index, Count;
  std::vector<std::vector<int>> LeafRecords;
};

void Flatten(const TOracleNode& ANode, int ALevel, int ALevels, TOracleLevels& AOut) {
  for (const auto& [LIndex, LKid] : ANode.Kids) {
    AOut.Index[ALevel].push_back(LIndex);
    if (ALevel + 1 == ALevels) {
      AOut.Count[ALevel].push_back(static_cast<int>(LKid.Records.size()));
      AOut.LeafRecords.push_back(LKid.Records);
    } else {
      AOut.Count[ALevel].push_back(static_cast<int>(LKid.Kids.size()));
      Flatten(LKid, ALevel + 1, ALevels, AOut);
    }
  }
}

// Under every node with records, a show-all level lists every value.
void AddShowAll(TOracleNode& ANode, int ALevel, const std::vector<int>& AShowAll) {
  if (ALevel >= static_cast<int>(AShowAll.size())) return;
  for (auto& [LIndex, LKid] : ANode.Kids) AddShowAll(LKid, ALevel + 1, AShowAll);
  for (int V = 0; V < AShowAll[ALevel]; ++V) ANode.Kids.try_emplace(V);
}

struct TSliceOnCube {
  explicit TSliceOnCube(TfcxCube& ACube) { Slice.SetCube(&ACube); }
  TfcxSliceField* Field(int K) { return Slice.GetSliceFieldByName("c" + std::to_string(K)); }
  TfcxAxisContainer& X() { return *Slice.XAxisContainer(); }
  void AddToX(TfcxSliceField* AField) {
    ASSERT_TRUE(X().AddSliceFieldToRegion(AField, X().Fields().Count(), false));
  }
  TfcxSlice Slice;
};

// What the numbering of the good records must give, told from the tree's own records: each good
// record's running position in tree order, one run of positions per last-level node, and the
// good nodes.
void ExpectGoodRuns(const TfcxAxisSourceTree& LTree, const TfcxFilterManager& LManager) {
  const int L = LTree.LevelCount();
  std::vector<int> LTreeOrder;
  for (int N = 0; N < LTree.NodeCount(L - 1); ++N) {
    auto LRecords = LTree.NodeRecords(L - 1, N);
    LTreeOrder.insert(LTreeOrder.end(), LRecords.begin(), LRecords.end());
  }
  // Good records map to their running position in tree order.
  ASSERT_EQ(LTree.GoodRecordCount(), LManager.GoodRecCount());
  int LPosition = 0;
  for (int R : LTreeOrder) {
    const int G = LManager.GetGoodIndex(R);
    if (G >= 0) {
      EXPECT_EQ(LTree.SourceOrderIndexes()[G], LPosition++);
    }
  }
  EXPECT_EQ(LPosition, LTree.GoodRecordCount());
  // The good records of each last-level node (the root without levels) are one run of positions.
  const int LLastLevel = L - 1;
  int LRun = 0;
  for (int N = 0; N < LTree.NodeCount(LLastLevel); ++N) {
    int LGood = 0;
    for (int R : LTree.NodeRecords(LLastLevel, N)) LGood += LManager.GetGoodIndex(R) >= 0 ? 1 : 0;
    ASSERT_EQ(LTree.GoodStart(N), LRun) << "node " << N;
    ASSERT_EQ(LTree.GoodCount(N), LGood) << "node " << N;
    LRun += LGood;
  }
  EXPECT_EQ(LRun, LTree.GoodRecordCount());
  // Good nodes: those with a good record below them; the root always counts.
  for (int K = L - 1; K >= 0; --K) {
    int LGood = 0;
    for (int N = 0; N < LTree.NodeCount(K); ++N) {
      bool LAny = false;
      if (K + 1 == L) {
        for (int R : LTree.NodeRecords(K, N)) LAny = LAny || LManager.GetGoodIndex(R) >= 0;
      } else {
        for (int Ch = 0; Ch < LTree.ChildCount(K, N); ++Ch)
          LAny = LAny || LTree.NodeIsGood(K + 1, LTree.FirstChild(K, N) + Ch);
      }
      EXPECT_EQ(LTree.NodeIsGood(K, N), LAny);
      LGood += LAny ? 1 : 0;
    }
    EXPECT_EQ(LTree.Level(K).FGoodNodeCount, LGood);
  }
  EXPECT_EQ(LTree.Level(-1).FGoodNodeCount, 1);
}

struct TOracleCase {
  int Records;
  std::vector<int> Cards;
  std::vector<int> Levels;  // cube columns on the axis, in order
  int PassPercent;          // records that pass the filter
  std::vector<bool> ShowAll;
};

class TfcxAxisSourceTreeOracle : public ::testing::TestWithParam<TOracleCase> {};

TEST_P(TfcxAxisSourceTreeOracle, TreeEqualsSortedGrouping) {
  const TOracleCase& C = GetParam();
  TRandomCube LCube(C.Records, C.Cards, 1234u + C.Records);
  TSliceOnCube S(LCube.Cube());
  const int L = static_cast<int>(C.Levels.size());
  std::vector<TfcxSliceField*> LFields;
  std::vector<int> LShowAll(L, 0);
  for (int K = 0; K < L; ++K) {
    LFields.push_back(S.Field(C.Levels[K]));
    ASSERT_NE(LFields.back(), nullptr);
    S.AddToX(LFields.back());
    if (K < static_cast<int>(C.ShowAll.size()) && C.ShowAll[K]) {
      LFields.back()->SetShowAllValues(true);
      LShowAll[K] = LFields.back()->UVCount();
    }
  }
  TfcxFilterManager& LManager = *S.Slice.FilterManager();
  if (C.PassPercent < 100) FilterRecords(LManager, C.Records, C.PassPercent);

  TfcxAxisSourceTree LTree(&S.X());
  LTree.FillTree();
  LTree.OrderRecords(false);
  ASSERT_TRUE(LTree.Filled());
  ASSERT_EQ(LTree.LevelCount(), L);
  EXPECT_EQ(LTree.FullRecordCount(), C.Records);

  // The oracle from the fields' own per-record answers.
  TOracleNode LRoot;
  for (int R = 0; R < C.Records; ++R) {
    TOracleNode* N = &LRoot;
    for (int K = 0; K < L; ++K) N = &N->Kids[LFields[K]->GetUVIndexFromRec(R)];
    N->Records.push_back(R);
  }
  if (C.Records > 0) AddShowAll(LRoot, 0, LShowAll);
  TOracleLevels E;
  E.Index.resize(L);
  E.Count.resize(L);
  if (L > 0) Flatten(LRoot, 0, L, E);

  std::vector<int> LTreeOrder;  // records in tree order
  if (L == 0) {
    auto LRecords = LTree.NodeRecords(-1, 0);
    LTreeOrder.assign(LRecords.begin(), LRecords.end());
    for (int R = 0; R < C.Records; ++R) EXPECT_EQ(LTreeOrder[R], R);
  }
  for (int K = 0; K < L; ++K) {
    SCOPED_TRACE("level " + std::to_string(K));
    ASSERT_EQ(LTree.NodeCount(K), static_cast<int>(E.Index[K].size()));
    int LNext = 0;
    for (int N = 0; N < LTree.NodeCount(K); ++N) {
      ASSERT_EQ(LTree.NodeIndex(K, N), E.Index[K][N]) << "node " << N;
      ASSERT_EQ(LTree.NodeType(K, N), fcATNT_SimpleValue);
      ASSERT_EQ(LTree.ChildCount(K, N), E.Count[K][N]) << "node " << N;
      ASSERT_EQ(LTree.FirstChild(K, N), LNext) << "node " << N;
      LNext += LTree.ChildCount(K, N);
      if (K + 1 == L) {
        auto LRecords = LTree.NodeRecords(K, N);
        ASSERT_EQ(std::vector<int>(LRecords.begin(), LRecords.end()), E.LeafRecords[N]);
        LTreeOrder.insert(LTreeOrder.end(), LRecords.begin(), LRecords.end());
      }
    }
  }
  if (L > 0) {
    EXPECT_EQ(LTree.ChildCount(-1, 0), LTree.NodeCount(0));
  }

  ExpectGoodRuns(LTree, LManager);
  // Every property array is one entry per node and starts zeroed.
  for (int K = -1; K < L; ++K)
    for (const auto& A : LTree.Level(K).PropSelf()) {
      ASSERT_EQ(static_cast<int>(A.size()), LTree.NodeCount(K));
      for (uint8_t B : A) ASSERT_EQ(B & ~fcxNodeCollapsed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TfcxAxisSourceTreeOracle,
    ::testing::Values(
        TOracleCase{0, {5}, {0}, 100, {}},              // no records: only the grand total
        TOracleCase{50, {5}, {}, 100, {}},               // no fields: records in record order
        TOracleCase{40, {5}, {}, 50, {}},                // no fields, filtered
        TOracleCase{1, {3, 3}, {0, 1}, 100, {}},
        TOracleCase{300, {7}, {0}, 100, {}},
        TOracleCase{500, {4, 9}, {0, 1}, 60, {}},
        TOracleCase{500, {4, 9}, {1, 0}, 0, {}},          // every record filtered out
        TOracleCase{2000, {3, 5, 200}, {2, 0, 1}, 70, {}}, // two digits (200 x 3 x 5 keys)
        TOracleCase{3000, {6, 5, 4, 300}, {0, 1, 2, 3}, 80, {}},
        TOracleCase{3000, {300, 300}, {0, 1}, 50, {}},     // a digit per level
        TOracleCase{4000, {3000, 3000, 3000}, {0, 1, 2}, 70, {}},  // keys above 32 bits
        // Keys above 64 bits: sorted in two stages.
        TOracleCase{3000, {4000, 4000, 4000, 4000, 4000, 4000}, {0, 1, 2, 3, 4, 5}, 60, {}},
        TOracleCase{2500, {6, 3000, 3000, 3000, 3000, 3000, 3000}, {0, 1, 2, 3, 4, 5, 6}, 90,
                    {true}},
        TOracleCase{1500, {4, 200, 50}, {0, 1, 2}, 80, {false, true, true}},  // show-all, radix
        TOracleCase{60, {8, 6}, {0, 1}, 100, {true, false}},
        TOracleCase{60, {8, 6, 3}, {0, 1, 2}, 40, {false, true, true}},
        TOracleCase{0, {8}, {0}, 100, {true}},
        // Enough records for the passes to be cut into parts run side by side.
        TOracleCase{1100000, {40, 30}, {0, 1}, 100, {}},
        TOracleCase{1100000, {300, 500}, {1, 0}, 80, {}},
        // Keys of three levels too wide to count: sorted by digits, the nodes written by parts.
        TOracleCase{1100000, {50, 300, 1000}, {0, 1, 2}, 100, {}},
        // Empty show-all nodes between filled ones, across the parts' bounds.
        TOracleCase{1100000, {2000, 200}, {0, 1}, 30, {false, true}},
        // 17 bits of keys over as many records, of one level read from the store: counted where
        // the parts are at most eight, radix sorted where they are more.
        TOracleCase{1100000, {100000}, {0}, 90, {}},
        // A few keys of many records each: their counts pass 255 in every part many times.
        TOracleCase{1100000, {3}, {0}, 100, {}},
        TOracleCase{200000, {2}, {0}, 70, {}},
        // Too many nodes above the last level for tables of slot values: numbered in tree order.
        TOracleCase{300000, {30000, 20}, {0, 1}, 60, {}}));

// The slots of a record lead to the last-level node that holds it; a tree whose tables of slot
// values would outgrow the records is refused.
TEST(TfcxAxisSourceTree, SlotNodesTellTheLastLevelNodeOfEveryRecord) {
  const struct {
    int Records;
    std::vector<int> Cards;
    bool Read;
  } LCases[] = {{500, {4, 9}, true},
                {3000, {6, 5, 4, 300}, true},
                {2500, {7}, true},
                {4000, {3000, 3000, 3000}, false}};
  for (const auto& C : LCases) {
    SCOPED_TRACE(std::to_string(C.Records) + " records, " + std::to_string(C.Cards.size()) +
                 " levels");
    TRandomCube LCube(C.Records, C.Cards, 5);
    TSliceOnCube S(LCube.Cube());
    for (size_t K = 0; K < C.Cards.size(); ++K) S.AddToX(S.Field(static_cast<int>(K)));
    TfcxAxisSourceTree LTree(&S.X());
    LTree.FillTree();
    TfcxSlotNodes LNodes;
    ASSERT_EQ(LTree.SlotNodesOf(LNodes), C.Read);
    if (!C.Read) continue;
    const int LLast = LTree.LevelCount() - 1;
    std::vector<int32_t> LExpected(C.Records, -1);
    for (int N = 0; N < LTree.NodeCount(LLast); ++N)
      for (int R : LTree.NodeRecords(LLast, N)) LExpected[R] = N;
    std::vector<int32_t> LRead(C.Records);
    for (int R = 0; R < C.Records; R += TfcxSlotNodes::kRun)
      LNodes.Read(R, std::min(TfcxSlotNodes::kRun, C.Records - R), LRead.data() + R);
    EXPECT_EQ(LRead, LExpected);
  }
}

// A level of value groups reads its keys from the record store too: its good records are
// numbered as those of plain values are, in one record range or several, show-all nodes
// between them.
TEST(TfcxAxisSourceTree, GroupedLevelsNumberTheirGoodRecords) {
  const struct {
    int Records;
    int PassPercent;
    bool ShowAll;
  } LCases[] = {{400, 60, false}, {400, 0, false}, {300000, 70, false}, {300000, 50, true}};
  for (const auto& C : LCases) {
    SCOPED_TRACE(std::to_string(C.Records) + " records, " + std::to_string(C.PassPercent) + "%");
    TRandomCube LCube(C.Records, {8, 5}, 99);
    auto& LField = static_cast<TfcxCommonUVField&>(*LCube.Cube().Fields().GetItem(0));
    LField.SetCanGroup(true);
    TfcxCommonGroupManager& LGroups = LField.UniqueValues()->GroupManager();
    for (const auto& LMembers : {std::vector<int>{1, 4}, std::vector<int>{2, 6}}) {
      const int LGroup = LGroups.CreateGroup("g" + std::to_string(LMembers[0])).Index;
      for (int V : LMembers) LGroups.AddUVValueInGroup(rtl::Variant(V), LGroup);
    }
    TSliceOnCube S(LCube.Cube());
    S.AddToX(S.Field(0));
    S.AddToX(S.Field(1));
    S.Field(1)->SetShowAllValues(C.ShowAll);
    TfcxFilterManager& LManager = *S.Slice.FilterManager();
    FilterRecords(LManager, C.Records, C.PassPercent);
    TfcxAxisSourceTree LTree(&S.X());
    LTree.FillTree();
    LTree.OrderRecords(false);
    ASSERT_EQ(LTree.Level(0).FLevelType, fcATLT_HasGroup);
    ASSERT_EQ(LTree.NodeType(0, 0), fcATNT_GroupValue);
    ASSERT_EQ(LTree.NodeType(0, 1), fcATNT_GroupValue);
    ExpectGoodRuns(LTree, LManager);
  }
}

TEST(TfcxAxisSourceTree, LevelPosTypeTable) {
  struct TCase {
    int Level, Levels, Measures;
    TfcxAxisTreeLevelPosType Expected;
  };
  const TCase LCases[] = {
      {-1, 0, -1, fcATLPT_WOMeasures_LastLevel},
      {-1, 0, 0, fcATLPT_WMeasures_BaseLevel_LastLevel},
      {-1, 2, -1, fcATLPT_WOMeasures_NotLastLevel},
      {1, 2, -1, fcATLPT_WOMeasures_LastLevel},
      {-1, 2, 0, fcATLPT_WMeasures_BaseLevel_NotLastLevel},
      {0, 2, 1, fcATLPT_WMeasures_BaseLevel_NotLastLevel},
      {1, 2, 2, fcATLPT_WMeasures_BaseLevel_LastLevel},
      {-1, 3, 2, fcATLPT_WMeasures_NotBaseLevel_High_NotLastLevel},
      {1, 3, 1, fcATLPT_WMeasures_NotBaseLevel_Low_NotLastLevel},
      {2, 3, 1, fcATLPT_WMeasures_NotBaseLevel_LastLevel},
  };
  for (const TCase& C : LCases)
    EXPECT_EQ(TfcxAxisSourceTree::LevelPosTypeOf(C.Level, C.Levels, C.Measures), C.Expected)
        << C.Level << " " << C.Levels << " " << C.Measures;

  struct TCounts {
    TfcxAxisTreeLevelPosType Type;
    int Self, Total, Additional, Measures, Multiplier;
  };
  // M = 3 measures, A = 2 additional totals.
  const TCounts LCounts[] = {
      {fcATLPT_WOMeasures_NotLastLevel, 1, 1, 2, 0, 1},
      {fcATLPT_WOMeasures_LastLevel, 1, 0, 0, 0, 0},
      {fcATLPT_WMeasures_NotBaseLevel_High_NotLastLevel, 1, 3, 6, 0, 1},
      {fcATLPT_WMeasures_NotBaseLevel_Low_NotLastLevel, 3, 3, 6, 0, 3},
      {fcATLPT_WMeasures_NotBaseLevel_LastLevel, 3, 0, 0, 0, 0},
      {fcATLPT_WMeasures_BaseLevel_NotLastLevel, 1, 3, 6, 3, 1},
      {fcATLPT_WMeasures_BaseLevel_LastLevel, 1, 0, 0, 3, 0},
  };
  for (const TCounts& C : LCounts) {
    TfcxSourceTreeLevel LLevel;
    LLevel.FLevelPosType = C.Type;
    TfcxAxisSourceTree::SetLevelCounts(LLevel, 3, 2);
    EXPECT_EQ(LLevel.PropSelfCount(), C.Self) << C.Type;
    EXPECT_EQ(LLevel.PropTotalSelfCount(), C.Total) << C.Type;
    EXPECT_EQ(LLevel.PropAdditionalTotalSelfCount(), C.Additional) << C.Type;
    EXPECT_EQ(LLevel.PropMeasuresCount(), C.Measures) << C.Type;
    EXPECT_EQ(LLevel.CanCollapseNodeMultiplier(), C.Multiplier) << C.Type;
    EXPECT_EQ(LLevel.SizeCount(), 3);
  }
  // Measures on the axis without any measure still give every node line one state.
  TfcxSourceTreeLevel LLow;
  LLow.FLevelPosType = fcATLPT_WMeasures_NotBaseLevel_Low_NotLastLevel;
  TfcxAxisSourceTree::SetLevelCounts(LLow, 0, 0);
  EXPECT_EQ(LLow.PropSelfCount(), 1);
  EXPECT_EQ(LLow.SizeCount(), 1);
}

TEST(TfcxAxisSourceTree, WithoutCubeOnlyTheGrandTotal) {
  TfcxSlice LSlice;
  TfcxAxisSourceTree LTree(LSlice.XAxisContainer());
  EXPECT_FALSE(LTree.Filled());
  LTree.FillTree();
  LTree.OrderRecords(false);
  EXPECT_TRUE(LTree.Filled());
  EXPECT_EQ(LTree.LevelCount(), 0);
  EXPECT_EQ(LTree.NodeCount(-1), 1);
  EXPECT_TRUE(LTree.NodeRecords(-1, 0).empty());
  EXPECT_EQ(LTree.GoodRecordCount(), 0);
  EXPECT_EQ(LTree.Level(-1).FGoodNodeCount, 1);
  EXPECT_EQ(LTree.MeasuresLevel(), -1);
  LTree.ClearTree();
  EXPECT_FALSE(LTree.Filled());
}

TEST(TfcxAxisSourceTree, CollapsedBitsComeFromTheFieldAndGoBack) {
  TRandomCube LCube(200, {4, 5}, 3);
  TSliceOnCube S(LCube.Cube());
  S.AddToX(S.Field(0));
  S.AddToX(S.Field(1));
  S.Field(0)->StoreCollapsed(true, false);
  TfcxAxisSourceTree LTree(&S.X());
  LTree.FillTree();
  LTree.OrderRecords(false);
  const TfcxSourceTreeLevel& L0 = LTree.Level(0);
  EXPECT_EQ(L0.CollapsedNodeCount(), L0.FGoodNodeCount);
  for (uint8_t B : L0.PropSelf()[0]) EXPECT_EQ(B & fcxNodeCollapsed, fcxNodeCollapsed);
  EXPECT_FALSE(L0.FUseCollapsedFromSliceField);
  EXPECT_TRUE(LTree.Level(1).FUseCollapsedFromSliceField);  // the last level keeps it
  // One node expanded: the field no longer reads as collapsed; the bits stay on reordering.
  LTree.MarkNodeState(TfcxNodeLine::Self, 0, 0, 0, fcxNodeCollapsed, false);
  LTree.OrderRecords(false);
  EXPECT_FALSE(S.Field(0)->Collapsed());
  EXPECT_EQ(LTree.Level(0).CollapsedNodeCount(), LTree.Level(0).FGoodNodeCount - 1);
  // A refill takes the bits from the field again.
  LTree.FillTree();
  LTree.OrderRecords(false);
  EXPECT_EQ(LTree.Level(0).CollapsedNodeCount(), 0);
}

TEST(TfcxAxisSourceTree, MaskStatesAndHiddenCount) {
  TRandomCube LCube(100, {4, 3}, 5);
  TSliceOnCube S(LCube.Cube());
  S.AddToX(S.Field(0));
  S.AddToX(S.Field(1));
  TfcxAxisSourceTree LTree(&S.X());
  LTree.FillTree();
  LTree.OrderRecords(false);
  const TfcxSourceTreeLevel& L0 = LTree.Level(0);
  ASSERT_TRUE(LTree.HideNodeLine(TfcxNodeLine::Self, 0, 1, 0));
  LTree.MarkNodeState(TfcxNodeLine::Self, 0, 1, 0, fcxNodeZeroHidden | fcxNodeCollapsed, true);
  ASSERT_TRUE(LTree.HideNodeLine(TfcxNodeLine::Total, 0, 2, 0));
  LTree.MarkNodeState(TfcxNodeLine::Self, 1, 0, 0, fcxNodeZeroHidden, true);
  LTree.MaskStates(static_cast<uint8_t>(~fcxNodeZeroHidden));
  EXPECT_EQ(L0.PropSelf()[0][1], fcxNodeUserHidden | fcxNodeCollapsed);
  EXPECT_EQ(LTree.Level(1).PropSelf()[0][0], 0);
  EXPECT_EQ(L0.HiddenCount(), 2);
  LTree.MaskStates(static_cast<uint8_t>(~fcxNodeUserHidden));
  EXPECT_EQ(L0.PropSelf()[0][1], fcxNodeCollapsed);
  EXPECT_EQ(L0.HiddenCount(), 0);
  // Without measures on the axis nothing is per measure: a move changes nothing.
  LTree.MoveMeasureStates(0, 1);
  EXPECT_EQ(L0.PropSelf().size(), 1u);
}

// A dimension whose values are given per record, with groups over its values.
class TGroupedField : public TfcxSliceField, public IfcxFieldGroups {
 public:
  TGroupedField(TfcxSlice* ASlice, std::vector<int> AValues, int AValueCount,
                std::vector<std::vector<int>> AGroups)
      : TfcxSliceField(ASlice), Values(std::move(AValues)), ValueCount(AValueCount),
        Groups(std::move(AGroups)) {}
  TfcxString GetFieldName() const override { return "grouped"; }
  int GetUVIndexAndVariantFromRec(int R, rtl::Variant& AValue) const override {
    AValue = rtl::Variant(int32_t(Values.at(R)));
    return Values.at(R);
  }
  int GetUVIndexFromRec(int R) const override { return Values.at(R); }
  rtl::Variant GetUVValueFromRec(int R) const override { return int32_t(Values.at(R)); }
  TfcxString GetUVCaptionFromRec(int R) const override { return std::to_string(Values.at(R)); }
  int GetUVCount() const override { return ValueCount; }
  bool GetHasGroups() const override { return !Groups.empty(); }
  int GetGroupCount() const override { return static_cast<int>(Groups.size()); }
  IfcxFieldGroups* GetGroupManager() const override {
    return const_cast<TGroupedField*>(this);
  }
  int GroupCount() const override { return static_cast<int>(Groups.size()); }
  std::string Caption(int G) const override { return "g" + std::to_string(G); }
  void SetCaption(int, const std::string&) override {}
  int CountInGroup(int G) const override { return static_cast<int>(Groups.at(G).size()); }
  int UVIndexInGroup(int G, int O) const override { return Groups.at(G).at(O); }
  std::string CaptionInGroup(int, int) const override { return {}; }
  int CountInNonGroups() const override { return 0; }
  int UVIndexInNonGroups(int) const override { return -1; }
  std::string CaptionInNonGroups(int) const override { return {}; }

  std::vector<int> Values;
  int ValueCount;
  std::vector<std::vector<int>> Groups;
};

TEST(TfcxAxisSourceTree, GroupsSubGroupLevelExpandAndCollapse) {
  const int N = 120;
  TRandomCube LCube(N, {3}, 11);
  TSliceOnCube S(LCube.Cube());
  // Values 0..5; group 0 = {1, 4}, group 1 = {2, 3}; 0 and 5 stand alone.
  std::vector<int> LValues(N);
  for (int R = 0; R < N; ++R) LValues[R] = (R * 7) % 6;
  auto LOwned = std::make_unique<TGroupedField>(&S.Slice, LValues, 6,
                                                std::vector<std::vector<int>>{{1, 4}, {2, 3}});
  TGroupedField* LGrouped = LOwned.get();
  TfcxList<TfcxSliceField>& LList = S.Slice.SliceFields();
  LList.Add(std::move(LOwned));
  S.AddToX(LGrouped);
  S.AddToX(S.Field(0));
  TfcxAxisSourceTree LTree(&S.X());
  LTree.FillTree();
  LTree.OrderRecords(false);
  ASSERT_EQ(LTree.LevelCount(), 2);
  EXPECT_EQ(LTree.Level(0).FLevelType, fcATLT_HasGroup);
  // Groups first (by group index), then the values outside groups.
  ASSERT_EQ(LTree.NodeCount(0), 4);
  const std::pair<TfcxAxisTreeNodeType, int> LTop[] = {
      {fcATNT_GroupValue, 0}, {fcATNT_GroupValue, 1}, {fcATNT_SimpleValue, 0},
      {fcATNT_SimpleValue, 5}};
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(LTree.NodeType(0, I), LTop[I].first);
    EXPECT_EQ(LTree.NodeIndex(0, I), LTop[I].second);
  }
  const std::vector<int32_t> LFilledRecords(LTree.Records().begin(), LTree.Records().end());
  const std::vector<int32_t> LFilledIndex = LTree.Level(1).Index;
  // A state outside the expanded group.
  ASSERT_TRUE(LTree.HideNodeLine(TfcxNodeLine::Self, 1, LTree.NodeCount(1) - 1, 0));

  // Not a group node, or not a group level: nothing.
  EXPECT_FALSE(LTree.SetGroupExpanded(0, 2, true, 0));
  EXPECT_FALSE(LTree.SetGroupExpanded(1, 0, true, 0));
  // Expanding group 1 inserts the sub-group level.
  ASSERT_TRUE(LTree.SetGroupExpanded(0, 1, true, 0));
  EXPECT_FALSE(LTree.SetGroupExpanded(0, 1, true, 0));
  ASSERT_EQ(LTree.LevelCount(), 3);
  EXPECT_EQ(LTree.Level(1).FLevelType, fcATLT_SubGroup);
  EXPECT_EQ(LTree.FieldIndexOfLevel(1), 0);
  EXPECT_EQ(LTree.FieldIndexOfLevel(2), 1);
  EXPECT_TRUE(LTree.Level(0).FGSubLevelVisible);
  EXPECT_EQ(LTree.Level(0).GroupExpandedCount(), 1);
  // Group 1 lists its members 2 and 3; every other node has one empty child of its index.
  const std::vector<std::pair<TfcxAxisTreeNodeType, int>> LSub = {
      {fcATNT_EmptyValue, 0}, {fcATNT_SimpleValue, 2}, {fcATNT_SimpleValue, 3},
      {fcATNT_EmptyValue, 0}, {fcATNT_EmptyValue, 5}};
  ASSERT_EQ(LTree.NodeCount(1), static_cast<int>(LSub.size()));
  for (int I = 0; I < LTree.NodeCount(1); ++I) {
    EXPECT_EQ(LTree.NodeType(1, I), LSub[I].first) << I;
    EXPECT_EQ(LTree.NodeIndex(1, I), LSub[I].second) << I;
  }
  EXPECT_EQ(LTree.ChildCount(0, 1), 2);
  // Member 2's records are those with value 2, in record order, grouped by c0 below it.
  std::vector<int> LMember2;
  for (int Ch = 0; Ch < LTree.ChildCount(1, 1); ++Ch)
    for (int R : LTree.NodeRecords(2, LTree.FirstChild(1, 1) + Ch)) {
      EXPECT_EQ(LValues[R], 2);
      LMember2.push_back(R);
    }
  EXPECT_EQ(static_cast<int>(LMember2.size()), static_cast<int>(std::count(LValues.begin(), LValues.end(), 2)));
  EXPECT_EQ(LTree.Level(2).PropSelf()[0].back(), fcxNodeUserHidden);
  EXPECT_EQ(LTree.GoodRecordCount(), N);

  // Collapsing the last expanded group removes the level: the tree is the filled one again.
  ASSERT_TRUE(LTree.SetGroupExpanded(0, 1, false, 0));
  EXPECT_EQ(LTree.LevelCount(), 2);
  EXPECT_FALSE(LTree.Level(0).FGSubLevelVisible);
  EXPECT_EQ(LTree.Level(0).GroupExpandedCount(), 0);
  EXPECT_EQ(std::vector<int32_t>(LTree.Records().begin(), LTree.Records().end()), LFilledRecords);
  EXPECT_EQ(LTree.Level(1).Index, LFilledIndex);
  EXPECT_EQ(LTree.Level(1).PropSelf()[0].back(), fcxNodeUserHidden);
}

TEST(TfcxAxisSourceTree, NodeLinesAreAddressedPerMeasure) {
  TRandomCube LCube(60, {3, 4}, 7);
  TSliceOnCube S(LCube.Cube());
  S.AddToX(S.Field(0));
  S.AddToX(S.Field(1));
  TfcxMeasuresContainer& LMeasures = *S.Slice.MeasuresContainer();
  ASSERT_EQ(LMeasures.AddMeasure(S.Field(1), "s", "S", af_Sum), 0);
  ASSERT_EQ(LMeasures.AddMeasure(S.Field(1), "n", "N", af_Count), 1);
  ASSERT_EQ(S.X().InsertMeasuresField(1), 1);
  S.X().Fields()[0]->SetAdditionalTotalFunctions({af_Sum});
  TfcxAxisSourceTree LTree(&S.X());
  LTree.FillTree();
  LTree.OrderRecords(false);
  ASSERT_EQ(LTree.Level(0).FLevelPosType, fcATLPT_WMeasures_BaseLevel_NotLastLevel);
  ASSERT_EQ(LTree.Level(1).FLevelPosType, fcATLPT_WMeasures_NotBaseLevel_LastLevel);

  // A mark on a line of measure 1 of node 1: whether measure 0 (and -1, read as 0) shares it.
  struct TCase {
    TfcxNodeLine Line;
    int Level;
    bool Shared;
  };
  const TCase LCases[] = {
      {TfcxNodeLine::Self, 0, true},  // the base level keeps one self array
      {TfcxNodeLine::Total, 0, false},
      {TfcxNodeLine::Measure, 0, false},
      {TfcxNodeLine::Self, 1, false},  // below the measures a line repeats per measure
  };
  for (const TCase& C : LCases) {
    const uint8_t LShared = C.Shared ? fcxNodeZeroHidden : 0;
    LTree.MarkNodeState(C.Line, C.Level, 1, 1, fcxNodeZeroHidden | fcxNodeCollapsed, true);
    LTree.MarkNodeState(C.Line, C.Level, 1, 1, fcxNodeCollapsed, false);
    EXPECT_EQ(LTree.NodeState(C.Line, C.Level, 1, 1), fcxNodeZeroHidden) << C.Level;
    EXPECT_EQ(LTree.NodeState(C.Line, C.Level, 1, 0), LShared) << C.Level;
    EXPECT_EQ(LTree.NodeState(C.Line, C.Level, 1, -1), LShared) << C.Level;
    EXPECT_EQ(LTree.NodeState(C.Line, C.Level, 0, 1), 0) << C.Level;
    LTree.MarkNodeState(C.Line, C.Level, 1, 1, fcxNodeZeroHidden, false);
  }

  // Lines the tree does not keep read 0, take no mark and cannot be hidden.
  struct TMissing {
    TfcxNodeLine Line;
    int Level, Node, Measure;
  };
  const TMissing LMissing[] = {
      {TfcxNodeLine::Total, 1, 0, 0},    // a last level has no total line
      {TfcxNodeLine::Measure, 1, 0, 0},  // measure lines stand on the base level only
      {TfcxNodeLine::Total, 0, 0, 2},    // there is no third measure
      {TfcxNodeLine::Self, 0, LTree.NodeCount(0), 0},
      {TfcxNodeLine::Self, 2, 0, 0},
  };
  for (const TMissing& C : LMissing) {
    EXPECT_FALSE(LTree.HasNodeState(C.Line, C.Level, C.Node, C.Measure)) << C.Level;
    LTree.MarkNodeState(C.Line, C.Level, C.Node, C.Measure, fcxNodeZeroHidden, true);
    EXPECT_EQ(LTree.NodeState(C.Line, C.Level, C.Node, C.Measure), 0) << C.Level;
    EXPECT_FALSE(LTree.HideNodeLine(C.Line, C.Level, C.Node, C.Measure)) << C.Level;
  }

  // Hiding counts once per line.
  EXPECT_TRUE(LTree.HideNodeLine(TfcxNodeLine::Total, 0, 1, 1));
  EXPECT_FALSE(LTree.HideNodeLine(TfcxNodeLine::Total, 0, 1, 1));
  EXPECT_TRUE(LTree.HideNodeLine(TfcxNodeLine::Self, 1, 0, 0));
  EXPECT_EQ(LTree.Level(0).HiddenCount(), 1);
  EXPECT_EQ(LTree.HiddenCount(), 2);

  // Sizes: an additional-total line lies in its measure's block of the level's one additional
  // total; widths and heights are apart.
  LTree.SetLineSize(true, 0, 1, 1, 0, 30);
  LTree.SetLineSize(true, 0, 1, 1, -1, 20);
  EXPECT_EQ(LTree.LineSize(true, 0, 1, 1, 0), 30);
  EXPECT_EQ(LTree.LineSize(true, 0, 1, 0, 0), 0);
  EXPECT_EQ(LTree.LineSize(true, 0, 1, 1, -1), 20);
  EXPECT_EQ(LTree.LineSize(true, 0, 1, -1, -1), 0);
  EXPECT_EQ(LTree.LineSize(false, 0, 1, 1, 0), 0);
  EXPECT_FALSE(LTree.HasLineSize(true, 0, 1, 1, 1));
  EXPECT_FALSE(LTree.HasLineSize(true, 1, 0, 0, 0));
  LTree.SetAllLineSizes(true, 9);
  EXPECT_EQ(LTree.LineSize(true, 0, 1, 0, 0), 9);
  EXPECT_EQ(LTree.LineSize(true, -1, 0, 1, -1), 9);
  EXPECT_EQ(LTree.LineSize(false, 1, 0, 1, -1), 0);

  // Collapsing a level marks every collapsible state; a last level has none.
  LTree.SetLevelCollapsed(0, true);
  EXPECT_EQ(LTree.Level(0).CollapsedNodeCount(), LTree.Level(0).FGoodNodeCount);
  EXPECT_EQ(LTree.NodeState(TfcxNodeLine::Self, 0, 2, 0) & fcxNodeCollapsed, fcxNodeCollapsed);
  LTree.SetLevelCollapsed(1, true);
  EXPECT_EQ(LTree.NodeState(TfcxNodeLine::Self, 1, 0, 0) & fcxNodeCollapsed, 0);
  LTree.SetLevelCollapsed(0, false);
  EXPECT_EQ(LTree.Level(0).CollapsedNodeCount(), 0);
  EXPECT_EQ(LTree.NodeState(TfcxNodeLine::Self, 0, 2, 0) & fcxNodeCollapsed, 0);
}

}  // namespace
