// Building a dictionary the way a cube load from a typed column does (AddNewValues in batches of
// 64 records, then the sort), and one AddNewValue per record as the other loads do, for integer and
// text columns shaped like id1 (100 distinct values) and id3 (N/100 distinct values) of the
// group-by data set, and sorting a million distinct texts with the collation.
// Counters: per_value (seconds of load and sort per record, "7.5n" is 7.5 ns), bytes_per_distinct
// (memory the dictionary holds after the load, per distinct value, as it reports it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cube_store/dictionary/fcxBaseUniqueValues.h"
#include "cube_store/format/fcxDefaultSettings.h"
#include "platform/base/rtlCollation.h"

namespace {

constexpr int CRecords = 10'000'000;
constexpr int CBatch = 64;

class TBenchField : public IfcxUVField {
 public:
  explicit TBenchField(TfcxDataType AType) : FType(AType) {}
  TfcxDataType DataType() const override { return FType; }
  bool CaseSensitive() const override { return true; }
  const std::string& NullStr() const override { return FNull; }
  void SetNullStr(const std::string& AValue) override { FNull = AValue; }
  const std::string& CubeFieldName() const override { return FNull; }
  int Index() const override { return 0; }
  bool LegacyTextLoad() const override { return false; }
  bool CubeAppending() const override { return false; }
  const TfcxFormat* DefaultFormat(TfcxDataType) const override { return nullptr; }
  void AddSortTime(uint32_t) override {}

