/*
 * Keeps the header lines of an axis in parallel arrays, one entry per display position, and
 * translates both ways between a position and its cell, measure and additional total. After the
 * lines are filled, MapPositions has to run: it removes the lines that DropPositions marked and
 * then builds the slot table from which GetVisibleIndex answers without a search. The numbers of
 * cells, levels, measures and additional totals come from FAxisContainer. ClearPositions resets
 * the lines, the first positions and the table.
 */
#include <algorithm>
#include <stdexcept>

#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

int TfcxVisibleAxisNodes::GetIndex(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FIndexes[AIndex] : -1;
}

int TfcxVisibleAxisNodes::MeasureSlots() const {
  if (FAxisContainer == nullptr || !FAxisContainer->MeasuresHere()) return 1;
  const int LCount = FAxisContainer->MeasuresCountHere();
  return LCount > 1 ? LCount : 1;
}

int TfcxVisibleAxisNodes::GetMeasureIndex(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return -1;
  // The measure array has an entry per line only while FWithMeasures is set, so it must not be
  // read without that flag; a valid line then reports measure 0.
  return MeasureSlots() > 1 && FWithMeasures ? FMeasureIndexes[AIndex] : 0;
}

int TfcxVisibleAxisNodes::GetAdditionalTotalIndex(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() && FWithAdditional ? FAdditionalTotalsIndexes[AIndex] : -1;
}

int TfcxVisibleAxisNodes::GetLevelOf(int AIndex) const {
  const int LCell = GetIndex(AIndex);
  return LCell >= 0 && FAxisContainer != nullptr ? FAxisContainer->GetLevelOf(LCell) : -1;
}

int TfcxVisibleAxisNodes::SlotsOfLevel(int ALevel, int ASlots) const {
  // The ALevel >= 0 test matters on an axis without levels: LevelCount() - 1 is then -1, so the
  // grand total would pass for the last level and lose the slots of its additional totals.
  if (ALevel >= 0 && ALevel == FAxisContainer->LevelCount() - 1) return ASlots;
  // One slot for the node's own line and one per additional total, for each measure: 2 functions
  // and 3 measures give (2 + 1) * 3 = 9.
  return (FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(ALevel) + 1) * ASlots;
}

// Computes the slot within the cell's run and reads the position from the table. The result 0
// stands both for the first position and for a line that is not listed, so a caller cannot tell
// the two apart by the result alone.
int TfcxVisibleAxisNodes::GetVisibleIndex(int ACell, int AMeasureIndex,
                                          int AAdditionalTotalIndex) const {
  if (ACell < 0) ACell = 0;
  if (AMeasureIndex < 0) AMeasureIndex = 0;
  // Both cell limits are needed: the table covers the cells counted by the last MapPositions,
  // while the axis may have fewer by now.
  if (FAxisContainer == nullptr || AMeasureIndex >= MeasureSlots() || ACell >= FMappedCells ||
      ACell >= FAxisContainer->CellsCount())
    return 0;
  const int LLevel = FAxisContainer->GetLevelOf(ACell);
  int LSlot;
  if (LLevel >= 0 && LLevel == FAxisContainer->LevelCount() - 1) {
    LSlot = AMeasureIndex;
  } else {
    const int LAdditional = FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(LLevel);
    if (AAdditionalTotalIndex < -1 || AAdditionalTotalIndex >= LAdditional) return 0;
    // Slots run measure by measure, the own line (-1) first: with 2 additional totals, measure 1
    // and total 0 give 3 * 1 + 0 + 1 = 4.
    LSlot = (LAdditional + 1) * AMeasureIndex + AAdditionalTotalIndex + 1;
  }
  const size_t LIndex = SlotStart(ACell) + LSlot;
  if (LIndex >= SlotStart(ACell + 1)) return 0;
  const int LPosition = FVisIndexes[LIndex];
  return LPosition >= 0 ? LPosition : 0;
}

bool TfcxVisibleAxisNodes::IsNodeLine(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() && FNodeLines[AIndex] != 0;
}

int TfcxVisibleAxisNodes::FirstOf(const TfcxLargeArray<int32_t>& AFirst, size_t ASlot) {
  return ASlot < AFirst.size() ? AFirst[ASlot] : -1;
}

