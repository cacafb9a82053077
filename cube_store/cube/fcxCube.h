// The cube: its top-level fields (each with its dictionary and sub-fields) and its record store,
// opened from a data source (or a cube file or stream), appended to, changed field by field, and
// telling its listeners (filter managers) what changed through cube change alerts sent when the
// outermost change bracket closes. The cube owns its fields, record store, slices manager, time
// statistics, formats and common script; it refers to its data source and cube stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/component/fcxComponent.h"
#include "cube_store/cube/fcxCubeStream.h"
#include "cube_store/cube/fcxFields.h"
#include "cube_store/cube/fcxLoadReport.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/source/fcxCubeDataSource.h"
#include "platform/base/rtlCompressionLevel.h"
#include "platform/base/rtlStreams.h"
#include "platform/base/rtlVariant.h"

class TfcxCube;
class TfcxDefaultFormat;
class TfcxFilterManager;
class TfcxSlicesManager;
class TrpXMLDocument;
class TrpXMLItem;

using TfcxGetCalcValue =
    std::function<bool(TfcxCube* Sender, const TfcxString& AFieldName,
                       TfcxSourceRecord& ASourceRecord, rtl::Variant& AValue)>;
using TfcxProgressEvent =
    std::function<void(TfcxCube* Sender, TfcxProgressType ProgressType, int Progress)>;

// What the date part processors read of their cube.
struct TfcxDateTimeConsts {
  bool DayOfWeekISO8601 = true;
  bool WeekNumberISO8601 = true;
};

// Milliseconds of fcxGetTickCount: TimeStat accumulates durations, TimeStatStart holds the start
// tick of each running measure.
struct TfcxCubeTimeStat {
  uint32_t FullTime = 0;
  uint32_t DBOpenTime = 0;
  uint32_t DBCloseTime = 0;
  uint32_t OpenTime = 0;
  uint32_t DBMoveTime = 0;
  uint32_t DBGetDataTime = 0;
  uint32_t ConvertTime = 0;
  uint32_t SortTime = 0;
  void Clear() { *this = TfcxCubeTimeStat(); }
};

class TfcxCube : public TfcxComponent {
 public:
  TfcxCube();
  ~TfcxCube() override;

  // State.
  bool Active() const { return FCubeState == fcst_Active; }
  // While the cube is being read from a form (Loading) only remembers the value, which Loaded
  // applies; otherwise opens or closes when the value differs. Errors of Open reach the caller.
  void SetActive(bool AValue);
  TfcxCubeState CubeState() const { return FCubeState; }
  void Loaded() override;
  // Set by a component reader around reading the cube's properties.
  bool Loading() const { return FLoading; }
  void SetLoading(bool AValue) { FLoading = AValue; }

  // The bound data source; its destruction clears the binding.
  IfcxCubeDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(IfcxCubeDataSource* AValue);
  TfcxCubeSource CubeSource() const { return FCubeSource; }
  void SetCubeSource(TfcxCubeSource AValue) { FCubeSource = AValue; }
  const TfcxString& CubeFile() const { return FCubeFile; }
  void SetCubeFile(const TfcxString& AValue) { FCubeFile = AValue; }
  rtl::TStream* CubeStream() const { return FCubeStream; }
  void SetCubeStream(rtl::TStream* AValue) { FCubeStream = AValue; }

  // Owned parts; they always exist (closing replaces fields and records by empty ones).
  TfcxMasterFields& Fields() const { return *FFields; }
  TfcxSourceHolder& SourceHolder() const { return *FSourceHolder; }
  TfcxSlicesManager& SlicesManager() const { return *FSlicesManager; }
  int RecordsCount() const { return FSourceHolder->RecordsCount(); }
  // Bytes held by the record store and by the dictionaries of the top-level fields.
  size_t AllocatedBytes() const;
  const TfcxCubeTimeStat& TimeStat() const { return FTimeStat; }
  TfcxCubeTimeStat& TimeStat() { return FTimeStat; }
  TfcxCubeTimeStat& TimeStatStart() { return FTimeStatStart; }

