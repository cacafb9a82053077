/*
 * Cuts the source of a C-like or Basic-like script into tokens, one for each call of Next. Next
 * skips blanks and comments, notes the position and picks a reader by the first character;
 * ReadOperator comes last and leaves the kind at Eof for a character it does not know, which Next
 * turns into an error. The readers share FPos, FLine and FCol and move them through Advance. FSrc
 * is a view, so the source text must outlive the lexer.
 */
#include "platform/script/rtlScriptDialectLexer.h"

#include <cmath>
#include <cstdint>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlText.h"
#include "platform/script/rtlScriptChars.h"
#include "platform/script/rtlScriptError.h"
#include "platform/script/rtlScriptValue.h"

namespace rtl::script {
namespace {

// Expects a character that IsHexDigit has accepted. Setting bit 0x20 folds upper case to lower, so
// 'F' becomes 'f' and gives 5 + 10 = 15.
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

Variant IntValue(int64_t AValue) {
  return AValue >= INT32_MIN && AValue <= INT32_MAX ? Variant(static_cast<int32_t>(AValue))
                                                    : Variant(AValue);
}

// Codes from 0x10000 need two UTF-16 units: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D
// from the upper ten bits and 0xDE00 from the lower ten.
void AppendCodePoint(std::string& AText, uint32_t ACode) {
  std::u16string LUnits;
  if (ACode >= 0x10000) {
    LUnits += static_cast<char16_t>(0xD800 + ((ACode - 0x10000) >> 10));
    LUnits += static_cast<char16_t>(0xDC00 + ((ACode - 0x10000) & 0x3FF));
  } else {
    LUnits += static_cast<char16_t>(ACode);
  }
  AText += Utf16ToUtf8(LUnits);
}

}  // namespace

// Does nothing at the end of the source, so callers may step twice without a check. Columns count
// bytes, so a multi-byte UTF-8 character moves FCol by more than one.
void TDialectLexer::Advance() {
  if (FPos >= FSrc.size()) return;
  if (FSrc[FPos] == '\n') {
    ++FLine;
    FCol = 1;
  } else {
    ++FCol;
  }
  ++FPos;
}

void TDialectLexer::Fail(const std::string& AMessage, int ALine, int ACol) const {
  throw EScriptError(AMessage, ALine, ACol);
}

// Looks ahead without moving. A comment behind the underscore, or a last line without a line end,
// gives false.
bool TDialectLexer::AtContinuation() const {
  // " _" at the end of a line joins the next line to it.
  if (Peek() != '_' || IsNameStart(Peek(1)) || IsDigit(Peek(1))) return false;
  for (size_t i = FPos + 1; i < FSrc.size(); ++i) {
    if (FSrc[i] == '\n') return true;
    if (FSrc[i] != ' ' && FSrc[i] != '\t' && FSrc[i] != '\r') return false;
  }
  return false;
}

void TDialectLexer::SkipBlanks() {
  const bool LBasic = FDialect == TDialect::Basic;
  for (;;) {
    char c = Peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || (c == '\n' && !LBasic)) {
      Advance();
    } else if (LBasic && AtContinuation()) {
      while (Peek() != '\n') Advance();
      // Stepping over the line end here keeps it from becoming a Newline token. The branch for '
      // comments stops before the line end instead, so that token still comes.
      Advance();
    } else if (LBasic && c == '\'') {
      while (FPos < FSrc.size() && Peek() != '\n') Advance();
    } else if (!LBasic && c == '/' && Peek(1) == '/') {
      while (FPos < FSrc.size() && Peek() != '\n') Advance();
    } else if (!LBasic && c == '/' && Peek(1) == '*') {
      int LLine = FLine, LCol = FCol;
      Advance();
      Advance();
      while (FPos < FSrc.size() && !(Peek() == '*' && Peek(1) == '/')) Advance();
      if (FPos >= FSrc.size()) Fail("Unterminated comment", LLine, LCol);
      Advance();
      Advance();
    } else {
      return;
    }
  }
}

