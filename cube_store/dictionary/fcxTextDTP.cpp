/*
 * Stores unique texts, byte or UTF-16, and finds, compares, hashes and sorts them under the
 * platform's collation. An incoming value is reduced to a view of its characters. The hash looks
 * it up by exact bytes and then, when case or collation can matter, by a looser hash whose hits a
 * real comparison confirms. A miss leaves both hash values in the table object, so Add must follow
 * the Find it belongs to. Stored texts sit in small records or arena blocks, and sorting works on
 * generated keys. Thin classes at the end bind this to variants and streams.
 */
#include "cube_store/dictionary/fcxTextDTP.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "cube_store/base/fcxStreams.h"
#include "cube_store/base/fcxTextCollation.h"
#include "cube_store/dictionary/fcxUVHash.h"
#include "platform/base/rtlCollation.h"

namespace {

constexpr uint16_t CBuckets = 65521;
// Chunks start small (a field of few values stays small) and double up to the largest size.
constexpr size_t CFirstChunkChars = 256;
// Counted in characters, not bytes, so a full-size chunk of char16_t takes twice the memory of one
// of char.
constexpr size_t CChunkChars = 256 * 1024;

// Picks the member of the raw value that matches the character type. The view points into ARaw, so
// it is valid only while ARaw lives unchanged. The primary template has no body, so another
// character type needs its own specialization.
template <class TChar>
std::basic_string_view<TChar> RawText(const TfcxRawValue& ARaw);
template <>
std::string_view RawText<char>(const TfcxRawValue& ARaw) {
  return ARaw.Text;
}
template <>
std::u16string_view RawText<char16_t>(const TfcxRawValue& ARaw) {
  return ARaw.WideText;
}

template <class TChar>
void SetRawText(TfcxRawValue& ARaw, std::basic_string_view<TChar> AText);
template <>
void SetRawText<char>(TfcxRawValue& ARaw, std::string_view AText) {
  ARaw.Text.assign(AText);
}
template <>
void SetRawText<char16_t>(TfcxRawValue& ARaw, std::u16string_view AText) {
  ARaw.WideText.assign(AText);
}

std::string CollationKeyOf(std::string_view AText) { return rtl::CollationKey(AText); }
std::string CollationKeyOf(std::u16string_view AText) { return rtl::CollationKeyW(AText); }

template <class TChar>
uint32_t ExactHash(std::basic_string_view<TChar> AText) {
  return fcxBytesHash(AText.data(), AText.size() * sizeof(TChar));
}

// Two tables: one by the exact characters, which serves repeated values without any collation
// work, and one by a hash that is equal for texts equal under the collation, which finds an equal
// entry with other bytes (other case, ignorable characters, other normalisation). While every text
// is simple the second hash comes from the ASCII model; the first other text switches it, for good,
// to collation keys.
template <class TChar>
class TfcxTextUVHash final : public TfcxUVHash {
 public:
  using TText = std::basic_string_view<TChar>;

  // An ASCII model that is not valid puts the table on collation keys from the start. The case
  // setting is read once, and it decides for the table's life whether simple texts are entered in
  // FLoose.
  explicit TfcxTextUVHash(const TfcxPointerDTP<TChar>& AProcessor)
      : FProcessor(AProcessor),
        FModel(fcxAsciiCollation()),
        FIgnoreCase(AProcessor.IgnoreCase()),
        FSimple(FModel.Valid) {}

  TfcxCommonUV Find(const TfcxRawValue& ARaw) override {
    return FindText(RawText<TChar>(ARaw), ExactHash(RawText<TChar>(ARaw)));
  }

  // Uses the hashes left by the last FindText, so no other lookup may come between that miss and
  // this call. For simple texts compared with case FLastLoose is stale, but FLoose is not filled
  // then.
  void Add(TfcxCommonUV AEntry) override {
    FExact.Add(FLastExact, AEntry);
    if (!FSimple || FIgnoreCase) FLoose.Add(FLastLoose, AEntry);
  }

