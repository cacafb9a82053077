// The engine's index sorts: they sort arrays of integer indexes or of entry references, never the
// items themselves. Ranges of 13 positions or fewer are sorted by insertion sort, larger ones by a
// quicksort (middle pivot) that keeps its pending ranges in a small bounded array instead of the
// call stack and hands a range that partitions badly to heapsort, so every input is O(n log n).
// Elements that compare equal keep no particular order.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <type_traits>

#include "cube_store/base/fcxList.h"

namespace fcx_detail {

// A range with Hi - Lo <= CSortInsertionLimit is finished by insertion sort.
constexpr int CSortInsertionLimit = 12;

template <class TCompare, class TSwap>
void InsertionSortPositions(int ALo, int AHi, TCompare& ACompare, TSwap& ASwap) {
  for (int I = ALo + 1; I <= AHi; ++I)
    for (int J = I; J > ALo && ACompare(J - 1, J) > 0; --J) ASwap(J - 1, J);
}

template <class TCompare, class TSwap>
void SiftDownPositions(int ALo, int ARoot, int ACount, TCompare& ACompare, TSwap& ASwap) {
  for (;;) {
    int LChild = 2 * ARoot + 1;
    if (LChild >= ACount) return;
    if (LChild + 1 < ACount && ACompare(ALo + LChild, ALo + LChild + 1) < 0) ++LChild;
    if (ACompare(ALo + ARoot, ALo + LChild) >= 0) return;
    ASwap(ALo + ARoot, ALo + LChild);
    ARoot = LChild;
  }
}

template <class TCompare, class TSwap>
void HeapSortPositions(int ALo, int AHi, TCompare& ACompare, TSwap& ASwap) {
  const int LCount = AHi - ALo + 1;
  for (int I = LCount / 2 - 1; I >= 0; --I) SiftDownPositions(ALo, I, LCount, ACompare, ASwap);
  for (int LEnd = LCount - 1; LEnd > 0; --LEnd) {
    ASwap(ALo, ALo + LEnd);
    SiftDownPositions(ALo, 0, LEnd, ACompare, ASwap);
  }
}

// Sorts the positions ALo..AHi of some array. ACompare(p, q) compares the elements at positions p
// and q (negative, 0 or positive), ASwap(p, q) exchanges them, APivot(lo, hi) picks the pivot
// position within lo..hi. The partition never leaves its range, whatever ACompare answers.
template <class TCompare, class TSwap, class TPivot>
void SortPositions(int ALo, int AHi, TCompare&& ACompare, TSwap&& ASwap, TPivot&& APivot) {
  if (AHi <= ALo) return;
  struct TRange {
    int Lo, Hi, Depth;
  };
  // The smaller part is sorted first, so at most log2(n) ranges wait at any time.
  TRange LStack[64];
  int LTop = 0;
  int LLo = ALo, LHi = AHi;
  int LDepth = 2 * std::bit_width(static_cast<uint32_t>(AHi - ALo + 1));
  for (;;) {
    while (LHi - LLo > CSortInsertionLimit) {
      if (LDepth == 0) {
        HeapSortPositions(LLo, LHi, ACompare, ASwap);
        LLo = LHi;
        break;
      }
      --LDepth;
      ASwap(LLo, APivot(LLo, LHi));
      int I = LLo, J = LHi + 1;
      for (;;) {
        while (ACompare(++I, LLo) < 0)
          if (I == LHi) break;
        while (ACompare(LLo, --J) < 0)
          if (J == LLo) break;
        if (I >= J) break;
        ASwap(I, J);
      }
      ASwap(LLo, J);
      if (J - LLo < LHi - J) {
        if (J + 1 < LHi) LStack[LTop++] = {J + 1, LHi, LDepth};
        LHi = J - 1;
      } else {
        if (LLo < J - 1) LStack[LTop++] = {LLo, J - 1, LDepth};
        LLo = J + 1;
      }
    }
    InsertionSortPositions(LLo, LHi, ACompare, ASwap);
    if (LTop == 0) return;
    --LTop;
    LLo = LStack[LTop].Lo;
    LHi = LStack[LTop].Hi;
    LDepth = LStack[LTop].Depth;
  }
}

inline void CheckSortRange(std::size_t ASize, int ALo, int AHi) {
  if (ALo < 0) fcxListError("List index out of bounds (%d)", ALo);
  if (AHi >= 0 && static_cast<std::size_t>(AHi) >= ASize)
    fcxListError("List index out of bounds (%d)", AHi);
}

// The order key of a parallel-array element: the Index of a referenced entry (-1 for nil), or
// the element itself when it is an integer position.
template <class TLink>
int64_t LinkKey(const TLink& ALink) {
  if constexpr (std::is_pointer_v<TLink>)
    return ALink == nullptr ? -1 : static_cast<int64_t>(ALink->Index);
  else
    return static_cast<int64_t>(ALink);
}

}  // namespace fcx_detail

