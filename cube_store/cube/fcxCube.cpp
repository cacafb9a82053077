/*
 * Opens, closes, refreshes, appends to, saves and edits the in-memory cube, whose rows hold
 * references to entries in the dictionaries (unique values) of its fields. An open empties the
 * content, reads it from a data source, file or stream, finishes the dictionaries, and then tells
 * listeners and restores the slices. FCubeState steers this: an open starts from a closed cube, an
 * append from an active one, and scope guards bring the state back when a data-source load or
 * append stops early. A failed data-source append is undone from counts taken beforehand, up to
 * the point where the dictionaries are reordered. Field and split edits run inside
 * StartChange/StopChange brackets, and the outermost one sends a single alert for the changes
 * gathered.
 */
#include "cube_store/cube/fcxCube.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/cube/fcxDataLoader.h"
#include "cube_store/cube/fcxRowFetch.h"
#include "cube_store/cube/fcxSlicesManager.h"
#include "cube_store/dictionary/fcxAttributesManager.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxSplitManager.h"
#include "cube_store/format/fcxDefaultSettings.h"
#include "platform/base/rtlProgramFolder.h"

namespace {

// Runs AProc when it leaves scope; while an exception passes, an error of AProc is dropped so that
// the first error reaches the caller.
template <class TProc>
class TScopeExit {
 public:
  explicit TScopeExit(TProc AProc) : FProc(std::move(AProc)) {}
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  // noexcept(false) is needed because destructors are noexcept by default: an error of FProc on
  // the normal path would otherwise end the program instead of reaching the caller.
  ~TScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() <= FExceptions) {
      FProc();
      return;
    }
    try {
      FProc();
    } catch (...) {
    }
  }

 private:
  TProc FProc;
  // The count at construction is the baseline, so a guard created while an exception already
  // passes still works: with 1 at construction, 1 at exit is a normal exit and 2 means a new
  // exception is unwinding this scope.
  int FExceptions = std::uncaught_exceptions();
};

// The cast is unchecked: it relies on the master fields holding TfcxCommonUVField objects and on
// AIndex being in range.
TfcxCommonUVField& TopField(const TfcxMasterFields& AFields, int AIndex) {
  return static_cast<TfcxCommonUVField&>(*AFields.GetItem(AIndex));
}

bool IsDelimiter(char C) { return C == '/' || C == '\\' || C == ':'; }

// The folder part of a file name: everything before the last path or drive delimiter, without a
// trailing delimiter unless it follows a drive or another delimiter.
std::string FolderPart(const std::string& AFileName) {
  size_t LEnd = AFileName.size();
  while (LEnd > 0 && !IsDelimiter(AFileName[LEnd - 1])) --LEnd;
  // For "data/a.cub" the loop stops at LEnd 5 and this step drops the slash, giving "data".
  // "C:\a.cub" keeps "C:\" because a colon stands before the backslash, "C:a.cub" keeps "C:", and
  // "/a.cub" keeps "/" because LEnd is 1.
  if (LEnd > 1 && AFileName[LEnd - 1] != ':' && !IsDelimiter(AFileName[LEnd - 2])) --LEnd;
  return AFileName.substr(0, LEnd);
}

// A name with a relative folder is looked for below the program's folder first, then below the
// current one; other names are opened as they stand.
std::string ResolveCubeFile(const std::string& AFileName) {
  const std::string LFolder = FolderPart(AFileName);
  // A bare name such as "a.cub" has an empty folder part and so does not count as relative: it is
  // returned unchanged and not looked for below the program's folder.
  const bool LRelative =
      !LFolder.empty() && (LFolder[0] == '.' || !(LFolder[0] == '\\' || LFolder[0] == '/' ||
                                                    (LFolder.size() > 1 && LFolder[1] == ':')));
  if (!LRelative) return AFileName;
  const std::filesystem::path LBelowProgram = std::filesystem::path(rtl::ProgramFolder()) / AFileName;
  // The error_code overloads do not throw for file system errors: a failed exists() counts as not
  // found, and a failed current_path() yields an empty path, which leaves AFileName as given. The
  // path below the current folder is returned without a check that the file is there.
  std::error_code LError;
  if (std::filesystem::exists(LBelowProgram, LError)) return LBelowProgram.string();
  return (std::filesystem::current_path(LError) / AFileName).string();
}

}  // namespace

// ---- construction and state ----

TfcxCube::TfcxCube()
    : FFields(std::make_unique<TfcxMasterFields>(this)),
      FSourceHolder(std::make_unique<TfcxSourceHolder>(this)),
      FSlicesManager(std::make_unique<TfcxSlicesManager>(this)),
      FFormats(std::make_unique<TfcxDefaultFormat>()),
      FCommonScript(std::make_unique<TfcxScriptStringList>()) {
  SetDefaults();
}

// Sends the destruction notices while the fields, rows and slices manager still exist. Left to the
// base destructor, they would go out after these members had been destroyed.
TfcxCube::~TfcxCube() { Destroying(); }

// Needs FFormats to exist, which is why the constructor can call it only after its member
// initialisers.
void TfcxCube::SetDefaults() {
  TfcxComponent::SetDefaults();
  FFormats->Assign(fcxGetDefaultSettings().Format());
}

void TfcxCube::SetFormats(const TfcxDefaultFormat& AValue) { FFormats->Assign(AValue); }

uint32_t TfcxCube::GetCommonScriptChangedTick() { return FCommonScript->ChangedTick(); }

uint64_t TfcxCube::GetCommonScriptChangeGeneration() {
  return FCommonScript->ChangeGeneration();
}

