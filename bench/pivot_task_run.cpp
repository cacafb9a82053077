#include <chrono>
#include <stdexcept>

#include "bench/pivot_formula.h"
#include "bench/pivot_tasks.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/function/fcxMeasureProcessor.h"
#include "slice_engine/kernel/fcxLevelPairs.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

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
  AResult.SumSq += LValue * LValue;
}

// Every cell slot: each pair, each base node, each second node that has a slot.
template <class F>
void ForEachCell(const TfcxMeasuresContainer& AMeasures, F&& AOnCell) {
  const TfcxLevelPairs& LPairs = AMeasures.LevelPairs();
  if (!LPairs.Built()) return;
  for (int P = 0; P < LPairs.PairCount(); ++P) {
    const int LBaseLevel = LPairs.BaseLevelOfPair(P);
    const int LSecondLevel = LPairs.SecondLevelOfPair(P);
    for (int B = 0; B < LPairs.BaseNodeCount(P); ++B) {
      if (LPairs.NodeIsDense(P, B)) {
        for (int S = 0; S < LPairs.SecondNodeCount(P); ++S) AOnCell(LBaseLevel, LSecondLevel, B, S);
      } else {
        for (const int32_t S : LPairs.IndexList(P, B)) AOnCell(LBaseLevel, LSecondLevel, B, S);
      }
    }
  }
}

}  // namespace

TPivotResult RunPivotTask(TfcxCube& ACube, const TPivotTask& ATask) {
  if (ATask.HasFilter)
    throw std::runtime_error("task " + ATask.Name + " needs field filters, not built yet");
  TfcxSlice LSlice;
  LSlice.SetCube(&ACube);
  TfcxMeasuresContainer& LMeasures = *LSlice.MeasuresContainer();
  const auto LStart = std::chrono::steady_clock::now();
  LSlice.BeginUpdate();
  for (const std::string& LName : ATask.Rows)
    LSlice.YAxisContainer()->AddDimension(&FieldOf(LSlice, LName));
  for (const std::string& LName : ATask.Cols)
    LSlice.XAxisContainer()->AddDimension(&FieldOf(LSlice, LName));
  for (size_t K = 0; K < ATask.Measures.size(); ++K) {
    const TPivotMeasure& LMeasure = ATask.Measures[K];
    if (LMeasure.Function == "formula") continue;
    TfcxSliceField* LField =
        LMeasure.Field.empty() ? nullptr : &FieldOf(LSlice, LMeasure.Field);
    LMeasures.AddMeasure(LField, LMeasure.Name.empty() ? "m" + std::to_string(K) : LMeasure.Name,
                         "", PivotAgrFunc(LMeasure.Function));
  }
  LSlice.EndUpdate();
  TPivotResult LResult;
  const TPivotMeasure& LFirst = ATask.Measures.front();
  if (LFirst.Function == "formula") {
    TPivotFormula LFormula(LSlice, ATask.Language, LFirst.Field);
    ForEachCell(LMeasures, [&](int LBaseLevel, int LSecondLevel, int B, int S) {
      AddValue(LFormula.Value(LBaseLevel, LSecondLevel, B, S), LResult);
    });
  } else {
    ForEachCell(LMeasures, [&](int LBaseLevel, int LSecondLevel, int B, int S) {
      const TfcxCell* LCell = LMeasures.GetCells(LBaseLevel, LSecondLevel, B, S, 0);
      if (LCell != nullptr) AddValue(LCell->Value, LResult);
    });
  }
  LResult.ComputeMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - LStart).count();
  return LResult;
}
