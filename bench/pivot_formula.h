// A formula measure of a pivot task, computed by the script engine at the cells of the task's
// slice: the expression names the slice's measures in brackets and is written in the task's
// script language. The slice must outlive it.
#pragma once

#include <memory>
#include <string>

#include "platform/base/rtlVariant.h"
#include "platform/script/rtlScript.h"

class TfcxSlice;
class TMeasures;

class TPivotFormula {
 public:
  // Raises std::runtime_error with the compile error when the formula does not compile.
  TPivotFormula(TfcxSlice& ASlice, const std::string& ALanguage, const std::string& AExpression);
  ~TPivotFormula();
  TPivotFormula(const TPivotFormula&) = delete;
  TPivotFormula& operator=(const TPivotFormula&) = delete;

  // The formula at a cell slot of the level pair; Empty where the slice's first measure has no
  // value (no records). Raises rtl::EScriptError for an error of the script.
  rtl::Variant Value(int ABaseLevel, int ASecondLevel, int ABaseIndex, int ASecondIndex);

 private:
  TfcxSlice& FSlice;
  std::unique_ptr<TMeasures> FMeasures;
  rtl::TScript FEngine;
  const rtl::TScriptProc* FProc = nullptr;
};
