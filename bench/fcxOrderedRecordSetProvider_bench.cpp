// Sorting the rows of a raw-data view: all records of a cube of 10^5 and 10^6 records by one key
// and by two keys (a field of 100 values, then one of N/100 values). Counter per_row: seconds per
// record; a per_row that grows like log(n) is an n log n sort.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxOrderedRecordSetProvider.h"
#include "platform/data/rtlMemDataSet.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

namespace {

class TBenchCube {
 public:
  explicit TBenchCube(int ARows) {
    FData.AddFieldDef("small", rtl::ftInteger);
    FData.AddFieldDef("large", rtl::ftInteger);
    FData.CreateDataSet();
    std::mt19937 LRandom(11);
    for (int R = 0; R < ARows; ++R) {
      FData.Append();
      FData.SetInt64(0, LRandom() % 100);
      FData.SetInt64(1, LRandom() % (ARows / 100));
      FData.Post();
    }
    FSource.SetSourceDataSet(&FData);
    FCube.SetDataSource(&FSource);
    FCube.SetCubeSource(fccs_DataSource);
    FCube.SetActive(true);
    FData.Close();
  }
  TfcxCube& Cube() { return FCube; }

 private:
  rtl::TMemDataSet FData;
  TfcxTestDataSource FSource;
  TfcxCube FCube;
};

TfcxCube& Cube(int ARows) {
  static std::map<int, std::unique_ptr<TBenchCube>> LCubes;
  std::unique_ptr<TBenchCube>& LCube = LCubes[ARows];
  if (LCube == nullptr) LCube = std::make_unique<TBenchCube>(ARows);
  return LCube->Cube();
}

void SortRows(benchmark::State& AState) {
  const int LRows = static_cast<int>(AState.range(0));
  const int LKeys = static_cast<int>(AState.range(1));
  TfcxCubeOrderedRecordSetProvider LProvider(&Cube(LRows));
  for (int K = 0; K < LKeys; ++K) {
    LProvider.Columns().GetAbsItem(K)->SortIndex = K;
    LProvider.Columns().GetAbsItem(K)->SortDirection = K == 0 ? fcsd_Desc : fcsd_Asc;
  }
  for (auto _ : AState) {
    LProvider.Update();
    benchmark::DoNotOptimize(LProvider.GetRowIndex(0));
  }
  AState.counters["per_row"] = benchmark::Counter(
      static_cast<double>(LRows), benchmark::Counter::kIsIterationInvariantRate |
                                      benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(SortRows)->ArgsProduct({{100'000, 1'000'000}, {1, 2}})->Unit(benchmark::kMillisecond);