void TfcxCube::SetActive(bool AValue) {
  // While the component is still loading, the wish is only remembered, since the properties that
  // an open depends on may not be set yet. The last value given wins.
  if (FLoading) {
    FDeferredActive = AValue;
    return;
  }
  if (AValue == Active()) return;
  if (AValue)
    Open();
  else
    Close();
}

void TfcxCube::Loaded() {
  TfcxComponent::Loaded();
  // Must be cleared before SetActive, which would otherwise store the value again instead of
  // opening the cube.
  FLoading = false;
  SetActive(FDeferredActive);
}

// The source is not owned. The free notification lets Notification clear the pointer when the
// source is destroyed first, so the old link is dropped before the new one is made. Content
// already loaded stays as it is.
void TfcxCube::SetDataSource(IfcxCubeDataSource* AValue) {
  if (AValue == FDataSource) return;
  if (FDataSource != nullptr) RemoveFreeNotification(FDataSource);
  FDataSource = AValue;
  if (FDataSource != nullptr) FreeNotification(FDataSource);
}

void TfcxCube::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  TfcxComponent::Notification(AComponent, AOperation);
  // Only addresses are compared, because AComponent may be in the middle of its destruction. The
  // cast gives both sides the same base type.
  if (AOperation == rtl::TOperation::opRemove && FDataSource != nullptr &&
      static_cast<rtl::TComponent*>(FDataSource) == AComponent)
    FDataSource = nullptr;
}

// Counts the rows and the dictionaries only; a field without a dictionary adds nothing.
size_t TfcxCube::AllocatedBytes() const {
  size_t LBytes = FSourceHolder->AllocatedBytes();
  for (int I = 0; I < FFields->Count(); ++I)
    if (const TfcxBaseUniqueValues* LValues = TopField(*FFields, I).UniqueValues())
      LBytes += LValues->AllocatedBytes();
  return LBytes;
}

void TfcxCube::SetCaption(const TfcxString& AValue) {
  if (AValue == FCaption) return;
  FCaption = AValue;
  SendCubeAlert(fcxCubeChangeTypeOf({chc_Caption}), {chc_Caption});
}

// Sends at once, outside the change bracket: the alert is not merged with FPendingChanges, and
// OnStopChange does not fire for it.
void TfcxCube::SendCubeAlert(TfcxCubeChangeType AType, TfcxChangesInCube AChanges) {
  SendChangeAlert(std::make_unique<TfcxCubeChangeAlert>(AType, AChanges));
}

// Fields and rows are replaced together because the rows refer to dictionary entries of the
// fields. Pointers to earlier fields or dictionaries are invalid afterwards, and FCubeState is
// left to the caller.
void TfcxCube::ResetContent() {
  FFields = std::make_unique<TfcxMasterFields>(this);
  FSourceHolder = std::make_unique<TfcxSourceHolder>(this);
}

// ---- events ----

bool TfcxCube::GetCustomAttributeValue(const TfcxString& AMasterFieldName,
                                       const TfcxString& ASplitPathName,
                                       const rtl::Variant& AMasterValue,
                                       rtl::Variant& ASplitPathValue) {
  // The data source is asked first; the event gets its turn only when there is no source or the
  // source returns false.
  if (FDataSource != nullptr && FDataSource->GetCustomAttributeValue(
                                    AMasterFieldName, ASplitPathName, AMasterValue, ASplitPathValue))
    return true;
  return OnGetCustomAttributeValue && OnGetCustomAttributeValue(this, AMasterFieldName,
                                                                ASplitPathName, AMasterValue,
                                                                ASplitPathValue);
}

void TfcxCube::InternalOnProgressStart(TfcxProgressType AProgressType) {
  if (OnProgressStart) OnProgressStart(this, AProgressType, 0);
}

void TfcxCube::InternalOnProgress(TfcxProgressType AProgressType, int AProgress) {
  if (OnProgress) OnProgress(this, AProgressType, AProgress);
}

void TfcxCube::InternalOnProgressStop(TfcxProgressType AProgressType) {
  if (OnProgressStop) OnProgressStop(this, AProgressType, 0);
}

// ---- open and close ----

void TfcxCube::Open() {
  // Any state other than fcst_NotActive is refused, so an open requested by a handler during a
  // data-source load or append does nothing. BeforeOpen does not fire in these cases.
  if (FCubeState != fcst_NotActive || FCubeSource == fccs_None) return;
  if (BeforeOpen) BeforeOpen(this);
  switch (FCubeSource) {
    case fccs_DataSource:
      OpenFromDataSource();
      break;
    case fccs_CubeFile:
      OpenCubeFile();
      break;
    case fccs_CubeStream:
      if (FCubeStream == nullptr) fcxRaiseError(0, {"No cube stream is given"});
      LoadCubeStream(*FCubeStream, false);
      break;
    case fccs_None:
      break;
  }
  // An opener may give up without an error, for example when no data source is set or the fetch
  // returns false. The cube is then still closed, and no event or alert reports an open.
  if (!Active()) return;
  // A step of the open that fails leaves the cube closed: nothing reports success for it.
  try {
    if (FCubeSource == fccs_DataSource && OnLoadReport) OnLoadReport(this);
    SendCubeAlert(ccht_All, {chc_AfterOpen});
    if (AfterOpen) AfterOpen(this);
    FSlicesManager->RestoreSlices();
  } catch (...) {
    // Close also sends the closing alert, so listeners that have already heard chc_AfterOpen learn
    // that the content is gone.
    Close();
    throw;
  }
}