void TDialectLexer::ReadNumber(TToken& AToken) {
  const bool LHex = FDialect == TDialect::Basic ? Peek() == '&'
                                                 : Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X');
  if (LHex) {
    Advance();
    Advance();
    uint64_t LValue = 0;
    int LDigits = 0;
    while (IsHexDigit(Peek())) {
      // Sixteen digits fill the 64 bits of LValue; one more would push the top ones out. Leading
      // zeros count too.
      if (++LDigits > 16) Fail("Number too large", AToken.Line, AToken.Col);
      LValue = LValue * 16 + static_cast<uint64_t>(HexValue(Peek()));
      Advance();
    }
    if (LDigits == 0) Fail("Hexadecimal digit expected", AToken.Line, AToken.Col);
    // Values of up to 32 bits are taken as a signed 32-bit pattern: 0xFFFFFFFF is -1 and
    // 0x80000000 is -2147483648. 0x100000000 no longer fits and becomes the 64-bit value
    // 4294967296.
    AToken.Value = LValue <= 0xFFFFFFFFu ? IntValue(static_cast<int32_t>(LValue))
                                         : Variant(static_cast<int64_t>(LValue));
    return;
  }
  size_t LStart = FPos;
  while (IsDigit(Peek())) Advance();
  bool LFloat = false;
  if (Peek() == '.' && IsDigit(Peek(1))) {
    LFloat = true;
    Advance();
    while (IsDigit(Peek())) Advance();
  }
  // An exponent needs a digit, directly or after a sign. In 1e+ the e is left standing, and the
  // name check below then rejects it, just as it rejects 12abc.
  if ((Peek() == 'e' || Peek() == 'E') &&
      (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
    LFloat = true;
    Advance();
    if (Peek() == '+' || Peek() == '-') Advance();
    while (IsDigit(Peek())) Advance();
  }
  std::string_view LText = FSrc.substr(LStart, FPos - LStart);
  if (IsNameStart(Peek())) Fail("Invalid number: " + std::string(LText) + Peek(), AToken.Line, AToken.Col);
  if (!LFloat) {
    int64_t LValue;
    // A whole number too large for 64 bits is no error here; it falls through and is read as
    // floating point.
    if (TryStrToInt64(LText, LValue)) {
      AToken.Value = IntValue(LValue);
      return;
    }
  }
  double LValue;
  if (!TryStrToFloat(LText, LValue) || !std::isfinite(LValue))
    Fail("Invalid number: " + std::string(LText), AToken.Line, AToken.Col);
  AToken.Value = Variant(LValue);
}

// The closing quote must match the opening one, so the other kind may stand inside unescaped. A
// backslash does not carry the string over a line end, as that pair is no known escape.
void TDialectLexer::ReadCText(TToken& AToken) {
  const char LQuote = Peek();
  Advance();
  std::string LText;
  for (;;) {
    if (FPos >= FSrc.size() || Peek() == '\n')
      Fail("Unterminated string", AToken.Line, AToken.Col);
    char c = Peek();
    if (c == LQuote) {
      Advance();
      break;
    }
    if (c != '\\') {
      LText += c;
      Advance();
      continue;
    }
    int LLine = FLine, LCol = FCol;
    Advance();
    char e = Peek();
    Advance();
    switch (e) {
      case 'n': LText += '\n'; break;
      case 't': LText += '\t'; break;
      case 'r': LText += '\r'; break;
      case '0': LText += '\0'; break;
      case '\\': case '\'': case '"': LText += e; break;
      case 'x':
      case 'u': {
        const int LWidth = e == 'x' ? 2 : 4;
        uint32_t LCode = 0;
        for (int i = 0; i < LWidth; ++i) {
          if (!IsHexDigit(Peek())) Fail("Invalid escape sequence", LLine, LCol);
          LCode = LCode * 16 + static_cast<uint32_t>(HexValue(Peek()));
          Advance();
        }
        if (LCode >= 0xD800 && LCode <= 0xDFFF) Fail("Invalid character code", LLine, LCol);
        AppendCodePoint(LText, LCode);
        break;
      }
      default: Fail("Invalid escape sequence", LLine, LCol);
    }
  }
  AToken.Text = std::move(LText);
}

void TDialectLexer::ReadBasicText(TToken& AToken) {
  Advance();
  std::string LText;
  for (;;) {
    if (FPos >= FSrc.size() || Peek() == '\n')
      Fail("Unterminated string", AToken.Line, AToken.Col);
    if (Peek() == '"') {
      Advance();
      // After a doubled quote the first one has been skipped and the second is added below, so
      // "a""b" yields a"b. If anything else follows, the string has ended.
      if (Peek() != '"') break;
    }
    LText += Peek();
    Advance();
  }
  AToken.Text = std::move(LText);
}

// Takes the token with its position already set. Longer operators are tested before their shorter
// beginnings, or <= would come out as < and =.
TToken TDialectLexer::ReadOperator(TToken t) {
  auto Take = [&](int ALength, TTok AKind) {
    for (int i = 0; i < ALength; ++i) Advance();
    t.Kind = AKind;
    return t;
  };
  const char c = Peek(), d = Peek(1), e = Peek(2);
  switch (c) {
    case '(': return Take(1, TTok::LParen);
    case ')': return Take(1, TTok::RParen);
    case '[': return Take(1, TTok::LBracket);
    case ']': return Take(1, TTok::RBracket);
    case ',': return Take(1, TTok::Comma);
    case '.': return Take(1, TTok::Dot);
    case ':': return Take(1, TTok::Colon);
    default: break;
  }
  if (FDialect == TDialect::Basic) {
    switch (c) {
      case '\n': return Take(1, TTok::Newline);
      case '+': return Take(1, TTok::Plus);
      case '-': return Take(1, TTok::Minus);
      case '*': return Take(1, TTok::Star);
      case '/': return Take(1, TTok::Slash);
      case '\\': return Take(1, TTok::Backslash);
      case '^': return Take(1, TTok::Caret);
      case '&': return Take(1, TTok::Amp);
      // One token serves assignment and comparison in Basic, so the reader of the tokens has to
      // tell the two apart.
      case '=': return Take(1, TTok::Eq);
      case '<': return d == '>' ? Take(2, TTok::NotEq) : d == '=' ? Take(2, TTok::LessEq)
                                                                  : Take(1, TTok::Less);
      case '>': return d == '=' ? Take(2, TTok::GreaterEq) : Take(1, TTok::Greater);
      default: return t;
    }
  }
  switch (c) {
    case '{': return Take(1, TTok::LBrace);
    case '}': return Take(1, TTok::RBrace);
    case ';': return Take(1, TTok::Semicolon);
    case '?': return Take(1, TTok::Question);
    case '~': return Take(1, TTok::Tilde);
    case '^': return Take(1, TTok::Caret);
    case '%': return Take(1, TTok::Percent);
    case '+': return d == '+' ? Take(2, TTok::PlusPlus) : d == '=' ? Take(2, TTok::PlusAssign)
                                                                   : Take(1, TTok::Plus);
    case '-': return d == '-' ? Take(2, TTok::MinusMinus) : d == '=' ? Take(2, TTok::MinusAssign)
                                                                     : Take(1, TTok::Minus);
    case '*': return d == '=' ? Take(2, TTok::StarAssign) : Take(1, TTok::Star);
    case '/': return d == '=' ? Take(2, TTok::SlashAssign) : Take(1, TTok::Slash);
    case '&': return d == '&' ? Take(2, TTok::AmpAmp) : Take(1, TTok::Amp);
    case '|': return d == '|' ? Take(2, TTok::PipePipe) : Take(1, TTok::Pipe);
    // Both == and === give Eq, as != and !== below both give NotEq; the difference is lost from
    // here on.
    case '=': return d != '=' ? Take(1, TTok::Assign) : e == '=' ? Take(3, TTok::Eq)
                                                                 : Take(2, TTok::Eq);
    case '!': return d != '=' ? Take(1, TTok::Bang) : e == '=' ? Take(3, TTok::NotEq)
                                                               : Take(2, TTok::NotEq);
    case '<': return d == '<' ? Take(2, TTok::ShlOp) : d == '=' ? Take(2, TTok::LessEq)
                                                                : Take(1, TTok::Less);
    case '>': return d == '>' ? Take(2, TTok::ShrOp) : d == '=' ? Take(2, TTok::GreaterEq)
                                                                : Take(1, TTok::Greater);
    default: return t;
  }
}

TToken TDialectLexer::Next() {
  SkipBlanks();
  TToken t;
  t.Line = FLine;
  t.Col = FCol;
  // The end is judged by position, since Peek also gives zero for a zero byte within the source.
  if (FPos >= FSrc.size()) return t;
  const char c = Peek();
  const bool LBasic = FDialect == TDialect::Basic;
  if (IsNameStart(c)) {
    size_t LStart = FPos;
    while (IsNameStart(Peek()) || IsDigit(Peek())) Advance();
    t.Text = std::string(FSrc.substr(LStart, FPos - LStart));
    t.Lower = ScriptLowerName(t.Text);
    // The whole word is compared, so remark stays a name. The skip stops before the line end, so
    // the inner call returns Newline or Eof and goes just one level deep.
    if (LBasic && t.Lower == "rem") {
      while (FPos < FSrc.size() && Peek() != '\n') Advance();
      return Next();
    }
    t.Kind = TTok::Name;
    return t;
  }
  // Without a hex digit behind &H, the & goes to ReadOperator as Amp.
  if (IsDigit(c) || (LBasic && c == '&' && (Peek(1) == 'h' || Peek(1) == 'H') &&
                     IsHexDigit(Peek(2)))) {
    t.Kind = TTok::Number;
    ReadNumber(t);
    return t;
  }
  if (LBasic ? c == '"' : c == '"' || c == '\'') {
    t.Kind = TTok::Text;
    LBasic ? ReadBasicText(t) : ReadCText(t);
    return t;
  }
  t = ReadOperator(std::move(t));
  if (t.Kind != TTok::Eof) return t;
  // Bytes outside printable ASCII are shown by number, such as #195, because one byte of a longer
  // UTF-8 character is not readable text.
  std::string LShown = (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
                           ? "#" + std::to_string(static_cast<unsigned char>(c))
                           : std::string(1, c);
  Fail("Illegal character '" + LShown + "'", t.Line, t.Col);
}

}  // namespace rtl::script