  // Indexes an entry whose text is already stored, without a preceding Find. FExact gets it first
  // because UseCollationKeys rebuilds FLoose from FExact; the return then keeps the entry from
  // being added to FLoose twice.
  void AddEntry(TfcxCommonUV AEntry) override {
    const TText LText = FProcessor.Text(AEntry);
    FExact.Add(ExactHash(LText), AEntry);
    if (FSimple && !fcxIsSimpleText(LText)) {
      UseCollationKeys();  // indexes AEntry too
      return;
    }
    if (!FSimple || FIgnoreCase) FLoose.Add(LooseHash(LText), AEntry);
  }

  void Reserve(size_t ACount) override {
    FExact.Reserve(ACount);
    if (!FSimple || FIgnoreCase) FLoose.Reserve(ACount);
  }
  size_t AllocatedBytes() const override {
    return FExact.AllocatedBytes() + FLoose.AllocatedBytes();
  }

  // In a table larger than the caches, three passes over each part of the batch: the slots are
  // fetched, then the entry a slot names for each text, then the texts are found in order, memory
  // being at hand by then.
  void FindOrAddBatch(const TfcxValueBatch& ABatch, TfcxCommonUV* AEntries,
                      IfcxEntryMaker& AMaker) override {
    if constexpr (sizeof(TChar) != 1) {
      TfcxUVHash::FindOrAddBatch(ABatch, AEntries, AMaker);
    } else {
      // Only batches of byte texts take the path below; other kinds, and wide texts above, go
      // through the base class.
      if (ABatch.Kind != TfcxValueBatch::vbText)
        return TfcxUVHash::FindOrAddBatch(ABatch, AEntries, AMaker);
      uint32_t LTags[fcxHashBatchSize];
      const bool LPrefetch = FExact.Large();
      for (int LFirst = 0; LFirst < ABatch.Count; LFirst += fcxHashBatchSize) {
        const int LCount = std::min(fcxHashBatchSize, ABatch.Count - LFirst);
        const std::string_view* LTexts = ABatch.Texts + LFirst;
        // Null positions are hashed too, so their views must be readable even though the last pass
        // skips them.
        for (int I = 0; I < LCount; ++I) LTags[I] = ExactHash(LTexts[I]);
        if (LPrefetch) {
          for (int I = 0; I < LCount; ++I) FExact.Prefetch(TfcxHashSlots::Spread(LTags[I]));
          for (int I = 0; I < LCount; ++I) {
            // The candidate is only a hint: its tag matches, but its text may differ. FindText
            // still makes the real comparison.
            const TfcxCommonUV LCandidate = FExact.FirstWithTag(LTags[I]);
            if (LCandidate != fcxNoUV) FProcessor.PrefetchText(LCandidate);
          }
        }
        // Each new entry is added before the next text is sought, so repeats within a batch share
        // it: "A", "B", "A" calls MakeEntry twice. MakeEntry must not search this table, since Add
        // relies on the hashes of the miss. The result slot of a null is left untouched.
        for (int I = 0; I < LCount; ++I) {
          if (ABatch.IsNull(LFirst + I)) continue;
          TfcxCommonUV LEntry = FindText(LTexts[I], LTags[I]);
          if (LEntry == fcxNoUV) {
            LEntry = AMaker.MakeEntry(LFirst + I);
            Add(LEntry);
          }
          AEntries[LFirst + I] = LEntry;
        }
      }
    }
  }