void TfcxCube::OpenDataSource() {
  const bool LOpened = FDataSource->Open();
  // The times are added before the result is looked at, so a failed open is counted as well.
  FTimeStat.DBOpenTime += FDataSource->DBOpenTime();
  FTimeStat.OpenTime += FDataSource->OpenTime();
  if (LOpened) return;
  // The message is taken before the close below, which could change it.
  TfcxString LMessage = FDataSource->OpenErrorMessage();
  if (LMessage.empty()) LMessage = "The data source did not open";
  // The reason of the failed open is what the caller needs; an error of the close after it would
  // hide that reason, so it is dropped.
  try {
    FDataSource->Close();
  } catch (const std::exception&) {
  }
  FTimeStat.DBCloseTime += FDataSource->DBCloseTime();
  fcxRaiseError(0, {LMessage});
}

void TfcxCube::CloseDataSource() {
  // The source may have been destroyed since it was opened, in which case Notification has set the
  // pointer to nullptr.
  if (FDataSource == nullptr) return;
  const uint32_t LStart = fcxGetTickCount();
  FDataSource->Close();
  FTimeStat.DBCloseTime += fcxGetTickCount() - LStart;
}

void TfcxCube::TestDataSource() {
  TfcxString LMessage;
  if (!FDataSource->Test(LMessage, FSkipFieldsWithError)) fcxRaiseError(0, {LMessage});
}

IfcxCubeDataSet& TfcxCube::SourceRows() const {
  IfcxCubeDataSet* LRows = FDataSource->DataSet();
  if (LRows == nullptr) fcxRaiseError(0, {"Main DataSet is not assigned;"});
  return *LRows;
}

void TfcxCube::OpenFromDataSource() {
  FTimeStat.Clear();
  FLoadReport.Clear();
  const uint32_t LStart = fcxGetTickCount();
  FCubeState = fcst_LoadingData;
  // Any exit that still finds fcst_LoadingData, whether an early return or an error, leaves an
  // empty, closed cube. After success the state is fcst_Active and only the time is added.
  TScopeExit LFinish([&] {
    if (FCubeState == fcst_LoadingData) {
      ResetContent();
      FCubeState = fcst_NotActive;
    }
    FTimeStat.FullTime += fcxGetTickCount() - LStart;
  });
  ResetContent();
  // No error here: the guard above closes the cube again and Open returns quietly. An append
  // without a data source raises an error instead.
  if (FDataSource == nullptr) return;
  OpenDataSource();
  // Closed before the cube becomes active, so that an error of the close leaves it closed.
  bool LClosed = false;
  // Declared after LFinish and therefore run before it: the source is closed first, then the
  // content is dropped. An error of this close still meets fcst_LoadingData, so the cube ends up
  // closed.
  TScopeExit LClose([&] {
    if (!LClosed) CloseDataSource();
  });
  TestDataSource();
  // A source without field definitions gets them from its own data set-up; existing definitions
  // are kept as they are.
  if (FDataSource->SourceFieldCount() == 0) FDataSource->AddFields();
  FDataSource->InitFields(false);
  for (int I = 0; I < FDataSource->SourceFieldCount(); ++I) {
    IfcxCubeSourceField* LSource = FDataSource->SourceField(I);
    if (LSource->Initialised()) FFields->AddSourceField(*LSource);
  }
  // Made anew because the holder from ResetContent was created before the source fields were added
  // to FFields.
  FSourceHolder = std::make_unique<TfcxSourceHolder>(this);
  const bool LCompleted = FetchRecords();
  // A fetch that returns false is no error: the partly read rows are dropped by LFinish and the
  // cube ends closed.
  if (!LCompleted) {
    FFields->DeleteLoaders();
    return;
  }
  FinishLoad();
  // Set before the call, so that a close that throws is not tried a second time by the guard.
  LClosed = true;
  CloseDataSource();
  FCubeState = fcst_Active;
}

void TfcxCube::OpenCubeFile() {
  try {
    rtl::TFileStream LFile(ResolveCubeFile(FCubeFile), rtl::TFileMode::fmOpenRead);
    LoadCubeStream(LFile, false);
  } catch (...) {
    // The reader may have filled part of the content before it failed. The same path serves a file
    // that could not be opened at all.
    if (FCubeState != fcst_Active) {
      ResetContent();
      FCubeState = fcst_NotActive;
    }
    throw;
  }
}

void TfcxCube::LoadCubeStream(rtl::TStream& AStream, bool AAppend) {
  if (AAppend)
    TfcxCubeStream::Append(*this, AStream);
  else
    TfcxCubeStream::Read(*this, AStream);
}

void TfcxCube::SaveToStream(rtl::TStream& ACubeStream, rtl::TCompressionLevel ACompressionLevel,
                            TfcxFilterManager* AFilter) {
  TfcxCubeStream::Save(*this, ACubeStream, ACompressionLevel, AFilter);
}

void TfcxCube::SaveToFile(const TfcxString& ACubeFileName, TfcxFilterManager* AFilter) {
  // Written beside the file and renamed, so that a failed save keeps the old file.
  const std::string LTemporary = ACubeFileName + ".tmp";
  {
    rtl::TFileStream LFile(LTemporary, rtl::TFileMode::fmCreate);
    try {
      SaveToStream(LFile, FCubeFileCompressionLevel, AFilter);
      // Flushed inside the try block so that a late write error stops the save before the rename.
      LFile.Flush();
    } catch (...) {
      std::error_code LError;
      std::filesystem::remove(LTemporary, LError);
      throw;
    }
  }
  // Runs after the inner block has closed the file, since some platforms refuse to rename an open
  // one. An existing file of that name is replaced: saving "a.cub" writes "a.cub.tmp" and then
  // renames it over "a.cub".
  std::filesystem::rename(LTemporary, ACubeFileName);
}

