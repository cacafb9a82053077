// Display formatting costs: 10^6 values per iteration through one TfcxFormat, whose format string
// is parsed on the first value only. "per_value" is the time of one value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "cube_store/format/fcxFormats.h"
#include "platform/base/rtlFormatSettings.h"

namespace {

constexpr int64_t kValues = 1000000;

// Runs from -5000.5 at index 0 to 1229487.155 at index 99999, then repeats. Indices up to 405 give
// negative values, so signs and thousands separators both occur.
double ValueAt(int64_t AIndex) { return static_cast<double>(AIndex % 100000) * 12.345 - 5000.5; }

void Run(benchmark::State& AState, TfcxFormatKind AKind, const std::string& AFormatStr,
         rtl::Variant (*AValue)(int64_t)) {
  // Fixes the separators and date patterns, so that results do not depend on the user's settings.
  rtl::UserFormatSettings() = rtl::TFormatSettings::EnglishUS();
  TfcxFormat LFormat;
  LFormat.TypeFormat().SetKind(AKind);
  LFormat.TypeFormat().SetFormatStr(AFormatStr);
  size_t LLength = 0;
  for (auto _ : AState) {
    // Making the Variant through AValue is part of the measured time. Summing the lengths uses
    // every formatted string.
    for (int64_t I = 0; I < kValues; ++I) LLength += LFormat.FormatData(AValue(I)).size();
    benchmark::DoNotOptimize(LLength);
  }
  AState.SetItemsProcessed(AState.iterations() * kValues);
  // The inverted rate is time per value: an iteration of 0.2 s over 10^6 values shows as 200n.
  AState.counters["per_value"] = benchmark::Counter(
      static_cast<double>(kValues),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

rtl::Variant Double(int64_t AIndex) { return rtl::Variant(ValueAt(AIndex)); }
// Day numbers go from 36526 to 56525 and repeat, so each date is formatted 50 times per iteration.
rtl::Variant Date(int64_t AIndex) { return rtl::Variant::FromDate(36526.0 + AIndex % 20000); }

void BM_DoublesNumberFormat(benchmark::State& AState) {
  Run(AState, fkNumeric, "%2.2n", Double);
}
BENCHMARK(BM_DoublesNumberFormat)->Unit(benchmark::kMillisecond);

void BM_DoublesPicture(benchmark::State& AState) { Run(AState, fkNumeric, "#,##0.00", Double); }
BENCHMARK(BM_DoublesPicture)->Unit(benchmark::kMillisecond);

void BM_DatesShortDate(benchmark::State& AState) {
  Run(AState, fkDateTime, rtl::TFormatSettings::EnglishUS().ShortDateFormat, Date);
}
BENCHMARK(BM_DatesShortDate)->Unit(benchmark::kMillisecond);

}  // namespace
