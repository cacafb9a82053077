// The data loaders: what fills a field while the cube loads. A loader is owned by its field and
// lives from the field's creation to the end of the load (calculated fields keep theirs). It makes
// the field's dictionary (CreateUniqueValues) and fills one record slot at a time (LoadValue).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "cube_store/base/fcxLargeArray.h"
#include "cube_store/base/fcxRadixSort.h"
#include "cube_store/base/fcxTypes.h"
#include "cube_store/dictionary/fcxRawValue.h"
#include "platform/base/rtlVariant.h"
#include "platform/data/rtlDataSet.h"

class TfcxBaseUniqueValues;
class TfcxCommonUVField;
class TfcxSourceHolder;
class TfcxSourceRecord;
class IfcxCubeSourceField;

// Rows read before their values are inserted.
inline constexpr int fcxLoadBatchSize = 64;

class TfcxCommonDataLoader {
 public:
  explicit TfcxCommonDataLoader(TfcxCommonUVField& AField) : FField(AField) {}
  TfcxCommonDataLoader(const TfcxCommonDataLoader&) = delete;
  TfcxCommonDataLoader& operator=(const TfcxCommonDataLoader&) = delete;
  virtual ~TfcxCommonDataLoader() = default;

  TfcxCommonUVField& Field() const { return FField; }
  // After the dictionary was made: what the loader adds to the field (splits, attributes).
  virtual void PrepareField() {}
  virtual std::unique_ptr<TfcxBaseUniqueValues> CreateUniqueValues() = 0;
  // The entry for the field in record ARow (ASourceRecord: the record calculated fields read;
  // nullptr while reading a data source). The field's slot is written by the caller.
  virtual TfcxCommonUV LoadValue(int ARow, TfcxSourceRecord* ASourceRecord) = 0;
  virtual void RebindSourceField() {}

 private:
  TfcxCommonUVField& FField;
};

// Runs ATask(0) .. ATask(ATasks - 1), each once, and returns when all have ended: on a team of
// threads side by side, or one after another.
using TfcxRunTasks = std::function<void(int ATasks, const std::function<void(int)>& ATask)>;

// Reads a data source field.
class TfcxDSDataLoader final : public TfcxCommonDataLoader {
 public:
  TfcxDSDataLoader(TfcxCommonUVField& AField, IfcxCubeSourceField& ASourceField);

  IfcxCubeSourceField& SourceField() const { return *FSourceField; }
  void SetSourceField(IfcxCubeSourceField& ASourceField);

  // Date and time splitting and attributes from the source field's split property (an error
  // switching splitting on is ignored); caption and order source attributes.
  void PrepareField() override;
  std::unique_ptr<TfcxBaseUniqueValues> CreateUniqueValues() override;
  // The current row's value, converted to the field's type when the source delivers another
  // (the time goes to the cube's ConvertTime). A value that came but fits nowhere is a null,
  // counted in the cube's LoadReport with record ARow.
  TfcxCommonUV LoadValue(int ARow, TfcxSourceRecord* ASourceRecord) override;
  // The row loop reads a batch of rows before it inserts their values field by field, so that
  // each dictionary stays in the caches while it takes its values: ReadValue keeps the current
  // row's value in slot ASlot of the batch (the slots filled in order from 0). TakeBatch makes
  // the values read so far the taken batch and starts a new one, so that the taken one can be
  // inserted while the next rows are read: InsertTakenRows inserts slots 0 .. ACount-1 and sets
  // their entries in column ASlot of AHolder for the records from AFirstRecord on. It touches
  // nothing of other fields, so the loaders of different fields may run it side by side.
  // ARecord is the record the row becomes.
  void ReadValue(int ASlot, int ARecord);
  // Decides how ReadValue reads: straight from the cells of the dataset field that the source
  // field reads as the field's own type, where it does, else through the source field. Call it
  // before a fetch, and again after the data source's fields were initialised again.
  void BindCells();
  void TakeBatch();
  void InsertTakenRows(int ACount, int AFirstRecord, TfcxSourceHolder& AHolder, int ASlot);
  // Binds the attribute fields to the attribute source fields of the same names.
  void RebindSourceField() override;

