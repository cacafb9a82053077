// The filter manager stands between a cube and the slices that show it: it holds the filters (the
// unique-value filter first), decides for every record of its cube whether the record is filtered
// out, and keeps the maps between record numbers and positions among the records that pass. It
// listens to its cube and turns the cube's alerts into filter alerts for its own listeners. The
// manager owns its filters and its per-record arrays; it refers to its cube.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/base/fcxTypes.h"
#include "cube_store/component/fcxComponent.h"
#include "cube_store/filter/fcxFilters.h"
#include "platform/base/rtlStreams.h"

class TfcxCube;
class TrpXMLDocument;
class TrpXMLItem;

class TfcxFilterManager : public TfcxComponent {
 public:
  // Not bound, not opened; OnlyAvailableSupport on; the unique-value filter as the only filter.
  TfcxFilterManager();
  ~TfcxFilterManager() override;

  TfcxCube* Cube() const { return FCube; }
  // Binds the manager to AValue (nullptr unbinds) inside a change bracket closed with
  // {chf_SetCube}, which reopens the per-cube structures; slices listening to the manager that do
  // not work on AValue are told to drop it. When the owner is a slice that does not work on
  // AValue, the binding stays and the manager only stops listening to its cube.
  void SetCube(TfcxCube* AValue);
  // How field filters write their values to XML: the enabled ones (true) or the filtered ones.
  bool StoreEnabledValues() const { return FStoreEnabledValues; }
  void SetStoreEnabledValues(bool AValue) { FStoreEnabledValues = AValue; }
  // Whether field filters track which values would show if only their own filter were lifted.
  // Switching it on recomputes the filter.
  bool OnlyAvailableSupport() const { return FOnlyAvailableSupport; }
  void SetOnlyAvailableSupport(bool AValue);

  // The cube's record and top-level field counts when the structures were opened (0 otherwise).
  int RecordCount() const { return FRecordCount; }
  int FieldCount() const { return FFieldCount; }
  bool Opened() const { return FOpened; }
  // Records that pass, records filtered out.
  int GoodRecCount() const { return FGoodRecCount; }
  int FilterRecCount() const { return FFilterRecCount; }

  // Filters. GetFilter, GetActiveFilter and SetActiveFilter raise rtl::EListError outside
  // 0 .. FilterCount-1.
  int FilterCount() const { return FFilters->Count(); }
  TfcxFilter* GetFilter(int AIndex) const { return FFilters->GetItem(AIndex); }
  TfcxUVFilter* UVFilter() const { return FUVFilter; }
  // nullptr / -1 when no filter has that name (fcxCompareText).
  TfcxFilter* GetFilterByName(const TfcxString& AName) const;
  int GetFilterIndexByName(const TfcxString& AName) const;
  bool GetActiveFilter(int AIndex) const { return GetFilter(AIndex)->Active(); }
  void SetActiveFilter(int AIndex, bool AValue) { GetFilter(AIndex)->SetActive(AValue); }
  // Append a filter inside a bracket closed with {chf_ActivedFilterChanged} and return its
  // position; -1, with nothing sent, when a filter of that name exists. The expression and the
  // script are not kept.
  int CreateEventFilter(const TfcxString& AName, const TfcxString& ACaption);
  int CreateExpressionFilter(const TfcxString& AName, const TfcxString& ACaption,
                             const TfcxString& AExpression);
  int CreateScriptFilter(const TfcxString& AName, const TfcxString& ACaption,
                         const TfcxString& AScript);
  // The same for a filter made by the caller (which must belong to this manager; raises
  // std::invalid_argument otherwise); the filter is freed when its name is taken.
  int AddFilter(std::unique_ptr<TfcxFilter> AFilter);
  // Removes and frees the filter inside a bracket closed with {chf_ActivedFilterChanged} when it
  // was active, else {chf_NonActivedFilterChanged}. Nothing for an unknown name or the
  // unique-value filter.
  void DeleteFilter(const TfcxString& AName);

  // Per-record answers. GetRecFilter: true when the record is filtered out; false without
  // filtering and outside 0 .. RecordCount-1.
  bool GetRecFilter(int ARecIndex) const;
  // The record's position among the records that pass: ARecIndex itself when nothing is
  // filtered; otherwise -1 for a filtered record or one outside 0 .. RecordCount-1.
  int GetGoodIndex(int ARecIndex) const;
  // The record number at position AGoodIndex among the records that pass; -1 outside
  // 0 .. GoodRecCount-1 when something is filtered, AGoodIndex itself when nothing is (and -1
  // with no record at all).
  int GetAbsIndex(int AGoodIndex) const;
  // The arrays behind these answers; empty while nothing is filtered. Record i is bit i mod 8 of
  // byte i div 8 (least significant first; set means filtered out); the good index map has one
  // entry per record, the absolute map one per passing record (empty when none passes).
  std::span<const uint8_t> RecordBits() const { return {FRecBits.data(), FRecBits.size()}; }
  std::span<const int32_t> GoodIndexMap() const { return {FGoodIndex.data(), FGoodIndex.size()}; }
  std::span<const int32_t> AbsIndexMap() const { return {FAbsIndex.data(), FAbsIndexSize}; }
  // Tests every record against the active filters and rebuilds the bits and maps. The
  // unique-value test and the maps are built in record ranges on the engine's workers; the other
  // filters (user code among them) are asked on the calling thread, record by record in order.
  void CalcFilter();

