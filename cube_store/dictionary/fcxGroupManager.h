// The group managers of a dictionary's values. Declared here are the calls the dictionary makes;
// as long as groups are not built a manager holds no group, and a stream block that carries groups
// is refused with error code 2 ("Group is not supported").
// A manager is a per-value array of its dictionary (its parent list), registered while it lives.
#pragma once

#include <memory>
#include <span>

#include "cube_store/dictionary/fcxPerValueArray.h"
#include "cube_store/dictionary/fcxRawValue.h"
#include "platform/base/rtlStreams.h"

class TfcxBaseUniqueValues;

// A group block read from a stream and checked, not yet applied.
struct TfcxGroupBlock {};

class TfcxCommonGroupManager : public IfcxPerValueArray {
 public:
  explicit TfcxCommonGroupManager(TfcxBaseUniqueValues& AUniqueValues);
  TfcxCommonGroupManager(const TfcxCommonGroupManager&) = delete;
  TfcxCommonGroupManager& operator=(const TfcxCommonGroupManager&) = delete;
  ~TfcxCommonGroupManager() override;

  TfcxBaseUniqueValues& UniqueValues() const { return FUniqueValues; }
  int GroupCount() const;
  // The value at APosition is in a named group, or in the "Other" group while it is shown.
  bool UVInGroup(int APosition) const;
  // The Index of that group, or -1.
  int GroupIndexOfUV(int APosition) const;
  // After the first load: the parent list sized to the dictionary's capacity, every value in
  // "Other".
  void ResetAfterLoad();

  void SaveToStream(rtl::TStream& AStream) const;
  // Reads and checks a group block; raises EfcError (the dictionary is not touched).
  static std::unique_ptr<TfcxGroupBlock> ReadBlock(rtl::TStream& AStream);
  // Applies a block read by ReadBlock into this fresh manager.
  void LoadBlock(const TfcxGroupBlock& ABlock);
  // Applies a block written by another cube; member positions are mapped through ATempList (the
  // entries of the appended values).
  void AppendBlock(const TfcxGroupBlock& ABlock, std::span<const TfcxCommonUV> ATempList);

  void InsertSlot(int APosition) override;
  void DeleteSlot(int APosition) override;
  void SetCapacity(int ACapacity) override;
  void Permute(std::span<const int32_t> APermutation) override;

 private:
  TfcxBaseUniqueValues& FUniqueValues;
};

// The groups of a field's own values.
class TfcxUVSGroupManager : public TfcxCommonGroupManager {
 public:
  using TfcxCommonGroupManager::TfcxCommonGroupManager;
};