  // Widening. With AOn (a load, not an append), a value whose source column took a type wider
  // than the field's (integer to float or BCD, a number or date to text; the source field's
  // CubeFieldType following it) is kept aside, its slot in the batch a null, until Widen makes the
  // field's dictionary one of that type. Off, such a value is converted to the field's type.
  void SetWidening(bool AOn) { FWidening = AOn; }
  bool HasWider() const { return !FWider.empty(); }
  // The field and its dictionary take the wider type (BCD instead of Double when an integer the
  // field holds is beyond 2^53): every value a record holds is converted (keeping its value; one
  // the type cannot hold is nulled and counted), the slots of column ASlot of AHolder set anew,
  // the values kept aside added. Requires the slot of every record so far to be set; call
  // BindCells and BindColumn again afterwards.
  void Widen(TfcxSourceHolder& AHolder, int ASlot);

  // The column path: when the source field reads a dataset column that offers a column view of
  // the field's own type (no conversion), the row loop skips ReadValue and inserts the values of
  // a whole batch from the view by row position. BindColumn decides it for the current binding of
  // the source field (call it again after the data source's fields were initialised again) and
  // returns whether the column path is taken; a collecting column (PlanColumn) that leaves it has
  // its values collected so far made entries first.
  bool BindColumn();
  // The dataset whose RowPosition addresses the bound column; nullptr without one.
  const rtl::TDataSet* ColumnDataSet() const { return FColumn ? &FColumn->DataSet() : nullptr; }
  // Inserts the values of the bound column at the row positions ARows (a position outside the
  // view, such as -1 for no current row, reads as a null), writing their entries to AEntries.
  void InsertColumnValues(std::span<const int64_t> ARows, TfcxCommonUV* AEntries);
  // The column path's InsertRows: the values at ARows are inserted (or kept, while collecting)
  // for the records from AFirstRecord on. May run side by side with other fields' loaders too.
  void InsertColumnRows(std::span<const int64_t> ARows, int AFirstRecord,
                        TfcxSourceHolder& AHolder, int ASlot);
  // How the column path takes the values of the ARows rows to come, whose entries go to column
  // ASlot of AHolder. A column of numbers whose values are mostly distinct (judged from the first
  // values of its view), loaded into an empty dictionary, is collected: its values are kept with
  // their records, sorted in runs as they come, and at the end merged and made entries in their
  // order (FinishColumn), so that no hash index is needed. Any other column is inserted batch by
  // batch, its dictionary told how many values come.
  void PlanColumn(int64_t ARows, TfcxSourceHolder& AHolder, int ASlot);
  bool Collecting() const { return FCollecting; }
  // Keeps the values of the bound column at ARows (read as InsertColumnValues reads them) for the
  // records from AFirstRecord on.
  void CollectColumnValues(std::span<const int64_t> ARows, int AFirstRecord);
  // While collecting, for ACount records from AFirstRecord on: readies the memory that their
  // slots and values take at the end. Touches nothing CollectColumnValues touches, so the two may
  // run side by side.
  void PrepareCollected(int AFirstRecord, int ACount);
  // Makes the entries of the values collected, fills their records' slots and ends collecting:
  // MergeColumn, FillRun of every run, EndColumn. The runs touch the slots of different records,
  // so they may be filled side by side (also with the runs of other fields' loaders).
  void FinishColumn();
  // Makes the entries of the values collected, in their order; ARunTasks runs the tasks the
  // merge is cut into, side by side if it can.
  void MergeColumn(const TfcxRunTasks& ARunTasks);
  int MergedRuns() const { return static_cast<int>(FRunEnds.size()); }
  void FillRun(int ARun);
  void EndColumn();