 private:
  // With case ignored and "abc" stored, "ABC" misses in FExact, gets the same loose hash and
  // compares as 0, so the entry of "abc" is returned. The bytes of "ABC" are not indexed, so a
  // repeat of it takes the same two steps.
  TfcxCommonUV FindText(TText AText, uint32_t AExact) {
    FLastExact = AExact;
    const TfcxCommonUV LExact = FExact.Find(
        FLastExact, [&](TfcxCommonUV AEntry) { return FProcessor.TextIs(AEntry, AText); });
    if (LExact != fcxNoUV) return LExact;
    // The switch has to come before LooseHash, so that the sought text and the stored entries are
    // hashed by the same method.
    if (FSimple && !fcxIsSimpleText(AText)) UseCollationKeys();
    // Simple texts equal with case are equal bytes: nothing more to look for.
    if (FSimple && !FIgnoreCase) return fcxNoUV;
    FLastLoose = LooseHash(AText);
    return FLoose.Find(FLastLoose, [&](TfcxCommonUV AEntry) {
      return FProcessor.CompareTexts(FProcessor.Text(AEntry), AText) == 0;
    });
  }

  // The fold hash is reached only when case is ignored. Collation keys are made without regard to
  // the case setting, so texts differing only in case may share a hash; CompareTexts then
  // separates them for a case-sensitive owner.
  uint32_t LooseHash(TText AText) const {
    if (FSimple) return fcxFoldHash(AText, FModel);
    return ExactHash(std::string_view(CollationKeyOf(AText)));
  }

  // FSimple is cleared first because LooseHash reads it. The old loose hashes cannot be matched
  // with hashes of keys, so FLoose is emptied and refilled from the stored texts, a full pass that
  // happens at most once per table.
  void UseCollationKeys() {
    FSimple = false;
    FLoose.Clear();
    FExact.ForEach([&](TfcxCommonUV AEntry) {
      FLoose.Add(LooseHash(FProcessor.Text(AEntry)), AEntry);
    });
  }

  const TfcxPointerDTP<TChar>& FProcessor;
  const TfcxAsciiCollation& FModel;
  const bool FIgnoreCase;
  bool FSimple;
  TfcxHashSlots FExact, FLoose;
  uint32_t FLastExact = 0, FLastLoose = 0;
};

}  // namespace

template <class TChar>
int TfcxPointerDTP<TChar>::CompareTexts(TText A, TText B) const {
  if constexpr (sizeof(TChar) == 1)
    return IgnoreCase() ? rtl::CompareText(A, B) : rtl::CompareStr(A, B);
  else
    return IgnoreCase() ? rtl::CompareTextW(A, B) : rtl::CompareStrW(A, B);
}

// A value that ToPointer rejects is stored as the empty text. LText may point into LRaw, which is
// why MakeRef has to copy it before LRaw goes.
template <class TChar>
void TfcxPointerDTP<TChar>::SetVariantValue(TfcxCommonUV AEntry, const rtl::Variant& AValue) {
  TfcxRawValue LRaw;
  const TText LText = ToPointer(AValue, LRaw) ? RawText<TChar>(LRaw) : TText();
  FTexts[AEntry] = MakeRef(LText);
}

template <class TChar>
int TfcxPointerDTP<TChar>::Compare(TfcxCommonUV AEntry1, TfcxCommonUV AEntry2) const {
  return CompareTexts(Text(AEntry1), Text(AEntry2));
}

template <class TChar>
int TfcxPointerDTP<TChar>::CompareForInsert(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) const {
  return CompareTexts(Text(AEntry), ARaw.Assigned ? RawText<TChar>(ARaw) : TText());
}

// Only the record is reset; a long text's arena space is not reused and stays counted in
// FArenaChars.
template <class TChar>
void TfcxPointerDTP<TChar>::FreeUValue(TfcxCommonUV AEntry) {
  FTexts[AEntry] = MakeRef(TText());
}

template <class TChar>
void TfcxPointerDTP<TChar>::SetRawValue(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) {
  FTexts[AEntry] = MakeRef(ARaw.Assigned ? RawText<TChar>(ARaw) : TText());
}

