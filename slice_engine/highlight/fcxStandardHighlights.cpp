/*
 * Fills a registry with six rule classes, one call each, so the order of the calls becomes the
 * order of the entries.
 */
#include "slice_engine/highlight/fcxContinuousHighlight.h"
#include "slice_engine/highlight/fcxHighlights.h"
#include "slice_engine/highlight/fcxRegisteredHighlights.h"

// Running it again on a filled registry adds nothing.
void fcxRegisterStandardHighlights(TfcxRegisteredHighlights& ARegistry) {
  ARegistry.RegisterHighlightClass(fcxHighlightClass<TfcxContinuousHighlight>());
  ARegistry.RegisterHighlightClass(fcxHighlightClass<TfcxRangeHighlight>());
  ARegistry.RegisterHighlightClass(fcxHighlightClass<TfcxTopHighlight>());
  ARegistry.RegisterHighlightClass(fcxHighlightClass<TfcxAverageHighlight>());
  ARegistry.RegisterHighlightClass(fcxHighlightClass<TfcxUniqueHighlight>());
  ARegistry.RegisterHighlightClass(fcxHighlightClass<TfcxExpressionHighlight>());
}
