#include "cube_store/cube/fcxCube.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include "cube_store/base/fcxError.h"
#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxDataLoader.h"
#include "cube_store/cube/fcxSlicesManager.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/dictionary/fcxSplitManager.h"
#include "cube_store/format/fcxDefaultSettings.h"

namespace {

// Runs AProc when it leaves scope; while an exception passes, an error of AProc is dropped so that
// the first error reaches the caller.
template <class TProc>
class TScopeExit {
 public:
  explicit TScopeExit(TProc AProc) : FProc(std::move(AProc)) {}
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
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
  int FExceptions = std::uncaught_exceptions();
};

// The row loop reads a clock twice per row: the coarse clock costs a few nanoseconds and keeps
// the millisecond resolution the statistics have.
uint32_t RowTick() {
  timespec LTime{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &LTime);
  return static_cast<uint32_t>(LTime.tv_sec * 1000 + LTime.tv_nsec / 1000000);
}

TfcxCommonUVField& TopField(const TfcxMasterFields& AFields, int AIndex) {
  return static_cast<TfcxCommonUVField&>(*AFields.GetItem(AIndex));
}

std::string ProgramFolder() {
  std::error_code LError;
  const std::filesystem::path LExe = std::filesystem::read_symlink("/proc/self/exe", LError);
  return LError ? std::string() : LExe.parent_path().string();
}

bool IsDelimiter(char C) { return C == '/' || C == '\\' || C == ':'; }

// The folder part of a file name: everything before the last path or drive delimiter, without a
// trailing delimiter unless it follows a drive or another delimiter.
std::string FolderPart(const std::string& AFileName) {
  size_t LEnd = AFileName.size();
  while (LEnd > 0 && !IsDelimiter(AFileName[LEnd - 1])) --LEnd;
  if (LEnd > 1 && AFileName[LEnd - 1] != ':' && !IsDelimiter(AFileName[LEnd - 2])) --LEnd;
  return AFileName.substr(0, LEnd);
}

// A name with a relative folder is looked for below the program's folder first, then below the
// current one; other names are opened as they stand.
std::string ResolveCubeFile(const std::string& AFileName) {
  const std::string LFolder = FolderPart(AFileName);
  const bool LRelative =
      !LFolder.empty() && (LFolder[0] == '.' || !(LFolder[0] == '\\' || LFolder[0] == '/' ||
                                                    (LFolder.size() > 1 && LFolder[1] == ':')));
  if (!LRelative) return AFileName;
  const std::filesystem::path LBelowProgram = std::filesystem::path(ProgramFolder()) / AFileName;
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

TfcxCube::~TfcxCube() { Destroying(); }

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
  FLoading = false;
  SetActive(FDeferredActive);
}

void TfcxCube::SetDataSource(IfcxCubeDataSource* AValue) {
  if (AValue == FDataSource) return;
  if (FDataSource != nullptr) RemoveFreeNotification(FDataSource);
  FDataSource = AValue;
  if (FDataSource != nullptr) FreeNotification(FDataSource);
}

void TfcxCube::Notification(rtl::TComponent* AComponent, rtl::TOperation AOperation) {
  TfcxComponent::Notification(AComponent, AOperation);
  if (AOperation == rtl::TOperation::opRemove && FDataSource != nullptr &&
      static_cast<rtl::TComponent*>(FDataSource) == AComponent)
    FDataSource = nullptr;
}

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

void TfcxCube::SendCubeAlert(TfcxCubeChangeType AType, TfcxChangesInCube AChanges) {
  SendChangeAlert(std::make_unique<TfcxCubeChangeAlert>(AType, AChanges));
}

void TfcxCube::ResetContent() {
  FFields = std::make_unique<TfcxMasterFields>(this);
  FSourceHolder = std::make_unique<TfcxSourceHolder>(this);
}

// ---- events ----

bool TfcxCube::GetCustomAttributeValue(const TfcxString& AMasterFieldName,
                                       const TfcxString& ASplitPathName,
                                       const rtl::Variant& AMasterValue,
                                       rtl::Variant& ASplitPathValue) {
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
  if (!Active()) return;
  SendCubeAlert(ccht_All, {chc_AfterOpen});
  if (AfterOpen) AfterOpen(this);
  FSlicesManager->RestoreSlices();
}

void TfcxCube::OpenDataSource() {
  const bool LOpened = FDataSource->Open();
  FTimeStat.DBOpenTime += FDataSource->DBOpenTime();
  FTimeStat.OpenTime += FDataSource->OpenTime();
  if (LOpened) return;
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
  const uint32_t LStart = fcxGetTickCount();
  FCubeState = fcst_LoadingData;
  TScopeExit LFinish([&] {
    if (FCubeState == fcst_LoadingData) {
      ResetContent();
      FCubeState = fcst_NotActive;
    }
    FTimeStat.FullTime += fcxGetTickCount() - LStart;
  });
  ResetContent();
  if (FDataSource == nullptr) return;
  OpenDataSource();
  TScopeExit LClose([&] { CloseDataSource(); });
  TestDataSource();
  if (FDataSource->SourceFieldCount() == 0) FDataSource->AddFields();
  FDataSource->InitFields(false);
  for (int I = 0; I < FDataSource->SourceFieldCount(); ++I) {
    IfcxCubeSourceField* LSource = FDataSource->SourceField(I);
    if (LSource->Initialised()) FFields->AddSourceField(*LSource);
  }
  FSourceHolder = std::make_unique<TfcxSourceHolder>(this);
  const bool LCompleted = FetchRecords(false);
  if (!LCompleted) {
    FFields->DeleteLoaders();
    return;
  }
  FinishLoad();
  FCubeState = fcst_Active;
}

void TfcxCube::OpenCubeFile() {
  try {
    rtl::TFileStream LFile(ResolveCubeFile(FCubeFile), rtl::TFileMode::fmOpenRead);
    LoadCubeStream(LFile, false);
  } catch (...) {
    if (FCubeState != fcst_Active) {
      ResetContent();
      FCubeState = fcst_NotActive;
    }
    throw;
  }
}

void TfcxCube::LoadCubeStream(rtl::TStream&, bool) {
  fcxRaiseError(0, {"Cube streams cannot be read by this cube"});
}

void TfcxCube::Close() {
  if (!Active()) return;
  if (BeforeClose) BeforeClose(this);
  {
    TScopeExit LState([&] { FCubeState = fcst_NotActive; });
    ResetContent();
  }
  SendCubeAlert(ccht_All, {chc_AfterClose});
  if (AfterClose) AfterClose(this);
}

void TfcxCube::Refresh(bool ASaveFilters) {
  if (!Active()) return;
  auto LSlices = std::make_unique<rtl::TMemoryStream>();
  FSlicesManager->StoreSlices(
      *LSlices, ASaveFilters ? TfcxItemsForStoreWithSlice{fcxiss_Groups, fcxiss_Filters,
                                                          fcxiss_Charts}
                             : TfcxItemsForStoreWithSlice{fcxiss_Groups, fcxiss_Charts});
  Close();
  Open();
  LSlices->SetPosition(0);
  FSlicesManager->SetStoredSlices(std::move(LSlices));
  FSlicesManager->RestoreSlices();
}

bool TfcxCube::LoadFromFile(const TfcxString& ACubeFileName) {
  const TfcxCubeSource LSource = FCubeSource;
  const TfcxString LFile = FCubeFile;
  TScopeExit LRestore([&] {
    FCubeSource = LSource;
    FCubeFile = LFile;
  });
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
    FCubeStream = nullptr;
  });
  SetActive(false);
  FCubeSource = fccs_CubeStream;
  FCubeStream = &ACubeStream;
  SetActive(true);
  return Active();
}

