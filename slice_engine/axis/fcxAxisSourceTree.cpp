/*
 * Builds and keeps the full tree of an axis. FillTree groups the cube's records into levels, where
 * a node's children are one contiguous range of the next level and, at the last level, a range of
 * FRecords. OrderRecords must follow: it numbers the records that pass the filter and Top N, marks
 * the nodes holding them as good and settles the collapsed bits. The record list and the order may
 * stay pending until a reader asks for them. SetGroupExpanded adds or drops sub-group levels,
 * regroups one subtree and orders again. State and size arrays are spliced along with the nodes.
 */
#include "slice_engine/axis/fcxAxisSourceTree.h"

#include <algorithm>
#include <bit>
#include <functional>

#include "cube_store/component/fcxComponent.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxFieldSeams.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "slice_engine/kernel/fcxSourceTreeGrouping.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

// The dictionary position of every entry of the top-level field behind AField (-1: no value),
// and the value for an empty slot; false when the field does not read from the record store.
bool EntryValues(const TfcxCommonField& AField, std::vector<int32_t>& AValues, int& AEmpty) {
  // The store has a slot for the top-level field alone; a deeper field derives its values from
  // that one through the chain of masters.
  const TfcxCommonField& LTop = AField.Level() == 0 ? AField : *AField.MasterFieldsMap()[0];
  const auto* LUV = dynamic_cast<const TfcxCommonUVField*>(&LTop);
  if (LUV == nullptr || LUV->UniqueValues() == nullptr) return false;
  const TfcxDataTypeProcessor& LProcessor = LUV->UniqueValues()->DataTypeProcessor();
  // For a field of level 2 the top index goes through the master at 1 and then through the field
  // itself. A -1 on the way ends the chain as -1.
  const auto LMap = [&](int AIndex) {
    if (AField.Level() == 0 || AIndex < 0) return AIndex;
    const auto& LMasters = AField.MasterFieldsMap();
    for (int K = 1; K < AField.Level() && AIndex >= 0; ++K)
      AIndex = LMasters[K]->MapFromMasterIndex(AIndex);
    return AIndex >= 0 ? AField.MapFromMasterIndex(AIndex) : -1;
  };
  AValues.resize(LProcessor.EntryCount());
  for (int E = 0; E < LProcessor.EntryCount(); ++E)
    AValues[E] = LMap(LProcessor.GetIndex(static_cast<TfcxCommonUV>(E)));
  const TfcxCommonUV LNull = LUV->UniqueValues()->NullValue();
  // Without a null value in the dictionary an empty slot has no value, hence -1.
  AEmpty = LNull == fcxNoUV ? -1 : LMap(LProcessor.GetIndex(LNull));
  return true;
}

// The group of every value of a grouped field (-1: in no group), from its groups seam.
std::vector<int32_t> GroupsOfValues(const TfcxSliceField& AField, int AValueCount) {
  std::vector<int32_t> LGroups(AValueCount, -1);
  IfcxFieldGroups* LGroupsSeam = AField.GroupManager();
  if (LGroupsSeam == nullptr) return LGroups;
  for (int G = 0; G < LGroupsSeam->GroupCount(); ++G)
    for (int O = 0; O < LGroupsSeam->CountInGroup(G); ++O) {
      const int LValue = LGroupsSeam->UVIndexInGroup(G, O);
      // A value listed in several groups ends in the last of them; indexes beyond the table are
      // passed over.
      if (LValue >= 0 && LValue < AValueCount) LGroups[LValue] = G;
    }
  return LGroups;
}

// The filter good index of every record (identity when nothing is filtered); -1 beyond the
// manager's records.
int GoodIndexOf(std::span<const int32_t> AMap, int AGoodCount, int ARecord) {
  if (AMap.empty()) return ARecord < AGoodCount ? ARecord : -1;
  return ARecord < static_cast<int>(AMap.size()) ? AMap[ARecord] : -1;
}

// The filter good index of a record told from the manager's bits: the passing records before it,
// counted per word of 64 records from a prefix per word. Bits and prefixes take 1.5 bits a
// record and stay in cache, where the good index map (32 bits a record) is read at random by a
// pass in tree order.
class TGoodRank {
 public:
  // ABits: set for a filtered record (the manager's RecordBits); Ready() only when they cover
  // ARecords.
  TGoodRank(std::span<const uint8_t> ABits, int ARecords) {
    // With too few bits FPassing stays empty, Ready() is false and TGoodOf uses the good index
    // map.
    if (ARecords <= 0 || ABits.size() * 8 < static_cast<size_t>(ARecords)) return;
    const size_t LWords = (static_cast<size_t>(ARecords) + 63) / 64;
    FPassing.assign(LWords, 0);
    FBefore.assign(LWords, 0);
    // Gathers eight bytes into a word and inverts them, so that a set bit means passing. Byte 9
    // lands in word 1, shifted by 8 bits.
    for (size_t B = 0; B < (static_cast<size_t>(ARecords) + 7) / 8; ++B)
      FPassing[B / 8] |= uint64_t{static_cast<uint8_t>(~ABits[B])} << (B % 8 * 8);
    // The inversion also set the bits past the last record. With 70 records the mask keeps the low
    // 6 bits of the second word; without it the last count would be too high.
    if (ARecords % 64 != 0) FPassing.back() &= (uint64_t{1} << (ARecords % 64)) - 1;
    int32_t LRunning = 0;
    for (size_t W = 0; W < LWords; ++W) {
      FBefore[W] = LRunning;
      LRunning += std::popcount(FPassing[W]);
    }
  }
  bool Ready() const { return !FPassing.empty(); }
  // Requires Ready() and 0 <= ARecord < the records; -1 for a filtered record.
  [[gnu::always_inline]] int Of(int ARecord) const {
    // Record 70 is bit 6 of word 1: its good index is FBefore[1] plus the set bits among records
    // 64..69.
    const uint64_t LWord = FPassing[static_cast<size_t>(ARecord) >> 6];
    const uint64_t LBit = uint64_t{1} << (ARecord & 63);
    if ((LWord & LBit) == 0) return -1;
    return FBefore[static_cast<size_t>(ARecord) >> 6] + std::popcount(LWord & (LBit - 1));
  }

 private:
  // One bit per record, set when it passes: the opposite sense of the constructor's ABits.
  std::vector<uint64_t> FPassing;
  // Per word, the number of passing records in all words before it.
  std::vector<int32_t> FBefore;
};

// The key the grouping read for a node of a level that is no sub-group level
// (TfcxSourceLevelReader::Decode reversed); beyond every key for a node no key gives.
uint64_t KeyOfNode(const TfcxSourceLevelReader& ASource, TfcxAxisTreeNodeType AType,
                   int32_t AIndex) {
  // Follows the key layout of PrepareSource: with 2 groups, value 3 has key 2 + 1 + 3 = 6, and an
  // index of -1 gives 2, the key for no value.
  switch (AType) {
    case fcATNT_GroupValue: return static_cast<uint64_t>(AIndex);
    case fcATNT_OtherValue: return ASource.OtherKey;
    case fcATNT_SimpleValue:
      return static_cast<uint64_t>(int64_t{ASource.GroupCount} + 1 + AIndex);
    default: return ~uint64_t{0};
  }
}

// The good index of a record in the order of the source tree's records (-1: it does not pass):
// the filter's (from its bits when they are at hand), then a filtering Top N rule's.
struct TGoodOf {
  const TGoodRank& Rank;
  std::span<const int32_t> Map;
  int FilterGoodCount;
  const TfcxTopNs* TopNs;  // nullptr unless a Top N rule filters
  int GoodCount;
  [[gnu::always_inline]] int operator()(int ARecord) const {
    int G = Rank.Ready() ? Rank.Of(ARecord) : GoodIndexOf(Map, FilterGoodCount, ARecord);
    // The rule takes the filter's good index, not the record number, so it is asked only about
    // records that passed the filter.
    if (TopNs != nullptr && G >= 0) G = TopNs->GetGoodTopNRec(G);
    // Callers index arrays of GoodCount entries with the result, so anything beyond counts as not
    // passing.
    return G < GoodCount ? G : -1;
  }
};

// The passing records among ARecords[AFrom .. ATo).
[[gnu::always_inline]] inline int CountGood(const TGoodOf& AGood, const int32_t* ARecords,
                                            size_t AFrom, size_t ATo) {
  int LCount = 0;
  for (size_t P = AFrom; P < ATo; ++P) LCount += AGood(ARecords[P]) >= 0 ? 1 : 0;
  return LCount;
}

// Numbers the passing records among ARecords[AFrom .. ATo) from ANext on (AOrder: position per
// good index), and sets AStarts[N] to the running number at the first record of every
// last-level node N that starts there (AFirsts: the nodes' first records, ascending).
[[gnu::always_inline]] inline void NumberGood(const TGoodOf& AGood, const int32_t* ARecords,
                                              size_t AFrom, size_t ATo, int ANext,
                                              std::span<const int32_t> AFirsts,
                                              int32_t* AStarts, int32_t* AOrder) {
  // Starts at the first node whose records begin at or after AFrom; a node begun earlier was set
  // by the range holding its first record. So parallel ranges write different entries of AStarts.
  int N = static_cast<int>(
      std::lower_bound(AFirsts.begin(), AFirsts.end(), static_cast<int32_t>(AFrom)) -
      AFirsts.begin());
  const int LNodes = static_cast<int>(AFirsts.size());
  for (size_t P = AFrom; P < ATo; ++P) {
    // A loop, not a single test, because a node without records begins at the same position as the
    // node after it; both get the same start.
    for (; N < LNodes && static_cast<size_t>(AFirsts[N]) == P; ++N) AStarts[N] = ANext;
    const int G = AGood(ARecords[P]);
    // Each passing record has its own good index, so the ranges never write the same entry.
    if (G >= 0) AOrder[G] = ANext++;
  }
}

