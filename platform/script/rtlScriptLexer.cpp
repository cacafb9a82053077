/*
 * Turns Pascal script source into tokens on demand and names token kinds for messages. Next drops
 * blanks and comments, notes the position and chooses by the first character between a word, a
 * number, a text and an operator. Words are looked up in Keywords by their lower-case form, and
 * TokenName searches the same table in reverse. The readers fill the token passed to them and move
 * the shared position through Advance; bad input leaves through Fail as an exception. FSrc refers
 * to the source, which must stay alive while tokens are read.
 */
#include "platform/script/rtlScriptLexer.h"

#include <cmath>
#include <unordered_map>

#include "platform/base/rtlConvert.h"
#include "platform/base/rtlText.h"
#include "platform/script/rtlScriptChars.h"
#include "platform/script/rtlScriptError.h"
#include "platform/script/rtlScriptValue.h"

namespace rtl::script {
namespace {

// Built once, at the first call, and shared by all lexers. The keys must be lower case, because
// Next looks words up by TToken::Lower.
const std::unordered_map<std::string, TTok>& Keywords() {
  static const std::unordered_map<std::string, TTok> LMap = {
      {"and", TTok::kwAnd},       {"array", TTok::kwArray},       {"begin", TTok::kwBegin},
      {"break", TTok::kwBreak},   {"case", TTok::kwCase},         {"const", TTok::kwConst},
      {"continue", TTok::kwContinue}, {"div", TTok::kwDiv},       {"do", TTok::kwDo},
      {"downto", TTok::kwDownto}, {"else", TTok::kwElse},         {"end", TTok::kwEnd},
      {"except", TTok::kwExcept}, {"exit", TTok::kwExit},         {"false", TTok::kwFalse},
      {"finally", TTok::kwFinally}, {"for", TTok::kwFor},         {"function", TTok::kwFunction},
      {"if", TTok::kwIf},         {"mod", TTok::kwMod},           {"nil", TTok::kwNil},
      {"not", TTok::kwNot},       {"of", TTok::kwOf},             {"or", TTok::kwOr},
      {"procedure", TTok::kwProcedure}, {"program", TTok::kwProgram}, {"repeat", TTok::kwRepeat},
      {"shl", TTok::kwShl},       {"shr", TTok::kwShr},           {"then", TTok::kwThen},
      {"to", TTok::kwTo},         {"true", TTok::kwTrue},         {"try", TTok::kwTry},
      {"until", TTok::kwUntil},   {"uses", TTok::kwUses},         {"var", TTok::kwVar},
      {"while", TTok::kwWhile},   {"xor", TTok::kwXor},
  };
  return LMap;
}

}  // namespace

// Kinds shared between the languages appear in Pascal spelling, whichever lexer made them: Assign
// gives ':=' and NotEq gives '<>'.
std::string TokenName(TTok AKind) {
  switch (AKind) {
    case TTok::Eof: return "end of text";
    case TTok::Name: return "identifier";
    case TTok::Number: return "number";
    case TTok::Text: return "string";
    case TTok::Plus: return "'+'";
    case TTok::Minus: return "'-'";
    case TTok::Star: return "'*'";
    case TTok::Slash: return "'/'";
    case TTok::Assign: return "':='";
    case TTok::Eq: return "'='";
    case TTok::NotEq: return "'<>'";
    case TTok::Less: return "'<'";
    case TTok::Greater: return "'>'";
    case TTok::LessEq: return "'<='";
    case TTok::GreaterEq: return "'>='";
    case TTok::LParen: return "'('";
    case TTok::RParen: return "')'";
    case TTok::LBracket: return "'['";
    case TTok::RBracket: return "']'";
    case TTok::Comma: return "','";
    case TTok::Semicolon: return "';'";
    case TTok::Colon: return "':'";
    case TTok::Dot: return "'.'";
    case TTok::DotDot: return "'..'";
    case TTok::LBrace: return "'{'";
    case TTok::RBrace: return "'}'";
    case TTok::Newline: return "end of line";
    case TTok::Percent: return "'%'";
    case TTok::Amp: return "'&'";
    case TTok::AmpAmp: return "'&&'";
    case TTok::Pipe: return "'|'";
    case TTok::PipePipe: return "'||'";
    case TTok::Caret: return "'^'";
    case TTok::Tilde: return "'~'";
    case TTok::Bang: return "'!'";
    case TTok::Question: return "'?'";
    case TTok::Backslash: return "'\\'";
    case TTok::ShlOp: return "'<<'";
    case TTok::ShrOp: return "'>>'";
    case TTok::PlusAssign: return "'+='";
    case TTok::MinusAssign: return "'-='";
    case TTok::StarAssign: return "'*='";
    case TTok::SlashAssign: return "'/='";
    case TTok::PlusPlus: return "'++'";
    case TTok::MinusMinus: return "'--'";
    default: break;
  }
  // Keywords are found by walking the table from value to key, so one added there needs no case
  // above. The last return serves a kind with neither a case nor an entry.
  for (const auto& [LName, LKind] : Keywords())
    if (LKind == AKind) return "'" + LName + "'";
  return "token";
}

// The one place where FPos grows, which keeps line and column in step with it. A tab counts as one
// column, and so does each byte of a UTF-8 character.
void TLexer::Advance() {
  if (FPos >= FSrc.size()) return;
  if (FSrc[FPos] == '\n') {
    ++FLine;
    FCol = 1;
  } else {
    ++FCol;
  }
  ++FPos;
}

void TLexer::Fail(const std::string& AMessage, int ALine, int ACol) const {
  throw EScriptError(AMessage, ALine, ACol);
}

// Starts over after each blank or comment, so a mix of them is passed in one call. Comments do not
// nest: the first closing mark of the same kind ends one, and marks of the other kinds inside it
// mean nothing.
void TLexer::SkipBlanks() {
  for (;;) {
    char c = Peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      Advance();
    } else if (c == '/' && Peek(1) == '/') {
      while (FPos < FSrc.size() && Peek() != '\n') Advance();
    } else if (c == '{') {
      int LLine = FLine, LCol = FCol;
      while (FPos < FSrc.size() && Peek() != '}') Advance();
      if (FPos >= FSrc.size()) Fail("Unterminated comment", LLine, LCol);
      Advance();
    } else if (c == '(' && Peek(1) == '*') {
      int LLine = FLine, LCol = FCol;
      // Two steps pass the whole opening mark, so (*) is not taken for a closed comment.
      Advance();
      Advance();
      while (FPos < FSrc.size() && !(Peek() == '*' && Peek(1) == ')')) Advance();
      if (FPos >= FSrc.size()) Fail("Unterminated comment", LLine, LCol);
      Advance();
      Advance();
    } else {
      return;
    }
  }
}

