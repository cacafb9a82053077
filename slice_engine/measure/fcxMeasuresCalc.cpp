#include "slice_engine/measure/fcxMeasuresCalc.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "cube_store/base/fcxWorkerTeam.h"
#include "cube_store/filter/fcxFilterManager.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/axis/fcxSlotNumbering.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "slice_engine/kernel/fcxFastFold.h"
#include "slice_engine/kernel/fcxSlotBuckets.h"
#include "slice_engine/kernel/fcxSourceTreeGrouping.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"

namespace {

bool KeepsUniqueLists(TfcxAgrFunc AAgrFunc) {
  return AAgrFunc == af_CountOfUnique || AAgrFunc == af_ListOfUnique || AAgrFunc == af_Median;
}

// The last-level nodes of the records AFirst.. on an axis with levels. The tree order of a record
// comes at random: its node is fetched some records ahead.
void NodesOfRecords(const TfcxAxisContainer& AAxis, int AFirst, int ACount, int32_t* ANodes) {
  const int32_t* LCoordinate = AAxis.Coordinate();
  const int32_t* LOrder = AAxis.SourceTree().SourceOrderIndexes() + AFirst;
  constexpr int CAhead = 16;
  int K = 0;
  for (; K + CAhead < ACount; ++K) {
    __builtin_prefetch(LCoordinate + LOrder[K + CAhead]);
    ANodes[K] = LCoordinate[LOrder[K]];
  }
  for (; K < ACount; ++K) ANodes[K] = LCoordinate[LOrder[K]];
}

// How the last-level nodes of the records are read on one axis: node 0 on an axis without
// levels, through the record store's slots when every level reads the store (a table lookup per
// level and record, no pass over the record order's maps), else through the record order.
struct TNodeReader {
  const TfcxAxisContainer* Axis = nullptr;
  // Levels read from the slots (empty: through the record order), their last level giving axis
  // nodes.
  TfcxSlotNodes SlotNodes;

  // The nodes of record positions AFirst.. (record AAbsolute[p], or p itself when empty).
  void Read(std::span<const int32_t> AAbsolute, int AFirst, int ACount, int32_t* ANodes) const {
    if (Axis == nullptr) {
      std::fill_n(ANodes, ACount, 0);
      return;
    }
    if (SlotNodes.Empty()) {
      NodesOfRecords(*Axis, AFirst, ACount, ANodes);
      return;
    }
    for (int LDone = 0; LDone < ACount; LDone += TfcxSlotNodes::kRun) {
      const int LRun = std::min(TfcxSlotNodes::kRun, ACount - LDone);
      int32_t* LNodes = ANodes + LDone;
      if (AAbsolute.empty())
        SlotNodes.Read(AFirst + LDone, LRun, LNodes);
      else
        SlotNodes.ReadRecords(AAbsolute.data() + AFirst + LDone, LRun, LNodes);
    }
  }
};

TNodeReader NodeReaderOf(const TfcxAxisContainer& AAxis) {
  TNodeReader LReader;
  if (AAxis.NoFields() || AAxis.AxisTree().LevelCount() == 0) return LReader;
  LReader.Axis = &AAxis;
  const int LLast = AAxis.AxisTree().LevelCount() - 1;
  if (!AAxis.SourceTree().SlotNodesOf(LReader.SlotNodes)) {
    // The order and the coordinates are made now, on the workers, not by the first range that
    // reads them.
    AAxis.SourceTree().SourceOrderIndexes();
    AAxis.Coordinate();
    return LReader;
  }
  // The axis shows the source nodes that hold passing records.
  const TfcxAxisTreeLevel* LLevel = AAxis.AxisTree().Level(LLast);
  std::vector<int32_t> LNodeOfSource(AAxis.SourceTree().NodeCount(LLast), -1);
  for (int N = 0; N < LLevel->Count(); ++N) {
    const int32_t LSource = LLevel->Nodes[N].SSelfNode;
    if (LSource >= 0 && static_cast<size_t>(LSource) < LNodeOfSource.size())
      LNodeOfSource[LSource] = N;
  }
  LReader.SlotNodes.MapLastLevel(LNodeOfSource);
  return LReader;
}

// The records of each last-level node of an axis, as its source tree counted them, when they are
// the ARecordCount records of the computation (every good record, no Top N rule filtering) and
// each node stands for a source node of its own; empty otherwise.
std::vector<int32_t> LastLevelCounts(const TfcxAxisContainer& AAxis, int ARecordCount,
                                     bool ATopNFilters) {
  if (ATopNFilters || AAxis.NoFields() || AAxis.AxisTree().LevelCount() == 0) return {};
  const TfcxAxisSourceTree& LSource = AAxis.SourceTree();
  const int LLast = AAxis.AxisTree().LevelCount() - 1;
  if (LSource.GoodRecordCount() != ARecordCount || LSource.LevelCount() != LLast + 1) return {};
  const TfcxAxisTreeLevel* LLevel = AAxis.AxisTree().Level(LLast);
  std::vector<uint8_t> LTaken(LSource.NodeCount(LLast), 0);
  std::vector<int32_t> LCounts(LLevel->Count());
  for (int N = 0; N < LLevel->Count(); ++N) {
    const int32_t LNode = LLevel->Nodes[N].SSelfNode;
    if (LNode < 0 || static_cast<size_t>(LNode) >= LTaken.size() || LTaken[LNode] != 0) return {};
    LTaken[LNode] = 1;
    LCounts[N] = LSource.GoodCount(LNode);
  }
  return LCounts;
}

std::vector<TfcxAgrFunc> AdditionalTotalsOf(const TfcxAxisContainer& AAxis, int ALevel) {
  std::vector<TfcxAgrFunc> LFunctions;
  const int LCount = AAxis.GetCountAdditionalTotalFunctionsInLevel(ALevel);
  for (int K = 0; K < LCount; ++K)
    LFunctions.push_back(AAxis.GetAdditionalTotalFunctionInLevel(ALevel, K));
  return LFunctions;
}

std::vector<const TfcxAxisField*> LevelFieldsOf(TfcxAxisContainer& AAxis, int ALevelCount) {
  std::vector<const TfcxAxisField*> LFields;
  const TfcxAxisSourceTree& LTree = AAxis.SourceTree();
  for (int L = 0; L < ALevelCount; ++L) {
    const int LIndex = L < LTree.LevelCount() ? LTree.FieldIndexOfLevel(L) : -1;
    LFields.push_back(LIndex >= 0 && LIndex < AAxis.Fields().Count() ? AAxis.Fields().GetItem(LIndex)
                                                                      : nullptr);
  }
  return LFields;
}

}  // namespace

// ---- records and axes ----