 private:
  TfcxDataType FType;
  std::string FNull = "Null";
};

// The value of every record: a uniform draw among ADistinct values, fixed seed.
const std::vector<uint32_t>& Draws(int ADistinct) {
  static std::vector<uint32_t> L100, L100k;
  std::vector<uint32_t>& LDraws = ADistinct == 100 ? L100 : L100k;
  if (LDraws.empty()) {
    std::mt19937 LRandom(ADistinct);
    std::uniform_int_distribution<uint32_t> LDist(1, static_cast<uint32_t>(ADistinct));
    LDraws.resize(CRecords);
    for (uint32_t& LDraw : LDraws) LDraw = LDist(LRandom);
  }
  return LDraws;
}

void Finish(benchmark::State& AState, int ADistinct, size_t ABytes) {
  AState.counters["per_value"] = benchmark::Counter(
      CRecords, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  AState.counters["bytes_per_distinct"] = static_cast<double>(ABytes) / ADistinct;
}

// Arg 1: the distinct values; arg 2: 1 for batches, 0 for one value at a time.
void BuildIntegers(benchmark::State& AState) {
  const int LDistinct = static_cast<int>(AState.range(0));
  const bool LBatches = AState.range(1) != 0;
  const std::vector<uint32_t>& LDraws = Draws(LDistinct);
  std::vector<int64_t> LInts(LDraws.begin(), LDraws.end());
  TBenchField LField(fcdt_Integer);
  size_t LBytes = 0;
  for (auto _ : AState) {
    TfcxBaseUniqueValues LDict(LField, nullptr, false);
    LDict.SetLoading(true);
    TfcxCommonUV LEntries[CBatch];
    if (LBatches) {
      LDict.ExpectValues(CRecords);
      TfcxValueBatch LBatch;
      LBatch.Kind = TfcxValueBatch::vbInt;
      for (int I = 0; I < CRecords; I += CBatch) {
        LBatch.Count = std::min(CBatch, CRecords - I);
        LBatch.Ints = LInts.data() + I;
        LDict.AddNewValues(LBatch, LEntries);
      }
    } else {
      TfcxRawValue LRaw = TfcxRawValue::OfInt(0);
      for (const int64_t LValue : LInts) {
        LRaw.Int = LValue;
        LDict.AddNewValue(LRaw, LEntries[0]);
      }
    }
    LDict.Sort(true);
    LDict.SetIndex();
    LDict.SetLoading(false);
    LDict.Recapacity();
    LBytes = LDict.AllocatedBytes();
    benchmark::DoNotOptimize(LEntries[0]);
    if (LDict.Count() != LDistinct) AState.SkipWithError("wrong count");
  }
  Finish(AState, LDistinct, LBytes);
}

// The text column as a dataset would deliver it: the records one after the other.
struct TTextRow {
  char Text[15];
  uint8_t Length;
};

void BuildTexts(benchmark::State& AState) {
  const int LDistinct = static_cast<int>(AState.range(0));
  const bool LBatches = AState.range(1) != 0;
  std::vector<TTextRow> LRows;
  LRows.reserve(CRecords);
  for (const uint32_t LDraw : Draws(LDistinct)) {
    TTextRow LRow;
    LRow.Length = static_cast<uint8_t>(std::snprintf(
        LRow.Text, sizeof LRow.Text, LDistinct == 100 ? "id%03u" : "id%010u", LDraw));
    LRows.push_back(LRow);
  }
  rtl::SetCollationLocale("en_US");
  TBenchField LField(fcdt_String);
  size_t LBytes = 0;
  for (auto _ : AState) {
    TfcxBaseUniqueValues LDict(LField, nullptr, false);
    LDict.SetLoading(true);
    TfcxCommonUV LEntries[CBatch];
    if (LBatches) {
      LDict.ExpectValues(CRecords);
      std::string_view LTexts[CBatch];
      TfcxValueBatch LBatch;
      LBatch.Kind = TfcxValueBatch::vbText;
      LBatch.Texts = LTexts;
      for (int I = 0; I < CRecords; I += CBatch) {
        LBatch.Count = std::min(CBatch, CRecords - I);
        for (int K = 0; K < LBatch.Count; ++K)
          LTexts[K] = std::string_view(LRows[I + K].Text, LRows[I + K].Length);
        LDict.AddNewValues(LBatch, LEntries);
      }
    } else {
      TfcxRawValue LRaw = TfcxRawValue::OfText("");
      for (const TTextRow& LRow : LRows) {
        LRaw.Text.assign(LRow.Text, LRow.Length);
        LDict.AddNewValue(LRaw, LEntries[0]);
      }
    }
    LDict.Sort(true);
    LDict.SetIndex();
    LDict.SetLoading(false);
    LDict.Recapacity();
    LBytes = LDict.AllocatedBytes();
    benchmark::DoNotOptimize(LEntries[0]);
    if (LDict.Count() != LDistinct) AState.SkipWithError("wrong count");
  }
  Finish(AState, LDistinct, LBytes);
}

// A million distinct texts in random order, sorted by the first-step sort's routine. Arg 0:
// ASCII texts ("id%010d"), arg 1: the same with an accented letter, which needs collation keys.
void SortTexts(benchmark::State& AState) {
  constexpr int CCount = 1'000'000;
  rtl::SetCollationLocale("en_US");
  TBenchField LField(fcdt_String);
  TfcxBaseUniqueValues LDict(LField, nullptr, false);
  TfcxDataTypeProcessor& P = LDict.DataTypeProcessor();
  std::vector<TfcxCommonUV> LEntries;
  std::vector<int> LOrder(CCount);
  std::iota(LOrder.begin(), LOrder.end(), 0);
  std::shuffle(LOrder.begin(), LOrder.end(), std::mt19937(5));
  for (const int I : LOrder) {
    char LBuffer[32];
    std::snprintf(LBuffer, sizeof LBuffer, AState.range(0) ? "\xC3\xA9%010d" : "id%010d", I);
    LEntries.push_back(P.NewUValue(TfcxRawValue::OfText(LBuffer)));
  }
  for (auto _ : AState) {
    std::vector<TfcxCommonUV> LWork = LEntries;
    P.SortEntries(LWork);
    benchmark::DoNotOptimize(LWork.data());
  }
  AState.counters["per_text"] = benchmark::Counter(
      CCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BuildIntegers)
    ->ArgsProduct({{100, 100'000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BuildTexts)->ArgsProduct({{100, 100'000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(SortTexts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
