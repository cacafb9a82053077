/*
 * Turns the cell shape of a computation into record lists and answers which records lie in a cell.
 * Prepare keeps the inputs and works out descendant ranges; the first read that needs a list sorts
 * the records by deepest cell, and the second axis's lists are regrouped from that result, so the
 * base lists must exist first. A cell on the last level of either axis is one run of that axis's
 * lists, while a cell above both is pieced together from the runs of cells below it. Record and
 * AppendRecords must choose the same axis, or their orders would differ.
 */
#include "slice_engine/kernel/fcxDetailRecords.h"

#include <algorithm>
#include <climits>

#include "slice_engine/kernel/fcxLevelPairs.h"

// A false FBaseBuilt and an empty FSecondStart mark the lists as not built, so both are reset
// together with the lists.
void TfcxDetailRecords::Clear() {
  FPairs = nullptr;
  FRecordSlots = TfcxRecordSlotArray();
  FAbsolute = TfcxLargeArray<int32_t>();
  FBaseBuilt = false;
  FBaseRecords = TfcxLargeArray<int32_t>();
  FBaseStart = {};
  FSecondRecords = TfcxLargeArray<int32_t>();
  FSecondStart = {};
  FBaseDescendants = {};
  FSecondDescendants = {};
}

// Works from the last level up: a last-level node covers itself, and a parent takes the lowest
// First and the highest End of its children. Index 0 stands for the single node above level 0, so
// level L is stored at L + 1. With last-level parents {0, 0, 1}, parent 0 gets First 0 and End 2,
// parent 1 gets 2 and 3; End is excluded.
void TfcxDetailRecords::BuildDescendants(const std::vector<std::vector<int32_t>>& AParents,
                                         int ALevelCount, TDescendants& AResult) {
  AResult.First.assign(ALevelCount + 1, {});
  AResult.End.assign(ALevelCount + 1, {});
  const int LLastCount = ALevelCount == 0 ? 1 : static_cast<int>(AParents[ALevelCount - 1].size());
  auto& LLastFirst = AResult.First[ALevelCount];
  auto& LLastEnd = AResult.End[ALevelCount];
  LLastFirst.resize(LLastCount);
  LLastEnd.resize(LLastCount);
  for (int N = 0; N < LLastCount; ++N) {
    LLastFirst[N] = N;
    LLastEnd[N] = N + 1;
  }
  for (int L = ALevelCount - 2; L >= -1; --L) {
    const int LCount = L < 0 ? 1 : static_cast<int>(AParents[L].size());
    auto& LFirst = AResult.First[L + 1];
    auto& LEnd = AResult.End[L + 1];
    // A node without children keeps First above End, so a loop over its range runs zero times.
    LFirst.assign(LCount, INT_MAX);
    LEnd.assign(LCount, 0);
    const std::vector<int32_t>& LParents = AParents[L + 1];
    for (size_t N = 0; N < LParents.size(); ++N) {
      const int32_t LParent = LParents[N];
      LFirst[LParent] = std::min(LFirst[LParent], AResult.First[L + 2][N]);
      LEnd[LParent] = std::max(LEnd[LParent], AResult.End[L + 2][N]);
    }
  }
}

void TfcxDetailRecords::Prepare(const TfcxLevelPairs& APairs, TfcxRecordSlotArray ARecordSlots,
                                std::span<const int32_t> AAbsolute) {
  Clear();
  // Only the address is kept, so APairs has to outlive the reads up to the next Prepare or Clear.
  FPairs = &APairs;
  FRecordSlots = std::move(ARecordSlots);
  FAbsolute.assign(AAbsolute.data(), AAbsolute.size());
  BuildDescendants(APairs.Base().Parents, APairs.BaseLevelCount(), FBaseDescendants);
  BuildDescendants(APairs.Second().Parents, APairs.SecondLevelCount(), FSecondDescendants);
}

// A stable counting sort by deepest slot; it does nothing before Prepare or once the lists are
// built.
void TfcxDetailRecords::EnsureBaseRecords() const {
  if (FPairs == nullptr || FBaseBuilt) return;
  const TfcxLevelPairs& LPairs = *FPairs;
  const int LDeepest = LPairs.PairIndex(LPairs.BaseLevelCount() - 1, LPairs.SecondLevelCount() - 1);
  const int LSlots = LPairs.SlotCount(LDeepest);
  // Records by deepest cell, each cell's in record order.
  TfcxSlotArray LSlotStart;
  LSlotStart.resize(static_cast<size_t>(LSlots) + 1);
  // Running totals: cells of 2, 0 and 3 records start at 0, 2 and 2, and the extra entry holds 5.
  for (int S = 0; S < LSlots; ++S) LSlotStart[S + 1] = LSlotStart[S] + LPairs.DetailCount(LDeepest, S);
  const int LRecords = LPairs.RecordCount();
  FBaseRecords.resize(LRecords);
  {
    // The write positions are a copy, because the loop moves them on while FBaseStart below still
    // needs the original starts.
    TfcxSlotArray LNext;
    LNext.assign(LSlotStart.data(), LSlots);
    for (int P = 0; P < LRecords; ++P)
      FBaseRecords[LNext[FRecordSlots[P]]++] = FAbsolute.empty() ? P : FAbsolute[P];
  }
  const int LBaseNodes = LPairs.BaseNodeCount(LDeepest);
  FBaseStart.resize(LBaseNodes + 1);
  // A base node's list starts where its first slot does, which relies on slots being numbered base
  // node after base node; the extra entry closes the last node's list.
  for (int B = 0; B <= LBaseNodes; ++B)
    FBaseStart[B] = LSlotStart[B < LBaseNodes ? LPairs.NodeFirstSlot(LDeepest, B) : LSlots];
  FRecordSlots = TfcxRecordSlotArray();
  FAbsolute = TfcxLargeArray<int32_t>();
  FBaseBuilt = true;
}