void TfcxMeasuresCalc::ReadRecords() {
  TfcxSlice& LSlice = *FC.Slice();
  const TfcxFilterManager& LFilter = *LSlice.FilterManager();
  // A filtering Top N rule leaves only the records it keeps.
  const TfcxTopNs* LTopNs = LSlice.TopNs();
  int LCount = LTopNs != nullptr ? LTopNs->SliceRecordCount(LFilter.GoodRecCount())
                                 : LFilter.GoodRecCount();
  // The axes ordered the records they were built from; a count beyond theirs has no nodes.
  for (const TfcxAxisContainer* LAxis : {FBase, FSecond})
    if (!LAxis->NoFields() && LAxis->AxisTree().LevelCount() > 0)
      LCount = std::min(LCount, LAxis->SourceTree().GoodRecordCount());
  FRecordCount = std::max(LCount, 0);
  FComputed.SaveGoodRecCount = FRecordCount;
  FAbsolute = LTopNs != nullptr ? LTopNs->SliceAbsIndexMap(LFilter.AbsIndexMap())
                                : LFilter.AbsIndexMap();
  if (!FAbsolute.empty()) FAbsolute = FAbsolute.first(std::min<size_t>(FAbsolute.size(), FRecordCount));
  TfcxAxisShape LBaseShape = TfcxAxisShape::FromTree(FBase->AxisTree(), FBase->NoFields());
  TfcxAxisShape LSecondShape = TfcxAxisShape::FromTree(FSecond->AxisTree(), FSecond->NoFields());
  const bool LOnce = TfcxLevelPairs::ReadsNodesOnce(LBaseShape, LSecondShape, FRecordCount);
  const TNodeReader LBaseReader = NodeReaderOf(*FBase);
  const TNodeReader LSecondReader = NodeReaderOf(*FSecond);
  // Read twice through the record order, the nodes are gathered once: its maps are read at
  // random, the copies in sequence. Else they are read as the pairs read them.
  TfcxBulkVector<int32_t> LBaseNodes, LSecondNodes;
  for (auto [LReader, LNodes] :
       {std::pair{&LBaseReader, &LBaseNodes}, std::pair{&LSecondReader, &LSecondNodes}}) {
    if (LOnce || LReader->Axis == nullptr || !LReader->SlotNodes.Empty()) continue;
    LNodes->resize(FRecordCount);
    fcxForRanges(FRecordCount, fcxRangeParts(FRecordCount), 1,
                 [&, LReader = LReader, LNodes = LNodes](int, size_t AFrom, size_t ATo) {
                   LReader->Read(FAbsolute, static_cast<int>(AFrom), static_cast<int>(ATo - AFrom),
                                 LNodes->data() + AFrom);
                 });
  }
  const TfcxRecordNodes LNodes = [&](int AFirst, int ACount, int32_t* ABaseNodes,
                                     int32_t* ASecondNodes) {
    for (auto [LReader, LFrom, LTo] : {std::tuple{&LBaseReader, &LBaseNodes, ABaseNodes},
                                       std::tuple{&LSecondReader, &LSecondNodes, ASecondNodes}}) {
      if (LTo == nullptr) continue;
      if (LFrom->empty())
        LReader->Read(FAbsolute, AFirst, ACount, LTo);
      else
        std::copy_n(LFrom->data() + AFirst, ACount, LTo);
    }
  };
  // With one axis of no levels the other axis's node counts are the cells': the records need not
  // be counted again.
  const bool LTopNFilters = LTopNs != nullptr && LTopNs->FiltersRecords();
  std::vector<int32_t> LNodeCounts;
  if (LSecondShape.LevelCount == 0)
    LNodeCounts = LastLevelCounts(*FBase, FRecordCount, LTopNFilters);
  else if (LBaseShape.LevelCount == 0)
    LNodeCounts = LastLevelCounts(*FSecond, FRecordCount, LTopNFilters);
  FComputed.LevelPairs.Build(std::move(LBaseShape), std::move(LSecondShape), FRecordCount, LNodes,
                             LNodeCounts);
  FLastBase = FComputed.LevelPairs.BaseLevelCount() - 1;
  FLastSecond = FComputed.LevelPairs.SecondLevelCount() - 1;
}

void TfcxMeasuresCalc::SaveAdditionalTotals() {
  const int LBaseLevels = FBase->NoFields() ? 0 : FBase->AxisTree().LevelCount();
  const int LSecondLevels = FSecond->NoFields() ? 0 : FSecond->AxisTree().LevelCount();
  for (int L = -1; L < LBaseLevels; ++L)
    FComputed.AdditionalTotalsBaseLevels.push_back(AdditionalTotalsOf(*FBase, L));
  for (int L = -1; L < LSecondLevels; ++L)
    FComputed.AdditionalTotalsSecondLevels.push_back(AdditionalTotalsOf(*FSecond, L));
}

TfcxRecordColumn* TfcxMeasuresCalc::Column(const TfcxSliceField* AField) {
  if (AField == nullptr) return nullptr;
  std::unique_ptr<TfcxRecordColumn>& LColumn = FColumns[AField];
  if (LColumn == nullptr)
    LColumn = std::make_unique<TfcxRecordColumn>(*AField, FRecordCount, FAbsolute);
  return LColumn.get();
}

// ---- property blocks and passes ----

void TfcxMeasuresCalc::BuildProps(int AMeasure) {
  const TfcxMeasureField& LMeasure = *FC.GetMeasure(AMeasure);
  const TfcxLevelPairs& LPairs = FComputed.LevelPairs;
  std::vector<TfcxMeasurePropInLevels>& LProps = FComputed.Measures[AMeasure].Props;
  LProps.assign(LPairs.PairCount(), {});
  for (int I = FLastBase; I >= -1; --I) {
    for (int J = FLastSecond; J >= -1; --J) {
      TfcxMeasurePropInLevels& LProp = LProps[LPairs.PairIndex(I, J)];
      const bool LDeepest = I == FLastBase && J == FLastSecond;
      if (!LMeasure.UseDifferentAggForTotals() || LDeepest) {
        LProp.AgrFunc = LMeasure.AgrFunc();
        LProp.Distinct = LMeasure.Distinct() && fcxAgrFuncAdmitsDistinct(LProp.AgrFunc);
        LProp.Expression = LMeasure.Expression();
        LProp.ScriptFunction = LMeasure.ScriptFunction();
        LProp.ScriptOrder = LMeasure.ScriptOrder();
        LProp.CreateAllCells = LMeasure.CalcAllCells() && LProp.AgrFunc == af_Formula;
      } else {
        LProp.AgrFunc = LMeasure.AgrFuncForTotals();
        LProp.Distinct = LMeasure.DistinctForTotals() && fcxAgrFuncAdmitsDistinct(LProp.AgrFunc);
        LProp.Expression = LMeasure.TotalsExpression();
        LProp.ScriptFunction = LMeasure.ScriptFunctionForTotals();
        LProp.ScriptOrder = LMeasure.ScriptOrderForTotals();
        LProp.CreateAllCells =
            (LMeasure.CalcAllCellsForTotals() && LProp.AgrFunc == af_Formula) ||
            LMeasure.CalcTotalsOnTotals() ||
            (LMeasure.CalcAllCells() && LMeasure.AgrFunc() == af_Formula);
      }
      LProp.MeasureProcessorClass = fcxMeasureProcessorClass(LProp.AgrFunc, LProp.Distinct);
      if (LProp.AgrFunc != af_Formula && LProp.AgrFunc != af_FormulaDetail) {
        LProp.Expression = {};
        LProp.ScriptFunction.clear();
        LProp.ScriptOrder = 0;
      }
      LProp.Variance = fcxIsVarianceAgrFunc(LProp.AgrFunc);
      LProp.FinalNeed = KeepsUniqueLists(LProp.AgrFunc) || LProp.Distinct;
      LProp.RestrucNeed = fcxAgrFuncNeedsRestructure(LProp.AgrFunc) || LProp.Distinct;
      // A formula measure whose totals use another function totals its formula values, never
      // the records.
      const bool LFormulaTotals = LMeasure.AgrFunc() == af_Formula && !LDeepest;
      LProp.UseTotalToCalc =
          LProp.AgrFunc != af_Formula && (LMeasure.CalcTotalsOnTotals() || LFormulaTotals);
      if (!LProp.UseTotalToCalc) continue;
      if (J == FLastSecond) {
        if (LDeepest)
          LProp.UseTotalToCalc = false;
        else
          LProp.UseTotalOfBaseAxis = true;
      } else if (I == FLastBase) {
        LProp.UseTotalOfBaseAxis = false;
      } else if (LProps[LPairs.PairIndex(I + 1, J)].AgrFunc != af_None) {
        LProp.UseTotalOfBaseAxis =
            LProps[LPairs.PairIndex(I, J + 1)].AgrFunc != af_None
                ? (LMeasure.UseXAxisTotalsAsBase() != FC.BaseAxisIsX()) != true
                : true;
      } else if (LProps[LPairs.PairIndex(I, J + 1)].AgrFunc != af_None) {
        LProp.UseTotalOfBaseAxis = false;
      } else {
        LProp.UseTotalToCalc = false;
      }
    }
  }
}

