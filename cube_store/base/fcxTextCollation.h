// Fast paths for hashing and sorting text values under the collation (rtl::CompareText ignoring
// case, rtl::CompareStr with case), shared by the text processors.
// - Simple texts (every character printable ASCII, 0x20..0x7E) are compared character by
//   character in the current collation locale: each character has a primary rank, characters of
//   equal rank are equal ignoring case, and a tertiary rank orders them with case. The model is
//   derived from the collation itself and checked against it (single characters and every pair of
//   characters); where the check fails, Valid is false and callers use collation keys.
// - A key sort orders items by byte keys, eight bytes at a time, most significant first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TfcxAsciiCollation {
  bool Valid = false;
  uint8_t Primary[128] = {};   // 2.. for printable ASCII, 0 otherwise
  uint8_t Tertiary[128] = {};  // 1.. within the characters of one primary rank
  uint8_t Fold[128] = {};      // the first character (in collation order) of the same primary rank
};

// The model for the current collation locale (built on first use of each locale, then cached).
const TfcxAsciiCollation& fcxAsciiCollation();

template <class TChar>
bool fcxIsSimpleText(std::basic_string_view<TChar> AText) {
  for (const TChar C : AText)
    if (C < 0x20 || C > 0x7E) return false;
  return true;
}

// A hash of a simple text that is equal for texts equal ignoring case.
template <class TChar>
uint32_t fcxFoldHash(std::basic_string_view<TChar> AText, const TfcxAsciiCollation& AModel) {
  uint64_t H = 0xcbf29ce484222325ULL;
  for (const TChar C : AText) H = (H ^ AModel.Fold[static_cast<unsigned>(C)]) * 0x100000001b3ULL;
  return static_cast<uint32_t>(H ^ (H >> 32));
}

// The sort key of a simple text: the primary ranks, and with ACaseSensitive a 1 and the tertiary
// ranks after them. Byte order of keys is the collation order of the texts. Writes
// AText.size() bytes (2 * AText.size() + 1 with ACaseSensitive) at ADest.
template <class TChar>
void fcxWriteSimpleKey(std::basic_string_view<TChar> AText, const TfcxAsciiCollation& AModel,
                       bool ACaseSensitive, char* ADest) {
  for (const TChar C : AText) *ADest++ = static_cast<char>(AModel.Primary[static_cast<unsigned>(C)]);
  if (!ACaseSensitive) return;
  *ADest++ = '\x01';
  for (const TChar C : AText) *ADest++ = static_cast<char>(AModel.Tertiary[static_cast<unsigned>(C)]);
}

// As fcxWriteSimpleKey, appending to AKeys.
template <class TChar>
void fcxAppendSimpleKey(std::basic_string_view<TChar> AText, const TfcxAsciiCollation& AModel,
                        bool ACaseSensitive, std::string& AKeys) {
  const size_t LAt = AKeys.size();
  AKeys.resize(LAt + AText.size() * (ACaseSensitive ? 2 : 1) + (ACaseSensitive ? 1 : 0));
  fcxWriteSimpleKey(AText, AModel, ACaseSensitive, AKeys.data() + LAt);
}

// Sorts AItems ascending by AKey(item), a byte string without zero bytes (a proper prefix sorts
// first); items with equal keys are ordered by ALess(item1, item2).
template <class TKey, class TLess>
void fcxSortByKeys(std::span<uint32_t> AItems, TKey&& AKey, TLess&& ALess) {
  struct TItem {
    uint64_t Chunk;
    uint32_t Item;
  };
  struct TRange {
    size_t Lo, Hi, Depth;
  };
  constexpr size_t CPrefetch = 16;
  std::vector<TItem> LWork(AItems.size());
  for (size_t I = 0; I < AItems.size(); ++I) LWork[I].Item = AItems[I];
  std::vector<TRange> LPending{{0, LWork.size(), 0}};
  while (!LPending.empty()) {
    const TRange LRange = LPending.back();
    LPending.pop_back();
    for (size_t I = LRange.Lo; I < LRange.Hi; ++I) {
      // The keys are read in the order of the items, not of memory: fetch ahead.
      if (I + CPrefetch < LRange.Hi)
        __builtin_prefetch(AKey(LWork[I + CPrefetch].Item).data() + LRange.Depth);
      const std::string_view LKey = AKey(LWork[I].Item);
      uint64_t LChunk = 0;
      for (size_t B = 0; B < 8; ++B) {
        const size_t P = LRange.Depth + B;
        LChunk = (LChunk << 8) | (P < LKey.size() ? static_cast<uint8_t>(LKey[P]) : 0);
      }
      LWork[I].Chunk = LChunk;
    }
    std::sort(LWork.begin() + LRange.Lo, LWork.begin() + LRange.Hi,
              [](const TItem& A, const TItem& B) { return A.Chunk < B.Chunk; });
    for (size_t A = LRange.Lo; A < LRange.Hi;) {
      size_t B = A + 1;
      while (B < LRange.Hi && LWork[B].Chunk == LWork[A].Chunk) ++B;
      if (B - A > 1) {
        // Equal chunks: either every key goes on (no zero bytes) or every key ended here.
        if (AKey(LWork[A].Item).size() > LRange.Depth + 8)
          LPending.push_back({A, B, LRange.Depth + 8});
        else
          std::sort(LWork.begin() + A, LWork.begin() + B,
                    [&](const TItem& X, const TItem& Y) { return ALess(X.Item, Y.Item); });
      }
      A = B;
    }
  }
  for (size_t I = 0; I < AItems.size(); ++I) AItems[I] = LWork[I].Item;
}
