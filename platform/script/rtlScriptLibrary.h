// The standard library of the scripts: math, text, date and variant functions. Math functions
// give Null for a Null argument; texts count characters from 1 in UTF-16 units, as Delphi does.
// Nothing here reaches files, processes, the network or the environment.
#pragma once

namespace rtl {
class TScript;
}

namespace rtl::script {

// Declares the library in AEngine (the global engine).
void RegisterLibrary(TScript& AEngine);

}  // namespace rtl::script