void TfcxMeasuresCalc::NumberPasses() {
  const TfcxLevelPairs& LPairs = FComputed.LevelPairs;
  FPassCount = 1;
  for (int I = FLastBase; I >= -1; --I) {
    for (int J = FLastSecond; J >= -1; --J) {
      const int LPair = LPairs.PairIndex(I, J);
      int LHighest = 0;
      bool LFormula = false;
      for (TfcxMeasureCellsOf& LCells : FComputed.Measures) {
        TfcxMeasurePropInLevels& LProp = LCells.Props[LPair];
        if (LProp.UseTotalToCalc) {
          const int LLower = LProp.UseTotalOfBaseAxis ? LPairs.PairIndex(I + 1, J)
                                                      : LPairs.PairIndex(I, J + 1);
          LProp.Pass = LCells.Props[LLower].Pass + 1;
        }
        LHighest = std::max(LHighest, LProp.Pass);
        LFormula = LFormula || LProp.AgrFunc == af_Formula;
      }
      // Formulas see the finished totals of the other measures of the pair.
      if (LFormula && LHighest > 0)
        for (TfcxMeasureCellsOf& LCells : FComputed.Measures)
          if (LCells.Props[LPair].AgrFunc == af_Formula)
            LCells.Props[LPair].Pass = std::max(LCells.Props[LPair].Pass, LHighest);
      FPassCount = std::max(FPassCount, LHighest + 1);
    }
  }
}

void TfcxMeasuresCalc::FillComputedState(int AMeasure) {
  TfcxMeasureField& LMeasure = *FC.GetMeasure(AMeasure);
  TfcxMeasureComputation& LState = LMeasure.Computation();
  const std::vector<TfcxMeasurePropInLevels>& LProps = FComputed.Measures[AMeasure].Props;
  int LHighest = 0;
  for (const TfcxMeasurePropInLevels& LProp : LProps) LHighest = std::max(LHighest, LProp.Pass);
  LState.PassCount = LHighest + 1;
  LState.VarianceExistsArray.assign(LState.PassCount, false);
  for (const TfcxMeasurePropInLevels& LProp : LProps) {
    if (LProp.Variance) {
      LState.VarianceExistsArray[LProp.Pass] = true;
      LState.VarianceExists = true;
    }
    LState.FinalNeed = LState.FinalNeed || LProp.FinalNeed;
    LState.RestrucNeed = LState.RestrucNeed || LProp.RestrucNeed;
  }
  for (const auto* LLevels :
       {&FComputed.AdditionalTotalsBaseLevels, &FComputed.AdditionalTotalsSecondLevels})
    for (const std::vector<TfcxAgrFunc>& LLevel : *LLevels)
      for (const TfcxAgrFunc LFunction : LLevel) {
        if (KeepsUniqueLists(LFunction)) LState.FinalNeed = true;
        if (fcxAgrFuncNeedsRestructure(LFunction)) LState.RestrucAdditionalNeed = true;
      }
  LState.RestrucNeed = LState.RestrucNeed || LState.RestrucAdditionalNeed;
  if (LState.FinalNeed && LMeasure.SliceFieldDistinct() != nullptr)
    LState.UCArrayCount = LMeasure.SliceFieldDistinct()->UVCount();
  for (const bool LBaseAxis : {true, false}) {
    TfcxAxisContainer& LAxis = LBaseAxis ? *FBase : *FSecond;
    const int LLevels = LBaseAxis ? FLastBase + 1 : FLastSecond + 1;
    const std::vector<const TfcxAxisField*> LFields = LevelFieldsOf(LAxis, LLevels);
    LMeasure.BuildTotalPositions(LBaseAxis, LAxis.AxisType() == at_Standard,
                                 LAxis.UseGrandTotalPositionFromMeasure(),
                                 LAxis.GrandTotalPosition(), LFields);
  }
}

// ---- cells ----

bool TfcxMeasuresCalc::Skipped(int AMeasure, TfcxAgrFunc AAgrFunc, bool AAdditional) const {
  // Formula cells take their values from the scripts, and formula detail cells from their
  // function (DetailPass); the totals of a formula measure from its formula values.
  if (AAgrFunc == af_Formula || AAgrFunc == af_FormulaDetail) return true;
  return !AAdditional && FC.GetMeasure(AMeasure)->AgrFunc() == af_Formula;
}

bool TfcxMeasuresCalc::FastTarget(int AMeasure, int APair, TfcxAgrFunc AAgrFunc,
                                  bool ADistinct, bool AAdditional) const {
  const TfcxMeasurePropInLevels& LProp = FComputed.Measures[AMeasure].Props[APair];
  if (Skipped(AMeasure, AAgrFunc, AAdditional)) return false;
  if (LProp.Pass != 0 || LProp.UseTotalToCalc || LProp.CreateAllCells) return false;
  const TfcxMeasureField& LMeasure = *FC.GetMeasure(AMeasure);
  if (LMeasure.SliceField() == nullptr) {
    // Without a source field a count counts records; a distinct field would decide nothing here.
    return AAgrFunc == af_Count && !ADistinct;
  }
  auto LColumn = FColumns.find(LMeasure.SliceField());
  // The gathering folds take their keys from the value column.
  const bool LKeyed = AAgrFunc == af_CountOfUnique || AAgrFunc == af_Median || ADistinct;
  if (LKeyed && LMeasure.SliceFieldDistinct() != LMeasure.SliceField()) return false;
  if (LColumn == FColumns.end()) return false;
  // Plain sums and averages of a column read in record order need no view per unique index.
  if (ADistinct || (AAgrFunc != af_Sum && AAgrFunc != af_Avg)) LColumn->second->EnsureIndexed();
  return TfcxFastFold::Supports(AAgrFunc, ADistinct, LColumn->second.get());
}

TfcxPairCells TfcxMeasuresCalc::NewCells(int AMeasure, int APair, TfcxAgrFunc AAgrFunc,
                                         bool ADistinct, bool AAllCells, bool ADeferred) {
  const TfcxPairCellsLayout LLayout = AAllCells   ? TfcxPairCellsLayout::AllCells
                                      : ADeferred ? TfcxPairCellsLayout::Deferred
                                                  : TfcxPairCellsLayout::SlotCells;
  return TfcxPairCells(FComputed.LevelPairs, APair, LLayout, AAgrFunc,
                       fcxMeasureProcessorClass(AAgrFunc, ADistinct), FComputed.Arena,
                       FC.GetMeasure(AMeasure));
}