// The same with the processor's popcnt instruction, which std::popcount only becomes where the
// code is built for it; taken where the processor has it.
[[gnu::target("popcnt")]] int CountGoodPopcnt(const TGoodOf& AGood, const int32_t* ARecords,
                                             size_t AFrom, size_t ATo) {
  // The shared body is forced inline, and so compiled with this function's target; a plain call
  // would run code built without popcnt.
  return CountGood(AGood, ARecords, AFrom, ATo);
}
[[gnu::target("popcnt")]] void NumberGoodPopcnt(const TGoodOf& AGood, const int32_t* ARecords,
                                               size_t AFrom, size_t ATo, int ANext,
                                               std::span<const int32_t> AFirsts,
                                               int32_t* AStarts, int32_t* AOrder) {
  NumberGood(AGood, ARecords, AFrom, ATo, ANext, AFirsts, AStarts, AOrder);
}

template <class T>
void Resize(std::vector<std::vector<T>>& AList, int ACount, int ASize) {
  AList.resize(ACount);
  for (auto& A : AList) fcxAssignBulk(A, ASize, T(0));
}

// Brings AList to ACount arrays of ASize entries: surplus ones go, new ones copy the first
// (zeroes when there was none, or always with AZero).
template <class T>
void Reshape(std::vector<std::vector<T>>& AList, int ACount, int ASize, bool AZero) {
  if (ACount < static_cast<int>(AList.size())) AList.resize(ACount);
  // Taken by value, since adding arrays to AList may move its first one.
  const std::vector<T> LFirst =
      AList.empty() || AZero ? std::vector<T>(ASize, 0) : AList.front();
  while (static_cast<int>(AList.size()) < ACount) AList.push_back(LFirst);
}

template <class T>
void MoveArray(std::vector<std::vector<T>>& AList, int AFrom, int ATo, int ABlock) {
  const int LCount = static_cast<int>(AList.size());
  // ABlock arrays belong to one item; a move that would reach past the list leaves it as it is.
  if (ABlock <= 0 || (AFrom + 1) * ABlock > LCount || (ATo + 1) * ABlock > LCount) return;
  auto LBegin = AList.begin();
  // Rotating shifts the items between the two places by one and keeps their order: moving 0 to 2
  // turns A B C into B C A, moving 2 to 0 gives C A B.
  if (AFrom < ATo)
    std::rotate(LBegin + AFrom * ABlock, LBegin + (AFrom + 1) * ABlock, LBegin + (ATo + 1) * ABlock);
  else
    std::rotate(LBegin + ATo * ABlock, LBegin + AFrom * ABlock, LBegin + (AFrom + 1) * ABlock);
}

// Replaces rows [AFrom, ATo) of every array of AList by ANew zero rows.
template <class T>
void SpliceRows(std::vector<std::vector<T>>& AList, int AFrom, int ATo, int ANew) {
  for (auto& A : AList) {
    // Equal bounds erase nothing and ANew of 0 inserts nothing, so a range can grow from empty or
    // vanish.
    A.erase(A.begin() + AFrom, A.begin() + ATo);
    A.insert(A.begin() + AFrom, ANew, T(0));
  }
}

template <class T>
void SpliceRows(std::vector<T>& A, int AFrom, int ATo, const std::vector<T>& ANew) {
  A.erase(A.begin() + AFrom, A.begin() + ATo);
  A.insert(A.begin() + AFrom, ANew.begin(), ANew.end());
}


}  // namespace

// ---- the tree ----

TfcxAxisSourceTree::TfcxAxisSourceTree(TfcxAxisContainer* AOwner) : FAxisContainer(AOwner) {
  // Gives the tree its root at once, so that level -1 can be read before the first FillTree.
  ClearTree();
}

TfcxAxisSourceTree::~TfcxAxisSourceTree() = default;

void TfcxAxisSourceTree::ClearTree() {
  // FLevels[0] is the root, level -1; level L sits at L + 1. What remains is one root node without
  // children.
  FLevels.assign(1, TfcxSourceTreeLevel());
  TfcxSourceTreeLevel& LRoot = FLevels[0];
  LRoot.Index = {0};
  LRoot.NodeType = {fcATNT_SimpleValue};
  LRoot.FirstChild = {0};
  LRoot.ChildCount = {0};
  LRoot.Good = {0};
  LRoot.FFullNodeCount = 1;
  FRecords.clear();
  // clear() alone would keep the memory of the largest record set seen.
  FRecords.shrink_to_fit();
  // Nothing is owed for an empty tree; a flag left set would send the next reader to build a list
  // from the old state.
  FRecordsPending.store(false, std::memory_order_release);
  FSourceOrderIndexes.clear();
  FSourceOrderIndexes.shrink_to_fit();
  FOrderPending.store(false, std::memory_order_release);
  FNumbering.Clear();
  FGoodStarts.clear();
  FFieldIndexOfLevel.clear();
  FLevelCount = 0;
  FGoodRecordCount = 0;
  FFullRecordCount = 0;
  FMeasuresCount = 0;
  FMeasuresLevel = -1;
  FFilled = false;
}

// Goes through FFieldIndexOfLevel because a sub-group level shares the field of its group level,
// so levels and fields need not have the same index. Null for the root and for a field the
// container no longer has. ALevel must be below FLevelCount.
TfcxSliceField* TfcxAxisSourceTree::SliceFieldOfLevel(int ALevel) const {
  if (ALevel < 0 || FAxisContainer == nullptr) return nullptr;
  const TfcxAxisFields& LFields = FAxisContainer->Fields();
  const int LField = FFieldIndexOfLevel[ALevel];
  return LField < LFields.Count() ? LFields.GetItem(LField)->SliceField() : nullptr;
}

int TfcxAxisSourceTree::AdditionalTotalCountOfLevel(int ALevel) const {
  // The grand-total functions belong to the container and are not counted yet.
  if (ALevel < 0 || FAxisContainer == nullptr) return 0;
  const TfcxAxisFields& LFields = FAxisContainer->Fields();
  const int LField = FFieldIndexOfLevel[ALevel];
  return LField < LFields.Count() ? LFields.GetItem(LField)->CountAdditionalTotalFunctions() : 0;
}

// Gives the level before which the measures stand, counted in tree levels, or -1 when they are on
// the other axis or there are none to ask.
void TfcxAxisSourceTree::ComputeMeasures(int& AMeasuresLevel, int& AMeasuresCount) const {
  AMeasuresLevel = -1;
  AMeasuresCount = 0;
  TfcxSlice* LSlice = FAxisContainer != nullptr ? FAxisContainer->Slice() : nullptr;
  TfcxMeasuresContainer* LMeasures = LSlice != nullptr ? LSlice->MeasuresContainer() : nullptr;
  if (LMeasures == nullptr || LMeasures->Container() != FAxisContainer) return;
  // The position counts fields; a sub-group level stays with its group level.
  const int LPosition = LMeasures->Position();
  const int LFields = FAxisContainer->Fields().Count();
  // A position outside the fields puts the measures after the last one.
  const int LFieldPos = LPosition < 0 || LPosition > LFields ? LFields : LPosition;
  AMeasuresLevel = 0;
  // With levels for fields 0, 0, 1, 2 (field 0 has its sub-group level open) and the measures at
  // field position 1, this stops at level 2, behind the sub-group level.
  while (AMeasuresLevel < FLevelCount && FFieldIndexOfLevel[AMeasuresLevel] < LFieldPos)
    ++AMeasuresLevel;
  AMeasuresCount = LMeasures->Count();
}

TfcxAxisTreeLevelPosType TfcxAxisSourceTree::LevelPosTypeOf(int ALevel, int ALevelCount,
                                                            int AMeasuresLevel) {
  // The base level is the one directly above the measures. With 3 levels and the measures at level
  // 2, the root and level 0 are "high", level 1 is the base and level 2 is last but not base.
  const bool LLast = ALevel + 1 == ALevelCount;
  // Without fields the root is the only level, and the last one too.
  if (ALevelCount == 0)
    return AMeasuresLevel == -1 ? fcATLPT_WOMeasures_LastLevel
                                : fcATLPT_WMeasures_BaseLevel_LastLevel;
  if (AMeasuresLevel == -1)
    return LLast ? fcATLPT_WOMeasures_LastLevel : fcATLPT_WOMeasures_NotLastLevel;
  if (AMeasuresLevel == ALevel + 1)
    return LLast ? fcATLPT_WMeasures_BaseLevel_LastLevel : fcATLPT_WMeasures_BaseLevel_NotLastLevel;
  if (LLast) return fcATLPT_WMeasures_NotBaseLevel_LastLevel;
  return ALevel < AMeasuresLevel - 1 ? fcATLPT_WMeasures_NotBaseLevel_High_NotLastLevel
                                     : fcATLPT_WMeasures_NotBaseLevel_Low_NotLastLevel;
}

TfcxAxisTreeLevelPosType TfcxAxisSourceTree::GetLevelPosType(int ALevel) const {
  return LevelPosTypeOf(ALevel, FLevelCount, FMeasuresLevel);
}

