// The group managers: named groups gathering the values of a field, or of one date or time part of
// a field. Every value in no named group belongs to the "Other" group, which takes no value by hand
// and is listed (last) only while it is shown. Members are value positions: dictionary positions
// for a field, positions among the distinct part values for a part. The parent list (the group of
// each position) is a per-value array: the field manager is registered with its dictionary, the
// part manager is kept in step by its part dictionary.
// Changes are bracketed with the cube's change notification (chc_GroupsChanged) when the field
// belongs to a cube.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/dictionary/fcxFieldSeams.h"
#include "cube_store/dictionary/fcxPerValueArray.h"
#include "cube_store/dictionary/fcxRawValue.h"
#include "platform/base/rtlStreams.h"
#include "platform/base/rtlVariant.h"

class TfcxBaseUniqueValues;
class TfcxCommonStdPathDTP;
class TfcxCube;
class TfcxRanges;
class TrpXMLItem;

struct TfcxGroupValue {
  int Index = 0;
  bool HasCaption = false;
  std::string Caption;
  // Member positions, ascending.
  std::vector<int32_t> ListUV;
  bool IsOther = false;
  int CountUV() const { return static_cast<int>(ListUV.size()); }
};

// A group block read from a stream and checked for itself (positions are checked when applied).
struct TfcxGroupBlock {
  int32_t OtherPosition = -1;
  // One caption per group of the block, "Other" at OtherPosition.
  std::vector<std::string> Captions;
  // (member position, group position in the block)
  std::vector<std::pair<int32_t, int32_t>> Members;
};

class TfcxCommonGroupManager : public IfcxPerValueArray, public IfcxFieldGroups {
 public:
  TfcxCommonGroupManager(const TfcxCommonGroupManager&) = delete;
  TfcxCommonGroupManager& operator=(const TfcxCommonGroupManager&) = delete;
  ~TfcxCommonGroupManager() override;

  TfcxBaseUniqueValues& UniqueValues() const { return FUniqueValues; }

  // ---- groups (IfcxFieldGroups) ----
  // Groups listed, "Other" included while shown.
  int GroupCount() const override { return static_cast<int>(FListGV.size()); }
  // "Other": the other caption; a named group without caption "No Caption". Raises
  // rtl::EListError for a group outside the list.
  std::string Caption(int AGroupIndex) const override;
  void SetCaption(int AGroupIndex, const std::string& AValue) override;
  int CountInGroup(int AGroupIndex) const override;
  int UVIndexInGroup(int AGroupIndex, int AOrder) const override;
  std::string CaptionInGroup(int AGroupIndex, int AOrder) const override;
  // 0 while "Other" is shown, else the values in no named group.
  int CountInNonGroups() const override;
  // -1 / "" while "Other" is shown.
  int UVIndexInNonGroups(int AOrder) const override;
  std::string CaptionInNonGroups(int AOrder) const override;

  const TfcxGroupValue& Group(int AGroupIndex) const;
  bool ExistsOther() const { return FExistsOther; }
  const TfcxGroupValue& OtherGV() const { return FOtherGV; }
  const std::string& OtherCaption() const { return FOtherCaption; }
  void SetOtherCaption(const std::string& AValue);
  // The "Other" group's Index while shown, else -1.
  int OtherGroupIndex() const { return FExistsOther ? FOtherGV.Index : -1; }
  int CountInAllGroups() const { return FCountInAllGroups; }
  // The first group whose caption equals ACaption exactly (case counts), or -1.
  int GroupIndex(const std::string& ACaption) const;

  // The group of that caption, made (last, before a shown "Other") when there is none.
  TfcxGroupValue& CreateGroup(const std::string& ACaption);
  // Shows "Other" (a named group with the other caption is returned instead).
  TfcxGroupValue& CreateOtherGroup();
  // The group of that caption, joined by every value matching ARanges (a value of another named
  // group moves). Raises EfcError code 3, before anything moves, when the caption names the shown
  // "Other" group and a value of a named group matches.
  TfcxGroupValue& CreateGroupByRange(const std::string& ACaption, const TfcxRanges& ARanges);
  // "Other" is only hidden; a named group's members return to "Other".
  void DeleteGroup(int AGroupIndex);
  // Moves the value at APosition into the group; raises EfcError code 3 for "Other".
  void AddUVInGroup(int APosition, int AGroupIndex);
  // The value's position by UVIndexOfVariant; false (nothing moved) when the value is absent.
  bool AddUVValueInGroup(const rtl::Variant& AValue, int AGroupIndex);
  // A value in a named group goes back to "Other".
  void RemoveUVFromGroup(int APosition);
  // One bracket around several changes.
  void BeginUpdate();
  void EndUpdate();

  // A named group holds the value, or "Other" does while shown.
  bool UVInGroup(int APosition) const;
  // That group's Index, or -1.
  int GroupIndexOfUV(int APosition) const;
  // Every value in "Other", sized to the values' capacity; the groups stay, empty.
  void ResetAfterLoad();

