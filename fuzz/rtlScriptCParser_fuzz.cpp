// The C-like front ends: the first byte picks C++Script (even) or JScript (odd), the rest is the
// script. Every input compiles or gives a compile error; a program then runs its main block under
// a small step budget and ends in a result or a script error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/script/rtlScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize == 0) return 0;
  rtl::TScript LScript;
  LScript.SetLanguage(AData[0] & 1 ? "JScript" : "C++Script");
  LScript.SetStepLimit(20'000);
  LScript.SetText(std::string_view(reinterpret_cast<const char*>(AData) + 1, ASize - 1));
  if (!LScript.Compile()) return 0;
  try {
    LScript.Execute();
  } catch (const rtl::EScriptError&) {
  }
  return 0;
}
