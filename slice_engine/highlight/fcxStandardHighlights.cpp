#include "slice_engine/highlight/fcxHighlights.h"
#include "slice_engine/highlight/fcxRegisteredHighlights.h"

void fcxRegisterStandardHighlights(TfcxRegisteredHighlights& ARegistry) {
  // The continuous rule (colour scales, data bars, icon sets) registers first, here.
  ARegistry.RegisterHighlightClass(fcxHighlightClass<TfcxRangeHighlight>());
  ARegistry.RegisterHighlightClass(fcxHighlightClass<TfcxTopHighlight>());
  ARegistry.RegisterHighlightClass(fcxHighlightClass<TfcxAverageHighlight>());
  ARegistry.RegisterHighlightClass(fcxHighlightClass<TfcxUniqueHighlight>());
  ARegistry.RegisterHighlightClass(fcxHighlightClass<TfcxExpressionHighlight>());
}
