/*
 * Resolves a grid position to the levels and indices of a data cell, reads the cube record numbers
 * behind that cell into FCellRecords and serves them as the rows of the base class's table.
 * SetSlice and SetPosition both finish with ReadCellRecords and then Update; the order matters
 * because the index taken by Update is filled from FCellRecords.
 */
#include "slice_engine/slice/fcxDetailOrderedRecordSetProvider.h"

#include "cube_store/cube/fcxCube.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

TfcxDetailOrderedRecordSetProvider::TfcxDetailOrderedRecordSetProvider(TfcxSlice* ASlice) {
  SetSlice(ASlice);
}

void TfcxDetailOrderedRecordSetProvider::SetSlice(TfcxSlice* ASlice) {
  if (ASlice != FSlice) {
    MutableSortKeys().Clear();
    FPosition = {};
  }
  FSlice = ASlice;
  if (FSlice == nullptr) FPosition = {};
  Columns().Update(FSlice != nullptr ? FSlice->Cube() : nullptr);
  ReadCellRecords();
  Update();
}

void TfcxDetailOrderedRecordSetProvider::SetPosition(TfcxGridPoint APosition) {
  FPosition = APosition;
  if (ValidProperties()) {
    TfcxDataCellPos LCell;
    if (!FSlice->ColRowToDataCellPos(FPosition.X, FPosition.Y, LCell)) {
      // With the position reset, ValidProperties turns false, so the read below leaves an empty
      // list instead of using the levels and indices of an earlier cell.
      FPosition = {};
    } else {
      FBaseLevel = static_cast<int16_t>(LCell.BaseLevel);
      FSecondLevel = static_cast<int16_t>(LCell.SecondLevel);
      FIndexInBaseLevel = LCell.BaseIndexInLevel;
      FIndexInSecondLevel = LCell.SecondIndexInLevel;
    }
  }
  ReadCellRecords();
  Update();
}

void TfcxDetailOrderedRecordSetProvider::ReadCellRecords() {
  // Cleared before the test, so an invalid provider keeps no records of its former cell.
  FCellRecords.clear();
  if (!ValidProperties()) return;
  FSlice->MeasuresContainer()->GetDetailRecordList(FBaseLevel, FSecondLevel, FIndexInBaseLevel,
                                                   FIndexInSecondLevel, FCellRecords);
}

bool TfcxDetailOrderedRecordSetProvider::ValidProperties() const {
  return FSlice != nullptr && FSlice->Cube() != nullptr && FSlice->Cube()->Active() &&
         !(FPosition == TfcxGridPoint{});
}

int TfcxDetailOrderedRecordSetProvider::SourceRecordCount() const {
  return ValidProperties() ? static_cast<int>(FCellRecords.size()) : 0;
}

int TfcxDetailOrderedRecordSetProvider::MapRow(int ARow) const {
  // ARow counts within the cell, the result within the cube: with FCellRecords {7, 12}, row 1
  // gives 12 and row 2 gives -1.
  if (ARow < 0 || ARow >= SourceRecordCount()) return -1;
  return FCellRecords[ARow];
}

void TfcxDetailOrderedRecordSetProvider::FillIndex(std::vector<int32_t>& AIndex) const {
  for (size_t I = 0; I < AIndex.size(); ++I) AIndex[I] = MapRow(static_cast<int>(I));
}

int TfcxDetailOrderedRecordSetProvider::CompareRows(int ARow1, int ARow2) const {
  return CompareRowsOfCube(ARow1, ARow2);
}

TfcxString TfcxDetailOrderedRecordSetProvider::GetText(int ACol, int ARowIndex) const {
  return GetTextOfCube(ACol, ARowIndex);
}

const TfcxCube* TfcxDetailOrderedRecordSetProvider::KeyCube() const {
  return FSlice != nullptr ? FSlice->Cube() : nullptr;
}
