/*
 * Runs a pivot task on an open cube and measures it. RunPivotTask builds a slice inside one update
 * bracket, applies the filters in a second step if the task has some, and then walks the cell
 * slots of the first measure to sum up a checksum outside the timed part. TimeCalcFilter needs no
 * slice: it drives a filter manager of its own and times its pass as more fields get filtered.
 * Both share the rule that halves a field's values and the change bracket that must close before
 * results are read.
 */
#include <chrono>
#include <stdexcept>

#include "bench/pivot_tasks.h"
#include "cube_store/cube/fcxCube.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "cube_store/script/fcxScriptCode.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/kernel/fcxLevelPairs.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

TfcxSliceField& FieldOf(TfcxSlice& ASlice, const std::string& AName) {
  TfcxSliceField* LField = ASlice.GetSliceFieldByName(AName);
  if (LField == nullptr) throw std::runtime_error("the cube has no field \"" + AName + "\"");
  return *LField;
}

void AddValue(const rtl::Variant& AValue, TPivotResult& AResult) {
  if (AValue.IsEmptyOrNull()) return;
  const double LValue = AValue.AsDouble();
  ++AResult.Cells;
  AResult.Sum += LValue;
  // The squares tell apart results that agree in count and sum: cells 2 and 3 give sum 5 and
  // squares 13, cells 1 and 4 give sum 5 and squares 17.
  AResult.SumSq += LValue * LValue;
}

// Every cell slot: each pair, each base node, each second node that has a slot.
template <class F>
void ForEachCell(const TfcxMeasuresContainer& AMeasures, F&& AOnCell) {
  const TfcxLevelPairs& LPairs = AMeasures.LevelPairs();
  // With no level pairs built there is nothing to visit, and the result keeps its zero cells.
  if (!LPairs.Built()) return;
  for (int P = 0; P < LPairs.PairCount(); ++P) {
    const int LBaseLevel = LPairs.BaseLevelOfPair(P);
    const int LSecondLevel = LPairs.SecondLevelOfPair(P);
    for (int B = 0; B < LPairs.BaseNodeCount(P); ++B) {
      // A dense node has a slot for each second node, so S runs over the full range; otherwise the
      // index list names the second nodes that have one.
      if (LPairs.NodeIsDense(P, B)) {
        for (int S = 0; S < LPairs.SecondNodeCount(P); ++S) AOnCell(LBaseLevel, LSecondLevel, B, S);
      } else {
        for (const int32_t S : LPairs.IndexList(P, B)) AOnCell(LBaseLevel, LSecondLevel, B, S);
      }
    }
  }
}

// Lets through the first half of the field's non-null values.
void FilterFirstHalf(TfcxCubeFieldFilter& AFilter) {
  TfcxNewFilterArray& LArray = AFilter.FilterArray();
  int LValues = 0;
  // The half can only be taken once the non-null values are counted, hence two passes.
  for (int I = 0; I < LArray.UVCount(); ++I) LValues += LArray.IsNullAt(I) ? 0 : 1;
  int LKept = 0;
  for (int I = 0; I < LArray.UVCount(); ++I) {
    // Integer division rounds down: of 5 non-null values the first 2 pass, and a single value
    // gives 1 / 2 = 0, so nothing passes. A null is blocked and does not use up a place in the
    // half.
    const bool LPass = !LArray.IsNullAt(I) && LKept < LValues / 2;
    LKept += LPass ? 1 : 0;
    AFilter.SetFilter(I, LPass);
  }
}

TfcxCubeFieldFilter& FieldFilterOf(TfcxFilterManager& AManager, TfcxCube& ACube,
                                   const std::string& AName) {
  // An unknown name gives a negative index, which must not reach GetItem; it ends in the same
  // error as a field without a filter.
  const int LIndex = ACube.FieldIndex(AName);
  TfcxCubeFieldFilter* LFilter =
      LIndex >= 0 ? AManager.UVFilter()->GetCubeFieldFilter(ACube.Fields().GetItem(LIndex))
                  : nullptr;
  if (LFilter == nullptr) throw std::runtime_error("field \"" + AName + "\" cannot be filtered");
  return *LFilter;
}

// The task's filters, in one change bracket: one pass of the filter manager, one recomputation
// of the slice.
void ApplyFilters(TfcxSlice& ASlice, TfcxCube& ACube, const TPivotTask& ATask) {
  TfcxFilterManager& LManager = *ASlice.FilterManager();
  LManager.StartChange();
  // The guard closes the bracket when the scope ends, also when FieldFilterOf throws halfway
  // through the filters.
  TfcxStopChangeGuard LGuard([&] { LManager.StopChange({}); });
  for (const TPivotFilter& LFilter : ATask.Filters)
    FilterFirstHalf(FieldFilterOf(LManager, ACube, LFilter.Field));
}

}  // namespace

