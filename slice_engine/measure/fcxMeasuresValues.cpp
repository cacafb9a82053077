// Values and display texts of the measure cells: what the slice's cell readers show.
#include <exception>

#include "cube_store/component/fcxComponent.h"
#include "platform/base/rtlConvert.h"
#include "platform/format/rtlFormat.h"
#include "slice_engine/measure/fcxDisplayAs.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// NoReference means there is no reference cell to divide by, Failed that a value could not be
// turned into a number. Callers show the first as blank and the second as an error text.
enum class TShare { NoReference, Share, Failed };

// The share of AValue in the reference cell of the measure's percent kind. AZeroReference tells
// a reference value of 0 (the share is then 0).
TShare ShareOf(const TfcxMeasuresContainer& AContainer, const TfcxMeasureField& AMeasure,
               const TfcxDataCellPos& APos, const rtl::Variant& AValue, double& AShare,
               bool& AZeroReference) {
  // Cells are addressed by base and second axis, percent references by X and Y, so the position is
  // converted here and back again below. If the base axis is Y, base level 1 node 4 and second
  // level 0 node 2 become X (0, 2) and Y (1, 4).
  const TfcxLevelPairs& LShape = AContainer.LevelPairs();
  const bool LBaseIsX = AContainer.BaseAxisIsX();
  const TfcxAxisShape& LXShape = LBaseIsX ? LShape.Base() : LShape.Second();
  const TfcxAxisShape& LYShape = LBaseIsX ? LShape.Second() : LShape.Base();
  TfcxXYCell LCell;
  LCell.XLevel = LBaseIsX ? APos.BaseLevel : APos.SecondLevel;
  LCell.XIndex = LBaseIsX ? APos.BaseIndexInLevel : APos.SecondIndexInLevel;
  LCell.YLevel = LBaseIsX ? APos.SecondLevel : APos.BaseLevel;
  LCell.YIndex = LBaseIsX ? APos.SecondIndexInLevel : APos.BaseIndexInLevel;
  // Gives the parent lookup for one axis. A level past the last or a node outside its level
  // answers -1 instead of reaching into the shape. The lambda holds the shape by reference, which
  // is fine because it is used only in the call below.
  auto LParent = [](const TfcxAxisShape& AAxis) {
    return [&AAxis](int ALevel, int AIndex) {
      return ALevel < AAxis.LevelCount && AIndex >= 0 && AIndex < AAxis.NodeCount(ALevel)
                 ? AAxis.Parent(ALevel, AIndex)
                 : -1;
    };
  };
  const TfcxXYCell LRef =
      fcxPercentReference(AMeasure.DisplayAs(), LCell, LParent(LXShape), LParent(LYShape));
  // Starting from a copy keeps the measure and the additional total indexes; only levels and nodes
  // move to the reference.
  TfcxDataCellPos LRefPos = APos;
  LRefPos.BaseLevel = LBaseIsX ? LRef.XLevel : LRef.YLevel;
  LRefPos.BaseIndexInLevel = LBaseIsX ? LRef.XIndex : LRef.YIndex;
  LRefPos.SecondLevel = LBaseIsX ? LRef.YLevel : LRef.XLevel;
  LRefPos.SecondIndexInLevel = LBaseIsX ? LRef.YIndex : LRef.XIndex;
  rtl::Variant LRefValue;
  TfcxAgrFunc LFunc;
  if (!AContainer.ReadCell(LRefPos, LRefValue, LFunc)) {
    // With ChangeNullToZero a missing reference counts as 0, which leads to a share of 0 rather
    // than a blank.
    if (!AMeasure.ChangeNullToZero()) return TShare::NoReference;
    LRefValue = rtl::Variant(int32_t(0));
  }
  try {
    const double LReference = fcxCellValueAsReal(LRefValue);
    AZeroReference = LReference == 0;
    // A zero reference is never divided by. AValue is not converted in that case either, so a
    // value that is not a number gives a share of 0 here and Failed elsewhere.
    AShare = AZeroReference ? 0 : fcxCellValueAsReal(AValue) / LReference;
    return TShare::Share;
  } catch (const std::exception&) {
    return TShare::Failed;
  }
}