void TfcxMeasuresCalc::CreateCells(int AMeasure) {
  const TfcxLevelPairs& LPairs = FComputed.LevelPairs;
  TfcxMeasureCellsOf& LOf = FComputed.Measures[AMeasure];
  LOf.Cells.resize(LPairs.PairCount());
  LOf.AdditionalBase.resize(LPairs.PairCount());
  LOf.AdditionalSecond.resize(LPairs.PairCount());
  for (int P = 0; P < LPairs.PairCount(); ++P) {
    const TfcxMeasurePropInLevels& LProp = LOf.Props[P];
    LOf.Cells[P] = NewCells(AMeasure, P, LProp.AgrFunc, LProp.Distinct, LProp.CreateAllCells,
                            FastTarget(AMeasure, P, LProp.AgrFunc, LProp.Distinct, false));
    const int LBaseLevel = LPairs.BaseLevelOfPair(P);
    const int LSecondLevel = LPairs.SecondLevelOfPair(P);
    if (LBaseLevel != FLastBase)
      for (const TfcxAgrFunc LFunction : FComputed.AdditionalTotalsBaseLevels[LBaseLevel + 1])
        LOf.AdditionalBase[P].push_back(NewCells(AMeasure, P, LFunction, false,
                                                 LProp.CreateAllCells,
                                                 FastTarget(AMeasure, P, LFunction, false, true)));
    if (LSecondLevel != FLastSecond)
      for (const TfcxAgrFunc LFunction : FComputed.AdditionalTotalsSecondLevels[LSecondLevel + 1])
        LOf.AdditionalSecond[P].push_back(
            NewCells(AMeasure, P, LFunction, false, LProp.CreateAllCells,
                     FastTarget(AMeasure, P, LFunction, false, true)));
  }
}

// ---- the record pass ----

void TfcxMeasuresCalc::PrepareInputs() {
  FInputs.assign(FC.Count(), {});
  for (int M = 0; M < FC.Count(); ++M) {
    const TfcxMeasureField& LMeasure = *FC.GetMeasure(M);
    TInputs& LInputs = FInputs[M];
    LInputs.Value = Column(LMeasure.SliceField());
    LInputs.Unique = LMeasure.SliceFieldDistinct() == LMeasure.SliceField()
                         ? LInputs.Value
                         : Column(LMeasure.SliceFieldDistinct());
    LInputs.WeightIsValue = LMeasure.SliceFieldExtra() == LMeasure.SliceField();
    if (!LInputs.WeightIsValue) LInputs.Weight = Column(LMeasure.SliceFieldExtra());
    if (TfcxMeasuresFormulas::HasFilter(LMeasure)) {
      // The filter script runs here, on the calling thread, once per record.
      TfcxMeasureField& LFiltered = *FC.GetMeasure(M);
      LInputs.Accepted.resize(FRecordCount);
      for (int P = 0; P < FRecordCount; ++P) {
        const int LRecNo = FAbsolute.empty() ? P : FAbsolute[P];
        const bool LAccept = FC.OnMeasureFilter ? FC.OnMeasureFilter(LMeasure, M, LRecNo)
                                                : FFormulas.Accept(LFiltered, LRecNo);
        LInputs.Accepted[P] = LAccept ? 1 : 0;
      }
    }
  }
}

void TfcxMeasuresCalc::FoldRecords(const TTarget& ATarget, std::span<const int32_t> ASlots,
                                   int AFirst, int AKind) {
  TfcxMeasureField* LMeasure = FC.GetMeasure(ATarget.Measure);
  const TInputs& LInputs = FInputs[ATarget.Measure];
  const uint8_t* LAccepted = LInputs.Accepted.empty() ? nullptr : LInputs.Accepted.data();
  const TfcxPairCells& LCells = *ATarget.Cells;
  const TfcxMeasureProcessorClass LProcessor = LCells.Processor();
  const bool LWeighted = LCells.AgrFunc() == af_WeightedMean;
  const rtl::Variant LOne(int32_t{1});
  const rtl::Variant LZero(int32_t{0});
  const rtl::Variant LEmpty;
  for (size_t K = 0; K < ASlots.size(); ++K) {
    const int P = AFirst + static_cast<int>(K);
    if (LAccepted != nullptr && LAccepted[P] == 0) continue;
    TfcxCell* LCell = LCells.CellOfSlot(ASlots[K]);
    if (LCell == nullptr) continue;
    const int LUnique = LInputs.Unique != nullptr ? LInputs.Unique->UniqueIndex(P) : -1;
    if (LInputs.Value == nullptr) {
      if (LWeighted)
        LProcessor->AddWeightedValue(LCell, LOne, LMeasure, LUnique, AKind, LZero);
      else
        LProcessor->AddValue(LCell, LOne, LMeasure, LUnique, AKind);
      continue;
    }
    const rtl::Variant& LValue = LInputs.Value->Value(P);
    if (LWeighted) {
      const rtl::Variant& LWeight = LInputs.WeightIsValue ? LValue
                                    : LInputs.Weight != nullptr ? LInputs.Weight->Value(P)
                                                                : LEmpty;
      LProcessor->AddWeightedValue(LCell, LValue, LMeasure, LUnique, AKind, LWeight);
    } else {
      LProcessor->AddValue(LCell, LValue, LMeasure, LUnique, AKind);
    }
  }
}

// Records are visited block by block; in each block every pair's slots are derived once and
// every target folds the block's records in record order, so each cell sees its records in
// record order as if they were folded one by one.
void TfcxMeasuresCalc::Sweep(std::span<const TTarget* const> ATargets, int AFrom, int ATo,
                             TSweep AKind, std::span<TfcxFastFold::TPartial* const> APartials) {
  std::vector<std::vector<int32_t>> LStore;
  std::vector<std::span<const int32_t>> LSlots;
  std::vector<int> LPairs;
  for (const TTarget* LTarget : ATargets) LPairs.push_back(LTarget->Pair);
  const std::vector<uint8_t> LNeeded = FComputed.LevelPairs.PairsNeeded(LPairs);
  for (int LFirst = AFrom; LFirst < ATo; LFirst += TfcxLevelPairs::kBlockSize) {
    const int LCount = std::min(TfcxLevelPairs::kBlockSize, ATo - LFirst);
    FComputed.LevelPairs.SlotsOfDeepest(FComputed.LevelPairs.RecordSlots() + LFirst, LCount,
                                        LNeeded, LStore, LSlots);
    for (size_t T = 0; T < ATargets.size(); ++T) {
      const TTarget& LTarget = *ATargets[T];
      const std::span<const int32_t> LBlock = LSlots[LTarget.Pair];
      if (AKind == TSweep::Typed) {
        const TInputs& LInputs = FInputs[LTarget.Measure];
        const uint8_t* LAccepted = LInputs.Accepted.empty() ? nullptr : LInputs.Accepted.data();
        if (APartials.empty())
          LTarget.Fold->AddRecords(LBlock, LFirst, LAccepted);
        else
          LTarget.Fold->AddRecords(*APartials[T], LBlock, LFirst, LAccepted);
      } else if (AKind == TSweep::VarianceSums) {
        if (fcxIsVarianceAgrFunc(LTarget.Cells->AgrFunc())) FoldRecords(LTarget, LBlock, LFirst, 1);
      } else {
        FoldRecords(LTarget, LBlock, LFirst, 2);
      }
    }
  }
}

namespace {

// The partials of the later ranges may take this much memory, and as much again per record.
constexpr size_t kPartialBytesFloor = size_t{64} << 20;
constexpr size_t kPartialBytesPerRecord = 16;
// Slots merged, and slots finished, by one task.
constexpr int kMergeSlots = 1 << 16;
constexpr int kFinishSlots = 1 << 15;
constexpr int kGatheredParts = 64;
// Folds of a pair with this many slots keep their states in lanes: their cells lie beyond the
// caches. Only where the records are many beside the slots: the lanes are fresh memory to fill
// and to empty again, paid back by the records that meet each slot.
constexpr int kLaneSlots = 1 << 13;
constexpr int kLaneRecordsPerSlot = 16;
// A laned partial may take more bytes than the partial's own arrays (a count's take 4 a slot,
// and three folds take the room of four): it pays where a range's records are several a slot.
constexpr int kLanedPartialRecordsPerSlot = 4;

}  // namespace