void TfcxAxisSourceTree::SetLevelCounts(TfcxSourceTreeLevel& ALevel, int AMeasures,
                                        int AAdditional) {
  // A measures axis without measures still keeps one state per node line.
  const int M = std::max(1, AMeasures);
  // The counts set below say how many parallel arrays a level keeps, each with one entry per node.
  // Additional totals take one array per measure and function: 2 measures and 3 functions make 6.
  const int A = AAdditional;
  int LSelf = 1, LTotal = 0, LAdditional = 0, LMeasures = 0, LMultiplier = 0;
  switch (ALevel.FLevelPosType) {
    // LMultiplier is the number of self arrays that can carry a collapsed state. It stays 0 for
    // the last-level types, where nothing lies below to collapse.
    case fcATLPT_WOMeasures_NotLastLevel: LTotal = 1; LAdditional = A; LMultiplier = 1; break;
    case fcATLPT_WOMeasures_LastLevel: break;
    case fcATLPT_WMeasures_NotBaseLevel_High_NotLastLevel:
      LTotal = M; LAdditional = M * A; LMultiplier = 1; break;
    case fcATLPT_WMeasures_NotBaseLevel_Low_NotLastLevel:
      // Below the measures each node is repeated under every measure, so its own line needs one
      // state per measure as well.
      LSelf = M; LTotal = M; LAdditional = M * A; LMultiplier = M; break;
    case fcATLPT_WMeasures_NotBaseLevel_LastLevel: LSelf = M; break;
    case fcATLPT_WMeasures_BaseLevel_NotLastLevel:
      LTotal = M; LAdditional = M * A; LMeasures = M; LMultiplier = 1; break;
    case fcATLPT_WMeasures_BaseLevel_LastLevel: LMeasures = M; break;
  }
  ALevel.FPropSelfCount = LSelf;
  ALevel.FPropTotalSelfCount = LTotal;
  ALevel.FPropAdditionalTotalSelfCount = LAdditional;
  ALevel.FPropMeasuresCount = LMeasures;
  ALevel.FCanCollapseNodeMultiplier = LMultiplier;
  ALevel.FSizeCount = std::max(1, AMeasures);
  ALevel.FAdditionalTotalCount = A;
}

// Needs the counts of SetLevelCounts and the final FFullNodeCount, and starts all states and sizes
// at zero.
void TfcxAxisSourceTree::AllocateProperties(TfcxSourceTreeLevel& ALevel) const {
  const int N = ALevel.FFullNodeCount;
  Resize(ALevel.FPropSelf, ALevel.FPropSelfCount, N);
  Resize(ALevel.FPropTotalSelf, ALevel.FPropTotalSelfCount, N);
  Resize(ALevel.FPropAdditionalTotalSelf, ALevel.FPropAdditionalTotalSelfCount, N);
  Resize(ALevel.FPropMeasures, ALevel.FPropMeasuresCount, N);
  Resize(ALevel.FWidths, ALevel.FSizeCount, N);
  Resize(ALevel.FHeights, ALevel.FSizeCount, N);
  Resize(ALevel.FAdditionalTotalWidths, ALevel.FPropAdditionalTotalSelfCount, N);
  Resize(ALevel.FAdditionalTotalHeights, ALevel.FPropAdditionalTotalSelfCount, N);
}

void TfcxAxisSourceTree::ShapeProperties(int ALevel) {
  TfcxSourceTreeLevel& LL = Level(ALevel);
  // The position type decides the counts, and the counts the number of arrays, so the three steps
  // must keep this order.
  LL.FLevelPosType = GetLevelPosType(ALevel);
  SetLevelCounts(LL, FMeasuresCount, AdditionalTotalCountOfLevel(ALevel));
  const int N = LL.FFullNodeCount;
  // An added array copies the first, so a new measure starts with the states and sizes of measure
  // 0. The additional totals' sizes start at zero instead.
  Reshape(LL.FPropSelf, LL.FPropSelfCount, N, false);
  Reshape(LL.FPropTotalSelf, LL.FPropTotalSelfCount, N, false);
  Reshape(LL.FPropAdditionalTotalSelf, LL.FPropAdditionalTotalSelfCount, N, false);
  Reshape(LL.FPropMeasures, LL.FPropMeasuresCount, N, false);
  Reshape(LL.FWidths, LL.FSizeCount, N, false);
  Reshape(LL.FHeights, LL.FSizeCount, N, false);
  Reshape(LL.FAdditionalTotalWidths, LL.FPropAdditionalTotalSelfCount, N, true);
  Reshape(LL.FAdditionalTotalHeights, LL.FPropAdditionalTotalSelfCount, N, true);
  // Arrays were dropped or copied along with their hidden bits, so the counters must be taken
  // anew.
  RecountStates(ALevel);
}

void TfcxAxisSourceTree::RecountStates(int ALevel) {
  TfcxSourceTreeLevel& LL = Level(ALevel);
  int LHidden = 0;
  for (const auto* LList : {&LL.FPropSelf, &LL.FPropTotalSelf, &LL.FPropAdditionalTotalSelf})
    for (const auto& A : *LList)
      LHidden += static_cast<int>(
          std::count_if(A.begin(), A.end(), [](uint8_t B) { return (B & fcxNodeUserHidden) != 0; }));
  LL.FHiddenCount = LHidden;
  if (LL.FLevelType == fcATLT_HasGroup && !LL.FPropSelf.empty()) {
    // The first self array is enough, since SetGroupExpanded writes the bit to all of them alike.
    const auto& A = LL.FPropSelf.front();
    LL.FGroupExpandedCount = static_cast<int>(std::count_if(
        A.begin(), A.end(), [](uint8_t B) { return (B & fcxNodeGroupExpanded) != 0; }));
  }
}

// ---- fill ----

void TfcxAxisSourceTree::FillTree() {
  // An axis without a container stops after this, as an empty tree that does not count as filled.
  ClearTree();
  if (FAxisContainer == nullptr) return;
  TfcxSlice* LSlice = FAxisContainer->Slice();
  FLevelCount = FAxisContainer->Fields().Count();
  FFieldIndexOfLevel.resize(FLevelCount);
  // A fresh tree has one level per field; sub-group levels come only from SetSubGroupLevel.
  for (int I = 0; I < FLevelCount; ++I) FFieldIndexOfLevel[I] = static_cast<int16_t>(I);
  FLevels.resize(FLevelCount + 1);
  // Must precede the loop over the levels, whose position types and counts depend on it.
  ComputeMeasures(FMeasuresLevel, FMeasuresCount);

  const TfcxTopNs* LTopNs = LSlice != nullptr ? LSlice->TopNs() : nullptr;
  // A rule used as a filter is left out here; OrderRecords brings a filtering rule into the
  // numbering of the records.
  const bool LTopNApplied = LTopNs != nullptr && LTopNs->ActiveCount() > 0 &&
                            LTopNs->Step() == 1 && !LTopNs->AsFilter();
  for (int L = -1; L < FLevelCount; ++L) {
    TfcxSourceTreeLevel& LL = Level(L);
    TfcxSliceField* LField = SliceFieldOfLevel(L);
    LL.FLevelType = LField != nullptr && LField->HasGroups() ? fcATLT_HasGroup : fcATLT_Simple;
    // Makes the next OrderRecords take the collapsed state from the field, as the new nodes have
    // none of their own.
    LL.FUseCollapsedFromSliceField = true;
    LL.FTopNCheck = L >= 0 && LTopNApplied &&
                    FAxisContainer->Fields().GetItem(FFieldIndexOfLevel[L])->TopNProcessor()->Active();
    LL.FLevelPosType = GetLevelPosType(L);
    SetLevelCounts(LL, FMeasuresCount, AdditionalTotalCountOfLevel(L));
  }

  TfcxCube* LCube = LSlice != nullptr ? LSlice->Cube() : nullptr;
  FFullRecordCount = LCube != nullptr ? LCube->SourceHolder().RecordsCount() : 0;

  TfcxSourceTreeLevel& LRoot = Level(-1);
  LRoot.FGoodNodeCount = 1;
  if (FLevelCount == 0) {
    // The records in their own order, listed when first asked for: the computation needs no list
    // for an axis without levels.
    FRecordsPending.store(true, std::memory_order_release);
    // Without levels the root's children are the records themselves.
    LRoot.FirstChild[0] = 0;
    LRoot.ChildCount[0] = FFullRecordCount;
  } else {
    std::vector<TfcxSourceLevelReader> LSources(FLevelCount);
    // All readers are made before their addresses are taken; resizing LSources later would leave
    // LPointers dangling.
    for (int L = 0; L < FLevelCount; ++L) PrepareSource(L, false, LSources[L]);
    std::vector<const TfcxSourceLevelReader*> LPointers;
    for (auto& S : LSources) LPointers.push_back(&S);
    std::vector<TfcxBuiltLevel> LBuilt;
    // One simple level read from the store: the computation reads its nodes from the store, so
    // the records' order waits until something asks for it.
    const bool LOrderLater = FLevelCount == 1 && LSources[0].Holder != nullptr &&
                             LSources[0].TopN == nullptr && !LSources[0].SubGroup &&
                             Level(0).FLevelType == fcATLT_Simple;
    const bool LOrdered = fcxGroupRecords(LPointers, {}, FFullRecordCount, 0, GoodIndexFunction(),
                                          LBuilt, FRecords, LOrderLater);
    // The grouping tells whether it wrote the order; if not, EnsureRecords makes it on demand.
    FRecordsPending.store(!LOrdered, std::memory_order_release);
    for (int L = 0; L < FLevelCount; ++L) {
      TfcxSourceTreeLevel& LL = Level(L);
      LL.Index = std::move(LBuilt[L].Index);
      LL.NodeType = std::move(LBuilt[L].NodeType);
      LL.FirstChild = std::move(LBuilt[L].FirstChild);
      LL.ChildCount = std::move(LBuilt[L].ChildCount);
      LL.FFullNodeCount = static_cast<int>(LL.Index.size());
      // No node is good before OrderRecords has run.
      fcxAssignBulk(LL.Good, LL.FFullNodeCount, uint8_t{0});
    }
    LRoot.FirstChild[0] = 0;
    LRoot.ChildCount[0] = Level(0).FFullNodeCount;
  }
  // Comes last because the arrays are as long as the node counts found by the grouping.
  for (int L = -1; L < FLevelCount; ++L) AllocateProperties(Level(L));
  FFilled = true;
}

