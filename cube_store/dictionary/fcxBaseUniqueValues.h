// The unique-value dictionary of a cube field: the distinct values of the field, each held once
// in an entry of the dictionary's processor, listed in order (FList: position -> entry; the entry's
// Index is its position). The null value, when present, is one entry, first in the list.
// While the cube loads from a data source, values come in through a hash index and the list is
// sorted once at the end; afterwards lookups are binary searches and a new value is inserted at its
// place, every later position moving up by one.
// The dictionary owns its processor (which holds the entries), its split manager, its group and
// custom caption managers and the load-time index. Per-value arrays of other components register
// with it (RegisterPerValueArray) and are kept in step on insertion, deletion and reordering.
// Positions handed in are checked: one outside 0 .. Count - 1 raises rtl::EListError.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/dictionary/fcxDataTypeProcessor.h"
#include "cube_store/dictionary/fcxFieldSeams.h"
#include "cube_store/dictionary/fcxPerValueArray.h"
#include "cube_store/dictionary/fcxUVField.h"
#include "platform/base/rtlStreams.h"

class TfcxCommonGroupManager;
class TfcxCustomCaptionManager;
class TfcxSplitManager;
class TfcxUVHash;

class TfcxBaseUniqueValues : public IfcxGroupsXML {
 public:
  // AProcessorClass nullptr: the class of the field's data type, for fcdt_String the legacy-text
  // class (TfcxStringDTP) while the cube loads a legacy stream.
  TfcxBaseUniqueValues(IfcxUVField& AField, const TfcxDataTypeProcessorClass* AProcessorClass,
                       bool AWithCustomCaption);
  TfcxBaseUniqueValues(const TfcxBaseUniqueValues&) = delete;
  TfcxBaseUniqueValues& operator=(const TfcxBaseUniqueValues&) = delete;
  ~TfcxBaseUniqueValues() override;

  IfcxUVField& fcField() const { return FField; }
  TfcxDataType DataType() const { return FDataType; }
  // The platform variant type code of the data type (fcxVarTypeOfDataType).
  uint16_t VarType() const { return FVarType; }
  TfcxDataTypeProcessor& DataTypeProcessor() const { return *FTypeProcessor; }
  TfcxSplitManager& SplitManager() const { return *FSplitManager; }

  bool Loading() const { return FLoading; }
  // On: an index over the entries present takes new values (the master-source attributes load
  // too); off: the index is dropped.
  virtual void SetLoading(bool AValue);

  int Count() const { return FCount; }
  // Grows the capacity when ACount exceeds it: to ACount, or while the cube appends to the old
  // capacity + 1,000 when that is larger. New positions hold no entry until filled.
  void SetCount(int ACount);
  int Capacity() const { return FCapacity; }
  // Resizes every registered per-value array; raises rtl::EListError below Count.
  virtual void SetCapacity(int ACapacity);

  bool HasNull() const { return FHasNull; }
  // The null entry, or fcxNoUV.
  TfcxCommonUV NullValue() const { return FHasNull ? FNullValue : fcxNoUV; }
  // Texts compare ignoring case (the field is not CaseSensitive).
  bool IgnoreCase() const { return !FField.CaseSensitive(); }
  // The field's NullStr.
  const std::string& NullCaption() const { return FField.NullStr(); }
  void SetNullCaption(const std::string& AValue) { FField.SetNullStr(AValue); }
  int FieldIndex() const { return FField.Index(); }
  // Bytes held by the values: the lists, the processor's columns, the load-time index and the
  // custom captions (the group and split managers hold no per-value data of their own).
  size_t AllocatedBytes() const;
  // Set when a value was added after loading; cleared by FreeLoadingLists.
  bool AddedUValues() const { return FAddedUValues; }

  bool WithGroup() const { return FGroupManager != nullptr; }
  // On creates a group manager for the values; off frees it with its groups.
  void SetWithGroup(bool AValue);
  // Raises EfcError code 2 without groups.
  TfcxCommonGroupManager& GroupManager() const;
  // Groups off, and the parts and attributes drop theirs.
  virtual void ClearGroups();
  // A "Field" child of AItem ("name" the field's) holding the groups of the parts, the
  // attributes and the values; nothing when there is nothing to write.
  void SaveGroupsToXML(TrpXMLItem& AItem, bool AOnlyForNotSavedFields) const override;
  // Reads such a "Field" item; unknown children and absent values are skipped.
  void LoadGroupsFromXML(const TrpXMLItem& AItem) override;