std::vector<std::vector<size_t>> TfcxMeasuresCalc::LaneGroups(
    std::span<const TTarget* const> ATargets, bool APartials, int ARecords) const {
  std::map<int, std::vector<size_t>> LOfPair;
  for (size_t T = 0; T < ATargets.size(); ++T) {
    const TfcxFastFold& LFold = *ATargets[T]->Fold;
    const int64_t LSlots = FComputed.LevelPairs.SlotCount(ATargets[T]->Pair);
    // A laned partial takes the place of the partial's arrays; lanes of cells are filled and
    // emptied again. The records that meet each slot pay either back.
    const bool LLanes =
        LSlots >= kLaneSlots &&
        (APartials ? LFold.LanesPartials() && ARecords / kLanedPartialRecordsPerSlot >= LSlots
                   : LFold.Lanable() && ARecords / kLaneRecordsPerSlot >= LSlots);
    if (LLanes) LOfPair[ATargets[T]->Pair].push_back(T);
  }
  std::vector<std::vector<size_t>> LGroups;
  for (const auto& [LPair, LTargets] : LOfPair)
    for (size_t LFrom = 0; LFrom + 2 <= LTargets.size();
         LFrom += TfcxFastFold::TLanes::kMaxFolds) {
      const size_t LCount = std::min(TfcxFastFold::TLanes::kMaxFolds, LTargets.size() - LFrom);
      LGroups.emplace_back(LTargets.begin() + LFrom, LTargets.begin() + LFrom + LCount);
    }
  return LGroups;
}

std::vector<std::unique_ptr<TfcxFastFold::TLanes>> TfcxMeasuresCalc::LanesOf(
    std::span<const TTarget* const> ATargets, int ARecords) const {
  std::vector<std::unique_ptr<TfcxFastFold::TLanes>> LLanes;
  for (const std::vector<size_t>& LGroup : LaneGroups(ATargets, false, ARecords)) {
    std::vector<TfcxFastFold*> LFolds;
    for (const size_t T : LGroup) LFolds.push_back(ATargets[T]->Fold.get());
    LLanes.push_back(std::make_unique<TfcxFastFold::TLanes>(LFolds));
  }
  return LLanes;
}

std::vector<const TfcxMeasuresCalc::TTarget*> TfcxMeasuresCalc::AlongsideTotals(
    const std::vector<const TTarget*>& ATargets) const {
  auto Unfiltered = [&](const TTarget* ATarget) {
    return FInputs[ATarget->Measure].Accepted.empty();
  };
  std::vector<const TTarget*> LTaken;
  for (const TTarget* LTarget : ATargets) {
    if (!Unfiltered(LTarget)) continue;
    for (const TTarget* LTotal : ATargets)
      if (Unfiltered(LTotal) && std::find(LTaken.begin(), LTaken.end(), LTotal) == LTaken.end() &&
          LTarget->Fold->CanFoldAlongside(*LTotal->Fold)) {
        LTarget->Fold->FoldAlongside(*LTotal->Fold);
        LTaken.push_back(LTotal);
        break;
      }
  }
  std::vector<const TTarget*> LSwept;
  for (const TTarget* LTarget : ATargets)
    if (std::find(LTaken.begin(), LTaken.end(), LTarget) == LTaken.end()) LSwept.push_back(LTarget);
  return LSwept;
}

int TfcxMeasuresCalc::RangeCount(std::span<const TTarget* const> ATargets, int AWorkers) const {
  // Ranges are made of whole blocks of the pass, at most one range a worker.
  const int LBlocks = (FRecordCount + TfcxLevelPairs::kBlockSize - 1) / TfcxLevelPairs::kBlockSize;
  int LRanges = std::clamp(LBlocks, 1, std::max(AWorkers, 1));
  size_t LPerRange = 0;
  for (const TTarget* LTarget : ATargets)
    LPerRange += LTarget->Fold->PartialBytesPerSlot() *
                 static_cast<size_t>(FComputed.LevelPairs.SlotCount(LTarget->Pair));
  const size_t LBudget =
      kPartialBytesFloor + kPartialBytesPerRecord * static_cast<size_t>(FRecordCount);
  while (LRanges > 1 && static_cast<size_t>(LRanges - 1) * LPerRange > LBudget) --LRanges;
  return LRanges;
}

std::vector<const TfcxMeasuresCalc::TTarget*> TfcxMeasuresCalc::FoldSorted(
    const std::vector<const TTarget*>& ATargets) {
  std::map<int, std::vector<const TTarget*>> LOfPair;
  std::vector<const TTarget*> LOthers;
  for (const TTarget* LTarget : ATargets) {
    // A measure's filter would leave its records out: the buckets keep every record.
    if (FInputs[LTarget->Measure].Accepted.empty() && LTarget->Fold->LanesPartials())
      LOfPair[LTarget->Pair].push_back(LTarget);
    else
      LOthers.push_back(LTarget);
  }
  const size_t LBudget =
      kPartialBytesFloor + kPartialBytesPerRecord * static_cast<size_t>(FRecordCount);
  const int LWorkers = TfcxWorkerTeam::WorkerCount();
  for (const auto& LOfOne : LOfPair) {
    // A named variable, not a binding: the workers' lambda below reads it.
    const int LPair = LOfOne.first;
    const std::vector<const TTarget*>& LTargets = LOfOne.second;
    for (size_t LFrom = 0; LFrom < LTargets.size(); LFrom += TfcxSlotBuckets::kMaxFolds) {
      const std::span<const TTarget* const> LGroup = std::span(LTargets).subspan(
          LFrom, std::min(TfcxSlotBuckets::kMaxFolds, LTargets.size() - LFrom));
      std::vector<TfcxFastFold*> LFolds;
      for (const TTarget* LTarget : LGroup) LFolds.push_back(LTarget->Fold.get());
      const int LSlots = FComputed.LevelPairs.SlotCount(LPair);
      // Folded straight away, the group would take all records on one worker, or ranges with
      // states of their own.
      const bool LAlone = FoldsAlone(*LGroup.front());
      const int LStraight = LAlone ? 1 : RangeCount(LGroup, LWorkers);
      if (!TfcxSlotBuckets::Pays(LFolds, LSlots, FRecordCount, LStraight, LAlone)) {
        LOthers.insert(LOthers.end(), LGroup.begin(), LGroup.end());
        continue;
      }
      // Waves and their ranges on block bounds.
      constexpr size_t CBlock = TfcxLevelPairs::kBlockSize;
      const size_t LWave =
          (TfcxSlotBuckets::WaveRecords(LFolds, LSlots, FRecordCount, LBudget) + CBlock - 1) /
          CBlock * CBlock;
      const int LRanges = static_cast<int>(std::clamp<size_t>(LWave / CBlock, 1, LWorkers));
      const size_t LRangeBlocks = (LWave / CBlock + LRanges - 1) / LRanges;
      TfcxSlotBuckets LBuckets(LFolds, LSlots, LRanges, LRangeBlocks * CBlock);
      const std::vector<uint8_t> LNeeded = FComputed.LevelPairs.PairsNeeded(std::span(&LPair, 1));
      for (size_t LFirst = 0; LFirst < static_cast<size_t>(FRecordCount); LFirst += LWave) {
        const size_t LEnd = std::min(LFirst + LWave, static_cast<size_t>(FRecordCount));
        TfcxWorkerTeam::RunShared(LRanges, [&](int ARange) {
          const size_t LFromRecord = std::min(LFirst + ARange * LRangeBlocks * CBlock, LEnd);
          const size_t LToRecord = std::min(LFromRecord + LRangeBlocks * CBlock, LEnd);
          std::vector<std::vector<int32_t>> LStore;
          std::vector<std::span<const int32_t>> LBlockSlots;
          for (size_t LAt = LFromRecord; LAt < LToRecord; LAt += CBlock) {
            const int LCount = static_cast<int>(std::min(CBlock, LToRecord - LAt));
            FComputed.LevelPairs.SlotsOfDeepest(FComputed.LevelPairs.RecordSlots() + LAt, LCount,
                                                LNeeded, LStore, LBlockSlots);
            LBuckets.Add(ARange, LBlockSlots[LPair], static_cast<int>(LAt));
          }
        });
        TfcxWorkerTeam::RunShared(LBuckets.BucketCount(),
                                  [&](int ABucket) { LBuckets.FoldBucket(ABucket); });
        LBuckets.Clear();
      }
    }
  }
  return LOthers;
}

