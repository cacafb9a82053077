// Measures computed by functions of the slice's script.
#include "cube_store/script/fcxScriptCode.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxSlice.h"

namespace {

// The lines of AText; none for an empty text.
TfcxCodeLines LinesOf(const TfcxString& AText) {
  TfcxScriptStringList LList;
  LList.SetText(AText);
  return LList.Lines();
}

}  // namespace

// Looks the function up by name and event in the slice's script, then takes one of three paths. A
// missing function is inserted, even with an empty body. An existing one is replaced when code is
// given and left alone when the code is empty, so a measure can be tied to a function already in
// the script. In that last case the variable section has no effect either.
void TfcxMeasuresContainer::AddCalculationScript(TfcxCalcScriptType ACalcScriptType,
                                                 const TfcxString& AScriptFunctionName,
                                                 const TfcxString& AScriptFunctionVarSection,
                                                 const TfcxString& AScriptFunctionCode) {
  TfcxSlice& LSlice = *Slice();
  TfcxScriptStringList& LScript = *LSlice.Script();
  const std::string LLanguage = LSlice.ScriptLanguage();
  // The find, insert and replace calls below share this event: detail formulas use TfcxGetValue2,
  // any other script type uses TfcxGetValue.
  const std::string LEvent =
      ACalcScriptType == cst_MeasureFormulaDetail ? "TfcxGetValue2" : "TfcxGetValue";
  const TfcxCodeLines LBody = LinesOf(AScriptFunctionCode);
  const TfcxCodeLines LLocals = LinesOf(AScriptFunctionVarSection);
  // A negative result means the function was not found.
  if (fcxCodeFindProc(LScript, LLanguage, AScriptFunctionName, LEvent) < 0)
    fcxCodeInsertProc(LScript, LLanguage, LEvent, LBody, LLocals, AScriptFunctionName);
  else if (!AScriptFunctionCode.empty())
    fcxCodeReplaceProc(LScript, LLanguage, LEvent, LBody, LLocals, AScriptFunctionName);
}

int TfcxMeasuresContainer::AddCalcMeasure(const TfcxString& AName, const TfcxString& ACaption,
                                          TfcxAgrFunc AAgrFunc,
                                          const TfcxString& AScriptFunctionName,
                                          const TfcxString& AScriptFunctionCode) {
  // Count() as the index puts the new measure after the existing ones. The empty variable section
  // means that code replacing an existing function brings no local variables with it.
  return InsertCalcMeasure(AName, ACaption, AAgrFunc, AScriptFunctionName, {},
                           AScriptFunctionCode, Count());
}

int TfcxMeasuresContainer::AddCalcMeasure(const TfcxString& AName, const TfcxString& ACaption,
                                          TfcxAgrFunc AAgrFunc,
                                          const TfcxString& AScriptFunctionName,
                                          const TfcxString& AScriptFunctionVarSection,
                                          const TfcxString& AScriptFunctionCode) {
  return InsertCalcMeasure(AName, ACaption, AAgrFunc, AScriptFunctionName,
                           AScriptFunctionVarSection, AScriptFunctionCode, Count());
}

int TfcxMeasuresContainer::InsertCalcMeasure(const TfcxString& AName, const TfcxString& ACaption,
                                             TfcxAgrFunc AAgrFunc,
                                             const TfcxString& AScriptFunctionName,
                                             const TfcxString& AScriptFunctionCode, int AIndex) {
  return InsertCalcMeasure(AName, ACaption, AAgrFunc, AScriptFunctionName, {},
                           AScriptFunctionCode, AIndex);
}

int TfcxMeasuresContainer::InsertCalcMeasure(const TfcxString& AName, const TfcxString& ACaption,
                                             TfcxAgrFunc AAgrFunc,
                                             const TfcxString& AScriptFunctionName,
                                             const TfcxString& AScriptFunctionVarSection,
                                             const TfcxString& AScriptFunctionCode, int AIndex) {
  // Any aggregate other than the two formula kinds becomes af_Formula. This has to come first,
  // since both the measure's constructor and the choice of script type below use the adjusted
  // value.
  if (AAgrFunc != af_Formula && AAgrFunc != af_FormulaDetail) AAgrFunc = af_Formula;
  // The unique_ptr owns the measure until it is moved into InsertMeasure, so an exception from the
  // script steps in between destroys it.
  auto LMeasure = std::make_unique<TfcxMeasureField>(&FMeasureFields, AAgrFunc, nullptr, AName,
                                                     ACaption, false);
  AddCalculationScript(AAgrFunc == af_FormulaDetail ? cst_MeasureFormulaDetail : cst_MeasureFormula,
                       AScriptFunctionName, AScriptFunctionVarSection, AScriptFunctionCode);
  LMeasure->SetScriptFunction(AScriptFunctionName);
  return InsertMeasure(std::move(LMeasure), AIndex);
}

int TfcxMeasuresContainer::ChangeCalcMeasureScript(const TfcxString& AName,
                                                   const TfcxString& AScriptFunctionName,
                                                   const TfcxString& AScriptFunctionCode) {
  return ChangeCalcMeasureScript(AName, AScriptFunctionName, {}, AScriptFunctionCode);
}

// Writes the function for the first measure named AName, links the measure to it and returns the
// measure's index. Later measures of the same name are not touched. With no match the result is -1
// and the script stays as it was, because it is written only after a match.
int TfcxMeasuresContainer::ChangeCalcMeasureScript(const TfcxString& AName,
                                                   const TfcxString& AScriptFunctionName,
                                                   const TfcxString& AScriptFunctionVarSection,
                                                   const TfcxString& AScriptFunctionCode) {
  for (int M = 0; M < Count(); ++M) {
    TfcxMeasureField& LMeasure = *GetMeasure(M);
    if (LMeasure.Name() != AName) continue;
    // The script type follows the measure's current aggregate function, which is not changed here.
    // With empty code and a function that already exists, the measure is merely linked to that
    // function.
    AddCalculationScript(
        LMeasure.AgrFunc() == af_FormulaDetail ? cst_MeasureFormulaDetail : cst_MeasureFormula,
        AScriptFunctionName, AScriptFunctionVarSection, AScriptFunctionCode);
    LMeasure.SetScriptFunction(AScriptFunctionName);
    return M;
  }
  return -1;
}
