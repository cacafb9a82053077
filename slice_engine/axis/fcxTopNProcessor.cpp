#include "slice_engine/axis/fcxTopNProcessor.h"

TfcxTopNProcessor::TfcxTopNProcessor(TfcxAxisField* AAxisField) : FAxisField(AAxisField) {}

TfcxTopNProcessor::~TfcxTopNProcessor() = default;

void TfcxTopNProcessor::SetActive(bool AValue) {
  if (AValue == FActive) return;
  if (AValue && FMeasure == nullptr) return;
  FActive = AValue;
}
