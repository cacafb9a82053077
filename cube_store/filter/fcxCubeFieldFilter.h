// The filter of one cube field inside the unique-value filter: which of the field's values are
// let through (value bits, or a single value), which are still available (would show if only
// this field's filter were lifted), and a sub-filter per sub-field (date and time parts,
// attributes). A field filter owns its value array and its sub-filters; it refers to its field,
// its master field filter and the unique-value filter. Every change runs in a change bracket of
// the filter manager, closed with {chf_ActivedFilterChanged} while the unique-value filter is
// active, else {chf_NonActivedFilterChanged}.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cube_store/base/fcxList.h"
#include "cube_store/base/fcxTree.h"
#include "cube_store/base/fcxTypes.h"
#include "cube_store/filter/fcxRange.h"
#include "platform/base/rtlVariant.h"

class TfcxCommonField;
class TfcxCubeFieldFilter;
class TfcxFilterManager;
class TfcxUVFilter;
class TrpXMLItem;

// The per-value state of one field filter. The base class stands for a field whose values it
// cannot reach (no values: nothing can be filtered); TfcxNewUVFilterArray serves a field with a
// dictionary, TfcxNewStdSplitFilterArray a date or time part field (its distinct part values).
class TfcxNewFilterArray {
 public:
  explicit TfcxNewFilterArray(TfcxCubeFieldFilter* ACubeFieldFilter);
  TfcxNewFilterArray(const TfcxNewFilterArray&) = delete;
  TfcxNewFilterArray& operator=(const TfcxNewFilterArray&) = delete;
  virtual ~TfcxNewFilterArray();

  TfcxCubeFieldFilter* CubeFieldFilter() const { return FCubeFieldFilter; }
  // The values of the field: count, the index of a value (-1 when absent), the value at an index
  // (unassigned in the base) and whether it is the null value.
  virtual int UVCount() const;
  virtual int IndexOfValue(const rtl::Variant& AValue) const;
  virtual rtl::Variant ValueAt(int AIndex) const;
  virtual bool IsNullAt(int AIndex) const;

  // Values filtered out (uvft_Single counts as one).
  int FilteredCount() const { return FFilteredCount; }
  bool HasValueBits() const { return !FBits.empty(); }
  TfcxUVFilterType UVFilterType() const { return FUVFilterType; }
  int UVSingleIndex() const { return FUVSingleIndex; }
  // With uvft_Single true only for UVSingleIndex; without bits true; else the bit is clear. An
  // index outside the field passes unless the type is uvft_Single.
  bool GetFilter(int AIndex) const;
  const TfcxRanges& RangeConditions() const { return FRanges; }

  // The manager's test of one record; kept as the array's own result.
  bool RecordPasses(int ARecIndex);
  bool OwnResult() const { return FOwnResult; }

  // Transaction state: SaveState keeps bits (when something is filtered in a set), count, single
  // index and filter type; CommitState drops them (true); RestoreState brings them back.
  void SaveState();
  bool CommitState();
  void RestoreState();
  void DropSavedState();
  // Lets every value through; a single filter becomes a set.
  void ResetFilter();

 private:
  friend class TfcxCubeFieldFilter;
  friend class TfcxUVFilter;

  void FreeArrays();
  void SetFilteredCount(int AValue);
  void CreateBits(uint8_t AFill);
  bool BitSet(int AIndex) const {
    return (FBits[static_cast<size_t>(AIndex) >> 3] >> (AIndex & 7)) & 1;
  }
  // Availability: tracked only with bits; a value without a bit is not available.
  void SetTracking(bool AValue);
  void ResetAvailability(bool AAll);
  void MarkAvailable(int AIndex);
  bool Available(int AIndex) const;

