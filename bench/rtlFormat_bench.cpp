// Cell formatting costs: each format one-shot (parsed per value) against its compiled form applied
// into a reused buffer, as the display formats do.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/rtlConvert.h"
#include "platform/format/rtlFormat.h"
#include "platform/format/rtlFormatCache.h"

namespace {

// Runs from -5000.5 at index 0 to 1229487.155 at index 99999, then repeats. The first 406 values
// are negative, so a format with a section of its own for negatives gets to use both.
double ValueAt(int64_t AIndex) { return static_cast<double>(AIndex % 100000) * 12.345 - 5000.5; }

void BM_FormatOneShot(benchmark::State& AState) {
  int64_t i = 0;
  for (auto _ : AState) benchmark::DoNotOptimize(rtl::Format("%2.2n", {ValueAt(i++)}));
}
BENCHMARK(BM_FormatOneShot);

void BM_FormatCompiled(benchmark::State& AState) {
  // Built before the loop, so parsing the format stays out of the measured time.
  const rtl::TCompiledFormat format("%2.2n");
  std::string out;
  int64_t i = 0;
  for (auto _ : AState) {
    // AppendTo adds to what is there, so without clear the text would grow with each pass;
    // clearing keeps the buffer for reuse in practice.
    out.clear();
    format.AppendTo(out, rtl::Variant(ValueAt(i++)));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FormatCompiled);

void BM_FormatFloatOneShot(benchmark::State& AState) {
  int64_t i = 0;
  for (auto _ : AState) benchmark::DoNotOptimize(rtl::FormatFloat("#,##0.00;(#,##0.00)", ValueAt(i++)));
}
BENCHMARK(BM_FormatFloatOneShot);

void BM_FormatFloatCompiled(benchmark::State& AState) {
  const rtl::TCompiledFloatFormat format("#,##0.00;(#,##0.00)");
  std::string out;
  int64_t i = 0;
  for (auto _ : AState) {
    out.clear();
    format.AppendTo(out, ValueAt(i++));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FormatFloatCompiled);

void BM_FormatDateTimeOneShot(benchmark::State& AState) {
  int64_t i = 0;
  // The dates are whole days from 45000 to 49999, so the time of day is midnight in each of them.
  for (auto _ : AState)
    benchmark::DoNotOptimize(rtl::FormatDateTime("dddd, d mmmm yyyy hh:nn", 45000.0 + (i++ % 5000)));
}
BENCHMARK(BM_FormatDateTimeOneShot);

void BM_FormatDateTimeCompiled(benchmark::State& AState) {
  const rtl::TCompiledDateTimeFormat format("dddd, d mmmm yyyy hh:nn");
  std::string out;
  int64_t i = 0;
  for (auto _ : AState) {
    out.clear();
    // The same 5000 days as in the one-shot case, which keeps the two timings comparable.
    format.AppendTo(out, 45000.0 + (i++ % 5000));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FormatDateTimeCompiled);

}  // namespace