  // ---- the group block of a cube stream ----
  void SaveToStream(rtl::TStream& AStream) const;
  // Reads and checks a block; raises EfcError (nothing is touched).
  static std::unique_ptr<TfcxGroupBlock> ReadBlock(rtl::TStream& AStream);
  // Applies a block to this fresh manager ("Other" is not shown afterwards); raises EfcError for
  // a member position outside the values.
  void LoadBlock(const TfcxGroupBlock& ABlock);
  // Merges a block written by another cube: groups by caption; each member position p of the
  // block becomes AMap(p) here (-1: skipped).
  template <class TMap>
  void AppendBlockMapped(const TfcxGroupBlock& ABlock, TMap AMap) {
    std::vector<int32_t> LMapped;
    LMapped.reserve(ABlock.Members.size());
    for (const auto& [LPosition, LGroup] : ABlock.Members) LMapped.push_back(AMap(LPosition));
    ApplyAppended(ABlock, LMapped);
  }
  // Field groups: positions of the appended values are those of the entries in ATempList.
  void AppendBlock(const TfcxGroupBlock& ABlock, std::span<const TfcxCommonUV> ATempList);

  // ---- the groups XML of one field or part item ----
  // "ExistsOther", "OtherCaption", "fcxVarType" on AItem and a last child "groups".
  void SaveGroupsToXML(TrpXMLItem& AItem) const;
  // Reads what SaveGroupsToXML wrote; members whose value does not occur are skipped.
  void LoadGroupsFromXML(const TrpXMLItem& AItem);

  // ---- per-value array ----
  // A value inserted at APosition joins "Other".
  void InsertSlot(int APosition) override;
  void DeleteSlot(int APosition) override;
  void SetCapacity(int ACapacity) override;
  void Permute(std::span<const int32_t> APermutation) override;

 protected:
  // AFieldIndex: the field index the change alerts name.
  TfcxCommonGroupManager(TfcxBaseUniqueValues& AUniqueValues, int AFieldIndex);

  // The number of values and the capacity of the parent list.
  virtual int GetUVCount() const = 0;
  virtual std::string CaptionAt(int APosition) const = 0;
  // The value at APosition as the ranges test it (null for the null value).
  virtual rtl::Variant ValueAt(int APosition) const = 0;
  // The position of a value, or -1.
  virtual int UVIndexOfVariant(const rtl::Variant& AValue) const = 0;
  // The "fcxVarType" written with the groups.
  virtual TfcxVarType XMLVarType() const = 0;
  // Writes the member at APosition on its "member" item.
  virtual void WriteMemberXML(TrpXMLItem& AItem, int APosition) const = 0;
  // The position of a "member" item's value, or -1.
  virtual int ReadMemberXML(const TrpXMLItem& AItem, TfcxVarType AVarType) const = 0;
  // Every value into "Other"; called by the constructors of the children.
  void InitOtherGroup();

 private:
  TfcxGroupValue& AddGroup(const std::string& ACaption, bool AAsOther);
  void MoveToGroup(int APosition, TfcxGroupValue& AGroup);
  // Takes the member out of its group's list; the parent stays.
  void Detach(int APosition);
  static void InsertSorted(std::vector<int32_t>& AList, int32_t APosition);
  void Renumber();
  void CheckGroup(int AGroupIndex) const;
  void CheckValue(int APosition) const;
  TfcxGroupValue* ParentOf(int APosition) const;
  void ApplyAppended(const TfcxGroupBlock& ABlock, const std::vector<int32_t>& AMapped);
  void StartChange();
  void StopChange(TfcxChangesInCube AChanges, int AFieldIndex);

  TfcxBaseUniqueValues& FUniqueValues;
  TfcxCube* FCube;
  int FFieldIndex;
  std::vector<std::unique_ptr<TfcxGroupValue>> FNamed;  // owns the named groups
  std::vector<TfcxGroupValue*> FListGV;
  TfcxPerValueVector<TfcxGroupValue*> FGroupParentList;
  TfcxGroupValue FOtherGV;
  std::string FOtherCaption = "Other";
  bool FExistsOther = false;
  int FCountInAllGroups = 0;
};

// The groups of a field's own values; registered with the dictionary.
class TfcxUVSGroupManager : public TfcxCommonGroupManager {
 public:
  explicit TfcxUVSGroupManager(TfcxBaseUniqueValues& AUniqueValues);
  ~TfcxUVSGroupManager() override;

 protected:
  int GetUVCount() const override;
  std::string CaptionAt(int APosition) const override;
  rtl::Variant ValueAt(int APosition) const override;
  int UVIndexOfVariant(const rtl::Variant& AValue) const override;
  TfcxVarType XMLVarType() const override;
  void WriteMemberXML(TrpXMLItem& AItem, int APosition) const override;
  int ReadMemberXML(const TrpXMLItem& AItem, TfcxVarType AVarType) const override;
};

// The groups of one date or time part: members are positions among the distinct part values.
class TfcxStdPathGroupManager : public TfcxCommonGroupManager {
 public:
  TfcxStdPathGroupManager(TfcxBaseUniqueValues& AMaster, TfcxCommonStdPathDTP& AProcessor);

 protected:
  int GetUVCount() const override;
  std::string CaptionAt(int APosition) const override;
  // The part value as an integer.
  rtl::Variant ValueAt(int APosition) const override;
  int UVIndexOfVariant(const rtl::Variant& AValue) const override;
  TfcxVarType XMLVarType() const override { return fcvtOrdinal; }
  void WriteMemberXML(TrpXMLItem& AItem, int APosition) const override;
  int ReadMemberXML(const TrpXMLItem& AItem, TfcxVarType AVarType) const override;

 private:
  TfcxCommonStdPathDTP& FProcessor;
};

class TfcxDatePathGroupManager : public TfcxStdPathGroupManager {
 public:
  using TfcxStdPathGroupManager::TfcxStdPathGroupManager;
};

class TfcxTimePathGroupManager : public TfcxStdPathGroupManager {
 public:
  using TfcxStdPathGroupManager::TfcxStdPathGroupManager;
};