// For key bytes 2 and 3, H goes from 2 to 2 * 31 + 3 = 65. The cast to uint8_t keeps bytes from
// 128 up positive where char is signed, and overflow wraps harmlessly in unsigned arithmetic
// before the remainder is taken.
template <class TChar>
int TfcxPointerDTP<TChar>::Hash(const TfcxRawValue& ARaw) const {
  const std::string LKey = CollationKeyOf(ARaw.Assigned ? RawText<TChar>(ARaw) : TText());
  uint32_t H = 0;
  for (const char C : LKey) H = H * 31 + static_cast<uint8_t>(C);
  return static_cast<int>(H % HashBucketSize());
}

template <class TChar>
void TfcxPointerDTP<TChar>::GetRawValue(TfcxCommonUV AEntry, TfcxRawValue& ARaw) const {
  // A stored text is handed out as assigned even when empty, so a null that was stored comes back
  // as an assigned empty text.
  ARaw.Assigned = true;
  SetRawText<TChar>(ARaw, Text(AEntry));
}

// Sorting compares keys, not texts: simple texts get keys from the ASCII model (the result is
// checked against the collation and redone with collation keys if they disagree), all others
// collation keys. Keys equal ignoring case are ordered with case for a case-sensitive owner.
template <class TChar>
void TfcxPointerDTP<TChar>::SortEntries(std::span<TfcxCommonUV> AEntries) const {
  if (AEntries.size() < 2) return;
  const TfcxAsciiCollation& LModel = fcxAsciiCollation();
  const bool LCaseSensitive = !IgnoreCase();
  // A single text that is not simple sends the whole span to collation keys, since the two kinds
  // of key cannot be compared with each other.
  bool LSimple = LModel.Valid;
  for (size_t I = 0; LSimple && I < AEntries.size(); ++I)
    LSimple = fcxIsSimpleText(Text(AEntries[I]));

  // The sort permutes item numbers, so the entries are read from this copy while AEntries is
  // overwritten. A second round also starts from the original order.
  std::vector<TfcxCommonUV> LInput(AEntries.begin(), AEntries.end());
  std::vector<uint32_t> LOrder(LInput.size());
  std::vector<size_t> LOffsets(LInput.size() + 1);
  std::string LKeys;
  for (;;) {
    if (LSimple) {
      // The key of a simple text has a fixed length, so the keys are laid out in one go.
      size_t LSize = 0;
      for (size_t I = 0; I < LInput.size(); ++I) {
        LOffsets[I] = LSize;
        // A text of n characters takes 2n + 1 key bytes with case and n without. "ab" and "c" with
        // case give the offsets 0, 5 and 8.
        LSize += Text(LInput[I]).size() * (LCaseSensitive ? 2 : 1) + (LCaseSensitive ? 1 : 0);
      }
      LOffsets[LInput.size()] = LSize;
      LKeys.assign(LSize, '\0');
      for (size_t I = 0; I < LInput.size(); ++I)
        fcxWriteSimpleKey(Text(LInput[I]), LModel, LCaseSensitive, LKeys.data() + LOffsets[I]);
    } else {
      LKeys.clear();
      for (size_t I = 0; I < LInput.size(); ++I) {
        LOffsets[I] = LKeys.size();
        LKeys += CollationKeyOf(Text(LInput[I]));
      }
      LOffsets[LInput.size()] = LKeys.size();
    }
    for (size_t I = 0; I < LOrder.size(); ++I) LOrder[I] = static_cast<uint32_t>(I);
    const std::string_view LAllKeys(LKeys);
    fcxSortByKeys(
        LOrder,
        [&](uint32_t AItem) {
          return LAllKeys.substr(LOffsets[AItem], LOffsets[AItem + 1] - LOffsets[AItem]);
        },
        [&](uint32_t A, uint32_t B) {
          // Called on for items the keys leave tied. Without case it returns false both ways, so
          // such items count as equal.
          return LCaseSensitive && CompareTexts(Text(LInput[A]), Text(LInput[B])) < 0;
        });
    for (size_t I = 0; I < LOrder.size(); ++I) AEntries[I] = LInput[LOrder[I]];
    if (!LSimple) return;
    bool LAgrees = true;
    // Comparing neighbours suffices to prove the whole order, at one comparison per pair instead
    // of a full collation sort. The first pair out of order ends the check and starts the second
    // round, whose result is returned unchecked.
    for (size_t I = 1; LAgrees && I < AEntries.size(); ++I) {
      if (I + 16 < AEntries.size()) __builtin_prefetch(&FTexts[AEntries[I + 16]]);
      LAgrees = CompareTexts(Text(AEntries[I - 1]), Text(AEntries[I])) <= 0;
    }
    if (LAgrees) return;
    LSimple = false;
  }
}