std::function<int(int)> TfcxAxisSourceTree::GoodIndexFunction() const {
  const TfcxFilterManager* LManager =
      FAxisContainer != nullptr && FAxisContainer->Slice() != nullptr
          ? FAxisContainer->Slice()->FilterManager()
          : nullptr;
  if (LManager == nullptr) return [](int) { return -1; };
  const std::span<const int32_t> LMap = LManager->GoodIndexMap();
  const int LGood = LManager->GoodRecCount();
  // The function holds a view of the manager's map, not a copy, so it must not outlive that map.
  return [LMap, LGood](int R) { return GoodIndexOf(LMap, LGood, R); };
}

// Prepares the table that turns a record's value into the key it is grouped by. AMembers matters
// for a sub-group level only: true lists the members of an expanded group, false puts all records
// into one wrapper node.
void TfcxAxisSourceTree::PrepareSource(int ALevel, bool AMembers, TfcxSourceLevelReader& ASource) const {
  const TfcxSourceTreeLevel& LL = Level(ALevel);
  TfcxSliceField* LField = SliceFieldOfLevel(ALevel);
  ASource.SubGroup = LL.FLevelType == fcATLT_SubGroup;
  ASource.Members = AMembers;
  ASource.Field = LField;
  if (LL.FTopNCheck) {
    ASource.TopN = FAxisContainer->Fields().GetItem(FFieldIndexOfLevel[ALevel])->TopNProcessor();
    // Points into the processor's own marks, so the reader is valid only as long as they are.
    ASource.OtherMarks = ASource.TopN->Marks().data();
    ASource.OtherMarkCount = ASource.TopN->MarkCount();
  }

  // The values, read through the record store when the field is a cube field.
  std::vector<int32_t> LEntryValues;
  int LEmptyValue = -1;
  const auto* LCubeField = dynamic_cast<const TfcxCommonSliceCubeField*>(LField);
  int LMaxValue = -1;
  if (LCubeField != nullptr && LCubeField->CubeField() != nullptr &&
      EntryValues(*LCubeField->CubeField(), LEntryValues, LEmptyValue)) {
    const TfcxCommonField& LCube = *LCubeField->CubeField();
    const TfcxCommonField& LTop = LCube.Level() == 0 ? LCube : *LCube.MasterFieldsMap()[0];
    ASource.Holder = &LCube.Cube()->SourceHolder();
    // The slot is that of the top-level field, the one the store holds; the entry table already
    // maps to this field's values.
    ASource.Slot = LTop.Index();
    for (int V : LEntryValues) LMaxValue = std::max(LMaxValue, V);
    LMaxValue = std::max(LMaxValue, LEmptyValue);
  } else if (LField != nullptr) {
    // Without the store the highest value index can only be found by asking for each record.
    for (int R = 0; R < FFullRecordCount; ++R)
      LMaxValue = std::max(LMaxValue, LField->GetUVIndexFromRec(R));
  }
  const int LUVCount = LField != nullptr ? LField->UVCount() : 0;
  // Records may carry an index beyond UVCount, and the key table must cover it too.
  const int U = std::max(LUVCount, LMaxValue + 1);
  ASource.ShowAllCount =
      LField != nullptr && LField->ShowAllValues() && LL.FLevelType == fcATLT_Simple ? LUVCount : 0;

  ASource.KeyOfValue.resize(U);
  if (ASource.SubGroup) {
    ASource.GroupCount = 0;
    ASource.KeyCount = static_cast<uint64_t>(U) + 1;
    ASource.NoValueKey = 0;
    ASource.OtherKey = 0;
    // Value V of an expanded group gets key V + 1 and thus its own node. Otherwise all values
    // share key 0, the key for no value, and fall into one node.
    for (int V = 0; V < U; ++V) ASource.KeyOfValue[V] = AMembers ? V + 1 : 0;
  } else {
    const bool LGroups = LL.FLevelType == fcATLT_HasGroup;
    const int G = LGroups ? LField->GroupCount() : 0;
    // Keys run as groups, no value, values, other. With G = 2 and U = 5 the groups are 0 and 1, no
    // value is 2, the values are 3..7 and other is 8, which makes 9 keys.
    ASource.GroupCount = G;
    ASource.KeyCount = static_cast<uint64_t>(G) + U + 2;
    ASource.NoValueKey = static_cast<uint32_t>(G);
    ASource.OtherKey = static_cast<uint32_t>(G + U + 1);
    const std::vector<int32_t> LGroupOf =
        LGroups ? GroupsOfValues(*LField, U) : std::vector<int32_t>();
    // A value in a group takes the group's key, which is what gathers the members in one node.
    // With G = 2, a member of group 1 gets key 1, while value 4 outside the groups gets 7.
    for (int V = 0; V < U; ++V)
      ASource.KeyOfValue[V] = LGroups && LGroupOf[V] >= 0 && LGroupOf[V] < G
                                  ? static_cast<uint32_t>(LGroupOf[V])
                                  : static_cast<uint32_t>(G + 1 + V);
  }
  if (ASource.Holder != nullptr) {
    // Entry 0 stands for an empty slot and entry E + 1 for dictionary entry E, so the number in a
    // slot indexes the table directly.
    ASource.KeyOfEntry.resize(LEntryValues.size() + 1);
    ASource.KeyOfEntry[0] = ASource.KeyOfValueIndex(LEmptyValue);
    for (size_t E = 0; E < LEntryValues.size(); ++E)
      ASource.KeyOfEntry[E + 1] = ASource.KeyOfValueIndex(LEntryValues[E]);
  }
}

bool TfcxAxisSourceTree::NodesOfSlots(const TfcxSourceHolder*& AHolder, int& ASlot,
                                      std::vector<int32_t>& ANodeOfSlot) const {
  // Works for a tree of one level only, where the slot alone settles the node; SlotNodesOf handles
  // nested levels.
  if (!FFilled || FLevelCount != 1) return false;
  TfcxSourceLevelReader LSource;
  PrepareSource(0, false, LSource);
  if (LSource.Holder == nullptr || LSource.TopN != nullptr || LSource.SubGroup) return false;
  const TfcxSourceTreeLevel& LL = Level(0);
  // Keys that no node has stay at -1.
  std::vector<int32_t> LNodeOfKey(LSource.KeyCount, -1);
  for (int N = 0; N < LL.FFullNodeCount; ++N) {
    const uint64_t LKey = KeyOfNode(LSource, LL.NodeType[N], LL.Index[N]);
    // A node type without a key means the slots cannot describe this tree, so the caller has to
    // take another way.
    if (LKey >= LNodeOfKey.size()) return false;
    LNodeOfKey[LKey] = N;
  }
  ANodeOfSlot.resize(LSource.KeyOfEntry.size());
  // A slot value without a node yields -1, which MakeRecords counts as stray.
  for (size_t E = 0; E < LSource.KeyOfEntry.size(); ++E)
    ANodeOfSlot[E] =
        LSource.KeyOfEntry[E] < LNodeOfKey.size() ? LNodeOfKey[LSource.KeyOfEntry[E]] : -1;
  AHolder = LSource.Holder;
  ASlot = LSource.Slot;
  return true;
}

// Builds one table per level that leads from a parent node and a slot value to the child, so that
// a record's last-level node can be found from its slots alone. False when a level cannot be told
// that way or the tables would grow too large.
bool TfcxAxisSourceTree::SlotNodesOf(TfcxSlotNodes& ANodes) const {
  if (!FFilled || FLevelCount == 0) return false;
  // The tables together stay within the records (and a small floor), so that a sparse tree
  // falls back to the pass in tree order rather than making tables larger than the data.
  const size_t LBound = std::max<size_t>(static_cast<size_t>(FFullRecordCount), size_t{1} << 16);
  size_t LEntries = 0;
  std::vector<TfcxSourceLevelReader> LSources(FLevelCount);
  for (int L = 0; L < FLevelCount; ++L) {
    TfcxSourceLevelReader& S = LSources[L];
    PrepareSource(L, false, S);
    if (S.Holder == nullptr || S.TopN != nullptr || S.SubGroup) return false;
    // Level 0 has the root as its single parent. The sum is checked before any table is allocated.
    LEntries += static_cast<size_t>(L == 0 ? 1 : NodeCount(L - 1)) * S.KeyOfEntry.size();
    if (LEntries > LBound) return false;
  }
  TfcxSlotNodes LNodes;
  for (int L = 0; L < FLevelCount; ++L) {
    const TfcxSourceLevelReader& S = LSources[L];
    const TfcxSourceTreeLevel& LParents = Level(L - 1);
    const TfcxSourceTreeLevel& LChildren = Level(L);
    const size_t LValues = S.KeyOfEntry.size();
    // One row per parent: with 100 slot values, the child of parent 2 for slot value 7 stands at
    // 207.
    std::vector<int32_t> LNodeOf(static_cast<size_t>(LParents.FFullNodeCount) * LValues, -1);
    // Per parent: its children by key, then each slot value's child.
    std::vector<int32_t> LChildOfKey(S.KeyCount, -1);
    for (int P = 0; P < LParents.FFullNodeCount; ++P) {
      const int LFirst = LParents.FirstChild[P], LEnd = LFirst + LParents.ChildCount[P];
      for (int C = LFirst; C < LEnd; ++C) {
        const uint64_t LKey = KeyOfNode(S, LChildren.NodeType[C], LChildren.Index[C]);
        if (LKey >= LChildOfKey.size()) return false;
        LChildOfKey[LKey] = C;
      }
      int32_t* LRow = LNodeOf.data() + static_cast<size_t>(P) * LValues;
      for (size_t E = 0; E < LValues; ++E)
        LRow[E] = S.KeyOfEntry[E] < LChildOfKey.size() ? LChildOfKey[S.KeyOfEntry[E]] : -1;
      // Takes back just the keys this parent set. Leftovers would give the next parent children
      // that are not its own, and clearing the whole table each time would cost KeyCount per
      // parent.
      for (int C = LFirst; C < LEnd; ++C)
        LChildOfKey[KeyOfNode(S, LChildren.NodeType[C], LChildren.Index[C])] = -1;
    }
    LNodes.AddLevel(S.Holder, S.Slot, static_cast<uint32_t>(LValues), std::move(LNodeOf));
  }
  // The result is handed over only when complete; on false ANodes is as the caller left it.
  ANodes = std::move(LNodes);
  return true;
}