  // What an append may change besides the values it adds at the end of the list: the custom
  // captions (also those of values already there) and the groups. Taken before an append, it
  // gives them back after the appended values were dropped (RestoreAppendSnapshot).
  struct TAppendSnapshot {
    bool Captions = false;
    std::vector<std::pair<int32_t, std::string>> CaptionTexts;
    bool Groups = false;
    std::string GroupBytes;
  };
  TAppendSnapshot AppendSnapshot() const;
  // Requires the values of the snapshot's time, in their positions.
  void RestoreAppendSnapshot(const TAppendSnapshot& ASnapshot);

  bool WithCustomCaption() const { return FCustomCaptionManager != nullptr; }
  // On creates the caption list (every caption empty); off frees it.
  virtual void SetWithCustomCaption(bool AValue);
  // nullptr without custom captions.
  TfcxCustomCaptionManager* CustomCaptionManager() const { return FCustomCaptionManager.get(); }
  const std::string& CaptionSourceAttribute() const { return FCaptionSourceAttribute; }
  int CaptionSourceAttributeIndex() const { return FCaptionSourceAttributeIndex; }
  // A name the split manager does not know changes nothing; "" clears the attribute.
  void SetCaptionSourceAttribute(const std::string& AValue);
  const std::string& OrderSourceAttribute() const { return FOrderSourceAttribute; }
  int OrderSourceAttributeIndex() const { return FOrderSourceAttributeIndex; }
  // As SetCaptionSourceAttribute; takes effect at the next later-step Sort.
  void SetOrderSourceAttribute(const std::string& AValue);

  // ---- by position ----
  TfcxCommonUV UValue(int APosition) const;
  bool IsNull(int APosition) const;
  rtl::Variant ValueAsVariantByIndex(int APosition) const;
  rtl::Variant ValueAsVariant(TfcxCommonUV AEntry) const {
    return FTypeProcessor->AsVariant(AEntry);
  }
  // The caption of the value at APosition: its custom caption when set, else the caption of the
  // linked caption-source attribute entry when that attribute is set, else the processor's.
  std::string GetCaption(int APosition) const;
  // Makes AText the custom caption when it differs from the caption shown; raises EfcError code
  // 1 without custom captions.
  void SetCaption(int APosition, const std::string& AText);
  // Groups on and the value in a named group, or in the "Other" group while that is shown.
  bool UVInGroup(int APosition) const;
  // The Index of that group, or -1.
  int GroupIndexOfUV(int APosition) const;
  // The position of the value, or -1 when absent or not convertible to the data type; empty and
  // null look up the null entry.
  int UVIndex(const rtl::Variant& AValue) const;

  // ---- adding and finding values ----
  // Finds or adds the value of ARaw (the null value when ARaw holds none): true when a new entry
  // was made. AEntry receives the entry.
  bool AddNewValue(const TfcxRawValue& ARaw, TfcxCommonUV& AEntry);
  // AddNewValue for each value of ABatch in order (the batch's kind being the raw member the
  // data type reads); AEntries[I] receives the entry of value I. Faster than one AddNewValue per
  // value while loading.
  void AddNewValues(const TfcxValueBatch& ABatch, TfcxCommonUV* AEntries);
  // While loading: adds ARaw's value, which the caller knows is not in the dictionary (not a
  // null), without the load-time index, which is made again should it be needed. Returns the
  // entry.
  TfcxCommonUV AddDistinctValue(const TfcxRawValue& ARaw);
  // While loading: AddDistinctValue of ACount values at once, their entries following the
  // returned first one in list order; each value is then set with SetDistinctValue, for fixed-size
  // values side by side if wished. The list's capacity grows in the same steps.
  TfcxCommonUV AddDistinctValues(size_t ACount);
  void SetDistinctValue(TfcxCommonUV AEntry, const TfcxRawValue& ARaw) {
    FTypeProcessor->SetRawValue(AEntry, ARaw);
  }
  // While loading: about AValues more values are to come (the rows a source still has). Once the
  // first values have come, the load-time index is sized for the distinct values they let expect,
  // instead of growing step by step. A hint: nothing changes what is found or added.
  void ExpectValues(int64_t AValues);
  // While loading: room for about ACount values in all, so that the lists and columns do not
  // grow step by step (a hint), and the room of values AFrom .. ATo - 1 backed with memory now,
  // so that adding them meets no first touch of it.
  void ReserveValues(size_t ACount);
  void PrefaultValues(size_t AFrom, size_t ATo);
  // The distinct values to expect among ATotal values drawn like a sample of ASampled values, among
  // whose first half AFirstHalf and among all of which AAll were distinct.
  static double ExpectedDistinct(int64_t AFirstHalf, int64_t AAll, int64_t ASampled,
                                 int64_t ATotal);
  // AddNewValue of the value converted by VarValueToPointer.
  bool AddNewVarValue(const rtl::Variant& AValue, TfcxCommonUV& AEntry);
  // The processor's ToPointer.
  bool VarValueToPointer(const rtl::Variant& AValue, TfcxRawValue& ARaw) const;
  // Binary search after loading, over the index list when there is one (its positions are then
  // positions in that list). A hit returns true with the entry and its position; a miss returns
  // false with the position where the value belongs. The null value is found only as the first
  // entry.
  bool FindUValue(const TfcxRawValue& ARaw, TfcxCommonUV& AEntry, int& APosition) const;
  // Appends AEntry to the list while loading (the capacity grows by 10,000 when full); returns
  // its position.
  virtual int AddUValue(TfcxCommonUV AEntry);
  // Makes an entry for ARaw and inserts it at APosition (a position in the index list when there
  // is one, the new entry then going to the end of the list); keeps Index, the registered arrays
  // and the split manager in step. Returns the entry.
  virtual TfcxCommonUV InsertUValue(const TfcxRawValue& ARaw, int APosition);
  // Removes the value at APosition; Index is not renumbered (call SetIndex).
  virtual void Delete(int APosition);

