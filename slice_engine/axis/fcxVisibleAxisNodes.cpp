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
  return MeasureSlots() > 1 ? FMeasureIndexes[AIndex] : 0;
}

int TfcxVisibleAxisNodes::GetAdditionalTotalIndex(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() ? FAdditionalTotalsIndexes[AIndex] : -1;
}

int TfcxVisibleAxisNodes::GetLevelOf(int AIndex) const {
  const int LCell = GetIndex(AIndex);
  return LCell >= 0 && FAxisContainer != nullptr ? FAxisContainer->GetLevelOf(LCell) : -1;
}

int TfcxVisibleAxisNodes::SlotsOfCell(int ACell) const {
  const int LLevel = FAxisContainer->GetLevelOf(ACell);
  if (LLevel >= 0 && LLevel == FAxisContainer->LevelCount() - 1) return MeasureSlots();
  return (FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(LLevel) + 1) * MeasureSlots();
}

int TfcxVisibleAxisNodes::GetVisibleIndex(int ACell, int AMeasureIndex,
                                          int AAdditionalTotalIndex) const {
  if (ACell < 0) ACell = 0;
  if (AMeasureIndex < 0) AMeasureIndex = 0;
  if (FAxisContainer == nullptr || AMeasureIndex >= MeasureSlots() ||
      ACell + 1 >= static_cast<int>(FVisOffsets.size()) || ACell >= FAxisContainer->CellsCount())
    return 0;
  const int LLevel = FAxisContainer->GetLevelOf(ACell);
  int LSlot;
  if (LLevel >= 0 && LLevel == FAxisContainer->LevelCount() - 1) {
    LSlot = AMeasureIndex;
  } else {
    const int LAdditional = FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(LLevel);
    if (AAdditionalTotalIndex < -1 || AAdditionalTotalIndex >= LAdditional) return 0;
    LSlot = (LAdditional + 1) * AMeasureIndex + AAdditionalTotalIndex + 1;
  }
  const int LIndex = FVisOffsets[ACell] + LSlot;
  if (LIndex >= FVisOffsets[ACell + 1]) return 0;
  const int LPosition = FVisIndexes[LIndex];
  return LPosition >= 0 ? LPosition : 0;
}

bool TfcxVisibleAxisNodes::IsNodeLine(int AIndex) const {
  return AIndex >= 0 && AIndex < Count() && FNodeLines[AIndex] != 0;
}

int TfcxVisibleAxisNodes::FirstOf(const std::vector<int32_t>& AFirst, size_t ASlot) {
  return ASlot < AFirst.size() ? AFirst[ASlot] : -1;
}

void TfcxVisibleAxisNodes::SetFirstIn(std::vector<int32_t>& AFirst, int ACell, int AMeasureIndex,
                                      int APosition) {
  if (FAxisContainer == nullptr || ACell < 0) return;
  const int LSlots = MeasureSlots();
  if (AFirst.empty()) AFirst.assign(static_cast<size_t>(FAxisContainer->CellsCount()) * LSlots, -1);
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

void TfcxVisibleAxisNodes::AddPosition(int ACell, int AMeasureIndex, int AAdditionalTotalIndex,
                                       bool ANodeLine) {
  FNodeLines.push_back(ANodeLine ? 1 : 0);
  FIndexes.push_back(ACell);
  FMeasureIndexes.push_back(static_cast<int16_t>(AMeasureIndex < 0 ? 0 : AMeasureIndex));
  FAdditionalTotalsIndexes.push_back(static_cast<int16_t>(AAdditionalTotalIndex));
}

void TfcxVisibleAxisNodes::RemovePosition(int AIndex) {
  if (AIndex < 0 || AIndex >= Count())
    throw std::out_of_range("TfcxVisibleAxisNodes::RemovePosition: index out of range");
  FIndexes.erase(FIndexes.begin() + AIndex);
  FNodeLines.erase(FNodeLines.begin() + AIndex);
  FMeasureIndexes.erase(FMeasureIndexes.begin() + AIndex);
  FAdditionalTotalsIndexes.erase(FAdditionalTotalsIndexes.begin() + AIndex);
}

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
  std::vector<int32_t> LKeptBefore(LCount + 1);
  int LKept = 0;
  for (int K = 0; K < LCount; ++K) {
    LKeptBefore[K] = LKept;
    if (FNodeLines[K] == 2) continue;
    FIndexes[LKept] = FIndexes[K];
    FMeasureIndexes[LKept] = FMeasureIndexes[K];
    FAdditionalTotalsIndexes[LKept] = FAdditionalTotalsIndexes[K];
    FNodeLines[LKept] = FNodeLines[K];
    ++LKept;
  }
  LKeptBefore[LCount] = LKept;
  FIndexes.resize(LKept);
  FMeasureIndexes.resize(LKept);
  FAdditionalTotalsIndexes.resize(LKept);
  FNodeLines.resize(LKept);
  // A first position on a dropped line becomes the next line kept.
  for (std::vector<int32_t>* LFirsts : {&FFirstPositions, &FMeasureFirstPositions})
    for (int32_t& LFirst : *LFirsts)
      if (LFirst >= 0) LFirst = LKeptBefore[std::min(LFirst, LCount)];
}

void TfcxVisibleAxisNodes::ClearPositions() {
  FDropped = false;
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
  CompactDropped();
  FVisOffsets.clear();
  FVisIndexes.clear();
  if (FAxisContainer == nullptr) return;
  const int LCells = FAxisContainer->CellsCount();
  FVisOffsets.resize(LCells + 1);
  int LTotal = 0;
  for (int C = 0; C < LCells; ++C) {
    FVisOffsets[C] = LTotal;
    LTotal += SlotsOfCell(C);
  }
  FVisOffsets[LCells] = LTotal;
  FVisIndexes.assign(LTotal, -1);
  const bool LPerMeasure = MeasureSlots() > 1;
  for (int K = 0; K < Count(); ++K) {
    const int LCell = FIndexes[K];
    if (LCell < 0 || LCell >= LCells) continue;
    const int LMeasure = LPerMeasure ? FMeasureIndexes[K] : 0;
    const int LLevel = FAxisContainer->GetLevelOf(LCell);
    int LSlot = LMeasure;
    if (!(LLevel >= 0 && LLevel == FAxisContainer->LevelCount() - 1))
      LSlot = (FAxisContainer->GetCountAdditionalTotalFunctionsInLevel(LLevel) + 1) * LMeasure +
              FAdditionalTotalsIndexes[K] + 1;
    const int LIndex = FVisOffsets[LCell] + LSlot;
    if (LIndex >= FVisOffsets[LCell] && LIndex < FVisOffsets[LCell + 1]) FVisIndexes[LIndex] = K;
  }
}