void TfcxCube::Close() {
  if (!Active()) return;
  if (BeforeClose) BeforeClose(this);
  {
    // The state falls to fcst_NotActive even if the reset throws. The block ends before the alert
    // is sent, so listeners and AfterClose already see a closed cube.
    TScopeExit LState([&] { FCubeState = fcst_NotActive; });
    ResetContent();
  }
  SendCubeAlert(ccht_All, {chc_AfterClose});
  if (AfterClose) AfterClose(this);
}

void TfcxCube::Refresh(bool ASaveFilters) {
  if (!Active()) return;
  auto LSlices = std::make_unique<rtl::TMemoryStream>();
  // Taken while the old content still exists, because Close discards the fields the slices work
  // on. Without ASaveFilters the filters are left out, so groups and charts come back but filters
  // do not.
  FSlicesManager->StoreSlices(
      *LSlices, ASaveFilters ? TfcxItemsForStoreWithSlice{fcxiss_Groups, fcxiss_Filters,
                                                          fcxiss_Charts}
                             : TfcxItemsForStoreWithSlice{fcxiss_Groups, fcxiss_Charts});
  Close();
  Open();
  // Writing left the position at the end; the slices are read back from the start.
  LSlices->SetPosition(0);
  FSlicesManager->SetStoredSlices(std::move(LSlices));
  FSlicesManager->RestoreSlices();
}

bool TfcxCube::LoadFromFile(const TfcxString& ACubeFileName) {
  const TfcxCubeSource LSource = FCubeSource;
  const TfcxString LFile = FCubeFile;
  // The source settings are only borrowed for this load. Afterwards the cube holds the file's
  // content while FCubeSource names the earlier source again, so a later Refresh reads that source
  // and not this file.
  TScopeExit LRestore([&] {
    FCubeSource = LSource;
    FCubeFile = LFile;
  });
  // The old content is dropped before the file is tried, so a failed load leaves a closed cube and
  // not the previous one.
  SetActive(false);
  FCubeSource = fccs_CubeFile;
  FCubeFile = ACubeFileName;
  SetActive(true);
  return Active();
}

bool TfcxCube::LoadFromStream(rtl::TStream& ACubeStream) {
  const TfcxCubeSource LSource = FCubeSource;
  TScopeExit LRestore([&] {
    FCubeSource = LSource;
    // The stream belongs to the caller and may be gone after this call, so no pointer to it is
    // kept.
    FCubeStream = nullptr;
  });
  SetActive(false);
  FCubeSource = fccs_CubeStream;
  FCubeStream = &ACubeStream;
  SetActive(true);
  return Active();
}

// ---- fetching rows ----

bool TfcxCube::FetchRecords() { return TfcxRowFetch(*this, SourceRows()).Run(); }

// Computes the listed fields for the records from AFromRecord to the last. Each listed field must
// have a loader, and its dictionary must be in loading state because new values may be added.
// Within a record an entry is stored before the next field is computed, so the order of AFields is
// the order of computation.
void TfcxCube::FillBySourceRecord(const std::vector<int>& AFields, int AFromRecord) {
  if (AFields.empty()) return;
  TfcxSourceRecord LRecord(this, FFields->Count());
  const int LCount = FSourceHolder->RecordsCount();
  for (int LRow = AFromRecord; LRow < LCount; ++LRow) {
    LRecord.RecNo = LRow;
    for (const int LField : AFields) {
      TfcxCommonDataLoader* LLoader = TopField(*FFields, LField).DataLoader();
      const TfcxCommonUV LEntry = LLoader->LoadValue(LRow, &LRecord);
      // fcxNoUV means the loader gave no entry; the slot keeps what it had.
      if (LEntry != fcxNoUV) FSourceHolder->SetEntry(LRow, LField, LEntry);
    }
  }
}

void TfcxCube::FinishLoad() {
  // Fields computed after all wait in this list until the other dictionaries are finished, because
  // their values are to be computed from complete data. One without a loader is left out
  // altogether.
  std::vector<int> LAfterAll;
  for (int I = 0; I < FFields->Count(); ++I) {
    TfcxCommonUVField& LField = TopField(*FFields, I);
    TfcxBaseUniqueValues* LValues = LField.UniqueValues();
    if (LValues == nullptr) continue;
    if (LField.CalculateAfterAll()) {
      if (LField.DataLoader() != nullptr) LAfterAll.push_back(I);
      continue;
    }
    IfcxFieldSplits* LSplits = LField.Splits();
    // The splits are built inside EndLoad through the callback, at the point where the dictionary
    // is ready for them.
    LValues->EndLoad(true, true, [&] {
      if (LSplits != nullptr) LSplits->BuildSplits();
    });
  }
  // Put into loading state before the pass over the rows, which adds the computed values to these
  // dictionaries.
  for (const int I : LAfterAll) TopField(*FFields, I).UniqueValues()->SetLoading(true);
  FillBySourceRecord(LAfterAll, 0);
  for (const int I : LAfterAll) TopField(*FFields, I).UniqueValues()->EndLoad(true, true);
  // These steps come last: the value columns need the final entries of every field, and the
  // loaders were still needed by FillBySourceRecord.
  FSourceHolder->Recapacity();
  FSourceHolder->BuildValueColumns();
  FFields->DeleteLoaders();
}

// ---- appending ----