void TLexer::ReadNumber(TToken& AToken) {
  size_t LStart = FPos;
  if (Peek() == '$') {
    Advance();
    uint64_t LValue = 0;
    int LDigits = 0;
    while (IsHexDigit(Peek())) {
      char c = Peek();
      int d = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      if (++LDigits > 16) Fail("Number too large", AToken.Line, AToken.Col);
      LValue = LValue * 16 + static_cast<uint64_t>(d);
      Advance();
    }
    if (LDigits == 0) Fail("Hexadecimal digit expected", AToken.Line, AToken.Col);
    int64_t LSigned = static_cast<int64_t>(LValue);
    // The signed and the unsigned value are both tested. $FFFFFFFF is 4294967295, above INT32_MAX,
    // and stays 64 bits wide. $FFFFFFFFFFFFFFFF is -1 when signed, which would fit 32 bits, but
    // the unsigned test keeps it at 64.
    AToken.Value = (LSigned >= INT32_MIN && LSigned <= INT32_MAX && LValue <= 0xFFFFFFFFu)
                       ? Variant(static_cast<int32_t>(LValue))
                       : Variant(LSigned);
    return;
  }
  while (IsDigit(Peek())) Advance();
  bool LFloat = false;
  // "1..5" is a range, not the float "1." followed by ".5".
  if (Peek() == '.' && IsDigit(Peek(1))) {
    LFloat = true;
    Advance();
    while (IsDigit(Peek())) Advance();
  }
  // An e with no digit behind it or its sign is not part of the number and is left for the next
  // token.
  if ((Peek() == 'e' || Peek() == 'E') &&
      (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
    LFloat = true;
    Advance();
    if (Peek() == '+' || Peek() == '-') Advance();
    while (IsDigit(Peek())) Advance();
  }
  std::string_view LText = FSrc.substr(LStart, FPos - LStart);
  if (!LFloat) {
    int64_t LValue;
    // A run of digits too large for 64 bits falls through to the floating point reading below.
    if (TryStrToInt64(LText, LValue)) {
      AToken.Value = (LValue >= INT32_MIN && LValue <= INT32_MAX)
                         ? Variant(static_cast<int32_t>(LValue))
                         : Variant(LValue);
      return;
    }
  }
  double LValue;
  if (!TryStrToFloat(LText, LValue) || !std::isfinite(LValue))
    Fail("Invalid number: " + std::string(LText), AToken.Line, AToken.Col);
  AToken.Value = Variant(LValue);
}

void TLexer::ReadText(TToken& AToken) {
  // A text is a run of quoted pieces and #n character codes: 'it''s'#13#10'next'.
  std::string LText;
  // Each pass reads one piece. The pieces must touch, since a blank between them ends the text;
  // Next has made sure that the first pass finds a quote or #.
  for (;;) {
    if (Peek() == '\'') {
      int LLine = FLine, LCol = FCol;
      Advance();
      for (;;) {
        if (FPos >= FSrc.size() || Peek() == '\n') Fail("Unterminated string", LLine, LCol);
        if (Peek() == '\'') {
          if (Peek(1) == '\'') {
            LText += '\'';
            Advance();
            Advance();
            continue;
          }
          Advance();
          break;
        }
        LText += Peek();
        Advance();
      }
    } else if (Peek() == '#') {
      int LLine = FLine, LCol = FCol;
      Advance();
      uint32_t LCode = 0;
      int LDigits = 0;
      if (Peek() == '$') {
        Advance();
        // The digit limits keep LCode from overflowing: seven hex digits reach at most 0xFFFFFFF
        // and eight decimal ones 99999999. Both maxima lie above 0x10FFFF, so the range test below
        // still sees codes that are too large.
        while (IsHexDigit(Peek()) && LDigits < 7) {
          char c = Peek();
          LCode = LCode * 16 + static_cast<uint32_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
          ++LDigits;
          Advance();
        }
      } else {
        while (IsDigit(Peek()) && LDigits < 8) {
          LCode = LCode * 10 + static_cast<uint32_t>(Peek() - '0');
          ++LDigits;
          Advance();
        }
      }
      // Also raised for a # without digits. The range from 0xD800 to 0xDFFF holds halves of
      // surrogate pairs, which are no characters by themselves.
      if (LDigits == 0 || LCode > 0x10FFFF || (LCode >= 0xD800 && LCode <= 0xDFFF))
        Fail("Invalid character code", LLine, LCol);
      std::u16string LUnit;
      // #128512 is 0x1F600; less 0x10000 that leaves 0xF600, so the units are 0xD800 + 0x3D and
      // 0xDC00 + 0x200.
      if (LCode >= 0x10000) {
        LUnit += static_cast<char16_t>(0xD800 + ((LCode - 0x10000) >> 10));
        LUnit += static_cast<char16_t>(0xDC00 + ((LCode - 0x10000) & 0x3FF));
      } else {
        LUnit += static_cast<char16_t>(LCode);
      }
      LText += Utf16ToUtf8(LUnit);
    } else {
      break;
    }
  }
  AToken.Text = std::move(LText);
}

TToken TLexer::Next() {
  SkipBlanks();
  TToken t;
  t.Line = FLine;
  t.Col = FCol;
  char c = Peek();
  // A zero byte within the source makes c zero too, so the position decides; such a byte goes on
  // to the error below. The position stays put at the end, so later calls give Eof again.
  if (FPos >= FSrc.size()) return t;
  if (IsNameStart(c)) {
    size_t LStart = FPos;
    while (IsNameStart(Peek()) || IsDigit(Peek())) Advance();
    t.Text = std::string(FSrc.substr(LStart, FPos - LStart));
    t.Lower = ScriptLowerName(t.Text);
    // BEGIN and Begin both find kwBegin through Lower, while Text keeps the spelling of the
    // script, for keywords too.
    auto it = Keywords().find(t.Lower);
    t.Kind = it == Keywords().end() ? TTok::Name : it->second;
    return t;
  }
  // A $ without a hex digit behind it ends up as an illegal character.
  if (IsDigit(c) || (c == '$' && IsHexDigit(Peek(1)))) {
    t.Kind = TTok::Number;
    ReadNumber(t);
    return t;
  }
  if (c == '\'' || c == '#') {
    t.Kind = TTok::Text;
    ReadText(t);
    return t;
  }
  auto Two = [&](TTok AKind) {
    Advance();
    Advance();
    t.Kind = AKind;
    return t;
  };
  auto One = [&](TTok AKind) {
    Advance();
    t.Kind = AKind;
    return t;
  };
  // Read before the switch, because One and Two move the position.
  char d = Peek(1);
  switch (c) {
    case '+': return One(TTok::Plus);
    case '-': return One(TTok::Minus);
    case '*': return One(TTok::Star);
    case '/': return One(TTok::Slash);
    case ':': return d == '=' ? Two(TTok::Assign) : One(TTok::Colon);
    case '=': return One(TTok::Eq);
    case '<': return d == '>' ? Two(TTok::NotEq) : d == '=' ? Two(TTok::LessEq) : One(TTok::Less);
    case '>': return d == '=' ? Two(TTok::GreaterEq) : One(TTok::Greater);
    case '(': return One(TTok::LParen);
    case ')': return One(TTok::RParen);
    case '[': return One(TTok::LBracket);
    case ']': return One(TTok::RBracket);
    case ',': return One(TTok::Comma);
    case ';': return One(TTok::Semicolon);
    // Completes a range such as 1..5, where ReadNumber has stopped before the first dot.
    case '.': return d == '.' ? Two(TTok::DotDot) : One(TTok::Dot);
    default: break;
  }
  // The casts matter where char is signed: the byte 0xC3 would be negative there and show as #-61
  // instead of #195.
  std::string LShown = (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
                           ? "#" + std::to_string(static_cast<unsigned char>(c))
                           : std::string(1, c);
  Fail("Illegal character '" + LShown + "'", t.Line, t.Col);
}

}  // namespace rtl::script
