// The load-time hash index of a dictionary: finds the entry that holds a value equal to a raw
// value in expected constant time. Made by the dictionary's processor (CreateHash), which knows how
// its values hash and compare; it holds entry ids only and lives while the dictionary loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/dictionary/fcxRawValue.h"

// Starts fetching the memory at AAddress into the caches. Written as the instruction where there
// is one, because the vectoriser drops __builtin_prefetch from the loops it vectorises.
inline void fcxPrefetch(const void* AAddress) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(AAddress)));
#else
  __builtin_prefetch(AAddress);
#endif
}

// Makes the entries of the values a batch lookup did not find.
class IfcxEntryMaker {
 public:
  virtual ~IfcxEntryMaker() = default;
  // A new entry holding value AIndex of the batch being looked up.
  virtual TfcxCommonUV MakeEntry(int AIndex) = 0;
};

class TfcxUVHash {
 public:
  TfcxUVHash() = default;
  TfcxUVHash(const TfcxUVHash&) = delete;
  TfcxUVHash& operator=(const TfcxUVHash&) = delete;
  virtual ~TfcxUVHash() = default;

  // The entry whose value equals ARaw's (ARaw holds a value), or fcxNoUV.
  virtual TfcxCommonUV Find(const TfcxRawValue& ARaw) = 0;
  // Adds AEntry, just made from the raw value of the last Find, which missed.
  virtual void Add(TfcxCommonUV AEntry) = 0;
  // Adds an entry that was made before the index existed.
  virtual void AddEntry(TfcxCommonUV AEntry) = 0;
  // Find and, on a miss, AMaker.MakeEntry and Add, for each value of ABatch in order; AEntries[I]
  // receives the entry of value I. Nulls are skipped (their AEntries[I] stay as they are). The
  // batch's kind must be the raw member the processor reads. Faster than one Find per value.
  virtual void FindOrAddBatch(const TfcxValueBatch& ABatch, TfcxCommonUV* AEntries,
                              IfcxEntryMaker& AMaker);
  // Makes room for ACount entries in all, so that adding them does not rehash; a hint.
  virtual void Reserve(size_t) {}
  // Bytes held by the index.
  virtual size_t AllocatedBytes() const { return 0; }
};

// Values of a batch looked up together, so that their slots are fetched from memory at once.
inline constexpr int fcxHashBatchSize = 64;

// Open-addressing slots of entry ids with a 32-bit tag each (a hash of the value, or the value
// itself where it fits), linear probing. A table that fits the caches is kept at most a quarter
// full, so that a probe seldom goes on; a larger one at most 70% full. The owner supplies the
// equality test on probing. Batches spread their tags first (Spread), fetch the slots (Prefetch)
// and then probe with the spread tags, which stay valid when the table grows in between.
class TfcxHashSlots {
 public:
  // The tag's bits spread over the index (the finaliser of MurmurHash3), so that tags that are
  // values (small integers, say) fill the table evenly.
  static uint32_t Spread(uint32_t ATag) {
    ATag ^= ATag >> 16;
    ATag *= 0x85ebca6bU;
    ATag ^= ATag >> 13;
    ATag *= 0xc2b2ae35U;
    ATag ^= ATag >> 16;
    return ATag;
  }
  // The entry of the first slot with ATag for which AEqual(entry) holds, or fcxNoUV.
  template <class TEqual>
  TfcxCommonUV Find(uint32_t ATag, TEqual&& AEqual) const {
    if (FSlots.empty()) return fcxNoUV;
    for (size_t I = Spread(ATag) & FMask;; I = (I + 1) & FMask) {
      const TSlot& LSlot = FSlots[I];
      if (LSlot.EntryPlus1 == 0) return fcxNoUV;
      if (LSlot.Tag == ATag && AEqual(LSlot.EntryPlus1 - 1)) return LSlot.EntryPlus1 - 1;
    }
  }
  // The entry of the first slot with ATag, or fcxNoUV: the one to test first.
  TfcxCommonUV FirstWithTag(uint32_t ATag) const {
    return Find(ATag, [](TfcxCommonUV) { return true; });
  }
  // Find for a tag whose spread is ASpread, adding AMake() (a new entry) under ATag on a miss.
  template <class TEqual, class TMake>
  TfcxCommonUV FindOrAdd(uint32_t ASpread, uint32_t ATag, TEqual&& AEqual, TMake&& AMake) {
    if (FSlots.empty()) Grow(1);
    for (size_t I = ASpread & FMask;; I = (I + 1) & FMask) {
      TSlot& LSlot = FSlots[I];
      if (LSlot.EntryPlus1 == 0) {
        const TfcxCommonUV LEntry = AMake();
        if (Full(FCount + 1)) {
          Grow(FCount + 1);
          Place(ATag, LEntry);
        } else {
          LSlot = {ATag, LEntry + 1};
        }
        ++FCount;
        return LEntry;
      }
      if (LSlot.Tag == ATag && AEqual(LSlot.EntryPlus1 - 1)) return LSlot.EntryPlus1 - 1;
    }
  }
  // Whether fetching slots ahead pays: the table is larger than the caches keep at hand.
  bool Large() const { return FSlots.size() > CCachedSlots; }
  // Starts fetching the slots where a tag with spread ASpread is looked for.
  void Prefetch(uint32_t ASpread) const {
    if (!FSlots.empty()) fcxPrefetch(&FSlots[ASpread & FMask]);
  }
  // Adds AEntry under ATag (no test for an equal entry).
  void Add(uint32_t ATag, TfcxCommonUV AEntry) {
    if (Full(FCount + 1)) Grow(FCount + 1);
    Place(ATag, AEntry);
    ++FCount;
  }
  // Makes room for ACount entries in all.
  void Reserve(size_t ACount) {
    if (Full(ACount)) Grow(ACount);
  }
  void Clear() {
    FSlots = {};
    FMask = 0;
    FCount = 0;
  }
  size_t Count() const { return FCount; }
  size_t AllocatedBytes() const { return FSlots.capacity() * sizeof(TSlot); }
  template <class TVisit>
  void ForEach(TVisit&& AVisit) const {
    for (const TSlot& LSlot : FSlots)
      if (LSlot.EntryPlus1 != 0) AVisit(LSlot.EntryPlus1 - 1);
  }

