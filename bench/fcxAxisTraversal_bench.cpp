// The axis operations the views repeat: ranking Top 10 of 10^5 siblings, sorting an axis of
// about 10^6 lines by a measure, and a windowed traversal of 50 lines in the middle of it. The
// large axis is the rows v3 of the group-by data set at 10^6 rows (nearly one line a record),
// measure sum(v1). Times are wall times.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/pivot_bench_cube.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxTopNProcessor.h"
#include "slice_engine/axis/fcxTopNs.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// A cube over the group-by rows with a slice of AYField on Y and sum(AMeasureField).
class TPivotSlice {
 public:
  TPivotSlice(int64_t ARows, const char* AYField, const char* AMeasureField) : FPivot(ARows) {
    FSlice.BeginUpdate();
    FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName(AYField));
    FSlice.MeasuresContainer()->AddMeasure(FSlice.GetSliceFieldByName(AMeasureField), "m", "m",
                                           af_Sum);
    FSlice.EndUpdate();
  }
  TfcxSlice& Slice() { return FSlice; }
  TfcxAxisContainer& Y() { return *FSlice.YAxisContainer(); }

 private:
  TPivotBenchCube FPivot;
  TfcxSlice& FSlice = FPivot.Slice();
};

TPivotSlice& LargeAxis() {
  static TPivotSlice GSlice(1000000, "v3", "v1");
  return GSlice;
}

void BM_TopNRankOf100kSiblings(benchmark::State& AState) {
  const int LCount = 100000;
  std::mt19937 LRandom(7);
  std::vector<rtl::Variant> LValues;
  for (int I = 0; I < LCount; ++I) LValues.emplace_back(static_cast<double>(LRandom() % 1000000));
  const std::vector<uint8_t> LHas(LCount, 1);
  const std::vector<int32_t> LParents(LCount, 0);
  TfcxTopNProcessor LRule(nullptr);
  LRule.StoreRule(nullptr, ttMax, 10, true);
  for (auto _ : AState) {
    LRule.Rank(LValues, LHas, LParents);
    benchmark::DoNotOptimize(LRule.RankList().data());
  }
}
BENCHMARK(BM_TopNRankOf100kSiblings)->Unit(benchmark::kMillisecond);

// The whole recomputation that switching a Top N rule on costs (both passes): top 10 of the
// 2000 values of id3 at 2 x 10^5 rows.
void BM_TopNSliceRecompute(benchmark::State& AState) {
  static TPivotSlice GSlice(200000, "id3", "v3");
  TfcxSlice& LSlice = GSlice.Slice();
  for (auto _ : AState) {
    LSlice.TopNs()->SetTopN(GSlice.Y().Fields()[0], LSlice.MeasuresContainer()->GetMeasure(0),
                            ttMax, 10, true);
    AState.PauseTiming();
    LSlice.TopNs()->ClearTopN();
    AState.ResumeTiming();
  }
  AState.counters["lines"] = GSlice.Y().VisibleNodeCount();
}
BENCHMARK(BM_TopNSliceRecompute)->Unit(benchmark::kMillisecond);

void BM_SortAxisOf1MLinesByMeasure(benchmark::State& AState) {
  TPivotSlice& LAxis = LargeAxis();
  LAxis.Y().SetDefaultTypeSort(md_tsa_ByTotalValue);
  for (auto _ : AState) LAxis.Y().SortByMeasureValues();
  AState.counters["lines"] = LAxis.Y().LevelNodeCount(0);
  LAxis.Y().SetDefaultTypeSort(md_tsa_ByAxisValue);
}
BENCHMARK(BM_SortAxisOf1MLinesByMeasure)->Unit(benchmark::kMillisecond);

void BM_WindowOf50LinesInTheMiddle(benchmark::State& AState) {
  TPivotSlice& LAxis = LargeAxis();
  const int LStart = LAxis.Y().VisibleNodeCount() / 2;
  int LCells = 0;
  for (auto _ : AState) {
    LCells = 0;
    LAxis.Y().TraverseAxis(0, LAxis.Y().RealLevelCount() - 1, LStart,
                           [&](TfcxAxisContainer*, const TfcxSliceDrawHeader& ARec) {
                             ++LCells;
                             return ARec.TreeRect.Cell >= LStart + 50;
                           });
  }
  AState.counters["cells"] = LCells;
  AState.counters["lines"] = LAxis.Y().VisibleNodeCount();
}
BENCHMARK(BM_WindowOf50LinesInTheMiddle)->Unit(benchmark::kMicrosecond);

}  // namespace
