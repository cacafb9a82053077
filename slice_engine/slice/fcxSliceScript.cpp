// The slice's side of its formula interpreter: the script objects it declares and the formulas it
// hands over at every compilation.
#include "slice_engine/axis/fcxAxisContainer.h"
#include "slice_engine/measure/fcxMeasuresContainer.h"
#include "slice_engine/slice/fcxPageContainer.h"
#include "slice_engine/slice/fcxSlice.h"
#include "slice_engine/slice/fcxSliceFields.h"
#include "slice_engine/script/fcxScriptDimensions.h"
#include "slice_engine/script/fcxScriptMeasures.h"

// The interpreter gets plain pointers to objects the slice still owns, so they must stay alive as
// long as scripts can reach them. Formulas follow in a fixed order: measures, page, column and row
// fields, then grand totals.
void TfcxSlice::InitInterpreter() {
  IfcInterpreter& LInterpreter = *FInterpreter;
  LInterpreter.AddObjectVariable("Dimensions", "TDimensions", FScriptDimensions.get());
  LInterpreter.AddObjectVariable("Measures", "TMeasures", FScriptMeasures.get());
  LInterpreter.AddObjectVariable("SliceFields", "TfcxSliceFields", FSliceFields.get());
  LInterpreter.AddObjectVariable("CustomObject", "TfcxCustomObject", FCustomObject.get());
  TfcxExpressions LList;
  // Hands over the whole of LList each time. The list is reused, so GetExpressions has to replace
  // its contents; appended entries would be registered again.
  auto Add = [&LInterpreter, &LList] {
    for (const TfcxExpression& LExpression : LList) LInterpreter.AddExpression(LExpression);
  };
  for (int M = 0; M < FMeasuresContainer->Count(); ++M) {
    FMeasuresContainer->GetMeasure(M)->GetExpressions(LList);
    Add();
  }
  // The casts give the three container pointers one common type, which the braced list needs.
  for (TfcxFieldsContainer* LContainer :
       {static_cast<TfcxFieldsContainer*>(FPageContainer.get()),
        static_cast<TfcxFieldsContainer*>(FXAxisContainer.get()),
        static_cast<TfcxFieldsContainer*>(FYAxisContainer.get())}) {
    const TfcxAxisFields& LFields = LContainer->Fields();
    for (int F = 0; F < LFields.Count(); ++F) {
      LFields[F]->GetExpressions(LList);
      Add();
    }
  }
  // An axis with an empty grand total text contributes no expression.
  for (const TfcxAxisContainer* LAxis : {FXAxisContainer.get(), FYAxisContainer.get()})
    if (!LAxis->AdditionalGrandTotalExpression().Text.empty())
      LInterpreter.AddExpression(LAxis->AdditionalGrandTotalExpression());
}