// ---- fetching rows ----

// Once a load has read CParallelFrom rows, its fields take the values of each batch side by side
// (one task per field, each field's dictionary and slots being its own) while the row loop reads
// the next batch: CParallelBatch rows when every field is on the column path, CRowParallelBatch
// when some are read row by row (their values are held in the batch until taken).
constexpr int CParallelFrom = 1 << 16;
constexpr int CParallelBatch = 1 << 16;
constexpr int CRowParallelBatch = 1 << 13;

bool TfcxCube::FetchRecords(bool AAppend) {
  IfcxCubeDataSet& LRows = SourceRows();
  // The fields read from the source in the row loop, with their slots.
  std::vector<TfcxDSDataLoader*> LLoaders;
  std::vector<int> LSlots;
  for (int I = 0; I < FFields->Count(); ++I) {
    TfcxCommonUVField& LField = TopField(*FFields, I);
    if (LField.CalculateAfterAll() || LField.UniqueValues() == nullptr) continue;
    LField.UniqueValues()->SetLoading(true);
    if (auto* LLoader = dynamic_cast<TfcxDSDataLoader*>(LField.DataLoader())) {
      LLoaders.push_back(LLoader);
      LSlots.push_back(I);
    }
  }
  const size_t LCount = LLoaders.size();
  int LBatch = fcxLoadBatchSize;
  for (size_t K = 0; K < LCount; ++K) {
    const IfcxFieldSplits* LSplits = LLoaders[K]->Field().Splits();
    if (LSplits != nullptr && LSplits->ReadsCurrentRow()) LBatch = 1;
  }
  // Fields on the column path are read a batch at a time, at the row positions noted as the rows
  // pass; the others are read row by row. The paths are decided again whenever the data source's
  // fields are initialised again.
  std::vector<char> LByColumn(LCount, 0);
  const rtl::TDataSet* LPositionsOf = nullptr;
  bool LAllByColumn = false;
  const auto LBindColumns = [&] {
    LPositionsOf = nullptr;
    LAllByColumn = true;
    for (size_t K = 0; K < LCount; ++K) {
      LByColumn[K] = LBatch > 1 && LLoaders[K]->BindColumn();
      if (LByColumn[K]) {
        if (LPositionsOf == nullptr) LPositionsOf = LLoaders[K]->ColumnDataSet();
        LByColumn[K] = LLoaders[K]->ColumnDataSet() == LPositionsOf;
      }
      if (!LByColumn[K] && LLoaders[K]->Collecting()) LLoaders[K]->FinishColumn();
      if (!LByColumn[K]) LLoaders[K]->BindCells();
      LAllByColumn = LAllByColumn && LByColumn[K];
    }
  };
  // Side by side once there are more cores than one and a batch to share.
  std::unique_ptr<TfcxWorkerTeam> LWorkers;
  const int LThreads = std::min(TfcxWorkerTeam::DefaultThreads(), static_cast<int>(LCount));
  std::vector<int64_t> LPositions(static_cast<size_t>(LBatch));
  // Rows of the batch read so far, from record LFirst on.
  int LFirst = FSourceHolder->RecordsCount();
  int LPending = 0;
  // The batch taken from the row loop: its row positions, its first record and its rows.
  std::vector<int64_t> LTakenPositions;
  int LTakenFirst = 0;
  int LTakenCount = 0;
  const auto LInsertField = [&](int K) {
    const std::span<const int64_t> LBatchRows{LTakenPositions.data(),
                                              static_cast<size_t>(LTakenCount)};
    if (LByColumn[K])
      LLoaders[K]->InsertColumnRows(LBatchRows, LTakenFirst, *FSourceHolder, LSlots[K]);
    else
      LLoaders[K]->InsertTakenRows(LTakenCount, LTakenFirst, *FSourceHolder, LSlots[K]);
  };
  // Side by side, a collected field's memory for the end is readied by a task of its own. The
  // tasks that took longest on the last batch start first, so that a batch does not wait for a
  // long task that began last.
  std::vector<TfcxDSDataLoader*> LPreparing;
  std::vector<int> LTaskOrder;
  std::vector<std::chrono::steady_clock::duration> LTaskTime;
  const auto LTask = [&](int K) {
    const int LTaskIndex = LTaskOrder[static_cast<size_t>(K)];
    const auto LStart = std::chrono::steady_clock::now();
    if (LTaskIndex < static_cast<int>(LCount))
      LInsertField(LTaskIndex);
    else
      LPreparing[static_cast<size_t>(LTaskIndex) - LCount]->PrepareCollected(LTakenFirst,
                                                                             LTakenCount);
    LTaskTime[static_cast<size_t>(LTaskIndex)] = std::chrono::steady_clock::now() - LStart;
  };
  // The tasks of the batch taken last, while they run beside the row loop: the loop's events and
  // the records it adds never meet them, as the slots of its rows are there before they start.
  bool LRunning = false;
  const auto LEndTasks = [&] {
    if (LRunning) {
      LRunning = false;
      LWorkers->Wait();
    }
  };
  // A fetch that ends by an error waits for them too: they use what is here.
  TScopeExit LEndTasksOnError([&] {
    try {
      LEndTasks();
    } catch (...) {
      // The error that ends the fetch is the one to report.
    }
  });
  // Takes the rows read so far as a batch and inserts its values, beside the row loop with
  // AAside (the tasks end at the next batch or the end of the fetch), else before returning.
  const auto LInsertPending = [&](bool AAside) {
    LEndTasks();
    if (LPending > 0) {
      for (size_t K = 0; K < LCount; ++K)
        if (!LByColumn[K]) LLoaders[K]->TakeBatch();
      LTakenPositions.swap(LPositions);
      LPositions.resize(static_cast<size_t>(LBatch));
      LTakenFirst = LFirst;
      LTakenCount = LPending;
      if (LWorkers) {
        LPreparing.clear();
        for (size_t K = 0; K < LCount; ++K)
          if (LByColumn[K] && LLoaders[K]->Collecting()) LPreparing.push_back(LLoaders[K]);
        const size_t LTasks = LCount + LPreparing.size();
        if (LTaskOrder.size() != LTasks) {
          LTaskOrder.resize(LTasks);
          std::iota(LTaskOrder.begin(), LTaskOrder.end(), 0);
          LTaskTime.assign(LTasks, {});
        } else {
          std::stable_sort(LTaskOrder.begin(), LTaskOrder.end(),
                           [&](int A, int B) { return LTaskTime[A] > LTaskTime[B]; });
        }
        if (AAside) {
          FSourceHolder->ReserveAhead(LBatch);
          LWorkers->Start(static_cast<int>(LTasks), LTask);
          LRunning = true;
        } else {
          LWorkers->Run(static_cast<int>(LTasks), LTask);
        }
      } else {
        for (size_t K = 0; K < LCount; ++K) LInsertField(static_cast<int>(K));
      }
    }
    LFirst += LPending;
    LPending = 0;
  };
  uint32_t LMark = RowTick();
  LRows.First();
  InternalOnProgressStart(fcxpFetchingData);
  AbortLoading = false;
  LBindColumns();
  // A dataset that knows its rows lets the record store and the dictionaries be sized once.
  if (LPositionsOf != nullptr && LPositionsOf->RecordCount() > 0) {
    const int64_t LRowsLeft =
        LPositionsOf->RecordCount() - std::max<int64_t>(0, LPositionsOf->RowPosition());
    FSourceHolder->ReserveRecords(LRowsLeft);
    for (size_t K = 0; K < LCount; ++K)
      if (LByColumn[K]) LLoaders[K]->PlanColumn(LRowsLeft, *FSourceHolder, LSlots[K]);
  }
  bool LAborted = false;
  for (int LRow = 0;; ++LRow) {
    if (LRows.Eof()) break;
    if (!AAppend && LRows.NeedInitDataSource()) {
      // The rows read so far take their values from the fields as they were bound.
      LInsertPending(false);
      FDataSource->InitFields(false);
      LRows.SetNeedInitDataSource(false);
      LBindColumns();
    }
    if (LRow == CParallelFrom && LThreads > 0 && LBatch > 1) {
      LInsertPending(false);
      LWorkers = std::make_unique<TfcxWorkerTeam>(LThreads);
      LBatch = LAllByColumn ? CParallelBatch : CRowParallelBatch;
      LPositions.resize(static_cast<size_t>(LBatch));
    }
    InternalOnProgress(fcxpFetchingData, LRow);
    if (AbortLoading) {
      LAborted = true;
      break;
    }
    FSourceHolder->AddRecord();
    const int LSlot = LPending++;
    if (LPositionsOf != nullptr) LPositions[LSlot] = LPositionsOf->RowPosition();
    // With every field on the column path the clock is read per batch only.
    if (!LAllByColumn || LPending == LBatch) {
      const uint32_t LValuesStart = RowTick();
      FTimeStat.DBMoveTime += LValuesStart - LMark;
      for (size_t K = 0; K < LCount; ++K)
        if (!LByColumn[K]) LLoaders[K]->ReadValue(LSlot);
      if (LPending == LBatch) LInsertPending(true);
      LMark = RowTick();
      FTimeStat.DBGetDataTime += LMark - LValuesStart;
    }
    LRows.Next();
  }
  // An aborted load is taken back whole, so the rows read last need no values.
  LEndTasks();
  if (!LAborted) {
    LInsertPending(false);
    std::vector<TfcxDSDataLoader*> LCollecting;
    for (TfcxDSDataLoader* LLoader : LLoaders)
      if (LLoader->Collecting()) LCollecting.push_back(LLoader);
    // Collected columns are merged one after another, each in parts side by side, then all their
    // runs filled side by side.
    std::vector<std::pair<TfcxDSDataLoader*, int>> LRuns;
    const auto LRunTasks = [&](int ATasks, const std::function<void(int)>& ATask) {
      if (LWorkers)
        LWorkers->Run(ATasks, ATask);
      else
        for (int K = 0; K < ATasks; ++K) ATask(K);
    };
    for (TfcxDSDataLoader* LLoader : LCollecting) LLoader->MergeColumn(LRunTasks);
    for (TfcxDSDataLoader* LLoader : LCollecting)
      for (int R = 0; R < LLoader->MergedRuns(); ++R) LRuns.emplace_back(LLoader, R);
    LRunTasks(static_cast<int>(LRuns.size()),
              [&](int K) { LRuns[K].first->FillRun(LRuns[K].second); });
    for (TfcxDSDataLoader* LLoader : LCollecting) LLoader->EndColumn();
  }
  InternalOnProgressStop(fcxpFetchingData);
  FTimeStat.DBMoveTime += RowTick() - LMark;
  return !LAborted;
}

