/*
 * Finds, inserts, replaces and removes procedures in script text, working on whole lines and
 * 0-based line indexes. A small tokenizer skips comments and quoted text, and a scanner per
 * language family turns its tokens into procedure and main block positions. Keywords and parameter
 * lists come from string resources registered on first lookup. Edits start from the main block's
 * line, which also fills an empty script with a skeleton, so even a lookup made for an edit can
 * change the lines. Procedures are matched by header text and by event parameters, then paired
 * with the scan to find their end.
 */
#include "cube_store/script/fcxScriptCode.h"

#include <algorithm>

#include "cube_store/base/fcxTypes.h"
#include "platform/base/rtlExceptions.h"

namespace {

// Changes ASCII letters only and keeps the length, so a position found in the lowered copy is
// valid in the original text too.
std::string Lower(std::string_view AText) {
  std::string s(AText);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Strips control characters as well as spaces. The result is a view into the caller's text and
// must not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view AText, std::string_view APrefix) {
  return AText.size() >= APrefix.size() && Lower(AText.substr(0, APrefix.size())) == Lower(APrefix);
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The static's initializer registers the templates once, on the first lookup. Lookups call this
// before they ask the resources for a key.
void EnsureTemplates() {
  static const bool LDone = (fcxRegisterCodeTemplates(), true);
  (void)LDone;
}

[[noreturn]] void CantFindProc() {
  throw rtl::Exception(fcxGetResources().Get("dsCantFindProc"));
}

// Languages that share comment, quote and block rules. Other has no scanner, so its scripts yield
// no procedures and no main block.
enum class TFamily { Pascal, CLike, Basic, Other };

TFamily FamilyOf(const std::string& ALanguage) {
  std::string l = Lower(ALanguage);
  if (l == "pascalscript") return TFamily::Pascal;
  if (l == "c++script" || l == "jscript") return TFamily::CLike;
  if (l == "basicscript") return TFamily::Basic;
  return TFamily::Other;
}

// The top-level structure of a script: its procedures (header and closing line) and its main
// block (opening and closing line), found by the language's blocks.
struct TProcSpan {
  int Header = -1;
  int End = -1;  // -1: the block is not closed
};
struct TCodeScan {
  std::vector<TProcSpan> Procs;
  // Both are set together when the main block closes, so an unclosed main block leaves them at -1.
  int MainOpen = -1;
  int MainClose = -1;
};

// Walks the words and delimiters of one line after another, outside comments and quoted text.
class TCodeWalker {
 public:
  // Keeps a reference to the lines, which must stay alive and unchanged during the walk.
  TCodeWalker(const std::vector<std::string>& ALines, TFamily AFamily)
      : FLines(ALines), FFamily(AFamily) {}
  // Calls AOnToken(line, token) for each word (lower case) and each "{", "}", ".", ";", "(".
  template <class F>
  void Walk(F&& AOnToken) {
    // The comment state lives outside the line loop because a block comment can span lines. The
    // kind remembers which opening mark was seen, so that "*)" does not end a "{" comment.
    bool LBlockComment = false;  // { } or (* *) in Pascal, /* */ in C
    char LBlockKind = 0;
    for (int n = 0; n < static_cast<int>(FLines.size()); ++n) {
      const std::string& s = FLines[n];
      size_t i = 0;
      while (i < s.size()) {
        char c = s[i];
        if (LBlockComment) {
          if (LBlockKind == '{' && c == '}') {
            LBlockComment = false;
          } else if (LBlockKind == '(' && c == '*' && i + 1 < s.size() && s[i + 1] == ')') {
            LBlockComment = false;
            ++i;
          } else if (LBlockKind == '/' && c == '*' && i + 1 < s.size() && s[i + 1] == '/') {
            LBlockComment = false;
            ++i;
          }
          ++i;
          continue;
        }
        char d = i + 1 < s.size() ? s[i + 1] : '\0';
        if (c == '/' && d == '/') break;
        if (FFamily == TFamily::Pascal && c == '{') {
          LBlockComment = true;
          LBlockKind = '{';
          ++i;
          continue;
        }
        if (FFamily == TFamily::Pascal && c == '(' && d == '*') {
          LBlockComment = true;
          LBlockKind = '(';
          i += 2;
          continue;
        }
        if (FFamily == TFamily::CLike && c == '/' && d == '*') {
          LBlockComment = true;
          LBlockKind = '/';
          i += 2;
          continue;
        }
        if (FFamily == TFamily::Basic && c == '\'') break;
        // In Basic an apostrophe has already ended the line as a comment, so only the double quote
        // opens a text there. In Pascal the double quote is an ordinary character.
        bool LQuote = c == '\'' || (c == '"' && FFamily != TFamily::Pascal);
        if (LQuote) {
          size_t j = s.find(c, i + 1);
          // A doubled quote needs no special case: 'it''s' is read as two adjacent texts, and
          // neither yields a token.
          i = j == std::string::npos ? s.size() : j + 1;  // a text ends with its line
          continue;
        }
        // Digits and underscores belong to the word, so a name such as begin_1 is not taken for
        // the keyword "begin".
        if (IsWordChar(c)) {
          size_t j = i;
          while (j < s.size() && IsWordChar(s[j])) ++j;
          std::string w = Lower(std::string_view(s).substr(i, j - i));
          if (FFamily == TFamily::Basic && w == "rem") break;
          AOnToken(n, w);
          i = j;
          continue;
        }
        if (c == '{' || c == '}' || c == '.' || c == ';' || c == '(') AOnToken(n, std::string(1, c));
        ++i;
      }
    }
  }

 private:
  const std::vector<std::string>& FLines;
  TFamily FFamily;
};

TCodeScan ScanPascal(const std::vector<std::string>& ALines) {
  TCodeScan r;
  std::vector<int> LPending;  // headers waiting for their body
  int LDepth = 0;
  int LOpen = -1;
  bool LIsProc = false;
  int LHeader = -1;
  bool LAfterMainEnd = false;
  bool LDone = false;
  TCodeWalker(ALines, TFamily::Pascal).Walk([&](int n, const std::string& t) {
    if (LDone) return;
    if (LAfterMainEnd) {
      // "end" followed by "." closes the program; what follows is not read.
      if (t == ".") LDone = true;
      LAfterMainEnd = false;
      if (LDone) return;
    }
    if (LDepth == 0 && (t == "procedure" || t == "function")) {
      LPending.push_back(n);
    } else if (LDepth == 0 && t == "forward" && !LPending.empty()) {
      // A forward declaration has no body, so its header must not wait for the next "begin".
      LPending.pop_back();
    } else if (t == "begin" || t == "case" || t == "try" || t == "asm") {
      if (LDepth == 0) {
        LOpen = n;
        LIsProc = !LPending.empty();
        if (LIsProc) {
          LHeader = LPending.back();
          LPending.pop_back();
        }
      }
      ++LDepth;
    } else if (t == "end" && LDepth > 0) {
      if (--LDepth == 0) {
        if (LIsProc) {
          r.Procs.push_back({LHeader, n});
        } else {
          r.MainOpen = LOpen;
          r.MainClose = n;
          LAfterMainEnd = true;
        }
      }
    }
  });
  // An unclosed procedure is still reported, with End -1, so that callers can tell it from a
  // missing one.
  if (LDepth > 0 && LIsProc) r.Procs.push_back({LHeader, -1});
  return r;
}

TCodeScan ScanCLike(const std::vector<std::string>& ALines, bool AJScript) {
  TCodeScan r;
  int LDepth = 0;
  int LStatement = -1;  // the line where the current top-level statement began
  bool LSawParen = false;
  int LPendingFunction = -1;
  int LOpen = -1;
  bool LIsProc = false;
  int LHeader = -1;
  TCodeWalker(ALines, TFamily::CLike).Walk([&](int n, const std::string& t) {
    if (t == "{") {
      if (LDepth == 0) {
        LOpen = n;
        LIsProc = AJScript ? LPendingFunction >= 0 : LSawParen;
        LHeader = AJScript ? LPendingFunction : (LStatement >= 0 ? LStatement : n);
        LPendingFunction = -1;
      }
      ++LDepth;
      return;
    }
    if (t == "}") {
      if (LDepth > 0 && --LDepth == 0) {
        if (LIsProc) {
          r.Procs.push_back({LHeader, n});
        } else {
          r.MainOpen = LOpen;
          r.MainClose = n;
        }
        // The next top-level token starts a new statement; otherwise the following procedure would
        // inherit this one's header line and parenthesis.
        LStatement = -1;
        LSawParen = false;
      }
      return;
    }
    // Inside a block only the braces matter, so calls and semicolons there do not disturb the
    // top-level state.
    if (LDepth > 0) return;
    if (t == ";") {
      LStatement = -1;
      LSawParen = false;
      return;
    }
    if (LStatement < 0) LStatement = n;
    if (t == "(") LSawParen = true;
    if (AJScript && t == "function") LPendingFunction = n;
  });
  if (LDepth > 0 && LIsProc) r.Procs.push_back({LHeader, -1});
  return r;
}

// Basic has no block depth: a header is "sub" or "function" as the first word of a line, and the
// procedure ends at the next "end sub" or "end function". "Exit sub" closes nothing because its
// first word is not "end". The main block positions stay -1.
TCodeScan ScanBasic(const std::vector<std::string>& ALines) {
  TCodeScan r;
  int LHeader = -1;
  std::string LLastWord;
  int LWordLine = -1;
  TCodeWalker(ALines, TFamily::Basic).Walk([&](int n, const std::string& t) {
    bool LFirstOnLine = n != LWordLine;
    LWordLine = n;
    if (LFirstOnLine && LHeader < 0 && (t == "sub" || t == "function")) {
      LHeader = n;
    } else if (LHeader >= 0 && LLastWord == "end" && !LFirstOnLine &&
               (t == "sub" || t == "function")) {
      r.Procs.push_back({LHeader, n});
      LHeader = -1;
    }
    // Remembers a word only when it starts the line or follows "end", so an "end" in the middle of
    // a line cannot close a procedure.
    LLastWord = LFirstOnLine || LLastWord == "end" ? t : "";
  });
  if (LHeader >= 0) r.Procs.push_back({LHeader, -1});
  return r;
}

TCodeScan Scan(const std::vector<std::string>& ALines, const std::string& ALanguage) {
  switch (FamilyOf(ALanguage)) {
    case TFamily::Pascal: return ScanPascal(ALines);
    case TFamily::CLike: return ScanCLike(ALines, Lower(ALanguage) == "jscript");
    case TFamily::Basic: return ScanBasic(ALines);
    default: return {};
  }
}

}  // namespace

// An empty word carries meaning: an empty "begin" means no opening line is written, and an empty
// "lastend" means the language has no main block to insert before.
void fcxRegisterCodeTemplates() {
  TrpStringResources& r = fcxGetResources();
  r.Add("TfcxPascalScript",
        "proc=\"procedure\" begin=\"begin\" end=\"end;\" lastend=\"end.\" assign=\":=\"");
  r.Add("TfcxC++Script", "proc=\"void\" begin=\"{\" end=\"}\" lastend=\"}\" assign=\"=\"");
  r.Add("TfcxBasicScript", "proc=\"sub\" begin=\"\" end=\"end sub\" lastend=\"\" assign=\"=\"");
  r.Add("TfcxJScript", "proc=\"function\" begin=\"{\" end=\"}\" lastend=\"\" assign=\"=\"");
  r.Add("TfcxGetValue",
        "PascalScript=(var Result: Variant);\nC++Script=(Variant &Result)\n"
        "BasicScript=(Result)\nJScript=(Result)");
  r.Add("TfcxGetValue2",
        "PascalScript=(var Result: Variant; const Final: Boolean);\n"
        "C++Script=(Variant &Result, bool Final)\nBasicScript=(Result, Final)\n"
        "JScript=(Result, Final)");
}

// Searches a lowered copy but cuts the value from the original, which keeps its case. A missing
// word and an empty one both give an empty result. For PascalScript, "assign" gives ":=".
std::string fcxCodeWord(const std::string& ALanguage, const std::string& AWord) {
  EnsureTemplates();
  const std::string LKey = "Tfcx" + ALanguage;
  if (AWord.empty() || !fcxGetResources().Contains(LKey)) return {};
  const std::string LTemplate = fcxGetResources().Get(LKey);
  const std::string LLower = Lower(LTemplate);
  const std::string LNeedle = Lower(AWord) + "=\"";
  for (size_t p = LLower.find(LNeedle); p != std::string::npos; p = LLower.find(LNeedle, p + 1)) {
    // The name must stand at the start or after a space, so that "end" is not found inside
    // "lastend".
    if (p > 0 && LLower[p - 1] != ' ') continue;
    size_t LStart = p + LNeedle.size();
    size_t LEnd = LTemplate.find('"', LStart);
    if (LEnd == std::string::npos) return {};
    return LTemplate.substr(LStart, LEnd - LStart);
  }
  return {};
}

std::string fcxCodeParams(const std::string& AEventType, const std::string& ALanguage) {
  EnsureTemplates();
  if (ALanguage.empty() || !fcxGetResources().Contains(AEventType)) return {};
  TfcxScriptStringList LLines;
  LLines.SetText(fcxGetResources().Get(AEventType));
  // The "=" is part of the prefix, so a language name matches in full and not as the beginning of
  // a longer one.
  const std::string LPrefix = Lower(ALanguage) + "=";
  for (const std::string& l : LLines.Lines())
    if (StartsWithNoCase(l, LPrefix)) return l.substr(LPrefix.size());
  return {};
}

// For PascalScript the result is "begin", an empty line and "end."; for C++Script the two braces
// around an empty line. A language without "lastend" is left with no lines at all.
void fcxCodeNewScript(TfcxScriptStringList& ALines, const std::string& ALanguage) {
  ALines.Clear();
  std::string LLastEnd = fcxCodeWord(ALanguage, "lastend");
  if (LLastEnd.empty()) return;
  ALines.Add(fcxCodeWord(ALanguage, "begin"));
  ALines.Add("");
  ALines.Add(LLastEnd);
}

int fcxCodeMainBlockLine(TfcxScriptStringList& ALines, const std::string& ALanguage) {
  if (ALines.Count() == 0 || (ALines.Count() == 1 && ALines.Strings(0).empty()))
    fcxCodeNewScript(ALines, ALanguage);
  TFamily LFamily = FamilyOf(ALanguage);
  if (LFamily == TFamily::Other) return -1;
  TCodeScan s = Scan(ALines.Lines(), ALanguage);
  if (fcxCodeWord(ALanguage, "lastend").empty()) {
    if (s.Procs.empty()) return 0;
    const TProcSpan& LLast = s.Procs.back();
    // Text placed after an unclosed procedure would land inside its body, so no position is given.
    if (LLast.End < 0) return -1;
    // After the blank lines that close the last procedure.
    int i = LLast.End + 1;
    while (i < ALines.Count() && Trim(ALines.Strings(i)).empty()) ++i;
    return i;
  }
  return s.MainOpen;
}

// Writes the header, locals, opening word, body, closing word and a blank line, in that order, and
// returns the index of the closing line. In an empty PascalScript script with one body line the
// five new lines start at 0, and the result is 0 + 5 - 2 = 3, the "end;".
int fcxCodeInsertProc(TfcxScriptStringList& ALines, const std::string& ALanguage,
                      const std::string& AEventType, const TfcxCodeLines& ABody,
                      const TfcxCodeLines& ALocals, const std::string& AName) {
  int i = fcxCodeMainBlockLine(ALines, ALanguage);
  if (i < 0) CantFindProc();
  TfcxCodeLines LNew{fcxCodeWord(ALanguage, "proc") + " " + AName +
                     fcxCodeParams(AEventType, ALanguage)};
  LNew.insert(LNew.end(), ALocals.begin(), ALocals.end());
  std::string LBegin = fcxCodeWord(ALanguage, "begin");
  if (!LBegin.empty()) LNew.push_back(LBegin);
  LNew.insert(LNew.end(), ABody.begin(), ABody.end());
  LNew.push_back(fcxCodeWord(ALanguage, "end"));
  LNew.push_back("");
  // The index grows with k, so the lines keep their order and the main block moves down.
  for (size_t k = 0; k < LNew.size(); ++k) ALines.Insert(i + static_cast<int>(k), LNew[k]);
  return i + static_cast<int>(LNew.size()) - 2;
}

int fcxCodeInsertEmptyProc(TfcxScriptStringList& ALines, const std::string& ALanguage,
                           const std::string& AEventType, const std::string& AName) {
  return fcxCodeInsertProc(ALines, ALanguage, AEventType, {""}, {}, AName);
}

// Builds a single assignment, such as Result:=A+B in PascalScript; AExpression is inserted as it
// stands.
int fcxCodeAddValueProc(TfcxScriptStringList& ALines, const std::string& ALanguage,
                        const std::string& AName, const std::string& AExpression) {
  return fcxCodeInsertProc(ALines, ALanguage, "TfcxGetValue",
                           {"Result" + fcxCodeWord(ALanguage, "assign") + AExpression}, {},
                           AName);
}

namespace {

// The name in a header line "proc name(params" whose params are AParams; empty when it is not one.
std::string HeaderName(std::string_view ALine, const std::string& AProc, const std::string& AParams) {
  // The header has to fit on one line. Parameters are compared without regard to case or outer
  // blanks, but inner spacing must match, and text after them makes the line no match. "procedure
  // Calc(var Result: Variant);" gives "Calc" for TfcxGetValue.
  std::string_view l = Trim(ALine);
  const std::string LPrefix = AProc + " ";
  if (AProc.empty() || !StartsWithNoCase(l, LPrefix)) return {};
  size_t p = l.find('(');
  if (p == std::string_view::npos) return {};
  if (Lower(Trim(l.substr(p))) != Lower(Trim(AParams))) return {};
  return std::string(Trim(l.substr(LPrefix.size(), p - LPrefix.size())));
}

}  // namespace

// Returns the first match, ignoring case. An event type without a parameter list matches nothing,
// since the compared part starts with "(".
int fcxCodeFindProc(const TfcxScriptStringList& ALines, const std::string& ALanguage,
                    const std::string& AName, const std::string& AEventType) {
  const std::string LProc = fcxCodeWord(ALanguage, "proc");
  const std::string LParams = fcxCodeParams(AEventType, ALanguage);
  for (int i = 0; i < ALines.Count(); ++i) {
    std::string n = HeaderName(ALines.Strings(i), LProc, LParams);
    if (!n.empty() && Lower(n) == Lower(AName)) return i;
  }
  return -1;
}

// Joins the header found by text to the scan by line index. The result is -1 both when the
// procedure is missing and when it is not closed.
int fcxCodeFindProcEnd(const TfcxScriptStringList& ALines, const std::string& ALanguage,
                       const std::string& AName, const std::string& AEventType) {
  int LHeader = fcxCodeFindProc(ALines, ALanguage, AName, AEventType);
  if (LHeader < 0) return -1;
  for (const TProcSpan& p : Scan(ALines.Lines(), ALanguage).Procs)
    if (p.Header == LHeader) return p.End;
  return -1;
}

void fcxCodeRemoveProc(TfcxScriptStringList& ALines, const std::string& ALanguage,
                       const std::string& AEventType, const std::string& AName) {
  // Checked before any deletion, so a script without a place for procedures raises and loses no
  // lines.
  if (fcxCodeMainBlockLine(ALines, ALanguage) < 0) CantFindProc();
  int LHeader = fcxCodeFindProc(ALines, ALanguage, AName, AEventType);
  // Removing a procedure that does not exist is not an error, which lets a replace act as a plain
  // insert.
  if (LHeader < 0) return;
  int LEnd = fcxCodeFindProcEnd(ALines, ALanguage, AName, AEventType);
  if (LEnd < 0) CantFindProc();
  while (LEnd + 1 < ALines.Count() && Trim(ALines.Strings(LEnd + 1)).empty()) ++LEnd;
  // Blank lines after the procedure go with it, including the one an insert adds, so repeated
  // replacing does not pile them up. Deleting from the bottom keeps the remaining indexes valid.
  for (int i = LEnd; i >= LHeader; --i) ALines.Delete(i);
}

// The new text goes before the main block, or after the last procedure without one, so a replaced
// procedure may change its place among the others.
int fcxCodeReplaceProc(TfcxScriptStringList& ALines, const std::string& ALanguage,
                       const std::string& AEventType, const TfcxCodeLines& ABody,
                       const TfcxCodeLines& ALocals, const std::string& AName) {
  fcxCodeRemoveProc(ALines, ALanguage, AEventType, AName);
  return fcxCodeInsertProc(ALines, ALanguage, AEventType, ABody, ALocals, AName);
}

// Lists names in text order and as written, limited to headers whose parameters are those of
// AEventType.
void fcxCodeListProcs(const TfcxScriptStringList& ALines, const std::string& ALanguage,
                      const std::string& AEventType, TfcxCodeLines& AList) {
  AList.clear();
  const std::string LProc = fcxCodeWord(ALanguage, "proc");
  const std::string LParams = fcxCodeParams(AEventType, ALanguage);
  for (const std::string& l : ALines.Lines()) {
    std::string n = HeaderName(l, LProc, LParams);
    if (!n.empty()) AList.push_back(n);
  }
}

// Finds the first outermost block at or after AStart, counting nested ones and ignoring marks in
// quoted text. For "x[a[1]]" with "[" and "]" from 0, AStart becomes 1, AEnd 6 (the last character
// of the closing mark) and AInner "a[1]". On failure AStart is unchanged, AEnd equals it and
// AInner is empty.
bool fcxCodeExtractBlock(std::string_view AText, std::string_view AOpen, std::string_view AClose,
                         size_t& AStart, size_t& AEnd, std::string& AInner) {
  AInner.clear();
  AEnd = AStart;
  // An empty opening mark would match everywhere without advancing the loop.
  if (AOpen.empty() || AClose.empty()) return false;
  char LQuote = 0;
  int LDepth = 0;
  size_t LOpenAt = 0;
  for (size_t i = AStart; i < AText.size();) {
    char c = AText[i];
    if (LQuote) {
      if (c == LQuote) LQuote = 0;
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      LQuote = c;
      ++i;
      continue;
    }
    // The opening mark is tested before the closing one, so the two must differ for a block to
    // close.
    if (AText.substr(i, AOpen.size()) == AOpen) {
      if (LDepth++ == 0) LOpenAt = i;
      i += AOpen.size();
      continue;
    }
    if (LDepth > 0 && AText.substr(i, AClose.size()) == AClose) {
      if (--LDepth == 0) {
        AStart = LOpenAt;
        AEnd = i + AClose.size() - 1;
        AInner = std::string(AText.substr(LOpenAt + AOpen.size(), i - LOpenAt - AOpen.size()));
        return true;
      }
      i += AClose.size();
      continue;
    }
    ++i;
  }
  return false;
}

std::string fcxCodeQuote(const std::string& ALanguage, const std::string& AText) {
  const TFamily LFamily = FamilyOf(ALanguage);
  std::string r;
  if (LFamily == TFamily::CLike) {
    static const char kHex[] = "0123456789abcdef";
    r = "\"";
    for (char c : AText) {
      // The unsigned value keeps bytes above 127 out of the control range; they are copied
      // unchanged.
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        r += '\\';
        r += c;
      } else if (u < 32 || u == 127) {
        // Always two hex digits: a line feed, 10, becomes \x0a.
        r += "\\x";
        r += kHex[u >> 4];
        r += kHex[u & 15];
      } else {
        r += c;
      }
    }
    return r + "\"";
  }
  // Pascal and Basic: a quoted run, the quote doubled; a control character stands outside.
  const bool LBasic = LFamily == TFamily::Basic;
  // A language of no known family gets Pascal's quoting.
  const char LQuote = LBasic ? '"' : '\'';
  bool LOpen = false;
  for (char c : AText) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      if (LOpen) r += LQuote;
      LOpen = false;
      // Basic joins the pieces with " & ", left out before the first: a tab followed by A gives
      // Chr(9) & "A". Pascal sets them side by side, as in #9'A'.
      if (LBasic) r += (r.empty() ? "" : " & ") + std::string("Chr(") + std::to_string(u) + ")";
      else r += "#" + std::to_string(u);
      continue;
    }
    if (!LOpen) {
      if (LBasic && !r.empty()) r += " & ";
      r += LQuote;
      LOpen = true;
    }
    r += c;
    if (c == LQuote) r += c;
  }
  if (LOpen) r += LQuote;
  // An empty text opens no run, so the pair of quotes is written here.
  if (r.empty()) r = std::string(2, LQuote);
  return r;
}

// AArgs is inserted as it stands, so text arguments must already be quoted.
std::string fcxCodeIndex(const std::string& ALanguage, const std::string& ABase,
                         const std::string& AArgs) {
  if (FamilyOf(ALanguage) == TFamily::Basic) return ABase + "(" + AArgs + ")";
  return ABase + "[" + AArgs + "]";
}
