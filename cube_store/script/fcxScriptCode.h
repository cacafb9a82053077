// Script code templates of the four script languages and the helpers that write, find and remove
// generated procedures in script lines. A language's words come from the engine text "Tfcx" +
// language (proc, begin, end, lastend, assign); the parameter lists of the event types
// "TfcxGetValue" and "TfcxGetValue2" from the engine text of that name, one line per language.
// Procedures and the main block are found by each language's block structure (begin/end, case
// and try in PascalScript, braces in C++Script and JScript, sub/end sub in BasicScript), skipping
// comments and quoted text; in BasicScript and JScript the main block is the code after the last
// procedure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cube_store/component/fcxComponent.h"

using TfcxCodeLines = std::vector<std::string>;

// Adds the six templates to the engine texts; the helpers below do it on first use too.
void fcxRegisterCodeTemplates();

// The value of AWord in the template of ALanguage; empty when there is no such template or word.
std::string fcxCodeWord(const std::string& ALanguage, const std::string& AWord);
// The parameter list of AEventType for ALanguage; empty when either is unknown.
std::string fcxCodeParams(const std::string& AEventType, const std::string& ALanguage);
// Replaces ALines by the skeleton of ALanguage: begin, an empty line and lastend for a language
// with a lastend word; no lines otherwise.
void fcxCodeNewScript(TfcxScriptStringList& ALines, const std::string& ALanguage);
// The line before which new procedures go, writing the skeleton first into lines that are empty
// or one empty line: the main block's opening line in PascalScript and C++Script, the line after
// the last procedure and its blank lines (0 without one) in BasicScript and JScript. -1 when it cannot be found.
int fcxCodeMainBlockLine(TfcxScriptStringList& ALines, const std::string& ALanguage);

// Inserts at the main block line: the header (proc word, a blank, AName, the parameter list),
// ALocals, the begin word (when the language has one), ABody, the end word and an empty line.
// Returns the index of the end line. Raises rtl::Exception "Could not locate the main proc" (the
// lines unchanged) when there is no main block line.
int fcxCodeInsertProc(TfcxScriptStringList& ALines, const std::string& ALanguage,
                      const std::string& AEventType, const TfcxCodeLines& ABody,
                      const TfcxCodeLines& ALocals, const std::string& AName);
// The same with no locals and one empty body line.
int fcxCodeInsertEmptyProc(TfcxScriptStringList& ALines, const std::string& ALanguage,
                           const std::string& AEventType, const std::string& AName);
// A TfcxGetValue procedure whose body is "Result" + assign word + AExpression.
int fcxCodeAddValueProc(TfcxScriptStringList& ALines, const std::string& ALanguage,
                        const std::string& AName, const std::string& AExpression);
// The line (leading blanks aside) that starts with proc word + " " + AName + "(" ignoring case and
// whose rest from the "(" on, trimmed, is the event's parameter list ignoring case; -1 when none.
int fcxCodeFindProc(const TfcxScriptStringList& ALines, const std::string& ALanguage,
                    const std::string& AName, const std::string& AEventType);
// The line that closes the body of that procedure; -1 when there is no such procedure or its
// block is not closed.
int fcxCodeFindProcEnd(const TfcxScriptStringList& ALines, const std::string& ALanguage,
                       const std::string& AName, const std::string& AEventType);
// Deletes the procedure from its header to its end line and the blank lines after it; nothing
// when there is no such procedure. Raises "Could not locate the main proc" (the lines unchanged)
// when there is no main block line or the procedure's block is not closed.
void fcxCodeRemoveProc(TfcxScriptStringList& ALines, const std::string& ALanguage,
                       const std::string& AEventType, const std::string& AName);
// fcxCodeRemoveProc, then fcxCodeInsertProc; returns the index of the new end line.
int fcxCodeReplaceProc(TfcxScriptStringList& ALines, const std::string& ALanguage,
                       const std::string& AEventType, const TfcxCodeLines& ABody,
                       const TfcxCodeLines& ALocals, const std::string& AName);
// Replaces AList by the names of the procedures whose header has the event's parameter list.
void fcxCodeListProcs(const TfcxScriptStringList& ALines, const std::string& ALanguage,
                      const std::string& AEventType, TfcxCodeLines& AList);

// AText as a text literal of ALanguage, safe for any text: 'it''s' in PascalScript (control
// characters as #n), "it""s" in BasicScript (control characters joined as Chr(n)), "it\"s" in
// C++Script and JScript (backslash escapes). Unknown languages get the PascalScript form.
std::string fcxCodeQuote(const std::string& ALanguage, const std::string& AText);
// ABase indexed by AArgs, both already code of ALanguage: ABase(AArgs) in BasicScript, else
// ABase[AArgs].
std::string fcxCodeIndex(const std::string& ALanguage, const std::string& ABase,
                         const std::string& AArgs);

// Finds from AStart (0-based) the first top-level block from AOpen to its matching AClose (nested
// blocks of the same delimiters counted), ignoring delimiters inside single- or double-quoted
// text. On success AStart is the position of AOpen, AEnd that of the last character of AClose and
// AInner the text between them. Without one (or when it is not closed) AEnd equals AStart, AInner
// is empty and the result is false.
bool fcxCodeExtractBlock(std::string_view AText, std::string_view AOpen, std::string_view AClose,
                         size_t& AStart, size_t& AEnd, std::string& AInner);
