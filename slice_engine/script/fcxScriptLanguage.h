// The script languages of a slice's formulas and what the bracketed names of a formula become in
// each: the reference to a slice field, a measure or a dimension written with the language's own
// quoting and indexing, so that any name compiles.
#pragma once

#include <functional>
#include <string>

#include "cube_store/script/fcxExpression.h"

// "PascalScript", "C++Script", "BasicScript" or "JScript", any case.
bool fcxIsScriptLanguage(const std::string& ALanguage);

// AObject.ItemByName[AName].CurrentValue in ALanguage ("Measures.ItemByName(\"Sales\")..." in
// BasicScript), AName quoted by fcxCodeQuote.
std::string fcxScriptItemValue(const std::string& ALanguage, const std::string& AObject,
                               const std::string& AName);

// Whether the slice knows a measure or a dimension of that name.
using TfcxNameTest = std::function<bool(const std::string&)>;

// AExpression's text with each [name] outside quoted text replaced by the value of the slice
// field of that name (UseFields), else of the measure, else of the dimension, else by the bare
// name. A quote inside the brackets is part of the name, so any name can be written.
std::string fcxRewriteFormula(const std::string& ALanguage, const TfcxExpression& AExpression,
                              const TfcxNameTest& AHasMeasure, const TfcxNameTest& AHasDimension);
