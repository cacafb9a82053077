// The filters of a filter manager: the base class, the owning list, the unique-value filter that is
// always item 0, and the event, script and expression filters. Each filter belongs to one manager,
// whose list owns it; the manager asks every active filter, record by record, whether a record
// passes, and each filter counts the records it rejected.
#pragma once

#include <cstdint>
#include <memory>

#include "cube_store/base/fcxList.h"
#include "cube_store/base/fcxTypes.h"
#include "cube_store/filter/fcxCubeFieldFilter.h"

class TfcxFilterManager;
class TfcxCommonField;
class TfcxCubeField;
class TrpXMLItem;

class TfcxFilter {
 public:
  TfcxFilter(const TfcxFilter&) = delete;
  TfcxFilter& operator=(const TfcxFilter&) = delete;
  virtual ~TfcxFilter() = default;

  TfcxFilterManager* FilterManager() const { return FFilterManager; }
  TfcxFilterType FilterType() const { return FFilterType; }
  // Records this filter rejected in the manager's last computation.
  int FilterRecCount() const { return FFilterRecCount; }
  bool Active() const { return FActive; }
  // A change is made inside a manager change bracket closed with {chf_ActivedFilterChanged}: the
  // records that pass change, while the slices keep their layout.
  void SetActive(bool AValue);
  const TfcxString& Caption() const { return FCaption; }
  void SetCaption(const TfcxString& AValue) { FCaption = AValue; }
  const TfcxString& Name() const { return FName; }
  // Stored only when it differs and no filter of the manager carries AValue already.
  void SetName(const TfcxString& AValue);

  // The manager opened its per-cube structures (the cube is active), or closed them.
  virtual void OpenFilter();
  virtual void CloseFilter();
  // Whether record ARecIndex (0 <= ARecIndex < the manager's record count) passes this filter.
  virtual bool RecordPasses(int ARecIndex) = 0;
  // A manager transaction: SaveState at its start; CommitState at its end (false refuses, and
  // the manager rolls back); RestoreState on a rollback.
  virtual void SaveState();
  virtual bool CommitState();
  virtual void RestoreState();
  // Empty in the base.
  virtual TfcxString Description() const;
  // False when the filter cannot reject a record; true in the base.
  virtual bool HasFilteredValues() const;
  // Lets every record through again.
  virtual void ResetFilter() = 0;
  // Writes the filter into AItem, the manager's "filters" item (nothing when it has nothing to
  // keep); LoadFromXML reads the child of that item that names this filter.
  virtual void SaveToXML(TrpXMLItem& AItem) = 0;
  virtual void LoadFromXML(const TrpXMLItem& AItem) = 0;

 protected:
  // Requires a manager (raises std::invalid_argument for nullptr); Active at first.
  TfcxFilter(TfcxFilterManager* AFilterManager, TfcxFilterType AFilterType,
             const TfcxString& ACaption, const TfcxString& AName);

 private:
  friend class TfcxFilterManager;  // sets FilterRecCount while it computes

  int FFilterRecCount = 0;
  TfcxFilterType FFilterType;
  TfcxFilterManager* FFilterManager;
  bool FActive = true;
  TfcxString FCaption;
  TfcxString FName;
};

// The filters of one manager, in order; the list owns them.
class TfcxFilters : public TfcxList<TfcxFilter> {
 public:
  explicit TfcxFilters(TfcxFilterManager* AFilterManager);
  TfcxFilterManager* FilterManager() const { return FFilterManager; }
  // Requires 0 <= AIndex < Count(); raises rtl::EListError otherwise.
  TfcxFilter* GetItem(int AIndex) const { return Get(AIndex); }

 private:
  TfcxFilterManager* FFilterManager;
};

// The filter by the values of the cube's fields: one field filter per top-level cube field (each
// with sub-filters for its sub-fields) records which values are let through. Name "#UVFilter",
// caption "Unique values filter". It owns its field filters, made when the manager opens its
// structures and freed when it closes them. The manager calls the operations below the
// overrides while it computes and when the cube's fields change.
class TfcxUVFilter final : public TfcxFilter {
 public:
  explicit TfcxUVFilter(TfcxFilterManager* AFilterManager);
  ~TfcxUVFilter() override;