void TfcxCube::AppendData() {
  if (FCubeState != fcst_Active || FCubeSource == fccs_None) return;
  // The slices are stored before the append, since finishing it may reorder the dictionaries under
  // them, and are restored from this copy at the end. An append that was taken back without an
  // error also gets here with the cube active.
  auto LSlices = std::make_unique<rtl::TMemoryStream>();
  FSlicesManager->StoreSlices(*LSlices, {});
  switch (FCubeSource) {
    case fccs_DataSource:
      AppendFromDataSource();
      break;
    case fccs_CubeFile:
      AppendFromCubeFile();
      break;
    case fccs_CubeStream:
      if (FCubeStream == nullptr) fcxRaiseError(0, {"No cube stream is given"});
      LoadCubeStream(*FCubeStream, true);
      break;
    case fccs_None:
      break;
  }
  if (!Active()) return;
  LSlices->SetPosition(0);
  FSlicesManager->SetStoredSlices(std::move(LSlices));
  FSlicesManager->RestoreSlices();
}

bool TfcxCube::AppendFromFile(const TfcxString& ACubeFileName) {
  const TfcxCubeSource LSource = FCubeSource;
  const TfcxString LFile = FCubeFile;
  // As in LoadFromFile, the source settings are borrowed and put back on every path, but the cube
  // is not closed first. On a closed cube AppendData does nothing and the result is false.
  TScopeExit LRestore([&] {
    FCubeSource = LSource;
    FCubeFile = LFile;
  });
  FCubeSource = fccs_CubeFile;
  FCubeFile = ACubeFileName;
  AppendData();
  return Active();
}

bool TfcxCube::AppendFromStream(rtl::TStream& ACubeStream) {
  const TfcxCubeSource LSource = FCubeSource;
  TScopeExit LRestore([&] {
    FCubeSource = LSource;
    FCubeStream = nullptr;
  });
  FCubeSource = fccs_CubeStream;
  FCubeStream = &ACubeStream;
  AppendData();
  return Active();
}

void TfcxCube::AppendFromCubeFile() {
  rtl::TFileStream LFile(ResolveCubeFile(FCubeFile), rtl::TFileMode::fmOpenRead);
  LoadCubeStream(LFile, true);
}

// Notes the sizes to go back to. The result points to the dictionaries without owning them, so it
// is valid only until FFields is replaced by ResetContent.
TfcxCube::TAppendUndo TfcxCube::SaveAppendUndo() {
  // The append writes slots on several threads, with no record-order values left to drop.
  FSourceHolder->DropValueColumns();
  TAppendUndo LUndo;
  LUndo.RecordsCount = FSourceHolder->RecordsCount();
  LUndo.RecordsCapacity = FSourceHolder->Capacity();
  for (int I = 0; I < FFields->Count(); ++I)
    if (TfcxBaseUniqueValues* LValues = TopField(*FFields, I).UniqueValues())
      LUndo.Values.push_back({LValues, LValues->Count(), LValues->Capacity(),
                              LValues->DataTypeProcessor().EntryCount(),
                              LValues->AppendSnapshot()});
  return LUndo;
}

// Valid only before FinishAppend has started to reorder the dictionaries.
void TfcxCube::UndoAppend(const TAppendUndo& AUndo) {
  // While appending, new values are only added at the end of each list: dropping them there
  // gives back the dictionaries as they were.
  for (const TAppendUndo::TValues& LSaved : AUndo.Values) {
    TfcxBaseUniqueValues& LValues = *LSaved.Values;
    LValues.SetLoading(false);
    // From the last position down, so that the positions still to be deleted do not shift: with 5
    // values saved and 8 present, 7, 6 and 5 go.
    for (int LPosition = LValues.Count() - 1; LPosition >= LSaved.Count; --LPosition)
      LValues.Delete(LPosition);
    LValues.DataTypeProcessor().TruncateEntries(LSaved.EntryCount);
    LValues.SetCapacity(LSaved.Capacity);
    LValues.RestoreAppendSnapshot(LSaved.Extras);
  }
  FSourceHolder->Truncate(AUndo.RecordsCount, AUndo.RecordsCapacity);
  // Rebuilds the columns that SaveAppendUndo dropped, now for the old records only.
  FSourceHolder->BuildValueColumns();
  FFields->DeleteLoaders();
}

void TfcxCube::AppendFromDataSource() {
  if (FDataSource == nullptr) fcxRaiseError(0, {"The cube has no data source to append from"});
  FTimeStat.Clear();
  FLoadReport.Clear();
  const uint32_t LStart = fcxGetTickCount();
  // Taken before the state changes, so an error here leaves the cube in fcst_Active with no undo
  // to run.
  const TAppendUndo LUndo = SaveAppendUndo();
  FCubeState = fcst_AppendingData;
  // Until the new rows are finished, any way out takes the append back.
  bool LRowsTaken = false;
  TScopeExit LFinish([&] {
    if (FCubeState == fcst_AppendingData) {
      if (!LRowsTaken) UndoAppend(LUndo);
      FCubeState = fcst_Active;
    }
    FTimeStat.FullTime += fcxGetTickCount() - LStart;
  });
  OpenDataSource();
  // Closed before the new rows are finished, so that an error of the close takes the append back.
  bool LClosed = false;
  // Runs before LFinish, so the source is closed by the time the append is taken back.
  TScopeExit LClose([&] {
    if (!LClosed) CloseDataSource();
  });
  TestDataSource();
  if (FDataSource->SourceFieldCount() == 0) FDataSource->AddFields();
  FDataSource->InitFields(false);
  bool LMatched = false;
  for (int I = 0; I < FDataSource->SourceFieldCount(); ++I) {
    IfcxCubeSourceField* LSource = FDataSource->SourceField(I);
    // One matching field is enough. Source fields without a counterpart are passed over, and cube
    // fields without one are filled in by FillAppendedRecords.
    if (LSource->Initialised() && FFields->MatchSourceField(*LSource) >= 0) LMatched = true;
  }
  if (!LMatched) fcxRaiseError(0, {"No source field matches a field of the cube"});
  // The guards close the source and remove the new rows; the cube stays active with its old
  // content, and no alert is sent.
  if (!FetchRecords()) return;
  LClosed = true;
  CloseDataSource();
  // The old record count is the index of the first new record: with 100 records before and 20
  // fetched, records 100 to 119 are filled.
  FillAppendedRecords(LUndo.RecordsCount);
  // From here on UndoAppend no longer applies, since FinishAppend changes the order on which it
  // relies.
  LRowsTaken = true;
  try {
    FinishAppend(LUndo);
  } catch (...) {
    // The dictionaries are half reordered: nothing sound is left to keep.
    ResetContent();
    // Also keeps LFinish from setting the emptied cube active again.
    FCubeState = fcst_NotActive;
    throw;
  }
  // Set before the events, so that handlers see an open cube and an error raised by one of them no
  // longer takes the rows back.
  FCubeState = fcst_Active;
  if (OnLoadReport) OnLoadReport(this);
  SendCubeAlert(ccht_ChangesInData, {chc_AppendedData});
}

