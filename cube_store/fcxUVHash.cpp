/*
 * Doubles the slots from 64, so the mask stays valid, and replaces entries by stored hash.
 */
#include "cube_store/fcxUVHash.h"

void TfcxHashSlots::Grow() {
  std::vector<TSlot> LOld = std::move(FSlots);
  const size_t LSize = LOld.empty() ? 64 : 2 * LOld.size();
  FSlots.assign(LSize, TSlot{0, fcxNoUV});
  FMask = LSize - 1;
  for (const TSlot& LSlot : LOld)
    if (LSlot.Entry != fcxNoUV) Place(LSlot.Hash, LSlot.Entry);
}