  // The change bracket (StartChange is the component's). Only the outermost close with pending
  // changes recomputes (reopening the structures first for chf_SetCube), sends one
  // TfcxFiltersChangeAlert and fires OnStopChange; nothing without an open bracket.
  void StopChange(TfcxChangesInFilters AChanges);
  TfcxChangesInFilters PendingChanges() const { return FPendingChanges; }

  // A filter transaction, each filter keeping its state until the end. BeginUpdate opens a
  // bracket and raises EfcError code 15 when a transaction is open; EndUpdate commits (rolling
  // back when a filter refuses) and RollBack restores; both close the bracket, and also end a
  // field's own transaction. All three do nothing without a cube, and EndUpdate and RollBack
  // nothing outside a transaction. A rollback drops only the changes it takes back (those of the
  // field filters that kept a saved state): every other change, and whatever was pending in an
  // enclosing bracket before the transaction, still reaches the records and the one alert.
  void BeginUpdate();
  void EndUpdate();
  void RollBack();
  bool Updating() const { return FUpdating; }
  // Lets every record through again, in a bracket closed with {chf_ResetAllFilters}.
  void ResetAllFilters();

  // The "filters" XML form. LoadFromXMLItem: false, changing nothing, unless AItem is named
  // "filters" with "version" 2; otherwise resets all filters, hands each child to the filter its
  // "name" names (others are skipped), all in one bracket, and returns true.
  void SaveToXMLItem(TrpXMLItem& AItem);
  bool LoadFromXMLItem(const TrpXMLItem& AItem);
  void SaveToXML(TrpXMLDocument& ADocument);
  bool LoadFromXML(const TrpXMLDocument& ADocument);
  // An indented document at the stream's position.
  void SaveToStream(rtl::TStream& AStream);
  // False when the stream does not go on with "<?"; raises EXMLError for malformed XML.
  bool LoadFromStream(rtl::TStream& AStream);
  // Writes the whole file or nothing.
  void SaveToFile(const TfcxString& AFileName);
  // Raises rtl::EFOpenError when the file cannot be opened.
  bool LoadFromFile(const TfcxString& AFileName);

  // The cube's common script; nullptr and 0 without a cube.
  TfcxScriptStringList* CommonScript() override;
  uint32_t GetCommonScriptChangedTick() override;
  uint64_t GetCommonScriptChangeGeneration() override;
  // Handles the alerts of the bound cube (a TfcxAction owned by a TfcxCube): reopens the
  // structures, follows field and split changes, and passes the others on to the listeners.
  // True for every TfcxAction, false for any other action.
  bool ExecuteAction(rtl::TBasicAction* AAction) override;

 protected:
  // The destruction of the bound cube unbinds it.
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

 private:
  // A field's own transaction runs on the manager's transaction machinery below.
  friend class TfcxCubeFieldFilter;

  // The transaction machinery shared with the field transactions. AField is the field whose own
  // transaction this is (nullptr for the manager's); ARestore brings the saved state back.
  void OpenTransaction(TfcxCubeFieldFilter* AField);
  void CommitTransaction();
  void RollBackTransaction(const std::function<void()>& ARestore);
  // StopChange; ATakenBack marks changes that the open transaction's rollback takes back.
  void CloseBracket(TfcxChangesInFilters AChanges, bool ATakenBack);

  void BindCube(TfcxCube* AValue, bool ALeaveOld);
  int AppendFilter(std::unique_ptr<TfcxFilter> AFilter);
  void OpenStructures();
  void CloseStructures();
  void ReopenStructures();
  void FreeArrays();
  // The pass over the records; AOthers are the active filters after the unique-value filter
  // that can reject a record.
  void TestRecords(bool ATestUV, std::span<TfcxFilter* const> AOthers);
  void HandleCubeAlert(TfcxAction& AAction, const TfcxCubeChangeAlert& AAlert);

  TfcxCube* FCube = nullptr;
  int FRecordCount = 0;
  int FGoodRecCount = 0;
  // Large arrays: the first pass takes a mapping released earlier (a load's, a computation's)
  // whose pages are mapped already, or a fresh one advised for huge pages, rather than a heap
  // block faulted in page by page.
  TfcxLargeArray<int32_t> FGoodIndex;
  // Room for every record; the first FAbsIndexSize entries are the map.
  TfcxLargeArray<int32_t> FAbsIndex;
  size_t FAbsIndexSize = 0;
  int FFilterRecCount = 0;
  TfcxLargeArray<uint8_t> FRecBits;
  std::unique_ptr<TfcxFilters> FFilters;
  TfcxUVFilter* FUVFilter = nullptr;
  int FFieldCount = 0;
  TfcxChangesInFilters FPendingChanges;
  bool FUpdating = false;
  TfcxCubeFieldFilter* FUpdatingField = nullptr;
  // While a transaction is open: the pending changes that a rollback keeps.
  TfcxChangesInFilters FKeptChanges;
  bool FStoreEnabledValues = false;
  bool FOpened = false;
  bool FOnlyAvailableSupport = true;
};