const int32_t* TfcxAxisSourceTree::SourceOrderIndexes() const {
  // The acquire here pairs with the release store at the end: a thread that sees the flag cleared
  // also sees the finished array, and needs no lock.
  if (FOrderPending.load(std::memory_order_acquire)) {
    const std::lock_guard LLock(FOrderLock);
    // Asked again under the lock, since another thread may have made the order while this one
    // waited.
    if (FOrderPending.load(std::memory_order_relaxed)) {
      // Every entry is written here: the records are a permutation of the good ones, and the
      // count in record order numbers every good record.
      FSourceOrderIndexes.resize(FGoodRecordCount);
      // Set when OrderRecords counted the good records in record order; that count can place them
      // without the record list.
      if (FNumbering.Ready()) {
        FNumbering.Number(FSourceOrderIndexes.data());
      } else {
        // Here every record passes, so its good index is its number and the order is the inverse
        // of FRecords: {2, 0, 1} gives {1, 2, 0}. The record list has its own lock, taken inside
        // this one; taking the two in the opposite order elsewhere could deadlock.
        EnsureRecords();
        fcxForRanges(FFullRecordCount, fcxRangeParts(FFullRecordCount), 1,
                     [this](int, size_t AFrom, size_t ATo) {
                       for (size_t P = AFrom; P < ATo; ++P)
                         FSourceOrderIndexes[FRecords[P]] = static_cast<int32_t>(P);
                     });
      }
      // Cleared last, as readers without the lock use the array once they see it.
      FOrderPending.store(false, std::memory_order_release);
    }
  }
  return FSourceOrderIndexes.data();
}

std::span<const int32_t> TfcxAxisSourceTree::Records() const {
  EnsureRecords();
  return FRecords;
}

// Makes the record list for the first caller that needs it, with the same double check as
// SourceOrderIndexes. Code that reads FRecords directly must call this before.
void TfcxAxisSourceTree::EnsureRecords() const {
  if (!FRecordsPending.load(std::memory_order_acquire)) return;
  const std::lock_guard LLock(FRecordsLock);
  if (!FRecordsPending.load(std::memory_order_relaxed)) return;
  MakeRecords();
  FRecordsPending.store(false, std::memory_order_release);
}

void TfcxAxisSourceTree::MakeRecords() const {
  // Without levels the list is the records in their own order.
  if (FLevelCount == 0) {
    FRecords.resize(FFullRecordCount);
    fcxForRanges(FFullRecordCount, fcxRangeParts(FFullRecordCount), 1,
                 [this](int, size_t AFrom, size_t ATo) {
                   for (size_t R = AFrom; R < ATo; ++R) FRecords[R] = static_cast<int32_t>(R);
                 });
    return;
  }
  const TfcxSourceTreeLevel& LL = Level(0);
  const size_t LNodes = static_cast<size_t>(LL.FFullNodeCount);
  FRecords.resize(FFullRecordCount);
  const TfcxSourceHolder* LHolder = nullptr;
  int LSlot = -1;
  std::vector<int32_t> LNodeOf;
  // Tries to derive each record's node from its slot, which allows a counting sort instead of a
  // new grouping.
  bool LMade = NodesOfSlots(LHolder, LSlot, LNodeOf);
  if (LMade) {
    // Each range counts its records per node, then places them after those of the ranges
    // before it: a node's records ascending, as one stable pass would place them.
    const int LParts = fcxRangeParts(FFullRecordCount);
    // One row of node entries per range: first the counts, then, after the loop over the nodes,
    // the place where the range writes its next record of the node.
    std::vector<int32_t> LPlaces(static_cast<size_t>(LParts) * LNodes, 0);
    // One flag per range, so that parallel ranges do not write to the same one.
    std::vector<uint8_t> LStray(LParts, 0);
    const auto NodeOf = [&](uint32_t ASlot) {
      return ASlot < LNodeOf.size() ? LNodeOf[ASlot] : -1;
    };
    fcxForRanges(FFullRecordCount, LParts, 1, [&](int APart, size_t AFrom, size_t ATo) {
      int32_t* LCount = LPlaces.data() + static_cast<size_t>(APart) * LNodes;
      LHolder->VisitSlots(static_cast<int>(AFrom), LSlot, ATo - AFrom,
                          [&](const auto* ASlots, size_t, size_t ARun) {
                            for (size_t I = 0; I < ARun; ++I) {
                              const int32_t N = NodeOf(ASlots[I]);
                              if (N < 0) LStray[APart] = 1;
                              else ++LCount[N];
                            }
                          });
    });
    // A single record whose slot leads to no node rules out this way.
    LMade = std::count(LStray.begin(), LStray.end(), 1) == 0;
    for (size_t N = 0; N < LNodes && LMade; ++N) {
      // Turns counts into places. A node starting at 10 with counts 4, 0 and 3 gives its ranges
      // the places 10, 14 and 14, and ends at 17.
      int32_t LAt = LL.FirstChild[N];
      for (int P = 0; P < LParts; ++P) {
        int32_t& LPlace = LPlaces[static_cast<size_t>(P) * LNodes + N];
        const int32_t LCount = LPlace;
        LPlace = LAt;
        LAt += LCount;
      }
      // The counts must fill the node's range exactly; otherwise ranges would overlap or leave
      // gaps. This is known before the first record is written.
      LMade = LAt == LL.FirstChild[N] + LL.ChildCount[N];
    }
    if (LMade)
      fcxForRanges(FFullRecordCount, LParts, 1, [&](int APart, size_t AFrom, size_t ATo) {
        // Each write moves the place on by one. The ranges own separate stretches of each node, so
        // they can run side by side.
        int32_t* LPlace = LPlaces.data() + static_cast<size_t>(APart) * LNodes;
        LHolder->VisitSlots(static_cast<int>(AFrom), LSlot, ATo - AFrom,
                            [&](const auto* ASlots, size_t AFirst, size_t ARun) {
                              for (size_t I = 0; I < ARun; ++I)
                                FRecords[LPlace[NodeOf(ASlots[I])]++] =
                                    static_cast<int32_t>(AFirst + I);
                            });
      });
  }
  if (LMade) return;
  // The store's keys do not give the tree's nodes: group again, with the order.
  TfcxSourceLevelReader LSource;
  PrepareSource(0, false, LSource);
  std::vector<TfcxBuiltLevel> LBuilt;
  // Only the order is taken; the nodes in LBuilt are dropped, since the tree already has its own.
  fcxGroupRecords({&LSource}, {}, FFullRecordCount, 0, GoodIndexFunction(), LBuilt, FRecords);
}

// ALevel must be the last level, as only there FirstChild and ChildCount describe records and not
// nodes.
std::span<const int32_t> TfcxAxisSourceTree::NodeRecords(int ALevel, int ANode) const {
  EnsureRecords();
  const TfcxSourceTreeLevel& LL = Level(ALevel);
  return std::span<const int32_t>(FRecords).subspan(LL.FirstChild[ANode], LL.ChildCount[ANode]);
}

// ---- order ----

