// The group statistics of highlight rules over a sparse cross table of two levels on each axis
// (1,000 x 1,000 last-level nodes, up to a million records); each cell's value is its record
// count, so that groups repeat values.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "slice_engine/highlight/fcxHighlightCalculators.h"

namespace {

struct TGrid {
  TfcxLevelPairs Shape;

  explicit TGrid(int ARecords) {
    std::vector<int32_t> LBaseTop(1000), LSecondTop(1000);
    for (int I = 0; I < 1000; ++I) {
      // Parents of the last-level nodes: 100 base groups of 10 and 20 second groups of 50. Node 57
      // belongs to base group 5 and second group 1.
      LBaseTop[I] = I / 10;
      LSecondTop[I] = I / 50;
    }
    // The sizes must cover the parent numbers used above, 0 to 99 and 0 to 19; all these groups
    // share the parent 0.
    const std::vector<int32_t> LBaseRoots(100, 0), LSecondRoots(20, 0);
    std::mt19937 LRandom(7);
    std::vector<int32_t> LBase(ARecords), LSecond(ARecords);
    for (int R = 0; R < ARecords; ++R) {
      // Each record picks one of 10^6 node pairs, and several may pick the same one. A million
      // records therefore fill only about 63% of the cells, and 100,000 about 9.5%.
      LBase[R] = LRandom() % 1000;
      LSecond[R] = LRandom() % 1000;
    }
    Shape.Build(TfcxAxisShape::FromParents({LBaseRoots, LBaseTop}),
                TfcxAxisShape::FromParents({LSecondRoots, LSecondTop}), LBase, LSecond);
  }

  // The returned function keeps a pointer to this grid, so the grid must outlive it.
  TfcxHighlightCellReader Reader() const {
    return [this](int APair, std::vector<TfcxHighlightCell>& ACells) {
      // The list is replaced, not extended, so a caller can pass the same vector for every pair.
      ACells.clear();
      for (int B = 0; B < Shape.BaseNodeCount(APair); ++B) {
        const int LFirst = Shape.NodeFirstSlot(APair, B);
        // The slots of a base node are consecutive; those without a record are skipped, so only
        // present cells are delivered.
        for (int S = LFirst; S < LFirst + Shape.NodeCellCount(APair, B); ++S)
          if (Shape.SlotPresent(APair, S))
            ACells.push_back({B, Shape.SecondOfSlot(APair, S),
                              rtl::Variant(int32_t(Shape.DetailCount(APair, S)))});
      }
    };
  }
};

void BM_Aggregates(benchmark::State& AState) {
  const TGrid LGrid(static_cast<int>(AState.range(0)));
  for (auto _ : AState) {
    // New tables for every iteration, so no pass starts from earlier results; their construction
    // is timed too.
    TfcxHighlightTables LTables(LGrid.Shape);
    TfcxFieldAggregatesCalculator(LTables, LGrid.Reader()).Calculate();
    benchmark::DoNotOptimize(LTables.Record(0, 0, 0).CountBase);
  }
}
BENCHMARK(BM_Aggregates)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Percentile(benchmark::State& AState) {
  const TGrid LGrid(static_cast<int>(AState.range(0)));
  for (auto _ : AState) {
    TfcxHighlightTables LTables(LGrid.Shape);
    TfcxPercentileCalculator(LTables, LGrid.Reader()).Calculate(90);
    benchmark::DoNotOptimize(LTables.PercentileValue(0, 0, 0, 0, true));
  }
}
BENCHMARK(BM_Percentile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
