// The custom captions of a dictionary's values: one text per position, empty meaning "no custom
// caption". A per-value array of its dictionary, registered while it lives, so captions stay with
// their values when values are inserted, deleted or reordered.
// Stream block: signed 32-bit number of captions, then per caption in ascending position a signed
// 32-bit position and the text (16-bit byte count, UTF-8).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cube_store/dictionary/fcxPerValueArray.h"
#include "platform/base/rtlStreams.h"

class TfcxBaseUniqueValues;

class TfcxCustomCaptionManager : public IfcxPerValueArray {
 public:
  using TBlock = std::vector<std::pair<int32_t, std::string>>;

  // Every slot empty, sized to the dictionary's capacity.
  explicit TfcxCustomCaptionManager(TfcxBaseUniqueValues& AUniqueValues);
  TfcxCustomCaptionManager(const TfcxCustomCaptionManager&) = delete;
  TfcxCustomCaptionManager& operator=(const TfcxCustomCaptionManager&) = delete;
  ~TfcxCustomCaptionManager() override;

  // "" for no caption. Both require 0 <= APosition < the capacity; rtl::EListError otherwise.
  const std::string& Caption(int APosition) const;
  void SetCaption(int APosition, std::string AText);
  // Every slot empty.
  void Clear();
  // Bytes held by the slots and by the texts that do not fit in them.
  size_t AllocatedBytes() const;

  // The captions of positions below the dictionary's count.
  void SaveToStream(rtl::TStream& AStream) const;
  // Reads a block whose positions must lie in 0 .. APositionLimit - 1; raises EfcError on a bad
  // count or position and what the stream raises on short data.
  static TBlock ReadBlock(rtl::TStream& AStream, int APositionLimit);

  void InsertSlot(int APosition) override { FCaptions.InsertSlot(APosition); }
  void DeleteSlot(int APosition) override { FCaptions.DeleteSlot(APosition); }
  void SetCapacity(int ACapacity) override { FCaptions.SetCapacity(ACapacity); }
  void Permute(std::span<const int32_t> APermutation) override {
    FCaptions.Permute(APermutation);
  }

 private:
  void CheckPosition(int APosition) const;

  TfcxBaseUniqueValues& FUniqueValues;
  TfcxPerValueVector<std::string> FCaptions;
};