template <class TChar>
std::unique_ptr<TfcxUVHash> TfcxPointerDTP<TChar>::CreateHash() const {
  return std::make_unique<TfcxTextUVHash<TChar>>(*this);
}

template <class TChar>
void TfcxPointerDTP<TChar>::AppendValue(const TfcxRawValue& ARaw) {
  const TText LText = ARaw.Assigned ? RawText<TChar>(ARaw) : TText();
  FTexts.push_back(MakeRef(LText));
}

template <class TChar>
void TfcxPointerDTP<TChar>::ResizeValues(size_t ACount) {
  FTexts.resize(ACount);
}

template <class TChar>
rtl::Variant TfcxPointerDTP<TChar>::ValueAsVariant(TfcxCommonUV AEntry) const {
  // The variant owns a copy of the text. A stored null gives an empty string here, not a Null
  // variant.
  return rtl::Variant(std::basic_string<TChar>(Text(AEntry)));
}

// Long texts are packed into chunks; one longer than a quarter of the largest chunk gets a block
// of its own, so that little space is left unused at a chunk's end.
template <class TChar>
typename TfcxPointerDTP<TChar>::TTextRef TfcxPointerDTP<TChar>::MakeRef(TText AText) {
  // Checked before the cast to 32 bits, which would otherwise cut the length, and before the arena
  // is touched.
  if (AText.size() > UINT32_MAX) throw std::length_error("Text too long for a unique value");
  TTextRef LRef{};
  LRef.Length = static_cast<uint32_t>(AText.size());
  // Up to 12 char or 6 char16_t characters fit in the record and use no arena space.
  if (AText.size() <= TTextRef::CInline) {
    std::copy(AText.begin(), AText.end(), LRef.Data);
    return LRef;
  }
  TChar* LAt;
  // Above 65,536 characters the text gets its own block, and the chunk being filled stays the
  // current one.
  if (AText.size() > CChunkChars / 4) {
    FLarge.push_back(std::make_unique<TChar[]>(AText.size()));
    FArenaChars += AText.size();
    LAt = FLarge.back().get();
  } else {
    if (FChunkSize - FChunkUsed < AText.size()) {
      // The size doubles within its limits but is never less than the text needs. A first text of
      // 20 characters makes a chunk of 256; after that, one of 1,000 makes a chunk of 1,000, as
      // doubling would give only 512. What was left of the previous chunk stays unused.
      FChunkSize = std::max(std::min(2 * FChunkSize, CChunkChars), std::max(CFirstChunkChars, AText.size()));
      FChunks.push_back(std::make_unique<TChar[]>(FChunkSize));
      FArenaChars += FChunkSize;
      FChunkUsed = 0;
    }
    LAt = FChunks.back().get() + FChunkUsed;
    FChunkUsed += AText.size();
  }
  std::copy(AText.begin(), AText.end(), LAt);
  const TChar* LStored = LAt;
  // The address is copied as bytes because Data is a character array, not a pointer object. Text
  // and TextIs read it back the same way, and tell it from inline characters by Length alone.
  std::memcpy(LRef.Data, &LStored, sizeof LStored);
  return LRef;
}