 private:
  // The values of a batch of rows of a field whose values come in a value batch: a number or a
  // text each, the texts' characters one after another, so that a row writes a few bytes.
  struct TRowBatch {
    std::vector<uint8_t> Nulls;
    std::vector<int64_t> Ints;
    std::vector<double> Floats;
    std::vector<uint32_t> TextStarts, TextSizes;
    std::string Chars;
    void Resize(size_t ACount);
  };
  // The current row's value in ATarget, converted to the field's type when the source delivers
  // another (the time goes to the cube's ConvertTime); a wider value is kept aside (ATarget then
  // a null) while widening.
  void ReadRaw(TfcxRawValue& ATarget, int ARecord);
  // Keeps ARaw, of type AType, aside for record ARecord when widening takes it; false otherwise.
  bool KeepWider(const TfcxRawValue& ARaw, TfcxDataType AType, int ARecord);
  // Counts in the cube's report a value the source field read as a null for not fitting.
  void NoteUnfit(int ARecord);
  void ReportNulled(std::string_view AValue, int ARecord);
  // The current row's value packed into slot ASlot of FRows straight from the cell of
  // FCellColumn; false, nothing written, for a cell that needs the source field's reading.
  bool PackCell(size_t ASlot);
  // The gathered arrays hold at least ACount values.
  void ResizeGathered(size_t ACount);
  // ARows are positions one after another within AView, none of them null.
  static bool IsPlainRun(const rtl::TColumnView& AView, std::span<const int64_t> ARows);
  // Sorts the collected values that are not in a sorted run yet into runs of a fixed size; with
  // ALast the rest too.
  void SortRuns(bool ALast);
  // The distinct values to expect among ARows values of the view from the current row on, judged
  // from its first values; 0 when the view has too few.
  double DistinctToExpect(int64_t ARows) const;

  IfcxCubeSourceField* FSourceField;
  // The source field's unfit count already reported.
  int64_t FUnfitSeen = 0;
  // The values kept aside for widening, in record order, and the type they make the field.
  struct TWider {
    int Record;
    TfcxDataType Type;
    TfcxRawValue Value;
  };
  bool FWidening = false;
  std::vector<TWider> FWider;
  TfcxDataType FWiderType = fcdt_Error;
  // The batches of a field read row by row: packed for the value batch kinds, else raw values
  // (reused from batch to batch, so that texts keep their buffers).
  TRowBatch FRows, FTakenRows;
  std::vector<TfcxRawValue> FBatch, FTaken;
  // What a packed value passes through (FValue), and what a converted one comes from (FRead).
  TfcxRawValue FValue, FRead;
  // The dataset field ReadValue reads cells of (BindCells), or nullptr.
  const rtl::TField* FCellColumn = nullptr;
  // The column path's column, and the batch gathered from its view or from the slots.
  const rtl::TField* FColumn = nullptr;
  rtl::TColumnView::TKind FColumnKind = rtl::TColumnView::cvNone;
  std::vector<int64_t> FInts;
  std::vector<double> FFloats;
  std::vector<std::string_view> FTexts;
  std::vector<uint8_t> FNulls;
  // The entries of a batch, before they go to the record store.
  std::vector<TfcxCommonUV> FEntries;
  // Collecting: the order keys of the values with their records, the records of nulls, and the
  // first of the zeros and of the NaNs seen (whose keys stand for several bit patterns).
  bool FCollecting = false;
  TfcxSourceHolder* FHolder = nullptr;
  int FSlot = 0;
  TfcxLargeArray<TfcxKeyedItem> FCollected;
  // Where each sorted run of FCollected ends, and the room its sorting needs.
  std::vector<size_t> FRunEnds;
  TfcxLargeArray<TfcxKeyedItem> FRunScratch;
  std::vector<int32_t> FNullRecords;
  bool FHasZero = false, FHasNaN = false;
  // The dictionary's room for the distinct values expected, how much of it is backed yet, and the
  // rows PrepareCollected has seen.
  size_t FExpectedDistinct = 0, FPrefaulted = 0, FPreparedRows = 0;
  double FZero = 0, FNaN = 0;
};

// For fields read from a cube stream: values come with the stream.
class TfcxStreamDataLoader : public TfcxCommonDataLoader {
 public:
  using TfcxCommonDataLoader::TfcxCommonDataLoader;
  std::unique_ptr<TfcxBaseUniqueValues> CreateUniqueValues() override;
  // fcxNoUV: the slot is left as it is.
  TfcxCommonUV LoadValue(int ARow, TfcxSourceRecord* ASourceRecord) override;
};

// For calculated fields: the field's value getter.
class TfcxCalcDataLoader : public TfcxCommonDataLoader {
 public:
  using TfcxCommonDataLoader::TfcxCommonDataLoader;
  std::unique_ptr<TfcxBaseUniqueValues> CreateUniqueValues() override;
  // The getter's value for ASourceRecord, or the null entry when it gives none.
  TfcxCommonUV LoadValue(int ARow, TfcxSourceRecord* ASourceRecord) override;

 private:
  TfcxRawValue FRaw;
  rtl::Variant FValue;
};