// Takes a fraction, not a percentage: 0.125 becomes 12.5 and is shown with two decimals, with the
// separators of the user's settings.
TfcxString PercentText(double AShare) {
  return rtl::Format("%2.2n", {rtl::Variant(AShare * 100)}, rtl::UserFormatSettings()) + "%";
}

// The display format's text of a value (lists of unique values as they stand).
TfcxString FormattedText(const TfcxMeasureField& AMeasure, TfcxAgrFunc AAgrFunc,
                         const rtl::Variant& AValue) {
  try {
    if (AAgrFunc == af_ListOfUnique) return AValue.AsString(rtl::UserFormatSettings());
    return AMeasure.DisplayFormat()->FormatData(AValue);
  } catch (const std::exception&) {
    return {};  // an array value has no text
  }
}

// A negative index means no additional total on that axis. Percent and rank displays apply to
// plain cells only; additional totals always show their own formatted value. Ordinary totals at
// level -1 are plain too.
bool PlainCell(const TfcxDataCellPos& APos) {
  return APos.BaseAdditionalTotalIndex < 0 && APos.SecondAdditionalTotalIndex < 0;
}

}  // namespace

// Finds the cell for a position and reads its value and aggregate function. False means there is
// no such cell, and both outputs are then left as they were. True can still come with an empty or
// Null value, so callers test that separately.
bool TfcxMeasuresContainer::ReadCell(const TfcxDataCellPos& APos, rtl::Variant& AValue,
                                     TfcxAgrFunc& AAgrFunc) const {
  // Additional totals are kept per axis in two separate lists, so there is no cell where one of
  // each would cross.
  if (APos.BaseAdditionalTotalIndex >= 0 && APos.SecondAdditionalTotalIndex >= 0) return false;
  const int LPair = FComputed.LevelPairs.PairIndex(APos.BaseLevel, APos.SecondLevel);
  const TfcxMeasureCellsOf* LCells = MeasureCellsAt(LPair, APos.MeasureIndex);
  if (LCells == nullptr) return false;
  const TfcxPairCells* LPairCells = &LCells->Cells[LPair];
  auto LAdditional = [](const std::vector<TfcxPairCells>& AList, int AIndex) {
    return AIndex < static_cast<int>(AList.size()) ? &AList[AIndex] : nullptr;
  };
  // An additional total replaces the pair's ordinary cells. An index past the end of the list
  // gives nullptr and ends as "no cell" below.
  if (APos.BaseAdditionalTotalIndex >= 0)
    LPairCells = LAdditional(LCells->AdditionalBase[LPair], APos.BaseAdditionalTotalIndex);
  else if (APos.SecondAdditionalTotalIndex >= 0)
    LPairCells = LAdditional(LCells->AdditionalSecond[LPair], APos.SecondAdditionalTotalIndex);
  if (LPairCells == nullptr || LPairCells->Processor() == nullptr) return false;
  const TfcxCell* LCell = LPairCells->Cell(APos.BaseIndexInLevel, APos.SecondIndexInLevel);
  if (LCell == nullptr) return false;
  // Until the cells are restructured the class of the pair turns its state into the value.
  LPairCells->Processor()->GetValue(LCell, AValue);
  AAgrFunc = LPairCells->AgrFunc();
  return true;
}

rtl::Variant TfcxMeasuresContainer::GetValue(const TfcxDataCellPos& APos) const {
  rtl::Variant LValue;
  TfcxAgrFunc LFunc;
  if (ReadCell(APos, LValue, LFunc)) return LValue;
  // The crossing of two additional totals stays empty even for a measure that turns missing values
  // into zero.
  if (APos.BaseAdditionalTotalIndex >= 0 && APos.SecondAdditionalTotalIndex >= 0) return {};
  if (APos.MeasureIndex >= 0 && APos.MeasureIndex < Count() &&
      GetMeasure(APos.MeasureIndex)->ChangeNullToZero())
    return rtl::Variant(int32_t(0));
  return {};
}

