// The processors of texts: TfcxPointerDTP<TChar> holds the texts of its entries in an arena that
// never moves them (a text and its length per entry), compares them with the collation (ignoring
// case when the owner does) and hashes them consistently with that comparison: texts equal under
// the collation, whatever their bytes, share a hash and an entry. The null text and the empty text
// are both the empty text; both are written with the count 0.
// TfcxStringDTP (fcdt_String, UTF-8 in memory) reads legacy 8-bit stream texts, decoding them from
// the legacy code page; TfcxUTF8StringDTP reads UTF-8; both write UTF-8 (16-bit byte count).
// TfcxWideStringDTP (fcdt_WideString) holds UTF-16 and writes a 16-bit count of code units.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cube_store/dictionary/fcxDataTypeProcessor.h"
#include "cube_store/dictionary/fcxUVHash.h"

template <class TChar>
class TfcxPointerDTP : public TfcxDataTypeProcessor {
 public:
  using TText = std::basic_string_view<TChar>;

  // The text of AEntry; the view is valid until the next entry is made.
  TText Text(TfcxCommonUV AEntry) const {
    const TTextRef& LRef = FTexts[AEntry];
    if (LRef.Length <= TTextRef::CInline) return TText(LRef.Data, LRef.Length);
    const TChar* LText;
    std::memcpy(&LText, LRef.Data, sizeof LText);
    return TText(LText, LRef.Length);
  }
  // Whether AEntry's text has exactly the characters of AText.
  bool TextIs(TfcxCommonUV AEntry, TText AText) const {
    const TTextRef& LRef = FTexts[AEntry];
    if (LRef.Length != AText.size()) return false;
    const TChar* LText = LRef.Data;
    if (LRef.Length > TTextRef::CInline) std::memcpy(&LText, LRef.Data, sizeof LText);
    return fcxSameBytes(LText, AText.data(), AText.size() * sizeof(TChar));
  }
  // Starts fetching the place of AEntry's text.
  void PrefetchText(TfcxCommonUV AEntry) const { fcxPrefetch(&FTexts[AEntry]); }
  // The collation order of two texts for this processor (case by the owner).
  int CompareTexts(TText A, TText B) const;

  void SetVariantValue(TfcxCommonUV AEntry, const rtl::Variant& AValue) override;
  int Compare(TfcxCommonUV AEntry1, TfcxCommonUV AEntry2) const override;
  int CompareForInsert(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) const override;
  void FreeUValue(TfcxCommonUV AEntry) override;
  void SetRawValue(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) override;
  // The classic multiply-by-31 hash, taken over the text's collation key so that equal texts
  // share their bucket.
  int Hash(const TfcxRawValue& ARaw) const override;
  void GetRawValue(TfcxCommonUV AEntry, TfcxRawValue& ARaw) const override;
  int MinStreamValueSize() const override { return 2; }
  void SortEntries(std::span<TfcxCommonUV> AEntries) const override;
  std::unique_ptr<TfcxUVHash> CreateHash() const override;

 protected:
  TfcxPointerDTP(TfcxBaseUniqueValues* AOwner, uint16_t AHashBucketSize)
      : TfcxDataTypeProcessor(AOwner, AHashBucketSize) {}

  void AppendValue(const TfcxRawValue& ARaw) override;
  void ResizeValues(size_t ACount) override;
  void ShrinkValues() override { FTexts.shrink_to_fit(); }
  size_t ValuesBytes() const override {
    return FTexts.capacity() * sizeof(TTextRef) + FArenaChars * sizeof(TChar);
  }
  rtl::Variant ValueAsVariant(TfcxCommonUV AEntry) const override;

 private:
  // Where an entry's text is, in one record so that a lookup touches one place: a short text is
  // held in the record itself, a longer one in the arena, where it never moves, and the record
  // holds its address.
  struct TTextRef {
    static constexpr uint32_t CInline = 12 / sizeof(TChar);
    TChar Data[CInline];
    uint32_t Length;
  };
  static_assert(sizeof(TTextRef) == 16);

  // The record of AText, copying it into the arena when it is long.
  TTextRef MakeRef(TText AText);

  std::vector<std::unique_ptr<TChar[]>> FChunks;  // shared; the last one is being filled
  std::vector<std::unique_ptr<TChar[]>> FLarge;   // long texts, one each
  size_t FChunkUsed = 0;
  size_t FChunkSize = 0;
  size_t FArenaChars = 0;  // in the chunks and the long texts' blocks
  TfcxLargeArray<TTextRef> FTexts;
};

extern template class TfcxPointerDTP<char>;
extern template class TfcxPointerDTP<char16_t>;

// fcdt_String for streams whose 8-bit texts are legacy bytes.
class TfcxStringDTP : public TfcxPointerDTP<char> {
 public:
  explicit TfcxStringDTP(TfcxBaseUniqueValues* AOwner);
  static const TfcxDataTypeProcessorClass& Class();
  const TfcxDataTypeProcessorClass& ProcessorClass() const override { return Class(); }
  TfcxDataType DataType() const override { return fcdt_String; }
  int UValueSize() const override { return 8; }
  // Raises rtl::EStreamError for a text of more than 65,535 bytes, writing nothing.
  void SaveToStream(TfcxCommonUV AEntry, rtl::TStream& AStream) const override;
  void LoadValueFromStream(rtl::TStream& AStream, TfcxRawValue& ARaw) const override;
};

// fcdt_String: the processor of current streams.
class TfcxUTF8StringDTP : public TfcxStringDTP {
 public:
  explicit TfcxUTF8StringDTP(TfcxBaseUniqueValues* AOwner);
  static const TfcxDataTypeProcessorClass& Class();
  const TfcxDataTypeProcessorClass& ProcessorClass() const override { return Class(); }
  // Invalid UTF-8 becomes U+FFFD.
  void LoadValueFromStream(rtl::TStream& AStream, TfcxRawValue& ARaw) const override;
};

class TfcxWideStringDTP : public TfcxPointerDTP<char16_t> {
 public:
  explicit TfcxWideStringDTP(TfcxBaseUniqueValues* AOwner);
  static const TfcxDataTypeProcessorClass& Class();
  const TfcxDataTypeProcessorClass& ProcessorClass() const override { return Class(); }
  TfcxDataType DataType() const override { return fcdt_WideString; }
  int UValueSize() const override { return 8; }
  // Raises rtl::EStreamError for a text of more than 65,535 code units, writing nothing.
  void SaveToStream(TfcxCommonUV AEntry, rtl::TStream& AStream) const override;
  void LoadValueFromStream(rtl::TStream& AStream, TfcxRawValue& ARaw) const override;
};
