// The pivot grid over a slice of about 10^6 row lines by 100 columns: the group-by rows at 10^6
// records, id1 then v3 on the rows (100 groups of about 10^4 nearly unique values), id2 on the
// columns, sum(v1). Times the repaint of the visible window (1600 x 1000 pixels, about 16
// columns by 50 rows) after scrolling to the top, the middle and the end of the rows, and the
// full-axis expand of the 100 row groups with the grid repainting after it, and without a grid. Runs on Qt's
// offscreen platform; times are wall times.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <memory>

#include "bench/pivot_bench_cube.h"
#include "controls/grid/fcxSliceGrid.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

class TGridBenchSlice {
 public:
  TGridBenchSlice() {
    FSlice.BeginUpdate();
    FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("id1"));
    FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("v3"));
    FSlice.XAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("id2"));
    FSlice.MeasuresContainer()->AddMeasure(FSlice.GetSliceFieldByName("v1"), "m", "Sum of v1",
                                           af_Sum);
    FSlice.XAxisContainer()->AddMeasuresField();
    FSlice.EndUpdate();
    Grid.resize(1600, 1000);
    Grid.SetSlice(&FSlice);
    Grid.Relayout();
  }
  TfcxSlice& Slice() { return FSlice; }

 private:
  TPivotBenchCube FPivot{1000000};
  TfcxSlice& FSlice = FPivot.Slice();

 public:
  TfcxSliceGrid Grid;
};

TGridBenchSlice& BenchSlice() {
  static TGridBenchSlice GSlice;
  return GSlice;
}

// Scrolls to the row at AFraction of the rows (alternating by one row, so that every frame
// scrolls) and paints the window into an image.
void RepaintAt(benchmark::State& AState, double AFraction) {
  TGridBenchSlice& S = BenchSlice();
  QImage LImage(S.Grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  const int LRow = static_cast<int>(AFraction * (S.Slice().RowCount() - 1));
  int LStep = 0;
  for (auto _ : AState) {
    S.Grid.ScrollTo(0, LRow - (LStep++ & 1));
    S.Grid.viewport()->render(&LImage);
    benchmark::DoNotOptimize(LImage.constBits());
  }
  const TfcxSliceGridLayout& L = S.Grid.Layout();
  AState.counters["rows"] = S.Slice().RowCount();
  AState.counters["cols"] = S.Slice().ColCount();
  AState.counters["cells_in_view"] = (L.LastCol() - L.FirstCol() + 1) * (L.LastRow() - L.FirstRow() + 1);
}

void BM_RepaintAtTop(benchmark::State& AState) { RepaintAt(AState, 0.0); }
BENCHMARK(BM_RepaintAtTop)->Unit(benchmark::kMillisecond);

void BM_RepaintAfterScrollToMiddle(benchmark::State& AState) { RepaintAt(AState, 0.5); }
BENCHMARK(BM_RepaintAfterScrollToMiddle)->Unit(benchmark::kMillisecond);

void BM_RepaintAfterScrollToEnd(benchmark::State& AState) { RepaintAt(AState, 1.0); }
BENCHMARK(BM_RepaintAfterScrollToEnd)->Unit(benchmark::kMillisecond);

// Every row group opens at once (the level of id1 was collapsed), and the grid repaints.
void BM_FullAxisExpand(benchmark::State& AState) {
  TGridBenchSlice& S = BenchSlice();
  TfcxAxisContainer& LY = *S.Slice().YAxisContainer();
  QImage LImage(S.Grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  S.Grid.ScrollTo(0, 0);
  for (auto _ : AState) {
    AState.PauseTiming();
    LY.SetExpandedLevel(0, false);
    AState.ResumeTiming();
    LY.SetExpandedLevel(0, true);
    S.Grid.viewport()->render(&LImage);
  }
  AState.counters["rows"] = S.Slice().RowCount();
}
BENCHMARK(BM_FullAxisExpand)->Unit(benchmark::kMillisecond);

// The same expand with no grid listening: the slice's share of the time above.
void BM_FullAxisExpandWithoutGrid(benchmark::State& AState) {
  TGridBenchSlice& S = BenchSlice();
  TfcxAxisContainer& LY = *S.Slice().YAxisContainer();
  S.Grid.SetSlice(nullptr);
  for (auto _ : AState) {
    AState.PauseTiming();
    LY.SetExpandedLevel(0, false);
    AState.ResumeTiming();
    LY.SetExpandedLevel(0, true);
  }
  S.Grid.SetSlice(&S.Slice());
}
BENCHMARK(BM_FullAxisExpandWithoutGrid)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication LApplication(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