void TfcxAxisSourceTree::OrderRecords(bool AStoreCollapsed) {
  // Has to run after the nodes, the filter or the Top N rule change. AStoreCollapsed tells whether
  // a sub-group level may write its collapsed state back to its field.
  if (!FFilled) return;
  const TfcxFilterManager* LManager =
      FAxisContainer != nullptr && FAxisContainer->Slice() != nullptr
          ? FAxisContainer->Slice()->FilterManager()
          : nullptr;
  // Without an opened manager for these records nothing passes.
  const bool LManagerFits = LManager != nullptr && LManager->Opened() &&
                            LManager->RecordCount() == FFullRecordCount;
  // A filtering Top N rule's marks number the records it keeps after the filter's good ones.
  const TfcxTopNs* LTopNs = LManagerFits ? FAxisContainer->Slice()->TopNs() : nullptr;
  const bool LTopNFilters = LTopNs != nullptr && LTopNs->FiltersRecords();
  FGoodRecordCount = LManagerFits ? LManager->GoodRecCount() : 0;
  // The rule keeps part of the filter's good records, so the count shrinks to what it keeps.
  if (LTopNFilters) FGoodRecordCount = LTopNs->SliceRecordCount(FGoodRecordCount);
  // When every record passes, the order is the record order's inverse, which only the node read
  // through the order needs: it is made when first asked for (SourceOrderIndexes), as is the
  // order of good records counted in record order.
  FSourceOrderIndexes.clear();
  FNumbering.Clear();
  FGoodStarts.clear();
  const std::span<const uint8_t> LBits =
      LManagerFits ? LManager->RecordBits() : std::span<const uint8_t>();
  bool LPending = FGoodRecordCount == FFullRecordCount;
  if (!LPending) {
    // Counting in record order is tried first because it needs no record list. It sees only the
    // filter's bits, so a filtering Top N rule goes the other way, which writes the order at once
    // and leaves nothing pending.
    LPending = !LTopNFilters && CountInRecordOrder(LBits);
    if (!LPending)
      NumberInTreeOrder(LBits, LManagerFits ? LManager->GoodIndexMap() : std::span<const int32_t>(),
                        LManagerFits ? LManager->GoodRecCount() : 0,
                        LTopNFilters ? LTopNs : nullptr);
  }
  FOrderPending.store(LPending, std::memory_order_release);

  // Good nodes, from the last level up.
  for (int L = FLevelCount - 1; L >= -1; --L) {
    TfcxSourceTreeLevel& LL = Level(L);
    LL.Good.assign(LL.FFullNodeCount, 0);
    if (L + 1 == FLevelCount) {
      // At the last level a node is good when at least one of its records passes, read from the
      // start positions made above.
      for (int N = 0; N < LL.FFullNodeCount; ++N) LL.Good[N] = GoodCount(N) > 0 ? 1 : 0;
      LL.FGoodNodeCount = static_cast<int>(std::count(LL.Good.begin(), LL.Good.end(), 1));
      continue;
    }
    // Read from the level below, which is why the loop runs upwards: a node is good when any of
    // its children is.
    const std::vector<uint8_t>& LChildGood = Level(L + 1).Good;
    for (int N = 0; N < LL.FFullNodeCount; ++N) {
      const int LFirst = LL.FirstChild[N], LEnd = LFirst + LL.ChildCount[N];
      bool LAny = false;
      for (int C = LFirst; C < LEnd && !LAny; ++C) LAny = LChildGood[C] != 0;
      LL.Good[N] = LAny ? 1 : 0;
    }
    LL.FGoodNodeCount = static_cast<int>(std::count(LL.Good.begin(), LL.Good.end(), 1));
  }

  // Collapsed bits of good nodes, and what their fields read afterwards.
  for (int L = -1; L < FLevelCount; ++L) {
    TfcxSourceTreeLevel& LL = Level(L);
    TfcxSliceField* LField = SliceFieldOfLevel(L);
    const bool LSub = LL.FLevelType == fcATLT_SubGroup;
    const bool LFromField = LL.FUseCollapsedFromSliceField && LField != nullptr;
    const bool LFieldCollapsed =
        LField != nullptr && (LSub ? LField->CollapsedSubGroup() : LField->Collapsed());
    // Covers just the arrays whose nodes can collapse, and no more than exist.
    const int LMultiplier = std::min<int>(LL.FCanCollapseNodeMultiplier, LL.FPropSelf.size());
    LL.FCollapsedNodeCount = 0;
    for (int K = 0; K < LMultiplier; ++K) {
      std::vector<uint8_t>& A = LL.FPropSelf[K];
      for (int N = 0; N < LL.FFullNodeCount; ++N) {
        // A node without passing records keeps its old bit and is not counted, so the count can be
        // compared with the good nodes below.
        if (LL.Good[N] == 0) continue;
        // The field's state is applied once after a fill; later passes keep what was set node by
        // node.
        if (LFromField)
          A[N] = LFieldCollapsed ? (A[N] | fcxNodeCollapsed) : (A[N] & ~fcxNodeCollapsed);
        if ((A[N] & fcxNodeCollapsed) != 0) ++LL.FCollapsedNodeCount;
      }
    }
    // The last level keeps its flag. If a sub-group level is opened beneath it later, the next
    // pass still takes over the field's collapsed state.
    if (L + 1 == FLevelCount) continue;
    LL.FUseCollapsedFromSliceField = false;
    // A level without good nodes tells its field nothing (it would read as all collapsed).
    if (LField == nullptr || LL.FCanCollapseNodeMultiplier == 0 || LL.FGoodNodeCount == 0) continue;
    // With 2 self arrays and 5 good nodes, all are collapsed at a count of 10.
    const bool LAll = LL.FCanCollapseNodeMultiplier * LL.FGoodNodeCount == LL.FCollapsedNodeCount;
    // The field stores both states in one call, so each branch passes the other state on
    // unchanged.
    if (!LSub)
      LField->StoreCollapsed(LAll, LField->CollapsedSubGroup());
    else if (AStoreCollapsed)
      LField->StoreCollapsed(LField->Collapsed(), LAll);
  }
  // The root counts as one node even when no record passes, while its Good entry stays 0.
  if (Level(-1).FGoodNodeCount == 0) Level(-1).FGoodNodeCount = 1;
}

// Counts the good records of each node by walking the store in record order. On success
// FGoodStarts is ready and FNumbering can deliver the order later; on failure both are empty and
// the caller numbers in tree order.
bool TfcxAxisSourceTree::CountInRecordOrder(std::span<const uint8_t> AFilteredBits) {
  TfcxSlotNodes LNodes;
  if (!SlotNodesOf(LNodes)) return false;
  const int LNodeCount = LastLevel().FFullNodeCount;
  // One entry more than there are nodes: the last holds the total, so node N's good records lie
  // between entries N and N + 1.
  FGoodStarts.assign(static_cast<size_t>(LNodeCount) + 1, 0);
  if (FNumbering.Count(std::move(LNodes), AFilteredBits, FFullRecordCount, LNodeCount,
                       FGoodStarts) &&
      FGoodStarts.back() == FGoodRecordCount)
    return true;
  // A FNumbering left ready would make SourceOrderIndexes use it in place of the order in tree
  // order.
  FNumbering.Clear();
  FGoodStarts.clear();
  return false;
}

void TfcxAxisSourceTree::NumberInTreeOrder(std::span<const uint8_t> AFilteredBits,
                                           std::span<const int32_t> AMap, int AFilterGoodCount,
                                           const TfcxTopNs* ATopNs) {
  const TGoodRank LRank(AFilteredBits, FFullRecordCount);
  const TGoodOf LGood{LRank, AMap, AFilterGoodCount, ATopNs, FGoodRecordCount};
  FSourceOrderIndexes.assign(FGoodRecordCount, 0);
  // Each range counts its good records, then numbers them from the count of the ranges before
  // it: the order of one pass in tree order. One range needs no count. The running position at a
  // node's first record is where its good records start.
  static const bool LPopcnt = __builtin_cpu_supports("popcnt");
  // The pass follows FRecords, so a pending list has to be made now.
  EnsureRecords();
  const std::span<const int32_t> LFirsts(LastLevel().FirstChild.data(),
                                         static_cast<size_t>(LastLevel().FFullNodeCount));
  // Preset to the total, which is right for the closing entry and for nodes that start behind the
  // last record.
  FGoodStarts.assign(LFirsts.size() + 1, FGoodRecordCount);
  const int LParts = fcxRangeParts(FFullRecordCount);
  std::vector<int> LStarts(LParts + 1, 0);
  if (LParts > 1)
    fcxForRanges(FFullRecordCount, LParts, 1, [&](int APart, size_t AFrom, size_t ATo) {
      // Each range writes its count one place further on, so that the sum below turns it into the
      // start of the next range.
      LStarts[APart + 1] = LPopcnt ? CountGoodPopcnt(LGood, FRecords.data(), AFrom, ATo)
                                   : CountGood(LGood, FRecords.data(), AFrom, ATo);
    });
  // Counts of 5, 3 and 4 become the starts 0, 5 and 8, with 12 as the total.
  for (int K = 0; K < LParts; ++K) LStarts[K + 1] += LStarts[K];
  fcxForRanges(FFullRecordCount, LParts, 1, [&](int APart, size_t AFrom, size_t ATo) {
    (LPopcnt ? NumberGoodPopcnt : NumberGood)(LGood, FRecords.data(), AFrom, ATo, LStarts[APart],
                                              LFirsts, FGoodStarts.data(),
                                              FSourceOrderIndexes.data());
  });
}

// Called before the nodes change, as the start positions and FNumbering refer to the old ones.
// OrderRecords must run before either is used again.
void TfcxAxisSourceTree::DropNumbering() {
  FGoodStarts.clear();
  // An order pending without FNumbering is the inverse of the record list; it does not depend on
  // the nodes and may stay pending.
  if (!FNumbering.Ready()) return;
  FNumbering.Clear();
  // The pending order was to come from FNumbering, which is gone.
  FOrderPending.store(false, std::memory_order_release);
}

// ---- measures and states ----

void TfcxAxisSourceTree::UpdateMeasuresLevel() {
  if (!FFilled) return;
  ComputeMeasures(FMeasuresLevel, FMeasuresCount);
  // All levels are reshaped, the root too, since each position type depends on where the measures
  // stand.
  for (int L = -1; L < FLevelCount; ++L) ShapeProperties(L);
}

