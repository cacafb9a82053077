// What a formula measure adds to a computation: the slice rows id3 and id1 of the group-by data
// set with sum(v1) and sum(v2), computed without and with the formula [s1] / [s2]. The counter
// ns_per_cell is the computation's time per formula cell (cells of every level); the difference
// between the two runs at one row count is the extra time a formula cell costs.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "bench/pivot_bench_cube.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

class TFormulaSlice {
 public:
  TFormulaSlice(int64_t ARows, bool AFormula) : FPivot(ARows) {
    FSlice.BeginUpdate();
    FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("id3"));
    FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("id1"));
    TfcxMeasuresContainer& M = *FSlice.MeasuresContainer();
    if (AFormula) M.GetMeasure(M.AddMeasure(nullptr, "f", "", af_Formula))->SetExpression("[s1] / [s2]");
    M.AddMeasure(FSlice.GetSliceFieldByName("v1"), "s1", "", af_Sum);
    M.AddMeasure(FSlice.GetSliceFieldByName("v2"), "s2", "", af_Sum);
    FSlice.EndUpdate();
  }
  TfcxMeasuresContainer& Measures() { return *FSlice.MeasuresContainer(); }
  // Cells of measure 0 at every pair.
  int64_t Cells() {
    const TfcxLevelPairs& LPairs = Measures().LevelPairs();
    int64_t LCount = 0;
    for (int P = 0; P < LPairs.PairCount(); ++P)
      if (const TfcxPairCells* LCells =
              Measures().PairCells(LPairs.BaseLevelOfPair(P), LPairs.SecondLevelOfPair(P), 0))
        LCells->ForEachCell([&](int, int, const TfcxCell*) { ++LCount; });
    return LCount;
  }

 private:
  TPivotBenchCube FPivot;
  TfcxSlice& FSlice = FPivot.Slice();
};

TFormulaSlice& SliceOf(int64_t ARows, bool AFormula) {
  static std::map<std::pair<int64_t, bool>, std::unique_ptr<TFormulaSlice>> GSlices;
  std::unique_ptr<TFormulaSlice>& LSlice = GSlices[{ARows, AFormula}];
  if (LSlice == nullptr) LSlice = std::make_unique<TFormulaSlice>(ARows, AFormula);
  return *LSlice;
}

void Compute(benchmark::State& AState, bool AFormula) {
  TFormulaSlice& LSlice = SliceOf(AState.range(0), AFormula);
  // The cells of the formula measure: the same cells as those of s1 without it.
  const int64_t LCells = SliceOf(AState.range(0), true).Cells();
  for (auto _ : AState) LSlice.Measures().Recalculate();
  AState.counters["cells"] = static_cast<double>(LCells);
  AState.counters["ns_per_cell"] = benchmark::Counter(
      static_cast<double>(LCells) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                              benchmark::Counter::kInvert);
}

void BM_ComputeWithoutFormula(benchmark::State& AState) { Compute(AState, false); }
void BM_ComputeWithFormula(benchmark::State& AState) { Compute(AState, true); }

BENCHMARK(BM_ComputeWithoutFormula)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ComputeWithFormula)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
