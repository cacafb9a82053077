/*
 * Translates the bracketed names of a formula into item lookups in the chosen script language.
 * fcxRewriteFormula scans the text once from left to right, uses NameEnd to find where a name
 * closes, and lets fcxScriptItemValue write the reference. Inserted text is not scanned again.
 */
#include "slice_engine/script/fcxScriptLanguage.h"

#include "cube_store/script/fcxScriptCode.h"

bool fcxIsScriptLanguage(const std::string& ALanguage) {
  std::string l = ALanguage;
  // Only ASCII letters are folded, so the result does not depend on the locale.
  for (char& c : l)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return l == "pascalscript" || l == "c++script" || l == "basicscript" || l == "jscript";
}

std::string fcxScriptItemValue(const std::string& ALanguage, const std::string& AObject,
                               const std::string& AName) {
  return fcxCodeIndex(ALanguage, AObject + ".ItemByName", fcxCodeQuote(ALanguage, AName)) +
         ".CurrentValue";
}

namespace {

// The end of the bracketed name that opens at AOpen (nested brackets counted; a quote inside is
// part of the name); npos when it is not closed.
size_t NameEnd(const std::string& AText, size_t AOpen) {
  // Depth returns to 0 at the bracket that matches the first: in "[a[b]c]" it goes 1, 2, 1, 0 and
  // the result is 6, so the name is "a[b]c".
  int LDepth = 0;
  for (size_t i = AOpen; i < AText.size(); ++i) {
    if (AText[i] == '[') ++LDepth;
    else if (AText[i] == ']' && --LDepth == 0) return i;
  }
  return std::string::npos;
}

}  // namespace

std::string fcxRewriteFormula(const std::string& ALanguage, const TfcxExpression& AExpression,
                              const TfcxNameTest& AHasMeasure, const TfcxNameTest& AHasDimension) {
  const std::string& LText = AExpression.Text;
  std::string r;
  for (size_t i = 0; i < LText.size();) {
    const char c = LText[i];
    if (c == '\'' || c == '"') {
      // Quoted text of the formula stays as it is, brackets included.
      size_t LClose = LText.find(c, i + 1);
      // An unclosed quote takes the rest of the text with it. A doubled quote inside a literal
      // works as two adjacent quoted pieces, both copied unchanged.
      size_t LEnd = LClose == std::string::npos ? LText.size() : LClose + 1;
      r.append(LText, i, LEnd - i);
      i = LEnd;
      continue;
    }
    size_t LClose = c == '[' ? NameEnd(LText, i) : std::string::npos;
    // An opening bracket that is never closed is copied like an ordinary character.
    if (LClose == std::string::npos) {
      r += c;
      ++i;
      continue;
    }
    // For "[Sales]*2" LClose is 6, the name is the 5 characters from position 1, and scanning goes
    // on at 7 with "*2".
    const std::string LName = LText.substr(i + 1, LClose - i - 1);
    // With UseFields the name is not tested, so an unknown field still becomes a lookup. Otherwise
    // a measure wins over a dimension of the same name.
    if (AExpression.UseFields) r += fcxScriptItemValue(ALanguage, "SliceFields", LName);
    else if (AHasMeasure && AHasMeasure(LName)) r += fcxScriptItemValue(ALanguage, "Measures", LName);
    else if (AHasDimension && AHasDimension(LName))
      r += fcxScriptItemValue(ALanguage, "Dimensions", LName);
    else r += LName;
    i = LClose + 1;
  }
  return r;
}
