// The tokens of C++Script and JScript (C comments, texts in double or single quotes with
// backslash escapes, 0x numbers, the C operators) and of BasicScript (' and rem comments, texts in
// double quotes with "" for a quote, &H numbers, line ends as tokens, " _" continuing a line).
// Every word comes as a Name: each front end knows its own keywords. Names ignore case.
#pragma once

#include <string_view>

#include "platform/script/rtlScriptLexer.h"

namespace rtl::script {

enum class TDialect { CLike, Basic };

class TDialectLexer : public TTokenSource {
 public:
  TDialectLexer(std::string_view ASource, TDialect ADialect) : FSrc(ASource), FDialect(ADialect) {}
  TToken Next() override;

 private:
  char Peek(size_t AOffset = 0) const {
    return FPos + AOffset < FSrc.size() ? FSrc[FPos + AOffset] : '\0';
  }
  void Advance();
  void SkipBlanks();
  bool AtContinuation() const;
  [[noreturn]] void Fail(const std::string& AMessage, int ALine, int ACol) const;
  void ReadNumber(TToken& AToken);
  void ReadCText(TToken& AToken);
  void ReadBasicText(TToken& AToken);
  TToken ReadOperator(TToken t);

  std::string_view FSrc;
  TDialect FDialect;
  size_t FPos = 0;
  int FLine = 1;
  int FCol = 1;
};

}  // namespace rtl::script
