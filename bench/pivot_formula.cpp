/*
 * Compiles one formula over a slice's measures into a script procedure and runs it cell by cell.
 * The constructor shows the measures to the engine as the object Measures, wraps the rewritten
 * expression in the procedure fcxExpression_0 and compiles it. Value then sets the one shared
 * measures object to a cell and calls that procedure. Classes and object are registered before
 * Compile, and FProc is looked up after it succeeds.
 */
#include "bench/pivot_formula.h"

#include <stdexcept>

#include "cube_store/script/fcxScriptCode.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/script/fcxScriptLanguage.h"
#include "slice_engine/script/fcxScriptMeasures.h"
#include "slice_engine/slice/fcxSlice.h"

TPivotFormula::TPivotFormula(TfcxSlice& ASlice, const std::string& ALanguage,
                             const std::string& AExpression)
    : FSlice(ASlice), FMeasures(fcxCreateMeasures(&ASlice)) {
  // The part of the formula objects that a formula over measures needs.
  rtl::TScriptClass& LMeasure = FEngine.AddClass("TMeasure", "TPersistent");
  LMeasure.AddProperty("CurrentValue",
                       [](void* AItem, const rtl::TScriptArgs&, rtl::TScriptValue& AResult) {
                         AResult = rtl::TScriptValue{static_cast<TMeasure*>(AItem)->CurrentValue()};
                       });
  rtl::TScriptClass& LMeasures = FEngine.AddClass("TMeasures", "TPersistent");
  LMeasures.AddIndexedProperty(
      "ItemByName", 1,
      [&LMeasure](void* AItems, const rtl::TScriptArgs& AArgs, rtl::TScriptValue& AResult) {
        // The pointer travels with its script class, so that a following .CurrentValue resolves
        // against LMeasure.
        AResult = rtl::TScriptValue{
            static_cast<TMeasures*>(AItems)->ItemByName(AArgs[0].V.AsString()), &LMeasure};
      },
      {}, true);
  FEngine.AddObject("Measures", FMeasures.get(), &LMeasures);

  TfcxScriptStringList LLines;
  fcxCodeNewScript(LLines, ALanguage);
  fcxCodeAddValueProc(
      LLines, ALanguage, "fcxExpression_0",
      fcxRewriteFormula(ALanguage, {AExpression, false},
                        [&](const std::string& AName) { return ASlice.HasMeasure(AName); },
                        [&](const std::string& AName) { return ASlice.HasDimension(AName); }));
  FEngine.SetLanguage(ALanguage);
  FEngine.SetLines(LLines.Lines());
  if (!FEngine.Compile()) throw std::runtime_error("formula: " + FEngine.ErrorMsg());
  FProc = FEngine.FindProc("fcxExpression_0");
}

TPivotFormula::~TPivotFormula() = default;

rtl::Variant TPivotFormula::Value(int ABaseLevel, int ASecondLevel, int ABaseIndex,
                                  int ASecondIndex) {
  const TfcxMeasuresContainer& LContainer = *FSlice.MeasuresContainer();
  const TfcxCell* LCell = LContainer.GetCells(ABaseLevel, ASecondLevel, ABaseIndex, ASecondIndex, 0);
  // Measure 0 decides for the whole cell, whichever measures the expression names; without a value
  // there, the script does not run.
  if (LCell == nullptr || LCell->Value.IsEmptyOrNull()) return {};
  // The order differs from GetCells above: the second index comes before the base index and the
  // second level is last. All four are ints, so a swap would still compile.
  FMeasures->Init(LContainer, ABaseLevel, ASecondIndex, ABaseIndex, ASecondLevel);
  rtl::Variant LResult[1];
  FEngine.Call(FProc, LResult);
  return LResult[0];
}