  // Sends a cube alert with {chc_Caption} at once when the caption changes (no bracket).
  const TfcxString& Caption() const { return FCaption; }
  void SetCaption(const TfcxString& AValue);
  const TfcxString& Description() const { return FDescription; }
  void SetDescription(const TfcxString& AValue) { FDescription = AValue; }
  bool SkipFieldsWithError() const { return FSkipFieldsWithError; }
  void SetSkipFieldsWithError(bool AValue) { FSkipFieldsWithError = AValue; }
  bool CubeLock() const { return FCubeLock; }
  void SetCubeLock(bool AValue) { FCubeLock = AValue; }
  bool DayOfWeekISO8601() const { return FDateTimeConsts.DayOfWeekISO8601; }
  void SetDayOfWeekISO8601(bool AValue) { FDateTimeConsts.DayOfWeekISO8601 = AValue; }
  bool WeekNumberISO8601() const { return FDateTimeConsts.WeekNumberISO8601; }
  void SetWeekNumberISO8601(bool AValue) { FDateTimeConsts.WeekNumberISO8601 = AValue; }
  const TfcxDateTimeConsts& DateTimeConsts() const { return FDateTimeConsts; }
  rtl::TCompressionLevel CubeFileCompressionLevel() const { return FCubeFileCompressionLevel; }
  void SetCubeFileCompressionLevel(rtl::TCompressionLevel AValue) {
    FCubeFileCompressionLevel = AValue;
  }
  TfcxItemsForStoreWithSlice SaveExtras() const { return FSaveExtras; }
  void SetSaveExtras(TfcxItemsForStoreWithSlice AValue) { FSaveExtras = AValue; }
  TfcxDefaultFormat& Formats() const { return *FFormats; }
  // The cube's formats take over AValue's.
  void SetFormats(const TfcxDefaultFormat& AValue);
  // Inherited work, then Formats take the process-wide default formats.
  void SetDefaults() override;
  TfcxScriptStringList* CommonScript() override { return FCommonScript.get(); }
  uint32_t GetCommonScriptChangedTick() override;
  uint64_t GetCommonScriptChangeGeneration() override;
  // The values the last load or append from a data source read as nulls, per field (cleared when
  // one starts); the loaders add to it.
  const TfcxLoadReport& LoadReport() const { return FLoadReport; }
  TfcxLoadReport& LoadReport() { return FLoadReport; }

  // Events.
  TfcxNotifyEvent BeforeOpen;
  TfcxNotifyEvent AfterOpen;
  TfcxNotifyEvent BeforeClose;
  TfcxNotifyEvent AfterClose;
  TfcxGetCalcValue OnGetCalcValue;
  TfcxGetCustomAttributeValue OnGetCustomAttributeValue;
  TfcxProgressEvent OnProgressStart;
  // While rows are fetched, the fields take the values of earlier rows on other threads: a
  // handler reports the progress and may set AbortLoading, but reads nothing of the cube's fields
  // and records until OnProgressStop.
  TfcxProgressEvent OnProgress;
  TfcxProgressEvent OnProgressStop;
  // After every load or append from a data source that completed, with LoadReport filled.
  TfcxNotifyEvent OnLoadReport;
  // Set by the application (typically in OnProgress) to stop a fetch; read once per row and
  // cleared right after OnProgressStart.
  bool AbortLoading = false;

  // Lifecycle. Open does nothing unless the cube is fcst_NotActive with a CubeSource. Without a
  // data source, or after an abort, it stays fcst_NotActive and empty; so it does after an error,
  // which then reaches the caller (a data source that does not open as EfcError code 0 with the
  // data source's OpenErrorMessage, a failed data source test as EfcError code 0, a cube file
  // that cannot be opened or read with its own error). That holds for an error at any step,
  // closing the datasets and the handlers of the open's end (OnLoadReport, the alert, AfterOpen,
  // restoring the slices) included: the cube is then closed again.
  void Open();
  // Nothing unless Active; fires BeforeClose, empties the cube, sends {chc_AfterClose}, fires
  // AfterClose.
  void Close();
  // Active := False, then opens cube file ACubeFileName (CubeSource and CubeFile are restored
  // afterwards); returns Active. Errors of reading the file reach the caller (EfcError for a
  // stream that is not a sound cube stream, see TfcxCubeStream::Read); the cube is closed then.
  bool LoadFromFile(const TfcxString& ACubeFileName);
  // The same with the cube stream ACubeStream (CubeStream is nil afterwards).
  bool LoadFromStream(rtl::TStream& ACubeStream);
  // Close and Open, keeping the layouts of the attached slices (with their filters when
  // ASaveFilters). Nothing unless Active.
  void Refresh(bool ASaveFilters);
  // Appends the rows of CubeSource and sends {chc_AppendedData}. Nothing unless Active with a
  // CubeSource. An append from a data source that fails or is aborted leaves the cube as it was
  // (still active); a missing data source, one that does not open (with its OpenErrorMessage) and
  // one of whose fields none matches a cube field raise EfcError code 0, as do the errors of the
  // rows. An append from a cube file or stream that fails, or whose fields do not match the
  // cube's, raises EfcError and leaves the cube as it was.
  void AppendData();
  // AppendData from that file or stream, CubeSource (and CubeFile, CubeStream) restored
  // afterwards; returns Active.
  bool AppendFromFile(const TfcxString& ACubeFileName);
  bool AppendFromStream(rtl::TStream& ACubeStream);
  // Writes the cube stream (with AFilter, bound to this cube, only the records that pass it);
  // SaveToFile writes it at CubeFileCompressionLevel, the whole file or nothing.
  void SaveToStream(rtl::TStream& ACubeStream, rtl::TCompressionLevel ACompressionLevel,
                    TfcxFilterManager* AFilter = nullptr);
  void SaveToFile(const TfcxString& ACubeFileName, TfcxFilterManager* AFilter = nullptr);
  // The version of the cube stream read last.
  const TfcxFormatVersion& FormatVersion() const { return FFormatVersion; }