void TfcxCube::FillBySourceRecord(const std::vector<int>& AFields, int AFromRecord) {
  if (AFields.empty()) return;
  TfcxSourceRecord LRecord(this, FFields->Count());
  const int LCount = FSourceHolder->RecordsCount();
  for (int LRow = AFromRecord; LRow < LCount; ++LRow) {
    LRecord.RecNo = LRow;
    for (const int LField : AFields) {
      TfcxCommonDataLoader* LLoader = TopField(*FFields, LField).DataLoader();
      const TfcxCommonUV LEntry = LLoader->LoadValue(LRow, &LRecord);
      if (LEntry != fcxNoUV) FSourceHolder->SetEntry(LRow, LField, LEntry);
    }
  }
}

void TfcxCube::FinishLoad() {
  std::vector<int> LAfterAll;
  for (int I = 0; I < FFields->Count(); ++I) {
    TfcxCommonUVField& LField = TopField(*FFields, I);
    TfcxBaseUniqueValues* LValues = LField.UniqueValues();
    if (LValues == nullptr) continue;
    if (LField.CalculateAfterAll()) {
      if (LField.DataLoader() != nullptr) LAfterAll.push_back(I);
      continue;
    }
    LValues->Sort(true);
    LValues->SetIndex();
    LValues->SetLoading(false);
    LValues->ResetManagersAfterLoad();
    if (IfcxFieldSplits* LSplits = LField.Splits()) LSplits->BuildSplits();
    LValues->Recapacity();
    if (LValues->Sort(false)) LValues->SetIndex();
  }
  for (const int I : LAfterAll) TopField(*FFields, I).UniqueValues()->SetLoading(true);
  FillBySourceRecord(LAfterAll, 0);
  for (const int I : LAfterAll) {
    TfcxBaseUniqueValues* LValues = TopField(*FFields, I).UniqueValues();
    LValues->Sort(true);
    LValues->SetIndex();
    LValues->SetLoading(false);
    LValues->ResetManagersAfterLoad();
    LValues->Recapacity();
  }
  FSourceHolder->Recapacity();
  FFields->DeleteLoaders();
}

