// The cube records behind one cell of a slice as a sortable table for a detail view. The records
// of the cell are read in one pass over the cell's record list; the provider refers to its slice
// and owns its columns, sort keys and record index, a snapshot taken by Update.
#pragma once

#include <cstdint>
#include <vector>

#include "cube_store/cube/fcxOrderedRecordSetProvider.h"

class TfcxSlice;

// A grid position: X the column, Y the row; (-1, -1) none.
struct TfcxGridPoint {
  int X = -1;
  int Y = -1;
  bool operator==(const TfcxGridPoint&) const = default;
};

class TfcxDetailOrderedRecordSetProvider : public TfcxOrderedRecordSetProvider {
 public:
  // Position (-1, -1), then SetSlice.
  explicit TfcxDetailOrderedRecordSetProvider(TfcxSlice* ASlice = nullptr);

  TfcxSlice* Slice() const { return FSlice; }
  // Another slice clears the sort keys and the position; the columns are rebuilt from the
  // slice's cube (none without slice, which also clears the position); then Update.
  void SetSlice(TfcxSlice* ASlice);
  TfcxGridPoint Position() const { return FPosition; }
  // Stores the position; when the provider is valid but the position is no measure cell of the
  // slice, it becomes (-1, -1). Then Update.
  void SetPosition(TfcxGridPoint APosition);

  // A slice is set, it has an active cube and the position is not (-1, -1).
  bool ValidProperties() const override;
  // The records in the cell when valid, else 0.
  int SourceRecordCount() const override;
  // The cube record number of record ARow of the cell; -1 outside the cell's records.
  int MapRow(int ARow) const override;
  int CompareRows(int ARow1, int ARow2) const override;
  TfcxString GetText(int ACol, int ARowIndex) const override;

 protected:
  void FillIndex(std::vector<int32_t>& AIndex) const override;
  const TfcxCube* KeyCube() const override;

 private:
  // The records of the cell at the position, read once per Update.
  void ReadCellRecords();

  TfcxSlice* FSlice = nullptr;
  TfcxGridPoint FPosition;
  int16_t FBaseLevel = 0;
  int16_t FSecondLevel = 0;
  int32_t FIndexInBaseLevel = 0;
  int32_t FIndexInSecondLevel = 0;
  std::vector<int32_t> FCellRecords;
};