void TfcxVisibleAxisNodes::ResetFirsts(TfcxLargeArray<int32_t>& AFirst, int ACells, int ASlots) {
  AFirst.clear();
  AFirst.resize(static_cast<size_t>(ACells) * ASlots);
  std::fill(AFirst.begin(), AFirst.end(), -1);
}

void TfcxVisibleAxisNodes::SetFirstIn(TfcxLargeArray<int32_t>& AFirst, int ACell, int AMeasureIndex,
                                      int APosition) {
  if (FAxisContainer == nullptr || ACell < 0) return;
  const int LSlots = MeasureSlots();
  // The array is allocated at the first write, for the cells and measures of that moment. Slots
  // are computed with the current MeasureSlots(), so the measure count must stay the same until
  // ClearPositions empties the array.
  if (AFirst.empty()) ResetFirsts(AFirst, FAxisContainer->CellsCount(), LSlots);
  const size_t LSlot = static_cast<size_t>(ACell) * LSlots + (AMeasureIndex > 0 ? AMeasureIndex : 0);
  if (LSlot < AFirst.size()) AFirst[LSlot] = APosition;
}

int TfcxVisibleAxisNodes::FirstPositionOf(int ACell, int AMeasureIndex) const {
  if (ACell < 0) return -1;
  return FirstOf(FFirstPositions, static_cast<size_t>(ACell) * MeasureSlots() +
                                      (AMeasureIndex > 0 ? AMeasureIndex : 0));
}

void TfcxVisibleAxisNodes::SetFirstPosition(int ACell, int AMeasureIndex, int APosition) {
  SetFirstIn(FFirstPositions, ACell, AMeasureIndex, APosition);
}

int TfcxVisibleAxisNodes::MeasureFirstPositionOf(int ACell, int AMeasureIndex) const {
  if (ACell < 0) return -1;
  return FirstOf(FMeasureFirstPositions, static_cast<size_t>(ACell) * MeasureSlots() +
                                             (AMeasureIndex > 0 ? AMeasureIndex : 0));
}

void TfcxVisibleAxisNodes::SetMeasureFirstPosition(int ACell, int AMeasureIndex, int APosition) {
  SetFirstIn(FMeasureFirstPositions, ACell, AMeasureIndex, APosition);
}

void TfcxVisibleAxisNodes::RemovePosition(int AIndex) {
  if (AIndex < 0 || AIndex >= Count())
    throw std::out_of_range("TfcxVisibleAxisNodes::RemovePosition: index out of range");
  FIndexes.erase(AIndex);
  FNodeLines.erase(AIndex);
  if (FWithMeasures) FMeasureIndexes.erase(AIndex);
  if (FWithAdditional) FAdditionalTotalsIndexes.erase(AIndex);
}

// Only marks the lines with 2 and shifts nothing, so positions already handed out stay valid until
// CompactDropped.
void TfcxVisibleAxisNodes::DropPositions(int AIndex, int ACount) {
  for (int K = AIndex; K < AIndex + ACount && K < Count(); ++K) FNodeLines[K] = 2;
  FDropped = FDropped || ACount > 0;
}

// One pass instead of an erase per dropped total: a slice hiding the totals of many single
// children stays linear.
void TfcxVisibleAxisNodes::CompactDropped() {
  if (!FDropped) return;
  FDropped = false;
  const int LCount = Count();
  TfcxLargeArray<int32_t> LKeptBefore;
  LKeptBefore.resize(LCount + 1);
  int LKept = 0;
  for (int K = 0; K < LCount; ++K) {
    LKeptBefore[K] = LKept;
    if (FNodeLines[K] == 2) continue;
    FIndexes[LKept] = FIndexes[K];
    if (FWithMeasures) FMeasureIndexes[LKept] = FMeasureIndexes[K];
    if (FWithAdditional) FAdditionalTotalsIndexes[LKept] = FAdditionalTotalsIndexes[K];
    FNodeLines[LKept] = FNodeLines[K];
    ++LKept;
  }
  LKeptBefore[LCount] = LKept;
  FIndexes.resize(LKept);
  if (FWithMeasures) FMeasureIndexes.resize(LKept);
  if (FWithAdditional) FAdditionalTotalsIndexes.resize(LKept);
  FNodeLines.resize(LKept);
  // A first position on a dropped line becomes the next line kept.
  for (TfcxLargeArray<int32_t>* LFirsts : {&FFirstPositions, &FMeasureFirstPositions})
    for (int32_t& LFirst : *LFirsts)
      if (LFirst >= 0) LFirst = LKeptBefore[std::min(LFirst, LCount)];
}