  void OpenFilter() override;
  void CloseFilter() override;
  // False when a field filter that filters something rejects the record.
  bool RecordPasses(int ARecIndex) override;
  void SaveState() override;
  // Stops at the first field filter that refuses.
  bool CommitState() override;
  void RestoreState() override;
  // "No filter".
  TfcxString Description() const override;
  // True when some field filter filters a value.
  bool HasFilteredValues() const override;
  void ResetFilter() override;
  // Writes a "filter" child only while some value is filtered.
  void SaveToXML(TrpXMLItem& AItem) override;
  void LoadFromXML(const TrpXMLItem& AItem) override;

  // One per top-level field, in field order; empty while the structures are closed.
  TfcxCubeFieldFilters& CubeFieldFilters() const { return *FCubeFieldFilters; }
  // The field filter of AField at any depth (depth-first); nullptr when none.
  TfcxCubeFieldFilter* GetCubeFieldFilter(const TfcxCommonField* AField) const;
  // Fields (at any depth) whose filter filters some value.
  int FilteredFieldCount() const { return FFilteredFieldCount; }

  // Before a computation: every field filter's availability is reset, to all values when
  // ANothingToFilter, else to none (found again by the pass or, for a field the pass does not
  // read, from the records that pass when first asked for).
  void PrepareCalc(bool ANothingToFilter);
  // The pass over records 0 .. ACount-1 with the filtered fields only; returns the records it
  // rejected, each of which gets bit 0 in AState. AState[r] bit 1 set: a filter other than this
  // one rejected record r. ACounting (availability tracked): a record is tested up to its second
  // rejection, and the values that would show if only their own field's filter were lifted are
  // marked available; otherwise up to its first rejection.
  int TestRecords(int ACount, int32_t* AState, bool ACounting);
  // The cube's field list changed: field filters are added for the top-level fields beyond those
  // filtered so far, the one of field AFieldIndex is removed, or its sub-filters are made again.
  void AddFieldFilters();
  void DeleteFieldFilter(int AFieldIndex);
  void RebuildFieldFilter(int AFieldIndex);
  // A split field of AMasterField appeared or went at position ASplitIndex of its sub-fields.
  void AddSplitFilter(TfcxCubeField* AMasterField, int ASplitIndex);
  void DeleteSplitFilter(TfcxCubeField* AMasterField, int ASplitIndex);
  // Switches availability tracking of every field filter on (all values available) or off.
  void SetAvailabilityTracking(bool AValue);

 private:
  friend class TfcxCubeFieldFilter;
  friend class TfcxNewFilterArray;

  void ChangeFilteredFields(int ADelta) { FFilteredFieldCount += ADelta; }
  // Finds the available values of a field filter the last pass did not read.
  void ResolveAvailability(const TfcxCubeFieldFilter& AFilter) const;

  std::unique_ptr<TfcxCubeFieldFilters> FCubeFieldFilters;
  int FFilteredFieldCount = 0;
};

// Placeholders for conditions given by an event, an expression or a script: no condition is held
// and every record passes; while active they still make the manager test every record.
class TfcxEventFilter : public TfcxFilter {
 public:
  TfcxEventFilter(TfcxFilterManager* AFilterManager, const TfcxString& ACaption,
                  const TfcxString& AName);
  bool RecordPasses(int ARecIndex) override;
  void ResetFilter() override;
  void SaveToXML(TrpXMLItem& AItem) override;
  void LoadFromXML(const TrpXMLItem& AItem) override;
};

class TfcxExpFilter : public TfcxFilter {
 public:
  TfcxExpFilter(TfcxFilterManager* AFilterManager, const TfcxString& ACaption,
                const TfcxString& AName);
  bool RecordPasses(int ARecIndex) override;
  void ResetFilter() override;
  void SaveToXML(TrpXMLItem& AItem) override;
  void LoadFromXML(const TrpXMLItem& AItem) override;
};

class TfcxScriptFilter : public TfcxFilter {
 public:
  TfcxScriptFilter(TfcxFilterManager* AFilterManager, const TfcxString& ACaption,
                   const TfcxString& AName);
  bool RecordPasses(int ARecIndex) override;
  void ResetFilter() override;
  void SaveToXML(TrpXMLItem& AItem) override;
  void LoadFromXML(const TrpXMLItem& AItem) override;
};