TPivotResult RunPivotTask(TfcxCube& ACube, const TPivotTask& ATask) {
  TfcxSlice LSlice;
  LSlice.SetCube(&ACube);
  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  const auto LStart = std::chrono::steady_clock::now();
  LSlice.BeginUpdate();
  // Formulas are written in the task's language, in a script of that language.
  LSlice.SetScriptLanguage(ATask.Language);
  fcxCodeNewScript(*LSlice.Script(), ATask.Language);
  for (const std::string& LName : ATask.Rows)
    LSlice.YAxisContainer()->AddDimension(&FieldOf(LSlice, LName));
  for (const std::string& LName : ATask.Cols)
    LSlice.XAxisContainer()->AddDimension(&FieldOf(LSlice, LName));
  for (size_t K = 0; K < ATask.Measures.size(); ++K) {
    const TPivotMeasure& LMeasure = ATask.Measures[K];
    // The position counts named measures too: an unnamed one, one named "a" and another unnamed
    // one become m0, a and m2.
    const std::string LName = LMeasure.Name.empty() ? "m" + std::to_string(K) : LMeasure.Name;
    if (LMeasure.Function == "formula") {
      // A formula has no source field; its Field text is the expression. It must leave the loop
      // here, since PivotAgrFunc throws for "formula".
      const int LIndex = LMeasures.AddMeasure(nullptr, LName, "", af_Formula);
      LMeasures.GetMeasure(LIndex)->SetExpression(LMeasure.Field);
      continue;
    }
    TfcxSliceField* LField =
        LMeasure.Field.empty() ? nullptr : &FieldOf(LSlice, LMeasure.Field);
    LMeasures.AddMeasure(LField, LName, "", PivotAgrFunc(LMeasure.Function));
  }
  LSlice.EndUpdate();
  TPivotResult LResult;
  if (!ATask.Filters.empty()) {
    const auto LFiltered = std::chrono::steady_clock::now();
    ApplyFilters(LSlice, ACube, ATask);
    LResult.ComputeMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - LFiltered)
            .count();
    // The manager's pass alone, once more over the same filters.
    const auto LPass = std::chrono::steady_clock::now();
    LSlice.FilterManager()->CalcFilter();
    LResult.FilterMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - LPass).count();
  }
  // LStart was taken before the update bracket, so this time includes adding the dimensions and
  // measures, but not the cell walk below.
  if (ATask.Filters.empty()) {
    LResult.ComputeMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - LStart)
            .count();
  }
  ForEachCell(LMeasures, [&](int LBaseLevel, int LSecondLevel, int B, int S) {
    const TfcxCell* LCell = LMeasures.GetCells(LBaseLevel, LSecondLevel, B, S, 0);
    if (LCell != nullptr) AddValue(LCell->Value, LResult);
  });
  return LResult;
}

std::vector<TCalcFilterTime> TimeCalcFilter(TfcxCube& ACube,
                                            const std::vector<std::string>& AFields) {
  TfcxFilterManager LManager;
  LManager.SetCube(&ACube);
  const auto LTime = [&LManager] {
    const auto LStart = std::chrono::steady_clock::now();
    LManager.CalcFilter();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - LStart)
        .count();
  };
  std::vector<TCalcFilterTime> LTimes;
  // LManager lives across the loop and its filters stay set, so the third entry is timed with the
  // first three fields filtered.
  for (const std::string& LName : AFields) {
    {
      // One pass as the bracket closes; the timed passes follow.
      LManager.StartChange();
      TfcxStopChangeGuard LGuard([&] { LManager.StopChange({}); });
      FilterFirstHalf(FieldFilterOf(LManager, ACube, LName));
    }
    TCalcFilterTime LEntry;
    LEntry.FilteredFields = static_cast<int>(LTimes.size()) + 1;
    // Read after the inner block has closed the change bracket, so the count reflects the filter
    // just set.
    LEntry.GoodRecords = LManager.GoodRecCount();
    LEntry.AvailableMs = LTime();
    LManager.SetOnlyAvailableSupport(false);
    LEntry.PlainMs = LTime();
    // Switched back on so that the next field's closing pass and its AvailableMs run with
    // availability tracked again.
    LManager.SetOnlyAvailableSupport(true);
    LTimes.push_back(LEntry);
  }
  return LTimes;
}
