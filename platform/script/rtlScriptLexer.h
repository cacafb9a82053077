// The tokens of PascalScript: names, numbers, quoted texts with #n character codes, operators and
// keywords; comments in braces, (* *) and after //. Names and keywords ignore case.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/rtlVariant.h"

namespace rtl::script {

enum class TTok {
  Eof, Name, Number, Text,
  // operators
  Plus, Minus, Star, Slash, Assign, Eq, NotEq, Less, Greater, LessEq, GreaterEq,
  LParen, RParen, LBracket, RBracket, Comma, Semicolon, Colon, Dot, DotDot,
  // operators of the C-like and Basic-like languages
  LBrace, RBrace, Newline, Percent, Amp, AmpAmp, Pipe, PipePipe, Caret, Tilde, Bang, Question,
  Backslash, ShlOp, ShrOp, PlusAssign, MinusAssign, StarAssign, SlashAssign, PlusPlus, MinusMinus,
  // keywords
  kwAnd, kwArray, kwBegin, kwBreak, kwCase, kwConst, kwContinue, kwDiv, kwDo, kwDownto, kwElse,
  kwEnd, kwExcept, kwExit, kwFalse, kwFinally, kwFor, kwFunction, kwIf, kwMod, kwNil, kwNot,
  kwOf, kwOr, kwProcedure, kwProgram, kwRepeat, kwShl, kwShr, kwThen, kwTo, kwTrue, kwTry,
  kwUntil, kwUses, kwVar, kwWhile, kwXor,
};

struct TToken {
  TTok Kind = TTok::Eof;
  std::string Text;   // a name as written; a text's value
  std::string Lower;  // a name in lower case
  Variant Value;      // a number's value
  int Line = 1;
  int Col = 1;
};

// The tokens of one language, read one after another; Eof at the end, again and again.
class TTokenSource {
 public:
  virtual ~TTokenSource() = default;
  // Raises EScriptError on a character or literal that the language does not have.
  virtual TToken Next() = 0;
};

class TLexer : public TTokenSource {
 public:
  explicit TLexer(std::string_view ASource) : FSrc(ASource) {}
  TToken Next() override;

 private:
  char Peek(size_t AOffset = 0) const {
    return FPos + AOffset < FSrc.size() ? FSrc[FPos + AOffset] : '\0';
  }
  void Advance();
  void SkipBlanks();
  [[noreturn]] void Fail(const std::string& AMessage, int ALine, int ACol) const;
  void ReadNumber(TToken& AToken);
  void ReadText(TToken& AToken);

  std::string_view FSrc;
  size_t FPos = 0;
  int FLine = 1;
  int FCol = 1;
};

// The text of a token kind for messages: "';'", "'begin'", "identifier".
std::string TokenName(TTok AKind);

}  // namespace rtl::script