bool TfcxMeasuresCalc::FoldsAlone(const TTarget& ATarget) const {
  // More slots than its share of the records: the partials' cells would outnumber the records.
  const int LWorkers = TfcxWorkerTeam::WorkerCount();
  const int64_t LSlots = FComputed.LevelPairs.SlotCount(ATarget.Pair);
  return !ATarget.Fold->Gathers() && LWorkers > 1 && LSlots * (LWorkers - 1) > FRecordCount / 2;
}

void TfcxMeasuresCalc::FoldTyped(const std::vector<const TTarget*>& ATargets) {
  const int LWorkers = TfcxWorkerTeam::WorkerCount();
  std::vector<const TTarget*> LWhole, LRanged;
  for (const TTarget* LTarget : ATargets)
    (FoldsAlone(*LTarget) ? LWhole : LRanged).push_back(LTarget);
  const int LRanges =
      LRanged.empty() ? 0
                      : RangeCount(LRanged, LWorkers - static_cast<int>(LWhole.size()));
  const int LWholeTasks = static_cast<int>(LWhole.size());
  if (LWholeTasks + LRanges <= 1) {
    const auto LLanes = LanesOf(ATargets, FRecordCount);
    Sweep(AlongsideTotals(ATargets), 0, FRecordCount, TSweep::Typed, {});
    return;
  }
  // Range bounds on block bounds: blocks are spread evenly over the ranges.
  const int LBlocks = (FRecordCount + TfcxLevelPairs::kBlockSize - 1) / TfcxLevelPairs::kBlockSize;
  auto Bound = [&](int ARange) {
    const int64_t LBlock = static_cast<int64_t>(LBlocks) * ARange / LRanges;
    return static_cast<int>(std::min<int64_t>(LBlock * TfcxLevelPairs::kBlockSize, FRecordCount));
  };
  // Per ranged target the partials of ranges 1.. in order; range 0 folds into the cells. The
  // states of the folds of one pair lie side by side where its slots are many, in the cells'
  // lanes and in each range's partials alike.
  const auto LLanes = LanesOf(LRanged, LRanges > 0 ? Bound(1) - Bound(0) : 0);
  const std::vector<std::vector<size_t>> LLaned =
      LaneGroups(LRanged, true, LRanges > 1 ? Bound(2) - Bound(1) : 0);
  std::vector<std::vector<TfcxFastFold::TPartialPtr>> LPartials(LRanged.size());
  std::vector<std::vector<TfcxFastFold::TPartial*>> LOfRange(std::max(LRanges, 1));
  for (int R = 1; R < LRanges; ++R) {
    for (const std::vector<size_t>& LGroup : LLaned) {
      std::vector<const TfcxFastFold*> LFolds;
      for (const size_t T : LGroup) LFolds.push_back(LRanged[T]->Fold.get());
      std::vector<TfcxFastFold::TPartialPtr> LOfGroup = TfcxFastFold::NewLanedPartials(LFolds);
      for (size_t K = 0; K < LGroup.size(); ++K)
        LPartials[LGroup[K]].push_back(std::move(LOfGroup[K]));
    }
    for (size_t T = 0; T < LRanged.size(); ++T) {
      if (LPartials[T].size() < static_cast<size_t>(R))
        LPartials[T].push_back(LRanged[T]->Fold->NewPartial());
      LOfRange[R].push_back(LPartials[T].back().get());
    }
  }
  // The whole passes first: they take longest.
  TfcxWorkerTeam::RunShared(LWholeTasks + LRanges, [&](int ATask) {
    if (ATask < LWholeTasks) {
      Sweep(std::span(&LWhole[ATask], 1), 0, FRecordCount, TSweep::Typed, {});
      return;
    }
    const int LRange = ATask - LWholeTasks;
    Sweep(LRanged, Bound(LRange), Bound(LRange + 1), TSweep::Typed, LOfRange[LRange]);
  });
  if (LRanges <= 1) return;
  // The merge, cut by slots: each cell takes the ranges in order.
  struct TMerge {
    size_t Target;
    int From;
    int To;
  };
  std::vector<TMerge> LMerges;
  for (size_t T = 0; T < LRanged.size(); ++T) {
    const int LSlots = FComputed.LevelPairs.SlotCount(LRanged[T]->Pair);
    const int LStep = LRanged[T]->Fold->Gathers() ? std::max(LSlots, 1) : kMergeSlots;
    for (int LFrom = 0; LFrom < std::max(LSlots, 1); LFrom += LStep)
      LMerges.push_back({T, LFrom, std::min(LSlots, LFrom + LStep)});
  }
  std::vector<uint8_t> LExact(LMerges.size(), 1);
  TfcxWorkerTeam::RunShared(static_cast<int>(LMerges.size()), [&](int AMerge) {
    const TMerge& LMerge = LMerges[AMerge];
    LExact[AMerge] =
        LRanged[LMerge.Target]->Fold->MergeSlots(LPartials[LMerge.Target], LMerge.From, LMerge.To);
  });
  LPartials.clear();
  // An integer sum that left Int64 on the way is folded again in record order.
  std::vector<const TTarget*> LAgain;
  for (size_t M = 0; M < LMerges.size(); ++M) {
    const TTarget* LTarget = LRanged[LMerges[M].Target];
    if (LExact[M] == 0 && (LAgain.empty() || LAgain.back() != LTarget)) LAgain.push_back(LTarget);
  }
  for (const TTarget* LTarget : LAgain) LTarget->Fold->Reset();
  if (!LAgain.empty()) Sweep(LAgain, 0, FRecordCount, TSweep::Typed, {});
}