// ---- appending ----

void TfcxCube::AppendData() {
  if (FCubeState != fcst_Active || FCubeSource == fccs_None) return;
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

// What an append changes, so that a failed or aborted one can be taken back.
struct TfcxCube::TAppendUndo {
  struct TValues {
    TfcxBaseUniqueValues* Values;
    int Count;
    int Capacity;
    int EntryCount;
  };
  int RecordsCount = 0;
  int RecordsCapacity = 0;
  std::vector<TValues> Values;
};

TfcxCube::TAppendUndo TfcxCube::SaveAppendUndo() const {
  TAppendUndo LUndo;
  LUndo.RecordsCount = FSourceHolder->RecordsCount();
  LUndo.RecordsCapacity = FSourceHolder->Capacity();
  for (int I = 0; I < FFields->Count(); ++I)
    if (TfcxBaseUniqueValues* LValues = TopField(*FFields, I).UniqueValues())
      LUndo.Values.push_back({LValues, LValues->Count(), LValues->Capacity(),
                              LValues->DataTypeProcessor().EntryCount()});
  return LUndo;
}

void TfcxCube::UndoAppend(const TAppendUndo& AUndo) {
  // While appending, new values are only added at the end of each list: dropping them there
  // gives back the dictionaries as they were.
  for (const TAppendUndo::TValues& LSaved : AUndo.Values) {
    TfcxBaseUniqueValues& LValues = *LSaved.Values;
    LValues.SetLoading(false);
    for (int LPosition = LValues.Count() - 1; LPosition >= LSaved.Count; --LPosition)
      LValues.Delete(LPosition);
    LValues.DataTypeProcessor().TruncateEntries(LSaved.EntryCount);
    LValues.SetCapacity(LSaved.Capacity);
  }
  FSourceHolder->Truncate(AUndo.RecordsCount, AUndo.RecordsCapacity);
  FFields->DeleteLoaders();
}

void TfcxCube::AppendFromDataSource() {
  if (FDataSource == nullptr) fcxRaiseError(0, {"The cube has no data source to append from"});
  FTimeStat.Clear();
  const uint32_t LStart = fcxGetTickCount();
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
  TScopeExit LClose([&] { CloseDataSource(); });
  TestDataSource();
  if (FDataSource->SourceFieldCount() == 0) FDataSource->AddFields();
  FDataSource->InitFields(false);
  bool LMatched = false;
  for (int I = 0; I < FDataSource->SourceFieldCount(); ++I) {
    IfcxCubeSourceField* LSource = FDataSource->SourceField(I);
    if (LSource->Initialised() && FFields->MatchSourceField(*LSource) >= 0) LMatched = true;
  }
  if (!LMatched) fcxRaiseError(0, {"No source field matches a field of the cube"});
  if (!FetchRecords(true)) return;
  FillAppendedRecords(LUndo.RecordsCount);
  LRowsTaken = true;
  try {
    FinishAppend(LUndo);
  } catch (...) {
    // The dictionaries are half reordered: nothing sound is left to keep.
    ResetContent();
    FCubeState = fcst_NotActive;
    throw;
  }
  FCubeState = fcst_Active;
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
    const bool LReadInRows =
        !LField.CalculateAfterAll() && dynamic_cast<TfcxDSDataLoader*>(LField.DataLoader());
    if (LReadInRows) continue;
    if (LField.DataLoader() != nullptr && LField.DataLoaderType() != dlt_Stream) {
      LComputed.push_back(I);
      continue;
    }
    TfcxCommonUV LNull = fcxNoUV;
    LValues->AddNewValue(TfcxRawValue(), LNull);
    for (int LRow = AFirstRecord; LRow < FSourceHolder->RecordsCount(); ++LRow)
      FSourceHolder->SetEntry(LRow, I, LNull);
  }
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
    const bool LGrown = LSaved == AUndo.Values.end() || LSaved->Count != LValues->Count();
    if (LGrown) {
      LValues->Sort(true);
      LValues->SetIndex();
    }
    LValues->SetLoading(false);
    if (IfcxFieldSplits* LSplits = LField.Splits();
        LSplits != nullptr && !LField.CalculateAfterAll())
      LSplits->BuildSplitsAfterAppend();
    LValues->Recapacity();
    if (LValues->Sort(false)) LValues->SetIndex();
  }
  FSourceHolder->Recapacity();
  FFields->DeleteLoaders();
}