  // ---- order ----
  // First step (the load's end; requires Loading, else EfcError code 10): sorts by value, the null
  // entry first, and returns false. Later step: with an order-source attribute sorts by the Index
  // of the linked attribute entries (null first) and returns true; else false. An empty
  // dictionary returns false. Registered arrays follow their values.
  virtual bool Sort(bool AFirstStep);
  // The entry at each position gets that position as Index.
  virtual void SetIndex();
  // The capacity becomes the count; the list and the processor's columns keep no room beyond it.
  virtual void Recapacity();
  // A copy of the list sorted by value (null first), for lookups while the list is in the order of
  // the order-source attribute.
  void BuildIndexList();
  bool HasIndexList() const { return FHasIndexList; }
  // After the first load: custom captions and the group parents emptied and sized to the capacity.
  void ResetManagersAfterLoad();
  // Ends the loading of values: with ANewValues the values are sorted and numbered (requires
  // Loading, else EfcError code 10); loading stops; after a first load (AFirstLoad) the managers
  // are reset; ABuildSplits, when given, builds the parts of the sorted values; the dictionary is
  // trimmed to its count and, with an order-source attribute, put in that attribute's order.
  void EndLoad(bool AFirstLoad, bool ANewValues, const std::function<void()>& ABuildSplits = {});
  // After a load: drops the index list and the append map, and clears AddedUValues.
  void FreeLoadingLists();
  // Forgets the data fields bound for loading (attribute dictionaries); nothing here.
  virtual void RemoveLinksToDataSource();
  // Drops every value, the groups and custom captions, the attributes and the caption and order
  // attributes; the dictionary is empty afterwards.
  virtual void Clear();

  // ---- streams (the dictionary block of a cube stream) ----
  // Count, null flag, null index, the values in list order, the attribute links, custom captions
  // and groups.
  virtual void SaveToStream(rtl::TStream& AStream) const;
  // Reads a block into an empty dictionary (EfcError code 0 when it holds values). The null index
  // is present from version 1.3 on; before it the null entry is position 0. A block that is short
  // or inconsistent (counts, null index, positions) raises EfcError and leaves the dictionary
  // empty.
  virtual void LoadFromStream(rtl::TStream& AStream, int AMajor, int AMinor);
  // Adds the values of a block written by another cube; TempList maps each appended value to its
  // entry here. A bad block raises EfcError before anything is added.
  virtual void AppendFromStream(rtl::TStream& AStream, int AMajor, int AMinor);
  // Reads the oldest layout into an empty dictionary (raising as LoadFromStream): count, null flag,
  // per position an old-format variant (not for position 0 when there is a null) and, unless the
  // version is below 2 with minor 1, a legacy 8-bit custom caption.
  virtual void LoadFromOldStream(rtl::TStream& AStream, int AMajor, int AMinor);
  // The values of the last append, by their position in the appended block.
  int TempCount() const { return static_cast<int>(FTempList.size()); }
  std::span<const TfcxCommonUV> TempList() const { return FTempList; }

