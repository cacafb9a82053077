// Record set providers of raw-data views: the row count of a view, the record number behind each
// row (directly, or through a record index sorted by the sort keys), and the text of a cell. The
// cube provider shows all records of a cube, the filtered provider the records that pass a filter
// manager. A provider owns its columns, sort keys and record index; it refers to its cube or
// filter manager. The record index is a snapshot: only Update, SetCube or SetFilterManager build
// it again.
#pragma once

#include <cstdint>
#include <vector>

#include "cube_store/base/fcxTypes.h"
#include "cube_store/cube/fcxCubeDataColumns.h"

class TfcxCube;
class TfcxFilterManager;

class TfcxOrderedRecordSetProvider {
 public:
  // No sort keys, no columns, no record index.
  TfcxOrderedRecordSetProvider() = default;
  virtual ~TfcxOrderedRecordSetProvider() = default;
  TfcxOrderedRecordSetProvider(const TfcxOrderedRecordSetProvider&) = delete;
  TfcxOrderedRecordSetProvider& operator=(const TfcxOrderedRecordSetProvider&) = delete;

  // Rows of the view.
  int RecordCount() const { return FRecordCount; }
  const TfcxCubeFieldsInIndex& SortKeys() const { return FSortKeys; }
  TfcxCubeDataColumns& Columns() { return FColumns; }
  const TfcxCubeDataColumns& Columns() const { return FColumns; }
  // The columns take those of AValue.
  void SetColumns(const TfcxCubeDataColumns& AValue) { FColumns.Assign(AValue); }
  bool HasIndex() const { return FIndexed; }

  // The record number of view row ARow: MapRow without a record index, IndexedRow with one.
  int GetRowIndex(int ARow) const { return FIndexed ? IndexedRow(ARow) : MapRow(ARow); }
  // The unsorted row mapper: ARow in the base. A row that does not (or no longer) exist gives -1.
  virtual int MapRow(int ARow) const;
  // Entry ARow of the record index; -1 outside it.
  int IndexedRow(int ARow) const;
  // Records the view would show unsorted; 0 in the base.
  virtual int SourceRecordCount() const;
  // The provider has what it shows; true in the base.
  virtual bool ValidProperties() const;
  // Record numbers ARow1 and ARow2 by the sort keys: the first key with a field whose entry
  // indexes differ decides, fcsd_Asc giving -1 when the first record's index is lower and 1
  // otherwise, fcsd_Desc the opposite; 0 when all keys are equal. 0 in the base.
  virtual int CompareRows(int ARow1, int ARow2) const;
  // The caption of the ACol-th visible column's field in record ARowIndex (a record number, as
  // GetRowIndex gives it); empty in the base, when not valid, or for a column or record that
  // does not exist.
  virtual TfcxString GetText(int ACol, int ARowIndex) const;

  // Sort keys from the visible sorting columns (a key list as long as the highest SortIndex + 1;
  // positions no column names stay without field), then CreateIndex with a key, else ClearIndex.
  void Update();
  // No keys, no index; rows map directly; RecordCount := SourceRecordCount.
  void ClearIndex();
  // RecordCount := SourceRecordCount; the index is filled and sorted; rows map through it.
  void CreateIndex();

 protected:
  // Entry i := MapRow(i) in the base.
  virtual void FillIndex(std::vector<int32_t>& AIndex) const;
  // Sorts the index by CompareRows when valid. Equal rows keep no particular order.
  virtual void SortRecordIndex(std::vector<int32_t>& AIndex) const;
  // The cube whose entry indexes the sort keys compare; nullptr when there is none.
  virtual const TfcxCube* KeyCube() const;
  // CompareRows and GetText over KeyCube.
  int CompareRowsOfCube(int ARow1, int ARow2) const;
  TfcxString GetTextOfCube(int ACol, int ARowIndex) const;
  TfcxCubeFieldsInIndex& MutableSortKeys() { return FSortKeys; }

 private:
  int FRecordCount = 0;
  TfcxCubeFieldsInIndex FSortKeys;
  TfcxCubeDataColumns FColumns;
  std::vector<int32_t> FRecordIndex;
  bool FIndexed = false;
};

class TfcxCubeOrderedRecordSetProvider : public TfcxOrderedRecordSetProvider {
 public:
  explicit TfcxCubeOrderedRecordSetProvider(TfcxCube* ACube = nullptr) { SetCube(ACube); }

  TfcxCube* Cube() const { return FCube; }
  // Another cube clears the sort keys; then the columns are rebuilt from ACube and the provider
  // updates.
  void SetCube(TfcxCube* ACube);

  int MapRow(int ARow) const override;
  // The cube's RecordsCount when valid, else 0.
  int SourceRecordCount() const override;
  // A cube is set.
  bool ValidProperties() const override;
  int CompareRows(int ARow1, int ARow2) const override;
  TfcxString GetText(int ACol, int ARowIndex) const override;

 protected:
  const TfcxCube* KeyCube() const override;

 private:
  TfcxCube* FCube = nullptr;
};

class TfcxFilteredOrderedRecordSetProvider : public TfcxOrderedRecordSetProvider {
 public:
  explicit TfcxFilteredOrderedRecordSetProvider(TfcxFilterManager* AFilterManager = nullptr) {
    SetFilterManager(AFilterManager);
  }

  TfcxFilterManager* FilterManager() const { return FFilterManager; }
  // As TfcxCubeOrderedRecordSetProvider::SetCube, with the manager's cube (no columns without
  // manager).
  void SetFilterManager(TfcxFilterManager* AFilterManager);

  // The manager's absolute index of good record ARow; -1 for a row beyond its good records (a
  // filter change the provider has not seen yet).
  int MapRow(int ARow) const override;
  // The manager's GoodRecCount when valid, else 0.
  int SourceRecordCount() const override;
  // A manager is set, it has a cube and the cube is active.
  bool ValidProperties() const override;
  int CompareRows(int ARow1, int ARow2) const override;
  TfcxString GetText(int ACol, int ARowIndex) const override;

 protected:
  void FillIndex(std::vector<int32_t>& AIndex) const override;
  const TfcxCube* KeyCube() const override;

 private:
  TfcxFilterManager* FFilterManager = nullptr;
};
