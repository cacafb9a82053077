// Reading a computed slice: the plain text of a grid area and the aggregate of a selection, over
// square selections of 250^2 to 1000^2 cells of a 1000 x 1000 slice (one record per cell, the sum
// of a float). The median selects its middle values in linear time. Counter per_cell: seconds per selected cell ("50n" is 50 ns); a flat per_cell over
// the sizes is linear time.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "cube_store/cube/fcxCube.h"
#include "platform/data/rtlMemDataSet.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

namespace {

constexpr int kSide = 1000;

class TBenchSlice {
 public:
  TBenchSlice() {
    FData.AddFieldDef("x", rtl::ftInteger);
    FData.AddFieldDef("y", rtl::ftInteger);
    FData.AddFieldDef("v", rtl::ftFloat);
    FData.CreateDataSet();
    std::mt19937 LRandom(7);
    for (int X = 0; X < kSide; ++X)
      for (int Y = 0; Y < kSide; ++Y) {
        FData.Append();
        FData.SetInt64(0, X);
        FData.SetInt64(1, Y);
        FData.SetDouble(2, static_cast<double>(LRandom() % 100000) / 100);
        FData.Post();
      }
    FSource.SetSourceDataSet(&FData);
    FCube.SetDataSource(&FSource);
    FCube.SetCubeSource(fccs_DataSource);
    FCube.SetActive(true);
    FData.Close();
    FSlice.SetCube(&FCube);
    FSlice.BeginUpdate();
    FSlice.XAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("x"));
    FSlice.YAxisContainer()->AddDimension(FSlice.GetSliceFieldByName("y"));
    FSlice.MeasuresContainer()->AddMeasure(FSlice.GetSliceFieldByName("v"), "v", "v", af_Sum);
    FSlice.XAxisContainer()->InsertMeasuresField(1);
    FSlice.EndUpdate();
  }
  TfcxSlice& Slice() { return FSlice; }

 private:
  rtl::TMemDataSet FData;
  TfcxTestDataSource FSource;
  TfcxCube FCube;
  TfcxSlice FSlice;
};

TfcxSlice& Slice() {
  static TBenchSlice LSlice;
  return LSlice.Slice();
}

void PerCell(benchmark::State& AState, int ASide) {
  AState.counters["per_cell"] = benchmark::Counter(
      static_cast<double>(ASide) * ASide,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Columns and rows 1..ASide: the cells below the grand totals.
void BM_PlainText(benchmark::State& AState) {
  TfcxSlice& LSlice = Slice();
  const int LSide = static_cast<int>(AState.range(0));
  size_t LBytes = 0;
  for (auto _ : AState) LBytes = LSlice.GetAsPlainText(1, 1, LSide, LSide).size();
  AState.counters["bytes"] = static_cast<double>(LBytes);
  PerCell(AState, LSide);
}
BENCHMARK(BM_PlainText)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SelectionAggregate(benchmark::State& AState) {
  TfcxSlice& LSlice = Slice();
  const auto LFunc = static_cast<TfcxAgrFunc>(AState.range(0));
  const int LSide = static_cast<int>(AState.range(1));
  TfcxGridSelection LArea;
  LArea.Rect = {1, 1, LSide, LSide};
  for (auto _ : AState) benchmark::DoNotOptimize(LSlice.CalcFuncForSelectedArea(LFunc, LArea));
  AState.SetLabel(std::string(TfcxEnumNames<TfcxAgrFunc>::Name(LFunc)));
  PerCell(AState, LSide);
}
BENCHMARK(BM_SelectionAggregate)
    ->ArgsProduct({{af_Sum, af_Count, af_Min, af_Max, af_Avg, af_Median}, {250, 500, 1000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