// ---- field operations ----

void TfcxCube::AddCFields(std::span<const TfcxCFieldProperties> ACFieldsProperties) {
  if (ACFieldsProperties.empty()) return;
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_AddedFields}); });
  const int LFirst = FFields->Count();
  try {
    for (const TfcxCFieldProperties& LProperties : ACFieldsProperties)
      FFields->AddCalcField(LProperties);
    FSourceHolder->AddFields(FFields->Count() - LFirst);
    std::vector<int> LNew;
    for (int I = LFirst; I < FFields->Count(); ++I) {
      if (TfcxBaseUniqueValues* LValues = TopField(*FFields, I).UniqueValues()) {
        LValues->SetLoading(true);
        LNew.push_back(I);
      }
    }
    FillBySourceRecord(LNew, 0);
    for (const int I : LNew) {
      TfcxBaseUniqueValues* LValues = TopField(*FFields, I).UniqueValues();
      LValues->Sort(true);
      LValues->SetIndex();
      LValues->SetLoading(false);
      LValues->ResetManagersAfterLoad();
      LValues->Recapacity();
    }
  } catch (...) {
    // A failed computation leaves no half-made field behind.
    while (FFields->Count() > LFirst) {
      FFields->DeleteField(FFields->Count() - 1);
      FSourceHolder->DeleteField(FFields->Count());
    }
    throw;
  }
}