void TfcxCube::FillAppendedRecords(int AFirstRecord) {
  // Calculated fields and fields computed after all are computed for the new records as a full
  // load computes them; fields the source did not fill get their null entry.
  std::vector<int> LComputed;
  for (int I = 0; I < FFields->Count(); ++I) {
    TfcxCommonUVField& LField = TopField(*FFields, I);
    TfcxBaseUniqueValues* LValues = LField.UniqueValues();
    if (LValues == nullptr) continue;
    LValues->SetLoading(true);
    // Such a field already got its entries during the fetch. Of a matched Region, an unmatched
    // Note and a calculated Total, Region is skipped here, Note gets null entries and Total joins
    // LComputed.
    const bool LReadInRows =
        !LField.CalculateAfterAll() && dynamic_cast<TfcxDSDataLoader*>(LField.DataLoader());
    if (LReadInRows) continue;
    if (LField.DataLoader() != nullptr && LField.DataLoaderType() != dlt_Stream) {
      LComputed.push_back(I);
      continue;
    }
    TfcxCommonUV LNull = fcxNoUV;
    // An empty raw value stands for null; LNull receives the entry that is then set in each new
    // record.
    LValues->AddNewValue(TfcxRawValue(), LNull);
    for (int LRow = AFirstRecord; LRow < FSourceHolder->RecordsCount(); ++LRow)
      FSourceHolder->SetEntry(LRow, I, LNull);
  }
  // Computed last, when the fields that were read and those set to null have their entries in the
  // new records.
  FillBySourceRecord(LComputed, AFirstRecord);
}

void TfcxCube::FinishAppend(const TAppendUndo& AUndo) {
  for (int I = 0; I < FFields->Count(); ++I) {
    TfcxCommonUVField& LField = TopField(*FFields, I);
    TfcxBaseUniqueValues* LValues = LField.UniqueValues();
    if (LValues == nullptr) continue;
    // A dictionary that took no new value keeps its order.
    const auto LSaved = std::find_if(AUndo.Values.begin(), AUndo.Values.end(),
                                     [&](const TAppendUndo::TValues& A) { return A.Values == LValues; });
    // With 5 values saved and 5 present the order is kept; with 8 present the dictionary is
    // ordered again. A dictionary missing from the undo data counts as grown.
    const bool LGrown = LSaved == AUndo.Values.end() || LSaved->Count != LValues->Count();
    IfcxFieldSplits* LSplits = LField.CalculateAfterAll() ? nullptr : LField.Splits();
    LValues->EndLoad(false, LGrown, [&] {
      if (LSplits != nullptr) LSplits->BuildSplitsAfterAppend();
    });
  }
  FSourceHolder->Recapacity();
  FSourceHolder->BuildValueColumns();
  FFields->DeleteLoaders();
}

// ---- field operations ----

void TfcxCube::AddCFields(std::span<const TfcxCFieldProperties> ACFieldsProperties) {
  if (ACFieldsProperties.empty()) return;
  StartChange();
  // Outlives the try block below, so after a failure it closes the bracket once the new fields
  // have been removed.
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_AddedFields}); });
  const int LFirst = FFields->Count();
  try {
    for (const TfcxCFieldProperties& LProperties : ACFieldsProperties)
      FFields->AddCalcField(LProperties);
    // The rows get one slot for each new field before anything is computed: with 6 fields and 2
    // added, LFirst is 6 and the new slots are 6 and 7.
    FSourceHolder->AddFields(FFields->Count() - LFirst);
    std::vector<int> LNew;
    for (int I = LFirst; I < FFields->Count(); ++I) {
      if (TfcxBaseUniqueValues* LValues = TopField(*FFields, I).UniqueValues()) {
        LValues->SetLoading(true);
        LNew.push_back(I);
      }
    }
    FillBySourceRecord(LNew, 0);
    for (const int I : LNew) TopField(*FFields, I).UniqueValues()->EndLoad(true, true);
    FSourceHolder->BuildValueColumns();
  } catch (...) {
    // A failed computation leaves no half-made field behind.
    while (FFields->Count() > LFirst) {
      FFields->DeleteField(FFields->Count() - 1);
      // Count() has already dropped by one and so equals the index just removed: with 8 fields,
      // field 7 is deleted and then slot 7.
      FSourceHolder->DeleteField(FFields->Count());
    }
    throw;
  }
}

