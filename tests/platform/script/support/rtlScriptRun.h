// Runs a script's main block for the script tests.
#pragma once

#include <string>

#include "platform/script/rtlScript.h"

namespace rtl {

// Compiles and runs the main block of ASource in ALanguage and returns the global R as text:
// "Null", "Empty", its value, or "compile: ..." / "error: ..." with the message.
inline std::string RunScriptR(const std::string& ASource,
                              const std::string& ALanguage = "PascalScript") {
  TScript s;
  s.SetLanguage(ALanguage);
  s.SetText(ASource);
  if (!s.Compile()) return "compile: " + s.ErrorMsg();
  try {
    s.Execute();
  } catch (const EScriptError& e) {
    return std::string("error: ") + e.what();
  }
  Variant r = s.Value("R");
  if (r.IsNull()) return "Null";
  if (r.IsEmpty()) return "Empty";
  return r.AsString();
}

}  // namespace rtl