  TfcxCubeFieldFilter* FCubeFieldFilter;
  std::vector<uint8_t> FBits;  // set: filtered out; empty while nothing is
  bool FTracking = false;
  std::vector<uint8_t> FAvailable;  // set: available
  int FAvailableCount = 0;
  // The available values are found from the records that pass when first asked for.
  bool FAvailablePending = false;
  int FFilteredCount = 0;
  TfcxRanges FRanges;
  TfcxUVFilterType FUVFilterType = uvft_Set;
  bool FHasSaved = false;
  std::vector<uint8_t> FSavedBits;
  int FSavedFilteredCount = 0;
  int FSavedSingleIndex = 0;
  TfcxUVFilterType FSavedType = uvft_Set;
  int FUVSingleIndex = 0;
  bool FOwnResult = true;
};

// The array of a field with a dictionary (a top-level field or an attribute).
class TfcxNewUVFilterArray : public TfcxNewFilterArray {
 public:
  using TfcxNewFilterArray::TfcxNewFilterArray;
  int UVCount() const override;
  int IndexOfValue(const rtl::Variant& AValue) const override;
  rtl::Variant ValueAt(int AIndex) const override;
  bool IsNullAt(int AIndex) const override;
};

// The array of a date or time part field: indexes are positions among the distinct part values,
// a value is the part's ordinal as an integer (null for the part's null value).
class TfcxNewStdSplitFilterArray : public TfcxNewFilterArray {
 public:
  using TfcxNewFilterArray::TfcxNewFilterArray;
  int UVCount() const override;
  // -1 for a value that is no integer.
  int IndexOfValue(const rtl::Variant& AValue) const override;
  rtl::Variant ValueAt(int AIndex) const override;
  bool IsNullAt(int AIndex) const override;
};

// The field filters of one level; the list owns them.
class TfcxCubeFieldFilters : public TfcxList<TfcxCubeFieldFilter> {
 public:
  TfcxCubeFieldFilters() { SetAutoFree(true); }
  // Requires 0 <= AIndex < Count(); raises rtl::EListError otherwise.
  TfcxCubeFieldFilter* GetItem(int AIndex) const { return Get(AIndex); }
};

class TfcxCubeFieldFilter {
 public:
  // Makes the array for AField and one sub-filter per sub-field, recursively.
  TfcxCubeFieldFilter(TfcxUVFilter* AUVFilter, TfcxCommonField* AField,
                      TfcxCubeFieldFilter* AMasterCubeFieldFilter);
  TfcxCubeFieldFilter(const TfcxCubeFieldFilter&) = delete;
  TfcxCubeFieldFilter& operator=(const TfcxCubeFieldFilter&) = delete;
  ~TfcxCubeFieldFilter();

  TfcxUVFilter* UVFilter() const { return FUVFilter; }
  TfcxCommonField* Field() const { return FField; }
  TfcxCubeFieldFilter* MasterCubeFieldFilter() const { return FMasterCubeFieldFilter; }
  TfcxCubeFieldFilters& CubeFieldFilters() const { return *FCubeFieldFilters; }
  TfcxNewFilterArray& FilterArray() const { return *FArray; }
  // 1 when its own array filters something, plus the counts of its sub-filters.
  int FilteredFieldCount() const { return FFilteredFieldCount; }
  bool HasFilteredValues() const { return FFilteredFieldCount > 0; }
  int UVCount() const { return FArray->UVCount(); }
  int FilteredValuesCount() const { return FArray->FilteredCount(); }
  TfcxUVFilterType UVFilterType() const { return FArray->UVFilterType(); }
  int UVSingleIndex() const { return FArray->UVSingleIndex(); }