void TfcxCube::DeleteField(const TfcxString& AFieldName) { DeleteFieldAt(FieldIndex(AFieldName)); }

void TfcxCube::DeleteFieldAt(int AFieldIndex) {
  // An index out of range is ignored before a bracket is opened, so no alert is sent.
  if (AFieldIndex < 0 || AFieldIndex >= FFields->Count()) return;
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_DeletedField}, AFieldIndex); });
  FFields->DeleteField(AFieldIndex);
  // Removed under the same index as the field, which keeps field indexes and row slots in step.
  // The alert carries the index the field had before.
  FSourceHolder->DeleteField(AFieldIndex);
}

void TfcxCube::AddDatePath(TfcxCommonUVField& AField, TfcxDateType ADatePath) {
  IfcxFieldSplits* LSplits = AField.Splits();
  if (LSplits == nullptr || !LSplits->UseDateSplit() || LSplits->DatePathField(ADatePath) != nullptr)
    return;
  StartChange();
  int LSplitIndex = -1;
  // LSplitIndex is captured by reference: the alert gets the index assigned below, or -1 when
  // adding the path fails.
  TfcxStopChangeGuard LGuard(
      [&] { StopChange({chc_AddedOneSplit}, AField.Index(), LSplitIndex, &AField); });
  LSplitIndex = LSplits->AddDatePath(ADatePath);
  LSplits->CalculateSplits({ADatePath}, {});
}

void TfcxCube::AddTimePath(TfcxCommonUVField& AField, TfcxTimeType ATimePath) {
  IfcxFieldSplits* LSplits = AField.Splits();
  if (LSplits == nullptr || !LSplits->UseTimeSplit() || LSplits->TimePathField(ATimePath) != nullptr)
    return;
  StartChange();
  int LSplitIndex = -1;
  TfcxStopChangeGuard LGuard(
      [&] { StopChange({chc_AddedOneSplit}, AField.Index(), LSplitIndex, &AField); });
  LSplitIndex = LSplits->AddTimePath(ATimePath);
  LSplits->CalculateSplits({}, {ATimePath});
}

void TfcxCube::RemovePath(TfcxCommonUVField& AField, int ASplitIndex,
                          const std::function<void()>& ADelete) {
  {
    // This bracket closes at once and announces the removal while the split still exists, so
    // listeners can let go of it; the second one reports it done. Inside an outer bracket both
    // changes are only gathered and reach listeners together at its end.
    StartChange();
    TfcxStopChangeGuard LGuard(
        [&] { StopChange({chc_DeletingOneSplit}, AField.Index(), ASplitIndex, &AField); });
  }
  StartChange();
  TfcxStopChangeGuard LGuard(
      [&] { StopChange({chc_DeletedOneSplit}, AField.Index(), ASplitIndex, &AField); });
  ADelete();
}

void TfcxCube::RemoveDatePath(TfcxCommonUVField& AField, TfcxDateType ADatePath) {
  IfcxFieldSplits* LSplits = AField.Splits();
  if (LSplits == nullptr || !LSplits->UseDateSplit()) return;
  const TfcxCommonField* LPart = LSplits->DatePathField(ADatePath);
  if (LPart == nullptr) return;
  // The index is read now and passed by value, because the part is gone by the time the second
  // alert is sent.
  RemovePath(AField, LPart->Index(), [&] { LSplits->DeleteDatePath(ADatePath); });
}

void TfcxCube::RemoveTimePath(TfcxCommonUVField& AField, TfcxTimeType ATimePath) {
  IfcxFieldSplits* LSplits = AField.Splits();
  if (LSplits == nullptr || !LSplits->UseTimeSplit()) return;
  const TfcxCommonField* LPart = LSplits->TimePathField(ATimePath);
  if (LPart == nullptr) return;
  RemovePath(AField, LPart->Index(), [&] { LSplits->DeleteTimePath(ATimePath); });
}

void TfcxCube::SetDatePaths(int AIndex, TfcxDateTypes ADatePaths) {
  if (AIndex < 0 || AIndex >= FFields->Count()) return;
  IfcxFieldSplits* LSplits = TopField(*FFields, AIndex).Splits();
  if (LSplits == nullptr || !LSplits->UseDateSplit()) return;
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_ChangedSplits}, AIndex); });
  LSplits->SetDatePaths(ADatePaths);
  // Replacing the set of paths may change several parts at once, so all splits are recalculated
  // and the alert names no single split.
  LSplits->RecalculateSplits();
}

void TfcxCube::SetTimePaths(int AIndex, TfcxTimeTypes ATimePaths) {
  if (AIndex < 0 || AIndex >= FFields->Count()) return;
  IfcxFieldSplits* LSplits = TopField(*FFields, AIndex).Splits();
  if (LSplits == nullptr || !LSplits->UseTimeSplit()) return;
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_ChangedSplits}, AIndex); });
  LSplits->SetTimePaths(ATimePaths);
  LSplits->RecalculateSplits();
}

int TfcxCube::FindAttribute(const TfcxCommonUVField& AField, const TfcxString& AName) const {
  const TfcxBaseUniqueValues* LValues = AField.UniqueValues();
  return LValues != nullptr ? LValues->SplitManager().FindAttribute(AName) : -1;
}

void TfcxCube::RemoveAttribute(TfcxCommonUVField& AField, const TfcxString& ACustomPathName) {
  // An unknown name is ignored here, whereas the overload that takes an index raises an error for
  // a field without splits.
  const int LAttribute = FindAttribute(AField, ACustomPathName);
  if (LAttribute >= 0) RemoveAttribute(AField, LAttribute);
}