TfcxString TfcxMeasuresContainer::GetCaption(const TfcxDataCellPos& APos) const {
  if (APos.MeasureIndex < 0 || APos.MeasureIndex >= Count()) return {};
  if (APos.BaseAdditionalTotalIndex >= 0 && APos.SecondAdditionalTotalIndex >= 0) return {};
  const TfcxMeasureField& LMeasure = *GetMeasure(APos.MeasureIndex);
  rtl::Variant LValue;
  TfcxAgrFunc LFunc = af_None;
  if (!ReadCell(APos, LValue, LFunc)) {
    if (!LMeasure.ChangeNullToZero()) return {};
    LValue = rtl::Variant(int32_t(0));
  }
  // ChangeNullToZero fills in for a missing cell only. A cell that exists but holds no value gives
  // an empty text.
  if (LValue.IsEmptyOrNull()) return {};
  if (PlainCell(APos) && fcxIsPercentDisplay(LMeasure.DisplayAs())) {
    double LShare = 0;
    bool LZero = false;
    switch (ShareOf(*this, LMeasure, APos, LValue, LShare, LZero)) {
      case TShare::NoReference:
        return {};
      case TShare::Failed:
        return fcxGetResources().Get("SError");
      case TShare::Share:
        // A zero reference gives the short text without decimals, unlike a true share of 0, which
        // goes through PercentText.
        return LZero ? TfcxString("0%") : PercentText(LShare);
    }
  }
  // AsRow or column rank is chosen by the last argument: da_RowRank ranks along X, the other rank
  // display along Y.
  if (PlainCell(APos) && fcxIsRankDisplay(LMeasure.DisplayAs()))
    return rtl::IntToStr(GetCellRanks(APos.BaseLevel, APos.SecondLevel, APos.BaseIndexInLevel,
                                      APos.SecondIndexInLevel, APos.MeasureIndex,
                                      LMeasure.DisplayAs() == da_RowRank));
  return FormattedText(LMeasure, LFunc, LValue);
}

void TfcxMeasuresContainer::FillMeasureCell(const TfcxDataCellPos& APos,
                                            TfcxMeasureCell& ACell) const {
  // Cleared first because the caller's cell may hold an earlier result, and the early returns
  // below rely on Null and an empty text being in place.
  ACell.Value = rtl::Variant::Null();
  ACell.StrValue.clear();
  if (APos.MeasureIndex < 0 || APos.MeasureIndex >= Count()) return;
  const TfcxMeasureField& LMeasure = *GetMeasure(APos.MeasureIndex);
  // Set before the cell is read, so a blank cell still gets the measure's alignment.
  ACell.Alignment = LMeasure.Alignment();
  rtl::Variant LValue;
  TfcxAgrFunc LFunc = af_None;
  if (!ReadCell(APos, LValue, LFunc)) {
    if (!LMeasure.ChangeNullToZero()) return;
    LValue = rtl::Variant(int32_t(0));
  }
  ACell.Value = LValue;
  if (LValue.IsEmptyOrNull()) return;
  if (PlainCell(APos) && fcxIsPercentDisplay(LMeasure.DisplayAs())) {
    double LShare = 0;
    bool LZero = false;
    switch (ShareOf(*this, LMeasure, APos, LValue, LShare, LZero)) {
      case TShare::NoReference:
        // The raw value was stored above and has to be taken back, since without a reference the
        // cell shows nothing.
        ACell.Value = rtl::Variant::Null();
        return;
      case TShare::Failed:
        ACell.Value = rtl::Variant::Null();
        ACell.StrValue = fcxGetResources().Get("SError");
        return;
      case TShare::Share:
        // For percent displays the value becomes the share itself: 25 against a reference of 200
        // stores 0.125 and the text shows it as a percentage.
        ACell.Value = rtl::Variant(LShare);
        ACell.StrValue = PercentText(LShare);
        return;
    }
  }
  if (PlainCell(APos) && fcxIsRankDisplay(LMeasure.DisplayAs())) {
    // Only the text shows the rank; Value keeps the cell's own value.
    ACell.StrValue = rtl::IntToStr(GetCellRanks(APos.BaseLevel, APos.SecondLevel,
                                                APos.BaseIndexInLevel, APos.SecondIndexInLevel,
                                                APos.MeasureIndex,
                                                LMeasure.DisplayAs() == da_RowRank));
    return;
  }
  ACell.StrValue = FormattedText(LMeasure, LFunc, LValue);
}

