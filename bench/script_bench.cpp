// script_bench: times one compiled formula call against a host object, the way a slice calls a
// formula per cell, and prints "task=call calls_per_second=N". Usage: script_bench [--calls N]
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/script/rtlScript.h"

namespace {

struct TBenchMeasure {
  std::string Name;
  double Value = 0;
};

struct TBenchMeasures {
  std::vector<TBenchMeasure> Items;
};

}  // namespace

int main(int argc, char** argv) {
  long long LCalls = 20'000'000;
  // The bound i + 1 < argc guarantees a value after the option; a trailing --calls is ignored, and
  // of several the last one wins.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--calls") == 0) LCalls = std::atoll(argv[i + 1]);

  TBenchMeasures LModel;
  LModel.Items = {{"Quantity", 3.0}, {"Sales", 21.5}};
  rtl::TScript LEngine;
  rtl::TScriptClass& LMeasure = LEngine.AddClass("TMeasure", "TPersistent");
  LMeasure.AddProperty("CurrentValue",
                       [](void* AItem, const rtl::TScriptArgs&, rtl::TScriptValue& AResult) {
                         AResult.V = static_cast<TBenchMeasure*>(AItem)->Value;
                       });
  rtl::TScriptClass& LMeasures = LEngine.AddClass("TMeasures", "TPersistent");
  LMeasures.AddIndexedProperty(
      "ItemByName", 1,
      [&LMeasure](void* AModel, const rtl::TScriptArgs& AArgs, rtl::TScriptValue& AResult) {
        auto& LItems = static_cast<TBenchMeasures*>(AModel)->Items;
        const rtl::Variant& LName = AArgs[0].V;
        TBenchMeasure* LFound = nullptr;
        // The type is checked first because RawString reads the variant as text without a
        // conversion.
        if (LName.VarType() == rtl::varString)
          for (TBenchMeasure& m : LItems)
            if (m.Name == LName.RawString()) LFound = &m;
        // LFound points into Items, so the vector must not grow or shrink while a script may still
        // use the pointer. It stays null when no name matches.
        AResult = rtl::TScriptValue{LFound, &LMeasure};
      },
      {}, true);
  LEngine.AddObject("Measures", &LModel, &LMeasures);
  LEngine.SetText(
      "procedure fcxExpression_0(var Result: Variant);\nbegin\n"
      "Result:=Measures.ItemByName['Sales'].CurrentValue * 2\nend;\n\nbegin\n\nend.\n");
  if (!LEngine.Compile()) {
    std::fprintf(stderr, "compile failed: %s\n", LEngine.ErrorMsg().c_str());
    return 1;
  }
  const rtl::TScriptProc* LProc = LEngine.FindProc("fcxExpression_0");
  rtl::Variant LResult;
  double LSum = 0;
  // CPU time of this thread alone, reported beside the wall clock: time spent waiting for a
  // processor shows in the latter only.
  auto CpuSeconds = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  const double LCpuStart = CpuSeconds();
  auto LStart = std::chrono::steady_clock::now();
  for (long long i = 0; i < LCalls; ++i) {
    // The span's single element stands for the procedure's var parameter Result, so each call
    // overwrites LResult.
    LEngine.Call(LProc, std::span<rtl::Variant>(&LResult, 1));
    // RawDouble needs a variant that holds a double, which the product of the double CurrentValue
    // and 2 supplies.
    LSum += LResult.RawDouble();
  }
  double LSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - LStart).count();
  const double LCpu = CpuSeconds() - LCpuStart;
  // Each call gives 21.5 * 2 = 43, so the default 20,000,000 calls add up to 860,000,000. Partial
  // sums are whole numbers, which a double holds exactly up to 2^53, so comparing without a
  // tolerance works below that.
  if (LSum != 43.0 * static_cast<double>(LCalls)) {
    std::fprintf(stderr, "wrong result: %f\n", LSum);
    return 1;
  }
  std::printf("task=call calls=%lld seconds=%.3f calls_per_second=%.0f cpu_seconds=%.3f "
              "cpu_calls_per_second=%.0f\n",
              LCalls, LSeconds, static_cast<double>(LCalls) / LSeconds, LCpu,
              static_cast<double>(LCalls) / LCpu);
  return 0;
}
