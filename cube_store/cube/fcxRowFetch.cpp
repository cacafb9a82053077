#include "cube_store/cube/fcxRowFetch.h"

#include <time.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <span>
#include <utility>

#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxDataLoader.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"

namespace {

// Once a load has read CParallelFrom rows, its fields take the values of each batch side by side
// (one task per field, each field's dictionary and slots being its own) while the row loop reads
// the next batch: CParallelBatch rows when every field is on the column path, CRowParallelBatch
// when some are read row by row (their values are held in the batch until taken).
constexpr int CParallelFrom = 1 << 16;
constexpr int CParallelBatch = 1 << 16;
constexpr int CRowParallelBatch = 1 << 13;

// The row loop reads a clock twice per row: the coarse clock costs a few nanoseconds and keeps
// the millisecond resolution the statistics have.
uint32_t RowTick() {
  timespec LTime{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &LTime);
  return static_cast<uint32_t>(LTime.tv_sec * 1000 + LTime.tv_nsec / 1000000);
}

}  // namespace

TfcxRowFetch::TfcxRowFetch(TfcxCube& ACube, IfcxCubeDataSet& ARows)
    : FCube(ACube), FRows(ARows), FHolder(ACube.SourceHolder()), FBatch(fcxLoadBatchSize) {
  const TfcxMasterFields& LFields = FCube.Fields();
  for (int I = 0; I < LFields.Count(); ++I) {
    auto& LField = static_cast<TfcxCommonUVField&>(*LFields.GetItem(I));
    if (LField.CalculateAfterAll() || LField.UniqueValues() == nullptr) continue;
    LField.UniqueValues()->SetLoading(true);
    if (auto* LLoader = dynamic_cast<TfcxDSDataLoader*>(LField.DataLoader())) {
      // An append keeps the types of the fields it adds to.
      LLoader->SetWidening(!ACube.Appending());
      FLoaders.push_back(LLoader);
      FSlots.push_back(I);
    }
  }
  // A field whose splits read the current row needs its values row by row.
  for (TfcxDSDataLoader* LLoader : FLoaders) {
    const IfcxFieldSplits* LSplits = LLoader->Field().Splits();
    if (LSplits != nullptr && LSplits->ReadsCurrentRow()) FBatch = 1;
  }
  FByColumn.assign(FLoaders.size(), 0);
  FThreads = std::min(TfcxWorkerTeam::DefaultThreads(), static_cast<int>(FLoaders.size()));
  FPositions.resize(static_cast<size_t>(FBatch));
  FFirst = FHolder.RecordsCount();
}

TfcxRowFetch::~TfcxRowFetch() {
  // A fetch that ends by an error still waits for its tasks, which use what is here; the error
  // that ended it is the one to report.
  try {
    WaitForTasks();
  } catch (...) {
  }
}

bool TfcxRowFetch::Run() {
  FMark = RowTick();
  FRows.First();
  FCube.InternalOnProgressStart(fcxpFetchingData);
  // An error that ends the fetch still ends the progress; an error of that handler then would
  // hide the first one, so it is dropped.
  bool LStopped = false;
  const auto LStop = [&] {
    LStopped = true;
    FCube.InternalOnProgressStop(fcxpFetchingData);
  };
  try {
    FCube.AbortLoading = false;
    BindColumns();
    PlanAhead();
    bool LAborted = false;
    for (int LRow = 0;; ++LRow) {
      // The values of the rows read so far are taken before the adapter may move on: its handler
      // may free, empty or refill the dataset they are in.
      if (FRows.CanMoveOn()) HandOnBatch(false);
      if (FRows.Eof()) break;
      if (FRows.NeedInitDataSource()) {
        HandOnBatch(false);
        FCube.DataSource()->InitFields(false);
        FRows.SetNeedInitDataSource(false);
        BindColumns();
      }
      if (LRow == CParallelFrom && FThreads > 0 && FBatch > 1) StartWorkers();
      FCube.InternalOnProgress(fcxpFetchingData, LRow);
      if (FCube.AbortLoading) {
        LAborted = true;
        break;
      }
      ReadRow();
      FRows.Next();
    }
    // An aborted load is taken back whole, so the rows read last need no values.
    WaitForTasks();
    if (!LAborted) {
      HandOnBatch(false);
      FinishColumns();
    }
    LStop();
    FCube.TimeStat().DBMoveTime += RowTick() - FMark;
    return !LAborted;
  } catch (...) {
    if (!LStopped) {
      try {
        WaitForTasks();
        LStop();
      } catch (...) {
      }
    }
    throw;
  }
}

