/*
 * Looks up a batch value by value, making an entry on each miss, and rehashes the slot table from
 * stored tags without reading values.
 */
#include "cube_store/dictionary/fcxUVHash.h"

void TfcxUVHash::FindOrAddBatch(const TfcxValueBatch& ABatch, TfcxCommonUV* AEntries,
                                IfcxEntryMaker& AMaker) {
  TfcxRawValue LRaw;
  for (int I = 0; I < ABatch.Count; ++I) {
    if (ABatch.IsNull(I)) continue;
    ABatch.GetRaw(I, LRaw);
    TfcxCommonUV LEntry = Find(LRaw);
    if (LEntry == fcxNoUV) {
      LEntry = AMaker.MakeEntry(I);
      Add(LEntry);
    }
    AEntries[I] = LEntry;
  }
}

void TfcxHashSlots::Grow(size_t ACount) {
  // For 1025 entries, 4096 slots are too few (4 * 1025 > 4096), so the size becomes 8192.
  size_t LSize = FSlots.empty() ? 64 : FSlots.size();
  while (Full(ACount, LSize)) LSize *= 2;
  if (LSize == FSlots.size()) return;
  TfcxLargeArray<TSlot> LOld = std::move(FSlots);
  FSlots.resize(LSize);
  FMask = LSize - 1;
  for (const TSlot& LSlot : LOld)
    if (LSlot.EntryPlus1 != 0) Place(LSlot.Tag, LSlot.EntryPlus1 - 1);
}