  // Field operations, each in a change bracket closed with its change set (see the .cpp).
  // Nothing for an empty array; the new fields are computed for every record.
  void AddCFields(std::span<const TfcxCFieldProperties> ACFieldsProperties);
  // Nothing for an unknown name or an index out of range.
  void DeleteField(const TfcxString& AFieldName);
  void DeleteFieldAt(int AFieldIndex);
  // Nothing when the field's date (time) splitting is off or the part is in use already.
  void AddDatePath(TfcxCommonUVField& AField, TfcxDateType ADatePath);
  void AddTimePath(TfcxCommonUVField& AField, TfcxTimeType ATimePath);
  // Two brackets: chc_DeletingOneSplit, then the removal with chc_DeletedOneSplit. Nothing when
  // splitting is off or the part is not in use.
  void RemoveDatePath(TfcxCommonUVField& AField, TfcxDateType ADatePath);
  void RemoveTimePath(TfcxCommonUVField& AField, TfcxTimeType ATimePath);
  // Sets the whole set of parts of top-level field AIndex; nothing when its splitting is off.
  void SetDatePaths(int AIndex, TfcxDateTypes ADatePaths);
  void SetTimePaths(int AIndex, TfcxTimeTypes ATimePaths);
  // Nothing when no attribute has that name.
  void RemoveAttribute(TfcxCommonUVField& AField, const TfcxString& ACustomPathName);
  // Requires a valid attribute position; rtl::EListError for a field without split support.
  void RemoveAttribute(TfcxCommonUVField& AField, int AAttributeIndex);
  // Nothing when the field has an attribute of that name. Otherwise adds a custom attribute made
  // from the properties, its values asked per master value (GetCustomAttributeValue), in a bracket
  // closed with chc_AddedOneSplit naming the field and the new sub-field. Raises EfcError code 8
  // for a field without sub-fields.
  void AddAttribute(TfcxCommonUVField& AField, const TfcxFieldProperties& AFieldProperties);

  // Groups (the "groups" XML item). LoadGroupsFromXMLItem: false unless the item is "groups".
  void SaveGroupsToXMLItem(TrpXMLItem& AItem, bool AOnlyForNotSavedFields);
  bool LoadGroupsFromXMLItem(const TrpXMLItem& AItem, bool AClearGroups);
  void SaveGroupsToXML(TrpXMLDocument& ADocument);
  bool LoadGroupsFromXML(const TrpXMLDocument& ADocument);
  void SaveGroupsToStream(rtl::TStream& AStream);
  // False unless the stream starts with "<?".
  bool LoadGroupsFromStream(rtl::TStream& AStream);
  void SaveGroupsToFile(const TfcxString& AFileName);
  bool LoadGroupsFromFile(const TfcxString& AFileName);
  void ClearGroups();

  // The data source's answer, else OnGetCustomAttributeValue's; false when neither gives one.
  bool GetCustomAttributeValue(const TfcxString& AMasterFieldName,
                               const TfcxString& ASplitPathName, const rtl::Variant& AMasterValue,
                               rtl::Variant& ASplitPathValue);
  void InternalOnProgressStart(TfcxProgressType AProgressType);
  void InternalOnProgress(TfcxProgressType AProgressType, int AProgress);
  void InternalOnProgressStop(TfcxProgressType AProgressType);

  // The change bracket (StartChange is the component's): closes it; only the outermost close
  // sends one alert, built from the pending set, and fires OnStopChange.
  void StopChange(TfcxChangesInCube AChanges, int AFieldIndex = -1, int ASplitFieldIndex = -1,
                  TfcxCubeField* AMasterField = nullptr);
  // The changes recorded in the open bracket so far.
  TfcxChangesInCube PendingChanges() const { return FPendingChanges; }

