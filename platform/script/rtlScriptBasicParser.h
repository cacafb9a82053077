// The front end of BasicScript on the tree of the engine: one statement a line (or several
// parted by ":"), "sub Name(a, b) ... end sub" and "function Name(a) ... end function" (the
// function's name takes its result), parameters by reference unless "ByVal" (a plain value is
// passed as a copy), "dim a [as Type]", if/then/elseif/else/end if (also on one line),
// for/to/step/next, while/wend, do/loop with while or until, select case, exit sub/function/for/do,
// "call", "set". Operators: "/" real division, "\" integer division, mod, "^" power, "&" joins
// texts, = <> < > <= >= and is, not/and/or/xor. Indexes and indexed properties take parentheses.
// The main block is the statements outside the procedures. Internal to the engine.
#pragma once

#include "platform/script/rtlScriptCompiler.h"

namespace rtl::script {

// Compiles AEngine's text as BasicScript into its (cleared) program.
void CompileBasic(TScript& AEngine);

}  // namespace rtl::script
