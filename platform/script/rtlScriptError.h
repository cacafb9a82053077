// The errors of the script engine: a compile error or a run-time error of a script, with the line
// and column (1-based; 0 when unknown) where it arose.
#pragma once

#include <string>

#include "platform/base/rtlExceptions.h"

namespace rtl {

class EScriptError : public Exception {
 public:
  EScriptError(const std::string& AMessage, int ALine, int ACol)
      : Exception(Describe(AMessage, ALine, ACol)), FText(AMessage), FLine(ALine), FCol(ACol) {}

  // The message without its position.
  const std::string& Text() const { return FText; }
  int Line() const { return FLine; }
  int Col() const { return FCol; }

  static std::string Describe(const std::string& AMessage, int ALine, int ACol) {
    if (ALine <= 0) return AMessage;
    return "Line " + std::to_string(ALine) + ", column " + std::to_string(ACol) + ": " + AMessage;
  }

 private:
  std::string FText;
  int FLine;
  int FCol;
};

// A call that used up its step budget. try ... except in the script does not catch it.
class EScriptStepLimit : public EScriptError {
 public:
  using EScriptError::EScriptError;
};

}  // namespace rtl
