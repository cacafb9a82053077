// The PascalScript front end: parses a program and builds its tree into the engine, resolving
// every name to its storage as it goes (procedures may be used before their declaration). Raises
// EScriptError with the position of the first error. Internal to the engine.
#pragma once

#include <string_view>

namespace rtl {
class TScript;
}

namespace rtl::script {

// Compiles AEngine's text into its (cleared) program.
void CompilePascal(TScript& AEngine);

}  // namespace rtl::script
