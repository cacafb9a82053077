/*
 * Keeps one optional text per dictionary position in a slot vector that the dictionary resizes and
 * reorders through the per-value array interface. Saving writes the filled slots only, as pairs of
 * position and text. ReadBlock is static and changes no manager: it returns checked pairs, and
 * storing them is left to its caller.
 */
#include "cube_store/dictionary/fcxCustomCaptionManager.h"

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxList.h"
#include "cube_store/base/fcxStreams.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"

TfcxCustomCaptionManager::TfcxCustomCaptionManager(TfcxBaseUniqueValues& AUniqueValues)
    : FUniqueValues(AUniqueValues) {
  // FCaptions is already constructed when this body runs, so the dictionary can size it through
  // SetCapacity.
  FUniqueValues.RegisterPerValueArray(*this);
}

TfcxCustomCaptionManager::~TfcxCustomCaptionManager() {
  // The manager holds a plain reference, so the dictionary must outlive it.
  FUniqueValues.UnregisterPerValueArray(*this);
}

void TfcxCustomCaptionManager::CheckPosition(int APosition) const {
  if (APosition < 0 || static_cast<size_t>(APosition) >= FCaptions.Items().size())
    fcxListError("List index out of bounds (%d)", APosition);
}

const std::string& TfcxCustomCaptionManager::Caption(int APosition) const {
  CheckPosition(APosition);
  return FCaptions.Items()[APosition];
}

void TfcxCustomCaptionManager::SetCaption(int APosition, std::string AText) {
  CheckPosition(APosition);
  FCaptions.Items()[APosition] = std::move(AText);
}

void TfcxCustomCaptionManager::Clear() { FCaptions.Reset(); }

size_t TfcxCustomCaptionManager::AllocatedBytes() const {
  const std::vector<std::string>& LItems = FCaptions.Items();
  size_t LBytes = LItems.capacity() * sizeof(std::string);
  // A text beyond the string's own room has a block of its own.
  const size_t LInline = std::string().capacity();
  for (const std::string& LItem : LItems)
    if (LItem.capacity() > LInline) LBytes += LItem.capacity() + 1;
  return LBytes;
}

void TfcxCustomCaptionManager::SaveToStream(rtl::TStream& AStream) const {
  const std::vector<std::string>& LItems = FCaptions.Items();
  // Slots reach up to the capacity; those from Count on belong to no value and are left out.
  const int LCount = std::min(FUniqueValues.Count(), static_cast<int>(LItems.size()));
  int32_t LSet = 0;
  // The count precedes the pairs, so this test must match the one in the writing loop. Slots "",
  // "A", "", "B" give 2, then 1 "A", 3 "B".
  for (int I = 0; I < LCount; ++I) LSet += LItems[I].empty() ? 0 : 1;
  fcxWriteInteger(AStream, LSet);
  for (int I = 0; I < LCount; ++I) {
    if (LItems[I].empty()) continue;
    fcxWriteInteger(AStream, I);
    fcxWriteUTF8String(AStream, LItems[I]);
  }
}

TfcxCustomCaptionManager::TBlock TfcxCustomCaptionManager::ReadBlock(rtl::TStream& AStream,
                                                                     int APositionLimit) {
  const int32_t LCount = fcxReadInteger(AStream);
  // A caption takes at least its position and its count: 6 bytes.
  if (LCount < 0 || LCount > APositionLimit || LCount > AStream.Remaining() / 6)
    fcxRaiseError(0, {"Corrupted custom captions: count " + std::to_string(LCount)});
  TBlock LBlock;
  // LCount is bounded by now, so a corrupt count cannot ask for a huge block: 20 remaining bytes
  // allow at most 3 captions.
  LBlock.reserve(static_cast<size_t>(LCount));
  for (int32_t I = 0; I < LCount; ++I) {
    const int32_t LPosition = fcxReadInteger(AStream);
    if (LPosition < 0 || LPosition >= APositionLimit)
      fcxRaiseError(0, {"Corrupted custom captions: position " + std::to_string(LPosition)});
    LBlock.emplace_back(LPosition, fcxReadUTF8String(AStream));
  }
  return LBlock;
}