 private:
  // Zero bytes are an empty slot, so that a new table needs no filling.
  struct TSlot {
    uint32_t Tag;
    uint32_t EntryPlus1;
  };
  static constexpr size_t CCachedSlots = 32768;
  static constexpr size_t CSparseSlots = 4096;

  // ACount entries would fill more of the table than it may hold.
  bool Full(size_t ACount) const { return Full(ACount, FSlots.size()); }
  static bool Full(size_t ACount, size_t ASize) {
    return ASize <= CSparseSlots ? 4 * ACount > ASize : 10 * ACount > 7 * ASize;
  }
  void Place(uint32_t ATag, TfcxCommonUV AEntry) {
    size_t I = Spread(ATag) & FMask;
    while (FSlots[I].EntryPlus1 != 0) I = (I + 1) & FMask;
    FSlots[I] = {ATag, AEntry + 1};
  }
  // Rehashes into the smallest power of two of slots (at least 64) that holds ACount entries.
  void Grow(size_t ACount);

  TfcxLargeArray<TSlot> FSlots;
  size_t FMask = 0;
  size_t FCount = 0;
};

// Spreads the bits of a 64-bit key over a 32-bit hash (the finaliser of MurmurHash3).
inline uint32_t fcxMixHash(uint64_t AKey) {
  AKey ^= AKey >> 33;
  AKey *= 0xff51afd7ed558ccdULL;
  AKey ^= AKey >> 33;
  AKey *= 0xc4ceb9fe1a85ec53ULL;
  AKey ^= AKey >> 33;
  return static_cast<uint32_t>(AKey);
}

namespace fcx_detail {

inline uint64_t Fold(uint64_t A, uint64_t B) {
  const unsigned __int128 LProduct = static_cast<unsigned __int128>(A) * B;
  return static_cast<uint64_t>(LProduct) ^ static_cast<uint64_t>(LProduct >> 64);
}
inline uint64_t Load64(const unsigned char* P) {
  uint64_t V;
  __builtin_memcpy(&V, P, 8);
  return V;
}
inline uint64_t Load32(const unsigned char* P) {
  uint32_t V;
  __builtin_memcpy(&V, P, 4);
  return V;
}

}  // namespace fcx_detail

// Whether the ASize bytes at A and at B are the same; short runs are compared in a few loads.
inline bool fcxSameBytes(const void* A, const void* B, size_t ASize) {
  using namespace fcx_detail;
  const auto* P = static_cast<const unsigned char*>(A);
  const auto* Q = static_cast<const unsigned char*>(B);
  if (ASize > 16) return __builtin_memcmp(P, Q, ASize) == 0;
  if (ASize >= 8) return Load64(P) == Load64(Q) && Load64(P + ASize - 8) == Load64(Q + ASize - 8);
  if (ASize >= 4) return Load32(P) == Load32(Q) && Load32(P + ASize - 4) == Load32(Q + ASize - 4);
  for (size_t I = 0; I < ASize; ++I)
    if (P[I] != Q[I]) return false;
  return true;
}

// A 32-bit hash of ASize bytes: sixteen bytes at a time folded by a 64 x 64 -> 128-bit multiply;
// a text of up to 16 bytes costs one multiply and a final one.
inline uint32_t fcxBytesHash(const void* AData, size_t ASize) {
  using namespace fcx_detail;
  constexpr uint64_t K0 = 0xa0761d6478bd642fULL, K1 = 0xe7037ed1a0b428dbULL,
                     K2 = 0x8ebc6af09c88c6e3ULL;
  const auto* P = static_cast<const unsigned char*>(AData);
  uint64_t LSeed = K0 ^ ASize;
  uint64_t A, B;
  if (ASize <= 16) {
    if (ASize >= 8) {
      A = Load64(P);
      B = Load64(P + ASize - 8);
    } else if (ASize >= 4) {
      A = Load32(P);
      B = Load32(P + ASize - 4);
    } else if (ASize > 0) {
      A = (uint64_t{P[0]} << 16) | (uint64_t{P[ASize >> 1]} << 8) | P[ASize - 1];
      B = 0;
    } else {
      A = B = 0;
    }
  } else {
    size_t LLeft = ASize;
    while (LLeft > 16) {
      LSeed = Fold(Load64(P) ^ K1, Load64(P + 8) ^ LSeed);
      P += 16;
      LLeft -= 16;
    }
    A = Load64(P + LLeft - 16);
    B = Load64(P + LLeft - 8);
  }
  const uint64_t H = Fold(K1 ^ ASize, Fold(A ^ K1, B ^ LSeed) ^ K2);
  return static_cast<uint32_t>(H ^ (H >> 32));
}