void TfcxRowFetch::BindColumns() {
  // The paths are decided again whenever the data source's fields are initialised again.
  FPositionsOf = nullptr;
  FAllByColumn = true;
  for (size_t K = 0; K < FLoaders.size(); ++K) {
    TfcxDSDataLoader& LLoader = *FLoaders[K];
    FByColumn[K] = FBatch > 1 && LLoader.BindColumn();
    if (FByColumn[K]) {
      if (FPositionsOf == nullptr) FPositionsOf = LLoader.ColumnDataSet();
      FByColumn[K] = LLoader.ColumnDataSet() == FPositionsOf;
    }
    if (!FByColumn[K] && LLoader.Collecting()) LLoader.FinishColumn();
    if (!FByColumn[K]) LLoader.BindCells();
    FAllByColumn = FAllByColumn && FByColumn[K];
  }
}

void TfcxRowFetch::PlanAhead() {
  if (FPositionsOf == nullptr || FPositionsOf->RecordCount() <= 0) return;
  const int64_t LRowsLeft =
      FPositionsOf->RecordCount() - std::max<int64_t>(0, FPositionsOf->RowPosition());
  FHolder.ReserveRecords(LRowsLeft);
  for (size_t K = 0; K < FLoaders.size(); ++K)
    if (FByColumn[K]) FLoaders[K]->PlanColumn(LRowsLeft, FHolder, FSlots[K]);
}

void TfcxRowFetch::ReadRow() {
  FHolder.AddRecord();
  const int LSlot = FPending++;
  if (FPositionsOf != nullptr) FPositions[LSlot] = FPositionsOf->RowPosition();
  // With every field on the column path the clock is read per batch only.
  if (FAllByColumn && FPending < FBatch) return;
  const uint32_t LValuesStart = RowTick();
  TfcxCubeTimeStat& LStat = FCube.TimeStat();
  LStat.DBMoveTime += LValuesStart - FMark;
  bool LWider = false;
  for (size_t K = 0; K < FLoaders.size(); ++K)
    if (!FByColumn[K]) {
      FLoaders[K]->ReadValue(LSlot, FFirst + LSlot);
      LWider = LWider || FLoaders[K]->HasWider();
    }
  if (LWider)
    WidenFields();
  else if (FPending == FBatch)
    HandOnBatch(true);
  FMark = RowTick();
  LStat.DBGetDataTime += FMark - LValuesStart;
}

void TfcxRowFetch::WidenFields() {
  HandOnBatch(false);
  for (size_t K = 0; K < FLoaders.size(); ++K)
    if (FLoaders[K]->HasWider()) FLoaders[K]->Widen(FHolder, FSlots[K]);
  BindColumns();
}

void TfcxRowFetch::StartWorkers() {
  HandOnBatch(false);
  FWorkers = std::make_unique<TfcxWorkerTeam>(FThreads);
  FBatch = FAllByColumn ? CParallelBatch : CRowParallelBatch;
  FPositions.resize(static_cast<size_t>(FBatch));
}