void TfcxDetailRecords::EnsureSecondRecords() const {
  if (FPairs == nullptr || !FSecondStart.empty()) return;
  EnsureBaseRecords();
  const TfcxLevelPairs& LPairs = *FPairs;
  const int LDeepest = LPairs.PairIndex(LPairs.BaseLevelCount() - 1, LPairs.SecondLevelCount() - 1);
  const int LSecondNodes = LPairs.SecondNodeCount(LDeepest);
  // Counts go in one place to the right, so that the running sum turns entry N into the start of
  // node N: counts 2 and 3 give 0, 2, 5.
  FSecondStart.assign(LSecondNodes + 1, 0);
  const int LSlots = LPairs.SlotCount(LDeepest);
  for (int S = 0; S < LSlots; ++S)
    FSecondStart[LPairs.SecondOfSlot(LDeepest, S) + 1] += LPairs.DetailCount(LDeepest, S);
  for (int N = 0; N < LSecondNodes; ++N) FSecondStart[N + 1] += FSecondStart[N];
  FSecondRecords.resize(FBaseRecords.size());
  std::vector<int32_t> LNext(FSecondStart.begin(), FSecondStart.end() - 1);
  // Base node after base node, cell after cell: the base lists are in that order already.
  int32_t LFrom = 0;
  // LFrom passes through the base lists without a gap, so the slots must be visited in ascending
  // order and each with its full count.
  for (int S = 0; S < LSlots; ++S) {
    int32_t& LAt = LNext[LPairs.SecondOfSlot(LDeepest, S)];
    for (int K = LPairs.DetailCount(LDeepest, S); K > 0; --K) FSecondRecords[LAt++] = FBaseRecords[LFrom++];
  }
}

// Before Prepare FBaseStart is empty, so any node number gives an empty span. The span points into
// the list and ends with the next Prepare or Clear.
std::span<const int32_t> TfcxDetailRecords::BaseRecords(int ABaseNode) const {
  EnsureBaseRecords();
  if (ABaseNode < 0 || ABaseNode + 1 >= static_cast<int>(FBaseStart.size())) return {};
  return std::span<const int32_t>(FBaseRecords.data(), FBaseRecords.size())
      .subspan(FBaseStart[ABaseNode], FBaseStart[ABaseNode + 1] - FBaseStart[ABaseNode]);
}

std::span<const int32_t> TfcxDetailRecords::SecondRecords(int ASecondNode) const {
  EnsureSecondRecords();
  if (ASecondNode < 0 || ASecondNode + 1 >= static_cast<int>(FSecondStart.size())) return {};
  return std::span<const int32_t>(FSecondRecords.data(), FSecondRecords.size())
      .subspan(FSecondStart[ASecondNode], FSecondStart[ASecondNode + 1] - FSecondStart[ASecondNode]);
}

int TfcxDetailRecords::Count(int APair, int ABaseNode, int ASecondNode) const {
  if (FPairs == nullptr) return 0;
  const int LSlot = FPairs->Slot(APair, ABaseNode, ASecondNode);
  return LSlot < 0 ? 0 : FPairs->DetailCount(APair, LSlot);
}