void TfcxMeasuresCalc::RecordPass() {
  std::vector<TTarget> LTargets;
  bool LVariance = false;
  for (const int LPair : FComputed.LevelPairs.PairOrder()) {
    for (int M = 0; M < FC.Count(); ++M) {
      TfcxMeasureCellsOf& LOf = FComputed.Measures[M];
      if (LOf.Props[LPair].Pass != 0 || LOf.Props[LPair].UseTotalToCalc) continue;
      auto Add = [&](TfcxPairCells& ACells, bool AAdditional) {
        if (Skipped(M, ACells.AgrFunc(), AAdditional)) return;
        TTarget LTarget{M, LPair, &ACells, nullptr};
        if (ACells.Layout() == TfcxPairCellsLayout::Deferred) {
          // The fold is allocated before its block is (new allocates before it evaluates the
          // arguments): a block with no cells made in it never outlives the fold that makes them.
          LTarget.Fold = std::unique_ptr<TfcxFastFold>(new TfcxFastFold(
              ACells.AgrFunc(), !AAdditional && LOf.Props[LPair].Distinct, FInputs[M].Value,
              ACells.StartFold(), FComputed.LevelPairs.SlotCount(LPair)));
        } else {
          if (FInputs[M].Value != nullptr) FInputs[M].Value->EnsureValues();
          if (FInputs[M].Weight != nullptr) FInputs[M].Weight->EnsureValues();
          if (FInputs[M].Unique != nullptr) FInputs[M].Unique->EnsureIndexed();
          LVariance = LVariance || fcxIsVarianceAgrFunc(ACells.AgrFunc());
        }
        LTargets.push_back(std::move(LTarget));
      };
      Add(LOf.Cells[LPair], false);
      for (TfcxPairCells& LCells : LOf.AdditionalBase[LPair]) Add(LCells, true);
      for (TfcxPairCells& LCells : LOf.AdditionalSecond[LPair]) Add(LCells, true);
    }
  }
  // A typed target whose state follows from the same fold at the pair below takes it from there
  // (the cells below, not the records); targets come in pair order, so its source is before it.
  std::vector<const TTarget*> LTyped, LProcessed;
  std::vector<std::pair<const TTarget*, const TTarget*>> LDerived;
  std::map<std::tuple<int, int, TfcxAgrFunc, bool>, const TTarget*> LFolds;
  for (const TTarget& LTarget : LTargets) {
    if (LTarget.Fold == nullptr) {
      LProcessed.push_back(&LTarget);
      continue;
    }
    const TfcxAgrFunc LFunction = LTarget.Fold->AgrFunc();
    const bool LDistinct = LTarget.Fold->Distinct();
    const bool LDerivable = LTarget.Fold->Derivable();
    if (LDerivable)
      LFolds.emplace(std::tuple{LTarget.Measure, LTarget.Pair, LFunction, LDistinct}, &LTarget);
    const int LSource = FComputed.LevelPairs.SourcePair(LTarget.Pair);
    const auto LFrom = LSource >= 0 && LDerivable
                           ? LFolds.find(std::tuple{LTarget.Measure, LSource, LFunction, LDistinct})
                           : LFolds.end();
    if (LFrom != LFolds.end())
      LDerived.emplace_back(&LTarget, LFrom->second);
    else
      LTyped.push_back(&LTarget);
  }
  if (!LTyped.empty()) {
    const std::vector<const TTarget*> LUnsorted = FoldSorted(LTyped);
    if (!LUnsorted.empty()) FoldTyped(LUnsorted);
  }
  DeriveTargets(LDerived);
  // Processor cells may call user code: they fold here, on the calling thread.
  if (LVariance) {
    Sweep(LProcessed, 0, FRecordCount, TSweep::VarianceSums, {});
    for (const TTarget* LTarget : LProcessed)
      if (fcxIsVarianceAgrFunc(LTarget->Cells->AgrFunc())) LTarget->Cells->FinishFirstPass();
  }
  if (!LProcessed.empty()) Sweep(LProcessed, 0, FRecordCount, TSweep::Values, {});
  FinishTyped(LTargets);
}

void TfcxMeasuresCalc::DeriveTargets(
    const std::vector<std::pair<const TTarget*, const TTarget*>>& ADerived) {
  // In waves: a target derived from a derived one waits for it; each wave's targets side by side.
  std::map<const TTarget*, int> LWaveOf;
  int LWaves = 0;
  for (const auto& [LTarget, LSource] : ADerived) {
    const auto LAt = LWaveOf.find(LSource);
    const int LWave = LAt == LWaveOf.end() ? 0 : LAt->second + 1;
    LWaveOf[LTarget] = LWave;
    LWaves = std::max(LWaves, LWave + 1);
  }
  for (int W = 0; W < LWaves; ++W) {
    std::vector<const std::pair<const TTarget*, const TTarget*>*> LWave;
    for (const auto& LDerived : ADerived)
      if (LWaveOf[LDerived.first] == W) LWave.push_back(&LDerived);
    std::vector<uint8_t> LExact(LWave.size(), 1);
    TfcxWorkerTeam::RunShared(static_cast<int>(LWave.size()), [&](int K) {
      const auto [LTarget, LSource] = *LWave[K];
      LExact[K] = LTarget->Fold->DeriveFrom(*LSource->Fold,
                                             FComputed.LevelPairs.UpSlots(LTarget->Pair));
    });
    // The targets derived from one that cannot be told exactly read it in the next wave: it is
    // folded from the records now.
    for (size_t K = 0; K < LWave.size(); ++K) {
      if (LExact[K] != 0) continue;
      LWave[K]->first->Fold->Reset();
      FoldTyped({LWave[K]->first});
    }
  }
}

void TfcxMeasuresCalc::FinishTyped(const std::vector<TTarget>& ATargets) {
  struct TPart {
    TfcxFastFold* Fold;
    int From;
    int To;
  };
  std::vector<TPart> LParts;
  for (const TTarget& LTarget : ATargets) {
    if (LTarget.Fold == nullptr) continue;
    const int LSlots = FComputed.LevelPairs.SlotCount(LTarget.Pair);
    // A median's cells hold any number of values each: its parts are many.
    const int LStep = LTarget.Fold->FinishesWhole() ? std::max(LSlots, 1)
                      : LTarget.Fold->Gathers()     ? std::max(LSlots / kGatheredParts, 1)
                                                    : kFinishSlots;
    for (int LFrom = 0; LFrom < std::max(LSlots, 1); LFrom += LStep)
      LParts.push_back({LTarget.Fold.get(), LFrom, std::min(LSlots, LFrom + LStep)});
  }
  auto EndAll = [&] {
    for (const TTarget& LTarget : ATargets)
      if (LTarget.Fold != nullptr) LTarget.Fold->EndFinish();
  };
  try {
    for (const TTarget& LTarget : ATargets)
      if (LTarget.Fold != nullptr) LTarget.Fold->GroupGathered();
    TfcxWorkerTeam::RunShared(static_cast<int>(LParts.size()), [&](int K) {
      LParts[K].Fold->FinishSlots(LParts[K].From, LParts[K].To);
    });
  } catch (...) {
    EndAll();
    throw;
  }
  EndAll();
}

// ---- totals on totals ----