// Sorts AIndexes[ALo..AHi] by ACompare(a, b), which receives two index values and returns
// negative, 0 or positive. Nothing happens when ALo >= AHi; raises EListError
// "List index out of bounds (%d)" when ALo..AHi is not inside AIndexes.
template <class TCompare>
void fcxSortIndexes(std::span<int> AIndexes, int ALo, int AHi, TCompare&& ACompare) {
  if (ALo >= AHi) return;
  fcx_detail::CheckSortRange(AIndexes.size(), ALo, AHi);
  int* const LData = AIndexes.data();
  fcx_detail::SortPositions(
      ALo, AHi, [&](int P, int Q) { return ACompare(LData[P], LData[Q]); },
      [LData](int P, int Q) { std::swap(LData[P], LData[Q]); },
      [](int Lo, int Hi) { return Lo + (Hi - Lo) / 2; });
}

// Sorts the entry references AEntries[ALo..AHi] of a dictionary, moving the parallel arrays
// (AParallel, e.g. attribute link columns: entry references or integer positions) in step.
// - ANullEntry, when not nil and found in ALo..AHi, is moved to ALo and takes no part in the sort.
// - With 0 <= AKeyArray < AParallel.size() the order is that of AParallel[AKeyArray]'s Index of
//   the referenced entries (nil first); otherwise that of ACompare(entry1, entry2).
// Nothing happens when ALo >= AHi; raises EListError when ALo..AHi is not inside AEntries or
// inside every parallel array.
template <class TEntry, class TLink, class TCompare>
void fcxSortEntries(std::span<TEntry*> AEntries, int ALo, int AHi, const TEntry* ANullEntry,
                    std::span<const std::span<TLink>> AParallel, int AKeyArray,
                    TCompare&& ACompare) {
  if (ALo >= AHi) return;
  fcx_detail::CheckSortRange(AEntries.size(), ALo, AHi);
  for (const std::span<TLink>& LArray : AParallel)
    fcx_detail::CheckSortRange(LArray.size(), ALo, AHi);
  TEntry** const LEntries = AEntries.data();
  auto LSwap = [&](int P, int Q) {
    std::swap(LEntries[P], LEntries[Q]);
    for (const std::span<TLink>& LArray : AParallel) std::swap(LArray[P], LArray[Q]);
  };
  if (ANullEntry != nullptr)
    for (int I = ALo; I <= AHi; ++I)
      if (LEntries[I] == ANullEntry) {
        LSwap(ALo, I);
        ++ALo;
        break;
      }
  auto LMiddle = [](int Lo, int Hi) { return Lo + (Hi - Lo) / 2; };
  if (AKeyArray >= 0 && static_cast<std::size_t>(AKeyArray) < AParallel.size()) {
    const TLink* const LKeys = AParallel[AKeyArray].data();
    fcx_detail::SortPositions(
        ALo, AHi,
        [LKeys](int P, int Q) {
          const int64_t A = fcx_detail::LinkKey(LKeys[P]), B = fcx_detail::LinkKey(LKeys[Q]);
          return A < B ? -1 : (A > B ? 1 : 0);
        },
        LSwap, LMiddle);
  } else {
    fcx_detail::SortPositions(
        ALo, AHi, [&](int P, int Q) { return ACompare(LEntries[P], LEntries[Q]); }, LSwap, LMiddle);
  }
}