void TfcxAxisSourceTree::MoveMeasureStates(int AFromIndex, int AToIndex) {
  // Array indexes are measure indexes only where a level keeps one array per measure, so each list
  // is tested against this count before it is moved.
  const int M = FMeasuresCount;
  if (AFromIndex == AToIndex || AFromIndex < 0 || AToIndex < 0 || AFromIndex >= M ||
      AToIndex >= M)
    return;
  for (TfcxSourceTreeLevel& LL : FLevels) {
    if (LL.FPropSelfCount == M) MoveArray(LL.FPropSelf, AFromIndex, AToIndex, 1);
    if (LL.FPropTotalSelfCount == M) MoveArray(LL.FPropTotalSelf, AFromIndex, AToIndex, 1);
    if (LL.FPropMeasuresCount == M) MoveArray(LL.FPropMeasures, AFromIndex, AToIndex, 1);
    if (LL.FSizeCount > 1) {
      MoveArray(LL.FWidths, AFromIndex, AToIndex, 1);
      MoveArray(LL.FHeights, AFromIndex, AToIndex, 1);
    }
    const int A = LL.FAdditionalTotalCount;
    // The arrays of one measure stand together: with 2 measures and 3 functions, 0..2 belong to
    // measure 0 and 3..5 to measure 1. A move therefore takes A arrays at a time.
    if (A > 0 && LL.FPropAdditionalTotalSelfCount == M * A) {
      MoveArray(LL.FPropAdditionalTotalSelf, AFromIndex, AToIndex, A);
      MoveArray(LL.FAdditionalTotalWidths, AFromIndex, AToIndex, A);
      MoveArray(LL.FAdditionalTotalHeights, AFromIndex, AToIndex, A);
    }
  }
}

void TfcxAxisSourceTree::MaskStates(uint8_t AMask) {
  for (int L = -1; L < FLevelCount; ++L) {
    // AMask names the bits that stay, in every kind of line.
    TfcxSourceTreeLevel& LL = Level(L);
    for (auto* LList : {&LL.FPropSelf, &LL.FPropTotalSelf, &LL.FPropAdditionalTotalSelf,
                        &LL.FPropMeasures})
      for (auto& A : *LList)
        for (uint8_t& B : A) B &= AMask;
    // The mask may have taken hidden or expanded bits away, so their counters are read from the
    // arrays again.
    RecountStates(L);
  }
}

// ---- node line states and sizes ----

void TfcxAxisSourceTree::MarkAdditionalTotalStates(int ALevel, int ANode, uint8_t ABits, bool AOn) {
  if (ALevel < -1 || ALevel >= FLevelCount) return;
  for (std::vector<uint8_t>& LArray : Level(ALevel).FPropAdditionalTotalSelf) {
    // Sets or clears the bits for the node under every measure and function; a node outside an
    // array is passed over.
    if (ANode < 0 || ANode >= static_cast<int>(LArray.size())) continue;
    uint8_t& LState = LArray[ANode];
    LState = AOn ? static_cast<uint8_t>(LState | ABits) : static_cast<uint8_t>(LState & ~ABits);
  }
}

bool TfcxAxisSourceTree::HideNodeLine(TfcxNodeLine ALine, int ALevel, int ANode, int AMeasure) {
  uint8_t* LState = StateEntry(ALine, ALevel, ANode, AMeasure);
  // A line already hidden is refused, so that it is counted once and true always means a change.
  if (LState == nullptr || (*LState & fcxNodeUserHidden) != 0) return false;
  *LState |= fcxNodeUserHidden;
  ++Level(ALevel).FHiddenCount;
  return true;
}

int TfcxAxisSourceTree::HiddenCount() const {
  if (!FFilled) return 0;
  int LCount = 0;
  for (const TfcxSourceTreeLevel& LL : FLevels) LCount += LL.FHiddenCount;
  return LCount;
}

bool TfcxAxisSourceTree::SetNodeCollapsed(TfcxNodeLine ALine, int ALevel, int ANode, int AMeasure,
                                          bool ACollapsed) {
  // False when the line does not exist or already has the wanted state, which keeps the counter
  // below from drifting.
  uint8_t* LState = StateEntry(ALine, ALevel, ANode, AMeasure);
  if (LState == nullptr || ((*LState & fcxNodeCollapsed) != 0) == ACollapsed) return false;
  *LState = ACollapsed ? static_cast<uint8_t>(*LState | fcxNodeCollapsed)
                       : static_cast<uint8_t>(*LState & ~fcxNodeCollapsed);
  TfcxSourceTreeLevel& LL = Level(ALevel);
  // With a single self array the measure does not matter and the state is in array 0.
  const int LArray = LL.FPropSelfCount > 1 ? std::max(AMeasure, 0) : 0;
  // FCollapsedNodeCount holds self lines of good nodes in the collapsible arrays only; counting
  // others would falsify LevelAllCollapsed.
  if (ALine == TfcxNodeLine::Self && LArray < LL.FCanCollapseNodeMultiplier &&
      ANode < static_cast<int>(LL.Good.size()) && LL.Good[ANode] != 0)
    LL.FCollapsedNodeCount += ACollapsed ? 1 : -1;
  return true;
}

bool TfcxAxisSourceTree::LevelAllCollapsed(int ALevel) const {
  if (ALevel < -1 || ALevel >= FLevelCount) return false;
  const TfcxSourceTreeLevel& LL = Level(ALevel);
  // A level that cannot collapse or has no good node is not "all collapsed", although 0 == 0 would
  // say so.
  return LL.FCanCollapseNodeMultiplier > 0 && LL.FGoodNodeCount > 0 &&
         LL.FCanCollapseNodeMultiplier * LL.FGoodNodeCount == LL.FCollapsedNodeCount;
}

void TfcxAxisSourceTree::SetLevelCollapsed(int ALevel, bool ACollapsed) {
  if (ALevel < -1 || ALevel >= FLevelCount) return;
  TfcxSourceTreeLevel& LL = Level(ALevel);
  const int LArrays =
      std::min<int>(LL.FCanCollapseNodeMultiplier, static_cast<int>(LL.FPropSelf.size()));
  // Sets the bit on nodes without passing records too, so they show the same state if a later
  // filter lets them in.
  for (int A = 0; A < LArrays; ++A)
    for (uint8_t& LState : LL.FPropSelf[A])
      LState = ACollapsed ? static_cast<uint8_t>(LState | fcxNodeCollapsed)
                          : static_cast<uint8_t>(LState & ~fcxNodeCollapsed);
  // Only good nodes enter the count: 5 good nodes in 2 arrays give 10.
  LL.FCollapsedNodeCount = ACollapsed ? LL.FGoodNodeCount * LArrays : 0;
}

void TfcxAxisSourceTree::SetLineSize(bool AWidths, int ALevel, int ANode, int AMeasure,
                                     int AAdditionalTotal, int16_t AValue) {
  // Reuses the const lookup for writing; the entry belongs to this tree, and the method itself is
  // not const. A line without a size entry is ignored.
  if (const int16_t* LSize = SizeEntry(AWidths, ALevel, ANode, AMeasure, AAdditionalTotal))
    *const_cast<int16_t*>(LSize) = AValue;
}

void TfcxAxisSourceTree::SetAllLineSizes(bool AWidths, int16_t AValue) {
  if (!FFilled) return;
  for (TfcxSourceTreeLevel& LL : FLevels)
    for (auto* LList : {AWidths ? &LL.FWidths : &LL.FHeights,
                        AWidths ? &LL.FAdditionalTotalWidths : &LL.FAdditionalTotalHeights})
      for (std::vector<int16_t>& LArray : *LList) std::fill(LArray.begin(), LArray.end(), AValue);
}

// ---- groups ----

bool TfcxAxisSourceTree::SetGroupExpanded(int ALevel, int ANodeIndex, bool AExpand,
                                          int AMeasureIndex) {
  if (!FFilled) return false;
  int LLevel = ALevel;
  // ALevel counts the measures as a level of their own. With the measures at 1, a given level 2 is
  // tree level 1, and level 1 itself holds no groups.
  if (FMeasuresLevel >= 0) {
    if (ALevel == FMeasuresLevel) return false;
    if (ALevel > FMeasuresLevel) --LLevel;
  }
  if (LLevel < 0 || LLevel >= FLevelCount) return false;
  TfcxSourceTreeLevel& LL = Level(LLevel);
  if (LL.FLevelType != fcATLT_HasGroup || ANodeIndex < 0 || ANodeIndex >= LL.FFullNodeCount ||
      LL.NodeType[ANodeIndex] != fcATNT_GroupValue || LL.FPropSelf.empty())
    return false;
  const int LArray =
      AMeasureIndex > 0 && AMeasureIndex < static_cast<int>(LL.FPropSelf.size()) ? AMeasureIndex : 0;
  const bool LExpanded = (LL.FPropSelf[LArray][ANodeIndex] & fcxNodeGroupExpanded) != 0;
  // Nothing to do, so no change of the slice is started.
  if (LExpanded == AExpand) return false;

  TfcxSlice* LSlice = FAxisContainer->Slice();
  const TfcxChangesInSlice LChange = FAxisContainer->Region() == rf_CapXAx
                                         ? TfcxChangesInSlice{chs_ExpandXGroup}
                                         : TfcxChangesInSlice{chs_ExpandYGroup};
  // The guard below closes this on every way out of the function, exceptions included.
  LSlice->StartChange();
  TfcxStopChangeGuard LGuard([&] { LSlice->ApplyChanges(LChange); });
  // The tree has one shape per node whatever the measure: every self array follows.
  if (AExpand) {
    // The level for the members must exist before the rebuild, which regroups only the levels it
    // finds.
    if (!LL.FGSubLevelVisible) SetSubGroupLevel(LLevel, true);
    // The level is fetched anew because inserting one may have moved FLevels, leaving LL dangling.
    // The bit must be set before RebuildSubtree, which reads it to choose between members and one
    // wrapper.
    for (auto& A : Level(LLevel).FPropSelf) A[ANodeIndex] |= fcxNodeGroupExpanded;
    ++Level(LLevel).FGroupExpandedCount;
    RebuildSubtree(LLevel, ANodeIndex);
  } else {
    for (auto& A : Level(LLevel).FPropSelf) A[ANodeIndex] &= ~fcxNodeGroupExpanded;
    --Level(LLevel).FGroupExpandedCount;
    // Brings the group back to one wrapper child first; SetSubGroupLevel relies on that when it
    // removes the level.
    RebuildSubtree(LLevel, ANodeIndex);
    // The sub-group level goes with the last expanded group, as until then other groups still show
    // members in it.
    if (Level(LLevel).FGroupExpandedCount <= 0) SetSubGroupLevel(LLevel, false);
  }
  // The rebuilt rows have no good flags or numbering yet. The false keeps the sub-group's
  // collapsed state from being written to the field.
  OrderRecords(false);
  return true;
}