void TfcxCube::RemoveAttribute(TfcxCommonUVField& AField, int AAttributeIndex) {
  IfcxFieldSplits* LSplits = AField.Splits();
  if (LSplits == nullptr) throw rtl::EListError("The field has no attributes");
  StartChange();
  TfcxStopChangeGuard LGuard(
      [&] { StopChange({chc_ChangedSplits}, AField.Index(), AAttributeIndex, &AField); });
  LSplits->DeleteAttribute(AAttributeIndex);
}

void TfcxCube::AddAttribute(TfcxCommonUVField& AField,
                            const TfcxFieldProperties& AFieldProperties) {
  // A name already in use is ignored without an alert. The checks stand before StartChange, so a
  // refused call leaves no bracket open.
  if (FindAttribute(AField, AFieldProperties.CubeFieldName) >= 0) return;
  TfcxBaseUniqueValues* LValues = AField.UniqueValues();
  if (LValues == nullptr || AField.Fields() == nullptr) fcxRaiseError(8);
  StartChange();
  int LSplitIndex = -1;
  TfcxStopChangeGuard LGuard(
      [&] { StopChange({chc_AddedOneSplit}, AField.Index(), LSplitIndex, &AField); });
  LSplitIndex = LValues->SplitManager().AttributesManager().AddComputedAttribute(AFieldProperties,
                                                                                 fcxsft_Custom);
}

// ---- the change bracket ----

void TfcxCube::StopChange(TfcxChangesInCube AChanges, int AFieldIndex, int ASplitFieldIndex,
                          TfcxCubeField* AMasterField) {
  // Mirrors the test in StartChange: a bracket ignored there was not counted and must not lower
  // the count here.
  if (FChangeSemaphore > 0) return;
  // Nested brackets only add to the set; the outermost close sends one alert for all of it. The
  // field and split arguments of inner closes are not kept.
  FPendingChanges |= AChanges;
  // A call without an open bracket leaves the count at 0 and sends at once.
  if (FChangeCount > 0) --FChangeCount;
  if (FChangeCount > 0) return;
  FChangeCount = 0;
  TfcxChangesInCube LSet = FPendingChanges;
  int LField = AFieldIndex;
  int LSplit = ASplitFieldIndex;
  TfcxCubeField* LMaster = AMasterField;
  const auto LOthers = [&](TfcxChangeInCube AChange) {
    return !(LSet - TfcxChangesInCube{AChange}).Empty();
  };
  const auto LNone = [&] {
    LField = -1;
    LSplit = -1;
    LMaster = nullptr;
  };
  // The first match in this chain decides. If other changes came along, one field or split no
  // longer describes them, so chc_FieldsList is added and the references that do not hold are
  // cleared. For example, chc_AddedFields with chc_DeletedField becomes those two plus
  // chc_FieldsList, with field index -1.
  if (LSet.Contains(chc_FieldsList)) {
    LNone();
  } else if (LSet.Contains(chc_AddedFields)) {
    if (LOthers(chc_AddedFields)) LSet.Include(chc_FieldsList);
    LNone();
  } else if (LSet.Contains(chc_DeletedField)) {
    if (LOthers(chc_DeletedField)) {
      LSet.Include(chc_FieldsList);
      LField = -1;
    }
    LSplit = -1;
    LMaster = nullptr;
  } else if (LSet.Contains(chc_ChangedSplits)) {
    if (LOthers(chc_ChangedSplits)) {
      LSet.Include(chc_FieldsList);
      LField = -1;
      LMaster = nullptr;
    }
    LSplit = -1;
  } else if (LSet.Contains(chc_GroupsChanged)) {
    if (LOthers(chc_GroupsChanged)) {
      LSet.Include(chc_FieldsList);
      LField = -1;
    }
    LMaster = nullptr;
    LSplit = -1;
  } else if (LSet.Contains(chc_AddedOneSplit)) {
    if (LOthers(chc_AddedOneSplit)) {
      LSet.Include(chc_FieldsList);
      LNone();
    }
  } else if (LSet.Contains(chc_DeletedOneSplit)) {
    if (LOthers(chc_DeletedOneSplit)) {
      LSet.Include(chc_FieldsList);
      LNone();
    }
  } else if (!LSet.Contains(chc_DeletingOneSplit)) {
    // None of the field or split changes above is in the set, so no field, split or master is
    // named.
    LNone();
  } else if (LOthers(chc_DeletingOneSplit)) {
    LSet.Include(chc_FieldsList);
    LNone();
  }
  // Cleared before sending, so that a bracket a listener opens starts afresh.
  FPendingChanges = {};
  constexpr TfcxChangesInCube CSplitChanges{chc_ChangedSplits, chc_AddedOneSplit,
                                            chc_DeletingOneSplit, chc_DeletedOneSplit};
  // Derived after the chain, so that an added chc_FieldsList counts towards the type.
  const TfcxCubeChangeType LType = fcxCubeChangeTypeOf(LSet);
  // Only a set made up purely of split changes goes out as a splits alert with the split and its
  // master. A lone chc_AddedOneSplit does; once chc_FieldsList has been added, the general cube
  // alert is sent.
  if (!(LSet - CSplitChanges).Empty())
    SendChangeAlert(std::make_unique<TfcxCubeChangeAlert>(LType, LField, LSet));
  else
    SendChangeAlert(
        std::make_unique<TfcxCubeSplitsChangeAlert>(LType, LSplit, LMaster, LField, LSet));
  if (OnStopChange) OnStopChange(this);
}
