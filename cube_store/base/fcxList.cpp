/*
 * Keeps the sorted view of an ordered list in step with its item array, and holds the lists' error
 * and growth helpers. An insertion or a move first renumbers FIndex and FOrder so that they stay
 * inverse, then the one affected item is placed by binary search or the view is marked not Sorted.
 * ReIndex sorts everything anew; lookups answer only while the view is Sorted.
 */
#include "cube_store/base/fcxList.h"

#include <chrono>
#include <random>
#include <string>

#include "cube_store/base/fcxSort.h"

void fcxListError(std::string_view AFormat, int AData) {
  std::string LMessage(AFormat);
  const std::size_t LAt = LMessage.find("%d");
  if (LAt != std::string::npos) LMessage.replace(LAt, 2, std::to_string(AData));
  throw rtl::EListError(LMessage);
}

// Without a fixed step the capacities run 0, 4, 8, 12, 28, 44, 60, 76, 95.
int fcxListGrowth(int ACapacity, int AAddBy) {
  if (AAddBy > 0) return AAddBy;
  if (ACapacity > 64) return ACapacity / 4;
  if (ACapacity > 8) return 16;
  return 4;
}

namespace fcx_detail {

namespace {
constexpr std::string_view CNotSorted = "Operation not allowed with nonsorted list";
}

void TOrderView::Reserve(int ACapacity) {
  if (ACapacity < static_cast<int>(FIndex.capacity())) {
    FIndex.shrink_to_fit();
    FOrder.shrink_to_fit();
  }
  FIndex.reserve(ACapacity);
  FOrder.reserve(ACapacity);
}

int TOrderView::CompareItems(int AIndex1, int AIndex2) const {
  const int LResult = FCompare ? FCompare(AIndex1, AIndex2) : 0;
  return LResult != 0 ? LResult : fcxCompareInt(AIndex1, AIndex2);
}

void TOrderView::RewriteOrder(int AFrom, int ATo) {
  for (int P = AFrom; P <= ATo; ++P) FOrder[FIndex[P]] = P;
}

// Expects the other items to be in order already. All compares come before the first change, so
// one that raises leaves both arrays intact.
void TOrderView::Place(int AIndex) {
  const int LFrom = FOrder[AIndex];
  // Binary search over the positions of the other items: position K of the search stands for
  // position K of the view when K < LFrom, else K + 1.
  int LLo = 0, LHi = Count() - 2;
  while (LLo <= LHi) {
    const int LMid = LLo + (LHi - LLo) / 2;
    const int LOther = FIndex[LMid < LFrom ? LMid : LMid + 1];
    if (CompareItems(AIndex, LOther) < 0)
      LHi = LMid - 1;
    else
      LLo = LMid + 1;
  }
  // LTo is the final position: going from 1 to 3, the items at 2 and 3 step back to 1 and 2, and
  // FOrder is rewritten for positions 1..3 only.
  const int LTo = LLo;
  if (LTo == LFrom) return;
  const auto LBegin = FIndex.begin();
  if (LTo < LFrom) {
    std::rotate(LBegin + LTo, LBegin + LFrom, LBegin + LFrom + 1);
    RewriteOrder(LTo, LFrom);
  } else {
    std::rotate(LBegin + LFrom, LBegin + LFrom + 1, LBegin + LTo + 1);
    RewriteOrder(LFrom, LTo);
  }
}

void TOrderView::PlaceOrUnsort(int AIndex) {
  // A binary search needs an ordered view, so a view not Sorted stays so until ReIndex, even with
  // AutoSort on.
  if (!FAutoSort || !FSorted) {
    FSorted = false;
    return;
  }
  try {
    Place(AIndex);
  } catch (...) {
    FSorted = false;
    throw;
  }
}

// Inserting at 1 into FIndex 1, 0 renumbers it to 2, 0 and appends 1; FOrder 1, 0 becomes 1, 2, 0.
void TOrderView::Inserted(int AIndex) {
  const int LLast = Count();  // the position the new item takes first
  if (AIndex < LLast)
    for (int& LItem : FIndex)
      if (LItem >= AIndex) ++LItem;
  FOrder.insert(FOrder.begin() + AIndex, LLast);
  FIndex.push_back(AIndex);
  PlaceOrUnsort(AIndex);
}

void TOrderView::Deleted(int AIndex) {
  const int LPosition = FOrder[AIndex];
  FIndex.erase(FIndex.begin() + LPosition);
  for (int& LItem : FIndex)
    if (LItem > AIndex) --LItem;
  FOrder.erase(FOrder.begin() + AIndex);
  // The remaining items keep their relative order, so no search is needed; only positions from
  // LPosition on have shifted.
  RewriteOrder(LPosition, Count() - 1);
  if (!FAutoSort) FSorted = false;
}

void TOrderView::Put(int AIndex) { PlaceOrUnsort(AIndex); }

// Moving item 0 to 2 turns FIndex 0, 1, 2 into 2, 0, 1 and FOrder into 1, 2, 0.
void TOrderView::Moved(int ACurIndex, int ANewIndex) {
  for (int& LItem : FIndex) {
    if (LItem == ACurIndex)
      LItem = ANewIndex;
    else if (ACurIndex < ANewIndex && LItem > ACurIndex && LItem <= ANewIndex)
      --LItem;
    else if (ACurIndex > ANewIndex && LItem >= ANewIndex && LItem < ACurIndex)
      ++LItem;
  }
  const auto LBegin = FOrder.begin();
  if (ACurIndex < ANewIndex)
    std::rotate(LBegin + ACurIndex, LBegin + ACurIndex + 1, LBegin + ANewIndex + 1);
  else
    std::rotate(LBegin + ANewIndex, LBegin + ACurIndex, LBegin + ACurIndex + 1);
  // The item keeps its sort position unless the index tie-break now orders it differently.
  PlaceOrUnsort(ANewIndex);
}

void TOrderView::Cleared() {
  FIndex = {};
  FOrder = {};
  FSorted = true;
}

void TOrderView::ReIndex() {
  FSorted = false;
  const int LCount = Count();
  std::minstd_rand LRandom(
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  // Needs ALo < AHi for a random pivot, as the remainder would otherwise divide by zero. For 4 and
  // 9 the middle is 6, a random one 4..8.
  auto LPivot = [&](int ALo, int AHi) {
    if (!FUseRandomMiddle) return ALo + (AHi - ALo) / 2;
    return ALo + static_cast<int>(LRandom() % static_cast<unsigned>(AHi - ALo));
  };
  int* const LIndex = FIndex.data();
  try {
    SortPositions(
        0, LCount - 1, [&](int P, int Q) { return CompareItems(LIndex[P], LIndex[Q]); },
        [LIndex](int P, int Q) { std::swap(LIndex[P], LIndex[Q]); }, LPivot);
  } catch (...) {
    // Swaps keep FIndex a permutation even when a compare raises midway, so FOrder can still be
    // rebuilt as its inverse.
    RewriteOrder(0, LCount - 1);
    throw;
  }
  RewriteOrder(0, LCount - 1);
  FSorted = true;
}

void TOrderView::SetCompare(TfcxIntegerCompare ACompare) {
  FCompare = std::move(ACompare);
  if (FAutoSort)
    ReIndex();
  else
    FSorted = false;
}

void TOrderView::SetAutoSort(bool AValue) {
  // Sorting comes before the flag is stored, so a compare that raises leaves AutoSort unchanged.
  if (AValue && !FSorted) ReIndex();
  FAutoSort = AValue;
}

void TOrderView::RequireSorted(int AData) const {
  if (!FSorted) fcxListError(CNotSorted, AData);
}

int TOrderView::BaseIndex(int APosition) const {
  RequireSorted(APosition);
  if (APosition < 0 || APosition >= Count())
    fcxListError("List index out of bounds (%d)", APosition);
  return FIndex[APosition];
}

int TOrderView::Order(int AIndex) const {
  RequireSorted(AIndex);
  if (AIndex < 0 || AIndex >= Count()) fcxListError("List index out of bounds (%d)", AIndex);
  return FOrder[AIndex];
}

}  // namespace fcx_detail
