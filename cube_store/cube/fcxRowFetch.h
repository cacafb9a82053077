// The row loop of a cube load or append: reads the source's rows one by one, adds one record per
// row and hands the values of each batch of rows to the fields read from the source. Fields on
// the column path read a batch at a time at the row positions noted as the rows pass; the others
// read row by row into their batch buffers. Once a load is large enough, the fields take each
// batch side by side on a worker team while the loop reads the next one. One fetch lives for one
// call of Run; it refers to the cube, its record store and the source's rows.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class IfcxCubeDataSet;
class TfcxCube;
class TfcxDSDataLoader;
class TfcxSourceHolder;
class TfcxWorkerTeam;

namespace rtl {
class TDataSet;
}  // namespace rtl

class TfcxRowFetch {
 public:
  // The top-level fields of ACube that the source fills, with their loaders set loading.
  TfcxRowFetch(TfcxCube& ACube, IfcxCubeDataSet& ARows);
  ~TfcxRowFetch();
  TfcxRowFetch(const TfcxRowFetch&) = delete;
  TfcxRowFetch& operator=(const TfcxRowFetch&) = delete;

  // Reads every row from the first on, with the cube's progress events (OnProgressStop on every
  // way out once started); false when the cube's AbortLoading stopped it (the rows read last then
  // have no values). When the source moves on to a follow-up dataset, the data source's fields are
  // initialised again, for a load and an append alike. Errors of the source or the fields reach
  // the caller once the workers have stopped.
  bool Run();

 private:
  // Decides for every field whether it reads by column, and the dataset whose row positions the
  // column readers use.
  void BindColumns();
  // A dataset that knows its row count lets the record store and the column readers size
  // themselves once.
  void PlanAhead();
  // Adds the record of the current row, notes its position and, when due, reads the row-path
  // values and hands a full batch on.
  void ReadRow();
  // Takes the rows read so far as a batch and has its values inserted: beside the row loop with
  // AAside (the tasks end at the next batch or at the end), else before returning.
  void HandOnBatch(bool AAside);
  // A value read took a wider type than its field's: the batch is inserted, then those fields
  // take the wider type.
  void WidenFields();
  // From the first large batch on, the fields take their batches on a worker team.
  void StartWorkers();
  void InsertField(int AField);
  void RunTask(int ATask);
  // Waits for the tasks of the batch handed on aside.
  void WaitForTasks();
  // Merges and fills the collected columns, side by side where there are workers.
  void FinishColumns();

  TfcxCube& FCube;
  IfcxCubeDataSet& FRows;
  TfcxSourceHolder& FHolder;
  // The fields read from the source in the row loop, with their record slots.
  std::vector<TfcxDSDataLoader*> FLoaders;
  std::vector<int> FSlots;
  std::vector<char> FByColumn;
  const rtl::TDataSet* FPositionsOf = nullptr;
  bool FAllByColumn = false;
  int FBatch = 0;
  int FThreads = 0;
  std::unique_ptr<TfcxWorkerTeam> FWorkers;
  // The batch being read: row positions, first record, rows read so far.
  std::vector<int64_t> FPositions;
  int FFirst = 0;
  int FPending = 0;
  // The batch handed on last.
  std::vector<int64_t> FTakenPositions;
  int FTakenFirst = 0;
  int FTakenCount = 0;
  bool FRunning = false;
  // The tasks of a batch: one per field, then one per collected column readying its memory for
  // the end; those that took longest on the last batch start first.
  std::vector<TfcxDSDataLoader*> FPreparing;
  std::vector<int> FTaskOrder;
  std::vector<std::chrono::steady_clock::duration> FTaskTime;
  // Tick of the last clock reading, for the cube's move and get-data times.
  uint32_t FMark = 0;
};