  // ---- per-value arrays ----
  // AArray is sized to the capacity now and kept in step until unregistered. It must be
  // unregistered before it or this dictionary is destroyed.
  void RegisterPerValueArray(IfcxPerValueArray& AArray);
  void UnregisterPerValueArray(IfcxPerValueArray& AArray);

 protected:
  // The links block of an attribute dictionary (one attribute position per master value);
  // nothing for a field's own dictionary.
  virtual void SaveLinksToStream(rtl::TStream& AStream) const;
  // Reads and checks the links of AValueCount attribute values; applies nothing.
  virtual std::vector<int32_t> ReadLinksFromStream(rtl::TStream& AStream, int AValueCount);
  // Applies links read by ReadLinksFromStream after a load or an append.
  virtual void LoadLinks(const std::vector<int32_t>& ALinks);
  virtual void AppendLinks(const std::vector<int32_t>& ALinks);

 private:
  class TBatchMaker;

  void CheckPosition(int APosition) const;
  // The list searched by FindUValue.
  std::span<const TfcxCommonUV> SearchList() const {
    if (FHasIndexList) return FIndexList;
    return {FList.data(), FList.size()};
  }
  std::string ProcessorCaption(int APosition) const;
  // The processor class that reads an appended block: for texts the one of the appended stream's
  // version (legacy 8-bit or UTF-8), whatever this dictionary was read from.
  const TfcxDataTypeProcessorClass& AppendReadClass() const;
  // Moves the list and every registered array to the order APermutation gives.
  void ApplyOrder(std::span<const int32_t> APermutation);
  // The load-time index, made (over the entries present) when there is none.
  TfcxUVHash& LoadingHash() { return FUVHash ? *FUVHash : MakeLoadingHash(); }
  TfcxUVHash& MakeLoadingHash();
  // Counts a batch of AValues values of which ANew were new, for ExpectValues.
  void Sample(int AValues, int ANew);
  // The list holds entry I at position I, for every entry.
  bool ListIsEntries() const;
  // The first-step sort of a list that holds every entry and has no registered arrays to follow.
  void SortListInPlace();
  // Reads the count and the null flag and index of a block, checked.
  struct TBlockHead {
    int32_t Count;
    bool HasNull;
    int32_t NullIndex;  // -1 without a null
  };
  TBlockHead ReadBlockHead(rtl::TStream& AStream, int AMajor, int AMinor, bool AWithNullIndex) const;
  // The list made from new entries of a block read into an empty dictionary.
  void CommitBlock(const std::vector<TfcxCommonUV>& AEntries, const TBlockHead& AHead);
  void ResetToEmpty(int AEntryCount);
  void MergeAppended(const TfcxDataTypeProcessor& ARead, const TBlockHead& AHead);

  IfcxUVField& FField;
  TfcxDataType FDataType;
  uint16_t FVarType;
  std::vector<IfcxPerValueArray*> FPerValueArrays;
  std::unique_ptr<TfcxDataTypeProcessor> FTypeProcessor;
  TfcxLargeArray<TfcxCommonUV> FList;
  int FCount = 0;
  int FCapacity = 0;
  bool FHasNull = false;
  TfcxCommonUV FNullValue = fcxNoUV;
  bool FLoading = false;
  bool FLoadingFromStream = false;
  bool FAddedUValues = false;
  std::unique_ptr<TfcxUVHash> FUVHash;
  // The sample behind ExpectValues: values expected, values seen since, and the new values among
  // the first and the second half of the sample.
  int64_t FExpectedValues = 0;
  int64_t FSampledValues = 0;
  int64_t FSampleNew[2] = {0, 0};
  std::vector<TfcxCommonUV> FIndexList;
  bool FHasIndexList = false;
  std::vector<TfcxCommonUV> FTempList;
  std::string FCaptionSourceAttribute, FOrderSourceAttribute;
  int FCaptionSourceAttributeIndex = -1, FOrderSourceAttributeIndex = -1;
  std::unique_ptr<TfcxSplitManager> FSplitManager;
  std::unique_ptr<TfcxCommonGroupManager> FGroupManager;
  std::unique_ptr<TfcxCustomCaptionManager> FCustomCaptionManager;
};