void TfcxMeasuresCalc::TotalsPass(int APass) {
  const TfcxLevelPairs& LPairs = FComputed.LevelPairs;
  for (int P = 0; P < LPairs.PairCount(); ++P) {
    const int LBaseLevel = LPairs.BaseLevelOfPair(P);
    const int LSecondLevel = LPairs.SecondLevelOfPair(P);
    for (int M = 0; M < FC.Count(); ++M) {
      TfcxMeasureCellsOf& LOf = FComputed.Measures[M];
      const TfcxMeasurePropInLevels& LProp = LOf.Props[P];
      if (LProp.Pass != APass || !LProp.UseTotalToCalc || LProp.AgrFunc == af_Formula) continue;
      TfcxMeasureField* LMeasure = FC.GetMeasure(M);
      const bool LAlongBase = LProp.UseTotalOfBaseAxis;
      const int LLower = LAlongBase ? LPairs.PairIndex(LBaseLevel + 1, LSecondLevel)
                                    : LPairs.PairIndex(LBaseLevel, LSecondLevel + 1);
      const TfcxPairCells& LFrom = LOf.Cells[LLower];
      TfcxPairCells& LTarget = LOf.Cells[P];
      // The targets of this pair: the measure's cells and the additional totals folding values.
      std::vector<TfcxPairCells*> LTargets;
      if (LProp.AgrFunc != af_FormulaDetail) LTargets.push_back(&LTarget);
      for (auto* LList : {&LOf.AdditionalBase[P], &LOf.AdditionalSecond[P]})
        for (TfcxPairCells& LCells : *LList)
          if (LCells.AgrFunc() != af_Formula && LCells.AgrFunc() != af_FormulaDetail &&
              LCells.AgrFunc() != af_WeightedMean)
            LTargets.push_back(&LCells);
      // Every lower cell's value goes to the cell above it (parent node along the axis).
      auto Walk = [&](auto&& AFold) {
        LFrom.ForEachCell([&](int ABase, int ASecond, const TfcxCell* ACell) {
          const int LTargetBase = LAlongBase ? LPairs.Base().Parent(LBaseLevel + 1, ABase) : ABase;
          const int LTargetSecond =
              LAlongBase ? ASecond : LPairs.Second().Parent(LSecondLevel + 1, ASecond);
          rtl::Variant LValue;
          LFrom.Processor()->GetValue(ACell, LValue);
          AFold(LTargetBase, LTargetSecond, LValue);
        });
      };
      if (LProp.AgrFunc == af_FormulaDetail)
        Walk([&](int ABase, int ASecond, const rtl::Variant& AValue) {
          if (TfcxCell* LCell = LTarget.Cell(ABase, ASecond))
            FFormulas.AddDetail(M, P, ABase, ASecond, LCell, AValue, -1);
        });
      const bool LVariance = std::any_of(LTargets.begin(), LTargets.end(), [](TfcxPairCells* T) {
        return fcxIsVarianceAgrFunc(T->AgrFunc());
      });
      if (LVariance) {
        Walk([&](int ABase, int ASecond, const rtl::Variant& AValue) {
          for (TfcxPairCells* LCells : LTargets)
            if (fcxIsVarianceAgrFunc(LCells->AgrFunc()))
              if (TfcxCell* LCell = LCells->Cell(ABase, ASecond))
                LCells->Processor()->AddValue(LCell, AValue, LMeasure, -1, 1);
        });
        for (TfcxPairCells* LCells : LTargets)
          if (fcxIsVarianceAgrFunc(LCells->AgrFunc())) LCells->FinishFirstPass();
      }
      Walk([&](int ABase, int ASecond, const rtl::Variant& AValue) {
        for (TfcxPairCells* LCells : LTargets)
          if (TfcxCell* LCell = LCells->Cell(ABase, ASecond))
            LCells->Processor()->AddValue(LCell, AValue, LMeasure, -1, 2);
      });
    }
  }
}

// ---- scripts ----

void TfcxMeasuresCalc::DetailPass() {
  struct TDetail {
    int Measure;
    int Pair;
  };
  std::vector<TDetail> LDetails;
  const TfcxLevelPairs& LPairs = FComputed.LevelPairs;
  for (int M = 0; M < FC.Count(); ++M)
    for (int P = 0; P < LPairs.PairCount(); ++P) {
      const TfcxMeasurePropInLevels& LProp = FComputed.Measures[M].Props[P];
      if (LProp.AgrFunc == af_FormulaDetail && LProp.Pass == 0 && !LProp.UseTotalToCalc)
        LDetails.push_back({M, P});
    }
  if (LDetails.empty()) return;
  // The node of a record at a level, climbed from its last-level node.
  auto NodeAt = [](const TfcxAxisShape& AShape, int ALast, int ALevel, int ANode) {
    for (int L = ALast; L > ALevel; --L) ANode = AShape.Parent(L, ANode);
    return ANode;
  };
  // A record's last-level nodes are those of its deepest cell.
  const int LDeepest = LPairs.PairIndex(FLastBase, FLastSecond);
  const int32_t* LRecordSlots = LPairs.RecordSlots();
  for (int R = 0; R < FRecordCount; ++R) {
    const int LBaseNode = LPairs.BaseOfSlot(LDeepest, LRecordSlots[R]);
    const int LSecondNode = LPairs.SecondOfSlot(LDeepest, LRecordSlots[R]);
    const int LRecNo = FAbsolute.empty() ? R : FAbsolute[R];
    for (const TDetail& LDetail : LDetails) {
      const std::vector<uint8_t>& LAccepted = FInputs[LDetail.Measure].Accepted;
      if (!LAccepted.empty() && LAccepted[R] == 0) continue;
      const int LBase =
          NodeAt(LPairs.Base(), FLastBase, LPairs.BaseLevelOfPair(LDetail.Pair), LBaseNode);
      const int LSecond =
          NodeAt(LPairs.Second(), FLastSecond, LPairs.SecondLevelOfPair(LDetail.Pair), LSecondNode);
      TfcxCell* LCell = FComputed.Measures[LDetail.Measure].Cells[LDetail.Pair].Cell(LBase, LSecond);
      if (LCell != nullptr)
        FFormulas.AddDetail(LDetail.Measure, LDetail.Pair, LBase, LSecond, LCell, rtl::Variant::Null(),
                            LRecNo);
    }
  }
}

void TfcxMeasuresCalc::ScriptsOfPass(int APass) {
  if (APass == 0) {
    DetailPass();
    FFormulas.FinishDetails();
  }
  FFormulas.ComputeFormulas(APass);
  if (APass == FPassCount - 1) FFormulas.ComputeAdditionalTotals();
}

// ---- the end ----

void TfcxMeasuresCalc::Restructure(int AMeasure) {
  TfcxMeasureCellsOf& LOf = FComputed.Measures[AMeasure];
  auto Replace = [&](TfcxPairCells& ACells, bool ANeed) {
    if (ANeed) ACells.Restructure(FComputed.Arena);
  };
  for (size_t P = 0; P < LOf.Cells.size(); ++P) {
    Replace(LOf.Cells[P], LOf.Props[P].RestrucNeed);
    for (auto* LList : {&LOf.AdditionalBase[P], &LOf.AdditionalSecond[P]})
      for (TfcxPairCells& LCells : *LList)
        Replace(LCells, fcxAgrFuncNeedsRestructure(LCells.AgrFunc()));
  }
  FC.GetMeasure(AMeasure)->Computation().UniqueCells.Clear();
}

void TfcxMeasuresCalc::Run() {
  TfcxSlice* LSlice = FC.Slice();
  if (LSlice == nullptr) return;
  FFormulas.Prepare();
  FComputed.IsCleared = false;
  FComputed.Finalized = false;
  TfcxAxisContainer* LX = LSlice->XAxisContainer();
  TfcxAxisContainer* LY = LSlice->YAxisContainer();
  FC.SetBaseAxisIsX(LX->CellsCount() < LY->CellsCount());
  FBase = FC.BaseAxisIsX() ? LX : LY;
  FSecond = FC.BaseAxisIsX() ? LY : LX;
  SaveAdditionalTotals();
  FComputed.Count = FBase->CellsCount();
  FComputed.SecondCount = FSecond->CellsCount();
  if (FComputed.Count == 0) return;
  ReadRecords();
  FComputed.Measures.clear();
  FComputed.Measures.resize(FC.Count());
  for (int M = 0; M < FC.Count(); ++M) BuildProps(M);
  NumberPasses();
  for (int M = 0; M < FC.Count(); ++M) FillComputedState(M);
  PrepareInputs();
  for (int M = 0; M < FC.Count(); ++M) CreateCells(M);
  RecordPass();
  FFormulas.SetAxes(FBase, FSecond);
  ScriptsOfPass(0);
  for (int LPass = 1; LPass < FPassCount; ++LPass) {
    TotalsPass(LPass);
    ScriptsOfPass(LPass);
  }
  for (int M = 0; M < FC.Count(); ++M) Restructure(M);
  FColumns.clear();
  FComputed.DetailRecords.Prepare(FComputed.LevelPairs, FComputed.LevelPairs.TakeRecordSlots(),
                                  FAbsolute);
  FComputed.Finalized = true;
}