void TfcxVisibleAxisNodes::ClearPositions() {
  FDropped = false;
  FWithMeasures = false;
  FWithAdditional = false;
  FMappedCells = 0;
  FUniformSlots = 0;
  FIndexes.clear();
  FNodeLines.clear();
  FFirstPositions.clear();
  FMeasureFirstPositions.clear();
  FMeasureIndexes.clear();
  FAdditionalTotalsIndexes.clear();
  FVisOffsets.clear();
  FVisIndexes.clear();
}

void TfcxVisibleAxisNodes::MapPositions() {
  // Must come first: the table stores positions, and compacting later would shift the lines under
  // it.
  CompactDropped();
  FVisOffsets.clear();
  FVisIndexes.clear();
  FMappedCells = 0;
  FUniformSlots = 0;
  if (FAxisContainer == nullptr) return;
  const int LCells = FAxisContainer->CellsCount();
  const int LMeasureSlots = MeasureSlots();
  const int LLevelCount = FAxisContainer->LevelCount();
  // Slots per level (from -1): every cell has as many as the measures unless a level has
  // additional totals, and then the offsets of the cells are listed.
  std::vector<int> LLevelSlots(LLevelCount + 1);
  bool LUniform = true;
  for (int L = -1; L < LLevelCount; ++L) {
    LLevelSlots[L + 1] = SlotsOfLevel(L, LMeasureSlots);
    LUniform = LUniform && LLevelSlots[L + 1] == LMeasureSlots;
  }
  auto LevelOf = [&](int ACell) {
    const int LLevel = FAxisContainer->GetLevelOf(ACell);
    // A level out of range is counted as the grand total's, which keeps the index into LLevelSlots
    // valid.
    return LLevel >= -1 && LLevel < LLevelCount ? LLevel : -1;
  };
  size_t LTotal;
  if (LUniform) {
    FUniformSlots = LMeasureSlots;
    LTotal = static_cast<size_t>(LCells) * LMeasureSlots;
  } else {
    // The extra entry ends the run of the last cell, as a run ends where the next one starts:
    // cells with 3, 3 and 1 slots give 0, 3, 6, 7.
    FVisOffsets.resize(LCells + 1);
    LTotal = 0;
    for (int C = 0; C < LCells; ++C) {
      FVisOffsets[C] = static_cast<int32_t>(LTotal);
      LTotal += LLevelSlots[LevelOf(C) + 1];
    }
    FVisOffsets[LCells] = static_cast<int32_t>(LTotal);
  }
  FMappedCells = LCells;
  FVisIndexes.resize(LTotal);
  std::fill(FVisIndexes.begin(), FVisIndexes.end(), -1);
  const bool LPerMeasure = LMeasureSlots > 1 && FWithMeasures;
  for (int K = 0; K < Count(); ++K) {
    const int LCell = FIndexes[K];
    if (LCell < 0 || LCell >= LCells) continue;
    const int LMeasure = LPerMeasure ? FMeasureIndexes[K] : 0;
    const int LAdditional = FWithAdditional ? FAdditionalTotalsIndexes[K] : -1;
    int LSlot = LMeasure;
    // On a level without additional totals a node's own line has the slot of its measure.
    if (!LUniform || LAdditional != -1) {
      const int LLevel = FAxisContainer->GetLevelOf(LCell);
      if (!(LLevel >= 0 && LLevel == LLevelCount - 1))
        LSlot = (FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(LLevel) + 1) * LMeasure +
                LAdditional + 1;
    }
    const size_t LIndex = SlotStart(LCell) + LSlot;
    // A slot outside the cell's own run is skipped, since it would overwrite a neighbour's entry.
    // If two lines share a slot, the later one wins.
    if (LSlot >= 0 && LIndex < SlotStart(LCell + 1)) FVisIndexes[LIndex] = K;
  }
}