void TfcxAxisSourceTree::SetSubGroupLevel(int ALevel, bool AOn) {
  // Adding or removing a level can change which level is the last, and the numbering refers to
  // that one.
  DropNumbering();
  if (ALevel < 0 || ALevel >= FLevelCount || Level(ALevel).FLevelType != fcATLT_HasGroup ||
      Level(ALevel).FGSubLevelVisible == AOn)
    return;
  const int S = ALevel + 1;
  if (AOn) {
    // Every node of the group level gets one empty child that takes over its children.
    TfcxSourceTreeLevel LSub = Level(ALevel);
    // The copy LSub keeps the child ranges. If two groups own children 0..2 and 3..4, the new
    // nodes 0 and 1 take these over, and the groups are left with children 0 and 1. The reference
    // holds only until the insertion below.
    TfcxSourceTreeLevel& LGroup = Level(ALevel);
    LSub.FLevelType = fcATLT_SubGroup;
    LSub.FGSubLevelVisible = false;
    LSub.FGroupExpandedCount = 0;
    LSub.FUseCollapsedFromSliceField = false;
    LSub.FTopNCheck = false;
    // The empty type marks a wrapper that stands for no value of its own.
    std::fill(LSub.NodeType.begin(), LSub.NodeType.end(), fcATNT_EmptyValue);
    for (int N = 0; N < LGroup.FFullNodeCount; ++N) {
      LGroup.FirstChild[N] = N;
      LGroup.ChildCount[N] = 1;
    }
    // The states were copied from the groups; a wrapper cannot be expanded itself.
    for (auto& A : LSub.FPropSelf)
      for (uint8_t& B : A) B &= ~fcxNodeGroupExpanded;
    LGroup.FGSubLevelVisible = true;
    // FLevels begins with the root and FFieldIndexOfLevel does not, so the same level goes to S +
    // 1 here and to S there.
    FLevels.insert(FLevels.begin() + S + 1, std::move(LSub));
    FFieldIndexOfLevel.insert(FFieldIndexOfLevel.begin() + S, FFieldIndexOfLevel[ALevel]);
    ++FLevelCount;
    // The measures move down only if they stood below the group level.
    if (FMeasuresLevel > ALevel) ++FMeasuresLevel;
  } else {
    // The wrappers go; each group-level node takes back its wrapper's children.
    TfcxSourceTreeLevel& LGroup = Level(ALevel);
    const TfcxSourceTreeLevel& LSub = Level(S);
    for (int N = 0; N < LGroup.FFullNodeCount; ++N) {
      // Relies on each group having exactly one child here, which holds once no group is expanded.
      const int W = LGroup.FirstChild[N];
      LGroup.FirstChild[N] = LSub.FirstChild[W];
      LGroup.ChildCount[N] = LSub.ChildCount[W];
    }
    LGroup.FGSubLevelVisible = false;
    FLevels.erase(FLevels.begin() + S + 1);
    FFieldIndexOfLevel.erase(FFieldIndexOfLevel.begin() + S);
    --FLevelCount;
    if (FMeasuresLevel > S) --FMeasuresLevel;
  }
  // The depth has changed, so other levels may have a new position type and need other arrays.
  for (int L = -1; L < FLevelCount; ++L) ShapeProperties(L);
}

void TfcxAxisSourceTree::RebuildSubtree(int ALevel, int ANode) {
  // The record range is read and rewritten in place below, so a pending list must be made first.
  EnsureRecords();
  // The last level's nodes change: their good runs are told again by OrderRecords.
  DropNumbering();
  // The node's descendants form one node range per level below, and one record range.
  const int LBelow = FLevelCount - ALevel - 1;
  // With 3 levels and ALevel 0 there are 2 levels below: entries 0 and 1 hold their node ranges
  // and entry 2 the records.
  std::vector<int> LFrom(LBelow + 1), LTo(LBelow + 1);
  int LFirst = ANode, LEnd = ANode + 1;
  for (int K = 0; K <= LBelow; ++K) {
    const TfcxSourceTreeLevel& LL = Level(ALevel + K);
    // Children of neighbouring nodes follow each other without a gap, so the first child of the
    // first node and the end of the last node's children bound the whole range.
    const int LChildFrom = LEnd > LFirst ? LL.FirstChild[LFirst] : 0;
    const int LChildTo = LEnd > LFirst ? LL.FirstChild[LEnd - 1] + LL.ChildCount[LEnd - 1] : 0;
    LFrom[K] = LChildFrom;
    LTo[K] = LChildTo;
    LFirst = LChildFrom;
    LEnd = LChildTo;
  }
  // LFrom[K], LTo[K]: range in level ALevel + 1 + K; the last is the record range.
  std::vector<int32_t> LRecords(FRecords.begin() + LFrom[LBelow], FRecords.begin() + LTo[LBelow]);
  // The old subtree order is undone, so the records enter the new grouping in ascending order.
  std::sort(LRecords.begin(), LRecords.end());

  const bool LMembers = (Level(ALevel).FPropSelf.front()[ANode] & fcxNodeGroupExpanded) != 0;
  std::vector<TfcxSourceLevelReader> LSources(LBelow);
  std::vector<const TfcxSourceLevelReader*> LPointers;
  for (int K = 0; K < LBelow; ++K) {
    // Members are listed only directly below ANode. A sub-group level further down is built with
    // wrappers, so groups expanded inside the subtree close.
    PrepareSource(ALevel + 1 + K, K == 0 && LMembers, LSources[K]);
    LPointers.push_back(&LSources[K]);
  }
  std::vector<TfcxBuiltLevel> LBuilt;
  TfcxBulkVector<int32_t> LOrdered;
  fcxGroupRecords(LPointers, LRecords, LRecords.size(), Level(ALevel).Index[ANode],
                  GoodIndexFunction(), LBuilt, LOrdered);

  // Splice: per level, the old range gives way to the new nodes; later nodes shift.
  std::copy(LOrdered.begin(), LOrdered.end(), FRecords.begin() + LFrom[LBelow]);
  // The last entry stays 0: the records change places but not their number. Replacing 3 nodes by 5
  // gives 2 for that level.
  std::vector<int> LDelta(LBelow + 1, 0);
  for (int K = 0; K < LBelow; ++K)
    LDelta[K] = static_cast<int>(LBuilt[K].Index.size()) - (LTo[K] - LFrom[K]);
  Level(ALevel).ChildCount[ANode] = static_cast<int32_t>(LBuilt[0].Index.size());
  // The nodes after ANode keep their children, which have moved by the difference.
  for (int N = ANode + 1; N < Level(ALevel).FFullNodeCount; ++N)
    Level(ALevel).FirstChild[N] += LDelta[0];
  for (int K = 0; K < LBelow; ++K) {
    TfcxSourceTreeLevel& LL = Level(ALevel + 1 + K);
    TfcxBuiltLevel& B = LBuilt[K];
    // The grouping counts children from the start of the subtree; adding the start of the replaced
    // range gives their place in the level.
    for (int32_t& F : B.FirstChild) F += LFrom[K + 1];
    // Has to come before the splices, while LTo[K] still names the first row after the old range.
    for (int N = LTo[K]; N < LL.FFullNodeCount; ++N) LL.FirstChild[N] += LDelta[K + 1];
    SpliceRows(LL.Index, LFrom[K], LTo[K], B.Index);
    SpliceRows(LL.NodeType, LFrom[K], LTo[K], B.NodeType);
    SpliceRows(LL.FirstChild, LFrom[K], LTo[K], B.FirstChild);
    SpliceRows(LL.ChildCount, LFrom[K], LTo[K], B.ChildCount);
    const int LNew = static_cast<int>(B.Index.size());
    // Good flags start at 0 and need a run of OrderRecords.
    SpliceRows(LL.Good, LFrom[K], LTo[K], std::vector<uint8_t>(LNew, 0));
    // New rows start with cleared states and zero sizes, so hidden, collapsed and resized lines
    // inside the subtree are forgotten, while rows outside keep theirs.
    for (auto* LList : {&LL.FPropSelf, &LL.FPropTotalSelf, &LL.FPropAdditionalTotalSelf,
                        &LL.FPropMeasures})
      SpliceRows(*LList, LFrom[K], LTo[K], LNew);
    for (auto* LList : {&LL.FWidths, &LL.FHeights, &LL.FAdditionalTotalWidths,
                        &LL.FAdditionalTotalHeights})
      SpliceRows(*LList, LFrom[K], LTo[K], LNew);
    LL.FFullNodeCount = static_cast<int>(LL.Index.size());
  }
  // Expanded groups inside the rebuilt part are gone: a sub-group level left without any
  // goes too.
  for (int L = FLevelCount - 1; L > ALevel; --L) {
    // The splice removed rows together with their bits, so the counter tested next would otherwise
    // be out of date.
    RecountStates(L);
    if (Level(L).FLevelType == fcATLT_HasGroup && Level(L).FGSubLevelVisible &&
        Level(L).FGroupExpandedCount == 0)
      SetSubGroupLevel(L, false);
  }
}