  bool GetFilter(int AUVIndex) const { return FArray->GetFilter(AUVIndex); }
  // False for a value the field does not have.
  bool GetFilterByValue(const rtl::Variant& AUVVarValue) const;
  // Value true lets the value through. With uvft_Single only a true for another value changes
  // (it becomes the single value).
  void SetFilter(int AUVIndex, bool AValue);
  // Nothing for a value the field does not have.
  void SetFilterByValue(const rtl::Variant& AUVVarValue, bool AValue);
  // These do nothing with uvft_Single.
  void SetAllFilter();
  void SetNoneFilter();
  void InverseFilter();
  // Lets through exactly the values ARange matches and keeps a copy of it.
  void SetRangeFilter(const TfcxRanges& ARange);
  // The copy kept by SetRangeFilter, a record of how the values were chosen (the filter is the
  // values): empty again after SetAllFilter, a reset, or the end of any transaction (commit or
  // roll back, field or manager).
  const TfcxRanges& GetRangeFilter() const { return FArray->RangeConditions(); }
  // uvft_None changes nothing; closes with chf_UVFilterTypeChanged and the value-change set.
  void SetUVFilterType(TfcxUVFilterType AValue);
  void SetUVSingleIndex(int AValue);
  // Lets through the values of user group AGroupIndex only (nothing with uvft_Single).
  void SetGroupSingleIndex(int AGroupIndex);
  // csUnchecked: none of the group's values passes; csChecked: all; csGrayed: some. A group
  // without values is csUnchecked.
  TfcxCheckState GetStateOfGroup(int AGroupIndex) const;
  // csGrayed changes nothing.
  void SetStateOfGroup(int AGroupIndex, TfcxCheckState AValue);

  // Whether a value would show if only this field's filter were lifted; true without tracking.
  bool GetAvailable(int AUVIndex) const;
  // UVCount without the manager's OnlyAvailableSupport.
  int UVAvailableCount() const;
  // Top nodes per user group (data: group index, tag 512) with one child per member (data:
  // position in the group, tag 768), then per value outside groups (data: position among them,
  // tag 1024); without groups one node per value (data: value index, tag 256), only the
  // available ones when AShowAvailable.
  void BuildUVTree(TfcxTree<int>& ATree, bool AShowAvailable) const;

  // A transaction on this field alone. BeginUpdateField raises EfcError code 15 during any
  // filter transaction. EndUpdateField is false, and RollBackField does nothing, unless this
  // field's own transaction is open (the manager's or another field's goes on). RollBackField
  // restores the field and takes back its changes alone: whatever else changed meanwhile still
  // reaches the records and the one alert.
  void BeginUpdateField();
  bool EndUpdateField();
  void RollBackField();

  // Record tests of the manager's pass (see TfcxUVFilter).
  bool RecordPasses(int ARecIndex);
  void SaveState();
  bool CommitState();
  void RestoreState();
  void ResetFilter();

  // The "field" item of this filter (nothing when it filters nothing) and its reading.
  void SaveToXML(TrpXMLItem& AItem) const;
  void LoadFromXML(const TrpXMLItem& AItem);
  // "datepathfield", "timepathfield" or "uvfield" for the kind of AField.
  static const char* XMLTypeOf(const TfcxCommonField& AField);

  // Structure: sub-filters made again for the current sub-fields; one appended for sub-field
  // ASplitIndex; the one at ASplitIndex removed.
  void RebuildSubFilters();
  void InsertSubFilter(int ASplitIndex);
  void DeleteSubFilter(int ASplitIndex);
  // Depth-first search of this filter and its sub-filters; nullptr on a miss.
  TfcxCubeFieldFilter* Find(const TfcxCommonField* AField);
  // Switches availability tracking here and below.
  void SetTracking(bool AValue);

 private:
  friend class TfcxNewFilterArray;
  friend class TfcxUVFilter;

  TfcxFilterManager& Manager() const;
  // A change bracket on the manager, closed with the change set of value changes.
  class TBracket;
  // Closes a manager bracket, telling it whether the open transaction takes these changes back.
  void CloseBracket(TfcxChangesInFilters AChanges) const;
  void ChangeFilteredFields(int ADelta);
  void MakeSubFilters();
  void ReadValues(const TrpXMLItem& AValues, const TrpXMLItem& AField);

  TfcxUVFilter* FUVFilter;
  TfcxCubeFieldFilter* FMasterCubeFieldFilter;
  TfcxCommonField* FField;
  std::unique_ptr<TfcxCubeFieldFilters> FCubeFieldFilters;
  std::unique_ptr<TfcxNewFilterArray> FArray;
  int FFilteredFieldCount = 0;
};