void TfcxRowFetch::HandOnBatch(bool AAside) {
  WaitForTasks();
  if (FPending > 0) {
    const size_t LCount = FLoaders.size();
    for (size_t K = 0; K < LCount; ++K)
      if (!FByColumn[K]) FLoaders[K]->TakeBatch();
    FTakenPositions.swap(FPositions);
    FPositions.resize(static_cast<size_t>(FBatch));
    FTakenFirst = FFirst;
    FTakenCount = FPending;
    if (FWorkers) {
      FPreparing.clear();
      for (size_t K = 0; K < LCount; ++K)
        if (FByColumn[K] && FLoaders[K]->Collecting()) FPreparing.push_back(FLoaders[K]);
      const size_t LTasks = LCount + FPreparing.size();
      if (FTaskOrder.size() != LTasks) {
        FTaskOrder.resize(LTasks);
        std::iota(FTaskOrder.begin(), FTaskOrder.end(), 0);
        FTaskTime.assign(LTasks, {});
      } else {
        std::stable_sort(FTaskOrder.begin(), FTaskOrder.end(),
                         [&](int A, int B) { return FTaskTime[A] > FTaskTime[B]; });
      }
      const auto LTask = [this](int K) { RunTask(K); };
      if (AAside) {
        // The loop's events and the records it adds never meet the tasks: the slots of the
        // rows it reads meanwhile are there before they start.
        FHolder.ReserveAhead(FBatch);
        FWorkers->Start(static_cast<int>(LTasks), LTask);
        FRunning = true;
      } else {
        FWorkers->Run(static_cast<int>(LTasks), LTask);
      }
    } else {
      for (size_t K = 0; K < LCount; ++K) InsertField(static_cast<int>(K));
    }
  }
  FFirst += FPending;
  FPending = 0;
}

void TfcxRowFetch::InsertField(int AField) {
  const std::span<const int64_t> LRows{FTakenPositions.data(), static_cast<size_t>(FTakenCount)};
  TfcxDSDataLoader& LLoader = *FLoaders[AField];
  if (FByColumn[AField])
    LLoader.InsertColumnRows(LRows, FTakenFirst, FHolder, FSlots[AField]);
  else
    LLoader.InsertTakenRows(FTakenCount, FTakenFirst, FHolder, FSlots[AField]);
}

void TfcxRowFetch::RunTask(int ATask) {
  const int LTaskIndex = FTaskOrder[static_cast<size_t>(ATask)];
  const auto LStart = std::chrono::steady_clock::now();
  const int LFields = static_cast<int>(FLoaders.size());
  if (LTaskIndex < LFields)
    InsertField(LTaskIndex);
  else
    FPreparing[static_cast<size_t>(LTaskIndex - LFields)]->PrepareCollected(FTakenFirst,
                                                                          FTakenCount);
  FTaskTime[static_cast<size_t>(LTaskIndex)] = std::chrono::steady_clock::now() - LStart;
}

void TfcxRowFetch::WaitForTasks() {
  if (!FRunning) return;
  FRunning = false;
  FWorkers->Wait();
}

void TfcxRowFetch::FinishColumns() {
  std::vector<TfcxDSDataLoader*> LCollecting;
  for (TfcxDSDataLoader* LLoader : FLoaders)
    if (LLoader->Collecting()) LCollecting.push_back(LLoader);
  const auto LRunTasks = [&](int ATasks, const std::function<void(int)>& ATask) {
    if (FWorkers)
      FWorkers->Run(ATasks, ATask);
    else
      for (int K = 0; K < ATasks; ++K) ATask(K);
  };
  // Collected columns are merged one after another, each in parts side by side, then all their
  // runs filled side by side.
  for (TfcxDSDataLoader* LLoader : LCollecting) LLoader->MergeColumn(LRunTasks);
  std::vector<std::pair<TfcxDSDataLoader*, int>> LRuns;
  for (TfcxDSDataLoader* LLoader : LCollecting)
    for (int R = 0; R < LLoader->MergedRuns(); ++R) LRuns.emplace_back(LLoader, R);
  LRunTasks(static_cast<int>(LRuns.size()),
            [&](int K) { LRuns[K].first->FillRun(LRuns[K].second); });
  for (TfcxDSDataLoader* LLoader : LCollecting) LLoader->EndColumn();
}
