// The front end of the C-like languages, C++Script and JScript, on the tree of the engine.
// C++Script: typed declarations ("Variant x = 1;", "int i;"), functions "Type Name(params) { }"
// with "Type &Name" reference parameters and "void" for a procedure, and a main block "{ }".
// JScript: "var" declarations, "function Name(a, b) { }" whose parameters are all by reference
// (a plain value is passed as a copy), and the main block made of the top-level statements.
// Both: blocks in braces, if/else, while, do/while, for (;;), break, continue, return,
// try/catch/finally (the caught error is not passed to catch's name), the C operators with "/"
// as real division, "? :", "=" and "+= -= *= /= ++ --" on variables. A semicolon may be left out
// at the end of a line or before "}". Internal to the engine.
#pragma once

#include "platform/script/rtlScriptCompiler.h"

namespace rtl::script {

// Compiles AEngine's text as C++Script (AJScript false) or JScript into its (cleared) program.
void CompileCLike(TScript& AEngine, bool AJScript);

}  // namespace rtl::script
