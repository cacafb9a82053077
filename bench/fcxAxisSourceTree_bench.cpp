// Building the axis source tree over 10^6 and 10^7 records in random order, with 1 to 4 levels
// of cardinalities 10 to 10^5, and the baseline it is measured against: one pass reading the
// dictionary positions of id1 and id2 (100 values each) of every record.
// Times are wall times (the builds use threads; CPU is the whole process's).
// Counters: per_record (wall seconds per record, "12n" is 12 ns), peak_bytes (the most heap the fill
// held at once above what was held before it), nodes (last-level nodes).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "cube_store/cube/fcxCube.h"
#include "cube_store/cube/fcxCubeField.h"
#include "cube_store/cube/fcxSourceHolder.h"
#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "platform/data/rtlMemDataSet.h"
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/axis/fcxAxisSourceTree.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceField.h"
#include "tests/cube_store/support/fcxTestDataSource.h"

// ---- heap accounting of this program ----

namespace {
std::atomic<int64_t> GHeld{0};
std::atomic<int64_t> GPeak{0};
}  // namespace

void* operator new(size_t ASize) {
  void* P = std::malloc(ASize + 16);
  if (P == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(P) = ASize;
  const int64_t LHeld = GHeld.fetch_add(static_cast<int64_t>(ASize)) + static_cast<int64_t>(ASize);
  int64_t LPeak = GPeak.load();
  while (LHeld > LPeak && !GPeak.compare_exchange_weak(LPeak, LHeld)) {
  }
  return static_cast<char*>(P) + 16;
}
void operator delete(void* P) noexcept {
  if (P == nullptr) return;
  char* LBlock = static_cast<char*>(P) - 16;
  GHeld.fetch_sub(static_cast<int64_t>(*reinterpret_cast<size_t*>(LBlock)));
  std::free(LBlock);
}
void operator delete(void* P, size_t) noexcept { operator delete(P); }
void* operator new[](size_t ASize) { return operator new(ASize); }
void operator delete[](void* P) noexcept { operator delete(P); }
void operator delete[](void* P, size_t) noexcept { operator delete(P); }

namespace {

// Columns: k10 (10 values), id1, id2 (100 each), k1000, k100000; uniform draws, fixed seed.
const char* const kColumns[] = {"k10", "id1", "id2", "k1000", "k100000"};
const int kCards[] = {10, 100, 100, 1000, 100000};

class TBenchCube {
 public:
  explicit TBenchCube(int ARecords) {
    for (const char* C : kColumns) FData.AddFieldDef(C, rtl::ftInteger);
    FData.CreateDataSet();
    std::mt19937 LRandom(static_cast<unsigned>(ARecords));
    for (int R = 0; R < ARecords; ++R) {
      FData.Append();
      for (int K = 0; K < 5; ++K) FData.SetInt64(K, static_cast<int64_t>(LRandom() % kCards[K]));
      FData.Post();
    }
    FSource.SetSourceDataSet(&FData);
    FCube.SetDataSource(&FSource);
    FCube.SetCubeSource(fccs_DataSource);
    FCube.SetActive(true);
    FData.Close();
    FSlice.SetCube(&FCube);
  }
  TfcxCube& Cube() { return FCube; }
  TfcxSlice& Slice() { return FSlice; }

 private:
  rtl::TMemDataSet FData;
  TfcxTestDataSource FSource;
  TfcxCube FCube;
  TfcxSlice FSlice;
};

TBenchCube& CubeOf(int ARecords) {
  static std::map<int, std::unique_ptr<TBenchCube>> LCubes;
  auto& LCube = LCubes[ARecords];
  if (!LCube) LCube = std::make_unique<TBenchCube>(ARecords);
  return *LCube;
}

// The axis of levels ALevels (column numbers, outermost first), as a bit-packed argument.
void PlaceFields(TBenchCube& ACube, int64_t ALevels) {
  TfcxAxisContainer& LX = *ACube.Slice().XAxisContainer();
  ACube.Slice().BeginUpdate();
  while (LX.Fields().Count() > 0) LX.RemoveField(LX.Fields().Count() - 1);
  for (int64_t L = ALevels; L != 0; L /= 10)
    LX.AddSliceFieldToRegion(ACube.Slice().GetSliceFieldByName(kColumns[L % 10 - 1]),
                             0, false);
  ACube.Slice().EndUpdate();
}

std::string LevelsLabel(int64_t ALevels) {
  std::string L;
  for (; ALevels != 0; ALevels /= 10) L = std::string(kColumns[ALevels % 10 - 1]) + (L.empty() ? "" : ",") + L;
  return L;
}

// Arg 0: records; arg 1: the levels as decimal digits, 1-based column numbers (23 = id1,id2).
void FillTree(benchmark::State& AState) {
  const int LRecords = static_cast<int>(AState.range(0));
  TBenchCube& LCube = CubeOf(LRecords);
  PlaceFields(LCube, AState.range(1));
  TfcxAxisSourceTree LTree(LCube.Slice().XAxisContainer());
  int64_t LPeak = 0;
  for (auto _ : AState) {
    LTree.ClearTree();
    const int64_t LBefore = GHeld.load();
    GPeak.store(LBefore);
    LTree.FillTree();
    LPeak = std::max<int64_t>(LPeak, GPeak.load() - LBefore);
    benchmark::DoNotOptimize(LTree.Records().data());
  }
  AState.SetLabel(LevelsLabel(AState.range(1)));
  AState.counters["per_record"] = benchmark::Counter(
      LRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["peak_bytes"] = static_cast<double>(LPeak);
  AState.counters["nodes"] = LTree.NodeCount(LTree.LevelCount() - 1);
}

// The baseline: one pass reading the dictionary position of id1 and id2 of every record.
void ReadTwoFields(benchmark::State& AState) {
  const int LRecords = static_cast<int>(AState.range(0));
  TBenchCube& LCube = CubeOf(LRecords);
  const TfcxSourceHolder& LHolder = LCube.Cube().SourceHolder();
  auto LField = [&](const char* AName) {
    return static_cast<TfcxCommonUVField*>(LCube.Cube().Fields().GetItem(LCube.Cube().FieldIndex(AName)));
  };
  TfcxCommonUVField* F1 = LField("id1");
  TfcxCommonUVField* F2 = LField("id2");
  const TfcxDataTypeProcessor& P1 = F1->UniqueValues()->DataTypeProcessor();
  const TfcxDataTypeProcessor& P2 = F2->UniqueValues()->DataTypeProcessor();
  const int S1 = F1->Index(), S2 = F2->Index();
  for (auto _ : AState) {
    int64_t LSum = 0;
    for (int R = 0; R < LRecords; ++R)
      LSum += P1.GetIndex(LHolder.GetEntry(R, S1)) * 128 + P2.GetIndex(LHolder.GetEntry(R, S2));
    benchmark::DoNotOptimize(LSum);
  }
  AState.counters["per_record"] = benchmark::Counter(
      LRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void TreeArgs(benchmark::internal::Benchmark* B) {
  for (int64_t N : {1'000'000, 10'000'000})
    for (int64_t L : {1, 2, 5, 23, 45, 123, 245, 1234, 2345}) B->Args({N, L});
}

}  // namespace

BENCHMARK(ReadTwoFields)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FillTree)
    ->Apply(TreeArgs)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