// Builds the ranks on first demand. Although const, it writes to the measure's computation state,
// which serves as the cache.
void TfcxMeasuresContainer::ComputeRanks(int AMeasureIndex) const {
  if (FComputed.IsCleared || AMeasureIndex < 0 || AMeasureIndex >= Count() ||
      AMeasureIndex >= static_cast<int>(FComputed.Measures.size()))
    return;
  TfcxMeasureComputation& LState = GetMeasure(AMeasureIndex)->Computation();
  // While the computation runs, HasRanks stays false, so each request then ranks the cells anew
  // and sees their current values.
  if (LState.HasRanks && LState.Ranks) return;
  // The new ranks are completed before they replace the old ones, so an exception in Compute
  // leaves the previous state in place.
  auto LRanks = std::make_unique<TfcxMeasureRanks>();
  LRanks->Compute(FComputed.LevelPairs, FComputed.Measures[AMeasureIndex].Cells);
  LState.Ranks = std::move(LRanks);
  // Ranks taken while the computation runs are taken again once it has finished.
  LState.HasRanks = FComputed.Finalized;
}

int TfcxMeasuresContainer::GetCellRanks(int ABaseLevel, int ASecondLevel, int AIndexInBaseLevel,
                                        int AIndexInSecondLevel, int AMeasureIndex,
                                        bool AXAxis) const {
  // Ranks are made here when needed. The checks are repeated afterwards because ComputeRanks
  // returns silently for a cleared computation or a bad index; a result of 0 then means no rank.
  ComputeRanks(AMeasureIndex);
  if (FComputed.IsCleared || AMeasureIndex < 0 || AMeasureIndex >= Count()) return 0;
  const TfcxMeasureComputation& LState = GetMeasure(AMeasureIndex)->Computation();
  if (!LState.Ranks) return 0;
  const int LPair = FComputed.LevelPairs.PairIndex(ABaseLevel, ASecondLevel);
  // Turns "along X" into "along the base axis". Asking for X with base X gives true, X with base Y
  // gives false, and Y with base Y gives true again.
  return LState.Ranks->Rank(FComputed.LevelPairs, LPair, AIndexInBaseLevel, AIndexInSecondLevel,
                            AXAxis == FBaseAxisIsX);
}

// Both ends are inclusive: rows 2 to 4 and columns 1 to 3 give three lines with two tabs each. A
// reversed row range gives no lines, a reversed column range one empty line per row.
std::vector<TfcxString> TfcxMeasuresContainer::GetAsPlainText(int AStartRow, int AStopRow,
                                                              int AStartCol,
                                                              int AStopCol) const {
  std::vector<TfcxString> LLines;
  const TfcxSlice* LSlice = Slice();
  if (LSlice == nullptr) return LLines;
  for (int R = AStartRow; R <= AStopRow; ++R) {
    TfcxString& LLine = LLines.emplace_back();
    for (int C = AStartCol; C <= AStopCol; ++C) {
      if (C > AStartCol) LLine += '\t';
      // The slice takes the column before the row, the reverse of this method's parameter order.
      LLine += LSlice->GetMeasureValueCaption(C, R);
    }
  }
  return LLines;
}
