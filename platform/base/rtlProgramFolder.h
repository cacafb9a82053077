// Where the running program lives, for files installed beside it.
#pragma once

#include <string>

namespace rtl {

// The folder of the running executable, without a trailing separator; empty when the system
// does not say.
std::string ProgramFolder();

}  // namespace rtl