  // The top-level field position of a name (fcxCompareText), -1 when absent.
  int FieldIndex(const TfcxString& AFieldName) const { return FFields->FieldIndex(AFieldName); }
  // For the dictionaries: true while an append runs.
  bool Appending() const { return FCubeState == fcst_AppendingData; }
  // True while a cube stream whose 8-bit texts are legacy bytes is read; set by its reader.
  bool LegacyTextLoad() const { return FLegacyTextLoad; }
  void SetLegacyTextLoad(bool AValue) { FLegacyTextLoad = AValue; }

 protected:
  void Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) override;

 private:
  friend class TfcxCubeStream;
  friend class TfcxCubeStreamReader;
  friend class TfcxCubeStreamWriter;
  // What an append changes, so that a failed or aborted one can be taken back.
  struct TAppendUndo {
    struct TValues {
      TfcxBaseUniqueValues* Values;
      int Count;
      int Capacity;
      int EntryCount;
      TfcxBaseUniqueValues::TAppendSnapshot Extras;
    };
    int RecordsCount = 0;
    int RecordsCapacity = 0;
    std::vector<TValues> Values;
  };

  void OpenFromDataSource();
  // Errors reach the caller after the cube was left closed and empty.
  void OpenCubeFile();
  void AppendFromCubeFile();
  // Reads (or, AAppend, appends) a cube stream.
  void LoadCubeStream(rtl::TStream& AStream, bool AAppend);
  void AppendFromDataSource();
  // Frees fields and records and makes empty ones.
  void ResetContent();
  // Opens the data source, adding its open times. When it does not open: closes it and raises
  // EfcError code 0 with its OpenErrorMessage.
  void OpenDataSource();
  void CloseDataSource();
  // EfcError code 0 with the test's message on failure.
  void TestDataSource();
  // The data source's rows; EfcError code 0 without.
  IfcxCubeDataSet& SourceRows() const;
  // The row loop: one record per row, filled by the fields read from the source; false when
  // aborted.
  bool FetchRecords();
  // Computes fields AFields (loading) for the records from AFromRecord on through a source record.
  void FillBySourceRecord(const std::vector<int>& AFields, int AFromRecord);
  // Sorts and finishes the dictionaries, computes the fields that come after all, trims, and
  // builds the record-order values (as FinishAppend and UndoAppend do).
  void FinishLoad();
  // Also drops the record-order values, which the append makes again.
  TAppendUndo SaveAppendUndo();
  void UndoAppend(const TAppendUndo& AUndo);
  // The slots of the new records that the row loop did not fill.
  void FillAppendedRecords(int AFirstRecord);
  void FinishAppend(const TAppendUndo& AUndo);
  // The two brackets around the removal of a part.
  void RemovePath(TfcxCommonUVField& AField, int ASplitIndex, const std::function<void()>& ADelete);
  int FindAttribute(const TfcxCommonUVField& AField, const TfcxString& AName) const;
  void SendCubeAlert(TfcxCubeChangeType AType, TfcxChangesInCube AChanges);

  IfcxCubeDataSource* FDataSource = nullptr;
  std::unique_ptr<TfcxMasterFields> FFields;
  std::unique_ptr<TfcxSourceHolder> FSourceHolder;
  std::unique_ptr<TfcxSlicesManager> FSlicesManager;
  TfcxCubeTimeStat FTimeStat;
  TfcxCubeTimeStat FTimeStatStart;
  TfcxCubeSource FCubeSource = fccs_None;
  TfcxString FCubeFile;
  rtl::TStream* FCubeStream = nullptr;
  TfcxCubeState FCubeState = fcst_NotActive;
  TfcxString FDescription;
  TfcxString FCaption;
  bool FLoading = false;
  bool FDeferredActive = false;
  bool FSkipFieldsWithError = false;
  bool FCubeLock = false;
  bool FLegacyTextLoad = false;
  TfcxDateTimeConsts FDateTimeConsts;
  TfcxChangesInCube FPendingChanges;
  std::unique_ptr<TfcxDefaultFormat> FFormats;
  std::unique_ptr<TfcxScriptStringList> FCommonScript;
  rtl::TCompressionLevel FCubeFileCompressionLevel = rtl::TCompressionLevel::clMax;
  TfcxItemsForStoreWithSlice FSaveExtras;
  TfcxLoadReport FLoadReport;
  TfcxFormatVersion FFormatVersion;
};