// The member bodies are visible only here and the header declares these instantiations extern, so
// another character type would need its own line.
template class TfcxPointerDTP<char>;
template class TfcxPointerDTP<char16_t>;

// ---- the classes ----

namespace {

void NoCorrection(TfcxRawValue&) {}

void ConvertString(const rtl::Variant& AValue, TfcxRawValue& ARaw) { ARaw.Text = AValue.AsString(); }
void ConvertWideString(const rtl::Variant& AValue, TfcxRawValue& ARaw) {
  ARaw.WideText = AValue.AsOleString();
}
// Here an unassigned value does become Null, unlike a stored entry read through ValueAsVariant.
rtl::Variant StringVariant(const TfcxRawValue& ARaw) {
  return ARaw.Assigned ? rtl::Variant(ARaw.Text) : rtl::Variant::Null();
}
rtl::Variant WideStringVariant(const TfcxRawValue& ARaw) {
  return ARaw.Assigned ? rtl::Variant(ARaw.WideText) : rtl::Variant::Null();
}

}  // namespace

TfcxStringDTP::TfcxStringDTP(TfcxBaseUniqueValues* AOwner) : TfcxPointerDTP(AOwner, CBuckets) {}

// The static is made on the first call, so it does not depend on the initialization order of other
// globals, and each call returns the same object.
const TfcxDataTypeProcessorClass& TfcxStringDTP::Class() {
  static const TfcxDataTypeProcessorClass LClass{fcdt_String, fcxGuardedToPointer<ConvertString>,
                                                 StringVariant, NoCorrection,
                                                 fcxCreateProcessor<TfcxStringDTP>};
  return LClass;
}

void TfcxStringDTP::SaveToStream(TfcxCommonUV AEntry, rtl::TStream& AStream) const {
  fcxWriteStringValue(AStream, Text(AEntry));
}

void TfcxStringDTP::LoadValueFromStream(rtl::TStream& AStream, TfcxRawValue& ARaw) const {
  ARaw.Text = fcxReadStringValue(AStream);
  ARaw.Assigned = true;
}

TfcxUTF8StringDTP::TfcxUTF8StringDTP(TfcxBaseUniqueValues* AOwner) : TfcxStringDTP(AOwner) {}

// Differs from the parent's class object only in the processor it creates. The data type is the
// same, so the type alone cannot tell the two stream formats apart.
const TfcxDataTypeProcessorClass& TfcxUTF8StringDTP::Class() {
  static const TfcxDataTypeProcessorClass LClass{fcdt_String, fcxGuardedToPointer<ConvertString>,
                                                 StringVariant, NoCorrection,
                                                 fcxCreateProcessor<TfcxUTF8StringDTP>};
  return LClass;
}

void TfcxUTF8StringDTP::LoadValueFromStream(rtl::TStream& AStream, TfcxRawValue& ARaw) const {
  ARaw.Text = fcxReadUTF8StringValue(AStream);
  ARaw.Assigned = true;
}

TfcxWideStringDTP::TfcxWideStringDTP(TfcxBaseUniqueValues* AOwner)
    : TfcxPointerDTP(AOwner, CBuckets) {}

const TfcxDataTypeProcessorClass& TfcxWideStringDTP::Class() {
  static const TfcxDataTypeProcessorClass LClass{
      fcdt_WideString, fcxGuardedToPointer<ConvertWideString>, WideStringVariant, NoCorrection,
      fcxCreateProcessor<TfcxWideStringDTP>};
  return LClass;
}

void TfcxWideStringDTP::SaveToStream(TfcxCommonUV AEntry, rtl::TStream& AStream) const {
  fcxWriteWideString(AStream, Text(AEntry));
}

void TfcxWideStringDTP::LoadValueFromStream(rtl::TStream& AStream, TfcxRawValue& ARaw) const {
  ARaw.WideText = fcxReadWideString(AStream);
  ARaw.Assigned = true;
}
