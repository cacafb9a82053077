// The BasicScript front end: every input compiles or gives a compile error; a program then runs
// its main block under a small step budget and ends in a result or a script error, never a crash
// or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/script/rtlScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  rtl::TScript LScript;
  LScript.SetLanguage("BasicScript");
  LScript.SetStepLimit(20'000);
  LScript.SetText(std::string_view(reinterpret_cast<const char*>(AData), ASize));
  if (!LScript.Compile()) return 0;
  try {
    LScript.Execute();
  } catch (const rtl::EScriptError&) {
  }
  return 0;
}