int TfcxDetailRecords::Record(int APair, int ABaseNode, int ASecondNode, int ARecIndex) const {
  if (FPairs == nullptr) return -1;
  const int LSlot = FPairs->Slot(APair, ABaseNode, ASecondNode);
  if (LSlot < 0 || ARecIndex < 0 || ARecIndex >= FPairs->DetailCount(APair, LSlot)) return -1;
  EnsureBaseRecords();
  const int LBaseLevels = FPairs->BaseLevelCount();
  const int LSecondLevels = FPairs->SecondLevelCount();
  const int LBaseLevel = FPairs->BaseLevelOfPair(APair);
  const int LSecondLevel = FPairs->SecondLevelOfPair(APair);
  // Also taken when both levels are the last, so such a read never builds the second lists.
  if (LBaseLevel == LBaseLevels - 1)
    return FBaseRecords[FBaseStart[ABaseNode] + FPairs->DetailStart(APair, LSlot) + ARecIndex];
  EnsureSecondRecords();
  if (LSecondLevel == LSecondLevels - 1)
    return FSecondRecords[FSecondStart[ASecondNode] + FPairs->DetailStart(APair, LSlot) + ARecIndex];
  // Through the cells below along the axis with fewer levels below the pair.
  int LIndex = ARecIndex;
  // A tie goes to the base axis. With 3 base and 2 second levels, a cell at level 0 on both
  // compares 2 < 3 and walks the second axis.
  if (LSecondLevels - LSecondLevel < LBaseLevels - LBaseLevel) {
    const int LBelow = FPairs->PairIndex(LBaseLevel, LSecondLevels - 1);
    const int32_t LEnd = FSecondDescendants.End[LSecondLevel + 1][ASecondNode];
    for (int32_t S = FSecondDescendants.First[LSecondLevel + 1][ASecondNode]; S < LEnd; ++S) {
      const int LCell = FPairs->Slot(LBelow, ABaseNode, S);
      if (LCell < 0) continue;
      const int LCount = FPairs->DetailCount(LBelow, LCell);
      if (LIndex < LCount)
        return FSecondRecords[FSecondStart[S] + FPairs->DetailStart(LBelow, LCell) + LIndex];
      // What remains is the index within the cells still ahead: with 3 and 2 records below, index
      // 4 becomes 1 and finds the second record of the next cell.
      LIndex -= LCount;
    }
    return -1;
  }
  const int LBelow = FPairs->PairIndex(LBaseLevels - 1, LSecondLevel);
  const int32_t LEnd = FBaseDescendants.End[LBaseLevel + 1][ABaseNode];
  for (int32_t B = FBaseDescendants.First[LBaseLevel + 1][ABaseNode]; B < LEnd; ++B) {
    const int LCell = FPairs->Slot(LBelow, B, ASecondNode);
    if (LCell < 0) continue;
    const int LCount = FPairs->DetailCount(LBelow, LCell);
    if (LIndex < LCount)
      return FBaseRecords[FBaseStart[B] + FPairs->DetailStart(LBelow, LCell) + LIndex];
    LIndex -= LCount;
  }
  return -1;
}

// Copies whole runs, so a large cell is read with one walk over the cells below instead of one
// walk per record.
void TfcxDetailRecords::AppendRecords(int APair, int ABaseNode, int ASecondNode,
                                      std::vector<int32_t>& AOut) const {
  if (FPairs == nullptr) return;
  const int LSlot = FPairs->Slot(APair, ABaseNode, ASecondNode);
  if (LSlot < 0) return;
  const int LCount = FPairs->DetailCount(APair, LSlot);
  AOut.reserve(AOut.size() + static_cast<size_t>(LCount));
  // The start is a 64-bit sum of the node's start in its list and the cell's offset within that
  // node.
  const auto LAppend = [&AOut](const TfcxLargeArray<int32_t>& AList, int64_t AFrom, int ACount) {
    AOut.insert(AOut.end(), AList.data() + AFrom, AList.data() + AFrom + ACount);
  };
  EnsureBaseRecords();
  const int LBaseLevels = FPairs->BaseLevelCount();
  const int LSecondLevels = FPairs->SecondLevelCount();
  const int LBaseLevel = FPairs->BaseLevelOfPair(APair);
  const int LSecondLevel = FPairs->SecondLevelOfPair(APair);
  if (LBaseLevel == LBaseLevels - 1) {
    LAppend(FBaseRecords, int64_t{FBaseStart[ABaseNode]} + FPairs->DetailStart(APair, LSlot), LCount);
    return;
  }
  EnsureSecondRecords();
  if (LSecondLevel == LSecondLevels - 1) {
    LAppend(FSecondRecords, int64_t{FSecondStart[ASecondNode]} + FPairs->DetailStart(APair, LSlot),
            LCount);
    return;
  }
  // The cells below along the axis with fewer levels below the pair, one run each.
  if (LSecondLevels - LSecondLevel < LBaseLevels - LBaseLevel) {
    const int LBelow = FPairs->PairIndex(LBaseLevel, LSecondLevels - 1);
    const int32_t LEnd = FSecondDescendants.End[LSecondLevel + 1][ASecondNode];
    for (int32_t S = FSecondDescendants.First[LSecondLevel + 1][ASecondNode]; S < LEnd; ++S) {
      const int LCell = FPairs->Slot(LBelow, ABaseNode, S);
      if (LCell >= 0)
        LAppend(FSecondRecords, int64_t{FSecondStart[S]} + FPairs->DetailStart(LBelow, LCell),
                FPairs->DetailCount(LBelow, LCell));
    }
    return;
  }
  const int LBelow = FPairs->PairIndex(LBaseLevels - 1, LSecondLevel);
  const int32_t LEnd = FBaseDescendants.End[LBaseLevel + 1][ABaseNode];
  for (int32_t B = FBaseDescendants.First[LBaseLevel + 1][ABaseNode]; B < LEnd; ++B) {
    // Many descendants may have no cell with this second node; they add nothing.
    const int LCell = FPairs->Slot(LBelow, B, ASecondNode);
    if (LCell >= 0)
      LAppend(FBaseRecords, int64_t{FBaseStart[B]} + FPairs->DetailStart(LBelow, LCell),
              FPairs->DetailCount(LBelow, LCell));
  }
}
