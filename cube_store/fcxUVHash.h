// The load-time hash index of a dictionary: finds the entry that holds a value equal to a raw
// value in expected constant time. Made by the dictionary's processor (CreateHash), which knows how
// its values hash and compare; it holds entry ids only and lives while the dictionary loads.
#pragma once

#include <cstdint>
#include <vector>

#include "cube_store/fcxRawValue.h"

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
};

// Open-addressing slots of entry ids with a 32-bit hash each, linear probing, at most half full.
// The owner supplies the equality test on probing.
class TfcxHashSlots {
 public:
  struct TSlot {
    uint32_t Hash;
    TfcxCommonUV Entry;  // fcxNoUV: empty
  };

  // The entry of the first slot with AHash for which AEqual(entry) holds, or fcxNoUV.
  template <class TEqual>
  TfcxCommonUV Find(uint32_t AHash, TEqual&& AEqual) const {
    if (FSlots.empty()) return fcxNoUV;
    for (size_t I = AHash & FMask;; I = (I + 1) & FMask) {
      const TSlot& LSlot = FSlots[I];
      if (LSlot.Entry == fcxNoUV) return fcxNoUV;
      if (LSlot.Hash == AHash && AEqual(LSlot.Entry)) return LSlot.Entry;
    }
  }
  // Adds AEntry under AHash (no test for an equal entry).
  void Add(uint32_t AHash, TfcxCommonUV AEntry) {
    if (2 * (FCount + 1) > FSlots.size()) Grow();
    Place(AHash, AEntry);
    ++FCount;
  }
  void Clear() {
    FSlots.clear();
    FMask = 0;
    FCount = 0;
  }
  size_t Count() const { return FCount; }
  template <class TVisit>
  void ForEach(TVisit&& AVisit) const {
    for (const TSlot& LSlot : FSlots)
      if (LSlot.Entry != fcxNoUV) AVisit(LSlot.Entry);
  }

 private:
  void Place(uint32_t AHash, TfcxCommonUV AEntry) {
    size_t I = AHash & FMask;
    while (FSlots[I].Entry != fcxNoUV) I = (I + 1) & FMask;
    FSlots[I] = {AHash, AEntry};
  }
  void Grow();

  std::vector<TSlot> FSlots;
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