void TfcxCube::DeleteField(const TfcxString& AFieldName) { DeleteFieldAt(FieldIndex(AFieldName)); }

void TfcxCube::DeleteFieldAt(int AFieldIndex) {
  if (AFieldIndex < 0 || AFieldIndex >= FFields->Count()) return;
  StartChange();
  TfcxStopChangeGuard LGuard([&] { StopChange({chc_DeletedField}, AFieldIndex); });
  FFields->DeleteField(AFieldIndex);
  FSourceHolder->DeleteField(AFieldIndex);
}

void TfcxCube::AddDatePath(TfcxCommonUVField& AField, TfcxDateType ADatePath) {
  IfcxFieldSplits* LSplits = AField.Splits();
  if (LSplits == nullptr || !LSplits->UseDateSplit() || LSplits->DatePathField(ADatePath) != nullptr)
    return;
  StartChange();
  int LSplitIndex = -1;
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
  if (FindAttribute(AField, AFieldProperties.CubeFieldName) >= 0) return;
  StartChange();
  StopChange({chc_AddedOneSplit}, AField.Index());
}

// ---- the change bracket ----

void TfcxCube::StopChange(TfcxChangesInCube AChanges, int AFieldIndex, int ASplitFieldIndex,
                          TfcxCubeField* AMasterField) {
  if (FChangeSemaphore > 0) return;
  FPendingChanges |= AChanges;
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
    LNone();
  } else if (LOthers(chc_DeletingOneSplit)) {
    LSet.Include(chc_FieldsList);
    LNone();
  }
  // Cleared before sending, so that a bracket a listener opens starts afresh.
  FPendingChanges = {};
  constexpr TfcxChangesInCube CSplitChanges{chc_ChangedSplits, chc_AddedOneSplit,
                                            chc_DeletingOneSplit, chc_DeletedOneSplit};
  const TfcxCubeChangeType LType = fcxCubeChangeTypeOf(LSet);
  if (!(LSet - CSplitChanges).Empty())
    SendChangeAlert(std::make_unique<TfcxCubeChangeAlert>(LType, LField, LSet));
  else
    SendChangeAlert(
        std::make_unique<TfcxCubeSplitsChangeAlert>(LType, LSplit, LMaster, LField, LSet));
  if (OnStopChange) OnStopChange(this);
}
